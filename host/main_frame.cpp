/*
 * Implements the editor window: menus and toolbar, the gutter, editor and output panes with a
 * draggable splitter, opening, saving and starting new documents, and starting and stopping script
 * runs on a worker thread. A file goes into the editor through fileBytes. A long text goes in
 * timed slices driven by loadTimer, while the editor is read-only and loading is set. Gutter
 * numbers are rebuilt as text by BuildGutterText and written in pieces by FillGutter. The loading
 * and highlighting flags keep edits made by code from counting as user edits. A run's result
 * returns through a queued call to OnRunFinished, and ShutDown stops everything before the frame
 * goes.
 */
#include "host/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <thread>
#include <vector>

#include "host/commands.h"
#include "host/demos.h"
#include "host/documents.h"
#include "host/find_replace_controller.h"
#include "host/gui_reset.h"
#include "host/help_pages.h"
#include "host/line_numbers.h"
#include "host/market_dialog.h"
#include "host/retired_documents.h"
#include "host/syntax_highlight.h"
#include "bridge/text_conversion.h"
#include "host/toolbar_icons.h"
#include "bridge/ui_thread.h"
#include "interpreter/host_hooks.h"

namespace {

// The period of the line-number poll; the load timer also uses it to limit how often it renumbers.
constexpr int LineNumberPeriodMs = 120;
// How often a requested stop is asserted again until the run has ended: the
// runner clears StopFlag as its run starts, which must not undo a Stop
// pressed in that moment.
constexpr int StopRepeatMs = 100;
// How long one pass of the event loop may spend putting a file's text into
// the editor.
constexpr int LoadSliceMs = 20;
// How many lines past the view the gutter numbers while a file goes in.
constexpr int LinesAhead = 200;
// The most gutter text put in at once.
constexpr qsizetype GutterPiece = 4 * 1024;

const QColor EditorBackground(0xFC, 0xFC, 0xFA);
const QColor OutputBackground(0xFA, 0xFA, 0xFA);
const QColor TextColour(0x22, 0x25, 0x29);
const QColor GutterBackground(0xF2, 0xF3, 0xF5);
const QColor GutterText(0x7C, 0x81, 0x8A);
const QColor SplitterLine(0xBE, 0xC4, 0xCD);
const QColor SplitterGrip(0x84, 0x8C, 0x98);

QFont PaneFont() {
    // Consolas where it is installed, else the system's monospace font.
    QFont font(QStringList{QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono")}, 11);
    font.setStyleHint(QFont::Monospace);
    return font;
}

// Base and Text are the palette roles a QPlainTextEdit paints its background and text with.
void SetColours(QWidget* widget, const QColor& background, const QColor& text) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Text, text);
    widget->setPalette(palette);
}

// LayoutRect holds right and bottom edges, so they are turned into width and height here.
void Place(QWidget* widget, const LayoutRect& rect) {
    widget->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
}

// "1 " + `one`, or the count and `many`.
QString Counted(int count, const char* one, const char* many) {
    return QString::number(count) + u' ' + QString::fromLatin1(count == 1 ? one : many);
}

QString EscapeTitle(QString caption) {
    // Qt reads "[*]" in a title as the modified marker; doubled it stands
    // for itself.
    return caption.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

}  // namespace

// The frame's client area: it holds the panes, paints the splitter bar
// between editor and output, and lets the user drag it.
class FrameClientArea : public QWidget {
public:
    // Mouse tracking delivers moves without a pressed button, so the cursor can change as it
    // passes over the splitter.
    explicit FrameClientArea(CMainFrame* frame) : QWidget(frame), frame(frame) { setMouseTracking(true); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        frame->PaintSplitter(painter);
    }
    // A resize changes where lines wrap, so the numbering is forced as well as the layout.
    void resizeEvent(QResizeEvent*) override {
        frame->ApplyFrameLayout();
        frame->UpdateLineNumbers(true);
    }
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        // A press that is not a left click on the splitter goes to QWidget as usual.
        if (event->button() != Qt::LeftButton || !frame->StartDrag(at.x(), at.y())) {
            QWidget::mousePressEvent(event);
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        if (frame->dragging) {
            frame->DragTo(at.y());
        }
        // The resize cursor shows over the bar and for the whole of a drag, even once the pointer
        // has left the bar.
        const bool overSplitter = frame->dragging || frame->layout.splitter.Contains(at.x(), at.y());
        if (overSplitter) {
            setCursor(Qt::SizeVerCursor);
        } else {
            unsetCursor();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && frame->dragging) {
            frame->EndDrag();
        } else {
            QWidget::mouseReleaseEvent(event);
        }
    }

private:
    CMainFrame* frame;
};

CMainFrame::CMainFrame(std::unique_ptr<UserPrompts> userPrompts) : prompts(std::move(userPrompts)) {
    setWindowTitle(QStringLiteral("Nerl Script Runner"));
    move(100, 100);
    resize(1180, 760);

    clientArea = new FrameClientArea(this);
    setCentralWidget(clientArea);
    // The menus come before the toolbar, because the toolbar reuses the QActions that BuildMenus
    // stores in `actions`.
    BuildMenus();
    BuildToolbar();
    CreatePanes();
    findReplace = new FindReplaceController(*this);

    AttachUiThread(this);
    // The filter sees events for every object in the application, which lets shortcuts work from
    // script windows too.
    qApp->installEventFilter(this);

    lineNumberTimer = new QTimer(this);
    connect(lineNumberTimer, &QTimer::timeout, this, [this] {
        // While a file is going in, the load timer does the numbering itself.
        if (!fileBytes.Loading()) {
            UpdateLineNumbers(false);
        }
    });
    lineNumberTimer->start(LineNumberPeriodMs);
    stopTimer = new QTimer(this);
    connect(stopTimer, &QTimer::timeout, this, [this] {
        if (running) {
            StopFlag = true;
        }
    });

    gutterTimer = new QTimer(this);
    // An interval of 0 fires on each pass of the event loop until the timer is stopped, so the
    // gutter fills piece by piece without blocking input.
    gutterTimer->setInterval(0);
    connect(gutterTimer, &QTimer::timeout, this, [this] {
        if (!fileBytes.Loading()) {
            FillGutter();
        }
    });

    loadTimer = new QTimer(this);
    loadTimer->setInterval(0);
    connect(loadTimer, &QTimer::timeout, this, [this] {
        // The line numbers follow the text as it goes in, within the pass's time.
        QElapsedTimer spent;
        spent.start();
        // During a load the numbers are rebuilt at most once per LineNumberPeriodMs. On the passes
        // in between, a pending gutter fill goes on instead.
        if (sinceLineNumbers.hasExpired(LineNumberPeriodMs)) {
            UpdateLineNumbers(false);
            sinceLineNumbers.start();
        } else if (gutterTimer->isActive()) {
            FillGutter();
        }
        // LoadMore gets what is left of the slice and at least 1 ms. For example, 8 ms spent here
        // leaves it 12 ms. A true result means all the text is in.
        if (fileBytes.LoadMore(std::max(1, LoadSliceMs - static_cast<int>(spent.elapsed())))) {
            EndLoading();
        }
    });

    // The starter demo goes through ReplaceDocument like any other document.
    LoadEmbeddedDemo(StarterDemo());
    running = false;
    UpdateCommandState();
}

CMainFrame::~CMainFrame() { ShutDown(); }

void CMainFrame::BuildMenus() {
    auto addItems = [this](QMenu* menu, std::span<const MenuItemSpec> items) {
        for (const MenuItemSpec& item : items) {
            // An id of 0 marks a separator. Every other item is routed to OnCommand and stored
            // under its id for enabling and for the toolbar.
            if (item.id == 0) {
                menu->addSeparator();
                continue;
            }
            const int id = item.id;
            QAction* action = menu->addAction(QString::fromUtf8(item.text.data(), qsizetype(item.text.size())));
            connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
            actions[id] = action;
        }
    };
    // Menus are kept in the order of the frame's list: the bar's pop-ups with
    // the four demo pop-ups after "&Demos".
    size_t next = 0;
    for (const MenuSpec& spec : MenuBarMenus()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(spec.title.data(), qsizetype(spec.title.size())));
        menus[next++] = menu;
        addItems(menu, spec.items);
        if (spec.title == DemosMenuTitle) {
            for (const MenuSpec& demos : DemoMenus()) {
                QMenu* popup = menu->addMenu(QString::fromUtf8(demos.title.data(), qsizetype(demos.title.size())));
                menus[next++] = popup;
                addItems(popup, demos.items);
            }
        }
    }
}

void CMainFrame::BuildToolbar() {
    toolbar = new QToolBar(clientArea);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setIconSize(QSize(20, 20));
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (int id : ToolbarButtons()) {
        if (id == 0) {
            toolbar->addSeparator();
            continue;
        }
        // Toolbar buttons share the menu's QActions, so enabling or disabling a command changes
        // both the menu and the toolbar.
        QAction* action = actions.at(id);
        action->setIcon(ToolbarIcon(id));
        if (auto tooltip = ToolbarTooltip(id)) {
            action->setToolTip(QString::fromUtf8(tooltip->data(), qsizetype(tooltip->size())));
        }
        toolbar->addAction(action);
        if (QWidget* button = toolbar->widgetForAction(action)) {
            button->setFixedSize(26, 26);
        }
    }
    // No run is going at start, so Stop starts disabled.
    actions.at(command::Stop)->setEnabled(false);
}

void CMainFrame::CreatePanes() {
    const QFont font = PaneFont();

    // The gutter takes no focus or input and has no scroll bars; UpdateLineNumbers scrolls it to
    // follow the editor.
    gutter = new QPlainTextEdit(clientArea);
    gutter->setReadOnly(true);
    gutter->setFrameShape(QFrame::NoFrame);
    gutter->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gutter->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gutter->setLineWrapMode(QPlainTextEdit::NoWrap);
    gutter->setFocusPolicy(Qt::NoFocus);
    gutter->setTextInteractionFlags(Qt::NoTextInteraction);
    gutter->viewport()->setCursor(Qt::ArrowCursor);

    editor = new QPlainTextEdit(clientArea);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The editor wraps at its width, so one line can take several rows; the gutter numbering
    // counts those rows.
    editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    editor->setTabChangesFocus(false);

    output = new COutputPane(clientArea);
    output->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    output->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    for (QPlainTextEdit* pane : {gutter, editor, static_cast<QPlainTextEdit*>(output)}) {
        pane->setFont(font);
        pane->document()->setDefaultFont(font);
    }
    // A tab stop is the width of four spaces in the pane font.
    editor->setTabStopDistance(4 * QFontMetricsF(font).horizontalAdvance(u' '));
    // The gutter has no border: its text moves down by the editor's border
    // so that the numbers stand level with their lines.
    gutter->document()->setDocumentMargin(editor->document()->documentMargin() + editor->frameWidth());
    QTextOption rightAligned = gutter->document()->defaultTextOption();
    rightAligned.setAlignment(Qt::AlignRight);
    gutter->document()->setDefaultTextOption(rightAligned);
    gutter->setPlainText(gutterShown);

    SetColours(gutter, GutterBackground, GutterText);
    SetColours(editor, EditorBackground, TextColour);
    SetColours(output, OutputBackground, TextColour);

    // RetiredDocuments gets a function that tells it whether a file is still going in.
    retired = new RetiredDocuments(this, [this] { return fileBytes.Loading(); });
    AttachColouring();
    connect(editor, &QPlainTextEdit::textChanged, this, &CMainFrame::OnEditorChanged);
}

QAction* CMainFrame::CommandAction(int id) const {
    auto found = actions.find(id);
    return found == actions.end() ? nullptr : found->second;
}

void CMainFrame::AttachColouring() {
    // Each SyntaxColouring belongs to the editor's current document. ReplaceDocument retires it
    // and attaches a new one when that document is cleared.
    colouring =
        new SyntaxColouring(editor, [this](const QString& text) { return fileBytes.WithCarriageReturns(text); });
}

// While a file is going in, this returns the whole text being loaded, not just what the editor
// holds. Otherwise it returns the raw text with each block separator turned into '\n', one
// character for one, so positions match editor positions.
QString CMainFrame::EditorText() {
    if (const QString* whole = fileBytes.TextBeingLoaded()) {
        return *whole;
    }
    QString text = editor->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

// Save and Save As do nothing during a run. Ids not handled in the switch go to the demo or help
// handlers, and any other id is ignored.
void CMainFrame::OnCommand(int id) {
    switch (id) {
        case command::Run:
            OnRun();
            return;
        case command::Stop:
            OnStop();
            return;
        case command::New:
            OnNew();
            return;
        case command::Open:
            OnOpen();
            return;
        case command::Find:
        case command::Replace:
            findReplace->ShowFindReplaceDialog(id == command::Replace);
            return;
        case command::ScriptMarket:
            OnScriptMarket();
            return;
        case command::Save:
        case command::SaveAs:
            if (!running) {
                SaveDocument(id == command::SaveAs);
            }
            return;
        default:
            break;
    }
    if (IsDemoCommand(id)) {
        OnDemo(id);
    } else if (IsHelpCommand(id)) {
        OnHelp(id);
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // The shortcuts work from every window of the application, script
        // windows included, but not inside a modal dialog, which keeps the
        // commands behind it out of reach as it keeps the toolbar.
        // A key that the editor ignores at the moment belongs to the script
        // window it was typed in.
        auto* widget = qobject_cast<QWidget*>(watched);
        const auto& key = *static_cast<QKeyEvent*>(event);
        // The key is consumed only when HandleShortcut acts on it; otherwise it goes on to its
        // widget.
        if (widget && !QApplication::activeModalWidget() && (OwnsWindowOf(*widget) || ShortcutActsNow(key)) &&
            HandleShortcut(key)) {
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && watched == editor && !loading) {
        HighlightSyntax();
    }
    return QMainWindow::eventFilter(watched, event);
}

// Walks the parent chain; true when the widget lies inside this frame.
bool CMainFrame::OwnsWindowOf(const QWidget& widget) const {
    for (const QWidget* at = &widget; at; at = at->parentWidget()) {
        if (at == this) {
            return true;
        }
    }
    return false;
}

// Example: during a run, Shift+F5 gives stop == true == running, so it acts; when idle, Ctrl+S
// gives false == false, so it acts.
bool CMainFrame::ShortcutActsNow(const QKeyEvent& key) const {
    // During a run every shortcut but Stop is ignored, and Stop only then.
    const bool stop = key.key() == Qt::Key_F5 && (key.modifiers() & Qt::ShiftModifier);
    return stop == running;
}

// Returns whether the key was consumed. Alt combinations never are. Ctrl+S is consumed during a
// run without saving. F5 is always consumed, and OnRun ignores it while a run is going.
bool CMainFrame::HandleShortcut(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    if (modifiers & Qt::AltModifier) {
        return false;
    }
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    switch (key.key()) {
        case Qt::Key_F:
        case Qt::Key_H:
            if (ctrl) {
                OnCommand(key.key() == Qt::Key_F ? command::Find : command::Replace);
            }
            return ctrl;
        case Qt::Key_N:
            if (ctrl) {
                OnCommand(command::New);
            }
            return ctrl;
        case Qt::Key_O:
            if (ctrl) {
                OnCommand(command::Open);
            }
            return ctrl;
        case Qt::Key_S:
            if (ctrl && !running) {
                SaveDocument(shift);
            }
            return ctrl;
        case Qt::Key_F5:
            if (shift) {
                OnStop();
            } else {
                OnCommand(command::Run);
            }
            return true;
        default:
            return false;
    }
}

void CMainFrame::ApplyFrameLayout() {
    // Resize events can arrive before CreatePanes has made the editor.
    if (!editor) {
        return;
    }
    layout = ComputeFrameLayout(clientArea->width(), clientArea->height(), split);
    // The clamped split is kept, so later layouts and drags start from what is shown.
    split = layout.editorHeight;
    if (toolbar) {
        Place(toolbar, layout.toolbar);
    }
    Place(gutter, layout.gutter);
    Place(editor, layout.editor);
    Place(output, layout.output);
    const LayoutRect& bar = layout.splitter;
    // Only the splitter bar's area is repainted; the panes repaint themselves.
    clientArea->update(bar.left, bar.top, bar.Width(), bar.Height());
}

void CMainFrame::PaintSplitter(QPainter& painter) const {
    const LayoutRect& bar = layout.splitter;
    if (bar.IsEmpty()) {
        return;
    }
    painter.fillRect(QRect(bar.left, bar.top, bar.Width(), bar.Height()),
                     clientArea->palette().color(QPalette::Button));
    // A one-pixel line runs across the middle of the bar, with three 54-pixel grip lines centred
    // on it, 4 pixels apart.
    const int middle = (bar.top + bar.bottom) / 2;
    painter.fillRect(QRect(bar.left, middle, bar.Width(), 1), SplitterLine);
    const int gripLeft = bar.left + (bar.Width() - 54) / 2;
    for (int y : {middle - 4, middle, middle + 4}) {
        painter.fillRect(QRect(gripLeft, y, 54, 1), SplitterGrip);
    }
}

bool CMainFrame::StartDrag(int x, int y) {
    if (!layout.splitter.Contains(x, y)) {
        return false;
    }
    dragging = true;
    // Grabbing the mouse keeps move and release events coming to the client area even when the
    // pointer leaves it.
    clientArea->grabMouse(Qt::SizeVerCursor);
    return true;
}

void CMainFrame::DragTo(int y) {
    // SplitForDragAt keeps the value positive, and ComputeFrameLayout then clamps it to the
    // allowed range.
    split = SplitForDragAt(y);
    ApplyFrameLayout();
    clientArea->update();
}

void CMainFrame::EndDrag() {
    dragging = false;
    clientArea->releaseMouse();
}

void CMainFrame::UpdateLineNumbers(bool force) {
    if (!editor || !gutter) {
        return;
    }
    QTextDocument* document = editor->document();
    const int count = std::max(document->lineCount(), 1);
    const int firstLine = editor->verticalScrollBar()->value();
    // Rebuilding happens only when forced or when lineCount changes, which includes changes in
    // wrapped rows. The gutter text is compared before it is written.
    if (force || count != lastLineCount) {
        // While a file goes in, the lines are numbered only to a screen
        // past the view; the rest follow once all of them are in.
        int lines = document->blockCount();
        if (fileBytes.Loading()) {
            // The block at the bottom edge of the viewport is the last one shown.
            const int lastShown = editor->cursorForPosition(QPoint(0, editor->viewport()->height())).blockNumber();
            lines = std::min(lines, lastShown + 1 + LinesAhead);
        }
        std::vector<int> rows;
        rows.reserve(static_cast<size_t>(lines));
        for (QTextBlock block = document->begin(); block.isValid() && int(rows.size()) < lines; block = block.next()) {
            rows.push_back(std::max(block.lineCount(), 1));
        }
        QString text = BuildGutterText(rows);
        if (text != gutterText) {
            gutterText = std::move(text);
            FillGutter();
        }
    }
    // The gutter has one row per editor row, so it takes the editor's scroll value as it is.
    if (force || gutter->verticalScrollBar()->value() != firstLine) {
        gutter->verticalScrollBar()->setValue(firstLine);
    }
    lastLineCount = count;
}

// Brings the gutter document toward gutterText while keeping the unchanged leading lines. It
// writes at most about GutterPiece characters per call, cut at a line end, and starts gutterTimer
// to do the rest on later passes.
void CMainFrame::FillGutter() {
    // The lines the gutter shows already stay; the rest of the new text goes
    // in a piece at a time.
    // (Lines only added at the end, as while a file goes in, are the common
    // case, and quick to tell.)
    const qsizetype differ =
        gutterText.startsWith(gutterShown)
            ? gutterShown.size()
            : std::mismatch(gutterShown.cbegin(), gutterShown.cend(), gutterText.cbegin(), gutterText.cend()).first -
                  gutterShown.cbegin();
    // same is the start of the line where the texts first differ. Example: shown "1\r\n2\r\n" and
    // wanted "1\r\n2\r\n3\r\n" give differ 6 and same 6, so only "3\r\n" is added.
    qsizetype same = gutterShown.lastIndexOf(u'\n', differ - 1) + 1;
    // When more than one piece of shown text would be removed and Clear takes the old document,
    // the gutter is filled from empty instead.
    if (gutterShown.size() - same > GutterPiece && retired->Clear(*gutter)) {
        same = 0;  // the long text that goes is taken apart elsewhere
    }
    qsizetype stop = std::min(gutterText.size(), same + GutterPiece);
    if (stop < gutterText.size()) {
        // The cut goes back to the last line end before the limit, but never before the end of the
        // first line after same, so each call makes progress.
        stop = std::max(gutterText.lastIndexOf(u'\n', stop - 1), gutterText.indexOf(u'\n', same)) + 1;
    }
    // From the line where the texts part to the end; at the end when all the
    // gutter shows stays.
    QTextCursor cursor(gutter->document());
    // The cursor starts at the block numbered by the count of '\n' before same and selects to the
    // end, so the insert replaces the whole changed tail.
    if (same < gutterShown.size()) {
        cursor = QTextCursor(
            gutter->document()->findBlockByNumber(static_cast<int>(QStringView(gutterShown).first(same).count(u'\n'))));
    }
    cursor.movePosition(QTextCursor::End,
                        same < gutterShown.size() ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    // Painting is held off during the insert and done once afterwards.
    gutter->setUpdatesEnabled(false);
    cursor.beginEditBlock();
    cursor.insertText(gutterText.sliced(same, stop - same));
    cursor.endEditBlock();
    gutter->setUpdatesEnabled(true);
    gutter->viewport()->update();
    // gutterShown always mirrors what the gutter document holds, so the next call compares against
    // it.
    gutterShown = gutterText.first(stop);
    if (stop < gutterText.size()) {
        gutterTimer->start();
    } else {
        gutterTimer->stop();
        // After the last piece the gutter is scrolled to match the editor.
        gutter->verticalScrollBar()->setValue(editor->verticalScrollBar()->value());
    }
}

void CMainFrame::OnEditorChanged() {
    // Colouring changes formats and fires textChanged; those changes are not edits.
    if (highlighting || colouring->Applying()) {
        return;
    }
    // The document's undo history knows whether the text is back to what
    // was loaded or saved.
    if (!loading && editor->document()->isModified() != modified) {
        // modified follows the document's own flag, so undoing back to the loaded or saved text
        // clears it again.
        modified = !modified;
        UpdateWindowTitle();
        UpdateCommandState();
    }
    // While a file goes in, the load timer does the numbering.
    if (!fileBytes.Loading()) {
        UpdateLineNumbers(true);
    }
}

void CMainFrame::HighlightSyntax() {
    if (!editor || highlighting) {
        return;
    }
    // The flag stops re-entry and makes OnEditorChanged ignore the format changes.
    highlighting = true;
    colouring->Colour();
    highlighting = false;
}

void CMainFrame::UpdateCommandState() {
    const bool isRunning = running;
    const bool saveAvailable = IsSaveAvailable(isRunning, !documentPath.isEmpty(), modified);
    for (const auto& [id, action] : actions) {
        // Help commands are never disabled.
        if (!IsHelpCommand(id)) {
            action->setEnabled(IsCommandEnabled(id, isRunning, saveAvailable));
        }
    }
}

void CMainFrame::UpdateWindowTitle() { setWindowTitle(EscapeTitle(WindowCaption(displayName, modified))); }

void CMainFrame::ShowStatus(const QString& text) {
    if (output) {
        output->ShowText(text.toStdString());
    }
}

void CMainFrame::ReplaceDocument(ScriptText script, const QString& path, const QString& name, QString status) {
    keepMalformedBytes = false;
    // loading is set first, so the text changes below do not mark the document modified.
    loading = true;
    if (retired->Clear(*editor)) {
        // The colouring goes with the old text; the fresh document gets its own.
        colouring->Retire();
        AttachColouring();
    }
    // The new text would take the format of the character at the cursor,
    // and with it the bytes that character may carry.
    editor->setCurrentCharFormat(QTextCharFormat());
    status += LargeTextNote(script.text.size());
    // Load returns true when all of the text fits in the first slice; otherwise loadTimer carries
    // on.
    if (fileBytes.Load(*editor->document(), std::move(script), LoadSliceMs)) {
        EndLoading();
        UpdateLineNumbers(true);
    } else {
        // The rest goes in pass by pass; until then the text is not to be edited.
        editor->setReadOnly(true);
        sinceLineNumbers.start();
        loadTimer->start();
    }
    // Path, name and title are set right away, even while the text is still going in.
    documentPath = path;
    displayName = name;
    modified = false;
    UpdateWindowTitle();
    UpdateCommandState();
    ShowStatus(status);
}

// Puts the rest of a pending load in at once, for callers such as Find and Replace that need the
// whole text in the editor.
void CMainFrame::FinishLoading() {
    if (fileBytes.Loading()) {
        fileBytes.FinishLoading();
        EndLoading();
    }
}

void CMainFrame::EndLoading() {
    loadTimer->stop();
    editor->setReadOnly(false);
    HighlightSyntax();
    // A long text's lines are numbered in the next pass of the line numbers.
    lastLineCount = -1;
    loading = false;
    // The loaded text becomes the undo history's unmodified state.
    editor->document()->setModified(false);
}

// Returns true when the caller may go on. Yes goes on only if the save succeeds, so a cancelled or
// failed save stops the action.
bool CMainFrame::ConfirmSaveChanges() {
    if (!modified) {
        return true;
    }
    const QString name = displayName.isEmpty() ? QStringLiteral("Untitled") : displayName;
    switch (prompts->AskSaveChanges(this, QStringLiteral("Save changes to ") + name + QStringLiteral("?"))) {
        case SaveAnswer::Yes:
            return SaveDocument(false);
        case SaveAnswer::No:
            return true;
        case SaveAnswer::Cancel:
            return false;
    }
    // Reached only for an answer outside the enum.
    return false;
}

void CMainFrame::OnNew() {
    if (running || !ConfirmSaveChanges()) {
        return;
    }
    // An empty path makes the next Save ask for a file name.
    ReplaceDocument(ScriptText(), QString(), QStringLiteral("Untitled"), QStringLiteral("Started a new draft."));
}

void CMainFrame::OnOpen() {
    if (running || !ConfirmSaveChanges()) {
        return;
    }
    const std::optional<QString> path = prompts->ChooseFileToOpen(this, DialogFolder(documentPath));
    // A cancelled file choice does nothing.
    if (!path) {
        return;
    }
    const QString name = FileNameOf(*path);
    if (!OpenDocumentFile(*path, name, QStringLiteral("Opened ") + name + QStringLiteral("."))) {
        prompts->ShowError(this, QStringLiteral("Unable to open the selected file."), QStringLiteral("Open Failed"));
    }
}

// Reads the file on a second thread while a local event loop keeps painting and timers going.
// reading makes closeEvent refuse to close meanwhile. If the thread cannot start, the file is read
// here instead.
std::optional<ScriptText> CMainFrame::ReadAside(const QString& path) {
    std::optional<ScriptText> script;
    QEventLoop wait;
    auto read = [&] {
        try {
            script = ReadScriptFile(path);
        } catch (...) {
            script.reset();  // a file too large for memory is one that cannot be read
        }
        // The quit is queued to the loop's thread, so it is handled inside exec even when the read
        // ends before exec starts.
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    };
    std::thread reader;
    try {
        reader = std::thread(read);
    } catch (const std::system_error&) {
        read();
        return script;
    }
    // Until the text is in, user input waits; painting and timers go on.
    reading = true;
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    reader.join();
    reading = false;
    return script;
}

bool CMainFrame::OpenDocumentFile(const QString& path, const QString& name, const QString& status) {
    std::optional<ScriptText> script = ReadAside(path);
    if (!script) {
        return false;
    }
    // The count is read before the script is moved into the editor.
    const int count = script->Malformed();
    ReplaceDocument(std::move(*script), path, name, status);
    if (count > 0) {
        prompts->ShowWarning(this,
                             name + QStringLiteral(" is not valid UTF-8: ") +
                                 Counted(count, "byte sequence is", "byte sequences are") +
                                 QStringLiteral(" shown as \uFFFD. Saving asks before it replaces them."),
                             QStringLiteral("Nerl Script Runner"));
    }
    return true;
}

// Asks only when fileBytes.Unedited() is above zero and keeping was not already chosen. Keep
// encodes as usual, Replace encodes with false and sets `replacing`, and Cancel returns nullopt so
// the save stops.
std::optional<std::string> CMainFrame::BytesToSave(const QString& text, bool& replacing) {
    replacing = false;
    const int count = fileBytes.Unedited();
    if (count > 0 && !keepMalformedBytes) {
        const QString question =
            displayName + QStringLiteral(" holds ") +
            Counted(count, "byte sequence that is", "byte sequences that are") +
            QStringLiteral(
                " not valid UTF-8, shown as \uFFFD.\n\nKeep the file's own bytes there, or replace them "
                "with U+FFFD?");
        switch (prompts->AskKeepMalformedBytes(this, question)) {
            case MalformedBytesAnswer::Keep:
                break;
            case MalformedBytesAnswer::Replace:
                replacing = true;
                return fileBytes.Encode(text, false);
            case MalformedBytesAnswer::Cancel:
                return std::nullopt;
        }
    }
    return fileBytes.Encode(text);
}

void CMainFrame::OnScriptMarket() {
    if (running) {
        return;
    }
    CScriptMarketDialog dialog(this);
    // The market script opens only when the dialog is accepted with a path.
    if (dialog.exec() == QDialog::Accepted && !dialog.SelectedScriptPath().isEmpty()) {
        OpenScriptMarketScript(dialog.SelectedScriptPath(), dialog.SelectedTitle());
    }
}

void CMainFrame::OpenScriptMarketScript(const QString& path, QString title) {
    if (!ConfirmSaveChanges()) {
        return;
    }
    if (title.isEmpty()) {
        // With no title, the last path segment after '/' or '\\' is used. Example: "a/b\\c.nerl"
        // gives "c.nerl"; with neither separator, lastIndexOf gives -1 and the whole path is used.
        title = path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
    }
    if (!OpenDocumentFile(path, title, QStringLiteral("Opened Script Market app ") + title + QStringLiteral("."))) {
        prompts->ShowError(this, QStringLiteral("Unable to open the selected Script Market script."),
                           QStringLiteral("Script Market"));
    }
}

void CMainFrame::LoadEmbeddedDemo(const EmbeddedDemo& demo) {
    auto fromView = [](std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); };
    // A demo has no path, so saving it asks for a file.
    ReplaceDocument(DecodeScript(std::string(demo.text)), QString(), fromView(demo.title), fromView(demo.description));
}

// Returns false when the file choice or the malformed-bytes question is cancelled, or when the
// write fails.
bool CMainFrame::SaveDocument(bool saveAs) {
    QString path = documentPath;
    if (saveAs || path.isEmpty()) {
        const std::optional<QString> chosen =
            prompts->ChooseFileToSave(this, DialogFolder(documentPath), DefaultSaveName(documentPath, displayName));
        if (!chosen) {
            return false;
        }
        path = *chosen;
    }
    // The text is taken before the question, and that text is what gets written.
    const QString text = EditorText();
    bool replacing = false;
    const std::optional<std::string> bytes = BytesToSave(text, replacing);
    if (!bytes) {
        return false;
    }
    if (!WriteScriptBytes(path, *bytes)) {
        prompts->ShowError(this, QStringLiteral("Unable to save the current document."), QStringLiteral("Save Failed"));
        return false;
    }
    // Replaced bytes are plain U+FFFD from now on; kept ones stay kept at
    // later saves without a question.
    if (replacing) {
        fileBytes.ReplaceMalformed();
    }
    // After a save with kept bytes, later saves keep them without asking again.
    keepMalformedBytes = fileBytes.Unedited() > 0;
    documentPath = path;
    // The document's flag is reset too, so OnEditorChanged compares edits against the saved text.
    editor->document()->setModified(false);
    modified = false;
    displayName = FileNameOf(path);
    UpdateWindowTitle();
    UpdateCommandState();
    ShowStatus(QStringLiteral("Saved ") + displayName + QStringLiteral("."));
    return true;
}

void CMainFrame::OnDemo(int id) {
    if (running || !ConfirmSaveChanges()) {
        return;
    }
    // Embedded demos are tried before demo files; an id that matches neither does nothing.
    if (const EmbeddedDemo* demo = FindEmbeddedDemo(id)) {
        LoadEmbeddedDemo(*demo);
        return;
    }
    if (const DemoFileEntry* row = FindDemoFile(id)) {
        LoadDemoFile(*row);
    }
}

bool CMainFrame::LoadDemoFile(const DemoFileEntry& row) {
    auto fromView = [](std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); };
    // Demo files are looked up in the executable's folder.
    const QString path = ExecutableFolder() + u'/' + fromView(row.file);
    if (!OpenDocumentFile(path, fromView(row.title), fromView(row.description))) {
        prompts->ShowError(this, QStringLiteral("Unable to load the demo script."), QStringLiteral("Load Demo Failed"));
        return false;
    }
    return true;
}

void CMainFrame::OnHelp(int id) {
    const std::optional<HelpPage> page = FindHelpPage(id);
    // Nothing happens for an id with no page; an error shows only when opening the page fails.
    if (page && !prompts->OpenWebPage(page->address)) {
        prompts->ShowError(this, page->failureText, QStringLiteral("Nerl Script Runner"));
    }
}

void CMainFrame::OnRun() {
    if (running) {
        return;
    }
    // The run gets the text as it is now; later edits do not reach it.
    const QString text = EditorText();
    output->ShowText({});
    // running is set before the worker starts, so the commands are disabled during the whole run.
    running = true;
    UpdateCommandState();

    RunRequest request;
    // The run sees the file's own bytes where the user left them as they were.
    request.source = fileBytes.Encode(text);
    request.scriptPath = documentPath.isEmpty() ? std::string() : QFile::encodeName(documentPath).toStdString();
    // deliver builds the pane text and passes it to the frame with a queued call, so OnRunFinished
    // runs on the frame's thread.
    request.deliver = [this](RunResult result) {
        const bool report = !result.error.empty();
        QMetaObject::invokeMethod(
            this,
            [this, text = ComposeRunPaneText(std::move(result.output), result.error), report]() mutable {
                OnRunFinished(std::move(text), report);
            },
            Qt::QueuedConnection);
    };
    // If the worker cannot start, the state goes back to idle and the output pane says so.
    if (!worker.Start([request = std::move(request)] { RunScriptWorker(request); })) {
        running = false;
        UpdateCommandState();
        output->ShowText(ComposeRunPaneText({}, "Unable to start a thread for the run."));
    }
}

void CMainFrame::OnRunFinished(std::string text, bool report) {
    // After ShutDown has joined the worker, a late result is dropped.
    if (shutDown) {
        return;
    }
    worker.Join();
    // The run is over; a long text goes on filling the pane. A report stands
    // at its end, where the view goes to show it.
    output->ShowText(std::move(text), report);
    // The repeated stop ends with the run.
    stopTimer->stop();
    running = false;
    UpdateCommandState();
    emit runFinished();
}

void CMainFrame::RequestStop() {
    // Besides setting StopFlag, this ends the run's GUI objects, such as its windows and timers.
    StopFlag = true;
    ResetGuiState();
}

void CMainFrame::OnStop() {
    if (!running) {
        return;
    }
    RequestStop();
    // The stop is set again every StopRepeatMs until OnRunFinished stops the timer.
    stopTimer->start(StopRepeatMs);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // A file being read goes in first.
    if (reading || !ConfirmSaveChanges()) {
        event->ignore();
        return;
    }
    ShutDown();
    event->accept();
    // closed makes the Find and Replace controller close its dialog.
    emit closed();
}

void CMainFrame::ShutDown() {
    // Runs once; both closeEvent and the destructor call it.
    if (shutDown) {
        return;
    }
    shutDown = true;
    lineNumberTimer->stop();
    gutterTimer->stop();
    loadTimer->stop();
    stopTimer->stop();
    if (running) {
        RequestStop();
    }
    if (worker.Joinable()) {
        // The worker's last steps may need the UI thread, so its calls are
        // served while the frame waits.
        ServeUiThreadUntil([this] {
            // StopFlag is set again at each check, in case the run clears it as it starts.
            StopFlag = true;
            return worker.Finished();
        });
        worker.Join();
    }
    // Detached last, after the worker no longer needs the UI thread.
    DetachUiThread();
}

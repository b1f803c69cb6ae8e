#include "host/output_pane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include "bridge/text_conversion.h"
#include "host/retired_documents.h"

namespace {

// How long one pass of the event loop may spend on the pane's text, and the
// most it puts in at once.
constexpr int SliceMs = 20;
constexpr size_t Piece = 16 * 1024;
// A paragraph of the document per line would make its block arrays as long
// as the output, and every doubling of them a copy of all of it: a paragraph
// holds this many lines, the others parted by line separators.
constexpr int LinesPerParagraph = 64;

// Where the piece of `text` from `from` ends: after its last line break where
// it has one, else before a byte that starts a character, so that the pieces
// convert as the whole text does; never between "\r" and "\n".
size_t PieceEnd(const std::string& text, size_t from) {
    size_t stop = std::min(text.size(), from + Piece);
    if (stop == text.size()) {
        return stop;
    }
    const size_t lineEnd = text.rfind('\n', stop - 1);
    if (lineEnd != std::string::npos && lineEnd >= from) {
        return lineEnd + 1;
    }
    const auto startsCharacter = [&text](size_t at) {
        return (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && !(text[at] == '\n' && text[at - 1] == '\r');
    };
    for (size_t at = stop; at > from; --at) {
        if (startsCharacter(at)) {
            return at;
        }
    }
    while (stop < text.size() && !startsCharacter(stop)) {
        ++stop;
    }
    return stop;
}

}  // namespace

COutputPane::COutputPane(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // Nothing is typed here; an undo history would only slow a long output down.
    setUndoRedoEnabled(false);
    retired = new RetiredDocuments(this, [this] { return Filling(); });
    timer = new QTimer(this);
    timer->setInterval(0);
    connect(timer, &QTimer::timeout, this, &COutputPane::Work);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (Filling()) {
            userScrolled = true;
        }
    });
}

COutputPane::~COutputPane() = default;

void COutputPane::ShowText(std::string text, bool scrollToEnd) {
    pending.clear();
    next = 0;
    retired->Clear(*this);
    shown.clear();
    // A UTF-8 byte gives at most one UTF-16 unit: the text never moves as it grows.
    shown.reserve(qsizetype(text.size()));
    pending = std::move(text);
    scrollWhenShown = scrollToEnd;
    userScrolled = false;
    lineClicked = QTextCursor();
    if (pending.empty()) {
        emit textShown();
    }
    Work();
}

void COutputPane::Work() {
    QElapsedTimer spent;
    spent.start();
    while (Filling() && spent.elapsed() < SliceMs) {
        InsertPiece();
    }
    if (Filling()) {
        timer->start();
    } else {
        timer->stop();
    }
}

void COutputPane::InsertPiece() {
    const size_t stop = PieceEnd(pending, next);
    // The pane makes one line break of "\r\n", and of a lone "\r".
    QString piece = QString::fromStdU16String(Utf8ToWide(pending.substr(next, stop - next)))
                        .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                        .replace(u'\r', u'\n');
    shown += piece;
    int lines = 0;
    for (qsizetype at = 0; at + 1 < piece.size(); ++at) {
        if (piece[at] == u'\n' && ++lines % LinesPerParagraph != 0) {
            piece[at] = QChar::LineSeparator;
        }
    }
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(piece);
    next = stop;
    if (Filling()) {
        return;
    }
    // The bytes are in the document now: their copy goes back to the system.
    std::string().swap(pending);
    next = 0;
    if (scrollWhenShown && !userScrolled) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
    emit textShown();
}

QTextCursor COutputPane::LineAt(const QPoint& point) const {
    const qsizetype at = cursorForPosition(point).position();
    const qsizetype stop = shown.indexOf(u'\n', at);
    QTextCursor line(document());
    line.setPosition(at == 0 ? 0 : int(shown.lastIndexOf(u'\n', at - 1) + 1));
    line.setPosition(stop < 0 ? int(shown.size()) : int(stop + 1), QTextCursor::KeepAnchor);
    return line;
}

void COutputPane::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    sinceDoubleClick.start();
    doubleClickPoint = event->position().toPoint();
}

// A third click selects the line under the mouse, and dragging on from it
// whole lines, rather than the paragraph that holds it.
void COutputPane::mousePressEvent(QMouseEvent* event) {
    const bool third =
        event->button() == Qt::LeftButton && sinceDoubleClick.isValid() &&
        sinceDoubleClick.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
        (event->position().toPoint() - doubleClickPoint).manhattanLength() < QApplication::startDragDistance();
    sinceDoubleClick.invalidate();
    QPlainTextEdit::mousePressEvent(event);
    lineClicked = third ? LineAt(event->position().toPoint()) : QTextCursor();
    if (third) {
        setTextCursor(lineClicked);
    }
}

void COutputPane::mouseMoveEvent(QMouseEvent* event) {
    if (lineClicked.isNull() || !(event->buttons() & Qt::LeftButton)) {
        QPlainTextEdit::mouseMoveEvent(event);
        return;
    }
    const QTextCursor line = LineAt(event->position().toPoint());
    QTextCursor selection(document());
    if (line.selectionStart() < lineClicked.selectionStart()) {
        selection.setPosition(lineClicked.selectionEnd());
        selection.setPosition(line.selectionStart(), QTextCursor::KeepAnchor);
    } else {
        selection.setPosition(lineClicked.selectionStart());
        selection.setPosition(line.selectionEnd(), QTextCursor::KeepAnchor);
    }
    setTextCursor(selection);
}

void COutputPane::mouseReleaseEvent(QMouseEvent* event) {
    lineClicked = QTextCursor();
    QPlainTextEdit::mouseReleaseEvent(event);
}

// A new width lays the text out anew, and each paragraph counts as one line
// of the scroll bar again until it is laid out: the line at the top stays
// there rather than the scroll bar's value.
void COutputPane::resizeEvent(QResizeEvent* event) {
    const int value = verticalScrollBar()->value();
    int position = -1;
    if (const QTextBlock top = document()->findBlockByLineNumber(value); value > 0 && top.isValid()) {
        const QTextLine line = top.layout()->lineAt(value - top.firstLineNumber());
        position = top.position() + (line.isValid() ? line.textStart() : 0);
    }
    QPlainTextEdit::resizeEvent(event);
    if (position < 0 || event->size().width() == event->oldSize().width()) {
        return;
    }
    const QTextBlock block = document()->findBlock(position);
    document()->documentLayout()->blockBoundingRect(block);
    verticalScrollBar()->setValue(block.firstLineNumber() +
                                  block.layout()->lineForTextPosition(position - block.position()).lineNumber());
}

QMimeData* COutputPane::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    const qsizetype start = cursor.selectionStart();
    const qsizetype end = cursor.selectionEnd();
    auto* data = new QMimeData;
    // All of the text is shared, not copied.
    data->setText(start == 0 && end == shown.size() ? shown : shown.sliced(start, end - start));
    return data;
}

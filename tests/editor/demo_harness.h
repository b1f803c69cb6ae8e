#pragma once
// Runs demos and small scripts in the editor as a person would: load through
// the Demos menu path, Run, drive the script's window with real input events,
// read what it shows, Stop. The test's thread is the UI thread; the run's
// worker reaches it while the harness waits.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyle>
#include <QTableView>

#include "frame_test_fixture.h"
#include "gui/gui_canvas.h"
#include "gui/gui_install.h"
#include "gui/gui_registry.h"
#include "gui/gui_windows.h"
#include "host/demos.h"
#include "host/documents.h"

class DemoHarness : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        InstallGuiBindings();
        log.saveAnswer = SaveAnswer::No;
        finished = std::make_unique<QSignalSpy>(frame.get(), &CMainFrame::runFinished);
    }
    void TearDown() override {
        if (frame && frame->IsRunning()) Stop();
        finished.reset();
        FrameTest::TearDown();
    }

    // Loads the demo with this Demos-menu id; false when it cannot be loaded.
    bool LoadDemo(int id) {
        log.errors.clear();
        frame->OnDemo(id);
        const DemoFileEntry* row = FindDemoFile(id);
        return log.errors.empty() && row &&
               frame->DisplayName() == QString::fromUtf8(row->title.data(), qsizetype(row->title.size()));
    }
    // A throw-away script as an unsaved document (it runs in the executable's
    // folder and includes from its include folder, gui.ne among them).
    void LoadScript(const QString& text) { frame->Editor()->setPlainText(text); }

    // Presses Run and waits until the script shows a window (answered) or
    // the run ends (null).
    CNerlGUIWindow* Run(int timeoutMs = 10000) {
        const int before = finished->count();
        frame->OnRun();
        (void)QTest::qWaitFor([&] { return finished->count() > before || VisibleWindow(); }, timeoutMs);
        return VisibleWindow();
    }
    // Presses Stop, when the run is still going, and answers the output
    // pane's text once the run has ended.
    QString Stop(int timeoutMs = 10000) {
        if (frame->IsRunning()) {
            const int before = finished->count();
            frame->OnStop();
            (void)QTest::qWaitFor([&] { return finished->count() > before; }, timeoutMs);
        }
        return frame->OutputPane()->toPlainText();
    }
    // Waits for the run to end by itself; the output pane's text.
    QString WaitForEnd(int timeoutMs = 10000) {
        (void)QTest::qWaitFor([&] { return !frame->IsRunning(); }, timeoutMs);
        return frame->OutputPane()->toPlainText();
    }
    // True when the pane shows no error text of the run ("[Error]" and what
    // follows) and no error report printed during it (a callback's error is
    // printed with the output only).
    static bool NoErrorText(const QString& pane) {
        static const QRegularExpression report(QStringLiteral(R"(\(file: [^\n]* line: \d+, column: \d+\))"));
        return !pane.contains(QStringLiteral("[Error]")) && !pane.contains(report);
    }

    // The newest shown script window, or null.
    static CNerlGUIWindow* VisibleWindow() {
        GuiRegistryGuard guard(GuiRegistryLock);
        for (auto entry = WindowRegistry.rbegin(); entry != WindowRegistry.rend(); ++entry) {
            CNerlGUIWindow* window = entry->second.window.data();
            if (window && window->isVisible()) return window;
        }
        return nullptr;
    }

    // Controls of the script window of one kind (QPushButton, QLabel,
    // QLineEdit, QPlainTextEdit, QComboBox, CNerlCanvasWnd ...), in creation order.
    template <typename T>
    static std::vector<T*> Controls() {
        std::vector<T*> found;
        if (CNerlGUIWindow* window = VisibleWindow()) {
            for (QObject* child : window->children()) {
                if (auto* control = qobject_cast<T*>(child)) found.push_back(control);
            }
        }
        return found;
    }
    // The button with this caption, or null.
    static QAbstractButton* Button(const QString& caption) {
        for (QAbstractButton* button : Controls<QAbstractButton>()) {
            if (button->text() == caption) return button;
        }
        return nullptr;
    }
    static CNerlCanvasWnd* Canvas(size_t index = 0) {
        const auto canvases = Controls<CNerlCanvasWnd>();
        return index < canvases.size() ? canvases[index] : nullptr;
    }

    // Input; the script's callbacks (which run on a thread of the run) have
    // run when these return.
    static void Click(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        Settle();
    }
    // A key press and release in the script window.
    static void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        if (CNerlGUIWindow* window = VisibleWindow()) {
            QWidget* target = window->focusWidget() ? window->focusWidget() : window;
            QTest::keyClick(target, key, modifiers);
        }
        Settle();
    }
    // Points are in the widget's own pixels, origin at the top left.
    static void ClickAt(QWidget* target, QPoint point) {
        QTest::mousePress(target, Qt::LeftButton, {}, point);
        QTest::mouseRelease(target, Qt::LeftButton, {}, point);
        Settle();
    }
    // Press at the first point, drag through the others, release at the last.
    static void Drag(QWidget* target, const std::vector<QPoint>& path) {
        if (path.empty()) return;
        QTest::mousePress(target, Qt::LeftButton, {}, path.front());
        for (size_t i = 1; i < path.size(); ++i) QTest::mouseMove(target, path[i]);
        QTest::mouseRelease(target, Qt::LeftButton, {}, path.back());
        Settle();
    }
    static void Swipe(QWidget* target, QPoint from, QPoint to) { Drag(target, {from, (from + to) / 2, to}); }
    // Holds the button down long enough for a long press, then releases.
    static void LongPress(QWidget* target, QPoint point, int holdMs = 700) {
        QTest::mousePress(target, Qt::LeftButton, {}, point);
        QTest::qWait(holdMs);
        QTest::mouseRelease(target, Qt::LeftButton, {}, point);
        Settle();
    }
    // Lets timers tick and queued work run.
    static void Wait(int ms) {
        QTest::qWait(ms);
        Settle();
    }
    // Serves the UI thread until no callback handed over is still to run.
    static void Settle() {
        (void)QTest::qWaitFor([] { return !ScriptCallbacksPending(); }, 10000);
    }
    // Once the condition holds, the callback that made it so has ended too.
    static bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
        const bool met = QTest::qWaitFor(condition, timeoutMs);
        Settle();
        return met;
    }

    // Visible state.
    static QColor Pixel(QWidget* widget, QPoint point) { return widget->grab().toImage().pixelColor(point); }
    // The texts of the window's buttons, labels and text fields, in creation order.
    static QStringList Texts() {
        QStringList texts;
        if (CNerlGUIWindow* window = VisibleWindow()) {
            for (QObject* child : window->children()) {
                if (auto* button = qobject_cast<QAbstractButton*>(child))
                    texts << button->text();
                else if (auto* label = qobject_cast<QLabel*>(child))
                    texts << label->text();
                else if (auto* line = qobject_cast<QLineEdit*>(child))
                    texts << line->text();
                else if (auto* view = qobject_cast<QPlainTextEdit*>(child))
                    texts << view->toPlainText();
            }
        }
        return texts;
    }
    // The texts shown cut off: a label's text that needs more lines than
    // the label has room for, or holds a word wider than it; a table cell
    // wider than its column (which wraps or elides it).
    static std::vector<std::string> CutTexts() {
        std::vector<std::string> cut;
        CNerlGUIWindow* window = VisibleWindow();
        if (!window) return cut;
        for (QObject* child : window->children()) {
            if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty()) {
                if (label->heightForWidth(label->width()) > label->height() ||
                    label->minimumSizeHint().width() > label->width())
                    cut.push_back(label->text().toStdString());
            } else if (auto* table = qobject_cast<QTableView*>(child)) {
                // The item delegate's margin on either side of a cell's text.
                const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
                const QAbstractItemModel* model = table->model();
                for (int row = 0; row < model->rowCount(); ++row) {
                    for (int column = 0; column < model->columnCount(); ++column) {
                        const QString text = model->index(row, column).data().toString();
                        if (table->fontMetrics().horizontalAdvance(text) + 2 * margin > table->columnWidth(column))
                            cut.push_back(text.toStdString());
                    }
                }
            }
        }
        return cut;
    }
    // A file beside the document (the samples folder for a demo, the
    // executable's folder for an unsaved script).
    QString FileBesideScript(const QString& name) const {
        const QString folder =
            frame->DocumentPath().isEmpty() ? ExecutableFolder() : QFileInfo(frame->DocumentPath()).absolutePath();
        return folder + "/" + name;
    }

    std::unique_ptr<QSignalSpy> finished;
};

// The editor's shortcuts pressed in other windows of the application: a
// script's window and the Find/Replace dialog reach them, a modal dialog
// does not.
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "demo_harness.h"
#include "host/commands.h"
#include "host/find_replace_controller.h"
#include "host/find_replace_dialog.h"

namespace {

// Uses DemoHarness, which runs scripts through the frame and exposes the script's window, the
// run's end signal and its output.
class FrameShortcutTest : public DemoHarness {};

// The script opens a window with one button, prints "shown" and stays in its main loop, so the run
// lasts until it is stopped.
const QString WindowScript = QStringLiteral(
    "#include \"gui.ne\"\n"
    "main(){ w = gui_create_window(); gui_create_button(w, \"Go\", [0, 0, 80, 30], 0);\n"
    " print(\"shown\"); gui_main_loop(w); }\n");

TEST_F(FrameShortcutTest, ShiftF5InAScriptWindowStopsTheRun) {
    LoadScript(WindowScript);
    CNerlGUIWindow* window = Run();
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    // Keys go to the widget holding focus, if there is one, so they arrive where a user's typing
    // would.
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;

    // Ctrl+S saves nothing while the run goes on.
    QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(log.saveDialogs.empty());

    // The count is taken first, so only a run end that follows Shift+F5 satisfies the wait below.
    const int before = finished->count();
    QTest::keyClick(target, Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished->count() > before; }, 5000));
    EXPECT_FALSE(frame->IsRunning());
    EXPECT_EQ(frame->OutputPane()->toPlainText(), "shown \n");
}

// Counts the presses of keys other than Shift and Ctrl that reach a widget.
class KeyPresses : public QObject {
public:
    int count = 0;

protected:
    // Counts presses without consuming them, so the window's bindings still get each key.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Shift && key != Qt::Key_Control) ++count;
        }
        // Returning false passes the event on, so the script's key binding still fires.
        return false;
    }
};

// The shortcuts that the editor ignores during a run are the script's keys in
// its window: they reach the window and its bindings.
TEST_F(FrameShortcutTest, ShortcutsIgnoredDuringARunReachTheScriptWindow) {
    // The script prints the code of each key pressed in its window, skipping two codes, and runs
    // until stopped.
    LoadScript(
        QStringLiteral("#include \"gui.ne\"\n"
                       "func typed(code, p){ if (code != 16 && code != 17) { print(code); } }\n"
                       "main(){ w = gui_create_window(); gui_bind_event(w, \"EventKeyDown\", typed);\n"
                       " gui_create_button(w, \"Go\", [0, 0, 80, 30], 0); gui_main_loop(w); }\n"));
    CNerlGUIWindow* window = Run();
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    KeyPresses presses;
    target->installEventFilter(&presses);
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_F, Qt::ControlModifier}, {Qt::Key_H, Qt::ControlModifier},
        {Qt::Key_N, Qt::ControlModifier}, {Qt::Key_O, Qt::ControlModifier},
        {Qt::Key_S, Qt::ControlModifier}, {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_F5, Qt::NoModifier},
    };
    for (const auto& [key, modifiers] : keys) QTest::keyClick(target, key, modifiers);
    Settle();
    // All seven presses reach the window; none is taken by the editor's shortcuts while the run
    // goes on.
    EXPECT_EQ(presses.count, 7);
    EXPECT_TRUE(frame->IsRunning());
    EXPECT_TRUE(log.saveDialogs.empty());
    EXPECT_EQ(frame->FindReplace().Dialog(), nullptr);
    // Stop ends the run, and the output holds one code per press in the order pressed; the two
    // Ctrl+S presses print the same code.
    EXPECT_EQ(Stop(), "70 \n72 \n78 \n79 \n83 \n83 \n116 \n");
}

TEST_F(FrameShortcutTest, CtrlNInTheFindDialogStartsANewDraft) {
    frame->OnCommand(command::Find);
    CFindReplaceDialog* dialog = frame->FindReplace().Dialog();
    ASSERT_NE(dialog, nullptr);
    QLineEdit* field = dialog->FindEdit();
    ASSERT_NE(field, nullptr);
    // The Find dialog is not modal, so Ctrl+N typed in its field still reaches the frame and
    // starts a new draft.
    QTest::keyClick(field, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(frame->DisplayName(), "Untitled");
    EXPECT_EQ(frame->OutputPane()->toPlainText(), "Started a new draft.");
}

TEST_F(FrameShortcutTest, AModalDialogKeepsTheShortcutsOut) {
    QDialog modal(frame.get());
    auto* field = new QLineEdit(&modal);
    // The zero-delay timer fires inside exec's event loop while the modal dialog is up, presses
    // the keys there and then closes the dialog.
    QTimer::singleShot(0, &modal, [&] {
        QTest::keyClick(field, Qt::Key_N, Qt::ControlModifier);
        modal.reject();
    });
    modal.exec();
    // The frame keeps its starter document, so Ctrl+N never got past the modal dialog.
    EXPECT_EQ(frame->DisplayName(), "Starter");
}

}  // namespace

// The editor's shortcuts pressed in other windows of the application: a
// script's window and the Find/Replace dialog reach them, a modal dialog
// does not.
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include "demo_harness.h"
#include "host/commands.h"
#include "host/find_replace_controller.h"
#include "host/find_replace_dialog.h"

namespace {

class FrameShortcutTest : public DemoHarness {};

const QString WindowScript = QStringLiteral(
    "#include \"gui.ne\"\n"
    "main(){ w = gui_create_window(); gui_create_button(w, \"Go\", [0, 0, 80, 30], 0);\n"
    " print(\"shown\"); gui_main_loop(w); }\n");

TEST_F(FrameShortcutTest, ShiftF5InAScriptWindowStopsTheRun) {
    LoadScript(WindowScript);
    CNerlGUIWindow* window = Run();
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;

    // Ctrl+S is taken there as well, and saves nothing while the run goes on.
    QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(log.saveDialogs.empty());

    const int before = finished->count();
    QTest::keyClick(target, Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished->count() > before; }, 5000));
    EXPECT_FALSE(frame->IsRunning());
    EXPECT_EQ(frame->OutputPane()->toPlainText(), "shown \n");
}

TEST_F(FrameShortcutTest, CtrlNInTheFindDialogStartsANewDraft) {
    frame->OnCommand(command::Find);
    CFindReplaceDialog* dialog = frame->FindReplace().Dialog();
    ASSERT_NE(dialog, nullptr);
    QLineEdit* field = dialog->FindEdit();
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(frame->DisplayName(), "Untitled");
    EXPECT_EQ(frame->OutputPane()->toPlainText(), "Started a new draft.");
}

TEST_F(FrameShortcutTest, AModalDialogKeepsTheShortcutsOut) {
    QDialog modal(frame.get());
    auto* field = new QLineEdit(&modal);
    QTimer::singleShot(0, &modal, [&] {
        QTest::keyClick(field, Qt::Key_N, Qt::ControlModifier);
        modal.reject();
    });
    modal.exec();
    EXPECT_EQ(frame->DisplayName(), "Starter");
}

}  // namespace

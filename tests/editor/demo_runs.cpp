// The demo harness on the File I/O demo and on a small window script: Run
// from the editor, real input to the script's window, Stop.
#include <QFile>

#include "demo_harness.h"

namespace {

QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The File I/O demo opens no window, so Run returns null once the run's finished signal has fired;
// WaitForEnd then waits until IsRunning turns false.
TEST_F(DemoHarness, FileDemoWritesReadsAndRemovesItsFile) {
    ASSERT_TRUE(LoadDemo(1104));
    EXPECT_EQ(Run(), nullptr);  // no window: it runs to its end
    const QString pane = WaitForEnd();
    EXPECT_TRUE(NoErrorText(pane)) << pane.toStdString();
    // The whole pane is compared, so any extra or missing output fails the test; as the expected
    // text shows, each printed line ends with a space before its line feed.
    EXPECT_EQ(pane,
              "Writing nerl_file_demo.txt \nSize: 34 bytes \n1 first line \n2 second line \n3 third line \n"
              "Removed: 1 \nExists now: 0 \n");
    // A loaded demo has a document path, so FileBesideScript looks in the demo's own folder, where
    // the demo should have removed its file.
    EXPECT_FALSE(QFile::exists(FileBesideScript("nerl_file_demo.txt")));
}

// The click, key and swipe callbacks get the shared state dictionary as their bound argument. The
// timer is created without one, so tick reads the state back from the "__G__" entry that main
// stored. At the second tick it sets the timer to 0.
const char* const WindowScript = R"(#include "gui.ne"
#include "file.ne"

func clicked(button, state){
    state["clicks"] = state["clicks"] + 1;
    gui_set_text_field(state["status"], "clicks " + _str(state["clicks"]));
    file_write("harness_clicks.txt", _str(state["clicks"]));
}

func key(code, state){
    gui_set_text_field(state["status"], "key " + _str(code));
}

func swiped(direction, state){
    gui_draw_rect(state["canvas"], [0, 0, 100, 100], "#ff0000", "#ff0000");
    print("swipe", direction);
}

func tick(timer){
    state = _getargv("__G__")["state"];
    state["ticks"] = state["ticks"] + 1;
    gui_set_text_field(state["ticker"], "ticks " + _str(state["ticks"]));
    if(state["ticks"] == 2)
        gui_set_timer(timer, 0);
}

main(){
    w = gui_create_window([0, 0, 300, 200], "Harness");
    state = {"clicks": 0, "ticks": 0};
    _getargv("__G__")["state"] = state;
    state["status"] = gui_create_label(w, "clicks 0", [110, 150, 180, 24]);
    state["ticker"] = gui_create_label(w, "ticks 0", [110, 110, 180, 24]);
    state["canvas"] = gui_create_canvas(w, [0, 0, 100, 100], "#ffffff");
    gui_create_button(w, "Add", [110, 60, 80, 30], clicked, state);
    gui_bind_event(w, "EventKeyDown", key, state);
    gui_bind_event(w, "EventSwipe", swiped, state);
    gui_create_timer(w, 0.05, tick);
    gui_main_loop(w);
    print("closed");
}
)";

// An unsaved script runs in the executable's folder, so the clicks file lands there. It is removed
// first so that a file left by an earlier run cannot satisfy the check.
TEST_F(DemoHarness, AWindowScriptAnswersClicksKeysSwipesAndTicks) {
    const QString clicks = FileBesideScript("harness_clicks.txt");
    QFile::remove(clicks);
    LoadScript(WindowScript);
    ASSERT_NE(Run(), nullptr);
    CNerlCanvasWnd* canvas = Canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(Pixel(canvas, QPoint(50, 50)), QColor(Qt::white));

    // Click settles before it returns, so the callback's label change and file write are done
    // before the checks below.
    Click(Button("Add"));
    Click(Button("Add"));
    EXPECT_TRUE(Texts().contains("clicks 2")) << Texts().join("|").toStdString();
    EXPECT_EQ(ReadText(clicks), "2");

    // The key callback shows the code it received, so the label holds whatever number the run
    // passes for Key_Up.
    PressKey(Qt::Key_Up);
    EXPECT_TRUE(Texts().contains("key 126")) << Texts().join("|").toStdString();

    // The swipe reaches the swiped callback, which paints the canvas's 100 x 100 area red and
    // prints the direction it got.
    Swipe(canvas, QPoint(10, 50), QPoint(80, 50));
    EXPECT_EQ(Pixel(canvas, QPoint(50, 50)), QColor(Qt::red));

    EXPECT_TRUE(WaitUntil([] { return Texts().contains("ticks 2"); }));
    // With a 0.05 s timer, about four more ticks would fit into 200 ms, so the label still reading
    // "ticks 2" shows the timer has stopped.
    Wait(200);  // the timer was stopped at two ticks
    EXPECT_TRUE(Texts().contains("ticks 2")) << Texts().join("|").toStdString();

    // Stop ends the run quietly once MainLoop returns: no "closed".
    const QString pane = Stop();
    // Only the swipe's print is in the pane: Stop ends the run without running the print after the
    // main loop.
    EXPECT_EQ(pane.toStdString(), "swipe 4 \n");
    EXPECT_TRUE(NoErrorText(pane));
    EXPECT_EQ(VisibleWindow(), nullptr);
    QFile::remove(clicks);
}

// A callback's error is printed with the output, not as the run's error text.
TEST_F(DemoHarness, AnErrorInACallbackIsSeen) {
    // The callback makes a call that fails at run time. Its error report is printed along with the
    // output, not as "[Error]" text.
    LoadScript(
        "#include \"gui.ne\"\n"
        "func clicked(button, p){ _len(1, 2); }\n"
        "main(){ w = gui_create_window(); gui_create_button(w, \"Go\", [0, 0, 80, 30], clicked);\n"
        " gui_main_loop(w); }\n");
    ASSERT_NE(Run(), nullptr);
    Click(Button("Go"));
    const QString pane = Stop();
    // NoErrorText must catch this through its "(file: ... line: ..., column: ...)" pattern.
    EXPECT_FALSE(NoErrorText(pane)) << pane.toStdString();
}

}  // namespace

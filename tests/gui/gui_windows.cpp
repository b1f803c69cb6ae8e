// Script windows through whole runs: creation and geometry, events, the
// close path, MainLoop and the reset. The test's thread is the UI thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <clocale>
#include <string>
#include <thread>

#include "gui/coordinates.h"
#include "gui/gui_install.h"
#include "gui/gui_registry.h"
#include "gui/gui_windows.h"
#include "host/gui_reset.h"
#include "host/runner.h"
#include "bridge/ui_thread.h"

namespace {

// Suite fixture: one application for all the tests, the UI-thread bindings installed, and a helper
// that runs a script on a worker while the test's thread serves UI work.
class ScriptWindows : public testing::Test {
protected:
    // argc and argv are static because QApplication keeps references to them.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "gui_windows";
        static char* argv[] = {name, nullptr};
        // Never destroyed: tearing Qt down from exit handlers crashes in its
        // input devices, after the tests are done.
        static QApplication* application = new QApplication(argc, argv);
        (void)application;
        // The QApplication constructor applies the environment's locale, so LC_NUMERIC goes back
        // to "C" to keep printed floats using '.'.
        std::setlocale(LC_NUMERIC, "C");
        InstallGuiBindings();
    }

    // The newest registered script window.
    static CNerlGUIWindow* NewestWindow() {
        // The newest window is the last one in the ordered registry, read under the registry lock.
        // The result is null when no window is registered.
        GuiRegistryGuard guard(GuiRegistryLock);
        return WindowRegistry.empty() ? nullptr : WindowRegistry.rbegin()->second.window.data();
    }

    // Runs `script` on a worker while this thread serves its UI steps; once
    // a window is shown, `drive` gets it here, on the UI thread.
    static RunResult RunWithWindow(const std::string& script, const std::function<void(CNerlGUIWindow&)>& drive) {
        // UI steps the script needs are handed to this widget's thread, which is the test's
        // thread. It is detached before the widget goes out of scope.
        QWidget frame;
        AttachUiThread(&frame);
        std::atomic<bool> done = false;
        RunResult run;
        // The script blocks on UI steps that only this thread performs, so it must run on another
        // thread.
        std::thread worker([&] {
            run = RunScript(script, "");
            done = true;
            // Waking the UI thread makes the serving loop check `done` again, even when no UI step
            // is pending.
            WakeUiThread();
        });
        // The first serve ends once a registered window is visible, or when the script ended
        // without showing one.
        ServeUiThreadUntil([&] {
            CNerlGUIWindow* window = NewestWindow();
            return done || (window && window->isVisible());
        });
        if (CNerlGUIWindow* window = NewestWindow()) {
            // Pending show and layout events are processed first, so `drive` works on a window
            // that has settled.
            QApplication::processEvents();
            drive(*window);
        }
        // The script may still need UI steps after `drive`, for example to finish MainLoop, so
        // serving continues until it ends.
        ServeUiThreadUntil([&] { return done.load(); });
        worker.join();
        // Detaching after the join means no worker can post to the widget once it is destroyed.
        DetachUiThread();
        return run;
    }
};

// The script prelude: the native entry and the helpers the scripts share.
const std::string Prelude =
    "func gui(r){ return _fun(\"cfun\", _getargv(\"__G__\")[\"cfun_NativeFun\"], r); }\n"
    "func bind(w, e, f, p){ g = _getargv(\"__G__\");"
    " return gui({\"type\": \"BindEvent\", \"window\": w, \"event\": e, \"command\": f, \"param\": p,"
    " \"global\": g, \"curdir\": g[\"curdir\"]}); }\n";

TEST_F(ScriptWindows, CreatedCentredThenMovedBySetWindow) {
    const RunResult run =
        RunScript(Prelude +
                      "main(){ r = {\"type\": \"CreateWindow\", \"title\": \"Hi\"};\n"
                      " w = gui(r); print(_type(w), _len(r));\n"
                      " print(gui({\"type\": \"GetWindow\", \"window\": w}));\n"
                      " gui({\"type\": \"SetWindow\", \"window\": w, \"rect\": [500, 100, 300, 200]});\n"
                      " print(gui({\"type\": \"GetWindow\", \"window\": w}));\n"
                      " gui({\"type\": \"SetWindow\", \"window\": w, \"rect\": [500, 5000, 300, 200]});\n"
                      " print(gui({\"type\": \"GetWindow\", \"window\": w}));\n"
                      " gui({\"type\": \"SetWindow\", \"window\": w, \"rect\": [10, 20, 30, 40], \"close\": 0});\n"
                      " loop = gui({\"type\": \"MainLoop\", \"window\": w});\n"
                      " print(_type(gui({\"type\": \"GetWindow\", \"window\": w})), loop);\n"
                      " print(_type(gui({\"type\": \"GetWindow\", \"window\": 1001}))); }\n",
                  "");
    // The default 320×240 window is centred in the work area. For a 1920×1080 work area that is x
    // = 800 and y = 420.
    const WindowRect work = GetWorkArea();
    const std::string centred = "[" + std::to_string((work.Width() - 320) / 2) + " , " +
                                std::to_string((work.Height() - 240) / 2) + " , 320 , 240 ] \n";
    EXPECT_EQ(run.error, "");
    // A y of 5000 is pulled back so the 200-high window ends at the bottom of the work area. After
    // MainLoop returns 0, both w and window 1001 answer UNDEFINED.
    EXPECT_EQ(run.output, "HANDLE 3 \n" + centred +
                              "[500 , 100 , 300 , 200 ] \n"
                              "[500 , " +
                              std::to_string(work.Height() - 200) +
                              " , 300 , 200 ] \n"
                              "UNDEFINED 0 \n"
                              "UNDEFINED \n");
}

// y is reported from the bottom of the 100-high window: a press at y 90 prints 10 and a release at
// y 60 prints 40. The up event's DICT has three keys, one of them a FLOAT time.
TEST_F(ScriptWindows, MouseEventsSwipesAndTheirOrder) {
    const RunResult run =
        RunWithWindow(Prelude +
                          "func down(d, p){ print(\"down\", d[\"x\"], d[\"y\"], d[\"supports_mouse_up\"], p); }\n"
                          "func up(d, p){ print(\"up\", d[\"x\"], d[\"y\"], _len(d), _type(d[\"time\"])); }\n"
                          "func swipe(dir, p){ print(\"swipe\", dir); }\n"
                          "func detail(d, p){ print(\"detail\", d[\"start_x\"], d[\"start_y\"], d[\"end_x\"], "
                          "d[\"end_y\"], d[\"direction\"]); }\n"
                          "func closed(p){ print(\"closed\", p); }\n"
                          "main(){ w = gui({\"type\": \"CreateWindow\", \"rect\": [0, 0, 200, 100]});\n"
                          " bind(w, \"EventLeftMouseDown\", down, \"P\"); bind(w, \"EventLeftMouseUp\", up, 0);\n"
                          " bind(w, \"EventSwipe\", swipe, 0); bind(w, \"EventSwipeDetail\", detail, 0);\n"
                          " bind(w, \"EventWindowClose\", closed, 7); bind(w, \"EventNoSuch\", closed, 8);\n"
                          " loop = gui({\"type\": \"MainLoop\", \"window\": w}); print(\"loop\", loop); }\n",
                      [](CNerlGUIWindow& window) {
                          // 30 across and 30 up: a tie counts as vertical.
                          QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(10, 90));
                          // The release moves 30 right and 30 toward the top, which the swipe
                          // treats as vertical and reports as direction 1.
                          QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(40, 60));
                          // 27 on both axes is no swipe; 28 to the left is direction 3.
                          QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(100, 50));
                          // In reported coordinates this release moves 27 on both axes, from (100,
                          // 50) to (127, 77), which stays below the swipe distance.
                          QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(127, 23));
                          QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(100, 50));
                          // A move of 28 to the left gives swipe direction 3.
                          QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(72, 50));
                          window.close();
                          // The second close must not run the close binding again, so "closed 7"
                          // appears once. The EventNoSuch binding never fires.
                          window.close();
                      });
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.output,
              "down 10.000000 10.000000 1 P \n"
              "up 40.000000 40.000000 3 FLOAT \n"
              "swipe 1 \n"
              "detail 10.000000 10.000000 40.000000 40.000000 1 \n"
              "down 100.000000 50.000000 1 P \n"
              "up 127.000000 77.000000 3 FLOAT \n"
              "down 100.000000 50.000000 1 P \n"
              "up 72.000000 50.000000 3 FLOAT \n"
              "swipe 3 \n"
              "detail 100.000000 50.000000 72.000000 50.000000 3 \n"
              "closed 7 \n"
              "loop 0 \n");
}

TEST_F(ScriptWindows, KeysAndModifierFlags) {
    const RunResult run = RunWithWindow(Prelude +
                                            "func down(k, p){ print(\"down\", k); }\n"
                                            "func up(k, p){ print(\"up\", k); }\n"
                                            "func flags(d, p){ n = _len(d); if(n == 0) print(\"flags none\"); else "
                                            "print(\"flags\", n, d[\"shift\"], d[\"deviceindependent\"]); }\n"
                                            "main(){ w = gui({\"type\": \"CreateWindow\"});\n"
                                            " bind(w, \"EventKeyDown\", down, 0); bind(w, \"EventKeyUp\", up, 0); "
                                            "bind(w, \"EventKeyFlagsChanged\", flags, 0);\n"
                                            " gui({\"type\": \"MainLoop\", \"window\": w}); }\n",
                                        [](CNerlGUIWindow& window) {
                                            // Shift reports its key code on press and release. The
                                            // press also brings a flags DICT with two keys, shift
                                            // and deviceindependent, and the release brings an
                                            // empty DICT.
                                            QTest::keyPress(&window, Qt::Key_Shift);
                                            QTest::keyRelease(&window, Qt::Key_Shift);
                                            // Arrows, letters and Escape arrive as the codes in
                                            // the expected output, and these keys produce no flags
                                            // event.
                                            QTest::keyClick(&window, Qt::Key_Up);
                                            QTest::keyClick(&window, Qt::Key_A);
                                            QTest::keyClick(&window, Qt::Key_Escape);
                                            window.close();
                                        });
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.output,
              "down 16 \n"
              "flags 2 1 1 \n"
              "up 16 \n"
              "flags none \n"
              "down 126 \nup 126 \n"
              "down 65 \nup 65 \n"
              "down 53 \nup 53 \n");
}

// Qt hands an unaccepted key on to the parents, reusing event objects: each
// press still reaches the window's bindings once, whatever child has it.
TEST_F(ScriptWindows, EveryPressReachesTheWindowOnceWhicheverChildGetsIt) {
    const RunResult run =
        RunWithWindow(Prelude +
                          "func down(k, p){ print(\"down\", k); }\n"
                          "main(){ w = gui({\"type\": \"CreateWindow\", \"rect\": [0, 0, 300, 200]});\n"
                          " gui({\"type\": \"CreateCanvas\", \"window\": w, \"rect\": [0, 0, 100, 100]});\n"
                          " gui({\"type\": \"CreateText\", \"window\": w, \"rect\": [150, 0, 100, 30]});\n"
                          " bind(w, \"EventKeyDown\", down, 0); gui({\"type\": \"MainLoop\", \"window\": w}); }\n",
                      [](CNerlGUIWindow& window) {
                          QWidget* canvas = nullptr;
                          QWidget* text = nullptr;
                          // The window's two controls are taken in map order: the first goes to
                          // `canvas` and the second to `text`.
                          for (const auto& [id, control] : window.controls) (canvas ? text : canvas) = control.data();
                          ASSERT_TRUE(canvas && text);
                          const std::pair<QWidget*, Qt::Key> presses[] = {
                              {&window, Qt::Key_A}, {canvas, Qt::Key_B}, {&window, Qt::Key_C}, {text, Qt::Key_D},
                              {&window, Qt::Key_E}, {canvas, Qt::Key_F}, {canvas, Qt::Key_F}};
                          // Only presses are sent. F goes to the canvas twice to check that two
                          // identical presses in a row give two events.
                          for (const auto& [target, key] : presses) QTest::keyPress(target, key);
                          window.close();
                      });
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.output, "down 65 \ndown 66 \ndown 67 \ndown 68 \ndown 69 \ndown 70 \ndown 70 \n");
}

// Caps Lock counts as on from its press: press and release twice.
TEST_F(ScriptWindows, CapsLockIsOnFromItsFirstPressUntilItsSecond) {
    const RunResult run = RunWithWindow(
        Prelude +
            "func flags(d, p){ if(_len(d) == 0) print(\"flags none\"); else print(\"flags\", _len(d), "
            "d[\"capslock\"]); }\n"
            "main(){ w = gui({\"type\": \"CreateWindow\"}); bind(w, \"EventKeyFlagsChanged\", flags, 0);\n"
            " gui({\"type\": \"MainLoop\", \"window\": w}); }\n",
        [](CNerlGUIWindow& window) {
            // Each round is a press and a release. In the first round both report capslock 1, and
            // in the second round both report an empty DICT.
            for (int round = 0; round < 2; ++round) {
                QTest::keyPress(&window, Qt::Key_CapsLock);
                QTest::keyRelease(&window, Qt::Key_CapsLock);
            }
            window.close();
        });
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.output, "flags 2 1 \nflags 2 1 \nflags none \nflags none \n");
}

// A shown window keeps the keyboard itself, and a click on a button leaves it
// there: Space is the script's key, not a click of a button.
TEST_F(ScriptWindows, KeysStayWithTheWindowBeforeAndAfterAButtonClick) {
    const RunResult run = RunWithWindow(
        Prelude +
            "func down(k, p){ print(\"down\", k); }\n"
            "func clicked(b, p){ print(\"clicked\"); }\n"
            "main(){ w = gui({\"type\": \"CreateWindow\"}); g = _getargv(\"__G__\");\n"
            " gui({\"type\": \"CreateButton\", \"window\": w, \"title\": \"Restart\", \"rect\": [10, 10, 80, 30],"
            " \"command\": clicked, \"param\": 0, \"global\": g, \"curdir\": g[\"curdir\"]});\n"
            " bind(w, \"EventKeyDown\", down, 0);\n"
            " gui({\"type\": \"MainLoop\", \"window\": w}); }\n",
        [](CNerlGUIWindow& window) {
            // The window is activated and events are processed, so the focus state is settled
            // before it is checked.
            window.activateWindow();
            QApplication::processEvents();
            // With no focus widget, keys go to the window itself.
            QWidget* keyboard = window.focusWidget() ? window.focusWidget() : &window;
            EXPECT_EQ(keyboard, &window);
            QTest::keyClick(keyboard, Qt::Key_Space);
            // The script's button is the window's QPushButton child.
            QWidget* button = window.findChild<QPushButton*>();
            QTest::mouseClick(button, Qt::LeftButton);
            keyboard = window.focusWidget() ? window.focusWidget() : &window;
            // After the click, the focus must not have moved to the button. Otherwise Space would
            // click it instead of reaching the script, and the output would show a second
            // "clicked".
            EXPECT_NE(keyboard, button);
            QTest::keyClick(keyboard, Qt::Key_Space);
            window.close();
        });
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.output, "down 32 \nclicked \ndown 32 \n");
}

TEST_F(ScriptWindows, StopResetClosesOpenWindowsThroughTheirClosePath) {
    // The close binding runs a nested MainLoop that returns 0 at once. The binding on window 12345
    // names no window and is accepted without effect.
    const RunResult run =
        RunWithWindow(Prelude +
                          "func closed(p){ print(\"closed\", p); r = gui({\"type\": \"MainLoop\", \"window\": p}); "
                          "print(\"inner\", r); }\n"
                          "main(){ a = gui({\"type\": \"CreateWindow\"}); bind(a, \"EventWindowClose\", closed, a);\n"
                          " bind(12345, \"EventKeyUp\", closed, 0); gui({\"type\": \"MainLoop\", \"window\": a}); }\n",
                      [](CNerlGUIWindow&) {
                          // What Stop does on the UI thread while the script waits.
                          ResetGuiState();
                          // After the reset, no window stays registered and every event binding
                          // list is empty. Both are read under the registry lock.
                          GuiRegistryGuard guard(GuiRegistryLock);
                          EXPECT_TRUE(WindowRegistry.empty());
                          for (auto& bindings : EventBindings) EXPECT_TRUE(bindings.empty());
                      });
    EXPECT_EQ(run.error, "");
    // MainLoop inside a callback returns at once.
    EXPECT_TRUE(run.output.starts_with("closed ")) << run.output;
    EXPECT_TRUE(run.output.ends_with("inner 0 \n")) << run.output;
}

TEST_F(ScriptWindows, ShowTitleAndUnknownWindows) {
    const RunResult run =
        RunWithWindow(Prelude +
                          "main(){ w = gui({\"type\": \"CreateWindow\", \"title\": \"One\"});\n"
                          " gui({\"type\": \"SetWindow\", \"window\": w, \"show\": 1, \"title\": \"Tw\xc3\xb6\"});\n"
                          " print(gui({\"type\": \"SetWindow\", \"window\": 5, \"close\": 1}), _type(gui({\"type\": "
                          "\"GetWindow\"})));\n"
                          " gui({\"type\": \"MainLoop\", \"window\": w}); }\n",
                      [](CNerlGUIWindow& window) {
                          QApplication::processEvents();
                          EXPECT_TRUE(window.isVisible());
                          EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Tw\xc3\xb6"));
                          // The QPointer becomes null when the window is deleted. Flushing
                          // deferred deletes shows that a close ends in the window's deletion.
                          QPointer<CNerlGUIWindow> guard(&window);
                          window.close();
                          QApplication::processEvents();
                          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                          EXPECT_TRUE(guard.isNull());
                      });
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.output, "0 UNDEFINED \n");
}

}  // namespace

namespace {

TEST_F(ScriptWindows, LongPressFiresOnceAtTheLatestPoint) {
    const RunResult run =
        RunWithWindow(Prelude +
                          "func long(d, p){ print(\"long\", d[\"x\"], d[\"y\"]); }\n"
                          "func drag(d, p){ print(\"drag\", d[\"x\"], d[\"y\"]); }\n"
                          "main(){ w = gui({\"type\": \"CreateWindow\", \"rect\": [0, 0, 200, 100]});\n"
                          " bind(w, \"EventLongPress\", long, 0); bind(w, \"EventLeftMouseDragged\", drag, 0);\n"
                          " gui({\"type\": \"MainLoop\", \"window\": w}); }\n",
                      [](CNerlGUIWindow& window) {
                          // Released early: no long press.
                          QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(5, 5));
                          QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(5, 5));
                          QTest::qWait(650);
                          // The first press was released at once and the 650 ms wait after it
                          // produced no long press. This press moves to (150, 20), reported as y
                          // 80 from the bottom, and then stays down past the long-press delay.
                          QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(10, 90));
                          QTest::mouseMove(&window, QPoint(150, 20));
                          QTest::qWait(650);
                          // The extra 100 ms checks that the long press does not fire a second
                          // time while the button is held.
                          QTest::qWait(100);
                          QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(150, 20));
                          window.close();
                      });
    EXPECT_EQ(run.error, "");
    // The drag comes first, and the long press reports the point the mouse reached, not where it
    // was pressed.
    EXPECT_EQ(run.output, "drag 150.000000 80.000000 \nlong 150.000000 80.000000 \n");
}

TEST_F(ScriptWindows, TheScriptLibraryWrapsTheWindowOperations) {
    // gui.ne wraps the raw requests in named functions. Closing through the wrapper runs the close
    // binding, and afterwards reading the rect of the closed window gives NULL.
    const RunResult run = RunScript(
        "#include \"gui.ne\"\n"
        "func closed(p){ print(\"closed\", p); }\n"
        "main(){ w = gui_create_window([0, 0, 100, 60], \"Lib\");\n"
        " gui_bind_event(w, \"EventWindowClose\", closed, \"bye\");\n"
        " r = gui_get_window_rect(w); print(r[2], r[3]);\n"
        " gui_set_window_title(w, \"T\"); gui_show_window(w, 0);\n"
        " gui_close_window(w); print(_type(gui_get_window_rect(w))); }\n",
        "");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.output, "100 60 \nclosed bye \nNULL \n");  // failures come back as null
}

}  // namespace

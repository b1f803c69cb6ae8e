// The end of a run seen from the editor: reply, timer and control callbacks
// that arrive as the run ends, and runs whose script threads, UI-thread
// callbacks and run worker wait for one another. Every run must end, in
// bounded time, and nothing of a run may reach the next one.
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>

#include "fake_prompts.h"
#include "host/app.h"
#include "host/main_frame.h"
#include "support/loopback_server.h"

namespace {

using namespace std::chrono_literals;

const std::string Prelude = "func gui(r){ return _fun(\"cfun\", _getargv(\"__G__\")[\"cfun_NativeFun\"], r); }\n";

// The next run: if anything of the one before still ran, it would print here.
const std::string NextRun = "main(){ _fun(\"time_sleep\", 700); print(\"next\"); }\n";

// Answers every request with "ok" after `delay`.
class SlowServer {
public:
    explicit SlowServer(std::chrono::milliseconds delay)
        : server_([delay](int client) {
              LoopbackServer::ReadRequest(client);
              std::this_thread::sleep_for(delay);
              LoopbackServer::SendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
          }) {}
    std::string Url() const { return server_.Url("/"); }

private:
    LoopbackServer server_;
};

// The application object of the editor itself, with its GUI bindings and
// its handling of script window events; one for the process.
void EditorApplication() {
    static int argc = 1;
    static char name[] = "editor_test";
    static char* argv[] = {name, nullptr};
    static CNerlRunMFCApp* app = new CNerlRunMFCApp(argc, argv);
    (void)app;
}

class FrameRunLifetimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        EditorApplication();
        OpenFrame();
    }
    void TearDown() override { frame.reset(); }
    void OpenFrame() {
        frame = std::make_unique<CMainFrame>(std::make_unique<FakePrompts>(log));
        frame->resize(1000, 700);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }

    // Runs `script` from the editor and answers its output pane, or "" when
    // the run did not end within `limit`.
    std::string Run(const std::string& script, std::chrono::milliseconds limit = 15s) {
        frame->Editor()->setPlainText(QString::fromStdString(script));
        log.saveAnswer = SaveAnswer::No;
        QSignalSpy finished(frame.get(), &CMainFrame::runFinished);
        frame->OnRun();
        if (!QTest::qWaitFor([&] { return finished.count() > 0; }, static_cast<int>(limit.count()))) return {};
        return Output();
    }
    std::string Output() const { return frame->OutputPane()->toPlainText().toStdString(); }
    void ExpectNextRunUntouched() { EXPECT_EQ(Run(NextRun), "next \n"); }

    PromptLog log;
    std::unique_ptr<CMainFrame> frame;

    static QPushButton* FindButton(const QString& title) {
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* button = qobject_cast<QPushButton*>(widget);
            if (button && button->text() == title && button->isVisible()) return button;
        }
        return nullptr;
    }
};

// A reply callback that works for half a second while main sleeps 400 ms
// and returns: the end of the run stops it at its next step, and nothing
// of it runs into the next run.
TEST_F(FrameRunLifetimeTest, AReplyCallbackRunningWhenMainReturnsEndsWithItsRun) {
    SlowServer server(0ms);
    const std::string script = Prelude +
                               "func done(response){ print(\"reply\", response[\"body\"]);\n"
                               " for(i = 0; i < 50; i = i + 1){ _fun(\"time_sleep\", 10); s = \"\"; for(k = 0; k < "
                               "200; k = k + 1){ s = s + \"x\"; } }\n"
                               " print(\"reply end\"); }\n"
                               "main(){ print(gui({\"type\": \"HttpRequest\", \"url\": \"" +
                               server.Url() +
                               "\", \"callback\": done}));\n"
                               " _fun(\"time_sleep\", 400); print(\"main end\"); }\n";
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(Run(script), "0 \nreply ok \nmain end \n") << round;
        ExpectNextRunUntouched();
    }
}

// A reply that comes only after the run has ended, and after the next run
// has started, is never delivered.
TEST_F(FrameRunLifetimeTest, AReplyArrivingDuringTheNextRunIsDropped) {
    SlowServer server(300ms);
    const std::string script = Prelude +
                               "func done(response){ print(\"late reply\"); }\n"
                               "main(){ print(gui({\"type\": \"HttpRequest\", \"url\": \"" +
                               server.Url() + "\", \"callback\": done})); }\n";
    EXPECT_EQ(Run(script), "0 \n");
    ExpectNextRunUntouched();
}

// Ticks of a fast timer keep coming while the run ends; none runs after it.
TEST_F(FrameRunLifetimeTest, TimerTicksAsTheRunEndsStayInTheirRun) {
    const std::string script = Prelude +
                               "func tick(t){ s = \"\"; for(k = 0; k < 500; k = k + 1){ s = s + \"y\"; } "
                               "_fun(\"time_sleep\", 5); print(\"tick\"); }\n"
                               "main(){ gui({\"type\": \"CreateTimer\", \"interval\": 0.01, \"command\": tick});\n"
                               " _fun(\"time_sleep\", 300); print(\"main end\"); }\n";
    for (int round = 0; round < 3; ++round) {
        const std::string output = Run(script);
        EXPECT_TRUE(output.starts_with("tick \n")) << output;
        EXPECT_TRUE((output.find("main end \n") != std::string::npos)) << output;
        ExpectNextRunUntouched();
    }
}

// A button clicked again and again while the run ends: each click runs in
// the run or not at all.
TEST_F(FrameRunLifetimeTest, ControlCallbacksAsTheRunEndsStayInTheirRun) {
    const std::string script =
        Prelude +
        "func pressed(c, p){ _fun(\"time_sleep\", 20); print(\"pressed\"); }\n"
        "main(){ w = gui({\"type\": \"CreateWindow\", \"rect\": [0, 0, 200, 100], \"title\": \"w\"});\n"
        " gui({\"type\": \"CreateButton\", \"window\": w, \"title\": \"go\", \"rect\": [10, 10, 80, 30], \"command\": "
        "pressed, \"param\": 0});\n"
        " gui({\"type\": \"SetWindow\", \"window\": w, \"show\": 1});\n"
        " _fun(\"time_sleep\", 400); print(\"main end\"); }\n";
    QTimer clicker;
    int clicks = 0;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (QPushButton* button = FindButton("go")) {
            ++clicks;
            button->click();
        }
    });
    clicker.start(5);
    const std::string output = Run(script);
    clicker.stop();
    EXPECT_GT(clicks, 0);
    EXPECT_TRUE(output.ends_with("main end \n") || output.ends_with("pressed \n")) << output;
    EXPECT_TRUE((output.find("pressed \n") != std::string::npos)) << output;
    EXPECT_EQ(FindButton("go"), nullptr);
    ExpectNextRunUntouched();
}

// Script threads that wait for the UI thread (GUI calls), UI-thread timer
// callbacks that need the interpreter lock, and main sleeping meanwhile.
TEST_F(FrameRunLifetimeTest, ThreadsWaitingForTheUiThreadWhileTicksNeedTheInterpreter) {
    const std::string script =
        Prelude +
        "done = 0;\n"
        "func tick(t){ s = \"\"; for(k = 0; k < 300; k = k + 1){ s = s + \"z\"; } }\n"
        "func worker(w){ global done; for(i = 0; i < 100; i = i + 1){ gui({\"type\": \"GetWindow\", \"window\": w});\n"
        "  gui({\"type\": \"SetWindow\", \"window\": w, \"title\": _str(i)}); } done = done + 1; }\n"
        "main(){ global done; w = gui({\"type\": \"CreateWindow\", \"rect\": [0, 0, 100, 100], \"title\": \"t\"});\n"
        " gui({\"type\": \"CreateTimer\", \"interval\": 0.01, \"command\": tick});\n"
        " for(n = 0; n < 3; n = n + 1){ _createthread(worker, w); }\n"
        " while(done < 3){ _fun(\"time_sleep\", 20); } print(\"all done\"); }\n";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(script, 30s), "all done \n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    ExpectNextRunUntouched();
}

// The run Stop and closing the editor must end: a thread waits for the UI
// thread, which is busy in a long timer callback; another holds a script
// lock that a third waits for; main sleeps.
const std::string TangledRun =
    Prelude +
    "guard = 0;\n"
    "func tick(t){ for(k = 0; k < 40; k = k + 1){ _fun(\"time_sleep\", 10); } }\n"
    "func asker(w){ while(1){ gui({\"type\": \"GetWindow\", \"window\": w}); } }\n"
    "func holder(x){ global guard; _lock(guard); while(1){ _fun(\"time_sleep\", 10); } }\n"
    "func waiter(x){ global guard; _lock(guard); print(\"waiter got the lock\"); _unlock(guard); }\n"
    "main(){ global guard; guard = _createlock();\n"
    " w = gui({\"type\": \"CreateWindow\", \"rect\": [0, 0, 100, 100], \"title\": \"t\"});\n"
    " gui({\"type\": \"CreateTimer\", \"interval\": 0.01, \"command\": tick});\n"
    " _createthread(holder, 0); _fun(\"time_sleep\", 50); _createthread(waiter, 0);\n"
    " _createthread(asker, w); _createthread(asker, w);\n"
    " gui({\"type\": \"SetWindow\", \"window\": w, \"title\": \"started\"});\n"
    " print(\"started\"); while(1){ _fun(\"time_sleep\", 1000); } }\n";

TEST_F(FrameRunLifetimeTest, StopEndsATangledRun) {
    for (int round = 0; round < 2; ++round) {
        frame->Editor()->setPlainText(QString::fromStdString(TangledRun));
        log.saveAnswer = SaveAnswer::No;
        QSignalSpy finished(frame.get(), &CMainFrame::runFinished);
        frame->OnRun();
        // Every thread is in its place a little after main names its window.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QWidgetList windows = QApplication::topLevelWidgets();
                return std::any_of(windows.begin(), windows.end(),
                                   [](QWidget* window) { return window->windowTitle() == "started"; });
            },
            15000))
            << round;
        QTest::qWait(300);
        const auto stopped = std::chrono::steady_clock::now();
        frame->OnStop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, 15000)) << round;
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, 8s);
        EXPECT_EQ(Output(), "started \n");
        ExpectNextRunUntouched();
    }
}

TEST_F(FrameRunLifetimeTest, ClosingTheEditorEndsATangledRun) {
    frame->Editor()->setPlainText(QString::fromStdString(TangledRun));
    log.saveAnswer = SaveAnswer::No;
    QSignalSpy closed(frame.get(), &CMainFrame::closed);
    frame->OnRun();
    QTest::qWait(600);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(frame->close());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(closed.count(), 1);
    frame.reset();
    // A new editor runs as if nothing had been.
    OpenFrame();
    ExpectNextRunUntouched();
}

}  // namespace

// Script windows on a real X server with no window manager (a private Xvfb,
// when it is installed): nothing activates a window there but the program
// itself, so a shown script window must take the keyboard on its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <clocale>
#include <functional>
#include <string>
#include <thread>

#include "gui/gui_install.h"
#include "gui/gui_registry.h"
#include "gui/gui_windows.h"
#include "host/runner.h"
#include "bridge/ui_thread.h"

namespace {

class WindowKeyboard : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty()) return;
        // Never destroyed, as the application: -terminate ends the server
        // when this process, its one client, goes.
        auto* server = new QProcess();
        server->start(xvfb, {"-displayfd", "1", "-terminate", "-nolisten", "tcp", "-screen", "0", "800x600x24"});
        if (!server->waitForReadyRead(10000)) return;
        const QByteArray display = server->readAllStandardOutput().trimmed();
        if (display.isEmpty()) return;
        qputenv("DISPLAY", ":" + display);
        qputenv("QT_QPA_PLATFORM", "xcb");
        static int argc = 1;
        static char name[] = "gui_window_keyboard";
        static char* argv[] = {name, nullptr};
        static QApplication* application = new QApplication(argc, argv);
        (void)application;
        std::setlocale(LC_NUMERIC, "C");
        InstallGuiBindings();
        serverReady = true;
    }
    void SetUp() override {
        if (!serverReady) GTEST_SKIP() << "no Xvfb to run an X server";
    }

    static CNerlGUIWindow* NewestWindow() {
        GuiRegistryGuard guard(GuiRegistryLock);
        return WindowRegistry.empty() ? nullptr : WindowRegistry.rbegin()->second.window.data();
    }

    // Runs `script` on a worker while this thread serves its UI steps, with
    // `frame` as the UI thread's window; once the script shows a window,
    // `drive` gets it here.
    static RunResult RunWithWindow(QWidget& frame, const std::string& script,
                                   const std::function<void(CNerlGUIWindow&)>& drive) {
        AttachUiThread(&frame);
        std::atomic<bool> done = false;
        RunResult run;
        std::thread worker([&] {
            run = RunScript(script, "");
            done = true;
            WakeUiThread();
        });
        ServeUiThreadUntil([&] {
            CNerlGUIWindow* window = NewestWindow();
            return done || (window && window->isVisible());
        });
        if (CNerlGUIWindow* window = NewestWindow()) drive(*window);
        ServeUiThreadUntil([&] { return done.load(); });
        worker.join();
        DetachUiThread();
        return run;
    }

    static bool HasKeyboard(QWidget& widget) {
        return QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == widget.windowHandle(); }, 3000);
    }

    static inline bool serverReady = false;
};

const std::string Gui = "func gui(r){ return _fun(\"cfun\", _getargv(\"__G__\")[\"cfun_NativeFun\"], r); }\n";

// The editor holds the keyboard when Run is pressed; the script's window
// takes it when MainLoop shows it, or SetWindow.
TEST_F(WindowKeyboard, AShownWindowTakesTheKeyboardFromTheEditor) {
    const std::string shows[] = {
        "gui({\"type\": \"MainLoop\", \"window\": w});",
        "gui({\"type\": \"SetWindow\", \"window\": w, \"show\": 1});\n"
        " while(_type(gui({\"type\": \"GetWindow\", \"window\": w})) == \"ARRAY\") _fun(\"time_sleep\", 0.02);",
    };
    for (const std::string& show : shows) {
        QWidget frame;
        frame.resize(200, 100);
        frame.show();
        frame.activateWindow();
        ASSERT_TRUE(HasKeyboard(frame));
        const RunResult run =
            RunWithWindow(frame, Gui + "main(){ w = gui({\"type\": \"CreateWindow\"});\n " + show + " }\n",
                          [&](CNerlGUIWindow& window) {
                              EXPECT_TRUE(HasKeyboard(window)) << show;
                              window.close();
                          });
        EXPECT_EQ(run.error, "") << show;
    }
}

}  // namespace

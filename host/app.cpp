#include "host/app.h"

#include <pthread.h>

#include <csignal>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <QGuiApplication>

#include "gui/gui_install.h"
#include "host/main_frame.h"
#include "bridge/ui_thread.h"
#include "platform/threads/stack_thread.h"

namespace {

bool HasEnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Whether Qt can open its platform here: the offscreen and minimal platforms
// always can, the others need their display server.
bool DisplayAvailable() {
    if (HasEnvironmentText("QT_QPA_PLATFORM")) {
        const std::string_view platform = std::getenv("QT_QPA_PLATFORM");
        if (platform.starts_with("offscreen") || platform.starts_with("minimal")) return true;
        if (platform.starts_with("xcb")) return HasEnvironmentText("DISPLAY");
        if (platform.starts_with("wayland")) return HasEnvironmentText("WAYLAND_DISPLAY");
        return false;
    }
    return HasEnvironmentText("DISPLAY") || HasEnvironmentText("WAYLAND_DISPLAY");
}

// A script writing to a pipe whose reader is gone, or past the file-size
// limit, must see the write fail, not end the process with a signal.
void IgnoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

CNerlRunMFCApp::CNerlRunMFCApp(int& argc, char** argv) : QApplication(argc, argv) {
    IgnoreWriteSignals();
    // Qt takes the locale from the environment; number texts must not.
    std::setlocale(LC_NUMERIC, "C");
    setQuitOnLastWindowClosed(false);
    InstallGuiBindings();
}

CNerlRunMFCApp::~CNerlRunMFCApp() = default;

bool CNerlRunMFCApp::InitInstance() {
    frame = std::make_unique<CMainFrame>();
    connect(frame.get(), &CMainFrame::closed, this, &QCoreApplication::quit, Qt::QueuedConnection);
    frame->show();
    return true;
}

bool RunWithoutEditor(int& argc, char** argv, size_t stackBytes, const std::function<void()>& run) {
    IgnoreWriteSignals();
    // Qt's own notices would mix into the run's error text; fatal ones still end the process.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    });
    // Never a QApplication: without widgets no window or dialog can be made.
    std::unique_ptr<QCoreApplication> application = DisplayAvailable()
                                                         ? std::make_unique<QGuiApplication>(argc, argv)
                                                         : std::make_unique<QCoreApplication>(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    InstallGuiBindings();
    AttachUiThread(nullptr);

    pthread_t thread;
    const bool started = StartStackThread(
        stackBytes,
        [&run, application = application.get()] {
            try {
                run();
            } catch (...) {
                // The run's own errors are part of its result; nothing else may end the process.
            }
            QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
        },
        &thread);
    if (started) {
        application->exec();
        pthread_join(thread, nullptr);
    }
    DetachUiThread();
    return started;
}

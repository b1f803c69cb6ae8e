// The entry point of the GUI bindings built as a library of their own (see
// bridge/gui_plugin.h): a windowless application on the calling thread with
// the bindings installed, so that the operations that need no window answer
// as in the editor (the clipboard and the screen only where a display
// exists), while windows, controls and dialogs cannot be made and give their
// failure results.

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <type_traits>

#include <QCoreApplication>
#include <QGuiApplication>

#include "bridge/gui_plugin.h"
#include "bridge/ui_thread.h"
#include "gui/gui_install.h"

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

std::atomic<QCoreApplication*> served{nullptr};

void Quit() {
    if (QCoreApplication* application = served.load()) {
        QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

}  // namespace

extern "C" [[gnu::visibility("default")]] void NerlServeGuiWithoutEditor(const GuiPluginHost* host) {
    static_assert(std::is_same_v<decltype(&NerlServeGuiWithoutEditor), GuiPluginEntry>);
    // Qt's own notices would mix into the run's error text; fatal ones still end the process.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    });
    // Never a QApplication: without widgets no window or dialog can be made.
    std::unique_ptr<QCoreApplication> application = DisplayAvailable()
                                                        ? std::make_unique<QGuiApplication>(*host->argc, host->argv)
                                                        : std::make_unique<QCoreApplication>(*host->argc, host->argv);
    // Qt takes the locale from the environment; number texts must not.
    std::setlocale(LC_NUMERIC, "C");
    InstallGuiBindings();
    AttachUiThread(nullptr);
    served = application.get();
    host->ready(host->context, &Quit);
    application->exec();
    DetachUiThread();
    served = nullptr;
}

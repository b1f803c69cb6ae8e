/*
 * Sets up the Qt application for the editor and opens its single frame.
 */
#include "host/app.h"

#include <clocale>

#include "gui/gui_install.h"
#include "host/main_frame.h"
#include "platform/write_signals.h"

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
    // Queued, so quit runs from the event loop after the frame's closed signal has returned.
    connect(frame.get(), &CMainFrame::closed, this, &QCoreApplication::quit, Qt::QueuedConnection);
    frame->show();
    return true;
}

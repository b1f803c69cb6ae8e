#pragma once
// The application object: the Qt application and the one editor frame.

#include <cstddef>
#include <functional>
#include <memory>

#include <QApplication>

class CMainFrame;

class CNerlRunMFCApp : public QApplication {
public:
    CNerlRunMFCApp(int& argc, char** argv);
    ~CNerlRunMFCApp() override;

    // Creates and shows the editor frame; the application ends when the
    // frame closes, whatever script windows are still open.
    bool InitInstance();

    CMainFrame* Frame() const { return frame.get(); }

private:
    std::unique_ptr<CMainFrame> frame;
};

// A run without the editor (the test driver): this thread serves as the UI
// thread of a windowless application while `run` executes on a thread of its
// own with `stackBytes` of stack. The GUI bindings are installed, so the
// operations that need no window answer as in the editor (the clipboard and
// the screen only where a display exists); windows, controls and dialogs
// cannot be made there and give their failure results. Returns once `run`
// has returned; false when its thread could not be started.
bool RunWithoutEditor(int& argc, char** argv, size_t stackBytes, const std::function<void()>& run);

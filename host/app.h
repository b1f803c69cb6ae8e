#pragma once
// The application object: the Qt application and the one editor frame.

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

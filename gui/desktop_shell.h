#pragma once
// Handing addresses and files to the desktop: opening a web page, document or
// folder with its program, and showing a file in the file manager. The GUI
// operations go through this interface so that tests can stand in for the
// desktop.

#include <filesystem>
#include <string>

class DesktopShell {
public:
    virtual ~DesktopShell() = default;
    // False when the desktop could not open it.
    virtual bool Open(const std::string& address) = 0;
    // Shows `file` selected in the file manager, else opens its folder.
    virtual bool ShowFile(const std::filesystem::path& file) = 0;
};

// The shell in use: the desktop's own, unless a test has installed another
// (owned by the caller; null goes back to the desktop's).
DesktopShell& CurrentDesktopShell();
void InstallDesktopShell(DesktopShell* shell);

/*
 * Hands addresses and files to the desktop through Qt. Open reads an address as a URL. ShowFile
 * asks the file manager over the session D-Bus to select the file, and opens its folder when that
 * fails. URL opening goes through RunOnUiThread, and its result comes back through a captured
 * flag. CurrentDesktopShell picks an installed shell, held in an atomic pointer, over the built-in
 * one.
 */
#include "gui/desktop_shell.h"

#include <QDesktopServices>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>

#include "bridge/ui_thread.h"

namespace {

QString ToQt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

bool OpenUrlOnUiThread(const QUrl& url) {
    bool opened = false;
    // An invalid URL is never handed to openUrl; the caller sees the outcome only through the
    // captured `opened`.
    RunOnUiThread([&] { opened = url.isValid() && QDesktopServices::openUrl(url); });
    return opened;
}

class SystemDesktopShell final : public DesktopShell {
public:
    bool Open(const std::string& address) override {
        // AssumeLocalFile reads a text without a scheme as a local file path rather than as a host
        // name.
        return OpenUrlOnUiThread(QUrl::fromUserInput(ToQt(address), QString(), QUrl::AssumeLocalFile));
    }

    bool ShowFile(const std::filesystem::path& file) override {
        const QUrl fileUrl = QUrl::fromLocalFile(ToQt(file.string()));
        // The file managers' common D-Bus call, which selects the file.
        QProcess call;
        call.start("dbus-send",
                   {"--session", "--print-reply", "--dest=org.freedesktop.FileManager1", "--type=method_call",
                    "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
                    "array:string:" + fileUrl.toString(QUrl::FullyEncoded), "string:"});
        // Success needs dbus-send to finish within 3 seconds, exit normally and return 0; anything
        // else leads to the folder fallback.
        if (call.waitForFinished(3000) && call.exitStatus() == QProcess::NormalExit && call.exitCode() == 0) {
            return true;
        }
        // A call still running is killed and waited on for up to a second before the parent folder
        // is opened instead.
        call.kill();
        call.waitForFinished(1000);
        return OpenUrlOnUiThread(QUrl::fromLocalFile(ToQt(file.parent_path().string())));
    }
};

std::atomic<DesktopShell*> installedShell{nullptr};

}  // namespace

DesktopShell& CurrentDesktopShell() {
    static SystemDesktopShell systemShell;
    DesktopShell* installed = installedShell.load();
    return installed ? *installed : systemShell;
}

void InstallDesktopShell(DesktopShell* shell) { installedShell.store(shell); }

#pragma once
// The Script Market dialog: lists the catalogue, installs ("Download"),
// opens and uninstalls script apps. It ends accepted only when an app's main
// script was chosen; the caller then opens that script in the editor.
// Transfers run on a worker thread while the dialog keeps serving events,
// with a progress bar (showing how far a transfer is when its length is
// known) and a Cancel button; their results are applied here on the UI
// thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>

#include "host/market.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

struct ScriptMarketSettings {
    std::u16string feedUrl;
    ScriptMarketFolders folders;
    ScriptMarketTransfer feedTransfer = FeedTransfer();  // its cancel is the dialog's own
    ScriptMarketTransfer packageTransfer = PackageTransfer();
};

// The built-in catalogue address and the folders beside the executable.
ScriptMarketSettings DefaultScriptMarketSettings();

class CScriptMarketDialog : public QDialog {
    Q_OBJECT

public:
    // Asks whether to go on; true for OK.
    using Confirmation = std::function<bool(QWidget* owner, const QString& text, const QString& caption)>;

    explicit CScriptMarketDialog(QWidget* parent, ScriptMarketSettings settings = DefaultScriptMarketSettings(),
                                 Confirmation confirm = {});

    // Shows the dialog, then loads the catalogue.
    int exec() override;
    // Loads the catalogue the first time it is called.
    void OnInitDialog();
    // While a transfer runs, closing the dialog cancels it and closes the
    // dialog once it has ended.
    void reject() override;

    // Reloads the catalogue, reselects the entry with `id`, and shows
    // `message` instead of the loading outcome when it is not empty.
    void Refresh(std::u16string id, QString message);
    // The entry under the list's selection, or null.
    const ScriptMarketItem* SelectedItem() const;
    void UpdateDetails();
    void OnDownloadOrOpen();
    void OnUninstall();

    const QString& SelectedScriptPath() const { return selectedScriptPath; }
    const QString& SelectedTitle() const { return selectedTitle; }

    QListWidget* AppList() const { return appList; }
    QPlainTextEdit* Details() const { return details; }
    QLabel* StatusLine() const { return statusLine; }
    QPushButton* RefreshButton() const { return refreshButton; }
    QPushButton* DownloadButton() const { return downloadButton; }
    QPushButton* UninstallButton() const { return uninstallButton; }
    QPushButton* CloseButton() const { return closeButton; }
    QPushButton* CancelButton() const { return cancelButton; }
    QProgressBar* Progress() const { return progress; }

private:
    void CreateControls();
    // Runs `work` on a worker thread with `text` in the status line, serving
    // events until it ends. False when the dialog was closed meanwhile (it
    // has then been rejected and the result is to be dropped).
    bool RunStep(const QString& text, const std::function<void()>& work);
    // The transfer with the dialog's Cancel and progress display.
    ScriptMarketTransfer Watched(ScriptMarketTransfer transfer);
    // Shows how far the transfer of the running step is, once its length is known.
    void ShowTransferProgress(const QString& text);
    void SetBusy(bool busy);
    void ChooseScript(const std::filesystem::path& mainScript, const ScriptMarketItem& item);
    std::filesystem::path AppFolder(const ScriptMarketItem& item) const;

    ScriptMarketSettings settings;
    Confirmation confirm;
    std::vector<ScriptMarketItem> items;
    QString selectedScriptPath;
    QString selectedTitle;
    bool initialised = false;
    bool busy = false;
    bool closeRequested = false;
    std::atomic<bool> cancelRequested{false};
    std::atomic<std::uint64_t> transferReceived{0};
    std::atomic<std::uint64_t> transferTotal{0};

    QListWidget* appList = nullptr;
    QPlainTextEdit* details = nullptr;
    QLabel* statusLine = nullptr;
    QPushButton* refreshButton = nullptr;
    QPushButton* downloadButton = nullptr;
    QPushButton* uninstallButton = nullptr;
    QPushButton* closeButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QProgressBar* progress = nullptr;
};

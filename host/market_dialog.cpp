/*
 * Runs the Script Market dialog. CreateControls places fixed-position widgets and wires them to
 * Refresh, OnDownloadOrOpen, OnUninstall and the Cancel flag. Each transfer goes through RunStep:
 * the work runs on a std::thread while a nested QEventLoop polls it every 20 ms. Watched gives
 * that work the atomic cancel flag and byte counters, which ShowTransferProgress reads on the UI
 * thread. Results are applied to `items` and the list only after the worker has joined, and
 * UpdateDetails then derives the button states from the selected entry. The dialog is accepted
 * only through ChooseScript, and a close requested while a step runs takes effect only when
 * RunStep ends.
 */
#include "host/market_dialog.h"

#include <algorithm>
#include <thread>

#include <QApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

// Shared by the window title and the uninstall confirmation.
const QString MarketCaption = QStringLiteral("Script Market");

// The busy cursor for the length of one step: work goes on and the dialog
// still answers.
class BusyCursor {
public:
    // The override cursor is restored in the destructor, so an early return or an exception inside
    // the step still restores it; copying is deleted so that one set is never restored twice.
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

QString ToQString(const std::u16string& text) { return QString::fromStdU16String(text); }

// The default Confirmation when the caller passes none: only the OK button gives true, and any
// other answer gives false.
bool AskWithMessageBox(QWidget* owner, const QString& text, const QString& caption) {
    return QMessageBox::question(owner, caption, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) ==
           QMessageBox::Ok;
}

}  // namespace

// The transfers keep the defaults of ScriptMarketSettings' members; only the address and folders
// are chosen here.
ScriptMarketSettings DefaultScriptMarketSettings() { return {ScriptMarketFeedUrl(), DefaultScriptMarketFolders()}; }

CScriptMarketDialog::CScriptMarketDialog(QWidget* parent, ScriptMarketSettings settings, Confirmation confirm)
    : QDialog(parent), settings(std::move(settings)), confirm(confirm ? std::move(confirm) : AskWithMessageBox) {
    setWindowTitle(MarketCaption);
    setModal(true);
    // The size is fixed because CreateControls places every control at absolute coordinates taken
    // from width(), and nothing moves them on a resize.
    setFixedSize(700, 520);
    CreateControls();
    if (parent) {
        // Centres the dialog over the frame of the parent's top-level window, not over the parent
        // widget itself.
        const QRect area = parent->window()->frameGeometry();
        move(area.center() - rect().center());
    }
}

void CScriptMarketDialog::CreateControls() {
    const int w = width();
    // Takes edges rather than a size: the intro at (14, 14, 686, 42) with w = 700 becomes a 672 x
    // 28 rectangle.
    const auto place = [](QWidget* control, int left, int top, int right, int bottom) {
        control->setGeometry(left, top, right - left, bottom - top);
    };
    auto* intro = new QLabel(
        QStringLiteral("Browse remote script apps, install ZIP packages into local storage, and open them here."),
        this);
    intro->setWordWrap(true);
    place(intro, 14, 14, w - 14, 42);

    appList = new QListWidget(this);
    appList->setObjectName(QStringLiteral("appList"));
    place(appList, 14, 50, w - 14, 240);

    details = new QPlainTextEdit(this);
    details->setObjectName(QStringLiteral("details"));
    details->setReadOnly(true);
    place(details, 14, 252, w - 14, 392);

    statusLine = new QLabel(this);
    statusLine->setObjectName(QStringLiteral("statusLine"));
    place(statusLine, 14, 400, w - 14, 430);

    refreshButton = new QPushButton(QStringLiteral("Refresh"), this);
    place(refreshButton, 14, 448, 114, 480);
    downloadButton = new QPushButton(QStringLiteral("Download"), this);
    // Enter triggers Download/Open. Close and Cancel are not auto-default, so giving them focus
    // does not take Enter away from it.
    downloadButton->setDefault(true);
    place(downloadButton, 126, 448, 246, 480);
    uninstallButton = new QPushButton(QStringLiteral("Uninstall"), this);
    place(uninstallButton, 258, 448, 378, 480);
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setAutoDefault(false);
    place(closeButton, w - 124, 448, w - 14, 480);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setAutoDefault(false);
    place(cancelButton, 390, 448, 510, 480);
    // Cancel and the progress bar appear only while SetBusy(true) is in force.
    cancelButton->hide();
    progress = new QProgressBar(this);
    progress->setTextVisible(false);
    place(progress, 14, 432, w - 14, 442);
    progress->hide();

    // The progress bar is left out; it shows no text.
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    for (QWidget* control :
         {static_cast<QWidget*>(intro), static_cast<QWidget*>(appList), static_cast<QWidget*>(details),
          static_cast<QWidget*>(statusLine), static_cast<QWidget*>(refreshButton),
          static_cast<QWidget*>(downloadButton), static_cast<QWidget*>(uninstallButton),
          static_cast<QWidget*>(closeButton), static_cast<QWidget*>(cancelButton)}) {
        control->setFont(font);
    }

    // A double-click does the same as the Download/Open button.
    connect(appList, &QListWidget::currentRowChanged, this, [this] { UpdateDetails(); });
    connect(appList, &QListWidget::itemDoubleClicked, this, [this] { OnDownloadOrOpen(); });
    // An empty id selects the first row, and an empty message leaves the loading outcome in the
    // status line.
    connect(refreshButton, &QPushButton::clicked, this, [this] { Refresh({}, {}); });
    connect(downloadButton, &QPushButton::clicked, this, [this] { OnDownloadOrOpen(); });
    connect(uninstallButton, &QPushButton::clicked, this, [this] { OnUninstall(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { reject(); });
    // Cancel only raises the atomic flag that the worker's transfer reads. The step goes on until
    // the worker returns, and disabling the button keeps it from being pressed again meanwhile.
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        cancelRequested = true;
        cancelButton->setEnabled(false);
    });
}

int CScriptMarketDialog::exec() {
    // Queued with a zero delay, so the catalogue loads inside exec's own event loop once the
    // dialog is showing.
    QTimer::singleShot(0, this, [this] { OnInitDialog(); });
    return QDialog::exec();
}

void CScriptMarketDialog::OnInitDialog() {
    // Guards against a second load when exec is called again on the same dialog.
    if (initialised) {
        return;
    }
    initialised = true;
    Refresh({}, {});
}

void CScriptMarketDialog::reject() {
    // While a step runs, the nested loop in RunStep is still on the stack. The close is only
    // recorded here and performed by RunStep once the worker has joined; its caller then drops the
    // results.
    if (busy) {
        closeRequested = true;
        cancelRequested = true;
        return;
    }
    QDialog::reject();
}

void CScriptMarketDialog::SetBusy(bool on) {
    busy = on;
    // The list and Refresh stay disabled during a step, so the selection and `items` cannot change
    // under the worker's result.
    appList->setEnabled(!on);
    refreshButton->setEnabled(!on);
    progress->setVisible(on);
    cancelButton->setVisible(on);
    cancelButton->setEnabled(on);
    if (on) {
        downloadButton->setEnabled(false);
        uninstallButton->setEnabled(false);
    } else {
        // Leaving the busy state recomputes Download/Uninstall from the current selection rather
        // than restoring their earlier state.
        UpdateDetails();
    }
}

bool CScriptMarketDialog::RunStep(const QString& text, const std::function<void()>& work) {
    BusyCursor cursor;
    // These are reset so that a cancel or byte count from the previous step does not carry over. A
    // range of (0, 0) shows the bar as indeterminate.
    cancelRequested = false;
    transferReceived = 0;
    transferTotal = 0;
    progress->setRange(0, 0);  // busy until a transfer's length is known
    SetBusy(true);
    statusLine->setText(text);
    // The worker touches nothing of Qt: the loop watches its flag.
    std::atomic<bool> done{false};
    // `work` and `done` are captured by reference; they outlive the thread because it is joined
    // before RunStep returns.
    std::thread worker([&work, &done] {
        // Exceptions are swallowed so that the thread still sets `done`; the caller's result
        // variables keep their failure values, such as ok = false and the default error text.
        try {
            work();
        } catch (...) {
            // the step's results keep their failure values
        }
        done = true;
    });
    QEventLoop loop;
    QTimer watch;
    // Runs on the UI thread, so only the atomics cross between threads.
    connect(&watch, &QTimer::timeout, &loop, [this, &text, &done, &loop] {
        if (done) {
            loop.quit();
        } else {
            ShowTransferProgress(text);
        }
    });
    watch.start(20);
    loop.exec();
    // `done` is the worker's last write, so this join returns promptly once the loop has quit.
    worker.join();
    SetBusy(false);
    // Set by reject() during the step: the dialog is rejected only now, and false tells the caller
    // not to touch the widgets with its results.
    if (closeRequested) {
        closeRequested = false;
        QDialog::reject();
        return false;
    }
    return true;
}

ScriptMarketTransfer CScriptMarketDialog::Watched(ScriptMarketTransfer transfer) {
    // The pointer is to a member, and the callback writes members from the worker thread; both are
    // used only within RunStep, while the dialog exists.
    transfer.cancel = &cancelRequested;
    transfer.progress = [this](std::uint64_t received, std::uint64_t total) {
        transferReceived = received;
        transferTotal = total;
    };
    return transfer;
}

void CScriptMarketDialog::ShowTransferProgress(const QString& text) {
    // Read once so that the check and the division use the same value; zero means the length is
    // unknown and keeps the indeterminate bar.
    const std::uint64_t total = transferTotal;
    if (total == 0) {
        return;
    }
    // The clamp keeps the percentage at or below 100. With 1536 of 4096 bytes received: 153600 /
    // 4096 = 37, and the KB values round up to "37% (2 of 4 KB)".
    const std::uint64_t received = std::min<std::uint64_t>(transferReceived, total);
    const int percent = static_cast<int>(received * 100 / total);
    progress->setRange(0, 100);
    progress->setValue(percent);
    statusLine->setText(
        text +
        QStringLiteral(" %1% (%2 of %3 KB)").arg(percent).arg((received + 1023) / 1024).arg((total + 1023) / 1024));
}

std::filesystem::path CScriptMarketDialog::AppFolder(const ScriptMarketItem& item) const {
    return ScriptMarketAppFolder(item, settings.folders.apps);
}

void CScriptMarketDialog::Refresh(std::u16string id, QString message) {
    std::vector<ScriptMarketItem> loaded;
    std::u16string error = u"Unable to load the Script Market.";
    bool ok = false;
    const ScriptMarketTransfer transfer = Watched(settings.feedTransfer);
    // False means the dialog has already been rejected, so the list is left as it was.
    if (!RunStep(QStringLiteral("Loading Script Market..."),
                 [&] { ok = LoadScriptMarketFeed(settings.feedUrl, loaded, error, transfer); })) {
        return;
    }
    if (ok) {
        items = std::move(loaded);
        appList->clear();
        // Row 0 stays selected when `id` is empty or matches nothing; with duplicate ids, the last
        // match wins.
        int select = 0;
        for (std::size_t index = 0; index < items.size(); ++index) {
            const ScriptMarketItem& item = items[index];
            QString text = ToQString(item.title);
            // The installed state is checked on disk for each entry, not stored with the item.
            if (IsScriptMarketItemInstalled(item, settings.folders.apps)) {
                text += QStringLiteral(" [Installed]");
            }
            appList->addItem(text);
            if (!id.empty() && item.id == id) {
                select = static_cast<int>(index);
            }
        }
        if (items.empty()) {
            statusLine->setText(QStringLiteral("No script apps are available right now."));
        } else {
            // Emits currentRowChanged, which calls UpdateDetails.
            appList->setCurrentRow(select);
            statusLine->setText(QStringLiteral("Loaded Script Market."));
        }
    } else {
        items.clear();
        appList->clear();
        details->clear();
        statusLine->setText(ToQString(error));
    }
    // A caller's message, such as an install error or an uninstall notice, replaces the loading
    // outcome whether the load succeeded or not.
    if (!message.isEmpty()) {
        statusLine->setText(message);
    }
    // Also needed when the current row did not change, since setCurrentRow then emits nothing.
    UpdateDetails();
}

const ScriptMarketItem* CScriptMarketDialog::SelectedItem() const {
    const int row = appList->currentRow();
    // currentRow() is -1 with no selection, and the list can hold rows that `items` no longer has.
    if (row < 0 || static_cast<std::size_t>(row) >= items.size()) {
        return nullptr;
    }
    return &items[static_cast<std::size_t>(row)];
}

void CScriptMarketDialog::UpdateDetails() {
    const ScriptMarketItem* item = SelectedItem();
    if (!item) {
        downloadButton->setEnabled(false);
        uninstallButton->setEnabled(false);
        details->clear();
        return;
    }
    // Checked on disk each time, so the label switches between Open and Download as soon as the
    // app folder changes.
    const bool installed = IsScriptMarketItemInstalled(*item, settings.folders.apps);
    downloadButton->setEnabled(true);
    downloadButton->setText(installed ? QStringLiteral("Open") : QStringLiteral("Download"));
    uninstallButton->setEnabled(installed);

    QString text = ToQString(item->title);
    if (!item->summary.empty()) {
        text += QStringLiteral("\n\n") + ToQString(item->summary);
    }
    // Gives "By A   vX" with both fields present, and either part alone otherwise.
    if (!item->author.empty() || !item->version.empty()) {
        text += QStringLiteral("\n\n");
        if (!item->author.empty()) {
            text += QStringLiteral("By ") + ToQString(item->author);
        }
        if (!item->author.empty() && !item->version.empty()) {
            text += QStringLiteral("   ");
        }
        if (!item->version.empty()) {
            text += QStringLiteral("v") + ToQString(item->version);
        }
    }
    details->setPlainText(text);
}

void CScriptMarketDialog::ChooseScript(const std::filesystem::path& mainScript, const ScriptMarketItem& item) {
    selectedScriptPath = QString::fromStdU16String(mainScript.u16string());
    selectedTitle = ToQString(item.title);
    // Ends exec() with Accepted; the caller reads SelectedScriptPath afterwards.
    accept();
}

void CScriptMarketDialog::OnDownloadOrOpen() {
    const ScriptMarketItem* selected = SelectedItem();
    if (!selected) {
        return;
    }
    // Refresh replaces the list, so work on a copy.
    const ScriptMarketItem item = *selected;
    // An app whose main script is already found is opened without downloading.
    std::filesystem::path mainScript = FindMainScript(item, AppFolder(item));
    if (!mainScript.empty()) {
        ChooseScript(mainScript, item);
        return;
    }
    std::u16string error = u"Unable to install the Script Market app.";
    bool installed = false;
    const ScriptMarketTransfer transfer = Watched(settings.packageTransfer);
    if (!RunStep(QStringLiteral("Downloading and installing ") + ToQString(item.title) + QStringLiteral("..."),
                 [&] { installed = InstallScriptMarketItem(item, settings.folders, mainScript, error, transfer); })) {
        return;
    }
    if (installed) {
        ChooseScript(mainScript, item);
    } else {
        // On failure, the catalogue is reloaded with this item reselected and the error shown in
        // the status line.
        Refresh(item.id, ToQString(error));
    }
}

void CScriptMarketDialog::OnUninstall() {
    const ScriptMarketItem* selected = SelectedItem();
    // Checked again here because the button's state may lag behind the disk.
    if (!selected || !IsScriptMarketItemInstalled(*selected, settings.folders.apps)) {
        return;
    }
    const ScriptMarketItem item = *selected;
    if (!confirm(this, QStringLiteral("Uninstall ") + ToQString(item.title) + QStringLiteral("?"), MarketCaption)) {
        return;
    }
    // Uninstalling runs on the UI thread without RunStep, so it has no Cancel and no progress bar.
    const BusyCursor cursor;
    if (!UninstallScriptMarketItem(item, settings.folders.apps)) {
        statusLine->setText(QStringLiteral("Unable to uninstall the selected Script Market app."));
        return;
    }
    // The reload also drops the " [Installed]" marker and turns Open back into Download.
    Refresh(item.id, QStringLiteral("Uninstalled ") + ToQString(item.title) + QStringLiteral("."));
}

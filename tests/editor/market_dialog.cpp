/*
 * Tests the Script Market dialog against a local MarketTestServer in place of the real feed and
 * packages. Each test gets its own temporary root with apps and work folders, a four-entry
 * catalogue whose "@@" marks become the server's address, and zip packages built by
 * MakeZipPackage. Open builds the dialog with a confirm callback that records each question and
 * returns `confirmAnswer`, then loads the catalogue at once. Catalogue loads and installs block
 * until they end, yet keep the event loop running, so Ticker timers fire during them and can
 * cancel, close or sample the busy state. The last test covers the frame's side, which opens the
 * chosen script in the editor.
 */
#include "host/market_dialog.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "../host/market_test_package.h"
#include "../host/market_test_server.h"
#include "editor_test_app.h"
#include "frame_test_fixture.h"

namespace fs = std::filesystem;

namespace {

// Entries of varying completeness: beta has no summary, gamma has only a title and a package the
// server never sets up, so it fails with 404, and delta has a version alone. The details and
// failure tests depend on these gaps.
const char* const Catalogue = R"({"items":[
    {"id":"alpha","title":"Alpha","downloadURL":"@@/alpha.zip","summary":"First app.","author":"Ann","version":"1.0"},
    {"id":"beta","title":"Beta","downloadURL":"@@/beta.zip","author":"Bo","version":"2"},
    {"id":"gamma","title":"Gamma","downloadURL":"@@/missing.zip"},
    {"id":"delta","title":"Delta","downloadURL":"@@/delta.zip","version":"3"}]})";

class MarketDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        EditorTestApplication();
        // Naming the root after the process id and the test keeps parallel test processes and
        // successive tests out of each other's folders; it is removed first to clear what an
        // earlier crash left.
        root = fs::temp_directory_path() / ("market-dialog-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        settings.feedUrl = server.WideUrl("/static/nerl_market.json");
        settings.folders = {root / "ScriptMarketApps", root / "NerlScriptMarket"};
        fs::create_directories(settings.folders.apps);
        fs::create_directories(settings.folders.workRoot);
        SetCatalogue(Catalogue);
        server.Set("/alpha.zip", 200, MakeZipPackage({{"alpha/main.ne", "func main() {}"}}));
        server.Set("/beta.zip", 200, MakeZipPackage({{"start.ne", "b"}}));
    }
    void TearDown() override {
        dialog.reset();
        fs::remove_all(root);
    }

    CScriptMarketDialog& Open() {
        // Every question is recorded with its caption, and the answer comes from `confirmAnswer`
        // when asked, so a test can flip the answer between clicks.
        dialog = std::make_unique<CScriptMarketDialog>(nullptr, settings,
                                                       [this](QWidget*, const QString& text, const QString& caption) {
                                                           questions.emplace_back(text, caption);
                                                           return confirmAnswer;
                                                       });
        // Calling OnInitDialog directly loads the catalogue without exec, so the test reads the
        // list right after Open returns. Calling Open again replaces the earlier dialog.
        dialog->OnInitDialog();
        return *dialog;
    }
    // As an install leaves it: the folder of an id that is its own folder name.
    void Install(const std::string& id, const std::string& file) {
        const fs::path folder = settings.folders.apps / id;
        fs::create_directories(folder);
        // The folder is claimed for the id as an install does; without the claim the dialog would
        // not count the entry as installed.
        ASSERT_TRUE(ClaimScriptMarketFolder(folder, std::u16string(id.begin(), id.end())));
        std::ofstream(folder / file) << "func main() {}";
    }
    // Serves a catalogue of the entries given as JSON objects, "@@" in them
    // standing for the server's address.
    void SetCatalogue(std::string feed) {
        // The search resumes where the last replacement began, and each "@@" becomes the server's
        // base URL, so "@@/alpha.zip" turns into that address followed by "/alpha.zip".
        for (std::size_t at = feed.find("@@"); at != std::string::npos; at = feed.find("@@", at)) {
            feed.replace(at, 2, server.Url(""));
        }
        server.Set("/static/nerl_market.json", 200, feed);
    }
    QStringList Titles() const {
        QStringList titles;
        for (int row = 0; row < dialog->AppList()->count(); ++row) {
            titles << dialog->AppList()->item(row)->text();
        }
        return titles;
    }
    QString Status() const { return dialog->StatusLine()->text(); }

    fs::path root;
    MarketTestServer server;
    ScriptMarketSettings settings;
    std::unique_ptr<CScriptMarketDialog> dialog;
    std::vector<std::pair<QString, QString>> questions;
    bool confirmAnswer = true;
};

TEST_F(MarketDialogTest, CatalogueFailureLeavesAnEmptyList) {
    settings.feedUrl = server.WideUrl("/offline.json");
    Open();
    // The status repeats the HTTP code and the full URL that failed; the list, the buttons and the
    // details stay empty.
    EXPECT_EQ(Status(), QString::fromStdString("HTTP 404 returned for " + server.Url("/offline.json") + "."));
    EXPECT_EQ(dialog->AppList()->count(), 0);
    EXPECT_FALSE(dialog->DownloadButton()->isEnabled());
    EXPECT_FALSE(dialog->UninstallButton()->isEnabled());
    EXPECT_TRUE(dialog->Details()->toPlainText().isEmpty());

    settings.feedUrl = u"http://127.0.0.1:1/static/nerl_market.json";  // nothing listens there
    Open();
    // A refused connection yields a system-dependent message, so only its presence is checked.
    EXPECT_FALSE(Status().isEmpty());
    EXPECT_EQ(dialog->AppList()->count(), 0);
}

TEST_F(MarketDialogTest, EmptyCatalogue) {
    // A bare empty array, with no "items" object, is still read as an empty catalogue and gets its
    // own message, not an error.
    server.Set("/static/nerl_market.json", 200, "[]");
    Open();
    EXPECT_EQ(Status(), "No script apps are available right now.");
    EXPECT_FALSE(dialog->DownloadButton()->isEnabled());
}

TEST_F(MarketDialogTest, ListsEntriesAndDetails) {
    Install("beta", "start.ne");
    Open();
    // An installed entry gets " [Installed]" after its title, and the first row is selected after
    // loading.
    EXPECT_EQ(Titles(), QStringList({"Alpha", "Beta [Installed]", "Gamma", "Delta"}));
    EXPECT_EQ(Status(), "Loaded Script Market.");
    EXPECT_EQ(dialog->AppList()->currentRow(), 0);
    EXPECT_EQ(dialog->DownloadButton()->text(), "Download");
    EXPECT_FALSE(dialog->UninstallButton()->isEnabled());

    // Details are the title, the summary and "By <author>   v<version>", joined by blank lines,
    // with missing parts left out: Gamma has only its title, and Delta shows "v3" alone.
    const std::pair<int, QString> details[] = {
        {0, "Alpha\n\nFirst app.\n\nBy Ann   v1.0"},
        {1, "Beta\n\nBy Bo   v2"},
        {2, "Gamma"},
        {3, "Delta\n\nv3"},
    };
    for (const auto& [row, text] : details) {
        dialog->AppList()->setCurrentRow(row);
        EXPECT_EQ(dialog->Details()->toPlainText(), text);
    }
    dialog->AppList()->setCurrentRow(1);
    EXPECT_EQ(dialog->DownloadButton()->text(), "Open");
    EXPECT_TRUE(dialog->UninstallButton()->isEnabled());
}

TEST_F(MarketDialogTest, OpenEndsAtOnceForAnInstalledApp) {
    Install("beta", "start.ne");
    // A 500 here would fail the test if Open fetched the package, so this proves an installed app
    // opens without a download.
    server.Set("/beta.zip", 500, "");  // would fail if it were fetched
    Open();
    dialog->AppList()->setCurrentRow(1);
    dialog->DownloadButton()->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->SelectedScriptPath(),
              QString::fromStdString((settings.folders.apps / "beta" / "start.ne").string()));
    EXPECT_EQ(dialog->SelectedTitle(), "Beta");
}

TEST_F(MarketDialogTest, DownloadInstallsAndChoosesTheMainScript) {
    Open();
    // Row 0, Alpha, is selected after loading, so this downloads and unpacks it and accepts with
    // the path of its main script.
    dialog->OnDownloadOrOpen();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->SelectedScriptPath(),
              QString::fromStdString((settings.folders.apps / "alpha" / "main.ne").string()));
    EXPECT_EQ(dialog->SelectedTitle(), "Alpha");
}

TEST_F(MarketDialogTest, FailedInstallKeepsTheSelectionAndShowsTheError) {
    Open();
    // Gamma's package is absent from the server, so the install fails: the dialog stays open and
    // row 2 stays selected.
    dialog->AppList()->setCurrentRow(2);
    dialog->OnDownloadOrOpen();
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->AppList()->currentRow(), 2);
    EXPECT_EQ(Status(), QString::fromStdString("HTTP 404 returned for " + server.Url("/missing.zip") + "."));
    EXPECT_TRUE(dialog->SelectedScriptPath().isEmpty());
}

TEST_F(MarketDialogTest, UninstallAsksAndRefreshes) {
    Install("beta", "start.ne");
    Open();
    dialog->AppList()->setCurrentRow(1);

    // The first click is declined, so the folder must survive; the second click is accepted and
    // removes it.
    confirmAnswer = false;
    dialog->UninstallButton()->click();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], std::make_pair(QString("Uninstall Beta?"), QString("Script Market")));
    EXPECT_TRUE(fs::exists(settings.folders.apps / "beta"));

    confirmAnswer = true;
    dialog->UninstallButton()->click();
    EXPECT_FALSE(fs::exists(settings.folders.apps / "beta"));
    EXPECT_EQ(Titles(), QStringList({"Alpha", "Beta", "Gamma", "Delta"}));
    // After the uninstall the list reloads, keeps the row on Beta and drops the tag, and the
    // buttons go back to Download with Uninstall disabled.
    EXPECT_EQ(dialog->AppList()->currentRow(), 1);
    EXPECT_EQ(Status(), "Uninstalled Beta.");
    EXPECT_EQ(dialog->DownloadButton()->text(), "Download");
    EXPECT_FALSE(dialog->UninstallButton()->isEnabled());

    dialog->UninstallButton()->click();  // no longer installed: nothing is asked
    EXPECT_EQ(questions.size(), 2u);
}

// Entries whose ids give one folder name are installed, listed, opened and
// uninstalled each on its own.
TEST_F(MarketDialogTest, EntriesOfOneFolderNameStayApart) {
    // Two non-ASCII ids that yield the same folder name: the first install lands in "market-app",
    // so the second must go elsewhere, and uninstalling it must leave the first in place.
    SetCatalogue(R"({"items":[{"id":"\u65e5\u672c","title":"Nihon","downloadURL":"@@/alpha.zip"},
                              {"id":"\u4e2d\u6587","title":"Zhongwen","downloadURL":"@@/beta.zip"}]})");
    const fs::path first = settings.folders.apps / "market-app" / "main.ne";
    Open();
    dialog->OnDownloadOrOpen();
    ASSERT_EQ(dialog->SelectedScriptPath(), QString::fromStdString(first.string()));

    Open();
    EXPECT_EQ(Titles(), QStringList({"Nihon [Installed]", "Zhongwen"}));
    dialog->AppList()->setCurrentRow(1);
    EXPECT_EQ(dialog->DownloadButton()->text(), "Download");
    EXPECT_FALSE(dialog->UninstallButton()->isEnabled());
    dialog->OnDownloadOrOpen();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const QString second = dialog->SelectedScriptPath();
    EXPECT_TRUE(second.endsWith("/start.ne")) << second.toStdString();
    EXPECT_NE(second, QString::fromStdString((settings.folders.apps / "market-app" / "start.ne").string()));

    Open();
    EXPECT_EQ(Titles(), QStringList({"Nihon [Installed]", "Zhongwen [Installed]"}));
    dialog->AppList()->setCurrentRow(1);
    dialog->UninstallButton()->click();
    EXPECT_EQ(Titles(), QStringList({"Nihon [Installed]", "Zhongwen"}));
    EXPECT_TRUE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second.toStdString()));
}

TEST_F(MarketDialogTest, RefreshFallsBackToTheFirstEntry) {
    Open();
    dialog->AppList()->setCurrentRow(3);
    // Refresh reselects the entry with the given id; an id no longer in the list falls back to row
    // 0, and so does the Refresh button, which keeps no row.
    dialog->Refresh(u"delta", {});
    EXPECT_EQ(dialog->AppList()->currentRow(), 3);
    dialog->Refresh(u"gone", {});
    EXPECT_EQ(dialog->AppList()->currentRow(), 0);
    dialog->AppList()->setCurrentRow(2);
    dialog->RefreshButton()->click();
    EXPECT_EQ(dialog->AppList()->currentRow(), 0);
    EXPECT_EQ(Status(), "Loaded Script Market.");
}

TEST_F(MarketDialogTest, LayoutFollowsTheClientWidth) {
    Open();
    EXPECT_EQ(dialog->windowTitle(), "Script Market");
    EXPECT_EQ(dialog->size(), QSize(700, 520));
    // The list keeps a 14-pixel margin on each side, so its width is 700 - 28. The Close button's
    // left edge, 700 - 124, is that margin plus its 110-pixel width in from the right.
    EXPECT_EQ(dialog->AppList()->geometry(), QRect(14, 50, 700 - 28, 190));
    EXPECT_EQ(dialog->CloseButton()->geometry(), QRect(700 - 124, 448, 110, 32));
    EXPECT_TRUE(dialog->DownloadButton()->isDefault());
    dialog->CloseButton()->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

// Records the label's text each time the label is painted.
class PaintedTexts : public QObject {
public:
    // Paint events are recorded because a status such as "Loading..." may be shown only while a
    // blocking transfer runs and be replaced before the call returns.
    explicit PaintedTexts(QLabel* label) : label(label) { label->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            texts << label->text();
        }
        return false;
    }
    QLabel* label;
    QStringList texts;
};

// Runs `act` every 30 ms from the event loop; counts the ticks.
class Ticker {
public:
    explicit Ticker(std::function<void(int tick)> act) {
        // Ticks count from 1, and the callback gets the new count, so `tick == 10` fires about 300
        // ms after the start.
        QObject::connect(&timer, &QTimer::timeout, [this, act = std::move(act)] { act(++ticks); });
        timer.start(30);
    }
    QTimer timer;
    int ticks = 0;
};

TEST_F(MarketDialogTest, CancelEndsACatalogueThatNeverArrives) {
    // A silent path never answers, so only the Cancel button can end this load.
    server.SetSilent("/static/nerl_market.json");
    Open();  // builds and loads: the load below is the one watched
    dialog->show();
    PaintedTexts painted(dialog->StatusLine());
    bool busyShown = false;
    // Records whether, on any tick, the bar and Cancel showed while Refresh and the list were
    // disabled.
    Ticker ticker([this, &busyShown](int tick) {
        busyShown = busyShown || (dialog->Progress()->isVisible() && dialog->CancelButton()->isVisible() &&
                                  !dialog->RefreshButton()->isEnabled() && !dialog->AppList()->isEnabled());
        if (tick == 10) dialog->CancelButton()->click();
    });
    dialog->Refresh({}, {});
    // Ten ticks having passed proves Refresh ran the event loop until the cancel at tick 10.
    EXPECT_GE(ticker.ticks, 10);
    EXPECT_TRUE(busyShown);
    EXPECT_TRUE(painted.texts.contains("Loading Script Market...")) << painted.texts.join('|').toStdString();
    EXPECT_EQ(Status(), QString::fromStdString("The download from " + server.Url("/static/nerl_market.json") +
                                               " was cancelled."));
    EXPECT_EQ(dialog->AppList()->count(), 0);
    EXPECT_FALSE(dialog->Progress()->isVisible());
    EXPECT_FALSE(dialog->CancelButton()->isVisible());
    EXPECT_TRUE(dialog->RefreshButton()->isEnabled());
}

TEST_F(MarketDialogTest, CancelEndsAnInstallAndKeepsTheSelection) {
    server.SetSilent("/missing.zip");
    Open();
    dialog->show();
    dialog->AppList()->setCurrentRow(2);
    PaintedTexts painted(dialog->StatusLine());
    Ticker ticker([this](int tick) {
        if (tick == 10) dialog->CancelButton()->click();
    });
    dialog->OnDownloadOrOpen();
    EXPECT_TRUE(painted.texts.contains("Downloading and installing Gamma...")) << painted.texts.join('|').toStdString();
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->AppList()->currentRow(), 2);
    EXPECT_EQ(Status(), QString::fromStdString("The download from " + server.Url("/missing.zip") + " was cancelled."));
    // A cancelled install leaves no folder behind for gamma.
    EXPECT_FALSE(fs::exists(settings.folders.apps / "gamma"));
}

// A package with a known length shows how far it is in the bar and the
// status line while it downloads.
TEST_F(MarketDialogTest, ADownloadShowsHowFarItIs) {
    // A 150-byte script is served with a 4 ms delay argument, so the transfer lasts long enough
    // for several ticks to sample it.
    server.Set("/beta.zip", 200, MakeZipPackage({{"start.ne", std::string(150, 'b')}}), std::chrono::milliseconds(4));
    Open();
    dialog->show();
    dialog->AppList()->setCurrentRow(1);
    QStringList shown;
    Ticker ticker([this, &shown](int) {
        // A maximum of 100 marks a percentage bar, meaning the length is known, so only such
        // samples are kept.
        if (dialog->Progress()->isVisible() && dialog->Progress()->maximum() == 100) {
            shown << QString::number(dialog->Progress()->value()) + "|" + Status();
        }
    });
    dialog->OnDownloadOrOpen();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_FALSE(shown.isEmpty());
    const QStringList first = shown.front().split('|');
    // The status repeats the bar's percent and then gives the size in KB in brackets.
    EXPECT_TRUE(first[1].startsWith("Downloading and installing Beta... " + first[0] + "% ("))
        << first[1].toStdString();
    EXPECT_TRUE(first[1].endsWith(" KB)")) << first[1].toStdString();
}

TEST_F(MarketDialogTest, TheCatalogueHasATimeLimit) {
    using namespace std::chrono_literals;
    // The padded body is served with a 10 ms delay so that the transfer outlasts the 300 ms total
    // limit set on the next line.
    server.Set("/static/nerl_market.json", 200, std::string(200, ' ') + "[]", 10ms);
    settings.feedTransfer.totalLimit = 300ms;
    Open();
    EXPECT_EQ(Status(), QString::fromStdString("The download from " + server.Url("/static/nerl_market.json") +
                                               " took too long."));
    EXPECT_EQ(dialog->AppList()->count(), 0);
}

TEST_F(MarketDialogTest, ClosingDuringATransferCancelsItAndCloses) {
    Open();
    dialog->show();
    server.SetSilent("/static/nerl_market.json");
    server.SetSilent("/missing.zip");
    dialog->AppList()->setCurrentRow(2);
    Ticker ticker([this](int tick) {
        // Closing at tick 5 interrupts the install of gamma while its silent package download is
        // still waiting.
        if (tick == 5) dialog->CloseButton()->click();
    });
    dialog->OnDownloadOrOpen();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->SelectedScriptPath().isEmpty());
    EXPECT_EQ(Status(), "Downloading and installing Gamma...");  // no refresh followed
}

TEST_F(MarketDialogTest, ExecShowsTheDialogWhileTheCatalogueLoads) {
    server.SetSilent("/static/nerl_market.json");
    // Built without a confirm callback and not opened, so the catalogue load starts only from
    // within exec.
    dialog = std::make_unique<CScriptMarketDialog>(nullptr, settings);
    bool shownWhileLoading = false;
    Ticker ticker([this, &shownWhileLoading](int tick) {
        shownWhileLoading = shownWhileLoading || (dialog->isVisible() && Status() == "Loading Script Market..." &&
                                                  dialog->Progress()->isVisible());
        // Closing the dialog ends exec with Rejected even though the catalogue never arrived.
        if (tick == 10) dialog->close();
    });
    EXPECT_EQ(dialog->exec(), QDialog::Rejected);
    EXPECT_TRUE(shownWhileLoading);
    EXPECT_FALSE(dialog->isVisible());
}

class MarketFrameTest : public FrameTest {};

TEST_F(MarketFrameTest, ChosenScriptOpensInTheEditor) {
    const fs::path folder = fs::temp_directory_path() / ("market-frame-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path script = folder / "main.ne";
    std::ofstream(script) << "func main() { print(1); }";
    const QString path = QString::fromStdString(script.string());

    // Typing makes the draft modified, so opening a market script asks first; the Cancel answer
    // must leave the text and the modified mark as they were.
    TypeAtEnd("x");
    log.saveAnswer = SaveAnswer::Cancel;
    const QString before = frame->EditorText();
    frame->OpenScriptMarketScript(path, "Counter");
    EXPECT_EQ(frame->EditorText(), before);
    EXPECT_TRUE(frame->IsModified());

    log.saveAnswer = SaveAnswer::No;
    frame->OpenScriptMarketScript(path, "Counter");
    EXPECT_EQ(frame->EditorText(), "func main() { print(1); }");
    EXPECT_EQ(frame->OutputPane()->toPlainText(), "Opened Script Market app Counter.");
    EXPECT_EQ(frame->DocumentPath(), path);

    // With an empty title the status names the script's file instead.
    frame->OpenScriptMarketScript(path, "");
    EXPECT_EQ(frame->OutputPane()->toPlainText(), "Opened Script Market app main.ne.");

    // A missing file is reported through the prompts with the market caption, and the editor keeps
    // the last opened script.
    frame->OpenScriptMarketScript(QString::fromStdString((folder / "gone.ne").string()), "Gone");
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0],
              std::make_pair(QString("Unable to open the selected Script Market script."), QString("Script Market")));
    EXPECT_EQ(frame->EditorText(), "func main() { print(1); }");
    fs::remove_all(folder);
}

}  // namespace

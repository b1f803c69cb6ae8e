/*
 * Tests for the market host code: folder names made from ids, the name helpers, feed parsing, and
 * installs of packages served by a local test server. The MarketInstall fixture gives each test a
 * fresh root named from the process id and the test name, with an apps folder and a work root
 * inside it, and deletes the root afterwards. Tests shape each reply through the server's Set,
 * SetSilent and SetDeclared calls and build archives with MakeZipPackage. They then check the
 * installed files, the chosen main script and the exact error text. Most install tests also check
 * that no work folder is left behind, whether the install succeeded or failed.
 */
#include "host/market.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "bridge/text_conversion.h"
#include "market_test_package.h"
#include "market_test_server.h"

namespace fs = std::filesystem;

namespace {

// Converts UTF-16 to UTF-8 so gtest can print the compared values when a check fails.
std::string Narrow(const std::u16string& text) { return WideToUtf8(text); }

// Creates any missing parent folders first, so a test can plant a file at any depth; binary mode
// keeps the bytes unchanged.
void WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Reads the whole file as bytes; if the file cannot be opened, the stream yields nothing and the
// result is an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// The expected names show the rules: "My App!" becomes "My-App", leading and trailing hyphens and
// underscores are trimmed, path separators become hyphens ("/etc/passwd" gives "etc-passwd"), and
// an id that leaves nothing usable ("", "..", non-ASCII) gives "market-app".
TEST(MarketFolderName, KeepsOnlySafeUnits) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"My App!", u"My-App"},
        {u"--x--", u"x"},
        {u"", u"market-app"},
        {u"\u00e9\u00fc", u"market-app"},
        {u"a-#b", u"a--b"},
        {u"_a b_", u"a-b"},
        {u"..", u"market-app"},
        {u"../x", u"x"},
        {u"/etc/passwd", u"etc-passwd"},
        {u"a\\..\\b", u"a-b"},
        {u"ok_id-2", u"ok_id-2"},
    };
    // Prints the id on a mismatch, so the failing case can be found.
    for (const auto& [id, expected] : cases) {
        EXPECT_EQ(Narrow(MakeMarketFolderName(id)), Narrow(expected)) << Narrow(id);
    }
}

// IsDotName looks only at the last path part ("a/.git" is true, "a/b.ne" is false), and an empty
// name is false. LessIgnoringCase puts a prefix first ("AB" before "abc"), and names equal apart
// from case are not less.
TEST(MarketNames, DotNamesAndCaseInsensitiveOrder) {
    EXPECT_TRUE(IsDotName("a/.git"));
    EXPECT_FALSE(IsDotName("a/b.ne"));
    EXPECT_FALSE(IsDotName(""));
    EXPECT_TRUE(LessIgnoringCase(u"abc", u"ABD"));
    EXPECT_TRUE(LessIgnoringCase(u"AB", u"abc"));
    EXPECT_FALSE(LessIgnoringCase(u"ABC", u"abc"));
}

// Wraps ParseScriptMarketFeed: ok takes the parser's result, the items are returned by value and
// the error comes back in UTF-8.
std::vector<ScriptMarketItem> Parse(const std::string& text, bool& ok, std::string& error) {
    std::vector<ScriptMarketItem> items;
    std::u16string wideError;
    ok = ParseScriptMarketFeed(text, items, wideError);
    error = Narrow(wideError);
    return items;
}

// The entries include the non-objects 7 and "text", which are skipped, so exactly two items
// remain. The second item shows that a boolean author is kept as the text "true" and that a
// missing summary reads as empty.
TEST(MarketFeed, ItemsMemberOrBareArray) {
    const std::string entries =
        R"([{"id":"a","title":"A","downloadURL":"http://x/a.zip","summary":"S","author":"Me","version":"1",)"
        R"("mainScript":"src/go.ne"}, 7, "text", {"id":"b","title":"B","downloadURL":"u","author":true}])";
    // The same entries are fed three ways: inside an "items" member, as a bare array, and after a
    // leading // comment line.
    for (const std::string& text : {R"({"items":)" + entries + "}", entries, "// listed apps\n" + entries}) {
        bool ok = false;
        std::string error;
        const auto items = Parse(text, ok, error);
        ASSERT_TRUE(ok) << text;
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(Narrow(items[0].id), "a");
        EXPECT_EQ(Narrow(items[0].summary), "S");
        EXPECT_EQ(Narrow(items[0].mainScript), "src/go.ne");
        EXPECT_EQ(Narrow(items[0].version), "1");
        EXPECT_EQ(Narrow(items[1].title), "B");
        EXPECT_EQ(Narrow(items[1].author), "true");
        EXPECT_EQ(Narrow(items[1].summary), "");
    }
}

// An entry is dropped when it lacks an id, a title or a non-empty string downloadURL, or when its
// title is not a string. A numeric version survives as text. Ids holding slashes or dots are kept
// as given; only the folder name made from them changes.
TEST(MarketFeed, SkipsOnlyIncompleteEntries) {
    bool ok = false;
    std::string error;
    const auto items = Parse(R"({"items":[
        {"title":"no id","downloadURL":"u"},
        {"id":"x","downloadURL":"u"},
        {"id":"x","title":"no url"},
        {"id":"x","title":"empty url","downloadURL":""},
        {"id":"x","title":"null url","downloadURL":null},
        {"id":"x","title":["array"],"downloadURL":"u"},
        {"id":"kept","title":"Kept","downloadURL":"u","version":2},
        {"id":"org/tool","title":"Slash","downloadURL":"u"},
        {"id":"v1..2","title":"Dots","downloadURL":"u"},
        {"id":"../up","title":"Climbs","downloadURL":"u"}]})",
                             ok, error);
    ASSERT_TRUE(ok);
    const std::pair<std::string, std::string> kept[] = {
        {"kept", "kept"}, {"org/tool", "org-tool"}, {"v1..2", "v1-2"}, {"../up", "up"}};
    // Kept entries come back in feed order, so each index lines up with the table above.
    ASSERT_EQ(items.size(), std::size(kept));
    for (std::size_t index = 0; index < items.size(); ++index) {
        EXPECT_EQ(Narrow(items[index].id), kept[index].first);
        EXPECT_EQ(Narrow(MakeMarketFolderName(items[index].id)), kept[index].second);
    }
    EXPECT_EQ(Narrow(items[0].version), "2");
}

// Text that is not JSON, empty text and 2000 nested arrays all give the parse error. Valid JSON
// without an "items" array, or with a non-array "items", gives the format error.
TEST(MarketFeed, FormatErrors) {
    const std::pair<std::string, std::string> cases[] = {
        {"{not json", "Unable to parse the Script Market feed."},
        {"", "Unable to parse the Script Market feed."},
        {std::string(2000, '[') + std::string(2000, ']'), "Unable to parse the Script Market feed."},
        {R"({"apps":[]})", "The Script Market feed has an unsupported format."},
        {R"({"items":{"id":"a"}})", "The Script Market feed has an unsupported format."},
        {"42", "The Script Market feed has an unsupported format."},
    };
    for (const auto& [text, expected] : cases) {
        // ok starts true, so the check proves the parser set it to false.
        bool ok = true;
        std::string error;
        Parse(text, ok, error);
        EXPECT_FALSE(ok) << text.substr(0, 40);
        EXPECT_EQ(error, expected) << text.substr(0, 40);
    }
    // A top-level JSON null is accepted as an empty feed, not as an error.
    bool ok = false;
    std::string error;
    EXPECT_TRUE(Parse("null", ok, error).empty());
    EXPECT_TRUE(ok);
}

// Apps and work folders in a fresh temporary folder, and a server for the
// catalogue and packages.
class MarketInstall : public ::testing::Test {
protected:
    // Using the process id and the test name keeps concurrent runs and separate tests apart;
    // remove_all clears what an earlier interrupted run left.
    void SetUp() override {
        root = fs::temp_directory_path() / ("market-test-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        // Aggregate order: the apps folder first, then the work root.
        folders = {root / "bin" / "ScriptMarketApps", root / "tmp" / "NerlScriptMarket"};
        fs::create_directories(folders.apps);
        fs::create_directories(folders.workRoot);
    }
    void TearDown() override { fs::remove_all(root); }

    // Every item shares the id "demo app", so by default installs land in the "demo-app" folder
    // that App returns.
    ScriptMarketItem Item(const std::string& package, const std::u16string& mainScript = u"") {
        ScriptMarketItem item;
        item.id = u"demo app";
        item.title = u"Demo";
        item.downloadURL = server.WideUrl(package);
        item.mainScript = mainScript;
        return item;
    }
    // Clears main and error first, so a value left by an earlier call cannot satisfy a later
    // check.
    bool Install(const ScriptMarketItem& item) {
        main.clear();
        error.clear();
        return InstallScriptMarketItem(item, folders, main, error);
    }
    fs::path App() const { return folders.apps / "demo-app"; }
    // True while anything remains under the work root; every install, good or bad, is expected to
    // clean up.
    bool WorkFoldersLeft() const { return !fs::is_empty(folders.workRoot); }

    fs::path root;
    ScriptMarketFolders folders;
    MarketTestServer server;
    fs::path main;
    std::u16string error;
};

// All entries sit under one top folder "demo/", so its contents are moved up into the app folder
// itself. The top-level MAIN.NE is chosen over lib/util.ne.
TEST_F(MarketInstall, SingleTopFolderIsUnwrapped) {
    server.Set(
        "/app.zip", 200,
        MakeZipPackage({{"demo/", ""}, {"demo/lib/util.ne", "u"}, {"demo/MAIN.NE", "m"}, {"demo/readme.txt", "r"}}));
    ASSERT_TRUE(Install(Item("/app.zip"))) << Narrow(error);
    EXPECT_EQ(main, App() / "MAIN.NE");
    EXPECT_EQ(ReadFile(App() / "lib" / "util.ne"), "u");
    EXPECT_TRUE(fs::exists(App() / "readme.txt"));
    EXPECT_TRUE(IsScriptMarketItemInstalled(Item("/app.zip"), folders.apps));
    EXPECT_FALSE(WorkFoldersLeft());
}

TEST_F(MarketInstall, TopFolderBesideTopFileStaysAsItIs) {
    server.Set("/app.zip", 200, MakeZipPackage({{"demo/b.ne", "b"}, {"a.ne", "a"}}));
    ASSERT_TRUE(Install(Item("/app.zip"))) << Narrow(error);
    EXPECT_EQ(main, App() / "a.ne");
    EXPECT_TRUE(fs::exists(App() / "demo" / "b.ne"));
}

// Dot folders are created and their ordinary files copied, but dot files are skipped at every
// depth.
TEST_F(MarketInstall, DotFoldersAreMadeButDotFilesNotCopied) {
    server.Set("/app.zip", 200,
               MakeZipPackage({{"x.ne", "x"}, {".config/settings.ne", "s"}, {".config/.hidden", "h"}, {".env", "e"}}));
    ASSERT_TRUE(Install(Item("/app.zip"))) << Narrow(error);
    EXPECT_TRUE(fs::is_directory(App() / ".config"));
    EXPECT_TRUE(fs::exists(App() / ".config" / "settings.ne"));
    EXPECT_FALSE(fs::exists(App() / ".config" / ".hidden"));
    EXPECT_FALSE(fs::exists(App() / ".env"));
    EXPECT_EQ(main, App() / "x.ne");  // scripts in dot folders are never chosen
}

// A valid relative mainScript is honoured with either separator. A name that is missing, empty,
// climbs out of the app, is absolute or names a folder falls back to the default choice, which
// here is sub/main.ne even though a.ne sits at the top level.
TEST_F(MarketInstall, MainScriptChoice) {
    server.Set("/app.zip", 200, MakeZipPackage({{"a.ne", "a"}, {"sub/main.ne", "m"}, {"sub/start.ne", "s"}}));
    // A real file outside the app, so a fallback for the paths aimed at it shows the path was
    // refused, not merely not found.
    WriteFile(root / "bin" / "other" / "x.ne", "outside");
    const std::pair<std::u16string, fs::path> cases[] = {
        {u"sub/start.ne", "sub/start.ne"},
        {u"sub\\start.ne", "sub/start.ne"},
        {u"missing.ne", "sub/main.ne"},
        {u"", "sub/main.ne"},
        {u"../../other/x.ne", "sub/main.ne"},
        {u"..\\..\\other\\x.ne", "sub/main.ne"},
        {Utf8ToWide((root / "bin" / "other" / "x.ne").string()), "sub/main.ne"},
        {u"sub", "sub/main.ne"},
    };
    ASSERT_TRUE(Install(Item("/app.zip"))) << Narrow(error);
    for (const auto& [mainScript, expected] : cases) {
        // The expected path is normalized because the table joins subpaths with forward slashes.
        EXPECT_EQ(FindMainScript(Item("/app.zip", mainScript), App()), (App() / expected).lexically_normal())
            << Narrow(mainScript);
    }
}

// A 404 on the second install leaves the first install's files as they were and still removes the
// work folder.
TEST_F(MarketInstall, FailedDownloadKeepsTheInstalledApp) {
    server.Set("/app.zip", 200, MakeZipPackage({{"main.ne", "v1"}}));
    ASSERT_TRUE(Install(Item("/app.zip")));
    EXPECT_FALSE(Install(Item("/gone.zip")));
    EXPECT_EQ(Narrow(error), "HTTP 404 returned for " + server.Url("/gone.zip") + ".");
    EXPECT_EQ(ReadFile(App() / "main.ne"), "v1");
    EXPECT_FALSE(WorkFoldersLeft());
}

// A reinstall replaces the folder as a whole, so files the new package lacks (old.ne) are gone.
TEST_F(MarketInstall, ReinstallReplacesTheOldFiles) {
    server.Set("/app.zip", 200, MakeZipPackage({{"main.ne", "v1"}, {"old.ne", "o"}}));
    ASSERT_TRUE(Install(Item("/app.zip")));
    server.Set("/app.zip", 200, MakeZipPackage({{"main.ne", "v2"}}));
    ASSERT_TRUE(Install(Item("/app.zip")));
    EXPECT_EQ(ReadFile(App() / "main.ne"), "v2");
    EXPECT_FALSE(fs::exists(App() / "old.ne"));
}

// Each case pairs a package with its exact error. Cases include a path climbing out with either
// separator, an absolute path, a symbolic-link entry (the third field set to true), and a package
// with no .ne script.
TEST_F(MarketInstall, BadPackagesAreRefused) {
    const std::pair<std::string, std::string> cases[] = {
        {"not a zip", "Unable to expand the downloaded Script Market package: Not a zip archive."},
        {MakeZipPackage({{"main.ne", "m"}, {"../escaped.ne", "x"}}),
         "The downloaded Script Market package contains an unsafe path: ../escaped.ne."},
        {MakeZipPackage({{"main.ne", "m"}, {"a/../../escaped.ne", "x"}}),
         "The downloaded Script Market package contains an unsafe path: a/../../escaped.ne."},
        {MakeZipPackage({{"main.ne", "m"}, {"..\\escaped.ne", "x"}}),
         "The downloaded Script Market package contains an unsafe path: ..\\escaped.ne."},
        {MakeZipPackage({{"/tmp/escaped.ne", "x"}}),
         "The downloaded Script Market package contains an unsafe path: /tmp/escaped.ne."},
        {MakeZipPackage({{"main.ne", "m"}, {"link", "/etc", true}}),
         "The downloaded Script Market package contains a symbolic link: link."},
        {MakeZipPackage({{"readme.txt", "no scripts"}}), "The downloaded app does not contain a runnable .ne script."},
    };
    for (const auto& [package, expected] : cases) {
        server.Set("/bad.zip", 200, package);
        EXPECT_FALSE(Install(Item("/bad.zip")));
        EXPECT_EQ(Narrow(error), expected);
        EXPECT_FALSE(WorkFoldersLeft());
        // These are the places an escaping entry written from the work folder could reach.
        EXPECT_FALSE(fs::exists(root / "tmp" / "escaped.ne"));
        EXPECT_FALSE(fs::exists(root / "escaped.ne"));
        EXPECT_FALSE(fs::exists(folders.workRoot / "escaped.ne"));
    }
}

// Ids that look like paths install into the one flattened folder under apps; no "org" subfolder
// and no "up" folder beside root are created.
TEST_F(MarketInstall, IdsNamingPathsInstallIntoTheirSafeFolder) {
    server.Set("/app.zip", 200, MakeZipPackage({{"main.ne", "m"}}));
    for (const auto& [id, folder] : {std::pair{u"org/tool", "org-tool"}, std::pair{u"../../up", "up"}}) {
        ScriptMarketItem item = Item("/app.zip");
        item.id = id;
        ASSERT_TRUE(Install(item)) << Narrow(error);
        EXPECT_EQ(main, folders.apps / folder / "main.ne");
    }
    EXPECT_FALSE(fs::exists(root / "up"));
    EXPECT_FALSE(fs::exists(folders.apps / "org"));
}

// Ids that give one folder name install side by side: each entry finds,
// replaces and removes only its own files, and a folder no install made is
// no app's.
TEST_F(MarketInstall, IdsOfOneFolderNameKeepTheirOwnFolders) {
    server.Set("/a.zip", 200, MakeZipPackage({{"main.ne", "a1"}}));
    server.Set("/b.zip", 200, MakeZipPackage({{"main.ne", "b1"}}));
    ScriptMarketItem first = Item("/a.zip"), second = Item("/b.zip");
    // Both ids have no ASCII letters, so both map to the folder name "market-app".
    first.id = u"日本";
    second.id = u"中文";
    const fs::path shared = folders.apps / "market-app";
    ASSERT_TRUE(Install(first)) << Narrow(error);
    EXPECT_EQ(main, shared / "main.ne");
    // The shared folder holds the first item's files, yet the second is not installed and has no
    // main script there, so ownership follows the id, not the folder name.
    EXPECT_FALSE(IsScriptMarketItemInstalled(second, folders.apps));
    EXPECT_TRUE(FindMainScript(second, ScriptMarketAppFolder(second, folders.apps)).empty());
    // Uninstalling the second item succeeds without touching the first item's files.
    EXPECT_TRUE(UninstallScriptMarketItem(second, folders.apps));
    EXPECT_EQ(ReadFile(shared / "main.ne"), "a1");

    // The second item gets its own folder directly under apps, with a name starting "market-app-".
    ASSERT_TRUE(Install(second)) << Narrow(error);
    const fs::path secondMain = main;
    EXPECT_EQ(secondMain.parent_path().parent_path(), folders.apps);
    EXPECT_EQ(secondMain.parent_path().filename().string().rfind("market-app-", 0), 0u) << secondMain;
    EXPECT_EQ(ReadFile(secondMain), "b1");
    EXPECT_EQ(ReadFile(shared / "main.ne"), "a1");

    // A reinstall of the first item returns to the shared folder and leaves the second's file
    // alone.
    server.Set("/a.zip", 200, MakeZipPackage({{"main.ne", "a2"}}));
    ASSERT_TRUE(Install(first)) << Narrow(error);
    EXPECT_EQ(main, shared / "main.ne");
    EXPECT_EQ(ReadFile(main), "a2");
    EXPECT_EQ(ReadFile(secondMain), "b1");
    // Removing the first item deletes the shared folder; the second is still found in its own
    // folder.
    EXPECT_TRUE(UninstallScriptMarketItem(first, folders.apps));
    EXPECT_FALSE(fs::exists(shared));
    EXPECT_EQ(ReadFile(secondMain), "b1");
    EXPECT_EQ(FindMainScript(second, ScriptMarketAppFolder(second, folders.apps)), secondMain);

    // A folder made by hand belongs to no item: the item is not reported installed, installs
    // elsewhere, and uninstalling it keeps the hand-made file.
    WriteFile(App() / "main.ne", "made by hand");
    EXPECT_FALSE(IsScriptMarketItemInstalled(Item("/a.zip"), folders.apps));
    ASSERT_TRUE(Install(Item("/a.zip"))) << Narrow(error);
    EXPECT_NE(main, App() / "main.ne");
    EXPECT_TRUE(UninstallScriptMarketItem(Item("/a.zip"), folders.apps));
    EXPECT_EQ(ReadFile(App() / "main.ne"), "made by hand");
}

// Sets the uncompressed size an archive declares for `name`, in its local
// and its central header.
void SetDeclaredSize(std::string& zip, const std::string& name, std::uint32_t size) {
    // Writes size as four little-endian bytes starting at offset at.
    const auto put = [&zip, size](std::size_t at) {
        for (int shift = 0; shift < 4; ++shift) zip[at + shift] = static_cast<char>((size >> (8 * shift)) & 0xff);
    };
    // Visits every occurrence of the name; the signature checks skip occurrences that are not a
    // header's file name.
    for (std::size_t at = zip.find(name); at != std::string::npos; at = zip.find(name, at + 1)) {
        // A local file header is 30 bytes long before the name and keeps the uncompressed size at
        // offset 22.
        if (at >= 30 && zip.compare(at - 30, 4, "PK\x03\x04") == 0) put(at - 30 + 22);
        // A central directory header is 46 bytes long before the name and keeps the uncompressed
        // size at offset 24.
        if (at >= 46 && zip.compare(at - 46, 4, "PK\x01\x02") == 0) put(at - 46 + 24);
    }
}

// The honest archive holds limit bytes in big.bin plus 1 byte in main.ne, so limit + 1 bytes in
// all, one over the limit. The lying copy declares only 1000 bytes for big.bin. Both must be
// refused with the same message.
TEST_F(MarketInstall, OversizedPackagesAreRefusedBeforeWriting) {
    const std::size_t limit = 512 * 1024;
    std::string honest = MakeZipPackage({{"main.ne", "m"}, {"big.bin", std::string(limit, '\0')}});
    std::string lying = honest;
    SetDeclaredSize(lying, "big.bin", 1000);
    const std::pair<std::string, std::string> cases[] = {{"declared", honest}, {"lying", lying}};
    for (const auto& [label, package] : cases) {
        const fs::path zip = root / (label + ".zip");
        const fs::path destination = root / label;
        WriteFile(zip, package);
        EXPECT_FALSE(ExpandPackage(zip, destination, error, limit)) << label;
        EXPECT_EQ(Narrow(error),
                  "Unable to expand the downloaded Script Market package: the expanded package is too large.");
        std::uintmax_t written = 0;
        for (const auto& entry : fs::recursive_directory_iterator(destination)) {
            if (entry.is_regular_file()) written += entry.file_size();
        }
        // The declared case is refused before any byte is written; the lying case may write at
        // most the 1000 bytes it declared.
        EXPECT_LE(written, label == "declared" ? 0u : 1000u) << label;
    }
    // Raising the limit by one lets the same limit + 1 bytes through.
    EXPECT_TRUE(ExpandPackage(root / "declared.zip", root / "roomy", error, limit + 1)) << Narrow(error);
    EXPECT_EQ(fs::file_size(root / "roomy" / "big.bin"), limit);
}

// As the cases show, the first transfer field bounds the whole download and the second the longest
// silence, with zero leaving that bound off. The trickling reply keeps sending with 5 ms gaps, so
// it meets the silence bound but exceeds the 300 ms total.
TEST_F(MarketInstall, TransfersEndAtTheirLimits) {
    using namespace std::chrono_literals;
    const std::string package = MakeZipPackage({{"main.ne", "m"}});
    server.Set("/trickle.zip", 200, package, 5ms);
    server.SetSilent("/silent.zip");
    struct Case {
        const char* path;
        ScriptMarketTransfer transfer;
        const char* ending;  // empty: the install succeeds
    };
    const Case cases[] = {
        {"/silent.zip", {0ms, 300ms, nullptr, {}}, " stalled."},
        {"/silent.zip", {300ms, 0ms, nullptr, {}}, " took too long."},
        {"/trickle.zip", {300ms, 0ms, nullptr, {}}, " took too long."},
        {"/trickle.zip", {0ms, 300ms, nullptr, {}}, ""},  // slow but never silent for long
    };
    for (const Case& c : cases) {
        const bool installed = InstallScriptMarketItem(Item(c.path), folders, main, error, c.transfer);
        // An empty ending means success is expected; otherwise the error is "The download from "
        // plus the URL plus the ending.
        const std::string expected = *c.ending ? "The download from " + server.Url(c.path) + c.ending : "";
        EXPECT_EQ(installed, !*c.ending) << c.path << c.ending;
        EXPECT_EQ(installed ? "" : Narrow(error), expected);
        EXPECT_FALSE(WorkFoldersLeft());
    }
}

// A silent server never ends the feed download by itself; only the cancel flag, set after 200 ms,
// does.
TEST_F(MarketInstall, CancelEndsATransfer) {
    server.SetSilent("/static/nerl_market.json");
    std::atomic<bool> cancel{false};
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = true;
    });
    std::vector<ScriptMarketItem> items;
    EXPECT_FALSE(LoadScriptMarketFeed(server.WideUrl("/static/nerl_market.json"), items, error, FeedTransfer(&cancel)));
    canceller.join();
    EXPECT_EQ(Narrow(error), "The download from " + server.Url("/static/nerl_market.json") + " was cancelled.");
}

// An install works in a folder of its own under a name no one can guess,
// open to this user alone; a link planted under the old shared name is not
// followed. The folder is looked at while the download hangs.
TEST_F(MarketInstall, TheWorkFolderIsPrivateAndNoPlantedLinkIsFollowed) {
    // A link under the shared temporary folder points to victim; the install must never write
    // through it.
    const fs::path temporary = root / "shared_tmp";
    const fs::path victim = root / "victim";
    fs::create_directories(temporary);
    fs::create_directories(victim);
    fs::create_directory_symlink(victim, temporary / "NerlScriptMarket");
    const char* savedTmpdir = std::getenv("TMPDIR");
    const std::string saved = savedTmpdir ? savedTmpdir : "";
    // TMPDIR is changed only while the default work root is read, then restored, or unset if it
    // had no value.
    setenv("TMPDIR", temporary.c_str(), 1);
    const ScriptMarketFolders defaults{folders.apps, GetScriptMarketWorkFolder()};
    savedTmpdir ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
    EXPECT_EQ(defaults.workRoot, temporary);

    server.SetSilent("/hanging.zip");
    std::atomic<bool> cancel{false};
    bool installed = true;
    // The install hangs on the silent reply until cancel is set, which leaves time to inspect its
    // work folder.
    std::thread install([&] {
        installed = InstallScriptMarketItem(Item("/hanging.zip"), defaults, main, error, PackageTransfer(&cancel));
    });
    std::vector<fs::path> work;
    // Polls up to 200 times at 10 ms, about two seconds, for the first entry that is not the
    // planted link.
    for (int wait = 0; wait < 200 && work.empty(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (const auto& entry : fs::directory_iterator(temporary)) {
            if (!entry.is_symlink()) work.push_back(entry.path());
        }
    }
    // Checked while the install is still running, before cancel is set.
    const bool victimTouched = !fs::is_empty(victim);
    struct stat status {};
    // lstat reports on the entry itself and does not follow a link.
    const bool seen = !work.empty() && ::lstat(work[0].c_str(), &status) == 0;
    cancel = true;
    install.join();
    EXPECT_FALSE(installed);
    EXPECT_FALSE(victimTouched);
    ASSERT_EQ(work.size(), 1u);
    const std::string name = work[0].filename().string();
    // The work folder name starts with the fixed prefix but does not contain the process id, so it
    // cannot be predicted from it.
    EXPECT_EQ(name.rfind("NerlScriptMarket-", 0), 0u) << name;
    EXPECT_EQ(name.find(std::to_string(getpid())), std::string::npos) << name;
    ASSERT_TRUE(seen);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // Only the permission bits are compared: the folder must be open to its owner alone, and the
    // owner must be the effective user.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(status.st_uid, geteuid());
    // symlink_status counts even a dangling link, so this proves the entry itself is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(work[0])));  // removed again after the install
    EXPECT_TRUE(fs::is_empty(victim));
}

// The dialog's progress display hears of every step of a package that
// trickles in with a known length.
TEST_F(MarketInstall, TransfersReportHowFarTheyAre) {
    // A 120-byte script, sent with 3 ms gaps, so the package arrives in several steps.
    const std::string package = MakeZipPackage({{"main.ne", std::string(120, 'm')}});
    server.Set("/trickle.zip", 200, package, std::chrono::milliseconds(3));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    ScriptMarketTransfer transfer = PackageTransfer();
    transfer.progress = [&reports](std::uint64_t received, std::uint64_t total) {
        reports.emplace_back(received, total);
    };
    ASSERT_TRUE(InstallScriptMarketItem(Item("/trickle.zip"), folders, main, error, transfer)) << Narrow(error);
    ASSERT_FALSE(reports.empty());
    const std::uint64_t size = package.size();
    EXPECT_EQ(reports.back(), std::make_pair(size, size));
    bool midway = false;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        // The total is either 0 or the full size, the received count never goes down, the last
        // report is the full size, and at least one report falls strictly between the start and
        // the end.
        EXPECT_TRUE(reports[i].second == 0 || reports[i].second == size) << reports[i].second;
        if (i > 0) {
            EXPECT_GE(reports[i].first, reports[i - 1].first);
        }
        midway = midway || (reports[i].second == size && reports[i].first > 0 && reports[i].first < size);
    }
    EXPECT_TRUE(midway);
}

// Uninstalling removes the app's folder but leaves the apps folder in place.
TEST_F(MarketInstall, UninstallRemovesTheAppFolder) {
    server.Set("/app.zip", 200, MakeZipPackage({{"main.ne", "m"}, {"sub/x.ne", "x"}}));
    ASSERT_TRUE(Install(Item("/app.zip")));
    EXPECT_TRUE(UninstallScriptMarketItem(Item("/app.zip"), folders.apps));
    EXPECT_FALSE(fs::exists(App()));
    EXPECT_FALSE(IsScriptMarketItemInstalled(Item("/app.zip"), folders.apps));
    EXPECT_TRUE(fs::is_directory(folders.apps));
}

TEST_F(MarketInstall, FeedOverHttp) {
    server.Set("/static/nerl_market.json", 200, R"({"items":[{"id":"a","title":"A","downloadURL":"u"}]})");
    std::vector<ScriptMarketItem> items;
    ASSERT_TRUE(LoadScriptMarketFeed(server.WideUrl("/static/nerl_market.json"), items, error)) << Narrow(error);
    ASSERT_EQ(items.size(), 1u);

    // The list is given one entry first, so the failed load can show it leaves the list unchanged.
    items.assign(1, ScriptMarketItem{});
    EXPECT_FALSE(LoadScriptMarketFeed(server.WideUrl("/missing.json"), items, error));
    EXPECT_EQ(Narrow(error), "HTTP 404 returned for " + server.Url("/missing.json") + ".");
    EXPECT_EQ(items.size(), 1u);  // a failure leaves the list alone

    // One byte over MaxScriptMarketFeedBytes is refused with a message naming the limit.
    server.Set("/big.json", 200, std::string(MaxScriptMarketFeedBytes + 1, ' '));
    EXPECT_FALSE(LoadScriptMarketFeed(server.WideUrl("/big.json"), items, error));
    EXPECT_EQ(Narrow(error), "The reply is larger than " + std::to_string(MaxScriptMarketFeedBytes) + " bytes.");
}

// A reply that announces more than the limit is refused as its body begins,
// not once the limit's worth has come: here the rest never comes.
TEST_F(MarketInstall, AnAnnouncedLengthPastTheLimitIsRefusedAtOnce) {
    using namespace std::chrono_literals;
    // The reply announces 70,000,000 bytes but sends only 4096. With a 5000 ms silence bound, the
    // test expects the size error, so the refusal must come from the announced length rather than
    // from a timeout.
    server.SetDeclared("/huge.zip", std::string(4096, 'z'), 70'000'000);
    const ScriptMarketTransfer transfer{0ms, 5000ms, nullptr, {}};
    EXPECT_FALSE(InstallScriptMarketItem(Item("/huge.zip"), folders, main, error, transfer));
    EXPECT_EQ(Narrow(error), "The reply is larger than " + std::to_string(MaxScriptMarketPackageBytes) + " bytes.");
    EXPECT_FALSE(WorkFoldersLeft());

    std::string bytes;
    // With a 1024-byte limit, an announced length of exactly 1024 fits and 1025 does not; the
    // error checked after the loop comes from the 1025 case.
    for (const auto& [declared, fits] : {std::pair{std::size_t{1024}, true}, std::pair{std::size_t{1025}, false}}) {
        server.SetDeclared("/edge.json", std::string(declared, ' '), declared);
        EXPECT_EQ(DownloadUrlToMemory(server.WideUrl("/edge.json"), bytes, error, 1024, transfer), fits) << declared;
    }
    EXPECT_EQ(Narrow(error), "The reply is larger than 1024 bytes.");
}

// A file: URL is refused with a message and leaves bytes empty.
TEST(MarketDownload, OnlyHttpAddressesAreFetched) {
    std::string bytes;
    std::u16string error;
    EXPECT_FALSE(DownloadUrlToMemory(u"file:///etc/passwd", bytes, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(bytes.empty());
}

}  // namespace

#include "host/market.h"

#include <gtest/gtest.h>

#include <fstream>

#include "host/text_conversion.h"
#include "market_test_package.h"
#include "market_test_server.h"

namespace fs = std::filesystem;

namespace {

std::string Narrow(const std::u16string& text) { return WideToUtf8(text); }

void WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

TEST(MarketFolderName, KeepsOnlySafeUnits) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"My App!", u"My-App"},     {u"--x--", u"x"},           {u"", u"market-app"},
        {u"\u00e9\u00fc", u"market-app"}, {u"a-#b", u"a--b"},     {u"_a b_", u"a-b"},
        {u"..", u"market-app"},      {u"../x", u"x"},            {u"/etc/passwd", u"etc-passwd"},
        {u"a\\..\\b", u"a-b"},       {u"ok_id-2", u"ok_id-2"},
    };
    for (const auto& [id, expected] : cases) {
        EXPECT_EQ(Narrow(MakeMarketFolderName(id)), Narrow(expected)) << Narrow(id);
    }
}

TEST(MarketNames, DotNamesAndCaseInsensitiveOrder) {
    EXPECT_TRUE(IsDotName("a/.git"));
    EXPECT_FALSE(IsDotName("a/b.ne"));
    EXPECT_FALSE(IsDotName(""));
    EXPECT_TRUE(LessIgnoringCase(u"abc", u"ABD"));
    EXPECT_TRUE(LessIgnoringCase(u"AB", u"abc"));
    EXPECT_FALSE(LessIgnoringCase(u"ABC", u"abc"));
}

std::vector<ScriptMarketItem> Parse(const std::string& text, bool& ok, std::string& error) {
    std::vector<ScriptMarketItem> items;
    std::u16string wideError;
    ok = ParseScriptMarketFeed(text, items, wideError);
    error = Narrow(wideError);
    return items;
}

TEST(MarketFeed, ItemsMemberOrBareArray) {
    const std::string entries =
        R"([{"id":"a","title":"A","downloadURL":"http://x/a.zip","summary":"S","author":"Me","version":"1",)"
        R"("mainScript":"src/go.ne"}, 7, "text", {"id":"b","title":"B","downloadURL":"u","author":true}])";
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

TEST(MarketFeed, SkipsIncompleteAndUnsafeEntries) {
    bool ok = false;
    std::string error;
    const auto items = Parse(R"({"items":[
        {"title":"no id","downloadURL":"u"},
        {"id":"x","downloadURL":"u"},
        {"id":"x","title":"no url"},
        {"id":"x","title":"empty url","downloadURL":""},
        {"id":"x","title":"null url","downloadURL":null},
        {"id":"../up","title":"climbs","downloadURL":"u"},
        {"id":"a/b","title":"separator","downloadURL":"u"},
        {"id":"x","title":["array"],"downloadURL":"u"},
        {"id":"kept","title":"Kept","downloadURL":"u","version":2}]})",
                             ok, error);
    ASSERT_TRUE(ok);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(Narrow(items[0].id), "kept");
    EXPECT_EQ(Narrow(items[0].version), "2");
}

TEST(MarketFeed, FormatErrors) {
    const std::pair<std::string, std::string> cases[] = {
        {"{not json", "Unable to parse the Script Market feed."},
        {"", "Unable to parse the Script Market feed."},
        {R"({"apps":[]})", "The Script Market feed has an unsupported format."},
        {R"({"items":{"id":"a"}})", "The Script Market feed has an unsupported format."},
        {"42", "The Script Market feed has an unsupported format."},
    };
    for (const auto& [text, expected] : cases) {
        bool ok = true;
        std::string error;
        Parse(text, ok, error);
        EXPECT_FALSE(ok) << text;
        EXPECT_EQ(error, expected) << text;
    }
    bool ok = false;
    std::string error;
    EXPECT_TRUE(Parse("null", ok, error).empty());
    EXPECT_TRUE(ok);
}

// Apps and work folders in a fresh temporary folder, and a server for the
// catalogue and packages.
class MarketInstall : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("market-test-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        folders = {root / "bin" / "ScriptMarketApps", root / "tmp" / "NerlScriptMarket"};
        fs::create_directories(folders.apps);
        fs::create_directories(folders.workRoot);
    }
    void TearDown() override { fs::remove_all(root); }

    ScriptMarketItem Item(const std::string& package, const std::u16string& mainScript = u"") {
        ScriptMarketItem item;
        item.id = u"demo app";
        item.title = u"Demo";
        item.downloadURL = server.WideUrl(package);
        item.mainScript = mainScript;
        return item;
    }
    bool Install(const ScriptMarketItem& item) {
        main.clear();
        error.clear();
        return InstallScriptMarketItem(item, folders, main, error);
    }
    fs::path App() const { return folders.apps / "demo-app"; }
    bool WorkFoldersLeft() const { return !fs::is_empty(folders.workRoot); }

    fs::path root;
    ScriptMarketFolders folders;
    MarketTestServer server;
    fs::path main;
    std::u16string error;
};

TEST_F(MarketInstall, SingleTopFolderIsUnwrapped) {
    server.Set("/app.zip", 200,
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

TEST_F(MarketInstall, MainScriptChoice) {
    server.Set("/app.zip", 200,
               MakeZipPackage({{"a.ne", "a"}, {"sub/main.ne", "m"}, {"sub/start.ne", "s"}}));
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
        EXPECT_EQ(FindMainScript(Item("/app.zip", mainScript), App()), (App() / expected).lexically_normal())
            << Narrow(mainScript);
    }
}

TEST_F(MarketInstall, FailedDownloadKeepsTheInstalledApp) {
    server.Set("/app.zip", 200, MakeZipPackage({{"main.ne", "v1"}}));
    ASSERT_TRUE(Install(Item("/app.zip")));
    EXPECT_FALSE(Install(Item("/gone.zip")));
    EXPECT_EQ(Narrow(error), "HTTP 404 returned for " + server.Url("/gone.zip") + ".");
    EXPECT_EQ(ReadFile(App() / "main.ne"), "v1");
    EXPECT_FALSE(WorkFoldersLeft());
}

TEST_F(MarketInstall, ReinstallReplacesTheOldFiles) {
    server.Set("/app.zip", 200, MakeZipPackage({{"main.ne", "v1"}, {"old.ne", "o"}}));
    ASSERT_TRUE(Install(Item("/app.zip")));
    server.Set("/app.zip", 200, MakeZipPackage({{"main.ne", "v2"}}));
    ASSERT_TRUE(Install(Item("/app.zip")));
    EXPECT_EQ(ReadFile(App() / "main.ne"), "v2");
    EXPECT_FALSE(fs::exists(App() / "old.ne"));
}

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
        EXPECT_FALSE(fs::exists(root / "tmp" / "escaped.ne"));
        EXPECT_FALSE(fs::exists(root / "escaped.ne"));
        EXPECT_FALSE(fs::exists(folders.workRoot / "escaped.ne"));
    }
}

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

    items.assign(1, ScriptMarketItem{});
    EXPECT_FALSE(LoadScriptMarketFeed(server.WideUrl("/missing.json"), items, error));
    EXPECT_EQ(Narrow(error), "HTTP 404 returned for " + server.Url("/missing.json") + ".");
    EXPECT_EQ(items.size(), 1u);  // a failure leaves the list alone

    server.Set("/big.json", 200, std::string(MaxScriptMarketFeedBytes + 1, ' '));
    EXPECT_FALSE(LoadScriptMarketFeed(server.WideUrl("/big.json"), items, error));
    EXPECT_EQ(Narrow(error), "The reply is larger than " + std::to_string(MaxScriptMarketFeedBytes) + " bytes.");
}

TEST(MarketDownload, OnlyHttpAddressesAreFetched) {
    std::string bytes;
    std::u16string error;
    EXPECT_FALSE(DownloadUrlToMemory(u"file:///etc/passwd", bytes, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(bytes.empty());
}

}  // namespace

/*
 * Tests the host's device services. It covers reading battery and network state from a sysfs-like
 * folder tree, turning that state into script DICTs, parsing locale and kernel-release strings,
 * and answering the page, safe-area and device queries through Dispatch. The FakeSysfs fixture
 * gives each test a fresh temporary folder, which the test fills with Entry before calling the
 * readers. The pure conversion functions are checked with tables of cases, one expected answer per
 * input. The query test compares its results against ComputePageRect, so it holds on any screen
 * size.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "gui/coordinates.h"
#include "gui/device_services.h"
#include "gui_services_support.h"

namespace {

namespace fs = std::filesystem;

// A throw-away sysfs-like tree: folder per entry, one file per attribute.
class FakeSysfs : public ::testing::Test {
protected:
    // The folder name joins the run's random seed and the test's name, so different tests and
    // different runs never share a tree. Any leftover folder from an interrupted run is removed
    // before a new one is created.
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("nerl_sysfs_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    // Deletes the whole tree, so no files outlive the test.
    void TearDown() override { fs::remove_all(root); }
    // Creates one folder per device and writes each attribute as its own file, with a trailing
    // newline as sysfs files have.
    void Entry(const std::string& name, const std::map<std::string, std::string>& files) {
        fs::create_directories(root / name);
        // Each ofstream is a temporary that closes at the end of the statement, so the file is
        // complete before any reader opens it.
        for (const auto& [file, text] : files) std::ofstream(root / name / file) << text << "\n";
    }
    fs::path root;
};

// An empty tree reports no battery. The mains entry is not a battery and must be skipped. Of the
// two batteries, the answer follows BAT0 (40, charging), not BAT1 (90, discharging).
TEST_F(FakeSysfs, BatteryStatesFollowTheFirstBattery) {
    EXPECT_FALSE(ReadBatteryStatus(root).hasBattery);
    Entry("AC", {{"type", "Mains"}, {"online", "1"}});
    Entry("BAT0", {{"type", "Battery"}, {"capacity", "40"}, {"status", "Charging"}});
    Entry("BAT1", {{"type", "Battery"}, {"capacity", "90"}, {"status", "Discharging"}});
    const BatteryStatus status = ReadBatteryStatus(root);
    EXPECT_TRUE(status.hasBattery);
    EXPECT_EQ(status.percent, 40);
    EXPECT_TRUE(status.charging);
}

// The "lo" entry must not count even though its carrier reads 1, and eth0 does not count while its
// operstate is down, so neither flag is set.
TEST_F(FakeSysfs, NetworkSkipsLoopbackAndDownLinks) {
    Entry("lo", {{"type", "772"}, {"operstate", "unknown"}, {"carrier", "1"}});
    Entry("eth0", {{"type", "1"}, {"operstate", "down"}});
    NetworkFlags flags = ReadNetworkFlags(root);
    EXPECT_FALSE(flags.online);
    EXPECT_FALSE(flags.lan);

    // One link that is up is enough for online and lan. It is not a modem, because it has no
    // uevent file marking it as one.
    Entry("wlan0", {{"type", "1"}, {"operstate", "up"}});
    flags = ReadNetworkFlags(root);
    EXPECT_TRUE(flags.online);
    EXPECT_TRUE(flags.lan);
    EXPECT_FALSE(flags.modem);

    // A DEVTYPE=wwan line in uevent is what marks a link as a modem.
    Entry("wwan0", {{"type", "1"}, {"operstate", "up"}, {"uevent", "DEVTYPE=wwan"}});
    EXPECT_TRUE(ReadNetworkFlags(root).modem);
}

// Reading the table: a percentage of 255 gives level -1, fraction -1.0 and state unknown, even
// when a battery is present. 100 while not charging reads as full, 40 while charging as charging,
// and 40 while not charging as unplugged. The fraction is the level divided by 100 (40 gives 0.4)
// and must be a Float, even when the result is a whole number.
TEST(DeviceServices, BatteryAnswers) {
    struct Case {
        BatteryStatus status;
        int64_t level;
        double fraction;
        const char* state;
        int64_t charging;
    };
    const Case cases[] = {
        {{255, false, false}, -1, -1.0, "unknown", 0}, {{100, false, true}, 100, 1.0, "full", 0},
        {{40, true, true}, 40, 0.4, "charging", 1},    {{40, false, true}, 40, 0.4, "unplugged", 0},
        {{255, false, true}, -1, -1.0, "unknown", 0},
    };
    for (const Case& c : cases) {
        const Value info = BatteryInfoValue(c.status);
        EXPECT_EQ(Key(info, "level").integer(), c.level);
        EXPECT_EQ(Key(info, "fraction").type, ValueType::Float);
        EXPECT_DOUBLE_EQ(Key(info, "fraction").real(), c.fraction);
        EXPECT_EQ(Key(info, "state").text(), c.state);
        EXPECT_EQ(Key(info, "charging").integer(), c.charging);
    }
}

// Reading the table: with the second flag set the interface is cellular, even if the third flag is
// also set. With only the third set it is wired, and with neither it is other. When offline it is
// unknown. Across all four cases, expensive stays 0 and ready stays 1.
TEST(DeviceServices, NetworkAnswers) {
    struct Case {
        NetworkFlags flags;
        const char* status;
        int64_t online;
        const char* link;
    };
    const Case cases[] = {
        {{true, false, true}, "online", 1, "wired"},
        {{false, false, false}, "offline", 0, "unknown"},
        {{true, true, true}, "online", 1, "cellular"},
        {{true, false, false}, "online", 1, "other"},
    };
    for (const Case& c : cases) {
        const Value info = NetworkInfoValue(c.flags);
        EXPECT_EQ(Key(info, "status").text(), c.status);
        EXPECT_EQ(Key(info, "online").integer(), c.online);
        EXPECT_EQ(Key(info, "interface").text(), c.link);
        EXPECT_EQ(Key(info, "expensive").integer(), 0);
        EXPECT_EQ(Key(info, "ready").integer(), 1);
    }
}

// A non-empty first argument wins; a null or empty one falls back to the second. The codeset and
// any @modifier are dropped and the underscore becomes a hyphen, so "de_DE@euro" gives "de-DE". C
// and POSIX give "" without falling back, and so does nothing at all. The release keeps only its
// leading dotted number: "6.1.0-13-amd64" gives "6.1.0", and "generic" gives "".
TEST(DeviceServices, LocaleAndVersionTexts) {
    EXPECT_EQ(LocaleNameFromEnvironment(nullptr, "en_US.UTF-8"), "en-US");
    EXPECT_EQ(LocaleNameFromEnvironment("de_DE@euro", "en_US.UTF-8"), "de-DE");
    EXPECT_EQ(LocaleNameFromEnvironment("", "fr_FR"), "fr-FR");
    EXPECT_EQ(LocaleNameFromEnvironment("C.UTF-8", "en_US"), "");
    EXPECT_EQ(LocaleNameFromEnvironment("POSIX", nullptr), "");
    EXPECT_EQ(LocaleNameFromEnvironment(nullptr, nullptr), "");
    EXPECT_EQ(VersionFromRelease("6.1.0-13-amd64"), "6.1.0");
    EXPECT_EQ(VersionFromRelease("5.15"), "5.15");
    EXPECT_EQ(VersionFromRelease("generic"), "");
}

TEST(DeviceServices, QueriesDescribeThePage) {
    // Sets up the application before anything asks it for the page's size.
    ServicesTestApplication();
    // The expected numbers come from the same computation, so the test does not depend on the
    // machine's screen.
    const WindowRect page = ComputePageRect();
    const Value rect = Dispatch(Request({{"type", Value("GetPageRect")}}));
    ASSERT_EQ(rect.type, ValueType::Array);
    ASSERT_EQ(rect.array()->elements.size(), 4u);
    EXPECT_EQ(rect.array()->elements[0].integer(), 0);
    EXPECT_EQ(rect.array()->elements[1].integer(), 0);
    EXPECT_EQ(rect.array()->elements[2].integer(), page.Width());
    EXPECT_EQ(rect.array()->elements[3].integer(), page.Height());

    const Value area = Dispatch(Request({{"type", Value("GetSafeArea")}}));
    // The safe area has no insets on any side; it is the whole page.
    for (const char* side : {"left", "top", "right", "bottom"}) EXPECT_EQ(Key(area, side).integer(), 0) << side;
    EXPECT_EQ(Key(area, "width").integer(), page.Width());
    EXPECT_EQ(Key(area, "height").integer(), page.Height());

    const Value info = Dispatch(Request({{"type", Value("GetDeviceInfo")}}));
    EXPECT_EQ(Key(info, "model").text(), "Linux PC");
    EXPECT_EQ(Key(info, "systemName").text(), "Linux");
    EXPECT_EQ(Key(info, "screenWidth").integer(), page.Width());
    EXPECT_EQ(Key(info, "screenHeight").integer(), page.Height());
    // Only a page strictly narrower than it is tall counts as portrait, so a square page reads as
    // landscape.
    EXPECT_EQ(Key(info, "orientation").text(), page.Width() < page.Height() ? "portrait" : "landscape");
    EXPECT_EQ(Key(info, "language").text(), Key(info, "locale").text());
    EXPECT_EQ(Key(info, "scale").type, ValueType::Float);
    EXPECT_EQ(Key(info, "isPhone").integer(), 1);
    EXPECT_EQ(Key(info, "isPad").integer(), 0);
    EXPECT_EQ(Key(info, "appVersion").text(), "");
    // The answer has exactly 15 keys, so adding or removing one means changing this count.
    EXPECT_EQ(info.dict()->pairs.size(), 15u);

    // Network and battery state depend on the machine running the test, so only the answer's type
    // is checked here.
    for (const char* query : {"GetNetworkInfo", "GetBatteryInfo"}) {
        EXPECT_EQ(Dispatch(Request({{"type", Value(query)}})).type, ValueType::Dict) << query;
    }
}

}  // namespace

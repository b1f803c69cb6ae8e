/*
 * Reads device facts from sysfs, the environment, uname, gethostname and Qt's time zone, and turns
 * them into DICT answers for script queries. The readers are kept apart from the value builders,
 * so the builders can be fed fixed state. The Build functions join the two on the live system. The
 * page from ComputePageRect gives the reported screen size, orientation and safe area. The
 * registered operations ignore their request and answer from the current system alone.
 */
#include "gui/device_services.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <QByteArray>
#include <QTimeZone>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

#include "gui/coordinates.h"
#include "gui/gui_dispatch.h"
#include "interpreter/make_value.h"

namespace fs = std::filesystem;

namespace {

// insert_or_assign replaces a value already under the key, so setting a key twice keeps the last
// value.
void SetKey(Value& dict, const char* key, Value value) {
    dict.dict()->pairs.insert_or_assign(Value(key), std::move(value));
}

// The first line of a small sysfs file, or "" when it cannot be read.
std::string ReadFirstLine(const fs::path& file) {
    // A missing or unreadable file leaves the stream failed; getline then reads nothing and the
    // result stays empty.
    std::ifstream stream(file);
    std::string line;
    std::getline(stream, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// The entries of a folder in name order, so that "the first battery" is stable.
std::vector<fs::path> SortedEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    // An error opening or advancing the iterator ends the loop with what was gathered, so a
    // missing folder gives an empty list instead of throwing.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(it->path());
    }
    // Directory order is unspecified; sorting by path puts, for example, BAT0 before BAT1.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// ARPHRD numbers of /sys/class/net/<name>/type.
constexpr int LoopbackLinkType = 772;
constexpr int EthernetLinkType = 1;
constexpr int PppLinkType = 512;

// Only a strictly taller page is portrait, so a square page counts as landscape.
std::string PageOrientation(int width, int height) { return width < height ? "portrait" : "landscape"; }

std::string ComputerName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name) != 0) return {};
    // A truncated name may fill the buffer without a terminator, so the last byte is forced to
    // zero.
    name[HOST_NAME_MAX] = '\0';
    return name;
}

std::string OsVersionString() {
    utsname info{};
    if (uname(&info) != 0) return {};
    // Only the leading numbers are kept: "6.5.0-14-generic" gives "6.5.0".
    return VersionFromRelease(info.release);
}

std::string TimeZoneName() {
    const QByteArray id = QTimeZone::systemTimeZoneId();
    // An empty id, or one Qt cannot build a valid zone from, gives "".
    if (id.isEmpty() || !QTimeZone(id).isValid()) return {};
    return id.toStdString();
}

}  // namespace

// Links are visited in name order, and the flags only ever turn on, so one up link of a kind is
// enough. A link is skipped when its type reads as loopback or its name is "lo". An unreadable
// type becomes 0 through atoi.
NetworkFlags ReadNetworkFlags(const fs::path& netRoot) {
    NetworkFlags flags;
    for (const fs::path& link : SortedEntries(netRoot)) {
        const int type = std::atoi(ReadFirstLine(link / "type").c_str());
        if (type == LoopbackLinkType || link.filename() == "lo") continue;
        const std::string state = ReadFirstLine(link / "operstate");
        // Tunnels and some drivers report "unknown" while carrying traffic.
        const bool up = state == "up" || (state == "unknown" && ReadFirstLine(link / "carrier") == "1");
        if (!up) continue;
        flags.online = true;
        // The whole uevent file is scanned for a DEVTYPE=wwan line; a missing file yields no
        // lines.
        std::ifstream uevent(link / "uevent");
        bool wwan = false;
        for (std::string line; std::getline(uevent, line);) {
            if (line == "DEVTYPE=wwan") wwan = true;
        }
        // WWAN or PPP is checked first, so a WWAN device counts as a modem even with an Ethernet
        // type. Other Ethernet-type links count as LAN, and any other type only sets online.
        if (wwan || type == PppLinkType) {
            flags.modem = true;
        } else if (type == EthernetLinkType) {
            flags.lan = true;
        }
    }
    return flags;
}

// Only the first entry in name order whose type is Battery and whose present file is not "0" is
// used; a missing present file counts as present. The capacity is kept only when it starts with a
// number from 0 to 100: "87" gives 87, while "abc" or "150" leave 255.
BatteryStatus ReadBatteryStatus(const fs::path& powerRoot) {
    BatteryStatus status;
    for (const fs::path& supply : SortedEntries(powerRoot)) {
        if (ReadFirstLine(supply / "type") != "Battery") continue;
        if (ReadFirstLine(supply / "present") == "0") continue;
        status.hasBattery = true;
        const std::string capacity = ReadFirstLine(supply / "capacity");
        if (!capacity.empty()) {
            char* end = nullptr;
            const long percent = std::strtol(capacity.c_str(), &end, 10);
            if (end != capacity.c_str() && percent >= 0 && percent <= 100) status.percent = static_cast<int>(percent);
        }
        // Any status but exactly "Charging", such as "Full" or "Discharging", reads as not
        // charging.
        status.charging = ReadFirstLine(supply / "status") == "Charging";
        break;
    }
    return status;
}

// LC_ALL is used only when set and non-empty, otherwise LANG, and "" when that is null. Everything
// from the first '.' or '@' is cut. So "en_US.UTF-8" becomes "en_US" and then "en-US", while
// "C.UTF-8" becomes "C" and gives "".
std::string LocaleNameFromEnvironment(const char* lcAll, const char* lang) {
    std::string name = lcAll && *lcAll ? lcAll : (lang ? lang : "");
    name = name.substr(0, name.find_first_of(".@"));
    if (name == "C" || name == "POSIX") return {};
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

// Takes up to three runs of digits joined by dots. It stops at an empty run or at one not followed
// by a dot. "5.15" gives "5.15", "4..2" gives "4", and a text not starting with a digit gives "".
std::string VersionFromRelease(const std::string& release) {
    std::string version;
    size_t position = 0;
    for (int part = 0; part < 3; ++part) {
        const size_t start = position;
        while (position < release.size() && release[position] >= '0' && release[position] <= '9') ++position;
        if (position == start) break;
        if (!version.empty()) version += '.';
        version.append(release, start, position - start);
        if (position >= release.size() || release[position] != '.') break;
        ++position;
    }
    return version;
}

// A modem link gives "cellular" even when a LAN link is also up. An online system with neither
// gives "other", and an offline one "unknown". "expensive" is always 0 and "ready" always 1.
Value NetworkInfoValue(const NetworkFlags& flags) {
    Value info = MakeDictValue();
    SetKey(info, "status", Value(flags.online ? "online" : "offline"));
    SetKey(info, "online", Value(flags.online ? 1 : 0));
    SetKey(info, "expensive", Value(0));
    const char* link = flags.modem ? "cellular" : flags.lan ? "wired" : flags.online ? "other" : "unknown";
    SetKey(info, "interface", Value(link));
    SetKey(info, "ready", Value(1));
    return info;
}

// The 255 marker is reported as level -1 and fraction -1.0, while 87 gives level 87 and fraction
// 0.87. Charging is checked before full, so a charging battery at 100 reads "charging" and a
// non-charging one reads "full". No battery or an unknown level reads "unknown"; anything else is
// "unplugged".
Value BatteryInfoValue(const BatteryStatus& status) {
    const bool known = status.percent != 255;
    const int level = known ? status.percent : -1;
    Value info = MakeDictValue();
    SetKey(info, "level", Value(level));
    SetKey(info, "fraction", MakeFloatValue(known ? level / 100.0 : -1.0));
    std::string state = "unplugged";
    if (status.charging) {
        state = "charging";
    } else if (status.percent == 100) {
        state = "full";
    } else if (!status.hasBattery || !known) {
        state = "unknown";
    }
    SetKey(info, "state", Value(state));
    SetKey(info, "charging", Value(status.charging ? 1 : 0));
    return info;
}

// All four insets are 0, so the safe area is the whole page.
Value SafeAreaValue(int pageWidth, int pageHeight) {
    Value area = MakeDictValue();
    SetKey(area, "left", Value(0));
    SetKey(area, "top", Value(0));
    SetKey(area, "right", Value(0));
    SetKey(area, "bottom", Value(0));
    SetKey(area, "width", Value(pageWidth));
    SetKey(area, "height", Value(pageHeight));
    return area;
}

// The page is computed once, so orientation and the reported screen size come from the same
// rectangle; language and locale carry the same name.
Value BuildDeviceInfo() {
    const WindowRect page = ComputePageRect();
    const std::string locale = LocaleNameFromEnvironment(std::getenv("LC_ALL"), std::getenv("LANG"));
    Value info = MakeDictValue();
    SetKey(info, "name", Value(ComputerName()));
    SetKey(info, "model", Value("Linux PC"));
    SetKey(info, "systemName", Value("Linux"));
    SetKey(info, "systemVersion", Value(OsVersionString()));
    SetKey(info, "orientation", Value(PageOrientation(page.Width(), page.Height())));
    SetKey(info, "language", Value(locale));
    SetKey(info, "locale", Value(locale));
    SetKey(info, "timezone", Value(TimeZoneName()));
    SetKey(info, "screenWidth", Value(page.Width()));
    SetKey(info, "screenHeight", Value(page.Height()));
    SetKey(info, "scale", MakeFloatValue(1.0));
    SetKey(info, "isPhone", Value(1));
    SetKey(info, "isPad", Value(0));
    SetKey(info, "appVersion", Value(""));
    SetKey(info, "buildNumber", Value(""));
    return info;
}

Value BuildSafeArea() {
    const WindowRect page = ComputePageRect();
    return SafeAreaValue(page.Width(), page.Height());
}

Value BuildNetworkInfo() { return NetworkInfoValue(ReadNetworkFlags()); }

Value BuildBatteryInfo() { return BatteryInfoValue(ReadBatteryStatus()); }

namespace {

Value GetDeviceInfo(Value&) { return BuildDeviceInfo(); }
Value GetSafeArea(Value&) { return BuildSafeArea(); }
Value GetNetworkInfo(Value&) { return BuildNetworkInfo(); }
Value GetBatteryInfo(Value&) { return BuildBatteryInfo(); }

// The page at the origin: [0, 0, width, height].
Value GetPageRect(Value&) {
    const WindowRect page = ComputePageRect();
    // RectToValueArray measures from the reference's bottom-left corner, and the page measured
    // against itself starts exactly there.
    return RectToValueArray(page, page);
}

}  // namespace

void RegisterDeviceOperations(GuiOperationTable& table) {
    table.Add("GetDeviceInfo", GetDeviceInfo);
    table.Add("GetSafeArea", GetSafeArea);
    table.Add("GetNetworkInfo", GetNetworkInfo);
    table.Add("GetBatteryInfo", GetBatteryInfo);
    table.Add("GetPageRect", GetPageRect);
}

#pragma once
// What the desktop host tells scripts about the device: it describes itself
// as a phone whose screen is the page, with the computer's own name, system
// version, locale, time zone, network and battery state. Every query builds a
// new DICT and never fails: what the system cannot say becomes "", -1 or
// "unknown".

#include <filesystem>
#include <string>

#include "interpreter/value.h"

// Network state as the queries see it: online, a modem-like link (PPP or
// WWAN) and a LAN link (Ethernet or Wi-Fi) among the interfaces that are up.
struct NetworkFlags {
    bool online = false;
    bool modem = false;
    bool lan = false;
};

// Battery state: `percent` 0-100, or 255 when unknown; `charging` while the
// battery charges; `hasBattery` false when the system has none.
struct BatteryStatus {
    int percent = 255;
    bool charging = false;
    bool hasBattery = false;
};

// Reads the interfaces under `netRoot` (normally /sys/class/net), loopback
// excluded.
NetworkFlags ReadNetworkFlags(const std::filesystem::path& netRoot = "/sys/class/net");

// Reads the first battery under `powerRoot` (normally /sys/class/power_supply).
BatteryStatus ReadBatteryStatus(const std::filesystem::path& powerRoot = "/sys/class/power_supply");

// The locale name in the "en-US" form from LC_ALL, else LANG; "" for the
// C/POSIX locale or when neither is set.
std::string LocaleNameFromEnvironment(const char* lcAll, const char* lang);

// The leading "major.minor.patch" numbers of a kernel release text.
std::string VersionFromRelease(const std::string& release);

// The answers of the queries, from the given state and page size.
Value NetworkInfoValue(const NetworkFlags& flags);
Value BatteryInfoValue(const BatteryStatus& status);
Value SafeAreaValue(int pageWidth, int pageHeight);

// The queries on the current system.
Value BuildDeviceInfo();
Value BuildSafeArea();
Value BuildNetworkInfo();
Value BuildBatteryInfo();

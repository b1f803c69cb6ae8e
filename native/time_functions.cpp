// Time functions: a steady millisecond clock, the local calendar time, the
// scripts' random numbers and a pause that a Stop cuts short.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "interpreter/make_value.h"
#include "interpreter/run_control.h"
#include "interpreter/script_random.h"
#include "interpreter/value.h"
#include "native/native_functions.h"

namespace {

const auto ProcessStart = std::chrono::steady_clock::now();

// A sleeping script wakes this often to see whether the run was stopped.
constexpr auto StopPollInterval = std::chrono::milliseconds(20);

// "number" arguments use the low 32 bits of the integer field as a signed value.
int32_t NumberArgument(const Value& value) { return static_cast<int32_t>(static_cast<uint32_t>(value.integer())); }

// The 24-character form Www Mmm dd hh:mm:ss yyyy with English names, made by
// hand so that no locale can change it.
std::string TimeText(const std::tm& local) {
    static const char* const Weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d", Weekdays[local.tm_wday % 7],
                  Months[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_year + 1900);
    return text;
}

void SetEntry(Value& dict, const char* key, Value value) {
    dict.dict()->pairs.insert_or_assign(Value(key), std::move(value));
}

}  // namespace

bool NativeTimeClock(std::vector<Value>&, Value& result, const std::string&) {
    const auto elapsed = std::chrono::steady_clock::now() - ProcessStart;
    result = MakeIntValue(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    return true;
}

bool NativeTimeNow(std::vector<Value>&, Value& result, const std::string&) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);

    Value dict = MakeDictValue();
    SetEntry(dict, "time", MakeIntValue(static_cast<int64_t>(now)));
    SetEntry(dict, "time_str", MakeStringValue(TimeText(local)));
    SetEntry(dict, "year", MakeIntValue(local.tm_year + 1900));
    SetEntry(dict, "mon", MakeIntValue(local.tm_mon + 1));
    SetEntry(dict, "day", MakeIntValue(local.tm_mday));
    SetEntry(dict, "hour", MakeIntValue(local.tm_hour));
    SetEntry(dict, "min", MakeIntValue(local.tm_min));
    SetEntry(dict, "sec", MakeIntValue(local.tm_sec));
    result = std::move(dict);
    return true;
}

bool NativeTimeRand(std::vector<Value>&, Value& result, const std::string&) {
    result = MakeIntValue(NextScriptRandom());
    return true;
}

bool NativeTimeSleep(std::vector<Value>& arguments, Value&, const std::string&) {
    const int32_t milliseconds = NumberArgument(arguments[1]);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0);
    WaitOutsideInterpreter outside;
    while (!StopRequested()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now, StopPollInterval));
    }
    return true;
}

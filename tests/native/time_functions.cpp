/*
 * Tests time_now, time_clock, time_rand and time_sleep through the dispatcher. The dict from
 * time_now is checked against localtime_r and strftime applied to its own "time" entry, so the
 * test holds even if the second turns during the call. time_rand is checked for its range and for
 * repeating the same sequence after SeedScriptRandom with the same seed. time_sleep is checked for
 * giving NULL and for ending early once StopFlag is set.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "interpreter/host_hooks.h"
#include "interpreter/make_value.h"
#include "interpreter/script_random.h"
#include "interpreter/value.h"
#include "native/native_dispatch.h"

namespace {

Value Call(std::vector<Value> arguments) {
    Value result = MakeNullValue();
    DispatchNativeFunction(arguments, result, "");
    return result;
}

// Looks up a key by STRING value. A missing key gives UndefinedValue instead of failing, so the
// type check that follows reports it.
const Value& Entry(const Value& dict, const char* key) {
    const auto found = dict.dict()->pairs.find(MakeStringValue(key));
    return found == dict.dict()->pairs.end() ? UndefinedValue : found->second;
}

TEST(TimeFunctions, NowHasItsEightKeysFromOneInstant) {
    const std::time_t before = std::time(nullptr);
    const Value now = Call({MakeStringValue("time_now")});
    ASSERT_EQ(now.type, ValueType::Dict);
    ASSERT_EQ(now.dict()->pairs.size(), 8u);

    const char* const integerKeys[] = {"time", "year", "mon", "day", "hour", "min", "sec"};
    for (const char* key : integerKeys) EXPECT_EQ(Entry(now, key).type, ValueType::Int) << key;
    // before is taken ahead of the call, so the reported instant cannot be earlier.
    EXPECT_GE(Entry(now, "time").integer(), before);

    // The fields are rebuilt from the dict's own time rather than from before, which keeps the
    // comparisons right even if the clock ticked during the call.
    const std::time_t instant = static_cast<std::time_t>(Entry(now, "time").integer());
    std::tm local{};
    localtime_r(&instant, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1.
    EXPECT_EQ(Entry(now, "year").integer(), local.tm_year + 1900);
    EXPECT_EQ(Entry(now, "mon").integer(), local.tm_mon + 1);
    EXPECT_EQ(Entry(now, "day").integer(), local.tm_mday);
    EXPECT_EQ(Entry(now, "hour").integer(), local.tm_hour);
    EXPECT_EQ(Entry(now, "min").integer(), local.tm_min);
    EXPECT_EQ(Entry(now, "sec").integer(), local.tm_sec);

    // Www Mmm dd hh:mm:ss yyyy: asctime's form with the day zero-padded.
    const Value& text = Entry(now, "time_str");
    ASSERT_EQ(text.type, ValueType::String);
    // The three-letter day and month, the two-digit fields and the four-digit year with their
    // separators add up to 24 characters, with no trailing newline.
    ASSERT_EQ(text.text().size(), 24u);
    char expected[32];
    std::strftime(expected, sizeof expected, "%a %b %d %H:%M:%S %Y", &local);
    EXPECT_EQ(text.text(), expected);
    EXPECT_EQ(text.text().find('\n'), std::string::npos);
}

TEST(TimeFunctions, ClockAndRandomNumbers) {
    const Value first = Call({MakeStringValue("time_clock")});
    ASSERT_EQ(first.type, ValueType::Int);
    EXPECT_GE(first.integer(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Read again 5 ms later, the clock must be strictly larger.
    EXPECT_GT(Call({MakeStringValue("time_clock")}).integer(), first.integer());

    SeedScriptRandom(42);
    std::vector<int64_t> sequence;
    for (int i = 0; i < 200; ++i) {
        const Value number = Call({MakeStringValue("time_rand")});
        ASSERT_EQ(number.type, ValueType::Int);
        EXPECT_GE(number.integer(), 0);
        // Every number must fall in 0 to 32767 inclusive.
        EXPECT_LE(number.integer(), 32767);
        sequence.push_back(number.integer());
    }
    // The scripts' generator: the same seed gives the same numbers.
    SeedScriptRandom(42);
    for (int64_t expected : sequence) EXPECT_EQ(Call({MakeStringValue("time_rand")}).integer(), expected);
}

TEST(TimeFunctions, SleepEndsEarlyOnStop) {
    // A negative duration returns NULL at once.
    EXPECT_EQ(Call({MakeStringValue("time_sleep"), MakeIntValue(-5)}).type, ValueType::Null);

    StopFlag = false;
    const auto start = std::chrono::steady_clock::now();
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        StopFlag = true;
    });
    // 600000 would take far longer than the 30 s bound, so StopFlag raised at 50 ms must cut the
    // sleep short.
    EXPECT_EQ(Call({MakeStringValue("time_sleep"), MakeIntValue(600000)}).type, ValueType::Null);
    stopper.join();
    StopFlag = false;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace

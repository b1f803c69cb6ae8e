#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "interpreter/lib.h"
#include "interpreter/script_random.h"

namespace {

std::vector<int> Draw(int count) {
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i) numbers.push_back(NextScriptRandom());
    return numbers;
}

TEST(ScriptRandom, SameSeedSameSequenceWithinRange) {
    SeedScriptRandom(12345);
    const std::vector<int> first = Draw(1000);
    SeedScriptRandom(12345);
    EXPECT_EQ(Draw(1000), first);
    for (int number : first) {
        EXPECT_GE(number, 0);
        EXPECT_LE(number, 32767);
    }
    EXPECT_NE(first[0], first[1]);
}

TEST(ScriptRandom, EachThreadHasItsOwnSequence) {
    SeedScriptRandom(7);
    const std::vector<int> expected = Draw(5);
    SeedScriptRandom(7);
    std::thread other([] {
        SeedScriptRandom(99);
        Draw(50);
    });
    other.join();
    EXPECT_EQ(Draw(5), expected);
}

// Callbacks build one interpreter after another on the UI thread: a later one
// must not start the thread's sequence over from the same clock second.
TEST(ScriptRandom, ALaterInterpreterOnAThreadCarriesTheSequenceOn) {
    std::vector<int> first, second;
    std::thread thread([&] {
        Lib_String firstLibrary;
        first = Draw(3);
        Lib_String secondLibrary;
        second = Draw(3);
    });
    thread.join();
    EXPECT_NE(first, second);
}

// Two threads seeded in the same second draw different numbers.
TEST(ScriptRandom, ThreadsSeededTogetherDrawApart) {
    std::vector<int> first, second;
    std::thread one([&] {
        SeedScriptRandomFromClock();
        first = Draw(3);
    });
    std::thread two([&] {
        SeedScriptRandomFromClock();
        second = Draw(3);
    });
    one.join();
    two.join();
    EXPECT_NE(first, second);
}

}  // namespace

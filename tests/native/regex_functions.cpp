#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "interpreter/host_hooks.h"
#include "interpreter/make_value.h"
#include "interpreter/value.h"
#include "native/native_dispatch.h"
#include "platform/sanitizers.h"

namespace {

#if defined(NERL_THREAD_SANITIZER)
// ThreadSanitizer follows at most 64K nested calls: matches or patterns that
// would recurse deeper are refused with error_stack there.
constexpr bool kDeepRecursion = false;
#else
constexpr bool kDeepRecursion = true;
#endif

// Under ThreadSanitizer, a deep call must throw error_stack; elsewhere it
// must succeed.
bool DeepCallRuns(const std::vector<Value>& arguments) {
    if (kDeepRecursion) return true;
    try {
        std::vector<Value> copy = arguments;
        Value result;
        DispatchNativeFunction(copy, result, "");
        ADD_FAILURE() << "no error_stack";
    } catch (const std::regex_error& error) {
        EXPECT_EQ(error.code(), std::regex_constants::error_stack);
    }
    return false;
}

Value Str(const std::string& text) { return MakeStringValue(text); }

Value Call(std::vector<Value> arguments) {
    Value result = MakeNullValue();
    DispatchNativeFunction(arguments, result, "");
    return result;
}

// An ARRAY of STRINGs as its texts, NULL as "null", anything else as "?".
std::string Show(const Value& value) {
    if (value.type == ValueType::Null) return "null";
    if (value.type == ValueType::String) return "\"" + value.text() + "\"";
    if (value.type != ValueType::Array) return "?";
    std::string shown = "[";
    for (const Value& element : value.array()->elements) {
        if (shown.size() > 1) shown += ", ";
        shown += element.type == ValueType::String ? "\"" + element.text() + "\"" : "?";
    }
    return shown + "]";
}

struct RegexCase {
    std::vector<std::string> arguments;  // the name first
    std::string expected;                // as Show writes the result
};

void ExpectCases(const std::vector<RegexCase>& cases) {
    for (const RegexCase& c : cases) {
        std::vector<Value> arguments;
        for (const std::string& argument : c.arguments) arguments.push_back(Str(argument));
        std::string call;
        for (const std::string& argument : c.arguments) call += "[" + argument + "]";
        EXPECT_EQ(Show(Call(arguments)), c.expected) << call;
    }
}

TEST(RegexFunctions, MatchSearchAndSearchAll) {
    ExpectCases({
        {{"regex_match", "ab12", "([a-z]+)([0-9]+)"}, R"(["ab12", "ab", "12"])"},
        {{"regex_match", "ab12", "[a-z]+"}, "null"},
        {{"regex_match", "b", "(a)|(b)"}, R"(["b", "", "b"])"},
        {{"regex_match", "", "a*"}, R"([""])"},
        {{"regex_search", "x-42-y", "[0-9]+"}, R"(["42"])"},
        {{"regex_search", "x-42-y", "([0-9])([0-9])"}, R"(["42"])"},
        {{"regex_search", "xyz", "[0-9]+"}, "null"},
        {{"regex_search", "a|b", "a|b"}, R"(["a"])"},
        {{"regex_searchall", "x1y22z333", "[0-9]+"}, R"(["1", "22", "333"])"},
        {{"regex_searchall", "baa", "a*"}, R"(["", "aa", ""])"},
        {{"regex_searchall", "aaa", "^a"}, R"(["a", "a", "a"])"},
        {{"regex_searchall", "ab cd", "\\b\\w"}, R"(["a", "b", "c", "d"])"},
        {{"regex_searchall", "", "x*"}, R"([""])"},
        {{"regex_searchall", "xyz", "[0-9]"}, "null"},
    });
}

TEST(RegexFunctions, ReplaceFollowsTheEcmaScriptFormatRules) {
    ExpectCases({
        {{"regex_replace", "2024-05", "(\\d+)-(\\d+)", "$2/$1"}, "\"05/2024\""},
        {{"regex_replace", "a1b22", "\\d+", "<$&>"}, "\"a<1>b<22>\""},
        {{"regex_replace", "abc", "b", "[$`|$']"}, "\"a[a|c]c\""},
        {{"regex_replace", "abc", "b", "$$"}, "\"a$c\""},
        {{"regex_replace", "abc", "x", "y"}, "\"abc\""},
        {{"regex_replace", "ab", "", "-"}, "\"-a-b-\""},
        {{"regex_replace", "abcdefghijkl", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "$11$1"}, "\"kal\""},
    });
}

TEST(RegexFunctions, FlagsChooseTheGrammarAndOptionsByName) {
    ExpectCases({
        {{"regex_match", "ABC", "abc", "icase"}, R"(["ABC"])"},
        {{"regex_match", "ABC", "abc", ""}, "null"},
        {{"regex_match", "Ab", "\\(a\\)b", "basic|icase"}, R"(["Ab", "A"])"},
        {{"regex_match", "Ab", "\\(a\\)b", "icase|basic"}, R"(["Ab", "A"])"},
        {{"regex_match", "aa", "a\\{2\\}", "basic"}, R"(["aa"])"},
        {{"regex_match", "a{2}", "a\\{2\\}"}, R"(["a{2}"])"},
        {{"regex_match", "ab", "(a)(b)", "nosubs"}, R"(["ab"])"},
        {{"regex_match", "ab", "(a)+b", "extended"}, R"(["ab", "a"])"},
        // Unknown names: first in place means ECMAScript, later ones are ignored.
        {{"regex_match", "ABC", "abc", "nothing|icase"}, R"(["ABC"])"},
        {{"regex_match", "ABC", "abc", "icase|bogus"}, R"(["ABC"])"},
        {{"regex_match", "ABC", "abc", "ICASE"}, "null"},
        {{"regex_match", "ABC", "abc", "icase "}, "null"},
        // Arguments beyond the flags are ignored.
        {{"regex_search", "ABC", "b", "icase", "extra"}, R"(["B"])"},
    });
}

TEST(RegexFunctions, TooFewArgumentsOrUnknownNamesGiveNull) {
    const std::vector<std::vector<Value>> calls = {
        {Str("regex_match"), Str("a")},
        {Str("regex_search")},
        {Str("regex_replace"), Str("a"), Str("a")},
        {Str("regex_nothing"), Str("a"), Str("a")},
        {Str("regex_"), Str("a"), Str("a")},
    };
    for (std::vector<Value> call : calls) {
        Value result = MakeNullValue();
        EXPECT_FALSE(DispatchNativeFunction(call, result, "")) << call[0].text();
        EXPECT_EQ(result.type, ValueType::Null) << call[0].text();
    }
}

TEST(RegexFunctions, AnInvalidPatternThrowsTheLibrarysError) {
    for (const char* pattern : {"(", "[a", "a{2", "*"}) {
        EXPECT_THROW(Call({Str("regex_search"), Str("abc"), Str(pattern)}), std::regex_error) << pattern;
    }
    try {
        Call({Str("regex_match"), Str("abc"), Str("(")});
        FAIL() << "no exception";
    } catch (const std::regex_error& error) {
        EXPECT_EQ(error.code(), std::regex_constants::error_paren);
    }
}

// Compiled patterns are kept between calls; no call can tell. The same text
// under other flags is another pattern, an invalid one fails on every call,
// and a pattern pushed out of the cache by many others still matches.
TEST(RegexFunctions, KeptPatternsBehaveAsFreshCompiles) {
    for (int round = 0; round < 2; ++round) {
        ExpectCases({
            {{"regex_match", "ABC", "abc", "icase"}, R"(["ABC"])"},
            {{"regex_match", "ABC", "abc"}, "null"},
            {{"regex_match", "ABC", "abc", "icase|nosubs"}, R"(["ABC"])"},
            {{"regex_match", "a{2}", "a\\{2\\}"}, R"(["a{2}"])"},
            {{"regex_match", "aa", "a\\{2\\}", "basic"}, R"(["aa"])"},
        });
        EXPECT_THROW(Call({Str("regex_search"), Str("abc"), Str("(")}), std::regex_error) << round;
    }
    ExpectCases({{{"regex_search", "x-42-y", "[0-9]+"}, R"(["42"])"}});
    for (int i = 0; i < 200; ++i) {
        const std::string number = std::to_string(i);
        EXPECT_EQ(Show(Call({Str("regex_search"), Str("n" + number + "!"), Str(number + "!")})),
                  "[\"" + number + "!\"]");
    }
    ExpectCases({{{"regex_search", "x-42-y", "[0-9]+"}, R"(["42"])"}});
}

// Script threads match at once, sharing kept patterns and entering new ones.
TEST(RegexFunctions, ThreadsShareKeptPatterns) {
    constexpr int kThreads = 4;
    constexpr int kCalls = 300;
    std::vector<std::thread> threads;
    std::vector<int> wrong(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < kCalls; ++i) {
                const std::string own = "t" + std::to_string(t) + "n" + std::to_string(i % 90);
                if (Show(Call({Str("regex_search"), Str("x " + own + " y"), Str(own)})) != "[\"" + own + "\"]") {
                    ++wrong[t];
                }
                if (Show(Call({Str("regex_match"), Str("ab12"), Str("([a-z]+)([0-9]+)")})) !=
                    R"(["ab12", "ab", "12"])") {
                    ++wrong[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

// The library's matcher recurses for every byte a loop consumes; such
// matches over long texts move to a stack of their own instead of
// overflowing the calling one (here the test's main thread).
TEST(RegexFunctions, LongMatchesDoNotOverflowTheStack) {
    const std::string text(200000, 'a');
    if (!DeepCallRuns({Str("regex_match"), Str(text), Str("(a|b)*")})) return;
    const Value whole = Call({Str("regex_match"), Str(text), Str("(a|b)*")});
    ASSERT_EQ(whole.type, ValueType::Array);
    EXPECT_EQ(whole.array()->elements[0].text().size(), text.size());

    const Value found = Call({Str("regex_searchall"), Str("x" + text + "x" + text), Str("a+")});
    ASSERT_EQ(found.type, ValueType::Array);
    ASSERT_EQ(found.array()->elements.size(), 2u);
    EXPECT_EQ(found.array()->elements[1].text().size(), text.size());

    const Value replaced = Call({Str("regex_replace"), Str(text + "b"), Str(".*"), Str("<$&>")});
    EXPECT_EQ(replaced.text(), "<" + text + "b><>");
}

// Ordinary inputs of many megabytes, whose matches are short, match as the
// plain library matches them.
TEST(RegexFunctions, LargeTextsAndPatternsWithShortMatches) {
    std::string log;
    for (int line = 0; log.size() < (size_t{8} << 20); ++line) {
        log += "host" + std::to_string(line % 97) + " GET /page/" + std::to_string(line) + " took 12ms\n";
    }
    log += "on 2024-05-17 at noon\n";
    EXPECT_EQ(Show(Call({Str("regex_search"), Str(log), Str("[0-9]{4}-[0-9]{2}-[0-9]{2}")})), R"(["2024-05-17"])");

    std::string spaced;
    std::string expected;
    for (size_t unit = 0; unit < 2000000; ++unit) {  // 35 MB
        spaced += "word  and\tmore \n ";
        expected += "word_and_more_";
    }
    const Value replaced = Call({Str("regex_replace"), Str(spaced), Str("\\s+"), Str("_")});
    EXPECT_EQ(replaced.text(), expected);

    EXPECT_EQ(Show(Call({Str("regex_search"), Str(std::string(size_t{40} << 20, 'y') + "xxx"), Str("x+")})),
              R"(["xxx"])");

    std::string literal;
    while (literal.size() < 20000) literal += "literal text ";
    if (!DeepCallRuns({Str("regex_search"), Str(literal), Str(literal)})) return;
    const Value found = Call({Str("regex_search"), Str(log + literal + "!"), Str(literal + "!")});
    ASSERT_EQ(found.type, ValueType::Array);
    EXPECT_EQ(found.array()->elements[0].text(), literal + "!");
}

// A match deeper than the calling thread's stack goes on to a larger one;
// here from a thread with the default 8 MB stack.
TEST(RegexFunctions, DeepMatchesFromASmallStackGrowTheirStack) {
    if (!DeepCallRuns({Str("regex_match"), Str(std::string(300000, 'a')), Str("(?:a|b)*")})) return;
    Value whole;
    std::thread small([&] { whole = Call({Str("regex_match"), Str(std::string(300000, 'a')), Str("(?:a|b)*")}); });
    small.join();
    ASSERT_EQ(whole.type, ValueType::Array);
    EXPECT_EQ(whole.array()->elements[0].text().size(), 300000u);
}

// Matches that run short of the calling thread's share of stack go on to a
// stack sized for the rest of their text, and still match.
TEST(RegexFunctions, DeepMatchesWithinTheStackLimitStillMatch) {
    const std::string as(1300000, 'a');
    if (!DeepCallRuns({Str("regex_match"), Str(as), Str("a*")})) return;
    const std::string run(1000000, 'x');
    const std::string line(600000, 'w');
    struct DeepCase {
        std::vector<std::string> arguments;
        size_t length;  // of the first text answered
    };
    const std::vector<DeepCase> cases = {
        {{"regex_match", as, "a*"}, as.size()},
        {{"regex_match", as, "(a|b)+"}, as.size()},
        {{"regex_search", "y" + run + std::string(1000000, 'y'), "x+"}, run.size()},
        {{"regex_search", line + "\n" + line, "w.*"}, line.size()},
        {{"regex_searchall", line + " " + line, "[a-z]+"}, line.size()},
        {{"regex_replace", line + "\n", ".*", "<$&>"}, ("<" + line + "><>\n<>").size()},
    };
    for (const DeepCase& c : cases) {
        std::vector<Value> arguments;
        for (const std::string& argument : c.arguments) arguments.push_back(Str(argument));
        const Value result = Call(arguments);
        const std::string& first = result.type == ValueType::Array ? result.array()->elements[0].text() : result.text();
        EXPECT_EQ(first.size(), c.length) << c.arguments[0] << " " << c.arguments[2];
    }
}

size_t PeakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<size_t>(usage.ru_maxrss) * 1024;
}

// The matcher's stacks together hold at most 1 GiB (less on a small
// machine): a match that needs far more ends with the library's error_stack
// as soon as its first stack shows that, instead of taking the whole budget
// first, and the next match works again.
TEST(RegexFunctions, AMatchFarDeeperThanTheStackLimitThrowsErrorStackAtOnce) {
    const size_t length = size_t{16} << 20;
    const std::vector<std::vector<std::string>> cases = {
        {"regex_search", std::string(size_t{8} << 20, 'x'), "x+"},
        {"regex_search", std::string(length, 'x'), "x+"},
        {"regex_match", std::string(length, 'a'), "a*"},
        {"regex_match", std::string(length, 'a'), "(a|b)*"},
        {"regex_searchall", "y" + std::string(length, 'x'), "x+"},
        {"regex_replace", std::string(length, 'a'), ".*", "-"},
    };
    const size_t before = PeakResidentBytes();
    for (const std::vector<std::string>& c : cases) {
        std::vector<Value> arguments;
        for (const std::string& argument : c) arguments.push_back(Str(argument));
        try {
            Call(arguments);
            ADD_FAILURE() << "no error_stack: " << c[0] << " " << c[2];
        } catch (const std::regex_error& error) {
            EXPECT_EQ(error.code(), std::regex_constants::error_stack) << c[0] << " " << c[2];
            EXPECT_STREQ(error.what(), "Insufficient memory to determine regex match");
        }
    }
    // The calls copy their texts; none took the stack budget's gigabyte.
    EXPECT_LT(PeakResidentBytes() - before, size_t{256} << 20);
    EXPECT_EQ(Show(Call({Str("regex_search"), Str("yxxy"), Str("x+")})), R"(["xx"])");
}

// Backtracking over this pattern takes exponential time; a Stop must still
// end the call, which then answers NULL.
TEST(RegexFunctions, AStoppedRunEndsAMatchThatWouldNotFinish) {
    const std::vector<Value> endless = {Str("regex_search"), Str(std::string(64, 'a')), Str("(a*)*c")};

    StopFlag = true;
    EXPECT_EQ(Call(endless).type, ValueType::Null);

    StopFlag = false;
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        StopFlag = true;
    });
    const Value result = Call(endless);
    stopper.join();
    StopFlag = false;
    EXPECT_EQ(result.type, ValueType::Null);

    EXPECT_EQ(Show(Call({Str("regex_search"), Str("aac"), Str("(a*)*c")})), R"(["aac"])") << "works again";
}

}  // namespace

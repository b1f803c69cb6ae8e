/*
 * Checks the string method library, mostly through a table of receiver text, method, arguments and
 * the expected described result. Methods answer new values and never change the receiver.
 * Out-of-range or wrongly typed arguments give null, -1 or the unchanged text, depending on the
 * method, while a start position one past the end throws std::out_of_range. Wrong argument counts
 * answer false with a "name() arguments number error" message in lastError, which the next
 * successful call clears.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "interpreter/lib.h"
#include "interpreter/storage_registry.h"
#include "lib_test_values.h"

using namespace lib_test;

namespace {

struct StringCase {
    std::string text;
    std::string method;
    std::vector<Value> arguments;
    std::string expected;  // Describe of the result
};

class StringMethods : public ::testing::Test {
protected:
    // The result as the evaluator sees it: preset NULL, true expected.
    std::string Call(const std::string& text, const std::string& method, const std::vector<Value>& arguments) {
        Value result = Null();
        const Value receiver = S(text);
        EXPECT_TRUE(library.CallMethod(method, receiver, arguments, result)) << method << ": " << library.lastError;
        // Even the table cases that answer null must succeed and leave lastError empty.
        EXPECT_EQ(library.lastError, "");
        return Describe(result);
    }

    Lib_String library;
};

// In the table, substr clamps a long count: (3, 100) on "hello" gives "lo". A start equal to the
// size gives an empty text, while a negative or non-integer start gives null. find of "an" in
// "banana" from 4 gives -1 because the last match begins at 3, and the empty pattern from 6 gives
// 6. rfind from 2 gives 1, and a negative start searches the whole text.
TEST_F(StringMethods, ResultTable) {
    // replace with an empty pattern leaves the text. The positional form (start, count, text)
    // replaces to the end when the count is -1 or too large. split with an empty separator gives
    // the whole text as one element. trim removes space, tab, CR and LF but keeps vertical tab.
    // lower and upper change only ASCII letters and leave other bytes as they are.
    const std::vector<StringCase> cases = {
        {"abc", "size", NoArguments(), "3"},
        {"", "size", NoArguments(), "0"},
        {"hello", "substr", {I(1), I(3)}, "\"ell\""},
        {"hello", "substr", {I(3), I(100)}, "\"lo\""},
        {"hello", "substr", {I(5)}, "\"\""},
        {"hello", "substr", {I(0)}, "\"hello\""},
        {"hello", "substr", {I(-1)}, "null"},
        {"hello", "substr", {S("1")}, "null"},
        {"hello", "substr", {I(1), I(-2)}, "null"},
        {"hello", "substr", {I(1), F(2.0)}, "null"},
        {"hello", "substr", NoArguments(), "null"},
        {"banana", "find", {S("an")}, "1"},
        {"banana", "find", {S("an"), I(2)}, "3"},
        {"banana", "find", {S("an"), I(4)}, "-1"},
        {"banana", "find", {S("an"), I(-1)}, "-1"},
        {"banana", "find", {S("a"), I(7)}, "-1"},
        {"banana", "find", {S(""), I(6)}, "6"},
        {"banana", "find", {S("an"), S("2")}, "-1"},
        {"banana", "find", {S("x")}, "-1"},
        {"banana", "find", {I(1)}, "-1"},
        {"banana", "find", {S("")}, "0"},
        {"banana", "rfind", {S("an")}, "3"},
        {"banana", "rfind", {S("an"), I(2)}, "1"},
        {"banana", "rfind", {S("an"), I(0)}, "-1"},
        {"banana", "rfind", {S("an"), I(-1)}, "3"},
        {"banana", "rfind", {S("an"), I(99)}, "3"},
        {"banana", "rfind", {S("")}, "6"},
        {"banana", "rfind", {Null()}, "-1"},
        {"a-b-c", "replace", {S("-"), S("+")}, "\"a+b+c\""},
        {"aaa", "replace", {S("a"), S("aa")}, "\"aaaaaa\""},
        {"abab", "replace", {S("ab"), S("b")}, "\"bb\""},
        {"abc", "replace", {S("x"), S("y")}, "\"abc\""},
        {"abc", "replace", {S(""), S("y")}, "\"abc\""},
        {"abc", "replace", {S("a"), I(1)}, "null"},
        {"abc", "replace", {I(1), I(1), S("XY")}, "\"aXYc\""},
        {"abc", "replace", {I(1), I(99), S("Z")}, "\"aZ\""},
        {"abc", "replace", {I(1), I(-1), S("Z")}, "\"aZ\""},
        {"abc", "replace", {I(3), I(0), S("d")}, "\"abcd\""},
        {"abc", "replace", {I(-1), I(1), S("Z")}, "\"abc\""},
        {"abc", "replace", {I(0), S("1"), S("Z")}, "null"},
        {"a,b,,c", "split", {S(",")}, "[\"a\", \"b\", \"\", \"c\"]"},
        {"abc", "split", {S(",")}, "[\"abc\"]"},
        {"", "split", {S(",")}, "[\"\"]"},
        {",", "split", {S(",")}, "[\"\", \"\"]"},
        {"a::b", "split", {S("::")}, "[\"a\", \"b\"]"},
        {"abc", "split", {S("")}, "[\"abc\"]"},
        {"abc", "split", {I(1)}, "null"},
        {"abc", "insert", {I(3), S("d")}, "\"abcd\""},
        {"abc", "insert", {I(0), S("d")}, "\"dabc\""},
        {"abc", "insert", {S("1"), S("d")}, "\"abc\""},
        {"abc", "insert", {I(-1), S("d")}, "\"abc\""},
        {"abc", "insert", {I(1), I(5)}, "\"abc\""},
        {"abcdef", "erase", {I(1), I(2)}, "\"adef\""},
        {"abcdef", "erase", {I(2), I(-1)}, "\"ab\""},
        {"abcdef", "erase", {I(2), I(100)}, "\"ab\""},
        {"abcdef", "erase", {I(6), I(1)}, "\"abcdef\""},
        {"abcdef", "erase", {I(-1), I(1)}, "\"abcdef\""},
        {"abcdef", "erase", {I(1), S("x")}, "\"abcdef\""},
        {" \t\r\n", "trim", NoArguments(), "\"\""},
        {"", "trim", NoArguments(), "\"\""},
        {"", "ltrim", NoArguments(), "\"\""},
        {"", "rtrim", NoArguments(), "\"\""},
        {"  a b \n", "trim", NoArguments(), "\"a b\""},
        {"  a b \n", "ltrim", NoArguments(), "\"a b \n\""},
        {"  a b \n", "rtrim", NoArguments(), "\"  a b\""},
        {"   ", "ltrim", NoArguments(), "\"\""},
        {"   ", "rtrim", NoArguments(), "\"\""},
        {"\va\v", "trim", NoArguments(), "\"\va\v\""},
        {"AbC1", "lower", NoArguments(), "\"abc1\""},
        {"AbC1", "upper", NoArguments(), "\"ABC1\""},
        {"\xc3\xa9Z\x80", "lower", NoArguments(), "\"\xc3\xa9z\x80\""},
        {"\xc3\xa9z\xff", "upper", NoArguments(), "\"\xc3\xa9Z\xff\""},
    };
    for (const StringCase& c : cases) {
        // Labels each failure with the receiver text and method.
        SCOPED_TRACE(c.text + "." + c.method);
        EXPECT_EQ(Call(c.text, c.method, c.arguments), c.expected);
    }
}

// upper and insert both answer new strings; the receiver still reads "abc" afterwards.
TEST_F(StringMethods, ReceiverTextNeverChanges) {
    const Value receiver = S("abc");
    Value result = Null();
    ASSERT_TRUE(library.CallMethod("upper", receiver, NoArguments(), result));
    ASSERT_TRUE(library.CallMethod("insert", receiver, {I(0), S("x")}, result));
    EXPECT_EQ(receiver.text(), "abc");
}

// Each split makes its own array storage, and that storage is registered in ArrayRegistry.
TEST_F(StringMethods, SplitMakesNewCountedStorage) {
    Value first = Null();
    Value second = Null();
    ASSERT_TRUE(library.CallMethod("split", S("a b"), {S(" ")}, first));
    ASSERT_TRUE(library.CallMethod("split", S("a b"), {S(" ")}, second));
    ASSERT_EQ(first.type, ValueType::Array);
    EXPECT_NE(first.array(), second.array());
    EXPECT_TRUE(ArrayRegistry().Contains(MakeStorageHandle(first.array()).handle()));
}

// "hello" has size 5. A start of 5 is accepted and a start of -1 gives null, but 6 throws
// out_of_range with the text "invalid string position" for every positional method listed.
TEST_F(StringMethods, StartPastTheEndThrowsInvalidPosition) {
    const std::vector<std::pair<std::string, std::vector<Value>>> calls = {
        {"substr", {I(6)}},         {"substr", {I(6), I(1)}}, {"replace", {I(6), I(1), S("x")}},
        {"insert", {I(6), S("x")}}, {"erase", {I(6), I(1)}},
    };
    for (const auto& [method, arguments] : calls) {
        SCOPED_TRACE(method);
        Value result = Null();
        try {
            library.CallMethod(method, S("hello"), arguments, result);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& failure) {
            EXPECT_STREQ(failure.what(), "invalid string position");
        }
    }
}

// size with an empty vector is a count error, while NoArguments succeeds, so the library counts
// the single undefined value as no arguments. The preset null result is left untouched on each
// failure.
TEST_F(StringMethods, CountErrorsAndUnknownNames) {
    const std::vector<std::pair<std::string, std::vector<Value>>> calls = {
        {"substr", {I(1), I(2), I(3)}},
        {"find", {S("a"), I(1), I(2)}},
        {"rfind", {}},
        {"replace", {S("a")}},
        {"split", {S("a"), S("b")}},
        {"size", {I(1)}},
        {"size", {}},
        {"insert", {I(1)}},
        {"erase", {I(1)}},
        {"trim", {S("x")}},
        {"ltrim", {Undefined(), Undefined()}},
        {"rtrim", {I(0)}},
        {"lower", {Null()}},
        {"upper", {S("")}},
    };
    for (const auto& [method, arguments] : calls) {
        SCOPED_TRACE(method);
        Value result = Null();
        EXPECT_FALSE(library.CallMethod(method, S("abc"), arguments, result));
        EXPECT_EQ(library.lastError, method + "() arguments number error\r\n");
        EXPECT_EQ(result.type, ValueType::Null);
    }

    Value result = Null();
    EXPECT_FALSE(library.CallMethod("nosuch", S("abc"), NoArguments(), result));
    EXPECT_EQ(library.lastError, "member nosuch not found.\r\n");
    // Array-only and dict-only names are unknown to strings.
    EXPECT_FALSE(library.CallMethod("append", S("abc"), {I(1)}, result));
    EXPECT_EQ(library.lastError, "member append not found.\r\n");
}

// A failed call leaves a message behind; the next successful call resets it to empty.
TEST_F(StringMethods, LastErrorIsClearedByTheNextCall) {
    Value result = Null();
    EXPECT_FALSE(library.CallMethod("size", S("abc"), {I(1)}, result));
    EXPECT_FALSE(library.lastError.empty());
    EXPECT_TRUE(library.CallMethod("size", S("abc"), NoArguments(), result));
    EXPECT_EQ(library.lastError, "");
}

}  // namespace

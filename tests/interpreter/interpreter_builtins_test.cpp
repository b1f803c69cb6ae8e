// Built-in functions: printed forms, conversions, arguments and globals,
// input, deep copies and the native-function hook.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "interpreter/host_hooks.h"
#include "interpreter/native_hook.h"
#include "support/script_harness.h"

namespace {

using Case = ScriptCase;

// Fixture shared by the Printing, Conversions and ArgumentsAndCopies tables; each instance
// receives one ScriptCase.
class Builtins : public ::testing::TestWithParam<Case> {};

TEST_P(Builtins, GiveOutputAndResult) { ExpectScriptCase(GetParam()); }

// print puts a space after each value and a newline at the end, so print(1, 2) gives "1 2 \n",
// while print() gives nothing, not even the newline; floats show six decimals. In "100% done" the
// "% d" is read as a conversion with the blank flag, so 5 prints as " 5" and the d is used up:
// "100" + " 5" + "one".
const Case kPrinting[] = {
    {"EveryScalarForm", "main() { print(null, \"text\", 42, -7, 2.5, 0.1, 1.0 / 0.0, -1.0 / 0.0); }",
     "<null> text 42 -7 2.500000 0.100000 inf -inf \n", ""},
    {"NoArgumentsPrintNothing", "main() { print(); print(1, 2); }", "1 2 \n", ""},
    {"NestedContainers", "main() { print([1, \"a\", [2]], {\"k\": 1}, [], {}, {\"a\": [1, 2]}); }",
     "[1 , \"a\" , [2 ] ] {\"k\" : 1 } [] {} {\"a\" : [1 , 2 ] } \n", ""},
    {"ElementStringsAreQuotedAsWritten", "main() { print([\"say \\\"hi\\\"\", \"\"], {\"\": \"x\"}); }",
     "[\"say \"hi\"\" , \"\" ] {\"\" : \"x\" } \n", ""},
    {"ScalarsInsideContainers", "main() { print([null, 1.5, -3], {1: null, 2.0: 7}); }",
     "[<null> , 1.500000 , -3 ] {1 : <null> , 2.000000 : 7 } \n", ""},
    {"ContainerHoldingItselfEnds",
     // The cycles are broken at the end: counting never frees them.
     "main() { a = [1]; a.append(a); d = {}; d[\"me\"] = d; d[\"list\"] = a; print(a, d); a.clear(); d.clear(); }",
     "[1 , [...] ] {\"list\" : [1 , [...] ] , \"me\" : {...} } \n", ""},
    {"PrintfWithoutArgumentsPrintsTheFormatAsIs", "main() { printf(\"50%% and %d\\n\"); }", "50%% and %d\n", ""},
    {"PrintfFormats", "main() { printf(\"%d items, %5.2f|%-4s|\\n\", 5, 3.14159, \"ab\"); }", "5 items,  3.14|ab  |\n",
     ""},
    {"SprintfGivesText", "main() { s = sprintf(\"a%%b%d\", 5); print(s, _len(s)); }", "a%b5 4 \n", ""},
    {"SprintfInsertedTextIsNotScannedAgain", "main() { print(sprintf(\"%s|%d\", \"%d\", 7)); }", "%d|7 \n", ""},
    {"SprintfBlankFlagSwallowsTheNextLetters", "main() { print(sprintf(\"100% done\", 5)); }", "100 5one \n", ""},
    {"PrintfErrorsPrintNothing", "main() { printf(\"%d %d\", 1); }", "",
     "sprintf argument number error\r\n: printf (file: test.ne line: 1, column: 16)\r\n"},
    {"PrintfTypeError", "main() { printf(\"%d\", 1.5); }", "",
     "sprintf argument type error\r\n: printf (file: test.ne line: 1, column: 16)\r\n"},
    {"PrintfWithoutArguments", "main() { printf(); }", "",
     "printf() arguments number error\r\n: printf (file: test.ne line: 1, column: 16)\r\n"},
    {"PrintfFormatMustBeText", "main() { printf(5); }", "",
     "printf() argument type error\r\n: printf (file: test.ne line: 1, column: 16)\r\n"},
    {"SprintfWithoutArguments", "main() { s = sprintf(); }", "",
     "sprintf() arguments number error\r\n: sprintf (file: test.ne line: 1, column: 21)\r\n"},
    {"SprintfOfANumberIsEmptyWithoutReport", "main() { print(_type(sprintf(5)), _len(sprintf(5))); }", "STRING 0 \n",
     ""},
};
INSTANTIATE_TEST_SUITE_P(Printing, Builtins, ::testing::ValuesIn(kPrinting),
                         [](const auto& info) { return std::string(info.param.name); });

// _str keeps six significant digits and drops trailing zeros, using exponent form for large and
// small values, so 1250000.0 is "1.25e+06" and 0.00005 is "5e-05". _int of a float reads the
// leading integer of that text: 7.999999 becomes "8", 1500000.0 becomes "1.5e+06" and so 1, and
// 0.00005 becomes "5e-05" and so 5. _len counts bytes, so "héllo", with its two-byte é, is 6.
const Case kConversions[] = {
    {"StrOfNumbers", "main() { print(_str(2.0), _str(2.5), _str(1250000.0), _str(-12), _str(\"s\"), _str(0.00005)); }",
     "2 2.5 1.25e+06 -12 s 5e-05 \n", ""},
    {"IntOfFloatGoesThroughItsText",
     "main() { print(_int(7.999999), _int(1500000.0), _int(3.99), _int(-2.5), _int(0.00005)); }", "8 1 3 -2 5 \n", ""},
    {"IntOfText", "main() { print(_int(\"  42abc\"), _int(\"abc\"), _int(\"-17\"), _int(\"+3\"), _int(5)); }",
     "42 0 -17 3 5 \n", ""},
    {"FloatOfTextAndInt", "main() { print(_float(\"3.5x\"), _float(\"nothing\"), _float(4), _float(2.25)); }",
     "3.500000 0.000000 4.000000 2.250000 \n", ""},
    {"LenCountsBytes", "main() { print(_len(\"héllo\"), _len([1, 2]), _len({1: 2})); }", "6 2 1 \n", ""},
    {"TypeNames",
     "class C() { }\nfunc f() { }\nmain() { print(_type(null), _type(\"\"), _type(1), _type(1.0), _type([]), "
     "_type({}), _type(f), _type(C())); }",
     "NULL STRING INT FLOAT ARRAY DICT HANDLE CLASS \n", ""},
    {"LenOfAnInstance", "class C() { }\nmain() { n = _len(C()); }", "",
     "object has no _len()\r\n: _len (file: test.ne line: 2, column: 18)\r\n"},
    {"StrOfNull", "main() { s = _str(null); }", "",
     "object has no _str()\r\n: _str (file: test.ne line: 1, column: 18)\r\n"},
    {"IntOfAnArray", "main() { s = _int([]); }", "",
     "object has no _int()\r\n: _int (file: test.ne line: 1, column: 18)\r\n"},
    {"FloatOfNull", "main() { s = _float(null); }", "",
     "object has no _float()\r\n: _float (file: test.ne line: 1, column: 20)\r\n"},
    {"ConversionCounts", "main() { s = _str(1, 2); }", "",
     "str() takes only 1 argument.\r\n: _str (file: test.ne line: 1, column: 18)\r\n"},
    {"TypeCount", "main() { s = _type(); }", "",
     "type() takes only 1 argument.\r\n: _type (file: test.ne line: 1, column: 19)\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Conversions, Builtins, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.name); });

// _getargv with a global's name gives that global's value; a non-text or unknown name gives
// undefined. With two arguments it evaluates neither, since f never prints, and gives an empty
// array. "__G__" gives a dict sharing the globals' storage, so g["k"] = 5 changes k. _copy is
// deep, keeps a cycle as a cycle inside the copy (c[1] == c), and does not keep sharing between
// inner containers (c[0] != c[1]).
const Case kArgumentsAndCopies[] = {
    {"GetargvOfAGlobalAndOfNothing", "k = 3;\nmain() { print(_getargv(\"k\"), _getargv(5), _getargv(\"none\")); }",
     "3 <undefined> <undefined> \n", ""},
    {"GetargvWithTwoArgumentsEvaluatesNeither",
     "func f() { print(\"f\"); return \"x\"; }\nmain() { print(_getargv(f(), f())); }", "[] \n", ""},
    {"GlobalsDictSharesStorage", "k = 1;\nmain() { g = _getargv(\"__G__\"); g[\"k\"] = 5; print(k, _type(g)); }",
     "5 DICT \n", ""},
    {"GlobalsBuiltinsEvaluateNothing",
     "func f() { print(\"f\"); return 1; }\nmain() { print(_type(__G__(f())), _type(__ARGV__(f()))); }",
     "UNDEFINED UNDEFINED \n", ""},
    {"CopyIsDeep", "main() { a = [[1], {\"k\": [2]}]; c = _copy(a); c[0][0] = 9; c[1][\"k\"][0] = 8; print(a, c); }",
     "[[1 ] , {\"k\" : [2 ] } ] [[9 ] , {\"k\" : [8 ] } ] \n", ""},
    {"CopyOfAnInstanceIsSeparate",
     "class C() { self.v = [1]; }\nmain() { a = C(); b = _copy(a); b.v.append(2); print(_type(b), a.v, b.v); }",
     "CLASS [1 ] [1 , 2 ] \n", ""},
    {"CopyOfAContainerHoldingItself",
     "main() { a = [1]; a.append(a); c = _copy(a); print(c == a, c[1] == c, c[1] == a, c); a.clear(); c.clear(); }",
     "0 1 0 [1 , [...] ] \n", ""},
    {"CopyKeepsSharedInnerContainersApart", "main() { x = [1]; a = [x, x]; c = _copy(a); print(c[0] == c[1]); }",
     "0 \n", ""},
    {"CopyWithOtherCountsIsUndefined", "main() { print(_type(_copy()), _type(_copy(1, 2))); }",
     "UNDEFINED UNDEFINED \n", ""},
    {"CopyOfAScalar", "main() { print(_copy(\"s\"), _copy(3)); }", "s 3 \n", ""},
    {"FunWithoutDispatcherIsNull", "main() { print(_fun(), _fun(\"time_now\")); }", "<null> <null> \n", ""},
    {"InputWithArgumentsIsUndefined", "main() { print(_type(_input(1))); }", "UNDEFINED \n", ""},
};
INSTANTIATE_TEST_SUITE_P(ArgumentsAndCopies, Builtins, ::testing::ValuesIn(kArgumentsAndCopies),
                         [](const auto& info) { return std::string(info.param.name); });

// The first print writes <null>, then the report about x at column 23, then <undefined> for x and
// its newline: the report lands between the arguments it interrupted, and ResultText holds that
// same report.
TEST(BuiltinForms, ReportsComeBetweenTheArgumentsTheyInterrupt) {
    const ScriptRunResult run = RunScriptForTest("main() { print(null, x); print(_type(y)); }");
    const std::string x = "x is undefined.\r\n: x (file: test.ne line: 1, column: 23)\r\n";
    // The second print is a step after the report: it does nothing.
    EXPECT_EQ(run.output, "<null> " + x + "<undefined> \n");
    EXPECT_EQ(run.ResultText(), x);

    const ScriptRunResult typed = RunScriptForTest("main() { t = _type(x); print(t); }");
    // Only the first 17 characters, the "x is undefined." line, are pinned; the rest of the output
    // is not checked.
    EXPECT_EQ(typed.output.substr(0, 17), "x is undefined.\r\n");
}

// Pointers print as 16 uppercase hex digits; an instance, an array or a dict shown as a pointer
// also carries a kind tag such as <class …>. Group 1 is h as printed, group 2 is the array a used
// as a dict key, and group 3 is _str(h). All three must show the same address, so _getptr gives
// a's own address.
TEST(BuiltinForms, PointersHaveOneFixedForm) {
    const ScriptRunResult run = RunScriptForTest(
        "class C() { }\nfunc f() { }\nmain() { a = [1]; d = {}; h = a._getptr(); print(h, C(), f, {a: 1, d: 2}); "
        "print(_str(h)); }");
    static const std::regex form(
        "([0-9A-F]{16}) <class [0-9A-F]{16}> [0-9A-F]{16} \\{<array ([0-9A-F]{16})> : 1 , <dict [0-9A-F]{16}> : 2 \\} "
        "\n"
        "([0-9A-F]{16}) \n");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(run.output, match, form)) << run.output;
    EXPECT_EQ(match[1], match[2]);
    EXPECT_EQ(match[1], match[3]);
}

// a starts as [] and is wrapped 100000 times, so printing opens 100000 + 1 = 100001 brackets, the
// last for the empty array, and ends with the outermost "] ] \n". _len(c) is 1 because each level
// holds one element. Printing and copying at this depth must finish with no report.
TEST(BuiltinForms, DeeplyNestedContainersPrintAndCopy) {
    const ScriptRunResult run = RunScriptForTest(
        "main() { a = []; for (i = 0; i < 100000; i++) { a = [a]; } c = _copy(a); print(a); print(_len(c)); }");
    ASSERT_EQ(run.ResultText(), "");
    const std::string opening(100001, '[');
    EXPECT_EQ(run.output.compare(0, opening.size(), opening), 0);
    EXPECT_EQ(run.output.substr(run.output.size() - 8), "] ] \n1 \n");
}

TEST(BuiltinInput, AsksTheRequestHookWithTheLineNumber) {
    // request is static, so the hook's lambda needs no capture. The hook gets the line number of
    // the _input call as text, and the call sits on the third line, hence "3".
    static std::string request;
    RequestHook.store([](const std::string& text) {
        request = text;
        return std::string("typed");
    });
    const ScriptRunResult run = RunScriptForTest("main() {\n\n  s = _input(); print(s); }");
    // Reset right after the run, so later tests run without this hook.
    RequestHook.store(nullptr);
    EXPECT_EQ(request, "3");
    EXPECT_EQ(run.output, "typed \n");
}

TEST(BuiltinNativeFunction, HandsArgumentsAndTheScriptFolderToTheDispatcher) {
    static std::vector<Value> received;
    static std::string folder;
    // The dispatcher receives every _fun argument, with the name "curdir" as the first element, a
    // result that starts as null, and the folder set as baseFolder. Returning true with result set
    // makes _fun give "answer".
    NativeFunctionDispatcher.store([](std::vector<Value>& arguments, Value& result, const std::string& scriptFolder) {
        received = arguments;
        folder = scriptFolder;
        EXPECT_EQ(result.type, ValueType::Null);
        result = Value("answer");
        return true;
    });
    ScriptRunOptions options;
    options.baseFolder = "/scripts/";
    const ScriptRunResult run = RunScriptForTest("main() { print(_fun(\"curdir\", 1, [2])); }", options);
    NativeFunctionDispatcher.store(nullptr);
    EXPECT_EQ(run.output, "answer \n");
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].text(), "curdir");
    EXPECT_EQ(received[1].integer(), 1);
    EXPECT_EQ(received[2].type, ValueType::Array);
    EXPECT_EQ(folder, "/scripts/");
    // received is static, so it is emptied to drop the values it holds once the test ends.
    received.clear();
}

// Numbers must not follow LC_NUMERIC: a host may run with a German locale,
// whose decimal separator is a comma.
class GermanNumbers : public ::testing::Test {
protected:
    // Tries de_DE.UTF-8 first. If it is missing, builds it with localedef into a temporary folder,
    // reusing one built by an earlier run, points LOCPATH there and retries; the test is skipped
    // when the locale still cannot be set.
    void SetUp() override {
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            // Build the locale into a private folder when the system has its
            // sources but not the compiled locale.
            const auto folder = std::filesystem::temp_directory_path() / "nerl_test_locales";
            const std::string command =
                "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
            std::filesystem::create_directories(folder);
            if (std::filesystem::exists(folder / "de_DE.UTF-8") || std::system(command.c_str()) == 0) {
                setenv("LOCPATH", folder.c_str(), 1);
            }
            if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
        }
    }
    // Restores the "C" numeric locale, so later tests do not run with a comma as the decimal
    // separator.
    void TearDown() override { std::setlocale(LC_NUMERIC, "C"); }
};

// Every number must keep the point. "%5.2f" of 3.14159 is " 3.14", so two spaces follow "7": one
// separator and one pad. "x" + 0.25 gives x0.25, in the same short form as _str.
TEST_F(GermanNumbers, PrintedAndConvertedNumbersKeepThePoint) {
    const ScriptRunResult run = RunScriptForTest(
        "main() { print(2.5, [0.5], _str(1.25), _float(\"3.5\"), _int(7.5), sprintf(\"%5.2f|%f\", 3.14159, 0.5), "
        "\"x\" + 0.25); }");
    EXPECT_EQ(run.output,
              "2.500000 [0.500000 ] 1.25 3.500000 7 "
              " 3.14|0.500000 x0.25 \n");
}

}  // namespace

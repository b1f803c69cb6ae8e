/*
 * Runs scripts against the fixture native library at NERL_FIXTURE_LIBRARY, checking how _loadlib,
 * _calllib and _freelib pass script values in and turn result items back into an array. The
 * describe export answers a log of the arguments it received, which the tests print and compare.
 * Other exports give mixed, empty or negative results, count deletions or call back into a script
 * function. Loads of one module share a counted handle that dies with the last free, and calls
 * through a missing, freed or non-handle library answer null.
 */
#include <gtest/gtest.h>

#include <string>

#include "interpreter/native_library.h"
#include "support/script_harness.h"

namespace {

// Wraps the body in main, with lib bound to the fixture library, so each test supplies only
// statements.
std::string WithLibrary(const std::string& body) {
    return std::string("main() {\n  lib = _loadlib(\"") + NERL_FIXTURE_LIBRARY + "\");\n" + body + "}\n";
}

// Each script must end without an exception and with empty result text; only the printed output is
// returned.
std::string RunOutput(const std::string& source) {
    const ScriptRunResult run = RunScriptForTest(source);
    EXPECT_EQ(run.exception, "");
    EXPECT_EQ(run.ResultText(), "");
    return run.output;
}

TEST(NativeLibraryTest, ArgumentsReachTheLibraryInOrder) {
    struct Case {
        const char* arguments;
        const char* log;
    };
    // Each log begins with the count the library received. A string entry shows its text and
    // length, as abc/3 or an empty text with /0, and no arguments gives count=0.
    const Case cases[] = {
        {"7, 2.5, \"abc\"", "count=3;int:7;double:2.5;string:abc/3"},
        {"f, 4", "count=3;ptr;int:4;ptr"},
        {"[1, 2], -9", "count=2;int:-9"},
        {"\"\", _createlock()", "count=2;string:/0;ptr"},
        {"", "count=0"},
    };
    for (const Case& test : cases) {
        // Element 0 of the answer is the log; the separating comma is added only when there are
        // arguments.
        std::string call = std::string("  print(_calllib(lib, \"describe\"") + (*test.arguments ? ", " : "") +
                           test.arguments + ")[0]);\n";
        EXPECT_EQ(RunOutput("func f() { return 1; }\n" + WithLibrary(call)), std::string(test.log) + " \n")
            << test.arguments;
    }
}

TEST(NativeLibraryTest, ResultItemsBecomeArrayElements) {
    const std::string output = RunOutput(WithLibrary(R"(
  r = _calllib(lib, "mixed");
  print(_len(r), r[0], _len(r[1]), r[2], _type(r[3]), _type(r[4]), _type(r[5]));
  print(_len(_calllib(lib, "nothing")), _len(_calllib(lib, "negative")));
)"));
    // mixed answers six items: -5, something of length 3, 2.5 printed with six decimals, a handle
    // and two undefined values. nothing and negative both answer empty arrays.
    EXPECT_EQ(output, "6 -5 3 2.500000 HANDLE UNDEFINED UNDEFINED \n0 0 \n");
}

TEST(NativeLibraryTest, CallsThatNeverReachTheLibrary) {
    // A missing file, a library without create_params, a missing export, too
    // few arguments: NULL; freeing twice or a stale handle does nothing.
    const std::string output = RunOutput(WithLibrary(R"(
  missing = _loadlib("/no/such/folder/libmissing.so");
  print(_type(missing), _calllib(missing, "describe"));
  math = _loadlib("libm.so.6");
  print(_type(math), _calllib(math, "cos", 1.0));
  print(_calllib(lib, "no_such_export", 1), _calllib(lib), _calllib(1, "describe"), _loadlib(), _loadlib(3));
  _freelib(math);
  _freelib(math);
  print(_calllib(math, "cos", 1.0), _freelib(5), _freelib());
  print(_calllib(lib, "describe")[0]);
)"));
    // A failed load still yields a HANDLE-typed value, but calls through it give null. _loadlib
    // and _freelib with no argument or a non-text or non-handle one give undefined. The last line
    // shows lib still working after all of this.
    EXPECT_EQ(output,
              "HANDLE <null> \nHANDLE <null> \n<null> <null> <null> <undefined> <undefined> \n"
              "<null> <undefined> <undefined> \ncount=0 \n");
}

TEST(NativeLibraryTest, ContractExportsAreNoFunctionNames) {
    for (const char* name : {"create_params", "add_int", "add_double", "add_string", "add_ptr", "delete_params"}) {
        const std::string call =
            std::string("  print(_calllib(lib, \"") + name + "\", 5), _calllib(lib, \"describe\")[0]);\n";
        // Each contract export answers null when named as a function, and describe afterwards
        // still logs count=0.
        EXPECT_EQ(RunOutput(WithLibrary(call)), "<null> count=0 \n") << name;
    }
}

TEST(NativeLibraryTest, LoadsOfOneModuleShareOneHandleUntilTheLastFree) {
    // Every load of a loaded module answers its handle and is counted; the
    // handle dies with the last free and stays dead when the module is loaded
    // again under a new one. Loads left by earlier scripts of this process
    // are let go first.
    const std::string output = RunOutput(R"(main() {
  earlier = _loadlib(")" NERL_FIXTURE_LIBRARY R"(");
  while (_calllib(earlier, "describe") != null) _freelib(earlier);
  lib = _loadlib(")" NERL_FIXTURE_LIBRARY R"(");
  other = _loadlib(")" NERL_FIXTURE_LIBRARY R"(");
  print(_str(lib) == _str(other), _str(_loadlib(")" NERL_FIXTURE_LIBRARY
                                         R"(")) == _str(lib), _str(lib) == _str(earlier));
  _freelib(lib);
  _freelib(other);
  print(_calllib(lib, "describe")[0]);
  _freelib(lib);
  print(_calllib(lib, "describe"), _calllib(other, "describe"));
  _freelib(lib);
  again = _loadlib(")" NERL_FIXTURE_LIBRARY R"(");
  print(_str(again) == _str(lib), _calllib(lib, "describe"), _calllib(again, "describe")[0]);
  _freelib(lib);
  print(_calllib(again, "describe")[0]);
  _freelib(again);
  print(_calllib(again, "describe"));
}
)");
    // Trace: lib, other and the load inside print give one handle text with a count of three, and
    // earlier's differs because it was freed down to zero. Two frees leave one load, so describe
    // still works. The third free kills both names. again then gets a new handle, so the
    // comparison prints 0, and frees of the dead lib leave again working until its own free.
    EXPECT_EQ(output, "1 1 0 \ncount=0 \n<null> <null> \n0 <null> count=0 \ncount=0 \n<null> \n");
}

TEST(NativeLibraryTest, DeleteParamsGetsRecordAndResult) {
    const std::string output = RunOutput(WithLibrary(R"(
  before = _calllib(lib, "deletion_count")[0];
  _calllib(lib, "describe", 1);
  _calllib(lib, "nothing");
  print(_calllib(lib, "deletion_count")[0] - before);
)"));
    // Two per call, the first deletion_count's own included.
    EXPECT_EQ(output, "6 \n");
}

// call_back invokes back with the strings "a" and "b", so its print comes before the script's own.
// The global seen collects "ab", and the call itself logs two pointer arguments.
TEST(NativeLibraryTest, CallbackRunsFunctionWithStringArguments) {
    const std::string output = RunOutput(
        std::string("seen = \"\";\nfunc back(x, y) { global seen; seen = seen + x + y; print(\"back\", x, y); }\n") +
        WithLibrary(R"(
  r = _calllib(lib, "call_back", back);
  print(r[0], seen);
)"));
    EXPECT_EQ(output, "back a b \ncount=2;ptr;ptr ab \n");
}

TEST(NativeLibraryTest, CallbackEntryRefusesUnknownFunctions) {
    int anything = 0;
    const void* notAFunction = &anything;
    NativeResultItem items[] = {{&notAFunction, 0, 4}, {"a", 1, 2}};
    NativeResult record{2, items};
    OutputCapture capture;
    // Neither a record whose first item is not a known script function nor a null record runs
    // anything; both give no output.
    NativeCallbackEntry(&record);
    NativeCallbackEntry(nullptr);
    EXPECT_EQ(capture.Text(), "");
}

}  // namespace

// Runtime reports, the result of Run, output routes, globals setup, Stop
// and runaway recursion.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "interpreter/host_hooks.h"
#include "interpreter/interpreter.h"
#include "interpreter/lexer.h"
#include "interpreter/load_program.h"
#include "interpreter/make_value.h"
#include "interpreter/parser.h"
#include "interpreter/program_context.h"
#include "interpreter/run_control.h"
#include "support/script_harness.h"

namespace {

// The file name given here appears in every report. Tests that call RunScriptForTest without
// options get test.ne instead.
ScriptRunResult RunIn(const std::string& fileName, const std::string& source) {
    ScriptRunOptions options;
    options.fileName = fileName;
    return RunScriptForTest(source, options);
}

// A report is the message and then a line ": token (file, line, column)", each ended by \r\n. In "
// y = x;" the x sits at column 7, so the column given is 8. The same text is both printed and
// returned as the result.
TEST(InterpreterReports, UndefinedNameReportsTwoLinesAtTheTokenEnd) {
    const ScriptRunResult run = RunIn("a.ne", "main() {\n\n  y = x;\n}");
    const std::string report = "x is undefined.\r\n: x (file: a.ne line: 3, column: 8)\r\n";
    EXPECT_EQ(run.output, report);
    EXPECT_EQ(run.ResultText(), report);
}

// When the message has no line break of its own, the location follows it on the same line. Here
// the + is at column 9 of "  y = 1 + [];", so the column given is 10.
TEST(InterpreterReports, MessageWithoutLineBreakGivesOneLine) {
    const ScriptRunResult run = RunIn("a.ne", "main() {\n\n\n  y = 1 + [];\n}");
    const std::string report = "unsupported operand type: + (file: a.ne line: 4, column: 10)\r\n";
    EXPECT_EQ(run.output, report);
    EXPECT_EQ(run.ResultText(), report);
}

// Both reports are printed, but the result holds only the later one. The y ends at column 14 and
// the + at column 16, which give columns 15 and 17.
TEST(InterpreterReports, SecondReportOfOneStepWinsAndNothingRunsAfterIt) {
    // y is undefined, then UNDEFINED + INT is unsupported; the print never runs.
    const ScriptRunResult run = RunIn("b.ne", "main() { z = y + 1; print(\"after\"); }");
    const std::string first = "y is undefined.\r\n: y (file: b.ne line: 1, column: 15)\r\n";
    const std::string second = "unsupported operand type: + (file: b.ne line: 1, column: 17)\r\n";
    EXPECT_EQ(run.output, first + second);
    EXPECT_EQ(run.ResultText(), second);
}

// The "1 \n" printed before the failing call stays in the output. An undefined callee gives two
// reports at one column, and print(2) never runs.
TEST(InterpreterReports, OutputBeforeTheErrorStays) {
    const ScriptRunResult run = RunIn("c.ne", "main() { print(1); q(); print(2); }");
    EXPECT_EQ(run.output,
              "1 \nq is undefined.\r\n: q (file: c.ne line: 1, column: 21)\r\n"
              "q is not a function\r\n: q (file: c.ne line: 1, column: 21)\r\n");
    EXPECT_EQ(run.ResultText(), "q is not a function\r\n: q (file: c.ne line: 1, column: 21)\r\n");
}

// The missing semicolon stops the parse at the ')' ending at column 17. Neither print runs, and
// the result holds the second of the two parse reports.
TEST(InterpreterReports, ParseErrorIsTheResultAndNothingIsEvaluated) {
    const ScriptRunResult run = RunIn("p.ne", "main() { print(1) print(2); }");
    EXPECT_EQ(
        run.output,
        "Invalid syntax: ) (file: p.ne line: 1, column: 18)\r\nerror EOF: ) (file: p.ne line: 1, column: 18)\r\n");
    EXPECT_EQ(run.ResultText(), "error EOF: ) (file: p.ne line: 1, column: 18)\r\n");
}

// A return gives its value with signal Return. A main that ends without one, or has no statements,
// gives Undefined. ResultText of a string result is the string itself.
TEST(InterpreterReports, MainLeavesItsReturnValueOrItsLastStatement) {
    const ScriptRunResult returned = RunScriptForTest("main() { return 7; }");
    EXPECT_EQ(returned.result.type, ValueType::Int);
    EXPECT_EQ(returned.result.integer(), 7);
    EXPECT_EQ(returned.result.signal, FlowSignal::Return);

    EXPECT_EQ(RunScriptForTest("main() { print(1); }").result.type, ValueType::Undefined);
    EXPECT_EQ(RunScriptForTest("main() { }").result.type, ValueType::Undefined);
    const ScriptRunResult text = RunScriptForTest("main() { return \"done\"; }");
    EXPECT_EQ(text.ResultText(), "done");
}

// "main() { y = " is 13 characters, so the 2000-character name ends at column 2013 and the report
// says 2014. The report keeps the whole name.
TEST(InterpreterReports, LongReportsAreKeptWhole) {
    const std::string name(2000, 'v');
    const ScriptRunResult run = RunScriptForTest("main() { y = " + name + "; }");
    EXPECT_EQ(run.ResultText(), name + " is undefined.\r\n: " + name + " (file: test.ne line: 1, column: 2014)\r\n");
}

// The caller's dict gets __ARGV__ and the alias, both pointing to the same array, as the array()
// comparison shows. The g that main assigned is left there as 2.
TEST(InterpreterReports, GlobalsGetArgumentsAndAliasAndKeepAssignedGlobals) {
    ScriptRunOptions options;
    options.initialGlobals = MakeDictValue();
    options.programArguments = {Value("path.ne"), Value(int64_t{5})};
    options.argumentAlias = "__temp_argv__";
    const ScriptRunResult run = RunScriptForTest("g = 1; main() { g = 2; print(_getargv()); }", options);
    EXPECT_EQ(run.output, "[\"path.ne\" , 5 ] \n");
    ValueMap& globals = options.initialGlobals.dict()->pairs;
    ASSERT_TRUE(globals.contains(Value("__ARGV__")));
    ASSERT_TRUE(globals.contains(Value("__temp_argv__")));
    EXPECT_EQ(globals.at(Value("__ARGV__")).array(), globals.at(Value("__temp_argv__")).array());
    EXPECT_EQ(globals.at(Value("g")).integer(), 2);
}

// With no program arguments, __ARGV__ is an empty array. When the alias is __ARGV__ itself, the
// dict ends with exactly one entry.
TEST(InterpreterReports, ArgumentAliasEqualToArgvIsStoredOnceAndNoArgumentsGiveAnEmptyArray) {
    ScriptRunOptions options;
    options.initialGlobals = MakeDictValue();
    options.argumentAlias = "__ARGV__";
    const ScriptRunResult run = RunScriptForTest("main() { print(_getargv()); }", options);
    EXPECT_EQ(run.output, "[] \n");
    EXPECT_EQ(options.initialGlobals.dict()->pairs.size(), 1u);
}

// With the hook cleared, print and printf write to the interpreter's outputFile. print separates
// its arguments with a blank and ends with " \n", while printf adds nothing.
TEST(InterpreterReports, WithoutHookOutputGoesToTheOutputFile) {
    OutputHook.store(nullptr);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    RunOnLargeStack([&] {
        HoldInterpreter hold;
        Interpreter interpreter(LoadProgram("main() { print(\"to file\", 1); printf(\"%d!\", 2); }", "f.ne", ""));
        interpreter.outputFile = file;
        interpreter.Run();
    });
    // The run wrote through the same FILE, so rewinding it lets the output be read back from the
    // start.
    std::rewind(file);
    char buffer[64] = {};
    const size_t length = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    EXPECT_EQ(std::string(buffer, length), "to file 1 \n2!");
}

// Another thread sets StopFlag after 200 ms. The endless loop ends with no report and no
// exception, and the "start" printed before it stays. f names the undefined f2 but is never
// called, so it adds no report.
TEST(InterpreterReports, StopEndsAnEndlessLoopQuietly) {
    ScriptRunResult run;
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        StopFlag.store(true);
    });
    run = RunScriptForTest("func f() { return f2(); } main() { print(\"start\"); i = 0; while (1) { i = i + 1; } }");
    stopper.join();
    // The flag is cleared again, since a flag left set would end the next run as well.
    StopFlag.store(false);
    EXPECT_EQ(run.output, "start \n");
    EXPECT_EQ(run.ResultText(), "");
    EXPECT_TRUE(run.exception.empty());
}

// A stop taken 50 calls deep unwinds every frame without any of them printing a report.
TEST(InterpreterReports, StopInsideDeepCallsLeavesNoReports) {
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        StopFlag.store(true);
    });
    const ScriptRunResult run =
        RunScriptForTest("func spin(n) { if (n > 0) { return spin(n - 1); } while (1) { } } main() { spin(50); }");
    stopper.join();
    StopFlag.store(false);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.ResultText(), "");
}

// The limit is reported once, at the call's '(' ending at column 25, and the pending 1 + UNDEFINED
// of each level adds nothing.
TEST(InterpreterReports, EndlessRecursionIsReportedOnceNotACrash) {
    // Without the guard's quiet unwinding every level would add its own
    // "unsupported operand type" for 1 + UNDEFINED.
    const ScriptRunResult run = RunScriptForTest("func f(n) { return 1 + f(n + 1); }\nmain() { f(0); }");
    const std::string report = "call depth limit exceeded for f\r\n: ( (file: test.ne line: 1, column: 26)\r\n";
    EXPECT_EQ(run.output, report);
    EXPECT_EQ(run.ResultText(), report);
}

// The run is given an 8 MiB stack instead of the harness's own. The constructor that calls C again
// is stopped by the same depth limit, at the '(' ending at column 24.
TEST(InterpreterReports, EndlessRecursionOnAnOrdinaryStackIsReported) {
    // A thread with a default-sized stack, as a library's callback thread.
    ScriptRunResult run;
    OutputCapture capture;
    RunOnLargeStack(
        [&] {
            HoldInterpreter hold;
            Interpreter interpreter(LoadProgram("class C(n) { self.c = C(n + 1); } main() { C(0); }", "s.ne", ""));
            run.result = interpreter.Run();
        },
        std::size_t{8} << 20);
    EXPECT_EQ(run.ResultText(), "call depth limit exceeded for C\r\n: ( (file: s.ne line: 1, column: 25)\r\n");
}

// 10000 nested calls stay under the depth limit and return their sum normally.
TEST(InterpreterReports, DeepLegitimateRecursionWorks) {
    const ScriptRunResult run = RunScriptForTest(
        "func depth(n) { if (n == 0) { return 0; } return 1 + depth(n - 1); }\n"
        "main() { print(depth(10000)); }");
    EXPECT_EQ(run.output, "10000 \n");
    EXPECT_EQ(run.ResultText(), "");
}

// One expression of 200001 terms nests past what the evaluator accepts, and this gives a report
// rather than a crash.
TEST(InterpreterReports, LongOperatorChainsAreReportedNotACrash) {
    std::string sum = "1";
    for (int term = 0; term < 200000; ++term) sum += "+1";
    ScriptRunResult run;
    OutputCapture capture;
    RunOnLargeStack(
        [&] {
            HoldInterpreter hold;
            Interpreter interpreter(LoadProgram("main() { x = " + sum + "; }", "long.ne", ""));
            run.result = interpreter.Run();
        },
        std::size_t{8} << 20);
    // rfind from position 0 checks only that the result starts with this text, so the column is
    // left unchecked.
    EXPECT_EQ(run.ResultText().rfind("expression nesting too deep\r\n: + (file: long.ne line: 1, column: ", 0), 0u)
        << run.ResultText();
    // The captured output equals the result, so the report was printed exactly once.
    EXPECT_EQ(capture.Text(), run.ResultText());
}

// An exception thrown by a string method leaves Run. Its message lands in run.exception, and the
// output printed before it stays.
TEST(InterpreterReports, AnExceptionFromAMethodLeavesRun) {
    const ScriptRunResult run = RunScriptForTest("main() { print(\"before\"); s = \"hello\"; t = s.substr(6); }");
    EXPECT_EQ(run.output, "before \n");
    EXPECT_EQ(run.exception, "invalid string position");
}

// CurrentInterpreter names the newest live Interpreter. Destroying the inner one hands it back to
// the outer one, and destroying that leaves null, with no program globals.
TEST(InterpreterReports, CurrentInterpreterNeverNamesAnEndedOne) {
    const Program program = LoadProgram("main() { }", "c.ne", "");
    auto outer = std::make_unique<Interpreter>(program);
    EXPECT_EQ(CurrentInterpreter.load(), outer.get());
    {
        Interpreter inner(program);
        EXPECT_EQ(CurrentInterpreter.load(), &inner);
    }
    EXPECT_EQ(CurrentInterpreter.load(), outer.get());
    outer.reset();
    EXPECT_EQ(CurrentInterpreter.load(), nullptr);
    EXPECT_EQ(CurrentProgramGlobals().type, ValueType::Undefined);
}

}  // namespace

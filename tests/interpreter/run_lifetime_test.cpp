// What a run owns and how long: nested programs kept alive by their
// function values, script threads and callbacks that belong to their run,
// and threads that race on shared containers under the interpreter lock.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "interpreter/ast.h"
#include "interpreter/embedding.h"
#include "interpreter/host_hooks.h"
#include "interpreter/program_context.h"
#include "interpreter/run_control.h"
#include "interpreter/script_run.h"
#include "support/script_harness.h"
#include "support/test_natives.h"

namespace {

// Every test here uses this fixture: SetUp installs the test natives and clears StopFlag, and
// TearDown waits for pending later calls before clearing StopFlag again, so each test starts
// without a stop set.
class RunLifetimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallTestNatives();
        StopFlag = false;
    }
    void TearDown() override {
        WaitForLaterCalls();
        StopFlag = false;
    }
};

// Builds a script that puts the given functions before main, binds lib to the fixture library
// through _loadlib as main's first statement, and then runs body. For example, WithLibrary("", "
// f();\n") gives main() { lib = _loadlib(...); f(); } with the fixture path quoted inside.
std::string WithLibrary(const std::string& functions, const std::string& body) {
    return functions + "main() {\n  lib = _loadlib(\"" + NERL_FIXTURE_LIBRARY + "\");\n" + body + "}\n";
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(RunLifetimeTest, NestedProgramLivesAsLongAsItsFunctionValues) {
    // A weak pointer lets the test see when the program tree is freed without keeping it alive
    // itself.
    std::weak_ptr<ProgramContext> tree;
    RunOnLargeStack([&] {
        HoldInterpreter hold;
        OwnRunScope run;
        Value g = RunScriptText("func g(x) { return x * 2; }\nmain() { return g; }\n", "", {}, Value(), "inner.ne");
        ASSERT_EQ(g.type, ValueType::Handle);
        // The handle points at g's AST node; its owner is the ProgramContext of the inner run, and
        // weak_from_this only observes that context.
        tree = static_cast<const AstNode*>(g.handle())->owner->weak_from_this();
        EXPECT_FALSE(tree.expired());
        // The run that made g has ended; g still runs in another one.
        const Value twice =
            RunScriptText("main() { f = _getargv()[0]; return f(21); }\n", "", {g}, Value(), "outer.ne");
        // The outer run receives g as its first program argument and calls it with 21, so g
        // doubles it to 42.
        EXPECT_EQ(twice.integer(), 42);
        // Dropping g releases the last function value; hold and run end with the lambda, before
        // the expiry check.
        g = Value();
    });
    // Nothing keeps the tree once its last function value is gone.
    EXPECT_TRUE(tree.expired());
}

// Both thread functions come from a nested run started by _fun("run"). worker calls g 2000 times,
// and h prints once.
TEST_F(RunLifetimeTest, NestedFunctionsRunInThreadsAfterMainReturned) {
    const ScriptRunResult run = RunScriptForTest(R"(
func worker(f, times) {
  total = 0;
  i = 0;
  while (i < times) {
    total = total + f(i);
    i = i + 1;
  }
  print("total", total);
}
main() {
  fs = _fun("run", "func g(x) { return x * 2; }\nfunc h(x) { print(\"h\", x); }\nmain() { return [g, h]; }\n");
  print(_createthread(worker, fs[0], 2000), _createthread(fs[1], 2));
}
)");
    EXPECT_EQ(run.ResultText(), "");
    // main returns at once; the run ends only when both threads have ended.
    EXPECT_TRUE(run.output.starts_with("1 1 \n")) << run.output;
    // g(i) is 2i, so the sum over i from 0 to 1999 is 2 × (1999 × 2000 / 2) = 3998000.
    EXPECT_TRUE(Contains(run.output, "total 3998000 \n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "h 2 \n")) << run.output;
}

TEST_F(RunLifetimeTest, ThreadArgumentsOutliveTheMainProgramThatWroteThem) {
    // The thread's function comes from a nested run; its argument nodes are
    // main's, and main's program ends while the thread still evaluates them.
    const ScriptRunResult run = RunScriptForTest(R"(
main() {
  fs = _fun("run", "func h(x, y) { print(\"h\", y); }\nmain() { return [h]; }\n");
  print(_createthread(fs[0], _fun("sleep", 300), [1, 2, 3].size() * 7));
}
)");
    EXPECT_EQ(run.ResultText(), "");
    // "1 " is main printing the result of _createthread. Then h prints y, which is [1, 2,
    // 3].size() × 7 = 21, once the 300 ms sleep in its first argument has been evaluated.
    EXPECT_EQ(run.output, "1 \nh 21 \n");
}

TEST_F(RunLifetimeTest, NestedFunctionIsALibraryCallback) {
    // A function made by a nested run is handed to the library's call_back. The expected text
    // shows it was called with a and b, and r[0] holds the library's own report.
    const ScriptRunResult run = RunScriptForTest(WithLibrary("", R"(
  back = _fun("run", "func back(x, y) { print(\"back\", x, y); }\nmain() { return back; }\n");
  r = _calllib(lib, "call_back", back);
  print(r[0]);
)"));
    EXPECT_EQ(run.ResultText(), "");
    EXPECT_EQ(run.output, "back a b \ncount=2;ptr;ptr \n");
}

TEST_F(RunLifetimeTest, CallbackUnderWayEndsWithItsRunAndLaterOnesNeverRun) {
    // slow starts at 100 ms and sleeps 500 ms, so it is still under way when main returns at 400
    // ms. late is due at 700 ms. The expected output has neither "callback ends" nor "late
    // callback".
    const ScriptRunResult run = RunScriptForTest(R"(
func slow(ms) {
  print("callback starts");
  _fun("sleep", 500);
  print("callback ends");
}
func late(ms) { print("late callback"); }
main() {
  _fun("call_later", slow, 100);
  _fun("call_later", late, 700);
  _fun("sleep", 400);
  print("main returns");
}
)");
    // The capture starts only after the run has returned, so it sees whatever a leftover callback
    // prints while WaitForLaterCalls drains the queue; it must stay empty.
    OutputCapture capture;
    WaitForLaterCalls();
    EXPECT_EQ(run.ResultText(), "");
    EXPECT_EQ(run.output, "callback starts \nmain returns \n");
    EXPECT_EQ(capture.Text(), "");
}

TEST_F(RunLifetimeTest, CallbackDuringTheRunSharesItsGlobals) {
    // main polls the global seen until it is nonzero. Only the callback's write of its argument,
    // 50, ends the loop, so the callback must share main's globals.
    const ScriptRunResult run = RunScriptForTest(R"(
seen = 0;
func back(ms) { global seen; seen = ms; }
main() {
  global seen;
  _fun("call_later", back, 50);
  while (seen == 0) { _fun("sleep", 5); }
  print("seen", seen);
}
)");
    EXPECT_EQ(run.output, "seen 50 \n");
}

// ticker never returns, so this run can end only through a stop.
const char* const kTicker = R"(
func ticker() {
  while (1) {
    print("tick");
    _fun("sleep", 20);
  }
}
main() {
  _createthread(ticker);
  print("main returns");
}
)";

TEST_F(RunLifetimeTest, StopEndsThreadsAndNoneRunsIntoTheNextRun) {
    {
        StopAfter stop(std::chrono::milliseconds(200), "tick");
        const ScriptRunResult first = RunScriptForTest(kTicker);
        // The run lasted until the stop: main's return did not end it.
        EXPECT_LT(stop.SinceStop(), 1000);
        EXPECT_TRUE(first.output.starts_with("main returns \ntick \n")) << first.output;
    }
    // The stop is cleared by hand before the second run. That run sleeps 150 ms, which gives any
    // leftover ticker time to print into it, and its output must still be only "second".
    StopFlag = false;
    const ScriptRunResult second = RunScriptForTest("main() { _fun(\"sleep\", 150); print(\"second\"); }\n");
    EXPECT_EQ(second.output, "second \n");
}

// A script whose run is stopped once it has printed "start", and the only
// lines it may print: once stopped, no statement runs any more, on any
// thread, and nothing is printed.
struct StoppedRun {
    // name labels the case in test output, through PrintTo and the name generator below.
    const char* name;
    const char* source;
    // lines is the set of whole output lines that are allowed, each one carrying the trailing
    // space that print adds.
    std::set<std::string> lines;
};

void PrintTo(const StoppedRun& c, std::ostream* stream) { *stream << c.name; }

class NothingRunsAfterStop : public RunLifetimeTest, public ::testing::WithParamInterface<StoppedRun> {};

TEST_P(NothingRunsAfterStop, OnEveryThread) {
    const StoppedRun& c = GetParam();
    ScriptRunResult run;
    {
        StopAfter stop(std::chrono::milliseconds(50), "start");
        run = RunScriptForTest(c.source);
        EXPECT_LT(stop.SinceStop(), 3000);
    }
    EXPECT_EQ(run.ResultText(), "");
    // The stop is keyed to "start", so the run must have printed it at least once.
    EXPECT_NE(run.output.find("start \n"), std::string::npos) << run.output;
    std::istringstream printed(run.output);
    for (std::string line; std::getline(printed, line);) {
        // Every printed line must be in c.lines. One line from after the stop, such as "after
        // loop", fails the case.
        ASSERT_TRUE(c.lines.contains(line)) << "\"" << line << "\" in\n" << run.output.substr(0, 2000);
    }
}

// In ScriptThreadsPrinting, "tick " is allowed because each of the 20 threads prints up to 100
// ticks before it loops silently. The other cases loop without printing.
INSTANTIATE_TEST_SUITE_P(
    RunLifetimeTest, NothingRunsAfterStop,
    ::testing::Values(
        StoppedRun{"StatementAfterAnEndedLoop",
                   "main() { print(\"start\"); i = 0; while (true) { i++; } print(\"after loop\"); }",
                   {"start "}},
        StoppedRun{"ElseBranchAfterAnIntegerCondition",
                   "main() { print(\"start\"); for (i = 0; i >= 0; i = i + 1) { }\n"
                   "  if (i >= 0) { print(\"then\"); } else { print(\"else\"); } }",
                   {"start "}},
        StoppedRun{"PrintOfACallUnderWay",
                   "func spin() { while (1) { } return 1; }\n"
                   "main() { print(\"start\"); print(spin(), \"done\"); x = spin(); print(\"after\", x); }",
                   {"start "}},
        StoppedRun{"ScriptThreadsPrinting",
                   "func ticker(k) { n = 0; while (true) { if (n < 100) { print(\"tick\"); } n++; }\n"
                   "  print(\"thread after loop\", k); }\n"
                   "main() { k = 0; while (k < 20) { _createthread(ticker, k); k++; }\n"
                   "  print(\"start\"); while (true) { } print(\"after loop\"); }",
                   {"start ", "tick "}},
        StoppedRun{"LoopOfAFunctionOfNumbers",
                   "func count(k) { n = 0; while (true) { n = n + k; } return n; }\n"
                   "main() { print(\"start\"); x = count(2); print(\"after\", x); }",
                   {"start "}},
        StoppedRun{"CallbackLooping",
                   "func back(ms) { print(\"start\"); while (true) { } print(\"callback after loop\"); }\n"
                   "main() { _fun(\"call_later\", back, 10); while (true) { _fun(\"sleep\", 5); }\n"
                   "  print(\"after loop\"); }",
                   {"start "}}),
    [](const ::testing::TestParamInfo<StoppedRun>& info) { return std::string(info.param.name); });

// A call that computes on numbers alone for a while still hands the
// interpreter lock to a thread that waits for it.
TEST_F(RunLifetimeTest, AFunctionOfNumbersTakesTurnsWithWaitingThreads) {
    // spin runs 30,000,000 steps on numbers alone. The expected output puts the ticker's line
    // before n, so the ticker thread must get the interpreter lock while spin is still running.
    const ScriptRunResult run = RunScriptForTest(R"(
func spin(n) { i = 0; while (i < n) { i = i + 1; } return i; }
func ticker() { print("tick"); }
main() {
  _createthread(ticker);
  n = spin(30000000);
  print(n);
}
)");
    EXPECT_EQ(run.output, "tick \n30000000 \n");
}

TEST_F(RunLifetimeTest, ThreadLeftInABlockingCallNeverRunsAgain) {
    // The call notices no stop: the run gives the thread up after its grace
    // time, and the thread comes back during the next run.
    const std::string blocked = WithLibrary(R"(
func stuck(lib) {
  _calllib(lib, "block");
  print("revived");
}
)",
                                            R"(
  _createthread(stuck, lib);
  print("started");
)");
    {
        StopAfter stop(std::chrono::milliseconds(100), "started");
        EXPECT_EQ(RunScriptForTest(blocked).output, "started \n");
    }
    StopFlag = false;
    // The next run sleeps 1000 ms. That is time for the thread given up in "block" to come back
    // and print "revived", which would break the exact "next" output.
    const ScriptRunResult next = RunScriptForTest("main() { _fun(\"sleep\", 1000); print(\"next\"); }\n");
    EXPECT_EQ(next.output, "next \n");
}

TEST_F(RunLifetimeTest, RacingThreadsGetRacyResultsNotCorruption) {
    // Twelve threads share globals without script locks: k % 3 gives four each of writer, appender
    // and churn, and guard protects only done. items can hold at most 4 × 3000 = 12000 entries,
    // and table at most 37 keys, from i % 37. text is always a long literal plus k, so it is
    // longer than 50.
    const ScriptRunResult run = RunScriptForTest(R"(
text = "";
items = [];
table = {};
done = 0;
guard = 0;
func writer(k) {
  global text;
  i = 0;
  while (i < 3000) {
    text = "a long text that does not fit into a short string buffer " + k;
    i = i + 1;
  }
}
func appender() {
  global items;
  i = 0;
  while (i < 3000) {
    items.append(i);
    i = i + 1;
  }
}
func churn(k) {
  global table;
  i = 0;
  while (i < 3000) {
    table[i % 37] = k;
    table.erase((i + 11) % 37);
    i = i + 1;
  }
}
func finished() {
  global done;
  _lock(guard);
  done = done + 1;
  _unlock(guard);
}
func run(kind, k) {
  if (kind == 0) { writer(k); }
  if (kind == 1) { appender(); }
  if (kind == 2) { churn(k); }
  finished();
}
main() {
  global guard, done;
  guard = _createlock();
  k = 0;
  while (k < 12) {
    _createthread(run, k % 3, k);
    k = k + 1;
  }
  now = 0;
  while (now < 12) {
    _lock(guard);
    now = done;
    _unlock(guard);
  }
  print(items.size() <= 12000, table.size() <= 37, text.size() > 50);
}
)");
    EXPECT_EQ(run.ResultText(), "");
    // All three comparisons must hold, so print shows 1 for each.
    EXPECT_EQ(run.output, "1 1 1 \n");
}

TEST_F(RunLifetimeTest, StressManyThreadsSharingContainersAcrossStopsAndRestarts) {
    const char* const source = R"(
items = [];
table = {};
text = "";
func churn(k) {
  global items, table, text;
  i = 0;
  while (1) {
    items.append(k);
    if (items.size() > 50) { items.erase(0); }
    table[i % 23] = items;
    table.erase((i + 5) % 23);
    text = text + "x";
    if (text.size() > 200) { text = ""; }
    i = i + 1;
  }
}
main() {
  k = 0;
  while (k < 60) {
    _createthread(churn, k);
    k = k + 1;
  }
  print("started");
}
)";
    // Five rounds of 60 churn threads, each stopped once "started" appears. Each round must end
    // soon after its stop, print nothing else, and clear StopFlag before the next round begins.
    for (int round = 0; round < 5; ++round) {
        StopAfter stop(std::chrono::milliseconds(150), "started");
        const ScriptRunResult run = RunScriptForTest(source);
        EXPECT_LT(stop.SinceStop(), 1500) << round;
        EXPECT_EQ(run.output, "started \n") << round;
        StopFlag = false;
    }
}

}  // namespace

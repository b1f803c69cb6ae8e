#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "interpreter/host_hooks.h"
#include "interpreter/script_threads.h"
#include "support/script_harness.h"

namespace {

class ScriptThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override { StopFlag = false; }
  void TearDown() override { StopFlag = false; }
};

// The main program waits for `done` to reach the count under the lock, so
// the threads' output is complete when the run ends.
const char* const kWaitForThreads = R"(
func wait_for(count) {
  now = 0;
  spins = 0;
  while (now < count && spins < 20000000) {
    _lock(guard);
    now = done;
    _unlock(guard);
    spins = spins + 1;
  }
}
)";

std::string Program(const std::string& globals, const std::string& functions, const std::string& body) {
  return globals + "done = 0;\nguard = 0;\n" + kWaitForThreads + functions + "main() {\n  global guard;\n  guard = _createlock();\n" +
         body + "}\n";
}

TEST_F(ScriptThreadsTest, ThreadCallsFunctionWithArgumentsAndSharesGlobals) {
  const std::string source = Program("greeting = \"hi\";\nseen = 0;\n", R"(
func show(word, number, list) {
  global seen, done;
  _lock(guard);
  print(greeting, word, number, list[0]);
  list[0] = "changed";
  seen = "thread";
  done = done + 1;
  _unlock(guard);
}
)", R"(
  x = 1;
  items = ["first"];
  _lock(guard);
  print(_createthread(show, "w", x, items));
  x = 2;
  _unlock(guard);
  wait_for(1);
  print(seen, items[0], x);
)");
  const ScriptRunResult run = RunScriptForTest(source);
  EXPECT_EQ(run.exception, "");
  EXPECT_EQ(run.ResultText(), "");
  EXPECT_EQ(run.output, "1 \nhi w 1 first \nthread changed 2 \n");
}

TEST_F(ScriptThreadsTest, LocksSerialiseSharedCounterAcrossFourThreads) {
  const std::string source = Program("count = 0;\n", R"(
func work(times) {
  global count, done;
  i = 0;
  while (i < times) {
    _lock(guard);
    _lock(guard);
    count = count + 1;
    _unlock(guard);
    _unlock(guard);
    i = i + 1;
  }
  _lock(guard);
  done = done + 1;
  _unlock(guard);
}
)", R"(
  k = 0;
  while (k < 4) {
    _createthread(work, 3000);
    k = k + 1;
  }
  wait_for(4);
  print(count, done);
)");
  const ScriptRunResult run = RunScriptForTest(source);
  EXPECT_EQ(run.ResultText(), "");
  EXPECT_EQ(run.output, "12000 4 \n");
}

TEST_F(ScriptThreadsTest, RefusedThreadFunctions) {
  struct Case {
    const char* call;
    const char* report;
  };
  const Case cases[] = {
      {"_createthread()", "not found thread function name.: _createthread (file: test.ne line: 4, column: 16)\r\n"},
      {"_createthread(5)", "not found thread function name.: _createthread (file: test.ne line: 4, column: 16)\r\n"},
      {"_createthread(guard)", "not found thread function name.: _createthread (file: test.ne line: 4, column: 16)\r\n"},
      {"_createthread(Box)", "error function type for thread.: _createthread (file: test.ne line: 4, column: 16)\r\n"},
  };
  for (const Case& test : cases) {
    const std::string source =
        std::string("class Box(v){ self.v = v; }\nmain() {\n  guard = _createlock();\n  ") + test.call + ";\n}\n";
    const ScriptRunResult run = RunScriptForTest(source);
    EXPECT_EQ(run.ResultText(), test.report) << test.call;
  }
}

TEST_F(ScriptThreadsTest, LockArgumentsAndStaleHandles) {
  // A number, a function value, a library handle and an ended run's lock
  // are no locks: nothing happens and nothing is reported.
  const ScriptRunResult first = RunScriptForTest("main() { l = _createlock(); return l; }\n");
  ASSERT_EQ(first.result.type, ValueType::Handle);
  ScriptRunOptions options;
  options.programArguments = {first.result};
  const ScriptRunResult run = RunScriptForTest(R"(
func f() { return 1; }
main() {
  stale = _getargv()[0];
  print(_type(stale), _lock(stale), _unlock(stale));
  _lock(1);
  _lock(f);
  _lock(_loadlib("no_such_library.so"));
  own = _createlock();
  _unlock(own);
  print("done");
}
)", options);
  EXPECT_EQ(run.ResultText(), "");
  EXPECT_EQ(run.output, "HANDLE <undefined> <undefined> \ndone \n");

  EXPECT_EQ(RunScriptForTest("main() {\n  _lock();\n}\n").ResultText(),
            "lock() takes only 1 argument.\r\n: _lock (file: test.ne line: 2, column: 8)\r\n");
  EXPECT_EQ(RunScriptForTest("main() {\n  l = _createlock();\n  _unlock(l, l);\n}\n").ResultText(),
            "unlock() takes only 1 argument.\r\n: _unlock (file: test.ne line: 3, column: 10)\r\n");
}

// main keeps the lock and returns; the thread blocks on it until Stop.
const char* const kBlockedThread = R"(
reached = 0;
guard = 0;
func blocked() {
  global reached;
  _lock(guard);
  reached = 1;
  print("revived");
}
main() {
  global guard;
  guard = _createlock();
  _lock(guard);
  _createthread(blocked);
  print("started");
}
)";

TEST_F(ScriptThreadsTest, RunWaitsForThreadBlockedInLockUntilStopEndsIt) {
  // main returns holding the lock; the run goes on until Stop, which ends
  // the blocked thread at once.
  StopAfter stop(std::chrono::milliseconds(100), "started");
  const ScriptRunResult run = RunScriptForTest(kBlockedThread);
  EXPECT_LT(stop.SinceStop(), 1000);
  EXPECT_EQ(run.output, "started \n");
  EXPECT_EQ(run.ResultText(), "");
}

TEST_F(ScriptThreadsTest, ThreadReportsGoToOutputNotToRunError) {
  const std::string source = Program("", R"(
func broken(a) {
  global done;
  _lock(guard);
  done = done + 1;
  _unlock(guard);
  return a + [];
}
)", R"(
  _createthread(broken, 1);
  wait_for(1);
  _createthread(broken, 1, 2);
  print("main ends");
)");
  const ScriptRunResult run = RunScriptForTest(source);
  EXPECT_EQ(run.ResultText(), "");
  const std::string text = run.output;
  EXPECT_NE(text.find("unsupported operand type: + (file: test.ne line: 20, column: 13)\r\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("argument number error for broken\r\n:  (file:  line: 0, column: 0)\r\n"), std::string::npos)
      << text;
}

}  // namespace

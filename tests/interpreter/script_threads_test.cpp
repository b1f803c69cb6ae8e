#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "interpreter/host_hooks.h"
#include "interpreter/script_threads.h"
#include "support/script_harness.h"
#include "support/test_natives.h"

namespace {

class ScriptThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        StopFlag = false;
        InstallTestNatives();
    }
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
    return globals + "done = 0;\nguard = 0;\n" + kWaitForThreads + functions +
           "main() {\n  global guard;\n  guard = _createlock();\n" + body + "}\n";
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
)",
                                       R"(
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
)",
                                       R"(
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

TEST_F(ScriptThreadsTest, ThreadsMakeAndDropInstancesOfOneClass) {
    // The first instances made on each thread show the class's methods for
    // the first time; instances dropped on one thread were made on another.
    const std::string source = Program("kept = [];\n", R"(
class Point(x, y) {
  self.x = x;
  self.y = y;
  func sum() { return self.x + self.y; }
  func scaled(k) { return Point(self.x * k, self.y * k); }
}
func make(times) {
  global done;
  i = 0;
  total = 0;
  while (i < times) {
    p = Point(i, 1).scaled(2);
    total = total + p.sum();
    _lock(guard);
    kept.append(p);
    if (kept.size() > 50) kept.erase(0);
    _unlock(guard);
    i = i + 1;
  }
  _lock(guard);
  print(total);
  done = done + 1;
  _unlock(guard);
}
)",
                                       R"(
  _createthread(make, 2000);
  _createthread(make, 2000);
  wait_for(2);
  print(done, kept.size(), kept[0].sum() > 0);
)");
    const ScriptRunResult run = RunScriptForTest(source);
    EXPECT_EQ(run.ResultText(), "");
    EXPECT_EQ(run.output, "4002000 \n4002000 \n2 50 1 \n");
}

// Threads write the fields of one instance through the same places of the
// script: the locked count is exact, the unlocked field holds some
// thread's id.
TEST_F(ScriptThreadsTest, ThreadsWriteFieldsOfASharedInstance) {
    const std::string source = Program("", R"(
class Box() {
  self.n = 0;
  self.last = 0;
}
func work(box, times, id) {
  global done;
  i = 0;
  while (i < times) {
    _lock(guard);
    box.n = box.n + 1;
    _unlock(guard);
    box.last = id;
    seen = box.last;
    i = i + 1;
  }
  _lock(guard);
  done = done + 1;
  _unlock(guard);
}
)",
                                       R"(
  b = Box();
  k = 0;
  while (k < 4) {
    _createthread(work, b, 3000, k);
    k = k + 1;
  }
  wait_for(4);
  n = b.n;
  last = b.last;
  print(n, last >= 0 && last < 4);
)");
    const ScriptRunResult run = RunScriptForTest(source);
    EXPECT_EQ(run.ResultText(), "");
    EXPECT_EQ(run.output, "12000 1 \n");
}

// Threads give instances of one class their fields in orders of their own,
// so that the class's shapes are made on every thread, while they write a
// shared instance that one of them walks through its storage midway (the
// walk gives it pairs of its own under the others' writes).
TEST_F(ScriptThreadsTest, ThreadsGrowShapesOfOneClassAndWalkAnInstanceTheyWrite) {
    const std::string source = Program("", R"(
class Bag(id) {
  if (id % 2 == 0) { self.a = id; self.n = 0; } else { self.n = 0; self.a = id; }
  func grow(k) {
    if (k == 0) { self.x0 = k; }
    if (k >= 1) { self.x1 = k; }
    if (k == 2) { self.x2 = k; }
    return self;
  }
}
func work(shared, times, id) {
  global done;
  i = 0;
  total = 0;
  while (i < times) {
    b = Bag(id + i).grow((id + i) % 3);
    total = total + b.a;
    _lock(guard);
    shared.n = shared.n + 1;
    _unlock(guard);
    if (id == 0 && i == times / 2) {
      holder = {};
      walked = holder._restore(shared._getptr());
      it = walked.begin();
      while (!walked.end(it)) it = walked.next(it);
    }
    i = i + 1;
  }
  _lock(guard);
  print(total);
  done = done + 1;
  _unlock(guard);
}
)",
                                       R"(
  shared = Bag(1);
  k = 0;
  while (k < 3) {
    _createthread(work, shared, 1000, k * 1000);
    k = k + 1;
  }
  wait_for(3);
  print(shared.n, shared.a, shared.grow(2).x2);
)");
    const ScriptRunResult run = RunScriptForTest(source);
    EXPECT_EQ(run.ResultText(), "");
    // Each thread's total is the sum of its ids; the order of their lines is
    // the scheduler's.
    std::multiset<std::string> lines;
    std::istringstream output(run.output);
    for (std::string line; std::getline(output, line);) lines.insert(line);
    EXPECT_EQ(lines, (std::multiset<std::string>{"499500 ", "1499500 ", "2499500 ", "3000 1 2 "}));
}

// Without script locks, threads appending to one array and writing one
// dict through indexes lose nothing: each append and write is one step.
TEST_F(ScriptThreadsTest, ThreadsAppendToOneArrayAndWriteOneDictWithoutLocks) {
    const std::string source = Program("shared = [];\ncounts = {};\ngrid = [[0, 0], [0, 0]];\n", R"(
func work(id, times) {
  global shared, counts, grid, done;
  for (i = 0; i < times; i = i + 1) {
    shared.append(id);
    counts[id] = counts[id] + 1;
    grid[id % 2][1] = grid[id % 2][1] + 1;
    if (shared.size() % 1000 == 0)
      counts["seen"] = shared[shared.size() - 1] + 0 * counts["seen"];
  }
  _lock(guard);
  done = done + 1;
  _unlock(guard);
}
)",
                                       R"(
  for (k = 0; k < 4; k = k + 1) {
    counts[k] = 0;
  }
  counts["seen"] = 0;
  for (k = 0; k < 4; k = k + 1) {
    _createthread(work, k, 2000);
  }
  wait_for(4);
  total = 0;
  for (i = 0; i < shared.size(); i = i + 1) {
    total = total + shared[i];
  }
  print(shared.size(), total, counts[0], counts[1], counts[2], counts[3], grid[0][1] + grid[1][1]);
)");
    const ScriptRunResult run = RunScriptForTest(source);
    EXPECT_EQ(run.ResultText(), "");
    EXPECT_EQ(run.output, "8000 12000 2000 2000 2000 2000 8000 \n");
}

TEST_F(ScriptThreadsTest, RefusedThreadFunctions) {
    struct Case {
        const char* call;
        const char* report;
    };
    const Case cases[] = {
        {"_createthread()", "not found thread function name.: _createthread (file: test.ne line: 4, column: 16)\r\n"},
        {"_createthread(5)", "not found thread function name.: _createthread (file: test.ne line: 4, column: 16)\r\n"},
        {"_createthread(guard)",
         "not found thread function name.: _createthread (file: test.ne line: 4, column: 16)\r\n"},
        {"_createthread(Box)",
         "error function type for thread.: _createthread (file: test.ne line: 4, column: 16)\r\n"},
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
)",
                                                 options);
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
)",
                                       R"(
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

// The words of the output taken as "name number" pairs.
std::map<std::string, long long> Figures(const std::string& output) {
    std::map<std::string, long long> figures;
    std::istringstream words(output);
    std::string name;
    long long number = 0;
    while (words >> name >> number) figures[name] = number;
    return figures;
}

// A thread whose loop passes each copy a large array: a switch point only
// every few milliseconds.
const char* const kCopyingThread = R"(
stop = 0;
func copying(a) {
  global stop;
  while (stop == 0) { b = _copy(a); }
}
func filled(count) {
  a = [];
  i = 0;
  while (i < count) { a.append(i); i = i + 1; }
  return a;
}
)";

TEST_F(ScriptThreadsTest, SleepBesideABusyThreadEndsOnTime) {
    // main's sleeps end within a few of the other thread's passes, however
    // many passes the thread makes between two turns.
    const std::string source = std::string(kCopyingThread) + R"(
main() {
  global stop;
  a = filled(200000);
  t = _fun("micros");
  b = _copy(a);
  pass = _fun("micros") - t;
  _createthread(copying, a);
  late = 0;
  k = 0;
  while (k < 5) {
    t = _fun("micros");
    _fun("sleep", 100);
    over = _fun("micros") - t - 100000;
    if (over > late) { late = over; }
    k = k + 1;
  }
  stop = 1;
  print("pass", pass, "late", late);
}
)";
    const ScriptRunResult run = RunScriptForTest(source);
    ASSERT_EQ(run.ResultText(), "");
    std::map<std::string, long long> figures = Figures(run.output);
    ASSERT_EQ(figures.count("late"), 1u) << run.output;
    EXPECT_LT(figures["late"], 5000 + 4 * figures["pass"] + 100000) << run.output;
}

TEST_F(ScriptThreadsTest, SleepBesideAThreadSortingEndsOnTime) {
    // The sort of a large array gives the lock up while it works; the copy
    // before it holds it.
    const std::string source = R"(
stop = 0;
func sorting(a) {
  global stop;
  while (stop == 0) {
    b = _copy(a);
    b.sort();
  }
}
main() {
  global stop;
  a = [];
  i = 0;
  while (i < 400000) { a.append("k" + (i * 7919) % 400000); i = i + 1; }
  t = _fun("micros");
  b = _copy(a);
  copy = _fun("micros") - t;
  t = _fun("micros");
  b.sort();
  sort = _fun("micros") - t;
  print("first", b[0], b[1], "last", b[399999]);
  _createthread(sorting, a);
  late = 0;
  k = 0;
  while (k < 10) {
    t = _fun("micros");
    _fun("sleep", 30);
    over = _fun("micros") - t - 30000;
    if (over > late) { late = over; }
    k = k + 1;
  }
  stop = 1;
  print("copy", copy, "sort", sort, "late", late);
}
)";
    const ScriptRunResult run = RunScriptForTest(source);
    ASSERT_EQ(run.ResultText(), "");
    EXPECT_EQ(run.output.substr(0, run.output.find(" last")), "first k0 k1") << run.output;
    EXPECT_NE(run.output.find("last k99999 \n"), std::string::npos) << run.output;
    std::map<std::string, long long> figures = Figures(run.output.substr(run.output.find("copy")));
    ASSERT_EQ(figures.count("late"), 1u) << run.output;
    // Waiting for a whole sort would take most of it.
    EXPECT_LT(figures["late"], 2 * figures["copy"] + figures["sort"] / 4 + 25000) << run.output;
}

TEST_F(ScriptThreadsTest, ThreadsShareTheLockByTimeNotByPasses) {
    // A thread of quick passes beside one of slow passes waits at most a few
    // of the slow passes for its turn, and gets a fair share of the time,
    // where turns by pass count give it almost nothing.
    const std::string source = std::string(kCopyingThread) + R"(
quick = -1;
gap = -1;
func count_passes(limit) {
  global stop, gap;
  n = 0;
  longest = 0;
  last = _fun("micros");
  while (stop == 0 && last < limit) {
    n = n + 1;
    now = _fun("micros");
    if (now - last > longest) { longest = now - last; }
    last = now;
  }
  gap = longest;
  return n;
}
func counting(dummy) {
  global quick;
  quick = count_passes(_fun("micros") + 100000000);
}
main() {
  global stop, quick, gap;
  a = filled(200000);
  t = _fun("micros");
  b = _copy(a);
  pass = _fun("micros") - t;
  alone = count_passes(_fun("micros") + 200000);
  _createthread(copying, a);
  _createthread(counting, 0);
  _fun("sleep", 600);
  stop = 1;
  while (quick < 0) { _fun("sleep", 5); }
  print("pass", pass, "gap", gap, "alone", alone, "shared", quick);
}
)";
    const ScriptRunResult run = RunScriptForTest(source);
    ASSERT_EQ(run.ResultText(), "");
    std::map<std::string, long long> figures = Figures(run.output);
    ASSERT_GT(figures["alone"], 0) << run.output;
    EXPECT_LT(figures["gap"], 5000 + 8 * figures["pass"] + 100000) << run.output;
    // Passes per 600 ms beside the other thread against passes per 200 ms
    // alone: at least a quarter of what turns of 5 ms against turns of one
    // slow pass (at least 5 ms) give.
    const double share = static_cast<double>(figures["shared"]) / (3.0 * static_cast<double>(figures["alone"]));
    const double turns = 5000.0 / (10000.0 + static_cast<double>(figures["pass"]));
    EXPECT_GT(share, 0.25 * turns) << run.output;
}

}  // namespace

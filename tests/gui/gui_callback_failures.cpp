// C++ failures inside callbacks, native-library callbacks and script
// threads: reported as the run's error or in its output, never lost.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>

#include "gui_services_support.h"
#include "host/runner.h"
#include "platform/memory/memory_budget.h"

namespace {

constexpr std::size_t MB = std::size_t{1} << 20;

const std::string Prelude =
    "func gui(r){ return _fun(\"cfun\", _getargv(\"__G__\")[\"cfun_NativeFun\"], r); }\n"
    "func every(f){ return gui({\"type\": \"CreateTimer\", \"interval\": 0.02, \"command\": f}); }\n"
    "func stop(t){ gui({\"type\": \"SetTimer\", \"timer\": t}); }\n"
    "func library(){ return _loadlib(\"" NERL_FIXTURE_LIBRARY "\"); }\n";

// Where a failing function runs, as `main` starts it.
struct Place {
    const char* name;
    const char* start;
};
const Place Places[] = {
    {"timer callback", "every(fails);"},
    {"native-library callback", "_calllib(library(), \"call_back\", fails);"},
    {"script thread", "_createthread(fails, 0);"},
};

// `main` waits while `waiting` holds (at most 20 s): "ended" is 1 once the
// function has started, 2 if it came back.
RunResult RunFailing(const Place& place, const std::string& failure, const std::string& waiting) {
    ServicesTestApplication();
    return RunScript(Prelude +
                         "ended = 0;\n"
                         "func fails(t, u = 0){ global ended; if (_type(t) == \"HANDLE\") { stop(t); }\n"
                         " if (ended == 0) { ended = 1; " +
                         failure +
                         " ended = 2; } }\n"
                         "main(){ " +
                         place.start +
                         "\n"
                         " i = 0; while (" +
                         waiting +
                         " && i < 2000) { _fun(\"time_sleep\", 10); i++; }\n"
                         " _fun(\"time_sleep\", 100); print(\"main ended\", ended); }\n",
                     "");
}

TEST(CallbackFailures, ALibraryErrorIsPrintedAsAThreadsIs) {
    for (const Place& place : Places) {
        const RunResult run = RunFailing(place, "s = \"abc\"; print(s.substr(9));", "ended == 0");
        EXPECT_EQ(run.error, "") << place.name;
        EXPECT_EQ(run.output, "invalid string position\r\nmain ended 1 \n") << place.name;
    }
}

// Under an address-space limit, as prlimit --as sets one.
class CallbackMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "shadow memory fits under no address-space limit";
#endif
        ServicesTestApplication();
        ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
        limited = true;
    }
    void TearDown() override {
        if (limited) setrlimit(RLIMIT_AS, &saved);
    }
    // Room for a thread's stack and some hundreds of MB of script values
    // above what the process maps now (the heap keeps what a run freed).
    void Limit() {
        rlimit lowered = saved;
        lowered.rlim_cur = MappedBytes() + 1024 * MB;
        ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
    }

    rlimit saved{};
    bool limited = false;
};

TEST_F(CallbackMemoryTest, RunningOutOfMemoryEndsTheRunWithItsError) {
    for (const Place& place : Places) {
        Limit();
        const RunResult run = RunFailing(
            place, "a = []; s = \"0123456789abcdef\"; i = 0; while (1) { a.append(s + i); i++; }", "ended < 2");
        EXPECT_EQ(run.error, "Out of memory (std::bad_alloc)") << place.name;
        // The run ended there: main printed nothing more.
        EXPECT_EQ(run.output, "") << place.name;
    }
}

}  // namespace

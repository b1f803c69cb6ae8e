// What the output pane shows when a run ends.
#include <gtest/gtest.h>

#include <vector>

#include "host/run_worker.h"

namespace {

// The cases trace the rules. With no output and no error, the pane shows "Done.\r\n". Output
// passes through unchanged. An error follows "[Error]\r\n", and "\r\n" is put in front of that
// marker only when the output is non-empty and does not already end in "\n" or "\r\n". The error
// keeps its own ending.
TEST(RunPaneText, CompositionTable) {
    struct Case {
        std::string output;
        std::string error;
        std::string pane;
    };
    const std::vector<Case> cases = {
        {"", "", "Done.\r\n"},
        {"abc", "", "abc"},
        {"abc\n", "", "abc\n"},
        {"abc", "oops\r\n", "abc\r\n[Error]\r\noops\r\n"},
        {"abc\n", "oops", "abc\n[Error]\r\noops"},
        {"abc\r\n", "oops", "abc\r\n[Error]\r\noops"},
        {"", "oops", "[Error]\r\noops"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComposeRunPaneText(c.output, c.error), c.pane) << c.output << "|" << c.error;
    }
}

// pthread_getattr_np reads the attributes of the thread that is running the body, so the size is
// the stack that Start gave the worker. Joinable holds until Join, and Finished holds after it.
TEST(RunWorker, RunsOnALargeStackAndJoins) {
    RunWorker worker;
    size_t stack = 0;
    ASSERT_TRUE(worker.Start([&] {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
    }));
    EXPECT_TRUE(worker.Joinable());
    worker.Join();
    EXPECT_FALSE(worker.Joinable());
    EXPECT_TRUE(worker.Finished());
    EXPECT_GE(stack, RunWorker::StackSize);
}

// The body throws and nothing catches it in the test, so the process must survive the throw, Join
// must return, and Finished must still report true.
TEST(RunWorker, AnEscapingExceptionEndsOnlyTheThread) {
    RunWorker worker;
    ASSERT_TRUE(worker.Start([] { throw std::runtime_error("boom"); }));
    worker.Join();
    EXPECT_TRUE(worker.Finished());
}

}  // namespace

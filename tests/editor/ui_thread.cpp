// Handing steps to the UI thread from other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include <QTest>
#include <QWidget>

#include "editor_test_app.h"
#include "bridge/ui_thread.h"

namespace {

// Each test gets a fresh QWidget to attach as the frame, and the frame is detached again after
// every test.
class UiThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        EditorTestApplication();
        frame = std::make_unique<QWidget>();
    }
    // Detaching here means each test starts with no frame attached, which the first test relies on
    // so that steps still run inline.
    void TearDown() override { DetachUiThread(); }
    std::unique_ptr<QWidget> frame;
};

TEST_F(UiThreadTest, BeforeAFrameExistsStepsRunOnTheCallingThread) {
    std::thread::id ranOn;
    std::thread caller([&] { RunOnUiThread([&] { ranOn = std::this_thread::get_id(); }); });
    // The id must be taken before join(), because a joined std::thread reports a default id.
    const std::thread::id callerId = caller.get_id();
    caller.join();
    EXPECT_EQ(ranOn, callerId);
}

TEST_F(UiThreadTest, StepsFromOtherThreadsRunOnTheUiThreadAndTheCallerWaits) {
    AttachUiThread(frame.get());
    EXPECT_EQ(MainWindowHandle.load(), frame.get());
    std::thread::id ranOn;
    int result = 0;
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        RunOnUiThread([&] {
            ranOn = std::this_thread::get_id();
            result = 42;
        });
        returned = true;
    });
    // qWaitFor processes this thread's events while it polls, so the queued step can run here.
    // Meanwhile the caller stays blocked inside RunOnUiThread, and returned stays false until the
    // step is done.
    EXPECT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 5000));
    caller.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(result, 42);

    // On the UI thread itself, and inside a step, the call is direct.
    bool direct = false;
    // Both calls come from the UI thread with no event processing, so direct being true right away
    // shows that neither step was queued.
    RunOnUiThread([&] { RunOnUiThread([&] { direct = true; }); });
    EXPECT_TRUE(direct);
}

TEST_F(UiThreadTest, WaitingForAThreadKeepsServingItsSteps) {
    AttachUiThread(frame.get());
    std::atomic<bool> finished{false};
    int served = 0;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            RunOnUiThread([&] { ++served; });
        }
        // The test needs the worker to get past a throwing step: finished is still set and served
        // stays at 3.
        RunOnUiThread([] { throw std::runtime_error("a failing step"); });
        finished = true;
        // Setting finished alone may not make ServeUiThreadUntil check its condition again, so the
        // worker wakes the UI thread once after setting it.
        WakeUiThread();
    });
    // No event loop runs here: only ServeUiThreadUntil can serve the steps.
    ServeUiThreadUntil([&] { return finished.load(); });
    worker.join();
    EXPECT_EQ(served, 3);
}

TEST_F(UiThreadTest, OnceTheFrameHasGoneStepsAreDroppedAndWaitersReleased) {
    AttachUiThread(frame.get());
    std::atomic<bool> returned{false};
    bool ran = false;
    std::thread early([&] {
        RunOnUiThread([&] { ran = true; });
        returned = true;
    });
    // The step is queued, but the UI thread never gets to it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned);
    // Detaching must release early from its wait without running the step it queued.
    DetachUiThread();
    early.join();
    EXPECT_FALSE(ran);
    EXPECT_EQ(MainWindowHandle.load(), nullptr);

    // Unlike before any attach, a step sent after detaching is neither run inline nor run later by
    // processEvents.
    std::thread late([&] { RunOnUiThread([&] { ran = true; }); });
    late.join();
    QApplication::processEvents();
    EXPECT_FALSE(ran);
}

}  // namespace

// The interpreter lock's hand-overs that spare a thread from waiting for it:
// a step run for a holder that waits meanwhile, and objects holding Values
// that a thread without the lock lets go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "interpreter/make_value.h"
#include "interpreter/run_control.h"
#include "interpreter/value.h"

namespace {

using namespace std::chrono_literals;

TEST(InterpreterLock, ABorrowerActsUnderTheHoldersLockAndNeverGivesItUp) {
    std::promise<void> holding;
    std::promise<void> borrowed;
    std::atomic<bool> otherRan{false};
    std::thread holder([&] {
        HoldInterpreter hold;
        holding.set_value();
        borrowed.get_future().wait();
    });
    holding.get_future().wait();
    // Waits for the lock; it must not get it while the borrower works.
    std::thread other([&] {
        HoldInterpreter hold;
        otherRan = true;
    });
    std::this_thread::sleep_for(10ms);
    {
        BorrowInterpreter borrow;
        EXPECT_TRUE(HoldsInterpreter());
        Value text("made under the holder's lock");
        {
            // A wait inside the step keeps the lock with its holder.
            WaitOutsideInterpreter outside;
            std::this_thread::sleep_for(30ms);
        }
        EXPECT_FALSE(otherRan) << "a borrower gave up the holder's lock";
        EXPECT_TRUE(HoldsInterpreter());
    }
    EXPECT_FALSE(HoldsInterpreter());
    borrowed.set_value();
    holder.join();
    other.join();
    EXPECT_TRUE(otherRan);
}

// Records whether the lock was held where it was destroyed.
struct Probe {
    Value held;
    std::atomic<int>* destroyed;
    std::atomic<bool>* underLock;
    ~Probe() {
        *underLock = HoldsInterpreter();
        ++*destroyed;
    }
};

TEST(InterpreterLock, ObjectsLetGoWithoutTheLockGoWithTheNextTaker) {
    std::atomic<int> destroyed{0};
    std::atomic<bool> underLock{false};
    std::shared_ptr<Probe> probe;
    {
        HoldInterpreter hold;
        probe = MakeInterpreterShared<Probe>(Probe{MakeArrayValue(3), &destroyed, &underLock});
        // The temporary Probe above is gone; only the shared one counts.
        destroyed = 0;
        underLock = false;
    }
    std::thread([&] { probe.reset(); }).join();
    EXPECT_EQ(destroyed, 0) << "destroyed without the interpreter lock";
    std::thread([] { HoldInterpreter hold; }).join();
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(underLock);

    // Under the lock the last owner destroys it at once.
    HoldInterpreter hold;
    probe = MakeInterpreterShared<Probe>(Probe{Value("x"), &destroyed, &underLock});
    destroyed = 0;
    underLock = false;
    probe.reset();
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(underLock);
}

}  // namespace

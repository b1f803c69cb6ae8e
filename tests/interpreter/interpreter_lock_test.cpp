// The interpreter lock's hand-overs: to waiting threads in the order they
// came, however soon the holder comes back for it; and those that spare a
// thread from waiting for it: a step run for a holder that waits meanwhile,
// and objects holding Values that a thread without the lock lets go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "interpreter/make_value.h"
#include "interpreter/run_control.h"
#include "interpreter/value.h"

namespace {

using namespace std::chrono_literals;

// Waits until a thread has waited a switch interval for the lock, which the
// holder then sees at its switch points.
void AwaitSwitchWanted() {
    while (!InterpreterSwitchWanted()) std::this_thread::sleep_for(1ms);
}

// The holder gives the lock up and comes back for it at once, by a wait
// outside it or at a switch point: each thread that was waiting has its turn
// first, in the order in which it came.
TEST(InterpreterLock, WaitingThreadsHaveTheirTurnsInTheOrderTheyCame) {
    struct Case {
        const char* situation;
        void (*giveUpAndComeBack)();
    };
    const Case cases[] = {
        {"a wait outside the lock", [] { WaitOutsideInterpreter outside; }},
        {"a switch point", [] { YieldInterpreter(); }},
    };
    for (const Case& c : cases) {
        std::mutex turnsLock;
        std::string turns;
        auto turn = [&](char who) {
            std::lock_guard guard(turnsLock);
            turns += who;
        };
        HoldInterpreter hold;
        std::thread first([&] {
            HoldInterpreter taken;
            turn('a');
        });
        AwaitSwitchWanted();
        // The first waiter's request stands; the second queues behind it.
        std::thread second([&] {
            HoldInterpreter taken;
            turn('b');
        });
        std::this_thread::sleep_for(50ms);
        c.giveUpAndComeBack();
        turn('h');
        {
            WaitOutsideInterpreter outside;
            first.join();
            second.join();
        }
        EXPECT_EQ(turns, "abh") << c.situation;
    }
}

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

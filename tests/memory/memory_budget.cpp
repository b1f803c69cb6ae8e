// The runs' memory budget under a lowered address-space limit: budgeted
// threads stop short of the reserve, every other thread can still use it.
#include "platform/memory/memory_budget.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "platform/sanitizers.h"
#include "platform/threads/stack_thread.h"

namespace {

constexpr std::size_t MB = std::size_t{1} << 20;
constexpr std::size_t kBlock = MB;

void OnThread(const std::function<void()>& work) { std::thread(work).join(); }

using Blocks = std::vector<std::unique_ptr<char[]>>;

class MemoryBudgetTest : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(NERL_SANITIZED)
        GTEST_SKIP() << "the sanitizers' allocators keep no budget";
#endif
        // Each block mapped on its own and one heap for every thread, so
        // that what the process maps grows by the blocks alone.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_ARENA_MAX, 1);
        ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
        held.reserve(4096);
        limit = MappedBytes() + (std::size_t{1} << 30);
        SetLimit(limit);
    }
    void TearDown() override {
        held.clear();
        if (limited) setrlimit(RLIMIT_AS, &saved);
    }
    void SetLimit(std::size_t bytes) {
        rlimit lowered = saved;
        lowered.rlim_cur = bytes;
        ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
        limited = true;
    }
    std::size_t Room() const {
        const std::size_t mapped = MappedBytes();
        return mapped < limit ? limit - mapped : 0;
    }
    // Takes blocks into `held` until one fails; the room left then.
    std::size_t FillUntilRefused() {
        try {
            for (;;) held.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
        } catch (const std::bad_alloc&) {
        }
        return Room();
    }
    bool CanTake(std::size_t bytes) {
        try {
            const auto block = std::make_unique_for_overwrite<char[]>(bytes);
            char* volatile kept = block.get();  // not left out by the optimiser
            return kept != nullptr;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    rlimit saved{};
    bool limited = false;
    std::size_t limit = 0;
    Blocks held;
};

// How far a budgeted thread gets: the reserve, give or take what it asks
// for between two measures.
bool StoppedAtReserve(std::size_t room) {
    constexpr std::size_t slack = kBudgetMeasureEvery + 2 * kBlock;
    return room + slack >= kMemoryReserve && room <= kMemoryReserve + slack;
}

TEST_F(MemoryBudgetTest, ABudgetedThreadStopsAtTheReserveWhichOtherThreadsThenUse) {
    std::size_t room = 0;
    OnThread([&] {
        BudgetScope budget;
        room = FillUntilRefused();
    });
    EXPECT_TRUE(StoppedAtReserve(room)) << room / MB << " MB left";
    bool unbudgetedTook = false;
    OnThread([&] { unbudgetedTook = CanTake(kMemoryReserve / 2); });
    EXPECT_TRUE(unbudgetedTook);
    EXPECT_TRUE(CanTake(kMemoryReserve / 2)) << "on the test's own thread";
}

TEST_F(MemoryBudgetTest, OnlyTheThreadsInsideAScopeAreBudgeted) {
    struct Case {
        const char* name;
        int entered;  // nested scopes entered
        int left;     // of those, left again before filling
        bool budgeted;
    };
    const Case cases[] = {
        {"no scope", 0, 0, false},
        {"one scope", 1, 0, true},
        {"inner scope left", 2, 1, true},
        {"every scope left", 2, 2, false},
    };
    for (const Case& test : cases) {
        std::size_t room = 0;
        OnThread([&] {
            std::vector<std::optional<BudgetScope>> scopes(test.entered);
            for (auto& scope : scopes) scope.emplace();
            for (int i = 0; i < test.left; ++i) scopes[test.entered - 1 - i].reset();
            room = FillUntilRefused();
        });
        held.clear();
        if (test.budgeted) {
            EXPECT_TRUE(StoppedAtReserve(room)) << test.name << ": " << room / MB << " MB left";
        } else {
            EXPECT_LT(room, kMemoryReserve / 2) << test.name << ": " << room / MB << " MB left";
        }
    }
}

TEST_F(MemoryBudgetTest, ManyBudgetedThreadsTakingTurnsStopTogetherAtTheReserve) {
    // Half of them fit before the reserve. One block a turn, round and
    // round, as threads take turns on the interpreter lock; a refused
    // thread drops out.
    constexpr int kThreads = 32;
    std::mutex lock;
    std::condition_variable changed;
    int ready = 0;
    int next = -1;
    int refusals = 0;
    std::size_t room = 0;
    std::vector<bool> refused(kThreads, false);
    const auto passOn = [&](int self) {
        int other = self;
        do {
            other = (other + 1) % kThreads;
        } while (refused[other] && other != self);
        next = other;
        changed.notify_all();
    };
    std::vector<std::thread> threads;
    for (int self = 0; self < kThreads; ++self) {
        threads.emplace_back([&, self] {
            BudgetScope budget;
            std::unique_lock hold(lock);
            ++ready;
            changed.notify_all();
            for (;;) {
                changed.wait(hold, [&] { return next == self; });
                try {
                    held.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
                } catch (const std::bad_alloc&) {
                    refused[self] = true;
                    // Measured while every thread's stack is still there.
                    if (++refusals == kThreads) room = Room();
                }
                passOn(self);
                if (refused[self]) break;
            }
            changed.wait(hold, [&] { return refusals == kThreads; });
        });
    }
    {
        std::unique_lock hold(lock);
        changed.wait(hold, [&] { return ready == kThreads; });
        while (Room() > kMemoryReserve + kThreads / 2 * kBlock) {
            held.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
        }
        next = 0;
        changed.notify_all();
    }
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(StoppedAtReserve(room)) << room / MB << " MB left";
}

TEST_F(MemoryBudgetTest, BlocksFreedOnAnotherThreadGiveTheBudgetBack) {
    OnThread([&] {
        BudgetScope budget;
        FillUntilRefused();
        // The blocks go on another thread, as a run's result does.
        OnThread([&] { held.clear(); });
        Blocks again;
        for (std::size_t taken = 0; taken < 256 * MB; taken += kBlock)
            again.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
        EXPECT_EQ(again.size(), 256u);
    });
}

TEST_F(MemoryBudgetTest, ABlockPastTheBudgetFailsAloneAndSmallOnesStillCome) {
    OnThread([&] {
        BudgetScope budget;
        const std::size_t room = Room();
        ASSERT_GT(room, kMemoryReserve + 64 * MB);
        // Too much for the budget though the process still has room for it.
        EXPECT_FALSE(CanTake(room - kMemoryReserve / 2));
        EXPECT_TRUE(CanTake(64 * MB));
        std::vector<std::string> texts(10000, std::string(40, 'x'));
        EXPECT_EQ(texts.back().size(), 40u);
    });
}

TEST_F(MemoryBudgetTest, AThreadWhoseStackWouldCutIntoTheReserveDoesNotStart) {
    // Stacks of what the process has room for less the reserve, give or
    // take 32 MB.
    const struct {
        long offsetMB;
        bool starts;
    } cases[] = {{-32, true}, {32, false}};
    for (const auto& test : cases) {
        const std::size_t room = Room();
        ASSERT_GT(room, kMemoryReserve + 64 * MB);
        const std::size_t stack = room - kMemoryReserve + test.offsetMB * static_cast<long>(MB);
        bool ran = false;
        EXPECT_EQ(RunOnStackThread(stack, [&] { ran = true; }), test.starts) << test.offsetMB << " MB";
        EXPECT_EQ(ran, test.starts);
    }
}

}  // namespace

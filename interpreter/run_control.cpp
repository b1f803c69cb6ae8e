#include "interpreter/run_control.h"

#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "interpreter/block_cache.h"
#include "interpreter/host_hooks.h"
#include "interpreter/script_run.h"

namespace run_control_detail {
std::atomic<bool> switchWanted{false};
}  // namespace run_control_detail

namespace {

using run_control_detail::switchWanted;

// How long a thread waits for the lock before it asks the holder for it.
constexpr std::chrono::milliseconds kSwitchInterval{5};

// A thread waiting for the lock, queued in arrival order.
struct Waiter {
    std::condition_variable granted;
    bool holds = false;
};

// A first-come, first-served lock: while threads wait, the one giving the
// lock up hands it to the one that has waited longest, and a thread that
// comes for it queues behind them, so a thread that takes the lock again at
// once (a yield, a short wait outside) cannot take every turn.
struct InterpreterLock {
    std::mutex mutex;
    bool held = false;
    std::deque<Waiter*> waiting;
    // Counts the hand-overs, so that a waiter can tell whether the holder has
    // kept the lock for a whole interval.
    uint64_t grants = 0;
};

// Never destroyed: detached threads may still use it during exit.
InterpreterLock& Lock() {
    static auto* lock = new InterpreterLock;
    return *lock;
}

thread_local int holdDepth = 0;
// Set while this thread runs a step for a thread that holds the lock and
// waits for the step.
thread_local bool borrowed = false;

// Objects let go by threads without the lock, destroyed by the next taker.
struct PendingRelease {
    void* object;
    void (*destroy)(void*);
};
std::mutex releasesLock;
std::vector<PendingRelease>& pendingReleases = *new std::vector<PendingRelease>;
std::atomic<bool> releasesPending{false};

void RunPendingReleases() {
    while (releasesPending.exchange(false)) {
        std::vector<PendingRelease> due;
        {
            std::lock_guard guard(releasesLock);
            due.swap(pendingReleases);
        }
        for (const PendingRelease& release : due) release.destroy(release.object);
    }
}
#ifndef NDEBUG
thread_local int innerLocksHeld = 0;
#endif

void Grant(InterpreterLock& lock) {
    ++lock.grants;
    switchWanted.store(false, std::memory_order_relaxed);
}

void TakeLocked(InterpreterLock& lock, std::unique_lock<std::mutex>& guard) {
    if (!lock.held) {
        lock.held = true;
        Grant(lock);
        return;
    }
    Waiter self;
    lock.waiting.push_back(&self);
    while (!self.holds) {
        // A holder that kept the lock for a whole interval is asked for it.
        const uint64_t holder = lock.grants;
        if (self.granted.wait_for(guard, kSwitchInterval) == std::cv_status::timeout && !self.holds &&
            lock.grants == holder) {
            switchWanted.store(true, std::memory_order_relaxed);
        }
    }
}

// Lets the lock go: to the longest waiter, who then holds it, else free.
void GiveLocked(InterpreterLock& lock) {
    if (lock.waiting.empty()) {
        lock.held = false;
        return;
    }
    Waiter* next = lock.waiting.front();
    lock.waiting.pop_front();
    next->holds = true;
    Grant(lock);
    next->granted.notify_one();
}

// Takes the lock and sets this thread's hold depth.
void Take(int depth) {
#ifndef NDEBUG
    assert(innerLocksHeld == 0 && "no lock ranked below the interpreter lock is held while waiting for it");
#endif
    // Every thread that touches Values comes here first.
    PrepareBlockCaches();
    InterpreterLock& lock = Lock();
    {
        std::unique_lock guard(lock.mutex);
        TakeLocked(lock, guard);
    }
    holdDepth = depth;
    if (releasesPending.load(std::memory_order_relaxed)) RunPendingReleases();
}

void Give() {
    InterpreterLock& lock = Lock();
    std::lock_guard guard(lock.mutex);
    GiveLocked(lock);
}

}  // namespace

bool StopRequested() {
    if (StopFlag.load(std::memory_order_relaxed)) return true;
    const ScriptRun* run = CurrentRun();
    return run && run->Stopped();
}

WaitOutsideInterpreter::WaitOutsideInterpreter() : depth_(borrowed ? 0 : holdDepth) {
    if (depth_ == 0) return;
    holdDepth = 0;
    Give();
}

WaitOutsideInterpreter::~WaitOutsideInterpreter() {
    if (depth_ == 0) return;
    Take(depth_);
}

HoldInterpreter::HoldInterpreter() {
    if (holdDepth == 0) {
        Take(1);
    } else {
        ++holdDepth;
    }
}

HoldInterpreter::~HoldInterpreter() {
    if (--holdDepth == 0) Give();
}

bool HoldsInterpreter() { return holdDepth > 0; }

BorrowInterpreter::BorrowInterpreter() : depth_(std::exchange(holdDepth, 1)), borrowed_(std::exchange(borrowed, true)) {
    // The borrower touches Values with its own caches.
    PrepareBlockCaches();
}

BorrowInterpreter::~BorrowInterpreter() {
    holdDepth = depth_;
    borrowed = borrowed_;
}

void ReleaseUnderInterpreter(void* object, void (*destroy)(void*)) noexcept {
    if (HoldsInterpreter()) {
        destroy(object);
        return;
    }
    try {
        std::lock_guard guard(releasesLock);
        pendingReleases.push_back({object, destroy});
    } catch (...) {
        // Out of memory: the object is kept rather than destroyed unlocked.
        return;
    }
    releasesPending.store(true);
}

#ifndef NDEBUG
void ExpectInterpreterHeld() { assert(HoldsInterpreter() && "Values are touched only under the interpreter lock"); }
void NoteInnerLock(int change) { innerLocksHeld += change; }
#endif

void YieldInterpreter() {
    ExpectInterpreterHeld();
    if (holdDepth == 0 || borrowed) return;
    InterpreterLock& lock = Lock();
    std::unique_lock guard(lock.mutex);
    if (lock.waiting.empty()) {
        switchWanted.store(false, std::memory_order_relaxed);
        return;
    }
    // Every thread that waits now has its turn before this one goes on.
    GiveLocked(lock);
    TakeLocked(lock, guard);
}

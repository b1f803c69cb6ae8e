#pragma once
// What native code needs from the run it serves: whether the run must stop,
// and a way to wait outside the interpreter so that other threads can
// evaluate meanwhile.
//
// One process-wide interpreter lock serialises evaluation: a thread touches
// Values and interpreter state only while it holds the lock. Every thread
// entry that evaluates (run worker, script threads, callback threads,
// native-library callbacks, reply threads) holds it through a
// HoldInterpreter scope; every wait gives it up through a
// WaitOutsideInterpreter scope. The lock is re-entrant on its thread.
//
// The UI thread never takes it: a UI step runs under its sender's lock
// (BorrowInterpreter), and what the UI thread does on its own hands Values
// over (callbacks go to their run's callback thread, dropped records to
// ReleaseUnderInterpreter).
//
// Threads take turns by time: a thread that has waited for the lock for a
// switch interval (5 ms) asks for it, and the holder hands it over at its
// next switch point (InterpreterSwitchWanted, at loop back-edges and calls).
// The lock goes to waiting threads in the order they came for it, so a
// thread that gives it up and comes back at once queues behind them.
//
// Lock order. A thread takes a lock only while it holds none listed below
// it. The locks above the interpreter lock are held across evaluation, so a
// thread waits for one of them with the interpreter lock given up
// (WaitOutsideInterpreter) and takes the interpreter lock back while it holds
// it. The locks below it are held for short steps, never while waiting for
// the interpreter lock, for the UI thread or for another thread.
//   1. ScriptCallbackLock (gui/): one script callback at a time.
//   2. The script locks of _createlock.
//   3. The interpreter lock.
//   4. GuiRegistryLock (gui/): the GUI registries; the UI thread also takes
//      it without the interpreter lock.
//   5. DataLock: the storage registries.
//   6. Leaves, each held alone: HostTextLock (bridge/), a run's own lock, a
//      context's scriptLockGuard, the native handle table, the name ids, the
//      live interpreters, the native libraries, a script lock's own state,
//      the UI step queue (bridge/), the callback threads' list and queues
//      and a dialog's answer (gui/), the timer scheduler, the sound device,
//      the canvas image cache and the socket table.

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

// True when the calling thread's run must stop: Stop was pressed, or the
// run this thread belongs to has been stopped or has ended. Blocking natives
// poll it while they wait (in slices of at most 100 ms).
bool StopRequested();

// Held around every wait outside the interpreter (sleep, file, socket,
// SQLite and HTTP calls, waits for the UI thread, native-library calls, and
// long work on data that no other thread can reach).
// Inside the scope the thread must not touch any Value or interpreter state.
// Does nothing on a thread that does not hold the interpreter lock.
class WaitOutsideInterpreter {
public:
    WaitOutsideInterpreter();
    ~WaitOutsideInterpreter();
    WaitOutsideInterpreter(const WaitOutsideInterpreter&) = delete;
    WaitOutsideInterpreter& operator=(const WaitOutsideInterpreter&) = delete;

private:
    int depth_;
};

// Holds the interpreter lock for its lifetime (taken unless this thread
// holds it already).
class HoldInterpreter {
public:
    HoldInterpreter();
    ~HoldInterpreter();
    HoldInterpreter(const HoldInterpreter&) = delete;
    HoldInterpreter& operator=(const HoldInterpreter&) = delete;
};

// True when this thread holds the interpreter lock.
bool HoldsInterpreter();

// For the scope's lifetime this thread acts under the interpreter lock of
// another thread, which holds it and waits until the scope has ended (a UI
// step run for its sender): it may touch Values, and it never waits for the
// lock. WaitOutsideInterpreter does nothing meanwhile: the lock is the
// waiting thread's to give up.
class BorrowInterpreter {
public:
    BorrowInterpreter();
    ~BorrowInterpreter();
    BorrowInterpreter(const BorrowInterpreter&) = delete;
    BorrowInterpreter& operator=(const BorrowInterpreter&) = delete;

private:
    int depth_;
    bool borrowed_;
};

// Destroys `object` through `destroy` now when this thread holds the
// interpreter lock; otherwise the next thread to take the lock does, first
// thing. Lets a thread that must never wait for the lock (the UI thread)
// drop records that hold Values.
void ReleaseUnderInterpreter(void* object, void (*destroy)(void*)) noexcept;

// A shared object whose last owner may be any thread: it is destroyed under
// the interpreter lock.
template <class T, class... Args>
std::shared_ptr<T> MakeInterpreterShared(Args&&... args) {
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [](T* object) {
        ReleaseUnderInterpreter(object, [](void* held) { delete static_cast<T*>(held); });
    });
}

// Debug builds check that the calling thread holds the interpreter lock
// where it evaluates, and that it holds no lock ranked below it while it
// waits for it: the guards of GuiRegistryLock and DataLock note each hold.
#ifdef NDEBUG
inline void ExpectInterpreterHeld() {}
inline void NoteInnerLock(int) {}
#else
void ExpectInterpreterHeld();
// +1 as the thread takes a lock ranked below the interpreter lock, -1 as it
// lets it go.
void NoteInnerLock(int change);
#endif

namespace run_control_detail {
// Set by a thread that has waited a switch interval for the lock; cleared
// when the lock changes hands.
extern std::atomic<bool> switchWanted;
}  // namespace run_control_detail

// The switch point's test, one relaxed load: every evaluation path (the
// general one and the compiled forms) asks it at loop back-edges and calls,
// and calls YieldInterpreter when it answers true.
inline bool InterpreterSwitchWanted() { return run_control_detail::switchWanted.load(std::memory_order_relaxed); }

// Lets the threads that wait for the interpreter lock take their turn before
// this one goes on; returns at once when nobody waits.
void YieldInterpreter();

// A pause point of long work on a run's own data: the threads waiting for
// the lock take their turn; true once the run is stopped.
inline bool PausePointStopped() {
    if (InterpreterSwitchWanted() && HoldsInterpreter()) YieldInterpreter();
    return StopRequested();
}

// Counts the steps of long work on a run's own data (lexing, parsing,
// preparing, laying out and compiling a large program, writing json_parse's
// statements, freeing a large tree) and passes a pause point every
// kStepsPerPause steps, so that the threads waiting for the lock have their
// turns within a bounded amount of work and a stopped run ends as soon.
class PausingWork {
public:
    // One more step; true once a pause point has seen the run stopped.
    bool Stopped() {
        if (__builtin_expect(--untilPause_ == 0, 0)) Pause();
        return stopped_;
    }

private:
    static constexpr uint32_t kStepsPerPause = 4096;

    void Pause() {
        untilPause_ = kStepsPerPause;
        stopped_ = PausePointStopped();
    }

    uint32_t untilPause_ = kStepsPerPause;
    bool stopped_ = false;
};

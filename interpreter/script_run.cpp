/*
 * Tracks one script run across threads: an atomic stop flag, counts of script threads and
 * callbacks kept under lock_, and the globals DICT that callbacks fall back on. Threads and
 * callbacks join through Join, which refuses them once stopped, and leave through Leave, which
 * wakes waiters on changed_. OwnRunScope's destructor first waits for threads with WaitForThreads,
 * then End stops the run, waits briefly for callbacks and releases the globals. The current run is
 * a thread-local pointer that the three scope classes set and restore in nested order.
 */
#include "interpreter/script_run.h"

#include <cstdio>
#include <new>
#include <optional>

#include "interpreter/host_hooks.h"
#include "interpreter/native_handles.h"
#include "interpreter/run_control.h"

namespace {

// Waits wake at this interval so that a stop or StopFlag is seen even when nobody notifies.
constexpr auto kWaitSlice = std::chrono::milliseconds(10);

thread_local ScriptRun* currentRun = nullptr;

}  // namespace

void ScriptRun::Stop() {
    stopped_.store(true);
    changed_.notify_all();
}

// Checked and counted under lock_, the lock End holds while setting stopped_, so no callback can
// join after End has begun waiting.
bool ScriptRun::Join(std::size_t& count) {
    std::lock_guard guard(lock_);
    if (Stopped()) return false;
    ++count;
    return true;
}

// Notified after unlocking, so a woken waiter does not block straight away on lock_.
void ScriptRun::Leave(std::size_t& count) {
    {
        std::lock_guard guard(lock_);
        --count;
    }
    changed_.notify_all();
}

bool ScriptRun::AddThread() { return Join(threads_); }

void ScriptRun::ThreadEnded() { Leave(threads_); }

std::size_t ScriptRun::RunningThreads() {
    std::lock_guard guard(lock_);
    return threads_;
}

bool ScriptRun::BeginCallback() { return Join(callbacks_); }

void ScriptRun::CallbackEnded() { Leave(callbacks_); }

void ScriptRun::WaitForThreads(std::chrono::milliseconds grace) {
    WaitOutsideInterpreter outside;
    std::unique_lock guard(lock_);
    std::optional<std::chrono::steady_clock::time_point> stoppedAt;
    // Without a stop this waits as long as threads run; once stopped, the grace clock starts at
    // the first stopped pass, e.g. grace 2000 ms returns about 2000 ms later (plus up to one
    // slice).
    while (threads_ > 0) {
        if (StopFlag.load() && !Stopped()) stopped_.store(true);
        if (Stopped()) {
            const auto now = std::chrono::steady_clock::now();
            if (!stoppedAt) stoppedAt = now;
            if (now - *stoppedAt >= grace) return;
        }
        changed_.wait_for(guard, kWaitSlice);
    }
}

void ScriptRun::End(std::chrono::milliseconds grace) {
    // The globals hold the run's function values, which hold the run: they
    // go now, and like every value of a run under the interpreter lock.
    Value globals;
    {
        WaitOutsideInterpreter outside;
        std::unique_lock guard(lock_);
        stopped_.store(true);
        const auto deadline = std::chrono::steady_clock::now() + grace;
        while (callbacks_ > 0 && std::chrono::steady_clock::now() < deadline) changed_.wait_for(guard, kWaitSlice);
        // Moved out under lock_ but released only after the lock is let go, under the interpreter
        // lock.
        globals = std::move(globals_);
    }
    HoldInterpreter hold;
    ValueReset(globals);
    // What the run left open is closed with it.
    ReleaseRunHandles(this);
}

void ScriptRun::AdoptGlobals(const Value& globals) {
    std::lock_guard guard(lock_);
    // Only the first DICT is kept, and none once stopped, so nothing refills globals_ after End
    // has emptied it.
    if (globals_.type == ValueType::Undefined && !stopped_.load() && globals.type == ValueType::Dict)
        globals_ = globals;
}

Value ScriptRun::Globals() {
    std::lock_guard guard(lock_);
    return globals_;
}

void ScriptRun::EndOutOfMemory() noexcept {
    outOfMemory_.store(true);
    Stop();
}

std::string FailureText(const std::exception& failure) {
    if (dynamic_cast<const std::bad_alloc*>(&failure)) return std::string("Out of memory (") + failure.what() + ")";
    return failure.what();
}

void ReportThreadFailure(ScriptRun* run, const std::exception& failure) noexcept {
    // A stopped run reports nothing, and this check comes before the out-of-memory case.
    if (StopFlag.load() || (run && run->Stopped())) return;
    if (run && dynamic_cast<const std::bad_alloc*>(&failure)) {
        run->EndOutOfMemory();
        return;
    }
    try {
        const std::string report = FailureText(failure) + "\r\n";
        if (OutputHookFunction hook = OutputHook.load(std::memory_order_acquire)) {
            hook("%s", report);
        } else {
            std::fwrite(report.data(), 1, report.size(), stdout);
        }
    } catch (...) {
        // The report itself found no memory.
        if (run) run->EndOutOfMemory();
    }
}

ScriptRun* CurrentRun() { return currentRun; }

std::shared_ptr<ScriptRun> CurrentRunShared() { return currentRun ? currentRun->shared_from_this() : nullptr; }

RunScope::RunScope(std::shared_ptr<ScriptRun> run) : run_(std::move(run)), previous_(currentRun) {
    currentRun = run_.get();
}

RunScope::~RunScope() { currentRun = previous_; }

OwnRunScope::OwnRunScope(EvaluationMode mode) {
    if (currentRun) return;
    run_ = std::make_shared<ScriptRun>(mode);
    previous_ = currentRun;
    currentRun = run_.get();
}

OwnRunScope::~OwnRunScope() {
    if (!run_) return;
    // Threads are waited for before End, which stops the run for good.
    run_->WaitForThreads(kRunStopGrace);
    run_->End(kRunStopGrace);
    currentRun = previous_;
}

RunCallbackScope::RunCallbackScope(const std::shared_ptr<ScriptRun>& run) {
    if (!run) return;
    admitted_ = run->BeginCallback();
    // A refused callback leaves run_ null, so the destructor neither restores the current run nor
    // leaves a count it never joined.
    if (!admitted_) return;
    run_ = run;
    previous_ = currentRun;
    currentRun = run_.get();
}

RunCallbackScope::~RunCallbackScope() {
    if (!run_) return;
    // Restored before CallbackEnded, since End may go on as soon as the count reaches zero.
    currentRun = previous_;
    run_->CallbackEnded();
}

#pragma once
// One run of a script: the main program, the script threads it started and
// the callbacks that run its functions later. Every thread evaluating for a
// run has it as its current run; program contexts remember the run that
// made them, so a callback knows whose it is.
//
// A run ends when its main program has returned and all its script threads
// have ended (WaitForThreads), then End stops it for good: its threads and
// callbacks read the stop at their next step, and none starts any more.
// Its evaluation mode, set when it starts, holds for everything it runs.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "interpreter/evaluation_mode.h"
#include "interpreter/value.h"
#include "platform/memory/memory_budget.h"

class ScriptRun : public std::enable_shared_from_this<ScriptRun> {
public:
    explicit ScriptRun(EvaluationMode mode = EvaluationMode::Specialised) : mode_(mode) {}
    EvaluationMode Mode() const { return mode_; }

    // Tells every thread and callback of the run to end.
    void Stop();
    // Stopped or ended; read by the evaluator at loop back-edges and calls.
    bool Stopped() const { return stopped_.load(std::memory_order_relaxed); }
    const std::atomic<bool>& StopSignal() const { return stopped_; }

    // A script thread joins the run; false once the run has been stopped.
    bool AddThread();
    void ThreadEnded();
    std::size_t RunningThreads();

    // A callback of the run starts; false once the run has been stopped.
    bool BeginCallback();
    void CallbackEnded();

    // Waits, outside the interpreter, until no script thread of the run runs.
    // A Stop (StopFlag) stops the run; threads that have not ended `grace`
    // after it are left behind, stopped for good.
    void WaitForThreads(std::chrono::milliseconds grace);
    // Stops the run for good and waits, bounded by grace, for its callbacks
    // under way. The run's globals are let go then.
    void End(std::chrono::milliseconds grace);

    // Ends the run because one of its threads or callbacks ran out of
    // memory; the run's error says so. Allocates nothing.
    void EndOutOfMemory() noexcept;
    bool RanOutOfMemory() const { return outOfMemory_.load(); }

    // The globals DICT of the run's first program, kept until the run ends:
    // what its callbacks that name no globals use, also after main returned.
    void AdoptGlobals(const Value& globals);
    Value Globals();

private:
    // A thread or callback joins (false once stopped) or leaves the run.
    bool Join(std::size_t& count);
    void Leave(std::size_t& count);

    const EvaluationMode mode_;
    std::atomic<bool> stopped_{false};
    std::mutex lock_;
    std::condition_variable changed_;
    std::size_t threads_ = 0;
    std::size_t callbacks_ = 0;
    Value globals_;
    std::atomic<bool> outOfMemory_{false};
};

// The text that reports a C++ failure: its message, and for running out of
// memory words saying so beside it.
std::string FailureText(const std::exception& failure);

// Reports a C++ failure that ended a script thread or a callback of `run`
// (null: of no run). Running out of memory ends the run with the failure as
// its error; any other failure is printed in the output, as a script error
// in a thread or callback is, and the run goes on. Nothing is reported once
// the run stops. Never throws.
void ReportThreadFailure(ScriptRun* run, const std::exception& failure) noexcept;

// How long a stopped run waits for threads and callbacks before it leaves
// them behind (a thread blocked in a call that never notices the stop).
inline constexpr std::chrono::milliseconds kRunStopGrace{2000};

// The calling thread's run, or null.
ScriptRun* CurrentRun();
std::shared_ptr<ScriptRun> CurrentRunShared();

// Makes run the calling thread's run for the scope's lifetime. Each scope
// below also puts the thread's allocations on the runs' memory budget.
class RunScope {
public:
    explicit RunScope(std::shared_ptr<ScriptRun> run);
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    std::shared_ptr<ScriptRun> run_;
    ScriptRun* previous_;
    BudgetScope budget_;
};

// A run of its own for an entry point called outside any run (a host, a
// test), in the given mode: current for the scope's lifetime, and at its
// end waited for and ended like every run. Inside a run it does nothing (the
// code runs in that run's mode).
class OwnRunScope {
public:
    explicit OwnRunScope(EvaluationMode mode = EvaluationMode::Specialised);
    ~OwnRunScope();
    OwnRunScope(const OwnRunScope&) = delete;
    OwnRunScope& operator=(const OwnRunScope&) = delete;

private:
    std::shared_ptr<ScriptRun> run_;
    ScriptRun* previous_ = nullptr;
    BudgetScope budget_;
};

// A callback of `run` under way for the scope's lifetime, evaluated as part
// of that run. Not admitted once the run has been stopped or has ended: the
// callback must then not run. A null run (code parsed outside any run) is
// always admitted and leaves the thread's run as it is.
class RunCallbackScope {
public:
    explicit RunCallbackScope(const std::shared_ptr<ScriptRun>& run);
    ~RunCallbackScope();
    RunCallbackScope(const RunCallbackScope&) = delete;
    RunCallbackScope& operator=(const RunCallbackScope&) = delete;

    bool Admitted() const { return admitted_; }

private:
    std::shared_ptr<ScriptRun> run_;
    ScriptRun* previous_ = nullptr;
    bool admitted_ = true;
    BudgetScope budget_;
};

#pragma once
// Script functions that GUI requests name and that events, controls, timers
// and replies call back later.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/value.h"

class ScriptRun;

// A script function with the "param", "global" and "curdir" of its request.
// A default one is invalid and never runs. Copies share the Values, which
// go under the interpreter lock whichever thread drops the last copy: a
// record can be copied and dropped on the UI thread, which never takes it.
struct ScriptCallback {
    struct Values {
        Value fn;
        Value param;
        Value global;  // the globals DICT; anything else: CurrentInterpreter's
    };
    bool valid = false;
    std::shared_ptr<const Values> values;
    std::string curdir;
    // The run of the thread that made the request: the callback runs on a
    // thread of that run, and never once it has ended.
    std::shared_ptr<ScriptRun> run;

    // UNDEFINED for an invalid callback. Under the interpreter lock.
    const Value& Param() const { return values ? values->param : UndefinedValue; }
};

// Held for the whole of every callback, so that callbacks never overlap.
// Taken before GuiRegistryLock, never after it.
extern std::recursive_mutex ScriptCallbackLock;

// True on a thread while a script callback runs on it.
extern thread_local bool InScriptCallback;

// Reads the callback under `key` ("command", "command2", "callback") of a
// request DICT, and with it "param", "global" and "curdir" when the
// function is present. Absent keys are added as UNDEFINED, as every read does.
ScriptCallback ReadScriptCallback(Value& request, std::string_view key);

// Calls the function with `args` under ScriptCallbackLock and drops its
// result. Does nothing for an invalid callback. Never throws.
void InvokeScriptCallback(const ScriptCallback& callback, const std::vector<Value>& args);

// InvokeScriptCallback with InScriptCallback set on this thread meanwhile.
void InvokeScriptCallbackHere(const ScriptCallback& callback, const std::vector<Value>& args);

// Hands `task` to the callback thread of `run`, which runs the tasks handed
// to it one after another, under the interpreter lock and as part of the
// run, and ends with the run. A task that has not run when the run stops is
// destroyed without running (under the interpreter lock too). A task that
// holds Values is handed over under the interpreter lock.
void PostToCallbackThread(const std::shared_ptr<ScriptRun>& run, std::function<void()> task);

// The arguments of a callback, made when it is delivered, from data of
// the event (no Values) and the callback itself.
using CallbackArguments = std::function<std::vector<Value>(const ScriptCallback&)>;

// How events and controls deliver their callbacks: invoked with
// InScriptCallback set on a thread of the callback's run, never on the UI
// thread. A callback caused by a UI step runs on the step's sender once the
// step is done; any other goes to the run's callback thread, and the caller
// returns at once. Needs no interpreter lock: the arguments are made there.
void DeliverScriptCallback(const ScriptCallback& callback, CallbackArguments arguments);

// The same, and then `after`, valid callback or not: once the callbacks of
// `run` handed over before have run too (or have been dropped because the
// run stopped).
void DeliverScriptCallbackThen(const std::shared_ptr<ScriptRun>& run, const ScriptCallback& callback,
                               CallbackArguments arguments, std::function<void()> after);

// Inside a callback, on whichever thread it runs: waits outside the
// interpreter lock until `done` answers true or the run stops, and runs the
// run's other callbacks meanwhile, in the order they come, as a modal loop
// delivers them. `done` is asked every few milliseconds. False, without
// waiting, outside any callback or when the run has no callback thread.
bool WaitServingCallbacks(const std::function<bool()>& done);

// True while a callback handed to a callback thread has not run or been
// dropped yet.
bool ScriptCallbacksPending();

// Runs `action` when the last copy of the result is destroyed: what a task
// captures so that its end is noticed whether it ran or was dropped.
std::shared_ptr<void> OnRelease(std::function<void()> action);

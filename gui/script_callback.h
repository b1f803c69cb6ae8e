#pragma once
// Script functions that GUI requests name and that events, controls, timers
// and replies call back later.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/value.h"

// A script function with the "param", "global" and "curdir" of its request.
// A default one is invalid and never runs.
struct ScriptCallback {
    bool valid = false;
    Value fn;
    Value param;
    Value global;  // the globals DICT; anything else: CurrentInterpreter's
    std::string curdir;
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

// InvokeScriptCallback with InScriptCallback set on this thread meanwhile:
// how every event, control, timer and reply delivers its callback.
void DeliverScriptCallback(const ScriptCallback& callback, const std::vector<Value>& args);

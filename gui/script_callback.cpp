#include "gui/script_callback.h"

#include <thread>

#include "gui/gui_request.h"
#include "host/ui_thread.h"
#include "interpreter/embedding.h"
#include "interpreter/run_control.h"

std::recursive_mutex ScriptCallbackLock;
thread_local bool InScriptCallback = false;

namespace {

// The UI thread must not simply block on the lock: a callback that runs on
// a script's thread (the colour dialog's) may be waiting for a UI step while
// it holds the lock. So the UI thread keeps serving UI steps until it gets it.
void LockForCallback() {
    // Waited for outside the interpreter lock: the holder of this lock may
    // need the interpreter lock to finish its callback.
    WaitOutsideInterpreter outside;
    if (MainWindowHandle.load() && std::this_thread::get_id() == UiThreadId.load()) {
        if (!ScriptCallbackLock.try_lock()) ServeUiThreadUntil([] { return ScriptCallbackLock.try_lock(); });
        return;
    }
    ScriptCallbackLock.lock();
}

}  // namespace

ScriptCallback ReadScriptCallback(Value& request, std::string_view key) {
    ScriptCallback callback;
    if (request.type != ValueType::Dict || !request.dict()) return callback;
    const Value& fn = ReadRequestValue(request, key);
    if (fn.type == ValueType::Undefined) return callback;
    callback.valid = true;
    callback.fn = fn;
    callback.param = ReadRequestValue(request, "param");
    callback.global = ReadRequestValue(request, "global");
    callback.curdir = ReadRequestText(request, "curdir");
    return callback;
}

void InvokeScriptCallback(const ScriptCallback& callback, const std::vector<Value>& args) {
    if (!callback.valid) return;
    LockForCallback();
    std::lock_guard guard(ScriptCallbackLock, std::adopt_lock);
    HoldInterpreter hold;
    try {
        Value call = MakeDictValue();
        ValueMap& pairs = call.dict()->pairs;
        pairs.insert_or_assign(MakeStringValue("fun"), callback.fn);
        Value arguments = MakeArrayValue(0);
        arguments.array()->elements.assign(args.begin(), args.end());
        pairs.insert_or_assign(MakeStringValue("args"), std::move(arguments));
        pairs.insert_or_assign(MakeStringValue("global"), callback.global);
        pairs.insert_or_assign(MakeStringValue("curdir"), MakeStringValue(callback.curdir));
        CallScriptCallback(call);
    } catch (...) {
        // A failing callback must not take its deliverer (often the UI thread) down.
    }
}

void DeliverScriptCallback(const ScriptCallback& callback, const std::vector<Value>& args) {
    if (!callback.valid) return;
    const bool previous = InScriptCallback;
    InScriptCallback = true;
    InvokeScriptCallback(callback, args);
    InScriptCallback = previous;
}

#include "gui/script_callback.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

#include "gui/gui_request.h"
#include "bridge/ui_thread.h"
#include "interpreter/embedding.h"
#include "interpreter/make_value.h"
#include "interpreter/run_control.h"
#include "interpreter/script_run.h"
#include "platform/threads/stack_thread.h"

std::recursive_mutex ScriptCallbackLock;
thread_local bool InScriptCallback = false;

namespace {

// Callbacks recurse as deeply as script threads; the stack is only reserved.
constexpr std::size_t kCallbackThreadStack = std::size_t{256} << 20;
constexpr auto kWaitSlice = std::chrono::milliseconds(10);

// The UI thread must not simply block on the lock: a callback that runs on
// a script's thread (the colour dialog's) may be waiting for a UI step while
// it holds the lock. So the UI thread keeps serving UI steps until it gets it.
void LockForCallback() {
    // Free as a rule: taken without giving up the interpreter lock, which
    // this thread would otherwise have to wait its turn for again.
    if (ScriptCallbackLock.try_lock()) return;
    // Waited for outside the interpreter lock: the holder of this lock may
    // need the interpreter lock to finish its callback.
    WaitOutsideInterpreter outside;
    if (MainWindowHandle.load() && std::this_thread::get_id() == UiThreadId.load()) {
        if (!ScriptCallbackLock.try_lock()) ServeUiThreadUntil([] { return ScriptCallbackLock.try_lock(); });
        return;
    }
    ScriptCallbackLock.lock();
}

// The thread that runs one run's callbacks, in the order they were handed over.
struct CallbackThread {
    const ScriptRun* run;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> tasks;
    bool ended = false;
};

std::mutex threadsLock;
// Never destroyed: a detached callback thread may still end after exit began.
std::vector<std::shared_ptr<CallbackThread>>& callbackThreads = *new std::vector<std::shared_ptr<CallbackThread>>;
// Tasks handed over and not yet run or dropped, over all callback threads.
std::atomic<int> pendingTasks{0};

// Runs one task taken from a callback thread's queue, under the
// interpreter lock.
void RunCallbackTask(std::function<void()>& task) {
    HoldInterpreter hold;
    try {
        task();
    } catch (const std::exception& failure) {
        ReportThreadFailure(CurrentRun(), failure);
    } catch (...) {
        // A callback never ends its thread.
    }
    task = nullptr;
    --pendingTasks;
}

// Serves the tasks until the run stops; the ones left then are dropped.
// A task is taken from the queue only by a holder of ScriptCallbackLock:
// while a callback waits for a dialog, its thread serves the queue in this
// thread's place, and the tasks still run in the order they came.
void ServeCallbackTasks(CallbackThread& self) {
    std::deque<std::function<void()>> dropped;
    for (;;) {
        std::function<void()> task;
        std::unique_lock<std::recursive_mutex> callbacks;
        {
            WaitOutsideInterpreter outside;
            std::unique_lock lock(self.mutex);
            while (self.tasks.empty() && !StopRequested()) self.changed.wait_for(lock, kWaitSlice);
            if (StopRequested()) {
                self.ended = true;
                dropped.swap(self.tasks);
                break;
            }
            lock.unlock();
            callbacks = std::unique_lock(ScriptCallbackLock);
            lock.lock();
            if (self.tasks.empty()) continue;
            task = std::move(self.tasks.front());
            self.tasks.pop_front();
        }
        RunCallbackTask(task);
    }
    const auto droppedCount = static_cast<int>(dropped.size());
    dropped.clear();
    pendingTasks -= droppedCount;
}

void CallbackThreadMain(const std::shared_ptr<CallbackThread>& self, std::shared_ptr<ScriptRun> run) {
    try {
        HoldInterpreter hold;
        RunScope current(run);
        ServeCallbackTasks(*self);
        run.reset();
    } catch (...) {
        // Nothing escapes a thread entry.
    }
    std::lock_guard guard(threadsLock);
    std::erase(callbackThreads, self);
}

// The run's callback thread, started when the run first needs it; null when
// the thread cannot be started.
std::shared_ptr<CallbackThread> CallbackThreadOf(const std::shared_ptr<ScriptRun>& run) {
    std::lock_guard guard(threadsLock);
    for (const auto& thread : callbackThreads) {
        if (thread->run == run.get()) return thread;
    }
    auto thread = std::make_shared<CallbackThread>();
    thread->run = run.get();
    if (!StartStackThread(
            kCallbackThreadStack, [thread, run]() mutable { CallbackThreadMain(thread, std::move(run)); }, nullptr)) {
        return nullptr;
    }
    callbackThreads.push_back(thread);
    return thread;
}

struct Releaser {
    std::function<void()> action;
    ~Releaser() {
        try {
            if (action) action();
        } catch (...) {
            // Runs in destructors: nothing may escape.
        }
    }
};

}  // namespace

ScriptCallback ReadScriptCallback(Value& request, std::string_view key) {
    ScriptCallback callback;
    if (request.type != ValueType::Dict || !request.dict()) return callback;
    const Value& fn = ReadRequestValue(request, key);
    if (fn.type == ValueType::Undefined) return callback;
    callback.valid = true;
    auto values = MakeInterpreterShared<ScriptCallback::Values>();
    values->fn = fn;
    values->param = ReadRequestValue(request, "param");
    values->global = ReadRequestValue(request, "global");
    callback.values = std::move(values);
    callback.curdir = ReadRequestText(request, "curdir");
    callback.run = CurrentRunShared();
    return callback;
}

void InvokeScriptCallback(const ScriptCallback& callback, const std::vector<Value>& args) {
    if (!callback.valid || !callback.values) return;
    LockForCallback();
    std::lock_guard guard(ScriptCallbackLock, std::adopt_lock);
    HoldInterpreter hold;
    try {
        Value call = MakeDictValue();
        ValueMap& pairs = call.dict()->pairs;
        pairs.insert_or_assign(MakeStringValue("fun"), callback.values->fn);
        Value arguments = MakeArrayValue(0);
        arguments.array()->elements.assign(args.begin(), args.end());
        pairs.insert_or_assign(MakeStringValue("args"), std::move(arguments));
        pairs.insert_or_assign(MakeStringValue("global"), callback.values->global);
        pairs.insert_or_assign(MakeStringValue("curdir"), MakeStringValue(callback.curdir));
        CallScriptCallback(call);
    } catch (const std::exception& failure) {
        // A failing callback must not take its deliverer down.
        ReportThreadFailure(callback.run ? callback.run.get() : CurrentRun(), failure);
    } catch (...) {
        // Nothing else escapes to the deliverer either.
    }
}

void InvokeScriptCallbackHere(const ScriptCallback& callback, const std::vector<Value>& args) {
    if (!callback.valid) return;
    const bool previous = InScriptCallback;
    InScriptCallback = true;
    InvokeScriptCallback(callback, args);
    InScriptCallback = previous;
}

void PostToCallbackThread(const std::shared_ptr<ScriptRun>& run, std::function<void()> task) {
    if (!run || run->Stopped()) return;
    const std::shared_ptr<CallbackThread> thread = CallbackThreadOf(run);
    if (!thread) return;
    {
        std::lock_guard lock(thread->mutex);
        if (thread->ended) return;
        thread->tasks.push_back(std::move(task));
        ++pendingTasks;
    }
    // The thread, or a callback of its run that serves it while it waits.
    thread->changed.notify_all();
}

void DeliverScriptCallbackThen(const std::shared_ptr<ScriptRun>& run, const ScriptCallback& callback,
                               CallbackArguments arguments, std::function<void()> after) {
    std::shared_ptr<void> release = after ? OnRelease(std::move(after)) : nullptr;
    if (!callback.valid && !release) return;
    std::function<void()> work = [callback, arguments = std::move(arguments), release] {
        if (!callback.valid) return;
        try {
            InvokeScriptCallbackHere(callback, arguments(callback));
        } catch (const std::exception& failure) {
            // Making the arguments can run out of memory too.
            ReportThreadFailure(callback.run ? callback.run.get() : CurrentRun(), failure);
        }
    };
    release.reset();
    if (DeferToStepSender(work)) return;
    const std::shared_ptr<ScriptRun>& target = callback.run ? callback.run : run;
    if (!target) {
        // Code parsed outside any run (a host's own call) has no thread to go to.
        HoldInterpreter hold;
        work();
        return;
    }
    PostToCallbackThread(target, std::move(work));
}

void DeliverScriptCallback(const ScriptCallback& callback, CallbackArguments arguments) {
    DeliverScriptCallbackThen(nullptr, callback, std::move(arguments), nullptr);
}

bool WaitServingCallbacks(const std::function<bool()>& done) {
    if (!InScriptCallback) return false;
    const std::shared_ptr<ScriptRun> run = CurrentRunShared();
    const std::shared_ptr<CallbackThread> thread = run ? CallbackThreadOf(run) : nullptr;
    if (!thread) return false;
    WaitOutsideInterpreter outside;
    // Held by this thread already (recursively): the callback that waits.
    std::lock_guard callbacks(ScriptCallbackLock);
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(thread->mutex);
            thread->changed.wait_for(lock, kWaitSlice,
                                     [&] { return !thread->tasks.empty() || done() || StopRequested(); });
            if (done() || StopRequested()) return true;
            if (thread->ended || thread->tasks.empty()) continue;
            task = std::move(thread->tasks.front());
            thread->tasks.pop_front();
        }
        RunCallbackTask(task);
    }
}

bool ScriptCallbacksPending() { return pendingTasks.load() > 0; }

std::shared_ptr<void> OnRelease(std::function<void()> action) {
    auto releaser = std::make_shared<Releaser>();
    releaser->action = std::move(action);
    return releaser;
}

#include "gui/gui_timers.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>

#include "gui/gui_dispatch.h"
#include "gui/gui_registry.h"
#include "gui/gui_request.h"
#include "gui/script_callback.h"
#include "gui/timer_scheduler.h"
#include "interpreter/make_value.h"
#include "interpreter/script_run.h"
#include "interpreter/host_hooks.h"
#include "interpreter/run_control.h"

namespace {

void OnTimerTick(GuiObjectId id);

// Advanced by every reset; a tick is delivered only in its own generation.
std::atomic<uint64_t> timerGeneration{1};

// Never destroyed: a tick may still be on its way when the process ends.
TimerScheduler& Scheduler() {
    static TimerScheduler* scheduler = new TimerScheduler(OnTimerTick);
    return *scheduler;
}

class ScheduledTimer final : public GuiTimerHandle {
public:
    explicit ScheduledTimer(uint64_t token) : token_(token) {}
    ~ScheduledTimer() override { Scheduler().Cancel(token_); }

private:
    uint64_t token_;
};

// The larger of the interval in milliseconds and 10, in whole milliseconds;
// clamped to the largest 32-bit count, the longest period a timer takes.
std::chrono::milliseconds TimerPeriod(double intervalSeconds) {
    double milliseconds = intervalSeconds * 1000;
    if (!(milliseconds >= 10)) milliseconds = 10;
    milliseconds = std::min(milliseconds, static_cast<double>(UINT32_MAX));
    return std::chrono::milliseconds(static_cast<int64_t>(milliseconds));
}

// (Re)starts the timer's ticks from now. The lock is only held to look up
// and store; the scheduler never takes it while ticks are being scheduled.
void StartGuiTimer(GuiObjectId id) {
    GuiRegistryGuard guard(GuiRegistryLock);
    auto found = TimerRegistry.find(id);
    if (found == TimerRegistry.end()) return;
    found->second.timer.reset();
    found->second.timer = std::make_unique<ScheduledTimer>(Scheduler().Start(id, TimerPeriod(found->second.interval)));
}

void StopGuiTimer(GuiObjectId id) {
    GuiRegistryGuard guard(GuiRegistryLock);
    auto found = TimerRegistry.find(id);
    if (found != TimerRegistry.end()) found->second.timer.reset();
}

// On the run's callback thread. A tick whose timer a reset has removed
// meanwhile is dropped, so no tick reaches a run that has ended.
void FireTimerCallback(GuiObjectId id, uint64_t generation) {
    if (StopFlag || timerGeneration.load() != generation) return;
    ScriptCallback callback;
    {
        GuiRegistryGuard guard(GuiRegistryLock);
        auto found = TimerRegistry.find(id);
        if (found == TimerRegistry.end()) return;
        callback = found->second.callback;
    }
    InvokeScriptCallbackHere(callback, {MakePointerValue(id)});
}

// Timers with a tick handed over that has not run (or been dropped) yet.
std::mutex pendingLock;
std::set<GuiObjectId> ticksPending;

// On the scheduler thread, at every tick: hands the tick to the callback
// thread of the timer's run without waiting for it, so that one timer's
// long callback holds back no other timer. A timer has one tick on its way
// at a time; one falling due meanwhile is merged into it, as the platform
// merges timer messages.
void OnTimerTick(GuiObjectId id) {
    const uint64_t generation = timerGeneration.load();
    std::shared_ptr<ScriptRun> run;
    {
        GuiRegistryGuard guard(GuiRegistryLock);
        auto found = TimerRegistry.find(id);
        if (found == TimerRegistry.end() || !found->second.callback.valid) return;
        run = found->second.callback.run;
    }
    if (StopFlag || !run) return;
    {
        std::lock_guard lock(pendingLock);
        if (!ticksPending.insert(id).second) return;
    }
    PostToCallbackThread(run, [id, generation, ended = OnRelease([id] {
                                                   std::lock_guard lock(pendingLock);
                                                   ticksPending.erase(id);
                                               })] { FireTimerCallback(id, generation); });
}

Value CreateTimer(Value& request) {
    const GuiObjectId id = TakeGuiObjectId();
    TimerRecord record;
    record.windowId = ReadRequestHandle(request, "window");
    record.interval = ReadRequestNumber(request, "interval");
    record.callback = ReadScriptCallback(request, "command");
    {
        GuiRegistryGuard guard(GuiRegistryLock);
        TimerRegistry.insert_or_assign(id, std::move(record));
    }
    StartGuiTimer(id);
    return MakePointerValue(id);
}

// "option" 1 restarts the timer's phase, anything else stops it.
Value SetTimer(Value& request) {
    const GuiObjectId id = ReadRequestHandle(request, "timer");
    if (static_cast<int32_t>(ReadRequestInteger(request, "option")) == 1) {
        StartGuiTimer(id);
    } else {
        StopGuiTimer(id);
    }
    return Value(0);
}

}  // namespace

void EndTimerDeliveries() { timerGeneration.fetch_add(1); }

void RegisterTimerOperations(GuiOperationTable& table) {
    table.Add("CreateTimer", CreateTimer);
    table.Add("SetTimer", SetTimer);
}

#pragma once
// The process-wide registries of the GUI objects that scripts create, keyed
// by GuiObjectId, and the id counter. Their contents belong to the current
// run: closing a window forgets its objects, a reset forgets everything.
//
// Every read or write of a registry (and of PlayingAudioId) happens under
// GuiRegistryLock, held only to look up, insert, erase or copy: never while a
// script callback runs and never while waiting for the UI thread.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QImage>
#include <QPointer>

#include "gui/script_callback.h"
#include "interpreter/run_control.h"

// Windows, controls, canvases, images, timers, audio handles and generated
// notification ids share one space of ids. A control's id is its object id.
using GuiObjectId = int64_t;

// The next id to hand out: starts at 1001 and is never reset.
extern std::atomic<GuiObjectId> NextGuiObjectId;

// Takes one id, atomically. Creating operations take it before anything
// else, so a request that fails still uses its id.
inline GuiObjectId TakeGuiObjectId() { return NextGuiObjectId.fetch_add(1); }

extern std::recursive_mutex GuiRegistryLock;
// Holds GuiRegistryLock for its lifetime.
class GuiRegistryGuard {
public:
    explicit GuiRegistryGuard(std::recursive_mutex& lock) : lock_(lock) {
        lock_.lock();
        NoteInnerLock(1);
    }
    ~GuiRegistryGuard() {
        NoteInnerLock(-1);
        lock_.unlock();
    }
    GuiRegistryGuard(const GuiRegistryGuard&) = delete;
    GuiRegistryGuard& operator=(const GuiRegistryGuard&) = delete;

private:
    std::recursive_mutex& lock_;
};

class CNerlGUIWindow;

// A manual-reset event: a script waiting in MainLoop holds its own reference,
// so the event stays valid and signalled after its entry is gone.
class CloseEvent {
public:
    void Signal();
    bool IsSignalled();
    // Waits until signalled or until `stop` answers true (asked every few ms).
    template <class Stop>
    void Wait(Stop stop) {
        std::unique_lock lock(mutex_);
        while (!signalled_ && !stop()) changed_.wait_for(lock, std::chrono::milliseconds(50));
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_ = false;
};

struct WindowEntry {
    // Not owned: the window ends with its native window. Dereference it on
    // the UI thread only.
    QPointer<CNerlGUIWindow> window;
    std::shared_ptr<CloseEvent> closeEvent;
    bool closing = false;
    // The run that made it: its callback thread releases a waiting MainLoop
    // once the callbacks handed over before the close have run.
    std::shared_ptr<ScriptRun> run;
};

// The ten window events, in the order of the EventBindings maps.
enum class GuiEvent {
    WindowClose,
    Swipe,
    SwipeDetail,
    LeftMouseDown,
    LeftMouseDragged,
    LeftMouseUp,
    LongPress,
    KeyDown,
    KeyUp,
    KeyFlagsChanged,
};
constexpr size_t GuiEventCount = 10;
// "EventWindowClose" ... "EventKeyFlagsChanged".
extern const std::array<const char*, GuiEventCount> GuiEventNames;

struct ControlCallback {
    ScriptCallback callback;
    GuiObjectId windowId = 0;
};

struct TableCallbackPair {
    ScriptCallback command;   // a row becomes selected
    ScriptCallback command2;  // a row is double-clicked
    GuiObjectId windowId = 0;
};

// The scheduling side of a running timer, provided by the timer operations.
// Destroying it stops the ticks and must not wait for a tick under way (the
// destroyer holds GuiRegistryLock, which a tick's delivery takes).
class GuiTimerHandle {
public:
    virtual ~GuiTimerHandle() = default;
};

struct TimerRecord {
    ScriptCallback callback;
    GuiObjectId windowId = 0;               // the request's "window", not checked
    double interval = 0;                    // seconds
    std::unique_ptr<GuiTimerHandle> timer;  // null while stopped
};

// Defined with the canvas and the control operations.
struct CanvasRecord;
struct TableData;

// The row `row` of a table's data, UNDEFINED when there is no such row.
// Defined with the control operations; called under GuiRegistryLock.
Value TableRowValue(const TableData& data, int64_t row);

extern std::map<GuiObjectId, WindowEntry> WindowRegistry;
extern std::array<std::map<GuiObjectId, ScriptCallback>, GuiEventCount> EventBindings;
extern std::map<GuiObjectId, ControlCallback> ButtonCallbacks;
extern std::map<GuiObjectId, ControlCallback> ComboCallbacks;
extern std::map<GuiObjectId, TableCallbackPair> TableCallbacks;
extern std::map<GuiObjectId, TimerRecord> TimerRegistry;
extern std::map<GuiObjectId, std::shared_ptr<CanvasRecord>> CanvasRegistry;
// Made by MakeInterpreterShared: the UI thread drops the tables of the
// windows it closes.
extern std::map<GuiObjectId, std::shared_ptr<TableData>> TableDataRegistry;
extern std::map<GuiObjectId, QImage> ImageRegistry;
extern std::map<GuiObjectId, std::string> AudioRegistry;  // UTF-8 file paths
extern GuiObjectId PlayingAudioId;                        // 0 for none

inline std::map<GuiObjectId, ScriptCallback>& BindingsOf(GuiEvent event) {
    return EventBindings[static_cast<size_t>(event)];
}

// Removes a closed window's entry, its bindings, its timers and the
// callbacks, table data and canvases of its controls. Images and audio stay.
// The caller holds GuiRegistryLock.
void ForgetScriptWindow(GuiObjectId windowId, const std::vector<GuiObjectId>& controlIds);

// Stops sound; defined with the sound operations.
void StopAllSounds();

// Ends every GUI object of the run: sound, timers, windows (each through its
// close path, so EventWindowClose is delivered), then empties the registries.
// NextGuiObjectId keeps its value.
void ResetGuiObjects();

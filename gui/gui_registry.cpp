/*
 * Defines the registries and id counter that gui_registry.h declares, the signalling side of
 * CloseEvent, and the two ways a run's objects are forgotten. ForgetScriptWindow drops one closed
 * window's entries, and its caller holds the lock. ResetGuiObjects ends everything: sound and
 * pending deliveries first, then each window through the UI thread, then it empties every
 * registry.
 */
#include "gui/gui_registry.h"

#include "gui/gui_windows.h"
#include "bridge/ui_thread.h"

std::recursive_mutex GuiRegistryLock;
// The reset leaves this counter alone, so ids are not reused from one run to the next.
std::atomic<GuiObjectId> NextGuiObjectId{1001};

// Ordered as GuiEvent, so an index into this array is also the index into EventBindings.
const std::array<const char*, GuiEventCount> GuiEventNames = {
    "EventWindowClose", "EventSwipe",     "EventSwipeDetail", "EventLeftMouseDown", "EventLeftMouseDragged",
    "EventLeftMouseUp", "EventLongPress", "EventKeyDown",     "EventKeyUp",         "EventKeyFlagsChanged",
};

std::map<GuiObjectId, WindowEntry> WindowRegistry;
std::array<std::map<GuiObjectId, ScriptCallback>, GuiEventCount> EventBindings;
std::map<GuiObjectId, ControlCallback> ButtonCallbacks;
std::map<GuiObjectId, ControlCallback> ComboCallbacks;
std::map<GuiObjectId, TableCallbackPair> TableCallbacks;
std::map<GuiObjectId, TimerRecord> TimerRegistry;
std::map<GuiObjectId, std::shared_ptr<CanvasRecord>> CanvasRegistry;
std::map<GuiObjectId, std::shared_ptr<TableData>> TableDataRegistry;
std::map<GuiObjectId, QImage> ImageRegistry;
std::map<GuiObjectId, std::string> AudioRegistry;
GuiObjectId PlayingAudioId = 0;

void CloseEvent::Signal() {
    std::lock_guard lock(mutex_);
    signalled_ = true;
    changed_.notify_all();
}

bool CloseEvent::IsSignalled() {
    std::lock_guard lock(mutex_);
    return signalled_;
}

void ForgetScriptWindow(GuiObjectId windowId, const std::vector<GuiObjectId>& controlIds) {
    WindowRegistry.erase(windowId);
    for (auto& bindings : EventBindings) bindings.erase(windowId);
    // Timers are matched by the windowId their request named, because they are not among the
    // window's controls.
    std::erase_if(TimerRegistry, [windowId](const auto& entry) { return entry.second.windowId == windowId; });
    for (GuiObjectId id : controlIds) {
        ButtonCallbacks.erase(id);
        ComboCallbacks.erase(id);
        TableCallbacks.erase(id);
        TableDataRegistry.erase(id);
        CanvasRegistry.erase(id);
    }
}

void ResetGuiObjects() {
    StopAllSounds();
    // The ids are copied first so the lock is not held while the UI thread closes windows. A close
    // path takes the lock itself through ForgetScriptWindow.
    std::vector<GuiObjectId> windowIds;
    {
        GuiRegistryGuard guard(GuiRegistryLock);
        TimerRegistry.clear();
        for (const auto& entry : WindowRegistry) windowIds.push_back(entry.first);
    }
    for (GuiObjectId id : windowIds) {
        QPointer<CNerlGUIWindow> window;
        std::shared_ptr<CloseEvent> closeEvent;
        {
            GuiRegistryGuard guard(GuiRegistryLock);
            auto found = WindowRegistry.find(id);
            // The window's own close may have removed the entry between the copy of ids and this
            // lookup.
            if (found == WindowRegistry.end()) continue;
            window = found->second.window;
            closeEvent = found->second.closeEvent;
        }
        bool closed = false;
        // The close path signals the event itself; a window that is already
        // gone (or never came to be) only releases its waiters.
        RunOnUiThread([&] {
            if (window) {
                CloseScriptWindow(window);
                closed = true;
            }
        });
        if (!closed && closeEvent) closeEvent->Signal();
    }
    // Any entry still left here, such as one whose close did not forget it, still gets its waiters
    // released before the maps are emptied.
    GuiRegistryGuard guard(GuiRegistryLock);
    for (auto& entry : WindowRegistry) {
        if (entry.second.closeEvent) entry.second.closeEvent->Signal();
    }
    WindowRegistry.clear();
    for (auto& bindings : EventBindings) bindings.clear();
    ButtonCallbacks.clear();
    ComboCallbacks.clear();
    TableCallbacks.clear();
    CanvasRegistry.clear();
    TableDataRegistry.clear();
    ImageRegistry.clear();
    AudioRegistry.clear();
    PlayingAudioId = 0;
}

/*
 * Keeps the installed GUI entry points in atomics, so any thread can read them without a lock. A
 * question about an operation calls the installed loader while no bindings are installed, and
 * dispatch and reset do nothing until bindings exist.
 */
#include "bridge/gui_bridge.h"

#include <atomic>

#include "interpreter/value.h"

namespace {

std::atomic<bool (*)(std::string_view)> supportedEntry{nullptr};
std::atomic<Value (*)(Value)> dispatchEntry{nullptr};
std::atomic<void (*)()> resetEntry{nullptr};
std::atomic<void (*)()> loaderEntry{nullptr};

}  // namespace

void InstallGuiBridge(const GuiBridge& bridge) {
    dispatchEntry = bridge.dispatch;
    resetEntry = bridge.reset;
    // Published last: a name is only ever accepted once its dispatcher is set.
    supportedEntry = bridge.isSupported;
}

void InstallGuiLoader(void (*load)()) { loaderEntry = load; }

bool BridgedGuiOperationSupported(std::string_view name) {
    auto* supported = supportedEntry.load();
    if (!supported) {
        auto* load = loaderEntry.load();
        // With no loader and no bindings, every operation is answered as unsupported.
        if (!load) return false;
        load();
        supported = supportedEntry.load();
    }
    return supported && supported(name);
}

Value DispatchBridgedGuiOperation(Value request) {
    auto* dispatch = dispatchEntry.load();
    // Without a dispatcher the request is dropped and a default Value is returned.
    return dispatch ? dispatch(std::move(request)) : Value();
}

void ResetBridgedGuiState() {
    if (auto* reset = resetEntry.load()) reset();
}

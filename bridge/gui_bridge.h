#pragma once
// The headless runner's door to the GUI bindings. The runner must not depend
// on Qt, so the GUI library installs its entry points here; until then no GUI
// operation is supported and a reset has nothing to end. The editor installs
// them at start-up; a host that starts without them installs a loader
// instead, which the first question about a GUI operation calls.

#include <string_view>

struct Value;

struct GuiBridge {
    bool (*isSupported)(std::string_view name) = nullptr;
    Value (*dispatch)(Value request) = nullptr;
    void (*reset)() = nullptr;
};

// Installs the GUI entry points; call before any run starts.
void InstallGuiBridge(const GuiBridge& bridge);

// Installs what loads the GUI bindings: called, on the thread that asks, the
// first time an operation is asked about while no bindings are installed; it
// returns once they are installed, or could not be. It gives up the
// interpreter lock while it waits. Call before any run starts.
void InstallGuiLoader(void (*load)());

// True when the installed bindings perform the operation `name` (loaded
// first when a loader is installed).
bool BridgedGuiOperationSupported(std::string_view name);

// Performs a supported operation through the installed bindings.
Value DispatchBridgedGuiOperation(Value request);

// Ends the current run's GUI objects, when bindings are installed.
void ResetBridgedGuiState();

#pragma once
// The headless runner's door to the GUI bindings. The runner must not depend
// on Qt, so the GUI library installs its entry points here at start-up; until
// then no GUI operation is supported and a reset has nothing to end.

#include <string_view>

struct Value;

struct GuiBridge {
    bool (*isSupported)(std::string_view name) = nullptr;
    Value (*dispatch)(Value request) = nullptr;
    void (*reset)() = nullptr;
};

// Installs the GUI entry points; call before any run starts.
void InstallGuiBridge(const GuiBridge& bridge);

// True when the installed bindings perform the operation `name`.
bool BridgedGuiOperationSupported(std::string_view name);

// Performs a supported operation through the installed bindings.
Value DispatchBridgedGuiOperation(Value request);

// Ends the current run's GUI objects, when bindings are installed.
void ResetBridgedGuiState();

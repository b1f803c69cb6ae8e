#include "host/gui_reset.h"

#include "bridge/gui_bridge.h"

// The GUI objects live in the GUI bindings; without them there is nothing to end.
void ResetGuiState() { ResetBridgedGuiState(); }

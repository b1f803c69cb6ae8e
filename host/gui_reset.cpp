#include "host/gui_reset.h"

// The headless host creates no GUI objects, so there is nothing to end.
void ResetGuiState() {}

/*
 * Hands the script runner's GUI bridge the operation test, dispatcher and reset.
 */
#include "gui/gui_install.h"

#include "gui/gui_dispatch.h"
#include "gui/gui_registry.h"
#include "bridge/gui_bridge.h"

void InstallGuiBindings() {
    InstallGuiBridge(GuiBridge{&IsSupportedGuiOperation, &DispatchGuiOperation, &ResetGuiObjects});
}

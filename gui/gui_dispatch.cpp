/*
 * Turns a script's GUI request into a call of the operation that its "type" text names. The table
 * is built once, on first use, from every group's Register function, which runs in the order
 * listed; a later Add under the same name replaces the earlier one.
 */
#include "gui/gui_dispatch.h"

#include "gui/gui_request.h"
#include "bridge/text_capture.h"

namespace {

const GuiOperationTable& Operations() {
    static const GuiOperationTable table = [] {
        GuiOperationTable built;
        RegisterWindowOperations(built);
        RegisterControlOperations(built);
        RegisterCanvasOperations(built);
        RegisterTimerOperations(built);
        RegisterDialogOperations(built);
        RegisterHttpOperations(built);
        RegisterDeviceOperations(built);
        RegisterSoundOperations(built);
        return built;
    }();
    return table;
}

}  // namespace

bool IsSupportedGuiOperation(std::string_view name) { return Operations().Find(name) != nullptr; }

Value DispatchGuiOperation(Value request) {
    // A request that is no DICT with storage is rejected before its "type" is read and leaves
    // HostErrorText unchanged.
    if (request.type != ValueType::Dict || !request.dict()) return Value();
    const std::string name = ReadRequestText(request, "type");
    if (GuiOperation operation = Operations().Find(name)) return operation(request);
    std::lock_guard guard(HostTextLock);
    HostErrorText = "The native gui.ne operation '" + name + "' is not supported in the Linux desktop host yet.";
    return Value();
}

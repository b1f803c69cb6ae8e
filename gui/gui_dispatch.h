#pragma once
// The GUI request dispatcher: the operation table and its two entry points.
// Each group of operations registers itself through its Register function;
// only registered operations are supported.

#include <map>
#include <string>
#include <string_view>

#include "interpreter/value.h"

// An operation: takes the request DICT (the script's own, with storage) and
// returns its result Value.
using GuiOperation = Value (*)(Value& request);

class GuiOperationTable {
public:
    void Add(std::string_view name, GuiOperation operation) {
        operations_.insert_or_assign(std::string(name), operation);
    }
    GuiOperation Find(std::string_view name) const {
        auto found = operations_.find(name);
        return found == operations_.end() ? nullptr : found->second;
    }

private:
    std::map<std::string, GuiOperation, std::less<>> operations_;
};

// One registration function per group, each defined in its group's file.
void RegisterWindowOperations(GuiOperationTable& table);
void RegisterControlOperations(GuiOperationTable& table);
void RegisterCanvasOperations(GuiOperationTable& table);
void RegisterTimerOperations(GuiOperationTable& table);
void RegisterDialogOperations(GuiOperationTable& table);
void RegisterHttpOperations(GuiOperationTable& table);
void RegisterDeviceOperations(GuiOperationTable& table);
void RegisterSoundOperations(GuiOperationTable& table);

// True when `name` (byte for byte) is a registered operation.
bool IsSupportedGuiOperation(std::string_view name);

// Performs the operation that the request's "type" names. A request that is
// no DICT with storage gives UNDEFINED; an unknown name gives UNDEFINED and
// replaces HostErrorText with the not-supported notice.
Value DispatchGuiOperation(Value request);

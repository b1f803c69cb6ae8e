#pragma once
// Reading GUI requests and shaping their results.
//
// A request is the script's own DICT. A presence test (HasRequestKey) adds
// nothing; every read adds an absent key to the DICT as UNDEFINED, so the
// script sees the keys an operation read. A value of the wrong type reads as
// the kind's default: "", 0, false, no object, the default rect, black.
//
// A GUI object reaches scripts as an uncounted HANDLE carrying its id:
// MakePointerValue(GuiObjectId) (interpreter/value.h) makes it.

#include <cstdint>
#include <string>
#include <string_view>

#include <QPointF>

#include "gui/coordinates.h"
#include "gui/gui_registry.h"
#include "interpreter/value.h"

// True when the DICT holds `key`, whatever its value.
bool HasRequestKey(const Value& request, std::string_view key);

// The value under `key`, added as UNDEFINED when absent. The reference stays
// valid until the key is removed from the DICT.
Value& ReadRequestValue(Value& request, std::string_view key);

std::string ReadRequestText(Value& request, std::string_view key);
double ReadRequestNumber(Value& request, std::string_view key);
int64_t ReadRequestInteger(Value& request, std::string_view key);
// An index (combo box items, table rows): the INT's low 32 bits, signed.
int32_t ReadRequestIndex(Value& request, std::string_view key);
// True for an INT that is not 0 (a FLOAT 1.0 is false).
bool ReadRequestFlag(Value& request, std::string_view key);
// The id a HANDLE carries; 0 (no object) for anything else.
GuiObjectId ReadRequestHandle(Value& request, std::string_view key);
WindowRect ReadRequestRect(Value& request, std::string_view key, const WindowRect& reference);
QPointF ReadRequestPoint(Value& request, std::string_view key, float canvasHeight);
ArgbColour ReadRequestColour(Value& request, std::string_view key);

// The id a HANDLE value carries; 0 for any other value.
GuiObjectId HandleValueId(const Value& value);

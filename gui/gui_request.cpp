/*
 * Implements the request readers over the script's DICT. Each typed reader goes through
 * ReadRequestValue, which inserts a missing key as UNDEFINED, and then maps a value of the wrong
 * type to its kind's default.
 */
#include "gui/gui_request.h"

#include "interpreter/make_value.h"

bool HasRequestKey(const Value& request, std::string_view key) {
    // Checks dict() first, so a request that is not a DICT answers false. The readers below
    // dereference dict() without a check, so they need a DICT.
    return request.dict() && request.dict()->pairs.contains(MakeStringValue(std::string(key)));
}

Value& ReadRequestValue(Value& request, std::string_view key) {
    return request.dict()->pairs[MakeStringValue(std::string(key))];
}

std::string ReadRequestText(Value& request, std::string_view key) {
    const Value& value = ReadRequestValue(request, key);
    return value.type == ValueType::String ? value.text() : std::string();
}

double ReadRequestNumber(Value& request, std::string_view key) { return ValueToNumber(ReadRequestValue(request, key)); }

int64_t ReadRequestInteger(Value& request, std::string_view key) {
    const Value& value = ReadRequestValue(request, key);
    return value.type == ValueType::Int ? value.integer() : 0;
}

int32_t ReadRequestIndex(Value& request, std::string_view key) {
    // The cast through uint32_t keeps the low 32 bits. For example, 4294967295 reads as -1 and
    // 4294967301 reads as 5.
    return static_cast<int32_t>(static_cast<uint32_t>(ReadRequestInteger(request, key)));
}

bool ReadRequestFlag(Value& request, std::string_view key) { return ReadRequestInteger(request, key) != 0; }

GuiObjectId HandleValueId(const Value& value) {
    // The bits of the handle pointer are the id. An INT, STRING or UNDEFINED value gives 0.
    return value.type == ValueType::Handle ? static_cast<GuiObjectId>(reinterpret_cast<intptr_t>(value.handle())) : 0;
}

GuiObjectId ReadRequestHandle(Value& request, std::string_view key) {
    return HandleValueId(ReadRequestValue(request, key));
}

WindowRect ReadRequestRect(Value& request, std::string_view key, const WindowRect& reference) {
    return RectFromValue(ReadRequestValue(request, key), reference);
}

QPointF ReadRequestPoint(Value& request, std::string_view key, float canvasHeight) {
    return PointFromValue(ReadRequestValue(request, key), canvasHeight);
}

ArgbColour ReadRequestColour(Value& request, std::string_view key) {
    return ParseColourText(ReadRequestText(request, key));
}

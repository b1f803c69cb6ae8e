#pragma once
// Making values of each type.

#include <cstdint>
#include <string>

#include "interpreter/attribute_list.h"
#include "interpreter/value.h"

// ---- Making values -----------------------------------------------------
// The Make* functions release what `value` held as its payload and keep its
// signal and extras.

// Makes `value` an ARRAY. With `existing` (the address in a storage handle):
// shares that storage, one more reference, while it is alive, otherwise no
// storage. Without: `count` UNDEFINED elements, or no storage when `count`
// is negative. An ARRAY without storage is what callers turn into NULL. Too
// large a count throws the platform's length or allocation error.
void MakeArray(Value& value, int64_t count, const void* existing = nullptr);

// Makes `value` a DICT: with `existing` (the address in a storage handle),
// shares that storage while it is alive (no storage otherwise); without, a
// new empty dict. Callers that build a class instance set the type to CLASS
// afterwards.
void MakeDict(Value& value, const void* existing = nullptr);
// Makes `value` a new CLASS instance whose dict shows `shape`.
void MakeInstance(Value& value, const InstanceShape& shape);

// The storage's address as an uncounted HANDLE (what _getptr gives), which
// MakeArray and MakeDict take back while the storage lives.
Value MakeStorageHandle(const ArrayStorage* storage);
Value MakeStorageHandle(const DictStorage* storage);

// Lets `holder` go. When its DICT is held by nothing else but entries of
// its own and arrays that only those entries hold (the cycle a run's
// globals make with the program arguments that carry them), the DICT is
// emptied first, so that it is freed instead of keeping itself.
void ReleaseDictHeldByItself(Value& holder);

// Makes `value` a function value: a HANDLE carrying `definition` (a
// FunctionDefNode or ClassDefNode of a live context) with `attributes`,
// which name its "func_type", in place of its extras. It keeps that context
// alive.
void MakeFunctionValue(Value& value, const void* definition, AttributeList attributes);
// The same with the attributes (and nothing else) of `model`, shared.
void MakeFunctionValue(Value& value, const void* definition, const Value& model);

inline Value MakeStringValue(std::string text) { return Value(std::move(text)); }
inline Value MakeIntValue(int64_t number) { return Value(number); }
inline Value MakeFloatValue(double number) {
    Value result;
    result.SetReal(number);
    return result;
}
inline Value MakeNullValue() {
    Value result;
    result.type = ValueType::Null;
    return result;
}
// A HANDLE carrying a pointer, or a GUI object's id, uncounted.
inline Value MakePointerValue(const void* pointer) {
    Value result;
    ValueAccess::SetPointer(result, Value::Payload::Handle, pointer);
    result.type = ValueType::Handle;
    return result;
}
inline Value MakePointerValue(int64_t id) {
    return MakePointerValue(reinterpret_cast<const void*>(static_cast<intptr_t>(id)));
}
inline Value MakeArrayValue(int64_t count = 0) {
    Value result;
    MakeArray(result, count);
    return result;
}
inline Value MakeDictValue() {
    Value result;
    MakeDict(result);
    return result;
}

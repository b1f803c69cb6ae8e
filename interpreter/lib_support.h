#pragma once
// Small helpers shared by the method libraries' implementations.

#include <utility>

#include "interpreter/make_value.h"
#include "interpreter/value.h"

namespace lib_support {

inline void SetInt(Value& result, int64_t number) {
    ValueReset(result);
    result.SetInteger(number);
}

inline void SetNull(Value& result) {
    ValueReset(result);
    result.type = ValueType::Null;
}

// A copy to keep inside a container: the index path that led to the value
// belongs to the read, not to the stored value.
inline Value Stored(const Value& value) {
    Value copy(value);
    copy.ClearIndexPath();
    copy.signal = FlowSignal::None;
    return copy;
}

// _getptr: the storage's address as an uncounted HANDLE.
template <class Storage>
void SetStorageHandle(Value& result, const Storage* storage) {
    result = MakeStorageHandle(storage);
}

// _restore: share the storage a _getptr handle names while it is alive
// (NULL once it is gone); anything but a HANDLE gives new empty storage.
inline void RestoreArray(const Value& handle, Value& result) {
    ValueReset(result);
    MakeArray(result, 0, handle.type == ValueType::Handle ? handle.handle() : nullptr);
    if (!result.array()) SetNull(result);
}

inline void RestoreDict(const Value& handle, Value& result, ValueType type) {
    ValueReset(result);
    MakeDict(result, handle.type == ValueType::Handle ? handle.handle() : nullptr);
    if (result.dict()) {
        result.type = type;
    } else {
        SetNull(result);
    }
}

}  // namespace lib_support

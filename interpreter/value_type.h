#pragma once
// The dynamic types of values and the control flow that travels with them.

#include <cstdint>
#include <string_view>

// Tags of the dynamic types; the numbers are part of the ordering of keys
// and of sorting. ValueTypeName gives the texts that `_type` shows.
enum class ValueType : uint8_t {
    Undefined = 0,
    Null = 1,
    String = 2,
    Int = 3,
    Float = 4,
    Array = 5,
    Dict = 6,
    Handle = 7,
    Class = 8,
};

// "UNDEFINED", "NULL", "STRING", "INT", "FLOAT", "ARRAY", "DICT", "HANDLE",
// "CLASS", or "UNKNOWN" for any other tag.
std::string_view ValueTypeName(ValueType type);

// Control flow travelling outward with a value. OperandError marks the result
// of an operator that does not support its operand types.
enum class FlowSignal : uint8_t {
    None = 0,
    Break = 1,
    Return = 2,
    Continue = 3,
    OperandError = 4,
};

/*
 * Array and Dict allocate new storage on every call, so two built values never share it. Describe
 * prints dict pairs in the order their container keeps, which the tests rely on when they compare
 * whole dicts.
 */
#pragma once
// Test-only: building argument values for direct method-library calls and
// describing results in one comparable text.

#include <string>
#include <utility>
#include <vector>

#include "interpreter/make_value.h"
#include "interpreter/value.h"
#include "interpreter/value_operators.h"

namespace lib_test {

inline Value S(std::string text) { return Value(std::move(text)); }
inline Value I(int64_t number) { return Value(number); }
inline Value F(double number) { return MakeFloatValue(number); }
inline Value Null() { return MakeNullValue(); }
// Undefined is a default-constructed Value, distinct from the Null that MakeNullValue builds.
inline Value Undefined() { return Value(); }

inline Value Array(std::vector<Value> elements) {
    Value array = MakeArrayValue(0);
    array.array()->elements = std::move(elements);
    return array;
}

inline Value Dict(std::vector<std::pair<Value, Value>> pairs) {
    Value dict = MakeDictValue();
    // insert_or_assign means a key given twice keeps the later value.
    for (auto& [key, value] : pairs) dict.dict()->pairs.insert_or_assign(key, value);
    return dict;
}

// What an empty argument list arrives as.
inline std::vector<Value> NoArguments() { return {Value()}; }

// STRING as "text" in quotes, INT and FLOAT as numbers, containers with
// their contents, everything else by type name.
inline std::string Describe(const Value& value) {
    // Containers are described recursively. A type not listed in the switch falls through to
    // "unknown".
    switch (value.type) {
        case ValueType::String:
            return "\"" + value.text() + "\"";
        case ValueType::Int:
            return IntegerText(value.integer());
        case ValueType::Float:
            return FloatText(value.real());
        case ValueType::Null:
            return "null";
        case ValueType::Undefined:
            return "undefined";
        case ValueType::Array: {
            // A container value without storage prints a marker instead of being dereferenced.
            if (!value.array()) return "array-without-storage";
            std::string text = "[";
            for (const Value& element : value.array()->elements) {
                // A size above 1 means something already follows "[", so a separator goes before
                // every element except the first.
                if (text.size() > 1) text += ", ";
                text += Describe(element);
            }
            return text + "]";
        }
        case ValueType::Dict:
        case ValueType::Class: {
            if (!value.dict()) return "dict-without-storage";
            // Class values use the same dict storage and differ only in the opening prefix.
            std::string text = value.type == ValueType::Class ? "class{" : "{";
            bool first = true;
            for (const auto& [key, element] : value.dict()->pairs) {
                if (!first) text += ", ";
                first = false;
                text += Describe(key) + ": " + Describe(element);
            }
            return text + "}";
        }
        case ValueType::Handle:
            return "handle";
    }
    return "unknown";
}

}  // namespace lib_test

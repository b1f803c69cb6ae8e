#pragma once
// How values are keys of dicts and sets: their order, hash and sameness.

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>

#include "interpreter/key_order.h"
#include "interpreter/value_record.h"

// The key order of dicts and sets, a strict weak order: the type tag first;
// then INT and FLOAT by value (every NaN after +inf, all NaNs equivalent);
// STRING by unsigned bytes, a prefix before the longer text; ARRAY, DICT,
// CLASS and HANDLE by storage (or handle) address; all UNDEFINED values are
// one key, and all NULL values another. INT 1 and FLOAT 1.0 are two keys.
inline bool ValueKeyLess(const Value& a, const Value& b) {
    if (a.type != b.type) return a.type < b.type;
    switch (a.type) {
        case ValueType::String:
            return TextLess(a.text(), b.text());
        case ValueType::Int:
            return a.integer() < b.integer();
        case ValueType::Float:
            return FloatOrderLess(a.real(), b.real());
        case ValueType::Array:
            return std::less<const void*>()(a.array(), b.array());
        case ValueType::Dict:
        case ValueType::Class:
            return std::less<const void*>()(a.dict(), b.dict());
        case ValueType::Handle:
            return std::less<const void*>()(a.handle(), b.handle());
        default:
            return false;
    }
}

inline uint64_t ValueKeyHash(const Value& key) noexcept {
    uint64_t bits = 0;
    switch (key.type) {
        case ValueType::String:
            return TextKeyHash(key.text());
        case ValueType::Int:
            bits = static_cast<uint64_t>(key.integer());
            break;
        case ValueType::Float: {
            const double real = key.real();
            bits = std::isnan(real) ? 1 : real == 0.0 ? 0 : std::bit_cast<uint64_t>(real);
            break;
        }
        case ValueType::Array:
            bits = reinterpret_cast<uintptr_t>(key.array());
            break;
        case ValueType::Dict:
        case ValueType::Class:
            bits = reinterpret_cast<uintptr_t>(key.dict());
            break;
        case ValueType::Handle:
            bits = reinterpret_cast<uintptr_t>(key.handle());
            break;
        default:
            break;
    }
    return value_detail::MixKeyHash(bits, key.type);
}

// True when neither key orders before the other under ValueKeyLess.
inline bool ValueKeySame(const Value& a, const Value& b) noexcept {
    if (a.type != b.type) return false;
    switch (a.type) {
        case ValueType::String:
            return a.text() == b.text();
        case ValueType::Int:
            return a.integer() == b.integer();
        case ValueType::Float: {
            const double left = a.real();
            const double right = b.real();
            return left == right || (std::isnan(left) && std::isnan(right));
        }
        case ValueType::Array:
            return a.array() == b.array();
        case ValueType::Dict:
        case ValueType::Class:
            return a.dict() == b.dict();
        case ValueType::Handle:
            return a.handle() == b.handle();
        default:
            return true;
    }
}

// Also compares a value with a STRING key given as text, so that a lookup by
// name (a member, a global) builds no Value.
struct ValueKeyOrder {
    using is_transparent = void;
    bool operator()(const Value& a, const Value& b) const { return ValueKeyLess(a, b); }
    bool operator()(const Value& a, std::string_view b) const {
        return a.type != ValueType::String ? a.type < ValueType::String : TextLess(a.text(), b);
    }
    bool operator()(std::string_view a, const Value& b) const {
        return b.type != ValueType::String ? ValueType::String < b.type : TextLess(a, b.text());
    }
};

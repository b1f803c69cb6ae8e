#pragma once
// The orders and hashes of the scalar keys of dicts and sets: reals with
// every NaN after +inf (all NaNs equivalent), texts by unsigned bytes, a
// prefix before the longer text.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <functional>
#include <string_view>

#include "interpreter/value_type.h"

inline bool FloatOrderLess(double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

// Byte order of texts; short keys (member names, dict keys) are compared
// here, a word at a time, rather than through a library call.
namespace value_detail {
// The first of the words at a and b that differ decides; equal words go on.
template <class Word>
inline int CompareWordAt(const char* a, const char* b) {
    Word left;
    Word right;
    std::memcpy(&left, a, sizeof left);
    std::memcpy(&right, b, sizeof right);
    if (left == right) return 0;
    if constexpr (std::endian::native == std::endian::little) {
        if constexpr (sizeof(Word) == 8) {
            left = __builtin_bswap64(left);
            right = __builtin_bswap64(right);
        } else {
            left = __builtin_bswap32(left);
            right = __builtin_bswap32(right);
        }
    }
    return left < right ? -1 : 1;
}
}  // namespace value_detail

inline bool TextLess(std::string_view a, std::string_view b) {
    using value_detail::CompareWordAt;
    constexpr size_t kInlineCompare = 32;
    const size_t common = std::min(a.size(), b.size());
    if (common > kInlineCompare) return a < b;
    int order = 0;
    if (common >= sizeof(uint64_t)) {
        // Whole words, then the last word again where the text ends inside one:
        // its bytes before the end were found equal already.
        size_t index = 0;
        for (; order == 0 && index + sizeof(uint64_t) <= common; index += sizeof(uint64_t)) {
            order = CompareWordAt<uint64_t>(a.data() + index, b.data() + index);
        }
        if (order == 0 && index < common) {
            order = CompareWordAt<uint64_t>(a.data() + common - sizeof(uint64_t), b.data() + common - sizeof(uint64_t));
        }
    } else if (common >= sizeof(uint32_t)) {
        order = CompareWordAt<uint32_t>(a.data(), b.data());
        if (order == 0) {
            order = CompareWordAt<uint32_t>(a.data() + common - sizeof(uint32_t), b.data() + common - sizeof(uint32_t));
        }
    } else {
        for (size_t index = 0; order == 0 && index < common; ++index) {
            if (a[index] != b[index]) {
                order = static_cast<unsigned char>(a[index]) < static_cast<unsigned char>(b[index]) ? -1 : 1;
            }
        }
    }
    return order != 0 ? order < 0 : a.size() < b.size();
}

// A hash that agrees with ValueKeyLess: keys equivalent under it hash alike
// (every NaN alike, 0.0 and -0.0 alike, containers by address).
namespace value_detail {
inline uint64_t MixKeyHash(uint64_t bits, ValueType type) noexcept {
    bits ^= static_cast<uint64_t>(type) << 56;
    bits = (bits ^ (bits >> 30)) * 0xbf58476d1ce4e5b9ULL;
    bits = (bits ^ (bits >> 27)) * 0x94d049bb133111ebULL;
    return bits ^ (bits >> 31);
}
}  // namespace value_detail

inline uint64_t TextKeyHash(std::string_view text) noexcept {
    return value_detail::MixKeyHash(std::hash<std::string_view>()(text), ValueType::String);
}

#pragma once
// Variable names as small integers: one id per distinct name, the same in
// every program of the process, so that frames compare numbers, not text.

#include <cstdint>
#include <string_view>

// A name's id and a copy of its text that lives as long as the process.
struct InternedName {
    int32_t id;
    std::string_view text;
};

// The id of "self", a class frame's instance and a method's receiver:
// the first name of every process.
constexpr int32_t kSelfId = 0;

// The id of name (and its lasting text), made on its first use.
// Thread-safe; ids are never reused.
InternedName InternName(std::string_view name);
inline int32_t NameId(std::string_view name) { return InternName(name).id; }

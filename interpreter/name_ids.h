#pragma once
// Variable names as small integers: one id per distinct name, the same in
// every program of the process, so that frames compare numbers, not text.

#include <cstdint>
#include <string_view>

// The id of name, made on its first use. Thread-safe; ids are never reused.
int32_t NameId(std::string_view name);

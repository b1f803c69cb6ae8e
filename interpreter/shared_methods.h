#pragma once
// The methods a class's instances show without holding them.

#include <string_view>
#include <utility>
#include <vector>

#include "interpreter/value_record.h"

// Methods that the instances of one class show among their members without
// holding them: an instance's map points to them (ValueMap::ShowShared)
// until it needs entries of its own. Made by the compiled forms of a class
// body and kept with its program; these function values count no reference
// on the program, the maps that show them do.
struct SharedMethods {
  SharedMethods() = default;
  SharedMethods(const SharedMethods&) = delete;
  SharedMethods& operator=(const SharedMethods&) = delete;
  ~SharedMethods();
  // These entries with `key` bound to a method value of `definition` (a
  // FunctionDefNode) carrying `attributes`, replacing an entry of that key.
  SharedMethods(const SharedMethods* before, const Value& key, const void* definition, const Value& attributes);

  // The method value of a STRING key, or null.
  const Value* Find(std::string_view name) const noexcept {
    for (const auto& [key, method] : entries) {
      if (key.text() == name) return &method;
    }
    return nullptr;
  }
  const Value* Find(const Value& key) const noexcept {
    return key.type == ValueType::String ? Find(std::string_view(key.text())) : nullptr;
  }
  // A definition node of the entries (all of one program).
  const void* Definition() const noexcept { return entries.front().second.handle(); }

  // Distinct STRING keys in key order.
  std::vector<std::pair<Value, Value>> entries;
};

namespace value_detail {
// A map begins or stops showing `methods`: it holds their program alive.
void HoldShared(const SharedMethods& methods) noexcept;
void LetGoShared(const SharedMethods& methods) noexcept;
}  // namespace value_detail

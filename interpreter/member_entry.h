#pragma once
// Inline caches of the member forms: where a name's pair was found last in
// an instance's map or in the globals.

#include <cstdint>
#include <string_view>

#include "interpreter/ast.h"
#include "interpreter/interpreter.h"
#include "interpreter/value.h"

namespace forms {

// Where one name last found its entry among a map's pairs: still that
// entry while the same map has lost no pair since (its removal stamp is the
// same), as inserting never moves an entry. Only the map's own pairs are
// remembered.
class MemberEntry {
 public:
  explicit MemberEntry(const Value& key) : key_(key) {}
  // The entry, or null when the pairs hold none; a method the map shows
  // from its class is read where it is shared.
  const Value* Find(ValueMap& pairs) const {
    if (__builtin_expect(Holds(pairs), 1)) return &position_->second;
    return Search(pairs);
  }
  // The map's own entry, or null.
  Value* FindOwn(ValueMap& pairs) const {
    if (__builtin_expect(Holds(pairs), 1)) return &position_->second;
    return SearchOwn(pairs);
  }
  // The entry, made UNDEFINED when missing.
  Value& Slot(ValueMap& pairs) const {
    if (__builtin_expect(Holds(pairs), 1)) return position_->second;
    return Place(pairs);
  }
  const Value& Key() const { return key_; }
  // Whether the entry remembered is still the map's, and that entry.
  // A removal stamp is never shared by two maps or two removal states of
  // one: it alone tells that the remembered entry is still this map's.
  bool Holds(const ValueMap& pairs) const { return stamp_ == pairs.Removals(); }
  Value& Remembered() const { return position_->second; }

 private:
  // The guess first, in a step of its own that holds few registers; the
  // search after it.
  [[gnu::noinline]] const Value* Search(ValueMap& pairs) const {
    if (Value* guessed = Guess(pairs)) return guessed;
    return SearchFully(pairs);
  }
  [[gnu::noinline]] const Value* SearchFully(ValueMap& pairs) const {
    if (Value* own = Found(pairs)) return own;
    return pairs.Shared() ? pairs.Shared()->Find(std::string_view(key_.text())) : nullptr;
  }
  [[gnu::noinline]] Value* SearchOwn(ValueMap& pairs) const {
    if (Value* guessed = Guess(pairs)) return guessed;
    return FoundOutOfLine(pairs);
  }
  [[gnu::noinline]] Value* FoundOutOfLine(ValueMap& pairs) const { return Found(pairs); }
  [[gnu::noinline]] Value& Place(ValueMap& pairs) const {
    auto placed = pairs.try_emplace(key_).first;
    Remember(pairs, placed);
    return placed->second;
  }
  // The instances of one class hold their members in the same order:
  // where the last map held the entry is tried in another before a search.
  Value* Guess(ValueMap& pairs) const {
    auto found = pairs.GuessOwn(steps_, key_);
    if (found == pairs.end()) return nullptr;
    Remember(pairs, found);
    return &found->second;
  }
  // The own entry found by its key.
  Value* Found(ValueMap& pairs) const {
    auto found = pairs.FindOwn(std::string_view(key_.text()));
    if (found == pairs.end()) return nullptr;
    Remember(pairs, found);
    steps_ = pairs.StepsTo(found, kMostSteps);
    return &found->second;
  }
  void Remember(const ValueMap& pairs, ValueMap::iterator position) const {
    stamp_ = pairs.Removals();
    position_ = position;
  }

  // A guess further down a list than this costs more than the search.
  static constexpr size_t kMostSteps = 8;

  Value key_;
  // Where the entry was in the list of the last map that held it.
  mutable size_t steps_ = 0;
  // The removal stamp of the map the entry was found in; no map has stamp
  // 0. Changed under the interpreter lock.
  mutable uint64_t stamp_ = 0;
  mutable ValueMap::iterator position_{};
};

// A global variable named by a node, found through its own cache of the
// globals' pairs.
class CachedGlobal {
 public:
  explicit CachedGlobal(const AstNode* node) : entry_(Value(std::string_view(node->name()))) {}
  Value* Find(Interpreter& interpreter, const AstNode*) const {
    DictStorage* globals = interpreter.GlobalStorage();
    return globals ? entry_.FindOwn(globals->pairs) : nullptr;
  }
  const Value& Read(Interpreter& interpreter, const AstNode* node) const {
    const Value* found = Find(interpreter, node);
    return found ? *found : UndefinedValue;
  }

 private:
  MemberEntry entry_;
};

}  // namespace forms

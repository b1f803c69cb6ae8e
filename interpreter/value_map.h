#pragma once
// The map behind DICT and CLASS values: pairs in key order, a hash index
// beside them, and the shared methods an instance shows.

#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>

#include "interpreter/key_ordered_nodes.h"
#include "interpreter/shared_methods.h"

// A map from Value to Value in key order (ValueKeyLess) whose removals are
// counted: its pairs are the entries of a KeyOrderedNodes, so a position or
// an entry's address stays valid until that pair is erased.
//
// A map may show SharedMethods as its own entries (no own key equals one of
// theirs). Sizes and FindShown see them as they are; every other way in
// (positions, find, writing or erasing one of their keys) first makes them
// the map's own, so callers see one ordinary map.
class ValueMap : KeyOrderedNodes<std::pair<const Value, Value>> {
  using Nodes = KeyOrderedNodes<std::pair<const Value, Value>>;

 public:
  using Nodes::const_iterator;
  using Nodes::const_reverse_iterator;
  using Nodes::iterator;
  using Nodes::key_type;
  using Nodes::reverse_iterator;
  using Nodes::size_type;
  using Nodes::value_type;
  using mapped_type = Value;

  using Nodes::end;
  using Nodes::erase;
  using Nodes::kIndexedFrom;
  using Nodes::Removals;
  using Nodes::Serial;
  using Nodes::StepsTo;

  ValueMap() = default;
  ValueMap(const ValueMap& other) : Nodes(other) { ShowShared(other.shared_); }
  ValueMap& operator=(const ValueMap& other) {
    if (this != &other) {
      ShowShared(other.shared_);
      Nodes::operator=(other);
    }
    return *this;
  }
  ~ValueMap() { ShowShared(nullptr); }

  iterator begin() { return Own().Nodes::begin(); }
  const_iterator begin() const { return Own().Nodes::begin(); }
  reverse_iterator rbegin() { return Own().Nodes::rbegin(); }
  const_reverse_iterator rbegin() const { return Own().Nodes::rbegin(); }
  // The reverse end is the first pair.
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  size_type size() const noexcept { return Nodes::size() + (shared_ ? shared_->entries.size() : 0); }
  bool empty() const noexcept { return size() == 0; }

  // The shared methods the map shows, or null.
  const SharedMethods* Shared() const noexcept { return shared_; }
  // Shows `methods` in place of those shown now; their keys must not be
  // the map's own.
  void ShowShared(const SharedMethods* methods) noexcept {
    if (methods == shared_) return;
    if (methods) value_detail::HoldShared(*methods);
    if (shared_) value_detail::LetGoShared(*shared_);
    shared_ = methods;
  }
  // The value of a key, the map's own or shown: for reading only, and
  // making nothing the map's own.
  const Value* FindShown(std::string_view key) const {
    const Node* found = FindNode(key);
    if (found) return &found->entry.second;
    return shared_ ? shared_->Find(key) : nullptr;
  }
  const Value* FindShown(const Value& key) const {
    const Node* found = FindNode(key);
    if (found) return &found->entry.second;
    return shared_ ? shared_->Find(key) : nullptr;
  }
  // The own pairs only, which never hold a shown key: positions that make
  // nothing the map's own.
  iterator OwnBegin() { return Nodes::begin(); }
  size_type OwnSize() const noexcept { return Nodes::size(); }
  iterator FindOwn(const Value& key) { return Nodes::find(key); }
  iterator FindOwn(std::string_view key) { return Nodes::find(key); }
  // The own pair `steps` links after the first in list order when its key
  // is the STRING `key`, else end(): a guess, checked before it is given.
  iterator GuessOwn(size_t steps, const Value& key) noexcept {
    const iterator at = InListOrder(steps);
    if (at == end()) return end();
    const Value& stored = at->first;
    const bool same = stored.type == ValueType::String && (&stored.text() == &key.text() || stored.text() == key.text());
    return same ? at : end();
  }
  iterator find(const Value& key) { return Own().FindOwn(key); }
  const_iterator find(const Value& key) const { return Own().FindOwn(key); }
  iterator find(std::string_view key) { return Own().FindOwn(key); }
  const_iterator find(std::string_view key) const { return Own().FindOwn(key); }
  bool contains(const Value& key) const { return FindShown(key) != nullptr; }
  size_type count(const Value& key) const { return contains(key) ? 1 : 0; }
  Value& at(const Value& key) {
    auto found = find(key);
    if (found == end()) throw std::out_of_range("ValueMap::at: no such key");
    return found->second;
  }
  const Value& at(const Value& key) const { return const_cast<ValueMap*>(this)->at(key); }

  // The pair of `key`, made with a value from `arguments` when there is none.
  template <class Key, class... Arguments>
  std::pair<iterator, bool> try_emplace(Key&& key, Arguments&&... arguments) {
    if (shared_ && shared_->Find(key)) Own();
    const Value& probe = key;
    return Emplace(probe, std::piecewise_construct, std::forward_as_tuple(std::forward<Key>(key)),
                   std::forward_as_tuple(std::forward<Arguments>(arguments)...));
  }
  template <class Key, class Mapped>
  std::pair<iterator, bool> emplace(Key&& key, Mapped&& mapped) {
    return try_emplace(std::forward<Key>(key), std::forward<Mapped>(mapped));
  }
  template <class Key, class Mapped>
  std::pair<iterator, bool> insert_or_assign(Key&& key, Mapped&& mapped) {
    auto placed = try_emplace(std::forward<Key>(key));
    placed.first->second = std::forward<Mapped>(mapped);
    return placed;
  }
  Value& operator[](const Value& key) { return try_emplace(key).first->second; }
  Value& operator[](Value&& key) { return try_emplace(std::move(key)).first->second; }

  size_type erase(const Value& key) { return Own().Nodes::erase(key); }
  void clear() noexcept {
    Nodes::clear();
    ShowShared(nullptr);
  }
  void swap(ValueMap& other) noexcept {
    Nodes::swap(other);
    std::swap(shared_, other.shared_);
  }

 private:
  // Makes the shared methods shown the map's own entries.
  ValueMap& Own() const {
    if (shared_) const_cast<ValueMap*>(this)->OwnShared();
    return *const_cast<ValueMap*>(this);
  }
  void OwnShared();

  const SharedMethods* shared_ = nullptr;
};

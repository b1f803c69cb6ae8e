#pragma once
// The map behind DICT and CLASS values: pairs in key order, a hash index
// beside them, and the shared methods an instance shows.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "interpreter/hash_index.h"
#include "interpreter/node_pool.h"
#include "interpreter/removal_counted.h"
#include "interpreter/shared_methods.h"
#include "interpreter/value_keys.h"

class ValueMap;

namespace value_detail {
// The links of a map's pairs in key order; the map's own link is the end.
struct MapLink {
  MapLink* next;
  MapLink* prev;
};
struct MapNode : MapLink {
  template <class Key, class... Arguments>
  explicit MapNode(Key&& key, Arguments&&... arguments)
      : pair(std::piecewise_construct, std::forward_as_tuple(std::forward<Key>(key)),
             std::forward_as_tuple(std::forward<Arguments>(arguments)...)) {}
  std::pair<const Value, Value> pair;
};
}  // namespace value_detail

// A position among a ValueMap's pairs in key order. Moving it first puts
// pairs inserted out of order in their places.
template <bool kConst>
class MapPosition {
 public:
  using iterator_category = std::bidirectional_iterator_tag;
  using value_type = std::pair<const Value, Value>;
  using difference_type = std::ptrdiff_t;
  using pointer = std::conditional_t<kConst, const value_type*, value_type*>;
  using reference = std::conditional_t<kConst, const value_type&, value_type&>;

  MapPosition() = default;
  MapPosition(const ValueMap* map, value_detail::MapLink* link) noexcept : map_(map), link_(link) {}
  template <bool kOther>
    requires(kConst && !kOther)
  MapPosition(const MapPosition<kOther>& other) noexcept : map_(other.map_), link_(other.link_) {}

  reference operator*() const noexcept { return static_cast<value_detail::MapNode*>(link_)->pair; }
  pointer operator->() const noexcept { return &**this; }
  inline MapPosition& operator++() noexcept;
  inline MapPosition& operator--() noexcept;
  MapPosition operator++(int) noexcept {
    MapPosition before = *this;
    ++*this;
    return before;
  }
  MapPosition operator--(int) noexcept {
    MapPosition before = *this;
    --*this;
    return before;
  }
  friend bool operator==(const MapPosition& a, const MapPosition& b) noexcept { return a.link_ == b.link_; }

 private:
  template <bool>
  friend class MapPosition;
  friend class ValueMap;
  const ValueMap* map_ = nullptr;
  value_detail::MapLink* link_ = nullptr;
};

// A map from Value to Value in key order (ValueKeyLess) whose removals are
// counted. Its pairs live in nodes from the map's own pool and never move
// while they are in it, so a position or an entry's address stays valid
// until that pair is erased. The nodes form a list: a pair whose key comes
// after every other is appended in its place, any other joins an unordered
// tail that is put in order only when a position moves or the first pair
// is asked for, so that filling a map never walks it. Keys are found by a
// hash index once the map holds kIndexedFrom pairs, by a walk before.
//
// A map may show SharedMethods as its own entries (no own key equals one of
// theirs). Sizes and FindShown see them as they are; every other way in
// (positions, find, writing or erasing one of their keys) first makes them
// the map's own, so callers see one ordinary map.
class ValueMap : public PositionTracked {
  using Link = value_detail::MapLink;
  using Node = value_detail::MapNode;

 public:
  using key_type = Value;
  using mapped_type = Value;
  using value_type = std::pair<const Value, Value>;
  using size_type = size_t;
  using iterator = MapPosition<false>;
  using const_iterator = MapPosition<true>;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  // Smaller maps are found by a walk over their pairs.
  static constexpr size_t kIndexedFrom = 8;

  ValueMap() noexcept { end_.next = end_.prev = &end_; }
  ValueMap(const ValueMap& other) : ValueMap() {
    try {
      CopyPairs(other);
    } catch (...) {
      DropNodes();
      throw;
    }
  }
  ValueMap& operator=(const ValueMap& other) {
    if (this != &other) {
      DropNodes();
      NoteRemoval();
      CopyPairs(other);
    }
    return *this;
  }
  ~ValueMap() {
    DropNodes();
    ShowShared(nullptr);
  }

  iterator begin() { return {this, Own().Ordered().end_.next}; }
  const_iterator begin() const { return {this, Own().Ordered().end_.next}; }
  iterator end() noexcept { return {this, &end_}; }
  const_iterator end() const noexcept { return {this, const_cast<Link*>(&end_)}; }
  reverse_iterator rbegin() { return reverse_iterator(Own().end()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(Own().end()); }
  // The reverse end is the first pair.
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  size_type size() const noexcept { return size_ + (shared_ ? shared_->entries.size() : 0); }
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
    if (found) return &found->pair.second;
    return shared_ ? shared_->Find(key) : nullptr;
  }
  const Value* FindShown(const Value& key) const {
    const Node* found = FindNode(key);
    if (found) return &found->pair.second;
    return shared_ ? shared_->Find(key) : nullptr;
  }
  // The own pairs only, which never hold a shown key: positions that make
  // nothing the map's own.
  iterator OwnBegin() { return {this, Ordered().end_.next}; }
  size_type OwnSize() const noexcept { return size_; }
  iterator FindOwn(const Value& key) { return At(FindNode(key)); }
  iterator FindOwn(std::string_view key) { return At(FindNode(key)); }
  // The own pair `steps` links after the first in list order when its key
  // is the STRING `key`, else end(): a guess, checked before it is given.
  iterator GuessOwn(size_t steps, const Value& key) noexcept {
    Link* at = end_.next;
    for (size_t step = 0; step < steps && at != &end_; ++step) at = at->next;
    if (at == &end_) return end();
    const Value& stored = static_cast<Node*>(at)->pair.first;
    const bool same = stored.type == ValueType::String && (&stored.text() == &key.text() || stored.text() == key.text());
    return same ? At(at) : end();
  }
  // How many links after the first in list order `position` is; `most`
  // when it is further than that.
  size_t StepsTo(const_iterator position, size_t most) const noexcept {
    size_t steps = 0;
    for (const Link* at = end_.next; steps < most && at != position.link_ && at != &end_; at = at->next) ++steps;
    return steps;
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
    if (!index_.active()) {
      if (Node* found = WalkFor(key)) return {At(found), false};
      Node* node = NewNode(std::forward<Key>(key), std::forward<Arguments>(arguments)...);
      if (size_ >= kIndexedFrom) BuildIndex();
      return {At(node), true};
    }
    const Value& probe = key;
    const uint64_t hash = ValueKeyHash(probe);
    const size_t slot = index_.Locate(hash, [&](const void* at) { return ValueKeySame(KeyAt(at), probe); });
    if (const void* found = index_.AddressAt(slot)) return {At(found), false};
    Node* node = NewNode(std::forward<Key>(key), std::forward<Arguments>(arguments)...);
    try {
      index_.InsertAt(slot, hash, node, HashOfNode);
    } catch (...) {
      DeleteNode(node);
      throw;
    }
    return {At(node), true};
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

  // Removes the pair at `position`; the position after it.
  iterator erase(const_iterator position) {
    Link* next = position.link_->next;
    Node* node = static_cast<Node*>(position.link_);
    if (index_.active()) index_.Erase(ValueKeyHash(node->pair.first), node, HashOfNode);
    NoteRemoval();
    DeleteNode(node);
    return {this, next};
  }
  iterator erase(iterator position) { return erase(const_iterator(position)); }
  size_type erase(const Value& key) {
    auto found = find(key);
    if (found == end()) return 0;
    erase(found);
    return 1;
  }
  void clear() noexcept {
    DropNodes();
    NoteRemoval();
    ShowShared(nullptr);
  }
  void swap(ValueMap& other) noexcept {
    NoteRemoval();
    other.NoteRemoval();
    nodes_.swap(other.nodes_);
    std::swap(end_, other.end_);
    Relink(other);
    other.Relink(*this);
    std::swap(unordered_, other.unordered_);
    std::swap(size_, other.size_);
    index_.swap(other.index_);
    std::swap(shared_, other.shared_);
  }

 private:
  template <bool>
  friend class MapPosition;

  // Makes the shared methods shown the map's own entries.
  ValueMap& Own() const {
    if (shared_) const_cast<ValueMap*>(this)->OwnShared();
    return *const_cast<ValueMap*>(this);
  }
  void OwnShared();
  // Puts the unordered tail in its places; the map then lists every pair
  // in key order. Positions and entries stay where they are.
  ValueMap& Ordered() const {
    if (unordered_) const_cast<ValueMap*>(this)->PlaceUnordered();
    return *const_cast<ValueMap*>(this);
  }
  void PlaceUnordered() noexcept;

  iterator At(const void* node) noexcept {
    return {this, node ? static_cast<Link*>(const_cast<Node*>(static_cast<const Node*>(node))) : &end_};
  }
  static const Value& KeyAt(const void* node) noexcept { return static_cast<const Node*>(node)->pair.first; }
  static uint64_t HashOfNode(const void* node) noexcept { return ValueKeyHash(KeyAt(node)); }

  const Node* FindNode(const Value& key) const {
    if (index_.active()) {
      return static_cast<const Node*>(
          index_.Find(ValueKeyHash(key), [&](const void* at) { return ValueKeySame(KeyAt(at), key); }));
    }
    return WalkFor(key);
  }
  const Node* FindNode(std::string_view key) const {
    const auto same = [&](const Value& stored) { return stored.type == ValueType::String && stored.text() == key; };
    if (index_.active()) {
      return static_cast<const Node*>(index_.Find(TextKeyHash(key), [&](const void* at) { return same(KeyAt(at)); }));
    }
    for (Link* at = end_.next; at != &end_; at = at->next) {
      if (same(static_cast<Node*>(at)->pair.first)) return static_cast<Node*>(at);
    }
    return nullptr;
  }
  Node* WalkFor(const Value& key) const {
    for (Link* at = end_.next; at != &end_; at = at->next) {
      if (ValueKeySame(static_cast<Node*>(at)->pair.first, key)) return static_cast<Node*>(at);
    }
    return nullptr;
  }

  static constexpr size_t kNodeSize = sizeof(Node);

  // A node for a key the map does not hold, linked last: in its place when
  // its key comes after the last, else at the unordered tail.
  template <class Key, class... Arguments>
  Node* NewNode(Key&& key, Arguments&&... arguments) {
    void* block = nodes_.Allocate<kNodeSize>();
    Node* node;
    try {
      node = new (block) Node(std::forward<Key>(key), std::forward<Arguments>(arguments)...);
    } catch (...) {
      nodes_.Free<kNodeSize>(block);
      throw;
    }
    Link* last = end_.prev;
    if (!unordered_ && last != &end_ && !ValueKeyLess(static_cast<Node*>(last)->pair.first, node->pair.first)) {
      unordered_ = node;
    }
    node->prev = last;
    node->next = &end_;
    last->next = node;
    end_.prev = node;
    ++size_;
    return node;
  }
  // Unlinks and frees a node (the index is the caller's).
  void DeleteNode(Node* node) noexcept {
    if (node == unordered_) unordered_ = node->next == &end_ ? nullptr : static_cast<Node*>(node->next);
    node->prev->next = node->next;
    node->next->prev = node->prev;
    --size_;
    node->~Node();
    nodes_.Free<kNodeSize>(node);
  }
  // Frees every node and the index, leaving an empty list.
  void DropNodes() noexcept {
    index_.Clear();
    for (Link* at = end_.next; at != &end_;) {
      Node* node = static_cast<Node*>(at);
      at = at->next;
      node->~Node();
      nodes_.Free<kNodeSize>(node);
    }
    end_.next = end_.prev = &end_;
    unordered_ = nullptr;
    size_ = 0;
  }
  // Appends copies of `other`'s pairs, in order, and shows what it shows.
  void CopyPairs(const ValueMap& other) {
    for (const auto& [key, value] : other.Ordered().OwnPairs()) NewNode(key, value);
    ShowShared(other.shared_);
    if (size_ >= kIndexedFrom) BuildIndex();
  }
  // The own pairs in list order, for copying.
  struct OwnRange {
    const ValueMap* map;
    const_iterator begin() const { return {map, map->end_.next}; }
    const_iterator end() const { return map->end(); }
  };
  OwnRange OwnPairs() const { return {this}; }
  // After the end links moved between maps: the first and last pairs point
  // at this map's end again.
  void Relink(const ValueMap& from) noexcept {
    if (end_.next == &from.end_) {
      end_.next = end_.prev = &end_;
    } else {
      end_.next->prev = &end_;
      end_.prev->next = &end_;
    }
  }
  // An index that cannot be built leaves the map found by walking.
  void BuildIndex() {
    try {
      for (Link* at = end_.next; at != &end_; at = at->next) index_.Insert(HashOfNode(at), static_cast<Node*>(at), HashOfNode);
    } catch (...) {
      index_.Clear();
      throw;
    }
  }

  NodePool nodes_;
  Link end_;
  // The first pair of the unordered tail, or null when the list is in order.
  Node* unordered_ = nullptr;
  size_t size_ = 0;
  HashIndex index_;
  const SharedMethods* shared_ = nullptr;
};

template <bool kConst>
MapPosition<kConst>& MapPosition<kConst>::operator++() noexcept {
  map_->Ordered();
  link_ = link_->next;
  return *this;
}

template <bool kConst>
MapPosition<kConst>& MapPosition<kConst>::operator--() noexcept {
  map_->Ordered();
  link_ = link_->prev;
  return *this;
}

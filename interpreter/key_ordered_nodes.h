#pragma once
// Entries in key order in nodes that never move, with a hash index beside
// them: the list behind ValueMap and ValueSet.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <utility>

#include "interpreter/hash_index.h"
#include "interpreter/node_pool.h"
#include "interpreter/position_tracked.h"
#include "interpreter/value_keys.h"

template <class Entry>
class KeyOrderedNodes;

namespace value_detail {
// The links of a list's entries in key order; the list's own link is the end.
struct NodeLink {
  NodeLink* next;
  NodeLink* prev;
};
template <class Entry>
struct EntryNode : NodeLink {
  template <class... Arguments>
  explicit EntryNode(Arguments&&... arguments) : entry(std::forward<Arguments>(arguments)...) {}
  Entry entry;
};

// A set's entry is its key; a map's holds it first.
inline const Value& EntryKey(const Value& key) noexcept { return key; }
inline const Value& EntryKey(const std::pair<const Value, Value>& pair) noexcept { return pair.first; }
}  // namespace value_detail

// A position among a KeyOrderedNodes' entries in key order. Moving it first
// puts entries inserted out of order in their places.
template <class Entry, bool kConst>
class NodePosition {
 public:
  using iterator_category = std::bidirectional_iterator_tag;
  using value_type = std::remove_const_t<Entry>;
  using difference_type = std::ptrdiff_t;
  using pointer = std::conditional_t<kConst, const Entry*, Entry*>;
  using reference = std::conditional_t<kConst, const Entry&, Entry&>;

  NodePosition() = default;
  NodePosition(const KeyOrderedNodes<Entry>* list, value_detail::NodeLink* link) noexcept : list_(list), link_(link) {}
  template <bool kOther>
    requires(kConst && !kOther)
  NodePosition(const NodePosition<Entry, kOther>& other) noexcept : list_(other.list_), link_(other.link_) {}

  reference operator*() const noexcept { return static_cast<value_detail::EntryNode<Entry>*>(link_)->entry; }
  pointer operator->() const noexcept { return &**this; }
  NodePosition& operator++() noexcept {
    list_->Ordered();
    link_ = link_->next;
    return *this;
  }
  NodePosition& operator--() noexcept {
    list_->Ordered();
    link_ = link_->prev;
    return *this;
  }
  NodePosition operator++(int) noexcept {
    NodePosition before = *this;
    ++*this;
    return before;
  }
  NodePosition operator--(int) noexcept {
    NodePosition before = *this;
    --*this;
    return before;
  }
  friend bool operator==(const NodePosition& a, const NodePosition& b) noexcept { return a.link_ == b.link_; }

 private:
  template <class, bool>
  friend class NodePosition;
  friend class KeyOrderedNodes<Entry>;
  const KeyOrderedNodes<Entry>* list_ = nullptr;
  value_detail::NodeLink* link_ = nullptr;
};

// Entries with distinct Value keys in key order (ValueKeyLess), whose
// removals are counted. They live in nodes from the list's own pool and never
// move while they are in it, so a position or an entry's address stays valid
// until that entry is erased. The nodes form a list: an entry whose key comes
// after every other is appended in its place, any other joins an unordered
// tail that is put in order only when a position moves or the first entry is
// asked for, so that filling a list never walks it. Keys are found by a hash
// index once the list holds kIndexedFrom entries, by a walk before.
template <class Entry>
class KeyOrderedNodes : public PositionTracked {
 protected:
  using Link = value_detail::NodeLink;
  using Node = value_detail::EntryNode<Entry>;

 public:
  using key_type = Value;
  using value_type = std::remove_const_t<Entry>;
  using size_type = size_t;
  using iterator = NodePosition<Entry, false>;
  using const_iterator = NodePosition<Entry, true>;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  // Smaller lists are found by a walk over their entries.
  static constexpr size_t kIndexedFrom = 8;

  KeyOrderedNodes() noexcept { end_.next = end_.prev = &end_; }
  KeyOrderedNodes(const KeyOrderedNodes& other) : KeyOrderedNodes() {
    try {
      CopyEntries(other);
    } catch (...) {
      DropNodes();
      throw;
    }
  }
  KeyOrderedNodes& operator=(const KeyOrderedNodes& other) {
    if (this != &other) {
      DropNodes();
      NoteRemoval();
      CopyEntries(other);
    }
    return *this;
  }
  ~KeyOrderedNodes() { DropNodes(); }

  iterator begin() { return {this, Ordered().end_.next}; }
  const_iterator begin() const { return {this, Ordered().end_.next}; }
  iterator end() noexcept { return {this, &end_}; }
  const_iterator end() const noexcept { return {this, const_cast<Link*>(&end_)}; }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  // The reverse end is the first entry.
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  size_type size() const noexcept { return nodes_.Live(); }
  bool empty() const noexcept { return size() == 0; }

  iterator find(const Value& key) { return At(FindNode(key)); }
  const_iterator find(const Value& key) const { return const_cast<KeyOrderedNodes*>(this)->find(key); }
  iterator find(std::string_view key) { return At(FindNode(key)); }
  const_iterator find(std::string_view key) const { return const_cast<KeyOrderedNodes*>(this)->find(key); }
  bool contains(const Value& key) const { return FindNode(key) != nullptr; }
  size_type count(const Value& key) const { return contains(key) ? 1 : 0; }

  // Removes the entry at `position`; the position after it.
  iterator erase(const_iterator position) {
    Link* next = position.link_->next;
    Node* node = static_cast<Node*>(position.link_);
    if (index_.active()) index_.Erase(ValueKeyHash(KeyOf(node)), node, HashOfNode);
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
  }
  void swap(KeyOrderedNodes& other) noexcept {
    NoteRemoval();
    other.NoteRemoval();
    nodes_.swap(other.nodes_);
    std::swap(end_, other.end_);
    Relink(other);
    other.Relink(*this);
    std::swap(unordered_, other.unordered_);
    index_.swap(other.index_);
  }

 protected:
  // The entry of `key`, made from `arguments` when there is none.
  template <class... Arguments>
  std::pair<iterator, bool> Emplace(const Value& key, Arguments&&... arguments) {
    if (!index_.active()) {
      if (Node* found = WalkFor(key)) return {At(found), false};
      Node* node = NewNode(std::forward<Arguments>(arguments)...);
      if (size() >= kIndexedFrom) BuildIndex();
      return {At(node), true};
    }
    const uint64_t hash = ValueKeyHash(key);
    const size_t slot = index_.Locate(hash, [&](const void* at) { return ValueKeySame(KeyAt(at), key); });
    if (const void* found = index_.AddressAt(slot)) return {At(found), false};
    Node* node = NewNode(std::forward<Arguments>(arguments)...);
    try {
      index_.InsertAt(slot, hash, node, HashOfNode);
    } catch (...) {
      DeleteNode(node);
      throw;
    }
    return {At(node), true};
  }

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
      if (same(KeyOf(at))) return static_cast<Node*>(at);
    }
    return nullptr;
  }

  // The position `steps` links after the first in list order, else end().
  iterator InListOrder(size_t steps) noexcept {
    Link* at = end_.next;
    for (size_t step = 0; step < steps && at != &end_; ++step) at = at->next;
    return {this, at};
  }
  // How many links after the first in list order `position` is; `most`
  // when it is further than that.
  size_t StepsTo(const_iterator position, size_t most) const noexcept {
    size_t steps = 0;
    for (const Link* at = end_.next; steps < most && at != position.link_ && at != &end_; at = at->next) ++steps;
    return steps;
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
  }

 private:
  template <class, bool>
  friend class NodePosition;

  // Puts the unordered tail in its places; the list then holds every entry
  // in key order. Positions and entries stay where they are.
  KeyOrderedNodes& Ordered() const {
    if (unordered_) const_cast<KeyOrderedNodes*>(this)->PlaceUnordered();
    return *const_cast<KeyOrderedNodes*>(this);
  }
  void PlaceUnordered() noexcept;

  iterator At(const void* node) noexcept {
    return {this, node ? static_cast<Link*>(const_cast<Node*>(static_cast<const Node*>(node))) : &end_};
  }
  static const Value& KeyOf(const Link* link) noexcept {
    return value_detail::EntryKey(static_cast<const Node*>(link)->entry);
  }
  static const Value& KeyAt(const void* node) noexcept {
    return value_detail::EntryKey(static_cast<const Node*>(node)->entry);
  }
  static uint64_t HashOfNode(const void* node) noexcept { return ValueKeyHash(KeyAt(node)); }

  Node* WalkFor(const Value& key) const {
    for (Link* at = end_.next; at != &end_; at = at->next) {
      if (ValueKeySame(KeyOf(at), key)) return static_cast<Node*>(at);
    }
    return nullptr;
  }

  static constexpr size_t kNodeSize = sizeof(Node);

  // A node for a key the list does not hold, linked last: in its place when
  // its key comes after the last, else at the unordered tail.
  template <class... Arguments>
  Node* NewNode(Arguments&&... arguments) {
    void* block = nodes_.Allocate<kNodeSize>();
    Node* node;
    try {
      node = new (block) Node(std::forward<Arguments>(arguments)...);
    } catch (...) {
      nodes_.Free<kNodeSize>(block);
      throw;
    }
    Link* last = end_.prev;
    if (!unordered_ && last != &end_ && !ValueKeyLess(KeyOf(last), KeyOf(node))) unordered_ = node;
    node->prev = last;
    node->next = &end_;
    last->next = node;
    end_.prev = node;
    return node;
  }
  // Unlinks and frees a node (the index is the caller's).
  void DeleteNode(Node* node) noexcept {
    if (node == unordered_) unordered_ = node->next == &end_ ? nullptr : static_cast<Node*>(node->next);
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->~Node();
    nodes_.Free<kNodeSize>(node);
  }
  // Appends copies of `other`'s entries, in order.
  void CopyEntries(const KeyOrderedNodes& other) {
    for (const Entry& entry : other) NewNode(entry);
    if (size() >= kIndexedFrom) BuildIndex();
  }
  // After the end links moved between lists: the first and last entries
  // point at this list's end again.
  void Relink(const KeyOrderedNodes& from) noexcept {
    if (end_.next == &from.end_) {
      end_.next = end_.prev = &end_;
    } else {
      end_.next->prev = &end_;
      end_.prev->next = &end_;
    }
  }
  // An index that cannot be built leaves the list found by walking.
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
  // The first entry of the unordered tail, or null when the list is in order.
  Node* unordered_ = nullptr;
  HashIndex index_;
};

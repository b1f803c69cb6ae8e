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
#include "interpreter/ordered_links.h"
#include "interpreter/position_tracked.h"
#include "interpreter/value_keys.h"

template <class Entry>
class KeyOrderedNodes;

namespace value_detail {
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

// A position among a KeyOrderedNodes' entries in key order. Moving an
// iterator first puts entries inserted out of order in their places; a
// const_iterator moves only through a container in order (InOrder()).
template <class Entry, bool kConst>
class NodePosition {
    using List = std::conditional_t<kConst, const KeyOrderedNodes<Entry>, KeyOrderedNodes<Entry>>;

public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = std::remove_const_t<Entry>;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<kConst, const Entry*, Entry*>;
    using reference = std::conditional_t<kConst, const Entry&, Entry&>;

    NodePosition() = default;
    NodePosition(List* list, value_detail::NodeLink* link) noexcept : list_(list), link_(link) {}
    template <bool kOther>
    requires(kConst && !kOther) NodePosition(const NodePosition<Entry, kOther>& other)
    noexcept : list_(other.list_), link_(other.link_) {}

    reference operator*() const noexcept { return static_cast<value_detail::EntryNode<Entry>*>(link_)->entry; }
    pointer operator->() const noexcept { return &**this; }
    NodePosition& operator++() noexcept {
        if constexpr (!kConst) list_->Order();
        link_ = value_detail::OrderedLinks::Next(link_);
        return *this;
    }
    NodePosition& operator--() noexcept {
        if constexpr (!kConst) list_->Order();
        link_ = list_->links_.Previous(link_);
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
    List* list_ = nullptr;
    value_detail::NodeLink* link_ = nullptr;
};

// Entries with distinct Value keys in key order (ValueKeyLess), whose
// removals are counted. They live in nodes from the list's own pool and never
// move while they are in it, so a position or an entry's address stays valid
// until that entry is erased. The nodes form a balanced tree in key order and
// a tail of the nodes inserted since the tree last took them: a new key joins
// the tail, and the tail joins the tree only when a position moves or the
// first entry is asked for (Order), so that filling a list never walks it.
// Every step costs O(log n) at most, amortised: the tail is sorted once and
// each of its nodes placed once. Keys are found by a hash index once the
// list holds kIndexedFrom entries, by a walk before.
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

    KeyOrderedNodes() noexcept = default;
    KeyOrderedNodes(const KeyOrderedNodes& other) : PositionTracked(other) {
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

    // Puts the entries inserted out of order in their places.
    void Order() noexcept {
        if (links_.HasTail()) links_.template PlaceTail<Node>(size());
    }
    // True when every entry is in its place, so that const positions move.
    bool InOrder() const noexcept { return !links_.HasTail(); }

    iterator begin() noexcept {
        Order();
        return {this, links_.First()};
    }
    iterator end() noexcept { return {this, links_.End()}; }
    const_iterator end() const noexcept { return {this, const_cast<Link*>(links_.End())}; }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    // The reverse end is the first entry.
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    size_type size() const noexcept { return nodes_.Live(); }
    bool empty() const noexcept { return size() == 0; }

    iterator find(const Value& key) { return At(FindNode(key)); }
    iterator find(std::string_view key) { return At(FindNode(key)); }
    bool contains(const Value& key) const { return FindNode(key) != nullptr; }
    size_type count(const Value& key) const { return contains(key) ? 1 : 0; }

    // Removes the entry at `position`; the position after it.
    iterator erase(const_iterator position) noexcept {
        Order();
        Link* next = value_detail::OrderedLinks::Next(position.link_);
        Remove(static_cast<Node*>(position.link_));
        return {this, next};
    }
    iterator erase(iterator position) noexcept { return erase(const_iterator(position)); }
    size_type erase(const Value& key) {
        Node* found = const_cast<Node*>(FindNode(key));
        if (!found) return 0;
        Remove(found);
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
        links_.swap(other.links_);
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
            Remove(node);
            throw;
        }
        return {At(node), true};
    }

    [[gnu::always_inline]] const Node* FindNode(const Value& key) const {
        if (index_.active()) {
            return static_cast<const Node*>(
                index_.Find(ValueKeyHash(key), [&](const void* at) { return ValueKeySame(KeyAt(at), key); }));
        }
        return WalkFor(key);
    }
    const Node* FindNode(std::string_view key) const {
        const auto same = [&](const Value& stored) { return stored.type == ValueType::String && stored.text() == key; };
        if (index_.active()) {
            return static_cast<const Node*>(
                index_.Find(TextKeyHash(key), [&](const void* at) { return same(KeyAt(at)); }));
        }
        for (const Link* at = links_.ListFirst(); at != links_.End(); at = links_.ListNext(at)) {
            if (same(KeyOf(at))) return static_cast<const Node*>(at);
        }
        return nullptr;
    }

    // Visits every entry, in list order, changing nothing.
    template <class Visit>
    void ForEachInList(Visit&& visit) const {
        for (const Link* at = links_.ListFirst(); at != links_.End(); at = links_.ListNext(at)) {
            visit(static_cast<const Node*>(at)->entry);
        }
    }

    // The position `steps` entries after the first in list order (the tree's
    // in key order, then the tail's as inserted), else end().
    iterator InListOrder(size_t steps) noexcept {
        Link* at = links_.ListFirst();
        for (size_t step = 0; step < steps && at != links_.End(); ++step) at = links_.ListNext(at);
        return {this, at};
    }
    // How many entries after the first in list order `position` is; `most`
    // when it is further than that.
    size_t StepsTo(const_iterator position, size_t most) const noexcept {
        size_t steps = 0;
        for (const Link* at = links_.ListFirst(); steps < most && at != position.link_ && at != links_.End();
             at = links_.ListNext(at)) {
            ++steps;
        }
        return steps;
    }

    // Frees every node and the index, leaving an empty list.
    void DropNodes() noexcept {
        index_.Clear();
        links_.DropAll([this](Link* at) {
            Node* node = static_cast<Node*>(at);
            node->~Node();
            nodes_.Free<kNodeSize>(node);
        });
    }

private:
    template <class, bool>
    friend class NodePosition;

    iterator At(const void* node) noexcept {
        return {this, node ? static_cast<Link*>(const_cast<Node*>(static_cast<const Node*>(node))) : links_.End()};
    }
    static const Value& KeyOf(const Link* link) noexcept {
        return value_detail::EntryKey(static_cast<const Node*>(link)->entry);
    }
    static const Value& KeyAt(const void* node) noexcept {
        return value_detail::EntryKey(static_cast<const Node*>(node)->entry);
    }
    static uint64_t HashOfNode(const void* node) noexcept { return ValueKeyHash(KeyAt(node)); }

    Node* WalkFor(const Value& key) const {
        for (Link* at = links_.ListFirst(); at != links_.End(); at = links_.ListNext(at)) {
            if (ValueKeySame(KeyOf(at), key)) return static_cast<Node*>(at);
        }
        return nullptr;
    }

    static constexpr size_t kNodeSize = sizeof(Node);
    static_assert(alignof(Node) >= 8, "the links keep marks in their low three bits");

    // A node for a key the list does not hold, joining the tail.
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
        const Link* bound = links_.OrderBound();
        links_.Append(node, bound ? ValueKeyLess(KeyOf(bound), KeyOf(node)) : !links_.HasTail());
        return node;
    }
    // Unlinks and frees a node, taking it out of the index.
    void Remove(Node* node) noexcept {
        if (index_.active()) index_.Erase(ValueKeyHash(KeyOf(node)), node, HashOfNode);
        NoteRemoval();
        links_.template Unlink<Node>(node);
        node->~Node();
        nodes_.Free<kNodeSize>(node);
    }
    // Appends copies of `other`'s entries, leaving `other` as it is.
    void CopyEntries(const KeyOrderedNodes& other) {
        for (const Link* at = other.links_.ListFirst(); at != other.links_.End(); at = other.links_.ListNext(at)) {
            NewNode(static_cast<const Node*>(at)->entry);
        }
        if (size() >= kIndexedFrom) BuildIndex();
    }
    // An index that cannot be built leaves the list found by walking.
    void BuildIndex() {
        try {
            for (Link* at = links_.ListFirst(); at != links_.End(); at = links_.ListNext(at)) {
                index_.Insert(HashOfNode(at), static_cast<Node*>(at), HashOfNode);
            }
        } catch (...) {
            index_.Clear();
            throw;
        }
    }

    NodePool nodes_;
    value_detail::OrderedLinks links_;
    HashIndex index_;
};

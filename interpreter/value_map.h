#pragma once
// The map behind DICT and CLASS values: pairs in key order, a hash index
// beside them, and the shape an instance shows while it has no pairs.

#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>

#include "interpreter/key_ordered_nodes.h"
#include "interpreter/instance_shape.h"

// A map from Value to Value in key order (ValueKeyLess) whose removals are
// counted: its pairs are the entries of a KeyOrderedNodes, so a position or
// an entry's address stays valid until that pair is erased.
//
// A class instance's map may hold no pairs but show an InstanceShape: its
// entries are then the shape's, each field's value in the map's own slot
// of the fields the storage keeps beside it (ShowShape). Sizes, FindShown
// and the instance forms (Shape, Field, Become) see them as they are;
// every other way in (positions, find, try_emplace, erase) first makes them
// pairs of the map's own, so callers see one ordinary map.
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
    // A copy holds pairs: those of `other`, or the entries it shows.
    ValueMap(const ValueMap& other) : Nodes(other) {
        if (other.shape_) AddShown(*other.shape_, other.fields_);
    }
    ValueMap& operator=(const ValueMap& other) {
        if (this != &other) {
            if (shape_) DropShape();
            Nodes::operator=(other);
            if (other.shape_) AddShown(*other.shape_, other.fields_);
        }
        return *this;
    }
    ~ValueMap() {
        if (shape_) DropShape();
    }

    // Positions make the shape's entries pairs of the map's own first.
    iterator begin() { return Own().Nodes::begin(); }
    reverse_iterator rbegin() { return Own().Nodes::rbegin(); }
    // The reverse end is the first pair.
    reverse_iterator rend() { return reverse_iterator(begin()); }
    size_type size() const noexcept { return shape_ ? shape_->Entries().size() : Nodes::size(); }
    bool empty() const noexcept { return size() == 0; }
    using Nodes::InOrder;
    using Nodes::Order;

    // ---- An instance's shape.
    // The shape shown, or null when the map holds pairs instead.
    const InstanceShape* Shape() const noexcept { return shape_; }
    // The value of a field of the shape shown, by its slot or by its offset
    // from the first (slot times the size of a Value), which caches keep.
    Value& Field(int32_t slot) noexcept { return fields_[slot]; }
    Value& FieldAt(size_t offset) noexcept {
        return *reinterpret_cast<Value*>(reinterpret_cast<char*>(fields_) + offset);
    }
    // Makes an empty map without pairs show `shape`, its fields' values in
    // `fields`: room for `room` values, all UNDEFINED, that outlive the map.
    void ShowShape(const InstanceShape& shape, Value* fields, uint32_t room) noexcept;
    // Shows `next`, a shape one field or method from the one shown; false,
    // with nothing done, when the fields have no room for its own.
    [[nodiscard]] bool Become(const InstanceShape& next) noexcept {
        if (next.Fields() > fieldRoom_) return false;
        shape_ = &next;
        return true;
    }
    // Turns the shape's entries into pairs of the map's own.
    void MakeOwn() { Own(); }
    // The room for field values beside the map (0 without).
    uint32_t FieldRoom() const noexcept { return fieldRoom_; }

    // The value of a key, the map's own or shown: for reading only, and
    // making nothing the map's own.
    const Value* FindShown(std::string_view key) const {
        if (shape_) return ShownValue(shape_->Find(key));
        const Node* found = FindNode(key);
        return found ? &found->entry.second : nullptr;
    }
    [[gnu::always_inline]] const Value* FindShown(const Value& key) const {
        if (shape_) return ShownValue(shape_->Find(key));
        const Node* found = FindNode(key);
        return found ? &found->entry.second : nullptr;
    }
    // Visits every entry's key and value, the map's own or shown, in no
    // particular order, making nothing the map's own.
    template <class Visit>
    void ForEachShown(Visit&& visit) const {
        if (shape_) {
            for (const InstanceShape::Entry& entry : shape_->Entries()) visit(entry.key, *ShownValue(&entry));
            return;
        }
        ForEachInList([&](const value_type& pair) { visit(pair.first, pair.second); });
    }
    // The pairs alone, none while a shape is shown: positions that make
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
        const bool same =
            stored.type == ValueType::String && (&stored.text() == &key.text() || stored.text() == key.text());
        return same ? at : end();
    }
    iterator find(const Value& key) { return Own().FindOwn(key); }
    iterator find(std::string_view key) { return Own().FindOwn(key); }
    bool contains(const Value& key) const { return FindShown(key) != nullptr; }
    size_type count(const Value& key) const { return contains(key) ? 1 : 0; }
    Value& at(const Value& key) {
        auto found = find(key);
        if (found == end()) throw std::out_of_range("ValueMap::at: no such key");
        return found->second;
    }
    const Value& at(const Value& key) const {
        const Value* found = FindShown(key);
        if (!found) throw std::out_of_range("ValueMap::at: no such key");
        return *found;
    }

    // The pair of `key`, made with a value from `arguments` when there is none.
    template <class Key, class... Arguments>
    std::pair<iterator, bool> try_emplace(Key&& key, Arguments&&... arguments) {
        Own();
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
        if (shape_) DropShape();
        Nodes::clear();
    }
    // The pairs of two maps change places; the fields beside each stay.
    void swap(ValueMap& other) {
        Own();
        other.Own();
        Nodes::swap(other);
    }

private:
    // Makes the shape's entries pairs of the map's own.
    ValueMap& Own() {
        if (shape_) OwnShape();
        return *this;
    }
    void OwnShape();
    // Adds pairs holding copies of the entries `shape` shows with `fields`.
    void AddShown(const InstanceShape& shape, const Value* fields);
    // Stops showing the shape: its fields' values are released.
    void DropShape() noexcept;
    const Value* ShownValue(const InstanceShape::Entry* entry) const noexcept {
        if (!entry) return nullptr;
        return entry->field >= 0 ? &fields_[entry->field] : &entry->method;
    }

    const InstanceShape* shape_ = nullptr;
    Value* fields_ = nullptr;
    uint32_t fieldRoom_ = 0;
};

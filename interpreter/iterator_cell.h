#pragma once
// Positions in a dict's pairs or a set, kept by iterator handles.

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "interpreter/value.h"
#include "interpreter/value_set.h"

// One position in a dict's pairs or in a ValueSet, owned by the HANDLE values
// that MakeIteratorHandle made (and their copies). Every copy of such a
// handle shares the one cell, so moving it moves every copy. The cell holds
// no reference on its container and never dereferences it on its own:
//
//   make:    MakeIteratorHandle(result, MakePositionCell(dict->pairs, it), "iterator");
//   find:    IteratorCell* cell = FindIteratorCell(argument);   // null: not an iterator
//   read:    if (auto it = ResolvePosition(*cell, dict->pairs)) { ... *it ... }
//            (nullopt: the cell belongs to another or a freed container, or
//            its pair was removed or the container cleared: it is stale and
//            must give NULL / do nothing)
//   move:    MovePosition(*cell, dict->pairs, next);
//
// The container passed to these calls must itself be live (the receiving
// dict, or a set the caller has checked); only the cell's own record of its
// container may be stale. `end()` is a position like any other and stays
// valid through removals. The cell keeps a copy of its key, so a container
// used as a key stays alive while an iterator stands on it.
enum class IteratorKind : int32_t { Dict = 0, Set = 1 };

struct IteratorCell {
    IteratorKind kind = IteratorKind::Dict;
    // Identity of the container, compared only, never dereferenced (it may be
    // gone): its address and its serial number.
    const void* container = nullptr;
    uint64_t containerSerial = 0;
    bool atEnd = true;
    // The key (set element) at the position when not at the end, to find the
    // position again after removals elsewhere in the container.
    Value key;
    // The container's iterator, trusted while the container's removal stamp is
    // still `removalsSeen`.
    uint64_t removalsSeen = 0;
    ValueMap::iterator dictPosition{};
    ValueSet::iterator setPosition{};

private:
    friend struct StorageLifetime;
    int32_t references = 0;  // guarded by DataLock
};

// Makes `value` a HANDLE owning a new IteratorCell at `position`, with the
// marker attribute ("iterator", "reverse_iterator" or "iterator_set") set to
// "1". Any other marker throws std::invalid_argument.
void MakeIteratorHandle(Value& value, IteratorCell position, std::string_view marker);

// The IteratorCell that `value` owns, or null when it is not an iterator
// handle (no marker, or a handle that is no live cell).
IteratorCell* FindIteratorCell(const Value& value);

// ---- Iterator positions --------------------------------------------------
// Container is ValueMap (a dict's `pairs`) or ValueSet.

template <class Container>
void MovePosition(IteratorCell& cell, const Container& container, typename Container::iterator position) {
    cell.kind = std::is_same_v<Container, ValueMap> ? IteratorKind::Dict : IteratorKind::Set;
    cell.container = &container;
    cell.containerSerial = container.Serial();
    cell.removalsSeen = container.Removals();
    cell.atEnd = position == container.end();
    if (cell.atEnd) {
        ValueReset(cell.key);
    } else if constexpr (std::is_same_v<Container, ValueMap>) {
        cell.key = position->first;
    } else {
        cell.key = *position;
    }
    if constexpr (std::is_same_v<Container, ValueMap>) {
        cell.dictPosition = position;
    } else {
        cell.setPosition = position;
    }
}

template <class Container>
IteratorCell MakePositionCell(const Container& container, typename Container::iterator position) {
    IteratorCell cell;
    MovePosition(cell, container, position);
    return cell;
}

// The position `cell` designates in `container` (possibly end()), or nullopt
// when the cell is stale or belongs to another container.
template <class Container>
std::optional<typename Container::iterator> ResolvePosition(IteratorCell& cell, Container& container) {
    constexpr bool isMap = std::is_same_v<Container, ValueMap>;
    if (cell.kind != (isMap ? IteratorKind::Dict : IteratorKind::Set) || cell.container != &container ||
        cell.containerSerial != container.Serial()) {
        return std::nullopt;
    }
    if (cell.atEnd) return container.end();
    if (cell.removalsSeen != container.Removals()) {
        auto found = container.find(cell.key);
        if (found == container.end()) return std::nullopt;
        cell.removalsSeen = container.Removals();
        if constexpr (isMap) {
            cell.dictPosition = found;
        } else {
            cell.setPosition = found;
        }
    }
    if constexpr (isMap) {
        return cell.dictPosition;
    } else {
        return cell.setPosition;
    }
}

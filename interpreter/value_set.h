#pragma once
// Ordered sets of values.

#include <utility>

#include "interpreter/key_ordered_nodes.h"
#include "interpreter/value.h"

// Values in key order whose removals are counted, so that its positions are
// kept as a ValueMap's are.
class ValueSet : public KeyOrderedNodes<const Value> {
public:
    using KeyOrderedNodes::ForEachInList;
    std::pair<iterator, bool> insert(const Value& key) { return Emplace(key, key); }
    std::pair<iterator, bool> insert(Value&& key) { return Emplace(key, std::move(key)); }
};

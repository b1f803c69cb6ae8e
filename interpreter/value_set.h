#pragma once
// Ordered sets of values.

#include <set>

#include "interpreter/removal_counted.h"
#include "interpreter/value.h"

// A std::set<Value> in key order whose removals are counted, so that its
// positions are kept as a ValueMap's are.
class ValueSet : public RemovalCounted<std::set<Value, ValueKeyOrder>> {
  using Set = std::set<Value, ValueKeyOrder>;

 public:
  using Set::contains;
  using Set::count;
  using Set::emplace;
  using Set::emplace_hint;
  using Set::find;
  using Set::insert;
};

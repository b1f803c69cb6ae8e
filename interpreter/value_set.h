#pragma once
// Ordered sets of values.

#include <set>

#include "interpreter/removal_counted.h"
#include "interpreter/value.h"

// A std::set<Value> in key order whose removals are counted; the same rules
// as ValueMap, without a hash index.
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

// The set_ family: ordered sets of values in native memory behind HANDLEs,
// with cursor-style iterators and the three set algebra operations.
//
// A set handle carries the address of a ValueSet entered in the table of
// live native objects; every call checks it there first, so a freed set or a
// handle of another kind gives NULL. Iterators are counted IteratorCells
// ("iterator_set") that hold no reference on their set: ResolvePosition tells
// whether a cell still designates an element of the set it is used with.

#include <algorithm>
#include <iterator>
#include <memory>
#include <string_view>

#include "interpreter/iterator_cell.h"
#include "interpreter/make_value.h"
#include "interpreter/native_handles.h"
#include "interpreter/value.h"
#include "interpreter/value_set.h"
#include "native/native_functions.h"

namespace {

constexpr std::string_view IteratorMarker = "iterator_set";

void FreeSet(void* set) { delete static_cast<ValueSet*>(set); }

// The live set behind a HANDLE argument, or null. The owner keeps the set
// alive while the caller uses it, even if another thread frees it meanwhile.
struct LiveSet {
    std::shared_ptr<void> owner;
    ValueSet& operator*() const { return *static_cast<ValueSet*>(owner.get()); }
    ValueSet* operator->() const { return static_cast<ValueSet*>(owner.get()); }
    explicit operator bool() const { return owner != nullptr; }
};

LiveSet FindSet(const Value& handle) { return {FindNativeHandle(handle, NativeHandleKind::Set)}; }

Value NewSetHandle(std::unique_ptr<ValueSet> set) {
    return MakeNativeHandle(set.release(), NativeHandleKind::Set, FreeSet);
}

// What the set keeps of a value, and what it hands back: the value without
// the index path that led to it (containers stay shared).
Value Detached(const Value& value) {
    Value copy = value;
    copy.signal = FlowSignal::None;
    copy.ClearIndexPath();
    return copy;
}

// The element position a set iterator stands on in `set`, or nullopt when
// the argument is no live iterator of this set.
std::optional<ValueSet::iterator> PositionIn(const Value& iterator, ValueSet& set) {
    IteratorCell* cell = FindIteratorCell(iterator);
    if (!cell) return std::nullopt;
    return ResolvePosition(*cell, set);
}

void Create(std::vector<Value>& arguments, Value& result) {
    auto set = std::make_unique<ValueSet>();
    for (size_t index = 1; index < arguments.size(); ++index) set->insert(Detached(arguments[index]));
    result = NewSetHandle(std::move(set));
}

void Insert(ValueSet& set, const Value& value, Value& result) {
    if (set.insert(Detached(value)).second) result = MakeIntValue(1);
}

void Erase(ValueSet& set, const Value& target, Value& result) {
    const bool isIterator = target.type == ValueType::Handle && FindAttribute(target.attributes(), IteratorMarker) >= 0;
    if (!isIterator) {
        if (set.erase(target) != 0) result = MakeIntValue(1);
        return;
    }
    IteratorCell* cell = FindIteratorCell(target);
    if (!cell) return;
    const auto position = ResolvePosition(*cell, set);
    if (!position || *position == set.end()) return;
    MovePosition(*cell, set, set.erase(*position));
    result = Detached(target);
}

void Begin(ValueSet& set, Value& result) {
    if (!set.empty()) MakeIteratorHandle(result, MakePositionCell(set, set.begin()), IteratorMarker);
}

// Moves to the next element; at the last element the iterator stays put and
// the answer is NULL, so a loop ends after visiting every element once.
void Next(ValueSet& set, const Value& iterator, Value& result) {
    IteratorCell* cell = FindIteratorCell(iterator);
    if (!cell) return;
    const auto position = ResolvePosition(*cell, set);
    if (!position || *position == set.end()) return;
    const auto next = std::next(*position);
    if (next == set.end()) return;
    MovePosition(*cell, set, next);
    result = Detached(iterator);
}

void Get(ValueSet& set, const Value& iterator, Value& result) {
    const auto position = PositionIn(iterator, set);
    if (position && *position != set.end()) result = Detached(**position);
}

void Find(ValueSet& set, const Value& value, Value& result) {
    const auto found = set.find(value);
    if (found != set.end()) result = Detached(*found);
}

enum class SetFunction {
    Create, Free, Size, Clear, Insert, Erase, Begin, Next, Get, Find, Union, Intersection, Difference
};

// A new set from one walk over both sets in order; of two equal elements
// the one from `a` is kept. The elements join the new set in order, each a
// copy sharing its payload.
Value Combine(ValueSet& a, ValueSet& b, SetFunction operation) {
    auto combined = std::make_unique<ValueSet>();
    const bool keepA = operation != SetFunction::Intersection;
    const bool keepB = operation == SetFunction::Union;
    const bool keepBoth = operation != SetFunction::Difference;
    auto first = a.begin();
    auto second = b.begin();
    while (first != a.end() && second != b.end()) {
        if (ValueKeyLess(*first, *second)) {
            if (keepA) combined->insert(*first);
            ++first;
        } else if (ValueKeyLess(*second, *first)) {
            if (keepB) combined->insert(*second);
            ++second;
        } else {
            if (keepBoth) combined->insert(*first);
            ++first;
            ++second;
        }
    }
    for (; keepA && first != a.end(); ++first) combined->insert(*first);
    for (; keepB && second != b.end(); ++second) combined->insert(*second);
    return NewSetHandle(std::move(combined));
}

struct SetRow {
    std::string_view name;
    int count;  // script arguments; -1 for any number
    SetFunction function;
};

constexpr SetRow SetNames[] = {
    {"set_create", -1, SetFunction::Create},
    {"set_free", 1, SetFunction::Free},
    {"set_size", 1, SetFunction::Size},
    {"set_clear", 1, SetFunction::Clear},
    {"set_insert", 2, SetFunction::Insert},
    {"set_erase", 2, SetFunction::Erase},
    {"set_begin", 1, SetFunction::Begin},
    {"set_next", 2, SetFunction::Next},
    {"set_get", 2, SetFunction::Get},
    {"set_find", 2, SetFunction::Find},
    {"set_union", 2, SetFunction::Union},
    {"set_intersection", 2, SetFunction::Intersection},
    {"set_difference", 2, SetFunction::Difference},
};

}  // namespace

bool CallSetFunction(std::vector<Value>& arguments, Value& result) {
    const std::string_view name = arguments[0].text();
    const auto row = std::find_if(std::begin(SetNames), std::end(SetNames),
                                  [&](const SetRow& candidate) { return candidate.name == name; });
    if (row == std::end(SetNames)) return false;
    if (row->function == SetFunction::Create) {
        Create(arguments, result);
        return true;
    }
    if (arguments.size() - 1 != static_cast<size_t>(row->count)) return false;

    // Every other function takes a set first; the algebra takes two.
    if (arguments[1].type != ValueType::Handle) return false;
    if (row->function == SetFunction::Free) {
        ReleaseNativeHandle(arguments[1], NativeHandleKind::Set);
        return true;
    }
    const LiveSet set = FindSet(arguments[1]);
    if (!set) return false;

    switch (row->function) {
        case SetFunction::Size: result = MakeIntValue(static_cast<int64_t>(set->size())); break;
        case SetFunction::Clear: set->clear(); break;
        case SetFunction::Insert: Insert(*set, arguments[2], result); break;
        case SetFunction::Erase: Erase(*set, arguments[2], result); break;
        case SetFunction::Begin: Begin(*set, result); break;
        case SetFunction::Next: Next(*set, arguments[2], result); break;
        case SetFunction::Get: Get(*set, arguments[2], result); break;
        case SetFunction::Find: Find(*set, arguments[2], result); break;
        case SetFunction::Union:
        case SetFunction::Intersection:
        case SetFunction::Difference: {
            if (arguments[2].type != ValueType::Handle) return false;
            const LiveSet other = FindSet(arguments[2]);
            if (!other) return false;
            result = Combine(*set, *other, row->function);
            break;
        }
        case SetFunction::Create:
        case SetFunction::Free: break;  // handled above
    }
    return true;
}

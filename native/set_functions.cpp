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
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interpreter/iterator_cell.h"
#include "interpreter/make_value.h"
#include "interpreter/native_handles.h"
#include "interpreter/value.h"
#include "interpreter/value_set.h"
#include "native/native_functions.h"

namespace {

constexpr std::string_view IteratorMarker = "iterator_set";

void FreeSet(void* set) { delete static_cast<ValueSet*>(set); }

// The live set behind a HANDLE argument, or null. Sets are used and freed
// only under the interpreter lock, which every set function holds
// throughout: the set stays alive for the call without taking its owner.
ValueSet* FindSet(const Value& handle) {
    return static_cast<ValueSet*>(FindLockedNativeObject(handle, NativeHandleKind::Set));
}

Value NewSetHandle(std::unique_ptr<ValueSet> set) {
    return MakeNativeHandle(set.release(), NativeHandleKind::Set, FreeSet);
}

// What the set keeps of a value, and what it hands back: the value without
// the index path that led to it (containers stay shared). The calls' own
// arguments are detached in place and moved in, the set's elements copied.
Value& Detach(Value& value) {
    value.signal = FlowSignal::None;
    value.ClearIndexPath();
    return value;
}
Value Detached(Value value) { return std::move(Detach(value)); }

// The element position a set iterator stands on in `set`, or nullopt when
// the argument is no live iterator of this set.
std::optional<ValueSet::iterator> PositionIn(const Value& iterator, ValueSet& set) {
    IteratorCell* cell = FindIteratorCell(iterator);
    if (!cell) return std::nullopt;
    return ResolvePosition(*cell, set);
}

void Create(std::vector<Value>& arguments, Value& result) {
    auto set = std::make_unique<ValueSet>();
    for (size_t index = 1; index < arguments.size(); ++index) set->insert(std::move(Detach(arguments[index])));
    result = NewSetHandle(std::move(set));
}

void Insert(ValueSet& set, Value& value, Value& result) {
    if (set.insert(std::move(Detach(value))).second) result.SetInteger(1);
}

void Erase(ValueSet& set, Value& target, Value& result) {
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
    result = std::move(Detach(target));
}

void Begin(ValueSet& set, Value& result) {
    if (!set.empty()) MakeIteratorHandle(result, MakePositionCell(set, set.begin()), IteratorMarker);
}

// Moves to the next element; at the last element the iterator stays put and
// the answer is NULL, so a loop ends after visiting every element once.
void Next(ValueSet& set, Value& iterator, Value& result) {
    IteratorCell* cell = FindIteratorCell(iterator);
    if (!cell) return;
    const auto position = ResolvePosition(*cell, set);
    if (!position || *position == set.end()) return;
    const auto next = std::next(*position);
    if (next == set.end()) return;
    MovePosition(*cell, set, next);
    result = std::move(Detach(iterator));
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
    Create,
    Free,
    Size,
    Clear,
    Insert,
    Erase,
    Begin,
    Next,
    Get,
    Find,
    Union,
    Intersection,
    Difference
};

// A new set of the chosen elements, each a copy sharing its payload: of
// two equal elements the one from `a` is kept. The sets are walked as
// they lie and looked up by key, so neither is put in order for it; a
// union starts as a copy of `a`, made without looking its elements up.
Value Combine(ValueSet& a, ValueSet& b, SetFunction operation) {
    if (operation == SetFunction::Union) {
        auto combined = std::make_unique<ValueSet>(a);
        b.ForEachInList([&](const Value& element) { combined->insert(element); });
        return NewSetHandle(std::move(combined));
    }
    auto combined = std::make_unique<ValueSet>();
    const bool intersection = operation == SetFunction::Intersection;
    a.ForEachInList([&](const Value& element) {
        if (b.contains(element) == intersection) combined->insert(element);
    });
    return NewSetHandle(std::move(combined));
}

// Runs the function on the call's arguments (its name first), their count
// checked by the resolver.
template <SetFunction kFunction>
bool Run(std::vector<Value>& arguments, Value& result, const std::string&) {
    if (kFunction == SetFunction::Create) {
        Create(arguments, result);
        return true;
    }
    // Every other function takes a set first; the algebra takes two.
    if (arguments[1].type != ValueType::Handle) return false;
    if (kFunction == SetFunction::Free) {
        ReleaseNativeHandle(arguments[1], NativeHandleKind::Set);
        return true;
    }
    ValueSet* const set = FindSet(arguments[1]);
    if (!set) return false;

    switch (kFunction) {
        case SetFunction::Size:
            result = MakeIntValue(static_cast<int64_t>(set->size()));
            break;
        case SetFunction::Clear:
            set->clear();
            break;
        case SetFunction::Insert:
            Insert(*set, arguments[2], result);
            break;
        case SetFunction::Erase:
            Erase(*set, arguments[2], result);
            break;
        case SetFunction::Begin:
            Begin(*set, result);
            break;
        case SetFunction::Next:
            Next(*set, arguments[2], result);
            break;
        case SetFunction::Get:
            Get(*set, arguments[2], result);
            break;
        case SetFunction::Find:
            Find(*set, arguments[2], result);
            break;
        case SetFunction::Union:
        case SetFunction::Intersection:
        case SetFunction::Difference: {
            if (arguments[2].type != ValueType::Handle) return false;
            ValueSet* const other = FindSet(arguments[2]);
            if (!other) return false;
            result = Combine(*set, *other, kFunction);
            break;
        }
        case SetFunction::Create:
        case SetFunction::Free:
            break;  // handled above
    }
    return true;
}

struct SetRow {
    std::string_view name;
    int count;  // script arguments; -1 for any number
    NativeEntry entry;
};

constexpr SetRow SetNames[] = {
    {"set_create", -1, Run<SetFunction::Create>},
    {"set_free", 1, Run<SetFunction::Free>},
    {"set_size", 1, Run<SetFunction::Size>},
    {"set_clear", 1, Run<SetFunction::Clear>},
    {"set_insert", 2, Run<SetFunction::Insert>},
    {"set_erase", 2, Run<SetFunction::Erase>},
    {"set_begin", 1, Run<SetFunction::Begin>},
    {"set_next", 2, Run<SetFunction::Next>},
    {"set_get", 2, Run<SetFunction::Get>},
    {"set_find", 2, Run<SetFunction::Find>},
    {"set_union", 2, Run<SetFunction::Union>},
    {"set_intersection", 2, Run<SetFunction::Intersection>},
    {"set_difference", 2, Run<SetFunction::Difference>},
};

}  // namespace

NativeEntry ResolveSetFunction(std::string_view name, size_t scriptArguments) {
    const auto row = std::find_if(std::begin(SetNames), std::end(SetNames),
                                  [&](const SetRow& candidate) { return candidate.name == name; });
    if (row == std::end(SetNames)) return nullptr;
    return row->count < 0 || scriptArguments == static_cast<size_t>(row->count) ? row->entry : nullptr;
}

/*
 * Serves the methods of DICT receivers. CallMethod looks the name up, then CallCode checks the
 * argument count for each code before it looks at the receiver, so a count error is reported even
 * for a receiver without dict storage. After that it works on the receiver's ValueMap. Dict
 * iterators are HANDLE values holding an IteratorCell: ResolvePosition turns a cell into a
 * position in the pairs, or into nothing when the cell does not belong to them, and MovePosition
 * stores a new position. A reverse iterator stores the position just after the pair it designates,
 * so rbegin stores end().
 */
#include <iterator>

#include "interpreter/iterator_cell.h"
#include "interpreter/lib.h"
#include "interpreter/lib_support.h"
#include "interpreter/make_value.h"

using lib_support::SetInt;

namespace {

// begin tags its handle "iterator" and rbegin tags its handle "reverse_iterator"; only the second
// tag makes a walk run backward.
bool IsReverse(const Value& iterator) { return FindAttribute(iterator.attributes(), "reverse_iterator") >= 0; }

// The pair an iterator designates: a forward iterator its own position, a
// reverse one the pair before its stored position. Null for the end, for a
// reverse iterator past the first pair, and for a stale iterator or one of
// another dict.
const ValueMap::value_type* DesignatedPair(IteratorCell& cell, bool reverse, ValueMap& pairs) {
    // An empty position means the cell names no place in these pairs, so it designates nothing.
    auto position = ResolvePosition(cell, pairs);
    if (!position) return nullptr;
    if (reverse) {
        // A reverse iterator stored at the first pair has already passed it. Otherwise it
        // designates the pair before its position: rbegin stores end(), so it designates the last
        // pair.
        if (*position == pairs.begin()) return nullptr;
        return &*std::prev(*position);
    }
    if (*position == pairs.end()) return nullptr;
    return &**position;
}

void SetPair(Value& result, const ValueMap::value_type& pair) {
    // The old result is dropped first, and then result becomes a new two-element ARRAY holding the
    // key followed by the value.
    ValueReset(result);
    MakeArray(result, 0);
    std::vector<Value>& elements = result.array()->elements;
    elements.reserve(2);
    elements.push_back(pair.first);
    elements.push_back(pair.second);
}

// Removes what the iterator designates and moves it on: a forward iterator
// to the pair that followed, a reverse one keeps its stored position and so
// designates the pair before the removed one. A stale iterator removes nothing.
void EraseThrough(IteratorCell& cell, bool reverse, ValueMap& pairs) {
    auto position = ResolvePosition(cell, pairs);
    if (!position) return;
    if (reverse) {
        if (*position == pairs.begin()) return;
        // Erasing another node leaves the stored map position valid, so the reverse iterator keeps
        // that position and now designates what came before the removed pair.
        pairs.erase(std::prev(*position));
        MovePosition(cell, pairs, *position);
        return;
    }
    if (*position == pairs.end()) return;
    // map erase answers the position after the removed pair, so a forward iterator lands on the
    // pair that followed, or on end() after the last pair.
    MovePosition(cell, pairs, pairs.erase(*position));
}

// A forward iterator moves toward the end, a reverse one toward the first
// pair; neither moves past its last position.
void Advance(IteratorCell& cell, bool reverse, ValueMap& pairs) {
    auto position = ResolvePosition(cell, pairs);
    if (!position) return;
    if (reverse) {
        // With keys 1 and 2, rbegin stores end() and designates 2. One next stores 2's position
        // and designates 1. Another next stores begin(), where the iterator designates nothing and
        // rend answers 1.
        if (*position != pairs.begin()) MovePosition(cell, pairs, std::prev(*position));
    } else if (*position != pairs.end()) {
        MovePosition(cell, pairs, std::next(*position));
    }
}

// end/rend: 1 at the position that ends the walk. A handle that designates
// no position of this dict (not an iterator, stale, another dict's) also
// answers 1, so that a walk with it ends instead of running forever.
int64_t AtWalkEnd(const Value& iterator, bool reverseEnd, ValueMap& pairs) {
    IteratorCell* cell = FindIteratorCell(iterator);
    if (!cell) return 1;
    auto position = ResolvePosition(*cell, pairs);
    if (!position) return 1;
    // end compares with pairs.end() and rend with pairs.begin(), the two positions where each
    // direction's walk stops moving.
    return *position == (reverseEnd ? pairs.begin() : pairs.end()) ? 1 : 0;
}

const MethodTable& DictMethods() {
    // Built on first use, thread-safely; kept for the process.
    static const auto* table = new MethodTable{
        {"find", MethodFind},       {"size", MethodSize},     {"begin", MethodBegin}, {"end", MethodEnd},
        {"rbegin", MethodRbegin},   {"rend", MethodRend},     {"next", MethodNext},   {"get", MethodGet},
        {"erase", MethodErase},     {"insert", MethodInsert}, {"clear", MethodClear}, {"_getptr", MethodGetptr},
        {"_restore", MethodRestore}};
    return *table;
}

}  // namespace

Lib_Dict::Lib_Dict() : Lib(DictMethods()) {}

bool Lib_Dict::CallMethod(const std::string& name, const Value& receiver, const std::vector<Value>& arguments,
                          Value& result) {
    lastError.clear();
    MethodCode code;
    if (!LookUpMethod(name, code)) return false;
    return CallCode(code, receiver, arguments, result);
}

bool Lib_Dict::CallCode(MethodCode code, const Value& receiver, const std::vector<Value>& arguments, Value& result) {
    lastError.clear();
    const size_t count = arguments.size();
    // end, rend and next need exactly one HANDLE argument; any other shape, for example an
    // integer, is reported as an arguments number error.
    const bool oneHandle = count == 1 && arguments[0].type == ValueType::Handle;

    // This switch only checks counts. An unknown code answers false with an empty lastError.
    switch (code) {
        case MethodFind:
            if (count != 1) return CountError("find");
            break;
        case MethodInsert:
            if (count != 2) return CountError("insert");
            break;
        case MethodErase:
            if (count != 1) return CountError("erase");
            break;
        case MethodSize:
            if (!NoArguments(arguments)) return CountError("size");
            break;
        case MethodClear:
            if (!NoArguments(arguments)) return CountError("clear");
            break;
        case MethodBegin:
            if (!NoArguments(arguments)) return CountError("begin");
            break;
        case MethodRbegin:
            if (!NoArguments(arguments)) return CountError("rbegin");
            break;
        case MethodEnd:
            if (!oneHandle) return CountError("end");
            break;
        case MethodRend:
            if (!oneHandle) return CountError("rend");
            break;
        case MethodNext:
            if (!oneHandle) return CountError("next");
            break;
        case MethodGet:
            if (count != 1) return CountError("get");
            break;
        case MethodGetptr:
            if (!NoArguments(arguments)) return CountError("getptr");
            break;
        case MethodRestore:
            if (count != 1) return CountError("restore");
            break;
        default:
            return false;
    }

    DictStorage* dict = receiver.dict();
    // A receiver without dict storage answers true and leaves result as the preset NULL.
    if (!dict) return true;
    ValueMap& pairs = dict->pairs;

    switch (code) {
        case MethodFind: {
            auto found = pairs.find(arguments[0]);
            if (found != pairs.end()) result = found->second;
            return true;
        }
        case MethodInsert: {
            // The lookup comes first, so Stored copies are made only for a new key. An existing
            // key keeps its value and the call answers 0.
            const bool inserted = pairs.find(arguments[0]) == pairs.end();
            if (inserted) pairs.try_emplace(lib_support::Stored(arguments[0]), lib_support::Stored(arguments[1]));
            SetInt(result, inserted ? 1 : 0);
            return true;
        }
        case MethodErase: {
            const Value& target = arguments[0];
            // An iterator argument erases through its position and hands back the same iterator,
            // now moved. Any other value is taken as a key, and the answer is the number of pairs
            // removed, 0 or 1.
            if (IteratorCell* cell = FindIteratorCell(target)) {
                EraseThrough(*cell, IsReverse(target), pairs);
                result = target;
                return true;
            }
            SetInt(result, static_cast<int64_t>(pairs.erase(target)));
            return true;
        }
        case MethodSize:
            SetInt(result, static_cast<int64_t>(pairs.size()));
            return true;
        case MethodClear:
            pairs.clear();
            return true;
        case MethodBegin:
            ValueReset(result);
            // For an empty dict the first position is end(), so end(it) answers 1 at once.
            MakeIteratorHandle(result, MakePositionCell(pairs, pairs.begin()), "iterator");
            return true;
        case MethodRbegin:
            ValueReset(result);
            MakeIteratorHandle(result, MakePositionCell(pairs, pairs.end()), "reverse_iterator");
            return true;
        case MethodEnd:
            SetInt(result, AtWalkEnd(arguments[0], false, pairs));
            return true;
        case MethodRend:
            SetInt(result, AtWalkEnd(arguments[0], true, pairs));
            return true;
        case MethodNext: {
            const Value& iterator = arguments[0];
            // next moves the cell in place and returns the same handle. Any other handle leaves
            // result NULL.
            if (IteratorCell* cell = FindIteratorCell(iterator)) {
                Advance(*cell, IsReverse(iterator), pairs);
                result = iterator;
            }
            return true;
        }
        case MethodGet: {
            const Value& target = arguments[0];
            if (IteratorCell* cell = FindIteratorCell(target)) {
                // On an iterator, get gives the [key, value] pair it designates, or NULL at either
                // end or when the cell is stale. On any other value, get looks the value up as a
                // key, like find, but answers the whole pair.
                if (const ValueMap::value_type* pair = DesignatedPair(*cell, IsReverse(target), pairs)) {
                    SetPair(result, *pair);
                }
                return true;
            }
            auto found = pairs.find(target);
            if (found != pairs.end()) SetPair(result, *found);
            return true;
        }
        case MethodGetptr:
            // The storage handle made here is the argument that _restore takes to rebuild a DICT
            // through RestoreDict.
            lib_support::SetStorageHandle(result, dict);
            return true;
        case MethodRestore:
            lib_support::RestoreDict(arguments[0], result, ValueType::Dict);
            return true;
        default:
            return false;
    }
}

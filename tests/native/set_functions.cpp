/*
 * Tests the set_ native functions, which keep ordered sets of distinct script values behind HANDLE
 * values. set_create makes a set from its arguments. set_begin, set_next and set_get walk it with
 * an iterator handle that carries an "iterator_set" attribute. set_insert, set_find and set_erase
 * work by value, and set_erase also works by iterator. set_union, set_intersection and
 * set_difference build new sets, and set_free releases one. Walk and Show turn sets and elements
 * into typed strings so the order and the types can be compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/iterator_cell.h"
#include "interpreter/make_value.h"
#include "interpreter/storage_registry.h"
#include "interpreter/value.h"
#include "native/native_dispatch.h"

namespace {

// Calls a set_ function the way _fun does: the result preset to NULL.
template <class... Arguments>
Value Set(const char* name, const Arguments&... arguments) {
    // The name comes first and the arguments follow as copies, which is the list layout
    // DispatchNativeFunction expects.
    std::vector<Value> list{MakeStringValue(name), arguments...};
    Value result = MakeNullValue();
    DispatchNativeFunction(list, result, "");
    return result;
}

// Gives only whether some native function took the call, and drops the result.
template <class... Arguments>
bool Ran(const char* name, const Arguments&... arguments) {
    std::vector<Value> list{MakeStringValue(name), arguments...};
    Value result = MakeNullValue();
    return DispatchNativeFunction(list, result, "");
}

Value Int(int64_t number) { return MakeIntValue(number); }
Value Str(const char* text) { return MakeStringValue(text); }

// "i:1", "f:1.5", "s:a", "null" and so on, to compare elements with their types.
std::string Show(const Value& value) {
    switch (value.type) {
        case ValueType::Int:
            return "i:" + std::to_string(value.integer());
        case ValueType::Float:
            // std::to_string prints a double with six decimals, so 0.5 reads "f:0.500000".
            return "f:" + std::to_string(value.real());
        case ValueType::String:
            return "s:" + value.text();
        case ValueType::Null:
            return "null";
        case ValueType::Undefined:
            return "undefined";
        default:
            return std::string(ValueTypeName(value.type));
    }
}

// The elements in the order a script loop over set_begin/set_get/set_next
// visits them.
std::vector<std::string> Walk(const Value& set) {
    std::vector<std::string> seen;
    // The loop advances the same iterator until set_next answers NULL. The cap of 100 ends the
    // walk even if NULL never comes.
    for (Value it = Set("set_begin", set); it.type != ValueType::Null && seen.size() < 100;
         it = Set("set_next", set, it)) {
        seen.push_back(Show(Set("set_get", set, it)));
    }
    return seen;
}

using Texts = std::vector<std::string>;

TEST(SetFunctions, CreateKeepsDistinctElementsInKeyOrder) {
    // The repeated 1 is kept once, so 3,1,2,1 gives three elements walked as 1, 2, 3.
    const Value numbers = Set("set_create", Int(3), Int(1), Int(2), Int(1));
    ASSERT_EQ(numbers.type, ValueType::Handle);
    EXPECT_EQ(Show(Set("set_size", numbers)), "i:3");
    EXPECT_EQ(Walk(numbers), (Texts{"i:1", "i:2", "i:3"}));

    // Type tag first: STRING before INT before FLOAT; INT 1 and FLOAT 1.0 differ.
    const Value mixed = Set("set_create", MakeFloatValue(1.0), Int(1), Str("b"), MakeFloatValue(0.5), Str("a"));
    EXPECT_EQ(Show(Set("set_size", mixed)), "i:5");
    // The walk shows the tag order STRING, INT, FLOAT, with values ordered within each tag.
    EXPECT_EQ(Walk(mixed), (Texts{"s:a", "s:b", "i:1", "f:0.500000", "f:1.000000"}));

    const Value empty = Set("set_create");
    EXPECT_EQ(Show(Set("set_size", empty)), "i:0");
    // An empty set has no first element, so set_begin answers NULL instead of an iterator.
    EXPECT_EQ(Show(Set("set_begin", empty)), "null");
    for (const Value& set : {numbers, mixed, empty}) Set("set_free", set);
}

TEST(SetFunctions, InsertFindAndEraseByValue) {
    const Value set = Set("set_create", Int(1));
    // Insert answers i:1 for a new element and NULL for one already there. FLOAT 5 is new beside
    // INT 5, so the size becomes 3.
    EXPECT_EQ(Show(Set("set_insert", set, Int(5))), "i:1");
    EXPECT_EQ(Show(Set("set_insert", set, Int(5))), "null");
    EXPECT_EQ(Show(Set("set_insert", set, MakeFloatValue(5))), "i:1");
    EXPECT_EQ(Show(Set("set_size", set)), "i:3");

    EXPECT_EQ(Show(Set("set_find", set, Int(5))), "i:5");
    // Find answers the stored element itself, with its type, or NULL.
    EXPECT_EQ(Show(Set("set_find", set, MakeFloatValue(5))), "f:5.000000");
    EXPECT_EQ(Show(Set("set_find", set, Int(7))), "null");

    // Erase by value answers i:1 when something was removed and NULL when nothing was found.
    EXPECT_EQ(Show(Set("set_erase", set, Int(5))), "i:1");
    EXPECT_EQ(Show(Set("set_erase", set, Int(5))), "null");
    EXPECT_EQ(Walk(set), (Texts{"i:1", "f:5.000000"}));

    Set("set_clear", set);
    EXPECT_EQ(Show(Set("set_size", set)), "i:0");
    // A cleared set stays usable until it is freed.
    EXPECT_EQ(Show(Set("set_insert", set, Int(5))), "i:1");
    Set("set_free", set);
}

TEST(SetFunctions, IteratorStopsAtTheLastElement) {
    const Value set = Set("set_create", Int(1), Int(2));
    const Value it = Set("set_begin", set);
    ASSERT_EQ(it.type, ValueType::Handle);
    // A non-negative index means the iterator carries the "iterator_set" attribute.
    EXPECT_GE(FindAttribute(it.attributes(), "iterator_set"), 0);

    const Value moved = Set("set_next", set, it);
    EXPECT_EQ(moved.handle(), it.handle());  // the same iterator, moved
    EXPECT_EQ(Show(Set("set_get", set, it)), "i:2");
    // At the last element set_next answers NULL but leaves the iterator where it was, so set_get
    // still gives 2.
    EXPECT_EQ(Show(Set("set_next", set, it)), "null");
    EXPECT_EQ(Show(Set("set_get", set, it)), "i:2");
    Set("set_free", set);
}

TEST(SetFunctions, EraseThroughTheIteratorMovesItOn) {
    const Value set = Set("set_create", Int(1), Int(2), Int(3));
    const Value it = Set("set_begin", set);
    // Erasing through an iterator answers that same iterator, which now stands on the next
    // element.
    const Value answer = Set("set_erase", set, it);
    EXPECT_EQ(answer.handle(), it.handle());
    EXPECT_EQ(Show(Set("set_get", set, it)), "i:2");
    EXPECT_EQ(Show(Set("set_size", set)), "i:2");

    // At the last element the erase leaves the iterator at the end, where
    // nothing more is erased.
    Set("set_next", set, it);
    // Erasing the last element leaves the iterator at the end. There, set_get and set_erase both
    // answer NULL.
    EXPECT_EQ(Set("set_erase", set, it).handle(), it.handle());
    EXPECT_EQ(Show(Set("set_get", set, it)), "null");
    EXPECT_EQ(Show(Set("set_erase", set, it)), "null");
    EXPECT_EQ(Walk(set), (Texts{"i:2"}));
    Set("set_free", set);
}

TEST(SetFunctions, IteratorsSurviveInsertsButNotTheRemovalOfTheirElement) {
    const Value set = Set("set_create", Int(10), Int(20), Int(30));
    const Value it = Set("set_begin", set);
    // The iterator stands on 20. Inserting 15 and 25 and erasing 10 do not move it, and its next
    // element is the newly inserted 25.
    Set("set_next", set, it);
    Set("set_insert", set, Int(15));
    Set("set_insert", set, Int(25));
    Set("set_erase", set, Int(10));
    EXPECT_EQ(Show(Set("set_get", set, it)), "i:20");
    Set("set_next", set, it);
    EXPECT_EQ(Show(Set("set_get", set, it)), "i:25");

    // Once the element under the iterator is erased, the iterator answers NULL to get, next and
    // erase. The other three elements (15, 20, 30) stay.
    Set("set_erase", set, Int(25));
    EXPECT_EQ(Show(Set("set_get", set, it)), "null");
    EXPECT_EQ(Show(Set("set_next", set, it)), "null");
    EXPECT_EQ(Show(Set("set_erase", set, it)), "null");
    EXPECT_EQ(Show(Set("set_size", set)), "i:3");

    const Value again = Set("set_begin", set);
    Set("set_clear", set);
    // Clearing the set also leaves an older iterator answering NULL.
    EXPECT_EQ(Show(Set("set_get", set, again)), "null");
    Set("set_free", set);
}

TEST(SetFunctions, IteratorsOfOtherContainersAreRefused) {
    const Value first = Set("set_create", Int(1), Int(2));
    const Value second = Set("set_create", Int(1), Int(2));
    const Value foreign = Set("set_begin", second);
    // An iterator of another set is refused even though both sets hold the same values, and it
    // leaves the first set unchanged.
    EXPECT_EQ(Show(Set("set_get", first, foreign)), "null");
    EXPECT_EQ(Show(Set("set_next", first, foreign)), "null");
    EXPECT_EQ(Show(Set("set_erase", first, foreign)), "null");
    EXPECT_EQ(Show(Set("set_size", first)), "i:2");

    // A dict iterator is no set iterator, and as a value it is no element.
    Value dict = MakeDictValue();
    dict.dict()->pairs.emplace(Int(1), Int(1));
    Value dictIterator;
    // The "iterator" tag marks this as a dict iterator, so it lacks the set iterator's attribute.
    MakeIteratorHandle(dictIterator, MakePositionCell(dict.dict()->pairs, dict.dict()->pairs.begin()), "iterator");
    EXPECT_EQ(Show(Set("set_get", first, dictIterator)), "null");
    EXPECT_EQ(Show(Set("set_next", first, dictIterator)), "null");
    EXPECT_EQ(Show(Set("set_erase", first, dictIterator)), "null");
    EXPECT_EQ(Show(Set("set_size", first)), "i:2");

    Set("set_free", first);
    Set("set_free", second);
    // The iterator of a freed set stays harmless, also against a new set.
    const Value third = Set("set_create", Int(1), Int(2));
    // An iterator whose set was freed still answers NULL, even against a set created after it.
    EXPECT_EQ(Show(Set("set_get", third, foreign)), "null");
    Set("set_free", third);
}

TEST(SetFunctions, AlgebraMakesNewSets) {
    const Value a = Set("set_create", Int(1), Int(2));
    const Value b = Set("set_create", Int(2), Int(3));
    // Each operation answers a new handle, and neither input is changed.
    const Value both = Set("set_union", a, b);
    const Value common = Set("set_intersection", a, b);
    const Value only = Set("set_difference", a, b);
    EXPECT_EQ(Walk(both), (Texts{"i:1", "i:2", "i:3"}));
    EXPECT_EQ(Walk(common), (Texts{"i:2"}));
    EXPECT_EQ(Walk(only), (Texts{"i:1"}));
    EXPECT_EQ(Walk(Set("set_difference", b, a)), (Texts{"i:3"}));
    EXPECT_EQ(Walk(Set("set_union", a, a)), (Texts{"i:1", "i:2"}));
    EXPECT_EQ(Walk(a), (Texts{"i:1", "i:2"}));
    EXPECT_EQ(Walk(b), (Texts{"i:2", "i:3"}));
    for (const Value& set : {both, common, only}) {
        EXPECT_NE(set.handle(), a.handle());
        EXPECT_NE(set.handle(), b.handle());
    }
    Set("set_free", a);
    EXPECT_EQ(Walk(both), (Texts{"i:1", "i:2", "i:3"}));
    // Once a is freed, any operation that takes it answers NULL.
    EXPECT_EQ(Show(Set("set_union", both, a)), "null");
    for (const Value& set : {b, both, common, only}) Set("set_free", set);
}

TEST(SetFunctions, ContainerElementsAreSharedAndReleased) {
    Value array = MakeArrayValue(0);
    array.array()->elements.push_back(Int(1));
    const ArrayStorage* storage = array.array();
    // Registering the storage lets ArrayRegistry report whether it has been released.
    MakeStorageHandle(storage);  // so that the registry follows it
    Value twin = MakeArrayValue(0);
    twin.array()->elements.push_back(Int(1));

    // The same array passed twice counts once. twin has equal contents but is its own storage, so
    // the set holds two elements.
    const Value set = Set("set_create", array, twin, array);
    EXPECT_EQ(Show(Set("set_size", set)), "i:2");  // equal contents, two elements
    Value found = Set("set_find", set, array);
    // Find hands back the array storage the set holds, not a copy of it.
    EXPECT_EQ(found.array(), storage);

    // The local reference is dropped and a write goes through found. The storage stays alive
    // because the set still holds it, and set_free releases it.
    array = Value();
    found.array()->elements.push_back(Int(2));
    EXPECT_TRUE(ArrayRegistry().Contains(storage));
    ValueReset(found);
    Set("set_free", set);
    EXPECT_FALSE(ArrayRegistry().Contains(storage));
}

TEST(SetFunctions, IteratorCellsAreCounted) {
    const Value set = Set("set_create", Int(1), Int(2));
    const void* cell = nullptr;
    {
        // The iterator's cell is shared by its copies. Moving copy also moves it, and the cell
        // leaves HandleRegistry once the last copy is destroyed at the end of the block.
        Value it = Set("set_begin", set);
        cell = it.handle();
        Value copy = it;
        Set("set_next", set, copy);
        EXPECT_EQ(Show(Set("set_get", set, it)), "i:2");  // copies share one position
        EXPECT_TRUE(HandleRegistry().Contains(cell));
    }
    EXPECT_FALSE(HandleRegistry().Contains(cell));
    Set("set_free", set);
}

TEST(SetFunctions, BadCallsAnswerNull) {
    const Value set = Set("set_create", Int(1));
    int local = 0;
    const Value freed = Set("set_create", Int(1));
    // Used first, so that the lookup has it to remember.
    EXPECT_EQ(Show(Set("set_size", freed)), "i:1");
    Set("set_free", freed);
    // This copy is taken after the free, so it names a set that no longer exists.
    const Value copyOfFreed = freed;

    struct Case {
        const char* what;
        std::vector<Value> arguments;
    };
    // Each case is a wrong call that must answer NULL. Covered are wrong argument counts, wrong
    // types, pointers that name no set, freed sets given directly or as a copy, and an iterator
    // that is not a handle.
    const std::vector<Case> cases = {
        {"unknown member", {Str("set_nothing"), set}},
        {"one argument short", {Str("set_insert"), set}},
        {"one argument too many", {Str("set_size"), set, Int(1)}},
        {"set as an INT", {Str("set_size"), Int(1)}},
        {"set as a STRING", {Str("set_insert"), Str("x"), Int(1)}},
        {"unknown pointer", {Str("set_size"), MakePointerValue(&local)}},
        {"GUI id", {Str("set_size"), MakePointerValue(int64_t{1001})}},
        {"null pointer", {Str("set_begin"), MakePointerValue(nullptr)}},
        {"freed set", {Str("set_size"), freed}},
        {"copy of a freed set", {Str("set_insert"), copyOfFreed, Int(2)}},
        {"second set not a HANDLE", {Str("set_union"), set, Int(1)}},
        {"second set freed", {Str("set_intersection"), set, freed}},
        {"iterator as a STRING", {Str("set_next"), set, Str("it")}},
    };
    for (const Case& item : cases) {
        std::vector<Value> arguments = item.arguments;
        Value result = MakeNullValue();
        DispatchNativeFunction(arguments, result, "");
        EXPECT_EQ(Show(result), "null") << item.what;
    }
    // Unknown names and wrong counts are calls that no function took.
    EXPECT_FALSE(Ran("set_nothing", set));
    EXPECT_FALSE(Ran("set_get", set));
    EXPECT_EQ(Show(Set("set_size", set)), "i:1");
    EXPECT_TRUE(Ran("set_free", set));
    EXPECT_TRUE(Ran("set_free", set));  // a second free finds nothing to do
}

}  // namespace

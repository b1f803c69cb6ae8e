/*
 * Checks the lifetime rules of Value: arrays, dicts and iterator cells are reference-counted
 * storage tracked by ArrayRegistry, DictRegistry and HandleRegistry, and LiveStorage reads those
 * registries' sizes to count what a test leaves alive. Copies share storage, text, attributes and
 * index paths until one is written, and storage can be taken back from a raw address only while
 * its registry still lists it. Iterator handles own their cells only when they carry a marker
 * attribute, and positions kept in cells are checked against inserts, erasures, copies and freed
 * containers. Further cases cover attribute merging, self-held cycles, very deep nesting and
 * concurrent copying.
 */
#include "interpreter/iterator_cell.h"
#include "interpreter/make_value.h"
#include "interpreter/storage_registry.h"
#include "interpreter/value.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "interpreter/host_hooks.h"
#include "interpreter/value_attributes.h"
#include "interpreter/value_set.h"

namespace {

// An UNDEFINED value carrying `attributes`, as a variable read's model does.
Value Carrying(AttributeList attributes) {
    Value model;
    model.MutableAttributes() = std::move(attributes);
    return model;
}

// Counts of live storage relative to the start of a test.
class LiveStorage {
public:
    // Each registry size is taken at construction and subtracted by the accessors, so a count is
    // how many storages made since then are still alive.
    LiveStorage() : arrays_(ArrayRegistry().Size()), dicts_(DictRegistry().Size()), cells_(HandleRegistry().Size()) {}
    long Arrays() const { return static_cast<long>(ArrayRegistry().Size() - arrays_); }
    long Dicts() const { return static_cast<long>(DictRegistry().Size() - dicts_); }
    long Cells() const { return static_cast<long>(HandleRegistry().Size() - cells_); }

private:
    size_t arrays_, dicts_, cells_;
};

// The marker names the attribute that makes the handle own its cell; the cell starts at the dict's
// first pair.
Value IteratorOver(DictStorage& dict, std::string_view marker = "iterator") {
    Value iterator;
    MakeIteratorHandle(iterator, MakePositionCell(dict.pairs, dict.pairs.begin()), marker);
    return iterator;
}

TEST(ValueTest, ConstructorsAndTheSharedUndefinedValue) {
    Value plain;
    EXPECT_EQ(plain.type, ValueType::Undefined);
    EXPECT_EQ(plain.signal, FlowSignal::None);
    EXPECT_EQ(plain.array(), nullptr);
    EXPECT_EQ(plain.dict(), nullptr);
    EXPECT_EQ(plain.handle(), nullptr);
    EXPECT_TRUE(plain.indexPath().empty());
    EXPECT_TRUE(plain.attributes().empty());

    // Text keeps its full length, including bytes after an embedded zero.
    Value text(std::string("a\0b", 3));
    EXPECT_EQ(text.type, ValueType::String);
    EXPECT_EQ(text.text(), std::string("a\0b", 3));
    Value number(int64_t{-5});
    EXPECT_EQ(number.type, ValueType::Int);
    EXPECT_EQ(number.GetInteger(), -5);
    // A bool becomes the integer 1.
    EXPECT_EQ(Value(true).integer(), 1);
    EXPECT_EQ(MakeFloatValue(2.5).type, ValueType::Float);
    EXPECT_EQ(MakeNullValue().type, ValueType::Null);

    // The shared UndefinedValue must read exactly like a default-constructed value.
    EXPECT_EQ(UndefinedValue.type, ValueType::Undefined);
    EXPECT_EQ(UndefinedValue.signal, FlowSignal::None);
    EXPECT_TRUE(UndefinedValue.text().empty());
    EXPECT_EQ(UndefinedValue.handle(), nullptr);
    EXPECT_TRUE(UndefinedValue.attributes().empty());
}

TEST(ValueTest, TypeNames) {
    const char* expected[] = {"UNDEFINED", "NULL", "STRING", "INT", "FLOAT", "ARRAY", "DICT", "HANDLE", "CLASS"};
    // Tags 0 to 8 map to names in declaration order; any tag outside that range, above or below,
    // is UNKNOWN.
    for (int tag = 0; tag < 9; ++tag) EXPECT_EQ(ValueTypeName(static_cast<ValueType>(tag)), expected[tag]);
    EXPECT_EQ(ValueTypeName(static_cast<ValueType>(9)), "UNKNOWN");
    EXPECT_EQ(ValueTypeName(static_cast<ValueType>(-1)), "UNKNOWN");
}

TEST(ValueTest, CopiesShareStorageUntilTheLastGoes) {
    LiveStorage live;
    {
        Value a = MakeArrayValue();
        Value b = a;
        ASSERT_EQ(a.GetArray(), b.GetArray());
        // A push through b is seen through a, so the two hold one storage, not copies.
        b.array()->elements.push_back(Value(int64_t{4}));
        EXPECT_EQ(a.array()->elements.size(), 1u);
        EXPECT_EQ(live.Arrays(), 1);

        // Reassigning a drops one reference; b keeps the array alive.
        a = Value(int64_t{0});
        EXPECT_EQ(live.Arrays(), 1) << "b still holds it";
        // A move transfers the reference without changing the count and leaves b UNDEFINED with no
        // storage.
        Value c(std::move(b));
        EXPECT_EQ(b.type, ValueType::Undefined);
        EXPECT_EQ(b.array(), nullptr);
        EXPECT_EQ(live.Arrays(), 1);
        ValueReset(c);
        EXPECT_EQ(live.Arrays(), 0);
    }
    {
        Value d = MakeDictValue();
        d.dict()->pairs[Value("k")] = MakeArrayValue(2);
        Value e;
        e = d;
        EXPECT_EQ(live.Dicts(), 1);
        EXPECT_EQ(live.Arrays(), 1);
        // Chained assignment drops both references; releasing the dict then releases the array
        // stored in it.
        d = e = Value();
        EXPECT_EQ(live.Dicts(), 0);
        EXPECT_EQ(live.Arrays(), 0) << "freeing a dict frees what it holds";
    }
}

TEST(ValueTest, SelfAssignmentAndSwapKeepCounts) {
    LiveStorage live;
    Value a = MakeArrayValue(1);
    Value b = a;
    Value& alias = a;
    // Self copy and self move must neither release nor double-count the storage; afterwards a and
    // b are its two holders, and it lives until both let go.
    a = alias;
    a = std::move(alias);
    a.swap(b);
    EXPECT_EQ(a.array(), b.array());
    b = Value();
    EXPECT_EQ(live.Arrays(), 1);
    a = Value();
    EXPECT_EQ(live.Arrays(), 0);
}

TEST(ValueTest, AssigningAnElementOfStorageOnlyTheTargetKeepsAlive) {
    LiveStorage live;
    Value a = MakeArrayValue();
    a.array()->elements.push_back(Value("inner"));
    a.array()->elements.push_back(MakeArrayValue(3));
    // The source element lives inside storage only a holds, so the assignment must take the new
    // payload before releasing the old storage; afterwards only the inner three-element array is
    // alive.
    a = a.array()->elements[1];
    EXPECT_EQ(a.type, ValueType::Array);
    EXPECT_EQ(a.array()->elements.size(), 3u);
    EXPECT_EQ(live.Arrays(), 1);
    Value d = MakeDictValue();
    d.dict()->pairs[Value(int64_t{1})] = Value("kept");
    // Likewise for moving a value out of the only dict holding it: the text survives and the dict
    // is freed.
    d = std::move(d.dict()->pairs.begin()->second);
    EXPECT_EQ(d.text(), "kept");
    EXPECT_EQ(live.Dicts(), 0);
}

TEST(ValueTest, OnePayloadAtATimeAndResetClearsEverything) {
    // The size is pinned at 16 bytes; the checks below show that setting one payload clears the
    // one before.
    static_assert(sizeof(Value) == 16);
    LiveStorage live;
    Value v = MakeArrayValue(1);
    v.MutableText() = "t";
    EXPECT_EQ(live.Arrays(), 0) << "a new payload releases the old one";
    EXPECT_EQ(v.type, ValueType::String);
    v.SetInteger(9);
    EXPECT_EQ(v.text(), "");
    EXPECT_EQ(v.integer(), 9);
    v.SetReal(1.5);
    // Reading integer on a FLOAT gives 0.
    EXPECT_EQ(v.integer(), 0);
    EXPECT_EQ(v.real(), 1.5);
    MakeArray(v, 2);
    v.signal = FlowSignal::Return;
    v.MutableIndexPath().push_back(Value(int64_t{0}));
    AttributeText(v.MutableAttributes(), "name") = "x";
    // ValueReset clears the signal, index path and attributes as well as the payload and its
    // storage.
    ValueReset(v);
    EXPECT_EQ(v.type, ValueType::Undefined);
    EXPECT_EQ(v.signal, FlowSignal::None);
    EXPECT_EQ(v.array(), nullptr);
    EXPECT_TRUE(v.indexPath().empty());
    EXPECT_TRUE(v.attributes().empty());
    EXPECT_FALSE(v.HasExtras());
    EXPECT_EQ(live.Arrays(), 0);
}

TEST(ValueTest, TextIsSharedUntilACopyChangesIt) {
    Value original("abc");
    Value copy = original;
    // A copy of text refers to the same string object until one side is written.
    EXPECT_EQ(&copy.text(), &original.text());
    copy.MutableText() += "d";
    EXPECT_EQ(original.text(), "abc");
    EXPECT_EQ(copy.text(), "abcd");
    Value alone("xyz");
    const std::string* bytes = &alone.text();
    // Text held by one value only is changed in place, keeping its address.
    alone.MutableText() += "!";
    EXPECT_EQ(&alone.text(), bytes) << "text held alone changes in place";
    // TakeText hands the text out of the value.
    EXPECT_EQ(copy.TakeText(), "abcd");
    EXPECT_EQ(original.TakeText(), "abc");
}

TEST(ValueTest, UncountedHandlesTouchNoRegistry) {
    LiveStorage live;
    int object = 0;
    Value array = MakeArrayValue();
    Value identity = MakePointerValue(array.array());  // what _getptr gives
    AttributeText(identity.MutableAttributes(), "name") = "p";
    // Handles made from a raw address or a number, even one naming live array storage and carrying
    // attributes, are plain addresses: copying and dropping them changes no count and registers no
    // cell.
    for (Value handle : {MakePointerValue(&object), MakePointerValue(int64_t{1001}), identity}) {
        Value copy = handle;
        copy = Value();
        EXPECT_EQ(handle.type, ValueType::Handle);
    }
    // A number becomes the handle's address unchanged.
    EXPECT_EQ(MakePointerValue(int64_t{1001}).handle(), reinterpret_cast<void*>(1001));
    EXPECT_EQ(live.Arrays(), 1);
    EXPECT_EQ(live.Cells(), 0);
    EXPECT_EQ(FindIteratorCell(identity), nullptr);
}

TEST(ValueTest, MakeArrayAdoptsOnlyLiveStorage) {
    LiveStorage live;
    Value fresh;
    // With no address, MakeArray makes new storage of the given size, filled with UNDEFINED.
    MakeArray(fresh, 3, nullptr);
    ASSERT_NE(fresh.array(), nullptr);
    EXPECT_EQ(fresh.array()->elements.size(), 3u);
    EXPECT_EQ(fresh.array()->elements[2].type, ValueType::Undefined);

    Value none;
    // Size -1 gives an ARRAY value with no storage.
    MakeArray(none, -1, nullptr);
    EXPECT_EQ(none.type, ValueType::Array);
    EXPECT_EQ(none.array(), nullptr);

    // MakeStorageHandle names the storage, which registers it so its address can be adopted; the
    // adopting value holds its own reference.
    const void* address = MakeStorageHandle(fresh.array()).handle();
    Value shared;
    MakeArray(shared, 0, address);
    EXPECT_EQ(shared.array(), fresh.array());
    fresh = Value();
    EXPECT_EQ(live.Arrays(), 1) << "the adopted reference keeps it";
    shared = Value();
    EXPECT_EQ(live.Arrays(), 0);

    // Once the last holder is gone, the registry no longer lists the address, and adoption gives
    // an ARRAY without storage whatever size was asked.
    Value stale = MakeNullValue();
    MakeArray(stale, 5, address);
    EXPECT_EQ(stale.type, ValueType::Array);
    EXPECT_EQ(stale.array(), nullptr);

    Value dict = MakeDictValue();
    Value wrongKind;
    MakeArray(wrongKind, 0, dict.dict());
    EXPECT_EQ(wrongKind.array(), nullptr) << "a dict address is no array storage";

    Value replaced = MakeArrayValue(1);
    // Remaking an array in a value that holds one releases the old storage, so only the new one
    // counts.
    MakeArray(replaced, 2);
    EXPECT_EQ(replaced.array()->elements.size(), 2u);
    EXPECT_EQ(live.Arrays(), 1) << "the storage it held before is released";
}

TEST(ValueTest, MakeDictNewSharedOrNone) {
    LiveStorage live;
    Value fresh;
    MakeDict(fresh, nullptr);
    ASSERT_NE(fresh.dict(), nullptr);
    EXPECT_TRUE(fresh.dict()->pairs.empty());
    EXPECT_EQ(fresh.type, ValueType::Dict);

    Value instance;
    // The CLASS tag is set after adopting, and the value still shares fresh's dict storage.
    MakeDict(instance, MakeStorageHandle(fresh.dict()).handle());
    instance.type = ValueType::Class;
    EXPECT_EQ(instance.dict(), fresh.dict());

    const void* address = fresh.dict();
    fresh = instance = Value();
    EXPECT_EQ(live.Dicts(), 0);
    Value stale;
    // address was named above, so it is refused here only because the dict has been freed.
    MakeDict(stale, address);
    EXPECT_EQ(stale.type, ValueType::Dict);
    EXPECT_EQ(stale.dict(), nullptr);
}

TEST(ValueTest, AttributeHelpers) {
    AttributeList list;
    // FindAttribute gives a name's index or -1; AttributeText finds a name or appends it with
    // empty text, and returns a reference to its text.
    EXPECT_EQ(FindAttribute(list, "name"), -1);
    AttributeText(list, "name") = "a";
    std::string& added = AttributeText(list, "global");
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(FindAttribute(list, "global"), 1);
    EXPECT_EQ(FindAttribute(list, "Name"), -1) << "names match byte for byte";
    AttributeText(list, "name") = "b";
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].text, "b");

    Value onto;
    AttributeText(onto.MutableAttributes(), "func_type") = "func";
    AttributeText(onto.MutableAttributes(), "global") = "0";
    // A merge keeps onto's order, overwrites the texts of names both lists have, and appends new
    // names in from's order: global takes 1 at index 1 and name is appended at index 2.
    MergeAttributes(onto, Carrying({{"name", "x"}, {"global", "1"}}));
    ASSERT_EQ(onto.attributes().size(), 3u);
    EXPECT_EQ(onto.attributes()[0].name, "func_type");
    EXPECT_EQ(onto.attributes()[1].name, "global");
    EXPECT_EQ(onto.attributes()[1].text, "1");
    EXPECT_EQ(onto.attributes()[2].name, "name");
    EXPECT_EQ(onto.attributes()[2].text, "x");

    Value empty;
    const Value read = Carrying(list);
    // Merging into a value with no attributes shares read's list instead of copying it.
    MergeAttributes(empty, read);
    EXPECT_TRUE(empty.SharesExtrasWith(read));

    Value readBefore;
    readBefore.MutableAttributes() = AttributeList{{"name", "y"}, {"global", "0"}};
    MergeAttributes(readBefore, Carrying({{"name", "x"}, {"global", "1"}, {"extra", "e"}}));
    ASSERT_EQ(readBefore.attributes().size(), 3u);
    EXPECT_EQ(readBefore.attributes()[0].text, "x");
    EXPECT_EQ(readBefore.attributes()[2].text, "e");

    Value duplicates;
    duplicates.MutableAttributes() = AttributeList{{"name", "y"}};
    // When from repeats a name, its later text wins, leaving one name entry with text 2.
    MergeAttributes(duplicates, Carrying({{"name", "1"}, {"name", "2"}}));
    ASSERT_EQ(duplicates.attributes().size(), 1u);
    EXPECT_EQ(duplicates.attributes()[0].text, "2");
}

// Reading a function value through a variable merges two lasting lists;
// every such read, from any thread, then carries the one list made at the
// first, in the order and with the texts a merge gives.
TEST(ValueTest, MergingTwoLastingListsIsMadeOnce) {
    // LastingAttributes returns a reference to a lasting value holding the list; here one list
    // stands for a function's attributes and two for variable reads.
    const Value& function = LastingAttributes({{"func_type", "func"}, {"func_info", "square[line_3]"}});
    const Value& read = LastingAttributes({{"name", "f"}, {"global", "0"}});
    const Value& otherRead = LastingAttributes({{"name", "g"}, {"func_type", "member"}});
    // merged builds a read result: a fresh INT takes onto's extras, then from's attributes are
    // merged on.
    auto merged = [](const Value& onto, const Value& from) {
        Value value(int64_t{7});
        value.ShareExtras(onto);
        MergeAttributes(value, from);
        return value;
    };
    std::vector<std::thread> threads;
    std::vector<Value> results(8);
    for (size_t index = 0; index < results.size(); ++index) {
        // Eight threads race the first merges, even indices with otherRead and odd ones with read;
        // each result must share the list a later merge of the same pair returns.
        threads.emplace_back([&, index] {
            for (int round = 0; round < 200; ++round) results[index] = merged(function, index % 2 ? read : otherRead);
        });
    }
    for (std::thread& thread : threads) thread.join();
    const Value first = merged(function, read);
    ASSERT_EQ(first.attributes().size(), 4u);
    const char* names[] = {"func_type", "func_info", "name", "global"};
    const char* texts[] = {"func", "square[line_3]", "f", "0"};
    for (size_t index = 0; index < 4; ++index) {
        EXPECT_EQ(first.attributes()[index].name, names[index]);
        EXPECT_EQ(first.attributes()[index].text, texts[index]);
    }
    // FunctionType and OriginName point at the texts of func_type and name in the merged list.
    ASSERT_NE(first.FunctionType(), nullptr);
    EXPECT_EQ(*first.FunctionType(), "func");
    EXPECT_EQ(*first.OriginName(), "f");
    EXPECT_TRUE(merged(function, read).SharesExtrasWith(first)) << "a second read carries the same list";
    EXPECT_TRUE(merged(first, read).SharesExtrasWith(first)) << "reading it again through the variable makes nothing";
    EXPECT_EQ(first.integer(), 7);
    for (size_t index = 0; index < results.size(); ++index) {
        const Value expected = merged(function, index % 2 ? read : otherRead);
        EXPECT_TRUE(results[index].SharesExtrasWith(expected)) << index;
    }
    const Value member = merged(function, otherRead);
    ASSERT_EQ(member.attributes().size(), 3u);
    EXPECT_EQ(*member.FunctionType(), "member") << "an existing name takes the merged text in place";
    EXPECT_EQ(member.attributes()[2].name, "name");
}

TEST(ValueTest, SharedListCopiesOnWrite) {
    AttributeList original{{"name", "a"}};
    AttributeList copy = original;
    // An AttributeList copy shares its items until either side is written; writing the copy
    // detaches it and leaves the original as it was.
    EXPECT_TRUE(copy.SharesItemsWith(original));
    AttributeText(copy, "name") = "b";
    EXPECT_FALSE(copy.SharesItemsWith(original));
    EXPECT_EQ(original[0].text, "a");
    EXPECT_EQ(copy[0].text, "b");

    Value v(int64_t{1});
    v.MutableIndexPath().push_back(Value("i"));
    Value w = v;
    // The index path copies on write in the same way.
    w.MutableIndexPath().push_back(Value(int64_t{2}));
    EXPECT_EQ(v.indexPath().size(), 1u);
    EXPECT_EQ(w.indexPath().size(), 2u);
    EXPECT_EQ(w.indexPath().back().integer(), 2);
}

TEST(ValueTest, IteratorCellsAreCountedAndFreedWithTheLastHandle) {
    LiveStorage live;
    Value dict = MakeDictValue();
    dict.dict()->pairs[Value(int64_t{1})] = Value("one");
    {
        Value it = IteratorOver(*dict.dict());
        EXPECT_EQ(it.type, ValueType::Handle);
        // A handle made with the iterator marker carries that attribute with text 1 and registers
        // one cell.
        EXPECT_EQ(it.attributes()[FindAttribute(it.attributes(), "iterator")].text, "1");
        EXPECT_EQ(live.Cells(), 1);
        IteratorCell* cell = FindIteratorCell(it);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->kind, IteratorKind::Dict);

        Value copy = it;
        // A copy with more attributes merged on still finds the same cell, and keeps it alive
        // alone once it is reset.
        MergeAttributes(copy, Carrying({{"name", "it"}, {"global", "0"}}));
        EXPECT_EQ(FindIteratorCell(copy), cell);
        it = Value();
        EXPECT_EQ(live.Cells(), 1);
        EXPECT_EQ(FindIteratorCell(copy), cell);
    }
    EXPECT_EQ(live.Cells(), 0);
    // The other markers also make an owning handle, freed at the end of each pass.
    for (const char* marker : {"reverse_iterator", "iterator_set"}) {
        Value it = IteratorOver(*dict.dict(), marker);
        EXPECT_EQ(live.Cells(), 1);
    }
    EXPECT_EQ(live.Cells(), 0);
    Value refused;
    // name is refused as a marker: MakeIteratorHandle throws and leaves no cell registered.
    EXPECT_THROW(MakeIteratorHandle(refused, IteratorCell{}, "name"), std::invalid_argument);
    EXPECT_EQ(live.Cells(), 0);
}

// A HANDLE carrying a cell's address without a marker (a storage identity
// taken at an address a cell later reused, say) must neither keep the cell
// alive nor free it; one that gains a marker starts to own a reference.
TEST(ValueTest, OnlyMarkedHandlesOwnCells) {
    LiveStorage live;
    Value dict = MakeDictValue();
    Value it = IteratorOver(*dict.dict());
    {
        // unmarked carries the cell's address without a marker, so neither it nor its copy finds
        // or releases the cell.
        Value unmarked = MakePointerValue(it.handle());
        Value copy = unmarked;
        EXPECT_EQ(FindIteratorCell(copy), nullptr);
    }
    EXPECT_NE(FindIteratorCell(it), nullptr) << "dropping unmarked copies left the cell alone";

    Value adopted = MakePointerValue(it.handle());
    // Merging the attributes of it, marker included, onto adopted makes adopted an owner, so the
    // cell outlives it.
    MergeAttributes(adopted, it);
    it = Value();
    EXPECT_EQ(live.Cells(), 1);
    EXPECT_NE(FindIteratorCell(adopted), nullptr);
    adopted = Value();
    EXPECT_EQ(live.Cells(), 0);
}

TEST(ValueTest, PositionsNoticeRemovalClearAndForeignContainers) {
    Value dict = MakeDictValue();
    ValueMap& pairs = dict.dict()->pairs;
    for (int64_t key = 1; key <= 3; ++key) pairs[Value(key)] = Value(key * 10);
    // The cell keeps the position of key 2 in pairs.
    IteratorCell cell = MakePositionCell(pairs, pairs.find(Value(int64_t{2})));

    auto position = ResolvePosition(cell, pairs);
    ASSERT_TRUE(position);
    EXPECT_EQ((*position)->second.integer(), 20);

    // Inserting and erasing other keys leaves the position resolvable to key 2.
    pairs[Value(int64_t{0})] = Value("inserted");
    pairs.erase(Value(int64_t{3}));
    position = ResolvePosition(cell, pairs);
    ASSERT_TRUE(position) << "removing another pair leaves the position valid";
    EXPECT_EQ((*position)->first.integer(), 2);

    // Moving past the last pair marks the cell atEnd, which resolves to end even after another
    // pair is erased.
    MovePosition(cell, pairs, std::next(*position));
    EXPECT_TRUE(cell.atEnd);
    pairs.erase(pairs.begin());
    position = ResolvePosition(cell, pairs);
    ASSERT_TRUE(position);
    EXPECT_EQ(*position, pairs.end());

    MovePosition(cell, pairs, pairs.find(Value(int64_t{2})));
    // Erasing the kept pair, or clearing the map, makes the cell fail to resolve.
    pairs.erase(Value(int64_t{2}));
    EXPECT_FALSE(ResolvePosition(cell, pairs)) << "its pair is gone";

    MovePosition(cell, pairs, pairs.begin());
    pairs.clear();
    EXPECT_FALSE(ResolvePosition(cell, pairs));

    Value other = MakeDictValue();
    other.dict()->pairs[Value(int64_t{2})] = Value();
    // A cell moved into another dict resolves only against that dict's map: not against pairs, and
    // not against a copy of it.
    MovePosition(cell, other.dict()->pairs, other.dict()->pairs.begin());
    EXPECT_FALSE(ResolvePosition(cell, pairs)) << "a cell of another dict";
    ValueMap copied = other.dict()->pairs;
    EXPECT_FALSE(ResolvePosition(cell, copied)) << "a copy is another container";
    copied.erase(copied.begin());
    // Swapping exchanges contents while the map object stays, so the cell resolves by its key
    // again once contents holding it are swapped back.
    other.dict()->pairs.swap(copied);
    EXPECT_FALSE(ResolvePosition(cell, other.dict()->pairs)) << "swapped in contents without the key";
    other.dict()->pairs.swap(copied);
    position = ResolvePosition(cell, other.dict()->pairs);
    ASSERT_TRUE(position) << "swapped back: found again by its key";
    EXPECT_EQ(*position, other.dict()->pairs.begin());

    ValueSet set;
    set.insert(Value("a"));
    set.insert(Value("b"));
    // Set positions follow the same rules, with kind Set.
    IteratorCell setCell = MakePositionCell(set, set.begin());
    EXPECT_EQ(setCell.kind, IteratorKind::Set);
    set.erase(Value("b"));
    auto setPosition = ResolvePosition(setCell, set);
    ASSERT_TRUE(setPosition);
    EXPECT_EQ((*setPosition)->text(), "a");
    set.erase(*setPosition);
    EXPECT_FALSE(ResolvePosition(setCell, set));
}

TEST(ValueTest, ACellOfAFreedDictIsStaleEvenAtTheSameAddress) {
    Value dict = MakeDictValue();
    dict.dict()->pairs[Value(int64_t{1})] = Value();
    IteratorCell cell = MakePositionCell(dict.dict()->pairs, dict.dict()->pairs.begin());
    dict = Value();
    // Allocate until a new dict takes the old address (or give up: the
    // serial check is then covered by the foreign-container cases above).
    std::vector<Value> dicts;
    for (int attempt = 0; attempt < 64; ++attempt) {
        dicts.push_back(MakeDictValue());
        dicts.back().dict()->pairs[Value(int64_t{1})] = Value();
        // cell.container is the address of the map the cell was made for; a new dict at that
        // address must still be refused.
        if (&dicts.back().dict()->pairs == cell.container) {
            EXPECT_FALSE(ResolvePosition(cell, dicts.back().dict()->pairs));
            return;
        }
    }
}

// Storage is registered once a handle names it: an address no handle gave
// out is not taken back, live or not.
TEST(ValueTest, RegistriesAnswerExactlyWhichNamedStorageIsAlive) {
    LiveStorage live;
    std::vector<Value> values;
    std::vector<const void*> addresses;
    // 5000 values alternate, dicts at even indices and arrays at odd ones, each named through
    // MakeStorageHandle so its registry lists it.
    for (int i = 0; i < 5000; ++i) {
        values.push_back(i % 2 ? MakeArrayValue() : MakeDictValue());
        addresses.push_back(i % 2 ? MakeStorageHandle(values.back().array()).handle()
                                  : MakeStorageHandle(values.back().dict()).handle());
    }
    // unnamed was never given out as a handle, so its registry does not list it and adoption fails
    // although it is alive.
    const Value unnamed = MakeDictValue();
    EXPECT_FALSE(DictRegistry().Contains(unnamed.dict()));
    Value adopted;
    MakeDict(adopted, unnamed.dict());
    EXPECT_EQ(adopted.dict(), nullptr);
    // 2500 named dicts plus unnamed.
    EXPECT_EQ(live.Dicts(), 2501);
    // Free in an order unlike the order of creation.
    for (size_t i = 0; i < values.size(); i += 3) values[i] = Value();
    for (size_t i = 1; i < values.size(); i += 7) values[i] = Value();
    // A named address is listed exactly while its value is alive, and never in the other kind's
    // registry.
    for (size_t i = 0; i < values.size(); ++i) {
        bool alive = values[i].type != ValueType::Undefined;
        const StorageRegistry& registry = i % 2 ? ArrayRegistry() : DictRegistry();
        EXPECT_EQ(registry.Contains(addresses[i]), alive) << i;
        EXPECT_FALSE((i % 2 ? DictRegistry() : ArrayRegistry()).Contains(addresses[i])) << i;
    }
    values.clear();
    EXPECT_EQ(live.Arrays(), 0);
    // Only unnamed remains, still held by its const value.
    EXPECT_EQ(live.Dicts(), 1);
    EXPECT_FALSE(ArrayRegistry().Contains(nullptr));
}

// A run's globals hold the program arguments, which hold the globals: let
// go by their last holder from outside, they are emptied and freed; held
// from outside still, directly or through the arguments, they stay whole.
TEST(ValueTest, ADictHeldOnlyByItselfIsEmptiedAsItsLastHolderLetsGo) {
    // globals holds the arguments array twice and the arguments hold globals back, a cycle that
    // counting alone never frees.
    const auto globalsWithArguments = [] {
        Value globals = MakeDictValue();
        Value arguments = MakeArrayValue();
        arguments.array()->elements = {Value("path"), globals};
        globals.dict()->pairs[Value("__ARGV__")] = arguments;
        globals.dict()->pairs[Value("__temp_argv__")] = arguments;
        globals.dict()->pairs[Value("x")] = Value(int64_t{1});
        return globals;
    };
    {
        LiveStorage live;
        Value globals = globalsWithArguments();
        // With no outside holder, ReleaseDictHeldByItself empties and frees the dict and the
        // arguments.
        ReleaseDictHeldByItself(globals);
        EXPECT_EQ(live.Dicts(), 0);
        EXPECT_EQ(live.Arrays(), 0);
    }
    {
        Value globals = globalsWithArguments();
        const Value kept = globals;
        ReleaseDictHeldByItself(globals);
        EXPECT_EQ(kept.dict()->pairs.size(), 3u);
        // Clearing the pairs breaks the cycle so the case leaves nothing alive.
        kept.dict()->pairs.clear();
    }
    {
        Value globals = globalsWithArguments();
        const Value arguments = globals.dict()->pairs[Value("__ARGV__")];
        ReleaseDictHeldByItself(globals);
        // Held through the arguments, the dict also stays whole.
        EXPECT_EQ(arguments.array()->elements[1].dict()->pairs.size(), 3u);
        arguments.array()->elements[1].dict()->pairs.clear();
    }
}

TEST(ValueTest, AnArrayThatContainsItselfIsNeverFreed) {
    LiveStorage live;
    const void* address;
    {
        Value a = MakeArrayValue();
        // The array holds a copy of itself, so its count never reaches zero when a goes.
        a.array()->elements.push_back(a);
        // Naming the address lets the test take the array back later to break the cycle.
        address = MakeStorageHandle(a.array()).handle();
    }
    EXPECT_EQ(live.Arrays(), 1);
    Value back;
    MakeArray(back, 0, address);
    ASSERT_EQ(back.array(), address);
    back.array()->elements.clear();  // break the cycle so the test leaves no leak
    back = Value();
    EXPECT_EQ(live.Arrays(), 0);
}

TEST(ValueTest, FreeingDeeplyNestedContainersKeepsTheStackFlat) {
    LiveStorage live;
    constexpr int kDepth = 1000000;
    Value nested = MakeArrayValue();
    // Each level wraps the one before, every third level in a dict keyed by a fresh array, so more
    // than a million storages are alive.
    for (int level = 0; level < kDepth; ++level) {
        Value outer;
        if (level % 3 == 2) {
            outer = MakeDictValue();
            outer.dict()->pairs[MakeArrayValue()] = std::move(nested);
        } else {
            outer = MakeArrayValue(1);
            outer.array()->elements[0] = std::move(nested);
        }
        nested = std::move(outer);
    }
    EXPECT_GT(live.Arrays() + live.Dicts(), kDepth);
    // Releasing the outermost frees every level; the release must not take a call frame per level,
    // or a million levels would exhaust the stack.
    nested = Value();
    EXPECT_EQ(live.Arrays(), 0);
    EXPECT_EQ(live.Dicts(), 0);
}

TEST(ValueTest, CountsStayExactUnderConcurrentCopies) {
    LiveStorage live;
    Value shared = MakeArrayValue(1);
    Value dict = MakeDictValue();
    Value it = IteratorOver(*dict.dict());
    // The array's element is the iterator handle, so copies of it also count the cell.
    shared.array()->elements[0] = it;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Eight threads each copy the array and its element 20000 times; any lost or doubled count
        // shows in the checks below.
        threads.emplace_back([&shared] {
            for (int round = 0; round < 20000; ++round) {
                Value copy = shared;
                Value element = copy.array()->elements[0];
                Value another = element;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // After it and dict are dropped, the array's element is the cell's one holder, and dropping
    // shared frees both.
    it = Value();
    dict = Value();
    EXPECT_EQ(live.Cells(), 1);
    shared = Value();
    EXPECT_EQ(live.Arrays(), 0);
    EXPECT_EQ(live.Cells(), 0);
}

// Restoring from a raw address while another thread drops the last value
// holding that storage: the restore either shares live storage or gets none,
// and never revives storage whose count reached zero.
TEST(ValueTest, AdoptionRacingTheLastReleaseNeverRevivesStorage) {
    LiveStorage live;
    for (int round = 0; round < 2000; ++round) {
        Value original = MakeArrayValue(1);
        original.array()->elements[0] = Value("payload");
        // Only the raw address is kept, so the restore below must go through the registry.
        const void* address = original.array();
        std::atomic<bool> go{false};
        // The releaser spins until go so the drop and the restore start as close together as
        // possible.
        std::thread releaser([&] {
            while (!go.load()) {
            }
            original = Value();
        });
        go = true;
        Value restored;
        MakeArray(restored, 0, address);
        // A restore that got storage must see the payload intact.
        if (restored.array()) {
            EXPECT_EQ(restored.array()->elements[0].text(), "payload");
        }
        releaser.join();
        // Whichever side won, nothing may remain alive once both values are dropped.
        restored = Value();
        EXPECT_EQ(live.Arrays(), 0);
    }
}

TEST(ValueTest, IsTruthyIsFalseOnceStopped) {
    Value yes(int64_t{1});
    EXPECT_TRUE(Value::IsTruthy(yes));
    // StopFlag makes IsTruthy false even for a true value; it is reset so later tests see normal
    // truth.
    StopFlag = true;
    EXPECT_FALSE(Value::IsTruthy(yes));
    StopFlag = false;
    EXPECT_TRUE(Value::IsTruthy(yes));
}

}  // namespace

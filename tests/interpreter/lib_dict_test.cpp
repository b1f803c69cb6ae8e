/*
 * Drives the dict method library directly. It covers lookup and update by key, size and clear,
 * iterators made by begin or rbegin and moved by next, erase through an iterator during a walk,
 * _getptr and _restore, and the argument-count messages. An iterator value is a handle shared by
 * every copy, so next and erase move it in place. An iterator whose pair was erased, whose dict
 * was cleared or freed, or which belongs to another dict reads as null and as ended. A handle that
 * was never made by begin or rbegin is treated as an ordinary key.
 */
#include <gtest/gtest.h>

#include "interpreter/lib.h"
#include "interpreter/make_value.h"
#include "lib_test_values.h"

using namespace lib_test;

namespace {

class DictMethods : public ::testing::Test {
protected:
    // Every call made through this helper is expected to succeed; on failure the message carries
    // the method name and lastError.
    Value Call(const Value& receiver, const std::string& method, const std::vector<Value>& arguments) {
        Value result = Null();
        EXPECT_TRUE(library.CallMethod(method, receiver, arguments, result)) << method << ": " << library.lastError;
        return result;
    }
    std::string Text(const Value& receiver, const std::string& method, const std::vector<Value>& arguments) {
        return Describe(Call(receiver, method, arguments));
    }

    // The pairs a forward (begin/end/get/next) or reverse (rbegin/rend) walk
    // visits.
    std::string Walk(const Value& dict, bool reverse) {
        std::string visited;
        Value iterator = Call(dict, reverse ? "rbegin" : "begin", NoArguments());
        // end answers "0" while the iterator still sits on a pair. The guard stops the loop after
        // 100 steps, so a walk that never ends fails the comparison instead of hanging.
        for (int guard = 0; guard < 100 && Text(dict, reverse ? "rend" : "end", {iterator}) == "0"; ++guard) {
            visited += Text(dict, "get", {iterator}) + " ";
            Call(dict, "next", {iterator});
        }
        return visited;
    }

    Lib_Dict library;
};

TEST_F(DictMethods, FindInsertEraseSizeClear) {
    const Value d = Dict({});
    // insert answers 1 for a new key. For a key already present it answers 0 and keeps the stored
    // value, as the find of "k" that follows still gives 1.
    EXPECT_EQ(Text(d, "insert", {S("k"), I(1)}), "1");
    EXPECT_EQ(Text(d, "insert", {S("k"), I(2)}), "0");
    EXPECT_EQ(Text(d, "find", {S("k")}), "1");
    EXPECT_EQ(Text(d, "find", {S("none")}), "null");
    // Int 1 and float 1.0 are distinct keys: both inserts report a new key, and size reaches 3.
    EXPECT_EQ(Text(d, "insert", {I(1), S("int")}), "1");
    EXPECT_EQ(Text(d, "insert", {F(1.0), S("float")}), "1");
    EXPECT_EQ(Text(d, "size", NoArguments()), "3");
    EXPECT_EQ(Text(d, "find", {I(1)}), "\"int\"");
    // erase by key answers 1 when a pair went and 0 when the key was already absent.
    EXPECT_EQ(Text(d, "erase", {S("k")}), "1");
    EXPECT_EQ(Text(d, "erase", {S("k")}), "0");
    // get by key answers a [key, value] pair; the float key prints as 1 through FloatText.
    EXPECT_EQ(Text(d, "get", {F(1.0)}), "[1, \"float\"]");
    EXPECT_EQ(Text(d, "get", {S("k")}), "null");
    // clear answers null and empties the shared storage, which Describe then sees through d.
    EXPECT_EQ(Text(d, "clear", NoArguments()), "null");
    EXPECT_EQ(Describe(d), "{}");
}

// Container keys match by storage identity: an array with equal contents but its own storage
// misses.
TEST_F(DictMethods, ContainerKeysMatchOnlyTheSameStorage) {
    const Value key = Array({I(1)});
    const Value d = Dict({{key, S("a")}});
    EXPECT_EQ(Text(d, "find", {key}), "\"a\"");
    EXPECT_EQ(Text(d, "find", {Array({I(1)})}), "null");
}

TEST_F(DictMethods, WalksInKeyOrderBothWays) {
    // The forward walk follows the order the pairs container keeps, with the string key ahead of
    // the ascending integers; the reverse walk is the exact mirror of that order.
    const Value d = Dict({{I(2), S("two")}, {S("a"), S("letter")}, {I(1), S("one")}});
    EXPECT_EQ(Walk(d, false), "[\"a\", \"letter\"] [1, \"one\"] [2, \"two\"] ");
    EXPECT_EQ(Walk(d, true), "[2, \"two\"] [1, \"one\"] [\"a\", \"letter\"] ");
}

TEST_F(DictMethods, EmptyDictWalksEndAtOnce) {
    const Value d = Dict({});
    // On an empty dict, begin is already at end and rbegin already at rend, and get on either
    // answers null.
    EXPECT_EQ(Text(d, "end", {Call(d, "begin", NoArguments())}), "1");
    EXPECT_EQ(Text(d, "rend", {Call(d, "rbegin", NoArguments())}), "1");
    EXPECT_EQ(Text(d, "get", {Call(d, "begin", NoArguments())}), "null");
    EXPECT_EQ(Text(d, "get", {Call(d, "rbegin", NoArguments())}), "null");
}

TEST_F(DictMethods, CopiesOfAnIteratorMoveTogether) {
    const Value d = Dict({{I(1), I(10)}, {I(2), I(20)}});
    const Value iterator = Call(d, "begin", NoArguments());
    const Value copy = iterator;
    // next answers the same handle it was given. The copy sees the move because both values hold
    // that one handle.
    const Value moved = Call(d, "next", {iterator});
    EXPECT_EQ(moved.handle(), iterator.handle());
    EXPECT_EQ(Text(d, "get", {copy}), "[2, 20]");
}

// Erase through the iterator answers the same handle, already moved on to the following pair, so
// the loop calls next only when nothing was erased. Trace: erasing 2 lands on 3, the odd 3 steps
// to 4, and erasing 4 lands on end, so each pair is visited once.
TEST_F(DictMethods, EraseThroughAForwardIteratorDuringAWalk) {
    const Value d = Dict({{I(1), I(10)}, {I(2), I(20)}, {I(3), I(30)}, {I(4), I(40)}});
    std::string visited;
    Value iterator = Call(d, "begin", NoArguments());
    while (Text(d, "end", {iterator}) == "0") {
        const Value pair = Call(d, "get", {iterator});
        visited += Describe(pair) + " ";
        if (pair.array()->elements[0].integer() % 2 == 0) {
            EXPECT_EQ(Call(d, "erase", {iterator}).handle(), iterator.handle());
        } else {
            Call(d, "next", {iterator});
        }
    }
    EXPECT_EQ(visited, "[1, 10] [2, 20] [3, 30] [4, 40] ");
    EXPECT_EQ(Describe(d), "{1: 10, 3: 30}");
}

TEST_F(DictMethods, EraseThroughAReverseIteratorTakesThePairBefore) {
    const Value d = Dict({{I(1), I(10)}, {I(2), I(20)}, {I(3), I(30)}});
    const Value iterator = Call(d, "rbegin", NoArguments());
    Call(d, "erase", {iterator});  // removes 3
    EXPECT_EQ(Describe(d), "{1: 10, 2: 20}");
    // The reverse iterator, once its pair is erased, is left on the pair before it.
    EXPECT_EQ(Text(d, "get", {iterator}), "[2, 20]");
    Call(d, "next", {iterator});
    EXPECT_EQ(Text(d, "get", {iterator}), "[1, 10]");
    Call(d, "next", {iterator});
    // Two nexts take it past the first pair, where rend reports 1.
    EXPECT_EQ(Text(d, "rend", {iterator}), "1");
    // Past the first pair nothing more is removed or moved.
    Call(d, "erase", {iterator});
    Call(d, "next", {iterator});
    EXPECT_EQ(Describe(d), "{1: 10, 2: 20}");
    EXPECT_EQ(Text(d, "rend", {iterator}), "1");
}

// With one pair, the first next reaches the end. The second next and the erase then change
// nothing.
TEST_F(DictMethods, AtTheEndNextAndEraseDoNothing) {
    const Value d = Dict({{I(1), I(10)}});
    const Value iterator = Call(d, "begin", NoArguments());
    Call(d, "next", {iterator});
    Call(d, "next", {iterator});
    Call(d, "erase", {iterator});
    EXPECT_EQ(Text(d, "end", {iterator}), "1");
    EXPECT_EQ(Describe(d), "{1: 10}");
}

TEST_F(DictMethods, StaleIteratorsGiveNullAndEndTheWalk) {
    const Value d = Dict({{I(1), I(10)}, {I(2), I(20)}, {I(3), I(30)}});

    // Its pair was erased by key.
    const Value onTwo = Call(d, "begin", NoArguments());
    Call(d, "next", {onTwo});
    Call(d, "erase", {I(2)});
    // Erasing key 2 leaves onTwo stale: get answers null and end reports 1, even though pair 3
    // remains after it.
    EXPECT_EQ(Text(d, "get", {onTwo}), "null");
    EXPECT_EQ(Text(d, "end", {onTwo}), "1");
    // next and erase on a stale iterator do nothing, so pairs 1 and 3 stay.
    Call(d, "next", {onTwo});
    Call(d, "erase", {onTwo});
    EXPECT_EQ(Describe(d), "{1: 10, 3: 30}");

    // An iterator elsewhere survives that removal.
    const Value onOne = Call(d, "begin", NoArguments());
    // Removing a different pair leaves onOne on its own pair.
    Call(d, "erase", {I(3)});
    EXPECT_EQ(Text(d, "get", {onOne}), "[1, 10]");

    // Its dict was cleared.
    Call(d, "clear", NoArguments());
    // After clear, even an iterator whose pair was never erased reads null, and both end and rend
    // report 1.
    EXPECT_EQ(Text(d, "get", {onOne}), "null");
    EXPECT_EQ(Text(d, "end", {onOne}), "1");
    EXPECT_EQ(Text(d, "rend", {onOne}), "1");
}

TEST_F(DictMethods, IteratorOfAFreedOrAnotherDictIsNeverFollowed) {
    const Value other = Dict({{I(5), I(50)}});
    const Value d = Dict({{I(1), I(10)}});
    Value foreign = Call(other, "begin", NoArguments());
    // An iterator from another dict is not followed in d: get answers null and end reports 1.
    // erase answers the handle itself and removes nothing from either dict.
    EXPECT_EQ(Text(d, "get", {foreign}), "null");
    EXPECT_EQ(Text(d, "erase", {foreign}), "handle");
    EXPECT_EQ(Text(d, "end", {foreign}), "1");
    EXPECT_EQ(Describe(d), "{1: 10}");
    EXPECT_EQ(Describe(other), "{5: 50}");

    Value orphan;
    {
        const Value gone = Dict({{I(7), I(70)}});
        // orphan outlives the storage of gone, which is freed when the block closes.
        orphan = Call(gone, "begin", NoArguments());
    }
    // A new dict may take the freed address; the iterator still does not fit.
    const Value reborn = Dict({{I(7), I(70)}});
    EXPECT_EQ(Text(reborn, "get", {orphan}), "null");
    EXPECT_EQ(Text(reborn, "end", {orphan}), "1");
    Call(reborn, "next", {orphan});
    Call(reborn, "erase", {orphan});
    EXPECT_EQ(Describe(reborn), "{7: 70}");
}

TEST_F(DictMethods, PlainHandlesAreKeys) {
    int marker = 0;
    const Value handle = MakePointerValue(&marker);
    const Value d = Dict({{handle, S("h")}});
    // A handle not made by begin or rbegin is a key: get finds its pair, end reports 1, next
    // answers null, and erase removes the pair and answers 1.
    EXPECT_EQ(Text(d, "get", {handle}), "[handle, \"h\"]");
    EXPECT_EQ(Text(d, "end", {handle}), "1");
    EXPECT_EQ(Text(d, "next", {handle}), "null");
    EXPECT_EQ(Text(d, "erase", {handle}), "1");
}

TEST_F(DictMethods, CountMessages) {
    // Each entry has a wrong count for its method. NoArguments, the form an empty list arrives in,
    // is a wrong count for end, which needs its iterator.
    const std::vector<std::pair<std::string, std::vector<Value>>> calls = {
        {"find", {I(1), I(2)}}, {"insert", {I(1)}}, {"erase", {}},       {"size", {I(1)}},
        {"clear", {I(1)}},      {"begin", {I(1)}},  {"rbegin", {S("")}}, {"end", NoArguments()},
        {"end", {I(1)}},        {"rend", {S("x")}}, {"next", {Null()}},  {"get", {I(1), I(2)}},
    };
    const Value d = Dict({});
    for (const auto& [method, arguments] : calls) {
        SCOPED_TRACE(method);
        Value result = Null();
        EXPECT_FALSE(library.CallMethod(method, d, arguments, result));
        EXPECT_EQ(library.lastError, method + "() arguments number error\r\n");
    }
    Value result = Null();
    // The messages for _getptr and _restore name the methods without the leading underscore.
    EXPECT_FALSE(library.CallMethod("_getptr", d, {I(1)}, result));
    EXPECT_EQ(library.lastError, "getptr() arguments number error\r\n");
    EXPECT_FALSE(library.CallMethod("_restore", d, {I(1), I(2)}, result));
    EXPECT_EQ(library.lastError, "restore() arguments number error\r\n");
    // Names that belong only to other types are unknown to dicts and get the "member ... not
    // found." message.
    EXPECT_FALSE(library.CallMethod("append", d, {I(1)}, result));
    EXPECT_EQ(library.lastError, "member append not found.\r\n");
}

TEST_F(DictMethods, RestoreBeforeAndAfterTheStorageIsFreed) {
    const Value receiver = Dict({});
    Value handle;
    {
        const Value d = Dict({{S("k"), I(1)}});
        handle = Call(d, "_getptr", NoArguments());
        // From any dict receiver, _restore gives a dict on d's storage while that storage lives.
        const Value restored = Call(receiver, "_restore", {handle});
        ASSERT_EQ(restored.type, ValueType::Dict);
        EXPECT_EQ(restored.dict(), d.dict());
    }
    // Once the storage is freed the handle resolves to null, and a non-handle argument gives a
    // new, empty dict.
    EXPECT_EQ(Text(receiver, "_restore", {handle}), "null");
    EXPECT_EQ(Text(receiver, "_restore", {S("x")}), "{}");
}

TEST_F(DictMethods, ReceiverWithoutStorageAnswersNull) {
    Value noStorage;
    // Given a pointer that is not a dict storage, MakeDict leaves the value without storage. The
    // methods below then still succeed, but answer null.
    MakeDict(noStorage, &noStorage);  // not a dict storage
    ASSERT_EQ(noStorage.dict(), nullptr);
    EXPECT_EQ(Text(noStorage, "size", NoArguments()), "null");
    EXPECT_EQ(Text(noStorage, "insert", {I(1), I(2)}), "null");
    EXPECT_EQ(Text(noStorage, "begin", NoArguments()), "null");
}

}  // namespace

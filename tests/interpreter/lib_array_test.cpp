/*
 * Tests the array methods of Lib_Array, called by name on an array Value through CallArrayMethod.
 * A fixture owns one library and reads its lastError after each call. The tests check results and
 * receiver contents for a table of calls, argument-count and size errors, storage shared between
 * copies, handles from _getptr and _restore, sort order across mixed types, and how long fills and
 * sorts interact with the interpreter lock and with a stopped ScriptRun. Failed calls return false
 * and leave a message ending in "\r\n" in lastError. Calls that succeed leave lastError empty.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "interpreter/lib.h"
#include "interpreter/make_value.h"
#include "interpreter/run_control.h"
#include "interpreter/script_run.h"
#include "interpreter/storage_registry.h"
#include "lib_test_values.h"

using namespace lib_test;

namespace {

// Both expectations are Describe strings, so each row reads like script output.
struct ArrayCase {
    std::vector<Value> start;
    std::string method;
    std::vector<Value> arguments;
    std::string result;  // Describe of the result
    std::string after;   // Describe of the receiver afterwards
};

class ArrayMethods : public ::testing::Test {
protected:
    bool Call(const Value& receiver, const std::string& method, const std::vector<Value>& arguments, Value& result) {
        // The result is reset to Null before every call, so a row's "null" means the method stored
        // no other value.
        result = Null();
        return library.CallArrayMethod(method, receiver, arguments, result);
    }

    Lib_Array library;
};

TEST_F(ArrayMethods, ResultTable) {
    // These rows pin down the edge cases. With one index, erase returns 1 or 0 for in-range or
    // out-of-range (5 or -1); with two, it removes the range from the first index up to the
    // second, so {0, 2} leaves [3]. insert at 3 on three elements returns 0, so it never appends.
    // Non-integer sizes or indices give null and leave the receiver alone. sort puts strings
    // before integers and integers before floats. create2d and create3d replace the receiver, but
    // a negative dimension leaves it as it was.
    const std::vector<ArrayCase> cases = {
        {{}, "append", NoArguments(), "null", "[undefined]"},
        {{I(1)}, "append", {S("x")}, "null", "[1, \"x\"]"},
        {{I(1), I(2)}, "size", NoArguments(), "2", "[1, 2]"},
        {{}, "resize", {I(2), I(0)}, "null", "[0, 0]"},
        {{I(1), I(2), I(3)}, "resize", {I(1)}, "null", "[1]"},
        {{I(1)}, "resize", {I(3)}, "null", "[1, undefined, undefined]"},
        {{I(1)}, "resize", {S("3")}, "null", "[1]"},
        {{I(1), I(2)}, "clear", NoArguments(), "null", "[]"},
        {{I(1), I(2), I(3)}, "erase", {I(1)}, "1", "[1, 3]"},
        {{I(1), I(2), I(3)}, "erase", {I(0), I(2)}, "1", "[3]"},
        {{I(1), I(2), I(3)}, "erase", {I(1), I(1)}, "1", "[1, 2, 3]"},
        {{I(1), I(2), I(3)}, "erase", {I(0), I(3)}, "null", "[1, 2, 3]"},
        {{I(1), I(2), I(3)}, "erase", {I(2), I(1)}, "null", "[1, 2, 3]"},
        {{I(1), I(2), I(3)}, "erase", {I(5)}, "0", "[1, 2, 3]"},
        {{I(1), I(2), I(3)}, "erase", {I(-1)}, "0", "[1, 2, 3]"},
        {{I(1), I(2), I(3)}, "erase", {I(5), I(6)}, "0", "[1, 2, 3]"},
        {{I(1), I(2), I(3)}, "erase", {S("0")}, "null", "[1, 2, 3]"},
        {{I(1), I(2), I(3)}, "insert", {I(3), I(9)}, "0", "[1, 2, 3]"},
        {{I(1), I(2), I(3)}, "insert", {I(0), I(9)}, "1", "[9, 1, 2, 3]"},
        {{I(1), I(2), I(3)}, "insert", {I(2), I(9)}, "1", "[1, 2, 9, 3]"},
        {{I(1), I(2), I(3)}, "insert", {I(-1), I(9)}, "0", "[1, 2, 3]"},
        {{I(1)}, "insert", {F(0), I(9)}, "null", "[1]"},
        {{I(3), S("b"), F(1.5), S("a"), I(2)}, "sort", NoArguments(), "1", "[\"a\", \"b\", 2, 3, 1.5]"},
        {{I(1)},
         "create2d",
         {I(2), I(3)},
         "null",
         "[[undefined, undefined, undefined], [undefined, undefined, undefined]]"},
        {{}, "create2d", {I(2), I(2), I(0)}, "null", "[[0, 0], [0, 0]]"},
        {{I(1)}, "create2d", {I(-1), I(2)}, "null", "[1]"},
        {{I(1)}, "create2d", {I(0), I(2)}, "null", "[]"},
        {{}, "create3d", {I(2), I(1), I(2), S("x")}, "null", "[[[\"x\", \"x\"]], [[\"x\", \"x\"]]]"},
        {{}, "create3d", {I(1), I(2), I(1)}, "null", "[[[undefined], [undefined]]]"},
        {{I(7)}, "create3d", {I(1), I(-2), I(1)}, "null", "[7]"},
    };
    for (const ArrayCase& c : cases) {
        // Each row gets a fresh receiver, and SCOPED_TRACE names it, because all rows share one
        // test.
        const Value receiver = Array(c.start);
        SCOPED_TRACE(Describe(receiver) + "." + c.method);
        Value result;
        // ASSERT stops at the first call that returns false and prints the library's message.
        ASSERT_TRUE(Call(receiver, c.method, c.arguments, result)) << library.lastError;
        EXPECT_EQ(library.lastError, "");
        EXPECT_EQ(Describe(result), c.result);
        EXPECT_EQ(Describe(receiver), c.after);
    }
}

TEST_F(ArrayMethods, CountMessages) {
    // Some reported names differ from the script names: append reports push_back, _getptr reports
    // getptr and _restore reports restore.
    const std::vector<std::tuple<std::string, std::vector<Value>, std::string>> calls = {
        {"append", {}, "push_back"},
        {"append", {I(1), I(2)}, "push_back"},
        {"size", {I(1)}, "size"},
        {"resize", {I(1), I(2), I(3)}, "resize"},
        {"clear", {I(0)}, "clear"},
        {"erase", {I(0), I(1), I(2)}, "erase"},
        {"insert", {I(0)}, "insert"},
        {"_getptr", {I(0)}, "getptr"},
        {"_restore", {I(0), I(1)}, "restore"},
        {"sort", {I(0), I(1)}, "sort"},
        {"swap", {}, "swap"},
        {"create2d", {I(1)}, "create2d"},
        {"create3d", {I(1), I(1)}, "create3d"},
    };
    const Value receiver = Array({I(1)});
    for (const auto& [method, arguments, shown] : calls) {
        SCOPED_TRACE(method);
        Value result;
        EXPECT_FALSE(Call(receiver, method, arguments, result));
        EXPECT_EQ(library.lastError, shown + "() arguments number error\r\n");
    }
    Value result;
    // An unknown method fails with a different message, and like the count errors it leaves the
    // receiver untouched.
    EXPECT_FALSE(Call(receiver, "find", {I(1)}, result));
    EXPECT_EQ(library.lastError, "member find not found.\r\n");
    EXPECT_EQ(Describe(receiver), "[1]");
}

TEST_F(ArrayMethods, TheBaseCallMethodServesNothing) {
    Value result = Null();
    Lib& base = library;
    // Through the base Lib, CallMethod answers nothing for an array, so array methods are reached
    // only by CallArrayMethod.
    EXPECT_FALSE(base.CallMethod("size", Array({}), NoArguments(), result));
}

TEST_F(ArrayMethods, AbsurdSizesAreReportedNotAllocated) {
    // Sizes are checked before anything is allocated. 2^20 by 2^20 is 2^40 cells, 2^10 cubed is
    // 2^30, and the maximum int64 times 2 would wrap. All must be rejected, with the receiver
    // still [1].
    const std::vector<std::tuple<std::string, std::vector<Value>, std::string>> calls = {
        {"resize", {I(-1)}, "resize() size out of range\r\n"},
        {"resize", {I(int64_t{1} << 40)}, "resize() size out of range\r\n"},
        {"resize", {I(std::numeric_limits<int64_t>::max()), I(0)}, "resize() size out of range\r\n"},
        {"create2d", {I(int64_t{1} << 20), I(int64_t{1} << 20)}, "create2d() size out of range\r\n"},
        {"create2d", {I(std::numeric_limits<int64_t>::max()), I(2)}, "create2d() size out of range\r\n"},
        {"create3d", {I(1 << 10), I(1 << 10), I(1 << 10)}, "create3d() size out of range\r\n"},
        {"create3d", {I(1), I(std::numeric_limits<int64_t>::max()), I(0)}, "create3d() size out of range\r\n"},
    };
    const Value receiver = Array({I(1)});
    for (const auto& [method, arguments, message] : calls) {
        SCOPED_TRACE(method);
        Value result;
        EXPECT_FALSE(Call(receiver, method, arguments, result));
        EXPECT_EQ(library.lastError, message);
        EXPECT_EQ(Describe(receiver), "[1]");
    }
}

TEST_F(ArrayMethods, ChangesAreSeenThroughEveryCopy) {
    const Value a = Array({I(1), I(2), I(3)});
    // Copying a Value shares its storage, so an append through a is seen through b.
    const Value b = a;
    Value result;
    ASSERT_TRUE(Call(a, "append", {I(4)}, result));
    EXPECT_EQ(Describe(b), "[1, 2, 3, 4]");

    const Value c = Array({S("c")});
    // swap exchanges contents: a and b, which share storage, now hold c's element, and c holds the
    // four numbers.
    ASSERT_TRUE(Call(a, "swap", {c}, result));
    EXPECT_EQ(Describe(a), "[\"c\"]");
    EXPECT_EQ(Describe(b), "[\"c\"]");
    EXPECT_EQ(Describe(c), "[1, 2, 3, 4]");
    // Swapping with itself or with a non-array changes nothing.
    ASSERT_TRUE(Call(a, "swap", {b}, result));
    ASSERT_TRUE(Call(a, "swap", {S("x")}, result));
    EXPECT_EQ(Describe(a), "[\"c\"]");
}

TEST_F(ArrayMethods, Create2dRowsAreSeparateStorage) {
    const Value grid = Array({});
    Value result;
    ASSERT_TRUE(Call(grid, "create2d", {I(2), I(3), I(0)}, result));
    const Value& first = grid.array()->elements[0];
    const Value& second = grid.array()->elements[1];
    // Each row gets its own storage, so writing one cell of the first row leaves the second row
    // unchanged.
    ASSERT_NE(first.array(), second.array());
    first.array()->elements[0] = I(5);
    EXPECT_EQ(Describe(grid), "[[5, 0, 0], [0, 0, 0]]");

    // A container fill is shared by the cells, as any copy is.
    const Value fill = Array({});
    ASSERT_TRUE(Call(grid, "create2d", {I(1), I(2), fill}, result));
    // The fill is stored as a Value in every cell, so an array fill makes the cells share its
    // storage rather than each holding a fresh array.
    EXPECT_EQ(grid.array()->elements[0].array()->elements[1].array(), fill.array());
}

TEST_F(ArrayMethods, ReceiverWithoutStorageAnswersNull) {
    Value noStorage;
    // A size of -1 leaves the Value with no storage, as the next line asserts. The methods then
    // succeed with a null result instead of failing.
    MakeArray(noStorage, -1);
    ASSERT_EQ(noStorage.array(), nullptr);
    for (const char* method : {"size", "clear", "_getptr"}) {
        Value result;
        EXPECT_TRUE(Call(noStorage, method, NoArguments(), result));
        EXPECT_EQ(result.type, ValueType::Null) << method;
    }
    Value result;
    EXPECT_TRUE(Call(noStorage, "append", {I(1)}, result));
    EXPECT_EQ(result.type, ValueType::Null);
}

TEST_F(ArrayMethods, RestoreBeforeAndAfterTheStorageIsFreed) {
    // Made first, so that its storage cannot take the freed address.
    const Value receiver = Array({});
    Value handle;
    {
        const Value a = Array({I(1), I(2)});
        // The handle holds the storage's address, as the next expectation checks.
        ASSERT_TRUE(Call(a, "_getptr", NoArguments(), handle));
        ASSERT_EQ(handle.type, ValueType::Handle);
        EXPECT_EQ(handle.handle(), a.array());

        Value restored;
        ASSERT_TRUE(Call(receiver, "_restore", {handle}, restored));
        ASSERT_EQ(restored.type, ValueType::Array);
        EXPECT_EQ(restored.array(), a.array());
        // The handle is not counted: only a and restored keep the storage.
    }
    // Once a and the first restored Value are gone, the registry no longer lists the address, and
    // _restore gives null instead of an array over freed storage.
    ASSERT_FALSE(ArrayRegistry().Contains(handle.handle()));
    Value restored;
    ASSERT_TRUE(Call(receiver, "_restore", {handle}, restored));
    EXPECT_EQ(restored.type, ValueType::Null);

    // A non-HANDLE gives new empty storage; a dict's handle is no array.
    ASSERT_TRUE(Call(Array({}), "_restore", {I(0)}, restored));
    EXPECT_EQ(Describe(restored), "[]");
    const Value dict = Dict({});
    ASSERT_TRUE(Call(Array({}), "_restore", {MakePointerValue(dict.dict())}, restored));
    EXPECT_EQ(restored.type, ValueType::Null);
}

TEST_F(ArrayMethods, SortStaysInsideTheArrayWithNaNAndMixedTypes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Value> elements;
    // The cycle of seven kinds includes NaN and negative infinity, which an ordering that compares
    // floats only by < would misplace.
    for (int i = 0; i < 200; ++i) {
        switch (i % 7) {
            case 0:
                elements.push_back(F(nan));
                break;
            case 1:
                elements.push_back(I(100 - i));
                break;
            case 2:
                elements.push_back(F(i * 0.5));
                break;
            case 3:
                elements.push_back(S(std::string(1, static_cast<char>('a' + i % 26))));
                break;
            case 4:
                elements.push_back(Null());
                break;
            case 5:
                elements.push_back(Array({}));
                break;
            default:
                elements.push_back(F(-std::numeric_limits<double>::infinity()));
                break;
        }
    }
    const Value receiver = Array(elements);
    Value result;
    ASSERT_TRUE(Call(receiver, "sort", NoArguments(), result));
    EXPECT_EQ(Describe(result), "1");
    const std::vector<Value>& sorted = receiver.array()->elements;
    ASSERT_EQ(sorted.size(), 200u);
    for (size_t i = 1; i < sorted.size(); ++i) {
        // Under CompareForSort, no element may order before its left neighbour.
        EXPECT_FALSE(CompareForSort(sorted[i], sorted[i - 1])) << i;
    }
    // NaN sorts after every other float, just before the arrays.
    EXPECT_TRUE(std::isnan(sorted[sorted.size() - 29].real()));
    EXPECT_EQ(sorted[sorted.size() - 28].type, ValueType::Array);
}

// A large sort runs outside the interpreter lock; once its run is stopped it
// ends at its next look at Stop instead of sorting for nobody.
TEST_F(ArrayMethods, ALargeSortForAStoppedRunEndsEarly) {
    constexpr int kElements = 200000;
    const auto descending = [] {
        std::vector<Value> elements;
        for (int i = kElements; i > 0; --i) elements.push_back(I(i));
        return Array(elements);
    };
    // The thread holds the interpreter lock as a script thread would, and RunScope makes run the
    // current run whose Stop the sort checks.
    HoldInterpreter hold;
    const auto run = std::make_shared<ScriptRun>();
    RunScope current(run);
    Value result;

    const Value whole = descending();
    // Before Stop, the whole array is sorted.
    ASSERT_TRUE(Call(whole, "sort", NoArguments(), result));
    EXPECT_TRUE(std::is_sorted(whole.array()->elements.begin(), whole.array()->elements.end(), CompareForSort));

    run->Stop();
    const Value cut = descending();
    // After Stop, the return value is not checked. All 200000 elements remain, but the descending
    // input is left unsorted.
    Call(cut, "sort", NoArguments(), result);
    EXPECT_EQ(cut.array()->elements.size(), static_cast<size_t>(kElements));
    EXPECT_FALSE(std::is_sorted(cut.array()->elements.begin(), cut.array()->elements.end(), CompareForSort));
}

// Growing an array by a million elements is long work under the interpreter
// lock: a thread that waits for the lock has its turn partway through, and
// once the run is stopped the fill and a grid's making end early.
TEST_F(ArrayMethods, LargeFillsTakeTurnsAndEndForAStoppedRun) {
    constexpr int64_t kSize = 1000000;
    HoldInterpreter hold;
    Value result;
    const Value grown = Array({I(0)});
    size_t seen = 0;
    // The waiter blocks on the interpreter lock and records the array's size at the moment it gets
    // its turn.
    std::thread waiter([&] {
        HoldInterpreter taken;
        seen = grown.array()->elements.size();
    });
    while (!InterpreterSwitchWanted()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(Call(grown, "resize", {I(kSize), I(7)}, result));
    {
        // The lock is released while joining, so the waiter is never left waiting on a lock this
        // thread holds.
        WaitOutsideInterpreter outside;
        waiter.join();
    }
    // A seen size strictly between 1 and a million shows that the switch happened during the fill,
    // not before or after it.
    EXPECT_GT(seen, 1u);
    EXPECT_LT(seen, static_cast<size_t>(kSize));
    EXPECT_EQ(grown.array()->elements.size(), static_cast<size_t>(kSize));
    EXPECT_EQ(grown.array()->elements.back().integer(), 7);

    const auto run = std::make_shared<ScriptRun>();
    RunScope current(run);
    run->Stop();
    const Value cut = Array({I(0)});
    // With the run stopped, resize ends early and leaves fewer elements than asked for.
    Call(cut, "resize", {I(kSize), I(7)}, result);
    EXPECT_LT(cut.array()->elements.size(), static_cast<size_t>(kSize));
    const Value grid = Array({I(0)});
    // create2d under the stopped run leaves the receiver as it was rather than half-built.
    Call(grid, "create2d", {I(kSize), I(2)}, result);
    EXPECT_EQ(grid.array()->elements.size(), 1u);  // left as it was
}

}  // namespace

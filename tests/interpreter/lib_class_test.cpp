/*
 * Exercises the class method library directly through CallMethod, with each receiver built as a
 * dict storage retyped to the class type. Only _getptr and _restore are handled here; any other
 * name answers false with an empty lastError, so the caller can go on to look the name up on the
 * instance itself. _getptr gives a handle to the receiver's storage, and _restore turns such a
 * handle back into a class value only while that storage still lives. Wrong argument counts set
 * lastError, while a receiver without storage fails silently.
 */
#include <gtest/gtest.h>

#include "interpreter/lib.h"
#include "lib_test_values.h"

using namespace lib_test;

namespace {

// Each call allocates new storage, so every receiver made here has its own dict.
Value Instance() {
    Value instance = Dict({{S("x"), I(1)}});
    instance.type = ValueType::Class;
    return instance;
}

TEST(ClassMethods, OtherNamesAreLeftToTheInstance) {
    Lib_Class library;
    Value result = Null();
    for (const char* name : {"len", "x", "_other", "size", "", "__secret"}) {
        EXPECT_FALSE(library.CallMethod(name, Instance(), NoArguments(), result)) << name;
        EXPECT_EQ(library.lastError, "") << name;
    }
}

TEST(ClassMethods, GetptrAndRestoreKeepTheClassType) {
    Lib_Class library;
    const Value receiver = Instance();
    Value handle;
    {
        const Value object = Instance();
        Value result = Null();
        ASSERT_TRUE(library.CallMethod("_getptr", object, NoArguments(), handle));
        EXPECT_EQ(handle.handle(), object.dict());
        // _restore works from any class receiver: the result points at object's storage, not at
        // receiver's.
        ASSERT_TRUE(library.CallMethod("_restore", receiver, {handle}, result));
        EXPECT_EQ(result.type, ValueType::Class);
        EXPECT_EQ(result.dict(), object.dict());
    }
    Value result = Null();
    // By now object has gone out of scope and its storage is freed, so the same handle no longer
    // resolves and the result is null rather than a class value.
    ASSERT_TRUE(library.CallMethod("_restore", receiver, {handle}, result));
    EXPECT_EQ(result.type, ValueType::Null);
    // An argument that is not a handle gives a new, empty class instance rather than an error.
    ASSERT_TRUE(library.CallMethod("_restore", receiver, {I(0)}, result));
    EXPECT_EQ(Describe(result), "class{}");
}

TEST(ClassMethods, CountErrorsAndMissingStorage) {
    Lib_Class library;
    Value result = Null();
    EXPECT_FALSE(library.CallMethod("_getptr", Instance(), {I(1)}, result));
    EXPECT_EQ(library.lastError, "getptr() arguments number error\r\n");
    EXPECT_FALSE(library.CallMethod("_restore", Instance(), {I(1), I(2)}, result));
    EXPECT_EQ(library.lastError, "restore() arguments number error\r\n");

    // A default Value retyped to Class has no dict storage; both methods then answer false and
    // leave lastError empty.
    Value noStorage;
    noStorage.type = ValueType::Class;
    EXPECT_FALSE(library.CallMethod("_getptr", noStorage, NoArguments(), result));
    EXPECT_EQ(library.lastError, "");
    EXPECT_FALSE(library.CallMethod("_restore", noStorage, {I(1)}, result));
    EXPECT_EQ(library.lastError, "");
}

}  // namespace

/*
 * Checks the interpreter's binary operators, truth test, number formatting and the orderings used
 * for dict keys, sets and sorting. A table gives, for each operator, the result kind of every
 * pairing of nine representative values, one per type tag, and a loop checks all 81 pairings per
 * operator. Case lists then pin exact results such as wrapped integer overflow and string
 * concatenation. ValueMap and ValueSet are driven step by step alongside std::map and std::set
 * built on ValueKeyOrder, so the reference containers define what order and lookup must give.
 * Describe turns results into short strings so expectations read as text.
 */
#include "interpreter/iterator_cell.h"
#include "interpreter/make_value.h"
#include "interpreter/value_operators.h"
#include "interpreter/value_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Extremes used to show that integer arithmetic wraps instead of failing, and that key order and
// text keep them exact.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

Value Int(int64_t number) { return Value(number); }
Value Float(double number) { return MakeFloatValue(number); }
Value Text(const char* text) { return Value(text); }
// A CLASS value is dict storage with the type tag changed, so it shares a DICT's representation
// but compares and orders by its own tag.
Value Instance() {
    Value instance = MakeDictValue();
    instance.type = ValueType::Class;
    return instance;
}

// "error", or the type name and the payload: "INT 3", "STRING a1".
std::string Describe(const Value& value) {
    // An operand error hides the type and payload, so every failing case describes the same way.
    if (value.signal == FlowSignal::OperandError) return "error";
    std::string name(ValueTypeName(value.type));
    switch (value.type) {
        case ValueType::Int:
            return name + " " + std::to_string(value.integer());
        case ValueType::Float:
            // FLOAT expectations use FloatText's short form, e.g. 2.0 describes as FLOAT 2.
            return name + " " + FloatText(value.real());
        case ValueType::String:
            return name + " " + value.text();
        // Null, undefined, containers and handles describe by type name only, so two instances of
        // one kind describe alike.
        default:
            return name;
    }
}

using Operator = Value (*)(const Value&, const Value&);

// One entry of the operator matrix: the spelling used in failure messages, the function under test
// and its expected result kinds.
struct NamedOperator {
    const char* name;
    Operator function;
    // Result kind for each (left, right) pair of the representative values in
    // the order U N S I F A D H C: 'E' OperandError, 'I' INT, 'F' FLOAT,
    // 'S' STRING.
    const char* rows[9];
};

// For example the STRING row of +, EESSSEEEE, says a string added to a string, an INT or a FLOAT
// gives a STRING and anything else fails. % has INT only at INT with INT, so float modulo fails.
// == and != never fail; ordering works within one type and across INT and FLOAT. UNDEFINED and
// NULL answer only >= and <=, and a handle against a handle answers >= but not <=.
const NamedOperator kOperators[] = {
    {"+",
     ValueAdd,
     {"EEEEEEEEE", "EEEEEEEEE", "EESSSEEEE", "EESIFEEEE", "EESFFEEEE", "EEEEEEEEE", "EEEEEEEEE", "EEEEEEEEE",
      "EEEEEEEEE"}},
    {"-",
     ValueSubtract,
     {"EEEEEEEEE", "EEEEEEEEE", "EEEEEEEEE", "EEEIFEEEE", "EEEFFEEEE", "EEEEEEEEE", "EEEEEEEEE", "EEEEEEEEE",
      "EEEEEEEEE"}},
    {"*",
     ValueMultiply,
     {"EEEEEEEEE", "EEEEEEEEE", "EEEEEEEEE", "EEEIFEEEE", "EEEFFEEEE", "EEEEEEEEE", "EEEEEEEEE", "EEEEEEEEE",
      "EEEEEEEEE"}},
    {"/",
     ValueDivide,
     {"EEEEEEEEE", "EEEEEEEEE", "EEEEEEEEE", "EEEIFEEEE", "EEEFFEEEE", "EEEEEEEEE", "EEEEEEEEE", "EEEEEEEEE",
      "EEEEEEEEE"}},
    {"%",
     ValueModulo,
     {"EEEEEEEEE", "EEEEEEEEE", "EEEEEEEEE", "EEEIEEEEE", "EEEEEEEEE", "EEEEEEEEE", "EEEEEEEEE", "EEEEEEEEE",
      "EEEEEEEEE"}},
    {"==",
     ValueEquals,
     {"IIIIIIIII", "IIIIIIIII", "IIIIIIIII", "IIIIIIIII", "IIIIIIIII", "IIIIIIIII", "IIIIIIIII", "IIIIIIIII",
      "IIIIIIIII"}},
    {"!=",
     ValueNotEquals,
     {"IIIIIIIII", "IIIIIIIII", "IIIIIIIII", "IIIIIIIII", "IIIIIIIII", "IIIIIIIII", "IIIIIIIII", "IIIIIIIII",
      "IIIIIIIII"}},
    {">=",
     ValueGreaterEqual,
     {"IEEEEEEEE", "EIEEEEEEE", "EEIEEEEEE", "EEEIIEEEE", "EEEIIEEEE", "EEEEEIEEE", "EEEEEEIEE", "EEEEEEEIE",
      "EEEEEEEEI"}},
    {"<=",
     ValueLessEqual,
     {"IEEEEEEEE", "EIEEEEEEE", "EEIEEEEEE", "EEEIIEEEE", "EEEIIEEEE", "EEEEEIEEE", "EEEEEEIEE", "EEEEEEEEE",
      "EEEEEEEEI"}},
    {">",
     ValueGreater,
     {"EEEEEEEEE", "EEEEEEEEE", "EEIEEEEEE", "EEEIIEEEE", "EEEIIEEEE", "EEEEEIEEE", "EEEEEEIEE", "EEEEEEEEE",
      "EEEEEEEEI"}},
    {"<",
     ValueLess,
     {"EEEEEEEEE", "EEEEEEEEE", "EEIEEEEEE", "EEEIIEEEE", "EEEIIEEEE", "EEEEEIEEE", "EEEEEEIEE", "EEEEEEEEE",
      "EEEEEEEEI"}},
    {"&&",
     ValueAnd,
     {"IIIIIIIII", "IIIIIIIII", "IIIIIIIII", "IIIIIIIII", "IIIIIIIII", "IIIIIIIII", "IIIIIIIII", "IIIIIIIII",
      "IIIIIIIII"}},
    {"||",
     ValueOr,
     {"IIIIIIIII", "IIIIIIIII", "IIIIIIIII", "IIIIIIIII", "IIIIIIIII", "IIIIIIIII", "IIIIIIIII", "IIIIIIIII",
      "IIIIIIIII"}},
};

TEST(ValueOperatorsTest, OperatorMatrixOverEveryType) {
    // object only supplies an address for the HANDLE representative; it is never read.
    int object = 0;
    // The representatives follow the column order U N S I F A D H C, so index i in both loops
    // names the same type as position i in a rows string.
    const Value representatives[] = {Value(),    MakeNullValue(),   Text("ab"),      Int(7),
                                     Float(2.5), MakeArrayValue(1), MakeDictValue(), MakePointerValue(&object),
                                     Instance()};
    for (const NamedOperator& op : kOperators) {
        for (int left = 0; left < 9; ++left) {
            for (int right = 0; right < 9; ++right) {
                Value result = op.function(representatives[left], representatives[right]);
                char kind = op.rows[left][right];
                // where names the pairing in each failure message, e.g. STRING + INT.
                std::string where = std::string(ValueTypeName(representatives[left].type)) + " " + op.name + " " +
                                    std::string(ValueTypeName(representatives[right].type));
                // An operand error must also carry an UNDEFINED type, so a failed operation cannot
                // pass for a value.
                if (kind == 'E') {
                    EXPECT_EQ(result.signal, FlowSignal::OperandError) << where;
                    EXPECT_EQ(result.type, ValueType::Undefined) << where;
                    continue;
                }
                EXPECT_EQ(result.signal, FlowSignal::None) << where;
                ValueType expected = kind == 'I' ? ValueType::Int : kind == 'F' ? ValueType::Float : ValueType::String;
                EXPECT_EQ(result.type, expected) << where;
                // Comparison and logical results are booleans encoded as INT 0 or 1; arithmetic
                // INT results can be any number and are only checked by type here.
                if (kind == 'I' && op.function != ValueAdd && op.function != ValueSubtract &&
                    op.function != ValueMultiply && op.function != ValueDivide && op.function != ValueModulo) {
                    EXPECT_TRUE(result.integer() == 0 || result.integer() == 1) << where;
                }
            }
        }
    }
}

// The left operand carries a name attribute and an index path, as a variable read would; every
// operator must return a fresh value with neither.
TEST(ValueOperatorsTest, ResultsCarryNoPathOrAttributes) {
    Value left = Int(1);
    AttributeText(left.MutableAttributes(), "name") = "x";
    left.MutableIndexPath().push_back(Int(0));
    for (const NamedOperator& op : kOperators) {
        Value result = op.function(left, Int(2));
        EXPECT_TRUE(result.attributes().empty()) << op.name;
        EXPECT_TRUE(result.indexPath().empty()) << op.name;
    }
}

// One expected outcome: the operator, both operands and the Describe text of the result.
struct Case {
    Operator function;
    Value left;
    Value right;
    const char* expected;
};

TEST(ValueOperatorsTest, ArithmeticAndConcatenation) {
    // Integers wrap in two's complement (kMax + 1 gives kMin, kMax * 2 gives -2), and kMin / -1
    // and kMin % -1 give kMin and 0 instead of failing. Division truncates toward zero and the
    // remainder takes the dividend's sign, so -7 % 2 gives -1. Dividing by zero fails only when
    // both operands are integers; with a float on either side the result is inf or -inf. Adding a
    // string and a number concatenates the number's text in operand order, e.g. x= with 1e6 + 0.5
    // gives x=1e+06.
    const Case cases[] = {
        {ValueAdd, Int(kMax), Int(1), "INT -9223372036854775808"},
        {ValueSubtract, Int(kMin), Int(1), "INT 9223372036854775807"},
        {ValueMultiply, Int(kMax), Int(2), "INT -2"},
        {ValueMultiply, Int(kMin), Int(-1), "INT -9223372036854775808"},
        {ValueDivide, Int(7), Int(2), "INT 3"},
        {ValueDivide, Int(-7), Int(2), "INT -3"},
        {ValueDivide, Int(7), Float(2.0), "FLOAT 3.5"},
        {ValueDivide, Float(1.0), Int(0), "FLOAT inf"},
        {ValueDivide, Float(-1.0), Float(0.0), "FLOAT -inf"},
        {ValueDivide, Int(kMin), Int(-1), "INT -9223372036854775808"},
        {ValueDivide, Int(5), Int(-1), "INT -5"},
        {ValueDivide, Int(1), Int(0), "error"},
        {ValueDivide, Int(0), Int(0), "error"},
        {ValueModulo, Int(-7), Int(2), "INT -1"},
        {ValueModulo, Int(7), Int(-2), "INT 1"},
        {ValueModulo, Int(kMin), Int(-1), "INT 0"},
        {ValueModulo, Int(7), Int(0), "error"},
        {ValueModulo, Float(5.5), Int(2), "error"},
        {ValueAdd, Int(1), Float(0.5), "FLOAT 1.5"},
        {ValueSubtract, Float(0.5), Int(1), "FLOAT -0.5"},
        {ValueAdd, Text("a"), Int(1), "STRING a1"},
        {ValueAdd, Int(1), Text("a"), "STRING 1a"},
        {ValueAdd, Int(-12), Text(""), "STRING -12"},
        {ValueAdd, Float(2.0), Text(""), "STRING 2"},
        {ValueAdd, Text("a"), Float(0.1), "STRING a0.1"},
        {ValueAdd, Text("x="), Float(1e6 + 0.5), "STRING x=1e+06"},
        {ValueAdd, Text("ab"), Text("cd"), "STRING abcd"},
        {ValueMultiply, Text("a"), Int(3), "error"},
        {ValueAdd, MakeArrayValue(1), MakeArrayValue(1), "error"},
        {ValueAdd, MakeDictValue(), MakeDictValue(), "error"},
        {ValueSubtract, Text("5"), Int(1), "error"},
    };
    // The failure message describes both operands, since a case has no name of its own.
    for (const Case& c : cases) {
        EXPECT_EQ(Describe(c.function(c.left, c.right)), c.expected)
            << Describe(c.left) << " with " << Describe(c.right);
    }
    // 0.0 / 0 is checked separately because NaN's text is not compared; only its type and NaN-ness
    // are.
    Value nan = ValueDivide(Float(0.0), Int(0));
    EXPECT_EQ(nan.type, ValueType::Float);
    EXPECT_TRUE(std::isnan(nan.real()));
}

TEST(ValueOperatorsTest, NumberText) {
    // The expected texts keep six significant digits and switch to exponent form for very large or
    // small magnitudes: 123456789 gives 1.23457e+08 while 100000 stays plain, and 1e-05 is
    // exponent form while 0.0001 is not. Whole floats drop the point (2.0 gives 2), and negative
    // zero keeps its sign.
    const std::pair<double, const char*> floats[] = {
        {2.5, "2.5"},
        {2.0, "2"},
        {0.1, "0.1"},
        {1e6 + 0.5, "1e+06"},
        {1e-5, "1e-05"},
        {123456789.0, "1.23457e+08"},
        {100000.0, "100000"},
        {-0.0, "-0"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {1.0 / 3.0, "0.333333"},
        {0.0001, "0.0001"},
    };
    for (auto [number, text] : floats) EXPECT_EQ(FloatText(number), text) << number;
    // IntegerText must print kMin in full, although its magnitude has no positive int64_t
    // counterpart.
    EXPECT_EQ(IntegerText(0), "0");
    EXPECT_EQ(IntegerText(-42), "-42");
    EXPECT_EQ(IntegerText(kMin), "-9223372036854775808");
    EXPECT_EQ(IntegerText(1234567), "1234567");
}

TEST(ValueOperatorsTest, Equality) {
    // copy shares array's storage, and sameStorageAsClass shares dict's storage under the CLASS
    // tag, so the cases below can separate identity from type.
    Value array = MakeArrayValue(1);
    Value copy = array;
    Value dict = MakeDictValue();
    Value sameStorageAsClass = dict;
    sameStorageAsClass.type = ValueType::Class;
    int object = 0;
    // Numbers compare by value across INT and FLOAT, but a number never equals a string of its
    // digits, and NULL differs from UNDEFINED. Strings compare every byte, including those after
    // an embedded zero. Containers are equal only when they share storage, and the same storage
    // under DICT and CLASS tags is unequal. NaN equals nothing, itself included, so != on two NaNs
    // gives 1.
    const Case cases[] = {
        {ValueEquals, Int(1), Float(1.0), "INT 1"},
        {ValueEquals, Float(1.0), Int(1), "INT 1"},
        {ValueEquals, Int(1), Text("1"), "INT 0"},
        {ValueEquals, MakeNullValue(), MakeNullValue(), "INT 1"},
        {ValueEquals, MakeNullValue(), Value(), "INT 0"},
        {ValueEquals, Value(), Value(), "INT 1"},
        {ValueEquals, Text("ab"), Text("ab"), "INT 1"},
        {ValueEquals, Value(std::string("a\0b", 3)), Value(std::string("a\0c", 3)), "INT 0"},
        {ValueEquals, array, copy, "INT 1"},
        {ValueEquals, MakeArrayValue(1), MakeArrayValue(1), "INT 0"},
        {ValueEquals, dict, sameStorageAsClass, "INT 0"},
        {ValueEquals, MakePointerValue(&object), MakePointerValue(&object), "INT 1"},
        {ValueEquals, Float(kNaN), Float(kNaN), "INT 0"},
        {ValueNotEquals, Float(kNaN), Float(kNaN), "INT 1"},
        {ValueNotEquals, MakeNullValue(), Text(""), "INT 1"},
        {ValueNotEquals, Int(2), Float(2.0), "INT 0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Describe(c.function(c.left, c.right)), c.expected)
            << Describe(c.left) << " with " << Describe(c.right);
    }
}

TEST(ValueOperatorsTest, Ordering) {
    // Elements of one array have increasing addresses, so a handle to objects[1] orders above one
    // to objects[0].
    int objects[2] = {0, 0};
    // Strings order by unsigned bytes, so Z comes before a, byte 0x80 comes after a, and a prefix
    // sorts first. INT and FLOAT compare by value, and any comparison involving NaN gives 0. NULL
    // and UNDEFINED answer >= and <= against their own kind with 1, while < and > fail. Handles
    // answer >= by address while <= fails, and strings never order against numbers.
    const Case cases[] = {
        {ValueLess, Text("abc"), Text("abd"), "INT 1"},
        {ValueLess, Text("ab"), Text("abc"), "INT 1"},
        {ValueLess, Text("Z"), Text("a"), "INT 1"},
        {ValueLess, Text("a"), Text("\x80"), "INT 1"},
        {ValueGreaterEqual, Text("b"), Text("b"), "INT 1"},
        {ValueLess, Int(1), Float(1.5), "INT 1"},
        {ValueGreater, Float(2.5), Int(2), "INT 1"},
        {ValueLessEqual, Int(kMax - 1), Int(kMax), "INT 1"},
        {ValueLess, Float(kNaN), Float(1.0), "INT 0"},
        {ValueGreaterEqual, Float(kNaN), Float(kNaN), "INT 0"},
        {ValueLessEqual, Int(1), Float(kNaN), "INT 0"},
        {ValueLessEqual, MakeNullValue(), MakeNullValue(), "INT 1"},
        {ValueGreaterEqual, Value(), Value(), "INT 1"},
        {ValueLess, MakeNullValue(), MakeNullValue(), "error"},
        {ValueGreater, Value(), Value(), "error"},
        {ValueGreaterEqual, MakePointerValue(&objects[1]), MakePointerValue(&objects[0]), "INT 1"},
        {ValueGreaterEqual, MakePointerValue(&objects[0]), MakePointerValue(&objects[1]), "INT 0"},
        {ValueLessEqual, MakePointerValue(&objects[0]), MakePointerValue(&objects[1]), "error"},
        {ValueLess, Text("1"), Int(2), "error"},
        {ValueLess, MakeNullValue(), Value(), "error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Describe(c.function(c.left, c.right)), c.expected)
            << Describe(c.left) << " with " << Describe(c.right);
    }
    // Arrays order by identity: an array against itself is <= and >= but not <, and two distinct
    // arrays are strictly ordered one way, without the test fixing which.
    Value array = MakeArrayValue();
    Value copy = array;
    EXPECT_EQ(ValueGreaterEqual(array, copy).integer(), 1);
    EXPECT_EQ(ValueLessEqual(array, copy).integer(), 1);
    EXPECT_EQ(ValueLess(array, copy).integer(), 0);
    Value other = MakeArrayValue();
    EXPECT_NE(ValueLess(array, other).integer(), ValueGreater(array, other).integer());
}

TEST(ValueOperatorsTest, TruthAndLogicalOperators) {
    // filled holds one UNDEFINED element, pairs holds one entry, and noStorage is an ARRAY with no
    // storage, made by passing size -1.
    Value filled = MakeArrayValue(1);
    Value pairs = MakeDictValue();
    pairs.dict()->pairs[Int(1)] = Int(1);
    Value noStorage;
    MakeArray(noStorage, -1);
    int object = 0;
    // Truth follows emptiness and zero: the empty string, INT 0, both zeros of FLOAT, empty or
    // storage-less containers and a null handle are false, while the text 0 and NaN are true. A
    // CLASS value is true even with no pairs, unlike an empty DICT.
    const std::pair<Value, bool> truths[] = {
        {Value(), false},
        {MakeNullValue(), false},
        {Text(""), false},
        {Text("0"), true},
        {Int(0), false},
        {Int(-1), true},
        {Float(0.0), false},
        {Float(-0.0), false},
        {Float(kNaN), true},
        {MakeArrayValue(), false},
        {filled, true},
        {noStorage, false},
        {MakeDictValue(), false},
        {pairs, true},
        {MakePointerValue(nullptr), false},
        {MakePointerValue(&object), true},
        {Instance(), true},
    };
    for (const auto& [value, truth] : truths) EXPECT_EQ(ValueTruth(value), truth) << Describe(value);

    // The logical operators return INT 0 or 1 from the truth of the operands, never an operand
    // itself, e.g. 1 && an empty string gives INT 0.
    EXPECT_EQ(Describe(ValueAnd(Int(1), Text(""))), "INT 0");
    EXPECT_EQ(Describe(ValueOr(MakeArrayValue(), Int(0))), "INT 0");
    EXPECT_EQ(Describe(ValueAnd(Instance(), Int(1))), "INT 1");
    EXPECT_EQ(Describe(ValueOr(Value(), Text("x"))), "INT 1");
}

TEST(ValueOperatorsTest, KeyOrderOfADict) {
    Value dict = MakeDictValue();
    ValueMap& pairs = dict.dict()->pairs;
    // Thirteen inserts with repeats: the two NaNs are one key, the two NULLs one key, and -0.0 and
    // 0.0 one key, leaving ten pairs. Float(1.0), Int(1) and Text("1") stay distinct because the
    // type tag is compared first.
    for (const Value& key : {Float(1.0), Int(1), Text("1"), Float(kNaN), Float(kInf), Float(-kInf), Float(kNaN),
                             Float(-0.0), Float(0.0), MakeNullValue(), Value(), MakeNullValue(), Text("")}) {
        pairs[key] = Int(1);
    }
    std::vector<std::string> order;
    for (const auto& [key, value] : pairs) order.push_back(Describe(key));
    // Tags order UNDEFINED, NULL, STRING, INT, FLOAT; the zero key keeps the spelling inserted
    // first, -0, and NaN sorts after +inf.
    const std::vector<std::string> expected = {"UNDEFINED",  "NULL",     "STRING ", "STRING 1",  "INT 1",
                                               "FLOAT -inf", "FLOAT -0", "FLOAT 1", "FLOAT inf", "FLOAT nan"};
    ASSERT_EQ(order.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // NaN's text is not compared, so its slot is checked as the last key being a NaN.
        if (expected[i] == "FLOAT nan") {
            EXPECT_TRUE(std::isnan(std::prev(pairs.end())->first.real()));
        } else {
            EXPECT_EQ(order[i], expected[i]) << i;
        }
    }
    EXPECT_TRUE(pairs.contains(Float(kNaN))) << "every NaN is the one NaN key";

    // Value(a) still names a's storage, so the third assignment replaces a's entry, while b, an
    // equal-looking but separate empty array, keeps its own.
    Value a = MakeArrayValue();
    Value b = MakeArrayValue();
    pairs[a] = Int(1);
    pairs[b] = Int(2);
    pairs[Value(a)] = Int(3);
    EXPECT_EQ(pairs.at(a).integer(), 3) << "containers are keys by identity";
    EXPECT_EQ(pairs.at(b).integer(), 2);
    // The tag is compared before the payload, so even the largest INT precedes the smallest FLOAT,
    // and ARRAY, DICT and CLASS follow in that order.
    EXPECT_TRUE(ValueKeyLess(Int(kMax), Float(-kInf))) << "type tag first";
    EXPECT_TRUE(ValueKeyLess(MakeArrayValue(), MakeDictValue()));
    EXPECT_TRUE(ValueKeyLess(MakeDictValue(), Instance()));
}

// A dict's hash index and its key order answer alike through random
// inserts, erasures (by key and by position), copies, swaps and clears, over
// keys of every kind, many of them equivalent under the key order.
TEST(ValueOperatorsTest, HashedLookupsAgreeWithTheKeyOrder) {
    // Some keys are one key under ValueKeyOrder (the two NaNs, the two zeros) and others are
    // different types with equal payloads, so the hash index must merge exactly what the order
    // merges.
    std::vector<Value> keys = {Value(),          MakeNullValue(), Float(kNaN),  Float(-kNaN), Float(0.0),
                               Float(-0.0),      Float(kInf),     Float(-kInf), Float(1.0),   Int(1),
                               Text("1"),        Text(""),        Int(kMin),    Int(kMax),    MakeArrayValue(),
                               MakeArrayValue(), MakeDictValue(), Instance()};
    keys.push_back(keys[14]);  // the same array again: one key
    // 900 further keys of three types make the map grow well past small sizes.
    for (int64_t number = 0; number < 300; ++number) {
        keys.push_back(Int(number * 1024));
        keys.push_back(Float(static_cast<double>(number) / 4));
        keys.push_back(Value("key" + std::to_string(number)));
    }
    // The reference map defines the correct contents and order; dict's ValueMap must match it at
    // every checked step.
    std::map<Value, int64_t, ValueKeyOrder> reference;
    Value dict = MakeDictValue();
    // pairs keeps pointing at dict's map through the swap action below, which exchanges contents,
    // not map objects.
    ValueMap* pairs = &dict.dict()->pairs;
    Value spare = MakeDictValue();
    // A fixed-seed linear congruential generator makes all 4000 steps identical on every run, so a
    // failing step number reproduces.
    uint64_t state = 12345;
    auto next = [&](uint64_t bound) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The draw uses the high bits of the state, reduced to the range 0 to bound - 1.
        return (state >> 33) % bound;
    };
    // check walks both containers in step, then looks up every key; a found entry must have a key
    // equivalent to the one searched and the same hash, so equivalent keys hash alike. String keys
    // are also looked up by string_view, which must land on the same entry.
    auto check = [&](int step) {
        ASSERT_EQ(pairs->size(), reference.size()) << step;
        auto expected = reference.begin();
        for (const auto& [key, value] : *pairs) {
            ASSERT_TRUE(ValueKeySame(key, expected->first) && value.integer() == expected->second) << step;
            ++expected;
        }
        for (const Value& key : keys) {
            auto found = pairs->find(key);
            auto wanted = reference.find(key);
            ASSERT_EQ(found == pairs->end(), wanted == reference.end()) << step << " " << Describe(key);
            if (found != pairs->end()) {
                ASSERT_EQ(found->second.integer(), wanted->second) << step << " " << Describe(key);
                ASSERT_TRUE(ValueKeySame(found->first, key) && ValueKeyHash(found->first) == ValueKeyHash(key));
            }
            if (key.type == ValueType::String) {
                ASSERT_EQ(pairs->find(std::string_view(key.text())), found) << step << " " << key.text();
            }
        }
    };
    // Of every 100 draws, 55 try an insert, 20 erase by key, 15 erase by position, 6 assign
    // through operator[], 2 copy and swap, and 2 clear, the last only on steps divisible by 7.
    for (int step = 0; step < 4000; ++step) {
        const Value& key = keys[next(keys.size())];
        const uint64_t action = next(100);
        if (action < 55) {
            const auto placed = pairs->try_emplace(key, Int(step));
            const auto wanted = reference.try_emplace(key, step);
            ASSERT_EQ(placed.second, wanted.second) << step;
        } else if (action < 75) {
            ASSERT_EQ(pairs->erase(key), reference.erase(key)) << step;
        } else if (action < 90) {
            if (pairs->empty()) continue;
            const size_t at = next(pairs->size());
            // The reference is erased first because its argument is the key stored in pairs'
            // entry, which the next line destroys.
            reference.erase(std::next(pairs->begin(), static_cast<long>(at))->first);
            pairs->erase(std::next(pairs->begin(), static_cast<long>(at)));
        } else if (action < 96) {
            (*pairs)[key] = Int(step);
            reference[key] = step;
        } else if (action < 98) {
            // other receives a full copy that is then swapped in, so later steps run on the copied
            // entries.
            ValueMap& other = spare.dict()->pairs;
            other = *pairs;
            pairs->swap(other);
        } else if (step % 7 == 0) {
            pairs->clear();
            reference.clear();
        }
        // Checks are sparse to keep the run short, but one always follows a swap or a clear, and a
        // final check runs after the loop.
        if (step % 50 == 0 || action >= 96) check(step);
    }
    check(-1);
}

// Keys inserted before a position is taken, the key it is kept at, and keys
// inserted while it is kept: in order, out of order, of mixed kinds, and
// across the size from which keys are hashed.
struct KeptPositionCase {
    const char* name;
    std::vector<Value> before;
    Value at;
    std::vector<Value> after;
};

// Shared cases for the map and set tests below.
std::vector<KeptPositionCase> KeptPositionCases() {
    const auto ints = [](std::initializer_list<int64_t> numbers) {
        std::vector<Value> keys;
        for (int64_t number : numbers) keys.push_back(Int(number));
        return keys;
    };
    // span yields from, from + step and so on, stopping before to in the step's direction;
    // span(40, 0, -3) gives 40, 37, ..., 1, fourteen keys including 19.
    const auto span = [](int64_t from, int64_t to, int64_t step) {
        std::vector<Value> keys;
        for (int64_t number = from; step > 0 ? number < to : number > to; number += step) keys.push_back(Int(number));
        return keys;
    };
    return {
        {"ascending", ints({1, 2, 3}), Int(2), ints({4, 5})},
        {"new keys on both sides", ints({10, 20, 30}), Int(20), ints({25, 5, 35, 15, 22})},
        {"descending past the indexed size", span(40, 0, -3), Int(19), span(41, 0, -2)},
        {"kinds mixed",
         {Text("b"), Float(2.0), Int(2), MakeNullValue()},
         Int(2),
         {Text("a"), Float(1.5), Int(3), Int(1), Text("c"), Value(), Float(kNaN), Float(-0.0)}},
        {"small map grows indexed", ints({7, 3}), Int(3), span(100, 1, -7)},
    };
}

// Pairs stay where they are while keys come in any order: a position kept
// through inserts moves on in key order over the new keys as well, an
// entry's address holds, and erasing while walking leaves the rest in order.
TEST(ValueOperatorsTest, PositionsAndEntriesOutliveInsertsInAnyOrder) {
    for (const KeptPositionCase& test : KeptPositionCases()) {
        SCOPED_TRACE(test.name);
        Value dict = MakeDictValue();
        ValueMap& pairs = dict.dict()->pairs;
        std::map<Value, int64_t, ValueKeyOrder> reference;
        // count gives each insert a distinct value, even inserts that add nothing, so a pair's
        // value tells which insert made it.
        int64_t count = 0;
        const auto insert = [&](const Value& key) {
            pairs.try_emplace(key, Int(count));
            reference.try_emplace(key, count);
            ++count;
        };
        for (const Value& key : test.before) insert(key);
        // kept is taken before the after keys go in and used unchanged afterwards, so inserts must
        // not invalidate it.
        auto kept = pairs.find(test.at);
        ASSERT_NE(kept, pairs.end());
        // entry checks that the mapped value keeps its address, so no growth of the map moves a
        // pair.
        const Value* entry = &kept->second;
        for (const Value& key : test.after) insert(key);
        EXPECT_EQ(&pairs.find(test.at)->second, entry);

        std::vector<std::string> forward;
        std::vector<std::string> wanted;
        // Walking forward from kept must also meet the new keys greater than it, not only the keys
        // present when kept was taken.
        for (auto at = std::next(kept); at != pairs.end(); ++at) forward.push_back(Describe(at->first));
        for (auto at = std::next(reference.find(test.at)); at != reference.end(); ++at)
            wanted.push_back(Describe(at->first));
        EXPECT_EQ(forward, wanted);
        // Repeated inserts find existing keys while kept is held, and must leave the map
        // unchanged.
        for (const Value& key : test.after) insert(key);  // nothing new
        std::vector<std::string> backward;
        wanted.clear();
        // Each step back decrements before reading, so kept itself is excluded on both sides.
        for (auto at = kept; at != pairs.begin();) backward.push_back(Describe((--at)->first));
        for (auto at = reference.find(test.at); at != reference.begin();) wanted.push_back(Describe((--at)->first));
        EXPECT_EQ(backward, wanted);

        // Out-of-order keys again, then every pair of an even value erased on
        // one walk from the back.
        for (int64_t number = 0; number < 12; ++number) insert(Int(1000 - 37 * number));
        // std::next(at).base() is the forward position of at's pair; the position erase returns,
        // wrapped again, refers to the pair before it, so the backward walk goes on without
        // skipping.
        for (auto at = pairs.rbegin(); at != pairs.rend();) {
            if (at->second.integer() % 2 == 0) {
                // The reference is erased first, while at's key is still alive.
                reference.erase(at->first);
                at = std::make_reverse_iterator(pairs.erase(std::next(at).base()));
            } else {
                ++at;
            }
        }
        ASSERT_EQ(pairs.size(), reference.size());
        auto expected = reference.begin();
        for (const auto& [key, value] : pairs) {
            EXPECT_TRUE(ValueKeySame(key, expected->first) && value.integer() == expected->second) << Describe(key);
            ++expected;
        }
    }
}

// The keys from `first` to `last`, described.
template <class Position>
std::vector<std::string> Described(Position first, Position last) {
    std::vector<std::string> keys;
    for (; first != last; ++first) keys.push_back(Describe(*first));
    return keys;
}

// The same, walking back from `from` to `first`.
template <class Position>
std::vector<std::string> DescribedBackward(Position first, Position from) {
    std::vector<std::string> keys;
    while (from != first) keys.push_back(Describe(*--from));
    return keys;
}

// A set walks as std::set does through the same inserts and erasures: a
// position kept while keys come in any order moves on in key order over the
// new keys, and outlives erasing the keys around it, as an iterator and as a
// kept IteratorCell; erasing while walking leaves the rest in order.
TEST(ValueOperatorsTest, SetPositionsOutliveInsertsAndErasesInAnyOrder) {
    for (const KeptPositionCase& test : KeptPositionCases()) {
        SCOPED_TRACE(test.name);
        ValueSet set;
        std::set<Value, ValueKeyOrder> reference;
        const auto insert = [&](const Value& key) {
            // Each insert must agree with std::set on whether the key was new.
            EXPECT_EQ(set.insert(key).second, reference.insert(key).second) << Describe(key);
        };
        // expectSame compares the whole set, and the walks forward and back from the kept
        // position, with the reference.
        const auto expectSame = [&](ValueSet::iterator kept, std::set<Value, ValueKeyOrder>::iterator wanted) {
            ASSERT_EQ(set.size(), reference.size());
            EXPECT_EQ(Described(set.begin(), set.end()), Described(reference.begin(), reference.end()));
            EXPECT_EQ(Described(kept, set.end()), Described(wanted, reference.end()));
            EXPECT_EQ(DescribedBackward(set.begin(), kept), DescribedBackward(reference.begin(), wanted));
        };
        for (const Value& key : test.before) insert(key);
        const ValueSet::iterator kept = set.find(test.at);
        ASSERT_NE(kept, set.end());
        const Value* element = &*kept;
        // cell holds the same position in the form an iterator handle keeps, to be resolved after
        // the erasures.
        IteratorCell cell = MakePositionCell(set, kept);
        for (const Value& key : test.after) insert(key);
        for (const Value& key : test.after) insert(key);  // nothing new
        EXPECT_EQ(&*set.find(test.at), element);
        expectSame(kept, reference.find(test.at));

        // Every earlier key except the kept one is erased, its neighbours included, so the kept
        // iterator must survive erasures around it.
        for (const Value& key : test.before) {
            if (ValueKeySame(key, test.at)) continue;
            EXPECT_EQ(set.erase(key), reference.erase(key)) << Describe(key);
        }
        // test.before.front() differs from test.at in every case, so the loop already erased it
        // and a second erase finds nothing.
        EXPECT_EQ(set.erase(test.before.front()), 0U) << "erased twice";
        expectSame(kept, reference.find(test.at));
        // ResolvePosition yields an empty result when the position can no longer be used; here it
        // must yield the kept iterator.
        const auto resolved = ResolvePosition(cell, set);
        ASSERT_TRUE(resolved) << "its key is still there";
        EXPECT_EQ(*resolved, kept);

        // Out-of-order keys again, the first two erased before a walk puts them
        // in order, then every other element erased on one walk from the back.
        for (int64_t number = 0; number < 12; ++number) insert(Int(1000 - 37 * number));
        // 1000 and 963 are the first two numbers just inserted.
        for (const Value& key : {Int(1000), Int(963)}) EXPECT_EQ(set.erase(key), reference.erase(key));
        bool drop = true;
        // drop flips on every pass, so elements are dropped and kept alternately from the largest
        // down; an erase already moves at to the next element.
        for (auto at = set.rbegin(); at != set.rend(); drop = !drop) {
            if (drop) {
                reference.erase(*at);
                at = std::make_reverse_iterator(set.erase(std::next(at).base()));
            } else {
                ++at;
            }
        }
        EXPECT_EQ(Described(set.begin(), set.end()), Described(reference.begin(), reference.end()));
        // The kept key may have been dropped in that walk; only then must the cell fail to
        // resolve.
        if (!set.contains(test.at)) {
            EXPECT_FALSE(ResolvePosition(cell, set)) << "its element is gone";
        }
    }
}

TEST(ValueOperatorsTest, TextKeysAreInByteOrder) {
    // Pairs in strictly increasing byte order: bytes above 0x7f are large,
    // a prefix comes first, and a difference may sit in any eight-byte word.
    const std::pair<std::string, std::string> ordered[] = {
        {"", "a"},
        {"abc", "abd"},
        {"abc", "abcd"},
        {"\x7f", "\x80"},
        {"key1299", "key13"},
        {"abcde", "abcdf"},
        {"abcdaz", "abcdba"},
        {"abcdefghijkl", "abcdefghijkm"},
        {"abcdefghijaz", "abcdefghijba"},
        {"abcdefgh1", "abcdefgh2"},
        {"abcdefgz", "abcdefha"},
        {"abcdefgh", "abcdefgh\x01"},
        {std::string("ab\0c", 4), "ab\x01"},
        {std::string(40, 'x') + "a", std::string(40, 'x') + "b"},
        {std::string(20, 'x') + "\xff", std::string(20, 'y')},
    };
    // Each pair is checked both ways and for irreflexivity; key1299 precedes key13 because byte 2
    // is below byte 3, not by numeric value.
    for (const auto& [low, high] : ordered) {
        EXPECT_TRUE(ValueKeyLess(Value(low), Value(high))) << low << " < " << high;
        EXPECT_FALSE(ValueKeyLess(Value(high), Value(low))) << high << " > " << low;
        EXPECT_FALSE(ValueKeyLess(Value(low), Value(low))) << low;
    }
}

TEST(ValueOperatorsTest, SortOrder) {
    // CompareForSort orders by type tag first, so both strings precede the ints, and the float
    // comes last although 1.5 is the smallest number.
    std::vector<Value> values = {Int(3), Text("b"), Float(1.5), Text("a"), Int(2)};
    std::sort(values.begin(), values.end(), CompareForSort);
    std::vector<std::string> order;
    for (const Value& value : values) order.push_back(Describe(value));
    EXPECT_EQ(order, (std::vector<std::string>{"STRING a", "STRING b", "INT 2", "INT 3", "FLOAT 1.5"}));

    int object = 0;
    // Two NaNs, +inf and -1.0 test where NaN falls within FLOAT; the rest give one value of each
    // other type.
    std::vector<Value> mixed = {Float(kNaN), Instance(),      Float(kInf), MakePointerValue(&object),
                                Float(-1.0), MakeDictValue(), Float(kNaN), MakeArrayValue(),
                                Value(),     MakeNullValue(), Int(0),      Text("z")};
    std::sort(mixed.begin(), mixed.end(), CompareForSort);
    std::vector<ValueType> types;
    for (const Value& value : mixed) types.push_back(value.type);
    EXPECT_EQ(types, (std::vector<ValueType>{ValueType::Undefined, ValueType::Null, ValueType::String, ValueType::Int,
                                             ValueType::Float, ValueType::Float, ValueType::Float, ValueType::Float,
                                             ValueType::Array, ValueType::Dict, ValueType::Handle, ValueType::Class}));
    // UNDEFINED, NULL, STRING and INT fill indices 0 to 3, so the floats sit at 4 to 7 in the
    // order -1, inf, NaN, NaN.
    EXPECT_EQ(mixed[4].real(), -1.0);
    EXPECT_EQ(mixed[5].real(), kInf);
    EXPECT_TRUE(std::isnan(mixed[6].real()) && std::isnan(mixed[7].real())) << "NaN sorts after +inf";

    // Unlike ValueLess, which orders two distinct arrays, CompareForSort treats them as
    // equivalent: neither sorts before the other.
    Value first = MakeArrayValue();
    Value second = MakeArrayValue();
    EXPECT_FALSE(CompareForSort(first, second));
    EXPECT_FALSE(CompareForSort(second, first));
}

}  // namespace

/*
 * Tests the math_ native functions through the dispatcher. Each name calls the standard function
 * with the same name after math_, and it accepts INT or FLOAT arguments and answers a FLOAT. frexp
 * and modf answer two-element arrays. A wrong name, argument count or argument type makes dispatch
 * answer false and leaves NULL.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "interpreter/make_value.h"
#include "interpreter/value.h"
#include "native/native_dispatch.h"

namespace {

// The dispatcher's return value is ignored. On a refusal, the preset NULL is what comes back.
Value Call(std::vector<Value> arguments) {
    Value result = MakeNullValue();
    DispatchNativeFunction(arguments, result, "");
    return result;
}

Value Float(double number) { return MakeFloatValue(number); }
Value Int(int64_t number) { return MakeIntValue(number); }

// The FLOAT a math_ function answers; fails the test for any other type.
double Math(const std::string& name, std::vector<Value> numbers) {
    // The function name is inserted as the first argument, where the dispatcher looks for it.
    numbers.insert(numbers.begin(), MakeStringValue(name));
    const Value result = Call(std::move(numbers));
    EXPECT_EQ(result.type, ValueType::Float) << name;
    return result.real();
}

TEST(MathFunctions, EachNameCallsItsStandardFunction) {
    struct Case {
        const char* name;
        std::vector<Value> arguments;
        double expected;
    };
    const std::vector<Case> cases = {
        {"math_sqrt", {Int(16)}, 4.0},
        {"math_acos", {Float(0.5)}, std::acos(0.5)},
        {"math_asin", {Float(0.5)}, std::asin(0.5)},
        {"math_atan", {Int(1)}, std::atan(1.0)},
        {"math_atan2", {Int(1), Int(-1)}, 3 * std::atan(1.0)},
        {"math_cos", {Float(1.25)}, std::cos(1.25)},
        {"math_cosh", {Float(1.25)}, std::cosh(1.25)},
        {"math_sin", {Float(1.25)}, std::sin(1.25)},
        {"math_sinh", {Float(1.25)}, std::sinh(1.25)},
        {"math_tanh", {Float(1.25)}, std::tanh(1.25)},
        {"math_exp", {Int(1)}, std::exp(1.0)},
        {"math_log", {Float(10)}, std::log(10.0)},
        {"math_log10", {Int(1000)}, 3.0},
        {"math_pow", {Int(2), Float(0.5)}, std::sqrt(2.0)},
        {"math_ceil", {Float(-2.5)}, -2.0},
        {"math_fabs", {Int(-3)}, 3.0},
        {"math_fabs", {Int(std::numeric_limits<int64_t>::min())}, 9223372036854775808.0},
        {"math_floor", {Float(2.5)}, 2.0},
        {"math_fmod", {Int(-7), Int(3)}, -1.0},
        {"math_fmod", {Float(7.5), Int(-2)}, 1.5},
        {"math_ldexp", {Int(3), Int(-1)}, 1.5},
        {"math_ldexp", {Int(1), Float(3.9)}, 8.0},
        {"math_ldexp", {Int(1), Float(-3.9)}, 0.125},
        {"math_ldexp", {Int(1), Int((int64_t{1} << 32) + 3)}, 8.0},  // the low 32 bits
        {"math_ldexp", {Int(1), Float(1e300)}, std::numeric_limits<double>::infinity()},
        {"math_ldexp", {Int(1), Float(-1e300)}, 0.0},
        {"math_log", {Int(0)}, -std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(Math(c.name, c.arguments), c.expected) << c.name;

    // Domain errors answer NaN as a FLOAT instead of NULL. isnan is used because NaN compares
    // equal to nothing.
    EXPECT_TRUE(std::isnan(Math("math_log", {Int(-1)})));
    EXPECT_TRUE(std::isnan(Math("math_sqrt", {Int(-4)})));
    EXPECT_TRUE(std::isnan(Math("math_ldexp", {Int(1), Float(std::nan(""))})));
}

// frexp answers a FLOAT mantissa and an INT exponent: 8 = 0.5·2^4 and -3 = -0.75·2^2. modf answers
// the integral and fractional parts, both FLOAT, each keeping the sign: -2.5 gives -2 and -0.5.
TEST(MathFunctions, FrexpAndModfAnswerPairs) {
    struct Case {
        const char* name;
        double argument;
        Value first;
        Value second;
    };
    const std::vector<Case> cases = {
        {"math_frexp", 8, Float(0.5), Int(4)},    {"math_frexp", 0, Float(0), Int(0)},
        {"math_frexp", -3, Float(-0.75), Int(2)}, {"math_modf", -2.5, Float(-2), Float(-0.5)},
        {"math_modf", 3, Float(3), Float(0)},
    };
    for (const Case& c : cases) {
        const Value result = Call({MakeStringValue(c.name), Float(c.argument)});
        ASSERT_EQ(result.type, ValueType::Array) << c.name;
        ASSERT_EQ(result.array()->elements.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            const Value& element = result.array()->elements[i];
            const Value& expected = i == 0 ? c.first : c.second;
            EXPECT_EQ(element.type, expected.type) << c.name << " " << c.argument << " element " << i;
            // The element type was checked just above. INT elements are compared exactly, and
            // FLOAT elements with EXPECT_DOUBLE_EQ.
            if (expected.type == ValueType::Int) {
                EXPECT_EQ(element.integer(), expected.integer());
            } else {
                EXPECT_DOUBLE_EQ(element.real(), expected.real());
            }
        }
    }
}

// Numbers given as STRING are not converted, NULL and arrays are refused, counts must match
// exactly, and names match exactly and case-sensitively.
TEST(MathFunctions, WrongNamesCountsAndTypesGiveNull) {
    const std::vector<std::vector<Value>> calls = {
        {MakeStringValue("math_sqrt"), MakeStringValue("16")},
        {MakeStringValue("math_sqrt"), MakeNullValue()},
        {MakeStringValue("math_sqrt"), MakeArrayValue(0)},
        {MakeStringValue("math_sqrt")},
        {MakeStringValue("math_sqrt"), Int(1), Int(2)},
        {MakeStringValue("math_pow"), Int(2)},
        {MakeStringValue("math_pow"), Int(2), MakeStringValue("3")},
        {MakeStringValue("math_ldexp"), Int(1), MakeStringValue("3")},
        {MakeStringValue("math_frexp"), MakeStringValue("8")},
        {MakeStringValue("math_frexp"), Int(8), Int(1)},
        {MakeStringValue("math_modf")},
        {MakeStringValue("math_SQRT"), Int(16)},
        {MakeStringValue("math_sqr"), Int(16)},
        {MakeStringValue("math_"), Int(16)},
    };
    for (std::vector<Value> call : calls) {
        const std::string name = call[0].text();
        const size_t count = call.size() - 1;
        Value result = MakeNullValue();
        EXPECT_FALSE(DispatchNativeFunction(call, result, "")) << name << " with " << count;
        EXPECT_EQ(result.type, ValueType::Null) << name << " with " << count;
    }
}

}  // namespace

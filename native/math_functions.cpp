// The math_ family: the standard floating-point functions on INT or FLOAT
// arguments, answering FLOAT (or a two-element ARRAY for frexp and modf).

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "interpreter/make_value.h"
#include "interpreter/value.h"
#include "native/native_functions.h"

namespace {

using Unary = double (*)(double);
using Binary = double (*)(double, double);

struct MathRow {
    std::string_view name;
    Unary unary;    // set for one-argument functions
    Binary binary;  // set for two-argument functions
};

// The overload sets of <cmath> need a fixed signature to be taken by address.
double Sqrt(double x) { return std::sqrt(x); }
double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Atan(double x) { return std::atan(x); }
double Atan2(double y, double x) { return std::atan2(y, x); }
double Cos(double x) { return std::cos(x); }
double Cosh(double x) { return std::cosh(x); }
double Sin(double x) { return std::sin(x); }
double Sinh(double x) { return std::sinh(x); }
double Tanh(double x) { return std::tanh(x); }
double Exp(double x) { return std::exp(x); }
double Log(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double Pow(double base, double exponent) { return std::pow(base, exponent); }
double Ceil(double x) { return std::ceil(x); }
double Fabs(double x) { return std::fabs(x); }
double Floor(double x) { return std::floor(x); }
double Fmod(double a, double b) { return std::fmod(a, b); }

// The plain functions; math_frexp, math_ldexp and math_modf have shapes of
// their own and are handled beside the table.
constexpr MathRow MathFunctions[] = {
    {"math_sqrt", Sqrt, nullptr},   {"math_acos", Acos, nullptr},   {"math_asin", Asin, nullptr},
    {"math_atan", Atan, nullptr},   {"math_atan2", nullptr, Atan2}, {"math_cos", Cos, nullptr},
    {"math_cosh", Cosh, nullptr},   {"math_sin", Sin, nullptr},     {"math_sinh", Sinh, nullptr},
    {"math_tanh", Tanh, nullptr},   {"math_exp", Exp, nullptr},     {"math_log", Log, nullptr},
    {"math_log10", Log10, nullptr}, {"math_pow", nullptr, Pow},     {"math_ceil", Ceil, nullptr},
    {"math_fabs", Fabs, nullptr},   {"math_floor", Floor, nullptr}, {"math_fmod", nullptr, Fmod},
};

// INT converts to the nearest double, FLOAT is used as is; other types are refused.
bool ToDouble(const Value& value, double& number) {
    if (value.type == ValueType::Int) {
        number = static_cast<double>(value.integer());
        return true;
    }
    if (value.type == ValueType::Float) {
        number = value.real();
        return true;
    }
    return false;
}

// x times 2 to the power of math_ldexp's exponent argument: an INT's low 32
// bits, a FLOAT truncated toward zero. A FLOAT beyond the 32-bit range
// saturates (the product then over- or underflows as it should) instead of
// taking an undefined conversion; a NaN exponent makes the product NaN.
bool Ldexp(double x, const Value& exponent, double& product) {
    if (exponent.type == ValueType::Int) {
        product = std::ldexp(x, static_cast<int32_t>(static_cast<uint32_t>(exponent.integer())));
        return true;
    }
    if (exponent.type != ValueType::Float) return false;
    const double truncated = std::trunc(exponent.real());
    if (std::isnan(truncated)) {
        product = std::numeric_limits<double>::quiet_NaN();
    } else if (truncated >= std::numeric_limits<int32_t>::max()) {
        product = std::ldexp(x, std::numeric_limits<int32_t>::max());
    } else if (truncated <= std::numeric_limits<int32_t>::min()) {
        product = std::ldexp(x, std::numeric_limits<int32_t>::min());
    } else {
        product = std::ldexp(x, static_cast<int32_t>(truncated));
    }
    return true;
}

Value PairOf(Value first, Value second) {
    Value pair = MakeArrayValue(0);
    pair.array()->elements.push_back(std::move(first));
    pair.array()->elements.push_back(std::move(second));
    return pair;
}

}  // namespace

bool CallMathFunction(std::vector<Value>& arguments, Value& result) {
    const std::string_view name = arguments[0].text();
    const size_t count = arguments.size() - 1;
    double x = 0;
    double y = 0;

    for (const MathRow& row : MathFunctions) {
        if (row.name != name) continue;
        if (row.unary && count == 1) {
            if (!ToDouble(arguments[1], x)) return false;
            result = MakeFloatValue(row.unary(x));
            return true;
        }
        if (row.binary && count == 2) {
            if (!ToDouble(arguments[1], x) || !ToDouble(arguments[2], y)) return false;
            result = MakeFloatValue(row.binary(x, y));
            return true;
        }
        return false;
    }

    if (name == "math_frexp" && count == 1) {
        if (!ToDouble(arguments[1], x)) return false;
        int exponent = 0;
        const double mantissa = std::frexp(x, &exponent);
        result = PairOf(MakeFloatValue(mantissa), MakeIntValue(exponent));
        return true;
    }
    if (name == "math_ldexp" && count == 2) {
        double product = 0;
        if (!ToDouble(arguments[1], x) || !Ldexp(x, arguments[2], product)) return false;
        result = MakeFloatValue(product);
        return true;
    }
    if (name == "math_modf" && count == 1) {
        if (!ToDouble(arguments[1], x)) return false;
        double integral = 0;
        const double fraction = std::modf(x, &integral);
        result = PairOf(MakeFloatValue(integral), MakeFloatValue(fraction));
        return true;
    }
    return false;
}

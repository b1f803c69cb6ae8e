/*
 * Implements the language's two-operand operators, the truth of a value, number text and the sort
 * order over Value records. ApplyValueOperator maps a TokenKind to one ValueX function. The
 * arithmetic ones share the Arithmetic template (wrapping INT math, double for any other pair of
 * numbers), the orderings share Ordering and Compare, and the equalities share AreEqual. Number
 * text is written with std::to_chars into a stack buffer of kLongestNumberText bytes, so no
 * temporary string is made. Any unsupported operand pair yields the UNDEFINED value marked with
 * the OperandError signal, which the caller must check.
 */
#include "interpreter/value_operators.h"

#include <charconv>
#include <limits>
#include <string_view>

#include "interpreter/make_value.h"

namespace {

// A default Value is UNDEFINED with no payload; only the signal is set, so the caller tells
// failure apart from a real result.
Value OperandError() {
    Value result;
    result.signal = FlowSignal::OperandError;
    return result;
}

Value Boolean(bool truth) { return Value(truth ? int64_t{1} : int64_t{0}); }

bool IsNumber(const Value& value) { return value.type == ValueType::Int || value.type == ValueType::Float; }

// Only called on numbers. INT values above 2^53 lose precision here, e.g. 2^53+1 becomes 2^53,
// which mixed comparisons and mixed arithmetic inherit.
double AsDouble(const Value& value) {
    return value.type == ValueType::Int ? static_cast<double>(value.integer()) : value.real();
}

// Two's-complement arithmetic that wraps instead of overflowing.
int64_t WrappingAdd(int64_t a, int64_t b) {
    // Unsigned arithmetic wraps modulo 2^64 and the cast back gives two's complement, e.g.
    // WrappingAdd(INT64_MAX, 1) is INT64_MIN, with no signed overflow.
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t WrappingSubtract(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t WrappingMultiply(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// The longest number text, "-9223372036854775808" or "-2.22507e-308".
constexpr size_t kLongestNumberText = 24;

// The texts of numbers, written into a buffer of kLongestNumberText; their
// lengths.
size_t IntegerChars(char* buffer, int64_t number) {
    // to_chars writes no terminator; the length is the returned end pointer minus the buffer
    // start.
    return static_cast<size_t>(std::to_chars(buffer, buffer + kLongestNumberText, number).ptr - buffer);
}
size_t FloatChars(char* buffer, double number) {
    return static_cast<size_t>(
        std::to_chars(buffer, buffer + kLongestNumberText, number, std::chars_format::general, 6).ptr - buffer);
}
// Anything not INT takes the FLOAT branch, so callers pass only numbers.
size_t NumberChars(char* buffer, const Value& number) {
    return number.type == ValueType::Int ? IntegerChars(buffer, number.integer()) : FloatChars(buffer, number.real());
}

void AppendNumberText(std::string& out, const Value& number) {
    char buffer[kLongestNumberText];
    out.append(buffer, NumberChars(buffer, number));
}

// A new text of the two pieces, its storage made once at its length.
Value Joined(std::string_view first, std::string_view second) {
    Value result;
    std::string& text = result.MutableText();
    text.reserve(first.size() + second.size());
    text.append(first).append(second);
    return result;
}

// The numeric operators share one shape: INT with INT by `integers`, any
// other pair of numbers in double by `doubles`, everything else OperandError.
template <class IntegerOperation, class DoubleOperation>
Value Arithmetic(const Value& left, const Value& right, IntegerOperation integers, DoubleOperation doubles) {
    // Example: 3 + 2.5 fails the INT-INT test and gives FLOAT 5.5, while 3 + 2 goes to `integers`.
    // That lambda returns a Value so division can yield OperandError.
    if (!IsNumber(left) || !IsNumber(right)) return OperandError();
    if (left.type == ValueType::Int && right.type == ValueType::Int) return integers(left.integer(), right.integer());
    return MakeFloatValue(doubles(AsDouble(left), AsDouble(right)));
}

enum class Comparison { GreaterEqual, LessEqual, Greater, Less };

template <class T>
bool Compare(Comparison comparison, const T& a, const T& b) {
    switch (comparison) {
        case Comparison::GreaterEqual:
            return a >= b;
        case Comparison::LessEqual:
            return a <= b;
        case Comparison::Greater:
            return a > b;
        case Comparison::Less:
            return a < b;
    }
    // Reached only for a value outside the four enumerators.
    return false;
}

// Addresses compared as integers: a total order with no further meaning.
bool CompareIdentity(Comparison comparison, const void* a, const void* b) {
    // Casting to uintptr_t gives every pointer pair an integer order.
    return Compare(comparison, reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>(b));
}

Value Ordering(const Value& left, const Value& right, Comparison comparison) {
    if (left.type != right.type) {
        // Mixed INT and FLOAT compare in double, e.g. 1 < 1.5 gives 1; any other mix, even DICT
        // with CLASS, is OperandError.
        if (IsNumber(left) && IsNumber(right)) return Boolean(Compare(comparison, AsDouble(left), AsDouble(right)));
        return OperandError();
    }
    switch (left.type) {
        case ValueType::Int:
            return Boolean(Compare(comparison, left.integer(), right.integer()));
        case ValueType::Float:
            return Boolean(Compare(comparison, left.real(), right.real()));
        case ValueType::String:
            return Boolean(Compare(comparison, left.text(), right.text()));
        case ValueType::Array:
            return Boolean(CompareIdentity(comparison, left.array(), right.array()));
        case ValueType::Dict:
        case ValueType::Class:
            return Boolean(CompareIdentity(comparison, left.dict(), right.dict()));
        case ValueType::Handle:
            // Only >= is allowed on handles; the other three comparisons give OperandError.
            if (comparison != Comparison::GreaterEqual) return OperandError();
            return Boolean(CompareIdentity(comparison, left.handle(), right.handle()));
        case ValueType::Null:
        case ValueType::Undefined:
            // Two NULLs or two UNDEFINEDs count as equal, so >= and <= give 1 while strict
            // comparisons are refused.
            if (comparison == Comparison::Greater || comparison == Comparison::Less) return OperandError();
            return Boolean(true);
    }
    return OperandError();
}

bool AreEqual(const Value& left, const Value& right) {
    // INT and FLOAT compare as doubles (1 == 1.0 is true); NULL against UNDEFINED, or INT against
    // STRING, is simply false, never an error.
    if (left.type != right.type) {
        if (left.type == ValueType::Int && right.type == ValueType::Float) {
            return static_cast<double>(left.integer()) == right.real();
        }
        if (left.type == ValueType::Float && right.type == ValueType::Int) {
            return left.real() == static_cast<double>(right.integer());
        }
        return false;
    }
    switch (left.type) {
        case ValueType::String:
            return CompareTexts(TokenKind::EqualEqual, left.text(), right.text());
        case ValueType::Int:
            return left.integer() == right.integer();
        case ValueType::Float:
            // IEEE rules hold, so a NaN equals nothing, itself included.
            return left.real() == right.real();
        case ValueType::Array:
            // Identity only: two distinct arrays with equal elements are unequal.
            return left.array() == right.array();
        case ValueType::Dict:
        case ValueType::Class:
            return left.dict() == right.dict();
        case ValueType::Handle:
            return left.handle() == right.handle();
        case ValueType::Null:
        case ValueType::Undefined:
            return true;
    }
    return false;
}

}  // namespace

bool CompareTexts(TokenKind kind, const std::string& left, const std::string& right) {
    switch (kind) {
        case TokenKind::EqualEqual:
            return left == right;
        case TokenKind::NotEqual:
            return left != right;
        case TokenKind::Greater:
            return Compare(Comparison::Greater, left, right);
        case TokenKind::Less:
            return Compare(Comparison::Less, left, right);
        case TokenKind::GreaterEqual:
            return Compare(Comparison::GreaterEqual, left, right);
        // LessEqual and any kind not named above land here.
        default:
            return Compare(Comparison::LessEqual, left, right);
    }
}

void AppendIntegerText(std::string& out, int64_t number) {
    char buffer[kLongestNumberText];
    out.append(buffer, IntegerChars(buffer, number));
}

void AppendFloatText(std::string& out, double number) {
    char buffer[kLongestNumberText];
    out.append(buffer, FloatChars(buffer, number));
}

std::string IntegerText(int64_t number) {
    std::string text;
    AppendIntegerText(text, number);
    return text;
}

std::string FloatText(double number) {
    std::string text;
    AppendFloatText(text, number);
    return text;
}

// Example: "n=" + 3 gives "n=3" and 2.5 + "x" gives "2.5x". Any pair that is neither two strings
// nor a string with a number falls through to Arithmetic, which rejects non-numbers.
Value ValueAdd(const Value& left, const Value& right) {
    if (left.type == ValueType::String && right.type == ValueType::String) return Joined(left.text(), right.text());
    // One buffer serves both mixed branches; Joined copies out of it before it goes out of scope.
    char number[kLongestNumberText];
    if (left.type == ValueType::String && IsNumber(right)) {
        return Joined(left.text(), std::string_view(number, NumberChars(number, right)));
    }
    if (IsNumber(left) && right.type == ValueType::String) {
        return Joined(std::string_view(number, NumberChars(number, left)), right.text());
    }
    return Arithmetic(
        left, right, [](int64_t a, int64_t b) { return Value(WrappingAdd(a, b)); },
        [](double a, double b) { return a + b; });
}

bool AppendToText(Value& text, const Value& right) {
    // The operand test comes before any change, so a false return leaves text exactly as it was.
    if (text.type != ValueType::String || (right.type != ValueType::String && !IsNumber(right))) return false;
    // What a sum carries: no attributes, no index path.
    text.ClearAttributes();
    text.ClearIndexPath();
    if (right.type == ValueType::String) {
        // MutableText gives this value its own bytes, so the append does not reach other Values
        // sharing the old storage.
        text.MutableText() += right.text();
    } else {
        AppendNumberText(text.MutableText(), right);
    }
    return true;
}

Value ValueSubtract(const Value& left, const Value& right) {
    return Arithmetic(
        left, right, [](int64_t a, int64_t b) { return Value(WrappingSubtract(a, b)); },
        [](double a, double b) { return a - b; });
}

Value ValueMultiply(const Value& left, const Value& right) {
    return Arithmetic(
        left, right, [](int64_t a, int64_t b) { return Value(WrappingMultiply(a, b)); },
        [](double a, double b) { return a * b; });
}

Value ValueDivide(const Value& left, const Value& right) {
    return Arithmetic(
        left, right,
        [](int64_t a, int64_t b) {
            // Only INT division by zero is refused; 1 / 0.0 takes the double path and gives inf.
            if (b == 0) return OperandError();
            // The one quotient that does not fit wraps to itself.
            if (b == -1) return Value(WrappingSubtract(0, a));
            // C++ division truncates toward zero: -7 / 2 is -3.
            return Value(a / b);
        },
        [](double a, double b) { return a / b; });
}

Value ValueModulo(const Value& left, const Value& right) {
    // FLOAT operands are refused outright: 2.5 % 1 is OperandError.
    if (left.type != ValueType::Int || right.type != ValueType::Int) return OperandError();
    if (right.integer() == 0) return OperandError();
    // Any x % -1 is 0, and skipping the % keeps INT64_MIN % -1, undefined in C++, from being
    // evaluated.
    if (right.integer() == -1) return Value(int64_t{0});
    // The remainder takes the left operand's sign: -7 % 3 is -1.
    return Value(left.integer() % right.integer());
}

Value ValueEquals(const Value& left, const Value& right) { return Boolean(AreEqual(left, right)); }

Value ValueNotEquals(const Value& left, const Value& right) { return Boolean(!AreEqual(left, right)); }

Value ValueGreaterEqual(const Value& left, const Value& right) {
    return Ordering(left, right, Comparison::GreaterEqual);
}

Value ValueLessEqual(const Value& left, const Value& right) { return Ordering(left, right, Comparison::LessEqual); }

Value ValueGreater(const Value& left, const Value& right) { return Ordering(left, right, Comparison::Greater); }

Value ValueLess(const Value& left, const Value& right) { return Ordering(left, right, Comparison::Less); }

// Both operands were already evaluated by the caller, so nothing is skipped here; only the INT 1
// or 0 result is decided.
Value ValueAnd(const Value& left, const Value& right) { return Boolean(ValueTruth(left) && ValueTruth(right)); }

Value ValueOr(const Value& left, const Value& right) { return Boolean(ValueTruth(left) || ValueTruth(right)); }

Value ApplyValueOperator(TokenKind kind, const Value& left, const Value& right) {
    switch (kind) {
        case TokenKind::EqualEqual:
            return ValueEquals(left, right);
        case TokenKind::NotEqual:
            return ValueNotEquals(left, right);
        case TokenKind::Plus:
            return ValueAdd(left, right);
        case TokenKind::Minus:
            return ValueSubtract(left, right);
        case TokenKind::Star:
            return ValueMultiply(left, right);
        case TokenKind::Slash:
            return ValueDivide(left, right);
        case TokenKind::Percent:
            return ValueModulo(left, right);
        case TokenKind::Greater:
            return ValueGreater(left, right);
        case TokenKind::Less:
            return ValueLess(left, right);
        case TokenKind::GreaterEqual:
            return ValueGreaterEqual(left, right);
        case TokenKind::LessEqual:
            return ValueLessEqual(left, right);
        case TokenKind::AndAnd:
            return ValueAnd(left, right);
        default:
            // Every kind not listed, OrOr included, is treated as logical or.
            return ValueOr(left, right);
    }
}

bool ValueTruth(const Value& value) {
    switch (value.type) {
        case ValueType::String:
            return !value.text().empty();
        case ValueType::Int:
            return value.integer() != 0;
        case ValueType::Float:
            return value.real() != 0.0;  // NaN is true
        case ValueType::Array:
            // An ARRAY with no storage counts as empty, hence false; the same holds for DICT
            // below.
            return value.array() && !value.array()->elements.empty();
        case ValueType::Dict:
            return value.dict() && !value.dict()->pairs.empty();
        case ValueType::Handle:
            return value.handle() != nullptr;
        case ValueType::Class:
            // A CLASS is true even with no storage or no pairs.
            return true;
        case ValueType::Undefined:
        case ValueType::Null:
            return false;
    }
    return false;
}

bool CompareForSort(const Value& a, const Value& b) {
    // The type tag decides first, so INT 5 and FLOAT 0.5 are ordered by ValueType's enum order,
    // not by value.
    if (a.type != b.type) return a.type < b.type;
    switch (a.type) {
        case ValueType::String:
        case ValueType::Int:
        case ValueType::Float:
            return ValueKeyLess(a, b);
        default:
            // Two arrays, dicts, handles or nulls are never less than each other, which makes them
            // equivalent in the sort.
            return false;
    }
}

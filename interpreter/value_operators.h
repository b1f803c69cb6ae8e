#pragma once
// The two-operand operators of the language, the truth of a value, number
// text and the orderings over values.
//
// Every operator reads both operands and returns a fresh value with no index
// path and no attributes. An operand combination it does not support gives
// signal OperandError and type UNDEFINED (reported by the evaluator as
// "unsupported operand type"); comparisons and the logical operators give
// INT 1 or 0. INT arithmetic wraps on overflow; a mix of INT and FLOAT is
// computed in double and gives FLOAT.

#include <cstdint>
#include <string>

#include "interpreter/token.h"
#include "interpreter/value.h"

// The operator kind names (one of IsValueOperator's; || for
// any other) applied to the two values.
Value ApplyValueOperator(TokenKind kind, const Value& left, const Value& right);

// INT+INT, numbers and strings mixed (the number as text), STRING+STRING.
Value ValueAdd(const Value& left, const Value& right);
// ValueAdd(text, right) made in text itself when text is a STRING and right
// a STRING or a number: the text grows in place unless its storage is
// shared. False (text untouched) for other operands.
bool AppendToText(Value& text, const Value& right);
// Numbers only.
Value ValueSubtract(const Value& left, const Value& right);
Value ValueMultiply(const Value& left, const Value& right);
// Numbers only; INT/INT truncates toward zero, INT division by zero is
// OperandError, the most negative INT / -1 is itself; FLOAT follows IEEE.
Value ValueDivide(const Value& left, const Value& right);
// INT % INT only, with the sign of the left operand; % 0 is OperandError,
// the most negative INT % -1 is 0.
Value ValueModulo(const Value& left, const Value& right);

// Never OperandError: INT and FLOAT compare numerically, other mixed types
// are unequal; containers and handles by identity; NaN equals nothing.
Value ValueEquals(const Value& left, const Value& right);
Value ValueNotEquals(const Value& left, const Value& right);

// Numbers (mixed too), STRING by unsigned bytes, containers by identity;
// HANDLE supports only ">=", NULL and UNDEFINED only ">=" and "<=" (both 1);
// every other pair is OperandError.
Value ValueGreaterEqual(const Value& left, const Value& right);
Value ValueLessEqual(const Value& left, const Value& right);
Value ValueGreater(const Value& left, const Value& right);
Value ValueLess(const Value& left, const Value& right);

// A comparison (== != > < >= <=, the kind named) of two STRINGs' texts, as
// those operators make it: by unsigned bytes.
bool CompareTexts(TokenKind kind, const std::string& left, const std::string& right);

// The order of two texts by unsigned bytes, then by length: below, at or
// above 0 as left is before, equal to or after right. A short common
// start, as most comparisons have, is walked inline.
[[gnu::always_inline]] inline int TextOrder(const std::string& left, const std::string& right) {
    constexpr size_t kWalked = 16;
    const size_t common = left.size() < right.size() ? left.size() : right.size();
    const auto* a = reinterpret_cast<const unsigned char*>(left.data());
    const auto* b = reinterpret_cast<const unsigned char*>(right.data());
    for (const unsigned char* walked = a + (common < kWalked ? common : kWalked); a != walked; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
    }
    if (common > kWalked) {
        if (const int order = __builtin_memcmp(a, b, common - kWalked)) return order;
    }
    return left.size() < right.size() ? -1 : left.size() > right.size() ? 1 : 0;
}

// CompareTexts for a comparison known where it is made.
template <TokenKind kKind>
[[gnu::always_inline]] inline bool CompareTextsAs(const std::string& left, const std::string& right) {
    if constexpr (kKind == TokenKind::EqualEqual || kKind == TokenKind::NotEqual) {
        const bool equal = left.size() == right.size() && TextOrder(left, right) == 0;
        return kKind == TokenKind::EqualEqual ? equal : !equal;
    }
    const int order = TextOrder(left, right);
    if constexpr (kKind == TokenKind::Greater) return order > 0;
    if constexpr (kKind == TokenKind::Less) return order < 0;
    if constexpr (kKind == TokenKind::GreaterEqual) return order >= 0;
    return order <= 0;
}

// Both operands already evaluated; never OperandError.
Value ValueAnd(const Value& left, const Value& right);
Value ValueOr(const Value& left, const Value& right);

// STRING when not empty, INT and FLOAT when not zero (NaN is true), ARRAY and
// DICT when not empty (no storage counts as empty), HANDLE when not null,
// CLASS always, UNDEFINED and NULL never. Value::IsTruthy adds the stop rule.
bool ValueTruth(const Value& value);

// Decimal digits with a leading "-" when negative.
std::string IntegerText(int64_t number);
void AppendIntegerText(std::string& out, int64_t number);
// What a default output stream prints: %g with six significant digits, in
// the classic locale ("2.5", "2", "1e+06", "inf", "-nan").
std::string FloatText(double number);
void AppendFloatText(std::string& out, double number);

// The order of the array method sort: the type tag first, then INT, FLOAT
// and STRING as in ValueKeyLess; any other two values of one type are
// equivalent.
bool CompareForSort(const Value& a, const Value& b);

// ValueKeyLess, the order of dict keys and set elements, is in value.h.

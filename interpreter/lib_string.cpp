/*
 * Implements the script's string methods. CallMethod finds a name's code in a table built once,
 * and CallCode switches on that code against the receiver's text. Each case writes a new value
 * into result and never changes the receiver. A wrong argument count goes to CountError. Some
 * wrong argument types return true and leave result as it was. A start position past the end
 * throws std::out_of_range. Constructing the library also seeds the script random generator from
 * the clock.
 */
#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "interpreter/lib.h"
#include "interpreter/make_value.h"
#include "interpreter/script_random.h"
#include "interpreter/value.h"

namespace {

// Our own text for a start position past the end, the same everywhere.
[[noreturn]] void ThrowInvalidPosition() { throw std::out_of_range("invalid string position"); }

void CheckPosition(int64_t position, const std::string& text) {
    // A negative position would cast to a huge value and throw, but every caller rejects negatives
    // first. With text "abc", position 3 passes and gives an empty tail; position 4 throws.
    if (static_cast<uint64_t>(position) > text.size()) ThrowInvalidPosition();
}

// A count that runs past the end, or is negative, reaches the end.
size_t CountToEnd(int64_t count) { return count < 0 ? std::string::npos : static_cast<size_t>(count); }

// Only these four ASCII bytes count as blank; vertical tab and form feed are kept.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsInt(const Value& value) { return value.type == ValueType::Int; }
bool IsString(const Value& value) { return value.type == ValueType::String; }

// ValueReset lets go of the old payload before the new text is stored.
void SetString(Value& result, std::string text) {
    ValueReset(result);
    result.SetText(std::move(text));
}

// A new text copied once, straight into its storage.
void SetString(Value& result, std::string_view text) { result = Value(text); }

void SetInt(Value& result, int64_t number) {
    ValueReset(result);
    result.SetInteger(number);
}

// Turns std::string::npos into -1, the script's value for "not found".
int64_t PositionOrMinusOne(size_t position) {
    return position == std::string::npos ? -1 : static_cast<int64_t>(position);
}

int64_t Find(const std::string& text, const std::vector<Value>& arguments) {
    const Value& needle = arguments[0];
    if (!IsString(needle)) return -1;
    // With one argument the search starts at 0.
    if (arguments.size() == 1) return PositionOrMinusOne(text.find(needle.text()));
    const Value& from = arguments[1];
    // A bad start gives -1 rather than throwing. A start equal to the size is allowed, so
    // "abc".find("", 3) gives 3.
    if (!IsInt(from) || from.integer() < 0 || static_cast<uint64_t>(from.integer()) > text.size()) return -1;
    return PositionOrMinusOne(text.find(needle.text(), static_cast<size_t>(from.integer())));
}

int64_t ReverseFind(const std::string& text, const std::vector<Value>& arguments) {
    const Value& needle = arguments[0];
    if (!IsString(needle)) return -1;
    if (arguments.size() == 1) return PositionOrMinusOne(text.rfind(needle.text()));
    const Value& from = arguments[1];
    if (!IsInt(from)) return -1;
    // A negative start searches from the end, as with one argument; rfind itself clamps a start
    // past the end.
    size_t start = from.integer() < 0 ? std::string::npos : static_cast<size_t>(from.integer());
    return PositionOrMinusOne(text.rfind(needle.text(), start));
}

// Every occurrence, left to right; the search goes on after each inserted
// replacement. An empty needle would never advance, so it replaces nothing.
std::string ReplaceAll(const std::string& text, const std::string& needle, const std::string& replacement) {
    if (needle.empty()) return text;
    std::string out;
    size_t start = 0;
    // The search resumes after the whole needle, so occurrences never overlap. With "aaa", needle
    // "aa" and replacement "x", the result is "xa".
    for (size_t found; (found = text.find(needle, start)) != std::string::npos; start = found + needle.size()) {
        out.append(text, start, found - start);
        out += replacement;
    }
    out.append(text, start, std::string::npos);
    return out;
}

// Pieces between the separators; an empty separator cuts nowhere.
void Split(std::string_view text, std::string_view separator, Value& result) {
    ValueReset(result);
    MakeArray(result, 0);
    std::vector<Value>& pieces = result.array()->elements;
    if (separator.empty()) {
        pieces.emplace_back(text);
        return;
    }
    size_t start = 0;
    if (separator.size() == 1) {
        // One growth of the array instead of one per doubling.
        const char cut = separator[0];
        // The number of pieces is the number of cuts plus one. "a,b,,c" with "," has 3 cuts and
        // gives 4 pieces, one of them empty.
        pieces.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), cut)) + 1);
        for (size_t found; (found = text.find(cut, start)) != std::string_view::npos; start = found + 1) {
            pieces.emplace_back(text.substr(start, found - start));
        }
    } else {
        for (size_t found; (found = text.find(separator, start)) != std::string_view::npos;
             start = found + separator.size()) {
            pieces.emplace_back(text.substr(start, found - start));
        }
    }
    // The tail after the last separator is always added, so "a," splits into "a" and "".
    pieces.emplace_back(text.substr(start));
}

std::string_view Trim(std::string_view text, bool leading, bool trailing) {
    size_t first = 0;
    size_t last = text.size();
    if (leading) {
        while (first < last && IsBlank(text[first])) ++first;
    }
    if (trailing) {
        while (last > first && IsBlank(text[last - 1])) --last;
    }
    // When the leading pass eats the whole text, last equals first and the result is empty.
    return text.substr(first, last - first);
}

// The text with the letters of one case in the other; every other byte as
// it is.
void SetChangedCase(Value& result, std::string_view text, bool upper) {
    const char first = upper ? 'a' : 'A';
    const int shift = upper ? 'A' - 'a' : 'a' - 'A';
    Value changed(text);
    for (char& c : changed.MutableText()) {
        // The subtraction wraps to a large unsigned value for bytes below first, so one test
        // covers both ends of the 26-letter range. For upper, 'c' - 'a' = 2 passes and 'c' + ('A'
        // - 'a') gives 'C'.
        if (static_cast<unsigned char>(c - first) < 26) c = static_cast<char>(c + shift);
    }
    result = std::move(changed);
}

// Maps each script name to the code that CallCode switches on.
const MethodTable& StringMethods() {
    // Built on first use, thread-safely; kept for the process.
    static const auto* table = new MethodTable{
        {"substr", MethodSubstr}, {"find", MethodFind},   {"rfind", MethodRfind},   {"replace", MethodReplace},
        {"split", MethodSplit},   {"size", MethodSize},   {"insert", MethodInsert}, {"erase", MethodErase},
        {"trim", MethodTrim},     {"ltrim", MethodLtrim}, {"rtrim", MethodRtrim},   {"lower", MethodLower},
        {"upper", MethodUpper}};
    return *table;
}

}  // namespace

Lib_String::Lib_String() : Lib(StringMethods()) { SeedScriptRandomFromClock(); }

bool Lib_String::CallMethod(const std::string& name, const Value& receiver, const std::vector<Value>& arguments,
                            Value& result) {
    // A successful lookup also clears lastError again in CallCode. An unknown name returns false
    // without touching result.
    lastError.clear();
    MethodCode code;
    if (!LookUpMethod(name, code)) return false;
    return CallCode(code, receiver, arguments, result);
}

bool Lib_String::CallCode(MethodCode code, const Value& receiver, const std::vector<Value>& arguments, Value& result) {
    lastError.clear();
    const std::string& text = receiver.text();
    const size_t count = arguments.size();

    switch (code) {
        case MethodSubstr: {
            if (count != 1 && count != 2) return CountError("substr");
            const Value& start = arguments[0];
            // A start that is negative or not an integer returns true and leaves result unchanged.
            if (!IsInt(start) || start.integer() < 0) return true;
            if (count == 1) {
                CheckPosition(start.integer(), text);
                // The slice is taken from a view and copied only once, into result.
                SetString(result, std::string_view(text).substr(static_cast<size_t>(start.integer())));
                return true;
            }
            const Value& length = arguments[1];
            if (!IsInt(length) || length.integer() < 0) return true;
            CheckPosition(start.integer(), text);
            // A length past the end is clamped, so "hello" with start 3 and length 10 gives "lo".
            SetString(result, std::string_view(text).substr(static_cast<size_t>(start.integer()),
                                                            static_cast<size_t>(length.integer())));
            return true;
        }
        case MethodFind:
            if (count != 1 && count != 2) return CountError("find");
            SetInt(result, Find(text, arguments));
            return true;
        case MethodRfind:
            if (count != 1 && count != 2) return CountError("rfind");
            SetInt(result, ReverseFind(text, arguments));
            return true;
        case MethodReplace: {
            // Two arguments replace every occurrence of a string. Three arguments replace a span
            // given by a start and a length.
            if (count == 2) {
                if (IsString(arguments[0]) && IsString(arguments[1])) {
                    SetString(result, ReplaceAll(text, arguments[0].text(), arguments[1].text()));
                }
                return true;
            }
            if (count != 3) return CountError("replace");
            const Value& start = arguments[0];
            const Value& length = arguments[1];
            const Value& replacement = arguments[2];
            if (!IsInt(start) || !IsInt(length) || !IsString(replacement)) return true;
            // A negative start gives back the text unchanged.
            if (start.integer() < 0) {
                SetString(result, std::string_view(text));
                return true;
            }
            CheckPosition(start.integer(), text);
            std::string changed = text;
            // A negative length reaches the end. "hello" with (1, 2, "XY") gives "hXYlo"; with (1,
            // -1, "X") it gives "hX".
            changed.replace(static_cast<size_t>(start.integer()), CountToEnd(length.integer()), replacement.text());
            SetString(result, std::move(changed));
            return true;
        }
        case MethodSplit:
            if (count != 1) return CountError("split");
            // A separator that is not a string leaves result unchanged.
            if (IsString(arguments[0])) Split(text, arguments[0].text(), result);
            return true;
        case MethodSize:
            if (!NoArguments(arguments)) return CountError("size");
            SetInt(result, static_cast<int64_t>(text.size()));
            return true;
        case MethodInsert: {
            if (count != 2) return CountError("insert");
            const Value& start = arguments[0];
            // Bad arguments give back a copy of the text rather than leaving result unchanged.
            if (!IsInt(start) || start.integer() < 0 || !IsString(arguments[1])) {
                SetString(result, std::string_view(text));
                return true;
            }
            CheckPosition(start.integer(), text);
            std::string changed = text;
            changed.insert(static_cast<size_t>(start.integer()), arguments[1].text());
            SetString(result, std::move(changed));
            return true;
        }
        case MethodErase: {
            if (count != 2) return CountError("erase");
            const Value& start = arguments[0];
            if (!IsInt(start) || start.integer() < 0 || !IsInt(arguments[1])) {
                SetString(result, std::string_view(text));
                return true;
            }
            CheckPosition(start.integer(), text);
            std::string changed = text;
            // "hello" with (1, 2) gives "hlo"; a negative count erases to the end.
            changed.erase(static_cast<size_t>(start.integer()), CountToEnd(arguments[1].integer()));
            SetString(result, std::move(changed));
            return true;
        }
        case MethodTrim:
            if (!NoArguments(arguments)) return CountError("trim");
            // Trim returns a view into text, which SetString copies.
            SetString(result, Trim(text, true, true));
            return true;
        case MethodLtrim:
            if (!NoArguments(arguments)) return CountError("ltrim");
            SetString(result, Trim(text, true, false));
            return true;
        case MethodRtrim:
            if (!NoArguments(arguments)) return CountError("rtrim");
            SetString(result, Trim(text, false, true));
            return true;
        case MethodLower:
            if (!NoArguments(arguments)) return CountError("lower");
            SetChangedCase(result, text, false);
            return true;
        case MethodUpper:
            if (!NoArguments(arguments)) return CountError("upper");
            SetChangedCase(result, text, true);
            return true;
        // A code that belongs to no case here returns false.
        default:
            return false;
    }
}

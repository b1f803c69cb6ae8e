#include "interpreter/format_printf.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <climits>
#include <locale.h>
#include <string_view>

namespace {

// The bytes that end a spec: its conversion letter, or a zero byte, which
// ends the format.
bool EndsSpec(char c) {
    switch (c) {
        case 's':
        case 'c':
        case 'd':
        case 'f':
        case 'x':
        case 'X':
        case 'o':
        case '\0':
            return true;
        default:
            return false;
    }
}

bool IsLengthModifier(char c) {
    switch (c) {
        case 'h':
        case 'l':
        case 'L':
        case 'q':
        case 'j':
        case 'z':
        case 't':
            return true;
        default:
            return false;
    }
}

// One conversion, taken apart: literal text in front of it (from "%%" pairs
// and other bytes), then the rebuilt directive without length modifier. No
// letter when the spec's last byte follows "%%" pairs with no lone "%": it
// is then literal text too, as the platform's formatter reads it.
struct Conversion {
    std::string literal;
    // The flags, each once: the formatter reads them as a set.
    bool leftAligned = false;
    bool plus = false;
    bool blank = false;
    bool alternate = false;
    bool zeros = false;
    int width = -1;
    int precision = -1;
    char letter = 0;
};

// Digits as a number, saturated at the largest int.
int ReadNumber(std::string_view spec, size_t& at) {
    int number = 0;
    for (; at < spec.size() && spec[at] >= '0' && spec[at] <= '9'; ++at) {
        const int digit = spec[at] - '0';
        number = number > (INT_MAX - digit) / 10 ? INT_MAX : number * 10 + digit;
    }
    return number;
}

// Notes the flag `c`; false when it is none.
bool TakeFlag(char c, Conversion& conversion) {
    switch (c) {
        case '-':
            conversion.leftAligned = true;
            return true;
        case '+':
            conversion.plus = true;
            return true;
        case ' ':
            conversion.blank = true;
            return true;
        case '#':
            conversion.alternate = true;
            return true;
        case '0':
            conversion.zeros = true;
            return true;
        default:
            return false;
    }
}

// Parses a spec that ends in its conversion letter. False when the spec
// holds a second conversion, a "*" width, a positional argument or a locale
// dependent flag: such a spec gives the empty piece.
bool ParseConversion(std::string_view spec, Conversion& conversion) {
    const size_t last = spec.size() - 1;
    size_t at = 0;
    bool directive = false;
    while (at < last) {
        if (spec[at] != '%') {
            conversion.literal += spec[at++];
            continue;
        }
        if (spec[at + 1] == '%') {
            conversion.literal += '%';
            at += 2;
            continue;
        }
        ++at;
        while (at < last && TakeFlag(spec[at], conversion)) ++at;
        if (at < last && spec[at] >= '0' && spec[at] <= '9') conversion.width = ReadNumber(spec, at);
        if (at < last && spec[at] == '.') {
            ++at;
            conversion.precision = ReadNumber(spec, at);
        }
        while (at < last && IsLengthModifier(spec[at])) ++at;
        if (at != last) return false;
        directive = true;
    }
    if (at != last) return false;
    if (directive) {
        conversion.letter = spec[last];
    } else {
        conversion.literal += spec[last];
    }
    return true;
}

// "%.<precision>f" of a finite number into [first, last): its end, or null
// when it does not fit. Up to 15 decimals of a number whose digits fit in 52
// bits are made here: the number times a power of ten, rounded to the
// nearest integer, ties to even, on the product's exact value (the rounded
// product plus the rounding error that fma gives), as the C library rounds.
char* FixedDigits(char* first, char* last, double number, int precision) {
    static constexpr double kScales[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double magnitude = std::fabs(number);
    const double scaled = precision < 16 ? magnitude * kScales[precision] : 0.0;
    if (precision >= 16 || !(scaled < 0x1p52) || last - first < 40) {
        const auto [end, error] = std::to_chars(first, last, number, std::chars_format::fixed, precision);
        return error == std::errc() ? end : nullptr;
    }
    uint64_t digits = 0;
    // Below one half the product rounds to zero, and its error could underflow.
    if (scaled >= 0.5) {
        const double error = std::fma(magnitude, kScales[precision], -scaled);
        const double whole = std::floor(scaled);
        // Near zero it is exact, a multiple of the product's unit in the last
        // place, which exceeds the error: its sign alone tells, unless it is 0.
        const double aboveHalf = scaled - whole - 0.5;
        const bool odd = (static_cast<uint64_t>(whole) & 1) != 0;
        const bool up = aboveHalf > 0.0 || (aboveHalf == 0.0 && (error > 0.0 || (error == 0.0 && odd)));
        digits = static_cast<uint64_t>(whole) + (up ? 1 : 0);
    }
    uint64_t scale = 1;
    for (int place = 0; place < precision; ++place) scale *= 10;
    char* at = first;
    if (std::signbit(number)) *at++ = '-';
    at = std::to_chars(at, last, digits / scale).ptr;
    if (precision == 0) return at;
    *at++ = '.';
    uint64_t rest = digits % scale;
    for (char* place = at + precision - 1; place >= at; --place) {
        *place = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    return at + precision;
}

class ClassicNumbers {
public:
    ClassicNumbers() : previous_(uselocale(ClassicLocale())) {}
    ~ClassicNumbers() { uselocale(previous_); }
    ClassicNumbers(const ClassicNumbers&) = delete;
    ClassicNumbers& operator=(const ClassicNumbers&) = delete;

private:
    locale_t previous_;
};

template <class Argument>
void AppendFormatted(std::string& piece, const std::string& directive, Argument argument) {
    ClassicNumbers classic;
    char buffer[256];
    const int length = std::snprintf(buffer, sizeof buffer, directive.c_str(), argument);
    if (length <= 0) return;
    if (static_cast<size_t>(length) < sizeof buffer) {
        piece.append(buffer, static_cast<size_t>(length));
        return;
    }
    const size_t start = piece.size();
    piece.resize(start + static_cast<size_t>(length) + 1);
    std::snprintf(piece.data() + start, static_cast<size_t>(length) + 1, directive.c_str(), argument);
    piece.resize(start + static_cast<size_t>(length));
}

// What snprintf gives for text padded to width by the flags "-" and "0"
// (zeros go after a leading minus sign).
void AppendPadded(std::string& piece, std::string_view text, int width, bool leftAligned, bool zeros) {
    const size_t field = width > 0 ? static_cast<size_t>(width) : 0;
    const size_t padding = field > text.size() ? field - text.size() : 0;
    if (leftAligned) {
        piece.append(text);
        piece.append(padding, ' ');
    } else if (zeros) {
        const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
        piece.append(text.substr(0, sign));
        piece.append(padding, '0');
        piece.append(text.substr(sign));
    } else {
        piece.append(padding, ' ');
        piece.append(text);
    }
}

// The byte of a one-byte STRING read as a signed char and widened to a
// 32-bit pattern.
uint32_t BytePattern(const Value& argument) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(argument.text()[0])));
}

// What %x, %X and %o read of an INT: its low 32 bits as an unsigned number.
unsigned Low32Bits(const Value& argument, bool isInt) {
    return isInt ? static_cast<unsigned>(static_cast<uint64_t>(argument.integer()) & 0xffffffffu)
                 : static_cast<unsigned>(BytePattern(argument));
}

// The common conversions formatted here, as snprintf would: %d, %x, %X
// and %o without a precision, %f of a finite number and %s, with no flag but
// "-" (and "0" for numbers). False leaves the conversion to snprintf.
bool AppendDirectly(std::string& piece, const Conversion& conversion, const Value& argument, bool isInt) {
    if (conversion.plus || conversion.blank || conversion.alternate) return false;
    if (conversion.zeros && conversion.letter == 's') return false;
    const bool leftAligned = conversion.leftAligned;
    const bool zeros = conversion.zeros;
    const int width = std::min(conversion.width, kLargestFieldWidth);
    char buffer[512];
    const auto append = [&](const char* end) {
        AppendPadded(piece, std::string_view(buffer, static_cast<size_t>(end - buffer)), width, leftAligned, zeros);
    };
    switch (conversion.letter) {
        case 'd': {
            if (conversion.precision >= 0) return false;
            const long long number =
                isInt ? static_cast<long long>(argument.integer()) : static_cast<long long>(BytePattern(argument));
            append(std::to_chars(buffer, buffer + sizeof buffer, number).ptr);
            return true;
        }
        case 'x':
        case 'X':
        case 'o': {
            if (conversion.precision >= 0) return false;
            char* const end = std::to_chars(buffer, buffer + sizeof buffer, Low32Bits(argument, isInt),
                                            conversion.letter == 'o' ? 8 : 16)
                                  .ptr;
            if (conversion.letter == 'X') {
                std::transform(buffer, end, buffer,
                               [](char c) { return c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c; });
            }
            append(end);
            return true;
        }
        case 'f': {
            const double number = argument.real();
            if (!std::isfinite(number)) return false;
            const int precision = conversion.precision < 0 ? 6 : std::min(conversion.precision, kLargestFieldWidth);
            char* const end = FixedDigits(buffer, buffer + sizeof buffer, number, precision);
            if (!end) return false;
            append(end);
            return true;
        }
        case 's': {
            // Up to the first zero byte, as a C string.
            std::string_view text(argument.text().c_str());
            if (conversion.precision >= 0) text = text.substr(0, static_cast<size_t>(conversion.precision));
            AppendPadded(piece, text, width, leftAligned, false);
            return true;
        }
        default:
            return false;
    }
}

// Appends the piece for one spec; false, with nothing appended, when the
// argument's type does not fit the letter.
bool FormatSpec(std::string_view spec, const Value& argument, std::string& piece) {
    const char letter = spec.back();
    const bool isInt = argument.type == ValueType::Int;
    const bool isByte = argument.type == ValueType::String && argument.text().size() == 1;
    switch (letter) {
        case 's':
            if (argument.type != ValueType::String) return false;
            break;
        case 'f':
            if (argument.type != ValueType::Float) return false;
            break;
        default:
            if (!isInt && !isByte) return false;
            break;
    }

    Conversion conversion;
    if (!ParseConversion(spec, conversion)) return true;
    piece += conversion.literal;
    if (conversion.letter == 0) return true;
    if (AppendDirectly(piece, conversion, argument, isInt)) return true;

    // Only a width, or a precision that pads a number, makes the piece long;
    // those are held to the widest field. A precision only cuts a text.
    std::string directive = "%";
    if (conversion.leftAligned) directive += '-';
    if (conversion.plus) directive += '+';
    if (conversion.blank) directive += ' ';
    if (conversion.alternate) directive += '#';
    if (conversion.zeros) directive += '0';
    if (conversion.width >= 0) directive += std::to_string(std::min(conversion.width, kLargestFieldWidth));
    if (conversion.precision >= 0) {
        const int precision = letter == 's' ? conversion.precision : std::min(conversion.precision, kLargestFieldWidth);
        directive += '.';
        directive += std::to_string(precision);
    }

    switch (letter) {
        case 's':
            AppendFormatted(piece, directive + 's', argument.text().c_str());
            break;
        case 'f':
            AppendFormatted(piece, directive + 'f', argument.real());
            break;
        case 'd': {
            const long long number =
                isInt ? static_cast<long long>(argument.integer()) : static_cast<long long>(BytePattern(argument));
            AppendFormatted(piece, directive + "lld", number);
            break;
        }
        case 'c': {
            const int byte = isInt ? static_cast<int>(static_cast<unsigned char>(argument.integer()))
                                   : static_cast<int>(static_cast<unsigned char>(argument.text()[0]));
            AppendFormatted(piece, directive + 'c', byte);
            break;
        }
        default:
            AppendFormatted(piece, directive + letter, Low32Bits(argument, isInt));
            break;
    }
    return true;
}

}  // namespace

locale_t ClassicLocale() {
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return classic;
}

FormattedText FormatPrintf(std::string_view format, const std::vector<Value>& arguments) {
    if (format.size() < 2) return {std::string(), kFormatNumberError};
    // The rewritten text is built beside the format: it holds the format's
    // first `copied` bytes with each spec among them replaced by its piece.
    // What follows a piece is the format's own text, so the scan goes on in
    // the format itself.
    FormattedText result;
    std::string& text = result.text;
    // A format too long for the text's inline room makes a text longer still,
    // as a rule: room for that at once instead of growing twice.
    if (format.size() > text.capacity()) text.reserve(2 * format.size());
    size_t copied = 0;
    size_t nextArgument = 0;
    // The last byte never starts a spec.
    const size_t last = format.size() - 1;
    for (size_t position = 0; position < last; ++position) {
        const char byte = format[position];
        if (byte == '\0') break;
        if (byte != '%') continue;
        size_t letter = position + 1;
        while (letter < format.size() && !EndsSpec(format[letter])) ++letter;
        if (letter == format.size() || format[letter] == '\0') break;
        if (nextArgument >= arguments.size()) return {std::string(), kFormatNumberError};
        text.append(format.substr(copied, position - copied));
        if (!FormatSpec(format.substr(position, letter - position + 1), arguments[nextArgument], text)) {
            return {std::string(), kFormatTypeError};
        }
        copied = letter + 1;
        ++nextArgument;
        position = letter;  // the scan goes on after the spec
    }
    text.append(format.substr(copied));
    return result;
}

std::string FixedText(double number) {
    char buffer[400];
    char* const end = FixedDigits(buffer, buffer + sizeof buffer, number, 6);
    return end ? std::string(buffer, end) : std::string();
}

std::string PointerText(const void* pointer) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
    std::string text(16, '0');
    for (int index = 15; index >= 0; --index) {
        text[static_cast<size_t>(index)] = kDigits[bits & 0xf];
        bits >>= 4;
    }
    return text;
}

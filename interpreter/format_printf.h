#pragma once
// Formatted output of script values: the formatter behind printf and
// sprintf, and the number and pointer texts that print and _str share.
//
// Script-written formats are parsed here, never handed to the platform's
// printf as they are: each conversion is checked against its argument and
// rebuilt, and only that one validated conversion, with that one argument,
// reaches snprintf (in the classic "C" locale, whatever LC_NUMERIC says).

#include <clocale>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/value.h"

inline constexpr const char* kFormatNumberError = "sprintf argument number error\r\n";
inline constexpr const char* kFormatTypeError = "sprintf argument type error\r\n";

// Widths, and precisions of numbers, above this are taken as this, so no
// conversion can ask for an unbounded amount of memory.
inline constexpr int kLargestFieldWidth = 4096;

struct FormattedText {
    std::string text;   // the rewritten format; meaningful only without error
    std::string error;  // empty, kFormatNumberError or kFormatTypeError
};

// Rewrites format, replacing each conversion (a "%" up to the first of the
// letters s c d f x X o) by the next argument formatted by it. Inserted text
// is never scanned again; left-over arguments are ignored. A conversion that
// holds anything but flags, a width, a precision, a length modifier (which
// is dropped) and "%%" pairs before its letter is refused and gives the
// empty piece. A letter after "%%" pairs alone stays literal text.
FormattedText FormatPrintf(std::string_view format, const std::vector<Value>& arguments);

// "%f" of the number: six decimals, a point as decimal separator.
std::string FixedText(double number);

// The one printed form of a pointer, in print, _str and "%p"-like places:
// sixteen upper-case hexadecimal digits.
std::string PointerText(const void* pointer);

// The classic "C" locale, for conversions that must not follow LC_NUMERIC.
locale_t ClassicLocale();

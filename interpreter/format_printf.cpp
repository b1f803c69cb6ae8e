#include "interpreter/format_printf.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <climits>
#include <cstring>
#include <locale.h>
#include <string_view>

namespace {

constexpr std::string_view kConversionLetters("scdfxXo\0", 8);

// One conversion, taken apart: literal text in front of it (from "%%" pairs
// and other bytes), then the rebuilt directive without length modifier. No
// letter when the spec's last byte follows "%%" pairs with no lone "%": it
// is then literal text too, as the platform's formatter reads it.
struct Conversion {
  std::string literal;
  std::string flags;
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
    while (at < last && std::strchr("-+ #0", spec[at]) != nullptr) conversion.flags += spec[at++];
    if (at < last && spec[at] >= '0' && spec[at] <= '9') conversion.width = ReadNumber(spec, at);
    if (at < last && spec[at] == '.') {
      ++at;
      conversion.precision = ReadNumber(spec, at);
    }
    while (at < last && std::strchr("hlLqjzt", spec[at]) != nullptr) ++at;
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

// The common conversions formatted here, as snprintf would: %d without a
// precision, %f of a finite number and %s, with no flag but "-" (and "0"
// for numbers). False leaves the conversion to snprintf.
bool AppendDirectly(std::string& piece, const Conversion& conversion, const Value& argument, bool isInt) {
  bool leftAligned = false;
  bool zeros = false;
  for (const char flag : conversion.flags) {
    if (flag == '-') {
      leftAligned = true;
    } else if (flag == '0' && conversion.letter != 's') {
      zeros = true;
    } else {
      return false;
    }
  }
  const int width = std::min(conversion.width, kLargestFieldWidth);
  char buffer[512];
  switch (conversion.letter) {
    case 'd': {
      if (!isInt || conversion.precision >= 0) return false;
      const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, argument.integer());
      AppendPadded(piece, std::string_view(buffer, static_cast<size_t>(end - buffer)), width, leftAligned, zeros);
      return true;
    }
    case 'f': {
      const double number = argument.real();
      if (!std::isfinite(number)) return false;
      const int precision = conversion.precision < 0 ? 6 : std::min(conversion.precision, kLargestFieldWidth);
      const auto [end, error] =
          std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed, precision);
      if (error != std::errc()) return false;
      AppendPadded(piece, std::string_view(buffer, static_cast<size_t>(end - buffer)), width, leftAligned, zeros);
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

// The byte of a one-byte STRING read as a signed char and widened to a
// 32-bit pattern.
uint32_t BytePattern(const Value& argument) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(argument.text()[0])));
}

// Forms the piece for one spec; false when the argument's type does not fit
// the letter.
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
  piece = conversion.literal;
  if (conversion.letter == 0) return true;
  if (AppendDirectly(piece, conversion, argument, isInt)) return true;

  // Only a width, or a precision that pads a number, makes the piece long;
  // those are held to the widest field. A precision only cuts a text.
  std::string directive = "%" + conversion.flags;
  if (conversion.width >= 0) directive += std::to_string(std::min(conversion.width, kLargestFieldWidth));
  if (conversion.precision >= 0) {
    const int precision = letter == 's' ? conversion.precision : std::min(conversion.precision, kLargestFieldWidth);
    directive += "." + std::to_string(precision);
  }

  switch (letter) {
    case 's':
      AppendFormatted(piece, directive + 's', argument.text().c_str());
      break;
    case 'f':
      AppendFormatted(piece, directive + 'f', argument.real());
      break;
    case 'd': {
      const long long number = isInt ? static_cast<long long>(argument.integer())
                                     : static_cast<long long>(BytePattern(argument));
      AppendFormatted(piece, directive + "lld", number);
      break;
    }
    case 'c': {
      const int byte = isInt ? static_cast<int>(static_cast<unsigned char>(argument.integer()))
                             : static_cast<int>(static_cast<unsigned char>(argument.text()[0]));
      AppendFormatted(piece, directive + 'c', byte);
      break;
    }
    default: {  // x, X, o read the low 32 bits as unsigned
      const unsigned number = isInt ? static_cast<unsigned>(static_cast<uint64_t>(argument.integer()) & 0xffffffffu)
                                    : static_cast<unsigned>(BytePattern(argument));
      AppendFormatted(piece, directive + letter, number);
      break;
    }
  }
  return true;
}

}  // namespace

locale_t ClassicLocale() {
  static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return classic;
}

FormattedText FormatPrintf(std::string format, const std::vector<Value>& arguments) {
  FormattedText result;
  if (format.size() < 2) {
    result.error = kFormatNumberError;
    return result;
  }
  size_t position = 0;
  size_t nextArgument = 0;
  for (;;) {
    size_t next = position + 1;
    const char byte = format[position];
    if (byte == '\0') break;
    if (byte == '%') {
      const size_t letter = format.find_first_of(kConversionLetters, position + 1);
      if (letter == std::string::npos || format[letter] == '\0') break;
      if (nextArgument >= arguments.size()) {
        result.error = kFormatNumberError;
        return result;
      }
      std::string piece;
      const size_t specLength = letter - position + 1;
      if (!FormatSpec(std::string_view(format).substr(position, specLength), arguments[nextArgument], piece)) {
        result.error = kFormatTypeError;
        return result;
      }
      format.replace(position, specLength, piece);
      ++nextArgument;
      next = position + piece.size();
    }
    if (next + 1 >= format.size()) break;
    position = next;
  }
  result.text = std::move(format);
  return result;
}

std::string FixedText(double number) {
  char buffer[400];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed, 6);
  if (error != std::errc()) return std::string();
  return std::string(buffer, end);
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

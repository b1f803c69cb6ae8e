// The formatter behind printf and sprintf, called directly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/format_printf.h"

namespace {

Value S(const char* text) { return Value(text); }
Value I(int64_t number) { return Value(number); }
Value F(double number) { return MakeFloatValue(number); }

struct Case {
  const char* name;
  std::string format;
  std::vector<Value> arguments;
  std::string text;   // expected when there is no error
  std::string error;  // "" or one of the two error texts
};

void PrintTo(const Case& c, std::ostream* stream) { *stream << c.name; }

class Formatting : public ::testing::TestWithParam<Case> {};

TEST_P(Formatting, RewritesTheFormat) {
  const Case& c = GetParam();
  const FormattedText result = FormatPrintf(c.format, c.arguments);
  EXPECT_EQ(result.error, c.error);
  if (c.error.empty()) {
    EXPECT_EQ(result.text, c.text);
  }
}

const Case kCases[] = {
    {"Integer", "%d items", {I(5)}, "5 items", ""},
    {"FloatWidthPrecision", "%5.2f", {F(3.14159)}, " 3.14", ""},
    {"LeftAlignedText", "%-4s|", {S("ab")}, "ab  |", ""},
    {"HexLow32Bits", "%x %x", {I(255), I(255 + (int64_t{1} << 32))}, "ff ff", ""},
    {"UpperHexAndOctal", "%X %o", {I(255), I(8)}, "FF 10", ""},
    {"CharFromIntAndFromByte", "%c%c", {I(65), S("A")}, "AA", ""},
    {"ByteUnderD", "%d", {S("A")}, "65", ""},
    {"HighByteWidensAsSignedChar", "%d %x", {S("\xe9"), S("\xe9")}, "4294967273 ffffffe9", ""},
    {"LargestInteger", "%d", {I(INT64_MIN)}, "-9223372036854775808", ""},
    {"FlagsAndWidths", "[%+05d][%-6x][% d][%#o]", {I(42), I(255), I(7), I(8)}, "[+0042][ff    ][ 7][010]", ""},
    {"PercentPairInsideASpec", "a%%b%d", {I(5)}, "a%b5", ""},
    {"LetterAfterPercentPairsStaysText", "%%x|%d", {I(255), I(7)}, "%x|7", ""},
    {"LetterAfterSeveralPairsStaysText", "a%%b%%o", {I(8)}, "a%b%o", ""},
    {"PairsBeforeATextLetterStillCheckTheType", "%%s", {I(1)}, "", kFormatTypeError},
    {"LongPrecisionCutsNothingFromAShortText", "%.5000s|", {S("abc")}, "abc|", ""},
    {"LargestPrecisionOfAText", "%.99999999999s", {S("abc")}, "abc", ""},
    {"PrecisionCutsAText", "%.2s", {S("abc")}, "ab", ""},
    {"BlankFlagRunsToTheNextLetter", "100% done", {I(5)}, "100 5one", ""},
    {"TrailingPercentStaysAsWritten", "100%", {I(1)}, "100%", ""},
    {"InsertedTextIsNotScannedAgain", "%s", {S("%d")}, "%d", ""},
    {"TextUpToItsFirstZeroByte", "[%s]", {Value(std::string("a\0b", 3))}, "[a]", ""},
    {"LeftOverArgumentsAreIgnored", "%d", {I(1), I(2)}, "1", ""},
    {"NoConversionNeedsNoArgument", "plain", {}, "plain", ""},
    {"LengthModifierIsDropped", "%ld|%lld|%hx", {I(-3), I(4), I(65537)}, "-3|4|10001", ""},
    {"InfinityAndNan", "%f %f", {F(1.0 / 0.0), F(-1.0 / 0.0)}, "inf -inf", ""},

    {"TooFewArguments", "%d %d", {I(1)}, "", kFormatNumberError},
    {"OneByteFormat", "%", {I(1)}, "", kFormatNumberError},
    {"EmptyFormat", "", {}, "", kFormatNumberError},
    {"FloatUnderD", "%d", {F(1.5)}, "", kFormatTypeError},
    {"IntUnderF", "%f", {I(1)}, "", kFormatTypeError},
    {"IntUnderS", "%s", {I(1)}, "", kFormatTypeError},
    {"LongTextUnderD", "%d", {S("ab")}, "", kFormatTypeError},
    {"NullUnderX", "%x", {MakeNullValue()}, "", kFormatTypeError},

    // Specs the formatter must not take as they are give the empty piece:
    // they would write through a pointer or read an argument that was not
    // handed over. An unbounded field becomes the widest one allowed.
    {"WritesThroughAPointer", "a%nb%d!", {I(5)}, "a!", ""},
    {"StarWidth", "[%*d]", {I(5)}, "[]", ""},
    {"HugeWidth", "[%999999999d]", {I(5)}, "[" + std::string(4095, ' ') + "5]", ""},
    {"HugePrecision", "[%.99999f]", {F(1.0)}, "[1." + std::string(4096, '0') + "]", ""},
    {"HugeIntegerPrecision", "[%.99999999999d]", {I(5)}, "[" + std::string(4095, '0') + "5]", ""},
    {"AnotherConversionFirst", "[%i%s]", {S("x")}, "[]", ""},
    {"PointerConversionFirst", "[%p%s]", {S("x")}, "[]", ""},
    {"PositionalArgument", "[%1$d]", {I(5)}, "[]", ""},
    {"GroupingFlag", "[%'d]", {I(1234567)}, "[]", ""},
    {"WidestAcceptedField", "%4096d", {I(1)}, std::string(4095, ' ') + "1", ""},
};
INSTANTIATE_TEST_SUITE_P(Printf, Formatting, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NumberTexts, FixedAndPointerForms) {
  EXPECT_EQ(FixedText(2.5), "2.500000");
  EXPECT_EQ(FixedText(-0.0000004), "-0.000000");
  EXPECT_EQ(FixedText(1e20), "100000000000000000000.000000");
  EXPECT_EQ(PointerText(nullptr), "0000000000000000");
  EXPECT_EQ(PointerText(reinterpret_cast<const void*>(0xabc123)), "0000000000ABC123");
}

}  // namespace

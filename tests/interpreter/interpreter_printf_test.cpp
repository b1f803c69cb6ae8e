// The formatter behind printf and sprintf, called directly.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "interpreter/format_printf.h"
#include "interpreter/make_value.h"

namespace {

// Short builders keep each row of the table on one line. F goes through MakeFloatValue, so floats
// are built the same way here as in the loops below that compare against snprintf.
Value S(const char* text) { return Value(text); }
Value I(int64_t number) { return Value(number); }
Value F(double number) { return MakeFloatValue(number); }

// One row of the table. The name becomes the test's name and is all that PrintTo shows. The format
// and the arguments go to FormatPrintf as they are.
struct Case {
    const char* name;
    std::string format;
    std::vector<Value> arguments;
    std::string text;   // expected when there is no error
    std::string error;  // "" or one of the two error texts
};

// GoogleTest uses this overload to print a parameter, so a failing row shows its name rather than
// a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* stream) { *stream << c.name; }

class Formatting : public ::testing::TestWithParam<Case> {};

// The error is compared first. The text is compared only when no error is expected, so the text
// that comes with an error is left unchecked.
TEST_P(Formatting, RewritesTheFormat) {
    const Case& c = GetParam();
    const FormattedText result = FormatPrintf(c.format, c.arguments);
    EXPECT_EQ(result.error, c.error);
    if (c.error.empty()) {
        EXPECT_EQ(result.text, c.text);
    }
}

// Worked rows. In "100% done" the blank is a flag and d the conversion, so 5 is printed and "one"
// stays. Byte 0xe9 is 233, or -23 as a signed char; -23 read as an unsigned 32-bit value is
// 4294967273, which is ffffffe9. A %% pair gives one % and the letter after it stays text, yet
// that letter still uses up an argument: in "%%x|%d" the 255 is used up and 7 goes to %d. A width
// of 999999999 is cut to 4096, so 4095 blanks come before the 5.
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
// Each row's name becomes the test's name, so the names must differ and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Printf, Formatting, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The conversions formatted without snprintf give what snprintf gives.
TEST(Formatting, CommonConversionsMatchTheCLibrary) {
    // A bar after a left-aligned spec makes the trailing padding visible. Without it the padding
    // would vanish at the end of the string.
    const char* const floatSpecs[] = {"%f", "%.0f", "%.2f", "%5.2f", "%-9.3f|", "%09.2f", "%-012.1f|", "%.17f", "%3f"};
    // The values cover signed zero, binary ties such as 0.125 and 2.5, and decimals with no exact
    // binary form such as 1.005 and 999.995. They also cover the largest finite magnitude and a
    // subnormal.
    const double floats[] = {0.0,
                             -0.0,
                             0.5,
                             1.005,
                             2.5,
                             0.125,
                             0.375,
                             -3.14159,
                             1e-7,
                             -1e-7,
                             123456.789,
                             1e300,
                             -1.7976931348623157e308,
                             4.9e-324,
                             999.995};
    for (const char* spec : floatSpecs) {
        for (const double number : floats) {
            // 1024 bytes hold the longest result here. -1.7976931348623157e308 under %.17f is a
            // sign, 309 integer digits, a point and 17 decimals.
            char expected[1024];
            std::snprintf(expected, sizeof expected, spec, number);
            EXPECT_EQ(FormatPrintf(spec, {F(number)}).text, expected) << spec << " " << number;
        }
    }
    const char* const intSpecs[] = {"%d", "%5d", "%-5d|", "%05d", "%-05d|", "%1d", "%020d"};
    const int64_t ints[] = {0, 7, -7, 12345, -123456, INT64_MAX, INT64_MIN};
    for (const char* spec : intSpecs) {
        for (const int64_t number : ints) {
            char expected[64];
            // The specs are written with a plain d, but the argument is 64 bits, so ll is inserted
            // before the d for snprintf: "%05d" becomes "%05lld". Every spec holds exactly one d,
            // which find relies on.
            std::snprintf(expected, sizeof expected,
                          std::string(spec).insert(std::string(spec).find('d'), "ll").c_str(),
                          static_cast<long long>(number));
            EXPECT_EQ(FormatPrintf(spec, {I(number)}).text, expected) << spec << " " << number;
        }
    }
    const char* const unsignedSpecs[] = {"%x", "%X", "%o", "%8x", "%-8X|", "%08o", "%-08x|", "%1X", "%012X"};
    const int64_t unsignedInts[] = {0, 7, 255, 3054, -1, -255, INT64_MAX, INT64_MIN, (int64_t{1} << 32) + 10};
    for (const char* spec : unsignedSpecs) {
        for (const int64_t number : unsignedInts) {
            char expected[64];
            // Only the low 32 bits go to snprintf, as the formatter prints them. -1 gives
            // ffffffff, INT64_MIN gives 0, and 2^32 + 10 gives a.
            std::snprintf(expected, sizeof expected, spec,
                          static_cast<unsigned>(static_cast<uint64_t>(number) & 0xffffffffu));
            EXPECT_EQ(FormatPrintf(spec, {I(number)}).text, expected) << spec << " " << number;
        }
    }
    // Precisions of 0, 1 and 2 cut the text. "%-4.0s|" gives four blanks and the bar, whatever the
    // text.
    const char* const textSpecs[] = {"%s", "%6s|", "%-6s|", "%.2s|", "%4.1s|", "%-4.0s|", "%1s"};
    const char* const texts[] = {"", "a", "row", "longer text"};
    for (const char* spec : textSpecs) {
        for (const char* text : texts) {
            char expected[64];
            std::snprintf(expected, sizeof expected, spec, text);
            EXPECT_EQ(FormatPrintf(spec, {S(text)}).text, expected) << spec << " " << text;
        }
    }
}

// Fixed decimals are rounded as the C library rounds them: to nearest, ties
// to even, on the number's exact binary value; ties, near ties, tiny and
// huge numbers, and numbers whose digits fill 52 bits included.
TEST(Formatting, FixedDecimalsMatchTheCLibrary) {
    // A fixed seed draws the same numbers on every run, so a failure repeats.
    std::mt19937_64 random(20261216);
    // 4503599627370496 is 2^52, the first double with no fraction bits, and 4503599627370495.5 is
    // the last halfway value below it. 9007199254740993 cannot be stored and becomes 2^53.
    std::vector<double> numbers = {0.5,
                                   1.5,
                                   2.5,
                                   -2.5,
                                   0.125,
                                   0.375,
                                   1.005,
                                   2.675,
                                   1e15 + 0.5,
                                   4503599627370495.5,
                                   4503599627370496.0,
                                   9007199254740993.0,
                                   1e-300,
                                   5e-324,
                                   0.05,
                                   0.15,
                                   0.25,
                                   0.35};
    for (int index = 0; index < 4000; ++index) {
        // Raw bit patterns reach every exponent. The patterns that are infinity or NaN are
        // dropped.
        const double bits = std::bit_cast<double>(random());
        if (std::isfinite(bits)) numbers.push_back(bits);
        // Halves, eighths and decimals of every size: ties and near ties.
        const auto whole = static_cast<double>(random() >> (random() % 64));
        // Dividing by eight is exact, so an ending such as .125 or .375 is a true tie at two
        // decimals.
        numbers.push_back(whole / 8.0);
        numbers.push_back(-(whole + 0.5));
        numbers.push_back(whole / std::pow(10.0, static_cast<double>(random() % 20)));
    }
    for (const double number : numbers) {
        for (int precision = 0; precision <= 17; ++precision) {
            const std::string spec = "%." + std::to_string(precision) + "f";
            // snprintf with a null buffer and a size of zero returns the length it would write,
            // without the terminator. The +1 makes room for the terminator, since values near
            // 1e308 need over 300 characters.
            std::vector<char> expected(static_cast<size_t>(std::snprintf(nullptr, 0, spec.c_str(), number)) + 1);
            std::snprintf(expected.data(), expected.size(), spec.c_str(), number);
            // ASSERT ends the test at the first mismatch instead of reporting thousands of
            // failures.
            ASSERT_EQ(FormatPrintf(spec, {F(number)}).text, expected.data()) << spec << " " << number;
        }
        char expected[400];
        std::snprintf(expected, sizeof expected, "%f", number);
        ASSERT_EQ(FixedText(number), expected) << number;
    }
}

// -0.0000004 rounds to zero but keeps its minus sign, as %f does. PointerText gives sixteen
// upper-case hex digits, zero-padded, for null and for any other address.
TEST(NumberTexts, FixedAndPointerForms) {
    EXPECT_EQ(FixedText(2.5), "2.500000");
    EXPECT_EQ(FixedText(-0.0000004), "-0.000000");
    EXPECT_EQ(FixedText(1e20), "100000000000000000000.000000");
    EXPECT_EQ(PointerText(nullptr), "0000000000000000");
    EXPECT_EQ(PointerText(reinterpret_cast<const void*>(0xabc123)), "0000000000ABC123");
}

}  // namespace

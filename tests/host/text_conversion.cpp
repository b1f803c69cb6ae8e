#include "bridge/text_conversion.h"

#include <gtest/gtest.h>

namespace {

TEST(TextConversion, RoundTripsWellFormedText) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"plain", u"plain"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         u"Gr\u00FC\u00DFe"},                                  // 7 bytes, 5 units
        {"\xF0\x9F\x98\x80", u"\U0001F600"},                   // surrogate pair
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},  // counts, not terminators
        {"\xE2\x82\xAC\xEF\xBF\xBF", u"\u20AC\uFFFF"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToWide(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(WideToUtf8(c.utf16), c.utf8) << c.utf8;
    }
    EXPECT_EQ(Utf8ToWide("Gr\xC3\xBC\xC3\x9F"
                         "e")
                  .size(),
              5u);
    EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80").size(), 2u);
}

TEST(TextConversion, MalformedUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"\xFF", u"\uFFFD"},
        {"a\x80z", u"a\uFFFDz"},                            // stray continuation byte
        {"\xC3", u"\uFFFD"},                                // cut off at the end
        {"\xE2\x82z", u"\uFFFDz"},                          // cut off in the middle
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong form
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xF0\x9F\x98", u"\uFFFD"},                        // three of four bytes
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.utf8), c.utf16) << testing::PrintToString(c.utf8);
}

// Each U+FFFD of the result names the bytes it replaced, so that they can be
// written back; the input's own U+FFFD names none.
TEST(TextConversion, EachReplacementNamesTheBytesItStandsFor) {
    struct Case {
        std::string utf8;
        std::vector<std::string> replaced;
    };
    const Case cases[] = {
        {"plain \xC3\xA9", {}},
        {"caf\xE9", {"\xE9"}},
        {"\xEF\xBF\xBD", {""}},
        {"\xE2\x82z\xC0\xAF", {"\xE2\x82", "\xC0", "\xAF"}},
        {"\xF0\x9F\x98\x80\xEF\xBF\xBD\xF0\x9F\x98", {"", "\xF0\x9F\x98"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> replaced{"left over"};
        EXPECT_EQ(Utf8ToWide(c.utf8, replaced), Utf8ToWide(c.utf8));
        EXPECT_EQ(replaced, c.replaced) << testing::PrintToString(c.utf8);
    }
}

TEST(TextConversion, UnpairedSurrogatesBecomeReplacementCharacters) {
    EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
    EXPECT_EQ(WideToUtf8({u'x', char16_t(0xD83D), u'y'}), "x\xEF\xBF\xBDy");
    // A low surrogate before a high one is two unpaired halves.
    EXPECT_EQ(WideToUtf8({char16_t(0xDE00), char16_t(0xD83D)}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace

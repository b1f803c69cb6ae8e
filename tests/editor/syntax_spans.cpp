// The coloured ranges that the lexer-driven colouring pass produces.
#include <gtest/gtest.h>

#include <vector>

#include "host/syntax_highlight.h"

namespace {

using S = HighlightStyle;

// The text goes in as UTF-8 but becomes a QString, so every span's start and length below count
// UTF-16 units, not bytes.
std::vector<HighlightSpan> Spans(const char* utf8) { return ComputeHighlightSpans(QString::fromUtf8(utf8)); }

// The literal runs from the quote at 4 to the quote at 9, six units through the escaped quote. The
// comment starts at 12 and its seven units stop before the line break at 19, so "main" starts at
// 20.
TEST(HighlightSpans, EscapedQuoteInStringThenLineComment) {
    //                 0123456789012 3456789012345678
    const char* text = "s = \"a\\\"b\"; // note\nmain";
    EXPECT_EQ(Spans(text), (std::vector<HighlightSpan>{
                               {4, 6, S::String},    // "a\"b" with both quotes and the escaped one
                               {12, 7, S::Comment},  // // note, up to the line break
                               {20, 4, S::Keyword},
                           }));
}

TEST(HighlightSpans, UnterminatedStringAndCommentRunToTheEnd) {
    EXPECT_EQ(Spans("x = \"abc\ndef"), (std::vector<HighlightSpan>{{4, 8, S::String}}));
    EXPECT_EQ(Spans("if /* open\n comment"), (std::vector<HighlightSpan>{{0, 2, S::Keyword}, {3, 16, S::Comment}}));
    EXPECT_EQ(Spans("/* a */ 1"), (std::vector<HighlightSpan>{{0, 7, S::Comment}, {8, 1, S::Number}}));
}

// The spans fall at 0 for "!", 3 for "&&" and 8 for "||". "==" at 13 and "+" at 18 get no span,
// and "1.5" starts at 20.
TEST(HighlightSpans, LogicalOperatorsLikeKeywordsOtherOperatorsPlain) {
    EXPECT_EQ(Spans("!a && b || c == d + 1.5"), (std::vector<HighlightSpan>{
                                                    {0, 1, S::Keyword},
                                                    {3, 2, S::Keyword},
                                                    {8, 2, S::Keyword},
                                                    {20, 3, S::Number},
                                                }));
}

// "f" gets no span, and neither does "Print" at 31, while "print" at 37 does, so the builtin match
// is case-sensitive.
TEST(HighlightSpans, KeywordsBuiltinsAndNames) {
    EXPECT_EQ(Spans("func f(){ return _len(null); } Print print"), (std::vector<HighlightSpan>{
                                                                       {0, 4, S::Keyword},
                                                                       {10, 6, S::Keyword},
                                                                       {17, 4, S::Builtin},
                                                                       {22, 4, S::Keyword},
                                                                       {37, 5, S::Builtin},
                                                                   }));
}

// The CRLF text has one more unit per line, yet its spans must equal the LF ones, so a "\r\n" pair
// may not shift later positions. NormalizeLineBreaks collapses only "\r\n" pairs and keeps a lone
// "\r".
TEST(HighlightSpans, CrLfColouredAtTheSamePositionsAsLf) {
    const char* lf = "main(){\n    // hi\n    print(\"a\", 12);\n}\n";
    const char* crlf = "main(){\r\n    // hi\r\n    print(\"a\", 12);\r\n}\r\n";
    const auto spans = Spans(lf);
    EXPECT_EQ(spans.size(), 5u);
    EXPECT_EQ(Spans(crlf), spans);
    EXPECT_EQ(NormalizeLineBreaks(QStringLiteral("a\r\nb\rc\n")), QStringLiteral("a\nb\rc\n"));
}

// The literal is a quote, 2 units, 1 unit and a quote: five units from 4. The ";" is at 9, "print"
// at 11 and 7 at 17.
TEST(HighlightSpans, CharactersOutsideTheBasicPlaneShiftNothing) {
    // The emoji is two UTF-16 units and four UTF-8 bytes.
    EXPECT_EQ(Spans("s = \"\xF0\x9F\x98\x80\xC3\xA9\"; print(7);"), (std::vector<HighlightSpan>{
                                                                        {4, 5, S::String},
                                                                        {11, 5, S::Builtin},
                                                                        {17, 1, S::Number},
                                                                    }));
}

// The first literal is a quote, two backslashes and a quote: 4 units, with "1" at 5. The second
// has three backslashes: 5 units, with "1" at 6.
TEST(HighlightSpans, StringsEndWhereTheLanguageEndsThem) {
    // After two backslashes the quote closes the literal; a third backslash
    // does not escape the quote after it either.
    EXPECT_EQ(Spans("\"\\\\\" 1"), (std::vector<HighlightSpan>{{0, 4, S::String}, {5, 1, S::Number}}));
    EXPECT_EQ(Spans("\"\\\\\\\" 1"), (std::vector<HighlightSpan>{{0, 5, S::String}, {6, 1, S::Number}}));
}

TEST(HighlightSpans, HashBangCommentsAndInvalidCharacters) {
    // "#! tool" is coloured as a comment for its 7 units up to the line break, and "main" after it
    // starts at 8.
    EXPECT_EQ(Spans("#! tool\nmain"), (std::vector<HighlightSpan>{{0, 7, S::Comment}, {8, 4, S::Keyword}}));
    // The lexer ends at a character outside the language; so does colouring.
    EXPECT_EQ(Spans("if @ while"), (std::vector<HighlightSpan>{{0, 2, S::Keyword}}));
    // Empty input gives an empty vector.
    EXPECT_EQ(Spans(""), std::vector<HighlightSpan>{});
}

}  // namespace

/*
 * Tests the lexer through its public calls: NextToken, PeekWord, LookupKeyword and UnescapeString.
 * A table of sources is lexed to the end, and each token is flattened to a "kind text line:column"
 * string so that the whole stream compares at once. Other tests cover how long token texts stay
 * valid across lexer copies, repeated EndOfInput, invalid bytes, peeking, lookups from many
 * threads and escape decoding. Token texts are views into storage the lexer keeps, so each token
 * must be read while its lexer, or a copy of it, is still alive.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "interpreter/lexer.h"

namespace {

using K = TokenKind;

// One row of an expected stream. It holds the kind, the text and the line and column the lexer
// reports with the token. The text is a std::string, so a row owns its text, unlike a Token.
struct Expected {
    K kind;
    std::string text;
    int32_t line;
    int32_t column;
};

// Every token up to the end; they view the lexer's texts, so it comes along.
std::vector<Token> LexAll(Lexer& lexer) {
    std::vector<Token> tokens;
    for (;;) {
        tokens.push_back(lexer.NextToken());
        // The loop stops after the first EndOfInput and keeps that token, so every table row lists
        // EndOfInput last. A lexer that never returned EndOfInput would keep this loop running.
        if (tokens.back().kind == K::EndOfInput) {
            return tokens;
        }
    }
}

// The kind is printed as its integer. Comparing two vectors of these strings in one EXPECT_EQ
// prints the whole stream side by side when they differ.
std::string Describe(const Token& token) {
    return std::to_string(static_cast<int>(token.kind)) + " \"" + std::string(token.text) + "\" " +
           std::to_string(token.line) + ":" + std::to_string(token.column);
}

// This must use the same layout as the Token overload above, or every row would mismatch.
std::string Describe(const Expected& token) {
    return std::to_string(static_cast<int>(token.kind)) + " \"" + token.text + "\" " + std::to_string(token.line) +
           ":" + std::to_string(token.column);
}

struct LexCase {
    std::string source;
    std::vector<Expected> tokens;  // EndOfInput included
};

// gtest calls this to show a failing parameter. Printing only the source through PrintToString
// keeps control bytes, such as the zero byte in the last row, readable.
void PrintTo(const LexCase& c, std::ostream* os) { *os << testing::PrintToString(c.source); }

class LexerTable : public testing::TestWithParam<LexCase> {};

TEST_P(LexerTable, GivesKindsTextsAndPositions) {
    const LexCase& c = GetParam();
    // Stdout is captured while lexing, so any "Invalid character" message printed for a valid
    // source fails the test.
    testing::internal::CaptureStdout();
    Lexer lexer(c.source, "t.ne");
    const std::vector<Token> actual = LexAll(lexer);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::vector<std::string> got, want;
    for (const Token& token : actual) got.push_back(Describe(token));
    for (const Expected& token : c.tokens) want.push_back(Describe(token));
    EXPECT_EQ(got, want) << "source: " << c.source;
}

// Each row's line and column are where the lexer stands after the token. For example, "ab " gives
// column 3 but "ab" gives 2, and "." and "#" at the end both report 12, because the last byte does
// not move the column. "x=-5" shows that a sign is its own Minus token. "a+++b" and "+==" show
// that the longest operator is taken first.
INSTANTIATE_TEST_SUITE_P(
    Lexer, LexerTable,
    testing::Values(
        LexCase{"", {{K::EndOfInput, "", 1, 1}}},
        LexCase{"ab", {{K::Identifier, "ab", 1, 2}, {K::EndOfInput, "", 1, 2}}},
        LexCase{"ab ", {{K::Identifier, "ab", 1, 3}, {K::EndOfInput, "", 1, 3}}},
        LexCase{"a\nb", {{K::Identifier, "a", 1, 2}, {K::Identifier, "b", 2, 1}, {K::EndOfInput, "", 2, 1}}},
        // A line feed as the last byte moves to the next line's column 0.
        LexCase{"a\n", {{K::Identifier, "a", 1, 2}, {K::EndOfInput, "", 2, 0}}},
        // A carriage return is an ordinary character for the column count.
        LexCase{"a\r\nbc", {{K::Identifier, "a", 1, 2}, {K::Identifier, "bc", 2, 2}, {K::EndOfInput, "", 2, 2}}},
        LexCase{"x=-5",
                {{K::Identifier, "x", 1, 2},
                 {K::Assign, "=", 1, 3},
                 {K::Minus, "-", 1, 4},
                 {K::IntegerLiteral, "5", 1, 4},
                 {K::EndOfInput, "", 1, 4}}},
        LexCase{"a+++b",
                {{K::Identifier, "a", 1, 2},
                 {K::PlusPlus, "++", 1, 4},
                 {K::Plus, "+", 1, 5},
                 {K::Identifier, "b", 1, 5},
                 {K::EndOfInput, "", 1, 5}}},
        LexCase{"+== !== ",
                {{K::PlusAssign, "+=", 1, 3},
                 {K::Assign, "=", 1, 4},
                 {K::NotEqual, "!=", 1, 7},
                 {K::Assign, "=", 1, 8},
                 {K::EndOfInput, "", 1, 8}}},
        LexCase{"&& || == != ! >= > <= < -- -= *= * /= / %= % ",
                {{K::AndAnd, "&&", 1, 3},
                 {K::OrOr, "||", 1, 6},
                 {K::EqualEqual, "==", 1, 9},
                 {K::NotEqual, "!=", 1, 12},
                 {K::Not, "!", 1, 14},
                 {K::GreaterEqual, ">=", 1, 17},
                 {K::Greater, ">", 1, 19},
                 {K::LessEqual, "<=", 1, 22},
                 {K::Less, "<", 1, 24},
                 {K::MinusMinus, "--", 1, 27},
                 {K::MinusAssign, "-=", 1, 30},
                 {K::StarAssign, "*=", 1, 33},
                 {K::Star, "*", 1, 35},
                 {K::SlashAssign, "/=", 1, 38},
                 {K::Slash, "/", 1, 40},
                 {K::PercentAssign, "%=", 1, 43},
                 {K::Percent, "%", 1, 45},
                 {K::EndOfInput, "", 1, 45}}},
        LexCase{"{}[]();,?:.#",
                {{K::LeftBrace, "{", 1, 2},
                 {K::RightBrace, "}", 1, 3},
                 {K::LeftBracket, "[", 1, 4},
                 {K::RightBracket, "]", 1, 5},
                 {K::LeftParen, "(", 1, 6},
                 {K::RightParen, ")", 1, 7},
                 {K::Semicolon, ";", 1, 8},
                 {K::Comma, ",", 1, 9},
                 {K::Question, "?", 1, 10},
                 {K::Colon, ":", 1, 11},
                 {K::Dot, ".", 1, 12},
                 {K::Hash, "#", 1, 12},
                 {K::EndOfInput, "", 1, 12}}},
        LexCase{"#include \"a.ne\"",
                {{K::Hash, "#", 1, 2},
                 {K::Identifier, "include", 1, 9},
                 {K::StringLiteral, "a.ne", 1, 15},
                 {K::EndOfInput, "", 1, 15}}},
        // "#!" starts a line comment anywhere on a line.
        LexCase{"a #! b c\nd", {{K::Identifier, "a", 1, 2}, {K::Identifier, "d", 2, 1}, {K::EndOfInput, "", 2, 1}}},
        LexCase{"a // b\n/* c\n d */ e",
                {{K::Identifier, "a", 1, 2}, {K::Identifier, "e", 3, 7}, {K::EndOfInput, "", 3, 7}}},
        // Block comments do not nest; an unterminated one runs to the end.
        LexCase{
            "/* a /* b */ c */",
            {{K::Identifier, "c", 1, 15}, {K::Star, "*", 1, 17}, {K::Slash, "/", 1, 17}, {K::EndOfInput, "", 1, 17}}},
        LexCase{"a /* never closed", {{K::Identifier, "a", 1, 2}, {K::EndOfInput, "", 1, 17}}},
        // Literals: escaped quote, two backslashes before a quote, unknown
        // escape, decoded escapes, line feeds inside, unterminated.
        LexCase{"\"a\\\"b\"", {{K::StringLiteral, "a\"b", 1, 6}, {K::EndOfInput, "", 1, 6}}},
        LexCase{"\"a\\\\\"b", {{K::StringLiteral, "a\\", 1, 6}, {K::Identifier, "b", 1, 6}, {K::EndOfInput, "", 1, 6}}},
        LexCase{"\"\\q\"", {{K::StringLiteral, "\\q", 1, 4}, {K::EndOfInput, "", 1, 4}}},
        LexCase{"\"\\r\\n\\t\\a\\b\\v\\\\x\"",
                {{K::StringLiteral, "\r\n\t\a\b\v\\x", 1, 17}, {K::EndOfInput, "", 1, 17}}},
        LexCase{"\"\" x", {{K::StringLiteral, "", 1, 3}, {K::Identifier, "x", 1, 4}, {K::EndOfInput, "", 1, 4}}},
        LexCase{"\"a\nb\" c",
                {{K::StringLiteral, "a\nb", 2, 3}, {K::Identifier, "c", 2, 4}, {K::EndOfInput, "", 2, 4}}},
        LexCase{"\"open", {{K::StringLiteral, "open", 1, 5}, {K::EndOfInput, "", 1, 5}}},
        LexCase{"\"tail\\", {{K::StringLiteral, "tail\\", 1, 6}, {K::EndOfInput, "", 1, 6}}},
        // Numbers: no sign, no exponent, no leading point.
        LexCase{"007 12.5 1. ",
                {{K::IntegerLiteral, "007", 1, 4},
                 {K::FloatLiteral, "12.5", 1, 9},
                 {K::FloatLiteral, "1.", 1, 12},
                 {K::EndOfInput, "", 1, 12}}},
        LexCase{"1.x", {{K::FloatLiteral, "1.", 1, 3}, {K::Identifier, "x", 1, 3}, {K::EndOfInput, "", 1, 3}}},
        LexCase{".5", {{K::Dot, ".", 1, 2}, {K::IntegerLiteral, "5", 1, 2}, {K::EndOfInput, "", 1, 2}}},
        LexCase{"1e5", {{K::IntegerLiteral, "1", 1, 2}, {K::Identifier, "e5", 1, 3}, {K::EndOfInput, "", 1, 3}}},
        LexCase{"1.2.3",
                {{K::FloatLiteral, "1.2", 1, 4},
                 {K::Dot, ".", 1, 5},
                 {K::IntegerLiteral, "3", 1, 5},
                 {K::EndOfInput, "", 1, 5}}},
        // Keywords and built-in names are matched exactly.
        LexCase{"print _fun __G__ Print include $a1 _x",
                {{K::BuiltinName, "print", 1, 6},
                 {K::BuiltinName, "_fun", 1, 11},
                 {K::BuiltinName, "__G__", 1, 17},
                 {K::Identifier, "Print", 1, 23},
                 {K::Identifier, "include", 1, 31},
                 {K::Identifier, "$a1", 1, 35},
                 {K::Identifier, "_x", 1, 37},
                 {K::EndOfInput, "", 1, 37}}},
        LexCase{"main if else while for global break return continue func null true false class static",
                {{K::KwMain, "main", 1, 5},
                 {K::KwIf, "if", 1, 8},
                 {K::KwElse, "else", 1, 13},
                 {K::KwWhile, "while", 1, 19},
                 {K::KwFor, "for", 1, 23},
                 {K::KwGlobal, "global", 1, 30},
                 {K::KwBreak, "break", 1, 36},
                 {K::KwReturn, "return", 1, 43},
                 {K::KwContinue, "continue", 1, 52},
                 {K::KwFunc, "func", 1, 57},
                 {K::KwNull, "null", 1, 62},
                 {K::KwTrue, "true", 1, 67},
                 {K::KwFalse, "false", 1, 73},
                 {K::KwClass, "class", 1, 79},
                 {K::KwStatic, "static", 1, 85},
                 {K::EndOfInput, "", 1, 85}}},
        // A zero byte ends the token stream without a notice.
        LexCase{std::string("a\0b", 3), {{K::Identifier, "a", 1, 2}, {K::EndOfInput, "", 1, 2}}}));

TEST(Lexer, TokensKeepTheirTextsWhileTheLexerOrACopyLives) {
    // The decoded texts "a\tb" and "c\"d" exist only in the lexer's storage, not in the source.
    std::optional<Lexer> original(std::in_place, "\"a\\tb\" \"c\\\"d\" word \"plain\"", "texts.ne");
    const Token first = original->NextToken();
    // The copy is made after one token has been read, so it carries on from the second literal.
    Lexer copy = *original;
    // Destroying the original leaves only the copy. The final expectation requires that "first",
    // read from the original, still shows its decoded text, so decoded texts must outlive the
    // lexer that made them while a copy lives.
    original.reset();
    std::vector<Token> tokens{first};
    for (const Token& token : LexAll(copy)) tokens.push_back(token);
    std::vector<std::string> texts;
    for (const Token& token : tokens) texts.emplace_back(token.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"a\tb", "c\"d", "word", "plain", ""}));
    EXPECT_EQ(first.file, "texts.ne");
}

TEST(Lexer, EndOfInputRepeatsAndCarriesTheFileName) {
    Lexer lexer("x", "dir/util.ne");
    EXPECT_EQ(lexer.NextToken().file, "dir/util.ne");
    // Every call after the end gives another EndOfInput with empty text and the file name, so a
    // caller may keep calling NextToken without its own end check.
    for (int i = 0; i < 3; ++i) {
        const Token end = lexer.NextToken();
        EXPECT_EQ(end.kind, K::EndOfInput);
        EXPECT_EQ(end.text, "");
        EXPECT_EQ(end.file, "dir/util.ne");
    }
}

TEST(Lexer, InvalidCharacterPrintsOncePerCallAndIsNotConsumed) {
    // "&" and "|" are invalid alone because only their doubled forms are tokens. The last entry is
    // a two-byte non-ASCII sequence, so the check also covers bytes above 127.
    for (const std::string bad : {"&", "|", "@", "~", "^", "\\", "'", "`", "\xC3\xA9"}) {
        Lexer lexer("a " + bad + " b", "t.ne");
        testing::internal::CaptureStdout();
        const Token first = lexer.NextToken();
        const Token stop = lexer.NextToken();
        const Token again = lexer.NextToken();
        // Each call that meets the byte prints the message again: twice here, for "stop" and
        // "again". The lexer does not move past the byte, so a loop that calls NextToken until
        // EndOfInput stops at the first invalid byte.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid character\r\nInvalid character\r\n") << bad;
        EXPECT_EQ(first.kind, K::Identifier);
        EXPECT_EQ(stop.kind, K::EndOfInput) << bad;
        EXPECT_EQ(stop.column, 3) << bad;  // still on the offending byte
        EXPECT_EQ(again.column, 3) << bad;
    }
}

TEST(Lexer, PeekWordSkipsBlanksAndCommentsWithoutMoving) {
    Lexer lexer("; // note\n /* block\n */ else x", "t.ne");
    EXPECT_EQ(lexer.NextToken().kind, K::Semicolon);
    // PeekWord skips the line comment, the line feed and the block comment before reading a word.
    const Token peeked = lexer.PeekWord();
    EXPECT_EQ(peeked.kind, K::KwElse);
    EXPECT_EQ(peeked.text, "else");
    // The position is not that of "else" but the lexer's own, just past the semicolon, which shows
    // that peeking moved nothing.
    EXPECT_EQ(peeked.line, 1);  // the lexer's own position
    EXPECT_EQ(peeked.column, 2);
    // NextToken still returns "else", so the peek consumed nothing.
    EXPECT_EQ(lexer.NextToken().kind, K::KwElse);

    Lexer digitsFirst(" 12ab", "t.ne");
    // Unlike NextToken, which splits "1e5" into "1" and "e5", PeekWord reads a run of digits and
    // letters as one word and classes it as an Identifier.
    EXPECT_EQ(digitsFirst.PeekWord().text, "12ab");
    EXPECT_EQ(digitsFirst.PeekWord().kind, K::Identifier);
    Lexer unterminated("/* open", "t.ne");
    // An empty text is the answer when no word follows, both at an unclosed comment and before
    // punctuation.
    EXPECT_EQ(unterminated.PeekWord().text, "");
    Lexer punctuation("+x", "t.ne");
    EXPECT_EQ(punctuation.PeekWord().text, "");
}

TEST(Lexer, KeywordTableIsSafeToUseFromManyThreads) {
    std::vector<std::thread> threads;
    // Each thread counts into its own slot, so the counts need no lock. Any lookup that failed to
    // find the built-in name would leave its thread's count below 200.
    std::vector<int> builtins(8, 0);
    for (size_t i = 0; i < builtins.size(); ++i) {
        threads.emplace_back([&builtins, i] {
            for (int round = 0; round < 200; ++round) {
                if (LookupKeyword("_createthread", 1, 1, "t.ne").kind == K::BuiltinName) ++builtins[i];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int count : builtins) EXPECT_EQ(count, 200);
}

TEST(Lexer, LookupKeywordTakesThePositionFromItsArguments) {
    const Token builtin = LookupKeyword("_len", 4, 9, "f.ne");
    EXPECT_EQ(builtin.kind, K::BuiltinName);
    EXPECT_EQ(builtin.text, "_len");
    EXPECT_EQ(builtin.line, 4);
    EXPECT_EQ(builtin.column, 9);
    EXPECT_EQ(builtin.file, "f.ne");
    // An empty name is not an error: it falls through to Identifier.
    EXPECT_EQ(LookupKeyword("", 1, 1, "").kind, K::Identifier);
}

TEST(Lexer, UnescapeStringKeepsUnknownAndTrailingBackslashes) {
    EXPECT_EQ(UnescapeString("a\\nb"), "a\nb");
    // The source holds backslash, backslash, n. The pair becomes one backslash and the n stays a
    // letter, so escapes are read left to right and never rescanned.
    EXPECT_EQ(UnescapeString("\\\\n"), "\\n");
    // An unknown escape keeps both of its characters, and a lone trailing backslash is kept as it
    // is.
    EXPECT_EQ(UnescapeString("\\x\\"), "\\x\\");
    // There is no "\0" escape, so this input comes back unchanged.
    EXPECT_EQ(UnescapeString("\\0"), "\\0");
}

}  // namespace

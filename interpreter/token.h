#pragma once
// The lexer's tokens, shared by the parser, the evaluator's error reports and
// the editor's syntax colouring.

#include <cstdint>
#include <string>
#include <string_view>

// The numbers are part of the language's interface (the editor's colour
// table and the node dumps name them), so they are fixed explicitly.
enum class TokenKind : int32_t {
    KwMain = 0,
    LeftBrace = 1,
    RightBrace = 2,
    KwIf = 3,
    KwElse = 4,
    KwWhile = 5,
    KwFor = 6,
    Identifier = 7,
    IntegerLiteral = 8,
    FloatLiteral = 9,
    StringLiteral = 10,
    KwGlobal = 11,
    EqualEqual = 12,
    NotEqual = 13,
    Not = 14,
    Assign = 15,
    Plus = 16,
    Minus = 17,
    Star = 18,
    Slash = 19,
    Percent = 20,
    Semicolon = 21,
    LeftParen = 22,
    RightParen = 23,
    KwBreak = 24,
    KwReturn = 25,
    KwContinue = 26,
    Greater = 27,
    Less = 28,
    GreaterEqual = 29,
    LessEqual = 30,
    AndAnd = 31,
    OrOr = 32,
    Question = 33,
    Colon = 34,
    BuiltinName = 35,
    KwFunc = 36,
    Comma = 37,
    PlusPlus = 38,
    MinusMinus = 39,
    PlusAssign = 40,
    MinusAssign = 41,
    StarAssign = 42,
    SlashAssign = 43,
    PercentAssign = 44,
    LeftBracket = 45,
    RightBracket = 46,
    Dot = 47,
    Hash = 48,
    KwNull = 49,
    KwTrue = 50,
    KwFalse = 51,
    KwClass = 52,
    KwStatic = 53,
    EndOfInput = 54,
};

// One token. line and column are the lexer's position just after the token
// (the character that follows it); error reports quote them as they are.
// text and file view what the lexer keeps (the source, the decoded contents
// of a string literal with escapes, the file name) for as long as it or a
// copy of it lives, or what a node keeps. A default token is the "empty
// token": kind 0, no text, line 0, column 0.
struct Token {
    TokenKind kind = TokenKind::KwMain;
    std::string_view text;
    int32_t line = 0;
    int32_t column = 0;
    std::string_view file;

    Token() = default;
    Token(TokenKind kind, std::string_view text, int32_t line, int32_t column, std::string_view file)
        : kind(kind), text(text), line(line), column(column), file(file) {}
};

// "<message>: <text> (file: <file> line: <l>, column: <c>)", the shape of
// every report that names a token (a Token or a node's copy of one).
template <typename TokenLike>
std::string TokenReport(std::string_view message, const TokenLike& token) {
    std::string report;
    report.reserve(message.size() + token.text.size() + token.file.size() + 48);
    report.append(message)
        .append(": ")
        .append(token.text)
        .append(" (file: ")
        .append(token.file)
        .append(" line: ")
        .append(std::to_string(token.line))
        .append(", column: ")
        .append(std::to_string(token.column))
        .append(")");
    return report;
}

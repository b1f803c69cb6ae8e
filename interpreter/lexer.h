#pragma once
// Turns script text into tokens on demand. Text is handled as bytes; only
// ASCII bytes mean anything outside string literals and comments. The lexer
// never fails: a character outside the language prints "Invalid character"
// to standard output and ends the token stream there.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "interpreter/token.h"

class Lexer {
public:
    Lexer(std::string source, std::string file);

    // The next token; EndOfInput at the end and on every later call.
    Token NextToken();
    // The word that follows the current position (after blanks and comments),
    // classified, without moving the lexer. Its text may be empty.
    Token PeekWord() const;

    int64_t Position() const { return position; }

private:
    void Advance();
    // Where the bytes from the current position on that within takes end.
    int64_t RunEnd(bool (*within)(char)) const;
    // Advances to end over bytes that hold no line feed.
    void AdvanceTo(int64_t end);
    char PeekChar() const;
    void SkipLine();
    Token ReadNumber();
    Token ReadString();
    Token MakeToken(TokenKind kind, std::string_view text) const;
    // The source bytes from start to the current position.
    std::string_view Since(int64_t start) const;

    // What the tokens view, shared by copies of the lexer.
    struct Texts {
        std::string source;
        std::string file;
        std::deque<std::string> decoded;  // string literals with escapes
    };
    std::shared_ptr<Texts> texts;
    std::string_view source;  // texts->source
    int64_t position = 0;
    char current = 0;  // the byte at position; 0 at and beyond the end
    int32_t line = 1;
    int32_t column = 1;
};

// The keyword table's kind and text for a keyword or built-in name, else an
// Identifier holding the word; the position always comes from the arguments.
Token LookupKeyword(std::string_view word, int32_t line, int32_t column, std::string_view file);

// Resolves the backslash escapes of a string literal's contents.
std::string UnescapeString(const std::string& raw);

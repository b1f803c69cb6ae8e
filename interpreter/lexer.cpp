#include "interpreter/lexer.h"

#include <cstdio>
#include <string_view>
#include <unordered_map>

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c) { return IsLetter(c) || IsDigit(c); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Built once on first use (thread-safe static initialisation) and only read
// afterwards: the editor colours on the UI thread while a run parses.
const std::unordered_map<std::string_view, TokenKind>& KeywordTable() {
    static const std::unordered_map<std::string_view, TokenKind> table = [] {
        std::unordered_map<std::string_view, TokenKind> words = {
            {"main", TokenKind::KwMain},       {"if", TokenKind::KwIf},
            {"else", TokenKind::KwElse},       {"while", TokenKind::KwWhile},
            {"for", TokenKind::KwFor},         {"break", TokenKind::KwBreak},
            {"return", TokenKind::KwReturn},   {"continue", TokenKind::KwContinue},
            {"null", TokenKind::KwNull},       {"true", TokenKind::KwTrue},
            {"false", TokenKind::KwFalse},     {"func", TokenKind::KwFunc},
            {"class", TokenKind::KwClass},     {"static", TokenKind::KwStatic},
            {"global", TokenKind::KwGlobal},
        };
        for (std::string_view builtin : {"print", "sprintf", "printf", "__G__", "__ARGV__", "_input", "_getargv",
                                         "_copy", "_loadlib", "_freelib", "_calllib", "_createthread", "_createlock",
                                         "_lock", "_unlock", "_len", "_str", "_int", "_float", "_type", "_fun"}) {
            words.emplace(builtin, TokenKind::BuiltinName);
        }
        return words;
    }();
    return table;
}

}  // namespace

Token LookupKeyword(const std::string& word, int32_t line, int32_t column, const std::string& file) {
    const auto& table = KeywordTable();
    auto found = table.find(word);
    TokenKind kind = found == table.end() ? TokenKind::Identifier : found->second;
    return Token(kind, word, line, column, file);
}

std::string UnescapeString(const std::string& raw) {
    std::string result;
    result.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            char decoded = 0;
            switch (raw[i + 1]) {
                case '\\': decoded = '\\'; break;
                case 'r': decoded = '\r'; break;
                case 'n': decoded = '\n'; break;
                case 't': decoded = '\t'; break;
                case 'a': decoded = '\a'; break;
                case 'b': decoded = '\b'; break;
                case 'v': decoded = '\v'; break;
                default: break;
            }
            if (decoded != 0) {
                result.push_back(decoded);
                ++i;
                continue;
            }
        }
        result.push_back(raw[i]);
    }
    return result;
}

Lexer::Lexer(std::string source, std::string file) : source(std::move(source)), file(std::move(file)) {
    current = this->source.empty() ? 0 : this->source[0];
}

void Lexer::Advance() {
    if (position >= static_cast<int64_t>(source.size())) {
        return;
    }
    if (current == '\n') {
        ++line;
        column = 0;
    }
    ++position;
    if (position >= static_cast<int64_t>(source.size())) {
        current = 0;  // the column stays on the last character
    } else {
        current = source[position];
        ++column;
    }
}

char Lexer::PeekChar() const {
    return position + 1 < static_cast<int64_t>(source.size()) ? source[position + 1] : 0;
}

void Lexer::SkipLine() {
    while (current != '\n' && current != 0) {
        Advance();
    }
    Advance();
}

Token Lexer::MakeToken(TokenKind kind, std::string text) const {
    return Token(kind, std::move(text), line, column, file);
}

Token Lexer::ReadNumber() {
    std::string digits;
    while (IsDigit(current)) {
        digits.push_back(current);
        Advance();
    }
    if (current != '.') {
        return MakeToken(TokenKind::IntegerLiteral, std::move(digits));
    }
    digits.push_back('.');
    Advance();
    while (IsDigit(current)) {
        digits.push_back(current);
        Advance();
    }
    return MakeToken(TokenKind::FloatLiteral, std::move(digits));
}

Token Lexer::ReadString() {
    std::string raw;
    if (current != '"') {
        while (current != 0) {
            // An escaped quote does not end the literal; the backslash goes.
            if (current == '\\' && (position == 0 || source[position - 1] != '\\') && PeekChar() == '"') {
                Advance();
            }
            raw.push_back(current);
            Advance();
            if (current == '"') {
                break;
            }
        }
    }
    Advance();
    return MakeToken(TokenKind::StringLiteral, UnescapeString(raw));
}

Token Lexer::NextToken() {
    for (;;) {
        const char c = current;
        if (c == 0) {
            return MakeToken(TokenKind::EndOfInput, std::string());
        }
        if (IsBlank(c)) {
            Advance();
            continue;
        }
        const char next = PeekChar();
        if ((c == '/' && next == '/') || (c == '#' && next == '!')) {
            Advance();
            Advance();
            SkipLine();
            continue;
        }
        if (c == '/' && next == '*') {
            Advance();
            Advance();
            while (current != 0 && !(current == '*' && PeekChar() == '/')) {
                Advance();
            }
            Advance();
            Advance();
            continue;
        }

        TokenKind single = TokenKind::EndOfInput;
        switch (c) {
            case '{': single = TokenKind::LeftBrace; break;
            case '}': single = TokenKind::RightBrace; break;
            case '[': single = TokenKind::LeftBracket; break;
            case ']': single = TokenKind::RightBracket; break;
            case '(': single = TokenKind::LeftParen; break;
            case ')': single = TokenKind::RightParen; break;
            case ';': single = TokenKind::Semicolon; break;
            case ',': single = TokenKind::Comma; break;
            case '?': single = TokenKind::Question; break;
            case ':': single = TokenKind::Colon; break;
            case '.': single = TokenKind::Dot; break;
            case '#': single = TokenKind::Hash; break;
            default: break;
        }
        if (single != TokenKind::EndOfInput) {
            Advance();
            return MakeToken(single, std::string(1, c));
        }

        if (c == '"') {
            Advance();
            return ReadString();
        }
        if (IsLetter(c)) {
            std::string word;
            while (IsWordChar(current)) {
                word.push_back(current);
                Advance();
            }
            return LookupKeyword(word, line, column, file);
        }
        if (IsDigit(c)) {
            return ReadNumber();
        }

        // Operators, longest match first: a two-character form when the
        // second character fits, else the one-character form (if any).
        TokenKind oneChar = TokenKind::EndOfInput;
        TokenKind withEqual = TokenKind::EndOfInput;
        TokenKind doubled = TokenKind::EndOfInput;
        switch (c) {
            case '&': doubled = TokenKind::AndAnd; break;
            case '|': doubled = TokenKind::OrOr; break;
            case '=': oneChar = TokenKind::Assign; withEqual = TokenKind::EqualEqual; break;
            case '!': oneChar = TokenKind::Not; withEqual = TokenKind::NotEqual; break;
            case '>': oneChar = TokenKind::Greater; withEqual = TokenKind::GreaterEqual; break;
            case '<': oneChar = TokenKind::Less; withEqual = TokenKind::LessEqual; break;
            case '+': oneChar = TokenKind::Plus; withEqual = TokenKind::PlusAssign; doubled = TokenKind::PlusPlus; break;
            case '-': oneChar = TokenKind::Minus; withEqual = TokenKind::MinusAssign; doubled = TokenKind::MinusMinus; break;
            case '*': oneChar = TokenKind::Star; withEqual = TokenKind::StarAssign; break;
            case '/': oneChar = TokenKind::Slash; withEqual = TokenKind::SlashAssign; break;
            case '%': oneChar = TokenKind::Percent; withEqual = TokenKind::PercentAssign; break;
            default: break;
        }
        if (doubled != TokenKind::EndOfInput && next == c) {
            Advance();
            Advance();
            return MakeToken(doubled, std::string(2, c));
        }
        if (withEqual != TokenKind::EndOfInput && next == '=') {
            Advance();
            Advance();
            return MakeToken(withEqual, std::string{c, '='});
        }
        if (oneChar != TokenKind::EndOfInput) {
            Advance();
            return MakeToken(oneChar, std::string(1, c));
        }

        // Not part of the language: the stream ends here, and the byte stays.
        std::fputs("Invalid character\r\n", stdout);
        std::fflush(stdout);
        return MakeToken(TokenKind::EndOfInput, std::string());
    }
}

Token Lexer::PeekWord() const {
    const int64_t size = static_cast<int64_t>(source.size());
    int64_t at = position;
    while (at < size) {
        const char c = source[at];
        if (IsBlank(c)) {
            ++at;
        } else if (c == '/' && at + 1 < size && source[at + 1] == '/') {
            while (at < size && source[at] != '\n') {
                ++at;
            }
        } else if (c == '/' && at + 1 < size && source[at + 1] == '*') {
            at += 2;
            while (at < size && !(source[at] == '*' && at + 1 < size && source[at + 1] == '/')) {
                ++at;
            }
            at = at < size ? at + 2 : size;
        } else {
            break;
        }
    }
    std::string word;
    while (at < size && IsWordChar(source[at])) {
        word.push_back(source[at]);
        ++at;
    }
    return LookupKeyword(word, line, column, file);
}

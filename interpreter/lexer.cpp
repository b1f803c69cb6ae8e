/*
 * Turns source text into tokens one call at a time. NextToken skips blanks, line comments (// and
 * #!) and block comments, then reads punctuation, string literals, words, numbers and operators.
 * Position, line, column and the current character move together through Advance and AdvanceTo,
 * and current is 0 at the end of the text, which is where every loop stops. Token text is a view
 * into the source, or into the decoded strings kept in the shared Texts when a literal has
 * escapes. PeekWord looks at the next word without moving.
 */
#include "interpreter/lexer.h"

#include <cstdio>
#include <string_view>

namespace {

// '_' and '$' count as letters, so a word may start with either; digits only continue a word, so
// "1abc" reads as a number, then a word.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c) { return IsLetter(c) || IsDigit(c); }
// Other control characters, such as a form feed, are not blank and end the stream as invalid
// characters.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The kind of a keyword or built-in name, else Identifier. Plain constant
// data: the editor colours on the UI thread while a run parses.
TokenKind WordKind(std::string_view word) {
    struct Word {
        std::string_view text;
        TokenKind kind;
    };
    const auto among = [word](std::initializer_list<Word> words) {
        for (const Word& candidate : words) {
            if (candidate.text == word) return candidate.kind;
        }
        return TokenKind::Identifier;
    };
    constexpr TokenKind B = TokenKind::BuiltinName;
    // Needed before word[0] is read; an empty word is an Identifier.
    if (word.empty()) return TokenKind::Identifier;
    // The first character narrows the candidates and among compares whole words. So "format" under
    // 'f' matches nothing and is an Identifier, and "sprintf" is a BuiltinName.
    switch (word[0]) {
        case 'm':
            return among({{"main", TokenKind::KwMain}});
        case 'i':
            return among({{"if", TokenKind::KwIf}});
        case 'e':
            return among({{"else", TokenKind::KwElse}});
        case 'w':
            return among({{"while", TokenKind::KwWhile}});
        case 'f':
            return among({{"for", TokenKind::KwFor}, {"false", TokenKind::KwFalse}, {"func", TokenKind::KwFunc}});
        case 'b':
            return among({{"break", TokenKind::KwBreak}});
        case 'r':
            return among({{"return", TokenKind::KwReturn}});
        case 'c':
            return among({{"continue", TokenKind::KwContinue}, {"class", TokenKind::KwClass}});
        case 'n':
            return among({{"null", TokenKind::KwNull}});
        case 't':
            return among({{"true", TokenKind::KwTrue}});
        case 's':
            return among({{"static", TokenKind::KwStatic}, {"sprintf", B}});
        case 'g':
            return among({{"global", TokenKind::KwGlobal}});
        case 'p':
            return among({{"print", B}, {"printf", B}});
        case '_':
            return among({{"__G__", B},
                          {"__ARGV__", B},
                          {"_input", B},
                          {"_getargv", B},
                          {"_copy", B},
                          {"_loadlib", B},
                          {"_freelib", B},
                          {"_calllib", B},
                          {"_createthread", B},
                          {"_createlock", B},
                          {"_lock", B},
                          {"_unlock", B},
                          {"_len", B},
                          {"_str", B},
                          {"_int", B},
                          {"_float", B},
                          {"_type", B},
                          {"_fun", B}});
        default:
            return TokenKind::Identifier;
    }
}

}  // namespace

// The token carries the line and column passed in, not the word's own start; NextToken passes the
// lexer's position after the word.
Token LookupKeyword(std::string_view word, int32_t line, int32_t column, std::string_view file) {
    return Token(WordKind(word), word, line, column, file);
}

// Known escapes become one character; an unknown one such as \q keeps its backslash, and the next
// character is copied on the next pass. A trailing lone backslash stays. Example: a, \, n, b
// becomes a, newline, b. 0 marks "no escape", which works because no mapped character is 0.
std::string UnescapeString(const std::string& raw) {
    std::string result;
    result.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            char decoded = 0;
            switch (raw[i + 1]) {
                case '\\':
                    decoded = '\\';
                    break;
                case 'r':
                    decoded = '\r';
                    break;
                case 'n':
                    decoded = '\n';
                    break;
                case 't':
                    decoded = '\t';
                    break;
                case 'a':
                    decoded = '\a';
                    break;
                case 'b':
                    decoded = '\b';
                    break;
                case 'v':
                    decoded = '\v';
                    break;
                default:
                    break;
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

Lexer::Lexer(std::string source, std::string file)
    : texts(std::make_shared<Texts>(Texts{std::move(source), std::move(file), {}})), source(texts->source) {
    // current is 0 for empty source, so the first NextToken returns EndOfInput.
    current = this->source.empty() ? 0 : this->source[0];
}

// At the end this does nothing, so extra calls after an unterminated comment or string are
// harmless.
void Lexer::Advance() {
    if (position >= static_cast<int64_t>(source.size())) {
        return;
    }
    // The line count rises when the lexer leaves a '\n', so the newline belongs to the line it
    // ends and the next character gets column 1.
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

// Returns the first index from the current position, itself included, whose character is outside
// the class, else the size; nothing moves.
int64_t Lexer::RunEnd(bool (*within)(char)) const {
    const int64_t size = static_cast<int64_t>(source.size());
    int64_t end = position;
    while (end < size && within(source[static_cast<size_t>(end)])) ++end;
    return end;
}

void Lexer::AdvanceTo(int64_t end) {
    // As many single steps would: the column stays on the last character at
    // the end of the text.
    if (end <= position) return;
    // Column arithmetic assumes no newline is skipped; every caller's run excludes '\n'.
    const int64_t size = static_cast<int64_t>(source.size());
    if (end >= size) {
        // Example: size 10, position 7, end 10 gives column += 2, the steps to the last character,
        // and position 10.
        column += static_cast<int32_t>(size - 1 - position);
        position = size;
        current = 0;
        return;
    }
    column += static_cast<int32_t>(end - position);
    position = end;
    current = source[static_cast<size_t>(end)];
}

// Returns 0 past the end, the same sentinel as current.
char Lexer::PeekChar() const { return position + 1 < static_cast<int64_t>(source.size()) ? source[position + 1] : 0; }

void Lexer::SkipLine() {
    while (current != '\n' && current != 0) {
        Advance();
    }
    // Consumes the newline itself so the line count moves on.
    Advance();
}

// A token is stamped with the lexer's line and column when made, which is the character after the
// token's text.
Token Lexer::MakeToken(TokenKind kind, std::string_view text) const {
    return Token(kind, text, line, column, texts->file);
}

std::string_view Lexer::Since(int64_t start) const {
    return source.substr(static_cast<size_t>(start), static_cast<size_t>(position - start));
}

// "12." is a float with no fraction digits, and "1.2.3" reads as float "1.2", then Dot, then
// integer 3. A leading ".5" is a Dot, because '.' is punctuation.
Token Lexer::ReadNumber() {
    const int64_t start = position;
    AdvanceTo(RunEnd(IsDigit));
    if (current != '.') {
        return MakeToken(TokenKind::IntegerLiteral, Since(start));
    }
    Advance();
    AdvanceTo(RunEnd(IsDigit));
    return MakeToken(TokenKind::FloatLiteral, Since(start));
}

// Called after the opening quote is consumed, so the text excludes both quotes.
Token Lexer::ReadString() {
    // Without a backslash the contents are the literal's text as they stand.
    const int64_t start = position;
    for (;;) {
        AdvanceTo(RunEnd([](char c) { return c != '"' && c != 0 && c != '\\' && c != '\n'; }));
        // The run stops at newlines so that Advance, not AdvanceTo, steps over them and the line
        // count stays right.
        if (current != '\n') break;
        Advance();
    }
    // At a closing quote or the end of text the literal is a plain view. The Advance steps over
    // the quote and does nothing at the end, so an unterminated literal takes the rest of the
    // text.
    if (current != '\\') {
        const std::string_view text = Since(start);
        Advance();
        return MakeToken(TokenKind::StringLiteral, text);
    }
    // Slow path: what was read so far is copied and the rest is read one character at a time into
    // raw.
    std::string raw(Since(start));
    while (current != 0) {
        // An escaped quote does not end the literal; the backslash goes.
        if (current == '\\' && (position == 0 || source[position - 1] != '\\') && PeekChar() == '"') {
            Advance();
        }
        raw.push_back(current);
        Advance();
        // Checked after a push, so an escaped quote pushed above does not end the literal.
        if (current == '"') {
            break;
        }
    }
    Advance();
    // The decoded text is stored in texts->decoded and the token refers to that stored copy, not
    // to raw.
    return MakeToken(TokenKind::StringLiteral, texts->decoded.emplace_back(UnescapeString(raw)));
}

Token Lexer::NextToken() {
    for (;;) {
        const char c = current;
        if (c == 0) {
            return MakeToken(TokenKind::EndOfInput, std::string_view());
        }
        if (IsBlank(c)) {
            Advance();
            continue;
        }
        const char next = PeekChar();
        // "#!" lines are skipped like // comments; a lone '#' is a Hash token.
        if ((c == '/' && next == '/') || (c == '#' && next == '!')) {
            Advance();
            Advance();
            SkipLine();
            continue;
        }
        // An unterminated block comment runs to the end; the two closing Advances then do nothing.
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

        const int64_t start = position;
        // EndOfInput means "no single-character token" here.
        TokenKind single = TokenKind::EndOfInput;
        switch (c) {
            case '{':
                single = TokenKind::LeftBrace;
                break;
            case '}':
                single = TokenKind::RightBrace;
                break;
            case '[':
                single = TokenKind::LeftBracket;
                break;
            case ']':
                single = TokenKind::RightBracket;
                break;
            case '(':
                single = TokenKind::LeftParen;
                break;
            case ')':
                single = TokenKind::RightParen;
                break;
            case ';':
                single = TokenKind::Semicolon;
                break;
            case ',':
                single = TokenKind::Comma;
                break;
            case '?':
                single = TokenKind::Question;
                break;
            case ':':
                single = TokenKind::Colon;
                break;
            case '.':
                single = TokenKind::Dot;
                break;
            case '#':
                single = TokenKind::Hash;
                break;
            default:
                break;
        }
        if (single != TokenKind::EndOfInput) {
            Advance();
            return MakeToken(single, Since(start));
        }

        if (c == '"') {
            Advance();
            // The quote is consumed here, so ReadString's start is the first content character.
            return ReadString();
        }
        if (IsLetter(c)) {
            AdvanceTo(RunEnd(IsWordChar));
            // The column passed is the one after the word, as with MakeToken.
            return LookupKeyword(Since(start), line, column, texts->file);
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
            case '&':
                doubled = TokenKind::AndAnd;
                break;
            case '|':
                doubled = TokenKind::OrOr;
                break;
            case '=':
                oneChar = TokenKind::Assign;
                withEqual = TokenKind::EqualEqual;
                break;
            case '!':
                oneChar = TokenKind::Not;
                withEqual = TokenKind::NotEqual;
                break;
            case '>':
                oneChar = TokenKind::Greater;
                withEqual = TokenKind::GreaterEqual;
                break;
            case '<':
                oneChar = TokenKind::Less;
                withEqual = TokenKind::LessEqual;
                break;
            case '+':
                oneChar = TokenKind::Plus;
                withEqual = TokenKind::PlusAssign;
                doubled = TokenKind::PlusPlus;
                break;
            case '-':
                oneChar = TokenKind::Minus;
                withEqual = TokenKind::MinusAssign;
                doubled = TokenKind::MinusMinus;
                break;
            case '*':
                oneChar = TokenKind::Star;
                withEqual = TokenKind::StarAssign;
                break;
            case '/':
                oneChar = TokenKind::Slash;
                withEqual = TokenKind::SlashAssign;
                break;
            case '%':
                oneChar = TokenKind::Percent;
                withEqual = TokenKind::PercentAssign;
                break;
            default:
                break;
        }
        // The doubled form is tried before the '=' form. So "++" is PlusPlus, "+=" is PlusAssign
        // and "+" is Plus. '&' and '|' have no one-character form, so a lone '&' or "&=" falls
        // through to the invalid-character path.
        if (doubled != TokenKind::EndOfInput && next == c) {
            Advance();
            Advance();
            return MakeToken(doubled, Since(start));
        }
        if (withEqual != TokenKind::EndOfInput && next == '=') {
            Advance();
            Advance();
            return MakeToken(withEqual, Since(start));
        }
        if (oneChar != TokenKind::EndOfInput) {
            Advance();
            return MakeToken(oneChar, Since(start));
        }

        // Not part of the language: the stream ends here, and the byte stays.
        std::fputs("Invalid character\r\n", stdout);
        std::fflush(stdout);
        return MakeToken(TokenKind::EndOfInput, std::string_view());
    }
}

// Scans from the current position without moving. It skips blanks and both comment forms, but not
// "#!" lines as NextToken does.
Token Lexer::PeekWord() const {
    const int64_t size = static_cast<int64_t>(source.size());
    int64_t at = position;
    while (at < size) {
        const char c = source[at];
        if (IsBlank(c)) {
            ++at;
        } else if (c == '/' && at + 1 < size && source[at + 1] == '/') {
            // The scan stops on the '\n', which the next pass skips as a blank.
            while (at < size && source[at] != '\n') {
                ++at;
            }
        } else if (c == '/' && at + 1 < size && source[at + 1] == '*') {
            at += 2;
            while (at < size && !(source[at] == '*' && at + 1 < size && source[at + 1] == '/')) {
                ++at;
            }
            // An unterminated block comment leaves nothing to peek at.
            at = at < size ? at + 2 : size;
        } else {
            break;
        }
    }
    const int64_t start = at;
    while (at < size && IsWordChar(source[at])) {
        ++at;
    }
    // If no word character follows, the word is empty and comes back as an Identifier. A digit run
    // comes back as an Identifier too. The token carries the lexer's current line and column, not
    // the peeked word's.
    return LookupKeyword(source.substr(static_cast<size_t>(start), static_cast<size_t>(at - start)), line, column,
                         texts->file);
}

// JSON import: json_parse turns a JSON document into script statements that
// rebuild it in a variable named root.

#include <json/json.h>

#include <charconv>
#include <cmath>
#include <system_error>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "interpreter/make_value.h"
#include "interpreter/run_control.h"
#include "interpreter/value.h"
#include "native/native_functions.h"

namespace {

// The statements, joined by single line feeds as they are added.
// Once the run is stopped, the list stops growing and says so.
class StatementList {
public:
    // Starts the next statement: answers the script, to append it to.
    std::string& Next() {
        if (!script_.empty()) script_.push_back('\n');
        stopped_ = pauses_.Stopped();
        return script_;
    }
    bool Stopped() const { return stopped_; }
    std::string Take() { return std::move(script_); }

private:
    std::string script_;
    PausingWork pauses_;
    bool stopped_ = false;
};

template <class Number>
void AppendNumber(std::string& out, Number number) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

// 16 significant digits in the shortest of fixed and exponent form, with
// trailing zeros dropped, independent of the C locale. The lexer reads no
// exponent, so such a text is written as the argument of _float, which
// reads it back; where 16 digits would read back as infinity (next to the
// largest double), it gets 17.
void AppendReal(std::string& out, double number) {
    char digits[64];
    const char* end = std::to_chars(digits, digits + sizeof digits, number, std::chars_format::general, 16).ptr;
    const std::string_view text(digits, static_cast<size_t>(end - digits));
    if (text.find_first_not_of("-.0123456789") == std::string_view::npos) {
        out += text;
        return;
    }
    double reread = 0.0;
    const bool overflows =
        std::from_chars(text.data(), text.data() + text.size(), reread).ec == std::errc::result_out_of_range &&
        std::fabs(number) > 1.0;
    if (overflows) {
        end = std::to_chars(digits, digits + sizeof digits, number, std::chars_format::general, 17).ptr;
    }
    out += "_float(\"";
    out.append(digits, static_cast<size_t>(end - digits));
    out += "\")";
}

// Numbers are written the way a reader with 32-bit integers sees them: a
// signed or unsigned 32-bit integer as such, anything wider as a real.
void AppendJsonNumber(std::string& out, const Json::Value& value) {
    if (value.type() == Json::intValue) {
        const Json::LargestInt number = value.asLargestInt();
        if (number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max()) {
            return AppendNumber(out, static_cast<int32_t>(number));
        }
        if (number > 0 && number <= std::numeric_limits<uint32_t>::max()) {
            return AppendNumber(out, static_cast<uint32_t>(number));
        }
        return AppendReal(out, static_cast<double>(number));
    }
    if (value.type() == Json::uintValue) {
        const Json::LargestUInt number = value.asLargestUInt();
        if (number <= std::numeric_limits<uint32_t>::max()) return AppendNumber(out, static_cast<uint32_t>(number));
        return AppendReal(out, static_cast<double>(number));
    }
    AppendReal(out, value.asDouble());
}

// A quoted text the lexer reads back as exactly these bytes. Values escape
// backslash, quote, CR and LF; names only backslash and quote. The lexer
// takes a quote after an escaped backslash as the literal's end, and a zero
// byte as the end of the script, so the literal is closed there and the
// text continues in a literal of its own (or a zero byte made by sprintf),
// joined with "+".
void AppendLiteral(std::string& out, std::string_view text, bool escapeLineBreaks) {
    out.push_back('"');
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\0') {
            out += "\"+sprintf(\"%c\",0)+\"";
            continue;
        }
        if (c == '"' && i > 0 && text[i - 1] == '\\') out += "\"+\"";
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\r':
                out += escapeLineBreaks ? "\\r" : "\r";
                break;
            case '\n':
                out += escapeLineBreaks ? "\\n" : "\n";
                break;
            default:
                out.push_back(c);
        }
    }
    out.push_back('"');
}

// Appends the statements for one value under its path and, recursively, for
// everything inside it. The reader refuses documents nested deeper than its
// stack limit, which bounds this recursion.
void EmitJsonValue(const Json::Value& value, const std::string& path, StatementList& statements) {
    std::string& out = statements.Next();
    out += path;
    switch (value.type()) {
        case Json::nullValue:
            out += "=null;";
            return;
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue:
            out.push_back('=');
            AppendJsonNumber(out, value);
            out.push_back(';');
            return;
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            value.getString(&begin, &end);
            out.push_back('=');
            AppendLiteral(out, std::string_view(begin, static_cast<size_t>(end - begin)), true);
            out.push_back(';');
            return;
        }
        case Json::booleanValue:
            out += value.asBool() ? "=true;" : "=false;";
            return;
        case Json::arrayValue: {
            out += "=[];";
            const Json::ArrayIndex count = value.size();
            std::string& resize = statements.Next();
            resize += path;
            resize += ".resize(";
            AppendNumber(resize, static_cast<int32_t>(count));
            resize += ");";
            std::string element;
            for (Json::ArrayIndex i = 0; i < count && !statements.Stopped(); ++i) {
                element.assign(path).push_back('[');
                AppendNumber(element, static_cast<int32_t>(i));
                element.push_back(']');
                EmitJsonValue(value[i], element, statements);
            }
            return;
        }
        case Json::objectValue: {
            out += "={};";
            // Members iterate in ascending byte order of their names.
            std::string member;
            for (auto it = value.begin(); it != value.end() && !statements.Stopped(); ++it) {
                member.assign(path).push_back('[');
                AppendLiteral(member, it.name(), false);
                member.push_back(']');
                EmitJsonValue(*it, member, statements);
            }
            return;
        }
    }
}

// Reads a document of plain JSON into the tree Json::Reader builds from it
// with json_parse's features, looking at Stop as it goes. It gives up on
// whatever it is not sure to read as that reader does (comments, errors,
// surrogate escapes, numbers that do not read back exactly, deep nesting,
// text after the document): Json::Reader then reads the document.
class PlainJsonReader {
public:
    enum class Outcome { Read, GaveUp, Stopped };

    explicit PlainJsonReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

    Outcome Read(Json::Value& root) {
        if (!ReadValue(root, 0)) return outcome_;
        SkipSpaces();
        return at_ == end_ ? Outcome::Read : Outcome::GaveUp;
    }

private:
    static constexpr int MaxDepth = 256;

    bool GiveUp() {
        outcome_ = Outcome::GaveUp;
        return false;
    }

    void SkipSpaces() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\r' || *at_ == '\n')) ++at_;
    }

    bool Literal(std::string_view word) {
        if (static_cast<size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    bool ReadValue(Json::Value& into, int depth) {
        if (pauses_.Stopped()) {
            outcome_ = Outcome::Stopped;
            return false;
        }
        SkipSpaces();
        if (at_ == end_) return GiveUp();
        switch (*at_) {
            case '{':
                return depth < MaxDepth && ReadObject(into, depth + 1);
            case '[':
                return depth < MaxDepth && ReadArray(into, depth + 1);
            case '"': {
                std::string text;
                if (!ReadString(text)) return false;
                into = Json::Value(text.data(), text.data() + text.size());
                return true;
            }
            case 't':
                return Literal("true") ? (into = true, true) : GiveUp();
            case 'f':
                return Literal("false") ? (into = false, true) : GiveUp();
            case 'n':
                return Literal("null") ? (into = Json::Value(), true) : GiveUp();
            default:
                return ReadNumber(into);
        }
    }

    bool ReadArray(Json::Value& into, int depth) {
        ++at_;
        into = Json::Value(Json::arrayValue);
        SkipSpaces();
        if (at_ != end_ && *at_ == ']') {
            ++at_;
            return true;
        }
        for (Json::ArrayIndex index = 0;; ++index) {
            if (!ReadValue(into[index], depth)) return false;
            SkipSpaces();
            if (at_ == end_) return GiveUp();
            const char next = *at_++;
            if (next == ']') return true;
            if (next != ',') return GiveUp();
        }
    }

    bool ReadObject(Json::Value& into, int depth) {
        ++at_;
        into = Json::Value(Json::objectValue);
        SkipSpaces();
        if (at_ != end_ && *at_ == '}') {
            ++at_;
            return true;
        }
        std::string name;
        for (;;) {
            SkipSpaces();
            if (at_ == end_ || *at_ != '"' || !ReadString(name)) return GiveUp();
            SkipSpaces();
            if (at_ == end_ || *at_++ != ':') return GiveUp();
            // A later member of the same name takes the place of the earlier.
            Json::Value& member = into[name];
            member = Json::Value();
            if (!ReadValue(member, depth)) return false;
            SkipSpaces();
            if (at_ == end_) return GiveUp();
            const char next = *at_++;
            if (next == '}') return true;
            if (next != ',') return GiveUp();
        }
    }

    // The quoted text at the cursor, its escapes decoded.
    bool ReadString(std::string& text) {
        text.clear();
        ++at_;
        for (;;) {
            const char* plain = at_;
            while (at_ != end_ && *at_ != '"' && *at_ != '\\') ++at_;
            text.append(plain, at_);
            if (at_ == end_) return GiveUp();
            if (*at_++ == '"') return true;
            if (at_ == end_) return GiveUp();
            switch (*at_++) {
                case '"':
                    text.push_back('"');
                    break;
                case '/':
                    text.push_back('/');
                    break;
                case '\\':
                    text.push_back('\\');
                    break;
                case 'b':
                    text.push_back('\b');
                    break;
                case 'f':
                    text.push_back('\f');
                    break;
                case 'n':
                    text.push_back('\n');
                    break;
                case 'r':
                    text.push_back('\r');
                    break;
                case 't':
                    text.push_back('\t');
                    break;
                case 'u': {
                    if (end_ - at_ < 4) return GiveUp();
                    unsigned code = 0;
                    const auto [last, error] = std::from_chars(at_, at_ + 4, code, 16);
                    if (error != std::errc() || last != at_ + 4) return GiveUp();
                    if (code >= 0xD800 && code <= 0xDFFF) return GiveUp();
                    at_ += 4;
                    AppendUtf8(text, code);
                    break;
                }
                default:
                    return GiveUp();
            }
        }
    }

    static void AppendUtf8(std::string& text, unsigned code) {
        if (code < 0x80) {
            text.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            text.push_back(static_cast<char>(0xC0 | (code >> 6)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xE0 | (code >> 12)));
            text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    // A number as the reader takes it: an integer that fits 64 bits is an
    // INT (an unsigned one past the 32-bit INT range), anything else a
    // double read back exactly.
    bool ReadNumber(Json::Value& into) {
        const char* start = at_;
        const bool negative = *at_ == '-';
        if (negative) ++at_;
        const char* digits = at_;
        while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
        if (at_ == digits) return GiveUp();
        const bool integral = at_ == end_ || (*at_ != '.' && *at_ != 'e' && *at_ != 'E');
        if (integral && at_ - digits <= 18) {
            uint64_t value = 0;
            for (const char* digit = digits; digit != at_; ++digit)
                value = value * 10 + static_cast<uint64_t>(*digit - '0');
            if (negative) {
                into = Json::Value(-static_cast<Json::LargestInt>(value));
            } else if (value <= static_cast<uint64_t>(Json::Value::maxInt)) {
                into = Json::Value(static_cast<Json::LargestInt>(value));
            } else {
                into = Json::Value(static_cast<Json::LargestUInt>(value));
            }
            return true;
        }
        if (!integral) {
            if (*at_ == '.') {
                const char* fraction = ++at_;
                while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
                if (at_ == fraction) return GiveUp();
            }
            if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
                ++at_;
                if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
                const char* exponent = at_;
                while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
                if (at_ == exponent) return GiveUp();
            }
        }
        double value = 0.0;
        const auto [last, error] = std::from_chars(start, at_, value);
        if (error != std::errc() || last != at_) return GiveUp();
        // Values near the ends of the double range, and integers that need
        // the reader's 64-bit rule, are the reader's to decide.
        if (integral || (value != 0.0 && std::fabs(value) < std::numeric_limits<double>::min())) return GiveUp();
        into = Json::Value(value);
        return true;
    }

    const char* at_;
    const char* end_;
    PausingWork pauses_;
    Outcome outcome_ = Outcome::GaveUp;
};

// A document from this size on has its tree freed on a thread of its own:
// freeing millions of members takes a while, and the call (stopped or done)
// need not wait for it.
constexpr size_t FreeAsideBytes = size_t{1} << 20;

class TreeOwner {
public:
    explicit TreeOwner(size_t documentBytes) : aside_(documentBytes >= FreeAsideBytes) {}
    ~TreeOwner() {
        if (!aside_) return;
        try {
            std::thread([tree = std::move(root)]() mutable { tree = Json::Value(); }).detach();
        } catch (const std::exception&) {
            // No thread: the tree is freed here.
        }
    }
    TreeOwner(const TreeOwner&) = delete;
    TreeOwner& operator=(const TreeOwner&) = delete;

    Json::Value root;

private:
    bool aside_;
};

// The statements for a whole document, or the reader's error text when the
// text is not valid JSON (also when it is nested beyond the reader's limit);
// nothing once the run is stopped.
std::optional<std::string> JsonToScript(const std::string& text) {
    TreeOwner tree(text.size());
    Json::Value& root = tree.root;
    switch (PlainJsonReader(text).Read(root)) {
        case PlainJsonReader::Outcome::Stopped:
            return std::nullopt;
        case PlainJsonReader::Outcome::Read:
            break;
        case PlainJsonReader::Outcome::GaveUp: {
            Json::Features features = Json::Features::all();
            features.allowComments_ = true;
            features.strictRoot_ = false;
            Json::Reader reader(features);
            root = Json::Value();
            try {
                if (!reader.parse(text, root, true)) return reader.getFormattedErrorMessages();
            } catch (const Json::Exception& error) {
                return error.what();
            }
        }
    }
    StatementList statements;
    EmitJsonValue(root, "root", statements);
    if (statements.Stopped()) return std::nullopt;
    return statements.Take();
}

}  // namespace

bool CallJsonFunction(std::vector<Value>& arguments, Value& result) {
    if (arguments[0].text() != "json_parse") return false;
    std::optional<std::string> script;
    {
        // The document is this call's own argument: it stays as it is while
        // other threads evaluate.
        WaitOutsideInterpreter outside;
        script = JsonToScript(arguments[1].text());
    }
    if (script) result = MakeStringValue(std::move(*script));
    return true;
}

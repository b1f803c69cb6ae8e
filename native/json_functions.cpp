// JSON import: json_parse turns a JSON document into script statements that
// rebuild it in a variable named root.

#include <json/json.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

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

// A value of a read document: a flat tree whose containers hold the
// ranges of their items, texts viewing the document or the decoded copies.
struct JsonNode {
    enum class Kind : uint8_t { Null, Int, UInt, Real, String, Boolean, Array, Object };
    Kind kind = Kind::Null;
    bool truth = false;
    int64_t integer = 0;
    uint64_t unsignedInteger = 0;
    double real = 0.0;
    // String: its bytes.
    std::string_view text;
    // An object's member: its name.
    std::string_view name;
    // Array and Object: their items, items()[first, first + count).
    uint32_t first = 0;
    uint32_t count = 0;
};

// Built bottom up: each value read is added, and a container takes the
// values added since it began as its items. An object's members go in
// ascending byte order of their names; of members of the same name the
// latest stays.
class JsonTree {
public:
    size_t Mark() const { return pending_.size(); }
    JsonNode& Add(JsonNode::Kind kind) {
        JsonNode& node = pending_.emplace_back();
        node.kind = kind;
        return node;
    }
    JsonNode& Last() { return pending_.back(); }
    void Close(JsonNode::Kind kind, size_t mark) {
        const auto begin = pending_.begin() + static_cast<std::ptrdiff_t>(mark);
        const auto byName = [](const JsonNode& a, const JsonNode& b) { return a.name < b.name; };
        if (kind == JsonNode::Kind::Object && !std::is_sorted(begin, pending_.end(), byName)) {
            std::stable_sort(begin, pending_.end(), byName);
        }
        JsonNode container;
        container.kind = kind;
        container.first = static_cast<uint32_t>(items_.size());
        for (auto item = begin; item != pending_.end(); ++item) {
            if (kind == JsonNode::Kind::Object && item + 1 != pending_.end() && item[1].name == item->name) continue;
            items_.push_back(*item);
        }
        container.count = static_cast<uint32_t>(items_.size() - container.first);
        pending_.erase(begin, pending_.end());
        pending_.push_back(container);
    }
    // A decoded text, kept as long as the tree.
    std::string_view Keep(std::string text) { return decoded_.emplace_back(std::move(text)); }
    // The whole document, once read.
    const JsonNode& Root() const { return pending_.back(); }
    const JsonNode& Item(uint32_t index) const { return items_[index]; }

private:
    std::vector<JsonNode> pending_;
    std::vector<JsonNode> items_;
    std::deque<std::string> decoded_;
};

// Numbers are written the way a reader with 32-bit integers sees them: a
// signed or unsigned 32-bit integer as such, anything wider as a real.
void AppendJsonNumber(std::string& out, const JsonNode& value) {
    if (value.kind == JsonNode::Kind::Int) {
        const int64_t number = value.integer;
        if (number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max()) {
            return AppendNumber(out, static_cast<int32_t>(number));
        }
        if (number > 0 && number <= std::numeric_limits<uint32_t>::max()) {
            return AppendNumber(out, static_cast<uint32_t>(number));
        }
        return AppendReal(out, static_cast<double>(number));
    }
    if (value.kind == JsonNode::Kind::UInt) {
        const uint64_t number = value.unsignedInteger;
        if (number <= std::numeric_limits<uint32_t>::max()) return AppendNumber(out, static_cast<uint32_t>(number));
        return AppendReal(out, static_cast<double>(number));
    }
    AppendReal(out, value.real);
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
// everything inside it; the path is extended for each item and given back
// as it was. The readers refuse documents nested deeper than their stack
// limits, which bounds this recursion.
void EmitJsonValue(const JsonTree& tree, const JsonNode& value, std::string& path, StatementList& statements) {
    std::string& out = statements.Next();
    out += path;
    switch (value.kind) {
        case JsonNode::Kind::Null:
            out += "=null;";
            return;
        case JsonNode::Kind::Int:
        case JsonNode::Kind::UInt:
        case JsonNode::Kind::Real:
            out.push_back('=');
            AppendJsonNumber(out, value);
            out.push_back(';');
            return;
        case JsonNode::Kind::String:
            out.push_back('=');
            AppendLiteral(out, value.text, true);
            out.push_back(';');
            return;
        case JsonNode::Kind::Boolean:
            out += value.truth ? "=true;" : "=false;";
            return;
        case JsonNode::Kind::Array: {
            out += "=[];";
            std::string& resize = statements.Next();
            resize += path;
            resize += ".resize(";
            AppendNumber(resize, static_cast<int32_t>(value.count));
            resize += ");";
            const size_t base = path.size();
            for (uint32_t i = 0; i < value.count && !statements.Stopped(); ++i) {
                path.push_back('[');
                AppendNumber(path, static_cast<int32_t>(i));
                path.push_back(']');
                EmitJsonValue(tree, tree.Item(value.first + i), path, statements);
                path.resize(base);
            }
            return;
        }
        case JsonNode::Kind::Object: {
            out += "={};";
            const size_t base = path.size();
            for (uint32_t i = 0; i < value.count && !statements.Stopped(); ++i) {
                const JsonNode& member = tree.Item(value.first + i);
                path.push_back('[');
                AppendLiteral(path, member.name, false);
                path.push_back(']');
                EmitJsonValue(tree, member, path, statements);
                path.resize(base);
            }
            return;
        }
    }
}

// Adds the tree Json::Reader read to tree, its texts viewing the reader's.
// The reader's stack limit bounds the recursion.
void AddReaderValue(const Json::Value& value, JsonTree& tree) {
    switch (value.type()) {
        case Json::nullValue:
            tree.Add(JsonNode::Kind::Null);
            return;
        case Json::intValue:
            tree.Add(JsonNode::Kind::Int).integer = value.asLargestInt();
            return;
        case Json::uintValue:
            tree.Add(JsonNode::Kind::UInt).unsignedInteger = value.asLargestUInt();
            return;
        case Json::realValue:
            tree.Add(JsonNode::Kind::Real).real = value.asDouble();
            return;
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            value.getString(&begin, &end);
            tree.Add(JsonNode::Kind::String).text = std::string_view(begin, static_cast<size_t>(end - begin));
            return;
        }
        case Json::booleanValue:
            tree.Add(JsonNode::Kind::Boolean).truth = value.asBool();
            return;
        case Json::arrayValue: {
            const size_t mark = tree.Mark();
            for (Json::ArrayIndex i = 0; i < value.size(); ++i) AddReaderValue(value[i], tree);
            tree.Close(JsonNode::Kind::Array, mark);
            return;
        }
        case Json::objectValue: {
            const size_t mark = tree.Mark();
            // Members iterate in ascending byte order of their names.
            for (auto it = value.begin(); it != value.end(); ++it) {
                AddReaderValue(*it, tree);
                const char* end = nullptr;
                const char* begin = it.memberName(&end);
                tree.Last().name = std::string_view(begin, static_cast<size_t>(end - begin));
            }
            tree.Close(JsonNode::Kind::Object, mark);
            return;
        }
    }
}

// Reads a document of plain JSON into the tree Json::Reader builds from it
// with json_parse's features (as JsonNodes), looking at Stop as it goes. It gives up on
// whatever it is not sure to read as that reader does (comments, errors,
// surrogate escapes, numbers that do not read back exactly, deep nesting,
// text after the document): Json::Reader then reads the document.
class PlainJsonReader {
public:
    enum class Outcome { Read, GaveUp, Stopped };

    PlainJsonReader(std::string_view text, JsonTree& tree)
        : at_(text.data()), end_(text.data() + text.size()), tree_(tree) {}

    Outcome Read() {
        if (!ReadValue(0)) return outcome_;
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

    // Adds the value at the cursor to the tree.
    bool ReadValue(int depth) {
        if (pauses_.Stopped()) {
            outcome_ = Outcome::Stopped;
            return false;
        }
        SkipSpaces();
        if (at_ == end_) return GiveUp();
        switch (*at_) {
            case '{':
                return depth < MaxDepth && ReadObject(depth + 1);
            case '[':
                return depth < MaxDepth && ReadArray(depth + 1);
            case '"': {
                std::string_view text;
                if (!ReadString(text)) return false;
                tree_.Add(JsonNode::Kind::String).text = text;
                return true;
            }
            case 't':
            case 'f': {
                const bool truth = *at_ == 't';
                if (!Literal(truth ? "true" : "false")) return GiveUp();
                tree_.Add(JsonNode::Kind::Boolean).truth = truth;
                return true;
            }
            case 'n':
                if (!Literal("null")) return GiveUp();
                tree_.Add(JsonNode::Kind::Null);
                return true;
            default:
                return ReadNumber();
        }
    }

    bool ReadArray(int depth) {
        ++at_;
        const size_t mark = tree_.Mark();
        SkipSpaces();
        if (at_ != end_ && *at_ == ']') {
            ++at_;
            tree_.Close(JsonNode::Kind::Array, mark);
            return true;
        }
        for (;;) {
            if (!ReadValue(depth)) return false;
            SkipSpaces();
            if (at_ == end_) return GiveUp();
            const char next = *at_++;
            if (next == ']') break;
            if (next != ',') return GiveUp();
        }
        tree_.Close(JsonNode::Kind::Array, mark);
        return true;
    }

    bool ReadObject(int depth) {
        ++at_;
        const size_t mark = tree_.Mark();
        SkipSpaces();
        if (at_ != end_ && *at_ == '}') {
            ++at_;
            tree_.Close(JsonNode::Kind::Object, mark);
            return true;
        }
        for (;;) {
            std::string_view name;
            SkipSpaces();
            if (at_ == end_ || *at_ != '"' || !ReadString(name)) return GiveUp();
            SkipSpaces();
            if (at_ == end_ || *at_++ != ':') return GiveUp();
            if (!ReadValue(depth)) return false;
            tree_.Last().name = name;
            SkipSpaces();
            if (at_ == end_) return GiveUp();
            const char next = *at_++;
            if (next == '}') break;
            if (next != ',') return GiveUp();
        }
        // A later member of the same name takes the place of the earlier.
        tree_.Close(JsonNode::Kind::Object, mark);
        return true;
    }

    // The quoted text at the cursor, its escapes decoded: a view of the
    // document when it has none.
    bool ReadString(std::string_view& view) {
        const char* start = ++at_;
        while (at_ != end_ && *at_ != '"' && *at_ != '\\') ++at_;
        if (at_ == end_) return GiveUp();
        if (*at_ == '"') {
            view = std::string_view(start, static_cast<size_t>(at_++ - start));
            return true;
        }
        std::string text(start, at_);
        if (!ReadEscapedRest(text)) return false;
        view = tree_.Keep(std::move(text));
        return true;
    }

    // The rest of a quoted text from its first escape on, decoded.
    bool ReadEscapedRest(std::string& text) {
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
    bool ReadNumber() {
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
                tree_.Add(JsonNode::Kind::Int).integer = -static_cast<int64_t>(value);
            } else if (value <= static_cast<uint64_t>(Json::Value::maxInt)) {
                tree_.Add(JsonNode::Kind::Int).integer = static_cast<int64_t>(value);
            } else {
                tree_.Add(JsonNode::Kind::UInt).unsignedInteger = value;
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
        tree_.Add(JsonNode::Kind::Real).real = value;
        return true;
    }

    const char* at_;
    const char* end_;
    JsonTree& tree_;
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
            std::thread([root = std::move(root), tree = std::move(tree)]() mutable {
                root = Json::Value();
                tree = JsonTree();
            }).detach();
        } catch (const std::exception&) {
            // No thread: the tree is freed here.
        }
    }
    TreeOwner(const TreeOwner&) = delete;
    TreeOwner& operator=(const TreeOwner&) = delete;

    // What Json::Reader read, when it read the document.
    Json::Value root;
    JsonTree tree;

private:
    bool aside_;
};

// The statements for a whole document, or the reader's error text when the
// text is not valid JSON (also when it is nested beyond the reader's limit);
// nothing once the run is stopped.
std::optional<std::string> JsonToScript(const std::string& text) {
    TreeOwner owner(text.size());
    JsonTree& tree = owner.tree;
    switch (PlainJsonReader(text, tree).Read()) {
        case PlainJsonReader::Outcome::Stopped:
            return std::nullopt;
        case PlainJsonReader::Outcome::Read:
            break;
        case PlainJsonReader::Outcome::GaveUp: {
            Json::Features features = Json::Features::all();
            features.allowComments_ = true;
            features.strictRoot_ = false;
            Json::Reader reader(features);
            try {
                if (!reader.parse(text, owner.root, true)) return reader.getFormattedErrorMessages();
            } catch (const Json::Exception& error) {
                return error.what();
            }
            tree = JsonTree();
            AddReaderValue(owner.root, tree);
        }
    }
    StatementList statements;
    std::string path = "root";
    EmitJsonValue(tree, tree.Root(), path, statements);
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

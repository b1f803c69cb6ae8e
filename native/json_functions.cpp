// JSON import: json_parse turns a JSON document into script statements that
// rebuild it in a variable named root.

#include <json/json.h>

#include <charconv>
#include <cmath>
#include <system_error>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "interpreter/make_value.h"
#include "interpreter/value.h"
#include "native/native_functions.h"

namespace {

// The statements, joined by single line feeds as they are added.
class StatementList {
public:
    // Starts the next statement: answers the script, to append it to.
    std::string& Next() {
        if (!script_.empty()) script_.push_back('\n');
        return script_;
    }
    std::string Take() { return std::move(script_); }

private:
    std::string script_;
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
    const bool overflows = std::from_chars(text.data(), text.data() + text.size(), reread).ec ==
                               std::errc::result_out_of_range &&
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
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\r': out += escapeLineBreaks ? "\\r" : "\r"; break;
            case '\n': out += escapeLineBreaks ? "\\n" : "\n"; break;
            default: out.push_back(c);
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
        case Json::nullValue: out += "=null;"; return;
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
        case Json::booleanValue: out += value.asBool() ? "=true;" : "=false;"; return;
        case Json::arrayValue: {
            out += "=[];";
            const Json::ArrayIndex count = value.size();
            std::string& resize = statements.Next();
            resize += path;
            resize += ".resize(";
            AppendNumber(resize, static_cast<int32_t>(count));
            resize += ");";
            std::string element;
            for (Json::ArrayIndex i = 0; i < count; ++i) {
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
            for (auto it = value.begin(); it != value.end(); ++it) {
                member.assign(path).push_back('[');
                AppendLiteral(member, it.name(), false);
                member.push_back(']');
                EmitJsonValue(*it, member, statements);
            }
            return;
        }
    }
}

// The statements for a whole document, or the reader's error text when the
// text is not valid JSON (also when it is nested beyond the reader's limit).
std::string JsonToScript(const std::string& text) {
    Json::Features features = Json::Features::all();
    features.allowComments_ = true;
    features.strictRoot_ = false;
    Json::Reader reader(features);
    Json::Value root;
    try {
        if (!reader.parse(text, root, true)) return reader.getFormattedErrorMessages();
    } catch (const Json::Exception& error) {
        return error.what();
    }
    StatementList statements;
    EmitJsonValue(root, "root", statements);
    return statements.Take();
}

}  // namespace

bool CallJsonFunction(std::vector<Value>& arguments, Value& result) {
    if (arguments[0].text() != "json_parse") return false;
    result = MakeStringValue(JsonToScript(arguments[1].text()));
    return true;
}

// Running further script text: `run` runs a text as it stands; `run_tag` and
// `runfile_tag` turn a page template into a script and run that. Each call
// runs a fresh interpreter on the calling thread through RunScriptText.
//
// A page template is static text with "<?define ... ?>" (top-level script
// text placed before main) and "<?nerl ... ?>" (code run in order inside
// main). The static stretches become the ARRAY "html" in the caller's DICT;
// the generated main writes them and whatever the code writes into a
// response object, whose content is the call's result.

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/embedding.h"
#include "interpreter/interpreter.h"
#include "interpreter/make_value.h"
#include "interpreter/read_whole_file.h"
#include "interpreter/script_random.h"
#include "interpreter/value.h"
#include "native/native_functions.h"

namespace {

// The generated page script, piece by piece. None of the fixed pieces holds
// a line break, so code blocks keep their template line numbers.
constexpr std::string_view PagePrefix =
    "class CResponse() { self.content = \"\";\tfunc write(str) { self.content = self.content + str; }\t} "
    "response = CResponse(); ";
constexpr std::string_view MainOpening = " main() { args=_getargv()[0]; arrayHtml=args[\"html\"]; ";
constexpr std::string_view MainClosing = "return response.content;}";
constexpr std::string_view DefineTag = "<?define";
constexpr std::string_view CodeTag = "<?nerl";
constexpr std::string_view CloseTag = "?>";

// Runs nest on one thread at most this deep (each level keeps some 50 KB),
// and less deep where the thread's stack runs short first. A run nesting
// deeper ends the whole run with a report, as deep recursion does.
constexpr int MaxNestedRuns = 1000;
// Stack a nested run needs beyond the evaluation's own margin: its
// interpreter objects, the parse of its text and the call of its main.
constexpr size_t NestedRunStack = size_t{1} << 20;
thread_local int NestedRuns = 0;

class NestedRun {
public:
    explicit NestedRun(std::string_view name) {
        if (NestedRuns >= MaxNestedRuns || ThreadStackShort(NestedRunStack)) {
            throw std::runtime_error("nested runs too deep for " + std::string(name));
        }
        ++NestedRuns;
    }
    ~NestedRun() { --NestedRuns; }
    NestedRun(const NestedRun&) = delete;
    NestedRun& operator=(const NestedRun&) = delete;
};

// A path argument's text: a STRING's text, the empty text for any other
// type; nullopt for a text with a zero byte, which would name another file.
std::optional<std::string> PathText(const Value& value) {
    if (value.type != ValueType::String) return std::string();
    if (value.text().find('\0') != std::string::npos) return std::nullopt;
    return value.text();
}

// The nested run's program arguments: the script arguments from the third
// on, without the index paths that led to them.
std::vector<Value> ProgramArguments(const std::vector<Value>& arguments) {
    std::vector<Value> program;
    if (arguments.size() > 3) program.assign(arguments.begin() + 3, arguments.end());
    for (Value& argument : program) argument.ClearIndexPath();
    return program;
}

// "temp" and two numbers of this thread's generator, the later one first.
std::string TemporaryScriptPath() {
    const int first = NextScriptRandom();
    const int second = NextScriptRandom();
    return "temp" + std::to_string(second) + std::to_string(first);
}

void AppendWrite(std::string& script, size_t chunk) {
    script += "response.write(arrayHtml[";
    script += std::to_string(chunk);
    script += "]);";
}

void Finish(Value answer, Value& result) {
    answer.signal = FlowSignal::None;
    answer.ClearIndexPath();
    result = std::move(answer);
}

bool Run(const std::vector<Value>& arguments, Value& result) {
    const std::optional<std::string> outputPath = PathText(arguments[2]);
    if (arguments[1].type != ValueType::String || !outputPath) return false;
    Value answer =
        RunScriptText(arguments[1].text(), *outputPath, ProgramArguments(arguments), Value(), TemporaryScriptPath());
    if (answer.type == ValueType::Undefined) answer = MakeNullValue();
    Finish(std::move(answer), result);
    return true;
}

// Builds the page script from the template and runs it; false (result
// untouched) when there is nothing to run.
bool ExpandServerPage(const std::string& page, const std::vector<Value>& arguments, Value& result,
                      const std::string& scriptPath) {
    if (page.empty()) return false;
    const std::optional<std::string> outputPath = PathText(arguments[2]);
    if (!outputPath) return false;
    std::vector<Value> programArguments = ProgramArguments(arguments);
    if (programArguments.empty() || programArguments[0].type != ValueType::Dict || !programArguments[0].dict()) {
        return false;
    }

    std::string script(PagePrefix);
    size_t position = 0;
    if (const size_t define = page.find(DefineTag); define != std::string::npos) {
        const size_t start = define + DefineTag.size();
        if (const size_t close = page.find(CloseTag, start); close != std::string::npos) {
            script.append(page, start, close - start);
            position = close + CloseTag.size();
        }
    }
    script += MainOpening;

    Value chunks = MakeArrayValue(0);
    programArguments[0].dict()->pairs.insert_or_assign(Value("html"), chunks);
    std::vector<Value>& stretches = chunks.array()->elements;
    for (size_t code; (code = page.find(CodeTag, position)) != std::string::npos;) {
        stretches.push_back(MakeStringValue(page.substr(position, code - position)));
        const auto lineFeeds = std::count(page.begin() + static_cast<std::ptrdiff_t>(position),
                                          page.begin() + static_cast<std::ptrdiff_t>(code), '\n');
        for (std::ptrdiff_t line = 0; line < lineFeeds; ++line) script += "\r\n";
        AppendWrite(script, stretches.size() - 1);
        // A block that is never closed runs to the end of the template.
        const size_t start = code + CodeTag.size();
        const size_t close = std::min(page.find(CloseTag, start), page.size());
        script.append(page, start, close - start);
        position = std::min(close + CloseTag.size(), page.size());
    }
    stretches.push_back(MakeStringValue(page.substr(position)));
    AppendWrite(script, stretches.size() - 1);
    script += MainClosing;

    Finish(RunScriptText(script, *outputPath, programArguments, Value(), scriptPath), result);
    return true;
}

}  // namespace

bool CallScriptTextFunction(std::vector<Value>& arguments, Value& result, const std::string&) {
    const std::string_view name = arguments[0].text();
    const NestedRun nested(name);
    if (name == "run") return Run(arguments, result);
    if (name == "run_tag") {
        if (arguments[1].type != ValueType::String) return false;
        return ExpandServerPage(arguments[1].text(), arguments, result, TemporaryScriptPath());
    }

    // runfile_tag: the template comes from a file; a fourth argument names
    // the script the page counts as (its folder becomes the page's curdir).
    const std::optional<std::string> templatePath = PathText(arguments[1]);
    if (arguments[1].type != ValueType::String || !templatePath) return false;
    const std::optional<std::string> scriptPath = arguments.size() > 4 ? PathText(arguments[4]) : templatePath;
    if (!scriptPath) return false;
    return ExpandServerPage(ReadWholeFile(*templatePath), arguments, result, *scriptPath);
}

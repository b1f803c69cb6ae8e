/*
 * Runs script text on behalf of native code. RunScriptText takes the interpreter lock and its own
 * run scope, opens the optional output file, and loads the source into an Interpreter. It then
 * installs the globals and arguments, runs, and releases the program context only after the
 * Interpreter is gone. CallScriptCallback unpacks a callback DICT and joins the run that parsed
 * the function. It then builds a generated program with CallbackProgramText that calls argument 0
 * with the rest, and runs it through RunScriptText.
 */
#include "interpreter/embedding.h"

#include <cstdio>
#include <memory>

#include "interpreter/interpreter.h"
#include "interpreter/load_program.h"
#include "interpreter/run_control.h"
#include "interpreter/script_run.h"
#include "interpreter/value.h"

namespace {

// CallbackProgramText writes this same name into the text it generates.
constexpr const char* kArgumentAlias = "__temp_argv__";

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Gives UndefinedValue for a non-DICT, a null dict or a missing key, so callers need only test the
// type.
const Value& Entry(const Value& dict, const char* key) {
    if (dict.type != ValueType::Dict || !dict.dict()) return UndefinedValue;
    auto found = dict.dict()->pairs.find(std::string_view(key));
    return found == dict.dict()->pairs.end() ? UndefinedValue : found->second;
}

}  // namespace

Value RunScriptText(const std::string& source, const std::string& outputPath,
                    const std::vector<Value>& programArguments, const Value& initialGlobals,
                    const std::string& scriptPath) {
    HoldInterpreter hold;
    // Called outside any run (a host, a test), this is a run of its own, in
    // the mode the environment asks for, and ends only when its script
    // threads have ended.
    OwnRunScope ownRun(EvaluationModeFromEnvironment());
    std::unique_ptr<std::FILE, FileCloser> outputFile;
    // A failed fopen leaves outputFile null, and null is what is passed on as the output file.
    if (!outputPath.empty()) outputFile.reset(std::fopen(outputPath.c_str(), "w"));

    // For example, "a/b/c.x" gives cut 3, baseFolder "a/b/" and fileName "c.x". A path with no
    // separator gives an empty folder and the whole path as the file name.
    const size_t cut = scriptPath.find_last_of("/\\");
    const std::string baseFolder = cut == std::string::npos ? std::string() : scriptPath.substr(0, cut + 1);
    const std::string fileName = cut == std::string::npos ? scriptPath : scriptPath.substr(cut + 1);

    Value answer;
    std::shared_ptr<ProgramContext> context;
    {
        Interpreter interpreter(LoadProgram(source, fileName, baseFolder, outputFile.get()));
        // The context is kept past the Interpreter's block so that it is released only after the
        // Interpreter is destroyed.
        context = interpreter.program.context;
        interpreter.outputFile = outputFile.get();
        if (initialGlobals.type == ValueType::Dict) {
            interpreter.initialGlobals = initialGlobals;
            interpreter.argumentAlias = kArgumentAlias;
        }
        interpreter.programArguments = programArguments;
        answer = interpreter.Run();
    }
    ProgramContext::ReleaseInSteps(std::move(context));
    return answer;
}

std::string CallbackProgramText(std::size_t argumentCount) {
    // With argumentCount 2 this gives main() { fun=_getargv("__temp_argv__")[0];
    // fun(_getargv("__temp_argv__")[1],_getargv("__temp_argv__")[2]); }
    std::string text = "main() { fun=_getargv(\"__temp_argv__\")[0]; fun(";
    for (std::size_t k = 1; k <= argumentCount; ++k) {
        if (k > 1) text += ",";
        text += "_getargv(\"__temp_argv__\")[" + std::to_string(k) + "]";
    }
    text += "); }";
    return text;
}

Value CallScriptCallback(const Value& callback) {
    HoldInterpreter hold;
    const Value& function = Entry(callback, "fun");
    // The callback is part of the run that parsed its function, and runs only
    // while that run goes on.
    std::shared_ptr<ScriptRun> run;
    // A run is found only for a handle with a func_type attribute whose AST node has an owner;
    // otherwise run stays null.
    if (function.type == ValueType::Handle && function.handle() &&
        FindAttribute(function.attributes(), "func_type") >= 0) {
        if (const ProgramContext* owner = static_cast<const AstNode*>(function.handle())->owner) run = owner->run;
    }
    RunCallbackScope scope(run);
    // When the scope is not admitted, a default Value is returned and nothing runs.
    if (!scope.Admitted()) return Value();
    std::vector<Value> programArguments{function};
    const Value& arguments = Entry(callback, "args");
    if (arguments.type == ValueType::Array && arguments.array()) {
        const std::vector<Value>& elements = arguments.array()->elements;
        programArguments.insert(programArguments.end(), elements.begin(), elements.end());
    }

    // The globals come from the callback's "global" entry, else from the function's run, else from
    // CurrentProgramGlobals.
    Value globals = Entry(callback, "global");
    if (globals.type != ValueType::Dict && run) globals = run->Globals();
    if (globals.type != ValueType::Dict) globals = CurrentProgramGlobals();

    const Value& folder = Entry(callback, "curdir");
    std::string scriptPath = folder.type == ValueType::String ? folder.text() : std::string();
    const int info = FindAttribute(function.attributes(), "func_info");
    // The func_info text is appended to the folder, and RunScriptText splits that joined path
    // again at its last separator.
    if (info >= 0) scriptPath += function.attributes()[static_cast<size_t>(info)].text;

    // Element 0 is the function itself, so one fewer argument is passed to the call.
    return RunScriptText(CallbackProgramText(programArguments.size() - 1), std::string(), programArguments, globals,
                         scriptPath);
}

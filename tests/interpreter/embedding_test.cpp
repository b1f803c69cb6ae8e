/*
 * Tests the embedding entry points: RunScriptText with its script path, output path, globals and
 * arguments; CallbackProgramText; and CallScriptCallback calling a function kept by an earlier
 * run. Output reaches the tests through OutputHook, which SetUp points at Capture so that the
 * global string captured collects it, and each test gets a fresh temporary folder. Scripts run
 * through OnScriptThread on a large-stack thread. The Callbacks fixture loads and runs a program
 * in SetUp under its own Interpreter, and each callback then reuses the function that run stored
 * in the globals.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "interpreter/embedding.h"
#include "interpreter/host_hooks.h"
#include "interpreter/interpreter.h"
#include "interpreter/lexer.h"
#include "interpreter/load_program.h"
#include "interpreter/make_value.h"
#include "interpreter/parser.h"
#include "interpreter/program_context.h"
#include "interpreter/read_whole_file.h"
#include "interpreter/run_control.h"
#include "interpreter/script_run.h"
#include "interpreter/value.h"
#include "platform/threads/stack_thread.h"

namespace {

// Collects every piece of script output; SetUp empties it before each test.
std::string captured;

// Substitutes text for the first "%s", so format "x=%s!" with text "5" appends "x=5!"; a format
// without "%s" is appended as is, and its text is dropped.
void Capture(const std::string& format, const std::string& text) {
    // The interpreter's formats hold one "%s", possibly with text around it.
    const size_t at = format.find("%s");
    captured += at == std::string::npos ? format : format.substr(0, at) + text + format.substr(at + 2);
}

// Runs work on a thread with a large stack, as hosts do.
void OnScriptThread(const std::function<void()>& work) { ASSERT_TRUE(RunOnStackThread(size_t{256} << 20, work)); }

// Returns a reference into the dict, or UndefinedValue for a missing key; it stays valid only
// while the dict is unchanged.
const Value& Entry(const Value& dict, const char* key) {
    auto found = dict.dict()->pairs.find(Value(key));
    return found == dict.dict()->pairs.end() ? UndefinedValue : found->second;
}

class Embedding : public ::testing::Test {
protected:
    void SetUp() override {
        captured.clear();
        OutputHook = Capture;
        // Naming the folder by process id and test name keeps concurrent test processes and
        // different tests out of each other's files.
        folder =
            std::filesystem::temp_directory_path() / ("nerl_embedding_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        // Unhooks Capture so output after the test does not reach captured, then deletes the
        // folder and everything written to it.
        OutputHook = nullptr;
        std::filesystem::remove_all(folder);
    }

    // Defaults run with undefined globals, no arguments and no output file; note that
    // RunScriptText takes these in a different order from Run.
    Value Run(const std::string& source, const std::string& scriptPath, const Value& globals = Value(),
              const std::vector<Value>& arguments = {}, const std::string& outputPath = "") {
        Value result;
        OnScriptThread([&] { result = RunScriptText(source, outputPath, arguments, globals, scriptPath); });
        return result;
    }

    void Write(const std::string& name, const std::string& text) { std::ofstream(folder / name) << text; }

    std::filesystem::path folder;
};

TEST_F(Embedding, GeneratedCallPrograms) {
    // The generated program fetches the function from element 0 of the __temp_argv__ array and
    // passes elements 1 to n as its arguments.
    EXPECT_EQ(CallbackProgramText(0), "main() { fun=_getargv(\"__temp_argv__\")[0]; fun(); }");
    EXPECT_EQ(CallbackProgramText(2),
              "main() { fun=_getargv(\"__temp_argv__\")[0]; "
              "fun(_getargv(\"__temp_argv__\")[1],_getargv(\"__temp_argv__\")[2]); }");
}

TEST_F(Embedding, RunsAndAnswersMainsValue) {
    const Value result = Run("main(){ print(\"hi\", 1); return 7; }", "a.ne");
    // print joins its values with a space after each one and ends the line, so "hi" and 1 give "hi
    // 1 \n".
    EXPECT_EQ(captured, "hi 1 \n");
    EXPECT_EQ(result.type, ValueType::Int);
    EXPECT_EQ(result.integer(), 7);
}

TEST_F(Embedding, ScriptPathGivesFileNameAndBaseFolder) {
    // b.ne is found only through the base folder.
    Write("b.ne", "func twice(n){ return n * 2; }\n");
    const std::string source = "#include \"b.ne\"\nmain(){ print(twice(4)); x = y; }";
    const std::string expectedReport = "y is undefined.\r\n: y (file: a.ne line: 2, column: 31)\r\n";

    Value result = Run(source, (folder / "a.ne").string());
    // The error report is printed through the hook and is also the run's result, after the
    // include's output of 8.
    EXPECT_EQ(captured, "8 \n" + expectedReport);
    EXPECT_EQ(result.text(), expectedReport);

    // A backslash separates too.
    captured.clear();
    result = Run("main(){ x = y; }", "C:\\work\\a.ne");
    EXPECT_EQ(result.text(), "y is undefined.\r\n: y (file: a.ne line: 1, column: 14)\r\n");

    // Without a separator the whole path is the file name and nothing is
    // found beside it.
    captured.clear();
    result = Run("main(){ x = y; }", "plain.ne");
    EXPECT_EQ(result.text(), "y is undefined.\r\n: y (file: plain.ne line: 1, column: 14)\r\n");
}

TEST_F(Embedding, GlobalsDictIsSharedAndReceivesTheArguments) {
    Value globals = MakeDictValue();
    // _getargv() gives the argument array, and _getargv("__G__") gives the globals dict itself, so
    // writing "seen" there shows up in the host's dict.
    const Value result = Run("main(){ g = _getargv(); k = g[0]; _getargv(\"__G__\")[\"seen\"] = k; }", "a.ne", globals,
                             {Value("first")});
    EXPECT_EQ(result.type, ValueType::Undefined);
    EXPECT_EQ(Entry(globals, "seen").text(), "first");
    const Value& arguments = Entry(globals, "__ARGV__");
    ASSERT_EQ(arguments.type, ValueType::Array);
    // __temp_argv__ and __ARGV__ hold the very same array object, not two copies.
    EXPECT_EQ(Entry(globals, "__temp_argv__").array(), arguments.array());
}

TEST_F(Embedding, OutputFileWithoutHook) {
    OutputHook = nullptr;
    const std::string path = (folder / "out.txt").string();
    // With no hook set, print writes to the output file.
    Run("main(){ print(\"to file\"); }", "a.ne", Value(), {}, path);
    EXPECT_EQ(ReadWholeFile(path), "to file \n");

    // An output path that cannot be opened still runs the script.
    OutputHook = Capture;
    // The path's folder does not exist; output still goes to the hook, and the run still returns
    // main's value.
    const Value result = Run("main(){ print(1); return 2; }", "a.ne", Value(), {}, (folder / "no/such/x").string());
    EXPECT_EQ(captured, "1 \n");
    EXPECT_EQ(result.integer(), 2);
}

TEST_F(Embedding, StringPositionFailureLeavesTheEntryPoint) {
    std::string message;
    OnScriptThread([&] {
        try {
            // The arguments here follow RunScriptText's own order; the std::out_of_range thrown by
            // substr past the end leaves RunScriptText and reaches the caller.
            RunScriptText("main(){ s = \"abc\"; t = s.substr(4); }", "", {}, Value(), "a.ne");
        } catch (const std::out_of_range& failure) {
            message = failure.what();
        }
    });
    EXPECT_EQ(message, "invalid string position");
}

// A program whose function onTap is kept in a global, run by an
// Interpreter of the test's own so that its nodes outlive the run.
class Callbacks : public Embedding {
protected:
    void SetUp() override {
        Embedding::SetUp();
        const std::string source =
            "counter = 0;\n"
            "handler = 0;\n"
            "func onTap(a, b){\n"
            "    global counter;\n"
            "    counter = counter + a;\n"
            "    b.append(counter);\n"
            "    print(\"tap\", a, b);\n"
            "}\n"
            "main(){ handler = onTap; }\n";
        globals = MakeDictValue();
        OnScriptThread([&] {
            HoldInterpreter hold;
            // The Interpreter is owned by the fixture, so the function kept in handler still has
            // its program after Run returns; the argument alias matches the name used by the
            // generated call programs.
            program = std::make_unique<Interpreter>(LoadProgram(source, "app.ne", ""));
            program->initialGlobals = globals;
            program->argumentAlias = "__temp_argv__";
            program->Run();
        });
        // main only stores onTap, so it prints nothing and leaves a handle in handler.
        ASSERT_EQ(captured, "");
        ASSERT_EQ(Entry(globals, "handler").type, ValueType::Handle);
    }

    // Builds the callback dict with fun, args, global and curdir; curdir is the test folder with a
    // trailing slash.
    Value Callback(std::vector<Value> arguments, const Value& callbackGlobals) {
        Value callback = MakeDictValue();
        ValueMap& pairs = callback.dict()->pairs;
        pairs.insert_or_assign(Value("fun"), Entry(globals, "handler"));
        Value list = MakeArrayValue(0);
        list.array()->elements = std::move(arguments);
        pairs.insert_or_assign(Value("args"), list);
        pairs.insert_or_assign(Value("global"), callbackGlobals);
        pairs.insert_or_assign(Value("curdir"), Value(folder.string() + "/"));
        Value result;
        OnScriptThread([&] { result = CallScriptCallback(callback); });
        return result;
    }

    std::unique_ptr<Interpreter> program;
    Value globals;
};

TEST_F(Callbacks, CallsTheFunctionWithArgumentsAndGlobals) {
    const Value shared = MakeArrayValue(0);
    Value result = Callback({Value(3), shared}, globals);
    EXPECT_EQ(result.type, ValueType::Undefined) << result.text();
    // a is 3, so counter becomes 3 and b holds [3 ] when printed.
    EXPECT_EQ(captured, "tap 3 [3 ] \n");
    EXPECT_EQ(Entry(globals, "counter").integer(), 3);

    result = Callback({Value(4), shared}, globals);
    // The second call adds 4 to the counter kept in the shared globals, giving 7, and appends it
    // to the same array.
    EXPECT_EQ(captured, "tap 3 [3 ] \ntap 4 [3 , 7 ] \n");
    EXPECT_EQ(Entry(globals, "counter").integer(), 7);
    // The container argument is shared, not copied.
    ASSERT_EQ(shared.array()->elements.size(), 2u);
    EXPECT_EQ(shared.array()->elements[1].integer(), 7);
    // Each callback leaves its own argument array in the shared globals.
    EXPECT_EQ(Entry(globals, "__temp_argv__").array()->elements.size(), 3u);
}

TEST_F(Callbacks, ReportsOnTheGeneratedCallNameTheFunction) {
    // onTap takes two arguments and gets one; the report names the generated call program as
    // onTap[line_3] with column 47.
    const Value result = Callback({Value(1)}, globals);
    EXPECT_EQ(result.text(),
              "no default argument or default argument value error for onTap\r\n"
              ": fun (file: onTap[line_3] line: 1, column: 47)\r\n");
}

TEST_F(Callbacks, WithoutAnyGlobalsTheCallFails) {
    // Dropping the program leaves no current interpreter, and the callback passes undefined
    // globals, so fun cannot be resolved.
    program.reset();
    ASSERT_EQ(CurrentInterpreter.load(), nullptr);
    const Value result = Callback({Value(1), MakeArrayValue(0)}, Value());
    ASSERT_EQ(result.type, ValueType::String);
    EXPECT_NE(result.text().find("fun is not a function\r\n"), std::string::npos) << result.text();
}

// A callback of a run whose main has returned, while the run goes on: it
// runs on the run's globals, whatever the newest interpreter holds.
TEST_F(Embedding, ACallbackAfterMainReturnedUsesItsRunsGlobals) {
    const auto run = std::make_shared<ScriptRun>();
    Value globals = MakeDictValue();
    std::unique_ptr<Interpreter> program;
    OnScriptThread([&] {
        HoldInterpreter hold;
        // RunScope ties the program's run to this ScriptRun, whose globals serve callbacks after
        // main returns.
        RunScope scope(run);
        program = std::make_unique<Interpreter>(
            LoadProgram("counter = 0;\nhandler = 0;\n"
                             "func onTap(a){ global counter; counter = counter + a; print(\"tap\", counter); }\n"
                             "main(){ handler = onTap; }\n",
                             "app.ne", ""));
        program->initialGlobals = globals;
        program->Run();
    });
    ASSERT_EQ(captured, "");
    // The program's interpreter is gone: no interpreter offers globals now.
    program.reset();
    ASSERT_EQ(CurrentInterpreter.load(), nullptr);

    Value callback = MakeDictValue();
    callback.dict()->pairs.insert_or_assign(Value("fun"), Entry(globals, "handler"));
    Value arguments = MakeArrayValue(0);
    arguments.array()->elements = {Value(5)};
    callback.dict()->pairs.insert_or_assign(Value("args"), arguments);
    Value result;
    // No global entry is given in this callback, so onTap runs on the run's globals, where counter
    // goes from 0 to 5.
    OnScriptThread([&] { result = CallScriptCallback(callback); });
    EXPECT_EQ(result.type, ValueType::Undefined) << result.text();
    EXPECT_EQ(captured, "tap 5 \n");
    EXPECT_EQ(Entry(globals, "counter").integer(), 5);

    // Once the run has ended it keeps no globals, and runs no callback.
    run->End(std::chrono::milliseconds(0));
    EXPECT_EQ(run->Globals().type, ValueType::Undefined);
    OnScriptThread([&] { result = CallScriptCallback(callback); });
    EXPECT_EQ(captured, "tap 5 \n");
}

}  // namespace

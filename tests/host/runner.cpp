/*
 * Tests for the Linux desktop host runner. They cover the executable, script and include folders,
 * the output and request hooks, and native gui.ne calls through HandleNativeCall. They also run
 * whole scripts through RunScript. CapturedRun installs the capture buffer and clears the notice
 * the way a run does, so the hooks can be tested alone. The script tests check each run's output,
 * its error text, the working folder, the storage registries and the process's resident memory.
 */
#include "host/runner.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "interpreter/host_hooks.h"
#include "interpreter/make_value.h"
#include "interpreter/read_whole_file.h"
#include "interpreter/storage_registry.h"
#include "interpreter/value.h"
#include "native/native_dispatch.h"

namespace {

namespace fs = std::filesystem;

// These are the exact notices the host leaves; a run's error text ends with them.
const std::string InputNotice = "Interactive _input() is not supported in the Linux desktop host yet.";
const std::string IncludeNotice =
    "This Linux build can only include scripts from accessible local folders and the built-in include folder.";

std::string ExecutableFolder() { return GetExecutableFolder().string(); }

// Sets up the run state the hooks write to, as RunScript does, for tests of
// the hooks on their own.
class CapturedRun {
public:
    // Points OutputCapture at this object's string and clears a notice left by an earlier test,
    // under the same HostTextLock the accessors below take.
    CapturedRun() {
        std::lock_guard guard(HostTextLock);
        OutputCapture = &output;
        HostErrorText.clear();
    }
    // Unhooks the buffer before it is destroyed, so hook output written after this is dropped
    // rather than stored in freed memory.
    ~CapturedRun() {
        std::lock_guard guard(HostTextLock);
        OutputCapture = nullptr;
    }
    std::string Output() {
        std::lock_guard guard(HostTextLock);
        return output;
    }
    static std::string Notice() {
        std::lock_guard guard(HostTextLock);
        return HostErrorText;
    }

private:
    std::string output;
};

// Builds the DICT a script would pass to the native function; with a null type the dict stays
// empty, as the request-without-type test needs.
Value Request(const char* type) {
    Value request = MakeDictValue();
    if (type) request.dict()->pairs.insert_or_assign(MakeStringValue("type"), MakeStringValue(type));
    return request;
}

// Script folders keep a trailing '/': an empty or bare file name falls back to the executable
// folder, while a path with a folder keeps that folder as written, relative or not.
TEST(RunnerFolders, ExecutableAndScriptFolders) {
    const fs::path executable = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(GetExecutableFolder(), executable.parent_path());

    EXPECT_EQ(GetScriptFolder(""), ExecutableFolder() + "/");
    EXPECT_EQ(GetScriptFolder("plain.ne"), ExecutableFolder() + "/");
    EXPECT_EQ(GetScriptFolder("/home/user/work/a.ne"), "/home/user/work/");
    EXPECT_EQ(GetScriptFolder("/a.ne"), "/");
    EXPECT_EQ(GetScriptFolder("relative/b.ne"), "relative/");
}

// The result leads from the given folder to the executable's include folder, so from
// executable/samples it is "../include/".
TEST(RunnerFolders, IncludeFolderIsRelativeToTheScriptFolder) {
    const fs::path executable = GetExecutableFolder();
    EXPECT_EQ(ComputeIncludeFolder(executable), "include/");
    EXPECT_EQ(ComputeIncludeFolder(executable / "samples"), "../include/");
    EXPECT_EQ(ComputeIncludeFolder(executable / "include"), "./");

    // A folder far away still gets a path that leads to the same place.
    const fs::path elsewhere = fs::temp_directory_path() / "nerl_runner_elsewhere";
    // weakly_canonical works although the far folder need not exist; appending "" gives the
    // expected side the same trailing separator that include's own '/' gives the other.
    const std::string include = ComputeIncludeFolder(elsewhere);
    ASSERT_FALSE(include.empty());
    EXPECT_EQ(include.back(), '/');
    EXPECT_EQ(fs::weakly_canonical(elsewhere / include), fs::weakly_canonical(executable / "include") / "");
}

// The format's first %s takes the text and %% becomes %, while later specifiers stay literal. An
// empty format appends the text unchanged, and a 10000-character text is not cut. Output outside a
// CapturedRun is lost.
TEST(RunnerHooks, OutputHookAppendsOnlyDuringARun) {
    HostOutputHook("%s", "lost before the run");
    {
        CapturedRun run;
        HostOutputHook("%s", "plain ");
        HostOutputHook("", "unformatted ");
        HostOutputHook("\"%s\" ", "quoted");
        HostOutputHook("100%% %s|%d|%s", "x");
        HostOutputHook("%s", std::string(10000, 'y'));
        EXPECT_EQ(run.Output(), "plain unformatted \"quoted\" 100% x|%d|%s" + std::string(10000, 'y'));
    }
    HostOutputHook("%s", "lost after the run");
}

// Every request here answers empty text and replaces the notice. One starting with "no_access:"
// leaves the include notice; "12" and the empty request leave the input notice.
TEST(RunnerHooks, RequestHookLeavesTheLatestNotice) {
    CapturedRun run;
    EXPECT_EQ(HostRequestHook("12"), "");
    EXPECT_EQ(CapturedRun::Notice(), InputNotice);
    EXPECT_EQ(HostRequestHook("no_access:/somewhere/x.ne"), "");
    EXPECT_EQ(CapturedRun::Notice(), IncludeNotice);
    EXPECT_EQ(HostRequestHook(""), "");
    EXPECT_EQ(CapturedRun::Notice(), InputNotice);
}

// Each of the three commands answers Int 0 and leaves no notice, and ClearOutput drops "before". A
// bare string or null is not a request dict, so it gives Undefined and leaves the output alone.
TEST(RunnerHooks, HostCommands) {
    CapturedRun run;
    HostOutputHook("%s", "before");
    for (const char* command : {"GrantPermission", "LiveOutput", "ClearOutput"}) {
        const Value answer = HandleNativeCall(Request(command));
        EXPECT_EQ(answer.type, ValueType::Int) << command;
        EXPECT_EQ(answer.integer(), 0) << command;
    }
    HostOutputHook("%s", "after");
    EXPECT_EQ(run.Output(), "after");
    EXPECT_EQ(CapturedRun::Notice(), "");

    EXPECT_EQ(HandleNativeCall(MakeStringValue("ClearOutput")).type, ValueType::Undefined);
    EXPECT_EQ(HandleNativeCall(MakeNullValue()).type, ValueType::Undefined);
    EXPECT_EQ(run.Output(), "after");
}

// Both calls give Undefined, but the notice keeps the first name: a later unsupported operation
// does not overwrite it.
TEST(RunnerHooks, OnlyTheFirstUnsupportedOperationIsNamed) {
    CapturedRun run;
    EXPECT_EQ(HandleNativeCall(Request("CreateTeleporter")).type, ValueType::Undefined);
    EXPECT_EQ(HandleNativeCall(Request("Levitate")).type, ValueType::Undefined);
    EXPECT_EQ(CapturedRun::Notice(),
              "The native gui.ne operation 'CreateTeleporter' is not supported in the Linux desktop host yet.");
}

// A missing "type" key, or one holding a non-text value, is reported as the operation ''.
TEST(RunnerHooks, RequestWithoutTypeNamesTheEmptyOperation) {
    {
        CapturedRun run;
        Value request = Request(nullptr);
        HandleNativeCall(request);
        EXPECT_EQ(CapturedRun::Notice(),
                  "The native gui.ne operation '' is not supported in the Linux desktop host yet.");
        // "type" is read like every request key: the script's DICT gains it.
        const auto added = request.dict()->pairs.find(MakeStringValue("type"));
        ASSERT_NE(added, request.dict()->pairs.end());
        EXPECT_EQ(added->second.type, ValueType::Undefined);
    }
    {
        CapturedRun run;
        Value request = MakeDictValue();
        request.dict()->pairs.insert_or_assign(MakeStringValue("type"), MakeIntValue(5));
        HandleNativeCall(request);
        EXPECT_EQ(CapturedRun::Notice(),
                  "The native gui.ne operation '' is not supported in the Linux desktop host yet.");
    }
}

// The globals hold exactly four entries: the given folder, the executable folder, the device
// string and the native function handle.
TEST(RunnerHooks, HostGlobals) {
    const Value globals = HostGlobals("/some/folder/");
    ASSERT_EQ(globals.type, ValueType::Dict);
    ValueMap& pairs = globals.dict()->pairs;
    ASSERT_EQ(pairs.size(), 4u);
    const auto entry = [&](const char* key) -> const Value& { return pairs.at(MakeStringValue(key)); };
    EXPECT_EQ(entry("curdir").text(), "/some/folder/");
    EXPECT_EQ(entry("docdir").text(), ExecutableFolder());
    EXPECT_EQ(entry("device_info").text(), "NerlRunMFC,Linux");
    const Value& native = entry("cfun_NativeFun");
    EXPECT_EQ(native.type, ValueType::Handle);
    EXPECT_TRUE(native.attributes().empty());

    // The handle reaches HandleNativeCall through cfun.
    CapturedRun run;
    HostOutputHook("%s", "gone");
    // The call lists the callee name, the handle and the request. The test expects true, with
    // ClearOutput's Int in result and the earlier output gone.
    std::vector<Value> call{MakeStringValue("cfun"), native, Request("ClearOutput")};
    Value result = MakeNullValue();
    EXPECT_TRUE(DispatchNativeFunction(call, result, ""));
    EXPECT_EQ(result.type, ValueType::Int);
    EXPECT_EQ(run.Output(), "");
}

// Whole runs through the interpreter.
class RunnerScripts : public testing::Test {
protected:
    static std::string Samples() { return ExecutableFolder() + "/samples/"; }
};

// print separates values with spaces and ends each line with " \n". Without a path, curdir and
// argv[0] use the executable folder, and argv[0] names linux_main.ne there. IncludeFolder becomes
// "include/", and the process's working folder is the same after the run.
TEST_F(RunnerScripts, UnsavedTextRunsInTheExecutableFolder) {
    const std::string before = fs::current_path().string();
    const RunResult run = RunScript(
        "main(){ print(_fun(\"curdir\")); print(_getargv()[0]); g = _getargv(\"__G__\"); "
        "print(g[\"curdir\"], g[\"device_info\"]); print(_fun(\"os_platform\")); }",
        "");
    const std::string folder = ExecutableFolder() + "/";
    EXPECT_EQ(run.output, folder + " \n" + folder + "linux_main.ne \n" + folder + " NerlRunMFC,Linux \nLINUX x64 \n");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(IncludeFolder, "include/");
    EXPECT_EQ(fs::current_path().string(), before);
}

// The globals hold the program arguments, which hold the globals: once the
// run is over they go, with what the script left in them.
TEST_F(RunnerScripts, ARunLeavesNoStorageBehind) {
    // Registry sizes are taken before the run, and the run must bring them back to these counts.
    // It does so despite the cycle through the globals and the dict the script adds to them.
    const size_t dicts = DictRegistry().Size();
    const size_t arrays = ArrayRegistry().Size();
    const RunResult run = RunScript(
        "list = [1, 2];\nmain(){ global list; g = _getargv(\"__G__\"); g[\"kept\"] = {\"a\": [3]}; "
        "print(_getargv()[1][\"curdir\"] == g[\"curdir\"], list.size()); }",
        "");
    EXPECT_EQ(run.output, "1 2 \n");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(DictRegistry().Size(), dicts);
    EXPECT_EQ(ArrayRegistry().Size(), arrays);
}

// The relative fopen lands in the script's folder, samples, and IncludeFolder is computed from
// there.
TEST_F(RunnerScripts, SavedScriptRunsInItsFolder) {
    const std::string path = Samples() + "runner_probe.ne";
    const RunResult run = RunScript(
        "main(){ f = _fun(\"fopen\", \"runner_probe.txt\", \"wb\"); _fun(\"fwrite\", f, \"x\"); "
        "_fun(\"fclose\", f); print(_fun(\"curdir\")); }",
        path);
    EXPECT_EQ(run.output, Samples() + " \n");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(IncludeFolder, "../include/");
    EXPECT_TRUE(fs::exists(Samples() + "runner_probe.txt"));
    fs::remove(Samples() + "runner_probe.txt");
}

// A script whose folder cannot be entered is not run at all: its relative
// paths would name the editor's own working folder.
TEST_F(RunnerScripts, AScriptWhoseFolderIsGoneIsNotRun) {
    // The pid keeps the base folder apart from other test processes. Creating and then removing
    // "deleted" leaves a folder path that is gone, while plain_file is a file, so entering it
    // fails with "Not a directory".
    const fs::path base = fs::temp_directory_path() / ("nerl_runner_gone_" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "deleted");
    std::ofstream(base / "plain_file") << "x";
    fs::remove(base / "deleted");
    struct Case {
        fs::path folder;
        std::string reason;
    };
    const Case cases[] = {
        {base / "deleted", " no longer exists."},
        {base / "plain_file", " cannot be entered (Not a directory)."},
    };
    const fs::path launchFolder = fs::current_path();
    for (const Case& c : cases) {
        const RunResult run =
            RunScript("main(){ f = _fun(\"fopen\", \"gone_probe.txt\", \"wb\"); _fun(\"fclose\", f); print(\"ran\"); }",
                      (c.folder / "script.ne").string());
        EXPECT_EQ(run.output, "") << c.folder;
        EXPECT_EQ(run.error, "The script was not run: its folder " + c.folder.string() + c.reason);
        // A relative fopen in a run that went ahead in the launch folder would leave the probe
        // file here.
        EXPECT_FALSE(fs::exists(launchFolder / "gone_probe.txt")) << c.folder;
        EXPECT_EQ(fs::current_path(), launchFolder);
        fs::remove(launchFolder / "gone_probe.txt");
    }
    fs::remove_all(base);
}

// The stream is never closed by the script, yet its text must be in the file once RunScript
// returns.
TEST_F(RunnerScripts, WritesToAStreamLeftOpenReachTheFileWhenTheRunEnds) {
    const std::string path = Samples() + "runner_open.txt";
    const RunResult run =
        RunScript("main(){ f = _fun(\"fopen\", \"runner_open.txt\", \"wb\"); _fun(\"fwrite\", f, \"left open\"); }",
                  Samples() + "runner_probe.ne");
    EXPECT_EQ(run.error, "");
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "left open");
    fs::remove(path);
}

// Here _input yields empty text and the run goes on; the notice becomes the error text after all
// output.
TEST_F(RunnerScripts, InputLeavesItsNoticeAfterTheOutput) {
    const RunResult run = RunScript("main(){ print(\"before\"); x = _input(); print(_len(x), \"after\"); }", "");
    EXPECT_EQ(run.output, "before \n0 after \n");
    EXPECT_EQ(run.error, InputNotice);
}

TEST_F(RunnerScripts, UnreadableIncludeGivesTheReportAndTheNotice) {
    const RunResult run = RunScript("#include \"no_such_helper.ne\"\nmain(){ print(1); }", "");
    const std::string missing = ExecutableFolder() + "/no_such_helper.ne";
    // Reported at the file-name literal, whose text is the name as written.
    const std::string report =
        "error include file: " + missing + ": no_such_helper.ne (file: linux_main.ne line: 1, column: 29)\r\n";
    EXPECT_EQ(run.output, report);
    // The report appears both in the output and in the error text, where a newline joins it to the
    // include notice.
    EXPECT_EQ(run.error, report + "\n" + IncludeNotice);
}

TEST_F(RunnerScripts, ClearOutputKeepsOnlyLaterOutput) {
    // The script finds the native handle through the globals; ClearOutput drops "first", and the
    // call's result prints as 0.
    const RunResult run = RunScript(
        "main(){ print(\"first\"); n = _getargv(\"__G__\")[\"cfun_NativeFun\"]; "
        "r = _fun(\"cfun\", n, {\"type\": \"ClearOutput\"}); print(\"second\", r); }",
        "");
    EXPECT_EQ(run.output, "second 0 \n");
    EXPECT_EQ(run.error, "");
}

TEST_F(RunnerScripts, UnsupportedOperationsNameTheFirst) {
    const RunResult run = RunScript(
        "main(){ n = _getargv(\"__G__\")[\"cfun_NativeFun\"]; "
        "print(_type(_fun(\"cfun\", n, {\"type\": \"CreateRocket\"}))); _fun(\"cfun\", n, {\"type\": \"Launch\"}); }",
        "");
    EXPECT_EQ(run.output, "UNDEFINED \n");
    EXPECT_EQ(run.error, "The native gui.ne operation 'CreateRocket' is not supported in the Linux desktop host yet.");
}

// Text returned from main becomes the error text; an empty text or a number leaves none.
TEST_F(RunnerScripts, ReturnedTextAndEscapingExceptions) {
    EXPECT_EQ(RunScript("main(){ print(\"x\"); return \"stopped here\"; }", "").error, "stopped here");
    EXPECT_EQ(RunScript("main(){ return \"\"; }", "").error, "");
    EXPECT_EQ(RunScript("main(){ return 7; }", "").error, "");

    // A standard-library exception from a method ends the run; its message is
    // the error text, followed by the host's notice.
    const RunResult run = RunScript("main(){ _input(); s = \"abc\"; print(s.substr(10)); }", "");
    // substr past the end of "abc" throws. The error text is that exception's message, then a
    // newline, then the notice that the earlier _input call left.
    EXPECT_EQ(run.error, "invalid string position\n" + InputNotice);
}

TEST_F(RunnerScripts, FileDemoRunsEndToEnd) {
    const std::string path = Samples() + "s_file.ne";
    // The sample runs from its own folder, so the demo file it writes, reads and removes lives in
    // samples and must be gone afterwards.
    const RunResult run = RunScript(ReadWholeFile(path), path);
    EXPECT_EQ(run.output,
              "Writing nerl_file_demo.txt \nSize: 34 bytes \n1 first line \n2 second line \n3 third line \n"
              "Removed: 1 \nExists now: 0 \n");
    EXPECT_EQ(run.error, "");
    EXPECT_FALSE(fs::exists(Samples() + "nerl_file_demo.txt"));
}

// What a run made and freed goes back to the system when it ends: the
// process is left near its size before the run. The run has a thread of its
// own, as in the editor.
TEST_F(RunnerScripts, ARunGivesBackTheMemoryItFreed) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' heaps keep freed blocks, so resident memory would not fall.
    GTEST_SKIP() << "the sanitizer's heap holds on to freed blocks itself";
#endif
    // The second field of /proc/self/statm is the resident page count; times the page size this
    // gives bytes.
    const auto resident = [] {
        std::ifstream statm("/proc/self/statm");
        size_t pages = 0, residentPages = 0;
        statm >> pages >> residentPages;
        return residentPages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
    };
    const size_t before = resident();
    RunResult run;
    // Two million appended strings make a large heap inside the run's own thread.
    std::thread worker([&run] {
        run = RunScript(
            "main(){ a = []; for(i = 0; i < 2000000; i = i + 1){ a.append(\"text \" + i); } "
            "print(a.size()); }",
            "");
    });
    worker.join();
    EXPECT_EQ(run.output, "2000000 \n");
    EXPECT_EQ(run.error, "");
    // Resident memory may grow by less than 32 MiB (32 << 20 bytes) over its size before the run.
    EXPECT_LT(resident(), before + (size_t{32} << 20));
}

}  // namespace

#include "host/runner.h"

#include <exception>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>

#include "bridge/gui_bridge.h"
#include "host/gui_reset.h"
#include "interpreter/embedding.h"
#include "interpreter/host_hooks.h"
#include "interpreter/interpreter.h"
#include "interpreter/load_program.h"
#include "interpreter/make_value.h"
#include "interpreter/native_handles.h"
#include "interpreter/run_control.h"
#include "interpreter/script_run.h"
#include "interpreter/value.h"
#include "native/native_dispatch.h"
#include "platform/memory/memory_budget.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* UnsavedRunName = "linux_main.ne";
constexpr const char* DeviceInfo = "NerlRunMFC,Linux";
constexpr const char* UnexpectedTermination = "The Nerl runtime terminated unexpectedly while executing this script.";
constexpr const char* IncludeNotice =
    "This Linux build can only include scripts from accessible local folders and the built-in include folder.";
constexpr const char* InputNotice = "Interactive _input() is not supported in the Linux desktop host yet.";
// The run's output is kept whole until it ends. Reserved address space takes
// no memory until it is written, and spares the text being copied to (and
// the pages faulted in for) a new buffer each time it doubles; its pages
// are huge ones.
constexpr size_t OutputReserve = size_t{16} << 20;

std::string WithTrailingSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder;
}

// The format holds the interpreter's own text around one "%s" ("%s ",
// "\"%s\" "). It is expanded here instead of by printf, so that no format
// can read a missing argument and no output is ever cut.
void AppendFormatted(std::string& output, std::string_view format, const std::string& text) {
    bool substituted = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                output += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 's' && !substituted) {
                output += text;
                substituted = true;
                ++i;
                continue;
            }
        }
        output += format[i];
    }
}

// Why a run did not start in its script folder.
std::string ScriptFolderUnusable(const fs::path& folder, const std::error_code& error) {
    std::error_code ignored;
    const bool gone = !fs::exists(folder, ignored);
    return "The script was not run: its folder " + folder.string() +
           (gone ? " no longer exists." : " cannot be entered (" + error.message() + ").");
}

void SetNotice(const char* notice) {
    std::lock_guard guard(HostTextLock);
    HostErrorText = notice;
}

// Reads "type" the way GUI requests read their keys: an absent key is added
// to the script's DICT as UNDEFINED. Anything but a STRING names nothing.
std::string OperationName(Value& request) {
    const Value& type = request.dict()->pairs[MakeStringValue("type")];
    return type.type == ValueType::String ? type.text() : std::string();
}

// The one native function scripts are given, entered once for the process.
const Value& HostNativeFunction() {
    static const Value handle =
        MakeNativeHandle(reinterpret_cast<void*>(&HandleNativeCall), NativeHandleKind::NativeFunction, nullptr);
    return handle;
}

}  // namespace

fs::path GetExecutableFolder() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : executable.parent_path();
}

std::string GetScriptFolder(const fs::path& runPath) {
    const fs::path folder =
        !runPath.empty() && runPath.has_parent_path() ? runPath.parent_path() : GetExecutableFolder();
    return WithTrailingSeparator(folder.string());
}

std::string ComputeIncludeFolder(const fs::path& scriptFolder) {
    const fs::path includePath = GetExecutableFolder() / "include";
    std::error_code includeError, folderError;
    const fs::path include = fs::weakly_canonical(includePath, includeError);
    const fs::path folder = fs::weakly_canonical(scriptFolder, folderError);
    if (!includeError && !folderError) {
        const fs::path relative = include.lexically_relative(folder);
        if (!relative.empty()) return WithTrailingSeparator(relative.string());
    }
    return WithTrailingSeparator(includePath.string());
}

Value HostGlobals(const std::string& scriptFolder) {
    Value globals = MakeDictValue();
    ValueMap& pairs = globals.dict()->pairs;
    pairs.insert_or_assign(MakeStringValue("curdir"), MakeStringValue(scriptFolder));
    pairs.insert_or_assign(MakeStringValue("docdir"), MakeStringValue(GetExecutableFolder().string()));
    pairs.insert_or_assign(MakeStringValue("device_info"), MakeStringValue(DeviceInfo));
    pairs.insert_or_assign(MakeStringValue("cfun_NativeFun"), HostNativeFunction());
    return globals;
}

void HostOutputHook(const std::string& format, const std::string& text) {
    std::lock_guard guard(HostTextLock);
    if (!OutputCapture) return;
    if (format.empty() || format == "%s") {
        *OutputCapture += text;
    } else {
        AppendFormatted(*OutputCapture, format, text);
    }
}

std::string HostRequestHook(const std::string& request) {
    SetNotice(request.starts_with("no_access:") ? IncludeNotice : InputNotice);
    return std::string();
}

Value HandleNativeCall(Value request) {
    if (request.type != ValueType::Dict || !request.dict()) return Value();
    const std::string name = OperationName(request);

    if (name == "GrantPermission" || name == "LiveOutput") return MakeIntValue(0);
    if (name == "ClearOutput") {
        std::lock_guard guard(HostTextLock);
        if (OutputCapture) OutputCapture->clear();
        return MakeIntValue(0);
    }
    if (BridgedGuiOperationSupported(name)) return DispatchBridgedGuiOperation(std::move(request));

    std::lock_guard guard(HostTextLock);
    if (HostErrorText.empty()) {
        HostErrorText = "The native gui.ne operation '" + name + "' is not supported in the Linux desktop host yet.";
    }
    return Value();
}

Value ExecuteScript(const std::string& source, const std::vector<Value>& programArguments, const Value& initialGlobals,
                    const std::string& runPath) {
    const size_t cut = runPath.find_last_of("/\\");
    const std::string fileName = cut == std::string::npos ? runPath : runPath.substr(cut + 1);

    HoldInterpreter hold;
    // GUI callbacks keep its context alive through their function values.
    Interpreter interpreter(LoadProgram(source, fileName, GetScriptFolder(fs::path(runPath))));
    interpreter.initialGlobals = initialGlobals;
    interpreter.argumentAlias = "__temp_argv__";
    interpreter.programArguments = programArguments;
    return interpreter.Run();
}

RunResult RunScript(const std::string& source, const std::string& scriptPath) {
    // Values are touched only under the interpreter lock; the waits below
    // give it up.
    HoldInterpreter hold;
    const auto scriptRun = std::make_shared<ScriptRun>(EvaluationModeFromEnvironment());
    RunScope current(scriptRun);
    InstallNativeFunctions();
    std::string output;
    output.reserve(OutputReserve);
    AdviseHugePages(output.data(), output.capacity());
    {
        std::lock_guard guard(HostTextLock);
        OutputCapture = &output;
        HostErrorText.clear();
    }
    // Threads left behind by an earlier run stay stopped by their own run.
    StopFlag = false;
    RequestHook = HostRequestHook;
    OutputHook = HostOutputHook;

    const fs::path executableFolder = GetExecutableFolder();
    const fs::path runPath = scriptPath.empty() ? executableFolder / UnsavedRunName : fs::path(scriptPath);
    const std::string runPathText = runPath.string();
    const fs::path scriptFolder = runPath.has_parent_path() ? runPath.parent_path() : executableFolder;
    IncludeFolder = ComputeIncludeFolder(scriptFolder);

    std::string exceptionText;
    bool returned = false;
    Value result;
    try {
        Value globals = HostGlobals(GetScriptFolder(runPath));

        std::error_code error;
        const fs::path savedFolder = fs::current_path(error);
        fs::current_path(scriptFolder, error);
        if (error) {
            // Relative paths of the script would name some other folder.
            exceptionText = ScriptFolderUnusable(scriptFolder, error);
        } else {
            try {
                result = ExecuteScript(source, {MakeStringValue(runPathText), globals}, globals, runPathText);
                returned = true;
            } catch (const std::exception& exception) {
                exceptionText = FailureText(exception);
            } catch (...) {
                exceptionText = UnexpectedTermination;
            }
            if (!savedFolder.empty()) fs::current_path(savedFolder, error);
        }
        // The run goes on until its script threads have ended (or a Stop
        // ended them); then its windows and timers go, and its callbacks
        // under way finish. None of it runs once the next run has started.
        scriptRun->WaitForThreads(kRunStopGrace);
        ResetGuiState();
        scriptRun->End(kRunStopGrace);
        // The globals are in the program arguments they hold.
        ReleaseDictHeldByItself(globals);
        // Streams the script left open give their files what they buffer.
        std::fflush(nullptr);
    } catch (const std::exception& exception) {
        exceptionText = FailureText(exception);
    } catch (...) {
        exceptionText = UnexpectedTermination;
    }
    // A thread or callback of the run that ran out of memory, unless the
    // main program said so already.
    if (scriptRun->RanOutOfMemory()) {
        if (const std::string failure = FailureText(std::bad_alloc()); failure != exceptionText) {
            exceptionText += (exceptionText.empty() ? "" : "\n") + failure;
        }
    }

    RunResult run;
    {
        std::lock_guard guard(HostTextLock);
        OutputCapture = nullptr;
        run.output = std::move(output);
        if (returned && result.type == ValueType::String) run.error = result.text();
        for (const std::string* notice : {&exceptionText, &HostErrorText}) {
            if (notice->empty()) continue;
            if (!run.error.empty()) run.error += '\n';
            run.error += *notice;
        }
    }
    // What the run made is gone; the heap gives its pages back.
    result = Value();
    ReturnFreedMemory();
    return run;
}

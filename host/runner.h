#pragma once
// The headless script runner: turns one press of Run into one interpreter
// run and collects what the run printed and its error text. It also supplies
// the host entry points the interpreter calls during a run: the output and
// request hooks, and HandleNativeCall, the native function scripts reach as
// the global "cfun_NativeFun" through _fun("cfun", ...).
//
// One run at a time. The hooks and HandleNativeCall may be called from any
// thread that evaluates script code.

#include <filesystem>
#include <string>
#include <vector>

#include "bridge/text_capture.h"

struct Value;

// What a run produced, both texts UTF-8. `error` is empty on success.
struct RunResult {
    std::string output;
    std::string error;
};

// Runs `source` as the script at `scriptPath` (UTF-8; empty for a text never
// saved, which runs as "linux_main.ne" in the executable's folder). Never
// throws: whatever escapes the run becomes part of the error text.
RunResult RunScript(const std::string& source, const std::string& scriptPath);

// Parses and evaluates `source` under `runPath` with the given program
// arguments and globals DICT; the run's result Value (an error report is a
// STRING). Output goes to OutputHook. Exceptions from the run pass through.
Value ExecuteScript(const std::string& source, const std::vector<Value>& programArguments, const Value& initialGlobals,
                    const std::string& runPath);

// The globals every run receives: "curdir" (the script folder, ending in
// "/"), "docdir", "device_info" and "cfun_NativeFun". A new DICT.
Value HostGlobals(const std::string& scriptFolder);

// Installed as OutputHook and RequestHook for every run.
void HostOutputHook(const std::string& format, const std::string& text);
std::string HostRequestHook(const std::string& request);

// The native function behind "cfun_NativeFun": answers the host commands
// "GrantPermission", "ClearOutput" and "LiveOutput" and notes every other
// operation as not supported.
Value HandleNativeCall(Value request);

// The folder of the running executable, without a trailing separator.
std::filesystem::path GetExecutableFolder();

// The folder of `runPath` (the executable's folder when it has none) in UTF-8
// with a trailing "/".
std::string GetScriptFolder(const std::filesystem::path& runPath);

// The built-in include folder for a script in `scriptFolder`: the "include"
// folder beside the executable, relative to the script folder where it can be
// expressed so, with a trailing "/".
std::string ComputeIncludeFolder(const std::filesystem::path& scriptFolder);

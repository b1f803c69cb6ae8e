#pragma once
// Process-wide hooks and flags through which a host talks to the interpreter.
// The hooks are installed before a run and stay fixed during it; StopFlag is
// set by the UI thread and read by every evaluating thread before each step.

#include <atomic>
#include <string>

// Receives every piece of interpreter output as a format and one text
// argument ("%s" and the text, as a rule). The format is never interpreted
// by anyone but the hook itself.
using OutputHookFunction = void (*)(const std::string& format, const std::string& text);

// Answers a request ("_input()", "no_access:" notices) with a text.
using RequestHookFunction = std::string (*)(const std::string& request);

extern std::atomic<OutputHookFunction> OutputHook;
extern std::atomic<RequestHookFunction> RequestHook;

// Non-zero: the run must stop.
extern std::atomic<bool> StopFlag;

// The built-in include folder, ending in "/"; empty until a host sets it.
// Written only between runs, read by the parser.
extern std::string IncludeFolder;

#pragma once
// Entry points through which code outside the evaluator runs script text.
// Each call builds its own ProgramContext, Lexer, Parser and Interpreter on
// the calling thread and destroys them before it returns.

#include <cstddef>
#include <string>
#include <vector>

struct Value;

// Runs a whole source text, holding the interpreter lock. Called outside
// any run it is a run of its own, which ends when its script threads have
// ended. outputPath, when not empty, is truncated and
// receives the run's output unless OutputHook is installed. The script path
// is split at its last "/" or "\": the part up to it is the base folder, the
// rest the file name the tokens carry. initialGlobals, when a DICT, becomes
// the run's globals (shared, not copied) and the program arguments are also
// stored under "__temp_argv__". Returns Interpreter::Run's result: the error
// report as a STRING, else the value main left. Exceptions of the standard
// library (a bad string position) are not caught.
Value RunScriptText(const std::string& source, const std::string& outputPath,
                    const std::vector<Value>& programArguments, const Value& initialGlobals,
                    const std::string& scriptPath);

// Calls a script function from native code. callback is a DICT with "fun"
// (the function value), "args" (ARRAY of arguments), "global" (the globals
// DICT; anything else means the globals of the function's run, else those
// of CurrentInterpreter) and "curdir"
// (the base folder, ending in "/"). Returns the generated program's result;
// runs nothing (UNDEFINED) once the function's run has been stopped or ended.
Value CallScriptCallback(const Value& callback);

// The one-line program that calls _getargv("__temp_argv__")[0] with the
// next argumentCount program arguments.
std::string CallbackProgramText(std::size_t argumentCount);

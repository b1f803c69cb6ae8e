#pragma once
// What loading a main file gives an interpreter: the run's context with
// every node, the program node, the folder its includes and "curdir" start
// from, and the parse's latest report. Parsers are gone once it is made;
// interpreters, script threads and callbacks share the context.

#include <memory>
#include <string>

#include "interpreter/program_context.h"

struct Program {
    std::shared_ptr<ProgramContext> context;
    // The ProgramNode; null for an interpreter that only calls functions of
    // the context (a script thread).
    const AstNode* root = nullptr;
    // The folder of the main file with its trailing separator, or empty.
    std::string baseFolder;
    // The parse's latest report; the program runs only when it is empty.
    std::string parseError;
};

// The parse's report for a program whose run was stopped before it could
// run: no report was printed, and the program never runs.
inline constexpr const char* kStoppedProgramReport = "run stopped";

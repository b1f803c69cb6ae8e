#pragma once
// Test-only: loads a script text (parsed, prepared and compiled) with the
// output and request hooks capturing everything the parser prints and asks.

#include <memory>
#include <string>
#include <vector>

#include "interpreter/ast.h"
#include "interpreter/program_context.h"

struct ParseOutcome {
    std::shared_ptr<ProgramContext> context;
    const AstNode* program = nullptr;
    std::string lastError;
    std::string output;                 // every report, in the order printed
    std::vector<std::string> requests;  // texts sent to the request hook
};

// baseFolder is the folder includes fall back to ("" for none).
ParseOutcome ParseScript(const std::string& source, const std::string& file = "t.ne",
                         const std::string& baseFolder = "");

// The dump of main's statements, space-separated.
std::string DumpMain(const ParseOutcome& outcome);

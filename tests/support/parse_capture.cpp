/*
 * Loads a script with the output and request hooks swapped for capturing functions that write into
 * one ParseOutcome through a file-level pointer. Afterwards it restores both hooks and copies the
 * program's context, root and parse error into the outcome. The pointer is set only while
 * LoadProgram runs, so hook calls at any other time are dropped.
 */
#include "support/parse_capture.h"

#include "interpreter/host_hooks.h"
#include "interpreter/load_program.h"
#include "support/ast_dump.h"

namespace {

// The hooks are plain function pointers, so the capture lives here.
ParseOutcome* capturing = nullptr;

void CaptureOutput(const std::string& format, const std::string& text) {
    // Only reports printed with the plain "%s" format are kept; any other format is dropped.
    if (capturing != nullptr && format == "%s") {
        capturing->output += text;
    }
}

std::string CaptureRequest(const std::string& request) {
    if (capturing != nullptr) {
        capturing->requests.push_back(request);
    }
    // Every request gets an empty text as its answer.
    return std::string();
}

}  // namespace

ParseOutcome ParseScript(const std::string& source, const std::string& file, const std::string& baseFolder) {
    ParseOutcome outcome;
    capturing = &outcome;
    const OutputHookFunction previousOutput = OutputHook.exchange(CaptureOutput);
    const RequestHookFunction previousRequest = RequestHook.exchange(CaptureRequest);
    Program program = LoadProgram(source, file, baseFolder);
    OutputHook.store(previousOutput);
    RequestHook.store(previousRequest);
    capturing = nullptr;

    outcome.context = std::move(program.context);
    outcome.program = program.root;
    outcome.lastError = std::move(program.parseError);
    return outcome;
}

std::string DumpMain(const ParseOutcome& outcome) {
    return DumpNodes(outcome.program->mainBody()->block()->statements());
}

#include "support/parse_capture.h"

#include "interpreter/host_hooks.h"
#include "interpreter/parser.h"
#include "support/ast_dump.h"

namespace {

// The hooks are plain function pointers, so the capture lives here.
ParseOutcome* capturing = nullptr;

void CaptureOutput(const std::string& format, const std::string& text) {
    if (capturing != nullptr && format == "%s") {
        capturing->output += text;
    }
}

std::string CaptureRequest(const std::string& request) {
    if (capturing != nullptr) {
        capturing->requests.push_back(request);
    }
    return std::string();
}

}  // namespace

ParseOutcome ParseScript(const std::string& source, const std::string& file, const std::string& baseFolder) {
    ParseOutcome outcome;
    outcome.context = std::make_shared<ProgramContext>();
    Parser parser(Lexer(source, file), outcome.context);
    parser.baseFolder = baseFolder;

    capturing = &outcome;
    const OutputHookFunction previousOutput = OutputHook.exchange(CaptureOutput);
    const RequestHookFunction previousRequest = RequestHook.exchange(CaptureRequest);
    outcome.program = parser.ParseProgram();
    OutputHook.store(previousOutput);
    RequestHook.store(previousRequest);
    capturing = nullptr;

    outcome.lastError = parser.lastError;
    return outcome;
}

std::string DumpMain(const ParseOutcome& outcome) {
    return DumpNodes(outcome.program->mainBody()->block()->statements());
}

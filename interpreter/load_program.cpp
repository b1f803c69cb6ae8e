#include "interpreter/load_program.h"

#include <memory>
#include <utility>
#include <vector>

#include "interpreter/compiled.h"
#include "interpreter/frame_layout.h"
#include "interpreter/parser.h"
#include "interpreter/prepare_nodes.h"
#include "interpreter/run_control.h"

namespace {

// Lays out the frames of the context's definitions and of main, then, for a
// program without a parse report, compiles them. False once the run is
// stopped: the program is then laid out or compiled in part.
bool LayOutAndCompile(Program& program, AstNode* root) {
    ProgramContext& context = *program.context;
    PausingWork pauses;
    std::vector<AstNode*> laidOut;
    for (AstNode* node : context.nodes) {
        if (pauses.Stopped()) break;
        if ((node->kind == NodeKind::FunctionDefNode || node->kind == NodeKind::ClassDefNode) &&
            LayOutFrame(node, pauses)) {
            laidOut.push_back(node);
        }
    }
    LayOutFrame(root, pauses);
    if (program.parseError.empty()) CompileProgram(context, laidOut, root, pauses);
    return !pauses.Stopped() && !PausePointStopped();
}

}  // namespace

Program LoadProgram(const std::string& source, const std::string& fileName, const std::string& baseFolder,
                    std::FILE* messageFile) {
    Program program;
    program.context = std::make_shared<ProgramContext>();
    program.baseFolder = baseFolder;
    Parser parser(Lexer(source, fileName), program.context);
    parser.messageFile = messageFile;
    parser.baseFolder = baseFolder;
    AstNode* root = parser.ParseProgram();
    program.root = root;
    program.parseError = std::move(parser.lastError);
    if (parser.Abandoned()) return program;
    const bool whole = PrepareNodes(*program.context) && !PausePointStopped() && LayOutAndCompile(program, root);
    if (!whole) program.parseError = kStoppedProgramReport;
    return program;
}

// The parser's frame: construction, reports, the top level of a file,
// definitions with their scopes, and includes.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>

#include "interpreter/compiled.h"
#include "interpreter/host_hooks.h"
#include "interpreter/name_ids.h"
#include "interpreter/parser.h"
#include "interpreter/prepare_nodes.h"
#include "interpreter/program.h"
#include "interpreter/read_whole_file.h"
#include "interpreter/run_control.h"

namespace {

// An included file is parsed by a nested parser: it counts as many levels.
constexpr int32_t kIncludeDepth = 20;
constexpr size_t kMaxReportBytes = 1023;

std::string WithForwardSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The folder of a path with its trailing "/", or empty without one.
std::string FolderOf(const std::string& path) {
    std::string folder = WithForwardSlashes(path);
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

}  // namespace

Parser::Parser(Lexer lexer, std::shared_ptr<ProgramContext> context)
    : lexer(std::move(lexer)), context(std::move(context)) {
    current = this->lexer.NextToken();
}

void Parser::DepthGuard::CutOff() {
    parser.ReportError("error nesting too deep.");
    parser.abandoned = true;
    parser.current =
        Token(TokenKind::EndOfInput, std::string_view(), parser.current.line, parser.current.column, parser.current.file);
}

void Parser::Advance() {
    previous = std::move(current);
    if (--tokensUntilPause == 0) PassPausePoint();
    if (abandoned) {
        current = Token(TokenKind::EndOfInput, std::string_view(), previous.line, previous.column, previous.file);
    } else {
        current = lexer.NextToken();
    }
}

void Parser::PassPausePoint() {
    tokensUntilPause = kTokensPerPause;
    if (PausePointStopped() && !abandoned) Abandon();
}

void Parser::Abandon() {
    abandoned = true;
    lastError = "run stopped";
}

AstNode* Parser::Make(NodeKind kind, const Token& token) { return context->MakeNode(kind, token); }

bool Parser::ExpectToken(TokenKind kind) {
    if (current.kind == kind) {
        Advance();
        return true;
    }
    if (previous.kind == TokenKind::BuiltinName) {
        ReportError(std::string(previous.text) + " is built-in name");
    } else {
        ReportError("Invalid syntax");
    }
    return false;
}

void Parser::ReportError(const std::string& message) { ReportError(message, previous); }

void Parser::ReportError(const std::string& message, const Token& token) {
    if (abandoned) {
        return;  // the cut-off report stays the parse's error
    }
    std::string report = message + ": ";
    report.append(token.text)
        .append(" (file: ")
        .append(token.file)
        .append(" line: ")
        .append(std::to_string(token.line))
        .append(", column: ")
        .append(std::to_string(token.column))
        .append(")");
    // A report is one line of bounded length: an overlong one is cut but
    // keeps its line end.
    if (report.size() > kMaxReportBytes - 2) {
        report.resize(kMaxReportBytes - 2);
    }
    report += "\r\n";
    PrintMessage(report);
    lastError = std::move(report);
}

void Parser::PrintMessage(const std::string& text) const {
    const std::string cut = text.size() > kMaxReportBytes ? text.substr(0, kMaxReportBytes) : text;
    if (OutputHookFunction hook = OutputHook.load()) {
        hook("%s", cut);
        return;
    }
    std::FILE* out = messageFile != nullptr ? messageFile : stdout;
    std::fwrite(cut.data(), 1, cut.size(), out);
    std::fflush(out);
}

namespace {

// Pushes the children of node that run in its frame, so that they pop in
// source order: nested definitions and includes hold none (they run in
// frames of their own, as do parameter defaults).
void PushFrameChildren(const AstNode* node, std::vector<const AstNode*>& pending) {
    const auto push = [&pending](const AstNode* child) {
        if (child) pending.push_back(child);
    };
    const auto pushList = [&pending](const NodeList& list) {
        for (auto child = list.end(); child != list.begin();) {
            if (*--child) pending.push_back(*child);
        }
    };
    switch (node->kind) {
        case NodeKind::OperatorNode: {
            const auto& payload = node->As<OperatorNode>();
            push(payload.right);
            push(payload.left);
            break;
        }
        case NodeKind::ConditionalNode: {
            const auto& payload = node->As<ConditionalNode>();
            push(payload.whenFalse);
            push(payload.whenTrue);
            push(payload.condition);
            break;
        }
        case NodeKind::IfNode: {
            const auto& payload = node->As<IfNode>();
            pushList(payload.elseBody);
            pushList(payload.thenBody);
            push(payload.condition);
            break;
        }
        case NodeKind::WhileNode:
        case NodeKind::ForNode: {
            const auto& payload = node->As<LoopNode>();
            pushList(payload.body);
            pushList(payload.step);
            pushList(payload.init);
            push(payload.condition);
            break;
        }
        case NodeKind::ArrayNode:
            pushList(node->As<ArrayNode>().elements);
            break;
        case NodeKind::DictNode: {
            const auto& payload = node->As<DictNode>();
            pushList(payload.values);
            pushList(payload.keys);
            break;
        }
        case NodeKind::VariableNode:
        case NodeKind::BuiltinCallNode:
        case NodeKind::CallNode:
        case NodeKind::MemberNode:
            pushList(node->As<CallingNode>().arguments);
            break;
        case NodeKind::AssignNode: {
            const auto& payload = node->As<AssignNode>();
            push(payload.value);
            push(payload.target);
            break;
        }
        case NodeKind::ReturnNode:
            push(node->As<ReturnNode>().value);
            break;
        case NodeKind::MainBodyNode:
            push(node->As<MainBodyNode>().block);
            break;
        case NodeKind::BlockNode:
            pushList(node->As<BlockNode>().statements);
            break;
        default:
            break;
    }
}

// The local variables a definition's frame uses (or the program's, for
// main): its parameters, "self" for a class, then the non-global variables
// of its body in order of first appearance. Each variable node's slot hint
// becomes its place; the frame is made with them all, so no call inserts a
// variable it knows of. False when it was laid out before.
bool LayOutFrame(AstNode* definition) {
    // Once only: calls may already be using the layout.
    if (definition->frameLaidOut()) return false;
    definition->frameLaidOut() = true;
    static std::atomic<uint64_t> layouts{0};
    definition->layoutSerial() = layouts.fetch_add(1, std::memory_order_relaxed) + 1;
    std::vector<int32_t>& localIds = definition->localIds();
    std::vector<std::string_view>& localNames = definition->localNames();
    // The name's slot; id is NameId(name), when known.
    const auto slotOf = [&localIds, &localNames](std::string_view name, int32_t id) {
        if (id < 0) id = NameId(name);
        for (size_t slot = 0; slot < localIds.size(); ++slot) {
            if (localIds[slot] == id) return static_cast<int32_t>(slot);
        }
        localIds.push_back(id);
        localNames.push_back(InternName(name).text);
        return static_cast<int32_t>(localIds.size() - 1);
    };
    if (definition->kind != NodeKind::ProgramNode) {
        const std::vector<std::string>& parameters = definition->parameters();
        const std::vector<int32_t>& parameterIds = definition->parameterIds();
        for (size_t i = 0; i < parameters.size(); ++i) {
            definition->parameterSlots().push_back(
                slotOf(parameters[i], i < parameterIds.size() ? parameterIds[i] : -1));
        }
    }
    if (definition->kind == NodeKind::ClassDefNode) slotOf("self", kSelfId);

    std::vector<const AstNode*> pending;
    const AstNode* const laidOut = definition;
    for (auto child = laidOut->body().end(); child != laidOut->body().begin();) {
        if (*--child) pending.push_back(*child);
    }
    if (laidOut->mainBody()) pending.push_back(laidOut->mainBody());
    while (!pending.empty()) {
        const AstNode* node = pending.back();
        pending.pop_back();
        if (node->kind == NodeKind::VariableNode) {
            const auto& variable = node->As<VariableNode>();
            if (!variable.isGlobal) {
                variable.slotHint.store(slotOf(variable.name, variable.nameId), std::memory_order_relaxed);
            }
        }
        PushFrameChildren(node, pending);
    }
    return true;
}

}  // namespace

AstNode* Parser::ParseProgram() {
    NodeList globalInits;
    ParseTopItems(globalInits, *this, false);

    ExpectToken(TokenKind::KwMain);
    ExpectToken(TokenKind::LeftParen);
    std::vector<std::string> parameters;
    while (current.kind == TokenKind::Identifier) {
        parameters.emplace_back(current.text);
        Advance();
        if (current.kind == TokenKind::Comma) {
            Advance();
        }
    }
    ExpectToken(TokenKind::RightParen);
    AstNode* block = ParseBlock();

    AstNode* mainBody = Make(NodeKind::MainBodyNode);
    mainBody->block() = block;
    if (current.kind != TokenKind::EndOfInput) {
        ReportError("error EOF");
    }
    AstNode* program = Make(NodeKind::ProgramNode);
    program->name() = "main";
    program->mainBody() = mainBody;
    program->parameters() = std::move(parameters);
    program->globalInits() = std::move(globalInits);
    // A stopped run's program never runs: it is neither prepared nor compiled.
    if (abandoned) return program;
    if (!PrepareNodes(*context) || PausePointStopped()) {
        Abandon();
        return program;
    }
    std::vector<AstNode*> laidOut;
    for (AstNode* node : context->nodes) {
        if ((node->kind == NodeKind::FunctionDefNode || node->kind == NodeKind::ClassDefNode) && LayOutFrame(node)) {
            laidOut.push_back(node);
        }
    }
    LayOutFrame(program);
    if (PausePointStopped()) {
        Abandon();
        return program;
    }
    if (lastError.empty()) CompileProgram(*context, laidOut, program);
    return program;
}

void Parser::ParseTopItems(NodeList& globalInits, Parser& owner, bool included) {
    for (;;) {
        bool itemOk = true;
        switch (current.kind) {
            case TokenKind::Identifier:
                itemOk = ParseGlobalVariable(globalInits, false, owner, included);
                break;
            case TokenKind::KwFunc:
                ParseFunctionDefinition(std::string(), false);
                break;
            case TokenKind::KwClass:
                ParseClassDefinition(false);
                break;
            case TokenKind::KwStatic:
                Advance();
                if (current.kind == TokenKind::KwFunc) {
                    ParseFunctionDefinition(std::string(), true);
                } else if (current.kind == TokenKind::KwClass) {
                    ParseClassDefinition(true);
                } else {
                    itemOk = ParseGlobalVariable(globalInits, true, owner, included);
                }
                break;
            case TokenKind::Hash:
                Advance();
                itemOk = ParseInclude(globalInits, owner, false);
                break;
            default:
                return;  // main, or anything else that starts no top item
        }
        if (!itemOk) {
            return;
        }
        if (current.kind == TokenKind::Semicolon) {
            Advance();
        }
    }
}

bool Parser::ParseGlobalVariable(NodeList& globalInits, bool isStatic, Parser& owner, bool included) {
    AstNode* assignment = ParseExpression();
    if (assignment->kind != NodeKind::AssignNode) {
        ReportError(included ? "error assign" : "error defination");
        return false;
    }
    AstNode* target = assignment->target();
    if (target->kind != NodeKind::VariableNode) {
        owner.ReportError("error variable");
        return false;
    }
    target->isGlobal() = true;
    if (isStatic) {
        staticNames[target->token.text] = 0;
        if (target->name().find('|') == std::string::npos) {
            target->name() = assignment->token.file + "|" + target->token.text;
        }
    } else {
        context->globalNames.insert(target->name());
    }
    ExpectToken(TokenKind::Semicolon);
    globalInits.push_back(assignment);
    return true;
}

void Parser::CheckDefinitionKey(const std::string& key) {
    if (staticNames.count(key) != 0) {
        ReportError(key + " already defined as static variable/function. ");
    }
    if (context->globalNames.count(key) != 0) {
        ReportError(key + " already defined as variable. ");
    }
}

AstNode* Parser::ParseFunctionDefinition(const std::string& className, bool isStatic) {
    PushScope();
    ExpectToken(TokenKind::KwFunc);
    const Token nameToken = current;
    std::string key = className.empty() ? std::string(nameToken.text) : className + "." + std::string(nameToken.text);
    ExpectToken(TokenKind::Identifier);
    ExpectToken(TokenKind::LeftParen);
    CheckDefinitionKey(key);
    if (isStatic) {
        staticNames[key] = 1;
        key = std::string(current.file) + "|" + key;
    }
    if (context->definitions.count(key) != 0) {
        ReportError("redefine function: " + key);
    }

    AstNode* definition = Make(NodeKind::FunctionDefNode, nameToken);
    definition->name() = key;
    if (!className.empty()) {
        definition->parameters().push_back("self");
    }
    ParseParameters(definition, key);
    ExpectToken(TokenKind::RightParen);
    // Entered before the body, so the body can call the function by name.
    context->definitions[key] = definition;

    ExpectToken(TokenKind::LeftBrace);
    NodeList body = ParseStatementList(std::string());
    ExpectToken(TokenKind::RightBrace);
    PopScope(body);
    definition->body() = std::move(body);
    return definition;
}

AstNode* Parser::ParseClassDefinition(bool isStatic) {
    PushScope();
    ExpectToken(TokenKind::KwClass);
    std::string key(current.text);
    ExpectToken(TokenKind::Identifier);
    ExpectToken(TokenKind::LeftParen);
    CheckDefinitionKey(key);
    if (isStatic) {
        staticNames[key] = 1;
        key = std::string(current.file) + "|" + key;
    }
    if (context->definitions.count(key) != 0) {
        ReportError("redefine function/class: " + key);
    }

    AstNode* definition = Make(NodeKind::ClassDefNode, current);
    definition->name() = key;
    ParseParameters(definition, key);
    ExpectToken(TokenKind::RightParen);
    context->definitions[key] = definition;

    ExpectToken(TokenKind::LeftBrace);
    NodeList body = ParseStatementList(key);
    ExpectToken(TokenKind::RightBrace);
    PopScope(body);
    definition->body() = std::move(body);
    return definition;
}

void Parser::ParseParameters(AstNode* definition, const std::string& key) {
    while (current.kind == TokenKind::Identifier) {
        const std::string name(current.text);
        Advance();
        definition->parameters().push_back(name);
        scopes.back().parameters.insert(name);
        AstNode* defaultValue = nullptr;
        if (current.kind == TokenKind::Assign) {
            Advance();
            defaultValue = ParseExpression();
        }
        definition->defaults().push_back(defaultValue);
        if (current.kind == TokenKind::Comma) {
            Advance();
        }
    }
    const NodeList& defaults = definition->defaults();
    for (size_t i = 1; i < defaults.size(); ++i) {
        if (defaults[i - 1] != nullptr && defaults[i] == nullptr) {
            ReportError("error default arguments: " + key);
            break;
        }
    }
}

void Parser::PushScope() { scopes.emplace_back(); }

void Parser::PopScope(const NodeList& body) {
    NodeList declarations;
    for (AstNode* statement : body) {
        if (statement->kind == NodeKind::GlobalNode) {
            declarations.push_back(statement);
        }
    }
    const auto firstDeclaring = [&declarations](const std::string& name) -> AstNode* {
        for (AstNode* declaration : declarations) {
            if (declaration->names().count(name) != 0) {
                return declaration;
            }
        }
        return nullptr;
    };

    const Scope& scope = scopes.back();
    for (AstNode* reference : scope.globalRefs) {
        const std::string& name = reference->token.text;
        bool local = false;
        if (scope.assignedNames.count(name) != 0) {
            const AstNode* declaration = firstDeclaring(name);
            if (declaration == nullptr) {
                local = true;
            } else if (declaration->token.line > reference->token.line) {
                ReportError("the variable " + name + " is used before global declaration.", reference->token.ToToken());
                local = true;
            }
        }
        if (scope.parameters.count(name) != 0) {
            if (firstDeclaring(name) != nullptr) {
                ReportError("the variable " + name + " cannot be both global and parameter.", reference->token.ToToken());
            }
            local = true;
        }
        if (local) {
            reference->name() = name;
            reference->isGlobal() = false;
        }
    }
    scopes.pop_back();
}

const Scope& Parser::CurrentScope() const {
    static const Scope empty;
    return scopes.empty() ? empty : scopes.back();
}

void Parser::MarkAssignedName(const std::string& name) {
    if (!scopes.empty()) {
        scopes.back().assignedNames.insert(name);
    }
}

bool Parser::ParseInclude(NodeList& globalInits, Parser& owner, bool inBlock) {
    if (current.kind != TokenKind::Identifier || current.text != "include") {
        ReportError("error include");
        return false;
    }
    Advance();
    if (!ExpectToken(TokenKind::StringLiteral)) {
        return false;
    }
    const std::string written(previous.text);

    // Scripts written with "\" separators read the same files here.
    std::string path = written;
    std::string text = ReadScriptBytes(WithForwardSlashes(IncludeFolder + written)).value_or(std::string());
    bool failed = false;
    if (text.empty()) {
        path = baseFolder.empty() ? written : baseFolder + written;
        const std::string readable = WithForwardSlashes(path);
        if (access(readable.c_str(), R_OK) != 0) {
            if (RequestHookFunction request = RequestHook.load()) {
                request("no_access:" + path);
            }
        }
        text = ReadScriptBytes(readable).value_or(std::string());
        if (text.empty()) {
            ReportError("error include file: " + path);
            failed = true;
        }
    }
    if (failed && !inBlock) {
        return false;
    }

    // The key is entered before the file is parsed, so a file that includes
    // itself, directly or through others, is not parsed again.
    const std::string key = "#include " + WithForwardSlashes(path);
    if (context->globalNames.insert(key).second) {
        ParseIncludedFile(owner, text, globalInits, path);
    }
    return !failed;
}

void Parser::ParseIncludedFile(Parser& owner, const std::string& text, NodeList& globalInits,
                               const std::string& path) {
    const DepthGuard guard(*this, kIncludeDepth);
    if (guard.Exceeded()) {
        return;
    }
    Parser included(Lexer(text, path), context);
    included.baseFolder = FolderOf(path);
    included.depth = depth;
    included.ParseTopItems(globalInits, owner, true);
    if (!included.lastError.empty()) {
        owner.lastError = included.lastError;
    }
}

Program ParseProgramText(const std::string& source, const std::string& fileName, const std::string& baseFolder,
                         std::FILE* messageFile) {
    Program program;
    program.context = std::make_shared<ProgramContext>();
    program.baseFolder = baseFolder;
    Parser parser(Lexer(source, fileName), program.context);
    parser.messageFile = messageFile;
    parser.baseFolder = baseFolder;
    program.root = parser.ParseProgram();
    program.parseError = std::move(parser.lastError);
    return program;
}

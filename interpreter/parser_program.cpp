// The parser's frame: construction, reports, the top level of a file,
// definitions with their scopes, and includes.

#include <unistd.h>

#include <algorithm>

#include "interpreter/host_hooks.h"
#include "interpreter/parser.h"
#include "interpreter/program.h"
#include "interpreter/read_whole_file.h"
#include "interpreter/run_control.h"

namespace {

// An included file is parsed by a nested parser: it counts as many levels.
constexpr int32_t kIncludeDepth = 20;
// Longest report printed: ReportError keeps at most 1021 bytes of text, so that with its "\r\n" a
// report is at most 1023 bytes, and PrintMessage cuts anything longer to this size.
constexpr size_t kMaxReportBytes = 1023;

// Takes the path by value and turns each "\" into "/", e.g. "lib\sub\m.s" gives "lib/sub/m.s"; the
// caller's string is left as it was.
std::string WithForwardSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The folder of a path with its trailing "/", or empty without one.
std::string FolderOf(const std::string& path) {
    std::string folder = WithForwardSlashes(path);
    const size_t slash = folder.rfind('/');
    // Keeps everything through the last "/": "dir\sub\m.s" gives "dir/sub/", while "m.s" has no
    // slash and gives an empty folder.
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

}  // namespace

// Reads the first token at once, so current is valid before any parse method runs, while previous
// stays default-made until the first Advance; the context is shared with the parsers of included
// files.
Parser::Parser(Lexer lexer, std::shared_ptr<ProgramContext> context)
    : lexer(std::move(lexer)), context(std::move(context)) {
    current = this->lexer.NextToken();
}

// Reports before setting abandoned, because ReportError ignores every report once the parse is
// abandoned. The current token then becomes an EndOfInput at the same place, so loops waiting for
// a token stop, and Advance keeps yielding EndOfInput from here on.
void Parser::DepthGuard::CutOff() {
    parser.ReportError("error nesting too deep.");
    parser.abandoned = true;
    parser.current = Token(TokenKind::EndOfInput, std::string_view(), parser.current.line, parser.current.column,
                           parser.current.file);
}

// Moves current into previous, then either reads the next token or, once abandoned, makes a
// synthetic EndOfInput at the previous token's place without touching the lexer. A stop requested
// through pauses is noticed here, on the next token read, and abandons the parse.
void Parser::Advance() {
    previous = std::move(current);
    if (pauses.Stopped() && !abandoned) Abandon();
    if (abandoned) {
        current = Token(TokenKind::EndOfInput, std::string_view(), previous.line, previous.column, previous.file);
    } else {
        current = lexer.NextToken();
    }
}

// Stores the stopped-program report as lastError without printing it; since ReportError does
// nothing once abandoned, this stays the parse's error.
void Parser::Abandon() {
    abandoned = true;
    lastError = kStoppedProgramReport;
}

// Nodes are made through the shared context, the same one the parsers of included files use.
AstNode* Parser::Make(NodeKind kind, const Token& token) { return context->MakeNode(kind, token); }

// Consumes the token only when it matches; otherwise nothing is consumed, an error is reported at
// the previous token and false is returned. Most callers ignore the result and go on, so one
// missing token can yield several reports.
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

// Reports at previous, the last token consumed, which is where a failed ExpectToken stopped.
void Parser::ReportError(const std::string& message) { ReportError(message, previous); }

void Parser::ReportError(const std::string& message, const Token& token) {
    if (abandoned) {
        return;  // the cut-off report stays the parse's error
    }
    std::string report = TokenReport(message, token);
    // A report is one line of bounded length: an overlong one is cut but
    // keeps its line end.
    if (report.size() > kMaxReportBytes - 2) {
        // e.g. a 1500-byte report keeps its first 1021 bytes and then gets "\r\n", 1023 bytes in
        // all.
        report.resize(kMaxReportBytes - 2);
    }
    report += "\r\n";
    PrintMessage(report);
    // Each report replaces lastError, so after several errors the latest one is what the parse
    // keeps.
    lastError = std::move(report);
}

void Parser::PrintMessage(const std::string& text) const {
    const std::string cut = text.size() > kMaxReportBytes ? text.substr(0, kMaxReportBytes) : text;
    // An installed output hook takes the text instead of any file; otherwise it goes to
    // messageFile or, when none is set, to stdout, and is flushed at once.
    if (OutputHookFunction hook = OutputHook.load()) {
        hook("%s", cut);
        return;
    }
    std::FILE* out = messageFile != nullptr ? messageFile : stdout;
    std::fwrite(cut.data(), 1, cut.size(), out);
    std::fflush(out);
}

// Parses the file's shape: top items (globals, definitions, includes) until something else starts,
// then main with its parameter names and block, and nothing after it. Errors are reported and
// parsing goes on, so a program node is returned even for a faulty file, with the error left in
// lastError.
AstNode* Parser::ParseProgram() {
    NodeList globalInits;
    ParseTopItems(globalInits, *this, false);

    ExpectToken(TokenKind::KwMain);
    ExpectToken(TokenKind::LeftParen);
    std::vector<std::string> parameters;
    // Parameter names are read while identifiers come, a comma after each being optional: "main(a,
    // b)" and "main(a b)" both give [a, b].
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
    // The main block must be the last thing in the file: any token left after it is reported.
    if (current.kind != TokenKind::EndOfInput) {
        ReportError("error EOF");
    }
    AstNode* program = Make(NodeKind::ProgramNode);
    program->name() = "main";
    program->mainBody() = mainBody;
    program->parameters() = std::move(parameters);
    program->globalInits() = std::move(globalInits);
    return program;
}

// Loops over top items until a token starts none. A failed global variable or include ends the
// loop, while function and class definitions report their own errors and the loop continues; one
// ";" after each item is skipped. owner is the parser the whole parse started in, and included
// chooses the wording of a report.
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
                // After static only func or class is checked; anything else is parsed as a static
                // global variable and fails there if it is no assignment.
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
                // At top level a failed include stops the items, unlike an include inside a block.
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

// Parses a whole expression and accepts it only as an assignment to a plain variable, e.g. "count
// = 0". The target is marked global; a static one is renamed "file|name" unless already prefixed,
// so statics of different files differ, while a non-static name joins the shared globalNames,
// where definitions check for clashes. The ";" is required and the assignment is queued as a
// global initializer.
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
        // 0 marks a variable and 1 a function or class; CheckDefinitionKey only tests presence.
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

// Checks a key before any file prefix: staticNames holds this parser's statics only, since each
// included file has its own parser, while globalNames is shared by all files. Both checks may
// report for one key.
void Parser::CheckDefinitionKey(const std::string& key) {
    if (staticNames.count(key) != 0) {
        ReportError(key + " already defined as static variable/function. ");
    }
    if (context->globalNames.count(key) != 0) {
        ReportError(key + " already defined as variable. ");
    }
}

// Opens the scope first so the parameters land in it. The key is the name, or "Class.name" for a
// method; a static key gets the file name as prefix, e.g. static func f in "a.s" becomes "a.s|f".
// A redefinition is reported, but the new definition still replaces the old one in definitions.
AstNode* Parser::ParseFunctionDefinition(const std::string& className, bool isStatic) {
    PushScope();
    ExpectToken(TokenKind::KwFunc);
    // Copied before ExpectToken moves past it, so the node carries the name token.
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
        // Methods get "self" as first parameter with no entry in defaults and none in the scope's
        // parameters, so for methods parameters has one more entry than defaults.
        definition->parameters().push_back("self");
    }
    ParseParameters(definition, key);
    ExpectToken(TokenKind::RightParen);
    // Entered before the body, so the body can call the function by name.
    context->definitions[key] = definition;

    ExpectToken(TokenKind::LeftBrace);
    // Parsed with no class name, so a func nested in a function body gets a plain key. The scope
    // is popped before the body is stored, resolving each reference in it as local or global.
    NodeList body = ParseStatementList(std::string());
    ExpectToken(TokenKind::RightBrace);
    PopScope(body);
    definition->body() = std::move(body);
    return definition;
}

// Same steps as a function definition, except the body is parsed with the class key, so each func
// inside becomes "key.name" with self; in a static class the methods' keys carry the file prefix
// too, e.g. "a.s|C.m".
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

    // The node carries the token after "(", not the class name token.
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

// Reads names with optional "= expression" defaults and optional commas, filling defaults in step
// with the names (nullptr where none) and adding each name to the scope's parameters for PopScope.
// A name with a default may not be followed by one without: for "(a, b = 1, c)" the check meets
// defaults[1] set and defaults[2] null and reports once.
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

// Decides, when a definition ends, which references recorded as global are local after all. Only
// global statements at the top level of the body count, not ones in nested blocks. A parameter is
// always local, and declaring it global too is reported.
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
        // A name assigned in the scope is local unless declared global; a declaration on a later
        // line than the use is reported and the use made local. Lines alone are compared, so a
        // declaration on the same line counts as in time.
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
                ReportError("the variable " + name + " cannot be both global and parameter.",
                            reference->token.ToToken());
            }
            local = true;
        }
        if (local) {
            // Making local means using the plain token text as name and clearing isGlobal.
            reference->name() = name;
            reference->isGlobal() = false;
        }
    }
    // Popped last, so the scope read above stays valid through the loop.
    scopes.pop_back();
}

// Outside any definition there is no scope; one static empty scope stands for it, so callers need
// not check.
const Scope& Parser::CurrentScope() const {
    static const Scope empty;
    return scopes.empty() ? empty : scopes.back();
}

void Parser::MarkAssignedName(const std::string& name) {
    // Assignments outside definitions are not recorded, as there is no scope to hold them.
    if (!scopes.empty()) {
        scopes.back().assignedNames.insert(name);
    }
}

// Expects the word include and a string after "#". The file is looked for first under
// IncludeFolder, then under the including file's folder, or as written at top level, where
// baseFolder is empty. A file that reads as empty counts as not found. A missing read permission
// only notifies the request hook; the read is still tried.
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
    // When found under IncludeFolder, path stays as written, so the include key and the nested
    // parser's folder come from the written path: "lib\m.s" gives key "#include lib/m.s" and
    // folder "lib/".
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
    // At top level a failure ends the items; inside a block it goes on and still registers the key
    // below.
    if (failed && !inBlock) {
        return false;
    }

    // The key is entered before the file is parsed, so a file that includes
    // itself, directly or through others, is not parsed again.
    const std::string key = "#include " + WithForwardSlashes(path);
    // insert yields true only for a path not seen before, so each file is parsed at most once per
    // program; the space in "#include " keeps these keys apart from variable names.
    if (context->globalNames.insert(key).second) {
        ParseIncludedFile(owner, text, globalInits, path);
    }
    return !failed;
}

void Parser::ParseIncludedFile(Parser& owner, const std::string& text, NodeList& globalInits, const std::string& path) {
    // Parses the file's top items with a new parser that shares the context but has its own lexer,
    // statics and scopes. It starts from the including parser's depth, so nesting adds up, and
    // past the limit the file is skipped. Items go into the caller's globalInits, and a non-empty
    // lastError is passed up to owner.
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

#pragma once
// Hand-written recursive-descent parser with one token of lookahead. It
// turns one source file into nodes of the run's ProgramContext and resolves
// names while it parses (a definition is callable by name only after it,
// a top-level variable is global only after its assignment).
//
// Parse errors never stop the parse: each is printed at once and kept in
// lastError (the latest wins); the run is refused when lastError is not
// empty. The Interpreter derives from Parser and copies its whole state, so
// the parser stays copyable.

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/ast.h"
#include "interpreter/lexer.h"
#include "interpreter/program_context.h"
#include "interpreter/run_control.h"
#include "interpreter/token.h"

class Parser {
public:
    Parser(Lexer lexer, std::shared_ptr<ProgramContext> context);

    // Parses the whole main file into the tree, and does nothing more.
    // Always returns the ProgramNode; the parse succeeded when lastError is
    // empty.
    AstNode* ParseProgram();
    // The parse dropped the rest of the text (a stopped run, nesting cut
    // off): the tree is unfinished and must not be prepared or run.
    bool Abandoned() const { return abandoned; }

    // Consumes the current token when it has that kind; otherwise reports
    // at previous and consumes nothing.
    bool ExpectToken(TokenKind kind);
    // Prints the report for message at token (default: previous) and makes
    // it lastError.
    void ReportError(const std::string& message);
    void ReportError(const std::string& message, const Token& token);
    // Hands a finished text to OutputHook, else messageFile, else stdout.
    void PrintMessage(const std::string& text) const;

    // Declarations.
    AstNode* ParseFunctionDefinition(const std::string& className, bool isStatic);
    AstNode* ParseClassDefinition(bool isStatic);
    void PushScope();
    void PopScope(const NodeList& body);
    const Scope& CurrentScope() const;
    void MarkAssignedName(const std::string& name);

    // Statements.
    AstNode* ParseBlock();
    NodeList ParseStatementList(const std::string& className);
    AstNode* ParseStatement(const std::string& className);
    AstNode* ParseIf();
    AstNode* ParseWhile();
    AstNode* ParseFor();
    AstNode* ParseReturn();
    AstNode* ParseGlobalDeclaration();
    AstNode* ParseBuiltinCall();
    AstNode* ParseIncludeStatement();

    // Expressions, loosest binding first.
    AstNode* ParseExpression();
    AstNode* ParseCompoundAssignment();
    AstNode* ParseLogicalOr();
    // The binary operators from level lowest up (see BinaryLevel), left
    // already parsed.
    AstNode* ParseOperators(AstNode* left, int32_t lowest);
    AstNode* ParseUnary();
    AstNode* ParsePostfix();
    AstNode* ParseFactor();
    AstNode* ParseCall();
    AstNode* ParseVariable();
    AstNode* ParseCollectionLiteral(const Token& startToken);
    AstNode* ParseCollectionAssignment(const Token& startToken, const Token& assignToken, AstNode* target);

    Lexer lexer;
    Token current;
    Token previous;
    std::string lastError;
    std::shared_ptr<ProgramContext> context;
    std::FILE* messageFile = nullptr;                         // null: standard output
    std::string baseFolder;                                   // with its trailing "/", or empty
    std::map<std::string, int32_t, std::less<>> staticNames;  // 0 variable, 1 function or class
    std::vector<Scope> scopes;

private:
    // Deep nesting (parentheses, literals, blocks, includes) is cut off with
    // a report instead of overflowing the stack. Once cut off, the rest of
    // the text is dropped and later reports are suppressed, so the cut-off
    // report stays the parse's error.
    class DepthGuard {
    public:
        explicit DepthGuard(Parser& parser, int32_t levels = 1) : parser(parser), levels(levels) {
            parser.depth += levels;
            exceeded = parser.abandoned || parser.depth > kMaxDepth;
            if (exceeded && !parser.abandoned) CutOff();
        }
        ~DepthGuard() { parser.depth -= levels; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;
        bool Exceeded() const { return exceeded; }

    private:
        [[gnu::cold]] void CutOff();

        Parser& parser;
        int32_t levels;
        bool exceeded;
    };
    // Nesting levels (expressions, operands, statements, literals) one parse
    // may go deep. Each level costs a few stack frames, so this stays far
    // inside a normal 8 MB stack, also under the sanitizers.
    static constexpr int32_t kMaxDepth = 1000;

    // Every so many tokens a long parse (a large generated text) lets the
    // threads waiting for the interpreter lock take their turn, and ends once
    // the run is stopped: the rest reads as the end of the text, no report
    // is made and the program never runs.
    void Advance();
    // Ends the parse for a stopped run: no report, and the program never runs.
    void Abandon();
    AstNode* Make(NodeKind kind, const Token& token = Token());
    // Top items of the main file (owner is this parser) or of an included
    // file (owner is the parser whose #include started it).
    void ParseTopItems(NodeList& globalInits, Parser& owner, bool included);
    bool ParseGlobalVariable(NodeList& globalInits, bool isStatic, Parser& owner, bool included);
    // False when the include failed (reported); a skipped repeat succeeds.
    bool ParseInclude(NodeList& globalInits, Parser& owner, bool inBlock);
    void ParseIncludedFile(Parser& owner, const std::string& text, NodeList& globalInits, const std::string& path);
    void ParseParameters(AstNode* definition, const std::string& key);
    void CheckDefinitionKey(const std::string& key);
    NodeList ParseBody();
    NodeList ParseIfBranch();
    NodeList ParseCommaStatements();
    NodeList ParseArguments();
    AstNode* ParseCollectionItem(const Token& startToken);
    AstNode* MakeIntegerNode(int64_t value, const char* text, const Token& position);

    int32_t depth = 0;
    bool abandoned = false;
    PausingWork pauses;
};

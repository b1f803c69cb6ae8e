// Statements: blocks, statement lists and their separators, and each
// statement form.

#include "interpreter/parser.h"

namespace {

// Statements that end with a block or are directives need no ";" after them.
bool NeedsNoSeparator(const AstNode* statement) {
    // e.g. "if (a) { b = 1 } c = 2" needs no ";" between the if and the assignment.
    switch (statement->kind) {
        case NodeKind::IncludeNode:
        case NodeKind::IfNode:
        case NodeKind::WhileNode:
        case NodeKind::ForNode:
        case NodeKind::FunctionDefNode:
        case NodeKind::ClassDefNode:
            return true;
        default:
            return false;
    }
}

}  // namespace

AstNode* Parser::ParseBlock() {
    // Braces are required here, unlike in ParseBody; the statements are wrapped in a block node.
    ExpectToken(TokenKind::LeftBrace);
    NodeList statements = ParseStatementList(std::string());
    ExpectToken(TokenKind::RightBrace);
    AstNode* block = Make(NodeKind::BlockNode);
    block->statements() = std::move(statements);
    return block;
}

// Always parses at least one statement and keeps the first even when it is an EmptyNode, so "{}"
// gives one EmptyNode, while later EmptyNodes are dropped. After a ";" another statement is tried;
// without one, the list ends unless the last statement needs no separator. For "a = 1; }" the
// EmptyNode met at "}" is dropped and, needing a separator it lacks, ends the list.
NodeList Parser::ParseStatementList(const std::string& className) {
    NodeList statements;
    AstNode* last = ParseStatement(className);
    statements.push_back(last);
    for (;;) {
        if (current.kind == TokenKind::Semicolon) {
            Advance();
        } else if (!NeedsNoSeparator(last)) {
            return statements;  // the caller expects what comes now, normally "}"
        }
        last = ParseStatement(className);
        if (last->kind != NodeKind::EmptyNode) {
            statements.push_back(last);
        }
    }
}

AstNode* Parser::ParseStatement(const std::string& className) {
    // Past the depth limit this returns an EmptyNode, which ends the enclosing list. A func inside
    // a class body becomes a method through className; a class met among statements is never
    // static.
    const DepthGuard guard(*this);
    if (guard.Exceeded()) {
        return Make(NodeKind::EmptyNode);
    }
    switch (current.kind) {
        case TokenKind::LeftBrace:
            return ParseBlock();
        case TokenKind::Identifier:
        case TokenKind::StringLiteral:
        case TokenKind::LeftParen:
        case TokenKind::BuiltinName:
            return ParseExpression();
        case TokenKind::KwIf:
            return ParseIf();
        case TokenKind::KwWhile:
            return ParseWhile();
        case TokenKind::KwFor:
            return ParseFor();
        case TokenKind::KwGlobal:
            return ParseGlobalDeclaration();
        case TokenKind::KwBreak:
            Advance();
            // The node carries the token after the keyword.
            return Make(NodeKind::BreakNode, current);
        case TokenKind::KwReturn:
            return ParseReturn();
        case TokenKind::KwContinue:
            Advance();
            return Make(NodeKind::ContinueNode, current);
        case TokenKind::KwFunc:
            return ParseFunctionDefinition(className, false);
        case TokenKind::Hash:
            return ParseIncludeStatement();
        case TokenKind::KwClass:
            return ParseClassDefinition(false);
        default:
            // Consumes nothing, so the caller sees the token that ended the list.
            return Make(NodeKind::EmptyNode);  // ends the statement list
    }
}

NodeList Parser::ParseBody() {
    // Takes a braced list or, without "{", exactly one statement.
    if (current.kind == TokenKind::LeftBrace) {
        Advance();
        NodeList statements = ParseStatementList(std::string());
        ExpectToken(TokenKind::RightBrace);
        return statements;
    }
    return NodeList{ParseStatement(std::string())};
}

NodeList Parser::ParseIfBranch() {
    if (current.kind == TokenKind::LeftBrace) {
        return ParseBody();
    }
    NodeList statements{ParseStatement(std::string())};
    // A single statement's ";" may stand before else.
    if (current.kind == TokenKind::Semicolon && lexer.PeekWord().kind == TokenKind::KwElse) {
        Advance();
    }
    return statements;
}

AstNode* Parser::ParseIf() {
    ExpectToken(TokenKind::KwIf);
    ExpectToken(TokenKind::LeftParen);
    AstNode* condition = ParseExpression();
    ExpectToken(TokenKind::RightParen);
    // The node carries the first token of the then branch.
    AstNode* node = Make(NodeKind::IfNode, current);
    node->condition() = condition;
    node->thenBody() = ParseIfBranch();
    if (current.kind == TokenKind::KwElse) {
        Advance();
        node->elseBody() = ParseIfBranch();
    }
    return node;
}

AstNode* Parser::ParseWhile() {
    ExpectToken(TokenKind::KwWhile);
    ExpectToken(TokenKind::LeftParen);
    AstNode* condition = ParseExpression();
    ExpectToken(TokenKind::RightParen);
    AstNode* node = Make(NodeKind::WhileNode, current);
    node->condition() = condition;
    node->body() = ParseBody();
    return node;
}

NodeList Parser::ParseCommaStatements() {
    NodeList statements{ParseStatement(std::string())};
    while (current.kind == TokenKind::Comma) {
        Advance();
        statements.push_back(ParseStatement(std::string()));
    }
    return statements;
}

AstNode* Parser::ParseFor() {
    ExpectToken(TokenKind::KwFor);
    ExpectToken(TokenKind::LeftParen);
    NodeList init;
    if (current.kind != TokenKind::Semicolon) {
        init = ParseCommaStatements();
    }
    ExpectToken(TokenKind::Semicolon);
    // An empty condition becomes the integer 1, so "for (;;)" loops until broken out of.
    AstNode* condition = current.kind == TokenKind::Semicolon ? MakeIntegerNode(1, "1", current) : ParseExpression();
    ExpectToken(TokenKind::Semicolon);
    NodeList step;
    if (current.kind != TokenKind::RightParen) {
        step = ParseCommaStatements();
    }
    ExpectToken(TokenKind::RightParen);
    AstNode* node = Make(NodeKind::ForNode, current);
    node->init() = std::move(init);
    node->condition() = condition;
    node->step() = std::move(step);
    node->body() = ParseBody();
    return node;
}

AstNode* Parser::ParseReturn() {
    ExpectToken(TokenKind::KwReturn);
    // "return;" gets an EmptyNode value, and the ";" is left for the statement list.
    AstNode* value = current.kind == TokenKind::Semicolon ? Make(NodeKind::EmptyNode) : ParseExpression();
    AstNode* node = Make(NodeKind::ReturnNode, current);
    node->value() = value;
    return node;
}

AstNode* Parser::ParseGlobalDeclaration() {
    // Made before the keyword is consumed, so it carries the global token whose line PopScope
    // compares. names is a set: "global a, a" keeps one a. A trailing comma is reported, but the
    // names read so far are kept.
    AstNode* node = Make(NodeKind::GlobalNode, current);
    ExpectToken(TokenKind::KwGlobal);
    if (current.kind != TokenKind::Identifier) {
        ReportError("invalid global declaration.");
        return node;
    }
    for (;;) {
        node->names().emplace(current.text);
        Advance();
        if (current.kind != TokenKind::Comma) {
            return node;
        }
        Advance();
        if (current.kind != TokenKind::Identifier) {
            ReportError("invalid global declaration.");
            return node;
        }
    }
}

AstNode* Parser::ParseBuiltinCall() {
    // The node's token is the built-in's name, whose text later picks the built-in's code.
    AstNode* node = Make(NodeKind::BuiltinCallNode, current);
    ExpectToken(TokenKind::BuiltinName);
    ExpectToken(TokenKind::LeftParen);
    node->arguments() = ParseArguments();
    return node;
}

AstNode* Parser::ParseIncludeStatement() {
    ExpectToken(TokenKind::Hash);
    NodeList globalInits;
    // A failed include is reported and the parse goes on.
    ParseInclude(globalInits, *this, true);
    // The included file's global initializers stay on this node instead of joining the program's
    // list.
    AstNode* node = Make(NodeKind::IncludeNode, current);
    node->globalInits() = std::move(globalInits);
    return node;
}

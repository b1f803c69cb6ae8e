// Expressions: one function per precedence level, loosest first. "++", "--"
// and the compound assignments become plain assignments here, so the
// evaluator only knows AssignNode and OperatorNode.

#include <charconv>
#include <cmath>
#include <limits>

#include "interpreter/parser.h"

namespace {

// Decimal digits to a 64-bit integer, saturating on overflow.
int64_t IntegerFromDigits(std::string_view digits) {
    // std::from_chars leaves `value` untouched when it fails, so empty or non-digit text gives 0.
    // Only an out-of-range result is mapped, to the largest int64_t: "99999999999999999999"
    // becomes 9223372036854775807.
    int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    (void)end;
    return error == std::errc::result_out_of_range ? std::numeric_limits<int64_t>::max() : value;
}

// Digits with a point (no sign, no exponent) to a double, independent of the
// C locale. Far too many digits overflow to infinity; far too small
// fractions become 0.
double RealFromDigits(std::string_view digits) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    (void)end;
    // On out-of-range, the digits before the point decide the result. If they are all zeros, the
    // number is a tiny fraction that underflowed.
    if (error == std::errc::result_out_of_range) {
        const size_t point = digits.find('.');
        // find_first_not_of returns the first non-'0' position. For "0.000…1" that is the point
        // itself, so the result is 0.0. For "123…4.5" it is position 0, which is before the point,
        // so the result is infinity.
        const bool wholePartZero = digits.find_first_not_of('0') >= point;
        return wholePartZero ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return value;
}

// The negation is done in unsigned arithmetic, which wraps instead of overflowing. For 5 it
// computes 2^64 - 5, which converts back to -5. The input is never negative here, so a saturated
// literal gives -9223372036854775807.
int64_t Negated(int64_t value) { return static_cast<int64_t>(0 - static_cast<uint64_t>(value)); }

bool IsCollectionStart(TokenKind kind) { return kind == TokenKind::LeftBracket || kind == TokenKind::LeftBrace; }

// How tightly a binary operator binds, loosest first: || && equality
// relational additive multiplicative; 0 for any other token. Each level is
// left-associative.
int32_t BinaryLevel(TokenKind kind) {
    switch (kind) {
        case TokenKind::OrOr:
            return 1;
        case TokenKind::AndAnd:
            return 2;
        case TokenKind::EqualEqual:
        case TokenKind::NotEqual:
            return 3;
        case TokenKind::Greater:
        case TokenKind::Less:
        case TokenKind::GreaterEqual:
        case TokenKind::LessEqual:
            return 4;
        case TokenKind::Plus:
        case TokenKind::Minus:
            return 5;
        case TokenKind::Star:
        case TokenKind::Slash:
        case TokenKind::Percent:
            return 6;
        default:
            // A level of 0 ends ParseOperators' loop, because every caller passes a lowest level
            // of at least 1.
            return 0;
    }
}

}  // namespace

// Builds a number node for a value the source did not spell out, such as the 1 of "++" or the 0 of
// a unary minus. Its synthetic token takes its line, column and file from `position`.
AstNode* Parser::MakeIntegerNode(int64_t value, const char* text, const Token& position) {
    AstNode* node = Make(NodeKind::NumberNode,
                         Token(TokenKind::IntegerLiteral, text, position.line, position.column, position.file));
    node->numberType() = 0;
    node->integerValue() = value;
    return node;
}

AstNode* Parser::ParseExpression() {
    const DepthGuard guard(*this);
    if (guard.Exceeded()) {
        return Make(NodeKind::EmptyNode);
    }
    // The target's first token is kept so that a collection literal on the right-hand side is
    // positioned at the start of the whole assignment.
    const Token start = current;
    AstNode* node = ParseCompoundAssignment();
    // The value is parsed by recursing into ParseExpression, so assignment is right-associative:
    // "a = b = c" assigns b = c first, then a.
    if (current.kind == TokenKind::Assign) {
        MarkAssignedName(node->token.text);
        Advance();
        const Token assignToken = previous;
        // A right-hand side that opens with "[" or "{" is parsed as a bare literal. No operator
        // can follow it: in "x = [1] + y", the "+" is left for the caller.
        if (IsCollectionStart(current.kind)) {
            return ParseCollectionAssignment(start, assignToken, node);
        }
        AstNode* value = ParseExpression();
        AstNode* assignment = Make(NodeKind::AssignNode, assignToken);
        assignment->target() = node;
        assignment->value() = value;
        return assignment;
    }
    // Both branches recurse, so "a ? b : c ? d : e" nests in the false branch. A condition can
    // only be an expression without "=" or "?".
    if (current.kind == TokenKind::Question) {
        Advance();
        const Token question = previous;
        AstNode* whenTrue = ParseExpression();
        ExpectToken(TokenKind::Colon);
        AstNode* whenFalse = ParseExpression();
        AstNode* conditional = Make(NodeKind::ConditionalNode, question);
        conditional->condition() = node;
        conditional->whenTrue() = whenTrue;
        conditional->whenFalse() = whenFalse;
        return conditional;
    }
    return node;
}

AstNode* Parser::ParseCompoundAssignment() {
    AstNode* target = ParseLogicalOr();
    TokenKind operation;
    const char* operationText;
    switch (current.kind) {
        case TokenKind::PlusPlus:
        case TokenKind::PlusAssign:
            operation = TokenKind::Plus;
            operationText = "+";
            break;
        case TokenKind::MinusMinus:
        case TokenKind::MinusAssign:
            operation = TokenKind::Minus;
            operationText = "-";
            break;
        case TokenKind::StarAssign:
            operation = TokenKind::Star;
            operationText = "*";
            break;
        case TokenKind::SlashAssign:
            operation = TokenKind::Slash;
            operationText = "/";
            break;
        case TokenKind::PercentAssign:
            operation = TokenKind::Percent;
            operationText = "%";
            break;
        default:
            return target;
    }
    MarkAssignedName(target->token.text);
    // This is read before Advance, which replaces `current`.
    const bool step = current.kind == TokenKind::PlusPlus || current.kind == TokenKind::MinusMinus;
    Advance();
    const Token at = previous;
    const Token operatorToken(operation, operationText, at.line, at.column, at.file);
    const Token assignToken(TokenKind::Assign, "=", at.line, at.column, at.file);
    // "x++" becomes x = x + 1. "x *= 2 + 3" parses 2 + 3 as one operand, giving x = x * (2 + 3).
    // The right side stops short of "=" and "?", which ParseExpression then sees.
    AstNode* right = step ? MakeIntegerNode(1, "1", at) : ParseLogicalOr();

    // The target node is shared: it is both the assigned place and the left
    // operand.
    AstNode* combined = Make(NodeKind::OperatorNode, operatorToken);
    combined->left() = target;
    combined->right() = right;
    AstNode* assignment = Make(NodeKind::AssignNode, assignToken);
    assignment->target() = target;
    assignment->value() = combined;
    return assignment;
}

// Starting at level 1 admits every binary operator that BinaryLevel knows.
AstNode* Parser::ParseLogicalOr() { return ParseOperators(ParseUnary(), 1); }

AstNode* Parser::ParseOperators(AstNode* left, int32_t lowest) {
    // This is precedence climbing. For "1 + 2 * 3 - 4": "+" takes 2, then "*" binds tighter and
    // turns the right operand into 2 * 3. The "-" is at the same level and is not taken inside, so
    // the loop builds (1 + 2 * 3) - 4.
    for (int32_t level = BinaryLevel(current.kind); level >= lowest; level = BinaryLevel(current.kind)) {
        Advance();
        const Token operatorToken = previous;
        AstNode* right = ParseUnary();
        // Operators that bind tighter take the right operand first.
        while (BinaryLevel(current.kind) > level) {
            right = ParseOperators(right, level + 1);
        }
        AstNode* node = Make(NodeKind::OperatorNode, operatorToken);
        node->left() = left;
        node->right() = right;
        left = node;
    }
    return left;
}

AstNode* Parser::ParseUnary() {
    // "!" applies to one postfix expression. "!a.b" negates a.b, and "!a + b" is (!a) + b.
    if (current.kind != TokenKind::Not) {
        return ParsePostfix();
    }
    Advance();
    const Token notToken = previous;
    AstNode* empty = Make(NodeKind::EmptyNode);
    // Not ParseUnary: a second "!" is no operand.
    AstNode* operand = ParsePostfix();
    // "!" is an operator node whose left operand is an empty node, and the negated operand goes on
    // the right.
    AstNode* node = Make(NodeKind::OperatorNode, notToken);
    node->left() = empty;
    node->right() = operand;
    return node;
}

AstNode* Parser::ParsePostfix() {
    AstNode* node = ParseFactor();
    for (;;) {
        // Indexing and member access are operator nodes distinguished by their "[" or "." token.
        // They chain left to right, as in a[1].f(2)[0].
        if (current.kind == TokenKind::LeftBracket) {
            Advance();
            const Token bracket = previous;
            AstNode* index = ParseExpression();
            ExpectToken(TokenKind::RightBracket);
            AstNode* indexing = Make(NodeKind::OperatorNode, bracket);
            indexing->left() = node;
            indexing->right() = index;
            node = indexing;
        } else if (current.kind == TokenKind::Dot) {
            Advance();
            const Token dot = previous;
            // The member node takes the token after the dot before ExpectToken checks that it is
            // an identifier. The call test then looks at the token after it.
            AstNode* member = Make(NodeKind::MemberNode, current);
            ExpectToken(TokenKind::Identifier);
            member->isCall() = current.kind == TokenKind::LeftParen;
            if (member->isCall()) {
                // Member calls nest without passing through a factor.
                const DepthGuard guard(*this);
                Advance();
                member->arguments() = ParseArguments();
                // The single null entry separates "a.f()" from "a.f", whose argument list stays
                // empty. A variable call does not get this marker.
                if (member->arguments().empty()) {
                    member->arguments().push_back(nullptr);  // empty parentheses
                }
            }
            AstNode* access = Make(NodeKind::OperatorNode, dot);
            access->left() = node;
            access->right() = member;
            node = access;
        } else {
            return node;
        }
    }
}

AstNode* Parser::ParseFactor() {
    const DepthGuard guard(*this);
    if (guard.Exceeded()) {
        return Make(NodeKind::EmptyNode);
    }
    switch (current.kind) {
        case TokenKind::LeftBracket:
        case TokenKind::LeftBrace: {
            const Token start = current;
            return ParseCollectionLiteral(start);
        }
        case TokenKind::Identifier: {
            // A name parses as a call when it is a known static function or class, or a definition
            // already parsed in the context. Any other name is a variable.
            const auto found = staticNames.find(current.text);
            const bool staticDefinition = found != staticNames.end() && found->second == 1;
            const bool known = staticDefinition || context->definitions.count(current.text) != 0;
            return known ? ParseCall() : ParseVariable();
        }
        case TokenKind::IntegerLiteral: {
            // An integer literal node sets no numberType here. Only real literals and
            // MakeIntegerNode set it.
            Advance();
            AstNode* node = Make(NodeKind::NumberNode, previous);
            node->integerValue() = IntegerFromDigits(previous.text);
            return node;
        }
        case TokenKind::FloatLiteral: {
            Advance();
            AstNode* node = Make(NodeKind::NumberNode, previous);
            node->numberType() = 1;
            node->realValue() = RealFromDigits(previous.text);
            return node;
        }
        case TokenKind::StringLiteral: {
            Advance();
            AstNode* node = Make(NodeKind::StringNode, previous);
            node->stringValue() = previous.text;
            return node;
        }
        case TokenKind::Minus: {
            Advance();
            // A literal takes the sign into its value; anything else is 0 - x.
            if (current.kind == TokenKind::IntegerLiteral) {
                Advance();
                AstNode* node = Make(NodeKind::NumberNode, previous);
                node->integerValue() = Negated(IntegerFromDigits(previous.text));
                return node;
            }
            if (current.kind == TokenKind::FloatLiteral) {
                Advance();
                AstNode* node = Make(NodeKind::NumberNode, previous);
                node->numberType() = 1;
                node->realValue() = -RealFromDigits(previous.text);
                return node;
            }
            // After the minus has been consumed, `current` is the operand's first token, so both
            // the 0 and the operator carry its position. "-x * 3" parses as (0 - x) * 3, and "-
            // -5" as 0 - (-5).
            const Token at = current;
            AstNode* zero = MakeIntegerNode(0, "0", at);
            AstNode* operand = ParsePostfix();
            AstNode* node = Make(NodeKind::OperatorNode, Token(TokenKind::Minus, "-", at.line, at.column, at.file));
            node->left() = zero;
            node->right() = operand;
            return node;
        }
        case TokenKind::LeftParen: {
            // Parentheses leave no node. The inner tree is returned as it stands, and only the
            // depth guards count the nesting.
            Advance();
            AstNode* inner = ParseExpression();
            ExpectToken(TokenKind::RightParen);
            return inner;
        }
        case TokenKind::BuiltinName:
            return ParseBuiltinCall();
        case TokenKind::KwNull:
            Advance();
            return Make(NodeKind::NullNode);
        case TokenKind::KwTrue:
        case TokenKind::KwFalse: {
            Advance();
            AstNode* node = Make(NodeKind::BoolNode, previous);
            node->boolValue() = previous.text == "true";
            return node;
        }
        default:
            // The offending token is not consumed. The caller continues from it, with an empty
            // node in place of the operand.
            ReportError("error factor.");
            return Make(NodeKind::EmptyNode);
    }
}

NodeList Parser::ParseArguments() {
    NodeList arguments;
    // Each comma must be followed by an expression. In "f(a,)", the ")" reaches ParseFactor and is
    // reported.
    if (current.kind != TokenKind::RightParen) {
        arguments.push_back(ParseExpression());
        while (current.kind == TokenKind::Comma) {
            Advance();
            arguments.push_back(ParseExpression());
        }
    }
    ExpectToken(TokenKind::RightParen);
    return arguments;
}

AstNode* Parser::ParseCall() {
    const std::string name(current.text);
    Advance();
    // Any static name, whether variable or function, is looked up under its file-qualified key,
    // built from the file of the token after the name.
    const std::string key = staticNames.count(name) != 0 ? std::string(current.file) + "|" + name : name;
    const auto found = context->definitions.find(key);
    // The call node is positioned at the token after the name. Its definition stays null when the
    // key is unknown.
    AstNode* node = Make(NodeKind::CallNode, current);
    node->definition() = found == context->definitions.end() ? nullptr : found->second;
    if (current.kind == TokenKind::LeftParen) {
        Advance();
        node->arguments() = ParseArguments();
    } else {
        node->noParens() = true;
    }
    return node;
}

AstNode* Parser::ParseVariable() {
    AstNode* node = Make(NodeKind::VariableNode, current);
    node->name() = current.text;
    Advance();
    // A static name also becomes global and is renamed file|name, so the same name in different
    // files names different variables.
    if (context->globalNames.count(node->name()) != 0) {
        node->isGlobal() = true;
    }
    if (staticNames.count(node->name()) != 0) {
        node->isGlobal() = true;
        node->name() = node->token.file + "|" + node->name();
    }
    // Global references are recorded in the innermost open scope. At the top level, with no scope,
    // none are recorded.
    if (node->isGlobal() && !scopes.empty()) {
        scopes.back().globalRefs.push_back(node);
    }
    if (current.kind == TokenKind::LeftParen) {
        node->isCall() = true;
        Advance();
        node->arguments() = ParseArguments();
    }
    return node;
}

AstNode* Parser::ParseCollectionItem(const Token& startToken) {
    // A nested literal is taken alone: no operator or postfix follows it.
    return IsCollectionStart(current.kind) ? ParseCollectionLiteral(startToken) : ParseExpression();
}

AstNode* Parser::ParseCollectionLiteral(const Token& startToken) {
    const DepthGuard guard(*this);
    if (guard.Exceeded()) {
        return Make(NodeKind::EmptyNode);
    }
    if (current.kind == TokenKind::LeftBracket) {
        Advance();
        // Every element, nested literals included, shares the outermost start token. "[1,]" is
        // reported, because an item must follow each comma.
        AstNode* array = Make(NodeKind::ArrayNode, startToken);
        if (current.kind == TokenKind::RightBracket) {
            Advance();
            return array;
        }
        for (;;) {
            array->elements().push_back(ParseCollectionItem(startToken));
            if (current.kind != TokenKind::Comma) {
                break;
            }
            Advance();
        }
        ExpectToken(TokenKind::RightBracket);
        return array;
    }
    // Callers reach this point only at "{", so ExpectToken here just consumes it.
    ExpectToken(TokenKind::LeftBrace);
    AstNode* dict = Make(NodeKind::DictNode, startToken);
    if (current.kind == TokenKind::RightBrace) {
        Advance();
        return dict;
    }
    for (;;) {
        // A key and its value are pushed together each round, so keys and values always have the
        // same length, and each key's index matches its value's index.
        dict->keys().push_back(ParseCollectionItem(startToken));
        ExpectToken(TokenKind::Colon);
        dict->values().push_back(ParseCollectionItem(startToken));
        if (current.kind != TokenKind::Comma) {
            break;
        }
        Advance();
    }
    ExpectToken(TokenKind::RightBrace);
    return dict;
}

AstNode* Parser::ParseCollectionAssignment(const Token& startToken, const Token& assignToken, AstNode* target) {
    AstNode* literal = ParseCollectionLiteral(startToken);
    AstNode* assignment = Make(NodeKind::AssignNode, assignToken);
    assignment->target() = target;
    assignment->value() = literal;
    return assignment;
}

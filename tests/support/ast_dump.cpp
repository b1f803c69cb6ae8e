/*
 * Renders an AST as one line of s-expression text for tests to compare. DumpNode switches on the
 * node kind and recurses into the children, while List, Parameters and the dict case shape the
 * list forms. Quoted escapes strings, and Real prints floating numbers so they never look like
 * integers. A null child prints as nil and a kind outside the switch as its number, so any tree
 * yields some text.
 */
#include "support/ast_dump.h"

#include <charconv>

namespace {

// Escapes the double quote, backslash, newline, carriage return and tab. Every other byte,
// including other control bytes, is copied as is.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
                break;
        }
    }
    return out + "\"";
}

std::string Real(double value) {
    char buffer[64];
    // to_chars without a precision gives the shortest text that reads back as the same double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // Text with no dot, no exponent and no letter n (as in inf and nan) would read as an integer,
    // so 3.0, printed as 3, becomes 3.0 again.
    if (text.find_first_of(".en") == std::string::npos) {
        text += ".0";
    }
    return text;
}

// head follows the opening paren directly, so List("block", {a, b}) gives (block A B) from the
// children's dumps, and an empty list gives (block).
std::string List(const char* head, const NodeList& nodes) {
    std::string out = std::string("(") + head;
    for (const AstNode* node : nodes) {
        out += ' ';
        out += DumpNode(node);
    }
    return out + ")";
}

std::string Parameters(const AstNode* definition) {
    // A method's defaults start at its second parameter ("self" has none).
    const size_t offset = definition->parameters().size() - definition->defaults().size();
    std::string out = "(params";
    for (size_t i = 0; i < definition->parameters().size(); ++i) {
        const AstNode* defaultValue = i >= offset ? definition->defaults()[i - offset] : nullptr;
        if (defaultValue == nullptr) {
            out += " " + definition->parameters()[i];
        } else {
            out += " (" + definition->parameters()[i] + " " + DumpNode(defaultValue) + ")";
        }
    }
    return out + ")";
}

}  // namespace

// Joins the top-level dumps with single spaces and no wrapping parens.
std::string DumpNodes(const NodeList& nodes) {
    std::string out;
    for (const AstNode* node : nodes) {
        if (!out.empty()) out += ' ';
        out += DumpNode(node);
    }
    return out;
}

std::string DumpNode(const AstNode* node) {
    if (node == nullptr) {
        return "nil";
    }
    switch (node->kind) {
        case NodeKind::EmptyNode:
            return "empty";
        case NodeKind::NullNode:
            return "null";
        case NodeKind::OperatorNode:
            // The token text heads the form, so an addition prints as (+ a 1).
            return "(" + node->token.text + " " + DumpNode(node->left()) + " " + DumpNode(node->right()) + ")";
        case NodeKind::ConditionalNode:
            return "(? " + DumpNode(node->condition()) + " " + DumpNode(node->whenTrue()) + " " +
                   DumpNode(node->whenFalse()) + ")";
        case NodeKind::NumberNode:
            // numberType 0 selects the integer form; any other value prints through Real.
            return node->numberType() == 0 ? std::to_string(node->integerValue()) : Real(node->realValue());
        case NodeKind::BoolNode:
            return node->boolValue() ? "true" : "false";
        case NodeKind::StringNode:
            return Quoted(node->stringValue());
        case NodeKind::ArrayNode:
            return List("array", node->elements());
        case NodeKind::DictNode: {
            std::string out = "(dict";
            for (size_t i = 0; i < node->keys().size(); ++i) {
                // A key without a matching value prints nil as its value.
                const AstNode* value = i < node->values().size() ? node->values()[i] : nullptr;
                out += " (" + DumpNode(node->keys()[i]) + " " + DumpNode(value) + ")";
            }
            return out + ")";
        }
        case NodeKind::VariableNode: {
            // Globals get an @ prefix. A call form lists its arguments, while a plain variable
            // prints as its name alone.
            const std::string name = (node->isGlobal() ? "@" : "") + node->name();
            return node->isCall() ? List(("vcall " + name).c_str(), node->arguments()) : name;
        }
        case NodeKind::AssignNode:
            return "(= " + DumpNode(node->target()) + " " + DumpNode(node->value()) + ")";
        case NodeKind::IncludeNode:
            return List("include", node->globalInits());
        case NodeKind::ProgramNode: {
            std::string params = "(params";
            for (const std::string& name : node->parameters()) {
                params += " " + name;
            }
            // The params form closes before the inits list, and the program's own closing paren
            // comes after the main body.
            return "(program " + params + ") " + List("inits", node->globalInits()) + " " + DumpNode(node->mainBody()) +
                   ")";
        }
        case NodeKind::MainBodyNode:
            return "(mainbody " + DumpNode(node->block()) + ")";
        case NodeKind::BlockNode:
            return List("block", node->statements());
        case NodeKind::IfNode: {
            std::string out = "(if " + DumpNode(node->condition()) + " " + List("then", node->thenBody());
            // The else list appears only when there are else statements.
            if (!node->elseBody().empty()) {
                out += " " + List("else", node->elseBody());
            }
            return out + ")";
        }
        case NodeKind::WhileNode:
            return "(while " + DumpNode(node->condition()) + " " + List("body", node->body()) + ")";
        case NodeKind::ForNode:
            return "(for " + List("init", node->init()) + " " + DumpNode(node->condition()) + " " +
                   List("step", node->step()) + " " + List("body", node->body()) + ")";
        case NodeKind::BreakNode:
            return "break";
        case NodeKind::ReturnNode:
            return "(return " + DumpNode(node->value()) + ")";
        case NodeKind::ContinueNode:
            return "continue";
        case NodeKind::BuiltinCallNode:
            return List(("builtin " + node->token.text).c_str(), node->arguments());
        case NodeKind::FunctionDefNode:
        case NodeKind::ClassDefNode:
            // Functions and classes share one form: kind word, name, params and body.
            return std::string(node->kind == NodeKind::FunctionDefNode ? "(func " : "(class ") + node->name() + " " +
                   Parameters(node) + " " + List("body", node->body()) + ")";
        case NodeKind::CallNode: {
            // A call with no resolved definition prints ? as its name. A noParens call prints as
            // (ref name) without arguments.
            const std::string key = node->definition() != nullptr ? node->definition()->name() : "?";
            return node->noParens() ? "(ref " + key + ")" : List(("call " + key).c_str(), node->arguments());
        }
        case NodeKind::MemberNode:
            return List(("member " + node->token.text).c_str(), node->arguments());
        case NodeKind::GlobalNode: {
            std::string out = "(global";
            for (const std::string& name : node->names()) {
                out += " " + name;
            }
            return out + ")";
        }
    }
    // Reached only for a kind value outside the switch, which prints as its number.
    return "<kind " + std::to_string(static_cast<int>(node->kind)) + ">";
}

#include "interpreter/prepare_nodes.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "interpreter/builtin_codes.h"
#include "interpreter/name_ids.h"
#include "interpreter/program_context.h"
#include "interpreter/run_control.h"
#include "interpreter/value_attributes.h"

namespace {

bool IsIntegerLeaf(const AstNode* node) {
    return node && ((node->kind == NodeKind::NumberNode && node->numberType() == 0) ||
                    (node->kind == NodeKind::VariableNode && !node->isCall() && !node->isGlobal()));
}

bool IsLeafWithoutEffects(const AstNode* node) {
    if (!node) return true;
    switch (node->kind) {
        case NodeKind::EmptyNode:
        case NodeKind::NullNode:
        case NodeKind::NumberNode:
        case NodeKind::BoolNode:
        case NodeKind::StringNode:
            return true;
        case NodeKind::VariableNode:
            return !node->isCall();
        default:
            return false;
    }
}

// integerShape of node, its operands' being known.
bool IntegerShapeOf(const AstNode* node) {
    switch (node->kind) {
        case NodeKind::NumberNode:
            return node->numberType() == 0;
        case NodeKind::BoolNode:
            return true;
        case NodeKind::VariableNode:
            return !node->isCall();
        case NodeKind::OperatorNode:
            return IsValueOperator(node->token.kind) && node->left() && node->right() &&
                   node->left()->facts.integerShape && node->right()->facts.integerShape;
        default:
            return false;
    }
}

// Decides integerShape of root and of the operands it waits for. An
// operator's follows its operands': they are decided first, through a stack
// rather than recursion (a long chain of "+" nests as deep as it is long).
void DecideIntegerShape(AstNode* root, std::vector<AstNode*>& pending) {
    if (root->facts.integerShapeKnown) return;
    // Anything but such an operator waits for nothing.
    if (root->kind != NodeKind::OperatorNode || !IsValueOperator(root->token.kind)) {
        root->facts.integerShape = IntegerShapeOf(root);
        root->facts.integerShapeKnown = true;
        return;
    }
    pending.push_back(root);
    while (!pending.empty()) {
        AstNode* node = pending.back();
        if (node->facts.integerShapeKnown) {
            pending.pop_back();
            continue;
        }
        bool waiting = false;
        if (node->kind == NodeKind::OperatorNode && IsValueOperator(node->token.kind)) {
            for (AstNode* operand : {node->right(), node->left()}) {
                if (operand && !operand->facts.integerShapeKnown) {
                    pending.push_back(operand);
                    waiting = true;
                }
            }
        }
        if (waiting) continue;
        node->facts.integerShape = IntegerShapeOf(node);
        node->facts.integerShapeKnown = true;
        pending.pop_back();
    }
}

bool IsIndexRead(const AstNode* node) {
    return node && node->kind == NodeKind::OperatorNode && node->token.kind == TokenKind::LeftBracket;
}

// Decides indexPathUnread. A node is made after the nodes it uses, so
// walked from the end each read is marked once the node using it is known.
// An assignment's target (shared with the operand of name += value) and the
// containers it reads through are never marked.
void MarkUnreadPaths(const std::vector<AstNode*>& nodes) {
    for (const AstNode* node : nodes) {
        if (node->kind != NodeKind::AssignNode) continue;
        for (AstNode* target = node->target(); IsIndexRead(target); target = target->left()) {
            target->facts.assignedThrough = true;
        }
    }
    const auto mark = [](AstNode* used) {
        if (IsIndexRead(used) && !used->facts.assignedThrough) used->facts.indexPathUnread = true;
    };
    for (auto at = nodes.rbegin(); at != nodes.rend(); ++at) {
        AstNode* node = *at;
        switch (node->kind) {
            case NodeKind::OperatorNode:
                if (IsValueOperator(node->token.kind) || (IsIndexRead(node) && node->facts.indexPathUnread)) {
                    mark(node->left());
                    mark(node->right());
                }
                break;
            case NodeKind::AssignNode:
                mark(node->value());
                break;
            case NodeKind::IfNode:
            case NodeKind::WhileNode:
            case NodeKind::ForNode:
                mark(node->condition());
                break;
            case NodeKind::CallNode:
                if (node->definition() && node->definition()->kind == NodeKind::FunctionDefNode && !node->noParens()) {
                    for (AstNode* argument : node->arguments()) mark(argument);
                }
                break;
            default:
                break;
        }
    }
}

}  // namespace

bool PrepareNodes(ProgramContext& context) {
    // Every member key of one name shares one text, which the member forms
    // compare by address before they compare its bytes; so do the string
    // literals of one text.
    std::unordered_map<std::string_view, Value> memberKeys;
    std::unordered_map<std::string_view, Value> literals;
    const auto shared = [](std::unordered_map<std::string_view, Value>& values, std::string_view text) -> const Value& {
        auto found = values.find(text);
        if (found == values.end()) {
            Value value(text);
            found = values.emplace(std::string_view(value.text()), value).first;
        }
        return found->second;
    };
    const auto memberKey = [&](std::string_view name) -> const Value& { return shared(memberKeys, name); };
    // The id and the attributes (local, global) of each variable name, looked
    // up once per name.
    struct VariableFacts {
        int32_t id;
        const Value* attributes[2];
    };
    std::unordered_map<std::string_view, VariableFacts> variables;
    std::pair<const std::string_view, VariableFacts>* lastVariable = nullptr;
    std::vector<AstNode*> pending;
    PausingWork pauses;
    for (AstNode* node : context.nodes) {
        if (pauses.Stopped()) return false;
        if (node->kind == NodeKind::StringNode) node->stringLiteral() = shared(literals, node->stringValue());
        if (node->kind == NodeKind::OperatorNode && node->token.kind == TokenKind::Dot && node->right()) {
            node->right()->memberKey() = memberKey(node->right()->token.text);
        }
        if (node->kind == NodeKind::FunctionDefNode) {
            if (const size_t dot = node->name().rfind('.'); dot != std::string::npos) {
                node->memberKey() = memberKey(std::string_view(node->name()).substr(dot + 1));
            }
        }
        if (node->kind == NodeKind::VariableNode) {
            const std::string& name = node->name();
            // A name comes again and again: the last one is found without the table.
            if (!lastVariable || lastVariable->first != name) {
                auto [found, added] = variables.try_emplace(name, VariableFacts{0, {nullptr, nullptr}});
                if (added) found->second.id = NameId(name);
                lastVariable = &*found;
            }
            VariableFacts& facts = lastVariable->second;
            const Value*& attributes = facts.attributes[node->isGlobal() ? 1 : 0];
            if (!attributes) {
                attributes = &LastingAttributes({{"name", name}, {"global", node->isGlobal() ? "1" : "0"}});
            }
            node->nameId() = facts.id;
            node->variableAttributes() = *attributes;
        }
        if (node->kind == NodeKind::BuiltinCallNode) node->facts.builtin = BuiltinCodeOf(node->token.text);
        if (node->OfKinds(ast_kinds::kFrame)) {
            node->parameterIds().clear();
            for (const std::string& parameter : node->parameters()) {
                node->parameterIds().push_back(NameId(parameter));
            }
        }
        const bool isOperator = node->kind == NodeKind::OperatorNode;
        const TokenKind operation = node->token.kind;
        node->facts.integerLeaves =
            isOperator && IsValueOperator(operation) && IsIntegerLeaf(node->left()) && IsIntegerLeaf(node->right());
        node->facts.withoutEffects =
            IsLeafWithoutEffects(node) ||
            (isOperator &&
             (operation == TokenKind::LeftBracket || operation == TokenKind::Not || IsValueOperator(operation)) &&
             IsLeafWithoutEffects(node->left()) && IsLeafWithoutEffects(node->right()));
        DecideIntegerShape(node, pending);
    }
    MarkUnreadPaths(context.nodes);
    return true;
}

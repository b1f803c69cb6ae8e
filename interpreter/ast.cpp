/*
 * Connects node kinds to their payload structs for the arena. WithPayloadType maps a kind to its
 * payload type. NodeSize, ConstructNode and DestroyNode use it to size, build and end nodes. Kinds
 * that share a payload, such as WhileNode and ForNode, get the same size and layout.
 */
#include "interpreter/ast.h"

#include <new>

// Goes through the const name(), so a node without a name gives an empty copy rather than a fault.
std::string DefinitionName(const AstNode* node) { return node->name(); }

const std::string& NodeToken::NoText() {
    // Allocated and never freed, so NodeToken's default references stay valid even while static
    // objects are being destroyed.
    static const std::string* const empty = new std::string();
    return *empty;
}

// Called by Get whenever a writable field is asked of a node whose kind lacks it.
void AstNode::FieldOfOtherKind() { throw std::logic_error("a field the syntax node's kind does not have"); }

namespace {

// Calls fn with a null pointer of the payload type of kind.
template <typename Function>
decltype(auto) WithPayloadType(NodeKind kind, Function&& fn) {
    // The null pointer only carries a type for the generic lambda to deduce. Every branch must
    // therefore return the same type. EmptyNode, NullNode, BreakNode and ContinueNode fall to
    // default and are the bare head.
    switch (kind) {
        case NodeKind::OperatorNode:
            return fn(static_cast<OperatorNode*>(nullptr));
        case NodeKind::ConditionalNode:
            return fn(static_cast<ConditionalNode*>(nullptr));
        case NodeKind::NumberNode:
            return fn(static_cast<NumberNode*>(nullptr));
        case NodeKind::BoolNode:
            return fn(static_cast<BoolNode*>(nullptr));
        case NodeKind::StringNode:
            return fn(static_cast<StringNode*>(nullptr));
        case NodeKind::ArrayNode:
            return fn(static_cast<ArrayNode*>(nullptr));
        case NodeKind::DictNode:
            return fn(static_cast<DictNode*>(nullptr));
        case NodeKind::VariableNode:
            return fn(static_cast<VariableNode*>(nullptr));
        case NodeKind::AssignNode:
            return fn(static_cast<AssignNode*>(nullptr));
        case NodeKind::IncludeNode:
            return fn(static_cast<IncludeNode*>(nullptr));
        case NodeKind::ProgramNode:
            return fn(static_cast<ProgramNode*>(nullptr));
        case NodeKind::MainBodyNode:
            return fn(static_cast<MainBodyNode*>(nullptr));
        case NodeKind::BlockNode:
            return fn(static_cast<BlockNode*>(nullptr));
        case NodeKind::IfNode:
            return fn(static_cast<IfNode*>(nullptr));
        case NodeKind::WhileNode:
        case NodeKind::ForNode:
            return fn(static_cast<LoopNode*>(nullptr));
        case NodeKind::ReturnNode:
            return fn(static_cast<ReturnNode*>(nullptr));
        case NodeKind::BuiltinCallNode:
            return fn(static_cast<CallingNode*>(nullptr));
        case NodeKind::FunctionDefNode:
        case NodeKind::ClassDefNode:
            return fn(static_cast<DefinitionNode*>(nullptr));
        case NodeKind::CallNode:
            return fn(static_cast<CallNode*>(nullptr));
        case NodeKind::MemberNode:
            return fn(static_cast<MemberNode*>(nullptr));
        case NodeKind::GlobalNode:
            return fn(static_cast<GlobalNode*>(nullptr));
        default:
            return fn(static_cast<AstNode*>(nullptr));
    }
}

}  // namespace

size_t NodeSize(NodeKind kind) {
    return WithPayloadType(kind, []<typename Payload>(Payload*) { return sizeof(Payload); });
}

AstNode* ConstructNode(NodeKind kind, void* place) {
    // `place` must hold NodeSize(kind) bytes, suitably aligned. Default member initialisers fill
    // every field.
    AstNode* node =
        WithPayloadType(kind, [place]<typename Payload>(Payload*) -> AstNode* { return new (place) Payload(); });
    // Set after construction, because the payload's constructor resets the head's kind to
    // EmptyNode; without this every accessor would fault.
    node->kind = kind;
    return node;
}

void DestroyNode(AstNode* node) {
    // Runs only the payload's destructor; the arena keeps the memory. It relies on `kind` still
    // naming the payload the node was built as.
    WithPayloadType(node->kind, [node]<typename Payload>(Payload*) { static_cast<Payload*>(node)->~Payload(); });
}

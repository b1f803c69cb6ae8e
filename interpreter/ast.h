#pragma once
// The syntax tree. Every node lives in the run's ProgramContext arena; all
// node pointers here are non-owning references into it (a compound
// assignment even uses its target twice), so nodes never free each other.

#include <atomic>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/node_list.h"
#include "interpreter/token.h"
#include "interpreter/value.h"

enum class NodeKind : int32_t {
    EmptyNode = 0,
    NullNode = 1,
    OperatorNode = 2,
    ConditionalNode = 3,
    NumberNode = 4,
    BoolNode = 5,
    StringNode = 6,
    ArrayNode = 7,
    DictNode = 8,
    VariableNode = 9,
    AssignNode = 10,
    IncludeNode = 11,
    ProgramNode = 12,
    MainBodyNode = 13,
    BlockNode = 14,
    IfNode = 15,
    WhileNode = 16,
    ForNode = 17,
    BreakNode = 18,
    ReturnNode = 19,
    ContinueNode = 20,
    BuiltinCallNode = 21,
    FunctionDefNode = 22,
    ClassDefNode = 23,
    CallNode = 24,
    MemberNode = 25,
    GlobalNode = 26,
};

class ProgramContext;
class CompiledForm;

// A node's token: the lexer token's kind and position. Its text and file
// name live once in the context's text table (ProgramContext::KeepText),
// shared by every node that names them.
struct NodeToken {
    const std::string& text = NoText();
    const std::string& file = NoText();
    int32_t line = 0;
    int32_t column = 0;
    TokenKind kind = TokenKind::KwMain;

    // The empty token.
    NodeToken() = default;
    NodeToken(TokenKind kind, const std::string& text, int32_t line, int32_t column, const std::string& file)
        : text(text), file(file), line(line), column(column), kind(kind) {}

    // The lexer token it stands for.
    Token ToToken() const { return Token(kind, text, line, column, file); }
    // The text of the empty token; never destroyed.
    static const std::string& NoText();
};

// The operators between two values (arithmetic, comparison, && and ||).
constexpr bool IsValueOperator(TokenKind kind) {
    switch (kind) {
        case TokenKind::Plus:
        case TokenKind::Minus:
        case TokenKind::Star:
        case TokenKind::Slash:
        case TokenKind::Percent:
        case TokenKind::EqualEqual:
        case TokenKind::NotEqual:
        case TokenKind::Greater:
        case TokenKind::Less:
        case TokenKind::GreaterEqual:
        case TokenKind::LessEqual:
        case TokenKind::AndAnd:
        case TokenKind::OrOr:
            return true;
        default:
            return false;
    }
}

// A node is a common head (kind, facts, token, specialised form, context)
// followed by the payload of its kind, one of the structs below; the context's arena
// gives each node the size of its kind. The head names each payload field
// by the field's name: reading a field the node's kind lacks gives the
// field's empty value, writing one is a fault (std::logic_error).
struct AstNode {
    NodeKind kind = NodeKind::EmptyNode;
    // Facts about the node's shape, fixed by the prepare pass when the parse
    // ends (PrepareNodes) and only read afterwards.
    struct Facts {
        // An INT literal, true or false, a variable read, or an operator of
        // IsValueOperator over two such operands: a value that may be an INT
        // got without a report.
        bool integerShape : 1 = false;
        // Whether integerShape is decided yet (the prepare pass's own mark).
        bool integerShapeKnown : 1 = false;
        // An operator of IsValueOperator over an INT literal or a plain
        // local variable on each side.
        bool integerLeaves : 1 = false;
        // Evaluating it changes no variable or container: a literal, a
        // variable read, or one index, "!" or value operator over such leaves.
        bool withoutEffects : 1 = false;
        // An index read whose value's index path nothing reads: an operand of
        // a value operator, a condition, a value assigned, an argument of a
        // defined function's call, or the container or the index of such a
        // read; never an assignment's target.
        bool indexPathUnread : 1 = false;
        // An index read an assignment writes through: its target, or a
        // container on the target's way.
        bool assignedThrough : 1 = false;
        // A built-in call's code (builtin_codes.h).
        uint8_t builtin = 0;
    };
    Facts facts;
    // The token the node was made from (ProgramContext::MakeNode).
    NodeToken token;
    // A statement's specialised form (see compiled.h), owned by the context;
    // null: the general evaluation runs it. Set when the parse ends.
    const CompiledForm* compiled = nullptr;
    // The context whose arena holds the node.
    ProgramContext* owner = nullptr;

    // OperatorNode: the operator is token.kind. Not has an EmptyNode left;
    // Dot has a MemberNode right; LeftBracket indexes left by right.
    AstNode*& left();
    AstNode* left() const;
    AstNode*& right();
    AstNode* right() const;

    // ConditionalNode, IfNode, WhileNode, ForNode.
    AstNode*& condition();
    AstNode* condition() const;
    // ConditionalNode.
    AstNode*& whenTrue();
    AstNode* whenTrue() const;
    AstNode*& whenFalse();
    AstNode* whenFalse() const;

    // NumberNode: numberType 0 integer (integerValue), 1 real (realValue).
    int32_t& numberType();
    int32_t numberType() const;
    int64_t& integerValue();
    int64_t integerValue() const;
    double& realValue();
    double realValue() const;

    // BoolNode.
    bool& boolValue();
    bool boolValue() const;

    // StringNode: the text, and the text as a value shared by every read.
    std::string& stringValue();
    const std::string& stringValue() const;
    Value& stringLiteral();
    const Value& stringLiteral() const;

    // ArrayNode.
    NodeList& elements();
    const NodeList& elements() const;
    // DictNode: parallel lists of the same length.
    NodeList& keys();
    const NodeList& keys() const;
    NodeList& values();
    const NodeList& values() const;

    // VariableNode: name (file-prefixed for a static of the same file),
    // isGlobal decided at parse time, isCall when followed by "(".
    // ProgramNode, FunctionDefNode and ClassDefNode: name is the definition
    // key ("main" for the program).
    std::string& name();
    const std::string& name() const;
    bool& isGlobal();
    bool isGlobal() const;
    // VariableNode: NameId(name), set when the parse ends.
    int32_t& nameId();
    int32_t nameId() const;
    // VariableNode: where its frame last held the variable (a guess, checked
    // before use; threads running the same node may overwrite each other's).
    std::atomic<int32_t>& slotHint() const;
    // VariableNode: an UNDEFINED value carrying the ("name", name),
    // ("global", "1" or "0") pairs its reads carry, set when the parse ends.
    Value& variableAttributes();
    const Value& variableAttributes() const;
    // VariableNode, BuiltinCallNode, CallNode and MemberNode (a called member
    // with no arguments holds one null entry).
    NodeList& arguments();
    const NodeList& arguments() const;
    // VariableNode and MemberNode: followed by "(".
    bool& isCall();
    bool isCall() const;

    // MemberNode (the node right of a "."): the member name as a STRING key;
    // FunctionDefNode of a method: its name ("Class.method" gives "method").
    Value& memberKey();
    const Value& memberKey() const;

    // AssignNode.
    AstNode*& target();
    AstNode* target() const;
    // AssignNode and ReturnNode.
    AstNode*& value();
    AstNode* value() const;

    // IncludeNode and ProgramNode: the global initialisers in source order.
    NodeList& globalInits();
    const NodeList& globalInits() const;

    // ProgramNode: its MainBodyNode; MainBodyNode: its BlockNode.
    AstNode*& mainBody();
    AstNode* mainBody() const;
    AstNode*& block();
    AstNode* block() const;

    // ProgramNode, FunctionDefNode, ClassDefNode: parameter names (a method
    // starts with "self") and their NameIds (set when the parse ends).
    std::vector<std::string>& parameters();
    const std::vector<std::string>& parameters() const;
    std::vector<int32_t>& parameterIds();
    const std::vector<int32_t>& parameterIds() const;
    // FunctionDefNode, ClassDefNode: one entry per written parameter, null
    // for none; "self" has no entry.
    NodeList& defaults();
    const NodeList& defaults() const;
    // ProgramNode, FunctionDefNode, ClassDefNode: the variables its frame
    // starts with, set when the parse ends: the parameters, "self" for a
    // class, then every local its body names, in order of first appearance
    // (ids and interned names). parameterSlots gives each parameter's place
    // among them.
    std::vector<int32_t>& localIds();
    const std::vector<int32_t>& localIds() const;
    std::vector<std::string_view>& localNames();
    const std::vector<std::string_view>& localNames() const;
    std::vector<int32_t>& parameterSlots();
    const std::vector<int32_t>& parameterSlots() const;
    bool& frameLaidOut();
    bool frameLaidOut() const;
    // Names this layout among all layouts the process makes (never reused).
    uint64_t& layoutSerial();
    uint64_t layoutSerial() const;
    // FunctionDefNode: the form of its statements as a call runs them, or
    // null.
    const CompiledForm*& compiledBody();
    const CompiledForm* compiledBody() const;
    // ClassDefNode: the form of its body as Interpreter::RunClassBody runs
    // it, or null.
    const CompiledForm*& compiledClassBody();
    const CompiledForm* compiledClassBody() const;

    // BlockNode.
    NodeList& statements();
    const NodeList& statements() const;
    // IfNode.
    NodeList& thenBody();
    const NodeList& thenBody() const;
    NodeList& elseBody();
    const NodeList& elseBody() const;
    // ForNode (condition above, body below).
    NodeList& init();
    const NodeList& init() const;
    NodeList& step();
    const NodeList& step() const;
    // WhileNode, ForNode, FunctionDefNode, ClassDefNode.
    NodeList& body();
    const NodeList& body() const;

    // CallNode: the definition known when the call was parsed, or null;
    // noParens when the name stood alone (a function used as a value).
    AstNode*& definition();
    AstNode* definition() const;
    bool& noParens();
    bool noParens() const;

    // GlobalNode.
    std::set<std::string>& names();
    const std::set<std::string>& names() const;

    // The node as the payload of its kind, checked once (a fault for another
    // kind): for paths that read several fields of a node of known kind.
    template <typename Payload>
    const Payload& As() const {
        return *Get<Payload>(Payload::kKinds);
    }

    // Whether the node's kind is one of kinds (a set of KindBit).
    bool OfKinds(uint32_t kinds) const { return (KindBit(kind) & kinds) != 0; }
    static constexpr uint32_t KindBit(NodeKind kind) { return uint32_t{1} << static_cast<uint32_t>(kind); }

protected:
    // The node as its payload: Payload when the kind is one of kinds, else
    // null (Find) or a fault (Get).
    template <typename Payload>
    const Payload* Find(uint32_t kinds) const {
        return OfKinds(kinds) ? static_cast<const Payload*>(this) : nullptr;
    }
    template <typename Payload>
    Payload* Get(uint32_t kinds) const {
        if (!OfKinds(kinds)) FieldOfOtherKind();
        return const_cast<Payload*>(static_cast<const Payload*>(this));
    }
    [[noreturn]] static void FieldOfOtherKind();
};

namespace ast_kinds {
constexpr uint32_t Bit(NodeKind kind) { return AstNode::KindBit(kind); }
constexpr uint32_t kOperator = Bit(NodeKind::OperatorNode);
constexpr uint32_t kCondition =
    Bit(NodeKind::ConditionalNode) | Bit(NodeKind::IfNode) | Bit(NodeKind::WhileNode) | Bit(NodeKind::ForNode);
constexpr uint32_t kConditional = Bit(NodeKind::ConditionalNode);
constexpr uint32_t kIf = Bit(NodeKind::IfNode);
constexpr uint32_t kLoop = Bit(NodeKind::WhileNode) | Bit(NodeKind::ForNode);
constexpr uint32_t kNumber = Bit(NodeKind::NumberNode);
constexpr uint32_t kBool = Bit(NodeKind::BoolNode);
constexpr uint32_t kString = Bit(NodeKind::StringNode);
constexpr uint32_t kArray = Bit(NodeKind::ArrayNode);
constexpr uint32_t kDict = Bit(NodeKind::DictNode);
constexpr uint32_t kVariable = Bit(NodeKind::VariableNode);
constexpr uint32_t kCall = Bit(NodeKind::CallNode);
constexpr uint32_t kMember = Bit(NodeKind::MemberNode);
constexpr uint32_t kCalling = kVariable | Bit(NodeKind::BuiltinCallNode) | kCall | kMember;
constexpr uint32_t kAssign = Bit(NodeKind::AssignNode);
constexpr uint32_t kReturn = Bit(NodeKind::ReturnNode);
constexpr uint32_t kInclude = Bit(NodeKind::IncludeNode);
constexpr uint32_t kProgram = Bit(NodeKind::ProgramNode);
constexpr uint32_t kMainBody = Bit(NodeKind::MainBodyNode);
constexpr uint32_t kBlock = Bit(NodeKind::BlockNode);
constexpr uint32_t kGlobal = Bit(NodeKind::GlobalNode);
constexpr uint32_t kDefinition = Bit(NodeKind::FunctionDefNode) | Bit(NodeKind::ClassDefNode);
constexpr uint32_t kFrame = kProgram | kDefinition;
}  // namespace ast_kinds

// The payloads, by kind (kKinds: the kinds a payload serves). EmptyNode,
// NullNode, BreakNode and ContinueNode are the head alone.
struct OperatorNode : AstNode {
    static constexpr uint32_t kKinds = ast_kinds::kOperator;
    AstNode* left = nullptr;
    AstNode* right = nullptr;
};

// ConditionalNode, IfNode, WhileNode and ForNode start with their condition.
struct ConditionNode : AstNode {
    static constexpr uint32_t kKinds = ast_kinds::kCondition;
    AstNode* condition = nullptr;
};

struct ConditionalNode : ConditionNode {
    static constexpr uint32_t kKinds = ast_kinds::kConditional;
    AstNode* whenTrue = nullptr;
    AstNode* whenFalse = nullptr;
};

struct IfNode : ConditionNode {
    static constexpr uint32_t kKinds = ast_kinds::kIf;
    NodeList thenBody;
    NodeList elseBody;
};

// WhileNode and ForNode (a while loop leaves init and step empty).
struct LoopNode : ConditionNode {
    static constexpr uint32_t kKinds = ast_kinds::kLoop;
    NodeList init;
    NodeList step;
    NodeList body;
};

struct NumberNode : AstNode {
    static constexpr uint32_t kKinds = ast_kinds::kNumber;
    int32_t numberType = 0;
    int64_t integerValue = 0;
    double realValue = 0.0;
};

struct BoolNode : AstNode {
    static constexpr uint32_t kKinds = ast_kinds::kBool;
    bool boolValue = false;
};

struct StringNode : AstNode {
    static constexpr uint32_t kKinds = ast_kinds::kString;
    std::string stringValue;
    Value stringLiteral;
};

struct ArrayNode : AstNode {
    static constexpr uint32_t kKinds = ast_kinds::kArray;
    NodeList elements;
};

struct DictNode : AstNode {
    static constexpr uint32_t kKinds = ast_kinds::kDict;
    NodeList keys;
    NodeList values;
};

// VariableNode, BuiltinCallNode, CallNode and MemberNode start with their
// arguments.
struct CallingNode : AstNode {
    static constexpr uint32_t kKinds = ast_kinds::kCalling;
    NodeList arguments;
    bool isCall = false;
    bool noParens = false;
};

struct VariableNode : CallingNode {
    static constexpr uint32_t kKinds = ast_kinds::kVariable;
    bool isGlobal = false;
    int32_t nameId = -1;
    mutable std::atomic<int32_t> slotHint{-1};
    std::string name;
    Value variableAttributes;
};

struct CallNode : CallingNode {
    static constexpr uint32_t kKinds = ast_kinds::kCall;
    AstNode* definition = nullptr;
};

struct MemberNode : CallingNode {
    static constexpr uint32_t kKinds = ast_kinds::kMember;
    Value memberKey;
};

struct AssignNode : AstNode {
    static constexpr uint32_t kKinds = ast_kinds::kAssign;
    AstNode* target = nullptr;
    AstNode* value = nullptr;
};

struct ReturnNode : AstNode {
    static constexpr uint32_t kKinds = ast_kinds::kReturn;
    AstNode* value = nullptr;
};

struct IncludeNode : AstNode {
    static constexpr uint32_t kKinds = ast_kinds::kInclude;
    NodeList globalInits;
};

struct MainBodyNode : AstNode {
    static constexpr uint32_t kKinds = ast_kinds::kMainBody;
    AstNode* block = nullptr;
};

struct BlockNode : AstNode {
    static constexpr uint32_t kKinds = ast_kinds::kBlock;
    NodeList statements;
};

struct GlobalNode : AstNode {
    static constexpr uint32_t kKinds = ast_kinds::kGlobal;
    std::set<std::string> names;
};

// ProgramNode, FunctionDefNode and ClassDefNode: what a frame of theirs is
// made from.
struct FrameNode : AstNode {
    static constexpr uint32_t kKinds = ast_kinds::kFrame;
    std::string name;
    std::vector<std::string> parameters;
    std::vector<int32_t> parameterIds;
    std::vector<int32_t> localIds;
    std::vector<std::string_view> localNames;
    std::vector<int32_t> parameterSlots;
    bool frameLaidOut = false;
    uint64_t layoutSerial = 0;
};

struct ProgramNode : FrameNode {
    static constexpr uint32_t kKinds = ast_kinds::kProgram;
    AstNode* mainBody = nullptr;
    NodeList globalInits;
};

// FunctionDefNode and ClassDefNode.
struct DefinitionNode : FrameNode {
    static constexpr uint32_t kKinds = ast_kinds::kDefinition;
    NodeList defaults;
    NodeList body;
    Value memberKey;
    const CompiledForm* compiledBody = nullptr;
    const CompiledForm* compiledClassBody = nullptr;
};

// ---- Field access by name (see AstNode) ----------------------------------

namespace ast_kinds {
// The empty value of a field type, for reads of a field a kind lacks:
// made before main (nothing reads nodes earlier) and never destroyed.
template <typename T>
union Unending {
    T value;
    Unending() : value() {}
    ~Unending() {}
};
template <typename T>
inline const Unending<T> kEmpty{};
template <typename T>
const T& Empty() {
    return kEmpty<T>.value;
}
}  // namespace ast_kinds

inline AstNode*& AstNode::left() { return Get<OperatorNode>(ast_kinds::kOperator)->left; }
inline AstNode* AstNode::left() const {
    const auto* payload = Find<OperatorNode>(ast_kinds::kOperator);
    return payload ? payload->left : decltype(payload->left){};
}
inline AstNode*& AstNode::right() { return Get<OperatorNode>(ast_kinds::kOperator)->right; }
inline AstNode* AstNode::right() const {
    const auto* payload = Find<OperatorNode>(ast_kinds::kOperator);
    return payload ? payload->right : decltype(payload->right){};
}
inline AstNode*& AstNode::condition() { return Get<ConditionNode>(ast_kinds::kCondition)->condition; }
inline AstNode* AstNode::condition() const {
    const auto* payload = Find<ConditionNode>(ast_kinds::kCondition);
    return payload ? payload->condition : decltype(payload->condition){};
}
inline AstNode*& AstNode::whenTrue() { return Get<ConditionalNode>(ast_kinds::kConditional)->whenTrue; }
inline AstNode* AstNode::whenTrue() const {
    const auto* payload = Find<ConditionalNode>(ast_kinds::kConditional);
    return payload ? payload->whenTrue : decltype(payload->whenTrue){};
}
inline AstNode*& AstNode::whenFalse() { return Get<ConditionalNode>(ast_kinds::kConditional)->whenFalse; }
inline AstNode* AstNode::whenFalse() const {
    const auto* payload = Find<ConditionalNode>(ast_kinds::kConditional);
    return payload ? payload->whenFalse : decltype(payload->whenFalse){};
}
inline int32_t& AstNode::numberType() { return Get<NumberNode>(ast_kinds::kNumber)->numberType; }
inline int32_t AstNode::numberType() const {
    const auto* payload = Find<NumberNode>(ast_kinds::kNumber);
    return payload ? payload->numberType : decltype(payload->numberType){};
}
inline int64_t& AstNode::integerValue() { return Get<NumberNode>(ast_kinds::kNumber)->integerValue; }
inline int64_t AstNode::integerValue() const {
    const auto* payload = Find<NumberNode>(ast_kinds::kNumber);
    return payload ? payload->integerValue : decltype(payload->integerValue){};
}
inline double& AstNode::realValue() { return Get<NumberNode>(ast_kinds::kNumber)->realValue; }
inline double AstNode::realValue() const {
    const auto* payload = Find<NumberNode>(ast_kinds::kNumber);
    return payload ? payload->realValue : decltype(payload->realValue){};
}
inline bool& AstNode::boolValue() { return Get<BoolNode>(ast_kinds::kBool)->boolValue; }
inline bool AstNode::boolValue() const {
    const auto* payload = Find<BoolNode>(ast_kinds::kBool);
    return payload ? payload->boolValue : decltype(payload->boolValue){};
}
inline std::string& AstNode::stringValue() { return Get<StringNode>(ast_kinds::kString)->stringValue; }
inline const std::string& AstNode::stringValue() const {
    const auto* payload = Find<StringNode>(ast_kinds::kString);
    return payload ? payload->stringValue : ast_kinds::Empty<std::string>();
}
inline Value& AstNode::stringLiteral() { return Get<StringNode>(ast_kinds::kString)->stringLiteral; }
inline const Value& AstNode::stringLiteral() const {
    const auto* payload = Find<StringNode>(ast_kinds::kString);
    return payload ? payload->stringLiteral : ast_kinds::Empty<Value>();
}
inline NodeList& AstNode::elements() { return Get<ArrayNode>(ast_kinds::kArray)->elements; }
inline const NodeList& AstNode::elements() const {
    const auto* payload = Find<ArrayNode>(ast_kinds::kArray);
    return payload ? payload->elements : ast_kinds::Empty<NodeList>();
}
inline NodeList& AstNode::keys() { return Get<DictNode>(ast_kinds::kDict)->keys; }
inline const NodeList& AstNode::keys() const {
    const auto* payload = Find<DictNode>(ast_kinds::kDict);
    return payload ? payload->keys : ast_kinds::Empty<NodeList>();
}
inline NodeList& AstNode::values() { return Get<DictNode>(ast_kinds::kDict)->values; }
inline const NodeList& AstNode::values() const {
    const auto* payload = Find<DictNode>(ast_kinds::kDict);
    return payload ? payload->values : ast_kinds::Empty<NodeList>();
}
inline std::string& AstNode::name() {
    if (OfKinds(ast_kinds::kVariable)) return Get<VariableNode>(ast_kinds::kVariable)->name;
    return Get<FrameNode>(ast_kinds::kFrame)->name;
}
inline const std::string& AstNode::name() const {
    if (const auto* payload = Find<VariableNode>(ast_kinds::kVariable)) return payload->name;
    const auto* payload = Find<FrameNode>(ast_kinds::kFrame);
    return payload ? payload->name : ast_kinds::Empty<std::string>();
}
inline bool& AstNode::isGlobal() { return Get<VariableNode>(ast_kinds::kVariable)->isGlobal; }
inline bool AstNode::isGlobal() const {
    const auto* payload = Find<VariableNode>(ast_kinds::kVariable);
    return payload ? payload->isGlobal : decltype(payload->isGlobal){};
}
inline int32_t& AstNode::nameId() { return Get<VariableNode>(ast_kinds::kVariable)->nameId; }
inline int32_t AstNode::nameId() const {
    const auto* payload = Find<VariableNode>(ast_kinds::kVariable);
    return payload ? payload->nameId : decltype(payload->nameId){};
}
inline std::atomic<int32_t>& AstNode::slotHint() const { return Get<VariableNode>(ast_kinds::kVariable)->slotHint; }
inline Value& AstNode::variableAttributes() { return Get<VariableNode>(ast_kinds::kVariable)->variableAttributes; }
inline const Value& AstNode::variableAttributes() const {
    const auto* payload = Find<VariableNode>(ast_kinds::kVariable);
    return payload ? payload->variableAttributes : ast_kinds::Empty<Value>();
}
inline NodeList& AstNode::arguments() { return Get<CallingNode>(ast_kinds::kCalling)->arguments; }
inline const NodeList& AstNode::arguments() const {
    const auto* payload = Find<CallingNode>(ast_kinds::kCalling);
    return payload ? payload->arguments : ast_kinds::Empty<NodeList>();
}
inline bool& AstNode::isCall() { return Get<CallingNode>(ast_kinds::kCalling)->isCall; }
inline bool AstNode::isCall() const {
    const auto* payload = Find<CallingNode>(ast_kinds::kCalling);
    return payload ? payload->isCall : decltype(payload->isCall){};
}
inline Value& AstNode::memberKey() {
    if (OfKinds(ast_kinds::kMember)) return Get<MemberNode>(ast_kinds::kMember)->memberKey;
    return Get<DefinitionNode>(ast_kinds::kDefinition)->memberKey;
}
inline const Value& AstNode::memberKey() const {
    if (const auto* payload = Find<MemberNode>(ast_kinds::kMember)) return payload->memberKey;
    const auto* payload = Find<DefinitionNode>(ast_kinds::kDefinition);
    return payload ? payload->memberKey : ast_kinds::Empty<Value>();
}
inline AstNode*& AstNode::target() { return Get<AssignNode>(ast_kinds::kAssign)->target; }
inline AstNode* AstNode::target() const {
    const auto* payload = Find<AssignNode>(ast_kinds::kAssign);
    return payload ? payload->target : decltype(payload->target){};
}
inline AstNode*& AstNode::value() {
    if (OfKinds(ast_kinds::kAssign)) return Get<AssignNode>(ast_kinds::kAssign)->value;
    return Get<ReturnNode>(ast_kinds::kReturn)->value;
}
inline AstNode* AstNode::value() const {
    if (const auto* payload = Find<AssignNode>(ast_kinds::kAssign)) return payload->value;
    const auto* payload = Find<ReturnNode>(ast_kinds::kReturn);
    return payload ? payload->value : decltype(payload->value){};
}
inline NodeList& AstNode::globalInits() {
    if (OfKinds(ast_kinds::kInclude)) return Get<IncludeNode>(ast_kinds::kInclude)->globalInits;
    return Get<ProgramNode>(ast_kinds::kProgram)->globalInits;
}
inline const NodeList& AstNode::globalInits() const {
    if (const auto* payload = Find<IncludeNode>(ast_kinds::kInclude)) return payload->globalInits;
    const auto* payload = Find<ProgramNode>(ast_kinds::kProgram);
    return payload ? payload->globalInits : ast_kinds::Empty<NodeList>();
}
inline AstNode*& AstNode::mainBody() { return Get<ProgramNode>(ast_kinds::kProgram)->mainBody; }
inline AstNode* AstNode::mainBody() const {
    const auto* payload = Find<ProgramNode>(ast_kinds::kProgram);
    return payload ? payload->mainBody : decltype(payload->mainBody){};
}
inline AstNode*& AstNode::block() { return Get<MainBodyNode>(ast_kinds::kMainBody)->block; }
inline AstNode* AstNode::block() const {
    const auto* payload = Find<MainBodyNode>(ast_kinds::kMainBody);
    return payload ? payload->block : decltype(payload->block){};
}
inline std::vector<std::string>& AstNode::parameters() { return Get<FrameNode>(ast_kinds::kFrame)->parameters; }
inline const std::vector<std::string>& AstNode::parameters() const {
    const auto* payload = Find<FrameNode>(ast_kinds::kFrame);
    return payload ? payload->parameters : ast_kinds::Empty<std::vector<std::string>>();
}
inline std::vector<int32_t>& AstNode::parameterIds() { return Get<FrameNode>(ast_kinds::kFrame)->parameterIds; }
inline const std::vector<int32_t>& AstNode::parameterIds() const {
    const auto* payload = Find<FrameNode>(ast_kinds::kFrame);
    return payload ? payload->parameterIds : ast_kinds::Empty<std::vector<int32_t>>();
}
inline NodeList& AstNode::defaults() { return Get<DefinitionNode>(ast_kinds::kDefinition)->defaults; }
inline const NodeList& AstNode::defaults() const {
    const auto* payload = Find<DefinitionNode>(ast_kinds::kDefinition);
    return payload ? payload->defaults : ast_kinds::Empty<NodeList>();
}
inline std::vector<int32_t>& AstNode::localIds() { return Get<FrameNode>(ast_kinds::kFrame)->localIds; }
inline const std::vector<int32_t>& AstNode::localIds() const {
    const auto* payload = Find<FrameNode>(ast_kinds::kFrame);
    return payload ? payload->localIds : ast_kinds::Empty<std::vector<int32_t>>();
}
inline std::vector<std::string_view>& AstNode::localNames() { return Get<FrameNode>(ast_kinds::kFrame)->localNames; }
inline const std::vector<std::string_view>& AstNode::localNames() const {
    const auto* payload = Find<FrameNode>(ast_kinds::kFrame);
    return payload ? payload->localNames : ast_kinds::Empty<std::vector<std::string_view>>();
}
inline std::vector<int32_t>& AstNode::parameterSlots() { return Get<FrameNode>(ast_kinds::kFrame)->parameterSlots; }
inline const std::vector<int32_t>& AstNode::parameterSlots() const {
    const auto* payload = Find<FrameNode>(ast_kinds::kFrame);
    return payload ? payload->parameterSlots : ast_kinds::Empty<std::vector<int32_t>>();
}
inline bool& AstNode::frameLaidOut() { return Get<FrameNode>(ast_kinds::kFrame)->frameLaidOut; }
inline bool AstNode::frameLaidOut() const {
    const auto* payload = Find<FrameNode>(ast_kinds::kFrame);
    return payload ? payload->frameLaidOut : decltype(payload->frameLaidOut){};
}
inline uint64_t& AstNode::layoutSerial() { return Get<FrameNode>(ast_kinds::kFrame)->layoutSerial; }
inline uint64_t AstNode::layoutSerial() const {
    const auto* payload = Find<FrameNode>(ast_kinds::kFrame);
    return payload ? payload->layoutSerial : decltype(payload->layoutSerial){};
}
inline const CompiledForm*& AstNode::compiledBody() {
    return Get<DefinitionNode>(ast_kinds::kDefinition)->compiledBody;
}
inline const CompiledForm* AstNode::compiledBody() const {
    const auto* payload = Find<DefinitionNode>(ast_kinds::kDefinition);
    return payload ? payload->compiledBody : decltype(payload->compiledBody){};
}
inline const CompiledForm*& AstNode::compiledClassBody() {
    return Get<DefinitionNode>(ast_kinds::kDefinition)->compiledClassBody;
}
inline const CompiledForm* AstNode::compiledClassBody() const {
    const auto* payload = Find<DefinitionNode>(ast_kinds::kDefinition);
    return payload ? payload->compiledClassBody : decltype(payload->compiledClassBody){};
}
inline NodeList& AstNode::statements() { return Get<BlockNode>(ast_kinds::kBlock)->statements; }
inline const NodeList& AstNode::statements() const {
    const auto* payload = Find<BlockNode>(ast_kinds::kBlock);
    return payload ? payload->statements : ast_kinds::Empty<NodeList>();
}
inline NodeList& AstNode::thenBody() { return Get<IfNode>(ast_kinds::kIf)->thenBody; }
inline const NodeList& AstNode::thenBody() const {
    const auto* payload = Find<IfNode>(ast_kinds::kIf);
    return payload ? payload->thenBody : ast_kinds::Empty<NodeList>();
}
inline NodeList& AstNode::elseBody() { return Get<IfNode>(ast_kinds::kIf)->elseBody; }
inline const NodeList& AstNode::elseBody() const {
    const auto* payload = Find<IfNode>(ast_kinds::kIf);
    return payload ? payload->elseBody : ast_kinds::Empty<NodeList>();
}
inline NodeList& AstNode::init() { return Get<LoopNode>(ast_kinds::kLoop)->init; }
inline const NodeList& AstNode::init() const {
    const auto* payload = Find<LoopNode>(ast_kinds::kLoop);
    return payload ? payload->init : ast_kinds::Empty<NodeList>();
}
inline NodeList& AstNode::step() { return Get<LoopNode>(ast_kinds::kLoop)->step; }
inline const NodeList& AstNode::step() const {
    const auto* payload = Find<LoopNode>(ast_kinds::kLoop);
    return payload ? payload->step : ast_kinds::Empty<NodeList>();
}
inline NodeList& AstNode::body() {
    if (OfKinds(ast_kinds::kLoop)) return Get<LoopNode>(ast_kinds::kLoop)->body;
    return Get<DefinitionNode>(ast_kinds::kDefinition)->body;
}
inline const NodeList& AstNode::body() const {
    if (const auto* payload = Find<LoopNode>(ast_kinds::kLoop)) return payload->body;
    const auto* payload = Find<DefinitionNode>(ast_kinds::kDefinition);
    return payload ? payload->body : ast_kinds::Empty<NodeList>();
}
inline AstNode*& AstNode::definition() { return Get<CallNode>(ast_kinds::kCall)->definition; }
inline AstNode* AstNode::definition() const {
    const auto* payload = Find<CallNode>(ast_kinds::kCall);
    return payload ? payload->definition : decltype(payload->definition){};
}
inline bool& AstNode::noParens() { return Get<CallingNode>(ast_kinds::kCalling)->noParens; }
inline bool AstNode::noParens() const {
    const auto* payload = Find<CallingNode>(ast_kinds::kCalling);
    return payload ? payload->noParens : decltype(payload->noParens){};
}
inline std::set<std::string>& AstNode::names() { return Get<GlobalNode>(ast_kinds::kGlobal)->names; }
inline const std::set<std::string>& AstNode::names() const {
    const auto* payload = Find<GlobalNode>(ast_kinds::kGlobal);
    return payload ? payload->names : ast_kinds::Empty<std::set<std::string>>();
}

// What the parser records about one function or class definition while it
// parses it, to decide at its end which global references stay global.
struct Scope {
    NodeList globalRefs;
    std::set<std::string> parameters;
    std::set<std::string> assignedNames;
};

// A copy of the node's name (member calls name the called definition by it).
std::string DefinitionName(const AstNode* node);

// The arena's side of the payloads: the size and alignment of a node of
// kind, building one in place (the head's kind set) and ending one.
size_t NodeSize(NodeKind kind);
AstNode* ConstructNode(NodeKind kind, void* place);
void DestroyNode(AstNode* node);

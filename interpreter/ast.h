#pragma once
// The syntax tree. Every node lives in the run's ProgramContext arena; all
// node pointers here are non-owning references into it (a compound
// assignment even uses its target twice), so nodes never free each other.

#include <atomic>
#include <cstdint>
#include <set>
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

// One record for every kind: the common head, then the fields each kind uses
// (grouped by kind; a kind leaves the others empty).
class ProgramContext;
class CompiledForm;

// Where a member name node last found its entry among an instance's pairs:
// still that entry while the same map (by serial) has lost no pair since.
// In a small map, also the entry's place in key order and the map's size:
// another instance with as many members likely has it at the same place.
struct MemberCache {
    uint64_t serial = 0;
    uint64_t removals = 0;
    ValueMap::iterator position;
    int32_t rank = -1;
    uint32_t size = 0;
};

// What a "." joins, as far as the nodes alone tell: a plain variable with
// a member read (no library name), a plain variable's size(), or anything
// else.
// What a "." of a plain receiver variable is: a member read, name.size(),
// name.append(operand) with an operand without effects, or anything else.
enum class MemberShape : uint8_t { Unknown, PlainRead, SizeCall, AppendCall, Other };

struct AstNode {
    NodeKind kind = NodeKind::EmptyNode;
    Token token;

    // OperatorNode: the operator is token.kind. Not has an EmptyNode left;
    // Dot has a MemberNode right; LeftBracket indexes left by right.
    AstNode* left = nullptr;
    AstNode* right = nullptr;

    // ConditionalNode; IfNode, WhileNode and ForNode use condition too.
    AstNode* condition = nullptr;
    AstNode* whenTrue = nullptr;
    AstNode* whenFalse = nullptr;

    // NumberNode: numberType 0 integer (integerValue), 1 real (realValue).
    int32_t numberType = 0;
    int64_t integerValue = 0;
    double realValue = 0.0;

    // BoolNode.
    bool boolValue = false;

    // StringNode.
    std::string stringValue;

    // ArrayNode.
    NodeList elements;

    // DictNode: parallel lists of the same length.
    NodeList keys;
    NodeList values;

    // VariableNode: name (file-prefixed for a static of the same file),
    // isGlobal decided at parse time, isCall when followed by "(".
    // FunctionDefNode and ClassDefNode: name is the definition key.
    // MemberNode: isCall when followed by "(".
    // arguments: VariableNode, BuiltinCallNode, CallNode and MemberNode (a
    // called member with no arguments holds one null entry).
    std::string name;
    int32_t nameId = -1;  // VariableNode: NameId(name), set when the parse ends
    // VariableNode: where its frame last held the variable (a guess, checked
    // before use; threads running the same node may overwrite each other's).
    mutable std::atomic<int32_t> slotHint{-1};
    // VariableNode: an UNDEFINED value carrying the ("name", name),
    // ("global", "1" or "0") pairs its reads carry, set when the parse ends.
    Value variableAttributes;
    // StringNode: its text as a value, shared by every read.
    Value stringLiteral;
    // The member name as a STRING key, for the node right of a "." and for a
    // method's FunctionDefNode ("Class.method" gives "method").
    Value memberKey;
    // MemberNode: the receiver type and library method code its name was
    // last found under (type << 32 | code), or -1.
    mutable std::atomic<int64_t> libraryMethod{-1};
    // Set once the evaluator has seen that this node's shape (a text or real
    // literal, a call, another operator, or an operator over such an operand)
    // can never have an INT fast path. Used under the interpreter lock.
    mutable bool neverInteger = false;
    // OperatorNode: see Interpreter::HasIntegerLeaves. Used under the
    // interpreter lock.
    enum class Leaves : uint8_t { Unknown, Integer, Other };
    mutable Leaves integerLeaves = Leaves::Unknown;
    // The node right of a ".": see MemberCache. Used under the interpreter lock.
    mutable MemberCache memberCache;
    // The node right of a ".": see MemberShape. Used under the interpreter lock.
    mutable MemberShape memberShape = MemberShape::Unknown;
    // The node right of a ".": the lasting attributes and path that a read
    // through the receiver variable carries, once made. Used under the
    // interpreter lock.
    mutable const Value* memberReadModel = nullptr;
    bool isGlobal = false;
    NodeList arguments;
    bool isCall = false;

    // AssignNode.
    AstNode* target = nullptr;
    AstNode* value = nullptr;

    // IncludeNode and ProgramNode: the global initialisers in source order.
    NodeList globalInits;

    // ProgramNode: its MainBodyNode; MainBodyNode: its BlockNode.
    AstNode* mainBody = nullptr;
    AstNode* block = nullptr;

    // ProgramNode, FunctionDefNode, ClassDefNode: parameter names (a method
    // starts with "self"). defaults has one entry per written parameter, null
    // for none; "self" has no entry.
    std::vector<std::string> parameters;
    std::vector<int32_t> parameterIds;  // NameId of each parameter, set when the parse ends
    NodeList defaults;
    // FunctionDefNode, ClassDefNode: the variables its frame starts with, set
    // when the parse ends: the parameters, "self" for a class, then every
    // local its body names, in order of first appearance (ids and interned
    // names). parameterSlots gives each parameter's place among them.
    std::vector<int32_t> localIds;
    std::vector<std::string_view> localNames;
    std::vector<int32_t> parameterSlots;
    bool frameLaidOut = false;
    // Names this layout among all layouts the process makes (never reused).
    uint64_t layoutSerial = 0;

    // BlockNode.
    NodeList statements;

    // IfNode.
    NodeList thenBody;
    NodeList elseBody;

    // ForNode (condition above, body below).
    NodeList init;
    NodeList step;

    // WhileNode, ForNode, FunctionDefNode, ClassDefNode.
    NodeList body;

    // CallNode: the definition known when the call was parsed, or null;
    // noParens when the name stood alone (a function used as a value).
    AstNode* definition = nullptr;
    bool noParens = false;

    // GlobalNode.
    std::set<std::string> names;

    // A statement's specialised form (see compiled.h), owned by the context;
    // null: the general evaluation runs it. Set when the parse ends.
    const CompiledForm* compiled = nullptr;
    // FunctionDefNode: the form of its statements as a call runs them, or
    // null.
    const CompiledForm* compiledBody = nullptr;

    // The context whose arena holds the node.
    ProgramContext* owner = nullptr;
};

// What the parser records about one function or class definition while it
// parses it, to decide at its end which global references stay global.
struct Scope {
    NodeList globalRefs;
    std::set<std::string> parameters;
    std::set<std::string> assignedNames;
};

// A copy of the node's name (member calls name the called definition by it).
std::string DefinitionName(const AstNode* node);

// Expressions: operators, literals, variables and reading by index.

#include "interpreter/host_hooks.h"
#include "interpreter/interpreter.h"
#include "interpreter/make_value.h"
#include "interpreter/value_attributes.h"
#include "interpreter/value_operators.h"

namespace {

// The element (or byte) that index selects in container, carrying the
// container's attributes; UNDEFINED when there is none. The index path is
// the caller's to set.
void ReadElement(const Value& container, const Value& index, Value& out) {
    ValueReset(out);
    switch (container.type) {
        case ValueType::Dict:
        case ValueType::Class:
            if (index.type != ValueType::Undefined && container.dict()) {
                // Only a pair returned by FindShown is copied. Otherwise out stays as reset.
                if (const Value* found = container.dict()->pairs.FindShown(index)) out = *found;
            }
            break;
        case ValueType::String:
            if (index.type == ValueType::Int && index.integer() >= 0 &&
                static_cast<uint64_t>(index.integer()) < container.text().size()) {
                // A string position gives a new one-byte string, not a view into the container.
                out.MutableText().assign(1, container.text()[static_cast<size_t>(index.integer())]);
            }
            break;
        case ValueType::Array:
            if (index.type == ValueType::Int && container.array() && index.integer() >= 0 &&
                static_cast<uint64_t>(index.integer()) < container.array()->elements.size()) {
                out = container.array()->elements[static_cast<size_t>(index.integer())];
            }
            break;
        default:
            break;
    }
    // Attributes are merged for every container type and even on a miss. The element keeps the
    // root's "name" and "global" attributes that EvalAssignment reads.
    MergeAttributes(out, container);
}

}  // namespace

// A false result means the caller must evaluate generally; result is meaningful only on true.
// Literals, booleans and variables holding an Int give their integers directly; for example, a
// true BoolNode gives 1.
bool Interpreter::IntegerValueOf(const AstNode* node, int64_t& result, int depth) {
    if (!node || !node->facts.integerShape) return false;
    switch (node->kind) {
        case NodeKind::NumberNode:
            result = static_cast<const NumberNode*>(node)->integerValue;
            return true;
        case NodeKind::BoolNode:
            result = static_cast<const BoolNode*>(node)->boolValue ? 1 : 0;
            return true;
        case NodeKind::VariableNode: {
            const auto* variable = static_cast<const VariableNode*>(node);
            const Value& stored = variable->isGlobal ? FindGlobalValue(variable->name) : LocalValue(node);
            // A node marked integerShape whose variable now holds something other than an Int
            // falls back to general evaluation.
            if (stored.type != ValueType::Int) return false;
            result = stored.integer();
            return true;
        }
        default:
            break;
    }
    // An operator of IsValueOperator over two such shapes.
    if (depth >= kIntegerDepth) return false;
    int64_t left;
    int64_t right;
    const auto* operation = static_cast<const OperatorNode*>(node);
    if (!IntegerOperand(operation->left, left, depth + 1) || !IntegerOperand(operation->right, right, depth + 1)) {
        return false;
    }
    return CombineIntegers(node->token.kind, left, right, result);
}

// The reference may point into a stored variable or array element rather than scratch. It stays
// valid only until something changes that storage. A null node, a logged error or Stopping() gives
// UndefinedValue without a report.
const Value& Interpreter::EvalForReading(const AstNode* node, Value& scratch) {
    // What Eval would give a fresh value in these cases.
    if (!node || !errorLog.empty() || Stopping()) return UndefinedValue;
    // generalOnly_ turns off every shortcut below and uses plain Eval.
    if (generalOnly_) {
        Eval(node, scratch);
        return scratch;
    }
    if (node->kind == NodeKind::VariableNode && !node->isCall()) {
        const Value& stored = node->isGlobal() ? FindGlobalValue(node->name()) : LocalValue(node);
        // An undefined variable is reported as Eval reports it, but here no variable attributes
        // are merged and no call is made.
        if (stored.type == ValueType::Undefined) ReportError(node->name() + " is undefined.\r\n", node->token);
        return stored;
    }
    if (node->kind == NodeKind::OperatorNode && node->token.kind == TokenKind::LeftBracket) {
        // Only a scalar element is returned in place; any other index read goes through Eval.
        if (const Value* element = ScalarElementInPlace(node)) return *element;
    }
    // A call of a function: Eval's own steps, less the checks made above.
    if (node->kind == NodeKind::CallNode && node->definition() && !node->noParens() &&
        node->definition()->kind != NodeKind::ClassDefNode) {
        CallFunction(node->definition(), node->arguments(), node->token, scratch);
        return scratch;
    }
    Eval(node, scratch);
    return scratch;
}

// The result points into the stored array, or is null. Null comes from a non-variable or call
// container, a non-integer index, a non-array, an out-of-range position, or an element that is not
// Int, Float or String.
const Value* Interpreter::ScalarElementInPlace(const AstNode* node) {
    const AstNode* containerNode = static_cast<const OperatorNode*>(node)->left;
    if (!containerNode || containerNode->kind != NodeKind::VariableNode) return nullptr;
    const VariableNode& variable = containerNode->As<VariableNode>();
    if (variable.isCall) return nullptr;
    int64_t position;
    // The index counts only if IntegerOperand reduces it to an integer from depth 0.
    if (!IntegerOperand(static_cast<const OperatorNode*>(node)->right, position, 0)) return nullptr;
    const Value& container = variable.isGlobal ? FindGlobalValue(variable.name) : LocalValue(containerNode);
    if (container.type != ValueType::Array || !container.array() || position < 0 ||
        static_cast<uint64_t>(position) >= container.array()->elements.size()) {
        return nullptr;
    }
    const Value& element = container.array()->elements[static_cast<size_t>(position)];
    const bool scalar =
        element.type == ValueType::Int || element.type == ValueType::Float || element.type == ValueType::String;
    return scalar ? &element : nullptr;
}

void Interpreter::EvalOperator(const AstNode* node, Value& out) {
    const TokenKind kind = node->token.kind;
    if (kind == TokenKind::Not) {
        EvalNot(node->right(), out);
        return;
    }
    if (kind == TokenKind::LeftBracket) {
        EvalIndex(node->left(), node->right(), out);
        return;
    }
    if (kind == TokenKind::Dot) {
        EvalMember(node->left(), node->right(), out);
        return;
    }
    // A token kind that is not a value operator leaves out as Eval reset it.
    if (!IsValueOperator(kind)) return;
    int64_t integer;
    // The whole operator tree is folded to an integer first when its shape allows.
    if (!generalOnly_ && IntegerValueOf(node, integer, 0)) {
        out.SetInteger(integer);
        return;
    }

    Value leftScratch;
    const Value* left = &EvalForReading(node->left(), leftScratch);
    // The right operand may change what a stored left operand refers to.
    if (left != &leftScratch && !EvaluatesWithoutEffects(node->right())) {
        leftScratch = *left;
        left = &leftScratch;
    }
    Value rightScratch;
    const Value& right = EvalForReading(node->right(), rightScratch);
    // If ApplyIntegerOperator declines two Ints, the code falls through to the general operators.
    if (left->type == ValueType::Int && right.type == ValueType::Int &&
        ApplyIntegerOperator(kind, left->integer(), right.integer(), integer)) {
        out.SetInteger(integer);
        return;
    }
    // The append happens only when left is the scratch copy, never a stored value, so AppendToText
    // grows a temporary and no variable is changed.
    if (kind == TokenKind::Plus && left == &leftScratch && AppendToText(leftScratch, right)) {
        out = std::move(leftScratch);
        return;
    }
    out = ApplyValueOperator(kind, *left, right);
}

void Interpreter::EvalNot(const AstNode* operand, Value& out) {
    Value scratch;
    const bool truth = ValueTruth(EvalForReading(operand, scratch));
    // The result is an integer: 1 when the operand is false, 0 when it is true.
    out.SetInteger(truth ? 0 : 1);
}

void Interpreter::EvalArrayLiteral(const AstNode* node, Value& out) {
    // Elements are evaluated left to right, and each into a fresh value before being moved into
    // the array.
    MakeArray(out, 0);
    ArrayStorage* storage = out.array();
    storage->elements.reserve(node->elements().size());
    for (const AstNode* element : node->elements()) {
        Value value;
        Eval(element, value);
        storage->elements.push_back(std::move(value));
    }
}

void Interpreter::EvalDictLiteral(const AstNode* node, Value& out) {
    MakeDict(out);
    // When the key and value counts differ, out stays an empty dict and an error is reported.
    if (node->keys().size() != node->values().size()) {
        ReportError(node->token.text + ":dict pairs error\r\n", node->token);
        return;
    }
    DictStorage* storage = out.dict();
    for (size_t position = 0; position < node->keys().size(); ++position) {
        Value key;
        Eval(node->keys()[position], key);
        Value value;
        Eval(node->values()[position], value);
        // A repeated key keeps the last value: {1: "a", 1: "b"} maps 1 to "b".
        storage->pairs.try_emplace(std::move(key)).first->second = std::move(value);
    }
}

void Interpreter::EvalIdentifier(const AstNode* node, Value& out) {
    const VariableNode& variable = node->As<VariableNode>();
    out = variable.isGlobal ? FindGlobalValue(variable.name) : LocalValue(node);
    // An undefined variable is reported, yet attributes are still merged and a call through the
    // variable still runs, which then returns at once because an error is logged.
    if (out.type == ValueType::Undefined) ReportError(variable.name + " is undefined.\r\n", node->token);
    MergeAttributes(out, variable.variableAttributes);
    if (variable.isCall) CallThroughVariable(node, out);
}

void Interpreter::EvalIndex(const AstNode* containerNode, const AstNode* indexNode, Value& out) {
    Value container;
    // The container is evaluated before the index.
    Eval(containerNode, container);
    Value index;
    Eval(indexNode, index);
    ReadElement(container, index, out);
    // The container is a temporary: its path becomes the element's without a
    // copy, so a chain of n indexes costs n steps, not n * n.
    IndexPath path = container.TakeIndexPath();
    path.push_back(std::move(index));
    out.MutableIndexPath() = std::move(path);
}

void Interpreter::ReadIndex(const Value& container, const Value& index, Value& out) {
    ReadElement(container, index, out);
    // The container is const here, so its path is copied, not moved as EvalIndex does.
    IndexPath path = container.indexPath();
    path.push_back(index);
    out.MutableIndexPath() = std::move(path);
}

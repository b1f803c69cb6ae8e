// Assignment: to variables, and through chains of indexes and members.

#include "interpreter/host_hooks.h"
#include "interpreter/interpreter.h"
#include "interpreter/text_append.h"
#include "interpreter/value_operators.h"

namespace {

// A Class value is handled exactly like a Dict in this file: both are reached through dict().
bool IsDictLike(const Value& value) { return value.type == ValueType::Dict || value.type == ValueType::Class; }

// Negative integers fail before the cast, so the unsigned comparison sees only non-negative
// positions. With size 3: -1 and 3 are false, 0 and 2 are true.
bool HoldsPosition(const Value& key, size_t size) {
    return key.type == ValueType::Int && key.integer() >= 0 && static_cast<uint64_t>(key.integer()) < size;
}

// Only a string of exactly one byte can be written into a position of a string.
bool IsOneByteString(const Value& value) { return value.type == ValueType::String && value.text().size() == 1; }

// A missing attribute and an attribute with empty text both come back as an empty string.
std::string AttributeOrEmpty(const AttributeList& attributes, std::string_view name) {
    const int index = FindAttribute(attributes, name);
    return index < 0 ? std::string() : attributes[static_cast<size_t>(index)].text;
}

// True only for a plain variable read: not a call, the same name, and the same global-or-local
// scope as variable.
bool NamesVariable(const AstNode* node, const AstNode* variable) {
    return node && node->kind == NodeKind::VariableNode && !node->isCall() &&
           node->isGlobal() == variable->isGlobal() && node->name() == variable->name();
}

// The pieces of an append evaluated the general way.
class GeneralPieces final : public AppendedPieces {
public:
    // Positions count from the far end of levels. With count 3, position 0 evaluates the right
    // operand of levels[2], and position 2 that of levels[0].
    GeneralPieces(const AstNode* const* levels, size_t count) : levels_(levels), count_(count) {}
    void Evaluate(Interpreter& interpreter, size_t position, Value& out) const override {
        interpreter.Eval(levels_[count_ - 1 - position]->right(), out);
    }

private:
    // The array is borrowed, not owned. In this file it is always a local levels array that
    // outlives the pieces object.
    const AstNode* const* levels_;
    size_t count_;
};

// Whether read, the left operand of an append to target, reads what target
// names: the same variable, literals, and index and member reads over them,
// so that evaluating it again gives target's value and has no effect.
bool SameRead(const AstNode* read, const AstNode* target) {
    // Two nodes are the same read if they are one node. Otherwise their kinds, token kinds and
    // token texts must all match before the cases below are checked.
    if (read == target) return true;
    if (!read || !target || read->kind != target->kind || read->token.kind != target->token.kind ||
        read->token.text != target->token.text) {
        return false;
    }
    switch (read->kind) {
        case NodeKind::VariableNode:
            if (read->isGlobal() != target->isGlobal() || read->name() != target->name()) return false;
            // A variable whose name and scope match falls through to the member test, which every
            // such read must also pass.
            [[fallthrough]];
        case NodeKind::MemberNode:
            // A call, or a node with arguments, could have an effect or give a new value, so it is
            // not the same read.
            return !read->isCall() && !target->isCall() && read->arguments().empty() && target->arguments().empty();
        case NodeKind::NumberNode:
        case NodeKind::StringNode:
            return true;
        case NodeKind::OperatorNode:
            // Only dot and index operators qualify, compared recursively on both operands. Every
            // other operator gives false.
            return (read->token.kind == TokenKind::Dot || read->token.kind == TokenKind::LeftBracket) &&
                   SameRead(read->left(), target->left()) && SameRead(read->right(), target->right());
        default:
            return false;
    }
}

}  // namespace

size_t Interpreter::VariableAppendLevels(const AstNode* assignment, const AstNode** levels) {
    const AstNode* target = assignment->target();
    // Only a plain, argument-free variable target can be appended to in place. A count of 0 tells
    // the caller to use the general assignment.
    if (!target || target->kind != NodeKind::VariableNode || target->isCall() || !target->arguments().empty()) return 0;
    // AppendLevels fills levels from the assigned value. The predicate accepts a left operand only
    // when it reads the same variable as the target.
    return AppendLevels(assignment->value(), levels, [&](const AstNode* left) { return NamesVariable(left, target); });
}

bool Interpreter::AppendInPlace(const AstNode* node, Value& out) {
    const AstNode* levels[kMostAppendedPieces];
    const size_t count = VariableAppendLevels(node, levels);
    // A false result leaves out and the variable untouched, and the caller falls back to the
    // general assignment.
    if (count == 0 || !AppendToVariable(node->target(), levels, count, GeneralPieces(levels, count))) return false;
    ValueReset(out);
    return true;
}

bool Interpreter::AppendToVariable(const AstNode* target, const AstNode* const* levels, size_t count,
                                   const AppendedPieces& pieces) {
    // The finder is passed to AppendPieces as well as used here. The slot can then be looked up
    // again instead of relying on the pointer taken now.
    const auto find = [&]() -> Value* {
        if (target->isGlobal()) return FindGlobalSlot(target->name(), false);
        // Only a variable that holds text is written through this.
        return frames.empty() ? nullptr : const_cast<Value*>(&LocalValue(target));
    };
    const Value* slot = find();
    // Only a String slot with a Text payload, and only when MayAppend() allows, is appended to.
    // Otherwise false returns before any piece is evaluated.
    if (!slot || slot->type != ValueType::String || slot->payload() != Value::Payload::Text || !MayAppend()) {
        return false;
    }
    AppendPieces(*this, *slot, levels, count, pieces, find,
                 [&](Value&& value) { StoreVariable(target, std::move(value)); });
    return true;
}

size_t Interpreter::PlaceAppendLevels(const AstNode* assignment, const AstNode** levels) {
    const AstNode* target = assignment->target();
    return AppendLevels(assignment->value(), levels, [&](const AstNode* left) { return SameRead(left, target); });
}

bool Interpreter::AppendThroughRoot(const AstNode* node, const std::string& name, bool globalRoot, Value& target) {
    const AstNode* levels[kMostAppendedPieces];
    const size_t count = PlaceAppendLevels(node, levels);
    // The in-place append needs the index path left by reading the target, a Text-payload string,
    // no logged error and MayAppend(). Otherwise false leaves target untouched for the general
    // path.
    if (count == 0 || !errorLog.empty() || target.indexPath().empty() || target.type != ValueType::String ||
        target.payload() != Value::Payload::Text || !MayAppend()) {
        return false;
    }
    // The target's path alone, as the assignment stores through it.
    Value place;
    // The path is moved out of target, so the value handed to AppendPieces carries no path of its
    // own.
    place.MutableIndexPath() = target.TakeIndexPath();
    AppendPieces(
        *this, std::move(target), levels, count, GeneralPieces(levels, count),
        [&] { return FindThroughRoot(name, globalRoot, place.indexPath()); },
        [&](Value&& value) { AssignThroughRoot(name, globalRoot, place.indexPath()[0], &place, value, node->token); });
    return true;
}

// The walk reads and never creates. Dict-like steps look a key up, and an Undefined key fails.
// Array steps need an in-range Int. Any missing step or other type gives null. Example: root {"a":
// [x, y]} with path ["a", 1] gives y's slot.
Value* Interpreter::FindThroughRoot(const std::string& name, bool globalRoot, const IndexPath& path) {
    Value* place = nullptr;
    if (globalRoot) {
        place = FindGlobalSlot(name, false);
    } else if (!frames.empty()) {
        // "__G__" is looked up in the front frame whatever frame is current; every other local
        // name is looked up in the current frame.
        CallFrame& frame = std::string_view(name) == "__G__" ? frames.front() : CurrentFrameRef();
        place = frame.variables.Find(name);
    }
    for (const Value& key : path) {
        if (!place) return nullptr;
        if (IsDictLike(*place)) {
            if (!place->dict() || key.type == ValueType::Undefined) return nullptr;
            const auto found = place->dict()->pairs.find(key);
            place = found == place->dict()->pairs.end() ? nullptr : &found->second;
        } else if (place->type == ValueType::Array && place->array() &&
                   HoldsPosition(key, place->array()->elements.size())) {
            place = &place->array()->elements[static_cast<size_t>(key.integer())];
        } else {
            return nullptr;
        }
    }
    return place;
}

// With no frames, a local target has no slot, and the value is dropped without a report.
void Interpreter::StoreVariable(const AstNode* target, Value value) {
    if (target->isGlobal()) {
        SetGlobalValue(target->name(), std::move(value));
    } else if (!frames.empty()) {
        LocalSlot(target) = std::move(value);
    }
}

void Interpreter::EvalAssignedValue(const AstNode* value, Value& out) {
    int64_t integer;
    // A value that IntegerResult reduces to an integer skips general evaluation entirely.
    if (IntegerResult(value, integer)) {
        out.SetInteger(integer);
        return;
    }
    EvalValue(value, out);
    // The index path is cleared, so the stored result does not carry the place it was read from.
    out.ClearIndexPath();
}

void Interpreter::EvalAssignment(const AstNode* node, Value& out) {
    const AssignNode& assignment = node->As<AssignNode>();
    const AstNode* target = assignment.target;
    if (target && target->kind == NodeKind::VariableNode) {
        const VariableNode& variable = target->As<VariableNode>();
        // A variable node with arguments is a call. It cannot be assigned, and the error leaves
        // out as Eval reset it.
        if (!variable.arguments.empty()) {
            ReportError("function " + variable.name + " cannot be assigned\r\n", node->token);
            return;
        }
        // An integer sum or literal goes straight into the variable.
        const AstNode* value = assignment.value;
        int64_t integer;
        if (IntegerResult(value, integer)) {
            Value* slot = variable.isGlobal ? FindGlobalSlot(variable.name, true)
                          : frames.empty()  ? nullptr
                                            : &LocalSlot(target);
            // With no slot, as for a local when no frame exists, the integer is dropped and
            // nothing is reported.
            if (slot) {
                // The slot is reset before the integer is set.
                ValueReset(*slot);
                slot->SetInteger(integer);
            }
            ValueReset(out);
            return;
        }
        // The order is: integer shortcut, then in-place append, then the general evaluation below.
        if (AppendInPlace(node, out)) return;
        EvalValue(value, out);
        out.ClearIndexPath();
        // The value is moved into the variable and out is then reset, so an assignment yields no
        // value.
        StoreVariable(target, std::move(out));
        ValueReset(out);
        return;
    }

    Value targetValue;
    // Any other target is evaluated as a read. Its index path gives the keys to store through. Its
    // "name" and "global" attributes, merged along the read, give the root variable.
    Eval(target, targetValue);
    const std::string rootName = AttributeOrEmpty(targetValue.attributes(), "name");
    // The root counts as global only when the attribute is exactly "1".
    const bool globalRoot = AttributeOrEmpty(targetValue.attributes(), "global") == "1";
    if (AppendThroughRoot(node, rootName, globalRoot, targetValue)) {
        ValueReset(out);
        return;
    }
    EvalValue(node->value(), out);
    out.ClearIndexPath();
    // A target whose read left no index path has no place to store into, so an error is reported.
    if (targetValue.indexPath().empty()) {
        ReportError("error assign \r\n", node->token);
    } else {
        // The path's first key selects within the root, and AssignThroughRoot handles any deeper
        // keys.
        AssignThroughRoot(rootName, globalRoot, targetValue.indexPath()[0], &targetValue, out, node->token);
    }
    ValueReset(out);
}

void Interpreter::AssignThroughRoot(const std::string& name, bool globalRoot, const Value& key, const Value* target,
                                    Value& value, const NodeToken& token, int32_t nameId) {
    // oneLevel holds when there is no target or its path has a single key; the value then goes
    // straight into the root.
    const bool oneLevel = !target || target->indexPath().size() == 1;
    // undefined is the starting place handed to AssignThroughPath when the root has no element at
    // the key. Writes below it change no variable.
    Value undefined;

    if (globalRoot) {
        Value* root = FindGlobalSlot(name, false);
        // For a global dict root, the deeper case uses try_emplace, so an entry for the first key
        // is created before the walk. The local branch below only finds it.
        if (root && IsDictLike(*root)) {
            if (!root->dict()) {
                ReportError("global dict error for " + name + "\r\n", token);
            } else if (oneLevel) {
                // An Undefined key is ignored in the one-level case, with no report.
                if (key.type != ValueType::Undefined)
                    root->dict()->pairs.try_emplace(key).first->second = std::move(value);
            } else {
                AssignThroughPath(name, *target, root->dict()->pairs.try_emplace(key).first->second, value, token);
            }
            return;
        }
        // Each failed check reports its own error, but the code goes on. A non-Int key or a
        // non-array root leaves element null, so nothing is written.
        if (key.type != ValueType::Int) ReportError("array index error for " + name + "\r\n", token);
        const bool isArray = root && root->type == ValueType::Array && root->array();
        if (!isArray) ReportError("global array error for " + name + "\r\n", token);
        // An out-of-range position also leaves element null. A one-level write is dropped, and a
        // deeper one starts from undefined.
        Value* element = isArray && HoldsPosition(key, root->array()->elements.size())
                             ? &root->array()->elements[static_cast<size_t>(key.integer())]
                             : nullptr;
        if (oneLevel) {
            if (element) *element = std::move(value);
        } else {
            AssignThroughPath(name, *target, element ? *element : undefined, value, token);
        }
        return;
    }

    if (frames.empty()) return;
    // "__G__" names the globals DICT of _getargv("__G__"), which lives in the
    // program frame whatever frame is current.
    CallFrame& frame = std::string_view(name) == "__G__" ? frames.front() : CurrentFrameRef();
    // A non-negative nameId selects the root by id; otherwise it is found by name.
    Value* root = nameId >= 0 ? frame.variables.Find(nameId) : frame.variables.Find(name);
    if (root && IsDictLike(*root)) {
        // A dict-like root with no storage returns silently here, where the global branch reports
        // an error.
        if (!root->dict()) return;
        if (oneLevel) {
            if (key.type != ValueType::Undefined) root->dict()->pairs.try_emplace(key).first->second = std::move(value);
            return;
        }
        // A missing first key makes the walk start from undefined, so AssignThroughPath reports
        // "index error for" the name. No entry is created.
        auto found = root->dict()->pairs.find(key);
        AssignThroughPath(name, *target, found == root->dict()->pairs.end() ? undefined : found->second, value, token);
        return;
    }
    if (key.type != ValueType::Int) ReportError("array index error for " + name + "\r\n", token);
    // A non-Int key is reported above and, with hasPosition false, writes nothing.
    const bool hasPosition = key.type == ValueType::Int && root;
    if (oneLevel) {
        if (!hasPosition) return;
        // An array element in range is replaced. A string byte is replaced only by a one-byte
        // string: s = "abc" with s[1] = "x" gives "axc". Any other case writes nothing.
        if (root->type == ValueType::Array && root->array() && HoldsPosition(key, root->array()->elements.size())) {
            root->array()->elements[static_cast<size_t>(key.integer())] = std::move(value);
        } else if (root->type == ValueType::String && HoldsPosition(key, root->text().size()) &&
                   IsOneByteString(value)) {
            root->MutableText()[static_cast<size_t>(key.integer())] = value.text()[0];
        }
        return;
    }
    // The deeper walk starts from the element itself; a byte of a string is
    // a copy, so writing below it changes nothing.
    Value* start = &undefined;
    if (hasPosition) {
        if (root->type == ValueType::Array && root->array() && HoldsPosition(key, root->array()->elements.size())) {
            start = &root->array()->elements[static_cast<size_t>(key.integer())];
        } else if (root->type == ValueType::String && HoldsPosition(key, root->text().size())) {
            undefined.type = ValueType::String;
            undefined.MutableText().assign(1, root->text()[static_cast<size_t>(key.integer())]);
        }
    }
    AssignThroughPath(name, *target, *start, value, token);
}

// path[0] was used by the caller to pick start. Keys 1 to n-2 are only looked up, and a missing
// one is reported and ends the walk. The last key is written. Example: path [0, "k", 2] reaches
// start["k"] and writes its element 2.
void Interpreter::AssignThroughPath(const std::string& name, const Value& target, Value& start, const Value& value,
                                    const NodeToken& token) {
    const IndexPath& path = target.indexPath();
    // Paths of one key are handled by the caller's oneLevel case.
    if (path.size() < 2) return;
    Value* place = &start;
    for (size_t level = 1; level + 1 < path.size(); ++level) {
        const Value& index = path[level];
        if (IsDictLike(*place)) {
            // The default iterator is never compared: when dict() is null, the null test
            // short-circuits first.
            auto found = place->dict() ? place->dict()->pairs.find(index) : ValueMap::iterator();
            if (!place->dict() || found == place->dict()->pairs.end()) {
                ReportError("dict index error for " + name + "\r\n", token);
                return;
            }
            place = &found->second;
        } else if (place->type == ValueType::Array) {
            if (!place->array() || !HoldsPosition(index, place->array()->elements.size())) {
                ReportError("array index error for " + name + "\r\n", token);
                return;
            }
            place = &place->array()->elements[static_cast<size_t>(index.integer())];
        } else {
            ReportError("index error for " + name + "\r\n", token);
            return;
        }
    }
    const Value& key = path[path.size() - 1];
    // Only the last key may create: a dict-like place gains or overwrites the entry. An array
    // needs an in-range position, and a string needs a one-byte value.
    if (IsDictLike(*place)) {
        if (key.type != ValueType::Undefined && place->dict())
            place->dict()->pairs.try_emplace(key).first->second = value;
    } else if (place->type == ValueType::Array) {
        if (place->array() && HoldsPosition(key, place->array()->elements.size())) {
            place->array()->elements[static_cast<size_t>(key.integer())] = value;
        }
    } else if (place->type == ValueType::String) {
        if (HoldsPosition(key, place->text().size()) && IsOneByteString(value)) {
            place->MutableText()[static_cast<size_t>(key.integer())] = value.text()[0];
        }
    } else {
        ReportError("index error for " + name + "\r\n", token);
    }
}

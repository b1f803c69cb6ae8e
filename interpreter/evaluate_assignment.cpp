// Assignment: to variables, and through chains of indexes and members.

#include "interpreter/host_hooks.h"
#include "interpreter/interpreter.h"
#include "interpreter/value_operators.h"

namespace {

bool IsDictLike(const Value& value) { return value.type == ValueType::Dict || value.type == ValueType::Class; }

bool HoldsPosition(const Value& key, size_t size) {
  return key.type == ValueType::Int && key.integer() >= 0 && static_cast<uint64_t>(key.integer()) < size;
}

bool IsOneByteString(const Value& value) { return value.type == ValueType::String && value.text().size() == 1; }

std::string AttributeOrEmpty(const AttributeList& attributes, std::string_view name) {
  const int index = FindAttribute(attributes, name);
  return index < 0 ? std::string() : attributes[static_cast<size_t>(index)].text;
}

bool IsPlus(const AstNode* node) {
  return node && node->kind == NodeKind::OperatorNode && node->token.kind == TokenKind::Plus;
}

bool NamesVariable(const AstNode* node, const AstNode* variable) {
  return node && node->kind == NodeKind::VariableNode && !node->isCall() && node->isGlobal() == variable->isGlobal() &&
         node->name() == variable->name();
}

// True when node (an operand without effects: a leaf or one operator over
// leaves) reads variable.
bool Reads(const AstNode* node, const AstNode* variable) {
  if (!node) return false;
  if (node->kind != NodeKind::OperatorNode) return node->kind == NodeKind::VariableNode && node->name() == variable->name();
  return Reads(node->left(), variable) || Reads(node->right(), variable);
}

}  // namespace

bool Interpreter::AppendInPlace(const AstNode* node, Value& out) {
  // name = name + a + b ...: the Plus operators down the left side, the
  // outermost first.
  constexpr size_t kMaxPieces = 8;
  const AstNode* target = node->target();
  // Only text grows in place: anything else is the general way's at once.
  if (!IsPlus(node->value()) ||
      (!target->isGlobal() && !frames.empty() && LocalValue(target).type != ValueType::String)) {
    return false;
  }
  const AstNode* levels[kMaxPieces];
  size_t count = 0;
  const AstNode* left = node->value();
  while (IsPlus(left) && count < kMaxPieces) {
    levels[count++] = left;
    left = left->left();
  }
  // The general way goes count steps deeper: near the stack's end it stays
  // the general way's to report.
  if (count == 0 || !NamesVariable(left, target) || StopFlag.load(std::memory_order_relaxed) ||
      StackNearlyExhausted(8192)) {
    return false;
  }
  for (size_t level = 0; level < count; ++level) {
    const AstNode* piece = levels[level]->right();
    if (!EvaluatesWithoutEffects(piece) || Reads(piece, target)) return false;
  }
  Value* slot = target->isGlobal() ? FindGlobalSlot(target->name(), false)
                                 : (frames.empty() ? nullptr : const_cast<Value*>(&LocalValue(target)));
  if (!slot || slot->type != ValueType::String) return false;

  // The pieces, innermost first, as the operators would read them. They
  // cannot change the variable; while each is text or a number the sum is
  // the variable's text with theirs appended.
  Value scratch[kMaxPieces];
  const Value* pieces[kMaxPieces];
  size_t read = 0;
  bool appendable = true;
  while (appendable && read < count) {
    const Value& piece = EvalForReading(levels[count - 1 - read]->right(), scratch[read]);
    pieces[read++] = &piece;
    appendable = errorLog.empty() && &piece != slot &&
                 (piece.type == ValueType::String || piece.type == ValueType::Int || piece.type == ValueType::Float);
  }
  if (appendable) {
    for (size_t position = 0; position < count; ++position) {
      const Value& piece = *pieces[position];
      if (piece.type == ValueType::String) {
        slot->MutableText() += piece.text();
      } else if (piece.type == ValueType::Int) {
        slot->MutableText() += IntegerText(piece.integer());
      } else {
        slot->MutableText() += FloatText(piece.real());
      }
    }
    // What a sum carries: no attributes, no index path.
    slot->ClearAttributes();
    slot->ClearIndexPath();
    ValueReset(out);
    return true;
  }

  // Otherwise the operators' own way, from the pieces read so far; the sum
  // is never an INT here, as it starts from text.
  Value sum = *slot;
  for (size_t position = 0; position < count; ++position) {
    const AstNode* level = levels[count - 1 - position];
    Value pieceScratch;
    const Value& piece = position < read ? *pieces[position] : EvalForReading(level->right(), pieceScratch);
    sum = ValueAdd(sum, piece);
    if (sum.signal == FlowSignal::OperandError) ReportError("unsupported operand type", level->token);
  }
  sum.ClearIndexPath();
  if (target->isGlobal()) {
    SetGlobalValue(target->name(), std::move(sum));
  } else {
    LocalSlot(target) = std::move(sum);
  }
  ValueReset(out);
  return true;
}

void Interpreter::EvalAssignedValue(const AstNode* value, Value& out) {
  int64_t integer;
  if (IntegerResult(value, integer)) {
    out.SetInteger(integer);
    return;
  }
  EvalValue(value, out);
  out.ClearIndexPath();
}

void Interpreter::EvalAssignment(const AstNode* node, Value& out) {
  const AssignNode& assignment = node->As<AssignNode>();
  const AstNode* target = assignment.target;
  if (target && target->kind == NodeKind::VariableNode) {
    const VariableNode& variable = target->As<VariableNode>();
    if (!variable.arguments.empty()) {
      ReportError("function " + variable.name + " cannot be assigned\r\n", node->token);
      return;
    }
    // An integer sum or literal goes straight into the variable.
    const AstNode* value = assignment.value;
    int64_t integer;
    if (IntegerResult(value, integer)) {
      Value* slot = variable.isGlobal ? FindGlobalSlot(variable.name, true) : frames.empty() ? nullptr : &LocalSlot(target);
      if (slot) {
        ValueReset(*slot);
        slot->SetInteger(integer);
      }
      ValueReset(out);
      return;
    }
    if (!variable.isCall && !GeneralEvaluationOnly && AppendInPlace(node, out)) return;
    EvalValue(value, out);
    out.ClearIndexPath();
    if (variable.isGlobal) {
      SetGlobalValue(variable.name, std::move(out));
    } else if (!frames.empty()) {
      LocalSlot(target) = std::move(out);
    }
    ValueReset(out);
    return;
  }

  Value targetValue;
  Eval(target, targetValue);
  const std::string rootName = AttributeOrEmpty(targetValue.attributes(), "name");
  const bool globalRoot = AttributeOrEmpty(targetValue.attributes(), "global") == "1";
  EvalValue(node->value(), out);
  out.ClearIndexPath();
  if (targetValue.indexPath().empty()) {
    ReportError("error assign \r\n", node->token);
  } else {
    AssignThroughRoot(rootName, globalRoot, targetValue.indexPath()[0], &targetValue, out, node->token);
  }
  ValueReset(out);
}

void Interpreter::AssignThroughRoot(const std::string& name, bool globalRoot, const Value& key, const Value* target,
                                    Value& value, const NodeToken& token, int32_t nameId) {
  const bool oneLevel = !target || target->indexPath().size() == 1;
  Value undefined;

  if (globalRoot) {
    Value* root = FindGlobalSlot(name, false);
    if (root && IsDictLike(*root)) {
      if (!root->dict()) {
        ReportError("global dict error for " + name + "\r\n", token);
      } else if (oneLevel) {
        if (key.type != ValueType::Undefined) root->dict()->pairs.try_emplace(key).first->second = std::move(value);
      } else {
        AssignThroughPath(name, *target, root->dict()->pairs.try_emplace(key).first->second, value, token);
      }
      return;
    }
    if (key.type != ValueType::Int) ReportError("array index error for " + name + "\r\n", token);
    const bool isArray = root && root->type == ValueType::Array && root->array();
    if (!isArray) ReportError("global array error for " + name + "\r\n", token);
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
  Value* root = nameId >= 0 ? frame.variables.Find(nameId) : frame.variables.Find(name);
  if (root && IsDictLike(*root)) {
    if (!root->dict()) return;
    if (oneLevel) {
      if (key.type != ValueType::Undefined) root->dict()->pairs.try_emplace(key).first->second = std::move(value);
      return;
    }
    auto found = root->dict()->pairs.find(key);
    AssignThroughPath(name, *target, found == root->dict()->pairs.end() ? undefined : found->second, value, token);
    return;
  }
  if (key.type != ValueType::Int) ReportError("array index error for " + name + "\r\n", token);
  const bool hasPosition = key.type == ValueType::Int && root;
  if (oneLevel) {
    if (!hasPosition) return;
    if (root->type == ValueType::Array && root->array() && HoldsPosition(key, root->array()->elements.size())) {
      root->array()->elements[static_cast<size_t>(key.integer())] = std::move(value);
    } else if (root->type == ValueType::String && HoldsPosition(key, root->text().size()) && IsOneByteString(value)) {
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

void Interpreter::AssignThroughPath(const std::string& name, const Value& target, Value& start, const Value& value,
                                    const NodeToken& token) {
  const IndexPath& path = target.indexPath();
  if (path.size() < 2) return;
  Value* place = &start;
  for (size_t level = 1; level + 1 < path.size(); ++level) {
    const Value& index = path[level];
    if (IsDictLike(*place)) {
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
  if (IsDictLike(*place)) {
    if (key.type != ValueType::Undefined && place->dict()) place->dict()->pairs.try_emplace(key).first->second = value;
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

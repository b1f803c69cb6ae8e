#include "interpreter/call_frames.h"

#include "interpreter/make_value.h"
#include "interpreter/name_ids.h"

namespace {

const CallFrame& EmptyFrame() {
  static const CallFrame* empty = new CallFrame;
  return *empty;
}

DictStorage* UsableGlobals(const CallFrame& frame) {
  const Value* globals = frame.variables.Find("__G__");
  if (!globals || globals->type != ValueType::Dict) return nullptr;
  return globals->dict();
}

}  // namespace

// ---- Frame variables ------------------------------------------------------

Value* FrameVariables::Find(std::string_view name) {
  return const_cast<Value*>(static_cast<const FrameVariables*>(this)->Find(name));
}

const Value* FrameVariables::Find(std::string_view name) const {
  if (index_) {
    auto found = index_->find(name);
    return found == index_->end() ? nullptr : &entries_[found->second].second;
  }
  for (const Entry& entry : entries_) {
    if (entry.first.size() == name.size() && entry.first == name) return &entry.second;
  }
  return nullptr;
}

Value& FrameVariables::FindOrInsert(std::string_view name) {
  if (Value* found = Find(name)) return *found;
  const InternedName interned = InternName(name);
  return Insert(interned.id, interned.text);
}

Value& FrameVariables::FindOrInsert(int32_t id, std::string_view name) {
  if (Value* found = Find(id)) return *found;
  return Insert(id, name);
}

Value& FrameVariables::FindOrInsert(int32_t id, std::string_view name, std::atomic<int32_t>& hint) {
  if (Value* found = Find(id, hint)) return *found;
  hint.store(static_cast<int32_t>(entries_.size()), std::memory_order_relaxed);
  return Insert(id, name);
}

Value& FrameVariables::Insert(int32_t id, std::string_view name) {
  entries_.emplace_back(name, Value());
  ids_.push_back(id);
  if (index_) {
    index_->emplace(entries_.back().first, entries_.size() - 1);
  } else if (entries_.size() >= kIndexFrom) {
    BuildIndex();
  }
  return entries_.back().second;
}

FrameVariables& FrameVariables::operator=(const FrameVariables& other) {
  if (this != &other) {
    entries_ = other.entries_;
    ids_ = other.ids_;
    index_.reset();
    BuildIndex();
    layout_ = other.layout_;
    layoutSize_ = other.layoutSize_;
  }
  return *this;
}

void FrameVariables::BuildIndex() {
  if (entries_.size() < kIndexFrom) return;
  index_ = std::make_unique<Index>();
  for (size_t position = 0; position < entries_.size(); ++position) index_->emplace(entries_[position].first, position);
}

void FrameVariables::Lay(uint64_t layout, const std::vector<int32_t>& ids, const std::vector<std::string_view>& names) {
  // Calls of different functions take turns in the same frame: the
  // entries it has are renamed in place instead of being made again.
  const size_t count = names.size();
  if (entries_.size() > count) entries_.resize(count);
  for (size_t position = 0; position < entries_.size(); ++position) {
    entries_[position].first = names[position];
    ValueReset(entries_[position].second);
  }
  for (size_t position = entries_.size(); position < count; ++position) entries_.emplace_back(names[position], Value());
  ids_.resize(count);
  for (size_t position = 0; position < count; ++position) ids_[position] = ids[position];
  index_.reset();
  BuildIndex();
  layout_ = layout;
  layoutSize_ = names.size();
}

void FrameStack::Relay(FrameVariables& variables, uint64_t layout, const std::vector<int32_t>& ids,
                       const std::vector<std::string_view>& names) {
  for (FrameVariables& spare : spares_) {
    if (spare.Holds(layout)) {
      variables.swap(spare);
      return;
    }
  }
  if (variables.HoldsALayout()) {
    variables.swap(spares_[nextSpare_]);
    nextSpare_ = (nextSpare_ + 1) % kSpares;
  }
  variables.Prepare(layout, ids, names);
}

void FrameVariables::clear() {
  entries_.clear();
  ids_.clear();
  index_.reset();
  layout_ = 0;
  layoutSize_ = 0;
}

// ---- Frames and globals ---------------------------------------------------

CallFrame& FrameStack::Push(std::string_view name, const char* kind, int32_t level) {
  CallFrame& frame = Take(name, kind, level);
  frame.variables.clear();
  return frame;
}

void FrameStack::Push(CallFrame frame) {
  CallFrame& top = Push(frame.name, frame.kind, frame.level);
  top.variables = std::move(frame.variables);
}

CallFrame MakeCallFrame(std::string_view name, const char* kind, int32_t level) {
  CallFrame frame;
  frame.name = name;
  frame.kind = kind;
  frame.level = level;
  return frame;
}

void SetFrameVariable(CallFrame& frame, std::string_view name, Value value) {
  frame.variables.FindOrInsert(name) = std::move(value);
}

const Value& FindFrameVariable(const CallFrame& frame, std::string_view name) {
  const Value* found = frame.variables.Find(name);
  return found ? *found : UndefinedValue;
}

const CallFrame& CurrentFrame(const FrameStack& frames) {
  return frames.empty() ? EmptyFrame() : frames.back();
}

const CallFrame& ProgramFrame(const FrameStack& frames) {
  return frames.empty() ? EmptyFrame() : frames.front();
}

void SetupGlobals(CallFrame& frame, const Value& initialGlobals, const std::vector<Value>& programArguments,
                  const std::string& argumentAlias) {
  if (initialGlobals.type == ValueType::Dict) {
    SetFrameVariable(frame, "__G__", initialGlobals);
  } else {
    SetFrameVariable(frame, "__G__", MakeDictValue());
  }
  Value arguments = MakeArrayValue();
  arguments.array()->elements = programArguments;
  if (!argumentAlias.empty() && argumentAlias != "__ARGV__") SetGlobal(frame, argumentAlias, arguments);
  SetGlobal(frame, "__ARGV__", std::move(arguments));
}

const Value& FindGlobal(const CallFrame& frame, std::string_view name) {
  DictStorage* globals = UsableGlobals(frame);
  if (!globals) return UndefinedValue;
  auto found = globals->pairs.find(std::string_view(name));
  return found == globals->pairs.end() ? UndefinedValue : found->second;
}

void SetGlobal(CallFrame& frame, std::string_view name, Value value) {
  DictStorage* globals = UsableGlobals(frame);
  if (globals) globals->pairs.try_emplace(Value(name)).first->second = std::move(value);
}


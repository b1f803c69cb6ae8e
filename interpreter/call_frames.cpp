/*
 * Implements frame variables, the frame stack and access to globals. FrameVariables keeps names
 * with values and their ids in parallel vectors, searched in order by id or text, and adds a hash
 * index by text once a frame reaches 16 entries. FrameStack keeps frames per depth: Push or Next
 * lays out the frame at depth_+1, and Enter makes it innermost. Switch and Search choose among up
 * to four frames per depth by layout. Globals are a DICT stored as the frame variable "__G__",
 * which FindGlobal, SetGlobal and SetupGlobals all go through.
 */
#include "interpreter/call_frames.h"

#include "interpreter/make_value.h"
#include "interpreter/name_ids.h"

namespace {

const CallFrame& EmptyFrame() {
    // Allocated once and never deleted, so the returned reference stays valid for the whole
    // process.
    static const CallFrame* empty = new CallFrame;
    return *empty;
}

DictStorage* UsableGlobals(const CallFrame& frame) {
    const Value* globals = frame.variables.Find("__G__");
    // A missing "__G__" or one that is not a DICT gives null; callers then read UNDEFINED and
    // write nothing.
    if (!globals || globals->type != ValueType::Dict) return nullptr;
    return globals->dict();
}

}  // namespace

// ---- Frame variables ------------------------------------------------------

Value* FrameVariables::Find(std::string_view name) {
    // The non-const lookup reuses the const one; removing const is sound here because the object
    // itself is non-const.
    return const_cast<Value*>(static_cast<const FrameVariables*>(this)->Find(name));
}

const Value* FrameVariables::Find(std::string_view name) const {
    if (index_) {
        auto found = index_->find(name);
        // Index values are positions into entries_, so a hit maps straight to its entry.
        return found == index_->end() ? nullptr : &entries_[found->second].second;
    }
    for (const Entry& entry : entries_) {
        if (entry.first.size() == name.size() && entry.first == name) return &entry.second;
    }
    return nullptr;
}

Value& FrameVariables::FindOrInsert(std::string_view name) {
    if (Value* found = Find(name)) return *found;
    // Names are stored as views, not copies, so the caller's text is interned first to get text
    // that outlives it.
    const InternedName interned = InternName(name);
    return Insert(interned.id, interned.text);
}

Value& FrameVariables::FindOrInsert(int32_t id, std::string_view name) {
    if (Value* found = Find(id)) return *found;
    return Insert(id, name);
}

Value& FrameVariables::FindOrInsert(int32_t id, std::string_view name, std::atomic<int32_t>& hint) {
    if (Value* found = Find(id, hint)) return *found;
    // The hint becomes the position the appended entry will take: with 3 entries it is set to 3
    // before Insert appends at index 3.
    hint.store(static_cast<int32_t>(entries_.size()), std::memory_order_relaxed);
    return Insert(id, name);
}

Value& FrameVariables::Insert(int32_t id, std::string_view name) {
    entries_.emplace_back(name, Value());
    ids_.push_back(id);
    if (index_) {
        // Once an index exists, each insert extends it; otherwise adding the 16th entry (size 16
        // reaches kIndexFrom) indexes positions 0 to 15 at once.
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
        // The index holds views into this object's own entries, so it is rebuilt rather than
        // copied, and only when there are at least 16 entries.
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
    for (size_t position = 0; position < entries_.size(); ++position)
        index_->emplace(entries_[position].first, position);
}

void FrameVariables::Lay(uint64_t layout, const std::vector<int32_t>& ids, const std::vector<std::string_view>& names) {
    // Calls of different functions take turns in the same frame: the
    // entries it has are renamed in place instead of being made again.
    const size_t count = names.size();
    // Existing entries are renamed and reset, and only the shortfall is appended: 5 entries with 3
    // names shrinks to 3, while 2 entries with 4 names renames 2 and appends 2.
    if (entries_.size() > count) entries_.resize(count);
    for (size_t position = 0; position < entries_.size(); ++position) {
        entries_[position].first = names[position];
        ValueReset(entries_[position].second);
    }
    for (size_t position = entries_.size(); position < count; ++position)
        entries_.emplace_back(names[position], Value());
    ids_.resize(count);
    for (size_t position = 0; position < count; ++position) ids_[position] = ids[position];
    // The renamed entries make old index keys stale, so the index is rebuilt from the new names.
    index_.reset();
    BuildIndex();
    layout_ = layout;
    layoutSize_ = names.size();
}

void FrameVariables::clear() {
    entries_.clear();
    ids_.clear();
    index_.reset();
    layout_ = 0;
    layoutSize_ = 0;
}

// ---- Frames and globals ---------------------------------------------------

FrameStack::FrameStack(const FrameStack& other) {
    // live_[0] is the null slot, so depth d's frame is live_[d+1]; each copied depth gets a fresh
    // frame holding a copy of the other stack's live frame.
    for (size_t depth = 0; depth < other.depth_; ++depth) {
        AddDepth();
        *live_.back() = *other.live_[depth + 1];
    }
    depth_ = other.depth_;
    top_ = live_[depth_];
}

CallFrame& FrameStack::Push(std::string_view name, const char* kind, int32_t level) {
    // live_ has one slot per depth plus the null slot; when depth_+1 equals its size, no frame
    // exists yet at the next depth.
    if (depth_ + 1 == live_.size()) AddDepth();
    CallFrame& frame = *live_[depth_ + 1];
    // clear also zeroes the layout, so this frame holds no layout until it is laid out again.
    frame.variables.clear();
    frame.name = name;
    frame.kind = kind;
    frame.level = level;
    Enter();
    return frame;
}

void FrameStack::AddDepth() {
    // A new depth starts with only frames[0]; Search fills slots from next, which starts at 1.
    Depth& depth = depths_.emplace_back();
    depth.frames[0] = std::make_unique<CallFrame>();
    live_.push_back(depth.frames[0].get());
}

void FrameStack::DropDepth() {
    depths_.pop_back();
    live_.pop_back();
}

CallFrame& FrameStack::Switch(uint64_t layout, const std::vector<int32_t>& ids,
                              const std::vector<std::string_view>& names) {
    // depths_ has no null slot, so depths_[depth_] belongs to the frame at live_[depth_+1].
    Depth& depth = depths_[depth_];
    CallFrame* before = depth.before;
    if (!before || !before->variables.Holds(layout)) return Search(layout, ids, names);
    // Swapping live and before lets two functions that alternate at this depth trade frames on
    // each call.
    depth.before = live_[depth_ + 1];
    live_[depth_ + 1] = before;
    return *before;
}

CallFrame& FrameStack::Search(uint64_t layout, const std::vector<int32_t>& ids,
                              const std::vector<std::string_view>& names) {
    Depth& depth = depths_[depth_];
    CallFrame* found = nullptr;
    for (const std::unique_ptr<CallFrame>& frame : depth.frames) {
        if (frame && frame->variables.Holds(layout)) {
            found = frame.get();
            break;
        }
    }
    if (!found) {
        // With no frame holding the layout, slots are taken round-robin: next 3 uses slot 3 and
        // wraps next to 0.
        std::unique_ptr<CallFrame>& taken = depth.frames[depth.next];
        depth.next = (depth.next + 1) % kTurns;
        if (!taken) taken = std::make_unique<CallFrame>();
        taken->variables.Prepare(layout, ids, names);
        found = taken.get();
    }
    CallFrame*& live = live_[depth_ + 1];
    // before changes only when the live frame does, so Switch keeps the alternating partner.
    if (found != live) depth.before = live;
    live = found;
    return *found;
}

void FrameStack::Push(CallFrame frame) {
    CallFrame& top = Push(frame.name, frame.kind, frame.level);
    // Push clears the frame first; the given variables then replace its empty ones.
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

const CallFrame& CurrentFrame(const FrameStack& frames) { return frames.empty() ? EmptyFrame() : frames.back(); }

const CallFrame& ProgramFrame(const FrameStack& frames) { return frames.empty() ? EmptyFrame() : frames.front(); }

void SetupGlobals(CallFrame& frame, const Value& initialGlobals, const std::vector<Value>& programArguments,
                  const std::string& argumentAlias) {
    if (initialGlobals.type == ValueType::Dict) {
        SetFrameVariable(frame, "__G__", initialGlobals);
    } else {
        SetFrameVariable(frame, "__G__", MakeDictValue());
    }
    Value arguments = MakeArrayValue();
    arguments.array()->elements = programArguments;
    // The alias is set first because arguments is moved into "__ARGV__" afterwards.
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
    // try_emplace adds the key when absent, and the assignment overwrites any existing value.
    if (globals) globals->pairs.try_emplace(Value(name)).first->second = std::move(value);
}

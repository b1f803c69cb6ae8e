#pragma once
// Call frames: the variables of one activation, the frame itself, and the
// stack of frames an evaluation runs in.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "interpreter/value.h"

// The variables of one frame, by name. Frames hold few variables as a rule,
// so they are a flat list searched in order, by the names' ids (NameId) for
// the evaluator, by text for everyone else; a frame that grows large gets a
// hash index by text on top. Names are not copied: each is the text of a
// node of the running program or an interned name. A reference to a
// variable stays valid until the next variable is added to the same frame.
class FrameVariables {
public:
    using Entry = std::pair<std::string_view, Value>;

    FrameVariables() = default;
    FrameVariables(const FrameVariables& other)
        : entries_(other.entries_), ids_(other.ids_), layout_(other.layout_), layoutSize_(other.layoutSize_) {
        BuildIndex();
    }
    FrameVariables(FrameVariables&&) noexcept = default;
    FrameVariables& operator=(const FrameVariables& other);
    FrameVariables& operator=(FrameVariables&&) noexcept = default;

    Value* Find(std::string_view name);
    const Value* Find(std::string_view name) const;
    // By id: id must be NameId(name) of the name looked for. hint is where
    // the caller last found it (any number): tried first, then updated.
    Value* Find(int32_t id, std::atomic<int32_t>& hint) {
        const int32_t at = Position(id, hint);
        return at < 0 ? nullptr : &entries_[static_cast<size_t>(at)].second;
    }
    Value* Find(int32_t id) {
        const int32_t at = Position(id);
        return at < 0 ? nullptr : &entries_[static_cast<size_t>(at)].second;
    }
    // The variable, created UNDEFINED when missing.
    Value& FindOrInsert(std::string_view name);
    // The same with the name's id known: id is NameId(name), and name lives
    // as long as the program (a node's text).
    Value& FindOrInsert(int32_t id, std::string_view name);
    Value& FindOrInsert(int32_t id, std::string_view name, std::atomic<int32_t>& hint);
    // Empties the frame but keeps its memory for the next frame.
    void clear();
    // Makes the frame hold these variables, all UNDEFINED, in this order;
    // names live as long as the process. layout (not 0) names the ids and
    // names: a frame released with exactly that layout's variables has them
    // already.
    void Prepare(uint64_t layout, const std::vector<int32_t>& ids, const std::vector<std::string_view>& names) {
        if (Holds(layout)) return;
        Lay(layout, ids, names);
    }
    // Whether the frame holds just the variables of that layout (not 0).
    bool Holds(uint64_t layout) const { return layout != 0 && layout == layout_ && entries_.size() == layoutSize_; }
    // Releases every variable's value; the names stay for the next Prepare
    // of the same layout when the frame holds just that layout's variables.
    [[gnu::always_inline]] void Release() {
        if (__builtin_expect(layout_ != 0 && entries_.size() == layoutSize_, 1)) {
            for (Entry& entry : entries_) ValueReset(entry.second);
            return;
        }
        clear();
    }
    // The variable at position (below size()).
    Value& At(size_t position) { return entries_[position].second; }

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const Entry* begin() const { return entries_.data(); }
    const Entry* end() const { return entries_.data() + entries_.size(); }

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };
    static constexpr size_t kIndexFrom = 16;

    using Index = std::unordered_map<std::string_view, size_t, NameHash, std::equal_to<>>;

    int32_t Position(int32_t id) const {
        for (size_t position = 0; position < ids_.size(); ++position) {
            if (ids_[position] == id) return static_cast<int32_t>(position);
        }
        return -1;
    }
    int32_t Position(int32_t id, std::atomic<int32_t>& hint) const {
        const int32_t at = hint.load(std::memory_order_relaxed);
        if (at >= 0 && static_cast<size_t>(at) < ids_.size() && ids_[static_cast<size_t>(at)] == id) return at;
        const int32_t found = Position(id);
        if (found >= 0) hint.store(found, std::memory_order_relaxed);
        return found;
    }
    Value& Insert(int32_t id, std::string_view name);
    // Prepare when the frame does not hold the layout's variables already.
    void Lay(uint64_t layout, const std::vector<int32_t>& ids, const std::vector<std::string_view>& names);
    void BuildIndex();

    std::vector<Entry> entries_;
    std::vector<int32_t> ids_;      // NameId of each entry's name
    std::unique_ptr<Index> index_;  // only for large frames
    uint64_t layout_ = 0;           // the layout the entries start with, or 0
    size_t layoutSize_ = 0;         // its number of variables
};

// One activation: the program frame ("main", "program", level 1) or a
// function or class frame (the definition key, "function" or "class", level
// 2). The name points into the program's definitions, which outlive every
// frame of the run. Copying a frame copies its variables as values:
// containers are shared.
struct CallFrame {
    FrameVariables variables;
    std::string_view name;
    const char* kind = "";
    int32_t level = 0;
};

// A call's INT arguments, before the callee's frame exists: each with the
// variable-read attributes it carries (a lasting block) or none.
struct IntegerArguments {
    static constexpr size_t kMost = 8;
    int64_t values[kMost];
    const Value* carried[kMost];
};

// The values of a call's parameters, evaluated before the callee's frame
// exists: up to kInline of them live here, without an allocation.
class ParameterValues {
public:
    ParameterValues() = default;
    ParameterValues(const ParameterValues&) = delete;
    ParameterValues& operator=(const ParameterValues&) = delete;
    ~ParameterValues() {
        for (size_t index = 0; index < std::min(count_, kInline); ++index) Inline(index).~Value();
    }

    // A new UNDEFINED value at the end.
    Value& Add() {
        if (count_ < kInline) return *new (&inline_[count_++ * sizeof(Value)]) Value();
        ++count_;
        return more_.emplace_back();
    }
    Value& operator[](size_t index) { return index < kInline ? Inline(index) : more_[index - kInline]; }
    size_t size() const { return count_; }

private:
    static constexpr size_t kInline = 8;
    Value& Inline(size_t index) { return *std::launder(reinterpret_cast<Value*>(&inline_[index * sizeof(Value)])); }

    alignas(Value) unsigned char inline_[kInline * sizeof(Value)];
    size_t count_ = 0;
    std::vector<Value> more_;
};

// The frames of one evaluation, innermost last. Popped frames stay behind
// for reuse, so a call moves no frame and, once warm, allocates nothing.
// Each depth keeps a frame for each of the last few layouts used there:
// calls of different functions taking turns at one depth switch between
// frames instead of laying out one frame's variables again. A reference to
// a frame stays valid until the next Push. Copying copies the live frames
// only.
class FrameStack {
public:
    FrameStack() = default;
    FrameStack(const FrameStack& other);
    FrameStack(FrameStack&& other) noexcept
        : live_(std::exchange(other.live_, {nullptr})),
          depths_(std::move(other.depths_)),
          depth_(std::exchange(other.depth_, 0)),
          top_(std::exchange(other.top_, nullptr)) {}
    FrameStack& operator=(FrameStack other) noexcept {
        live_.swap(other.live_);
        depths_.swap(other.depths_);
        std::swap(depth_, other.depth_);
        std::swap(top_, other.top_);
        return *this;
    }

    // A new innermost frame without variables.
    CallFrame& Push(std::string_view name, const char* kind, int32_t level);
    // The same with the variables of a layout (see FrameVariables::Prepare).
    CallFrame& Push(std::string_view name, const char* kind, int32_t level, uint64_t layout,
                    const std::vector<int32_t>& ids, const std::vector<std::string_view>& names) {
        CallFrame& frame = Next(name, kind, level, layout, ids, names);
        Enter();
        return frame;
    }
    void Push(CallFrame frame);
    // The frame the next Push makes, laid out as Push lays it out but not yet
    // innermost: a call writes its arguments into it while the caller's frame
    // is still the innermost one. Enter makes it innermost. Nothing may push
    // between the two; Abandon releases the frame's variables instead.
    [[gnu::always_inline]] CallFrame& Next(std::string_view name, const char* kind, int32_t level, uint64_t layout,
                                           const std::vector<int32_t>& ids,
                                           const std::vector<std::string_view>& names) {
        if (__builtin_expect(depth_ + 1 == live_.size(), 0)) AddDepth();
        CallFrame* frame = live_[depth_ + 1];
        if (__builtin_expect(!frame->variables.Holds(layout), 0)) frame = &Switch(layout, ids, names);
        frame->name = name;
        frame->kind = kind;
        frame->level = level;
        return *frame;
    }
    void Enter() { top_ = live_[++depth_]; }
    void Abandon() { live_[depth_ + 1]->variables.Release(); }
    // Ends the innermost frame: its variables are released now.
    [[gnu::always_inline]] void Pop() {
        // A few depths stay behind for the next calls; the rest of a deep
        // recursion's frames go as it unwinds.
        constexpr size_t kSpareDepths = 64;
        CallFrame* popped = top_;
        --depth_;
        popped->variables.Release();
        if (__builtin_expect(live_.size() > depth_ + 1 + kSpareDepths, 0)) DropDepth();
        top_ = live_[depth_];
    }

    size_t size() const { return depth_; }
    bool empty() const { return depth_ == 0; }
    CallFrame& back() { return *top_; }
    const CallFrame& back() const { return *top_; }
    CallFrame& front() { return *live_[1]; }
    const CallFrame& front() const { return *live_[1]; }

private:
    // The frames made at one depth, one for each layout used there last
    // (frames[0] with the depth, the others as layouts come): the one the
    // depth uses now is its live_ entry, the one it used before that is
    // `before`.
    static constexpr size_t kTurns = 4;
    struct Depth {
        std::array<std::unique_ptr<CallFrame>, kTurns> frames;
        CallFrame* before = nullptr;
        size_t next = 1;
    };

    void AddDepth();
    void DropDepth();
    // Makes the live frame of depth_ one that holds the layout's variables:
    // the frame used before (two functions taking turns), else the one kept
    // for the layout, else the next frame in turn laid out for it.
    CallFrame& Switch(uint64_t layout, const std::vector<int32_t>& ids, const std::vector<std::string_view>& names);
    [[gnu::noinline]] CallFrame& Search(uint64_t layout, const std::vector<int32_t>& ids,
                                        const std::vector<std::string_view>& names);

    // The frame each depth uses now, after a null for the depth below the
    // first (so that live_[depth_] is the innermost frame), and the frames
    // each depth keeps.
    std::vector<CallFrame*> live_{nullptr};
    std::vector<Depth> depths_;
    size_t depth_ = 0;
    // The innermost frame, held so that reading it takes one load.
    CallFrame* top_ = nullptr;
};

// Ends the innermost frame when it goes: for a frame made innermost by
// FrameStack::Enter.
class EnteredFrame {
public:
    explicit EnteredFrame(FrameStack& frames) : frames_(frames) {}
    [[gnu::always_inline]] ~EnteredFrame() { frames_.Pop(); }
    EnteredFrame(const EnteredFrame&) = delete;
    EnteredFrame& operator=(const EnteredFrame&) = delete;

private:
    FrameStack& frames_;
};

CallFrame MakeCallFrame(std::string_view name, const char* kind, int32_t level);
// Creates the variable when missing, then assigns value to it.
void SetFrameVariable(CallFrame& frame, std::string_view name, Value value);
// The variable's value, or UndefinedValue.
const Value& FindFrameVariable(const CallFrame& frame, std::string_view name);
// The last and the first frame; an empty frame for an empty list.
class FrameStack;
const CallFrame& CurrentFrame(const FrameStack& frames);
const CallFrame& ProgramFrame(const FrameStack& frames);

// Makes the globals of a fresh program frame: "__G__" becomes the initial
// globals when they are a DICT (shared, not copied), else a new DICT; it then
// holds "__ARGV__", an ARRAY of copies of the program arguments, and the same
// ARRAY under argumentAlias unless that is empty or "__ARGV__".
void SetupGlobals(CallFrame& frame, const Value& initialGlobals, const std::vector<Value>& programArguments,
                  const std::string& argumentAlias);
// The value stored under the STRING key name in the frame's "__G__" DICT,
// or UndefinedValue. Nothing is inserted.
const Value& FindGlobal(const CallFrame& frame, std::string_view name);
// Stores value under the STRING key name in the frame's "__G__" DICT; does
// nothing when the frame has no usable "__G__".
void SetGlobal(CallFrame& frame, std::string_view name, Value value);

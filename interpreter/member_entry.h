#pragma once
// Inline caches of the member forms: where a name's pair was found last in
// an instance's map or in the globals.

#include <cstdint>
#include <string_view>
#include <utility>

#include "interpreter/ast.h"
#include "interpreter/interpreter.h"
#include "interpreter/value.h"

namespace forms {

// Where one name last found its entry in an instance's map or among a
// map's pairs. Among an instance's shown entries: a field's slot while the
// map shows the same shape, and the shape a missing field grew the last
// map to (a method is looked up in the shape each time). Among pairs:
// still that pair while the same map has lost no pair since (its removal
// stamp is the same), as inserting never moves one.
class MemberEntry {
public:
    explicit MemberEntry(const Value& key) : key_(key) {}
    explicit MemberEntry(Value&& key) : key_(std::move(key)) {}
    // The entry, or null when the map shows none.
    const Value* Find(ValueMap& pairs) const {
        if (const Value* cached = Cached(pairs)) return cached;
        return Search(pairs);
    }
    // The entry without a search: null when where it was is not known to
    // hold it.
    [[gnu::always_inline]] const Value* Cached(ValueMap& pairs) const {
        if (__builtin_expect(pairs.Shape() == shape_, 1)) return &pairs.FieldAt(fieldOffset_);
        if (stamp_ == pairs.Removals()) return &position_->second;
        return nullptr;
    }
    // The map's own entry (a field or a pair), or null.
    Value* FindOwn(ValueMap& pairs) const {
        if (__builtin_expect(pairs.Shape() == shape_, 1)) return &pairs.FieldAt(fieldOffset_);
        if (stamp_ == pairs.Removals()) return &position_->second;
        return SearchOwn(pairs);
    }
    // The map's own entry, made UNDEFINED when missing.
    Value& Slot(ValueMap& pairs) const {
        if (__builtin_expect(pairs.Shape() == shape_, 1)) return pairs.FieldAt(fieldOffset_);
        if (pairs.Shape() == grownFrom_ && pairs.Become(*grownTo_)) return pairs.Field(grownField_);
        if (stamp_ == pairs.Removals()) return position_->second;
        return Place(pairs);
    }
    const Value& Key() const { return key_; }

private:
    [[gnu::noinline]] const Value* Search(ValueMap& pairs) const {
        if (const InstanceShape* shape = pairs.Shape()) {
            const InstanceShape::Entry* entry = shape->Find(std::string_view(key_.text()));
            if (!entry) return nullptr;
            if (entry->field < 0) return &entry->method;
            Remember(*shape, *entry);
            return &pairs.Field(entry->field);
        }
        if (Value* guessed = Guess(pairs)) return guessed;
        return Found(pairs);
    }
    [[gnu::noinline]] Value* SearchOwn(ValueMap& pairs) const {
        if (const InstanceShape* shape = pairs.Shape()) {
            const InstanceShape::Entry* entry = shape->Find(std::string_view(key_.text()));
            if (!entry || entry->field < 0) return nullptr;
            Remember(*shape, *entry);
            return &pairs.Field(entry->field);
        }
        if (Value* guessed = Guess(pairs)) return guessed;
        return Found(pairs);
    }
    [[gnu::noinline]] Value& Place(ValueMap& pairs) const {
        if (const InstanceShape* shape = pairs.Shape()) {
            const InstanceShape::Entry* entry = shape->Find(std::string_view(key_.text()));
            if (entry && entry->field >= 0) {
                Remember(*shape, *entry);
                return pairs.Field(entry->field);
            }
            const InstanceShape* next = entry ? nullptr : shape->WithField(key_);
            if (next && pairs.Become(*next)) {
                grownFrom_ = shape;
                grownTo_ = next;
                grownField_ = static_cast<int32_t>(shape->Fields());
                return pairs.Field(grownField_);
            }
            // A method written over, no room left or no shape to be had: the
            // instance takes pairs.
            pairs.MakeOwn();
        }
        auto placed = pairs.try_emplace(key_).first;
        Remember(pairs, placed);
        return placed->second;
    }
    // The instances of one class hold their pairs in the same order: where
    // the last map held the pair is tried in another before a search.
    Value* Guess(ValueMap& pairs) const {
        auto found = pairs.GuessOwn(steps_, key_);
        if (found == pairs.end()) return nullptr;
        Remember(pairs, found);
        return &found->second;
    }
    // The pair found by its key.
    [[gnu::noinline]] Value* Found(ValueMap& pairs) const {
        auto found = pairs.FindOwn(std::string_view(key_.text()));
        if (found == pairs.end()) return nullptr;
        Remember(pairs, found);
        steps_ = pairs.StepsTo(found, kMostSteps);
        return &found->second;
    }
    void Remember(const InstanceShape& shape, const InstanceShape::Entry& field) const {
        shape_ = &shape;
        fieldOffset_ = static_cast<size_t>(field.field) * sizeof(Value);
    }
    void Remember(const ValueMap& pairs, ValueMap::iterator position) const {
        stamp_ = pairs.Removals();
        position_ = position;
    }

    // A guess further down a list than this costs more than the search.
    static constexpr size_t kMostSteps = 8;

    Value key_;
    // The shape the field was found in, and its offset there. Changed under
    // the interpreter lock, as all of these.
    mutable const InstanceShape* shape_ = &kNoShape;
    mutable size_t fieldOffset_ = 0;
    // The shape the missing field last grew a map from, to, and its slot.
    mutable const InstanceShape* grownFrom_ = &kNoShape;
    mutable const InstanceShape* grownTo_ = nullptr;
    mutable int32_t grownField_ = 0;
    // Where the pair was in the list of the last map that held it.
    mutable size_t steps_ = 0;
    // The removal stamp of the map the pair was found in; no map has stamp
    // 0. A removal stamp is never shared by two maps or two removal states of
    // one: it alone tells that the remembered pair is still this map's.
    mutable uint64_t stamp_ = 0;
    mutable ValueMap::iterator position_{};
};

// A global variable named by a node, found through its own cache of the
// globals' pairs.
class CachedGlobal {
public:
    explicit CachedGlobal(const AstNode* node) : entry_(Value(std::string_view(node->name()))) {}
    Value* Find(Interpreter& interpreter, const AstNode*) const {
        DictStorage* globals = interpreter.GlobalStorage();
        return globals ? entry_.FindOwn(globals->pairs) : nullptr;
    }
    const Value& Read(Interpreter& interpreter, const AstNode* node) const {
        const Value* found = Find(interpreter, node);
        return found ? *found : UndefinedValue;
    }

private:
    MemberEntry entry_;
};

}  // namespace forms

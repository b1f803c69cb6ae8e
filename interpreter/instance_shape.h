#pragma once
// What a class's instances show while they hold no entries of their own:
// the keys of their fields and the one table of their class's methods.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "interpreter/value_record.h"

class ProgramContext;

// The entries of an instance's map in one state of its class, in key order:
// each a field, whose value is the map's own in a slot of its fields, or a
// method, whose value is this one table's. The maps of the instances that
// were given the same members in the same order show one shape; a shape
// knows the shapes one field or one method away from it, each made once.
// The first shape of a class is kept by its compiled form, the others by
// the shape before them, all with the class's program; the maps that show
// a shape hold that program alive.
class InstanceShape {
public:
    struct Entry {
        // A STRING.
        Value key;
        // The slot of a field, or -1 for a method.
        int32_t field;
        // A method's function value, counting nothing.
        Value method;
    };

    // A class's first shape, without entries.
    explicit InstanceShape(ProgramContext* program) noexcept : root_(this), program_(program) {}
    InstanceShape(const InstanceShape&) = delete;
    InstanceShape& operator=(const InstanceShape&) = delete;
    ~InstanceShape();

    // The entry of a key, or null.
    const Entry* Find(std::string_view key) const noexcept {
        for (const Entry& entry : entries_) {
            if (entry.key.text() == key) return &entry;
        }
        return nullptr;
    }
    const Entry* Find(const Value& key) const noexcept {
        return key.type == ValueType::String ? Find(std::string_view(key.text())) : nullptr;
    }
    const std::vector<Entry>& Entries() const noexcept { return entries_; }
    // How many of the entries are fields: their slots are 0 up to this.
    uint32_t Fields() const noexcept { return fields_; }
    // The program whose class this is.
    ProgramContext* Program() const noexcept { return root_->program_; }
    // The most fields any shape of the class has had: the room a new
    // instance is given.
    uint32_t MostFields() const noexcept { return root_->mostFields_; }

    // This shape with a field of `key`, a STRING it has no entry of, in the
    // next slot; null once the class has as many shapes as it may have.
    const InstanceShape* WithField(const Value& key) const;
    // This shape with `key`, a STRING that is none of its fields, bound to
    // a method value of `definition` (a node of the class's program)
    // carrying `attributes`, in place of a method of that key; null as above.
    const InstanceShape* WithMethod(const Value& key, const void* definition, const Value& attributes) const;
    // An instance of the class was given `fields` fields of its own after
    // it stopped showing a shape: the room the next ones are given.
    void NoteFields(uint32_t fields) const noexcept { root_->mostFields_ = std::max(root_->mostFields_, fields); }

private:
    // A shape one step after `before`, with these entries.
    InstanceShape(const InstanceShape& before, std::vector<Entry> entries, uint32_t fields);
    // The shape one step away: a field of `key` (no definition) or a method
    // of `definition`, made by `make` the first time.
    template <class Make>
    const InstanceShape* Next(const void* definition, const Value& key, Make&& make) const;

    // Members given in many orders would make shapes without end: past this
    // many, instances of the class take pairs instead.
    static constexpr uint32_t kMostShapes = 256;

    // A step to the next shape: a field of `key` (no definition) or a
    // method of `definition`.
    struct Step {
        const void* definition;
        Value key;
        std::unique_ptr<InstanceShape> shape;
    };

    std::vector<Entry> entries_;
    uint32_t fields_ = 0;
    const InstanceShape* root_;
    mutable std::vector<Step> next_;
    // The first shape's alone.
    ProgramContext* program_ = nullptr;
    mutable uint32_t mostFields_ = 0;
    mutable uint32_t shapes_ = 1;
};

// A shape no map shows: what caches of shapes hold before they hold one.
extern const InstanceShape kNoShape;

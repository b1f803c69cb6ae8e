/*
 * Builds a class's tree of instance shapes. Each derived shape copies its parent's key-ordered
 * entries and adds a field or sets a method. The parent keeps it in next_, so the same step from
 * the same shape always gives the same shape. Method values are built and released without
 * counting, through ShareExtras and SetPointer and then Forget. The root shape holds the shape
 * count and the largest field count for the whole class.
 */
#include "interpreter/instance_shape.h"

#include <algorithm>
#include <utility>

#include "interpreter/value.h"
#include "interpreter/value_keys.h"

namespace {

// A method value as MakeFunctionValue makes it, but counting nothing.
Value UncountedMethod(const void* definition, const Value& attributes) {
    Value method;
    method.ShareExtras(attributes);
    ValueAccess::SetPointer(method, Value::Payload::Handle, definition);
    method.type = ValueType::Handle;
    return method;
}

// Where an entry of `key` goes among entries in key order.
std::vector<InstanceShape::Entry>::iterator PlaceOf(std::vector<InstanceShape::Entry>& entries, const Value& key) {
    // lower_bound with ValueKeyLess gives the first entry not less than key, which is the
    // insertion point that keeps the order.
    return std::lower_bound(
        entries.begin(), entries.end(), key,
        [](const InstanceShape::Entry& entry, const Value& sought) { return ValueKeyLess(entry.key, sought); });
}

// A copy of the entries, methods uncounted as in the original.
std::vector<InstanceShape::Entry> CopyOf(const std::vector<InstanceShape::Entry>& entries) {
    std::vector<InstanceShape::Entry> copy;
    // One extra place is reserved for the entry that WithField or WithMethod may insert.
    copy.reserve(entries.size() + 1);
    for (const InstanceShape::Entry& entry : entries) {
        // Fields keep an empty method value. Methods are rebuilt uncounted, so this shape's
        // destructor can Forget them like the original's.
        copy.push_back({entry.key, entry.field,
                        entry.field >= 0 ? Value() : UncountedMethod(entry.method.handle(), entry.method)});
    }
    return copy;
}

}  // namespace

// Made with a null program, it is its own root.
const InstanceShape kNoShape(nullptr);

InstanceShape::InstanceShape(const InstanceShape& before, std::vector<Entry> entries, uint32_t fields)
    : entries_(std::move(entries)), fields_(fields), root_(before.root_) {
    // The root keeps the largest field count of any shape, which is the room a new instance gets.
    root_->mostFields_ = std::max(root_->mostFields_, fields_);
}

InstanceShape::~InstanceShape() {
    // Each method was made uncounted, so it is forgotten rather than released.
    for (Entry& entry : entries_) ValueAccess::Forget(entry.method);
}

template <class Make>
const InstanceShape* InstanceShape::Next(const void* definition, const Value& key, Make&& make) const {
    for (const Step& step : next_) {
        // Field steps carry a null definition, so they never match a method step of the same key.
        if (step.definition == definition && step.key.text() == key.text()) return step.shape.get();
    }
    // shapes_ is counted at the root and starts at 1, so a class gets at most 255 shapes beyond
    // its first.
    if (root_->shapes_ >= kMostShapes) return nullptr;
    // Reserving first means the push_back below does not allocate after the shape is made.
    next_.reserve(next_.size() + 1);
    std::unique_ptr<InstanceShape> shape = make();
    const InstanceShape* made = shape.get();
    next_.push_back({definition, key, std::move(shape)});
    ++root_->shapes_;
    return made;
}

const InstanceShape* InstanceShape::WithField(const Value& key) const {
    return Next(nullptr, key, [&] {
        std::vector<Entry> entries = CopyOf(entries_);
        // The new field takes the next slot: a shape with 2 fields gives it slot 2 and has 3
        // fields.
        entries.insert(PlaceOf(entries, key), Entry{key, static_cast<int32_t>(fields_), Value()});
        return std::unique_ptr<InstanceShape>(new InstanceShape(*this, std::move(entries), fields_ + 1));
    });
}

const InstanceShape* InstanceShape::WithMethod(const Value& key, const void* definition,
                                               const Value& attributes) const {
    return Next(definition, key, [&] {
        std::vector<Entry> entries = CopyOf(entries_);
        auto place = PlaceOf(entries, key);
        // An equal key is neither less nor greater. Its old method is forgotten and then replaced
        // in place.
        if (place != entries.end() && !ValueKeyLess(key, place->key)) {
            ValueAccess::Forget(place->method);
            place->method = UncountedMethod(definition, attributes);
        } else {
            entries.insert(place, Entry{key, -1, UncountedMethod(definition, attributes)});
        }
        // A method adds no field, so the field count is unchanged.
        return std::unique_ptr<InstanceShape>(new InstanceShape(*this, std::move(entries), fields_));
    });
}

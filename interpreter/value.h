#pragma once
// Values with the storage behind them, and how their copies count.
//
// Counting rules, in short:
//  - A text, array or dict payload always owns one reference on its
//    storage, and so do a value's extras. Copying a Value adds one (a single
//    atomic increment, no lock), destroying, reassigning or resetting it
//    drops one; the storage and everything in it is freed when the last
//    reference goes.
//  - The registries answer which storage is alive, so that a raw storage
//    address (a `_getptr` handle) can be turned back into a Value safely:
//    MakeArray/MakeDict with an `existing` address adopt it only while it is
//    registered and still referenced; a freed address gives "no storage".
//  - A HANDLE owns a reference only when it carries an IteratorCell, i.e.
//    when it was made by MakeIteratorHandle (or copied from such a value)
//    and so carries one of the iterator marker attributes, or when it is a
//    function value (made by MakeFunctionValue, carrying "func_type"): it
//    then keeps the ProgramContext of its definition alive. Every other
//    HANDLE (native function, GUI id, storage identity, native object) is
//    copied and destroyed without any counting.
//  - Payloads are set only through the setters, the Make* functions,
//    ValueReset, assignment or swap; `type` and `signal` are plain fields.
//  - Contents of storage are not locked: scripts that share a container
//    across threads serialise with their own script locks. Only the counts
//    and registries are thread-safe.
//  - Reference counting does not collect cycles: an array that contains
//    itself is never freed.

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "interpreter/value_storage.h"

namespace value_detail {
void FreeArray(ArrayStorage* storage) noexcept;
void FreeDict(DictStorage* storage) noexcept;
void AddHandleReference(const Value& value) noexcept;
void ReleaseHandle(const Value& value) noexcept;
void FreeText(TextStorage* storage) noexcept;
void FreeExtras(ValueExtras* extras) noexcept;

// Whether a HANDLE carrying these extras may own a reference (see above):
// any attributes but those of a lasting block that owns nothing.
inline bool HandleMayOwn(const ValueExtras* extras) noexcept {
    return extras && !extras->attributes.empty() &&
           (extras->references.load(std::memory_order_relaxed) < ValueExtras::kLasting || extras->lastingOwner != 0);
}

inline void RetainExtras(ValueExtras* extras) noexcept {
    if (extras->references.load(std::memory_order_relaxed) < ValueExtras::kLasting) {
        extras->references.fetch_add(1, std::memory_order_relaxed);
    }
}

inline void DropExtras(ValueExtras* extras) noexcept {
    if (extras->references.load(std::memory_order_relaxed) < ValueExtras::kLasting &&
        extras->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        FreeExtras(extras);
    }
}
extern const std::string& EmptyText;
extern const AttributeList& EmptyAttributes;
extern const IndexPath& EmptyIndexPath;
}  // namespace value_detail

inline void Value::SetExtras(ValueExtras* extras) noexcept {
    const auto address = reinterpret_cast<uintptr_t>(extras);
    if (address >> 48 != 0 || (address & kPayloadMask) != 0) std::abort();
    SetTag(address | (tagLow_ & kPayloadMask));
}

inline bool Value::CarriesAtMostAVariableRead() const noexcept {
    const ValueExtras* extras = Extras();
    return !extras || extras->variableRead;
}

inline void Value::ShareExtras(const Value& other) noexcept {
    ValueExtras* mine = Extras();
    ValueExtras* theirs = other.Extras();
    if (mine == theirs) return;
    if (theirs) value_detail::RetainExtras(theirs);
    SetExtras(theirs);
    if (mine) value_detail::DropExtras(mine);
}

inline void Value::AssignSharing(const Value& source, const Value& lasting) noexcept {
    const ValueExtras* mine = Extras();
    const ValueExtras* theirs = lasting.Extras();
    const auto uncounted = [](const ValueExtras* extras) {
        return !extras || extras->references.load(std::memory_order_relaxed) >= ValueExtras::kLasting;
    };
    // A scalar target with uncounted extras holds nothing to let go; of the
    // copy, only a counted payload is counted.
    if (payload() < Payload::Text && uncounted(mine) && uncounted(theirs)) {
        integer_ = source.integer_;
        signal = source.signal;
        type = source.type;
        SetTag(reinterpret_cast<uintptr_t>(theirs) | static_cast<uint16_t>(source.payload()));
        // A handle carrying an uncounted block that owns nothing counts nothing.
        if (source.payload() >= Payload::Text &&
            (source.payload() != Payload::Handle || value_detail::HandleMayOwn(theirs))) {
            AddRef(*this);
        }
        return;
    }
    AssignSharingInGeneral(source, lasting);
}

// Adds the references a new copy of `value` owns. Returns at once for a
// scalar without extras; anything counted is one atomic increment.
inline void AddRef(const Value& value) noexcept {
    if (!value.OwnsAnything()) return;
    switch (value.payload()) {
        case Value::Payload::Text:
            value.Text()->references.fetch_add(1, std::memory_order_relaxed);
            break;
        case Value::Payload::Array:
            if (ArrayStorage* array = value.array()) array->references.fetch_add(1, std::memory_order_relaxed);
            break;
        case Value::Payload::Dict:
            if (DictStorage* dict = value.dict()) dict->references.fetch_add(1, std::memory_order_relaxed);
            break;
        case Value::Payload::Handle:
            if (value.pointer_ && value_detail::HandleMayOwn(value.Extras())) value_detail::AddHandleReference(value);
            break;
        default:
            break;
    }
    if (ValueExtras* extras = value.Extras()) value_detail::RetainExtras(extras);
}

// Drops the references `value` owns, freeing storage whose last reference
// goes. Does not clear the pointers: only for code that clears them next (as
// ValueReset, the destructor and assignment do).
inline void Release(const Value& value) noexcept {
    if (!value.OwnsAnything()) return;
    if (value.payload() >= Value::Payload::Text) value.DropPayloadReference();
    if (ValueExtras* extras = value.Extras()) value_detail::DropExtras(extras);
}

inline void Value::DropPayloadReference() const noexcept {
    switch (payload()) {
        case Payload::Text:
            if (Text()->references.fetch_sub(1, std::memory_order_acq_rel) == 1) value_detail::FreeText(Text());
            break;
        case Payload::Array:
            if (ArrayStorage* storage = array();
                storage && storage->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                value_detail::FreeArray(storage);
            }
            break;
        case Payload::Dict:
            if (DictStorage* storage = dict();
                storage && storage->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                value_detail::FreeDict(storage);
            }
            break;
        case Payload::Handle:
            // Whether a handle owns a reference depends on its attributes.
            if (pointer_ && value_detail::HandleMayOwn(Extras())) value_detail::ReleaseHandle(*this);
            break;
        default:
            break;
    }
}

inline Value::Value(const Value& other) noexcept
    : integer_(other.integer_),
      signal(other.signal),
      type(other.type),
      tagLow_(other.tagLow_),
      tagHigh_(other.tagHigh_) {
    AddRef(*this);
}

// Steals the payload and extras; `other` is left UNDEFINED.
inline Value::Value(Value&& other) noexcept
    : integer_(other.integer_),
      signal(other.signal),
      type(other.type),
      tagLow_(other.tagLow_),
      tagHigh_(other.tagHigh_) {
    other.signal = FlowSignal::None;
    other.type = ValueType::Undefined;
    other.tagLow_ = 0;
    other.tagHigh_ = 0;
}

// The old contents are released only after `other` is copied, so assigning
// an element of storage that only this value keeps alive is safe.
inline Value& Value::operator=(const Value& other) noexcept {
    if (!OwnsAnything()) {  // nothing to let go: a plain copy
        integer_ = other.integer_;
        signal = other.signal;
        type = other.type;
        tagLow_ = other.tagLow_;
        tagHigh_ = other.tagHigh_;
        AddRef(*this);
        return *this;
    }
    Value(other).swap(*this);
    return *this;
}

inline Value& Value::operator=(Value&& other) noexcept {
    if (this == &other) return *this;
    if (!OwnsAnything()) {
        integer_ = other.integer_;
        signal = other.signal;
        type = other.type;
        tagLow_ = other.tagLow_;
        tagHigh_ = other.tagHigh_;
        other.signal = FlowSignal::None;
        other.type = ValueType::Undefined;
        other.tagLow_ = 0;
        other.tagHigh_ = 0;
        return *this;
    }
    Value(std::move(other)).swap(*this);
    return *this;
}

inline Value::~Value() { Release(*this); }

inline void Value::swap(Value& other) noexcept {
    std::swap(integer_, other.integer_);
    std::swap(signal, other.signal);
    std::swap(type, other.type);
    std::swap(tagLow_, other.tagLow_);
    std::swap(tagHigh_, other.tagHigh_);
}

inline void swap(Value& a, Value& b) noexcept { a.swap(b); }

// Release, then signal None, type UNDEFINED, no payload and no extras.
inline void ValueReset(Value& value) noexcept {
    Release(value);
    value.signal = FlowSignal::None;
    value.type = ValueType::Undefined;
    value.tagLow_ = 0;
    value.tagHigh_ = 0;
}

inline const std::string& Value::text() const noexcept {
    return payload() == Payload::Text ? Text()->bytes : value_detail::EmptyText;
}

inline const AttributeList& Value::attributes() const noexcept {
    const ValueExtras* extras = Extras();
    return extras ? extras->attributes : value_detail::EmptyAttributes;
}

inline const IndexPath& Value::indexPath() const noexcept {
    const ValueExtras* extras = Extras();
    return extras ? extras->indexPath : value_detail::EmptyIndexPath;
}

inline void Value::ReleasePayload() noexcept {
    // Numbers hold no reference.
    if (payload() >= Payload::Text) DropPayloadReference();
    SetPayloadKind(Payload::Empty);
    integer_ = 0;
}

inline void Value::SetInteger(int64_t number) noexcept {
    ReleasePayload();
    integer_ = number;
    SetPayloadKind(Payload::Int);
    type = ValueType::Int;
}

inline void Value::SetReal(double number) noexcept {
    ReleasePayload();
    real_ = number;
    SetPayloadKind(Payload::Real);
    type = ValueType::Float;
}

// Sets the payloads only the value code itself sets.
struct ValueAccess {
    static void SetPointer(Value& value, Value::Payload kind, const void* pointer) noexcept {
        value.ReleasePayload();
        value.pointer_ = const_cast<void*>(pointer);
        value.SetPayloadKind(kind);
    }
    static void MakeLasting(Value& value, bool variableRead) noexcept {
        value.Extras()->references.store(ValueExtras::kLasting, std::memory_order_relaxed);
        value.Extras()->variableRead = variableRead;
    }
    static ValueExtras* ExtrasOf(const Value& value) noexcept { return value.Extras(); }
    // The payload's pointer, whatever its kind.
    static void* Pointer(const Value& value) noexcept { return value.pointer_; }
    // The dict storage of a value whose payload is known to be Dict.
    static DictStorage* DictOf(const Value& value) noexcept { return static_cast<DictStorage*>(Pointer(value)); }
    // The signal, the type and the packed word as one number: 0 for a bare
    // UNDEFINED, kPlainInt and kPlainReal for a number carrying nothing else.
    static uint64_t Header(const Value& value) noexcept { return value.Word(); }
    // The same without the extras' address.
    static uint64_t HeaderWithoutExtras(const Value& value) noexcept {
        return static_cast<uint64_t>(value.signal) | static_cast<uint64_t>(value.type) << 8 |
               static_cast<uint64_t>(value.tagLow_ & Value::kPayloadMask) << 16;
    }
    static constexpr uint64_t kPlainInt =
        static_cast<uint64_t>(ValueType::Int) << 8 | static_cast<uint64_t>(Value::Payload::Int) << 16;
    static constexpr uint64_t kPlainReal =
        static_cast<uint64_t>(ValueType::Float) << 8 | static_cast<uint64_t>(Value::Payload::Real) << 16;
    // A class instance's header without its extras: CLASS, dict storage or
    // none, signal None.
    static constexpr uint64_t kInstance =
        static_cast<uint64_t>(ValueType::Class) << 8 | static_cast<uint64_t>(Value::Payload::Dict) << 16;
    // The same for an ARRAY with array storage or none.
    static constexpr uint64_t kArray =
        static_cast<uint64_t>(ValueType::Array) << 8 | static_cast<uint64_t>(Value::Payload::Array) << 16;
    // The extras' address in a header, and the payload kind.
    static constexpr uint64_t kExtrasBits = ~uint64_t{0} << 19;
    static constexpr uint64_t PayloadOf(uint64_t header) noexcept { return header >> 16 & Value::kPayloadMask; }
    // Makes target a copy of a number whose header is kPlainInt or
    // kPlainReal carrying `extras` (the bits of a lasting block, or 0); only
    // for a target whose payload is a number or empty and whose extras are
    // lasting or none: nothing is counted.
    static void SetLastingNumber(Value& target, const Value& source, uint64_t header, uint64_t extras) noexcept {
        target.integer_ = source.integer_;
        const uint64_t tag = header | extras;
        target.signal = static_cast<FlowSignal>(tag & 0xFF);
        target.type = static_cast<ValueType>(tag >> 8 & 0xFF);
        target.tagLow_ = static_cast<uint16_t>(tag >> 16);
        target.tagHigh_ = static_cast<uint32_t>(tag >> 32);
    }
    // The number of a value whose header is kPlainInt (kPlainReal), to change
    // in place.
    static int64_t& PlainInteger(Value& value) noexcept { return value.integer_; }
    static int64_t PlainInteger(const Value& value) noexcept { return value.integer_; }
    static double& PlainReal(Value& value) noexcept { return value.real_; }
    // Empties `value` without dropping what it owns: for values made without
    // taking their references.
    static void Forget(Value& value) noexcept {
        value.tagLow_ = 0;
        value.tagHigh_ = 0;
        value.type = ValueType::Undefined;
    }
    static void SetLastingTexts(Value& value, const std::string* functionType, const std::string* originName) noexcept {
        value.Extras()->functionType = functionType;
        value.Extras()->originName = originName;
    }
};

// The shared UNDEFINED value that lookups finding nothing return; created
// before any code runs and never destroyed.
extern const Value& UndefinedValue;

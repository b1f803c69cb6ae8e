#pragma once
// The interpreter's one value record: its payload, signal, type and the
// extras it may carry. Its copying and counting are value.h's.
//
// A Value is passed, returned and stored by value everywhere. Integers and
// doubles live inside the record; text, arrays, dicts and class instances
// live in heap storage shared by every Value that points to it.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "interpreter/attribute_list.h"
#include "interpreter/block_cache.h"
#include "interpreter/shared_list.h"
#include "interpreter/value_type.h"

struct Value;
struct ArrayStorage;
struct DictStorage;

// The chain of index values that led from a named variable to a value read
// through indexing (a[i][j] carries [i, j]); used by indexed assignment.
using IndexPath = SharedList<Value>;

// The bytes of a STRING value, shared by its copies until one of them
// changes them (copy on write).
struct TextStorage {
    explicit TextStorage(std::string initial) : bytes(std::move(initial)) {}
    explicit TextStorage(std::string_view initial) : bytes(initial) {}
    std::atomic<int32_t> references{1};
    std::string bytes;

    // Texts come and go at a high rate: their blocks are cached.
    static void* operator new(size_t size) { return CachedNew<TextStorage>(size); }
    static void operator delete(void* block, size_t size) noexcept { CachedDelete<TextStorage>(block, size); }
};

// What a few values carry besides their payload: attributes and an index
// path. Shared by the copies of a value until one of them changes it.
struct ValueExtras;

// One record of 16 bytes: a payload of 8 (an integer, a double, or a pointer
// to counted storage), the signal, the type, and a packed word holding the
// payload's kind and the address of the value's extras, if any.
struct Value {
    // What the payload holds; it decides what copying and releasing do, so
    // `type` can be rewritten freely (an INT made a boolean, a DICT a CLASS).
    enum class Payload : uint8_t { Empty = 0, Int, Real, Text, Array, Dict, Handle };

private:
    union {
        int64_t integer_ = 0;
        double real_;
        void* pointer_;
    };

public:
    FlowSignal signal = FlowSignal::None;
    ValueType type = ValueType::Undefined;

    // UNDEFINED, signal None, no payload, no extras.
    constexpr Value() noexcept = default;
    // A STRING holding a copy of the text.
    explicit Value(std::string value) : type(ValueType::String) { SetTextStorage(new TextStorage(std::move(value))); }
    explicit Value(std::string_view value) : type(ValueType::String) { SetTextStorage(new TextStorage(value)); }
    explicit Value(const char* value) : Value(std::string_view(value)) {}
    // An INT (also from bool, char and the unsigned types).
    template <class I>
    requires std::is_integral_v<I>
    explicit Value(I value) : integer_(static_cast<int64_t>(value)), type(ValueType::Int), tagLow_(kIntTag) {}

    Value(const Value& other) noexcept;
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other) noexcept;
    Value& operator=(Value&& other) noexcept;
    ~Value();

    void swap(Value& other) noexcept;

    // ---- Reading: each gives the empty or zero answer when the payload is of
    // another kind.
    Payload payload() const noexcept { return static_cast<Payload>(tagLow_ & kPayloadMask); }
    int64_t integer() const noexcept { return payload() == Payload::Int ? integer_ : 0; }
    double real() const noexcept { return payload() == Payload::Real ? real_ : 0.0; }
    const std::string& text() const noexcept;
    // HANDLE: an untyped pointer or a GUI id.
    void* handle() const noexcept { return payload() == Payload::Handle ? pointer_ : nullptr; }
    // ARRAY: shared storage, or null for none.
    ArrayStorage* array() const noexcept {
        return payload() == Payload::Array ? static_cast<ArrayStorage*>(pointer_) : nullptr;
    }
    // DICT and CLASS: shared storage, or null for none.
    DictStorage* dict() const noexcept {
        return payload() == Payload::Dict ? static_cast<DictStorage*>(pointer_) : nullptr;
    }
    const AttributeList& attributes() const noexcept;
    // The text of the first "func_type" attribute, or null.
    const std::string* FunctionType() const noexcept;
    // The text of the first "name" attribute (the variable the value was read
    // from), or null.
    const std::string* OriginName() const noexcept;
    // The chain of index values that led from a named variable to a value
    // read through indexing.
    const IndexPath& indexPath() const noexcept;

    // ---- Writing: each setter releases the old payload, sets the type it
    // names and keeps signal and extras.
    void SetInteger(int64_t number) noexcept;
    void SetReal(double number) noexcept;
    void SetText(std::string bytes);
    // The STRING's bytes, this value's own, to change in place; makes the
    // value a STRING (empty unless it held text).
    std::string& MutableText();
    // The text, moved out when this value alone holds it.
    std::string TakeText();
    // The index path, moved out when this value alone holds its extras.
    IndexPath TakeIndexPath();
    // The extras, this value's own, to change in place. Changing the
    // attributes of a counted HANDLE changes what it owns: use
    // MergeAttributes or the Make* functions for those.
    AttributeList& MutableAttributes();
    IndexPath& MutableIndexPath();
    void ClearAttributes() noexcept;
    void ClearIndexPath() noexcept {
        if (HasExtras() && !indexPath().empty()) ClearExtrasIndexPath();
    }
    bool HasExtras() const noexcept { return Extras() != nullptr; }
    // True without extras or with just a variable read's lasting block: what
    // merging a variable read onto replaces whole.
    bool CarriesAtMostAVariableRead() const noexcept;
    // True when both values carry the same extras block (or none).
    bool SharesExtrasWith(const Value& other) const noexcept { return Extras() == other.Extras(); }
    // Carries (a share of) `other`'s extras instead of its own.
    void ShareExtras(const Value& other) noexcept;
    // Becomes a copy of `source` that carries the extras of `lasting` (a
    // block made by LastingAttributes, or none) in place of its own.
    [[gnu::always_inline]] void AssignSharing(const Value& source, const Value& lasting) noexcept;

    ArrayStorage* GetArray() const { return array(); }
    DictStorage* GetDict() const { return dict(); }
    int64_t GetInteger() const { return integer(); }
    void* GetHandle() const { return handle(); }

    // The truth of a condition: false whenever StopFlag is set, so that every
    // loop ends at its next test after a stop; otherwise ValueTruth.
    static bool IsTruthy(const Value& value);

private:
    friend void AddRef(const Value& value) noexcept;
    friend void Release(const Value& value) noexcept;
    friend void ValueReset(Value& value) noexcept;
    friend void MergeAttributes(Value& value, const Value& from);
    friend struct ValueAccess;

    static constexpr uint16_t kPayloadMask = 7;
    static constexpr uint16_t kIntTag = static_cast<uint16_t>(Payload::Int);

    // The signal, the type and the packed word as one number: the record's
    // second word, which the compiler loads at once.
    uint64_t Word() const noexcept {
        return static_cast<uint64_t>(signal) | static_cast<uint64_t>(type) << 8 | static_cast<uint64_t>(tagLow_) << 16 |
               static_cast<uint64_t>(tagHigh_) << 32;
    }
    // The packed word: the extras' address (8-aligned, below 2^48 as every
    // user-space address here) with the payload kind in its low three bits.
    uint64_t Tag() const noexcept { return Word() >> 16; }
    void SetTag(uint64_t tag) noexcept {
        tagLow_ = static_cast<uint16_t>(tag);
        tagHigh_ = static_cast<uint32_t>(tag >> 16);
    }
    ValueExtras* Extras() const noexcept { return reinterpret_cast<ValueExtras*>(Tag() & ~uint64_t{kPayloadMask}); }
    void SetExtras(ValueExtras* extras) noexcept;
    void SetPayloadKind(Payload kind) noexcept {
        tagLow_ = static_cast<uint16_t>((tagLow_ & ~kPayloadMask) | static_cast<uint16_t>(kind));
    }
    TextStorage* Text() const noexcept { return static_cast<TextStorage*>(pointer_); }
    void SetTextStorage(TextStorage* storage) noexcept {
        pointer_ = storage;
        SetPayloadKind(Payload::Text);
    }
    // False for a scalar or empty payload without extras: nothing to count.
    bool OwnsAnything() const noexcept {
        // Extras make the tag 8 or more; counted payloads begin at Text.
        return Tag() >= static_cast<uint64_t>(Payload::Text);
    }
    void AddPayloadReference() const noexcept;
    void DropPayloadReference() const noexcept;
    // Drops the payload's references and leaves it Empty; keeps the extras.
    void ReleasePayload() noexcept;
    void AssignSharingInGeneral(const Value& source, const Value& lasting) noexcept;
    // Makes the extras this value's own (a new block when it has none).
    ValueExtras& OwnExtras();
    void DropExtrasIfEmpty() noexcept;
    void ClearExtrasIndexPath() noexcept;

    uint16_t tagLow_ = 0;
    uint32_t tagHigh_ = 0;
};

static_assert(sizeof(Value) == 16, "a Value is two words");

#pragma once
// The counted storage behind values: array elements, dict pairs, and the
// extras (attributes and index path) a value may carry.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "interpreter/attribute_list.h"
#include "interpreter/block_cache.h"
#include "interpreter/value_map.h"
#include "interpreter/value_record.h"

// The shared element sequence of ARRAY values, indexed from 0. Made only by
// MakeArray (or MakeArrayValue) and freed by the last Release.
struct ArrayStorage {
    std::vector<Value> elements;

    ArrayStorage(const ArrayStorage&) = delete;
    ArrayStorage& operator=(const ArrayStorage&) = delete;

private:
    friend struct StorageLifetime;
    explicit ArrayStorage(size_t count) : elements(count) {}
    ~ArrayStorage() = default;
    static void* operator new(size_t size) { return CachedNew<ArrayStorage>(size); }
    static void operator delete(void* block, size_t size) noexcept { CachedDelete<ArrayStorage>(block, size); }

    std::atomic<int32_t> references{1};
    // Set once a storage handle names it: only such storage is registered.
    bool addressGiven = false;
    ArrayStorage* nextToFree = nullptr;  // links storages waiting to be freed

    friend struct Value;
    friend void AddRef(const Value& value) noexcept;
    friend void Release(const Value& value) noexcept;
};

// The shared pairs of DICT and CLASS values, ordered by ValueKeyLess. Made
// only by MakeDict, MakeDictValue or MakeInstance and freed by the last
// Release. An instance's storage is followed in its block by the room for
// the values of its shape's fields.
struct DictStorage {
    ValueMap pairs;

    DictStorage(const DictStorage&) = delete;
    DictStorage& operator=(const DictStorage&) = delete;

private:
    friend struct StorageLifetime;
    DictStorage() = default;
    ~DictStorage() = default;
    static void* operator new(size_t size) { return CachedNew<DictStorage>(size); }
    static void operator delete(void* block, size_t size) noexcept { CachedDelete<DictStorage>(block, size); }

    // The room for field values an instance with `fields` of them is given
    // (a few sizes, each with its block cache); 0 when it is too many for
    // any: the instance then holds pairs from the start.
    static uint32_t FieldRoomFor(uint32_t fields) noexcept;
    // A block for a storage with that room after it, and its release.
    static void* AllocateWithRoom(uint32_t room);
    static void FreeWithRoom(void* block, uint32_t room) noexcept;

    std::atomic<int32_t> references{1};
    // Set once a storage handle names it: only such storage is registered.
    bool addressGiven = false;
    DictStorage* nextToFree = nullptr;

    friend struct Value;
    friend void AddRef(const Value& value) noexcept;
    friend void Release(const Value& value) noexcept;
};

struct ValueExtras {
    // Blocks made by LastingAttributes start at this count and are never
    // counted or freed.
    static constexpr int32_t kLasting = 1 << 30;
    static void* operator new(size_t size) { return CachedNew<ValueExtras>(size); }
    static void operator delete(void* block, size_t size) noexcept { CachedDelete<ValueExtras>(block, size); }
    std::atomic<int32_t> references{1};
    // A lasting block of exactly ("name", ...), ("global", ...): what a
    // variable read carries.
    bool variableRead = false;
    // What a HANDLE carrying a lasting block owns a reference on.
    uint8_t lastingOwner = 0;
    // A lasting block's first "func_type" and "name" texts, or null.
    const std::string* functionType = nullptr;
    const std::string* originName = nullptr;
    // A lasting block with an index path: the lasting block of the same
    // attributes alone, which dropping the path gives.
    const ValueExtras* withoutPath = nullptr;
    // A lasting block's merges with other lasting blocks, each made once.
    struct LastingMerge;
    std::atomic<const LastingMerge*> merges{nullptr};
    // A function value's lasting block: the block of its definition's own
    // attributes (itself for that one). Its attributes are those followed by
    // at most the "name" and "global" of one variable read.
    const ValueExtras* functionBase = nullptr;
    // On a function's own block: the block with each variable read's pair
    // after its attributes, made once for each read.
    struct FunctionReads;
    std::atomic<const FunctionReads*> functionReads{nullptr};
    AttributeList attributes;
    IndexPath indexPath;
};

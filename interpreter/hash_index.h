#pragma once
// An open-addressing hash index over the entries of a node-based container.
//
// Each slot holds an entry's address (below 2^48, as every user-space address
// here) with the top 16 bits of the entry's hash above it, so that most
// probes that miss are told apart without reading the entry. An entry's home
// slot is given by the top bits of its hash: up to 2^16 slots the stored bits
// alone tell it, so growing moves entries without hashing them again.
// Linear probing; removal shifts the following entries back, so no slot is
// ever a tombstone. The index keeps at most three entries in four slots. The
// index itself is one pointer: its sizes head the block of its slots.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

class HashIndex {
public:
    HashIndex() = default;
    HashIndex(const HashIndex&) = delete;
    HashIndex& operator=(const HashIndex&) = delete;
    ~HashIndex() { Clear(); }

    size_t size() const noexcept { return table_ ? table_->count : 0; }
    bool active() const noexcept { return table_ != nullptr; }

    // The address entered with `hash` for which `same(address)` holds, or null.
    template <class Same>
    const void* Find(uint64_t hash, Same&& same) const {
        if (!table_) return nullptr;
        const uint64_t* cells = table_->Slots();
        const uint64_t tag = hash & kTagMask;
        for (size_t at = Home(hash);; at = (at + 1) & table_->mask) {
            const uint64_t slot = cells[at];
            if (slot == 0) return nullptr;
            if ((slot & kTagMask) == tag && same(Address(slot))) return Address(slot);
        }
    }

    // Where `hash` leads in an active index: the slot of the address for
    // which `same(address)` holds, or else the free slot where it would go.
    template <class Same>
    size_t Locate(uint64_t hash, Same&& same) const {
        const uint64_t* cells = table_->Slots();
        const uint64_t tag = hash & kTagMask;
        size_t at = Home(hash);
        for (uint64_t slot; (slot = cells[at]) != 0; at = (at + 1) & table_->mask) {
            if ((slot & kTagMask) == tag && same(Address(slot))) break;
        }
        return at;
    }
    // The address in a slot Locate gave, or null for a free one.
    const void* AddressAt(size_t slot) const noexcept {
        const uint64_t bits = table_->Slots()[slot];
        return bits ? Address(bits) : nullptr;
    }

    // Enters an address at the free slot Locate gave for its hash, unless the
    // index must grow first.
    template <class HashOf>
    void InsertAt(size_t slot, uint64_t hash, const void* address, HashOf&& hashOf) {
        if (Full()) {
            Grow(hashOf);
            Place(hash, address);
        } else {
            table_->Slots()[slot] = (hash & kTagMask) | Bits(address);
        }
        ++table_->count;
    }

    // Enters an address that is not in the index yet. `hashOf(address)` gives
    // the hash of an address already entered, for growing.
    template <class HashOf>
    void Insert(uint64_t hash, const void* address, HashOf&& hashOf) {
        if (Full()) Grow(hashOf);
        Place(hash, address);
        ++table_->count;
    }

    // Removes an address entered with `hash`; nothing when it is not there.
    template <class HashOf>
    void Erase(uint64_t hash, const void* address, HashOf&& hashOf) {
        if (!table_) return;
        uint64_t* cells = table_->Slots();
        const size_t mask = table_->mask;
        size_t hole = Home(hash);
        for (; cells[hole] != 0 && Address(cells[hole]) != address; hole = (hole + 1) & mask) {
        }
        if (cells[hole] == 0) return;
        // Entries after the hole move back into it unless their home lies
        // cyclically after the hole, up to where they stand.
        for (size_t next = (hole + 1) & mask; cells[next] != 0; next = (next + 1) & mask) {
            const size_t home = HomeOf(cells[next], hashOf);
            if (((next - home) & mask) >= ((next - hole) & mask)) {
                cells[hole] = cells[next];
                hole = next;
            }
        }
        cells[hole] = 0;
        --table_->count;
    }

    // Most containers never grow an index: they skip the call.
    void Clear() noexcept {
        if (table_) std::free(std::exchange(table_, nullptr));
    }

    void swap(HashIndex& other) noexcept { std::swap(table_, other.table_); }

private:
    static constexpr uint64_t kTagMask = ~uint64_t{0} << 48;
    static constexpr int kTagBits = 16;
    static constexpr size_t kFirstCapacity = 16;

    // The sizes, followed by the cells.
    struct Table {
        uint32_t mask;
        uint32_t shift;
        uint32_t count;
        uint32_t unused;
        uint64_t* Slots() noexcept { return reinterpret_cast<uint64_t*>(this + 1); }
        const uint64_t* Slots() const noexcept { return reinterpret_cast<const uint64_t*>(this + 1); }
    };
    static_assert(sizeof(Table) % sizeof(uint64_t) == 0);

    static const void* Address(uint64_t slot) noexcept { return reinterpret_cast<const void*>(slot & ~kTagMask); }
    size_t Capacity() const noexcept { return table_ ? size_t{table_->mask} + 1 : 0; }
    bool Full() const noexcept { return (size() + 1) * 4 > Capacity() * 3; }
    size_t Home(uint64_t hash) const noexcept { return static_cast<size_t>(hash >> table_->shift); }

    // The home of the entry in a slot: from its stored bits while they hold
    // enough of its hash, else from the hash itself.
    template <class HashOf>
    size_t HomeOf(uint64_t slot, HashOf&& hashOf) const {
        if (64 - table_->shift <= kTagBits) return Home(slot & kTagMask);
        return Home(hashOf(Address(slot)));
    }

    static uint64_t Bits(const void* address) noexcept {
        const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address));
        if ((bits & kTagMask) != 0) std::abort();
        return bits;
    }

    void Place(uint64_t hash, const void* address) noexcept {
        PlaceSlot(Home(hash), (hash & kTagMask) | Bits(address));
    }
    void PlaceSlot(size_t at, uint64_t slot) noexcept {
        uint64_t* cells = table_->Slots();
        while (cells[at] != 0) at = (at + 1) & table_->mask;
        cells[at] = slot;
    }

    template <class HashOf>
    void Grow(HashOf&& hashOf) {
        const size_t oldCapacity = Capacity();
        const size_t capacity = oldCapacity ? 2 * oldCapacity : kFirstCapacity;
        // Zeroed by the allocator: large blocks come zeroed from the system.
        auto* fresh = static_cast<Table*>(std::calloc(1, sizeof(Table) + capacity * sizeof(uint64_t)));
        if (!fresh) throw std::bad_alloc();
        fresh->mask = static_cast<uint32_t>(capacity - 1);
        fresh->shift = static_cast<uint32_t>(64 - std::countr_zero(capacity));
        fresh->count = table_ ? table_->count : 0;
        Table* old = std::exchange(table_, fresh);
        if (!old) return;
        const uint64_t* oldCells = old->Slots();
        for (size_t at = 0; at < oldCapacity; ++at) {
            if (oldCells[at] != 0) PlaceSlot(HomeOf(oldCells[at], hashOf), oldCells[at]);
        }
        std::free(old);
    }

    Table* table_ = nullptr;
};

#pragma once
// An open-addressing hash index over the entries of a node-based container.
//
// Each slot holds an entry's address (below 2^48, as every user-space address
// here) with the top 16 bits of the entry's hash above it, so that most
// probes that miss are told apart without reading the entry. An entry's home
// slot is given by the top bits of its hash: up to 2^16 slots the stored bits
// alone tell it, so growing moves entries without hashing them again.
// Linear probing; removal shifts the following entries back, so no slot is
// ever a tombstone. The index keeps at most three entries in four slots.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

class HashIndex {
 public:
  size_t size() const noexcept { return count_; }
  bool active() const noexcept { return slots_ != nullptr; }

  // The address entered with `hash` for which `same(address)` holds, or null.
  template <class Same>
  const void* Find(uint64_t hash, Same&& same) const {
    if (!slots_) return nullptr;
    const uint64_t tag = hash & kTagMask;
    for (size_t at = Home(hash);; at = (at + 1) & mask_) {
      const uint64_t slot = slots_[at];
      if (slot == 0) return nullptr;
      if ((slot & kTagMask) == tag && same(Address(slot))) return Address(slot);
    }
  }

  // Where `hash` leads in an active index: the slot of the address for
  // which `same(address)` holds, or else the free slot where it would go.
  template <class Same>
  size_t Locate(uint64_t hash, Same&& same) const {
    const uint64_t tag = hash & kTagMask;
    size_t at = Home(hash);
    for (uint64_t slot; (slot = slots_[at]) != 0; at = (at + 1) & mask_) {
      if ((slot & kTagMask) == tag && same(Address(slot))) break;
    }
    return at;
  }
  // The address in a slot Locate gave, or null for a free one.
  const void* AddressAt(size_t slot) const noexcept { return slots_[slot] ? Address(slots_[slot]) : nullptr; }

  // Enters an address at the free slot Locate gave for its hash, unless the
  // index must grow first.
  template <class HashOf>
  void InsertAt(size_t slot, uint64_t hash, const void* address, HashOf&& hashOf) {
    if (Full()) {
      Grow(hashOf);
      Place(hash, address);
    } else {
      slots_[slot] = (hash & kTagMask) | Bits(address);
    }
    ++count_;
  }

  // Enters an address that is not in the index yet. `hashOf(address)` gives
  // the hash of an address already entered, for growing.
  template <class HashOf>
  void Insert(uint64_t hash, const void* address, HashOf&& hashOf) {
    if (Full()) Grow(hashOf);
    Place(hash, address);
    ++count_;
  }

  // Removes an address entered with `hash`; nothing when it is not there.
  template <class HashOf>
  void Erase(uint64_t hash, const void* address, HashOf&& hashOf) {
    if (!slots_) return;
    size_t hole = Home(hash);
    for (; slots_[hole] != 0 && Address(slots_[hole]) != address; hole = (hole + 1) & mask_) {}
    if (slots_[hole] == 0) return;
    // Entries after the hole move back into it unless their home lies
    // cyclically after the hole, up to where they stand.
    for (size_t next = (hole + 1) & mask_; slots_[next] != 0; next = (next + 1) & mask_) {
      const size_t home = HomeOf(slots_[next], hashOf);
      if (((next - home) & mask_) >= ((next - hole) & mask_)) {
        slots_[hole] = slots_[next];
        hole = next;
      }
    }
    slots_[hole] = 0;
    --count_;
  }

  void Clear() noexcept {
    slots_.reset();
    mask_ = 0;
    shift_ = 0;
    count_ = 0;
  }

  void swap(HashIndex& other) noexcept {
    slots_.swap(other.slots_);
    std::swap(mask_, other.mask_);
    std::swap(shift_, other.shift_);
    std::swap(count_, other.count_);
  }

 private:
  static constexpr uint64_t kTagMask = ~uint64_t{0} << 48;
  static constexpr int kTagBits = 16;
  static constexpr size_t kFirstCapacity = 16;

  struct FreeSlots {
    void operator()(uint64_t* block) const noexcept { std::free(block); }
  };

  static const void* Address(uint64_t slot) noexcept { return reinterpret_cast<const void*>(slot & ~kTagMask); }
  size_t Capacity() const noexcept { return slots_ ? size_t{mask_} + 1 : 0; }
  bool Full() const noexcept { return (count_ + 1) * 4 > Capacity() * 3; }
  size_t Home(uint64_t hash) const noexcept { return static_cast<size_t>(hash >> shift_); }

  // The home of the entry in a slot: from its stored bits while they hold
  // enough of its hash, else from the hash itself.
  template <class HashOf>
  size_t HomeOf(uint64_t slot, HashOf&& hashOf) const {
    if (64 - shift_ <= kTagBits) return Home(slot & kTagMask);
    return Home(hashOf(Address(slot)));
  }

  static uint64_t Bits(const void* address) noexcept {
    const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address));
    if ((bits & kTagMask) != 0) std::abort();
    return bits;
  }

  void Place(uint64_t hash, const void* address) noexcept { PlaceSlot(Home(hash), (hash & kTagMask) | Bits(address)); }
  void PlaceSlot(size_t at, uint64_t slot) noexcept {
    while (slots_[at] != 0) at = (at + 1) & mask_;
    slots_[at] = slot;
  }

  template <class HashOf>
  void Grow(HashOf&& hashOf) {
    const size_t oldCapacity = Capacity();
    const size_t capacity = oldCapacity ? 2 * oldCapacity : kFirstCapacity;
    // Zeroed by the allocator: large blocks come zeroed from the system.
    auto* fresh = static_cast<uint64_t*>(std::calloc(capacity, sizeof(uint64_t)));
    if (!fresh) throw std::bad_alloc();
    std::unique_ptr<uint64_t[], FreeSlots> old = std::exchange(slots_, std::unique_ptr<uint64_t[], FreeSlots>(fresh));
    mask_ = static_cast<uint32_t>(capacity - 1);
    shift_ = static_cast<uint32_t>(64 - std::countr_zero(capacity));
    for (size_t at = 0; at < oldCapacity; ++at) {
      if (old[at] != 0) PlaceSlot(HomeOf(old[at], hashOf), old[at]);
    }
  }

  std::unique_ptr<uint64_t[], FreeSlots> slots_;
  uint32_t mask_ = 0;
  uint32_t shift_ = 0;
  uint32_t count_ = 0;
};

#pragma once
// Which storage is alive, and the lock of every registry operation. Both
// are created before any code runs and never destroyed, so that threads
// still running at exit can release values safely.

#include <cstddef>
#include <mutex>
#include <vector>

// The re-entrant lock of every registry operation. Copies of plain values
// never take it.
extern std::recursive_mutex& DataLock;

// Which storage is alive: the addresses of live ArrayStorage, DictStorage
// and IteratorCell objects. Queries take DataLock.
class StorageRegistry {
 public:
  bool Contains(const void* address) const;
  size_t Size() const;

 private:
  friend struct StorageLifetime;
  // An open-addressing set of addresses (linear probing, null marks a free
  // slot), so that entering and removing storage allocates nothing.
  bool Has(const void* address) const;
  void Insert(const void* address);
  void Erase(const void* address) noexcept;
  size_t SlotOf(const void* address) const;

  std::vector<const void*> slots_;
  size_t count_ = 0;
};

const StorageRegistry& ArrayRegistry();
const StorageRegistry& DictRegistry();
const StorageRegistry& HandleRegistry();

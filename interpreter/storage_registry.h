#pragma once
// Which storage is alive, and the lock of every registry operation. Both
// are created before any code runs and never destroyed, so that threads
// still running at exit can release values safely.

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

// The lock of every registry operation. It is held for a few steps at a
// time, never across a wait or a call out of the registries, and never
// taken twice by one thread: taking it free is one exchange, and a thread
// that finds it taken yields until it is free.
class RegistryLock {
public:
    void lock() noexcept {
        while (held_.exchange(true, std::memory_order_acquire)) {
            while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
        }
    }
    void unlock() noexcept { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};

// Copies of plain values never take it.
extern RegistryLock& DataLock;

// Which storage a handle may name: the addresses of live IteratorCell
// objects, and of live ArrayStorage and DictStorage objects once a storage
// handle has named them (the rest never need the lock or a slot). Queries
// take DataLock.
class StorageRegistry {
public:
    bool Contains(const void* address) const;
    // How many storages of the registry's kind are alive, registered or not.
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
    std::atomic<size_t> live_{0};
};

const StorageRegistry& ArrayRegistry();
const StorageRegistry& DictRegistry();
const StorageRegistry& HandleRegistry();

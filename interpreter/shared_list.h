#pragma once
// A copy-on-write list, for what many values carry unchanged.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "interpreter/block_cache.h"

// An ordered list that shares its items between copies until one of them is
// changed (copy on write). Copying costs one atomic increment, an empty list
// costs nothing. Reading is through the const interface; every change goes
// through a mutating member, which first makes the items this list's own.
// A reference returned by MutableAt is valid until the list is next copied
// or changed.
template <class T>
class SharedList {
public:
    constexpr SharedList() noexcept = default;
    SharedList(std::initializer_list<T> items) {
        if (items.size() != 0) block_ = new Block(std::vector<T>(items));
    }
    SharedList(const SharedList& other) noexcept : block_(other.block_) {
        if (block_) block_->references.fetch_add(1, std::memory_order_relaxed);
    }
    SharedList(SharedList&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    SharedList& operator=(const SharedList& other) noexcept {
        SharedList(other).swap(*this);
        return *this;
    }
    SharedList& operator=(SharedList&& other) noexcept {
        SharedList(std::move(other)).swap(*this);
        return *this;
    }
    ~SharedList() { Drop(); }

    void swap(SharedList& other) noexcept { std::swap(block_, other.block_); }

    size_t size() const noexcept { return block_ ? block_->items.size() : 0; }
    bool empty() const noexcept { return size() == 0; }
    const T& operator[](size_t index) const { return block_->items[index]; }
    const T& front() const { return block_->items.front(); }
    const T& back() const { return block_->items.back(); }
    const T* begin() const noexcept { return block_ ? block_->items.data() : nullptr; }
    const T* end() const noexcept { return block_ ? block_->items.data() + block_->items.size() : nullptr; }
    // True when both lists use the same items (a copy not changed since).
    bool SharesItemsWith(const SharedList& other) const noexcept { return block_ == other.block_; }

    T& MutableAt(size_t index) { return Owned()[index]; }
    void push_back(T item) { Owned().push_back(std::move(item)); }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        return Owned().emplace_back(std::forward<Args>(args)...);
    }
    void pop_back() { Owned().pop_back(); }
    void clear() noexcept {
        Drop();
        block_ = nullptr;
    }

private:
    struct Block {
        explicit Block(std::vector<T> initial) : items(std::move(initial)) {}
        std::atomic<int32_t> references{1};
        std::vector<T> items;
        static void* operator new(size_t size) { return CachedNew<Block>(size); }
        static void operator delete(void* block, size_t size) noexcept { CachedDelete<Block>(block, size); }
    };

    std::vector<T>& Owned() {
        if (!block_) {
            block_ = new Block({});
        } else if (block_->references.load(std::memory_order_acquire) != 1) {
            Block* copy = new Block(block_->items);
            Drop();
            block_ = copy;
        }
        return block_->items;
    }
    void Drop() noexcept {
        if (block_ && block_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
    }

    Block* block_ = nullptr;
};

#pragma once
// The nodes of one container, carved from chunks the container owns: a new
// node costs a few steps instead of a trip to the heap, and a freed one waits
// on the pool's own list for the container's next insert. Chunks double in
// size up to a cap, so a small dict holds one or two small chunks and a large
// one wastes at most one chunk's tail. The chunks go back when the container
// is emptied or dies. Sanitizer builds give each node its own heap block, so
// that they still see each use after free.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "interpreter/block_cache.h"
#include "platform/sanitizers.h"

class NodePool {
public:
    NodePool() = default;
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;
    ~NodePool() {
        while (chunk_) ::operator delete(std::exchange(chunk_, chunk_->previous));
    }

    // A block of kSize bytes; every block of one pool has the same size.
    template <size_t kSize>
    void* Allocate() {
        if (kPassThrough) {
            void* block = ::operator new(kSize);
            ++live_;
            return block;
        }
        if (free_) {
            void* block = free_;
            free_ = *static_cast<void**>(block);
            ++live_;
            return block;
        }
        if (!chunk_ || used_ == capacity_) AddChunk<kSize>();
        ++live_;
        return chunk_->Blocks() + kSize * used_++;
    }

    // Takes a block back; the chunks go once no block is in use.
    template <size_t kSize>
    void Free(void* block) noexcept {
        if (kPassThrough) {
            --live_;
            ::operator delete(block);
            return;
        }
        if (--live_ == 0) {
            Release<kSize>();
            return;
        }
        *static_cast<void**>(block) = free_;
        free_ = block;
    }

    // How many blocks are in use: the container's size.
    size_t Live() const noexcept { return live_; }

    // Exchanges the chunks of two pools (with the containers that use them).
    void swap(NodePool& other) noexcept {
        std::swap(chunk_, other.chunk_);
        std::swap(free_, other.free_);
        std::swap(capacity_, other.capacity_);
        std::swap(used_, other.used_);
        std::swap(live_, other.live_);
    }

private:
#if defined(NERL_SANITIZED)
    static constexpr bool kPassThrough = true;
#else
    static constexpr bool kPassThrough = false;
#endif
    static constexpr uint16_t kFirstPerChunk = 2;
    static constexpr uint16_t kMostPerChunk = 512;

    // A chunk's blocks follow its link to the one before; their sizes are
    // known from the chain: the oldest holds kFirstPerChunk blocks, and
    // each after it twice as many as the one before, up to kMostPerChunk.
    struct Chunk {
        Chunk* previous;
        char* Blocks() noexcept { return reinterpret_cast<char*>(this + 1); }
    };

    template <size_t kSize, uint16_t kCapacity>
    static constexpr size_t kBytes = sizeof(Chunk) + kSize* kCapacity;

    // The first two chunks of a dict come and go with it, as often as small
    // dicts do: their blocks are cached.
    template <size_t kSize>
    [[gnu::noinline]] void AddChunk() {
        const uint16_t capacity = chunk_ ? std::min<uint16_t>(capacity_ * 2, kMostPerChunk) : kFirstPerChunk;
        void* memory = capacity == kFirstPerChunk       ? BlockCache<kBytes<kSize, kFirstPerChunk>>::Allocate()
                       : capacity == 2 * kFirstPerChunk ? BlockCache<kBytes<kSize, 2 * kFirstPerChunk>>::Allocate()
                                                        : ::operator new(sizeof(Chunk) + kSize * capacity);
        chunk_ = new (memory) Chunk{chunk_};
        capacity_ = capacity;
        used_ = 0;
    }

    template <size_t kSize>
    void Release() noexcept {
        while (chunk_) {
            Chunk* previous = chunk_->previous;
            if (!previous) {
                BlockCache<kBytes<kSize, kFirstPerChunk>>::Free(chunk_);
            } else if (!previous->previous) {
                BlockCache<kBytes<kSize, 2 * kFirstPerChunk>>::Free(chunk_);
            } else {
                ::operator delete(chunk_);
            }
            chunk_ = previous;
        }
        free_ = nullptr;
    }

    Chunk* chunk_ = nullptr;
    void* free_ = nullptr;
    // The newest chunk's size and blocks handed out, and the blocks in use in
    // all of them.
    uint16_t capacity_ = 0;
    uint16_t used_ = 0;
    uint32_t live_ = 0;
};

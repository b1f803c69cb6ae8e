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

class NodePool {
 public:
  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  ~NodePool() {
    while (chunk_) {
      Chunk* previous = chunk_->previous;
      ::operator delete(chunk_);
      chunk_ = previous;
    }
  }

  // A block of kSize bytes; every block of one pool has the same size.
  template <size_t kSize>
  void* Allocate() {
    if (kPassThrough) return ::operator new(kSize);
    if (free_) {
      void* block = free_;
      free_ = *static_cast<void**>(block);
      ++chunk_->live;
      return block;
    }
    if (!chunk_ || chunk_->used == chunk_->capacity) AddChunk<kSize>();
    ++chunk_->live;
    return chunk_->Blocks() + kSize * chunk_->used++;
  }

  // Takes a block back; the chunks go once no block is in use.
  template <size_t kSize>
  void Free(void* block) noexcept {
    if (kPassThrough) {
      ::operator delete(block);
      return;
    }
    if (--chunk_->live == 0) {
      Release<kSize>();
      return;
    }
    *static_cast<void**>(block) = free_;
    free_ = block;
  }

  // Exchanges the chunks of two pools (with the containers that use them).
  void swap(NodePool& other) noexcept {
    std::swap(chunk_, other.chunk_);
    std::swap(free_, other.free_);
  }

 private:
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  static constexpr bool kPassThrough = true;
#else
  static constexpr bool kPassThrough = false;
#endif
  static constexpr uint16_t kFirstPerChunk = 2;
  static constexpr uint16_t kMostPerChunk = 512;

  // The newest chunk counts the blocks in use in all of them.
  struct alignas(std::max_align_t) Chunk {
    Chunk* previous;
    uint16_t capacity;
    uint16_t used;
    uint32_t live;
    char* Blocks() noexcept { return reinterpret_cast<char*>(this + 1); }
  };

  template <size_t kSize, uint16_t kCapacity>
  static constexpr size_t kBytes = sizeof(Chunk) + kSize * kCapacity;

  // The first two chunks of a dict come and go with it, as often as small
  // dicts do: their blocks are cached.
  template <size_t kSize>
  [[gnu::noinline]] void AddChunk() {
    const uint16_t capacity = chunk_ ? std::min<uint16_t>(chunk_->capacity * 2, kMostPerChunk) : kFirstPerChunk;
    void* memory = capacity == kFirstPerChunk       ? BlockCache<kBytes<kSize, kFirstPerChunk>>::Allocate()
                   : capacity == 2 * kFirstPerChunk ? BlockCache<kBytes<kSize, 2 * kFirstPerChunk>>::Allocate()
                                                    : ::operator new(sizeof(Chunk) + kSize * capacity);
    chunk_ = new (memory) Chunk{chunk_, capacity, 0, chunk_ ? chunk_->live : 0};
  }

  template <size_t kSize>
  void Release() noexcept {
    while (chunk_) {
      Chunk* previous = chunk_->previous;
      if (chunk_->capacity == kFirstPerChunk) {
        BlockCache<kBytes<kSize, kFirstPerChunk>>::Free(chunk_);
      } else if (chunk_->capacity == 2 * kFirstPerChunk) {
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
};

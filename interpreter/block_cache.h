#pragma once
// Per-thread caches of freed blocks of one size: storage that scripts make
// and drop at a high rate (texts, dict pairs) is handed out again before
// the heap is asked. A block freed on another thread than the one that made
// it joins that thread's cache. Sanitizer builds leave every block to the
// heap, so that they still see each use after free.

#include <cstddef>
#include <new>

#include "platform/sanitizers.h"

// Sets up what gives the calling thread's cached blocks back to the heap
// when the thread ends. Setting it up needs memory, so every thread that
// evaluates does it as it first takes the interpreter lock, before a script
// can have used the memory up; a cache's first use on any other thread does
// it then.
void PrepareBlockCaches() noexcept;

namespace block_cache_detail {

// The caches a thread has used, linked through their own thread storage.
struct CacheLink {
    CacheLink* next;
    void (*flush)() noexcept;
};

struct ThreadCaches {
    CacheLink* first;
    bool prepared;  // the thread's flusher is set up
    bool closed;    // the thread is ending: caches used from now on stay empty
};

inline thread_local ThreadCaches threadCaches{};

}  // namespace block_cache_detail

template <size_t kSize>
class BlockCache {
public:
    static void* Allocate() {
        if (kMostBlocks > 0 && cache_.top) {
            void* block = cache_.top;
            cache_.top = *static_cast<void**>(block);
            --cache_.count;
            return block;
        }
        return ::operator new(kSize);
    }

    static void Free(void* block) noexcept {
        if (kMostBlocks > 0 && cache_.count < kMostBlocks && (cache_.open || Open())) {
            *static_cast<void**>(block) = cache_.top;
            cache_.top = block;
            ++cache_.count;
            return;
        }
        ::operator delete(block);
    }

private:
    static_assert(kSize >= sizeof(void*));
#if defined(NERL_SANITIZED)
    static constexpr size_t kMostBlocks = 0;
#else
    static constexpr size_t kMostBlocks = 256;
#endif

    // Plain data, so that reaching it costs no initialisation check.
    struct Cache {
        void* top;
        size_t count;
        block_cache_detail::CacheLink link;
        bool linked;  // on the thread's list of caches
        bool open;    // takes blocks: linked, and the thread is not ending
    };

    // The cache's first use on this thread: it joins the thread's list.
    [[gnu::noinline, gnu::cold]] static bool Open() noexcept {
        using block_cache_detail::threadCaches;
        if (cache_.linked) return false;
        PrepareBlockCaches();
        cache_.linked = true;
        if (threadCaches.closed) return false;
        cache_.link = {threadCaches.first, &Flush};
        threadCaches.first = &cache_.link;
        cache_.open = true;
        return true;
    }

    // Gives the thread's cached blocks back to the heap as the thread ends.
    static void Flush() noexcept {
        cache_.open = false;
        while (cache_.top) {
            void* next = *static_cast<void**>(cache_.top);
            ::operator delete(cache_.top);
            cache_.top = next;
        }
        cache_.count = 0;
    }

    static inline thread_local Cache cache_{};
};

// A standard allocator whose single objects come from the BlockCache of
// their size.
template <class T>
struct CachedAllocator {
    using value_type = T;

    CachedAllocator() = default;
    template <class U>
    CachedAllocator(const CachedAllocator<U>&) noexcept {}

    T* allocate(size_t count) {
        if (count == 1 && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
            return static_cast<T*>(BlockCache<sizeof(T)>::Allocate());
        }
        return static_cast<T*>(::operator new(count * sizeof(T)));
    }
    void deallocate(T* block, size_t count) noexcept {
        if (count == 1 && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
            BlockCache<sizeof(T)>::Free(block);
            return;
        }
        ::operator delete(block);
    }

    template <class U>
    bool operator==(const CachedAllocator<U>&) const noexcept {
        return true;
    }
};

// operator new and delete for a class whose single objects come from the
// cache of their size.
template <class T>
void* CachedNew(size_t size) {
    return size == sizeof(T) ? BlockCache<sizeof(T)>::Allocate() : ::operator new(size);
}
template <class T>
void CachedDelete(void* block, size_t size) noexcept {
    if (size == sizeof(T)) {
        BlockCache<sizeof(T)>::Free(block);
    } else {
        ::operator delete(block);
    }
}

/*
 * Gives each thread a thread-local object, made at most once, whose destructor runs as the thread
 * ends, marks it closed and flushes every cache linked on it.
 */
#include "interpreter/block_cache.h"

namespace {

using block_cache_detail::threadCaches;

struct ThreadFlusher {
    ~ThreadFlusher() {
        threadCaches.closed = true;
        for (block_cache_detail::CacheLink* link = threadCaches.first; link; link = link->next) link->flush();
        threadCaches.first = nullptr;
    }
};

}  // namespace

void PrepareBlockCaches() noexcept {
    if (threadCaches.prepared) return;
    static thread_local ThreadFlusher flusher;
    (void)flusher;
    threadCaches.prepared = true;
}

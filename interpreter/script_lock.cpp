#include "interpreter/script_lock.h"

#include <chrono>

bool ScriptLock::Acquire(const std::atomic<bool>& stop) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> hold(mutex);
    // Wake up now and then to notice a stop even when nobody releases.
    while (depth > 0 && owner != self) {
        if (stop.load(std::memory_order_relaxed)) {
            return false;
        }
        released.wait_for(hold, std::chrono::milliseconds(50));
    }
    owner = self;
    ++depth;
    return true;
}

bool ScriptLock::Release() {
    std::unique_lock<std::mutex> hold(mutex);
    if (depth == 0 || owner != std::this_thread::get_id()) {
        return false;
    }
    if (--depth == 0) {
        owner = std::thread::id();
        hold.unlock();
        released.notify_one();
    }
    return true;
}

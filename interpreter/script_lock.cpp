#include "interpreter/script_lock.h"

#include <atomic>
#include <chrono>

#include "interpreter/run_control.h"

uint64_t ThreadOwnerToken() {
    static std::atomic<uint64_t> next{0};
    thread_local const uint64_t token = next.fetch_add(1, std::memory_order_relaxed) + 1;
    return token;
}

bool ScriptLock::Acquire(const std::function<bool()>& stopped) {
    const uint64_t self = ThreadOwnerToken();
    {
        std::lock_guard<std::mutex> hold(mutex);
        if (depth == 0 || owner == self) {
            owner = self;
            ++depth;
            return true;
        }
    }
    // The lock mutex is let go before the interpreter lock is taken back.
    WaitOutsideInterpreter outside;
    std::unique_lock<std::mutex> hold(mutex);
    // Wake up now and then to notice a stop even when nobody releases.
    while (depth > 0 && owner != self) {
        if (stopped()) {
            return false;
        }
        released.wait_for(hold, std::chrono::milliseconds(20));
    }
    owner = self;
    ++depth;
    return true;
}

bool ScriptLock::Release() {
    std::unique_lock<std::mutex> hold(mutex);
    if (depth == 0 || owner != ThreadOwnerToken()) {
        return false;
    }
    if (--depth == 0) {
        owner = 0;
        hold.unlock();
        released.notify_one();
    }
    return true;
}

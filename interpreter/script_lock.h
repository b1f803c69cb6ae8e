#pragma once
// A lock that scripts create with _createlock: recursive for the thread that
// holds it, and owner-checked, so a script that releases a lock it does not
// hold gets a refusal instead of undefined behaviour.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class ScriptLock {
public:
    // Waits until the lock is free or already this thread's. Gives up and
    // answers false once stop is set, so a stopped run never hangs here.
    bool Acquire(const std::atomic<bool>& stop);
    // False when the calling thread does not hold the lock.
    bool Release();

private:
    std::mutex mutex;
    std::condition_variable released;
    std::thread::id owner;
    int depth = 0;
};

#pragma once
// A lock that scripts create with _createlock: recursive for the thread that
// holds it, and owner-checked, so a script that releases a lock it does not
// hold gets a refusal instead of undefined behaviour. The owner is named by
// a token that no other thread ever gets, so a lock left held by an ended
// thread stays held instead of passing to a later thread.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class ScriptLock {
public:
    // Waits, outside the interpreter, until the lock is free or already this
    // thread's. Gives up and answers false once stopped() is true, so a
    // stopped run never hangs here.
    bool Acquire(const std::function<bool()>& stopped);
    // False when the calling thread does not hold the lock.
    bool Release();

private:
    std::mutex mutex;
    std::condition_variable released;
    uint64_t owner = 0;
    int depth = 0;
};

// The calling thread's owner token: never 0, never given to another thread.
uint64_t ThreadOwnerToken();

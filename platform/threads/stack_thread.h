#pragma once
// Threads with a stack of a chosen size, and where a thread's stack ends.

#include <pthread.h>

#include <cstddef>
#include <functional>

// Starts work on a new thread with a stack of stackBytes (only reserved;
// pages are committed as they are touched). Whatever work throws ends only
// that thread. With joinable null the thread is detached, else its id is
// stored there for pthread_join. False, without running work, when the
// thread cannot be started, or when its stack would leave the process less
// than the memory reserve below its address-space limit.
bool StartStackThread(std::size_t stackBytes, std::function<void()> work, pthread_t* joinable);

// Runs work on such a thread and waits for it; whatever work throws reaches
// the caller. False, without running work, when the thread cannot be started.
bool RunOnStackThread(std::size_t stackBytes, const std::function<void()>& work);

// The calling thread's stack: the lowest address its frames may use (above
// its guard) and the bytes from there up; null and 0 when unknown.
struct StackExtent {
    const char* low = nullptr;
    std::size_t size = 0;
};
StackExtent CurrentStackExtent();

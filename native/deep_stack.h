#pragma once
// Running deeply recursive library code (the standard regex matcher
// backtracks by recursion, one level per character it consumes) without
// overflowing the calling thread's stack.

#include <cstddef>
#include <functional>

// Runs work on the calling thread when its stack has `bytes` to spare, else
// on a helper thread with a stack of that size and waits for it; whatever
// work throws reaches the caller. The helper's stack is reserved address
// space, so only the part that is used takes memory. False, without running
// work, when no such stack can be had: more than the machine's physical
// memory, or the mapping or thread cannot be made.
bool RunWithStack(size_t bytes, const std::function<void()>& work);

// The lowest address the calling thread's frames may use (above its guard
// page), and how far below the caller that is; null and 0 when unknown.
const char* StackLowEnd();
size_t RemainingStack();

size_t PhysicalMemory();

// Thrown by CheckStack inside RunGrowingStack's work.
struct StackShort {};

// Below this address CheckStack throws; null outside RunGrowingStack.
extern thread_local const char* StackFloor;

// Called by the work of RunGrowingStack at points between which it uses at
// most the margin given there: whether less is left, and (CheckStack) a
// StackShort thrown then.
inline bool StackIsShort() { return static_cast<const char*>(__builtin_frame_address(0)) < StackFloor; }
inline void CheckStack() {
    if (StackIsShort()) throw StackShort{};
}

// Runs work with `margin` bytes kept free below every CheckStack: first on
// at least `first` bytes of stack (the calling thread's when it has them),
// and again from the start, on a stack four times as large as the last, each
// time the work runs short, up to `largest` bytes. False when even that ran
// short. What else work throws reaches the caller.
bool RunGrowingStack(size_t first, size_t largest, size_t margin, const std::function<void()>& work);

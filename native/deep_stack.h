#pragma once
// Running deeply recursive library code (the standard regex matcher
// backtracks by recursion, one level per character it consumes) without
// overflowing the calling thread's stack.

#include <cstddef>
#include <functional>

// Runs work on the calling thread when its stack has `bytes` to spare and
// they are at most CallerStackShare, else on a helper thread with a stack of
// that size and waits for it; whatever work throws reaches the caller. The
// helper's stack is reserved address space, so only the part that is used
// takes memory. The stacks of all helpers under way together stay within
// OwnStackBudget(): a helper waits (outside the interpreter) for its share.
// False, without running work, when no such stack can be had: more than the
// budget, the run stopped while waiting, or the mapping or thread cannot be
// made.
bool RunWithStack(size_t bytes, const std::function<void()>& work);

// The most a thread's own stack gives such work, so that what it touched
// there, which stays with the thread, is little.
inline constexpr size_t CallerStackShare = size_t{64} << 20;

// 1 GiB, or an eighth of the machine's memory when that is less.
size_t OwnStackBudget();

// The lowest address the calling thread's frames may use (above its guard
// page), and how far below the caller that is; null and 0 when unknown.
const char* StackLowEnd();
size_t RemainingStack();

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
// and again from the start, on a larger stack, each time the work runs
// short, up to `largest` bytes (at most OwnStackBudget()). The next stack is
// four times the last, or what `needed` (given the bytes the work ran short
// on) expects the work to need when that is more. When that is more than
// twice `largest`, the work would not fit even if the rest of it took half
// as much as expected, and no further run is made. False when even the
// largest stack ran short, or no stack could be had. What else work throws
// reaches the caller.
bool RunGrowingStack(size_t first, size_t largest, size_t margin, const std::function<void()>& work,
                     const std::function<size_t(size_t had)>& needed = {});

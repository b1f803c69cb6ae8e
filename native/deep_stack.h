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

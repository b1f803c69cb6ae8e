/*
 * Checks that StartStackThread and RunOnStackThread give joinable and detached threads the stack
 * size asked for. It also checks that a throw from the work either stays in its own thread or
 * reaches RunOnStackThread's caller, and that an impossible size starts nothing. LookAtStack reads
 * CurrentStackExtent and tests whether a local's address falls inside it.
 */
#include "platform/threads/stack_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

constexpr std::size_t kStack = std::size_t{64} << 20;

// The stack the calling thread has, and whether a local of the caller lies in it.
struct SeenStack {
    std::size_t size = 0;
    bool holdsCaller = false;
};

SeenStack LookAtStack() {
    const StackExtent stack = CurrentStackExtent();
    const char local = 0;
    // A null low means the extent is unknown, which counts as not holding the caller.
    return {stack.size, stack.low && &local > stack.low && &local < stack.low + stack.size};
}

TEST(StackThread, JoinableAndDetachedThreadsGetTheStackAskedFor) {
    SeenStack joined;
    pthread_t thread;
    ASSERT_TRUE(StartStackThread(
        kStack, [&] { joined = LookAtStack(); }, &thread));
    pthread_join(thread, nullptr);
    // Allows up to 64 KiB less than asked: a 64 MiB request (67108864) must show at least 67043328
    // bytes.
    EXPECT_GE(joined.size, kStack - (std::size_t{64} << 10));
    EXPECT_TRUE(joined.holdsCaller);

    std::atomic<std::size_t> detachedSize{0};
    ASSERT_TRUE(StartStackThread(
        kStack, [&] { detachedSize = LookAtStack().size; }, nullptr));
    // A detached thread cannot be joined, so this polls for about 5 s at most until it records a
    // size.
    for (int wait = 0; wait < 5000 && detachedSize == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(detachedSize.load(), kStack - (std::size_t{64} << 10));
}

TEST(StackThread, TheCallingThreadsStackHoldsItsFrames) { EXPECT_TRUE(LookAtStack().holdsCaller); }

TEST(StackThread, WhatTheWorkThrowsEndsOnlyItsThreadOrReachesTheWaitingCaller) {
    pthread_t thread;
    ASSERT_TRUE(StartStackThread(
        kStack, [] { throw std::runtime_error("lost"); }, &thread));
    pthread_join(thread, nullptr);

    EXPECT_THROW(RunOnStackThread(kStack, [] { throw std::runtime_error("kept"); }), std::runtime_error);
    bool ran = false;
    EXPECT_TRUE(RunOnStackThread(kStack, [&] { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST(StackThread, AStackTooSmallForAnyThreadStartsNothing) {
    bool ran = false;
    pthread_t thread;
    EXPECT_FALSE(StartStackThread(
        1, [&] { ran = true; }, &thread));
    EXPECT_FALSE(RunOnStackThread(1, [&] { ran = true; }));
    EXPECT_FALSE(ran);
}

}  // namespace

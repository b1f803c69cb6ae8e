#include "native/deep_stack.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/sanitizers.h"

namespace {

constexpr size_t kMargin = size_t{64} << 10;

// ThreadSanitizer follows at most 64K nested calls, so its build refuses
// stacks beyond a few megabytes (the regex tests show that refusal).
#if defined(NERL_THREAD_SANITIZER)
#define SKIP_WITHOUT_LARGE_STACKS() GTEST_SKIP() << "no large stacks under ThreadSanitizer"
#else
#define SKIP_WITHOUT_LARGE_STACKS() (void)0
#endif

// Recurses `levels` times with about 1 KB per level, checking the stack at
// every level as the regex matcher's steps do.
[[gnu::noinline]] size_t Recurse(size_t levels) {
    CheckStack();
    volatile char pad[1024];
    pad[levels % sizeof pad] = 1;
    if (levels == 0) return pad[0];
    return Recurse(levels - 1) + pad[levels % sizeof pad];
}

TEST(GrowingStack, RunsAgainOnLargerStacksUntilTheWorkFits) {
    SKIP_WITHOUT_LARGE_STACKS();
    int runs = 0;
    size_t result = 0;
    EXPECT_TRUE(RunGrowingStack(kMargin, size_t{1} << 30, kMargin, [&] {
        ++runs;
        result = Recurse(100000);  // about 100 MB
    }));
    EXPECT_GE(runs, 2);
    EXPECT_EQ(result, 100001u);
}

TEST(GrowingStack, WorkTooDeepForTheLargestStackFailsWithoutCrashing) {
    SKIP_WITHOUT_LARGE_STACKS();
    int runs = 0;
    EXPECT_FALSE(RunGrowingStack(kMargin, size_t{16} << 20, kMargin, [&] {
        ++runs;
        Recurse(1000000);  // about 1 GB
    }));
    EXPECT_GE(runs, 1);
    EXPECT_TRUE(RunGrowingStack(kMargin, size_t{16} << 20, kMargin, [] { Recurse(1000); })) << "works again";
}

// The estimate of what the work needs sizes the next stack, and refuses the
// work at once when it is more than twice the largest.
TEST(GrowingStack, TheExpectedNeedSizesTheNextStackOrRefusesTheWork) {
    SKIP_WITHOUT_LARGE_STACKS();
    int runs = 0;
    const auto deep = [&] {
        ++runs;
        Recurse(100000);  // about 100 MB
    };
    EXPECT_TRUE(RunGrowingStack(kMargin, size_t{1} << 30, kMargin, deep, [](size_t) { return size_t{128} << 20; }));
    EXPECT_EQ(runs, 2);

    runs = 0;
    std::vector<size_t> had;
    EXPECT_FALSE(RunGrowingStack(kMargin, size_t{1} << 30, kMargin, deep, [&](size_t bytes) {
        had.push_back(bytes);
        return size_t{4} << 30;
    }));
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(had.size(), 1u);
    EXPECT_GE(had[0], kMargin);

    runs = 0;
    EXPECT_TRUE(RunGrowingStack(kMargin, size_t{1} << 30, kMargin, deep, [](size_t) { return size_t{2} << 30; }))
        << "twice the largest still runs on the largest";
    EXPECT_EQ(runs, 2);
}

TEST(GrowingStack, OtherExceptionsReachTheCaller) {
    EXPECT_THROW(RunGrowingStack(kMargin, size_t{16} << 20, kMargin, [] { throw std::runtime_error("work"); }),
                 std::runtime_error);
    EXPECT_TRUE(RunGrowingStack(kMargin, size_t{16} << 20, kMargin, [] { Recurse(10); }));
}

}  // namespace

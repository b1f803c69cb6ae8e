#include "native/deep_stack.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "interpreter/run_control.h"
#include "platform/memory/memory_budget.h"

#include "platform/threads/stack_thread.h"

namespace {

// Kept free below the requested bytes on the calling thread, for the
// frames of whatever the work calls besides the recursion it was sized for.
constexpr size_t SpareStack = size_t{256} << 10;

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer follows at most 64K nested calls per thread and fails
// beyond; its frames are larger than 64 bytes, so no stack of this size
// holds more.
constexpr size_t LargestStack = size_t{4} << 20;
#else
constexpr size_t LargestStack = ~size_t{0};
#endif

// A stack of reserved, lazily committed pages with a guard page below it.
class ReservedStack {
public:
    explicit ReservedStack(size_t bytes) {
        const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        usable_ = (bytes + page - 1) / page * page;
        mapped_ = usable_ + page;
        void* memory = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED) return;
        memory_ = static_cast<char*>(memory);
        if (mprotect(memory_, page, PROT_NONE) != 0) {
            munmap(memory_, mapped_);
            memory_ = nullptr;
        }
        base_ = memory_ ? memory_ + page : nullptr;
        // A deep match touches its stack page after page: in huge pages that
        // is a fault per 2 MiB instead of per 4 KiB.
        if (base_) AdviseHugePages(base_, usable_);
    }
    ~ReservedStack() {
        if (memory_) munmap(memory_, mapped_);
    }
    ReservedStack(const ReservedStack&) = delete;
    ReservedStack& operator=(const ReservedStack&) = delete;

    char* Base() const { return base_; }
    size_t Size() const { return usable_; }

private:
    char* memory_ = nullptr;
    char* base_ = nullptr;
    size_t usable_ = 0;
    size_t mapped_ = 0;
};

size_t PhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? static_cast<size_t>(pages) * static_cast<size_t>(pageSize) : 0;
}

// The bytes of helper stacks under way, within OwnStackBudget().
class StackBudget {
public:
    // Waits until `bytes` more fit; false when the run stops first.
    bool Take(size_t bytes) {
        std::unique_lock hold(lock_);
        while (used_ + bytes > OwnStackBudget()) {
            if (StopRequested()) return false;
            freed_.wait_for(hold, std::chrono::milliseconds(50));
        }
        used_ += bytes;
        return true;
    }
    void Give(size_t bytes) {
        {
            std::lock_guard hold(lock_);
            used_ -= bytes;
        }
        freed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable freed_;
    size_t used_ = 0;
};

// Never destroyed: detached script threads may still match during exit.
StackBudget& Budget() {
    static auto* budget = new StackBudget;
    return *budget;
}

struct HelperJob {
    const std::function<void()>* work;
    std::exception_ptr failure;
};

void* RunHelperJob(void* argument) {
    auto* job = static_cast<HelperJob*>(argument);
    try {
        (*job->work)();
    } catch (...) {
        job->failure = std::current_exception();
    }
    return nullptr;
}

}  // namespace

const char* StackLowEnd() {
    thread_local const char* const lowEnd = CurrentStackExtent().low;
    return lowEnd;
}

size_t RemainingStack() {
    const char* lowEnd = StackLowEnd();
    const auto* here = static_cast<const char*>(__builtin_frame_address(0));
    return lowEnd && here > lowEnd ? static_cast<size_t>(here - lowEnd) : 0;
}

size_t OwnStackBudget() {
    static const size_t budget = std::min({size_t{1} << 30, PhysicalMemory() / 8, LargestStack});
    return budget;
}

bool RunWithStack(size_t bytes, const std::function<void()>& work) {
    if (bytes > LargestStack) return false;
    if (const size_t remaining = RemainingStack();
        bytes <= CallerStackShare && bytes <= remaining && remaining - bytes >= SpareStack) {
        work();
        return true;
    }
    if (bytes > OwnStackBudget()) return false;

    StackBudget& budget = Budget();
    if (!budget.Take(bytes)) return false;
    struct Share {
        StackBudget& budget;
        size_t bytes;
        ~Share() { budget.Give(bytes); }
    } share{budget, bytes};
    ReservedStack stack(bytes + SpareStack);
    if (!stack.Base()) return false;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    HelperJob job{&work, nullptr};
    pthread_t thread;
    const bool started = pthread_attr_setstack(&attributes, stack.Base(), stack.Size()) == 0 &&
                         pthread_create(&thread, &attributes, RunHelperJob, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) return false;
    pthread_join(thread, nullptr);
    if (job.failure) std::rethrow_exception(job.failure);
    return true;
}

thread_local const char* StackFloor = nullptr;

bool RunGrowingStack(size_t first, size_t largest, size_t margin, const std::function<void()>& work,
                     const std::function<size_t(size_t had)>& needed) {
    largest = std::min(largest, OwnStackBudget());
    if (largest < margin + SpareStack) return false;
    size_t bytes = std::min(std::max(first, 2 * margin), largest);
    for (;;) {
        bool shortOfStack = false;
        size_t had = bytes;
        const bool ran = RunWithStack(bytes, [&] {
            // The work gets the bytes asked for, or all the thread has when
            // that is more: all of a helper's stack, CallerStackShare of the
            // calling thread's.
            const size_t remaining = RemainingStack();
            had = std::max(had, std::min({remaining, std::max(bytes, CallerStackShare), LargestStack}));
            struct FloorScope {
                ~FloorScope() { StackFloor = nullptr; }
            } scope;
            StackFloor = StackLowEnd() + margin + (remaining - std::min(remaining, had));
            try {
                work();
            } catch (const StackShort&) {
                shortOfStack = true;
            }
        });
        if (!ran) return false;
        if (!shortOfStack) return true;
        if (had >= largest) return false;
        const size_t expected = needed ? needed(had) : 0;
        if (expected / 2 > largest) return false;
        bytes = std::min(std::max(had > largest / 4 ? largest : had * 4, expected), largest);
    }
}

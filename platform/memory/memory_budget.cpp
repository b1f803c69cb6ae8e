#include "platform/memory/memory_budget.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "platform/sanitizers.h"

namespace {

constexpr std::size_t kUnbudgeted = SIZE_MAX;

// Plain data with a constant start, so that reaching it costs no
// initialisation check. Outside any scope untilMeasure never runs out.
struct Account {
    std::size_t untilMeasure;
    int scopes;
};
constinit thread_local Account account{kUnbudgeted, 0};

// Threads inside a scope. Each asks for its share of a measure's worth
// between two measures, so that together they go at most about that far
// past the budget however many there are.
std::atomic<std::size_t> budgetedThreads{0};

// Reads a small file of /proc into buffer (zero-terminated) without the heap;
// false when it cannot be read.
bool ReadProcFile(const char* path, char* buffer, std::size_t size) noexcept {
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    std::size_t filled = 0;
    while (filled + 1 < size) {
        const ssize_t got = ::read(file, buffer + filled, size - 1 - filled);
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(file);
    buffer[filled] = '\0';
    return filled > 0;
}

std::size_t ParseCount(const char* text) noexcept {
    while (*text == ' ' || *text == '\t') ++text;
    std::size_t count = 0;
    for (; *text >= '0' && *text <= '9'; ++text) count = count * 10 + static_cast<std::size_t>(*text - '0');
    return count;
}

// Whether `bytes` more leave at least the reserve below `room`.
bool LeavesReserve(std::size_t room, std::size_t bytes) noexcept {
    return bytes <= room && room - bytes >= kMemoryReserve;
}

bool AddressSpaceFits(std::size_t bytes) noexcept {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    const std::size_t mapped = MappedBytes();
    return mapped <= limit.rlim_cur && LeavesReserve(limit.rlim_cur - mapped, bytes);
}

}  // namespace

std::size_t MappedBytes() noexcept {
    char text[256];
    if (!ReadProcFile("/proc/self/statm", text, sizeof text)) return 0;
    return ParseCount(text) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

BudgetScope::BudgetScope() noexcept {
    if (account.scopes++ > 0) return;
    account.untilMeasure = 0;
    budgetedThreads.fetch_add(1, std::memory_order_relaxed);
}

BudgetScope::~BudgetScope() {
    if (--account.scopes > 0) return;
    account.untilMeasure = kUnbudgeted;
    budgetedThreads.fetch_sub(1, std::memory_order_relaxed);
}

bool AddressSpaceAllows(std::size_t bytes) noexcept { return AddressSpaceFits(bytes); }

// The sanitizers bring an operator new of their own, which must stay: there
// no thread has a budget.
#if !defined(NERL_SANITIZED)
namespace {

// The least share a budgeted thread asks for.
constexpr std::size_t kLeastShare = std::size_t{64} << 10;

// Memory the machine can still give: what it has available in RAM and in
// swap; SIZE_MAX when unknown.
std::size_t MachineAvailable() noexcept {
    char text[4096];
    if (!ReadProcFile("/proc/meminfo", text, sizeof text)) return kUnbudgeted;
    std::size_t kilobytes = 0;
    bool found = false;
    for (const char* field : {"MemAvailable:", "SwapFree:"}) {
        if (const char* at = std::strstr(text, field)) {
            kilobytes += ParseCount(at + std::strlen(field));
            found = true;
        }
    }
    return found ? kilobytes * 1024 : kUnbudgeted;
}

// What the process occupies in memory and in swap; 0 when unknown.
std::size_t OccupiedBytes() noexcept {
    char text[4096];
    if (!ReadProcFile("/proc/self/status", text, sizeof text)) return 0;
    std::size_t kilobytes = 0;
    for (const char* field : {"VmRSS:", "VmSwap:"}) {
        if (const char* at = std::strstr(text, field)) kilobytes += ParseCount(at + std::strlen(field));
    }
    return kilobytes * 1024;
}

// How much the process may occupy while runs allocate: NERL_RUN_MEMORY_MB
// mebibytes when set to a number, else half of the machine's memory.
std::size_t RunCeiling() noexcept {
    static const std::size_t ceiling = [] {
        if (const char* setting = std::getenv("NERL_RUN_MEMORY_MB"); setting && *setting >= '0' && *setting <= '9') {
            return ParseCount(setting) << 20;
        }
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        if (pages <= 0 || pageSize <= 0) return kUnbudgeted;
        return static_cast<std::size_t>(pages) / 2 * static_cast<std::size_t>(pageSize);
    }();
    return ceiling;
}

// A budgeted thread has asked for its share: it measures again. Past the
// budget the asking allocation fails; the next measure comes after a share
// again, so that unwinding the run still gets small blocks.
[[gnu::cold, gnu::noinline]] void Measure(std::size_t bytes) {
    if (account.scopes == 0) {
        account.untilMeasure = kUnbudgeted;
        return;
    }
    const std::size_t threads = std::max<std::size_t>(budgetedThreads.load(std::memory_order_relaxed), 1);
    account.untilMeasure = std::max(kBudgetMeasureEvery / threads, kLeastShare);
    const std::size_t occupied = OccupiedBytes();
    const bool belowCeiling = occupied <= RunCeiling() && bytes <= RunCeiling() - occupied;
    if (!belowCeiling || !AddressSpaceFits(bytes) || !LeavesReserve(MachineAvailable(), bytes)) throw std::bad_alloc();
}

}  // namespace

// The one replaced: the array and nothrow forms of the standard library
// call it, and every operator delete frees with free as before.
void* operator new(std::size_t bytes) {
    if (bytes >= account.untilMeasure) [[unlikely]] {
        Measure(bytes);
    } else {
        account.untilMeasure -= bytes;
    }
    for (;;) {
        if (void* block = std::malloc(bytes ? bytes : 1)) return block;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}
#endif

void ReturnFreedMemory() noexcept { malloc_trim(0); }

void AdviseHugePages(void* begin, std::size_t bytes) noexcept {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(begin) + bytes) / page * page;
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

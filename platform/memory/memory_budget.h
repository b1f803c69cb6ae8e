#pragma once
// The memory of runs. Threads that evaluate for a run allocate from a budget
// below the process's real limit: its address-space limit and the memory the
// machine has left, less a reserve, and a ceiling on what the process
// occupies in memory and swap (half of the machine's memory, or
// NERL_RUN_MEMORY_MB mebibytes when that is set). An operator new on such a
// thread that would go past the budget throws std::bad_alloc there, ending
// the run, while every other thread (the editor's UI above all) still has
// the reserve to allocate from.
//
// The budget counts no blocks: each budgeted thread measures the process
// (its mapped and occupied bytes, the machine's free memory) after every few
// MB it has asked for. A block freed on any thread shows in the next
// measure, so no free needs counting and none costs anything.

#include <cstddef>

// What the budget leaves to the rest of the process.
inline constexpr std::size_t kMemoryReserve = std::size_t{256} << 20;

// Bytes the budgeted threads together may ask for between two measures
// (each its share, at least 64 KiB).
inline constexpr std::size_t kBudgetMeasureEvery = std::size_t{4} << 20;

// While one lives on a thread, the thread's allocations come from the
// budget. Scopes nest.
class BudgetScope {
public:
    BudgetScope() noexcept;
    ~BudgetScope();
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;
};

// The process's mapped bytes; 0 when unknown.
std::size_t MappedBytes() noexcept;

// Whether `bytes` more of address space keep the process below its
// address-space limit by the reserve (as a thread's stack needs).
bool AddressSpaceAllows(std::size_t bytes) noexcept;

// Gives the heap's free pages back to the system, as after a run: what a run
// freed stays with the heap otherwise (small blocks above all), and the
// editor would keep the size of its largest run.
void ReturnFreedMemory() noexcept;

// Asks for huge pages over the whole pages of [begin, begin + bytes): memory
// written page after page (a deep stack, a growing text) then faults once
// per 2 MiB instead of once per 4 KiB.
void AdviseHugePages(void* begin, std::size_t bytes) noexcept;

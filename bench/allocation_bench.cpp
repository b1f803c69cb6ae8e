// allocation_bench PAIRS [run]: PAIRS times operator new and delete of a
// 32-byte block on a thread of its own, inside a BudgetScope when "run" is
// given. Built with the standard operator new and with the budget's by
// bench/allocation.sh, which counts the instructions of each under callgrind.

#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#ifdef NERL_BUDGET
#include "platform/memory/memory_budget.h"
#endif

int main(int argc, char** argv) {
    const long pairs = argc > 1 ? std::atol(argv[1]) : 0;
    const bool run = argc > 2 && std::strcmp(argv[2], "run") == 0;
    std::thread([&] {
#ifdef NERL_BUDGET
        BudgetScope budget;
#endif
        (void)run;
        for (long i = 0; i < pairs; ++i) {
            void* volatile block = ::operator new(32);
            ::operator delete(block, 32);
        }
    }).join();
}

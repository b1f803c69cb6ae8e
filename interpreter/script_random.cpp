#include "interpreter/script_random.h"

#include <ctime>
#include <functional>
#include <thread>

namespace {
// A linear congruential sequence: cheap, and each thread keeps its own.
thread_local uint32_t randomState = 1;
thread_local bool seeded = false;
}  // namespace

void SeedScriptRandom(uint32_t seed) {
    randomState = seed;
    seeded = true;
}

void SeedScriptRandomFromClock() {
    if (seeded) return;
    // The thread's id is mixed in: threads started in the same second (a run's
    // worker, the UI thread, script threads) draw different sequences.
    const auto thread = std::hash<std::thread::id>()(std::this_thread::get_id());
    SeedScriptRandom(static_cast<uint32_t>(std::time(nullptr)) ^ static_cast<uint32_t>(thread ^ (thread >> 32)));
}

int NextScriptRandom() {
    randomState = randomState * 214013u + 2531011u;
    return static_cast<int>((randomState >> 16) & 0x7fff);
}

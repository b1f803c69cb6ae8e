#include "interpreter/script_random.h"

#include <ctime>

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
  if (!seeded) SeedScriptRandom(static_cast<uint32_t>(std::time(nullptr)));
}

int NextScriptRandom() {
  randomState = randomState * 214013u + 2531011u;
  return static_cast<int>((randomState >> 16) & 0x7fff);
}

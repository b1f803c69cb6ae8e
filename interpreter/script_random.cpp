#include "interpreter/script_random.h"

namespace {
// A linear congruential sequence: cheap, and each thread keeps its own.
thread_local uint32_t randomState = 1;
}  // namespace

void SeedScriptRandom(uint32_t seed) { randomState = seed; }

int NextScriptRandom() {
  randomState = randomState * 214013u + 2531011u;
  return static_cast<int>((randomState >> 16) & 0x7fff);
}

#pragma once
// The scripts' pseudo-random generator. Each thread has its own sequence;
// building an interpreter on a thread reseeds that thread's sequence with the
// current time in seconds. Numbers run from 0 to 32767.

#include <cstdint>

void SeedScriptRandom(uint32_t seed);
int NextScriptRandom();

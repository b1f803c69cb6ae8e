#pragma once
// The scripts' pseudo-random generator. Each thread has its own sequence;
// the first interpreter built on a thread seeds it with the current time in
// seconds, and later ones carry it on, so that callbacks run one after another
// on the UI thread do not draw the same numbers. Numbers run from 0 to 32767.

#include <cstdint>

void SeedScriptRandom(uint32_t seed);
// Seeds this thread's sequence with the clock unless it is seeded already.
void SeedScriptRandomFromClock();
int NextScriptRandom();

#pragma once
// The scripts' pseudo-random generator. Each thread has its own sequence;
// the first interpreter built on a thread seeds it from the current time in
// seconds and the thread, and later ones carry it on, so that callbacks run one after another
// on the UI thread do not draw the same numbers. Numbers run from 0 to 32767.

#include <cstdint>

void SeedScriptRandom(uint32_t seed);
// Seeds this thread's sequence from the clock and the thread unless it is
// seeded already.
void SeedScriptRandomFromClock();
int NextScriptRandom();

// The process-wide pseudo-random generator of the run-time library: Random(n) is uniform in
// 0..n-1 and the sequence is fixed by the seed, so tests can seed it and replay a run.
// Routines that promise one draw per pixel in a given order rely on that.
#pragma once

#include <cstdint>

// A value in 0..range-1 (0 when range is 0 or less); advances the seed by one step.
int32_t Random(int32_t range);
// A value in [0, 1).
double RandomFloat();

uint32_t RandSeed();
void SetRandSeed(uint32_t seed);
// Seeds from the clock, as a program does once at start.
void Randomize();

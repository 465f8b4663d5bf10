// The random numbers of the brushes (the jittered round brush, the density of the dabs):
// one generator per thread, so that the brush thread and the main thread never share a
// state, and seedable so that a stroke can be replayed.
#pragma once

#include <cstdint>

// Uniform in [0, 1) from the calling thread's generator.
double BrushRandom();
// Restarts the calling thread's generator; a thread that never seeds starts from the clock.
void SeedBrushRandom(uint64_t seed);

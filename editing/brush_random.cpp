#include "editing/brush_random.h"

#include <random>

namespace {

std::mt19937_64& Generator() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return generator;
}

}  // namespace

double BrushRandom() {
    // The top 53 bits as a fraction: exactly uniform over the doubles in [0, 1) on that grid.
    return static_cast<double>(Generator()() >> 11) * 0x1.0p-53;
}

void SeedBrushRandom(uint64_t seed) { Generator().seed(seed); }

#include "platform/random.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<uint32_t> gSeed{0};

// One step of the linear congruential generator (multiplier 134775813, increment 1); the
// new seed's 32 bits scale the range, so the high bits decide the value.
uint32_t NextSeed() {
    uint32_t seed = gSeed.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        next = seed * 134775813u + 1u;
    } while (!gSeed.compare_exchange_weak(seed, next, std::memory_order_relaxed));
    return next;
}
}  // namespace

int32_t Random(int32_t range) {
    const uint32_t seed = NextSeed();
    if (range <= 0) return 0;
    return static_cast<int32_t>((static_cast<uint64_t>(seed) * static_cast<uint32_t>(range)) >> 32);
}

double RandomFloat() { return static_cast<double>(NextSeed()) / 4294967296.0; }

uint32_t RandSeed() { return gSeed.load(std::memory_order_relaxed); }

void SetRandSeed(uint32_t seed) { gSeed.store(seed, std::memory_order_relaxed); }

void Randomize() {
    SetRandSeed(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
}

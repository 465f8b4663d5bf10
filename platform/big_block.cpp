#include "platform/big_block.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "platform/sanitizers.h"

void AdviseHugePages(void* block, size_t size) {
    constexpr uintptr_t kHuge = uintptr_t{1} << 21;
    if (size < 4 * kHuge) return;
    const auto start = (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kHuge - 1);
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

void* AllocateZeroedBlock(size_t size) {
    void* block = std::calloc(1, size);
    if (block != nullptr) AdviseHugePages(block, size);
    return block;
}

void CopyBigBlock(void* to, const void* from, size_t size) {
    // Pieces of a huge page: each thread faults in pages of its own.
    constexpr size_t kPiece = size_t{1} << 21;
#if defined(ZT_THREAD_SANITIZER)
    // The scheduler's hand-overs are invisible to ThreadSanitizer; one thread is enough there.
    constexpr bool kShared = false;
#else
    constexpr bool kShared = true;
#endif
    if (!kShared || size < 4 * kPiece) {
        if (size > 0) std::memcpy(to, from, size);
        return;
    }
    auto* d = static_cast<uint8_t*>(to);
    const auto* s = static_cast<const uint8_t*>(from);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, (size + kPiece - 1) / kPiece), [&](const tbb::blocked_range<size_t>& r) {
        const size_t first = r.begin() * kPiece, last = std::min(size, r.end() * kPiece);
        std::memcpy(d + first, s + first, last - first);
    });
}

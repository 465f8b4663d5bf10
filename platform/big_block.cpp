#include "platform/big_block.h"

#include <malloc.h>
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

void ReturnFreedMemory() { ::malloc_trim(0); }

namespace {

// Pieces of a huge page: each thread faults in pages of its own.
constexpr size_t kPiece = size_t{1} << 21;
#if defined(ZT_THREAD_SANITIZER)
// The scheduler's hand-overs are invisible to ThreadSanitizer; one thread is enough there.
constexpr bool kShared = false;
#else
constexpr bool kShared = true;
#endif

}  // namespace

void CopyBigBlock(void* to, const void* from, size_t size) {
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

void PopulateBigBlock(void* block, size_t size) {
#if defined(MADV_POPULATE_WRITE)
    // Whole huge pages inside the block only: the advice wants page-aligned ranges, and the
    // pieces at the ends are left to the writer.
    const auto start = (reinterpret_cast<uintptr_t>(block) + kPiece - 1) & ~uintptr_t{kPiece - 1};
    const auto end = (reinterpret_cast<uintptr_t>(block) + size) & ~uintptr_t{kPiece - 1};
    if (!kShared || end <= start || end - start < 4 * kPiece) return;
    tbb::parallel_for(tbb::blocked_range<uintptr_t>(0, (end - start) / kPiece), [&](const tbb::blocked_range<uintptr_t>& r) {
        // A refusal (an old kernel, no memory left) only leaves the pages to their first write.
        (void)::madvise(reinterpret_cast<void*>(start + r.begin() * kPiece), (r.end() - r.begin()) * kPiece,
                        MADV_POPULATE_WRITE);
    });
#else
    (void)block;
    (void)size;
#endif
}

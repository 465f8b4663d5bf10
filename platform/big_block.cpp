#include "platform/big_block.h"

#include <sys/mman.h>

#include <cstdint>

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

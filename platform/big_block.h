// Memory for pictures and other large buffers that are written all over right after they
// are allocated. Fresh pages cost a fault (and the kernel's clearing) at their first touch;
// in pages of 2 MiB that is one fault per 2 MiB instead of one per 4 KiB.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

// Asks for huge pages over the whole 2 MiB pages inside the block, when it spans a few of
// them; smaller blocks are left as they are.
void AdviseHugePages(void* block, size_t size);

// A zeroed block (calloc: fresh pages are not written twice) with huge-page advice; nullptr
// when there is no memory. Freed with std::free.
void* AllocateZeroedBlock(size_t size);

// memcpy of a large block in pieces on all cores: the first touch of fresh pages (the
// kernel clears each one) then costs a fraction of the time. The same bytes as memcpy.
void CopyBigBlock(void* to, const void* from, size_t size);

// Makes the pages of a large block ready for writing, in pieces on all cores, without
// changing its bytes: a block about to be filled by one thread (a decoder reading rows from
// a file) then finds its pages cleared already instead of clearing each one at its first
// write. Blocks of less than a few huge pages, and systems without the kernel's populate
// advice, are left as they are.
void PopulateBigBlock(void* block, size_t size);

// Hands the free pages of the heap back to the system. Freed blocks of pictures are kept by
// the allocator for its next requests, in every thread's heap, and the middle of a heap is
// never given back by itself: after the pictures are gone (the last one is closed) the
// program would otherwise keep their memory for good.
void ReturnFreedMemory();

// An allocator for vectors of bytes whose new elements are zero without being written: a
// vector made with a count takes a zeroed block and leaves its pages untouched until used.
// Only value-initialised elements are left alone; copies and fills write as usual.
template <class T>
struct TZeroedAllocator {
    using value_type = T;
    TZeroedAllocator() = default;
    template <class U>
    TZeroedAllocator(const TZeroedAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (void* p = AllocateZeroedBlock(n * sizeof(T) > 0 ? n * sizeof(T) : 1)) return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, size_t) noexcept { std::free(p); }
    template <class U>
    void construct(U*) noexcept {}  // already zero
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const TZeroedAllocator<U>&) const noexcept {
        return true;
    }
};

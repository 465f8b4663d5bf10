/*
 * Serves reads from a caller's memory block through one position that Seek moves freely and Read
 * checks, so a seek outside the block succeeds and the next read there returns 0.
 */
#include "io/mem_stream.h"

#include <algorithm>
#include <cstring>

// A null buffer or a negative size gives an empty stream.
TIEMemStream::TIEMemStream(const void* buffer, int64_t size)
    : fMemory(static_cast<const uint8_t*>(buffer)), fSize(buffer != nullptr ? std::max<int64_t>(size, 0) : 0) {}

int64_t TIEMemStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || fPosition < 0 || fPosition >= fSize) return 0;
    const int64_t n = std::min(count, fSize - fPosition);
    std::memcpy(buffer, fMemory + fPosition, static_cast<size_t>(n));
    fPosition += n;
    return n;
}

int64_t TIEMemStream::Write(const void*, int64_t) { return 0; }

void TIEMemStream::SetSize(int64_t) {}

int64_t TIEMemStream::Seek(int64_t offset, TSeekOrigin origin) {
    switch (origin) {
    case soBeginning: fPosition = offset; break;
    case soCurrent: fPosition += offset; break;
    case soEnd: fPosition = fSize + offset; break;
    }
    return fPosition;
}

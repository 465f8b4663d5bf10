/*
 * Keeps a stream's bytes in one anonymous memory mapping, which Write and SetSize enlarge through
 * Reserve. The bytes between fSize and fCapacity stay zero, and a write beyond the end relies on
 * that. Growing may move the mapping, so a pointer from Memory must be fetched again afterwards.
 */
#include "io/download_stream.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "platform/exception.h"

namespace {

constexpr int64_t kHugePage = int64_t{2} << 20;

// Rounds up to whole blocks of 2 MiB: 1 byte gives 2097152, 2097153 bytes give 4194304, and an
// exact multiple stays as it is.
int64_t RoundUp(int64_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

TIEDownloadStream::~TIEDownloadStream() {
    if (fData != nullptr) ::munmap(fData, static_cast<size_t>(fCapacity));
}

void TIEDownloadStream::Reserve(int64_t bytes) {
    if (bytes <= fCapacity) return;
    const int64_t capacity = RoundUp(bytes);
    void* block = fData == nullptr
                      ? ::mmap(nullptr, static_cast<size_t>(capacity), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                               -1, 0)
                      : ::mremap(fData, static_cast<size_t>(fCapacity), static_cast<size_t>(capacity), MREMAP_MAYMOVE);
    // A failed mremap leaves the old mapping in place, and the members change only below, so the
    // stream keeps its contents when this throws.
    if (block == MAP_FAILED) throw EOutOfMemory("Out of memory");
    // Fewer, larger pages: a large download then takes few page faults.
    ::madvise(block, static_cast<size_t>(capacity), MADV_HUGEPAGE);
    fData = static_cast<uint8_t*>(block);
    fCapacity = capacity;
}

int64_t TIEDownloadStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || fPosition >= fSize) return 0;
    const int64_t n = std::min(count, fSize - fPosition);
    std::memcpy(buffer, fData + fPosition, static_cast<size_t>(n));
    fPosition += n;
    return n;
}

int64_t TIEDownloadStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const int64_t end = fPosition + count;
    // At least doubling keeps the number of moves low: small writes in a row take the capacity
    // from 2 to 4 to 8 MiB.
    if (end > fCapacity) Reserve(std::max(end, fCapacity * 2));
    // A gap left by a seek past the end reads as zeros: fresh pages are zero already, and
    // bytes a shrinking SetSize gave up were cleared there.
    std::memcpy(fData + fPosition, buffer, static_cast<size_t>(count));
    fPosition = end;
    fSize = std::max(fSize, end);
    return count;
}

int64_t TIEDownloadStream::Seek(int64_t offset, TSeekOrigin origin) {
    switch (origin) {
    case soBeginning: fPosition = offset; break;
    case soCurrent: fPosition += offset; break;
    case soEnd: fPosition = fSize + offset; break;
    }
    // A position before the start becomes 0. One past the end is kept: Read returns 0 there, and
    // Write extends the stream up to it.
    if (fPosition < 0) fPosition = 0;
    return fPosition;
}

void TIEDownloadStream::SetSize(int64_t newSize) {
    if (newSize < 0) throw EWriteError("Stream write error");
    if (newSize > fCapacity) Reserve(newSize);
    if (newSize < fSize) std::memset(fData + newSize, 0, static_cast<size_t>(fSize - newSize));
    fSize = newSize;
    if (fPosition > newSize) fPosition = newSize;
}

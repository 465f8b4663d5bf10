// A read-only stream over a block of memory that the caller owns; nothing is copied.
#pragma once

#include <cstdint>

#include "platform/streams.h"

class TIEMemStream : public TStream {
public:
    // The block must outlive the stream; the stream never frees it.
    TIEMemStream(const void* buffer, int64_t size);

    int64_t Read(void* buffer, int64_t count) override;
    // Writes nothing and returns 0: the block belongs to someone else.
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return fSize; }
    // Does nothing, for the same reason.
    void SetSize(int64_t newSize) override;
    const uint8_t* Memory() const { return fMemory; }

private:
    const uint8_t* fMemory = nullptr;
    int64_t fSize = 0;
    int64_t fPosition = 0;
};

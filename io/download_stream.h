// The memory stream a download goes into. It grows by moving its pages rather than copying
// them, in huge pages where the system offers them, and can be sized in advance when the
// server tells the length: a download of hundreds of megabytes costs no more than receiving
// it.
#pragma once

#include <cstdint>

#include "platform/streams.h"

class TIEDownloadStream : public TStream {
public:
    TIEDownloadStream() = default;
    ~TIEDownloadStream() override;
    TIEDownloadStream(const TIEDownloadStream&) = delete;
    TIEDownloadStream& operator=(const TIEDownloadStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    // Throws EOutOfMemory when the memory cannot be had.
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return fSize; }
    void SetSize(int64_t newSize) override;
    // Makes room for bytes without changing the size.
    void Reserve(int64_t bytes);
    const uint8_t* Memory() const { return fData; }

private:
    uint8_t* fData = nullptr;
    int64_t fCapacity = 0;
    int64_t fSize = 0;
    int64_t fPosition = 0;
};

// Reads a stream a byte or a block at a time through a buffer of its own, for decoders that
// take their data in small pieces (run-length packets, text tokens). The stream is read
// from its position at creation up to an end position; Position tells where in the stream
// the next byte comes from, and Release puts the stream there.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/streams.h"

class TStreamByteReader {
public:
    // end < 0: up to the stream's end.
    explicit TStreamByteReader(TStream& stream, int64_t end = -1, int32_t bufferSize = 65536)
        : fStream(stream), fPosition(stream.Position()), fBuffer(static_cast<size_t>(bufferSize)) {
        fEnd = end < 0 ? stream.Size() : end;
    }

    // The bytes left before the end.
    int64_t Remaining() const { return fEnd - fPosition; }
    int64_t Position() const { return fPosition; }
    bool AtEnd() { return fIndex == fFilled && !Refill(); }

    // The next byte, or -1 at the end.
    int32_t Get() {
        if (fIndex == fFilled && !Refill()) return -1;
        ++fPosition;
        return fBuffer[fIndex++];
    }
    // Up to count bytes into dest; the number copied.
    int64_t Read(uint8_t* dest, int64_t count) {
        int64_t done = 0;
        while (done < count) {
            if (fIndex == fFilled && !Refill()) break;
            const int64_t n = std::min<int64_t>(count - done, static_cast<int64_t>(fFilled - fIndex));
            std::memcpy(dest + done, fBuffer.data() + fIndex, static_cast<size_t>(n));
            fIndex += static_cast<size_t>(n);
            fPosition += n;
            done += n;
        }
        return done;
    }
    // Leaves the stream at the next unread byte.
    void Release() { fStream.SetPosition(fPosition); }

private:
    bool Refill() {
        const int64_t want = std::min<int64_t>(static_cast<int64_t>(fBuffer.size()), fEnd - fPosition);
        if (want <= 0) return false;
        fStream.SetPosition(fPosition);
        const int64_t got = fStream.Read(fBuffer.data(), want);
        fIndex = 0;
        fFilled = static_cast<size_t>(std::max<int64_t>(0, got));
        if (fFilled == 0) fEnd = fPosition;  // the stream ended early
        return fFilled > 0;
    }

    TStream& fStream;
    int64_t fPosition;
    int64_t fEnd = 0;
    std::vector<uint8_t> fBuffer;
    size_t fIndex = 0;
    size_t fFilled = 0;
};

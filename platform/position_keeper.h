// Puts a stream back where it stood when the scope ends, also when a read raises, so that
// detectors and counters leave the position as they found it on every way out.
#pragma once

#include <cstdint>
#include <exception>

#include "platform/streams.h"

class TPositionKeeper {
public:
    explicit TPositionKeeper(TStream& stream) : fStream(stream), fPosition(stream.Position()) {}
    ~TPositionKeeper() {
        try {
            fStream.SetPosition(fPosition);
        } catch (const std::exception&) {
            // A stream that cannot seek back has failed already; its next read reports it.
        }
    }
    TPositionKeeper(const TPositionKeeper&) = delete;
    TPositionKeeper& operator=(const TPositionKeeper&) = delete;
    int64_t Position() const { return fPosition; }

private:
    TStream& fStream;
    int64_t fPosition;
};

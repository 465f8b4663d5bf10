// Frames of AVI video files, read with libavformat's AVI demuxer (no other container is
// opened, whatever the file holds) and decoded with libavcodec.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TIEBitmap;

// The frame delay of a video stream of rate / scale frames per second, in milliseconds,
// trunc(1 / (rate / scale) x 1000); -1 for a rate or scale of 0, which names no speed.
int32_t AviFrameDelay(uint32_t rate, uint32_t scale);

// An open AVI file and its first video stream.
class TIEAviFile {
public:
    // nullptr when the file is no readable AVI file or has no video stream.
    static std::unique_ptr<TIEAviFile> Open(const std::string& fileName);
    ~TIEAviFile();
    TIEAviFile(const TIEAviFile&) = delete;
    TIEAviFile& operator=(const TIEAviFile&) = delete;

    // The stream's length in frames, as its header gives it.
    int32_t FrameCount() const { return fFrameCount; }
    // Frames per second as rate / scale.
    uint32_t Rate() const { return fRate; }
    uint32_t Scale() const { return fScale; }
    // Decodes frame index into target as ie24RGB; bitCount is the frame's depth as the
    // video stores it (1, 4, 8, 15, 16, 24 or 32). False when the frame cannot be had; the
    // target is then unchanged.
    [[nodiscard]] bool LoadFrame(int32_t index, TIEBitmap& target, int32_t& bitCount);

private:
    struct TState;
    explicit TIEAviFile(std::unique_ptr<TState> state);
    std::unique_ptr<TState> fState;
    int32_t fFrameCount = 0;
    uint32_t fRate = 0, fScale = 0;
};

// Releases what the video libraries keep for the process (run once by the unit's shut-down).
void AVIFileExit();

#include "io/picture_size.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

#include "platform/sysinfo.h"

namespace {

std::atomic<int64_t> gMemoryLimitOverride{0};

// The held form of the pictures read on this thread (TPictureHoldScope); 0 bits: none.
thread_local int64_t tHoldBits = 0;
thread_local int64_t tHoldCopies = 1;

// Whether bytes of rows of the given size, copies times, stay within the limit (sides
// already checked to be below 2^31, so that no product wraps).
bool FitsMemory(int64_t width, int64_t height, int64_t bitsPerPixel, int64_t copies) {
    const int64_t limit = IEPictureMemoryLimit();
    const int64_t rowBytes = (width * bitsPerPixel + 7) / 8;
    if (rowBytes > limit / height) return false;
    return rowBytes * height <= limit / copies;
}

// Half of the physical memory: the program holds a picture more than once (the loaded
// buffer, its 24-bit copy, the undo step), and the rest of the machine goes on working.
int64_t MachineLimit() {
    const uint64_t physical = PhysicalMemory(false);
    if (physical == 0) return int64_t{4} << 30;
    return static_cast<int64_t>(physical / 2);
}

}  // namespace

TPictureHoldScope::TPictureHoldScope(int64_t bitsPerPixel, int64_t copies)
    : fPreviousBits(tHoldBits), fPreviousCopies(tHoldCopies) {
    tHoldBits = std::clamp<int64_t>(bitsPerPixel, 0, 256);
    tHoldCopies = std::clamp<int64_t>(copies, 1, 65536);
}

TPictureHoldScope::~TPictureHoldScope() {
    tHoldBits = fPreviousBits;
    tHoldCopies = fPreviousCopies;
}

int64_t IEPictureMemoryLimit() {
    const int64_t forced = gMemoryLimitOverride.load(std::memory_order_relaxed);
    return forced > 0 ? forced : MachineLimit();
}

void IESetPictureMemoryLimit(int64_t bytes) { gMemoryLimitOverride.store(bytes > 0 ? bytes : 0); }

bool IEPictureSizeAcceptableForCodedBits(const TDeclaredPicture& picture, int64_t bytesRemaining,
                                         int64_t bytesPerByte, int64_t codedBitsPerPixel) {
    // Memory and the sides first, by the check every reader makes.
    if (!IEPictureSizeAcceptable(picture, -1, 0)) return false;
    const int64_t pixels = picture.Width * picture.Height;
    if (bytesRemaining < 0 || pixels <= kFreePixels) return true;
    if (codedBitsPerPixel <= 0) codedBitsPerPixel = 1;
    if (bytesPerByte <= 0) bytesPerByte = 1;
    // Both sides are below 2^31 and a pixel has at most a few thousand coded bits: the
    // products fit in 128 bits.
    using Wide = unsigned __int128;
    const Wide describableBits = static_cast<Wide>(pixels - kFreePixels) * static_cast<Wide>(codedBitsPerPixel) *
                                 static_cast<Wide>(picture.Planes);
    const Wide decodableBits = static_cast<Wide>(bytesRemaining) * static_cast<Wide>(bytesPerByte) * 8u;
    return describableBits <= decodableBits;
}

bool IEPictureSizeAcceptable(const TDeclaredPicture& picture, int64_t bytesRemaining, int64_t maxPixelsPerByte) {
    constexpr int64_t kMaxSide = std::numeric_limits<int32_t>::max();
    if (picture.Width <= 0 || picture.Height <= 0 || picture.Width > kMaxSide || picture.Height > kMaxSide) return false;
    if (picture.BitsPerPixel <= 0 || picture.BitsPerPixel > 256 || picture.Planes <= 0 || picture.Planes > 65536)
        return false;

    // Both sides are below 2^31, so the pixel count fits; the byte count is checked in
    // steps so that no product can wrap.
    const int64_t pixels = picture.Width * picture.Height;
    if (!FitsMemory(picture.Width, picture.Height, picture.BitsPerPixel, picture.Planes)) return false;
    if (tHoldBits > 0 && !FitsMemory(picture.Width, picture.Height, tHoldBits, tHoldCopies)) return false;

    if (bytesRemaining < 0 || pixels <= kFreePixels) return true;
    if (maxPixelsPerByte <= 0) maxPixelsPerByte = 1;
    const int64_t describable = pixels - kFreePixels;
    // pixels > kFreePixels here; compare without multiplying bytesRemaining (it may be huge).
    const int64_t bytesNeeded = (describable + maxPixelsPerByte - 1) / maxPixelsPerByte;
    const int64_t totalNeeded = bytesNeeded > (std::numeric_limits<int64_t>::max() / picture.Planes)
                                    ? std::numeric_limits<int64_t>::max()
                                    : bytesNeeded * picture.Planes;
    return totalNeeded <= bytesRemaining;
}

int64_t GifLzwMostPixels(int64_t dataBytes) {
    constexpr int64_t kMinCodeSize = 2;
    constexpr int64_t kTableSize = 4096;
    int64_t bits = std::clamp<int64_t>(dataBytes, 0, std::numeric_limits<int64_t>::max() / 8) * 8;
    int64_t width = kMinCodeSize + 1;
    int64_t next = (int64_t{1} << kMinCodeSize) + 2;
    int64_t pixels = 0;
    for (int64_t k = 1; bits >= width; ++k) {
        // A full table grows no more: every further code stands for at most its longest string.
        if (next >= kTableSize) return pixels + bits / width * std::min(k, kTableSize);
        pixels += k;
        bits -= width;
        if (++next >= (int64_t{1} << width) && width < 12) ++width;
    }
    return pixels;
}

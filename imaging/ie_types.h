// The vocabulary of pixel data shared by every image buffer, reader, writer and processing
// routine: pixel kinds with their bit and channel counts, the packed pixel records, the row
// length rule, the gray weights and the CIELab, YCbCr and CMYK conversions.
#pragma once

#include <cstdint>

// Pixel formats of TIEBitmap. The values are stored in files and streams: never renumber.
enum TIEPixelKind : uint8_t {
    ieNoPixels = 0,
    ie1g = 1,       // 1 bit, most significant bit leftmost, 1 white
    ie8p = 2,       // 8-bit index into a palette of 256 TBGRTriple
    ie8g = 3,       // 8-bit gray
    ie16gray = 4,   // 16-bit gray, little-endian
    ie24RGB = 5,    // TBGRTriple
    ie32f = 6,      // IEEE single gray, 0.0 black to 1.0 white
    ieCMYK = 7,     // TCMYKQuad, each byte 255 minus the ink
    ieRGB48 = 8,    // TRGB48Triple: red, green, blue words
    ieCIELab = 9,   // TCIELabTriple
    ie32bgrx = 10,  // blue, green, red and a fourth byte
};

constexpr int IEPixelKindCount = 11;

// Bits per pixel and channels per pixel, indexed by TIEPixelKind. Every place that sets a
// pixel format takes its counts from these.
constexpr int32_t IEBitsPerPixel[IEPixelKindCount] = {0, 1, 8, 8, 16, 24, 32, 32, 48, 24, 32};
constexpr int32_t IEChannelsPerPixel[IEPixelKindCount] = {0, 1, 1, 1, 1, 3, 1, 4, 3, 3, 4};

constexpr int32_t BitsOfPixelKind(TIEPixelKind kind) {
    return static_cast<int>(kind) < IEPixelKindCount ? IEBitsPerPixel[kind] : 0;
}
constexpr int32_t ChannelsOfPixelKind(TIEPixelKind kind) {
    return static_cast<int>(kind) < IEPixelKindCount ? IEChannelsPerPixel[kind] : 0;
}

// Where a TIEBitmap keeps its rows.
enum TIEStorageKind : uint8_t {
    ieInMemory = 0,    // one pixel block, or row fragments when one block cannot be had
    ieInTempFile = 1,  // a delete-on-close temporary file, one row buffered at a time
    ieTBitmap = 2,     // a VCL bitmap (our TBitmap)
};

// Whether file-backed row storage reads a row when it is mapped (AccessRead) and writes it
// back when it is released (AccessWrite). Copies make the source read-only and the target
// write-only so that no row is moved needlessly.
enum TIEDataAccess : uint8_t {
    AccessNone = 0,
    AccessRead = 1,
    AccessWrite = 2,
    AccessReadWrite = 3,
};
constexpr TIEDataAccess operator|(TIEDataAccess a, TIEDataAccess b) {
    return static_cast<TIEDataAccess>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr TIEDataAccess operator&(TIEDataAccess a, TIEDataAccess b) {
    return static_cast<TIEDataAccess>(static_cast<uint8_t>(a) & static_cast<uint8_t>(b));
}

#pragma pack(push, 1)
// Blue, green, red: the pixel of ie24RGB, the first three bytes of ie32bgrx, the palette entry.
struct TBGRTriple {
    uint8_t rgbtBlue = 0;
    uint8_t rgbtGreen = 0;
    uint8_t rgbtRed = 0;
    bool operator==(const TBGRTriple&) const = default;
};

// Stored CMYK: each byte is 255 minus the ink amount (255 = no ink).
struct TCMYKQuad {
    uint8_t c = 0;
    uint8_t m = 0;
    uint8_t y = 0;
    uint8_t k = 0;
    bool operator==(const TCMYKQuad&) const = default;
};

// Red, green, blue words: the reverse order of ie24RGB.
struct TRGB48Triple {
    uint16_t r = 0;
    uint16_t g = 0;
    uint16_t b = 0;
    bool operator==(const TRGB48Triple&) const = default;
};

// L 0..255 for L* 0..100; a* and b* as signed bytes.
struct TCIELabTriple {
    uint8_t l = 0;
    int8_t a = 0;
    int8_t b = 0;
    bool operator==(const TCIELabTriple&) const = default;
};
#pragma pack(pop)

static_assert(sizeof(TBGRTriple) == 3);
static_assert(sizeof(TCMYKQuad) == 4);
static_assert(sizeof(TRGB48Triple) == 6);
static_assert(sizeof(TCIELabTriple) == 3);

// Bytes per row of width pixels at bitsPerPixel, padded to alignmentBits (a positive
// multiple of 8; 32 gives the usual 4-byte rows). Computed in 64 bits so that a huge width
// from a file can never wrap into a small, wrong length: callers compare the result with
// what they can hold. A non-positive width, bit count or alignment gives 0.
int64_t CalcRowLength(int32_t width, int32_t bitsPerPixel, int32_t alignmentBits);

// Gray weights in percent: gray = (R * GrayWeightRed + G * GrayWeightGreen + B * GrayWeightBlue) div 100.
// Every gray conversion reads them at the time of the call.
extern int32_t GrayWeightRed;
extern int32_t GrayWeightGreen;
extern int32_t GrayWeightBlue;

// Library start-up: sets the gray weights to 21, 71, 8. The shut-down does nothing.
void StartUpImvoradefs();
void ShutDownImvoradefs();

TCIELabTriple RGBToCIELab(const TBGRTriple& colour);
TBGRTriple CIELabToRGB(const TCIELabTriple& lab);

// JFIF YCbCr to RGB, each channel truncated and limited to 0..255.
void YCbCrToRGB(TBGRTriple* out, uint8_t y, uint8_t cb, uint8_t cr);

// The arithmetic CMYK conversions on stored (inverted) CMYK bytes.
TBGRTriple CMYKToRGB(const TCMYKQuad& cmyk);
TCMYKQuad RGBToCMYK(const TBGRTriple& rgb);

// The one rule every reader follows before it allocates a picture whose size a file declares.
//
// A declared size is believed only when the bytes the stream can still supply could
// describe it, and when its pixels fit in the machine's memory. How many pixels one byte of
// data can describe depends on the coding: the reader passes its coding's best case, from
// the table below or worked out for its own layout. Small pictures pass whatever their data
// (kFreePixels), so that extremely compressible real files of common sizes still read.
#pragma once

#include <cstdint>

// The most pixels one byte of coded data can describe, by coding. These are generous bounds
// that no real file reaches; a forged header claims many orders of magnitude more.
inline constexpr int64_t kPixelsPerByteUncompressed = 8;    // 1-bit rows; callers with deeper pixels may pass less
inline constexpr int64_t kPixelsPerByteRunLength = 1024;    // BMP, PCX, TGA, PackBits runs
inline constexpr int64_t kPixelsPerByteLzw = 12 * 4096;     // GIF and TIFF LZW: one 12-bit code, a 4096-long string
// GIF's LZW codes one index per pixel, and a code of w bits stands for at most 2^w pixels:
// at best 4096 pixels for 12 bits.
inline constexpr int64_t kPixelsPerByteGifLzw = (8 * 4096 + 11) / 12;
inline constexpr int64_t kPixelsPerByteDeflate = 8 * 1032;  // deflate's 1032:1 on 1-bit rows
inline constexpr int64_t kPixelsPerByteJpeg = 4096;         // Huffman coded DCT blocks
// Arithmetic coded DCT blocks: the adaptive coder codes a flat block in a ten-thousandth
// of a bit (a flat 8000 x 8000 picture takes 209 bytes), so only memory bounds such files.
inline constexpr int64_t kPixelsPerByteArithmetic = int64_t{1} << 23;
// JPEG 2000: empty code blocks cost almost nothing; a flat 8000 x 8000 picture codes to
// 271 bytes, whatever its size, in one tile.
inline constexpr int64_t kPixelsPerByteWavelet = int64_t{1} << 20;
inline constexpr int64_t kPixelsPerByteFax = 65536;         // CCITT: a white row can be a few bits
// CCITT: every row takes one code at least, so a byte of fax data holds no more than 8 rows
// (two-dimensional rows that repeat the row above them, one bit each).
inline constexpr int64_t kRowsPerByteFax = 8;

// Pictures up to this many pixels pass whatever their data.
inline constexpr int64_t kFreePixels = int64_t{1} << 24;

struct TDeclaredPicture {
    int64_t Width = 0;
    int64_t Height = 0;
    int64_t BitsPerPixel = 24;  // of the buffer the reader will fill, all channels (alpha included)
    int64_t Planes = 1;         // frames, layers or pages held at once
};

// True when a picture of this declared size may be allocated: both sides positive and
// below 2^31, the buffer within the machine's memory, and no more pixels than
// kFreePixels + bytesRemaining * maxPixelsPerByte. bytesRemaining < 0 means "unknown"
// (a stream without a size) and checks memory alone.
[[nodiscard]] bool IEPictureSizeAcceptable(const TDeclaredPicture& picture, int64_t bytesRemaining,
                                           int64_t maxPixelsPerByte);

// The most bytes of decoded data one byte of coded data can give, by coding, for readers
// that know how many coded bits each pixel takes (a TIFF page's samples and depth).
inline constexpr int64_t kBytesPerByteUncompressed = 1;
inline constexpr int64_t kBytesPerBytePackBits = 64;    // two bytes repeat one up to 128 times
inline constexpr int64_t kBytesPerByteDeflate = 1032;   // a length of 258 in under two bits
// A code of w bits stands for a string no longer than the 2^w entries its table can hold:
// at best 4096 bytes from 12 bits.
inline constexpr int64_t kBytesPerByteLzw = (4096 * 8 + 11) / 12;

// The same rule for a picture whose data is codedBitsPerPixel bits of samples per pixel
// before coding: no more pixels than kFreePixels plus those whose samples bytesRemaining
// bytes can decode to at bytesPerByte each. bytesRemaining < 0 checks memory alone.
[[nodiscard]] bool IEPictureSizeAcceptableForCodedBits(const TDeclaredPicture& picture, int64_t bytesRemaining,
                                                       int64_t bytesPerByte, int64_t codedBitsPerPixel);

// What the caller makes of the picture it has a reader allocate. The editor holds every
// picture as 24-bit rows, and a second 24-bit copy while it takes the picture over: a small
// 1-bit fax file whose reader's buffer fits may still claim gigabytes there. While a scope
// lives, every check on its thread also refuses a picture whose held form (its size at
// BitsPerPixel, Copies times) would not fit the memory limit, so the reader allocates
// nothing for it. Scopes nest; the innermost holds.
class TPictureHoldScope {
public:
    TPictureHoldScope(int64_t bitsPerPixel, int64_t copies);
    ~TPictureHoldScope();
    TPictureHoldScope(const TPictureHoldScope&) = delete;
    TPictureHoldScope& operator=(const TPictureHoldScope&) = delete;

private:
    int64_t fPreviousBits, fPreviousCopies;
};

// The memory the check allows a picture to take, in bytes. Tests may lower it.
int64_t IEPictureMemoryLimit();
void IESetPictureMemoryLimit(int64_t bytes);  // 0 restores the machine's own limit

// The most pixels that dataBytes bytes of GIF LZW codes can decode to: the k-th code after a
// clear stands for at most k pixels (each new string is an old one and one pixel more), and
// for no more than the 4096-entry table holds; the codes are taken as narrow as the smallest
// code size allows. Tighter than kPixelsPerByteGifLzw for short data, and never below what a
// complete frame holds.
[[nodiscard]] int64_t GifLzwMostPixels(int64_t dataBytes);

// Reduction of pictures to black and white (ordered dither and thresholds) and the
// expansion of 1-bit pictures to 24 bits. The conversions of TIEBitmap to and from ie1g use
// the same rules, so that a picture dithers alike whichever way it is reduced.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "imaging/ie_progress.h"
#include "imaging/ie_types.h"

class TBitmap;
class TIEBitmap;
class TObject;

// How a reduction to 1 bit chooses black and white; the numbers are TIEBitmap::DitherMode's.
enum TIEDitherMode : uint8_t {
    dmOrdered = 0,    // 8 x 8 ordered dither
    dmThreshold = 1,  // threshold at the mean gray level
};

// The progress event of a reduction, its sender and the per-row factor the routine computes.
struct TProgressRec {
    TIEProgressEvent OnProgress;
    TObject* Sender = nullptr;
    double per1 = 0;
};

// The 8 x 8 Bayer index matrix, read as BayerMatrix8[x mod 8][y mod 8] with x the column and
// y the row: along the top row the values run 0, 48, 12, 60, 3, 51, 15, 63.
inline constexpr uint8_t BayerMatrix8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

// The ordered-dither level (0..64) of a colour: 64 when all three channels are above 250
// (so that near-white areas stay white), else its gray level shr 2.
int32_t OrderedDitherLevel(const TBGRTriple& colour);
// The same for a gray level v: 64 above 250, else v shr 2.
constexpr int32_t OrderedDitherLevelOfGray(int32_t v) { return v > 250 ? 64 : v >> 2; }
// A pixel at column x, row y of that level is white when the level beats the matrix value.
constexpr bool OrderedDitherIsWhite(int32_t level, int32_t x, int32_t y) { return level > BayerMatrix8[x & 7][y & 7]; }

// Entry i: the eight 3-byte pixels of one byte of an ie1g row, pixel j (0 the first pixel of
// the byte) white when bit 7 - j of i is set and black otherwise.
using TBitExpandEntry = std::array<uint8_t, 24>;
inline constexpr std::array<TBitExpandEntry, 256> BitExpandTable = [] {
    std::array<TBitExpandEntry, 256> table{};
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 8; ++j) {
            const uint8_t v = (i >> (7 - j)) & 1 ? 255 : 0;
            table[i][3 * j] = table[i][3 * j + 1] = table[i][3 * j + 2] = v;
        }
    return table;
}();

// Turns an ie24RGB picture into an ie1g one by the ordered dither; its alpha channel stays.
// Other formats are left alone.
void DitherOrderedToBitmap1(TIEBitmap& bitmap, TProgressRec& progress);

// Writes into dest (an allocated ie1g picture of source's size) white where the gray level
// of a source pixel reaches the threshold and black below it. threshold 0..255 is used as
// given; -1 takes the gray level of the channel means; -2 the maximum-entropy level of the
// gray histogram, or the mean level when no level scores. An ie1g source is copied as it is.
// A dest of another size or format is left alone.
void ConvertToBitmap1ByThreshold(TIEBitmap& source, TIEBitmap& dest, int32_t threshold, TProgressRec& progress);

// Makes dest an ie24RGB picture of a 1-bit source, black and white.
void Expand1BitTo24(TIEBitmap& source, TIEBitmap& dest, TProgressRec& progress);

// An ie24RGB picture becomes ie1g by ConvertToBitmap1ByThreshold (its alpha channel stays).
// Other formats are left alone.
void ThresholdToBitmap1(TIEBitmap& bitmap, int32_t threshold, TProgressRec& progress);

// Replaces every pixel of an ie24RGB picture by the entry of a palette of at most numColors
// colours that TIEQuantizer chooses for it; the palette goes to palette (when not empty).
// Progress after each row: Trunc(100 / (height + 0.5) * rows done).
void QuantizeInPlace(TIEBitmap& bitmap, int32_t numColors, std::span<TBGRTriple> palette, TObject* sender,
                     const TIEProgressEvent& onProgress);

// Expand1BitTo24 for VCL bitmaps: dest becomes a pf24bit copy of a pf1bit source, black and
// white whatever the source's colour table.
void Expand1BitTBitmapTo24(TBitmap& source, TBitmap& dest, TProgressRec& progress);

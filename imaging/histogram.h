// Read-only measurements of a picture: channel and gray histograms, the mean of each
// channel, the number of distinct colours, the two-colour test with its 1-bit form, and the
// comparison of two pictures.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "imaging/ie_types.h"

class TIEBitmap;
class TIEMask;

// Entry v counts the pixels whose red (green, blue, gray level) is v.
struct TIEHistogramEntry {
    uint32_t R = 0;
    uint32_t G = 0;
    uint32_t B = 0;
    uint32_t Gray = 0;
};
using TIEHistogram = std::array<TIEHistogramEntry, 256>;

// Clears hist and counts the pixels of x1 <= x < x2, y1 <= y < y2 (limited to the picture)
// that the mask selects (every pixel without a mask or with an empty one). Only ie24RGB;
// other formats leave hist as it was.
void ComputeHistogram(TIEBitmap& bitmap, TIEHistogram& hist, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      const TIEMask* mask);

// The number of distinct colours in x1 <= x < x2, y1 <= y < y2 (limited to the picture) of an
// ie24RGB picture; 0 for other formats.
int32_t CountColorsInArea(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// For a picture of exactly two colours (any format GetPixelAsRGB reads): its 1-bit form,
// with color0 the darker colour on the clear (black) bits and color1 on the set ones; on
// equal levels the first colour found is color0. nullptr for one colour or three and more;
// the scan stops at the end of the first row that holds a third colour.
std::unique_ptr<TIEBitmap> ExtractTwoColorBitmap(TIEBitmap& bitmap, TBGRTriple& color0, TBGRTriple& color1);

using TIEGrayHistogram = std::array<uint32_t, 256>;

// The mean red, green and blue (0..255) of the whole picture in any format: each row's sums
// are divided by the width, and the sum of those row means by the height (both integer
// divisions). An empty picture, or one whose rows cannot be read, gives 128 for all three.
void ComputeRGBMeans(TIEBitmap& bitmap, int32_t& r, int32_t& g, int32_t& b);

// Clears hist and counts one gray level per pixel of the whole picture. ie1g counts black
// pixels in entry 0 and white ones in entry 1; 32-bit float levels outside 0..1 count at the
// nearest end of the table.
void ComputeGrayHistogram(TIEBitmap& bitmap, TIEGrayHistogram& hist);

// True when both pictures have the same size, pixel format and row length, both have or both
// lack an alpha channel, every row (padding included) is equal, and so is every alpha row.
bool IsSameImage(TIEBitmap& a, TIEBitmap& b);

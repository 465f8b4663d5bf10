// Read-only measurements of a picture that the reductions to 1 bit build on: the mean of
// each channel, the gray histogram, and the comparison of two pictures.
#pragma once

#include <array>
#include <cstdint>

class TIEBitmap;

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

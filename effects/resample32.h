// The separable resampler of VCL bitmaps on 32-bit pixels: the fourth byte of every pixel is
// resampled with the colour. The layer resize uses it with Lanczos3, the shape rendering
// with Mitchell. Its filters work in single precision and differ from the image library's
// double-precision kernels of the same names, hence their own namespace.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class TBitmap;

namespace resample32 {

// Weight of a source pixel at a (scaled) offset from the destination pixel's centre.
using TFilterProc = float (*)(float x);

float BoxFilter(float x);
float TriangleFilter(float x);
float HermiteFilter(float x);
float BellFilter(float x);
float SplineFilter(float x);
float Sinc(float x);
float Lanczos3Filter(float x);
float MitchellFilter(float x);

struct TResampleFilterRow {
    const char* Name;
    TFilterProc Filter;
    float Support;
};

inline constexpr std::array<TResampleFilterRow, 7> ResampleFilterTable = {{
    {"Box", BoxFilter, 0.5f},
    {"Triangle", TriangleFilter, 1.0f},
    {"Hermite", HermiteFilter, 1.0f},
    {"Bell", BellFilter, 1.5f},
    {"B-Spline", SplineFilter, 2.0f},
    {"Lanczos3", Lanczos3Filter, 3.0f},
    {"Mitchell", MitchellFilter, 2.0f},
}};
// Rows of the table by name.
inline constexpr int32_t kLanczos3Row = 5;
inline constexpr int32_t kMitchellRow = 6;

struct TContributor {
    int32_t Pixel;  // source index, always inside the source
    float Weight;
};
// The contributors of one destination column or row, in the order of their source offsets.
using TContributorList = std::vector<TContributor>;

// The contributor lists of every destination index for a source of size sourceSize scaled
// to destSize. Offsets outside the source are mirrored at its edges (-j, 2 size - 1 - j);
// one still outside after that (a source narrower than the filter's reach) is clamped.
std::vector<TContributorList> BuildContributors(int32_t sourceSize, int32_t destSize, TFilterProc filter,
                                                float support);

// Resizes bitmap to newWidth × newHeight. Either side below 3 resamples with the table's
// triangle filter. The bitmap keeps its pixel format; a size below 1, an empty bitmap, a
// missing filter or a support that is not a positive number change nothing. A failure (out of memory) leaves the bitmap as it was.
void ResampleBitmap32(TBitmap& bitmap, int32_t newWidth, int32_t newHeight, TFilterProc filter, float support);

}  // namespace resample32

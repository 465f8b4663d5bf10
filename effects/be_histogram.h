// Histograms, tone bands and clipping limits of a picture, the detection of uniform borders
// for the automatic crop, grey values of colours and the grey 8-bit conversions the
// adjustment engine's masks start from.
#pragma once

#include <array>
#include <cstdint>

#include "platform/colors.h"
#include "platform/geometry.h"
#include "platform/object.h"
#include "platform/vcl_bitmap.h"

// Channel index: 0 blue, 1 green, 2 red, 3 the fourth byte of 32-bit pixels, 4 luminance.
class TbeHistogram : public TObject {
public:
    std::array<std::array<int32_t, 5>, 256> Counts{};  // [level][channel]
    std::array<uint8_t, 5> LowLimit{};
    std::array<uint8_t, 5> HighLimit{};
    std::array<int32_t, 5> Mean{};
    int32_t PixelCount = 0;
    std::array<int32_t, 5> ShadowCount{};     // levels 0..57
    std::array<int32_t, 5> MidtoneCount{};    // levels 58..169
    std::array<int32_t, 5> HighlightCount{};  // levels 170..255
    std::array<float, 5> ShadowShare{};
    std::array<float, 5> MidtoneShare{};
    std::array<float, 5> HighlightShare{};
    float DeepShadowShare = 0;       // luminance 20..43 among 0..57
    float BrightHighlightShare = 0;  // luminance 225..255 among 170..255
    float ShadowWeight = 0;
    float MidtoneWeight = 0;
    float HighlightWeight = 0;
};

// The histogram's luminance of a pixel, (33 R + 58 G + 9 B) div 100.
constexpr int32_t HistogramLuminance(int32_t red, int32_t green, int32_t blue) {
    return (33 * red + 58 * green + 9 * blue) / 100;
}

// Counts and PixelCount of the clipped rectangle; nothing for a missing, empty or
// unsupported bitmap.
void ComputeBeHistogram(TbeHistogram& Histogram, const TBitmap* Bitmap, const TRect& Rect);
void AnalyzeToneBands(TbeHistogram& Histogram, const TBitmap* Bitmap, const TRect& Rect, bool LuminanceOnly);
void AnalyzeHistogram(TbeHistogram& Histogram, bool LuminanceOnly);
void ToneBandShares(TbeHistogram& Histogram, bool LuminanceOnly);
void ToneLevelLimits(TbeHistogram& Histogram, bool LuminanceOnly);

// The content rectangle inside uniform borders, inclusive. Bad input (a tolerance outside
// 0..255, a missing, empty or unsupported bitmap) gives Rect back unchanged.
TRect DetectCropBorders(const TRect& Rect, const TBitmap* Bitmap, int32_t Tolerance);

TColor ColorToWeightedGray(TColor Color);
TColor ColorToAverageGray(TColor Color);
void SetGray8Palette(TBitmap& Bitmap);
// 24- and 32-bit bitmaps become 8-bit grey ones; other formats are left unchanged.
void ConvertToLuminance8(TBitmap& Bitmap);
// 24- and 32-bit bitmaps become 8-bit, each byte the mean of the pixel's colour bytes.
void ConvertToGray8Average(TBitmap& Bitmap);

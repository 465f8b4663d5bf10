// Tracing and the four noise removals of the pixel library: a smoothed copy is merged back
// where the picture is flat, so that edges keep their detail.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "effects/be_mask.h"
#include "effects/filter_rows.h"
#include "effects/mypix.h"
#include "effects/pixel_access.h"

namespace {

// Leaves the source in its own pixel format and gives the copy three bytes per pixel. That is why
// the loops below step through copies with 3 * x, but through a picture that may have four bytes
// per pixel with bytes * x.
void Copy24(const TBitmap& bitmap, TBitmap& copy) {
    copy.Assign(bitmap);
    ConvertPixelFormat(copy, pf24bit);
}

}  // namespace

// Edges are looked for in a grey, median-smoothed copy and drawn into the picture itself, so
// darkening one pixel cannot change the test for the next.
void Tmypix::TraceEdges(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t darken,
                        int32_t threshold, int32_t passes) const {
    TBitmap grey;
    Copy24(bitmap, grey);
    GrayscaleAverage(grey, left, top, right, bottom);
    // Mode 0 at 100 percent replaces each inner pixel by its median, and every pass starts from
    // the result of the one before. With passes at 0 the grey copy stays unsmoothed and fine grain
    // can count as an edge.
    for (int32_t i = 0; i < passes; ++i) RankFilter3x3(0, 100, grey, left, top, right, bottom);
    ConvertPixelFormat(bitmap, pf24bit);
    TSpan2D r;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, r)) return;
    for (int32_t y = r.y0 + 1; y <= r.y1 - 2; ++y) {
        const uint8_t* g = grey.ScanLine(y);
        const uint8_t* below = grey.ScanLine(y + 1);
        uint8_t* out = bitmap.ScanLine(y);
        for (int32_t x = r.x0 + 1; x <= r.x1 - 3; ++x) {
            const int32_t v = g[3 * x + 2];
            // A step to the right or to the row below is enough, and it must exceed the threshold:
            // at threshold 10, grey 120 beside 131 is darkened, 120 beside 130 is not.
            if (std::abs(v - g[3 * (x + 1) + 2]) <= threshold && std::abs(v - below[3 * x + 2]) <= threshold) continue;
            for (int32_t c = 0; c < 3; ++c) out[3 * x + c] = static_cast<uint8_t>(std::clamp(out[3 * x + c] - darken, 0, 255));
        }
    }
    bitmap.Changed();
}

// The kind picks a recipe for the smoothed copy and a factor that says how fast the merge fades
// with local contrast; another kind leaves the picture untouched.
void Tmypix::RemoveNoise(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                         int32_t kind) const {
    TSpan2D r;
    if (kind < 0 || kind > 3 || !ClipToBitmap(bitmap, left, top, right, bottom, r)) return;
    MakeColourFormat(bitmap);
    // Width plus height scales the blur, up to a cap per kind. For 1600 × 1200, kind 0 gets 2800 *
    // 3.2 / 2400 + 2 = 5.73; its cap of 7 is reached at a sum of 3750.
    const double size = static_cast<double>(bitmap.Width()) + bitmap.Height();
    TBitmap smooth;
    Copy24(bitmap, smooth);
    int32_t factor = 0;
    switch (kind) {
        case 0:
            GaussianBlurRect(smooth, std::min(size * 3.2 / 2400 + 2, 7.0), left, top, right, bottom);
            factor = 25;
            break;
        case 1:
            SoftBlur(smooth, 15, left, top, right, bottom);
            RankFilter3x3(0, 60, smooth, left, top, right, bottom);
            factor = 6;
            break;
        case 2:
            GaussianBlurRect(smooth, std::min(size / 2800, 1.0), left, top, right, bottom);
            RankFilter3x3(0, 53, smooth, left, top, right, bottom);
            factor = 3;
            break;
        default:
            RankFilter3x3(0, 40, smooth, left, top, right, bottom);
            GaussianBlurRect(smooth, std::min(size / 2800, 0.72), left, top, right, bottom);
            RankFilter3x3(0, 60, smooth, left, top, right, bottom);
            factor = 5;
            break;
    }
    // The differences read the picture as it is being rewritten: the rows above and the
    // pixels to the left already hold their new values. That is part of the result, so
    // this loop runs in row order on one thread.
    const int32_t bytes = ColourPixelBytes(bitmap);
    for (int32_t y = r.y0 + 1; y <= r.y1 - 2; ++y) {
        const uint8_t* above = bitmap.ScanLine(y - 1);
        uint8_t* row = bitmap.ScanLine(y);
        const uint8_t* below = bitmap.ScanLine(y + 1);
        const uint8_t* s = smooth.ScanLine(y);
        for (int32_t x = r.x0 + 1; x <= r.x1 - 2; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t l = bytes * (x - 1) + c, m = bytes * x + c, n = bytes * (x + 1) + c;
                const int32_t around = above[l] + above[m] + above[n] + row[l] + row[n] + below[l] + below[m] + below[n];
                const int32_t value = row[m];
                const int32_t d = value - around / 8;
                // The weight reaches 0 at a difference of 11 for factor 25, 43 for 6, 51 for 5 and
                // 85 for 3. Example for factor 25: value 100 with neighbours averaging 106 gives d
                // = -6 and weight 255 - 150 = 105.
                const int32_t weight = std::max(255 - Round(static_cast<double>(std::abs(d)) * factor), 0);
                // The two weights add up to 255, so the result stays within a byte. With weight
                // 105 and a smoothed value of 104, 100 becomes (150 * 100 + 105 * 104) / 255 =
                // 101.
                row[m] = static_cast<uint8_t>(((255 - weight) * value + weight * s[3 * x + c]) / 255);
            }
    }
    bitmap.Changed();
}

// Pulls each pixel towards its median where the median copy and the second copy agree. All
// comparisons use the two copies, so unlike RemoveNoise the result does not depend on the order of
// the rows.
void Tmypix::RemovePixelNoise(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                              int32_t passes, bool noisePass) const {
    TSpan2D r;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, r)) return;
    MakeColourFormat(bitmap);
    TBitmap median, other;
    Copy24(bitmap, median);
    Copy24(bitmap, other);
    // Runs on the second copy only: it changes the blend weights, while the picture keeps its own
    // values until the loop below.
    if (noisePass) RemoveNoise(other, left, top, right, bottom, 0);
    for (int32_t i = 0; i < passes; ++i) RankFilter3x3(0, 100, median, left, top, right, bottom);
    const int32_t bytes = ColourPixelBytes(bitmap);
    for (int32_t y = r.y0 + 1; y <= r.y1 - 2; ++y) {
        const uint8_t* a = median.ScanLine(y);
        const uint8_t* b = other.ScanLine(y);
        uint8_t* out = bitmap.ScanLine(y);
        for (int32_t x = r.x0 + 1; x <= r.x1 - 2; ++x) {
            int32_t largest = 0;
            for (int32_t c = 0; c < 3; ++c) largest = std::max(largest, std::abs(a[3 * x + c] - b[3 * x + c]));
            // One weight serves all three channels, taken from the largest difference, so a pixel
            // moves as a whole. A difference of 10 gives 225, and 85 or more gives 0, which keeps
            // the pixel.
            const int32_t e = std::max(255 - 3 * largest, 0);
            for (int32_t c = 0; c < 3; ++c) {
                uint8_t& v = out[bytes * x + c];
                v = static_cast<uint8_t>((v * (255 - e) + e * a[3 * x + c]) / 255);
            }
        }
    }
    bitmap.Changed();
}

void Tmypix::RemoveChromaNoise(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    TSpan2D r;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, r)) return;
    MakeColourFormat(bitmap);
    // Integer division, held to 2..6: 1600 × 1200 gives 2800 / 700 = 4 and so a blur of 9.2 below.
    const int32_t d = std::min(6, std::max(2, (bitmap.Width() + bitmap.Height()) / 700));
    TBEMask mask;
    mask.BuildDetailMask(&bitmap, d, TBeMaskInvert::Yes, TBeMaskReduced::Yes);
    TBitmap blurred;
    blurred.Assign(bitmap);
    GaussianBlurRect(blurred, d * 2.3, left, top, right, bottom);
    // Must be taken before the merge, since it is what restores the pixels outside the rectangle.
    TBitmap before;
    before.Assign(bitmap);
    // The blurred copy keeps its colours, the picture its brightness.
    mask.MergeThroughMask(&bitmap, &blurred, TStrength255(255), TBeBlendMode::NaturalColor,
                          TBeMergeSource::SamePosition);
    // The mask covers the whole picture; outside the rectangle the picture stays as it was.
    CopyOutsideRect(bitmap, before, TRect{r.x0, r.y0, r.x1, r.y1});
    bitmap.Changed();
}

void Tmypix::RemoveJpegArtifacts(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    TSpan2D r;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, r)) return;
    MakeColourFormat(bitmap);
    TBitmap cleaned;
    cleaned.Assign(bitmap);
    CropToRect(cleaned, r.x0, r.y0, r.x1, r.y1);
    // Measured on the whole picture, not on the crop, so the size of the selection does not alter
    // the strength. 1600 × 1200 gives 2800 / 450 = 6.
    const int32_t e = std::min(7, std::max(3, (bitmap.Width() + bitmap.Height()) / 450));
    TBEMask flat;
    flat.BuildDetailMask(&cleaned, e, TBeMaskInvert::Yes, TBeMaskReduced::Yes);
    // Both masks have to be built before cleaned is merged with its smoothed version, or they
    // would measure the already smoothed pixels.
    TBEMask contours;
    contours.BuildContoursMask(&cleaned, 1);
    contours.SetLeft(r.x0);
    contours.SetTop(r.y0);
    TBitmap smooth;
    smooth.Assign(cleaned);
    // The crop has its own origin, so the rectangle here is the whole of smooth rather than left,
    // top, right and bottom.
    RemoveNoise(smooth, 0, 0, smooth.Width(), smooth.Height(), 2);
    flat.MergeThroughMask(&cleaned, &smooth, TStrength255(255), TBeBlendMode::Replace, TBeMergeSource::SamePosition);
    // The cleaned copy starts at the rectangle's corner, as the contour mask does.
    contours.MergeThroughMask(&bitmap, &cleaned, TStrength255(255), TBeBlendMode::Replace,
                              TBeMergeSource::MaskRelative);
    bitmap.Changed();
}

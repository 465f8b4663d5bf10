/*
 * Turns a rectangle of the composed picture into a short list of colours.
 * ExtractPaletteFromWorkArea clips the rectangle, crops and blurs a private copy, lets the
 * quantizer choose the colours and sorts them by ColorLightness. The composed picture stays
 * unchanged, while proc is borrowed for the blur and gets its earlier bitmap back.
 */
#include "shell/palette_extraction.h"

#include <algorithm>
#include <span>
#include <utility>

#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "imaging/quantizer.h"
#include "platform/vcl_bitmap.h"

double ColorLightness(TColor c) {
    const uint8_t r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    return (std::max({r, g, b}) + std::min({r, g, b})) / 2.0;
}

void SortColorsByLightness(std::vector<TColor>& colours) {
    std::vector<double> lightness(colours.size());
    std::transform(colours.begin(), colours.end(), lightness.begin(), ColorLightness);
    for (size_t i = 0; i + 1 < colours.size(); ++i)
        for (size_t j = i + 1; j < colours.size(); ++j)
            if (lightness[i] > lightness[j]) {
                std::swap(colours[i], colours[j]);
                // The lightness values are computed once and must be swapped together with their
                // colours, or later comparisons would use the wrong ones.
                std::swap(lightness[i], lightness[j]);
            }
}

// A copy of 60 by 40 gives 100 / 20 + 1 = 6. From a sum of 140 upwards the radius stays at 8.
int32_t PaletteBlurRadius(int32_t width, int32_t height) { return std::min(8, (width + height) / 20 + 1); }

std::vector<TColor> ExtractPaletteFromWorkArea(const TBitmap& composed, const TRect& workArea, int32_t count,
                                               Tmypix& pixEngine, TImvoraProc& proc) {
    // The work area as far as it lies on the picture; the crop would keep a rectangle that
    // misses the picture at the picture's own size.
    const TRect r{std::max(0, workArea.Left), std::max(0, workArea.Top), std::min(composed.Width(), workArea.Right),
                  std::min(composed.Height(), workArea.Bottom)};
    if (r.Right <= r.Left || r.Bottom <= r.Top) return {};
    TBitmap copy;
    copy.Assign(composed);
    pixEngine.CropToRect(copy, r.Left, r.Top, r.Right, r.Bottom);
    if (copy.PixelFormat() != pf24bit) ConvertPixelFormat(copy, pf24bit);
    const int32_t w = copy.Width(), h = copy.Height();

    // The copy is a local, so proc must not keep pointing at it. The earlier bitmap is put back on
    // the normal path and also before an exception is passed on.
    TBitmap* previous = proc.AttachedBitmap();
    proc.SetAttachedBitmap(&copy);
    try {
        proc.Blur(PaletteBlurRadius(w, h));
    } catch (...) {
        proc.SetAttachedBitmap(previous);
        throw;
    }
    proc.SetAttachedBitmap(previous);

    std::vector<TColor> colours;
    // A count of 0 or less also takes the fallback, so no negative number is converted to a vector
    // size.
    if (w > kPaletteMinSide && h > kPaletteMinSide && count > 0) {
        TIEBitmap picture;
        picture.CopyFromTBitmap(&copy);
        std::vector<TBGRTriple> palette(static_cast<size_t>(count));
        ComputeOptimalPalette(&picture, std::span<TBGRTriple>(palette), 0, count);
        colours.reserve(palette.size());
        for (const TBGRTriple& t : palette) colours.push_back(RGB(t.rgbtRed, t.rgbtGreen, t.rgbtBlue));
    } else {
        colours.assign(kFallbackPalette.begin(), kFallbackPalette.end());
    }
    SortColorsByLightness(colours);
    return colours;
}

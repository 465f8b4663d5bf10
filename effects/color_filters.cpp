// Colour filters and colourings: a colour, tint or colour map laid over a rectangle.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "effects/be_color_models.h"
#include "effects/color_convert.h"
#include "effects/mypix.h"
#include "effects/photo_filters.h"
#include "effects/pixel_access.h"
#include "effects/rect_pixels.h"

namespace {

// Converts the whole bitmap, not just the rectangle, because the loops below step 3 bytes per
// pixel. Callers do this before clipping, so the format changes even if the rectangle turns out
// empty.
void Make24(TBitmap& bitmap) {
    if (bitmap.PixelFormat() != pf24bit) ConvertPixelFormat(bitmap, pf24bit);
}

struct TRgbInts {
    int32_t r, g, b;
};

// Resolves system colours to real ones first. A TColor holds red in its lowest byte, the reverse
// of the packed value that ColorToHsv reads.
TRgbInts SplitColor(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return {static_cast<int32_t>(rgb & 0xFF), static_cast<int32_t>((rgb >> 8) & 0xFF),
            static_cast<int32_t>((rgb >> 16) & 0xFF)};
}

// Expects channels of 0..255: nothing is masked, so a larger value would spill into the next
// channel.
TColor PackColor(int32_t r, int32_t g, int32_t b) {
    return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}

TColor HlsColor(double hue, double lightness, double saturation) {
    double r = 0, g = 0, b = 0;
    HlsToRgb(hue, lightness, saturation, r, g, b);
    return PackColor(ClampedRound(r * 255, 0, 255), ClampedRound(g * 255, 0, 255), ClampedRound(b * 255, 0, 255));
}

TLabVector LabOf(int32_t r, int32_t g, int32_t b) {
    TLabVector lab{};
    LabFromRgb(TLabVector{r / 255.0f, g / 255.0f, b / 255.0f}, lab);
    return lab;
}

// Narrows without clamping, so the values must already lie in 0..255. Bytes are in memory order,
// blue first.
inline void Store(uint8_t* p, int32_t r, int32_t g, int32_t b) {
    p[0] = static_cast<uint8_t>(b);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(r);
}

}  // namespace

// Blends one colour over each pixel of the rectangle, then, if asked, gives the result back the
// brightness of the original pixel by one of five methods. The other filters here that lay down a
// single tint go through this method.
void Tmypix::ApplyColorFilter(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, TColor color,
                              int32_t density, int32_t blendMode, bool keepLuminosity, int32_t luminosityMethod) const {
    Make24(bitmap);
    TSpan2D area;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, area)) return;
    // The enum is stored in a byte; without the clamp 256 would wrap around to 0 and act as
    // Normal.
    const TBlendMode mode = static_cast<TBlendMode>(std::clamp(blendMode, 0, 255));
    const TRgbInts c = SplitColor(color);
    const int32_t transparency = 100 - density;
    // Folds "not wanted" and "no such method" into -1, so the fast path and the switch have one
    // value to check.
    const int32_t method = keepLuminosity && luminosityMethod >= 0 && luminosityMethod <= 4 ? luminosityMethod : -1;
    if (mode == TBlendMode::Normal && transparency <= 0 && method < 0) {
        // At full density in Normal every pixel becomes the colour itself ("Fill with
        // Color"): one row of it, copied into each row of the area.
        const int32_t width = area.x1 - area.x0;
        std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
        for (int32_t x = 0; x < width; ++x) Store(row.data() + 3 * static_cast<size_t>(x), c.r, c.g, c.b);
        // Each band writes just its own rows and the prepared row is only read, so bands can run
        // side by side.
        parallel_rows::ForEachBand(area.y0, area.y1, static_cast<int64_t>(width) * 3, true, [&](int64_t first, int64_t last) {
            for (int64_t y = first; y < last; ++y)
                std::memcpy(bitmap.ScanLine(static_cast<int32_t>(y)) + 3 * static_cast<ptrdiff_t>(area.x0), row.data(), row.size());
        });
        bitmap.Changed();
        return;
    }
    ForEachPixel24(bitmap, area, [&](uint8_t* p) {
        // Kept apart from r, g, b because the brightness step needs the original after the blend
        // has replaced them.
        const int32_t pr = p[2], pg = p[1], pb = p[0];
        int32_t r = pr, g = pg, b = pb;  // a number that is no mode keeps the pixel
        BlendPixel(mode, transparency, c.r, c.g, c.b, pr, pg, pb, r, g, b);
        switch (method) {
            case 0: {
                TLabVector lab = LabOf(r, g, b), rgb{};
                // The first Lab component, the lightness, comes from the original; the other two
                // stay with the blended colour. The mix may lie outside RGB, so it is clamped
                // below.
                lab[0] = LabOf(pr, pg, pb)[0];
                RgbFromLab(lab, rgb);
                r = ClampedRound(rgb[0] * 255.0, 0, 255);
                g = ClampedRound(rgb[1] * 255.0, 0, 255);
                b = ClampedRound(rgb[2] * 255.0, 0, 255);
                break;
            }
            case 1: {
                double y = 0, cr = 0, cb = 0, ry = 0;
                RgbToYCbCr(pr, pg, pb, y, cr, cb);
                // Runs second on purpose: it overwrites cr and cb with those of the blend, while y
                // still holds the original's luma. Swapping the two calls would bring the
                // original's colour back.
                RgbToYCbCr(r, g, b, ry, cr, cb);
                YCbCrToRgbInts(y, cr, cb, r, g, b);
                break;
            }
            case 2: {
                double h = 0, l = 0, s = 0, pl = 0;
                RgbToHls(pr / 255.0, pg / 255.0, pb / 255.0, h, pl, s);
                // As with the luma method, the order matters: hue and saturation end up from the
                // blend, and pl keeps the original's lightness.
                RgbToHls(r / 255.0, g / 255.0, b / 255.0, h, l, s);
                const TRgbInts k = SplitColor(HlsColor(h, pl, s));
                r = k.r;
                g = k.g;
                b = k.b;
                break;
            }
            case 3: {
                double h = 0, s = 0, v = 0, pv = 0;
                // Red goes to the top here, as ColorToHsv expects, so PackColor would not do.
                ColorToHsv((pr << 16) | (pg << 8) | pb, h, s, pv);
                ColorToHsv((r << 16) | (g << 8) | b, h, s, v);
                // Preset to the blended colour, which is what remains should HsvToRgbTriple leave
                // the triple alone.
                TBGRTriple t{static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r)};
                HsvToRgbTriple(h, s, pv, t);
                r = t.rgbtRed;
                g = t.rgbtGreen;
                b = t.rgbtBlue;
                break;
            }
            case 4: {
                // Bright pixels keep more of themselves.
                const double a = ((pr + pg + pb) / 3) / 255.0;
                // The square of the mean brightness is the share of the original mixed back in: a
                // mean of 204 gives 0.8² or 64 percent, 128 gives 25, and white stays white.
                BlendPixel(TBlendMode::Normal, Round(a * a * 100), r, g, b, pr, pg, pb, r, g, b);
                break;
            }
            default: break;
        }
        Store(p, r, g, b);
    });
    bitmap.Changed();
}

void Tmypix::ApplyPhotoFilter(std::string& note, std::string& name, std::string& colorName, TColor& color,
                              TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                              int32_t density, bool useCustomColor, TColor customColor, int32_t filterIndex) const {
    // Cleared first, so with a custom colour, or with an index that is no filter, the caller gets
    // empty texts and not those of an earlier call.
    note.clear();
    name.clear();
    colorName.clear();
    if (useCustomColor) {
        color = customColor;
    } else {
        // The dialog's "Custom" item has no index; any index outside the table is no filter.
        if (filterIndex < 0 || filterIndex >= kPhotoFilterCount) return;
        // The colour, note, name and colour name tables run in parallel, so one index must mean
        // the same filter in all four.
        const TPhotoFilterColor& k = PhotoFilterColors[static_cast<size_t>(filterIndex)];
        color = PackColor(k.r, k.g, k.b);
        note = PhotoFilterNotes[static_cast<size_t>(filterIndex)];
        name = PhotoFilterNames[static_cast<size_t>(filterIndex)];
        colorName = PhotoFilterColorNames[static_cast<size_t>(filterIndex)];
    }
    ApplyColorFilter(bitmap, left, top, right, bottom, color, density, static_cast<int32_t>(TBlendMode::Multiply),
                     true, 4);
}

void Tmypix::SepiaClassic(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    Make24(bitmap);
    // Grey has to come first; done last, it would wipe out the tint that the separate channel
    // curves create. A grey of 128 becomes red 157, green 128, blue 94.
    GrayscaleWeighted(bitmap, left, top, right, bottom, 0.3, 0.6);
    ApplyChannelGamma(bitmap, left, top, right, bottom, 1, 0.7, 1, 1.45);
}

void Tmypix::SepiaStudio(int32_t kind, int32_t density, int32_t saturationShift, int32_t lightnessShift,
                         TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    // Refused before Make24, so an unknown kind leaves even the pixel format alone.
    if (kind < 0 || kind > 4) return;
    Make24(bitmap);
    double h = 0, l = 0, s = 0;
    // This base tone has hue 30, lightness about 0.64 and saturation about 0.55. The shifts are in
    // hundredths, so with no shift the saturation becomes about 0.75.
    RgbToHls(214 / 255.0, 164 / 255.0, 114 / 255.0, h, l, s);
    s = std::clamp(s + 0.2 + saturationShift / 100.0, 0.0, 1.0);
    l = std::clamp(l + lightnessShift / 100.0, 0.0, 1.0);
    const TColor tint = HlsColor(h, l, s);
    // The closing 1 selects the luma method and has an effect just when keep is true.
    const auto filter = [&](TBlendMode mode, bool keep) {
        ApplyColorFilter(bitmap, left, top, right, bottom, tint, density, static_cast<int32_t>(mode), keep, 1);
    };
    // Colorize1 reduces the base to a grey by itself, so this kind needs no desaturation first.
    if (kind == 0) {
        filter(TBlendMode::Colorize1, false);
        return;
    }
    // Density serves twice, as the amount of colour removed here and as the strength of the tint
    // after it. At 100 the tint falls on a pure grey picture.
    Desaturate(density, bitmap, left, top, right, bottom, 0.3, 0.6);
    switch (kind) {
        case 1: filter(TBlendMode::HueSat, false); break;
        case 2: filter(TBlendMode::Colorize3, true); break;
        case 3: filter(TBlendMode::Colorize2, true); break;
        default: filter(TBlendMode::Colorize2, false); break;
    }
}

void Tmypix::ColorizeByMode(TColorizeKind kind, int32_t density, TBitmap& bitmap, int32_t left, int32_t top,
                            int32_t right, int32_t bottom, TColor color) const {
    const auto filter = [&](TBlendMode mode, bool keep) {
        ApplyColorFilter(bitmap, left, top, right, bottom, color, density, static_cast<int32_t>(mode), keep, 1);
    };
    switch (kind) {
        case TColorizeKind::HueSat: filter(TBlendMode::HueSat, false); break;
        case TColorizeKind::Colorize1: filter(TBlendMode::Colorize1, false); break;
        case TColorizeKind::Colorize2: filter(TBlendMode::Colorize2, false); break;
        case TColorizeKind::Colorize3: filter(TBlendMode::Colorize3, true); break;
        case TColorizeKind::LumaColorize: filter(TBlendMode::LumaColorize, true); break;
        case TColorizeKind::SoftLight:
        case TColorizeKind::Burn:
        case TColorizeKind::Boost: {
            // Needed ahead of Desaturate, which would skip a palette bitmap without a word and
            // leave the filter to work on full colour.
            Make24(bitmap);
            // These three modes combine each channel with the base's own, so the old colours would
            // show through the tint if they were not faded first.
            Desaturate(density, bitmap, left, top, right, bottom, 0.3, 0.6);
            const TBlendMode mode = kind == TColorizeKind::SoftLight ? TBlendMode::SoftLight
                                    : kind == TColorizeKind::Burn    ? TBlendMode::Burn
                                                                     : TBlendMode::Boost;
            filter(mode, false);
            break;
        }
        default: break;
    }
}

// Builds a gradient from black through a dark and a bright shade of the colour to white, fits its
// widths to the tones in the rectangle, and replaces each pixel by the entry for its brightness.
void Tmypix::ColorizeFourTones(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                               TColor color) const {
    Make24(bitmap);
    const TLevelStats stats = ComputeHistogramStats(bitmap, left, top, right, bottom);
    const int32_t hi = stats.LumHi;
    // Lifts the dark end a little but keeps it below the bright end: LumLo 20 and LumHi 230 give
    // Round(22 × 1.3) = 29.
    const int32_t lo = std::min(Round((stats.LumLo + 2) * 1.3), hi - 1);
    // Widths are percentages of the 0..255 range. With lo 29 and hi 230, the first is 11, raised
    // to the minimum of 15, and the next is 100 / 255, or 39.
    const int32_t w0 = std::max(15, Trunc(lo / 255.0 * 100));
    const int32_t w1 = std::max(1, Trunc(Trunc((hi - lo) / 2.0) / 255.0 * 100));
    const int32_t w2 = w0 + 2 * w1 >= 100 ? w1 - 1 : w1;
    const int32_t w3 = 100 - w0 - w1 - w2;
    const TRgbInts c = SplitColor(color);
    double h = 0, l = 0, s = 0;
    RgbToHls(c.r / 255.0, c.g / 255.0, c.b / 255.0, h, l, s);
    // The narrower the dark band is beside the next one, the darker its shade, but not below 0.25.
    // Widths 15 and 39 with lightness 0.5 give 0.097, so the floor applies.
    const TColor dark = HlsColor(h, std::max(static_cast<double>(w0) / (w0 + w1) * 0.7 * l, 0.25), s);
    const TColor bright = HlsColor(h, std::min(l + 0.2, 1.0), s);
    Tmultigradient gradient;
    for (const TColor stop : {clBlack, dark, bright, clWhite}) {
        TBGRTriple t{};
        // Unpacked by hand in TColor order, red lowest, since the gradient stores triples.
        MakeRgbTriple(stop & 0xFF, (stop >> 8) & 0xFF, (stop >> 16) & 0xFF, t);
        gradient.Colors.push_back(t);
        gradient.Amounts.push_back(100);
    }
    gradient.Widths = {w0, w1, w2, w3};
    std::array<TBGRTriple, 256> table{};
    GradientToLut(table, gradient);
    // Normal at transparency 0 means the table entry replaces the pixel outright.
    ApplyGradientMap(bitmap, TBlendMode::Normal, 0, left, top, right, bottom, table);
}

void Tmypix::ApplyGradientMap(TBitmap& bitmap, TBlendMode blendMode, int32_t transparency, int32_t left, int32_t top,
                              int32_t right, int32_t bottom, const std::array<TBGRTriple, 256>& table) const {
    Make24(bitmap);
    TSpan2D area;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, area)) return;
    ForEachPixel24(bitmap, area, [&](uint8_t* p) {
        const int32_t pr = p[2], pg = p[1], pb = p[0];
        // The weights add up to 1, so the index stays within 0..255: the pixel 200, 100, 50 picks
        // entry 50 + 65 + 5 = 120.
        const TBGRTriple& e = table[static_cast<size_t>(RoundSmall(0.25 * pr + 0.65 * pg + 0.1 * pb))];
        // Starts from the pixel itself, which is what stays if the mode number matches no mode.
        int32_t r = pr, g = pg, b = pb;
        BlendPixel(blendMode, transparency, e.rgbtRed, e.rgbtGreen, e.rgbtBlue, pr, pg, pb, r, g, b);
        Store(p, r, g, b);
    });
    bitmap.Changed();
}

void Tmypix::TintSoftLight(TColor color, TBitmap& bitmap, int32_t left, int32_t top, int32_t right,
                           int32_t bottom) const {
    Make24(bitmap);
    TSpan2D area;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, area)) return;
    const TRgbInts c = SplitColor(color);
    ForEachPixel24(bitmap, area, [&](uint8_t* p) {
        const int32_t g = RoundSmall(0.11 * p[2] + 0.56 * p[1] + 0.33 * p[0]);
        // The grey g weighs the screen result k + g - m against the multiply result m, so 0 gives
        // black and 255 gives white for any tint; the colour shows in the tones between.
        const auto tint = [g](int32_t k) {
            const int32_t m = k * g / 255;
            return ((k + g - m) * g + (255 - g) * m) / 255;
        };
        int32_t r = tint(c.r), gr = tint(c.g), b = tint(c.b);
        ClampRgbInts(r, gr, b);
        Store(p, r, gr, b);
    });
    bitmap.Changed();
}

namespace {

// min(100, 2 × (v − middle of the three)) for each of the three values.
void Pushes(int32_t a, int32_t b, int32_t c, int32_t& da, int32_t& db, int32_t& dc) {
    // The formula picks the median, so at most one value, the one strictly above it, gets a
    // positive push. For 200, 100, 50 the middle is 100 and the pushes are 100, 0 and -100; two
    // equal highest values give none.
    const int32_t mid = std::max(std::min(a, b), std::min(std::max(a, b), c));
    da = std::min(100, 2 * (a - mid));
    db = std::min(100, 2 * (b - mid));
    dc = std::min(100, 2 * (c - mid));
}

}  // namespace

// Pushes each pixel toward the primary and the secondary colour it leans to, mixes the two results
// by ratio, and lays the mix over the original with the given strength. A ratio of 0 uses the
// primary alone, 1 the secondary alone.
void Tmypix::BoostColors(TBlendMode blendMode, TBitmap& bitmap, double ratio, int32_t left, int32_t top, int32_t right,
                         int32_t bottom, int32_t strength) const {
    Make24(bitmap);
    TSpan2D area;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, area)) return;
    ForEachPixel24(bitmap, area, [&](uint8_t* p) {
        const int32_t r0 = p[2], g0 = p[1], b0 = p[0];
        // The first of the three that stands out pushes the pixel toward its pure colour.
        const auto strongest = [&](int32_t a, int32_t b, int32_t c, const TRgbInts (&pure)[3], TRgbInts& out) {
            int32_t d[3] = {};
            Pushes(a, b, c, d[0], d[1], d[2]);
            // The fallback for a pixel in which nothing stands out, such as a grey.
            out = {r0, g0, b0};
            for (int32_t i = 0; i < 3; ++i)
                if (d[i] > 0) {
                    // The push acts as opacity, so a value 50 or more above the middle gets the
                    // blend at full strength.
                    BlendPixel(blendMode, 100 - d[i], pure[i].r, pure[i].g, pure[i].b, r0, g0, b0, out.r, out.g, out.b);
                    break;
                }
        };
        // Ordered like the values handed to strongest: red, green, blue here, and cyan, magenta,
        // yellow below.
        static constexpr TRgbInts kPrimaries[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        static constexpr TRgbInts kSecondaries[3] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
        TRgbInts primary{}, secondary{};
        strongest(r0, g0, b0, kPrimaries, primary);
        int32_t c = 0, m = 0, y = 0, k = 0;
        RgbToCmykInts(r0, g0, b0, c, m, y, k);
        // Finds the ink that stands out, which is the channel lagging behind in RGB. The pixel
        // 200, 100, 50 has inks 0, 100, 150, so yellow gets the full push while red gets it among
        // the primaries.
        strongest(c, m, y, kSecondaries, secondary);
        const int32_t pr = primary.r, pg = primary.g, pb = primary.b, sr = secondary.r, sg = secondary.g,
                      sb = secondary.b;
        // With pure red and pure yellow as the two results, a ratio of 0.2 gives 255, 51, 0.
        const auto mix = [ratio](int32_t a, int32_t b) { return ClampedRound((1 - ratio) * a + ratio * b, 0, 255); };
        int32_t r = 0, g = 0, b = 0;
        BlendPixel(TBlendMode::Normal, 100 - strength, mix(pr, sr), mix(pg, sg), mix(pb, sb), r0, g0, b0, r, g, b);
        Store(p, r, g, b);
    });
    bitmap.Changed();
}

void Tmypix::EnhanceBySelfBlend(int32_t kind, int32_t strength, TBitmap& bitmap, int32_t left, int32_t top,
                                int32_t right, int32_t bottom) const {
    static constexpr TBlendMode kModes[4] = {TBlendMode::Screen, TBlendMode::Overlay, TBlendMode::COverlay,
                                             TBlendMode::HardLight};
    if (kind < 0 || kind > 3) return;
    Make24(bitmap);
    TSpan2D area;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, area)) return;
    // The picture is blended with itself, so the blend side must be a separate copy that does not
    // change while the bitmap is written.
    TBitmap copy;
    copy.Assign(bitmap);
    // Cropped to the clipped area, not the requested rectangle, so its top left corner belongs at
    // area.x0, area.y0 when it is blended back.
    CropToRect(copy, area.x0, area.y0, area.x1, area.y1);
    // HardLight alone gets a copy with strengthened colours. The crop is already done, so the
    // whole copy is processed, from 0, 0.
    if (kind == 3) BoostColors(TBlendMode::Normal, copy, 0.5, 0, 0, copy.Width(), copy.Height(), 100);
    BlendBitmapAt(kModes[kind], copy, bitmap, area.x0, area.y0, 100 - strength);
}

void Tmypix::ColoredPrint(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                          int32_t level) const {
    Make24(bitmap);
    // Three passes over the same rectangle, each starting from the result of the one before, so
    // their order counts. The caller's level reaches only the second.
    AdjustToneByMode(3, bitmap, left, top, right, bottom, 90);
    AdjustToneByMode(3, bitmap, left, top, right, bottom, level);
    AdjustToneByMode(2, bitmap, left, top, right, bottom, 80);
}

// The adjustment engine's noise removal, colour tints and blends, the two colour effects of
// the Filters/Effects dialog, the nearest-neighbour resize of layers and the watermark text.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effects/be_mask.h"
#include "effects/bitmap_editor.h"
#include "effects/gauss_blur.h"
#include "effects/pixel_access.h"
#include "imaging/parallel_rows.h"
#include "platform/arith.h"

namespace {

// The curve the negative variations end with, a natural spline through these points.
const TbeDpointarray kNegativeVariationCurve = {
    {0, 0}, {115.5882, 97.3636}, {186.1765, 153.9273}, {255, 255}};

// The pointer is followed without a test, so callers check for null first.
bool Supported(const TBitmap* bitmap) {
    uint8_t pixelClass;
    ClassifyPixelFormat(pixelClass, bitmap);
    return pixelClass < 4 && !bitmap->Empty();
}

// The fewest pixels for which BlendColor's colour mode works out its results by lightness
// first (65536 pairs of bytes).
constexpr int64_t kLightnessTableArea = int64_t{1} << 18;

int32_t PackPixel(const uint8_t* p, int32_t bytes) {
    // The first byte goes to the lowest bits and absent bytes stay 0: 10, 20, 30 give 0x1E140A.
    // Unsigned arithmetic keeps a fourth byte of 128 or more from overflowing the shift.
    uint32_t v = 0;
    for (int32_t k = 0; k < bytes; ++k) v |= static_cast<uint32_t>(p[k]) << (8 * k);
    return static_cast<int32_t>(v);
}

// The engine's pixel integer of a colour value: blue in the lowest byte.
int32_t EnginePixelOf(TColor color) { return Tbitmapeditor::SwapRedBlue(static_cast<int32_t>(color & 0xFFFFFF)); }

// Right and Bottom are the width and height, one more than the last pixel's index, whereas
// ClipRectToBitmap returns the last column and row themselves.
TRect WholeOf(const TBitmap& bitmap) { return TRect{0, 0, bitmap.Width(), bitmap.Height()}; }

// Draws a picture of the same format onto bitmap with its top-left corner at (x, y).
void DrawAt(TBitmap& bitmap, const TBitmap& part, int32_t x, int32_t y) {
    const int32_t bytes = TBitmap::BitsOf(bitmap.PixelFormat()) / 8;
    // The target columns run from x0 up to, not including, x1. With x = -3 and a part 10 wide they
    // are 0 to 6, read from the part's column 3 on.
    const int32_t x0 = std::max(x, 0), x1 = std::min(x + part.Width(), bitmap.Width());
    // Without overlap the width x1 - x0 could be negative and would turn into a huge byte count in
    // memcpy.
    if (x0 >= x1) return;
    for (int32_t row = std::max(y, 0); row < std::min(y + part.Height(), bitmap.Height()); ++row)
        std::memcpy(bitmap.ScanLine(row) + static_cast<size_t>(x0) * bytes,
                    part.ScanLine(row - y) + static_cast<size_t>(x0 - x) * bytes, static_cast<size_t>(x1 - x0) * bytes);
    bitmap.Changed();
}

// A w × h picture in bitmap's format holding its area at (x, y); what lies outside it is black.
void CopyArea(const TBitmap& bitmap, int32_t x, int32_t y, int32_t w, int32_t h, TBitmap& area) {
    area.SetPixelFormat(bitmap.PixelFormat());
    CopyPaletteOf(bitmap, area);
    area.Canvas().Brush.Color = clBlack;
    area.SetSize(w, h);
    const int32_t bytes = TBitmap::BitsOf(bitmap.PixelFormat()) / 8;
    // The reverse of DrawAt's clipping: x0 and x1 are columns of bitmap, and x0 - x is where they
    // land in area. With x = -3 and w = 10, columns 0 to 6 land in 3 to 9.
    const int32_t x0 = std::max(x, 0), x1 = std::min(x + w, bitmap.Width());
    if (x0 >= x1) return;
    for (int32_t row = std::max(y, 0); row < std::min(y + h, bitmap.Height()); ++row)
        std::memcpy(area.ScanLine(row - y) + static_cast<size_t>(x0 - x) * bytes,
                    bitmap.ScanLine(row) + static_cast<size_t>(x0) * bytes, static_cast<size_t>(x1 - x0) * bytes);
}

// The clipped corner of an engine rectangle, where CopyBitmapRect starts its copy.
TPoint ClippedCorner(const TRect& rect) { return TPoint{std::max(rect.Left, 0), std::max(rect.Top, 0)}; }

}  // namespace

TbeChannelAmounts WatermarkShadeAmounts(TColor FontColor) {
    const int32_t b = GetBValue(FontColor), g = GetGValue(FontColor), r = GetRValue(FontColor);
    const int32_t mean = (b + g + r) / 3;
    // Each channel gets 90 plus its distance from the mean, with distances below the mean shrunk
    // to 55%. Pure red has a mean of 85: red gives 170 + 90, held to 255, while green and blue
    // give -47 + 90 = 43. A grey gives 90 for all three.
    auto shade = [&](int32_t channel) {
        const int32_t d = channel - mean;
        return d >= 0 ? std::min(255, d + 90) : std::max(Round(0.55 * d) + 90, -255);
    };
    // The order is blue, green, red, like the bytes of a pixel; the fourth amount is 0.
    return {shade(b), shade(g), shade(r), 0};
}

void Tbitmapeditor::RemoveRgbNoise(int32_t Amount, TBitmap* Bitmap, const TRect& Rect) {
    if (!Bitmap || !Supported(Bitmap)) return;
    TBitmap copy;
    copy.Assign(*Bitmap);
    // Only the copy is blurred, so Bitmap still holds the original pixels when the blend mixes the
    // two by Amount. A 16-bit copy comes back unchanged.
    EdgePreservingBlur(&copy, Rect, 5.0f);
    BlendBitmap(&copy, Bitmap, TPoint{0, 0}, Rect, Amount, TBeBlendMode::Replace);
}

// Mixes every pixel with its Gaussian-blurred version, more strongly the less the two differ: flat
// noisy areas are smoothed, while edges, where the blur changes much, stay sharp.
void Tbitmapeditor::EdgePreservingBlur(TBitmap* Bitmap, const TRect& Rect, float MaxRadius) {
    if (!Bitmap || !Supported(Bitmap)) return;
    const TPixelFormat format = Bitmap->PixelFormat();
    // The blur works on 8- and 24-bit pictures; a 32-bit one is blurred in a 24-bit copy.
    if (format == pf16bit) return;
    const int32_t W = Bitmap->Width(), H = Bitmap->Height();
    TBitmap blurred;
    blurred.Assign(*Bitmap);
    if (format == pf32bit) ConvertPixelFormat(blurred, pf24bit);
    // The radius grows with the picture: 1200 × 800 gives 3.6. With RemoveRgbNoise's limit of 5 it
    // stops growing once width and height add up to 3120.
    const double radius = std::min((3.0 * W + 3.0 * H) / 2400.0 + 1.1, static_cast<double>(MaxRadius));
    // The whole picture is blurred, not just Rect, so pixels at the rectangle's border mix with
    // their real neighbours and both pictures share coordinates.
    GaussianBlurBitmap(blurred, radius);
    const int32_t colours = format == pf8bit ? 1 : 3;
    // The step through the blurred copy differs from bpp for a 32-bit picture, whose copy has 24
    // bits; its fourth byte is neither compared nor changed.
    const int32_t blurBytes = format == pf8bit ? 1 : 3;
    // Each pixel reads only itself and its blurred copy, so the whole rectangle is covered.
    ForEachRectRow(Bitmap, Rect, true, [&](int32_t y, uint8_t* row, int32_t left, int32_t right, int32_t bpp, int32_t) {
        const uint8_t* b = blurred.ScanLine(y);
        for (int32_t x = left; x <= right; ++x) {
            uint8_t* p = row + static_cast<size_t>(x) * bpp;
            const uint8_t* q = b + static_cast<size_t>(x) * blurBytes;
            int32_t sum = 0, blurSum = 0;
            for (int32_t k = 0; k < colours; ++k) {
                sum += p[k];
                blurSum += q[k];
            }
            // Equal sums give 255, the blurred pixel alone; a difference of 10 gives 205, and from
            // 51 on the pixel is kept. The sums are compared, not the channels, so opposite
            // changes in two channels cancel out.
            const int32_t weight = std::max(255 - Round(5.0 * std::abs(sum - blurSum)), 0);
            for (int32_t k = 0; k < colours; ++k) p[k] = static_cast<uint8_t>(((255 - weight) * p[k] + weight * q[k]) / 255);
        }
    });
    Bitmap->Changed();
}

void Tbitmapeditor::TintWithColor(TBitmap* Bitmap, const TRect& Rect, TColor Color, int32_t Strength) {
    if (!Bitmap || !Supported(Bitmap) || Strength <= 0) return;
    // The weights are set from Color before the first pixel is blended. BlendColor does not make
    // this call, even when its mode is ColorFilter.
    SetFilterWeightsFromColor(Color);
    // keep is the share of the old pixel: a Strength of 100 keeps 155, and 255 or more keeps 0.
    const TBeKeep keep(static_cast<uint8_t>(255 - std::min(Strength, 255)));
    const int32_t b = EnginePixelOf(Color);
    ForEachRectRow(Bitmap, Rect, true, [&](int32_t, uint8_t* row, int32_t left, int32_t right, int32_t bpp, int32_t last) {
        for (int32_t x = left; x <= right; ++x) {
            uint8_t* p = row + static_cast<size_t>(x) * bpp;
            const int32_t v = BlendPixelValues(PackPixel(p, bpp), b, keep, TBeBlendMode::ColorFilter, last + 1);
            for (int32_t k = 0; k <= last; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
        }
    });
    Bitmap->Changed();
}

// Takes one of three routes with the same write-back: a table per channel where channels are
// independent, a table by largest and smallest byte for HlsColor on large areas, and otherwise a
// full calculation per pixel.
void Tbitmapeditor::BlendColor(TBitmap* Bitmap, const TRect& Rect, TColor Color, int32_t Strength, TBeBlendMode Mode) {
    if (!Bitmap || !Supported(Bitmap) || Strength <= 0) return;
    const TBeKeep keep(static_cast<uint8_t>(255 - std::min(Strength, 255)));
    const int32_t b = EnginePixelOf(Color);
    // The range test depends on the order of the enumerators: a mode placed between HlsColor and
    // NaturalColor is treated as a pixel mode.
    const bool pixelMode = Mode == TBeBlendMode::ColorFilter || Mode == TBeBlendMode::HsvSaturation ||
                           (Mode >= TBeBlendMode::HlsColor && Mode <= TBeBlendMode::NaturalColor);
    // Outside the pixel modes each byte's result depends on its value and its channel alone.
    uint8_t table[3][256];
    // The 768 entries are filled before any row is processed and only read by the row loop. In the
    // pixel modes the table stays uninitialised and must not be read.
    if (!pixelMode)
        for (int32_t k = 0; k < 3; ++k)
            for (int32_t v = 0; v < 256; ++v)
                table[k][v] = static_cast<uint8_t>(BlendChannelValue(v, (b >> (8 * k)) & 0xFF, keep, Mode));
    // In the colour mode a pixel keeps only its lightness, which its largest and smallest
    // colour bytes give: over a large area the results of every pair are worked out once.
    std::vector<int32_t> byLightness;
    if (Mode == TBeBlendMode::HlsColor) {
        int32_t left, top, right, bottom;
        ClipRectToBitmap(left, top, right, bottom, Rect, Bitmap->Width(), Bitmap->Height());
        // The limit is 262144 pixels, such as 512 × 512; below it, filling the table would not pay
        // off. The product is taken in 64 bits so that large sides cannot overflow.
        if (left <= right && static_cast<int64_t>(right - left + 1) * (bottom - top + 1) >= kLightnessTableArea) {
            byLightness.resize(256 * 256);
            for (int32_t high = 0; high < 256; ++high)
                for (int32_t low = 0; low <= high; ++low)
                    byLightness[static_cast<size_t>(high * 256 + low)] =
                        BlendPixelValues(high << 16 | low << 8 | low, b, keep, Mode, 3);
        }
    }
    ForEachRectRow(Bitmap, Rect, true, [&](int32_t, uint8_t* row, int32_t left, int32_t right, int32_t bpp, int32_t last) {
        if (!byLightness.empty()) {
            const int32_t colours = std::min(last, 2);
            uint8_t* p = row + static_cast<size_t>(left) * bpp;
            for (int32_t x = left; x <= right; ++x, p += bpp) {
                // Bytes the format lacks count as 0, as they do in PackPixel.
                const uint8_t c0 = p[0], c1 = bpp > 1 ? p[1] : 0, c2 = bpp > 2 ? p[2] : 0;
                const int32_t high = std::max({c0, c1, c2}), low = std::min({c0, c1, c2});
                const int32_t v = byLightness[static_cast<size_t>(high * 256 + low)];
                for (int32_t k = 0; k <= colours; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
            }
            return;
        }
        if (!pixelMode) {
            uint8_t* p = row + static_cast<size_t>(left) * bpp;
            // The table has three channels; std::min lets a fourth byte, where last includes it,
            // use the third channel's entries.
            for (int32_t x = left; x <= right; ++x, p += bpp)
                for (int32_t k = 0; k <= last; ++k) p[k] = table[std::min(k, 2)][p[k]];
            return;
        }
        for (int32_t x = left; x <= right; ++x) {
            uint8_t* p = row + static_cast<size_t>(x) * bpp;
            if (pixelMode) {
                const int32_t v = BlendPixelValues(PackPixel(p, bpp), b, keep, Mode, bpp);
                for (int32_t k = 0; k <= last; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
            } else {
                for (int32_t k = 0; k <= last; ++k)
                    p[k] = static_cast<uint8_t>(BlendChannelValue(p[k], (b >> (8 * std::min(k, 2))) & 0xFF, keep, Mode));
            }
        }
    });
    Bitmap->Changed();
}

// Builds the effect in copies of the rectangle: bright areas are replaced by their negative, the
// levels stretched, the colour blended in, and the result darkened against the original before it
// goes back into Bitmap.
void Tbitmapeditor::ColorGlowEffect(TBitmap* Bitmap, const TRect& Rect, TColor Color, int32_t Strength,
                                    TBeBlendMode Mode) {
    if (!Bitmap || !Supported(Bitmap)) return;
    TBitmap work, glow;
    CopyBitmapRect(work, *Bitmap, Rect);
    if (work.Empty()) return;
    glow.Assign(work);
    const TRect r0 = WholeOf(work);
    TBEMask mask;
    // The mask must be built while glow still holds the original, since the merge below changes
    // the very brightness it is measured from.
    mask.BuildLuminanceMask(&glow, 0);
    InvertColors(&work, r0);
    // Bright areas take the negative.
    mask.MergeThroughMask(&glow, &work, TStrength255(255), TBeBlendMode::Replace, TBeMergeSource::SamePosition);
    uint8_t low, high, mean;
    // Measured after the merge, because turning bright areas into their negative changes the range
    // of levels.
    GetLuminanceLevels(&glow, r0, low, high, mean);
    StretchLevels(&glow, r0, low, high);
    BlendColor(&glow, r0, Color, 255, Mode);
    int32_t left, top, right, bottom;
    ClipRectToBitmap(left, top, right, bottom, Rect, Bitmap->Width(), Bitmap->Height());
    const bool whole = left == 0 && top == 0 && right == Bitmap->Width() - 1 && bottom == Bitmap->Height() - 1 &&
                       (Bitmap->PixelFormat() == pf24bit || Bitmap->PixelFormat() == pf32bit);
    if (whole) {
        // The picture itself is the unchanged copy, and the glow takes its place.
        TBitmap().Swap(work);
        // The second bitmap receives the blend, so Bitmap is only read here and glow ends up with
        // the finished picture.
        BlendBitmap(Bitmap, &glow, TPoint{0, 0}, r0, Strength, TBeBlendMode::Darken);
        Bitmap->Swap(glow);
        return;
    }
    // work holds the negative by now, so it is filled with the original again before the blend.
    CopyBitmapRect(work, *Bitmap, Rect);
    BlendBitmap(&work, &glow, TPoint{0, 0}, r0, Strength, TBeBlendMode::Darken);
    // The copy begins at the clipped corner, not at Rect's own: with a Left of -5 its first column
    // belongs at column 0.
    const TPoint at = ClippedCorner(Rect);
    DrawAt(*Bitmap, glow, at.X, at.Y);
}

void Tbitmapeditor::NegativeVariation(TBitmap* Bitmap, const TRect& Rect, TColor Color, int32_t Strength,
                                      TBeBlendMode Mode) {
    if (!Bitmap || !Supported(Bitmap)) return;
    TBitmap work, neg;
    CopyBitmapRect(work, *Bitmap, Rect);
    if (work.Empty()) return;
    neg.Assign(work);
    const TRect r0 = WholeOf(work);
    {
        // The block frees this mask before the contour mask below is built, so the two are not
        // held at once.
        TBEMask mask;
        mask.BuildLuminanceMask(&neg, 0);
        InvertColors(&work, r0);
        mask.MergeThroughMask(&neg, &work, TStrength255(255), TBeBlendMode::Replace, TBeMergeSource::SamePosition);
    }
    uint8_t low, high, mean;
    GetLuminanceLevels(&neg, r0, low, high, mean);
    // The upper end is set 5% over the measured level, held to 255: 200 becomes 210 and 250
    // becomes 255.
    StretchLevels(&neg, r0, low, std::min(255, Round(1.05 * high)));
    {
        // BuildContoursMask(Neg, 0) worked out in Work's rows, which take a fresh copy just
        // after: no third picture-sized block to fault in.
        TBEMask contours;
        work.Assign(neg);
        // The weights of preset 13 add up to 0, so an even area gives 0, which is black, and only
        // places where the levels change leave light in the mask.
        ApplyPresetConvolution(&work, r0, 13);
        GaussianBlurBitmap(work, 2);
        // The mask has to be taken before the next line overwrites work with the original picture.
        contours.BuildLuminanceMask(&work, 0);
        CopyBitmapRect(work, *Bitmap, Rect);
        BlendColor(&work, r0, Color, 50, Mode);
        contours.MergeThroughMask(&neg, &work, TStrength255(255), TBeBlendMode::Replace, TBeMergeSource::SamePosition);
    }
    CopyBitmapRect(work, *Bitmap, Rect);
    // The curve comes after this blend, so it also acts on what the original contributed to neg.
    BlendBitmap(&work, &neg, TPoint{0, 0}, r0, Strength, TBeBlendMode::KeepLuminosity);
    ApplyCurvePoints(&neg, r0, {}, {}, {}, kNegativeVariationCurve, TbeChannelTableMode::PerChannel);
    const TPoint at = ClippedCorner(Rect);
    DrawAt(*Bitmap, neg, at.X, at.Y);
}

namespace {
// Row out of Width pixels of `bytes` bytes, each the source pixel its column names.
template <int32_t kBytes>
void NearestRow(const uint8_t* __restrict in, uint8_t* __restrict out, const int32_t* columns, int32_t width) {
    for (int32_t i = 0; i < width; ++i)
        std::memcpy(out + static_cast<size_t>(i) * kBytes, in + static_cast<size_t>(columns[i]) * kBytes, kBytes);
}
}  // namespace

void Tbitmapeditor::ResizeNearest(TBitmap* Bitmap, int32_t Width, int32_t Height) {
    if (!Bitmap || !Supported(Bitmap) || Width < 1 || Height < 1) return;
    const int32_t w0 = Bitmap->Width(), h0 = Bitmap->Height();
    if (Width == w0 && Height == h0) return;
    TBitmap resized;
    resized.SetPixelFormat(Bitmap->PixelFormat());
    CopyPaletteOf(*Bitmap, resized);
    // Every row is written below: the new rows are not filled first.
    resized.SetSizeForWriting(Width, Height);
    const double sx = static_cast<double>(w0) / Width, sy = static_cast<double>(h0) / Height;
    const int32_t bytes = TBitmap::BitsOf(Bitmap->PixelFormat()) / 8;
    const size_t rowBytes = static_cast<size_t>(Width) * bytes;
    std::vector<int32_t> columns(static_cast<size_t>(Width));
    // Column i reads source column Trunc(i · w0 / Width): from 4 to 8 pixels that is 0, 0, 1, 1,
    // 2, 2, 3, 3. The min guards against rounding past the last column.
    for (int32_t i = 0; i < Width; ++i) columns[static_cast<size_t>(i)] = std::min(Trunc(i * sx), w0 - 1);
    const TBitmap& source = *Bitmap;
    parallel_rows::ForEachBand(0, Height, static_cast<int64_t>(rowBytes), true, [&](int64_t from, int64_t to) {
        // Kept per band and starting at a value no row has, so a band's first row is always made
        // from the source. The row above it may belong to another thread and not be written yet.
        int32_t lastRow = -1;
        for (auto j = static_cast<int32_t>(from); j < to; ++j) {
            const int32_t row = std::min(Trunc(j * sy), h0 - 1);
            uint8_t* out = resized.ScanLine(j);
            // An enlargement repeats source rows: the row made just before is copied whole.
            if (row == lastRow) {
                std::memcpy(out, resized.ScanLine(j - 1), rowBytes);
                continue;
            }
            lastRow = row;
            const uint8_t* in = source.ScanLine(row);
            switch (bytes) {
                case 1: NearestRow<1>(in, out, columns.data(), Width); break;
                case 2: NearestRow<2>(in, out, columns.data(), Width); break;
                case 3: NearestRow<3>(in, out, columns.data(), Width); break;
                default: NearestRow<4>(in, out, columns.data(), Width); break;
            }
        }
    });
    // The new picture takes the old one's place without a copy.
    Bitmap->Swap(resized);
}

// Turns the text into a mask, prepares in textBmp what the letters should show, merges it into a
// copy of the area beneath and blends that copy onto the picture.
void Tbitmapeditor::DrawTextWatermark(TBitmap* Bitmap, const TPoint& Position, const std::string& Text,
                                      const TFont& Font, TWatermarkStyle Style, int32_t Transparency) {
    if (!Bitmap || !Supported(Bitmap)) return;
    const TColor fontColor = Font.Color;
    const TbeChannelAmounts shades = WatermarkShadeAmounts(fontColor);
    TBitmap textBmp;
    textBmp.SetPixelFormat(Bitmap->PixelFormat());
    TCanvas& canvas = textBmp.Canvas();
    canvas.Font = Font;
    // White letters on black give a luminance mask that is full inside the letters and empty
    // around them; the real font colour was saved above for the styles.
    canvas.Font.Color = clWhite;
    const int32_t tw = canvas.TextWidth(Text), th = canvas.TextHeight(Text);
    // A trailing space and 6% more height leave a margin, over which the text is centred: a text
    // height of 50 gives 53.
    const int32_t w = canvas.TextWidth(Text + " "), h = Round(1.06 * th);
    if (w < 1 || h < 1) return;
    canvas.Brush.Color = clBlack;
    textBmp.SetSize(w, h);
    canvas.FillRect(TRect{0, 0, w, h});
    // Set only after FillRect, which needs the solid brush; the text is then drawn without a box
    // behind it.
    canvas.Brush.Style = bsClear;
    canvas.TextOut((w - tw) / 2, (h - th) / 2, Text);

    const int32_t x = Position.X, y = Position.Y;
    TBitmap back;
    CopyArea(*Bitmap, x, y, w, h, back);
    TBEMask letters;
    // Must come before the switch, whose styles overwrite the white text in textBmp.
    letters.BuildLuminanceMask(&textBmp, 0);
    const TRect whole = WholeOf(textBmp);
    switch (Style) {
    case TWatermarkStyle::FontColor: BlendColor(&textBmp, whole, fontColor, 255, TBeBlendMode::Replace); break;
    case TWatermarkStyle::Lighten:
        CopyArea(*Bitmap, x, y, w, h, textBmp);
        // Adds 95 to the levels: 100 becomes 195, and anything from 160 up ends at 255.
        ApplyToneShift(&textBmp, whole, 95, TbeToneShiftMode::Offset);
        break;
    case TWatermarkStyle::Shade:
        CopyArea(*Bitmap, x, y, w, h, textBmp);
        ApplyToneShiftPerChannel(&textBmp, whole, shades, TbeToneShiftMode::TowardWhite);
        BlendColor(&textBmp, whole, fontColor, 78, TBeBlendMode::Replace);
        TintWithColor(&textBmp, whole, fontColor, 255);
        break;
    case TWatermarkStyle::Invert:
        CopyArea(*Bitmap, x, y, w, h, textBmp);
        InvertColors(&textBmp, whole);
        break;
    }
    letters.MergeThroughMask(&back, &textBmp, TStrength255(255), TBeBlendMode::Replace, TBeMergeSource::SamePosition);
    // Transparency is a percentage: 0 blends at 255, 40 at 153 and 100 at 0. Around the letters
    // back equals the picture, so only the letters change it.
    BlendBitmap(&back, Bitmap, TPoint{x, y}, WholeOf(*Bitmap), 255 - Round(2.55 * Transparency),
                TBeBlendMode::Replace);
}

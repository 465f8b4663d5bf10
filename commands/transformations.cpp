/*
 * Carries out the ten picture transformations and holds what their dialog page shows: the tree
 * order, the names and the slider ranges. RenderTransformation brings the colour picture and the
 * optional mask to 24 bits, then usually runs one step on both so that their sizes stay equal. The
 * 3D bevel and the drop shadow differ, because there the mask shapes the effect instead of being
 * put through the same step. DropShadowGeometry and the straighten functions are plain arithmetic
 * and touch no picture.
 */
#include "commands/transformations.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "editing/document.h"
#include "effects/gauss_blur.h"
#include "effects/mypix.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"

namespace {

// The entries stand in display order, and the number is the id used by the names, the pages and
// RenderTransformation. The first entry, for example, has id 6.
constexpr TTransformNode kTree[] = {
    {"Rotate", 6},       {"Skew", 4},         {"Add Borders", 5},   {"Flip Horizontal", 0}, {"Flip Vertical", 1},
    {"Wave", 2},         {"Whirlpool", 3},    {"Make Seamless", 8}, {"3D Bevel", 7},        {"Drop Shadow", 9},
};

// Indexed by id, so the order here must match the case numbers in TransformPage and
// RenderTransformation.
constexpr const char* kNames[kTransformCount] = {
    "Flip Horizontal", "Flip Vertical", "Wave",          "Wirlpool", "Skew",
    "Add Borders",     "Rotate",        "3D Bevel",      "Make Seamless", "Drop Shadow",
};

// Writes three bytes per pixel in blue, green, red order, so the bitmap must already be 24-bit.
void FillBitmap(TBitmap& bitmap, TColor color) {
    const uint8_t bgr[3] = {GetBValue(color), GetGValue(color), GetRValue(color)};
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        uint8_t* p = bitmap.ScanLine(y);
        for (int32_t x = 0; x < bitmap.Width(); ++x, p += 3) std::memcpy(p, bgr, 3);
    }
}

// The format is set before filling because FillBitmap steps through the rows three bytes at a
// time.
void NewCanvas(TBitmap& bitmap, int32_t w, int32_t h, TColor color) {
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(w, h);
    FillBitmap(bitmap, color);
}

// Without a mask the shadow is painted on an opaque canvas and the picture is copied over it. With
// a mask the shadow exists only as partial transparency over black colour. Either way the larger
// canvas replaces the input.
void DropShadow(const TTransformSettings& st, TBitmap& colour, TBitmap* mask) {
    Tmypix& pix = PixelLibrary();
    const TDropShadowGeometry g = DropShadowGeometry(colour.Width(), colour.Height(), st.S[0], st.S[1], st.S[2]);
    const int32_t s4 = std::clamp(st.S[3], 0, 100);
    if (!mask) {
        TBitmap canvas;
        NewCanvas(canvas, g.Width, g.Height, st.BackColor);
        // The shade is the background colour scaled by the fourth slider: white at 40 gives 102
        // per channel, 0 gives black, and 100 gives the background itself, so no shadow can be
        // seen.
        const TColor shade = RGB(static_cast<uint8_t>(Round(GetRValue(st.BackColor) * s4 / 100.0L)),
                                 static_cast<uint8_t>(Round(GetGValue(st.BackColor) * s4 / 100.0L)),
                                 static_cast<uint8_t>(Round(GetBValue(st.BackColor) * s4 / 100.0L)));
        const uint8_t bgr[3] = {GetBValue(shade), GetGValue(shade), GetRValue(shade)};
        for (int32_t y = g.Shadow.Top; y < g.Shadow.Bottom; ++y)
            for (int32_t x = g.Shadow.Left; x < g.Shadow.Right; ++x) std::memcpy(canvas.ScanLine(y) + 3 * x, bgr, 3);
        // The blur comes before the picture is copied in, so that it softens the shadow and leaves
        // the picture sharp.
        GaussianBlurBitmap(canvas, g.Blur);
        for (int32_t y = 0; y < colour.Height(); ++y)
            std::memcpy(canvas.ScanLine(y + g.Picture.Y) + 3 * g.Picture.X, colour.ScanLine(y),
                        3 * static_cast<size_t>(colour.Width()));
        colour.Assign(canvas);
        return;
    }
    // The layer: its colour over black at the picture's place, through its own mask; the
    // shadow is its mask, weakened and blurred, where the layer itself is transparent.
    TBitmap layer, grey;
    layer.Assign(colour);
    grey.Assign(*mask);
    pix.SetAlphaFromGray(layer, grey);
    TBitmap colourCanvas;
    NewCanvas(colourCanvas, g.Width, g.Height, clBlack);
    pix.CompositeLayer32(colourCanvas, layer, 0, g.Picture.X, g.Picture.Y, 0, TBlendMode::Normal, true);
    TBitmap maskCanvas;
    NewCanvas(maskCanvas, g.Width, g.Height, clWhite);
    pix.BlendBitmapAt(TBlendMode::Normal, *mask, maskCanvas, g.Shadow.Left, g.Shadow.Top, s4);
    GaussianBlurBitmap(maskCanvas, g.Blur);
    for (int32_t y = 0; y < mask->Height(); ++y) {
        const uint8_t* m = mask->ScanLine(y);
        uint8_t* d = maskCanvas.ScanLine(y + g.Picture.Y) + 3 * g.Picture.X;
        for (int32_t x = 0; x < mask->Width(); ++x, m += 3, d += 3) {
            // The layer's own transparency m decides how much of the shadow shows through.
            const int32_t v = m[0];
            // With v = 255 the shadow value stays as it is, with v = 0 the result is 0, which is
            // opaque. Half-way, v = 128 over d = 0 gives 128 * 127 / 255, rounded to 64.
            for (int32_t c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>(std::clamp(Round((d[c] * v + v * (255 - v)) / 255.0L), 0, 255));
        }
    }
    // The mask is replaced last because the loop above still reads it. Both results have the
    // canvas size of the geometry.
    colour.Assign(colourCanvas);
    mask->Assign(maskCanvas);
}

}  // namespace

std::span<const TTransformNode> TransformTree() { return kTree; }

const char* TransformName(int32_t id) { return id >= 0 && id < kTransformCount ? kNames[id] : ""; }

// Sliders that are not set stay invisible, so the two flips and unknown ids give an empty page.
TTransformPage TransformPage(int32_t id, bool onLayer) {
    TTransformPage page;
    auto set = [&page](int32_t i, const char* caption, int32_t min, int32_t max) {
        page.Sliders[i] = {true, caption, min, max};
    };
    switch (id) {
    case 2:
        set(0, "- Strength +", 0, 100);
        set(1, "- Period +", 1, 100);
        set(2, "- Phase (degrees) +", 0, 180);
        break;
    case 3: set(0, "- Intensity +", -180, 180); break;
    case 4: set(0, "- Intensity +", -45, 45); break;
    case 5:
        set(0, "- Left border +", 0, 100);
        set(1, "- Top border +", 0, 100);
        set(2, "- Right border +", 0, 100);
        set(3, "- Bottom border +", 0, 100);
        page.Linked = true;
        break;
    // The slider counts tenths of a degree, so 1800 is half a turn.
    case 6:
        set(0, "- Angle (degree) +", -1800, 1800);
        page.Straighten = true;
        break;
    case 7:
        set(0, "- X bevel Size +", -30, 30);
        set(1, "- Y bevel Size +", -30, 30);
        set(2, "- Light Amount +", 0, 100);
        set(3, "- Shadow Amount +", 0, 100);
        page.Bumping = true;
        break;
    case 8: set(0, "- Intensity +", 0, 100); break;
    case 9:
        set(0, "- OffSet Horz. +", -30, 30);
        set(1, "- OffSet Vert. +", -30, 30);
        set(2, "- Smoothness +", 0, 100);
        set(3, "- Transparence +", 0, 100);
        // On a layer the shadow goes into the transparency and DropShadow never reads BackColor,
        // so the choice is not offered.
        page.BackColor = !onLayer;
        break;
    default: break;
    }
    return page;
}

// Worked example for 200 x 100 with s1 = 10, s2 = -5, s3 = 20: m = 100, dx = 10, dy = -5, b = 2
// and p = 4. The canvas is 214 x 109, the shadow starts at (10, 4) and the picture at (0, 9). The
// margin p lies on the side towards which the shadow falls.
TDropShadowGeometry DropShadowGeometry(int32_t W, int32_t H, int32_t s1, int32_t s2, int32_t s3) {
    const int64_t m = std::min(W, H);
    const int32_t dx = Round(m * s1 / 100.0L), dy = Round(m * s2 / 100.0L);
    const int32_t b = Round(m * s3 / 1000.0L), p = 2 * b;
    TDropShadowGeometry g;
    g.Width = W + std::abs(dx) + p;
    g.Height = H + std::abs(dy) + p;
    g.Shadow.Left = dx >= 0 ? dx : p;
    g.Shadow.Top = dy >= 0 ? dy : p;
    g.Shadow.Right = g.Shadow.Left + W;
    g.Shadow.Bottom = g.Shadow.Top + H;
    g.Picture = {g.Shadow.Left - dx, g.Shadow.Top - dy};
    g.Blur = b;
    return g;
}

void RenderTransformation(int32_t id, const TTransformSettings& st, double k, TBitmap& colour, TBitmap* mask) {
    Tmypix& pix = PixelLibrary();
    if (colour.PixelFormat() != pf24bit) colour.SetPixelFormat(pf24bit);
    if (mask && mask->PixelFormat() != pf24bit) mask->SetPixelFormat(pf24bit);
    const int32_t s1 = st.S[0], s2 = st.S[1], s3 = st.S[2], s4 = st.S[3];
    const int32_t W0 = colour.Width();
    // Runs a step on the colour first and then on the mask, if there is one. The flag tells the
    // step which of the two it has, for fills that must differ.
    const auto both = [&](auto&& step) {
        step(colour, false);
        if (mask) step(*mask, true);
    };
    switch (id) {
    case 0: both([&](TBitmap& b, bool) { pix.FlipHorizontal(b); }); break;
    case 1: both([&](TBitmap& b, bool) { pix.FlipVertical(b); }); break;
    // The bands added above and below are 3 * a high, the same value that WaveDistort receives: s1
    // = 10 at k = 0.5 gives a = 5 and bands of 15. Their white means transparent in the mask. The
    // period is a percentage of the width and is kept at 1 or more.
    case 2: {
        const int32_t a = Round(s1 * static_cast<long double>(k));
        const int32_t period = std::max(1, Round(W0 * static_cast<long double>(s2) / 100));
        both([&](TBitmap& b, bool) {
            pix.AddBorders(b, 0, 3 * a, 0, 3 * a, clWhite);
            pix.WaveDistort(b, 0, 0, b.Width(), b.Height(), 3 * a, period, s3, true);
        });
        break;
    }
    case 3:
        both([&](TBitmap& b, bool) {
            // The bands around the twisted square are white, transparent in the mask.
            b.Canvas().Brush.Color = clWhite;
            pix.Whirlpool(b, true, -s1 / 6.0 / std::numbers::pi);
        });
        break;
    case 4: both([&](TBitmap& b, bool) { pix.Skew(b, true, -s1 * std::numbers::pi / 180); }); break;
    case 5: {
        const auto scaled = [k](int32_t s) { return Round(s * static_cast<long double>(k)); };
        // The new borders of a layer are opaque: black in its transparency.
        both([&](TBitmap& b, bool isMask) {
            pix.AddBorders(b, scaled(s1), scaled(s2), scaled(s3), scaled(s4), isMask ? clBlack : clWhite);
        });
        break;
    }
    // A zero angle leaves the pictures untouched. Quarter and half turns go through Rotate, all
    // other angles through the interpolating call. A slider value of 450 is 45 degrees and becomes
    // -π/4.
    case 6: {
        if (s1 == 0) break;
        const double angle = -s1 / 3600.0 * 2 * std::numbers::pi;
        const bool exact = std::abs(s1) == 900 || std::abs(s1) == 1800;
        both([&](TBitmap& b, bool) {
            if (exact) pix.Rotate(b, true, angle, b.Width() / 2, b.Height() / 2);
            else pix.RotateInterpolated(b, true, angle, b.Width() / 2, b.Height() / 2, 0);
        });
        break;
    }
    // The mask serves as the base of the relief and is not changed itself; the background uses an
    // all-black base instead. The relief is built twice with opposite offsets, once to lighten and
    // once to darken. Slider values 0 to 100 become amounts 25 to 250.
    case 7: {
        const int32_t dx = Round(s1 * static_cast<long double>(k)), dy = Round(s2 * static_cast<long double>(k));
        TBitmap base;
        if (mask) base.Assign(*mask);
        else NewCanvas(base, colour.Width(), colour.Height(), clBlack);
        TBitmap relief;
        pix.BuildBevelReliefMap(relief, base, dx, dy, st.Bumping);
        pix.AddReliefShading(colour, relief, TReliefDirection::Lighten, Round(s3 * 2.25L) + 25);
        pix.BuildBevelReliefMap(relief, base, -dx, -dy, st.Bumping);
        pix.AddReliefShading(colour, relief, TReliefDirection::Darken, Round(s4 * 2.25L) + 25);
        break;
    }
    case 8: both([&](TBitmap& b, bool) { pix.MakeSeamless(b, s1); }); break;
    case 9: DropShadow(st, colour, mask); break;
    default: break;
    }
}

// The steepness a lies within 0..π/2 and ignores direction; the branches then pick the sign from
// the way the line runs. Y grows downwards, so a smaller endY means rising. From (0, 0) to (100,
// 100) a is π/4, which gives -π/4 in mode 0 and π/4 in mode 1.
double StraightenAngle(int32_t endX, int32_t endY, int32_t startX, int32_t startY, int32_t mode) {
    const double pi = std::numbers::pi;
    const double a = startX == endX ? pi / 2
                                    : std::atan(std::abs(static_cast<double>(endY) - startY) /
                                                std::abs(static_cast<double>(endX) - startX));
    const bool rising = endY < startY;
    double r;
    if (mode == 0) r = startX > endX ? (rising ? -a : a) : (rising ? a : -a);
    else r = startX > endX ? (rising ? pi / 2 - a : pi / 2 + a) : (rising ? pi / 2 + a : pi / 2 - a);
    // A line looks the same after half a turn, so adding or taking π gives the smaller equivalent
    // angle: 3π/4 becomes -π/4.
    if (r > pi / 2) r -= pi;
    if (r < -pi / 2) r += pi;
    return r;
}

// Rounds to whole degrees before multiplying by ten: 0.21 radians is about 12.03 degrees and gives
// 120.
int32_t StraightenPosition(double angle) { return Round(angle / std::numbers::pi * 180) * 10; }

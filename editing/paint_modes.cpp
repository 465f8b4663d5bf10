/*
 * Turns a paint mode number into changed pixels along two paths. Modes 13 to 20 go through
 * ApplyRegionEffect, which fills a gradient or looks up a kernel and filters a rectangle of the
 * bitmap. Modes 0 to 12 go through RecolorPixel, which reworks one pixel in the caller's variables
 * and leaves writing it back to the caller. A mode that belongs to the other path has no effect.
 */
#include "editing/paint_modes.h"

#include "editing/document.h"
#include "editing/editor_helpers.h"
#include "effects/color_convert.h"
#include "effects/mypix.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

namespace {

// Kinds 15-20 in order: sharpen, blur, emboss up, down, left, right.
constexpr std::array<std::array<int32_t, 9>, 6> kKernels{{
    {-1, -1, -1, -1, 16, -1, -1, -1, -1},
    {1, 1, 1, 1, 0, 1, 1, 1, 1},
    {-1, -1, -1, 0, 1, 0, 1, 1, 1},
    {1, 1, 1, 0, 1, 0, -1, -1, -1},
    {-1, 0, 1, -1, 1, 1, -1, 0, 1},
    {1, 0, -1, 1, 1, -1, 1, 0, -1},
}};
// Each divisor equals the sum of its kernel's weights, so an evenly coloured area keeps its
// colour: sharpen has 16 - 8 = 8, blur has eight ones, and each emboss sums to 1.
constexpr std::array<int32_t, 6> kDivisors{8, 8, 1, 1, 1, 1};

int32_t Scaled(double factor, int32_t c) { return Round(static_cast<long double>(factor) * c); }

int32_t AddDifference(int32_t c, int32_t base, double strength, TChangeRounding rounding) {
    const long double change = static_cast<long double>(c - base) * strength;
    // The two roundings can differ by one, as halves go to even: for c = 101, base = 100 and
    // strength 0.5, RoundSum turns 101.5 into 102, while RoundChange turns 0.5 into 0 and keeps
    // 101.
    return rounding == TChangeRounding::RoundSum ? Round(c + change) : c + Round(change);
}

}  // namespace

bool PaintModeKernel(int32_t paintMode, std::array<int32_t, 9>& kernel, int32_t& divisor) {
    // Keeps the index within the six table rows; on false, kernel and divisor stay as the caller
    // set them.
    if (paintMode < 15 || paintMode > kPaintLastKernel) return false;
    kernel = kKernels[static_cast<size_t>(paintMode - 15)];
    divisor = kDivisors[static_cast<size_t>(paintMode - 15)];
    return true;
}

void ApplyRegionEffect(TBitmap& bitmap, const TPaintModeSettings& paint, const TRect& place, const TRect& clip) {
    // Both gradient modes draw alike here; the caller's rectangles set them apart. The paint
    // bucket passes the work area for the global one and the region's bounds for the local one.
    if (paint.PaintMode == kPaintLocalGradient || paint.PaintMode == kPaintGlobalGradient) {
        PixelLibrary().FillMultiGradient(bitmap, place, clip, paint.Gradient, paint.GradientCenter,
                                         paint.GradientAngle, paint.GradientBlendMode, paint.GradientInterpolation,
                                         paint.GradientType);
        return;
    }
    std::array<int32_t, 9> kernel{};
    int32_t divisor = 1;
    if (!PaintModeKernel(paint.PaintMode, kernel, divisor)) return;
    PixelLibrary().Filter3x3Kernel(bitmap, clip.Left, clip.Top, clip.Right, clip.Bottom, kernel,
                                   static_cast<uint16_t>(divisor), 0);
}

void RecolorPixel(const TPaintModeSettings& paint, const TRecolorAmounts& amounts, int32_t x, int32_t y,
                  int32_t& R, int32_t& G, int32_t& B) {
    const double e = amounts.Strength;
    // Taken before a channel changes, so mode 4 moves all three against the same grey: (200, 100,
    // 60) has a = 120 and at strength 0.5 becomes (240, 90, 30).
    const int32_t a = (R + G + B) / 3;
    switch (paint.PaintMode) {
        case kPaintColor:
            PixelLibrary().BlendPixel(paint.ColorBlendMode, amounts.Transparency, GetRValue(paint.CurrentColor),
                                      GetGValue(paint.CurrentColor), GetBValue(paint.CurrentColor), R, G, B, R, G, B);
            break;
        case kPaintTexture: {
            const TBitmap* texture = paint.Texture;
            // Without a texture there is nothing to lay on (and no size to wrap by).
            if (texture == nullptr || texture->Empty() || texture->PixelFormat() != pf24bit) return;
            // The remainder tiles the texture from picture point (0, 0), so x and y must not be
            // negative.
            const uint8_t* p = texture->ScanLine(y % texture->Height()) + 3 * (x % texture->Width());
            PixelLibrary().BlendPixel(paint.TextureBlendMode, amounts.Transparency, p[2], p[1], p[0], R, G, B, R, G,
                                      B);
            break;
        }
        case kPaintAntiRedEye:
            ColorizeByLuminance(GetRValue(paint.EyeColor), GetGValue(paint.EyeColor), GetBValue(paint.EyeColor), R, G,
                                B);
            break;
        case 3:
            R = Scaled(1 + e, R);
            G = Scaled(1 + e, G);
            B = Scaled(1 + e, B);
            break;
        case 4:
            R = AddDifference(R, a, e, amounts.Rounding);
            G = AddDifference(G, a, e, amounts.Rounding);
            B = AddDifference(B, a, e, amounts.Rounding);
            break;
        case 5:
            R = AddDifference(R, 127, e, amounts.Rounding);
            G = AddDifference(G, 127, e, amounts.Rounding);
            B = AddDifference(B, 127, e, amounts.Rounding);
            break;
        case 6: R = Scaled(1 + e, R); break;
        case 7: G = Scaled(1 + e, G); break;
        case 8: B = Scaled(1 + e, B); break;
        case 9:
            R = Scaled(1 + e / 2, R);
            G = Scaled(1 + e / 2, G);
            break;
        case 10:
            R = Scaled(1 + e / 2, R);
            B = Scaled(1 + e / 2, B);
            break;
        case 11:
            G = Scaled(1 + e / 2, G);
            B = Scaled(1 + e / 2, B);
            break;
        case kPaintGradientReplace: {
            const size_t i = 3 * static_cast<size_t>(ClampTo(a, 0, 255));
            PixelLibrary().BlendPixel(paint.GradientBlendMode, amounts.GradientTransparency, paint.GradientRamp[i + 2],
                                      paint.GradientRamp[i + 1], paint.GradientRamp[i], R, G, B, R, G, B);
            break;
        }
        default: return;
    }
    // Gains can leave the byte range, such as 200 x 1.5 = 300, and the fill tools cast the result
    // to bytes, where 300 would wrap to 44.
    ClampRgbInts(R, G, B);
}

// Laying a paint mode through a shape mask: the per-mode formulas with k and e in single
// precision (against a python3 transcription with float32 steps), the gradient and kernel
// kinds mixed by k, the layer's transparency under alpha editing, the restore outside the
// work area and the selection, and texture mode without a texture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "editing/paint_modes.h"
#include "editing/shape_mask.h"
#include "editing_fixture.h"
#include "rgb_pictures.h"
#include "effects/mypix.h"
#include "platform/arith.h"

namespace {

using zt_test::Pixel;
using zt_test::PixelAt;

using zt_test::MakePicture;

Pixel Grey(int32_t v) { return {v, v, v}; }

class ShapeMask : public zt_test::EditingTest {
protected:
    void UsePicture(int32_t w, int32_t h, const std::function<Pixel(int32_t, int32_t)>& f) {
        zt_test::UseBackground(w, h, f);
    }
    // Applies the mask over its whole area. The box is inclusive, hence the -1 on both sides.
    // Without a layer argument only the picture is involved.
    TShapeApplyResult Apply(const TBitmap& mask, const TPaintModeSettings& paint, bool onLayer = false,
                            TBitmap* layer = nullptr, TPoint at = {}) {
        return ApplyShapeMaskTo(BackgroundBitmap, mask, {0, 0, mask.Width() - 1, mask.Height() - 1}, onLayer, paint,
                                {layer, at});
    }
};

TEST_F(ShapeMask, PerPixelModesFollowKAndE) {
    struct TCase {
        int32_t mode;
        Pixel in;
        // The mask's red byte says how strongly the shape covers: 255 paints fully, 0 keeps the
        // picture.
        int32_t maskRed, slider;
        Pixel out;
    };
    // python3 transcription with float32 t, I, m, k, e and exact rounding halves to even.
    const TCase cases[] = {
        {3, {100, 201, 250}, 255, -50, {50, 100, 125}},    // slider -50 halves under white
        {3, {100, 201, 250}, 0, -50, {100, 201, 250}},     // and leaves black alone
        {3, {100, 201, 250}, 100, 37, {115, 230, 255}},
        {4, {101, 60, 20}, 200, 50, {117, 60, 4}},
        {4, {101, 60, 20}, 255, 33, {115, 60, 7}},
        {5, {129, 100, 20}, 77, -21, {129, 102, 27}},
        {9, {100, 201, 250}, 255, 45, {122, 246, 250}},
        {0, {0, 0, 0}, 255, 100, {200, 100, 50}},  // the colour exactly under white
        {0, {0, 0, 0}, 128, 100, {100, 50, 25}},   // k = 0.498: transparency 50
        {0, {0, 0, 0}, 255, 40, {80, 40, 20}},     // mixed at 40 %
        {0, {0, 0, 0}, 100, 40, {32, 16, 8}},      // k = 0.84
    };
    for (const TCase& c : cases) {
        UsePicture(1, 1, [&](int32_t, int32_t) { return c.in; });
        TBitmap mask;
        MakePicture(mask, 1, 1, [&](int32_t, int32_t) { return Grey(c.maskRed); });
        TPaintModeSettings paint;
        paint.PaintMode = c.mode;
        paint.SliderPosition = c.slider;
        // Blue is in the high byte and red in the low one, so this is the colour {200, 100, 50}.
        paint.CurrentColor = 50u << 16 | 100u << 8 | 200u;
        ASSERT_EQ(Apply(mask, paint), TShapeApplyResult::Applied);
        EXPECT_EQ(PixelAt(BackgroundBitmap, 0, 0), c.out) << "mode " << c.mode << " mask " << c.maskRed;
    }
}

TEST_F(ShapeMask, GradientAndKernelKindsMixByCoverage) {
    // Local gradient over the box: black at its left edge to white at its right; a black mask
    // column keeps the picture, a half-covered one mixes.
    UsePicture(12, 2, [](int32_t, int32_t) { return Grey(40); });
    TBitmap mask;
    MakePicture(mask, 12, 2, [](int32_t x, int32_t) { return Grey(x == 5 ? 0 : (x == 6 ? 128 : 255)); });
    TPaintModeSettings paint;
    paint.PaintMode = kPaintLocalGradient;
    paint.Gradient.Colors = {{0, 0, 0}, {255, 255, 255}};
    paint.Gradient.Widths = {100, 0};
    paint.Gradient.Amounts = {100, 100};
    // Called directly because the box is narrower than the mask. It is inclusive, so {2, 0, 9, 1}
    // is the same area as the exclusive {2, 0, 10, 2} given to FillMultiGradient below.
    ASSERT_EQ(ApplyShapeMaskTo(BackgroundBitmap, mask, {2, 0, 9, 1}, false, paint, {}), TShapeApplyResult::Applied);
    EXPECT_EQ(PixelAt(BackgroundBitmap, 2, 0), Grey(0)) << "the gradient starts at the box";
    EXPECT_EQ(PixelAt(BackgroundBitmap, 1, 0), Grey(40)) << "outside the box";
    EXPECT_EQ(PixelAt(BackgroundBitmap, 5, 1), Grey(40)) << "not covered";
    TBitmap effect;
    MakePicture(effect, 12, 2, [](int32_t, int32_t) { return Grey(40); });
    // Draws the same gradient without a mask, as the reference for the fully covered and the
    // half-covered column.
    PixelLibrary().FillMultiGradient(effect, {2, 0, 10, 2}, {2, 0, 10, 2}, paint.Gradient, {50, 50}, 0,
                                     TBlendMode::Normal, TGradientInterpolation::Straight, Tgradienttype::gtlinear);
    EXPECT_EQ(PixelAt(BackgroundBitmap, 9, 0), PixelAt(effect, 9, 0)) << "and runs to its other side";
    EXPECT_GT(PixelAt(effect, 9, 0)[0], 200);
    const float k = 127 / 255.0f;  // m of mask 128
    // The old grey 40 gets the share k and the gradient the rest, in extended precision before
    // rounding, as in the plain form further down.
    const int32_t mixed = Round((1 - static_cast<long double>(k)) * PixelAt(effect, 6, 0)[0] + k * 40.0L);
    EXPECT_EQ(PixelAt(BackgroundBitmap, 6, 0), Grey(mixed));

    // Blur (kind 16): a lone bright pixel under white spreads, under black stays.
    for (int32_t level : {255, 0}) {
        UsePicture(5, 5, [](int32_t x, int32_t y) { return Grey(x == 2 && y == 2 ? 200 : 0); });
        MakePicture(mask, 5, 5, [&](int32_t, int32_t) { return Grey(level); });
        paint.PaintMode = 16;
        Apply(mask, paint);
        // The numbers are the mean of the eight neighbours without the pixel itself: the bright
        // pixel has only black ones and becomes 0, while (1, 2) has one bright one, 200 / 8 = 25.
        EXPECT_EQ(PixelAt(BackgroundBitmap, 2, 2), Grey(level == 255 ? 0 : 200)) << level;
        EXPECT_EQ(PixelAt(BackgroundBitmap, 1, 2), Grey(level == 255 ? 25 : 0)) << level;
    }
}

TEST_F(ShapeMask, AlphaEditingMakesTheLayerOpaqueUnderTheShape) {
    UsePicture(6, 4, [](int32_t, int32_t) { return Grey(10); });
    TBitmap layer;
    layer.SetPixelFormat(pf32bit);
    layer.SetSize(4, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            uint8_t* p = layer.ScanLine(y) + 4 * x;
            p[0] = p[1] = p[2] = 90;
            p[3] = 255;  // fully transparent
        }
    TBitmap mask;
    // With the layer at picture column 2, its columns 0, 1 and 2 lie under mask values 255, 100
    // and 0.
    MakePicture(mask, 6, 4, [](int32_t x, int32_t) { return Grey(x < 3 ? 255 : (x == 3 ? 100 : 0)); });
    SelectionMask.SetSize(6, 4);
    SelectionMask.Fill(1);
    // Column 2, row 3 of the picture, which is the layer's pixel (0, 3).
    SelectionMask[2][3] = 0;
    SelectionActive = true;
    TPaintModeSettings paint;
    paint.CurrentColor = 0xFFFFFF;
    paint.SliderPosition = 30;  // ignored on the layer
    Apply(mask, paint, true, &layer, {2, 0});
    const auto alpha = [&](int32_t x, int32_t y) { return static_cast<int32_t>(layer.ScanLine(y)[4 * x + 3]); };
    EXPECT_EQ(alpha(0, 0), 0) << "picture x 2, covered";
    // 255 - 100: the transparency falls by as much as the shape covers.
    EXPECT_EQ(alpha(1, 0), 155) << "picture x 3, mask 100";
    EXPECT_EQ(alpha(2, 0), 255) << "not covered";
    EXPECT_EQ(alpha(0, 3), 255) << "outside the selection";
    EXPECT_EQ(PixelAt(BackgroundBitmap, 0, 0), Grey(255)) << "full colour although the slider says 30";
    // The layer is composited too, but it is fully transparent at this point, so the picture's own
    // 10 shows.
    EXPECT_EQ(PixelAt(BackgroundBitmap, 2, 3), Grey(10)) << "outside the selection the old pixel stays";
}

TEST_F(ShapeMask, NothingChangesOutsideWorkAreaOrSelection) {
    UsePicture(8, 8, [](int32_t x, int32_t y) { return Pixel{x * 10, y * 10, 5}; });
    // Left and top are inclusive, right and bottom exclusive: columns 2 to 5 and rows 1 to 6 may
    // change.
    WorkAreaLeft = 2;
    WorkAreaTop = 1;
    WorkAreaRight = 6;
    WorkAreaBottom = 7;
    SelectionMask.SetSize(8, 8);
    SelectionMask.Fill(1);
    // A hole inside the work area, so that the selection is tested apart from the area's borders.
    SelectionMask[3][3] = 0;
    SelectionActive = true;
    TBitmap mask;
    MakePicture(mask, 8, 8, [](int32_t, int32_t) { return Grey(255); });
    for (int32_t mode : {0, 3, 14, 17}) {
        TBitmap before;
        // Taken anew for each mode, since the picture is not rebuilt and carries the previous
        // mode's result.
        before.Assign(BackgroundBitmap);
        TPaintModeSettings paint;
        paint.PaintMode = mode;
        paint.SliderPosition = 50;
        paint.CurrentColor = 0x00FF00;
        paint.Gradient.Colors = {{255, 0, 0}, {0, 0, 255}};
        paint.Gradient.Widths = {100, 0};
        paint.Gradient.Amounts = {100, 100};
        Apply(mask, paint);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const bool keep = x < 2 || x >= 6 || y < 1 || y >= 7 || (x == 3 && y == 3);
                if (keep) {
                    EXPECT_EQ(PixelAt(BackgroundBitmap, x, y), PixelAt(before, x, y)) << mode << ":" << x << "," << y;
                }
            }
        // Without this check a routine that did nothing would pass.
        EXPECT_NE(PixelAt(BackgroundBitmap, 4, 4), PixelAt(before, 4, 4)) << mode;
    }
}

TEST_F(ShapeMask, TextureModeWithoutATextureChangesNothing) {
    UsePicture(3, 3, [](int32_t, int32_t) { return Grey(77); });
    TBitmap mask, empty;
    MakePicture(mask, 3, 3, [](int32_t, int32_t) { return Grey(255); });
    TPaintModeSettings paint;
    paint.PaintMode = kPaintTexture;
    // A missing texture and an empty bitmap must give the same answer, and neither may touch the
    // picture.
    EXPECT_EQ(Apply(mask, paint), TShapeApplyResult::NoTexture);
    paint.Texture = &empty;
    EXPECT_EQ(Apply(mask, paint), TShapeApplyResult::NoTexture);
    EXPECT_EQ(PixelAt(BackgroundBitmap, 1, 1), Grey(77));
    TBitmap texture;
    MakePicture(texture, 2, 1, [](int32_t x, int32_t) { return Grey(x == 0 ? 0 : 255); });
    paint.Texture = &texture;
    EXPECT_EQ(Apply(mask, paint), TShapeApplyResult::Applied);
    // The texture is 2 x 1, so it repeats both ways: column 2 mod 2 = 0 and row 1 mod 1 = 0.
    EXPECT_EQ(PixelAt(BackgroundBitmap, 2, 1), Grey(0)) << "x 2 wraps to the texture's column 0";
}

// The first, plain form of the routine, kept as the reference for the faster one: every
// pixel worked out on its own, the whole picture copied for the restore.
void PlainApplyShapeMask(TBitmap& picture, const TBitmap& mask, const TRect& box, bool onLayer,
                         const TPaintModeSettings& paint, const TShapeLayer& layer) {
    // Single precision is part of the result: worked out in double, k x 100 or a channel could
    // land on the other side of a half and round differently.
    const float p = static_cast<float>(paint.SliderPosition);
    float t = (100 - p) / 100;
    const float intensity = p / 100;
    // On a layer the slider drops out of k, as its transparency is handled in the layer's own
    // bytes. The intensity still follows the slider.
    if (onLayer) t = 0;
    const int32_t left = std::max(box.Left, 0), top = std::max(box.Top, 0);
    // The box is inclusive and may reach beyond the picture or the mask, so it is cut to the last
    // pixel that both have.
    const int32_t right = std::min({box.Right, picture.Width() - 1, mask.Width() - 1});
    const int32_t bottom = std::min({box.Bottom, picture.Height() - 1, mask.Height() - 1});
    if (left > right || top > bottom) return;
    // A selection mask smaller than the picture is treated as no selection, which also keeps every
    // lookup below within the mask.
    const bool canSelect = SelectionActive && SelectionMask.Width() >= picture.Width() &&
                           SelectionMask.Height() >= picture.Height();
    // Despite the name, 0 means fully painted and 255 untouched: it is the inverted red byte, the
    // third of each blue-green-red pixel.
    const auto coverage = [&](int32_t x, int32_t y) { return 255 - mask.ScanLine(y)[3 * x + 2]; };
    if (layer.Bitmap != nullptr && !layer.Bitmap->Empty()) {
        TBitmap& l = *layer.Bitmap;
        // The layer is laid on the picture before its transparency is lowered, so the picture
        // receives the layer as it looked before the gesture.
        PixelLibrary().CompositeLayer32(picture, l, 0, layer.Position.X, layer.Position.Y, 0, TBlendMode::Normal,
                                        false);
        if (onLayer)
            for (int32_t y = top; y <= bottom; ++y)
                for (int32_t x = left; x <= right; ++x) {
                    // From picture to layer coordinates. The layer may hang over any edge of the
                    // picture, so pixels that fall outside it are skipped.
                    const int32_t lx = x - layer.Position.X, ly = y - layer.Position.Y;
                    if (lx < 0 || lx >= l.Width() || ly < 0 || ly >= l.Height()) continue;
                    if (canSelect && SelectionMask[x][y] == 0) continue;
                    const int32_t v = 255 - coverage(x, y);
                    uint8_t& a = l.ScanLine(ly)[4 * lx + 3];
                    // As t is 0 here, this is 255 minus the mask's red: 100 gives 155. The minimum
                    // lets a shape only make the layer more opaque; a pixel already at 50 stays at
                    // 50.
                    a = static_cast<uint8_t>(std::min<int32_t>(a, Round(255 - (1 - static_cast<long double>(t)) * v)));
                }
    }
    TBitmap old;
    // Copied after the layer was composited, so a restored or mixed pixel contains the layer as
    // well.
    old.Assign(picture);
    // The loops use inclusive limits, the effects an exclusive rectangle.
    const TRect clip{left, top, right + 1, bottom + 1};
    const bool region = IsRegionEffectMode(paint.PaintMode);
    // These effects are computed for the whole clip at once and mixed with the old pixels
    // afterwards. A global gradient stretches over the work area and the others over the clip, but
    // only the clip is written.
    if (region)
        ApplyRegionEffect(picture, paint,
                          paint.PaintMode == kPaintGlobalGradient
                              ? TRect{WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom}
                              : clip,
                          clip);
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x) {
            const int32_t level = coverage(x, y);
            uint8_t* px = picture.ScanLine(y) + 3 * x;
            const uint8_t* o = old.ScanLine(y) + 3 * x;
            if (x < WorkAreaLeft || x >= WorkAreaRight || y < WorkAreaTop || y >= WorkAreaBottom ||
                (canSelect && SelectionMask[x][y] == 0)) {
                // A region effect has already written here and must be undone; for the other modes
                // the copy changes nothing.
                std::copy_n(o, 3, px);
                continue;
            }
            // At level 255, k is 1 and e is 0, so a per-pixel mode has nothing to do. A region
            // mode must go on, because its effect is already in the picture and has to be mixed
            // away.
            if (!region && level == 255) continue;
            const float m = level / 255.0f;
            // Slider 40 and level 155: t = 0.6, m = 0.608, k = 0.6 + 0.4 x 0.608 = 0.84.
            const float k = t + (1 - t) * m;
            const float e = (1 - m) * intensity;
            if (region) {
                const long double kk = k;
                // Here px holds the effect and o the picture before it, so k is again the share of
                // the old pixel.
                for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(Round((1 - kk) * px[c] + kk * o[c]));
                continue;
            }
            int32_t R = o[2], G = o[1], B = o[0];
            TRecolorAmounts amounts;
            // Whole percent, so k = 0.498 counts as 50. Modes that lay a colour on take the
            // transparency; those that shift the pixel's own values take the strength e.
            amounts.Transparency = Round(static_cast<long double>(k) * 100);
            amounts.GradientTransparency = amounts.Transparency;
            amounts.Strength = e;
            amounts.Rounding = TChangeRounding::RoundChange;
            RecolorPixel(paint, amounts, x, y, R, G, B);
            px[0] = static_cast<uint8_t>(B), px[1] = static_cast<uint8_t>(G), px[2] = static_cast<uint8_t>(R);
        }
}

TEST_F(ShapeMask, MatchesThePlainPixelByPixelFormOnRandomCases) {
    // A fixed seed gives the same cases on every run, so a failing round can be repeated.
    uint32_t seed = 777;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of a generator of this kind repeat after short periods, so they are shifted
        // out. The result lies in 0 to n - 1.
        return static_cast<int32_t>((seed >> 8) % n);
    };
    TBitmap texture;
    MakePicture(texture, 5, 3, [](int32_t x, int32_t y) { return Pixel{50 * x, 80 * y, 200}; });
    // 84 is 21 modes x 4 layer variants. As 21 and 4 share no factor, every mode meets every value
    // of round % 4 exactly once; a different count would break that.
    for (int32_t round = 0; round < 84; ++round) {
        const int32_t w = 6 + next(20), h = 4 + next(14);
        // Runs of equal pixels and coverage, as shapes and pictures have them, and odd ones.
        std::vector<Pixel> colours{{10, 200, 30}, {250, 128, 0}, {77, 77, 77}};
        const auto pixelAt = [&](int32_t x, int32_t y) {
            const int32_t n = (x * 5 + y * 11 + round) % 13;
            // Nine of the thirteen values of n give blocks 4 wide and 3 high in three colours. The
            // rest, 9 to 12, give single odd pixels whose channels stay within a byte, at most 12
            // x 19 = 228.
            return n < 9 ? colours[static_cast<size_t>((x / 4 + y / 3) % 3)] : Pixel{n * 19, 255 - n * 7, n * 3};
        };
        std::vector<int32_t> levels(static_cast<size_t>(w * h));
        for (int32_t& v : levels) {
            const int32_t r = next(6);
            // About a third fully covered, a third not at all and a third at random levels.
            v = r < 2 ? 255 : (r < 4 ? 0 : next(256));
        }
        TBitmap mask;
        MakePicture(mask, w, h, [&](int32_t x, int32_t y) { return Grey(levels[static_cast<size_t>(y * w + x)]); });
        TPaintModeSettings paint;
        paint.PaintMode = round % 21;
        // Modes 3 to 11 take a signed slider, -50 to 50; the others take 0 to 100.
        paint.SliderPosition = paint.PaintMode >= 3 && paint.PaintMode <= 11 ? next(101) - 50 : next(101);
        paint.CurrentColor = 0x3050F0;
        paint.EyeColor = 0x102030;
        paint.ColorBlendMode = static_cast<TBlendMode>(round % 3 == 0 ? 3 : 0);
        paint.Texture = &texture;
        paint.Gradient.Colors = {{255, 0, 0}, {0, 128, 255}};
        paint.Gradient.Widths = {60, 40};
        paint.Gradient.Amounts = {100, 70};
        for (int32_t i = 0; i < 256; ++i) {
            paint.GradientRamp[static_cast<size_t>(3 * i)] = static_cast<uint8_t>(255 - i);
            paint.GradientRamp[static_cast<size_t>(3 * i + 1)] = static_cast<uint8_t>(i / 2);
            paint.GradientRamp[static_cast<size_t>(3 * i + 2)] = static_cast<uint8_t>(i);
        }
        const bool onLayer = round % 4 == 1, withLayer = round % 4 != 0, selection = round % 5 == 2;
        // Left and top are -1 to 1, right w - 3 to w and bottom h - 2 to h. As the last valid
        // column is w - 1, some boxes stick out and test the clipping. Braces evaluate left to
        // right, so the draws keep their order.
        const TRect box{next(3) - 1, next(3) - 1, w - next(4), h - next(3)};
        std::array<TBitmap, 2> pictures, layers;
        // Way 0 is the routine under test, way 1 the plain form. Both change picture and layer, so
        // each starts from freshly built ones.
        for (int32_t way = 0; way < 2; ++way) {
            UsePicture(w, h, pixelAt);
            if (round % 3 == 1) WorkAreaLeft = 1, WorkAreaTop = 2, WorkAreaRight = w - 2, WorkAreaBottom = h - 1;
            if (selection) {
                SelectionMask.SetSize(w, h);
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x) SelectionMask[x][y] = (x + 2 * y) % 4 != 0;
                SelectionActive = true;
            }
            TBitmap& layer = layers[static_cast<size_t>(way)];
            layer.SetPixelFormat(pf32bit);
            // Smaller than the picture and placed at (2, -1): its first row lies above the picture
            // and it ends before the right and bottom edges, so negative and missing positions
            // both occur.
            layer.SetSize(w - 3, h - 1);
            for (int32_t y = 0; y < layer.Height(); ++y)
                for (int32_t x = 0; x < layer.Width(); ++x) {
                    uint8_t* q = layer.ScanLine(y) + 4 * x;
                    q[0] = 20, q[1] = static_cast<uint8_t>(9 * x), q[2] = 200, q[3] = static_cast<uint8_t>((x * 40 + y * 90) % 256);
                }
            const TShapeLayer shapeLayer{withLayer ? &layer : nullptr, {2, -1}};
            if (way == 0)
                ApplyShapeMaskTo(BackgroundBitmap, mask, box, onLayer, paint, shapeLayer);
            else
                PlainApplyShapeMask(BackgroundBitmap, mask, box, onLayer, paint, shapeLayer);
            pictures[static_cast<size_t>(way)].Assign(BackgroundBitmap);
        }
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x)
                ASSERT_EQ(PixelAt(pictures[0], x, y), PixelAt(pictures[1], x, y))
                    << "round " << round << " mode " << paint.PaintMode << " at " << x << "," << y;
            // The layer has one row fewer than the picture.
            if (y < layers[0].Height()) {
                // Compares raw bytes, so the layer's transparency is checked together with its
                // colours, which must not change.
                ASSERT_EQ(std::memcmp(layers[0].ScanLine(y), layers[1].ScanLine(y), 4 * layers[0].Width()), 0)
                    << "round " << round << " layer row " << y;
            }
        }
    }
}

}  // namespace

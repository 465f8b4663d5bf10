// The one-click corrections of the adjustment engine: each keeps to the work area (whose
// right column and bottom row are outside it), runs the engine with the table's amounts,
// and Quick Fix tells its steps to the notice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/clarify.h"
#include "commands/quick_commands.h"
#include "effects/be_mask.h"
#include "effects/bitmap_editor.h"
#include "effects/mypix.h"
#include "effects_test_util.h"

namespace {

// Dark, middle and bright zones with a little colour, as a photo has.
void ZonePhoto(TBitmap& b) {
    FillBitmap(b, pf24bit, 48, 36, [](int32_t x, int32_t y, int32_t c) {
        const int32_t zone = (x / 12 + y / 9) % 3;
        return (zone == 0 ? 30 : zone == 1 ? 120 : 225) + (x * 3 + y) % 17 + 6 * c;
    });
}

class QuickCorrections : public ::testing::Test {
protected:
    void SetUp() override {
        ZonePhoto(target);
        original.Assign(target);
        context.WorkArea = {6, 5, 30, 25};
        context.PixEngine = &pix;
    }
    bool Inside(int32_t x, int32_t y) const { return x >= 6 && x < 30 && y >= 5 && y < 25; }
    Tmypix pix;
    TBitmap target, original;
    TQuickContext context;
};

TEST_F(QuickCorrections, KeepToTheWorkArea) {
    for (const int32_t id : {5, 23, 26, 29, 30, 47}) {
        target.Assign(original);
        ApplyQuickCommandTo(target, false, id, context);
        int32_t changed = 0;
        for (int32_t y = 0; y < 36; ++y)
            for (int32_t x = 0; x < 48; ++x)
                for (int32_t c = 0; c < 3; ++c) {
                    const bool same = At(target, x, y, c) == At(original, x, y, c);
                    // Auto Sharpen works on the whole picture.
                    if (!Inside(x, y) && id != 5) ASSERT_TRUE(same) << id << " at " << x << "," << y;
                    changed += !same;
                }
        EXPECT_GT(changed, 0) << id;
    }
}

TEST_F(QuickCorrections, SmartFlashAndReduceHilightsRunTheEngineWithTheTablesAmounts) {
    const int32_t step = QuickSizeStep(48, 36);
    const TRect engineRect{6, 5, 29, 24};
    for (const auto& [id, amount] : {std::pair{24, 150}, std::pair{25, 80}}) {
        target.Assign(original);
        TBitmap expected;
        expected.Assign(original);
        Tbitmapeditor().SmartFlash(&expected, engineRect, 0, amount, step, TbeChannelTableMode::PerChannel, 0,
                                   TBeMaskReduced::Yes);
        ApplyQuickCommandTo(target, false, id, context);
        EXPECT_EQ(PixelBytes(target), PixelBytes(expected)) << id;
    }
    target.Assign(original);
    TBitmap expected;
    expected.Assign(original);
    Tbitmapeditor().ReduceHighlights(&expected, engineRect, 150, step, TbeChannelTableMode::PerChannel, 0,
                                     TBeMaskReduced::Yes);
    ApplyQuickCommandTo(target, false, 27, context);
    EXPECT_EQ(PixelBytes(target), PixelBytes(expected));
}

TEST_F(QuickCorrections, AutoDynamicRangeAndAutoDecontrastCallTheEngineAsTheMenuDoes) {
    const TRect engineRect{6, 5, 29, 24};
    TBitmap expected;
    expected.Assign(original);
    // Every amount full, no exposure, gentle weights, the stretch first, the histogram made
    // inside and the radius from the picture's size.
    Tbitmapeditor().ExpandDynamicRange(&expected, engineRect, TbeDynamicRangeAmounts{255, 255, 255, 0},
                                       TbeRangeStrength::Gentle, TbeStretchFirst::Yes, nullptr, -1);
    ApplyQuickCommandTo(target, false, 47, context);
    EXPECT_EQ(PixelBytes(target), PixelBytes(expected));

    // The amount comes from the whole picture, the change through the midtones mask.
    target.Assign(original);
    expected.Assign(original);
    Tbitmapeditor e;
    e.DecontrastNegativeOverlay(&expected, engineRect, e.ComputeDecontrastAmount(&original, TRect{0, 0, 48, 36}), true);
    ApplyQuickCommandTo(target, false, 49, context);
    EXPECT_EQ(PixelBytes(target), PixelBytes(expected));
}

class TTexts : public TbeProgressSink {
public:
    std::vector<std::string> Texts;
    bool Closed = false;
    void SetText(const std::string& Text) override { Texts.push_back(Text); }
    void Show(int32_t) override {}
    void Close() override { Closed = true; }
};

TEST_F(QuickCorrections, QuickFixAndQuickEnhanceTellTheirStepsToTheNotice) {
    for (const int32_t id : {30, 34}) {
        TTexts notice;
        context.Progress = &notice;
        ApplyQuickCommandTo(target, false, id, context);
        ASSERT_EQ(notice.Texts.size(), 7u) << id;
        EXPECT_EQ(notice.Texts.front(), "Analyzing picture..");
        EXPECT_EQ(notice.Texts.back(), "Applying auto Saturation..");
        EXPECT_TRUE(notice.Closed);
    }
}

TEST_F(QuickCorrections, AutoDecontrastLeavesAMidGreyPictureAlone) {
    FillBitmap(target, pf24bit, 30, 20, [](int32_t, int32_t, int32_t) { return 128; });
    original.Assign(target);
    ApplyQuickCommandTo(target, false, 49, context);
    EXPECT_EQ(PixelBytes(target), PixelBytes(original));
    // A contrasty picture is softened inside the work area.
    ZonePhoto(target);
    original.Assign(target);
    ApplyQuickCommandTo(target, false, 49, context);
    EXPECT_NE(PixelBytes(target), PixelBytes(original));
    EXPECT_EQ(At(target, 40, 30, 1), At(original, 40, 30, 1));
}

TEST_F(QuickCorrections, ToneImprovementsChangeOnlyTheirHues) {
    // Left half green leaves (one hue, a little lighter each column), right half red: Green
    // Tones takes blue out of the green only, and each green pixel moves by the same step
    // from its own value (not from a neighbour's).
    FillBitmap(target, pf24bit, 20, 10, [](int32_t x, int32_t, int32_t c) {
        if (x < 10) return (c == 1 ? 150 : c == 0 ? 60 : 70) + x;
        return c == 2 ? 180 : 50;
    });
    original.Assign(target);
    context.WorkArea = {0, 0, 20, 10};
    ApplyQuickCommandTo(target, false, 36, context);
    const auto step = [&](int32_t x, int32_t c) { return At(target, x, 3, c) - At(original, x, 3, c); };
    EXPECT_LT(step(0, 0), 0);
    for (int32_t x = 0; x < 20; ++x)
        for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(step(x, c), x < 10 ? step(0, c) : 0) << x << " " << c;
}

TEST_F(QuickCorrections, ClarifyTakesItsChangeInThroughTheMidtonesOfTheRectangle) {
    // Amount 60: contrast 23, saturation −0.0735, unsharp mask 2.5 with threshold 8 inside a
    // one-pixel border, merged through the midtones mask built inverted at full size.
    const TRect r{6, 5, 29, 24};
    TBitmap expected, copy;
    expected.Assign(original);
    CopyBitmapRect(copy, original, r);
    TBEMask mask;
    mask.BuildMidtonesMask(&copy, ClarifyMaskRadius(48, 36), TBeMaskInvert::Yes, TBeMaskReduced::No);
    mask.SetLeft(6);
    mask.SetTop(5);
    copy.Assign(original);
    Tbitmapeditor e;
    e.AdjustContrast(&copy, TRect{0, 0, 48, 36}, 23, TbeToneTarget::AllChannels);
    e.AdjustHueSaturationLightness(&copy, TRect{0, 0, 48, 36}, 0, -60 / 255.0 / 3.2, 0);
    e.UnsharpMask(&copy, TRect{1, 1, 46, 34}, {.Radius = ClarifyBlurRadius(48, 36), .Amount = 2.5f, .Threshold = 8});
    mask.MergeThroughMask(&expected, &copy, TStrength255(255), TBeBlendMode::Replace, TBeMergeSource::SamePosition);
    ApplyQuickCommandTo(target, false, 29, context);
    EXPECT_EQ(PixelBytes(target), PixelBytes(expected));
    EXPECT_NE(PixelBytes(target), PixelBytes(original));
    // Nothing to do is no failure.
    TBitmap empty;
    ApplyClarify(&empty, r, 60);
    ApplyClarify(nullptr, r, 60);
}

// Clarify's rectangle includes its right column and bottom row: a picture or a rectangle one
// pixel wide or high still has pixels to change, and nothing outside it changes.
TEST(ClarifyNarrow, OneColumnOrOneRowIsStillWorkedOn) {
    struct {
        int32_t width, height;
        TRect rect;  // right column and bottom row included
    } cases[] = {
        {1, 36, {0, 0, 0, 35}},     // a one-pixel-wide picture
        {48, 1, {0, 0, 47, 0}},     // a one-pixel-high picture
        {48, 36, {10, 0, 10, 35}},  // a one-column rectangle of a wider picture
        {48, 36, {0, 12, 47, 12}},  // a one-row rectangle
    };
    for (const auto& c : cases) {
        TBitmap original, target;
        FillBitmap(original, pf24bit, c.width, c.height,
                   [](int32_t x, int32_t y, int32_t k) { return 100 + (x * 7 + y * 5) % 40 + 9 * k; });
        target.Assign(original);
        ApplyClarify(&target, c.rect, 60);
        int32_t changed = 0;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x)
                for (int32_t k = 0; k < 3; ++k) {
                    const bool inside = x >= c.rect.Left && x <= c.rect.Right && y >= c.rect.Top && y <= c.rect.Bottom;
                    if (!inside) ASSERT_EQ(At(target, x, y, k), At(original, x, y, k)) << c.width << "x" << c.height;
                    changed += At(target, x, y, k) != At(original, x, y, k);
                }
        EXPECT_GT(changed, 0) << c.width << "x" << c.height << " rect " << c.rect.Left << "," << c.rect.Top;
    }
}

}  // namespace

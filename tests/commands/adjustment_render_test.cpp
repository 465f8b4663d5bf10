// The Regulations pipeline without a window: the list's ids, the colour mask's presets and
// hue window, the order of mask and automatic stretch, the applying method and the
// selection's feathered merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "commands/adjustment_catalogue.h"
#include "commands/adjustment_render.h"
#include "commands/dialog_dispatch.h"
#include "editing/document.h"
#include "effects/mypix.h"
#include "filter_test_util.h"

namespace {

// A job over the whole picture with the other settings at their defaults, so each test sets only
// the stage it looks at. Step is not set here and has to be given before rendering.
TAdjustmentRenderJob WholeJob(const TBitmap& picture) {
    TAdjustmentRenderJob job;
    job.Area = {{0, 0, picture.Width(), picture.Height()}, 1};
    job.WorkArea = {0, 0, picture.Width(), picture.Height()};
    return job;
}

void Invert(TBitmap& picture, const TRect& r) { PixelLibrary().InvertRect(picture, r.Left, r.Top, r.Right, r.Bottom); }

TEST(AdjustmentRender, EveryMenuIdFindsItsFirstListItemAndNoneFindsTheSeparator) {
    for (const TDialogMenuItem& item : DialogMenuItems()) {
        if (item.Kind != TDispatchDialog::Adjustment) continue;
        const int32_t i = FirstAdjustmentListItem(item.Id);
        // Has to stop the test on -1: cast to size_t, it would index far past the list.
        ASSERT_GE(i, 0) << item.Caption;
        EXPECT_EQ(AdjustmentList()[static_cast<size_t>(i)].Id, item.Id);
        // The page's own name is the list item's text.
        EXPECT_EQ(std::string(AdjustmentList()[static_cast<size_t>(i)].Text), AdjustmentPage(item.Id).ListItem) << item.Caption;
    }
    // Separators and "None" share id 11, so the search stops at the first of them, at 10, while
    // "None" itself is at 24. An id with no list item gives -1.
    EXPECT_EQ(FirstAdjustmentListItem(11), 10) << "the first separator, not \"None\"";
    EXPECT_EQ(std::string(AdjustmentList()[24].Text), "None");
    EXPECT_EQ(FirstAdjustmentListItem(9), -1);
    EXPECT_EQ(FirstAdjustmentListItem(10), 6);
}

TEST(AdjustmentRender, ThePresetsAreTheSixPrimaryAndSecondaryColours) {
    // One entry per item: black for the first and the last, with red, green, blue, cyan, magenta
    // and yellow between. Raising kColorMaskItems needs an entry here too, or the loop reads past
    // the array.
    const TColor expected[] = {clBlack, RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(0, 255, 255),
                               RGB(255, 0, 255), RGB(255, 255, 0), clBlack};
    for (int32_t item = 0; item < kColorMaskItems; ++item) EXPECT_EQ(ColorMaskPreset(item), expected[item]) << item;
}

TEST(AdjustmentRender, TheColourMaskKeepsTheStepToTheChosenHue) {
    // A red, a green and a blue column.
    TBitmap picture;
    FillBitmap(picture, pf24bit, 3, 2, [](int32_t x, int32_t, int32_t c) { return c == 2 - x ? 200 : 20; });
    struct TCase {
        int32_t preset;
        int32_t column;  // the column the step reaches
    };
    // Presets 1, 2 and 3 must reach columns 0, 1 and 2. There 200 becomes 55 and 20 becomes 235;
    // the other two columns must keep their bytes exactly.
    for (const TCase k : {TCase{1, 0}, TCase{2, 1}, TCase{3, 2}}) {
        TAdjustmentRenderJob job = WholeJob(picture);
        job.Step = Invert;
        job.ColorMask = true;
        job.MaskColor = ColorMaskPreset(k.preset);
        job.Selectivity = 50;
        TBitmap result;
        RenderAdjustment(picture, job, result);
        for (int32_t x = 0; x < 3; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const uint8_t p = At(picture, x, 1, c);
                EXPECT_EQ(At(result, x, 1, c), x == k.column ? 255 - p : p) << "preset " << k.preset << " column " << x;
            }
    }
}

TEST(AdjustmentRender, TheAutomaticStretchFollowsTheMaskAndReachesEveryPixel) {
    // Greys 100..140 and one red pixel; the mask on blue keeps the step off everything,
    // the stretch after it still spreads the greys.
    TBitmap picture;
    // Row 0 is red, 160 over 100, and the rows below are greys from 80 to 158. Nothing is blue, so
    // the masked inversion reaches no pixel and the expected picture is the stretch alone. Had the
    // stretch gone through the mask too, the picture would stay as it was, which the last check
    // rules out.
    FillBitmap(picture, pf24bit, 40, 10, [](int32_t x, int32_t y, int32_t c) { return y == 0 ? (c == 2 ? 160 : 100) : 80 + 2 * x; });
    TAdjustmentRenderJob job = WholeJob(picture);
    job.Step = Invert;
    job.ColorMask = true;
    job.MaskColor = ColorMaskPreset(3);
    job.AutoStretch = true;
    job.StretchSample = &picture;
    TBitmap stretched, expected;
    RenderAdjustment(picture, job, stretched);
    expected.Assign(picture);
    PixelLibrary().AutoLevelsPerChannel(expected, 0, 0, 40, 10, 80, true, &picture);
    EXPECT_EQ(PixelBytes(stretched), PixelBytes(expected));
    EXPECT_NE(PixelBytes(stretched), PixelBytes(picture));
}

TEST(AdjustmentRender, AverageAndTheSelectionMixWithTheUnadjustedPicture) {
    TBitmap picture;
    FillBitmap(picture, pf24bit, 4, 1, [](int32_t, int32_t, int32_t) { return 200; });
    const auto black = [](TBitmap& p, const TRect& r) {
        for (int32_t y = r.Top; y < r.Bottom; ++y) std::fill_n(p.ScanLine(y) + 3 * r.Left, 3 * (r.Right - r.Left), uint8_t{0});
    };
    TAdjustmentRenderJob job = WholeJob(picture);
    job.Step = black;
    job.ApplyingMethod = 1;
    job.Percent = 30;
    TBitmap result;
    RenderAdjustment(picture, job, result);
    TBitmap expected;
    FillBitmap(expected, pf24bit, 4, 1, [](int32_t, int32_t, int32_t) { return 0; });
    // The job's method 1 is mode 0 here. The call writes its mix of the picture and the black copy
    // into expected.
    PixelLibrary().BlendFilteredResult(0, picture, expected, 0, 0, 4, 1, 30);
    EXPECT_EQ(PixelBytes(result), PixelBytes(expected));

    // The selection: x 0 unselected, x 1 fully, x 2 feathered by 128, x 3 by 255.
    TMaskArray mask(4, 1);
    mask.Fill(1);
    mask[0][0] = 0;
    TBitmap grey;
    // The grey value is the share of the unadjusted 200 that returns: 0 leaves the step's black,
    // 128 gives 128 * 200 / 255 = 100.39, so 100, and 255 brings back 200. Column 0 keeps its 200
    // as a pixel outside the mask.
    const uint8_t m[4] = {255, 0, 128, 255};
    FillBitmap(grey, pf8bit, 4, 1, [&](int32_t x, int32_t, int32_t) { return m[x]; });
    TFilterSelection selection{&mask, &grey};
    // Back to full application, so that the 30 percent does not mix in with the selection's merge.
    job.ApplyingMethod = 0;
    job.Selection = &selection;
    RenderAdjustment(picture, job, result);
    // round(0 + m × (200 − 0) / 255)
    const uint8_t want[4] = {200, 0, 100, 200};
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(At(result, x, 0, 1), want[x]) << x;
}

TEST(AdjustmentRender, AThrowingStepLeavesThePictureAndReachesTheCaller) {
    TBitmap picture;
    Busy(picture, 6, 4);
    const std::vector<uint8_t> before = PixelBytes(picture);
    TAdjustmentRenderJob job = WholeJob(picture);
    // Inverts before throwing, so a step working on the caller's picture rather than on a copy
    // would leave changed bytes behind.
    job.Step = [](TBitmap& p, const TRect& r) {
        Invert(p, r);
        throw std::runtime_error("engine failed");
    };
    TBitmap result;
    EXPECT_THROW(RenderAdjustment(picture, job, result), std::runtime_error);
    EXPECT_EQ(PixelBytes(picture), before);
}

// Working on the picture itself gives the bytes of the copying pipeline, whether or not a
// later stage reads the unadjusted picture again; the result aliasing the picture too.
TEST(AdjustmentRender, InPlaceGivesTheBytesOfTheCopyingPipeline) {
    TBitmap picture;
    Busy(picture, 9, 7);
    TMaskArray mask(9, 7);
    mask.Fill(1);
    mask[2][3] = 0;
    TBitmap grey;
    FillBitmap(grey, pf8bit, 9, 7, [](int32_t x, int32_t y, int32_t) { return (x * 29 + y * 13) & 255; });
    TFilterSelection selection{&mask, &grey};
    struct TCase {
        const char* name;
        int32_t method;
        bool mask, selection, stretch;
    };
    const TCase cases[] = {
        {"full", 0, false, false, false},     {"full, stretched", 0, false, false, true},
        {"average", 1, false, false, false},  {"a fade", 5, false, false, false},
        {"colour mask", 0, true, false, false}, {"selection", 0, false, true, false},
    };
    for (const TCase& k : cases) {
        TAdjustmentRenderJob job = WholeJob(picture);
        // Leaves a border of one pixel on each side, so the comparison also covers pixels that lie
        // outside the area.
        job.Area.Rect = {1, 1, 8, 6};
        job.Step = Invert;
        job.ApplyingMethod = k.method;
        job.ColorMask = k.mask;
        job.MaskColor = ColorMaskPreset(1);
        job.Selectivity = 40;
        job.AutoStretch = k.stretch;
        // The sample is the separate picture, which none of the three runs changes, so the stretch
        // reads the same pixels in each.
        job.StretchSample = &picture;
        if (k.selection) job.Selection = &selection;
        TBitmap expected;
        RenderAdjustment(picture, job, expected);
        TBitmap inPlace;
        inPlace.Assign(picture);
        RenderAdjustmentInPlace(inPlace, job);
        EXPECT_EQ(PixelBytes(inPlace), PixelBytes(expected)) << k.name;
        TBitmap aliased;
        aliased.Assign(picture);
        RenderAdjustment(aliased, job, aliased);
        EXPECT_EQ(PixelBytes(aliased), PixelBytes(expected)) << k.name;
    }
}

}  // namespace

/*
 * Checks how a kind of picture selection becomes a mask builder call and how that call fills
 * SelectionMask. The plain tests need no picture: they compare radii, calls and dialog queries as
 * values. The tests on the PictureSelection fixture run SelectPictureArea on a small two-colour
 * background, answer its dialog through a callback and record the builder calls through
 * MaskBuilderSpy. They work on shared selection state, the undo ring and the selection picture
 * file, so they depend on the reset in SetUp.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "editing/picture_selections.h"
#include "editing/selection.h"
#include "editing/selection_commands.h"
#include "tests/editing/editing_fixture.h"

using zt_test::EditingTest;
using zt_test::MakeFilled;

namespace {

TEST(PictureSelections, TheRadiiGrowWithThePictureWithinTheirLimits) {
    struct Case {
        // The expected values fit truncated divisions: a is sum / 650 kept within 1..6, d is sum /
        // 400 kept within 2..8. So 3199 gives 4 and 7, while 3200 gives 4 and 8.
        int32_t sum, a, d;
    } cases[] = {{100, 1, 2},  {649, 1, 2},  {799, 1, 2},  {800, 1, 2},  {1299, 1, 3}, {1300, 2, 3},
                 {3199, 4, 7}, {3200, 4, 8}, {3899, 5, 8}, {3900, 6, 8}, {20000, 6, 8}};
    for (const Case& c : cases) {
        // The two calls take the sides in opposite order, and the sum 100 makes one side -200, so
        // the table relies on the radii using nothing but the sum.
        EXPECT_EQ(PictureBlockRadius(c.sum - 300, 300), c.a) << c.sum;
        EXPECT_EQ(PictureDetailRadius(300, c.sum - 300), c.d) << c.sum;
    }
}

TEST(PictureSelections, EachKindCallsItsBuilderWithItsArguments) {
    // 1000 + 600: a = 2, d = 4.
    const TColor current = RGB(10, 20, 30);
    using B = TMaskBuilder;
    struct Case {
        int32_t kind;
        B builder;
        // Shadows, highlights and midtones take the block radius 2 and both detail kinds the
        // detail radius 4; the rest expect 0. Kinds 13 and 14 differ in Invert alone.
        int32_t radius;
        bool invert, reduced;
        TColor color;
        float tolerance;
    } cases[] = {
        {0, B::Contours, 0, true, false, 0, 0},
        {1, B::Shadows, 2, true, true, 0, 0},
        {2, B::Highlights, 2, true, true, 0, 0},
        {3, B::Luminance, 0, true, false, 0, 0},
        {4, B::Color, 0, true, false, RGB(255, 0, 0), 0.2f},
        {5, B::Color, 0, true, false, RGB(0, 255, 0), 0.1f},
        {6, B::Color, 0, true, false, RGB(0, 0, 255), 0.1f},
        {7, B::Color, 0, true, false, RGB(0, 255, 255), 0.1f},
        {8, B::Color, 0, true, false, RGB(255, 0, 255), 0.1f},
        {9, B::Color, 0, true, false, RGB(255, 255, 0), 0.1f},
        {10, B::Color, 0, true, false, current, 0.15f},
        {11, B::Midtones, 2, true, true, 0, 0},
        {12, B::Saturation, 0, true, false, 0, 0},
        {13, B::Detail, 4, false, true, 0, 0},
        {14, B::Detail, 4, true, true, 0, 0},
    };
    for (const Case& c : cases) {
        const TMaskBuilderCall call = PictureSelectionCall(c.kind, 1000, 600, current);
        EXPECT_EQ(call.Builder, c.builder) << c.kind;
        EXPECT_EQ(call.Radius, c.radius) << c.kind;
        EXPECT_EQ(call.Invert, c.invert) << c.kind;
        EXPECT_EQ(call.Reduced, c.reduced) << c.kind;
        EXPECT_EQ(call.Color, c.color) << c.kind;
        EXPECT_EQ(call.Tolerance, c.tolerance) << c.kind;
        // Only the colour selections are blurred, and they use the saturation too.
        const bool colour = c.kind >= 4 && c.kind <= 10;
        EXPECT_EQ(call.Blur, colour) << c.kind;
        EXPECT_EQ(call.UseSaturation, colour) << c.kind;
    }
    EXPECT_EQ(kColorMaskBlur, 1.4f);
    EXPECT_EQ(kPictureSelectionThreshold, 252);
}

TEST(PictureSelections, TheRangeAndChannelDialogsAskAndRoundTheirAnswers) {
    TPictureSelectionQuery range = RangeQuery(5);
    EXPECT_EQ(range.Options1.Caption + " " + range.Options2.Caption, "Select Range and Radius");
    EXPECT_EQ(range.Options1.Prompt, "Min");
    EXPECT_EQ(range.Options2.Prompt, "Max");
    EXPECT_EQ(range.Options3.Prompt, "Radius");
    EXPECT_EQ(range.Options2.MaxValue, 255);
    EXPECT_EQ(range.Options2.Value, 255);
    EXPECT_EQ(range.Options3.MaxValue, 100);
    EXPECT_EQ(range.Options3.Value, 5);
    EXPECT_TRUE(range.Choices.empty());
    range.Options1.Value = 10.5;  // halves to even
    range.Options2.Value = 200.5;
    range.Options3.Value = 3.4;
    // 10.5 becomes 10 and 200.5 becomes 200, where rounding halves up would give 11 and 201, so
    // these answers tell the two rules apart.
    const TMaskBuilderCall r = RangeCall(range);
    EXPECT_EQ(r.Builder, TMaskBuilder::Range);
    EXPECT_EQ(r.Min, 10);
    EXPECT_EQ(r.Max, 200);
    EXPECT_EQ(r.Radius, 3);
    EXPECT_TRUE(r.Invert && r.Reduced);

    TPictureSelectionQuery channel = ChannelQuery();
    EXPECT_EQ(channel.Options1.Caption + " " + channel.Options2.Caption, "Select Threshold");
    EXPECT_LT(channel.Options3.MaxValue, channel.Options3.MinValue) << "the third slider is hidden";
    EXPECT_EQ(channel.Selection.Text, "Select Channel");
    EXPECT_EQ(channel.Choices,
              (std::vector<std::string>{"Luminance", "Red", "Green", "Blue", "Cyan", "Magenta", "Yellow"}));
    EXPECT_EQ(channel.Selection.ItemIndex, 0);
    // Item 5 is Magenta, made of blue and red, hence the flags 1, 0, 1, 0 below. Options2 is left
    // alone, so the upper limit 255 is its start value.
    channel.Selection.ItemIndex = 5;
    channel.Options1.Value = 20;
    const TMaskBuilderCall c = ChannelCall(channel);
    EXPECT_EQ(c.Builder, TMaskBuilder::ChannelThreshold);
    EXPECT_EQ(c.Min, 20);
    EXPECT_EQ(c.Max, 255);
    EXPECT_EQ(c.Channels, (TBeChannelFlags{1, 0, 1, 0}));
    EXPECT_TRUE(c.Invert);
    EXPECT_FALSE(c.Reduced);
}

TEST(PictureSelections, TheChannelChoicesSetBlueGreenRed) {
    const TBeChannelFlags expected[] = {{1, 1, 1, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0},
                                        {1, 1, 0, 0}, {1, 0, 1, 0}, {0, 1, 1, 0}};
    // The index follows the order of the list in ChannelQuery: item 4 is Cyan, so blue and green
    // are set. Reordering one without the other would select by the wrong channel.
    for (int32_t choice = 0; choice < 7; ++choice) EXPECT_EQ(ChannelFlagsOfChoice(choice), expected[choice]) << choice;
    EXPECT_EQ(ChannelFlagsOfChoice(-1), expected[0]) << "a list never opened counts as its first item";
}

TEST(PictureSelections, EverySliderRunsOverItsRangeFromItsStart) {
    const TPictureSelectionQuery range = RangeQuery(5), channel = ChannelQuery();
    struct Case {
        const char* name;
        // A reference into range or channel, which therefore have to outlive the table.
        const TInputQueryOptions& slider;
        double min, max, value;
    } cases[] = {
        {"range Min", range.Options1, 0, 255, 0},     {"range Max", range.Options2, 0, 255, 255},
        {"range Radius", range.Options3, 0, 100, 5},  {"channel Min", channel.Options1, 0, 255, 0},
        {"channel Max", channel.Options2, 0, 255, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.slider.MinValue, c.min) << c.name;
        EXPECT_EQ(c.slider.MaxValue, c.max) << c.name;
        EXPECT_EQ(c.slider.Increment, 1) << c.name;
        EXPECT_EQ(c.slider.Value, c.value) << c.name;
    }
}

class PictureSelection : public EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        SelectionActive = false;
        SelectionUndoRing.Clear();
        SelectionHooks = {};
        MaskBuilderSpy = [this](const TMaskBuilderCall& call) { calls.push_back(call); };
        // 40 x 20: pure blue, with a pure red block at x 5..14.
        MakeFilled(BackgroundBitmap, pf24bit, 40, 20, 0);
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                // Three bytes a pixel, blue first: p[2] is red and p[0] blue. The other bytes stay
                // 0 from the fill, so the two areas share no channel.
                uint8_t* p = BackgroundBitmap.ScanLine(y) + 3 * x;
                (x >= 5 && x < 15 ? p[2] : p[0]) = 255;
            }
        PictureWidth = 40;
        PictureHeight = 20;
        WorkAreaRight = 40;
        WorkAreaBottom = 20;
    }
    void TearDown() override {
        // The spy captures this fixture, so it is removed before the object goes; a later call
        // would push into a destroyed vector.
        MaskBuilderSpy = nullptr;
        EditingTest::TearDown();
    }
    std::vector<TMaskBuilderCall> calls;
};

TEST_F(PictureSelection, RedSelectsTheRedBlock) {
    ASSERT_TRUE(SelectPictureArea(kSelectRed, 0, {}));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], PictureSelectionCall(kSelectRed, 40, 20, 0));
    EXPECT_TRUE(SelectionActive);
    // The mask is indexed by column, then row: x 10 lies in the red block, x 30 in the blue.
    EXPECT_EQ(SelectionMask[10][10], 1);
    EXPECT_EQ(SelectionMask[30][10], 0);
    TBitmap picture;
    picture.LoadFromFile(SelectionPictureFile());
    EXPECT_EQ(picture.Width(), 40);
    EXPECT_EQ(picture.PixelFormat(), pf8bit);
}

TEST_F(PictureSelection, ACancelledDialogKeepsItsUndoStepAndTheSelection) {
    WriteSelectionPicture(kSelectionReplace);  // an empty selection picture exists
    const auto before = std::filesystem::last_write_time(SelectionPictureFile());
    int asked = 0;
    EXPECT_FALSE(SelectPictureArea(kSelectRange, 0, [&](TPictureSelectionQuery& q) {
        ++asked;
        // The radius offered is the detail radius: 40 + 20 = 60, and 60 / 400 truncates to 0,
        // which is raised to the lower limit 2.
        EXPECT_EQ(q.Options3.Value, 2) << "d of a 40 x 20 picture";
        return false;
    }));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(SelectionActive);
    // SetUp emptied the ring, so index 1 shows a step that stays although the dialog was refused.
    // The empty call list and the unchanged file time show that no mask was built or saved.
    EXPECT_EQ(SelectionUndoRing.Index(), 1);
    EXPECT_EQ(std::filesystem::last_write_time(SelectionPictureFile()), before);
}

TEST_F(PictureSelection, TheChannelThresholdSelectsByTheAnsweredChannel) {
    ASSERT_TRUE(SelectPictureArea(kSelectChannelThreshold, 0, [](TPictureSelectionQuery& q) {
        q.Selection.ItemIndex = 1;  // Red
        // The accepted range becomes 200..255 in red: the block has 255 there, the blue pixels 0.
        q.Options1.Value = 200;
        return true;
    }));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Channels, (TBeChannelFlags{0, 0, 1, 0}));
    EXPECT_FALSE(calls[0].Blur);
    EXPECT_EQ(SelectionMask[10][10], 1);
    EXPECT_EQ(SelectionMask[30][10], 0);
}

}  // namespace

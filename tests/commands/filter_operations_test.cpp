// What each filter id of the Filters/Effects dialog does: the one table from id to
// operation, the parameters each row reads, and independent references (ImageMagick,
// netpbm, python3) for the filters whose result is exact.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "commands/filter_catalogue.h"
#include "commands/filter_pipeline.h"
#include "editing/brush_masks.h"
#include "editing/current_gradient.h"
#include "editing/retouch_mixers.h"
#include "editing/texture_state.h"
#include "editing/document.h"
#include "effects/bitmap_editor.h"
#include "effects/mypix.h"
#include "effects/photo_filters.h"
#include "effects_test_util.h"
#include "filter_test_util.h"
#include "platform/random.h"
#include "scripted_dialogs.h"

namespace {

// Everything below reaches the pixel library through this reference, so replacing a member such as
// Reseed here changes the one object that PixelLibrary() hands out, and a test that does so has to
// put it back.
Tmypix& Pix() { return PixelLibrary(); }

// Runs a python3 script and reads its output as whitespace-separated integers.
std::vector<int32_t> Python(const std::string& script) {
    // The script and its output live in a folder of their own. The stream that writes run.py is a
    // temporary, so it is flushed and closed at the end of its statement, before the interpreter
    // opens the file.
    TTestFolder folder;
    std::ofstream(folder / "run.py") << script;
    // The / operator binds tighter than +, so each path is joined to the folder first and only
    // then added to the command text.
    RunTool("python3", "python3", "python3 " + folder / "run.py" + " > " + folder / "out.txt");
    std::ifstream in(folder / "out.txt");
    std::vector<int32_t> values;
    // Reading stops at the first token that is not an integer, so a script that fails part way
    // gives a short vector instead of an error. Callers therefore check the size before they index
    // the result.
    for (int32_t v; in >> v;) values.push_back(v);
    return values;
}

// The check runs in both directions: an id that is a leaf of the tree must find an operation, and
// an id that is not must find none. A new leaf without a table row fails here, and so does a row
// whose leaf was removed.
TEST(FilterOperations, EveryLeafOfTheTreeRunsAFilter) {
    // A set, so an id listed under two branches of the tree still counts once in the comparison
    // below.
    std::set<int32_t> leaves;
    for (const TFilterTreeNode& n : FilterTree())
        if (n.Index >= 0) leaves.insert(n.Index);
    // The range goes one step past each end, from -1 to kFilterCount inclusive, so the lookup is
    // also tried with an id below the first one. Nodes with a negative Index were left out of the
    // set, so -1 must find nothing.
    for (int32_t id = -1; id <= kFilterCount; ++id) {
        EXPECT_EQ(static_cast<bool>(FindFilterOperation(id)), leaves.count(id) == 1) << id;
    }
}

// Each row passes its sliders, colour and option lists to its routine as the page reads
// them: halves round to even, sizes in pixels follow the scale, lists with nothing chosen
// act as their first item. The expectation calls the pixel library directly.
TEST(FilterOperations, RowsPassTheirSlidersColourAndListsToTheirRoutines) {
    using TExpect = std::function<void(TBitmap&, int32_t, int32_t, int32_t, int32_t)>;
    // One row of the table: set changes the settings of a fresh job, scale becomes the scale of
    // its area, and expect paints the reference on a copy of the picture, given the rectangle as
    // left, top, right and bottom.
    struct TCase {
        const char* what;
        int32_t id;
        std::function<void(TFilterSettings&)> set;
        double scale;
        TExpect expect;
    };
    // The three channels differ, so a routine that swapped red and blue would give other bytes.
    const TColor C = RGB(200, 90, 30);
    Tmypix& p = Pix();
    // The numbers in expect are the sliders after conversion. Spray 37 becomes 3, so tenths are
    // cut off there, while splitlight 29 becomes 3 by rounding 2.9. Glass multiplies S2 by the
    // scale without rounding, 5 × 0.5 = 2.5, but 1 × 0.5 is raised to 1. Buttonize 25 × 0.5 = 12.5
    // rounds to 12. The two luminance options arrive crosswise: PreserveLum 1 is passed as 2, and
    // 2 as 1.
    const TCase cases[] = {
        {"sharpen", 0, [](auto& s) { s.S1 = 30, s.S2 = 70; }, 1,
         [&](TBitmap& b, int l, int t, int r, int d) { p.SharpenAdaptive(b, l, t, r, d, 60, 70); }},
        {"erosion", 2, [](auto& s) { s.S1 = 40; }, 1, [&](TBitmap& b, int l, int t, int r, int d) { p.ErosionEffect(2, b, l, t, r, d, 40); }},
        {"soft", 3, [](auto& s) { s.S1 = 55; }, 1, [&](TBitmap& b, int l, int t, int r, int d) { p.Soften(b, l, t, r, d, 55); }},
        {"color filter, no preserve", 4, [&](auto& s) { s.S1 = 60, s.Color = C, s.ColorBlendMode = 3; }, 1,
         [&](TBitmap& b, int l, int t, int r, int d) { p.ApplyColorFilter(b, l, t, r, d, C, 60, 3, false, 0); }},
        {"color filter, lum. 1 keeps the lightness", 4, [&](auto& s) { s.S1 = 60, s.Color = C, s.PreserveLum = 1; }, 1,
         [&](TBitmap& b, int l, int t, int r, int d) { p.ApplyColorFilter(b, l, t, r, d, C, 60, 0, true, 2); }},
        {"color filter, lum. 2 keeps the luma", 4, [&](auto& s) { s.S1 = 60, s.Color = C, s.PreserveLum = 2; }, 1,
         [&](TBitmap& b, int l, int t, int r, int d) { p.ApplyColorFilter(b, l, t, r, d, C, 60, 0, true, 1); }},
        {"spray", 7, [](auto& s) { s.S1 = 37; }, 1, [&](TBitmap& b, int l, int t, int r, int d) { p.Spray(b, l, t, r, d, 3); }},
        {"colour noise", 8, [](auto& s) { s.S1 = 5; }, 1,  // 12.5 rounds to 12
         [&](TBitmap& b, int l, int t, int r, int d) { p.AddColorNoise(b, l, t, r, d, 12); }},
        {"mono noise", 8, [](auto& s) { s.S1 = 7, s.NoiseType = 1; }, 1,  // 17.5 rounds to 18
         [&](TBitmap& b, int l, int t, int r, int d) { p.AddMonoNoise(b, l, t, r, d, 18); }},
        {"emboss gray", 11, [](auto& s) { s.S1 = -3, s.S2 = 4; }, 1,
         [&](TBitmap& b, int l, int t, int r, int d) { p.EmbossOffset(b, -3, 4, l, t, r, d), p.GrayscaleAverage(b, l, t, r, d); }},
        {"glass", 13, [](auto& s) { s.S1 = 40, s.S2 = 5; }, 0.5,
         [&](TBitmap& b, int l, int t, int r, int d) { p.GlassDisplace(b, l, t, r, d, 2.5, 40); }},
        {"glass keeps a scale of 1", 13, [](auto& s) { s.S1 = 40, s.S2 = 1; }, 0.5,
         [&](TBitmap& b, int l, int t, int r, int d) { p.GlassDisplace(b, l, t, r, d, 1, 40); }},
        {"buttonize over the whole picture", 18, [&](auto& s) { s.S1 = 25, s.ButtonizeLight = 3, s.Color = C; }, 0.5,
         [&](TBitmap& b, int, int, int, int) { p.Buttonize(b, 0, 0, b.Width(), b.Height(), 12, TButtonLight::BottomRight, C); }},
        {"ripple decreasing", 19, [](auto& s) { s.S1 = 25; }, 1,  // 2.5 rounds to 2
         [&](TBitmap& b, int l, int t, int r, int d) { p.RippleSawtooth(b, 2, l, t, r, d, TRippleDirection::Decreasing); }},
        {"ripple increasing", 19, [](auto& s) { s.S1 = 70, s.RippleType = 1; }, 0.5,  // 3.5 rounds to 4
         [&](TBitmap& b, int l, int t, int r, int d) { p.RippleSawtooth(b, 4, l, t, r, d, TRippleDirection::Increasing); }},
        {"ripple random", 19, [](auto& s) { s.S1 = 50, s.RippleType = 2; }, 1,
         [&](TBitmap& b, int l, int t, int r, int d) { p.RippleRandom(b, l, t, r, d, 5); }},
        {"splitlight", 20, [](auto& s) { s.S1 = 29; }, 1, [&](TBitmap& b, int l, int t, int r, int d) { p.SplitLight(b, l, t, r, d, 3, 0.5); }},
        {"colored print", 26, [](auto& s) { s.S1 = 45; }, 1, [&](TBitmap& b, int l, int t, int r, int d) { p.ColoredPrint(b, l, t, r, d, 45); }},
        {"pixel shift, no mode chosen", 32, [](auto& s) { s.S1 = 3, s.S2 = -2; }, 1,
         [&](TBitmap& b, int l, int t, int r, int d) { p.BlendWithShiftedCopy(0, 3, -2, b, l, t, r, d, 0); }},
        {"pixel shift, Screen", 32, [](auto& s) { s.S1 = -1, s.S2 = 2, s.FilterBlendMode = 4; }, 1,
         [&](TBitmap& b, int l, int t, int r, int d) { p.BlendWithShiftedCopy(4, -1, 2, b, l, t, r, d, 0); }},
        {"bumping", 33, [](auto& s) { s.S1 = 2, s.S2 = 3, s.S3 = 45; }, 1,
         [&](TBitmap& b, int l, int t, int r, int d) { p.BlendWithShiftedCopy(100, 2, 3, b, l, t, r, d, 1.5); }},
        {"plasma", 34, [](auto& s) { s.S1 = 30, s.S2 = 4, s.S3 = 13; }, 0.5,
         [&](TBitmap& b, int l, int t, int r, int d) { p.GaussianBlurRect(b, 0.75, l, t, r, d), p.GlassDisplace(b, l, t, r, d, 2, 30); }},
        {"trace", 35, [](auto& s) { s.S1 = 3, s.S2 = 33, s.S3 = 2; }, 1,  // 82.5 rounds to 82
         [&](TBitmap& b, int l, int t, int r, int d) { p.TraceEdges(b, l, t, r, d, 82, 7, 3); }},
        {"colorize, nothing chosen", 37, [&](auto& s) { s.Color = C; }, 1,
         [&](TBitmap& b, int l, int t, int r, int d) { p.ColorizeByMode(TColorizeKind::HueSat, 100, b, l, t, r, d, C); }},
        {"colorize softlight", 37, [&](auto& s) { s.Color = C, s.Colorize = 5; }, 1,
         [&](TBitmap& b, int l, int t, int r, int d) { p.ColorizeByMode(TColorizeKind::SoftLight, 100, b, l, t, r, d, C); }},
        {"colorize 4 colors", 37, [&](auto& s) { s.Color = C, s.Colorize = 8; }, 1,
         [&](TBitmap& b, int l, int t, int r, int d) { p.ColorizeFourTones(b, l, t, r, d, C); }},
        {"oil paint 1", 40, [](auto& s) { s.S1 = 2; }, 1,
         [&](TBitmap& b, int l, int t, int r, int d) {
             // All rank passes run before the first sharpening pass. Each pass reads what the one
             // before it wrote, so interleaving the two loops would give another picture.
             for (int i = 0; i < 2; ++i) p.RankFilter3x3(0, 100, b, l, t, r, d);
             for (int i = 0; i < 2; ++i) p.SharpenAdaptive(b, l, t, r, d, 100, 40);
         }},
        {"oil paint 2", 41, [](auto& s) { s.S1 = 2; }, 1,
         [&](TBitmap& b, int l, int t, int r, int d) {
             // Here the two rank filters alternate within each round, kind 2 and then kind 1. The
             // comma operator guarantees that order, and running both passes of one kind first
             // would not be equivalent.
             for (int i = 0; i < 2; ++i) p.PixelRankFilter3x3(2, b, l, t, r, d), p.PixelRankFilter3x3(1, b, l, t, r, d);
             for (int i = 0; i < 2; ++i) p.SharpenAdaptive(b, l, t, r, d, 80, 20);
         }},
        {"boost colors", 42, [](auto& s) { s.S1 = 70, s.S2 = 30, s.FilterBlendMode = 4; }, 1,
         [&](TBitmap& b, int l, int t, int r, int d) { p.BoostColors(TBlendMode::Screen, b, 0.3, l, t, r, d, 70); }},
        {"sepia studio, nothing chosen", 47, [](auto& s) { s.S1 = 80, s.S2 = -4, s.S3 = 6; }, 1,
         [&](TBitmap& b, int l, int t, int r, int d) { p.SepiaStudio(0, 80, -4, 6, b, l, t, r, d); }},
        {"sepia studio 4", 47, [](auto& s) { s.S1 = 80, s.S2 = 3, s.S3 = -2, s.Sepia = 3; }, 1,
         [&](TBitmap& b, int l, int t, int r, int d) { p.SepiaStudio(3, 80, 3, -2, b, l, t, r, d); }},
        {"sepia classic", 54, [](auto&) {}, 1, [&](TBitmap& b, int l, int t, int r, int d) { p.SepiaClassic(b, l, t, r, d); }},
        {"enhance light", 55, [](auto& s) { s.S1 = 60; }, 1, [&](TBitmap& b, int l, int t, int r, int d) { p.EnhanceBySelfBlend(0, 60, b, l, t, r, d); }},
        {"enhance contrast 1", 56, [](auto& s) { s.S1 = 60; }, 1, [&](TBitmap& b, int l, int t, int r, int d) { p.EnhanceBySelfBlend(1, 60, b, l, t, r, d); }},
        {"enhance contrast 2", 57, [](auto& s) { s.S1 = 60; }, 1, [&](TBitmap& b, int l, int t, int r, int d) { p.EnhanceBySelfBlend(2, 60, b, l, t, r, d); }},
        {"enhance colors", 59, [](auto& s) { s.S1 = 60; }, 1, [&](TBitmap& b, int l, int t, int r, int d) { p.EnhanceBySelfBlend(3, 60, b, l, t, r, d); }},
        {"negative variations", 63, [&](auto& s) { s.Color = C; }, 1,
         [&](TBitmap& b, int l, int t, int r, int d) { Tbitmapeditor().NegativeVariation(&b, {l, t, r, d}, C, 255, static_cast<TBeBlendMode>(0)); }},
    };
    TBitmap picture;
    Busy(picture, 26, 19);
    // The rectangle leaves a margin of 3 columns and 2 rows on every side. The comparison covers
    // the whole picture, so a filter that paints outside its rectangle is caught as well.
    const TRect rect{3, 2, 23, 17};
    // Routines that reseed through this hook would otherwise draw different random numbers in the
    // filter and in the reference. A fixed seed makes both draw the same ones. The old hook is
    // kept and put back after the loop, since the library is shared with the other tests.
    const auto saved = Pix().Reseed;
    Pix().Reseed = [] { SetRandSeed(4242); };
    for (const TCase& k : cases) {
        TFilterJob job = Job(k.id, picture);
        job.Area = {rect, k.scale};
        k.set(job.Settings);
        // The generator is set to the same state here and again before the reference. The first
        // run moves it on, so without the second call the noise, spray and random ripple rows
        // could not match.
        SetRandSeed(99);
        const TPicture got = Filtered(picture, job);
        TBitmap expected;
        // The reference is painted on its own copy, because picture is the input of every row and
        // has to keep its pixels.
        expected.Assign(picture);
        SetRandSeed(99);
        k.expect(expected, rect.Left, rect.Top, rect.Right, rect.Bottom);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and makes sure
        // the line that restores Reseed is reached.
        EXPECT_EQ(PixelBytes(got), PixelBytes(expected)) << k.what;
        // Without this a row whose filter and reference both did nothing would pass, for example
        // when its parameters have no effect on this picture.
        EXPECT_NE(PixelBytes(got), PixelBytes(picture)) << k.what << " changes the picture";
    }
    Pix().Reseed = saved;
}

// The gradient box: the work area or the selection's bounding box, less the layer offset,
// times the scale (halves to even), clipped to the working picture.
TEST(FilterOperations, GradientBoxFollowsWorkAreaOrSelectionOffsetAndScale) {
    // The mask is indexed by column and then row. The cells set are x 11 to 20 and y 5 to 9, both
    // ends included, so the expected box is {11, 5, 21, 10} with right and bottom one past the
    // last cell.
    TMaskArray mask(40, 30);
    mask.Fill(0);
    for (int32_t x = 11; x <= 20; ++x)
        for (int32_t y = 5; y <= 9; ++y) mask[x][y] = 1;
    TMaskArray empty(40, 30);
    empty.Fill(0);
    struct TCase {
        const char* what;
        const TMaskArray* selection;
        int32_t layerX, layerY;
        double s;
        int32_t W, H;
        TRect expected;
    };
    const TRect work{3, 4, 37, 26};
    // The picture size is program state. It is set to the 40 × 30 of the masks for this test and
    // restored at the end.
    const int32_t savedW = PictureWidth, savedH = PictureHeight;
    PictureWidth = 40, PictureHeight = 30;
    // Half scale takes {3, 4, 37, 26} to 1.5, 2, 18.5, 13 and so to {2, 2, 18, 13}. The selection
    // box gives 5.5, 2.5, 10.5, 5 and so {6, 2, 10, 5}. With the offset 10, -2 the work area
    // becomes {-7, 6, 27, 28}, which the 20 × 25 picture clips to {0, 6, 20, 25}. A negative
    // offset thus moves the box down.
    const TCase cases[] = {
        {"work area", nullptr, 0, 0, 1, 40, 30, {3, 4, 37, 26}},
        {"work area scaled, halves to even", nullptr, 0, 0, 0.5, 20, 15, {2, 2, 18, 13}},
        {"selection box", &mask, 0, 0, 1, 40, 30, {11, 5, 21, 10}},
        {"selection box less the layer offset", &mask, 4, 1, 1, 40, 30, {7, 4, 17, 9}},
        {"selection box scaled", &mask, 0, 0, 0.5, 20, 15, {6, 2, 10, 5}},
        {"clipped to the picture", nullptr, 10, -2, 1, 20, 25, {0, 6, 20, 25}},
        {"an empty selection falls back to the work area", &empty, 0, 0, 1, 40, 30, {3, 4, 37, 26}},
    };
    for (const TCase& k : cases) {
        const TRect box = GradientBox(work, k.selection, k.layerX, k.layerY, k.s, k.W, k.H);
        // Comparing vectors makes a failure print all four edges at once.
        EXPECT_EQ(std::vector<int32_t>({box.Left, box.Top, box.Right, box.Bottom}),
                  std::vector<int32_t>({k.expected.Left, k.expected.Top, k.expected.Right, k.expected.Bottom}))
            << k.what;
    }
    PictureWidth = savedW, PictureHeight = savedH;
}

// The current gradient is program state; each gradient test starts from black to white.
class GradientFilters : public ::testing::Test {
protected:
    // GradientType is saved here but not given a value, so a test that fills with a gradient has
    // to choose the type itself before it runs the filter.
    void SetUp() override {
        fGradient = CurrentGradient, fType = GradientType, fAngle = GradientAngle, fCentre = GradientCenter;
        fMode = GradientBlendMode;
        CurrentGradient = DefaultGradient();
        // With Normal blending the filled pixels are the gradient's own colours, which the tests
        // can then compare with plain numbers.
        GradientBlendMode = TBlendMode::Normal;
        // The ramp is worked out from CurrentGradient and does not follow it by itself, so each
        // assignment to the gradient is followed by a rebuild, here, in TearDown and in the tests.
        RebuildGradientRamp();
    }
    // The framework calls this after a failed ASSERT too, which is why the tests of this fixture
    // can leave early without passing their gradient on to the next test.
    void TearDown() override {
        CurrentGradient = fGradient, GradientType = fType, GradientAngle = fAngle, GradientCenter = fCentre;
        GradientBlendMode = fMode;
        RebuildGradientRamp();
    }
    Tmultigradient fGradient;
    Tgradienttype fType{};
    double fAngle = 0;
    TPoint fCentre{};
    TBlendMode fMode{};
};

// Linear: the angle slider in degrees; black to white at angle 0 runs left to right across
// the gradient box (the work area here), painted only inside R and the box.
TEST_F(GradientFilters, LinearFillRunsAcrossTheGradientBoxAtTheSliderAngle) {
    TBitmap picture;
    Busy(picture, 40, 30);
    GradientType = Tgradienttype::gtlinear;
    TFilterJob job = Job(5, picture);
    // Rectangle and work area overlap only partly, so the painted part is x 10 to 29 and y 5 to
    // 24. A fill that ignored either of them would show up in the loop below.
    job.Area.Rect = {0, 5, 40, 25};
    job.WorkArea = {10, 0, 30, 30};
    job.Settings.S1 = 0;
    const TPicture got = Filtered(picture, job);
    // Running the filter stores the slider in the program's gradient state as well, converted from
    // degrees to radians.
    EXPECT_DOUBLE_EQ(GradientAngle, 0);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            // Outside the overlap the picture has to be untouched, channel by channel. The limits
            // are half open, as in the rectangles.
            if (y < 5 || y >= 25 || x < 10 || x >= 30) {
                for (int32_t c = 0; c < 3; ++c) ASSERT_EQ(At(got, x, y, c), At(picture, x, y, c)) << x << "," << y;
                continue;
            }
            // Grey, rising from black at the box's left to white at its right.
            ASSERT_EQ(At(got, x, y, 0), At(got, x, y, 2)) << x;
            // Row 10 serves as the reference for its column: at angle 0 the tone may depend on x
            // alone, give or take 4 levels.
            ASSERT_NEAR(At(got, x, y, 0), At(got, x, 10, 0), 4) << x << "," << y;
            // The same 4 levels are allowed when testing that the tone rises. The first column is
            // skipped because its left neighbour lies outside the box and still shows the picture.
            if (x > 10) EXPECT_GE(At(got, x, y, 0) + 4, At(got, x - 1, y, 0)) << x;
        }
    // The box is 20 pixels wide, so one pixel covers 255 / 20 = 12.75 levels. The first pixel may
    // be at most one such step above black, and the last at most one below white: 255 - 13 = 242.
    EXPECT_LE(At(got, 10, 10, 0), 13);
    EXPECT_GE(At(got, 29, 10, 0), 242);
    // 90 degrees runs downward instead, across the box's height.
    job.Settings.S1 = 90;
    // The box gets the same rows as the rectangle. It is again 20 pixels long in the direction of
    // the gradient, so rows 5 and 24 are its two ends and the limits 13 and 242 still hold. With
    // the earlier work area the ends would lie at rows 0 and 29, outside the rectangle.
    job.WorkArea = {0, 5, 40, 25};
    const TPicture down = Filtered(picture, job);
    EXPECT_DOUBLE_EQ(GradientAngle, M_PI / 2);
    EXPECT_LE(At(down, 20, 5, 0), 13);
    EXPECT_GE(At(down, 20, 24, 0), 242);
    // Two far apart columns of one row must agree exactly, so nothing is left of the horizontal
    // run.
    EXPECT_EQ(At(down, 3, 15, 0), At(down, 36, 15, 0));
}

// Circular: the two sliders are the centre in percent, and the fill equals the pixel
// library's radial gradient over the scaled work area.
TEST_F(GradientFilters, CircularFillTakesItsCentreFromTheSliders) {
    TBitmap picture;
    Busy(picture, 30, 20);
    GradientType = Tgradienttype::gtcircular;
    TFilterJob job = Job(5, picture);
    job.Settings.S1 = 25, job.Settings.S2 = 70;
    // The rectangle is already in pixels of the working picture, while the work area still has to
    // be scaled: {4, 4, 60, 40} × 0.5 gives {2, 2, 30, 20}. The box is larger than the rectangle,
    // so a centre measured from the rectangle would land elsewhere and fail.
    job.Area = {{2, 2, 28, 18}, 0.5};
    job.WorkArea = {4, 4, 60, 40};
    const TPicture got = Filtered(picture, job);
    // The centre is kept in the program state as the percentages themselves, not as pixel
    // coordinates.
    EXPECT_EQ(GradientCenter.X, 25);
    EXPECT_EQ(GradientCenter.Y, 70);
    TBitmap expected;
    expected.Assign(picture);
    Pix().FillMultiGradient(expected, TRect{2, 2, 30, 20}, TRect{2, 2, 28, 18}, CurrentGradient, TPoint{25, 70}, 0,
                            TBlendMode::Normal, TGradientInterpolation::Straight, Tgradienttype::gtcircular);
    EXPECT_EQ(PixelBytes(got), PixelBytes(expected));
    EXPECT_NE(PixelBytes(got), PixelBytes(picture));
}

// Colorize by Gradient maps each tone through the gradient's ramp; the intensity is the
// share of the mapped colour (100 replaces, 0 keeps).
TEST_F(GradientFilters, ColorizeByGradientMapsTonesThroughTheRampByIntensity) {
    TBitmap picture;
    Busy(picture, 16, 12);
    // With every stop the same colour, the tone of a pixel no longer matters and the full result
    // is known without computing a ramp. The triple is in blue, green, red order, like the channel
    // index of At, so channel 0 is 30 and channel 2 is 200.
    CurrentGradient.Colors.assign(CurrentGradient.Colors.size(), TBGRTriple{30, 60, 200});  // red-ish everywhere
    RebuildGradientRamp();
    TFilterJob job = Job(43, picture);
    job.Area.Rect = {2, 2, 14, 10};
    job.Settings.S1 = 100;
    const TPicture full = Filtered(picture, job);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const bool inside = x >= 2 && x < 14 && y >= 2 && y < 10;
            for (int32_t c = 0; c < 3; ++c)
                ASSERT_EQ(At(full, x, y, c), inside ? (c == 0 ? 30 : c == 1 ? 60 : 200) : At(picture, x, y, c))
                    << x << "," << y << "," << c;
        }
    job.Settings.S1 = 0;
    EXPECT_EQ(PixelBytes(Filtered(picture, job)), PixelBytes(picture));
    // Half way: each channel half way between the picture and the colour.
    job.Settings.S1 = 50;
    const TPicture half = Filtered(picture, job);
    for (int32_t c = 0; c < 3; ++c) {
        // The integer division drops a half, so the tolerance of 1 covers either way of rounding.
        // For example, 101 and 30 give 131 / 2 = 65 here, while 65.5 may also round to 66.
        const int32_t want = (At(picture, 5, 5, c) + (c == 0 ? 30 : c == 1 ? 60 : 200)) / 2;
        EXPECT_NEAR(At(half, 5, 5, c), want, 1) << c;
    }
}

// Despeckle is ImageMagick's 3 × 3 median, Erode and Dilate its morphology with a 3 × 3
// square per channel; Close runs minimum then maximum and Open maximum then minimum, S1
// times. Inside, where ImageMagick's edge rule does not reach, every pixel is exact; the
// outer ring of the rectangle is never touched.
TEST(FilterOperations, MorphologicalFiltersMatchImageMagickInsideAndKeepTheRing) {
    TBitmap picture;
    Busy(picture, 24, 20);
    const std::string erode = " -morphology Erode Square:1", dilate = " -morphology Dilate Square:1";
    const std::string median = " -statistic Median 3x3";
    struct TCase {
        int32_t id, passes;
        std::string im;
        int32_t margin;  // each rank pass moves ImageMagick's edge rule one pixel further in
    };
    // The margin equals the number of rank passes. Two rounds of Close are four passes, erode,
    // dilate, erode, dilate, and so need a margin of 4. The order within a round matters too: two
    // erosions followed by two dilations would be a different filter.
    const TCase cases[] = {
        {27, 1, median, 1},
        {27, 2, median + median, 2},
        {28, 1, erode, 1},
        {29, 2, dilate + dilate, 2},
        {30, 2, erode + dilate + erode + dilate, 4},
        {31, 2, dilate + erode + dilate + erode, 4},
    };
    for (const TCase& k : cases) {
        TFilterJob job = Job(k.id, picture);
        job.Settings.S1 = k.passes;
        const TPicture got = Filtered(picture, job);
        const TPicture expected = Convert(picture, k.im);
        const int32_t margin = k.margin;
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 24; ++x)
                for (int32_t c = 0; c < 3; ++c) {
                    // The ring is the picture's own edge, one pixel wide whatever the number of
                    // passes. Pixels between the ring and the margin are compared with nothing,
                    // because there the two programs treat the border differently. Even at margin
                    // 4 an area of 16 × 12 pixels is still checked.
                    const bool ring = x == 0 || y == 0 || x == 23 || y == 19;
                    const bool inside = x >= margin && y >= margin && x < 24 - margin && y < 20 - margin;
                    if (ring) {
                        ASSERT_EQ(At(got, x, y, c), At(picture, x, y, c)) << k.id << " ring (" << x << "," << y << ")";
                    } else if (inside) {
                        ASSERT_EQ(At(got, x, y, c), At(expected, x, y, c)) << k.id << "x" << k.passes << " (" << x << "," << y << ")";
                    }
                }
    }
}

// The four mirror types against ImageMagick's flop and flip of the kept half.
TEST(FilterOperations, MirrorTypesMatchFlopsAndFlipsOfTheKeptHalf) {
    TBitmap picture;
    Busy(picture, 20, 12);
    // Each command cuts out the half that stays, adds a mirrored copy and joins the two. The +swap
    // puts the copy first when the right or bottom half is kept, and +append joins side by side
    // while -append stacks. The index is the value of S1, so the order of the rows matters. The
    // backslashes keep the shell from reading the parentheses.
    const char* im[] = {
        "-crop 10x12+10+0 +repage \\( +clone -flop \\) +swap +append",  // 0: right to left
        "-crop 10x12+0+0 +repage \\( +clone -flop \\) +append",         // 1: left to right
        "-crop 20x6+0+6 +repage \\( +clone -flip \\) +swap -append",    // 2: bottom to top
        "-crop 20x6+0+0 +repage \\( +clone -flip \\) -append",          // 3: top to bottom
    };
    for (int32_t type = 0; type < 4; ++type) {
        TFilterJob job = Job(21, picture);
        job.Settings.S1 = type;
        job.Area.Rect = {5, 5, 6, 6};  // the mirror works on the whole picture whatever the rectangle
        EXPECT_EQ(PixelBytes(Filtered(picture, job)), PixelBytes(Convert(picture, im[type]))) << type;
    }
}

// The channel of the filter becomes 255 strictly between S1 and S2, else 0; the others 0.
TEST(FilterOperations, ThresholdsMatchImageMagickFx) {
    // Every value 0..255 in every channel, so that both limits are met exactly.
    TBitmap picture;
    // The 256 positions x + 16 * y run through 0 to 255 once, and the shift of 85 per channel only
    // changes where each value sits. The channels therefore differ at each pixel, and a filter
    // that read the wrong one would fail.
    FillBitmap(picture, pf24bit, 16, 16, [](int32_t x, int32_t y, int32_t c) { return (x + 16 * y + 85 * c) % 256; });
    const std::pair<int32_t, char> filters[] = {{15, 'R'}, {16, 'G'}, {17, 'B'}};
    for (const auto& [id, channel] : filters) {
        TFilterJob job = Job(id, picture);
        // Both limits are exclusive: 40 and 200 give 0, while 41 and 199 give 255.
        job.Settings.S1 = 40;
        job.Settings.S2 = 200;
        std::string others = channel == 'R' ? "GB" : channel == 'G' ? "RB" : "RG";
        const char lower = static_cast<char>(std::tolower(channel));
        // The fx language sees channels as fractions from 0 to 1. Multiplying by 255 and rounding
        // to the nearest integer brings back the byte, so the comparison with 40 and 200 is made
        // on whole numbers and the limits stay exact.
        const std::string fx = std::string("-channel ") + channel + " -fx '(floor(" + lower + "*255+0.5)>40)&&(floor(" + lower +
                               "*255+0.5)<200)' -channel " + others + " -fx 0 +channel";
        EXPECT_EQ(PixelBytes(Filtered(picture, job)), PixelBytes(Convert(picture, fx))) << id;
    }
}

// Blocks take their top-left pixel: netpbm's pamscale without mixing, down and up again, on
// a picture the block divides. A block that rounds to 0 counts as 1, which changes nothing.
TEST(FilterOperations, MosaicMatchesPamscaleAndNeverRunsWithAnEmptyBlock) {
    TBitmap picture;
    Busy(picture, 20, 15);
    TTestFolder folder;
    WritePnmFile(PpmFromBitmap(picture), folder / "in.ppm");
    // Shrinking 20 × 15 by 0.2 leaves 4 × 3 pixels, one for each block, and enlarging by 5 repeats
    // each of them over its block. With -nomix a source pixel is picked and not averaged.
    RunTool("pamscale", "netpbm",
            "pamscale -nomix 0.2 " + folder / "in.ppm" + " | pamscale -nomix 5 > " + folder / "out.ppm");
    TBitmap expected;
    BitmapFromPnm(ReadPnmFile(folder / "out.ppm"), expected);
    TFilterJob job = Job(12, picture);
    job.Settings.S1 = 5;
    EXPECT_EQ(PixelBytes(Filtered(picture, job)), PixelBytes(expected));

    struct TCase {
        int32_t s1;
        double scale;
        int32_t block;
    };
    // The expected block is S1 times the scale, halves to even and at least 1: 1 × 0.4 = 0.4
    // rounds to 0 and becomes 1, 5 × 0.5 = 2.5 becomes 2, and 7 × 0.5 = 3.5 becomes 4. Blocks of 2
    // and 4 do not divide the height of 15, so cut-off blocks are covered too.
    for (const TCase& k : {TCase{1, 0.4, 1}, TCase{0, 1, 1}, TCase{5, 0.5, 2}, TCase{7, 0.5, 4}}) {
        job.Settings.S1 = k.s1;
        job.Area.Scale = k.scale;
        TBitmap want;
        want.Assign(picture);
        Pix().Mosaic(want, k.block, 0, 0, 20, 15);
        EXPECT_EQ(PixelBytes(Filtered(picture, job)), PixelBytes(want)) << k.s1 << " at " << k.scale;
    }
    job.Settings.S1 = 1;
    job.Area.Scale = 0.4;
    EXPECT_EQ(PixelBytes(Filtered(picture, job)), PixelBytes(picture));
}

// N = S1 div 7 + 1 tiles a side and the gap round((W + H) × S2 / 400 / N), from python3.
TEST(FilterOperations, TilesCountAndGapFollowTheSliders) {
    TBitmap picture;
    Busy(picture, 30, 20);
    // The first three pairs have N = 2 and gaps of 0.5, 1.5 and 2.5, which round to 0, 2 and 2, so
    // rounding halves up would fail. The values 6, 13, 20 and 27 are the last ones before S1 div 7
    // goes up, giving N = 1, 2, 3 and 4.
    const std::vector<std::pair<int32_t, int32_t>> sliders = {{13, 8}, {13, 24}, {13, 40}, {6, 40}, {0, 3}, {20, 10}, {27, 90}};
    std::ostringstream script;
    script << "for s1, s2 in " << "[";
    for (const auto& [s1, s2] : sliders) script << "(" << s1 << "," << s2 << "),";
    script << "]:\n  n = s1 // 7 + 1\n  print(n, round((30 + 20) * s2 / 400 / n))\n";
    const std::vector<int32_t> expected = Python(script.str());
    // Two numbers are printed for each pair, N and then the gap. The loop reads them at 2 * i and
    // 2 * i + 1, so a short output has to stop the test here.
    ASSERT_EQ(expected.size(), 2 * sliders.size());
    for (size_t i = 0; i < sliders.size(); ++i) {
        TFilterJob job = Job(14, picture);
        job.Settings.S1 = sliders[i].first;
        job.Settings.S2 = sliders[i].second;
        TBitmap want;
        want.Assign(picture);
        Pix().Tiles(want, expected[2 * i], expected[2 * i + 1], false);
        EXPECT_EQ(PixelBytes(Filtered(picture, job)), PixelBytes(want)) << sliders[i].first << "/" << sliders[i].second;
    }
}

// The colour from the centre outward (python3 transcription of the vignette), only inside a
// work area smaller than the picture; then the contrast about the mean luminance.
TEST(FilterOperations, DissolvenceLaysTheColourByDistanceInsideTheRectangleOnly) {
    TBitmap picture;
    Busy(picture, 20, 14);
    // The colour's strength is measured from the centre of the whole picture, (10, 7), with half
    // its width and height as units, and the rectangle only limits what is painted. The centre
    // itself gets S1 = 10 percent. At (3, 2) the sum is 49/100 + 25/49, about 1.0002, and × 80 +
    // 10 rounds to 90 percent.
    const TRect rect{3, 2, 17, 12};
    TFilterJob job = Job(10, picture);
    job.Area.Rect = rect;
    job.Settings.S1 = 10;
    job.Settings.S2 = 80;
    job.Settings.S3 = 0;
    job.Settings.Color = RGB(250, 20, 120);
    const TPicture got = Filtered(picture, job);

    std::ostringstream script;
    // The colour is written as (120, 20, 250) because the pixels are listed in blue, green, red
    // order, the reverse of RGB(250, 20, 120).
    script << "W, H, S1, S2 = 20, 14, 10, 80\ncx, cy = W // 2, H // 2\ncol = (120, 20, 250)\npix = [";
    // The braces turn each channel into an int, since a stream writes a byte-sized value as a
    // character and not as a number.
    for (int32_t y = 0; y < 14; ++y)
        for (int32_t x = 0; x < 20; ++x)
            script << "(" << int{At(picture, x, y, 0)} << "," << int{At(picture, x, y, 1)} << "," << int{At(picture, x, y, 2)} << "),";
    script << "]\nfor y in range(H):\n  for x in range(W):\n    p = pix[y * W + x]\n"
              "    if not (3 <= x < 17 and 2 <= y < 12):\n      print(*p); continue\n"
              "    q = round(((x - cx) ** 2 / cx ** 2 + (y - cy) ** 2 / cy ** 2) * S2 + S1)\n"
              "    if q >= 100: print(*col)\n"
              "    elif q <= 0: print(*p)\n"
              "    else: print(*[round(q / 100 * (c - v) + v) for v, c in zip(p, col)])\n";
    const std::vector<int32_t> expected = Python(script.str());
    ASSERT_EQ(expected.size(), 20u * 14 * 3);
    // The index simply counts up, so these loops have to visit rows, columns and channels in the
    // order in which the script prints them.
    size_t i = 0;
    for (int32_t y = 0; y < 14; ++y)
        for (int32_t x = 0; x < 20; ++x)
            for (int32_t c = 0; c < 3; ++c) ASSERT_EQ(At(got, x, y, c), expected[i++]) << x << "," << y << " " << c;

    // The contrast S3 about the mean luminance of the rectangle, after the colour.
    job.Settings.S3 = 40;
    TBitmap want;
    // The reference starts from the result without contrast, so the mean is taken over the
    // coloured rectangle. Taking it from the untouched picture would put the contrast about
    // another value.
    want.Assign(*got);
    Pix().AdjustContrastAroundMean(TAdjustSpace::RGB, Pix().MeanLuminance(want, 3, 2, 17, 12), want, 3, 2, 17, 12, 40, THueRange{});
    EXPECT_EQ(PixelBytes(Filtered(picture, job)), PixelBytes(want));

    // A blend mode chosen on another page (from the first one past Normal) colours a copy of
    // the picture instead.
    job.Settings.S3 = 0;
    for (const int32_t mode : {1, 3}) {
        job.Settings.ColorBlendMode = mode;
        TBitmap layer;
        layer.Assign(picture);
        Pix().ApplyColorFilter(layer, 3, 2, 17, 12, job.Settings.Color, 100, mode, false, 0);
        want.Assign(picture);
        // The vignette is mixed into layer, the copy coloured at full strength, and only its
        // rectangle is then copied over the picture. The untouched picture is the other input and
        // has to stay as it is for the next mode.
        Pix().BlendVignette(picture, layer, 0, 0, 3, 2, 17, 12, 10, 80, TBlendMode::Normal);
        Pix().CopyRectClipped(layer, want, rect, {3, 2});
        EXPECT_EQ(PixelBytes(Filtered(picture, job)), PixelBytes(want)) << mode;
    }
}

// A stored photographic filter lays its own colour and reports it with its texts; "Custom"
// lays the colour box's colour and reports nothing; an index past the list changes nothing.
TEST(FilterOperations, PhotographicFilterReportsTheStoredFilterAndChecksItsIndex) {
    TBitmap picture;
    Busy(picture, 16, 12);
    const TRect rect{2, 2, 14, 10};
    const TColor C = RGB(30, 160, 220);
    // The outcome is handed to the job by address and filled while the filter runs, so the caller
    // owns it. Each call below gets a new one, so that no text from an earlier run can be mistaken
    // for a result.
    const auto run = [&](int32_t item, bool blackWhite, TFilterOutcome& outcome) {
        TFilterJob job = Job(45, picture);
        job.Area.Rect = rect;
        job.Settings.S1 = 70;
        job.Settings.Color = C;
        job.Settings.FilterSim = item;
        job.Settings.BlackWhite = blackWhite;
        job.Outcome = &outcome;
        return Filtered(picture, job);
    };
    std::string note, name, colorName;
    TColor used = 0;
    TBitmap want;
    // Both values mean the colour box: -1 is a list with nothing chosen, and 0 is its first item,
    // "Custom".
    for (int32_t custom : {-1, 0}) {
        TFilterOutcome outcome;
        const TPicture got = run(custom, false, outcome);
        want.Assign(picture);
        Pix().ApplyPhotoFilter(note, name, colorName, used, want, 2, 2, 14, 10, 70, true, C, 0);
        EXPECT_EQ(PixelBytes(got), PixelBytes(want)) << custom;
        EXPECT_FALSE(outcome.PhotoFilterChosen);
        // The joined text is empty only if the name, the colour name and the note are all empty.
        EXPECT_EQ(outcome.PhotoFilterName + outcome.PhotoFilterColorName + outcome.PhotoFilterNote, "");
    }
    TFilterOutcome stored;
    // "Custom" takes item 0 of the list, so item n stands for the stored filter n - 1: item 1 is
    // compared with index 0 of the tables, and item 12 further down with index 11.
    const TPicture got = run(1, false, stored);
    want.Assign(picture);
    Pix().ApplyPhotoFilter(note, name, colorName, used, want, 2, 2, 14, 10, 70, false, 0, 0);
    EXPECT_EQ(PixelBytes(got), PixelBytes(want));
    EXPECT_TRUE(stored.PhotoFilterChosen);
    EXPECT_EQ(stored.PhotoFilterColor, RGB(PhotoFilterColors[0].r, PhotoFilterColors[0].g, PhotoFilterColors[0].b));
    EXPECT_EQ(stored.PhotoFilterName, "#1A UV");
    EXPECT_EQ(stored.PhotoFilterColorName, "UV Skylight Filter");
    EXPECT_EQ(stored.PhotoFilterNote, PhotoFilterNotes[0]);

    TFilterOutcome past;
    // The list runs from 0 to kPhotoFilterCount, because "Custom" adds one entry. The first index
    // past it is therefore kPhotoFilterCount + 1.
    EXPECT_EQ(PixelBytes(run(kPhotoFilterCount + 1, false, past)), PixelBytes(picture));
    EXPECT_FALSE(past.PhotoFilterChosen);

    // "Black&White" greys the rectangle afterwards, and only the rectangle.
    TFilterOutcome grey;
    const TPicture bw = run(12, true, grey);
    want.Assign(picture);
    Pix().ApplyPhotoFilter(note, name, colorName, used, want, 2, 2, 14, 10, 70, false, 0, 11);
    // The grey step reads the already coloured pixels. Greying first and laying the colour
    // afterwards would leave a tinted rectangle.
    Pix().GrayscaleWeighted(want, 2, 2, 14, 10, 0.3, 0.6);
    EXPECT_EQ(PixelBytes(bw), PixelBytes(want));
    EXPECT_EQ(At(bw, 5, 5, 0), At(bw, 5, 5, 2));
    EXPECT_EQ(At(bw, 0, 0, 0), At(picture, 0, 0, 0));
}

// The positions are as important as the texts, since the chosen position is what the filter
// receives as FilterSim: one caption missing in the middle would shift every later filter by one.
// The entries at 32 and at the end guard against that.
TEST(FilterOperations, PhotographicFilterListShowsNumbersWithoutTheMakersName) {
    const auto items = FilterSimItems();
    ASSERT_EQ(items.size(), static_cast<size_t>(kPhotoFilterCount) + 1);
    EXPECT_EQ(items[0], "Custom");
    EXPECT_EQ(items[1], "#1A UV");
    EXPECT_EQ(items[2], "#2A");
    EXPECT_EQ(items[32], "#102");
    EXPECT_EQ(items.back(), "#106");
    for (const std::string& item : items) {
        EXPECT_EQ(item.find("Kodak"), std::string::npos) << item;
        EXPECT_EQ(item.find("Wr"), std::string::npos) << item;
    }
    EXPECT_STREQ(kPopArtFxCaption, "Pop Art FX");
}

class TextureFilters : public ::testing::Test {
protected:
    void SetUp() override {
        Busy(picture, 18, 13);
        // A texture of 5 x 7 whose pixels all differ, made by ImageMagick.
        RunTool("convert", "imagemagick",
                "convert -size 5x7 xc: -fx 'i/5+j/35' -type TrueColor BMP3:" + folder / "texture.bmp");
        texture.LoadFromFile(folder / "texture.bmp");
        // The reference calls and the pixel checks work on this bitmap directly, so it is brought
        // to the same 24 bits as the other pictures of these tests.
        texture.SetPixelFormat(pf24bit);
        // The references use the texture at its own size, so the program's texture scale has to be
        // 100 percent here.
        TextureScale = 100;
    }
    // Each call builds a new job, so settings made for one filter do not carry over to the next.
    // The job names the file, and the filter loads the texture from there and not from the bitmap
    // of the fixture.
    TFilterJob TextureJob(int32_t id) {
        TFilterJob job = Job(id, picture);
        job.Area.Rect = {1, 2, 16, 12};
        job.Settings.TextureFile = folder / "texture.bmp";
        return job;
    }
    // Members are destroyed in reverse order, so the folder, declared first, outlives the others
    // and the texture file exists for the whole test.
    TTestFolder folder;
    TScriptedDialogs dialogs;
    TBitmap picture, texture;
};

TEST_F(TextureFilters, MissingTextureIsReportedAtEveryRunAndLeavesThePicture) {
    for (int32_t id : {24, 25}) {
        TFilterJob job = TextureJob(id);
        job.Settings.TextureFile = folder / "none.bmp";
        job.Settings.S1 = 80;
        TFilterOutcome outcome;
        job.Outcome = &outcome;
        for (int32_t run = 0; run < 2; ++run) {
            // One answer is queued before each run, because the message is expected each time and
            // not only the first time. Two filters with two runs each make the four dialogs
            // counted below.
            dialogs->Answer(mrOk);
            EXPECT_EQ(PixelBytes(Filtered(picture, job)), PixelBytes(picture));
        }
        EXPECT_TRUE(outcome.TextureMissing);
    }
    // This stops the test when there are fewer than four messages, since the next lines read the
    // one at index 3.
    ASSERT_EQ(dialogs->Shown().size(), 4u);
    EXPECT_EQ(dialogs->MessageTexts()[3], "Select a texture first from textures dialog");
    EXPECT_EQ(dialogs->Shown()[3].Type, mtInformation);
}

TEST_F(TextureFilters, ApplyAndPaperCanvasUseTheCurrentTexture) {
    TFilterJob job = TextureJob(24);
    job.Settings.S1 = 60;
    job.Settings.TextureBlendMode = 3;
    TBitmap want, copy;
    want.Assign(picture);
    Pix().BlendTiledTexture(3, want, texture, 60, 1, 2, 16, 12);
    EXPECT_EQ(PixelBytes(Filtered(picture, job)), PixelBytes(want));

    job = TextureJob(25);
    job.Settings.S1 = 70;
    job.Settings.S2 = -2;
    job.Settings.S3 = 3;
    want.Assign(picture);
    // PaperCanvas works on a copy, so the texture of the fixture keeps its pixels whatever the
    // call does to its argument.
    copy.Assign(texture);
    Pix().PaperCanvas(want, copy, 70, 1, 2, 16, 12, -2, 3);
    EXPECT_EQ(PixelBytes(Filtered(picture, job)), PixelBytes(want));
    // A texture that can be loaded must not bring up the message.
    EXPECT_TRUE(dialogs->Shown().empty());
}

// The texture filters take the texture inverted and tinted as the Texture window says; the
// frames always take it as it is.
TEST_F(TextureFilters, TexturesTakeTheInvertedAndColouredOptionsFramesDoNot) {
    const uint32_t color = TextureColor;
    // The value is laid out as blue, green, red from the high byte down, so this is red 255, green
    // 128 and blue 0.
    TextureColor = 0x000080FF;  // orange
    TBitmap tinted;
    // The two flags are inverted and then coloured, matching the two settings below. The second
    // half of the test passes false and true for a job that only sets TextureColored.
    PrepareTextureBitmap(tinted, folder / "texture.bmp", true, true);
    TFilterJob job = TextureJob(24);
    job.Settings.S1 = 100;
    job.Settings.TextureInverted = job.Settings.TextureColored = true;
    TBitmap want;
    want.Assign(picture);
    Pix().BlendTiledTexture(0, want, tinted, 100, 1, 2, 16, 12);
    const TPicture coloured = Filtered(picture, job);
    EXPECT_EQ(PixelBytes(coloured), PixelBytes(want));
    job.Settings.TextureColored = false;
    // Clearing one option has to change the picture. Otherwise the match above could hold even if
    // the filter ignored the colour.
    EXPECT_NE(PixelBytes(Filtered(picture, job)), PixelBytes(coloured));

    job = TextureJob(25);
    job.Settings.S1 = 70;
    job.Settings.TextureColored = true;
    PrepareTextureBitmap(tinted, folder / "texture.bmp", false, true);
    want.Assign(picture);
    Pix().PaperCanvas(want, tinted, 70, 1, 2, 16, 12, 0, 0);
    EXPECT_EQ(PixelBytes(Filtered(picture, job)), PixelBytes(want));

    job = TextureJob(9);
    job.Area = {{0, 0, 18, 13}, 1};
    job.Settings.S1 = 100;
    job.Settings.S2 = 3;
    job.Settings.S3 = 2;
    job.Settings.TextureInverted = job.Settings.TextureColored = true;
    const TPicture framed = Filtered(picture, job);
    // Both points lie in the frame, whose bands are 3 wide at the sides and 2 high, and S1 = 100
    // shows the texture alone. They must equal the plain texture although both options are set.
    // Counted from the picture's origin, (16, 12) falls on texture pixel (1, 5).
    EXPECT_EQ(At(framed, 0, 0, 1), At(texture, 0, 0, 1));
    EXPECT_EQ(At(framed, 16, 12, 2), At(texture, 16 % 5, 12 % 7, 2));
    // The tint is program state shared with the other tests. Only EXPECT checks come before this
    // line, so a mismatch does not skip it.
    TextureColor = color;
}

// Bands of round(S2 × s) at the sides and round(S3 × s) at the top and bottom; S1 = 0 paints
// the colour alone, 100 the texture alone, tiled from the picture's origin.
TEST_F(TextureFilters, FrameBandsFollowTheScaledSlidersAndTheTextureShare) {
    const TColor C = RGB(10, 200, 60);
    TFilterJob job = TextureJob(9);
    job.Area = {{0, 0, 18, 13}, 0.5};
    job.Settings.Color = C;
    job.Settings.S1 = 0;
    job.Settings.S2 = 5;  // 2.5: 2
    job.Settings.S3 = 7;  // 3.5: 4
    // Python rounds halves to even as well, so the bands come out as 2 at the sides and 4 at the
    // top and bottom.
    const std::vector<int32_t> bands = Python("print(round(5 * 0.5), round(7 * 0.5))\n");
    ASSERT_EQ(bands.size(), 2u);
    const TPicture colour = Filtered(picture, job);
    job.Area.Scale = 1;
    job.Settings.S1 = 100;
    job.Settings.S2 = 3;
    job.Settings.S3 = 2;
    const TPicture textured = Filtered(picture, job);
    for (int32_t y = 0; y < 13; ++y)
        for (int32_t x = 0; x < 18; ++x) {
            // On the 18 × 13 picture the frame covers x below 2 or from 16, and y below 4 or from
            // 9. What is left in the middle has to be the picture unchanged.
            const bool band = x < bands[0] || x >= 18 - bands[0] || y < bands[1] || y >= 13 - bands[1];
            const uint8_t want[3] = {GetBValue(C), GetGValue(C), GetRValue(C)};
            for (int32_t c = 0; c < 3; ++c)
                ASSERT_EQ(At(colour, x, y, c), band ? want[c] : At(picture, x, y, c)) << x << "," << y;
            // At scale 1 the sliders are the widths themselves, 3 at the sides and 2 at the top
            // and bottom, so the inner area is x 3 to 14 and y 2 to 10.
            const bool band2 = x < 3 || x >= 15 || y < 2 || y >= 11;
            for (int32_t c = 0; c < 3; ++c)
                ASSERT_EQ(At(textured, x, y, c), band2 ? At(texture, x % 5, y % 7, c) : At(picture, x, y, c)) << x << "," << y;
        }

    // Frame 3D adds the relief lit from the chosen side.
    job.Id = 44;
    job.Settings.S1 = 40;
    job.Settings.FrameLight = 1;
    // A list with nothing chosen counts as its first entry, which is why the reference below
    // blends with Normal.
    job.Settings.ColorBlendMode = -1;
    TBitmap pattern, want;
    pattern.SetPixelFormat(pf24bit);
    pattern.SetSize(18, 13);
    TBitmap tile;
    tile.Assign(texture);
    // The reference needs a pattern as large as the picture, tiled from (0, 0), because DrawFrame
    // is given a single bitmap for all four bands.
    Pix().TilePattern(pattern, 0, 0, 18, 13, tile);
    want.Assign(picture);
    // The factor is the share of the colour, not of the texture: S1 = 40 percent texture leaves
    // 0.6 for the colour. The last argument is the light side, passed on as it was chosen.
    Pix().DrawFrame(want, C, 3, 2, pattern, 0.6, TBlendMode::Normal, true, 1);
    EXPECT_EQ(PixelBytes(Filtered(picture, job)), PixelBytes(want));
    EXPECT_TRUE(dialogs->Shown().empty());
}

}  // namespace

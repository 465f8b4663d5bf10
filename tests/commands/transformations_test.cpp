// The Transformations dialog's work without a window: the tree and pages, each
// transformation against ImageMagick where it has a twin, a layer's transparency, the drop
// shadow's geometry and the angle that levels a drawn line (against python3).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "commands/transformations.h"
#include "filter_test_util.h"

namespace {

// Runs transformations on in-memory bitmaps and checks the result against three kinds of
// reference: ImageMagick's pixels, numbers worked out by hand and a Python transcription of the
// angle rule. Transformed copies the source and renders on the copy, so one picture can serve
// several cases, while Sliders packs the slider values in page order. Where a mask is passed,
// RenderTransformation changes colour and mask in place and both must come out the same size. Mask
// values are transparencies: 0 is opaque, 255 fully transparent. The tests share no state and can
// run in any order.
TPicture Transformed(const TBitmap& source, int32_t id, TTransformSettings settings, TBitmap* mask = nullptr) {
    auto out = std::make_unique<TBitmap>();
    out->Assign(source);
    RenderTransformation(id, settings, 1, *out, mask);
    return out;
}

// Settings other than the sliders keep their defaults, so a test that needs a back colour sets it
// on the returned value.
TTransformSettings Sliders(int32_t s1, int32_t s2 = 0, int32_t s3 = 0, int32_t s4 = 0) {
    TTransformSettings s;
    s.S = {s1, s2, s3, s4};
    return s;
}

}  // namespace

TEST(TransformTree, NodesIdsNamesAndPages) {
    const auto tree = TransformTree();
    // An ASSERT, because the next lines index the tree and would read past the end of a shorter
    // one.
    ASSERT_EQ(tree.size(), 10u);
    EXPECT_STREQ(tree[0].Text, "Rotate");
    EXPECT_EQ(tree[0].Id, 6);
    EXPECT_STREQ(tree[6].Text, "Whirlpool");
    // The position in the tree and the id are separate numbers: entry 6 carries id 3. Pages, names
    // and rendering go by the id.
    EXPECT_EQ(tree[6].Id, 3);
    EXPECT_STREQ(TransformName(3), "Wirlpool");
    EXPECT_STREQ(TransformName(9), "Drop Shadow");
    // An id without a name gives an empty string, not a null pointer; EXPECT_STREQ treats the two
    // as different.
    EXPECT_STREQ(TransformName(10), "");
    const TTransformPage rotate = TransformPage(6, false);
    EXPECT_STREQ(rotate.Sliders[0].Caption, "- Angle (degree) +");
    // The slider counts tenths of a degree, so the range is -180.0 to 180.0.
    EXPECT_EQ(rotate.Sliders[0].Min, -1800);
    EXPECT_EQ(rotate.Sliders[0].Max, 1800);
    EXPECT_FALSE(rotate.Sliders[1].Visible);
    EXPECT_TRUE(rotate.Straighten);
    EXPECT_TRUE(TransformPage(9, false).BackColor);
    EXPECT_FALSE(TransformPage(9, true).BackColor) << "a layer's shadow needs no canvas colour";
    EXPECT_TRUE(TransformPage(5, true).Linked);
    // Add Borders: the four border sliders, left first, each 0..100.
    const char* const borders[] = {"- Left border +", "- Top border +", "- Right border +", "- Bottom border +"};
    const auto bordersPage = TransformPage(5, false);
    for (int32_t i = 0; i < 4; ++i) {
        const auto& slider = bordersPage.Sliders[i];
        EXPECT_TRUE(slider.Visible) << i;
        EXPECT_STREQ(slider.Caption, borders[i]);
        EXPECT_EQ(slider.Min, 0) << i;
        EXPECT_EQ(slider.Max, 100) << i;
    }
    EXPECT_EQ(TransformPage(4, false).Sliders[0].Max, 45);
    EXPECT_STREQ(TransformPage(2, false).Sliders[2].Caption, "- Phase (degrees) +");
    // The two flips have nothing to set, so even their first slider stays hidden.
    for (int32_t id : {0, 1}) EXPECT_FALSE(TransformPage(id, false).Sliders[0].Visible);
}

TEST(RenderTransformation, FlipsAndQuarterTurnsMatchImageMagickExactly) {
    TBitmap picture;
    // The sides differ, so a quarter turn must give 22 x 37 and forgetting to swap them cannot
    // pass.
    Busy(picture, 37, 22);
    struct TCase {
        int32_t id, s1;
        const char* options;
    };
    // Positive tenths of a degree turn clockwise.
    const TCase cases[] = {{0, 0, "-flop"}, {1, 0, "-flip"}, {6, 900, "-rotate 90"}, {6, -900, "-rotate -90"},
                           {6, 1800, "-rotate 180"}, {6, -1800, "-rotate 180"}};
    for (const TCase& k : cases) {
        TPicture ours = Transformed(picture, k.id, Sliders(k.s1));
        TPicture theirs = Convert(picture, k.options);
        // A fatal failure in a helper leaves just that helper, so the test has to stop here itself
        // before it uses a picture that may not have been made.
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_EQ(ours->Width(), theirs->Width()) << k.options;
        ASSERT_EQ(ours->Height(), theirs->Height()) << k.options;
        // Byte equality without a tolerance is possible because flips and quarter turns move whole
        // pixels and never mix them.
        EXPECT_EQ(PixelBytes(ours), PixelBytes(theirs)) << k.options;
    }
    EXPECT_EQ(PixelBytes(Transformed(picture, 6, Sliders(0))), PixelBytes(picture)) << "0.0 degrees changes nothing";
    // Any other angle takes the interpolating turn on an enlarged canvas.
    TPicture turned = Transformed(picture, 6, Sliders(450));
    // At 45 degrees the corners need about (37 + 22) * 0.707 = 41.7 pixels each way, more than
    // either side of the source. The growth alone is checked, as the exact size depends on
    // rounding.
    EXPECT_GT(turned->Width(), picture.Width());
    EXPECT_GT(turned->Height(), picture.Height());
}

TEST(RenderTransformation, AddBordersMatchesImageMagickSpliceAndALayerGetsOpaqueBorders) {
    TBitmap picture;
    Busy(picture, 20, 13);
    // The order is left 3, top 5, right 7, bottom 2. The first splice inserts at the top left, the
    // second at the bottom right, so the size becomes 3 + 20 + 7 = 30 by 5 + 13 + 2 = 20.
    TPicture ours = Transformed(picture, 5, Sliders(3, 5, 7, 2));
    TPicture theirs = Convert(picture, "-background white -splice 3x5 -gravity southeast -splice 7x2");
    if (HasFatalFailure()) return;
    ASSERT_EQ(ours->Width(), 30);
    ASSERT_EQ(ours->Height(), 20);
    EXPECT_EQ(PixelBytes(ours), PixelBytes(theirs));
    // The layer's transparency: new borders black (opaque), the old values kept inside.
    TBitmap mask;
    FillBitmap(mask, pf24bit, 20, 13, [](int32_t x, int32_t, int32_t) { return x < 10 ? 255 : 40; });
    TBitmap colour;
    colour.Assign(picture);
    RenderTransformation(5, Sliders(3, 5, 7, 2), 1, colour, &mask);
    ASSERT_EQ(mask.Width(), 30);
    ASSERT_EQ(mask.Height(), 20);
    EXPECT_EQ(At(mask, 0, 0, 0), 0);
    EXPECT_EQ(At(mask, 29, 19, 1), 0);
    // The old mask moves by the left and top borders: its pixel (0, 0) is now at (3, 5), and
    // column 15, from the half filled with 40, is at column 18.
    EXPECT_EQ(At(mask, 3, 5, 0), 255);
    EXPECT_EQ(At(mask, 3 + 15, 5, 2), 40);
    // In the fit view the borders scale with the picture.
    TBitmap half;
    half.Assign(picture);
    // The third argument scales the borders, not the picture: 4 * 0.5 = 2 pixels on each side,
    // hence 20 + 4 by 13 + 4.
    RenderTransformation(5, Sliders(4, 4, 4, 4), 0.5, half, nullptr);
    EXPECT_EQ(half.Width(), 24);
    EXPECT_EQ(half.Height(), 17);
}

// Offsets and blur are shares of the shorter side m: s1 and s2 in percent, s3 in tenths of a
// percent. The pad is twice the blur and lies on the side towards which the shadow falls, or at
// the right and bottom for an offset of zero.
TEST(DropShadowGeometry, CanvasShadowAndPictureForOffsetsOfBothSigns) {
    struct TCase {
        int32_t W, H, s1, s2, s3;
        // Filled in the order width, height, shadow rectangle, picture position, blur.
        TDropShadowGeometry expected;
    };
    // m = 100: dx = 10, dy = -20, blur 5, pad 10.
    const TCase cases[] = {
        {200, 100, 10, -20, 50, {220, 130, {10, 10, 210, 110}, {0, 30}, 5}},
        {200, 100, -30, 30, 0, {230, 130, {0, 30, 200, 130}, {30, 0}, 0}},
        {100, 200, 0, 0, 100, {120, 220, {0, 0, 100, 200}, {0, 0}, 10}},
        // Halves round to even: 2.5 → 2.
        {25, 40, 10, 10, 100, {25 + 2 + 4, 40 + 2 + 4, {2, 2, 27, 42}, {0, 0}, 2}},
    };
    // First row traced vertically: the shadow falls upwards by 20, so its top is at the pad of 10
    // and the picture starts at 10 + 20 = 30; the height is 30 + 100 = 130. Horizontally the
    // picture starts at 0, the shadow at 10, and the width is 10 + 200 + 10 = 220.
    for (const TCase& k : cases) {
        const TDropShadowGeometry g = DropShadowGeometry(k.W, k.H, k.s1, k.s2, k.s3);
        EXPECT_EQ(g.Width, k.expected.Width) << k.W << "x" << k.H << " " << k.s1 << "," << k.s2;
        EXPECT_EQ(g.Height, k.expected.Height);
        EXPECT_EQ(g.Shadow.Left, k.expected.Shadow.Left);
        EXPECT_EQ(g.Shadow.Top, k.expected.Shadow.Top);
        EXPECT_EQ(g.Shadow.Right, k.expected.Shadow.Right);
        EXPECT_EQ(g.Shadow.Bottom, k.expected.Shadow.Bottom);
        // The shadow's corner must equal the picture's position plus the offset, e.g. 30 - 20 = 10
        // in the first row.
        EXPECT_EQ(g.Picture.X, k.expected.Picture.X);
        EXPECT_EQ(g.Picture.Y, k.expected.Picture.Y);
        EXPECT_EQ(g.Blur, k.expected.Blur);
    }
}

TEST(RenderTransformation, DropShadowOnTheBackgroundAndOnALayer) {
    TBitmap picture;
    FillBitmap(picture, pf24bit, 60, 40, [](int32_t, int32_t, int32_t) { return 200; });
    // Offsets of -10 percent, no blur, and a shadow at half strength.
    TTransformSettings s = Sliders(-10, -10, 0, 50);
    s.BackColor = RGB(200, 100, 0);
    TPicture shadowed = Transformed(picture, 9, s);
    // m = 40: dx = dy = -4, no blur: the shadow sits in the margin at (0, 0), the picture at (4, 4).
    TTestFolder folder;
    WritePnmFile(PpmFromBitmap(*shadowed), folder / "shadow.ppm");
    FILE* identify = ::popen(("identify -format %wx%h " + folder / "shadow.ppm" + " 2>/dev/null").c_str(), "r");
    char size[64] = {};
    // If identify is not installed the pipe delivers no text and this cross-check is skipped; the
    // size is asserted below in either case.
    if (identify && std::fgets(size, sizeof size, identify)) {
        EXPECT_STREQ(size, "64x44");
    }
    if (identify) ::pclose(identify);
    ASSERT_EQ(shadowed->Width(), 64);
    ASSERT_EQ(shadowed->Height(), 44);
    // Channels are stored blue, green, red, so index 2 is red. Pixel (1, 1) lies in the shadow's
    // uncovered margin: 200, 100, 0 at half strength become 100, 50, 0.
    EXPECT_EQ(At(*shadowed, 1, 1, 2), 100) << "back colour's red at half";
    EXPECT_EQ(At(*shadowed, 1, 1, 1), 50);
    EXPECT_EQ(At(*shadowed, 1, 1, 0), 0);
    // The shadow ends before column 60 and the picture starts at row 4, so neither covers (63, 1).
    EXPECT_EQ(At(*shadowed, 63, 1, 2), 200) << "the canvas keeps the back colour";
    EXPECT_EQ(At(*shadowed, 63, 1, 1), 100);
    EXPECT_EQ(At(*shadowed, 4, 4, 0), 200) << "the picture";
    // A layer: transparent everywhere the picture is not, the shadow of its mask showing
    // through at half strength where the layer itself is transparent.
    TBitmap colour, mask;
    colour.Assign(picture);
    FillBitmap(mask, pf24bit, 60, 40, [](int32_t x, int32_t, int32_t) { return x < 30 ? 0 : 255; });
    // With positive offsets the layer stays at (0, 0) and the shadow moves to (4, 4).
    RenderTransformation(9, Sliders(10, 10, 0, 50), 1, colour, &mask);
    ASSERT_EQ(colour.Width(), 64);
    ASSERT_EQ(mask.Width(), 64);
    ASSERT_EQ(mask.Height(), 44);
    EXPECT_EQ(At(mask, 10, 10, 0), 0) << "the opaque half of the layer";
    // The shadow's rectangle reaches this far, but the pixel comes from mask column 62 - 4 = 58,
    // which is transparent and casts nothing.
    EXPECT_EQ(At(mask, 62, 42, 0), 255) << "beyond both shadow and layer";
    EXPECT_EQ(At(mask, 63, 2, 0), 255) << "the shadow's canvas outside the shadow";
    // Column 32 is transparent in the layer, while its shadow comes from column 28, which is
    // opaque. Half of 255 is 127.5, so the tolerance accepts 127 and 128.
    EXPECT_NEAR(At(mask, 32, 20, 0), 127.5, 0.5)
        << "the shadow of the opaque half, at half transparency, under the layer's transparent half";
    EXPECT_EQ(At(colour, 10, 10, 0), 200);
    EXPECT_EQ(At(colour, 62, 42, 0), 0) << "a black canvas under the shadow";
}

TEST(RenderTransformation, AnUnknownIdChangesNothingAndWaveAddsItsBorders) {
    TBitmap picture;
    Busy(picture, 30, 20);
    EXPECT_EQ(PixelBytes(Transformed(picture, 42, Sliders(10))), PixelBytes(picture));
    TPicture waved = Transformed(picture, 2, Sliders(2, 50, 0));
    EXPECT_EQ(waved->Width(), 30);
    // The wave enlarges the height by 12 rows and leaves the width alone.
    EXPECT_EQ(waved->Height(), 20 + 2 * 6);
}

TEST(StraightenAngle, FourQuadrantsBothModesAgainstPython) {
    struct TCase {
        // Mode 0 levels the line, mode 1 stands it upright. Y grows downwards, so a negative ey
        // rises. The position is in tenths but rounded to whole degrees: atan(10 / 30) = 18.43
        // degrees gives 180, and in mode 1 18.43 - 90 = -71.57 gives -720.
        int32_t sx, sy, ex, ey, mode, position;
    };
    // A line rising 45 degrees from left to right: 45.0 to level it, -45.0 to stand it up.
    const TCase cases[] = {
        {0, 0, 10, -10, 0, 450},  {0, 0, 10, -10, 1, -450}, {0, 0, 10, 10, 0, -450},  {0, 0, 10, 10, 1, 450},
        {10, 0, 0, -10, 0, -450}, {10, 0, 0, -10, 1, 450},  {10, 0, 0, 10, 0, 450},   {10, 0, 0, 10, 1, -450},
        {5, 0, 5, 10, 0, -900},   {5, 0, 5, 10, 1, 0},      {0, 0, 30, -10, 0, 180},  {0, 0, 30, -10, 1, -720},
    };
    // StraightenAngle takes the end point first, whereas the table lists the start first.
    for (const TCase& k : cases)
        EXPECT_EQ(StraightenPosition(StraightenAngle(k.ex, k.ey, k.sx, k.sy, k.mode)), k.position)
            << k.sx << "," << k.sy << " → " << k.ex << "," << k.ey << " mode " << k.mode;
    // A grid of lines against a transcription of the rule.
    std::ostringstream points;
    std::vector<double> ours;
    // The grid of 162 cases includes vertical and horizontal lines and, for example at (-7, 0), a
    // line whose ends coincide; the rule treats that one as vertical.
    for (int32_t sx : {-7, 0, 13})
        for (int32_t sy : {-5, 0, 9})
            for (int32_t ex : {-7, 2, 13})
                for (int32_t ey : {-11, 0, 9})
                    for (int32_t mode : {0, 1}) {
                        // The fields must follow the order in which the script unpacks them, and
                        // each line must pair with the angle stored next, since the results are
                        // matched by position.
                        points << ex << " " << ey << " " << sx << " " << sy << " " << mode << "\n";
                        ours.push_back(StraightenAngle(ex, ey, sx, sy, mode));
                    }
    TTestFolder folder;
    {
        // Both streams are temporaries that close at the end of their statement, so the files are
        // complete before python3 reads them.
        std::ofstream(folder / "points.txt") << points.str();
        std::ofstream(folder / "rule.py") << R"(import math, sys
for line in open(sys.argv[1]):
    ex, ey, sx, sy, mode = map(int, line.split())
    a = math.pi / 2 if sx == ex else math.atan(abs(ey - sy) / abs(ex - sx))
    if mode == 0:
        r = (-a if ey < sy else a) if sx > ex else (a if ey < sy else -a)
    else:
        r = ((math.pi / 2 - a) if ey < sy else (math.pi / 2 + a)) if sx > ex else ((math.pi / 2 + a) if ey < sy else (math.pi / 2 - a))
    if r > math.pi / 2: r -= math.pi
    if r < -math.pi / 2: r += math.pi
    print(repr(r))
)";
    }
    RunTool("python3", "python3", "python3 " + folder / "rule.py" + " " + folder / "points.txt" + " > " + folder / "out.txt");
    std::ifstream in(folder / "out.txt");
    for (double v : ours) {
        double expected = 0;
        // Stops at the first missing number, as when the script ended early, instead of comparing
        // against 0.
        ASSERT_TRUE(in >> expected);
        // The script prints with repr, which gives enough digits to restore the same double, so
        // the text file costs no precision.
        EXPECT_DOUBLE_EQ(v, expected);
    }
}

// Geometry of the picture: content bounds, canvas anchors, borders, frames and tiling,
// checked against exact values, netpbm and ImageMagick.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "effects_oracle.h"
#include "effects_test_util.h"
#include "effects/mypix.h"
#include "platform/vcl_canvas.h"

namespace {

// Builds pictures with known pixels, runs Tmypix geometry methods on them in place, and compares
// the result with values worked out in the test or with the output of an external tool. For a tool
// check, the input goes to a PNM file in the test folder, the tool runs on it, and its answer is
// read back. The methods overwrite their bitmap, so tests that need the old pixels save a copy or
// a file before the call. Channel indexes follow memory order, blue 0, green 1, red 2, while a
// TColor literal such as 0x332211 has blue 0x33 in front and red 0x11 last.
void Solid(TBitmap& bitmap, int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r) {
    FillBitmap(bitmap, pf24bit, w, h, [&](int32_t, int32_t, int32_t c) { return c == 0 ? b : c == 1 ? g : r; });
}

void SetPixel(TBitmap& bitmap, int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r) {
    // Three bytes per pixel: the bitmap must already be pf24bit, and x and y must lie inside it,
    // since nothing is checked here.
    uint8_t* p = bitmap.ScanLine(y) + 3 * x;
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

struct TBounds {
    int32_t left, top, right, bottom;
};

// The bitmap can't be const, because the search itself may convert it to 24 bits.
TBounds Bounds(TBitmap& bitmap, TColor back) {
    TBounds b{};
    Tmypix().FindContentBounds(bitmap, back, b.left, b.top, b.right, b.bottom);
    return b;
}

// With no content the box comes back inverted, left > right and top > bottom, which is how a
// caller can tell it from a box one pixel wide.
TEST(FindContentBounds, NoContentGivesWidthHeightZeroZero) {
    TBitmap bitmap;
    Solid(bitmap, 7, 5, 255, 255, 255);
    const TBounds b = Bounds(bitmap, clWhite);
    EXPECT_EQ(b.left, 7);
    EXPECT_EQ(b.top, 5);
    EXPECT_EQ(b.right, 0);
    EXPECT_EQ(b.bottom, 0);
}

TEST(FindContentBounds, ContentNeedsAllThreeChannelsToDiffer) {
    TBitmap bitmap;
    Solid(bitmap, 9, 8, 255, 255, 255);
    // Were this pixel or the blue one at (8, 7) taken as content, the box would grow to 1..8 by
    // 1..7 instead of 3..5 by 2..6.
    SetPixel(bitmap, 1, 1, 0, 0, 255);      // pure red: its red equals white's, so background
    SetPixel(bitmap, 8, 7, 255, 0, 0);      // pure blue: background too
    SetPixel(bitmap, 3, 2, 128, 128, 128);  // grey: content
    SetPixel(bitmap, 5, 6, 254, 10, 200);   // every channel differs: content
    const TBounds b = Bounds(bitmap, clWhite);
    EXPECT_EQ(b.left, 3);
    EXPECT_EQ(b.top, 2);
    EXPECT_EQ(b.right, 5) << "right is the last content column, inclusive";
    EXPECT_EQ(b.bottom, 6);
    // Another background colour: a black picture with one (1, 1, 1) pixel.
    Solid(bitmap, 4, 4, 0, 0, 0);
    SetPixel(bitmap, 2, 3, 1, 1, 1);
    const TBounds k = Bounds(bitmap, clBlack);
    EXPECT_EQ(k.left, 2);
    EXPECT_EQ(k.right, 2);
    EXPECT_EQ(k.top, 3);
    EXPECT_EQ(k.bottom, 3);
}

TEST(FindContentBounds, MakesTheBitmap24BitAndMatchesImageMagickOnGreyMasks) {
    TTestFolder folder;
    // Grey blobs on white: ImageMagick's trim box ("%@") of a mask is the same box.
    TBitmap bitmap;
    // Starts at 32 bits so that the conversion to pf24bit can be observed after the call.
    FillBitmap(bitmap, pf32bit, 40, 30, [](int32_t x, int32_t y, int32_t c) {
        if (c == 3) return 0;
        // A disc around (12, 9): 5² = 25 is below 30 and 6² = 36 is not, so it spans columns 7..17
        // and rows 4..14. With the second blob the joint box is 7..32 by 4..25.
        const bool inA = (x - 12) * (x - 12) + (y - 9) * (y - 9) < 30;
        const bool inB = x >= 25 && x < 33 && y >= 17 && y < 26;
        // Content greys run from 47 to 72, so no blob pixel shares a channel value with the white
        // background.
        return inA || inB ? 40 + x : 255;
    });
    const TBounds b = Bounds(bitmap, clWhite);
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
    WritePnmFile(PpmFromBitmap(bitmap), folder / "mask.ppm");
    RunTool("convert", "imagemagick",
            "convert " + folder / "mask.ppm" + " -format '%@' info: > " + folder / "box.txt");
    std::ifstream in(folder / "box.txt");
    int32_t w = 0, h = 0, x = 0, y = 0;
    // Swallows the separators of the "WxH+X+Y" answer, here 26x22+7+4.
    char sep = 0;
    in >> w >> sep >> h >> sep >> x >> sep >> y;
    EXPECT_EQ(b.left, x);
    EXPECT_EQ(b.top, y);
    // The tool gives a size, while the method gives the last column itself: 7 + 26 − 1 = 32.
    EXPECT_EQ(b.right, x + w - 1);
    EXPECT_EQ(b.bottom, y + h - 1);
}

// ---- canvas, borders ----

struct TAnchorCase {
    // Anchors 0..4 resize both ways and keep the old picture at the bottom right, bottom left,
    // centre, top right and top left. 5 and 6 change the height alone, adding rows above or below;
    // 7 and 8 change the width alone, adding columns at the right or left.
    int32_t anchor, newWidth, newHeight;
    int32_t x, y, width, height;  // where the old 6 × 4 picture lands, and the new size
};

class CanvasAnchors : public ::testing::TestWithParam<TAnchorCase> {};

TEST_P(CanvasAnchors, PlacesThePictureAndFillsWithTheBrush) {
    const TAnchorCase k = GetParam();
    TBitmap bitmap, original;
    MakeBusyPicture(bitmap, 6, 4);
    original.Assign(bitmap);
    // Must be set before the resize, which takes the fill for the new area from the bitmap's own
    // brush.
    bitmap.Canvas().Brush.Color = 0x332211;
    Tmypix().ResizeCanvasAnchored(bitmap, k.newWidth, k.newHeight, k.anchor);
    ASSERT_EQ(bitmap.Width(), k.width);
    ASSERT_EQ(bitmap.Height(), k.height);
    for (int32_t y = 0; y < k.height; ++y)
        for (int32_t x = 0; x < k.width; ++x) {
            // Maps a new pixel back to the old picture. A negative k.x means cropping: with −1,
            // new column 0 shows old column 1.
            const int32_t ox = x - k.x, oy = y - k.y;
            const bool old = ox >= 0 && ox < 6 && oy >= 0 && oy < 4;
            for (int32_t c = 0; c < 3; ++c)
                ASSERT_EQ(At(bitmap, x, y, c), old ? At(original, ox, oy, c) : (c == 0 ? 0x33 : c == 1 ? 0x22 : 0x11))
                    << x << "," << y;
        }
}

// For anchor 0 the offset is new size minus old: 9 − 6 = 3 and 7 − 4 = 3 when growing, 4 − 6 = −2
// and 3 − 4 = −1 when shrinking. Anchors 5 and 6 ignore the requested width 20, and 7 and 8 the
// requested height 20.
INSTANTIATE_TEST_SUITE_P(
    EveryAnchor, CanvasAnchors,
    ::testing::Values(TAnchorCase{0, 9, 7, 3, 3, 9, 7}, TAnchorCase{1, 9, 7, 0, 3, 9, 7},
                      TAnchorCase{2, 9, 7, 1, 1, 9, 7}, TAnchorCase{3, 9, 7, 3, 0, 9, 7},
                      TAnchorCase{4, 9, 7, 0, 0, 9, 7}, TAnchorCase{5, 20, 7, 0, 3, 6, 7},
                      TAnchorCase{6, 20, 7, 0, 0, 6, 7}, TAnchorCase{7, 9, 20, 0, 0, 9, 4},
                      TAnchorCase{8, 9, 20, 3, 0, 9, 4},
                      // One wider at the centre: 1 div 2 = 0; three narrower: −3 div 2 = −1.
                      TAnchorCase{2, 7, 4, 0, 0, 7, 4}, TAnchorCase{2, 3, 4, -1, 0, 3, 4},
                      TAnchorCase{0, 4, 3, -2, -1, 4, 3}));

TEST(ResizeCanvasAnchored, CornersMatchImageMagickExtentAndBadAnchorsChangeNothing) {
    TTestFolder folder;
    TBitmap bitmap;
    MakeBusyPicture(bitmap, 11, 8);
    WritePnmFile(PpmFromBitmap(bitmap), folder / "in.ppm");
    // Gravity names the side where the old picture stays, so SouthEast pairs with anchor 0. The
    // two sizes cover growing and cropping from 11 × 8.
    for (const auto& [anchor, gravity] : {std::pair{0, "SouthEast"}, std::pair{4, "NorthWest"}})
        for (const auto& [w, h] : {std::pair{15, 12}, std::pair{7, 5}}) {
            TBitmap work, expected;
            work.Assign(bitmap);
            // No brush colour is set here, so matching "-background white" depends on an untouched
            // brush filling with white.
            Tmypix().ResizeCanvasAnchored(work, w, h, anchor);
            RunTool("convert", "imagemagick",
                    "convert " + folder / "in.ppm" + " -background white -gravity " + gravity + " -extent " +
                        std::to_string(w) + "x" + std::to_string(h) + " " + folder / "out.ppm");
            BitmapFromPnm(ReadPnmFile(folder / "out.ppm"), expected);
            EXPECT_TRUE(SamePicture(work, expected)) << anchor << " " << w << "x" << h;
        }
    TBitmap work;
    work.Assign(bitmap);
    // Valid anchors are 0..8; the values just outside must leave both size and pixels alone.
    Tmypix().ResizeCanvasAnchored(work, 20, 20, 9);
    Tmypix().ResizeCanvasAnchored(work, 20, 20, -1);
    EXPECT_TRUE(SamePicture(work, bitmap));
}

TEST(AddBorders, MatchesNetpbmPadAndPaintsTheColour) {
    TTestFolder folder;
    TBitmap bitmap, expected;
    MakeBusyPicture(bitmap, 9, 5);
    WritePnmFile(PpmFromBitmap(bitmap), folder / "in.ppm");
    // The sides go left, top, right, bottom, so 9 × 5 becomes 12 × 10.
    Tmypix().AddBorders(bitmap, 3, 1, 0, 4, clWhite);
    RunTool("pnmpad", "netpbm",
            "pnmpad -white -left 3 -top 1 -right 0 -bottom 4 " + folder / "in.ppm" + " > " + folder / "out.ppm");
    BitmapFromPnm(ReadPnmFile(folder / "out.ppm"), expected);
    EXPECT_TRUE(SamePicture(bitmap, expected));
    Tmypix().AddBorders(bitmap, 1, 0, 2, 0, 0x0A141E);
    EXPECT_EQ(bitmap.Width(), 15);
    // The second call widens 12 to 15: column 0 is the new left border, 13 and 14 the new right
    // one.
    for (const int32_t x : {0, 13, 14}) {
        EXPECT_EQ(At(bitmap, x, 2, 0), 0x0A);
        EXPECT_EQ(At(bitmap, x, 2, 2), 0x1E);
    }
    // One column was added at the left and none above, so old (3, 1), the first pixel of the
    // unbordered picture, now sits at (4, 1).
    EXPECT_EQ(At(bitmap, 4, 1, 0), At(expected, 3, 1, 0));
    // A picture large enough to be bordered in bands on several threads.
    TBitmap large;
    MakeBusyPicture(large, 301, 203);
    WritePnmFile(PpmFromBitmap(large), folder / "large.ppm");
    Tmypix().AddBorders(large, 7, 0, 5, 11, clBlack);
    RunTool("pnmpad", "netpbm",
            "pnmpad -black -left 7 -top 0 -right 5 -bottom 11 " + folder / "large.ppm" + " > " +
                folder / "out.ppm");
    BitmapFromPnm(ReadPnmFile(folder / "out.ppm"), expected);
    EXPECT_TRUE(SamePicture(large, expected));
}

// ---- tiling and frames ----

TEST(TilePattern, TilesAreAlignedToThePicturesOriginAsImageMagickTiles) {
    TTestFolder folder;
    TBitmap pattern, dest, expected;
    MakeBusyPicture(pattern, 4, 4);
    FillBitmap(dest, pf24bit, 23, 17, [](int32_t, int32_t, int32_t) { return 9; });
    WritePnmFile(PpmFromBitmap(pattern), folder / "p.ppm");
    Tmypix().TilePattern(dest, 5, 5, 23, 17, pattern);
    // 5 mod 4 = 1: the phase counts from the picture's origin, so the rectangle's corner doesn't
    // start a fresh tile.
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(At(dest, 5, 5, c), At(pattern, 1, 1, c));
    EXPECT_EQ(At(dest, 4, 5, 0), 9) << "outside the rectangle";
    RunTool("convert", "imagemagick", "convert -size 23x17 tile:" + folder / "p.ppm" + " -depth 8 " + folder / "t.ppm");
    BitmapFromPnm(ReadPnmFile(folder / "t.ppm"), expected);
    ASSERT_EQ(expected.Width(), 23);
    // Starts at 5 because the tool tiles the whole picture, while dest keeps its 9s outside the
    // rectangle.
    for (int32_t y = 5; y < 17; ++y)
        for (int32_t x = 5; x < 23; ++x)
            for (int32_t c = 0; c < 3; ++c) ASSERT_EQ(At(dest, x, y, c), At(expected, x, y, c)) << x << "," << y;
    // An empty pattern has no width to take a remainder by, so the call must draw nothing; (0, 0)
    // keeps its 9 although the rectangle now covers it.
    TBitmap empty;
    Tmypix().TilePattern(dest, 0, 0, 23, 17, empty);
    EXPECT_EQ(At(dest, 0, 0, 0), 9);
}

TEST(DrawFrame, BandsBlendThePatternAtItsTransparencyAndKeepTheColourWherePatternEnds) {
    TBitmap picture, pattern;
    MakeBusyPicture(picture, 20, 14);
    // Four columns narrower than the picture, so the right band (17..19) lies past the pattern's
    // end. Values peak at 40 + 75 + 39 + 2 = 156 and fit a byte.
    FillBitmap(pattern, pf24bit, 16, 14, [](int32_t x, int32_t y, int32_t c) { return 40 + 5 * x + 3 * y + c; });
    const TColor color = 0x204080;  // red 0x80, green 0x40, blue 0x20
    const auto inFrame = [](int32_t x, int32_t y) { return x < 3 || x >= 17 || y < 2 || y >= 12; };
    for (const double transparency : {1.0, 0.0, 0.25}) {
        TBitmap work;
        work.Assign(picture);
        Tmypix().DrawFrame(work, color, 3, 2, pattern, transparency, TBlendMode::Normal, false, 0);
        for (int32_t y = 0; y < 14; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                const int32_t base[3] = {0x20, 0x40, 0x80};
                for (int32_t c = 0; c < 3; ++c) {
                    int32_t want = At(picture, x, y, c);
                    // Past the pattern the plain frame colour is expected at any transparency.
                    // Elsewhere the fraction is turned into a whole percentage first, 0.25 into
                    // 25.
                    if (inFrame(x, y))
                        want = x >= 16 ? base[c] : MixOpacity(Round(transparency * 100), At(pattern, x, y, c), base[c]);
                    ASSERT_EQ(At(work, x, y, c), want) << transparency << " at " << x << "," << y;
                }
            }
    }
}

TEST(DrawFrame, RaisedBevelsChangeOnlyTheFrameAndSurviveOversizedBands) {
    TBitmap picture, pattern, flat, raised;
    MakeBusyPicture(picture, 60, 40);
    // The pattern equals the frame colour 0x80, so the flat frame is an even 0x80 and any
    // difference in the raised one comes from the bevels.
    FillBitmap(pattern, pf24bit, 60, 40, [](int32_t, int32_t, int32_t) { return 128; });
    flat.Assign(picture);
    raised.Assign(picture);
    Tmypix pix;
    pix.DrawFrame(flat, 0x808080, 8, 6, pattern, 1, TBlendMode::Normal, false, 0);
    pix.DrawFrame(raised, 0x808080, 8, 6, pattern, 1, TBlendMode::Normal, true, 0);
    int32_t changed = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            // The bands take 8 columns and 6 rows per side, leaving 8..51 by 6..33. The frame is
            // then 2400 − 1232 = 1168 pixels, of which more than 200 must change.
            const bool inner = x >= 8 && x < 52 && y >= 6 && y < 34;
            if (inner)
                ASSERT_EQ(At(raised, x, y, 0), At(picture, x, y, 0)) << x << "," << y;
            else
                changed += At(raised, x, y, 0) != At(flat, x, y, 0);
        }
    EXPECT_GT(changed, 200) << "the bevels show on the frame";
    // Light from the top right: the outer top edge is lit, the outer left edge shaded.
    EXPECT_GT(At(raised, 30, 0, 0), 0x80);
    EXPECT_LT(At(raised, 0, 20, 0), 0x80);
    // Bands of 30 meet exactly across the width of 60 and overlap in the height of 40; bands of
    // 100 exceed the picture altogether. The calls must return with the width unchanged.
    for (const int32_t side : {30, 100}) {
        TBitmap work;
        work.Assign(picture);
        pix.DrawFrame(work, clWhite, side, side, pattern, 0.5, TBlendMode::Multiply, true, 1);
        EXPECT_EQ(work.Width(), 60);
    }
}

}  // namespace

// Tiling whole runs of the pattern at once, in bands: each pixel (x, y) of the rectangle is
// the pattern's pixel (x mod its width, y mod its height), whatever the rectangle's left edge
// and the number of threads; the rest of the picture stays.
TEST(TilePattern, RunsOfThePatternGiveEachPixelItsTilePixelOnAnyNumberOfThreads) {
    struct Case {
        int32_t pw, ph, left, top, right, bottom;
    };
    // The cases cover a left edge in mid-tile, a one-pixel pattern, a pattern wider than the
    // picture, and a rectangle reaching past all four sides, which has to be clipped.
    for (const Case& c : {Case{37, 23, 5, 3, 640, 400}, Case{1, 1, 0, 0, 640, 400}, Case{700, 9, 13, 0, 601, 400},
                          Case{100, 100, -20, -20, 900, 900}}) {
        TBitmap pattern, original;
        // The mask keeps the sums within a byte, and the step of 77 per channel makes swapped
        // channels show.
        FillBitmap(pattern, pf24bit, c.pw, c.ph, [](int32_t x, int32_t y, int32_t ch) { return (x * 3 + y * 5 + ch * 77) & 255; });
        FillBitmap(original, pf24bit, 640, 400, [](int32_t, int32_t, int32_t) { return 9; });
        for (const int threads : {1, 8}) {
            // The limit holds while this object lives, so it must stay in scope across the
            // TilePattern call; it ends with the loop pass.
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
            TBitmap dest;
            dest.Assign(original);
            Tmypix().TilePattern(dest, c.left, c.top, c.right, c.bottom, pattern);
            for (int32_t y = 0; y < 400; ++y)
                for (int32_t x = 0; x < 640; ++x)
                    for (int32_t ch = 0; ch < 3; ++ch) {
                        const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                        // x and y are picture coordinates and never negative, so the remainders
                        // are valid even with left = −20: pixel (0, 0) expects tile pixel (0, 0),
                        // not (20, 20).
                        ASSERT_EQ(At(dest, x, y, ch), inside ? At(pattern, x % c.pw, y % c.ph, ch) : 9)
                            << x << "," << y << ", " << threads << " threads";
                    }
        }
    }
}

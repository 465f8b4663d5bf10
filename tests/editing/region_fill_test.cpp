// The paint bucket and replace colour: the acceptance test with and without "Limit", the
// flood's visit order and tolerance update against a python3 transcription that keeps the
// fixed point arrays, the recolouring of each mode with the two roundings, the edge smoothing
// in place, the seed against the whole work area, and fills of ImageMagick fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "editing/paint_modes.h"
#include "editing/region_fill.h"
#include "editing_fixture.h"
#include "rgb_pictures.h"
#include "tests/test_tools.h"

namespace {

using zt_test::MakePicture;
using zt_test::Pixel;
using zt_test::PixelAt;

int32_t CountPixels(const TBitmap& b, Pixel c) {
    int32_t n = 0;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) n += PixelAt(b, x, y) == c;
    return n;
}

TPaintModeSettings ColorPaint(TColor color, int32_t slider = 100) {
    TPaintModeSettings paint;
    paint.PaintMode = kPaintColor;
    paint.CurrentColor = color;
    paint.SliderPosition = slider;
    return paint;
}

class RegionFill : public zt_test::EditingTest {
protected:
    void UsePicture(int32_t w, int32_t h, const std::function<Pixel(int32_t, int32_t)>& f) {
        zt_test::UseBackground(w, h, f);
    }
    // The ImageMagick fixture: grey 100 with a 10 x 10 square of rgb(170,100,100) at (10, 10).
    void UseSquareFixture() {
        const std::string file = (fFolder / "in.bmp").string();
        zt_test::RunRequired("convert -size 40x30 xc:'rgb(100,100,100)' -fill 'rgb(170,100,100)' -draw "
                             "'rectangle 10,10 19,19' -type TrueColor BMP3:" + file);
        BackgroundBitmap.LoadFromFile(file);
        BackgroundBitmap.SetPixelFormat(pf24bit);
        UsePicture(40, 30, [](int32_t x, int32_t y) { return PixelAt(BackgroundBitmap, x, y); });
    }
};

TEST(FillAcceptance, ChannelDistancesWithAndWithoutLimit) {
    struct TCase {
        double tol;
        bool limit;
        int32_t x, y, diff;  // the candidate's distance from the click (0, 0) and its channel difference
        bool accepted;
    };
    const TCase cases[] = {
        {0.0, false, 5, 0, 0, true},  {0.0, false, 5, 0, 1, false},   // tolerance 0: equal colours only
        {0.5, false, 0, 1, 75, true}, {0.5, false, 0, 1, 76, false},  // the default: up to 75
        {1.0, true, 30, 40, 75, true}, {1.0, true, 30, 40, 76, false},  // 50 px away: half of 150
        {1.0, true, 60, 80, 0, true}, {1.0, true, 60, 80, 1, false},    // 100 px: only the same colour
        {1.0, true, 101, 0, 0, false},                                  // farther: never
    };
    for (const TCase& c : cases) {
        const double j = FillAllowedDistance(c.tol, c.limit, {0, 0}, c.x, c.y);
        EXPECT_EQ(FillColorAccepted(100, 100 + c.diff, 100, 100, 100, 100, j), c.accepted)
            << c.tol << " " << c.x << "," << c.y << " diff " << c.diff;
        EXPECT_EQ(FillColorAccepted(100 - c.diff, 100, 100, 100, 100, 100, j), c.accepted) << "negative difference";
    }
    // The tolerance of the remaining neighbours moves halfway to the taken pixel's mean
    // difference in units of 150.
    EXPECT_DOUBLE_EQ(UpdatedFillTolerance(0.5, 130, 70, 115, 100, 100, 100), (0.5 + 75.0 / 150 / 3) / 2);
}

TEST(FillRecolor, RetouchKindsAndTheirRoundings) {
    struct TCase {
        int32_t mode;
        Pixel in;
        double strength;
        Pixel sumRounded, changeRounded;
    };
    // From a python3 transcription of the table (Decimal, halves to even).
    const TCase cases[] = {
        {3, {100, 201, 250}, 0.5, {150, 255, 255}, {150, 255, 255}},
        {3, {100, 201, 250}, -0.5, {50, 100, 125}, {50, 100, 125}},
        {4, {101, 60, 20}, 0.5, {122, 60, 0}, {121, 60, 0}},     // 121.5 vs 101 + 20
        {5, {129, 100, 20}, 0.25, {130, 93, 0}, {129, 93, 0}},   // 129.5 vs 129 + 0
        {6, {100, 201, 250}, 0.25, {125, 201, 250}, {125, 201, 250}},
        {7, {100, 201, 250}, 0.25, {100, 251, 250}, {100, 251, 250}},
        {8, {100, 201, 250}, 0.25, {100, 201, 255}, {100, 201, 255}},
        {9, {100, 201, 250}, 0.25, {112, 226, 250}, {112, 226, 250}},  // 112.5 to even
        {10, {100, 201, 250}, -0.25, {88, 201, 219}, {88, 201, 219}},
        {11, {100, 201, 250}, 0.5, {100, 251, 255}, {100, 251, 255}},
        {21, {1, 2, 3}, 0.5, {1, 2, 3}, {1, 2, 3}},  // no such mode: unchanged
    };
    for (const TCase& c : cases) {
        TPaintModeSettings paint;
        paint.PaintMode = c.mode;
        for (TChangeRounding rounding : {TChangeRounding::RoundSum, TChangeRounding::RoundChange}) {
            TRecolorAmounts amounts;
            amounts.Strength = c.strength;
            amounts.Rounding = rounding;
            Pixel p = c.in;
            RecolorPixel(paint, amounts, 0, 0, p[0], p[1], p[2]);
            EXPECT_EQ(p, rounding == TChangeRounding::RoundSum ? c.sumRounded : c.changeRounded)
                << "mode " << c.mode << " rounding " << static_cast<int>(rounding);
        }
    }
}

TEST(FillRecolor, ColourTextureAndGradientReplaceBlendAtTheirTransparency) {
    TRecolorAmounts amounts;
    amounts.Transparency = 60;
    amounts.GradientTransparency = 25;
    TPaintModeSettings paint = ColorPaint(0x0000FF);  // red
    Pixel p{100, 100, 100};
    RecolorPixel(paint, amounts, 0, 0, p[0], p[1], p[2]);
    EXPECT_EQ(p, (Pixel{162, 60, 60}));  // 40 % of the colour

    TBitmap texture;
    MakePicture(texture, 2, 3, [](int32_t x, int32_t y) { return Pixel{x * 100, y * 50, 7}; });
    paint.PaintMode = kPaintTexture;
    paint.Texture = &texture;
    amounts.Transparency = 0;
    p = {9, 9, 9};
    RecolorPixel(paint, amounts, 5, 7, p[0], p[1], p[2]);  // wraps to (1, 1)
    EXPECT_EQ(p, (Pixel{100, 50, 7}));
    TBitmap empty;
    paint.Texture = &empty;
    p = {9, 9, 9};
    RecolorPixel(paint, amounts, 5, 7, p[0], p[1], p[2]);
    EXPECT_EQ(p, (Pixel{9, 9, 9})) << "no texture, no change (and no division by its size)";

    paint.PaintMode = kPaintGradientReplace;
    paint.GradientRamp[3 * 50 + 0] = 200;  // entry 50: blue, green, red
    paint.GradientRamp[3 * 50 + 1] = 100;
    paint.GradientRamp[3 * 50 + 2] = 0;
    p = {40, 50, 60};  // mean 50
    RecolorPixel(paint, amounts, 0, 0, p[0], p[1], p[2]);
    EXPECT_EQ(p, (Pixel{10, 88, 165}));  // 75 % of (0, 100, 200)
}

TEST_F(RegionFill, BucketTakesTheConnectedColourOfTheFixture) {
    struct TCase {
        int32_t slider;
        double tol;
        int32_t painted;
        Pixel color;
    };
    const TCase cases[] = {
        {100, 0.0, 1100, {0, 0, 255}},   // the grey around the square only
        {100, 0.5, 1200, {0, 0, 255}},   // 70 apart: within 75
        {40, 0.0, 1100, {60, 60, 162}},  // 40 % of the colour
    };
    for (const TCase& c : cases) {
        UseSquareFixture();
        TFillOptions options;
        options.Tolerance = c.tol;
        ASSERT_TRUE(PaintBucketFill(BackgroundBitmap, {0, 0}, options, ColorPaint(0xFF0000, c.slider)));
        EXPECT_EQ(CountPixels(BackgroundBitmap, c.color), c.painted) << c.slider << " " << c.tol;
    }
}

TEST_F(RegionFill, BucketSeedMustLieInsideTheWholeWorkArea) {
    UsePicture(20, 20, [](int32_t, int32_t) { return Pixel{10, 20, 30}; });
    WorkAreaLeft = 5;
    WorkAreaTop = 6;
    WorkAreaRight = 15;
    WorkAreaBottom = 16;
    for (TPoint press : {TPoint{2, 10}, TPoint{10, 3}, TPoint{15, 10}, TPoint{10, 16}, TPoint{-1, 10}}) {
        EXPECT_FALSE(PaintBucketFill(BackgroundBitmap, press, {}, ColorPaint(0xFFFFFF))) << press.X << "," << press.Y;
        EXPECT_EQ(CountPixels(BackgroundBitmap, {10, 20, 30}), 400);
    }
    TMaskArray region;
    ASSERT_TRUE(PaintBucketFill(BackgroundBitmap, {5, 6}, {}, ColorPaint(0xFFFFFF), &region));
    EXPECT_EQ(CountPixels(BackgroundBitmap, {255, 255, 255}), 100) << "only the work area";
}

// Runs the python3 transcription (fixed arrays of 100000 points, compacted past 98000) and
// returns its region as 0 and 1 row by row.
std::string OracleRegion(const std::filesystem::path& folder, int32_t w, int32_t h, TPoint press, double tol,
                         bool limit, int32_t scale) {
    const std::string script = (folder / "flood.py").string(), out = (folder / "flood.txt").string();
    std::ofstream(script) << R"(import sys
W,H,px,py=map(int,sys.argv[1:5]); tol=float(sys.argv[5]); limit=sys.argv[6]=='1'; S=int(sys.argv[7]); out=sys.argv[8]
def pix(x,y):
    if S==0:
        v=50 if (x%6==0 and (y//5+x//6)%3!=0) or (y%5==0 and (x//6+y//5)%2==0) else 90
        return (v,v,v)
    n=(x*x*7+y*13+x*y*5)%23
    return ((x*3//S+y*2//S+n)%256, (100+n*2)%256, (x//S+y*4//S+n)%256)
P=[[pix(x,y) for y in range(H)] for x in range(W)]
R0,G0,B0=P[px][py]
mask=[[0]*H for _ in range(W)]
X=[0]*100010; Y=[0]*100010; cnt=1
def J(b,x,y): return b*(1-((x-px)**2+(y-py)**2)**0.5/100) if limit else b
def step(x,y,b):
    global cnt
    for cx,cy in ((x+1,y),(x-1,y),(x,y+1),(x,y-1),(x,y)):
        if cx<0 or cx>=W or cy<0 or cy>=H or mask[cx][cy]: continue
        R,G,B=P[cx][cy]; j=J(b,cx,cy)
        if abs(R-R0)<=150*j and abs(G-G0)<=150*j and abs(B-B0)<=150*j:
            b=(b+(abs(R-R0)+abs(G-G0)+abs(B-B0))/150/3)/2
            mask[cx][cy]=1; cnt+=1; X[cnt]=cx; Y[cnt]=cy
X[1]=px; Y[1]=py
step(px,py,tol)
i=1
while i<cnt:
    i+=1; step(X[i],Y[i],tol)
    if cnt>98000:
        n=cnt-i; X[1:n+1]=X[i+1:cnt+1]; Y[1:n+1]=Y[i+1:cnt+1]; cnt=n; i=0
open(out,'w').write(''.join(''.join(str(mask[x][y]) for x in range(W)) for y in range(H)))
)";
    std::ostringstream command;
    command << "python3 " << script << " " << w << " " << h << " " << press.X << " " << press.Y << " " << tol << " "
            << (limit ? 1 : 0) << " " << scale << " " << out;
    zt_test::RunRequired(command.str());
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The regions of these pictures depend on the order in which neighbours are tried and on
// the tolerance each taken pixel passes on; the large one crosses the old arrays' compaction,
// and the mazes at tolerance 0 take the connected pixels of the clicked grey.
TEST_F(RegionFill, BucketRegionFollowsTheVisitOrderAndToleranceUpdate) {
    struct TCase {
        int32_t w, h;
        TPoint press;
        double tol;
        bool limit;
        int32_t scale;
    };
    const TCase cases[] = {
        {40, 30, {20, 15}, 0.2, false, 1},
        {40, 30, {20, 15}, 0.4, true, 1},
        {400, 300, {200, 150}, 0.3, false, 16},
        {60, 40, {30, 20}, 0.0, false, 0},
        {60, 40, {31, 20}, 0.0, true, 0},
        {60, 40, {1, 1}, 0.0, false, 0},
    };
    for (const TCase& c : cases) {
        const int32_t s = c.scale;
        UsePicture(c.w, c.h, [s](int32_t x, int32_t y) {
            if (s == 0) {  // a maze of two greys: tolerance 0 takes one connected part
                const bool wall = (x % 6 == 0 && (y / 5 + x / 6) % 3 != 0) || (y % 5 == 0 && (x / 6 + y / 5) % 2 == 0);
                const int32_t v = wall ? 50 : 90;
                return Pixel{v, v, v};
            }
            const int32_t n = (x * x * 7 + y * 13 + x * y * 5) % 23;
            return Pixel{(x * 3 / s + y * 2 / s + n) % 256, (100 + n * 2) % 256, (x / s + y * 4 / s + n) % 256};
        });
        TFillOptions options;
        options.Tolerance = c.tol;
        options.Limit = c.limit;
        TMaskArray region;
        ASSERT_TRUE(PaintBucketFill(BackgroundBitmap, c.press, options, ColorPaint(0, 100), &region));
        std::string ours;
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) ours += region[x][y] ? '1' : '0';
        const std::string expected = OracleRegion(fFolder, c.w, c.h, c.press, c.tol, c.limit, c.scale);
        ASSERT_EQ(ours.size(), expected.size());
        const size_t first = std::mismatch(ours.begin(), ours.end(), expected.begin()).first - ours.begin();
        EXPECT_EQ(first, ours.size()) << c.w << "x" << c.h << ": first difference at x " << first % c.w << ", y "
                                      << first / c.w;
        EXPECT_GT(std::count(ours.begin(), ours.end(), '1'), 20);
    }
}

TEST_F(RegionFill, BucketFillsALargeUniformPictureWithoutOverrun) {
    UsePicture(6000, 4000, [](int32_t, int32_t) { return Pixel{50, 60, 70}; });
    ASSERT_TRUE(PaintBucketFill(BackgroundBitmap, {3000, 2000}, {0.0, false, false}, ColorPaint(0x010203)));
    EXPECT_EQ(CountPixels(BackgroundBitmap, {3, 2, 1}), 6000 * 4000);
}

TEST_F(RegionFill, BucketCrossesUnselectedPixelsWithoutPaintingThem) {
    UsePicture(12, 3, [](int32_t, int32_t) { return Pixel{80, 80, 80}; });
    SelectionMask.SetSize(12, 3);
    SelectionMask.Fill(1);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 4; x < 8; ++x) SelectionMask[x][y] = 0;
    SelectionActive = true;
    ASSERT_TRUE(PaintBucketFill(BackgroundBitmap, {0, 1}, {}, ColorPaint(0x00FF00)));
    for (int32_t x = 0; x < 12; ++x)
        EXPECT_EQ(PixelAt(BackgroundBitmap, x, 1), (x >= 4 && x < 8 ? Pixel{80, 80, 80} : Pixel{0, 255, 0})) << x;
}

TEST_F(RegionFill, RegionEffectsStayInsideTheRegion) {
    // Blur (kind 16) through a bucket fill of the grey around the square: the grey next to
    // the square takes some of it, the square itself is kept.
    UseSquareFixture();
    TBitmap before;
    before.Assign(BackgroundBitmap);
    TPaintModeSettings paint;
    paint.PaintMode = 16;
    TMaskArray region;
    ASSERT_TRUE(PaintBucketFill(BackgroundBitmap, {0, 0}, {0.0, false, false}, paint, &region));
    int32_t changed = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const bool square = x >= 10 && x < 20 && y >= 10 && y < 20;
            EXPECT_EQ(region[x][y] != 0, !square);
            if (square) {
                EXPECT_EQ(PixelAt(BackgroundBitmap, x, y), PixelAt(before, x, y)) << x << "," << y;
            }
            changed += PixelAt(BackgroundBitmap, x, y) != PixelAt(before, x, y);
        }
    EXPECT_EQ(changed, 4 * 10 + 4) << "the grey ring round the square, corners included";

    // Local gradient with replace colour: laid out over the work area, drawn on taken pixels.
    UseSquareFixture();
    paint.PaintMode = kPaintLocalGradient;
    paint.Gradient.Colors = {{0, 0, 0}, {255, 255, 255}};
    paint.Gradient.Widths = {100, 0};
    paint.Gradient.Amounts = {100, 100};
    ASSERT_TRUE(ReplaceColor(BackgroundBitmap, {15, 15}, {0.0, false, false}, paint));
    EXPECT_EQ(CountPixels(BackgroundBitmap, {100, 100, 100}), 1100);
    EXPECT_LT(PixelAt(BackgroundBitmap, 10, 15)[1], PixelAt(BackgroundBitmap, 19, 15)[1]) << "dark to light";
}

TEST_F(RegionFill, ReplaceTakesEveryCloseColourOfTheWorkArea) {
    // Stripes: columns 0, 3, 6, ... share the clicked colour but are not connected.
    UsePicture(30, 4, [](int32_t x, int32_t) { return x % 3 == 0 ? Pixel{200, 10, 10} : Pixel{10, 10, 200}; });
    WorkAreaRight = 20;
    TMaskArray region;
    ASSERT_TRUE(ReplaceColor(BackgroundBitmap, {0, 0}, {0.0, false, false}, ColorPaint(0xFFFFFF), &region));
    EXPECT_EQ(CountPixels(BackgroundBitmap, {255, 255, 255}), 7 * 4) << "columns 0..18 of the work area";
    EXPECT_EQ(PixelAt(BackgroundBitmap, 21, 0), (Pixel{200, 10, 10}));
    // With "Limit", nothing is taken 100 pixels or more from the click unless equal.
    UsePicture(150, 1, [](int32_t x, int32_t) { return x < 120 ? Pixel{50, 50, 50} : Pixel{51, 50, 50}; });
    ASSERT_TRUE(ReplaceColor(BackgroundBitmap, {0, 0}, {1.0, true, false}, ColorPaint(0xFFFFFF)));
    EXPECT_EQ(CountPixels(BackgroundBitmap, {255, 255, 255}), 101);  // x = 0..100
    EXPECT_FALSE(ReplaceColor(BackgroundBitmap, {150, 0}, {}, ColorPaint(0)));
}

TEST_F(RegionFill, EdgeSmoothingWorksInPlaceRowByRow) {
    const auto grey = [](int32_t x, int32_t y) {
        const int32_t g = (x * 41 + y * 17 + (x * y) % 5 * 3) % 256;
        return Pixel{g, g, g};
    };
    UsePicture(6, 5, grey);
    TMaskArray region(6, 5);
    region.Fill(0);
    for (int32_t x = 1; x <= 4; ++x)
        for (int32_t y = 1; y <= 3; ++y) region[x][y] = 1;
    SmoothRegionEdges(BackgroundBitmap, region);
    // python3 transcription; (4, 3) uses its already smoothed left neighbour.
    const int32_t expected[5][6] = {{0, 41, 82, 123, 164, 205},
                                    {17, 61, 105, 145, 184, 222},
                                    {34, 81, 128, 160, 201, 239},
                                    {51, 97, 142, 180, 154, 0},
                                    {68, 121, 159, 197, 235, 17}};
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(PixelAt(BackgroundBitmap, x, y)[0], expected[y][x]) << x << "," << y;
}

TEST_F(RegionFill, TextureModeWithoutATexturePaintsTheBlankOne) {
    UsePicture(5, 5, [](int32_t, int32_t) { return Pixel{90, 90, 90}; });
    TPaintModeSettings paint;
    paint.PaintMode = kPaintTexture;
    ASSERT_TRUE(PaintBucketFill(BackgroundBitmap, {2, 2}, {}, paint));
    EXPECT_EQ(CountPixels(BackgroundBitmap, {0, 0, 0}), 25);
}

// The exact-colour fill works by spans, with or without marking cells; a tolerance too small
// to admit any difference takes the old point-by-point visit and must give the same picture
// and region in every mode, with a selection, a smaller work area and edge smoothing.
TEST_F(RegionFill, ExactColourSpansMatchThePointByPointVisit) {
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    TBitmap texture;
    MakePicture(texture, 7, 5, [](int32_t x, int32_t y) { return Pixel{30 * x, 40 * y, 90}; });
    for (int32_t round = 0; round < 60; ++round) {
        const int32_t w = 9 + static_cast<int32_t>(next(40)), h = 5 + static_cast<int32_t>(next(30));
        // Few colours in blobs, so that regions wind round each other.
        const uint32_t colours = 2 + next(3);
        std::vector<int32_t> cell(static_cast<size_t>(w * h));
        for (int32_t& c : cell) c = static_cast<int32_t>(next(colours));
        const auto colourAt = [&](int32_t x, int32_t y) {
            const int32_t c = cell[static_cast<size_t>((y / 2) * w + x / 3)];
            return Pixel{60 + 50 * c, 70, 80 + (c == 1 ? 1 : 0)};
        };
        TPaintModeSettings paint = ColorPaint(round % 5 == 0 ? 0x50463C : 0x10E0F0, 60 + round % 41);
        const int32_t modes[] = {kPaintColor, kPaintColor, kPaintTexture, 3, 16, kPaintGradientReplace};
        paint.PaintMode = modes[round % 6];
        paint.Texture = &texture;
        TFillOptions options;
        options.Antialias = round % 4 == 1;
        const bool selection = round % 3 == 2;
        const bool smallArea = round % 7 == 3;
        const bool wantRegion = round % 2 == 0;
        TPoint press{static_cast<int32_t>(next(static_cast<uint32_t>(w))), static_cast<int32_t>(next(static_cast<uint32_t>(h)))};
        std::array<TBitmap, 2> pictures;
        std::array<TMaskArray, 2> regions;
        for (int32_t way = 0; way < 2; ++way) {
            UsePicture(w, h, colourAt);
            if (smallArea) {
                WorkAreaLeft = 2, WorkAreaTop = 1, WorkAreaRight = w - 3, WorkAreaBottom = h - 1;
                press = {std::clamp(press.X, 2, w - 4), std::clamp(press.Y, 1, h - 2)};
            }
            if (selection) {
                SelectionMask.SetSize(w, h);
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x) SelectionMask[x][y] = (x * 7 + y * 3) % 5 != 0;
                SelectionActive = true;
            }
            options.Tolerance = way == 0 ? 0.0 : 1e-9;
            ASSERT_TRUE(PaintBucketFill(BackgroundBitmap, press, options, paint,
                                        wantRegion || way == 1 ? &regions[static_cast<size_t>(way)] : nullptr));
            pictures[static_cast<size_t>(way)].Assign(BackgroundBitmap);
        }
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                ASSERT_EQ(PixelAt(pictures[0], x, y), PixelAt(pictures[1], x, y))
                    << "round " << round << " at " << x << "," << y;
                if (wantRegion) {
                    ASSERT_EQ(regions[0][x][y], regions[1][x][y]) << "round " << round;
                }
            }
    }
}

}  // namespace

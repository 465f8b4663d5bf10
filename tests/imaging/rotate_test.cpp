/*
 * Checks picture rotation both by calling the engines directly and through TImvoraProc::Rotate,
 * which chooses among them by its switches. Quarter turns must move pixels exactly, so they are
 * compared with a plain index mapping and with the pamflip tool. Other angles are compared with
 * slow models written out here, ShearModel for the three shears and PlainTurn for the anti-aliased
 * engine, or with sizes and flat areas worked out by hand. The engines turn a picture in place, so
 * a test keeps a copy or computes its expectation before it calls one. Positive angles turn to the
 * left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/color_ops.h"
#include "imaging/imvora_proc.h"
#include "imaging/ie_bitmap.h"
#include "imaging/rotate.h"
#include "ops_test_util.h"
#include "pnm_test_util.h"
#include "temp_folder.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

namespace {

// Source pixel that a quarter turn puts at dest (x, y) of a W x H source.
void SourceOf(int32_t turns, int32_t W, int32_t H, int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
    // The remainder keeps the sign of turns in C++, so 4 is added before the second remainder: -1
    // gives -1, then 3, a right turn.
    switch (((turns % 4) + 4) % 4) {
    // With W = 11, dest (0, 0) reads source (10, 0): the top right corner comes to the top left.
    case 1: sx = W - 1 - y, sy = x; break;           // left
    case 2: sx = W - 1 - x, sy = H - 1 - y; break;   // half
    case 3: sx = y, sy = H - 1 - x; break;           // right
    default: sx = x, sy = y; break;
    }
}

// Walks the turned picture, not the source, so that each destination pixel is checked. A failing
// ASSERT leaves only this helper; the calling test goes on.
void ExpectQuarterTurn(TIEBitmap& source, TIEBitmap& turned, int32_t turns) {
    const int32_t W = source.Width(), H = source.Height();
    // Compared with 0 rather than 1, because -3 % 2 is -1.
    const bool swap = turns % 2 != 0;
    ASSERT_EQ(turned.PixelFormat(), source.PixelFormat());
    // The sizes are settled before any pixel is read, as SourceOf yields coordinates inside the
    // source only when they match.
    ASSERT_EQ(turned.Width(), swap ? H : W);
    ASSERT_EQ(turned.Height(), swap ? W : H);
    for (int32_t y = 0; y < turned.Height(); ++y)
        for (int32_t x = 0; x < turned.Width(); ++x) {
            int32_t sx, sy;
            SourceOf(turns, W, H, x, y, sx, sy);
            ASSERT_EQ(PixelBytes(turned, x, y), PixelBytes(source, sx, sy)) << "at " << x << "," << y;
        }
}

// Shared by the quarter turn test and the nearest engine's centre test; a kind added here is
// covered by both.
constexpr TIEPixelKind kAllKinds[] = {ie1g, ie8p, ie8g, ie16gray, ie24RGB, ie32f, ieCMYK, ieRGB48, ieCIELab, ie32bgrx};

}  // namespace

TEST(RotateQuarterTurns, AreExactInEveryPixelKind) {
    struct TAngle {
        double degrees;
        int32_t turns;
    };
    // turns counts quarter turns to the left, reduced to 0 .. 3: -450 degrees is -5 quarters,
    // which leaves 3.
    constexpr TAngle kAngles[] = {{90, 1}, {-90, 3}, {180, 2}, {-180, 2}, {270, 3}, {-270, 1}, {450, 1}, {-450, 3}};
    for (TIEPixelKind kind : kAllKinds)
        for (const TAngle& a : kAngles) {
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " angle " << a.degrees);
            // The sides differ, so a missed swap of width and height shows, and 11 pixels make a
            // 1-bit row end in the middle of a byte.
            auto source = RandomPicture(11, 5, kind, 7);
            auto viaNearest = CopyOf(*source);
            RotateNearest(*viaNearest, clWhite, nullptr, nullptr, a.degrees);
            ExpectQuarterTurn(*source, *viaNearest, a.turns);
            // The entry that other units call directly takes every kind as well.
            auto viaDirect = CopyOf(*source);
            RotateIEBitmap(*viaDirect, true, nullptr, nullptr, TBGRTriple{}, a.degrees);
            ExpectQuarterTurn(*source, *viaDirect, a.turns);
            // Equal indexes do not prove equal colours, so one palette entry is looked at as well.
            if (kind == ie8p) {
                EXPECT_EQ(viaDirect->GetPaletteColor(9), source->GetPaletteColor(9));
            }
        }
}

TEST(RotateQuarterTurns, OneAndEightBitEnginesAreExactForAnyWholeMultiple) {
    // A quarter turn written as -270 or 450 must not go through the general mapping, whose
    // truncation doubles the middle column.
    for (double angle : {90.0, -270.0, 450.0, 180.0, -90.0, 270.0}) {
        auto bw = RandomPicture(10, 6, ie1g, 3);
        auto turned = CopyOf(*bw);
        RotateBitmap1(*turned, false, nullptr, nullptr, angle);
        // The quotient may be negative or above 3; SourceOf reduces it, so -270 gives -3 and maps
        // like a single left turn.
        ExpectQuarterTurn(*bw, *turned, static_cast<int32_t>(std::lround(angle / 90)));
        auto gray = RandomPicture(10, 6, ie8g, 4);
        auto turnedGray = CopyOf(*gray);
        RotateBitmap8Nearest(*turnedGray, 0, angle);
        ExpectQuarterTurn(*gray, *turnedGray, static_cast<int32_t>(std::lround(angle / 90)));
    }
    // A whole turn keeps the size too, so the picture can be compared directly without SourceOf.
    auto bw = RandomPicture(10, 6, ie1g, 3);
    auto same = CopyOf(*bw);
    RotateBitmap1(*same, false, nullptr, nullptr, 360);
    EXPECT_TRUE(SamePixels(*bw, *same));
}

// An outside reference, so that a wrong idea of direction shared by SourceOf and the engines would
// still be found. pamflip also counts its angles to the left, hence -90 here is its -r270.
TEST(RotateQuarterTurns, AgreeWithPamflip) {
    TPrivateTempFolder folder;
    struct TCase {
        TIEPixelKind kind;
        const char* ext;
    };
    for (const TCase& c : {TCase{ie1g, "pbm"}, TCase{ie8g, "pgm"}, TCase{ie24RGB, "ppm"}})
        for (const auto& [angle, option] : {std::pair{90.0, "-r90"}, std::pair{-90.0, "-r270"}, std::pair{180.0, "-r180"}}) {
            SCOPED_TRACE(testing::Message() << c.ext << " " << option);
            auto source = RandomPicture(13, 7, c.kind, 11);
            const std::string in = folder.Path() + "in." + c.ext, out = folder.Path() + "out." + c.ext;
            // Written out before the turn below changes source in place, so both sides start from
            // the same pixels.
            ASSERT_TRUE(WritePnm(*source, in));
            ASSERT_TRUE(RunNetpbm("pamflip", option, in, out));
            auto expected = ReadPnm(out);
            ASSERT_TRUE(expected);
            RotateNearest(*source, clBlack, nullptr, nullptr, angle);
            EXPECT_TRUE(SamePixels(*source, *expected));
        }
}

// Zero and negative multiples count as well, so a caller need not reduce the angle first; NAN has
// to answer false.
TEST(IsMultipleOf90, TakesWholeMultiplesOnly) {
    EXPECT_TRUE(IsMultipleOf90(-270));
    EXPECT_TRUE(IsMultipleOf90(0));
    EXPECT_TRUE(IsMultipleOf90(720));
    EXPECT_FALSE(IsMultipleOf90(90.5));
    EXPECT_FALSE(IsMultipleOf90(45));
    EXPECT_FALSE(IsMultipleOf90(NAN));
}

TEST(ShearEngine, GivesTheSizesOfItsThreePasses) {
    TIEBitmap picture(100, 50, ie24RGB);
    picture.Fill(clWhite);
    RotateIEBitmap(picture, true, nullptr, nullptr, TBGRTriple{}, 30);
    // By the formulas in ShearModel, with g = tan 15 = 0.268 and f = 0.5: the first pass widens
    // 100 to 114, the second would give 108 rows and loses 7 at each end, leaving 94, and the
    // third ends at 112 columns.
    EXPECT_EQ(picture.Width(), 112);
    EXPECT_EQ(picture.Height(), 94);
    // 405 is 45 after the whole turns are taken off: no quarter turn, the shears turn by 45
    // and the result is square for a square picture.
    TIEBitmap square(40, 40, ie24RGB);
    square.Fill(clWhite);
    RotateIEBitmap(square, true, nullptr, nullptr, TBGRTriple{}, 405);
    TIEBitmap reference(40, 40, ie24RGB);
    reference.Fill(clWhite);
    RotateIEBitmap(reference, true, nullptr, nullptr, TBGRTriple{}, 45);
    EXPECT_TRUE(SamePixels(square, reference));
    // 360 is a whole turn: the picture comes back unchanged.
    auto random = RandomPicture(9, 4, ie24RGB);
    auto turned = CopyOf(*random);
    RotateIEBitmap(*turned, true, nullptr, nullptr, TBGRTriple{}, 360);
    EXPECT_TRUE(SamePixels(*random, *turned));
}

TEST(ShearEngine, KeepsFlatAreasAndGrayPicturesExact) {
    // A flat area of an odd level must not drift by the rounding of the blend.
    TIEBitmap flat(60, 40, ie24RGB);
    flat.Fill(RGB(127, 33, 201));
    // The triple is in blue, green, red order and so equals the fill colour. With the background
    // the same as the picture, corners and blended edges must also keep the level: (127 * 4096 +
    // 2048) >> 12 is 127 again.
    RotateIEBitmap(flat, true, nullptr, nullptr, TBGRTriple{201, 33, 127}, 17);
    for (int32_t y = 0; y < flat.Height(); ++y)
        for (int32_t x = 0; x < flat.Width(); ++x) ASSERT_EQ(flat.GetPixel24(x, y), (TBGRTriple{201, 33, 127}));

    auto gray = RandomPicture(30, 20, ie8g, 5);
    TIEBitmap rgb(30, 20, ie24RGB);
    rgb.CopyConvertFrom(gray.get());
    // All three channels start equal and the background is gray, so any channel handled
    // differently from the others would show as a tint.
    RotateIEBitmap(rgb, true, nullptr, nullptr, TBGRTriple{90, 90, 90}, 23.5);
    for (int32_t y = 0; y < rgb.Height(); ++y)
        for (int32_t x = 0; x < rgb.Width(); ++x) {
            const TBGRTriple p = rgb.GetPixel24(x, y);
            ASSERT_TRUE(p.rgbtRed == p.rgbtGreen && p.rgbtGreen == p.rgbtBlue) << x << "," << y;
        }
}

// The three shears written out plainly for angles of at most 45 degrees, on one byte per
// pixel: blends out of 4096, shifted down with half added; the first pass cuts its fraction,
// the other two round it.
std::vector<std::vector<int>> ShearModel(const std::vector<std::vector<int>>& T, double c, int bg) {
    // T is indexed by row, then column. It needs at least one row, since the width is taken from
    // the first.
    const int H = static_cast<int>(T.size()), W = static_cast<int>(T[0].size());
    // A turn by t is a shear along the rows by tan(t / 2), one along the columns by sin(t), and
    // the first again. Only magnitudes are kept; the sign of t later decides from which end the
    // shifts are counted.
    const double t = c * M_PI / 180, g = std::fabs(std::tan(t / 2)), f = std::fabs(std::sin(t));
    const auto round = [](double v) { return static_cast<int>(std::nearbyint(v)); };  // halves to even
    // w1 is the width after the first pass, full the height the second would need, and l the rows
    // cut from its top and bottom. For 13 x 9 at 17 degrees: w1 = round(15.35) = 15, l =
    // round(0.58) = 1, full = round(14.39) = 14.
    const int w1 = round(H * g + W + 1), l = round((w1 - W) * f), full = round(f * w1 + H + 1);
    // h2 is the height that is kept and o the columns cut at the left in the last pass. The same
    // example gives h2 = 12, o = 1 and w3 = round(15.79) = 16.
    const int h2 = full - 2 * l, o = round(g * (full - H - l)), w3 = round(g * h2 + w1 + 1 - 2 * o);
    const auto blend = [](int prev, int cur, int d) {
        // d is the share of the preceding pixel: 77 before 200 with d = 1024 gives 169. As offsets
        // are rounded to the nearest pixel, d can be negative, down to -2048, and the result then
        // overshoots: 0 before 255 with d = -1024 gives 319, which the clamp brings back to 255.
        const int v = (prev * d + cur * (4096 - d) + 2048) >> 12;
        return std::clamp(v, 0, 255);
    };
    // Each stage starts as pure background, so cells that no shifted line reaches become the
    // corners.
    std::vector<std::vector<int>> U(H, std::vector<int>(w1, bg)), V(h2, std::vector<int>(w1, bg)),
        R(h2, std::vector<int>(w3, bg));
    for (int y = 0; y < H; ++y) {
        // Counting from the top row for a left turn and from the bottom for a right one keeps
        // every shift at zero or above.
        const double B = t > 0 ? y * g : (H - y) * g;
        // Row 4 at 17 degrees is shifted by 0.598: n becomes 1 and d -1647.
        const int n = round(B), d = static_cast<int>(std::trunc((B - n) * 4096));
        int prev = bg;
        // prev takes the unblended source value, and only after the blend has used the old one. No
        // range test is needed, because n is at most round(H * g) and w1 leaves room for W more
        // pixels.
        for (int x = 0; x < W; ++x) U[y][n + x] = blend(prev, T[y][x], d), prev = T[y][x];
        // A positive fraction carries part of the last pixel into one more cell, where it mixes
        // with the background. With a negative d there is no such remainder.
        if (d > 0 && n + W < w1) U[y][n + W] = blend(prev, bg, d);
    }
    for (int x = 0; x < w1; ++x) {
        // For a left turn the left columns sink furthest, the opposite end from the row shears.
        const double B = t > 0 ? (w1 - x) * f : x * f;
        // C is the shift less the cut rows and may be negative; rows that fall outside 0 .. h2 - 1
        // are dropped.
        const int N = round(B), d = round((B - N) * 4096), C = N - l;
        int prev = bg;
        // prev moves on only for rows that land inside, so the first row kept blends with the
        // background and not with the row cut off above it.
        for (int y = 0; y < H; ++y)
            if (y + C >= 0 && y + C < h2) V[y + C][x] = blend(prev, U[y][x], d), prev = U[y][x];
        if (d > 0 && C + H < h2) V[C + H][x] = blend(prev, bg, d);
    }
    for (int y = 0; y < h2; ++y) {
        // Counts rows of the sheared picture, so h2 takes the place of H from the first pass.
        const double B = t > 0 ? y * g : (h2 - y) * g;
        const int O = round(B), d = round((B - O) * 4096), C = O - o;
        int prev = bg;
        for (int x = 0; x < w1; ++x)
            if (C + x >= 0 && C + x < w3) R[y][C + x] = blend(prev, V[y][x], d), prev = V[y][x];
        if (d > 0 && C + w1 < w3) R[y][C + w1] = blend(prev, bg, d);
    }
    return R;
}

TEST(ShearEngine, BlendsEveryPixelAsThePlainThreeShearsDo) {
    for (const double angle : {17.0, -23.5, 40.0}) {
        SCOPED_TRACE(angle);
        auto picture = RandomPicture(13, 9, ie8g, 11);
        std::vector<std::vector<int>> T(9, std::vector<int>(13));
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 13; ++x) T[y][x] = picture->GetScanline(y)[x];
        // Computed from T, a copy of the levels taken before the engine overwrites the picture.
        // The angles stay within the 45 degrees that ShearModel covers.
        const auto expected = ShearModel(T, angle, 77);
        RotateIEBitmap8(*picture, true, 77, nullptr, nullptr, angle);
        // At 17 degrees the model gives 16 x 12. Sizes are asserted first, since the loops below
        // index expected by the picture's own size.
        ASSERT_EQ(picture->Height(), static_cast<int32_t>(expected.size()));
        ASSERT_EQ(picture->Width(), static_cast<int32_t>(expected[0].size()));
        for (int y = 0; y < picture->Height(); ++y)
            for (int x = 0; x < picture->Width(); ++x)
                ASSERT_EQ(picture->GetScanline(y)[x], expected[y][x]) << x << "," << y;
    }
}

TEST(ShearEngine, RotatesGrayPaletteAndThirtyTwoBitPicturesByTheirOwnEngines) {
    // Such pictures used to be read as 1-bit rows.
    TIEBitmap rgb(100, 50, ie24RGB);
    rgb.Fill(clWhite);
    // This result only supplies the size that the other pixel kinds have to reach.
    RotateIEBitmap(rgb, true, nullptr, nullptr, TBGRTriple{}, 30);

    TIEBitmap gray(100, 50, ie8g);
    gray.Fill(200);
    RotateIEBitmap(gray, true, nullptr, nullptr, TBGRTriple{10, 10, 10}, 30);
    EXPECT_EQ(gray.PixelFormat(), ie8g);
    EXPECT_EQ(gray.Width(), rgb.Width());
    EXPECT_EQ(gray.Height(), rgb.Height());
    EXPECT_EQ(gray.GetPixel8(gray.Width() / 2, gray.Height() / 2), 200);
    EXPECT_EQ(gray.GetPixel8(0, 0), 10);

    // Palette indexes are never blended: only the picture's index and the background's
    // nearest entry appear.
    TIEBitmap indexed(100, 50, ie8p);
    for (int32_t i = 0; i < 256; ++i) indexed.SetPaletteColor(i, TBGRTriple{uint8_t(i), uint8_t(i), 0});
    // Set after the loop, which would otherwise overwrite it. It is the only entry with any red,
    // so it is the nearest to the background of red 250, and blending it with index 40 would give
    // away indexes between 7 and 40.
    indexed.SetPaletteColor(7, TBGRTriple{0, 0, 255});
    indexed.Fill(40);
    RotateIEBitmap(indexed, true, nullptr, nullptr, TBGRTriple{0, 0, 250}, 30);
    EXPECT_EQ(indexed.Width(), rgb.Width());
    for (int32_t y = 0; y < indexed.Height(); ++y)
        for (int32_t x = 0; x < indexed.Width(); ++x) {
            const uint8_t v = indexed.GetPixel8(x, y);
            ASSERT_TRUE(v == 40 || v == 7) << int(v);
        }

    TIEBitmap wide(100, 50, ie32bgrx);
    // Three different levels, so that a swapped channel order would show.
    wide.Fill(RGB(1, 2, 3));
    RotateIEBitmap(wide, true, nullptr, nullptr, TBGRTriple{9, 9, 9}, 30);
    EXPECT_EQ(wide.PixelFormat(), ie32bgrx);
    EXPECT_EQ(wide.Width(), rgb.Width());
    EXPECT_EQ(wide.GetPixelAsRGB(wide.Width() / 2, wide.Height() / 2), CreateRGB(1, 2, 3));
    EXPECT_EQ(wide.GetPixelAsRGB(0, 0), (TBGRTriple{9, 9, 9}));
}

TEST(ShearEngine, TurnsAnAlphaChannelAlongWithThePicture) {
    TIEBitmap picture(40, 20, ie24RGB);
    picture.Fill(clWhite);
    picture.GetAlphaChannel()->Fill(255);
    RotateIEBitmap(picture, false, nullptr, nullptr, TBGRTriple{}, 30);
    ASSERT_TRUE(picture.HasAlphaChannel());
    EXPECT_EQ(picture.GetAlphaChannel()->Width(), picture.Width());
    EXPECT_EQ(picture.GetAlphaChannel()->Height(), picture.Height());
    // The colour background has no say here: what the turn uncovers becomes fully transparent,
    // which is also why Full has to answer false below.
    EXPECT_EQ(picture.GetAlphaPixel(0, 0), 0);
    EXPECT_EQ(picture.GetAlphaPixel(picture.Width() / 2, picture.Height() / 2), 255);
    EXPECT_FALSE(picture.GetAlphaChannel()->Full());
}

TEST(NearestEngine, FillsOneBitCornersWithTheBackground) {
    for (TColor background : {clWhite, clBlack}) {
        TIEBitmap bw(40, 20, ie1g);
        bw.Fill(0);
        RotateNearest(bw, background, nullptr, nullptr, 30);
        // RotateNearest rounds its size: 34.64 + 10 = 44.64 gives 45. RotateBitmap1, tested on its
        // own below, truncates instead.
        EXPECT_EQ(bw.Width(), std::lround(std::cos(M_PI / 6) * 40 + 0.5 * 20));
        EXPECT_EQ(GetBitAt(bw.GetScanline(0), 0), background == clWhite);
        // The middle has to stay black under both backgrounds, which rules out a picture simply
        // filled over.
        EXPECT_FALSE(GetBitAt(bw.GetScanline(bw.Height() / 2), bw.Width() / 2));
    }
    TIEBitmap bw(40, 20, ie1g);
    bw.Fill(0);
    RotateBitmap1(bw, true, nullptr, nullptr, 30);
    EXPECT_TRUE(GetBitAt(bw.GetScanline(0), 0));
}

TEST(NearestEngine, OneBitMapsThroughSinesAndCosinesCutToFourDecimals) {
    // The mapping written out: cs and sn truncated to four decimals, every step truncated.
    // At 30 degrees a 10 x 15 picture already maps differently with the full cosine.
    for (const auto& [angle, W] : {std::pair{30.0, 10}, std::pair{-47.0, 23}, std::pair{60.0, 11}}) {
        SCOPED_TRACE(angle);
        const int H = 15;
        auto bw = RandomPicture(W, H, ie1g, 4);
        auto source = CopyOf(*bw);
        // The angle is negated because the mapping runs backwards, from a destination pixel to its
        // source.
        const double b = -angle / 57.295779513082320877;
        const double cs = std::trunc(std::cos(b) * 10000) / 10000, sn = std::trunc(std::sin(b) * 10000) / 10000;
        // For 23 x 15 at -47 degrees, cs = 0.6819 and sn = 0.7313 give 26.65 by 27.05, cut to 26 x
        // 27.
        const int W2 = static_cast<int>(std::fabs(W * cs) + std::fabs(H * sn));
        const int H2 = static_cast<int>(std::fabs(W * sn) + std::fabs(H * cs));
        RotateBitmap1(*bw, false, nullptr, nullptr, angle);
        ASSERT_EQ(bw->Width(), W2);
        ASSERT_EQ(bw->Height(), H2);
        for (int j = 0; j < H2; ++j) {
            const double v = j - (H2 / 2.0 - 0.5);
            // The row's start and the step along the row are truncated separately and must not be
            // summed first: 3.6 and 0.6 give 3 + 0, while their sum 4.2 would give 4.
            const int x0 = static_cast<int>((W / 2.0 - 0.5) + sn * v), y0 = static_cast<int>((H / 2.0 - 0.5) + cs * v);
            for (int i = 0; i < W2; ++i) {
                const double u = i - (W2 / 2.0 - 0.5);
                const int sx = x0 + static_cast<int>(cs * u), sy = y0 + static_cast<int>(-sn * u);
                const bool inside = sx >= 0 && sx < W && sy >= 0 && sy < H;
                // inside is tested first, so no row or bit beyond the source is read; outside
                // counts as false, the background passed in.
                ASSERT_EQ(GetBitAt(bw->GetScanline(j), i), inside && GetBitAt(source->GetScanline(sy), sx)) << i << "," << j;
            }
        }
    }
}

TEST(NearestEngine, MapsThroughTheCentresInEveryKind) {
    // A 1-pixel mark in the middle of an odd-sized picture stays in the middle.
    for (TIEPixelKind kind : kAllKinds) {
        SCOPED_TRACE(int(kind));
        auto picture = RandomPicture(21, 11, kind, 2);
        // Read before the turn, which replaces the picture. With 21 x 11 pixels the middle is
        // exactly (10, 5).
        const std::vector<uint8_t> centre = PixelBytes(*picture, 10, 5);
        RotateNearest(*picture, clRed, nullptr, nullptr, 33);
        EXPECT_EQ(picture->PixelFormat(), kind);
        // An even size has no middle pixel; this then takes the one left of or above the middle,
        // such as 11 of 24.
        EXPECT_EQ(PixelBytes(*picture, (picture->Width() - 1) / 2, (picture->Height() - 1) / 2), centre);
    }
}

TEST(AntialiasEngine, GivesTheSizeOfThePaddedTurnLessTheBorder) {
    TIEBitmap picture(60, 30, ie24RGB);
    picture.Fill(clWhite);
    RotateAntialias24(picture, clBlack, 2, nullptr, nullptr, 12.5);
    const double t = 12.5 * M_PI / 180;
    // 65 and 35 are the sides with three pixels of padding at each end, less one: 60 + 6 - 1 and
    // 30 + 6 - 1. The width is round(7.58 + 63.46) - 6 = 65.
    EXPECT_EQ(picture.Width(), std::lround(std::abs(std::sin(t)) * 35 + std::abs(std::cos(t)) * 65) - 6);
    EXPECT_EQ(picture.Height(), std::lround(std::abs(std::cos(t)) * 35 + std::abs(std::sin(t)) * 65) - 6);
}

TEST(AntialiasEngine, KeepsFlatAreasAndFillsCornersWithTheBackground) {
    for (uint8_t quality : {1, 2}) {
        TIEBitmap picture(50, 40, ie24RGB);
        picture.Fill(RGB(101, 150, 7));
        RotateAntialias24(picture, RGB(0, 0, 255), quality, nullptr, nullptr, -21);
        // Truncating a sum of weights that falls just short of 1 would turn 101 into 100.
        EXPECT_EQ(picture.GetPixel24(picture.Width() / 2, picture.Height() / 2), CreateRGB(101, 150, 7));
        EXPECT_EQ(picture.GetPixel24(0, 0), CreateRGB(0, 0, 255));
        EXPECT_EQ(picture.GetPixel24(picture.Width() - 1, picture.Height() - 1), CreateRGB(0, 0, 255));
    }
}

TEST(AntialiasEngine, BicubicOvershootIsCutNotMirrored) {
    // A one-pixel white line on black. The kernel's negative lobes fall on the pixels one to
    // two columns beside the line; cut at black they stay black, mirrored they would show as
    // faint bright bands on both sides.
    TIEBitmap picture(80, 80, ie24RGB);
    picture.Fill(clBlack);
    picture.FillRect(40, 0, 40, 79, clWhite);
    RotateAntialias24(picture, clBlack, 2, nullptr, nullptr, 4);
    // Only rows from the middle, away from the ends of the line. Each may hold one lit pixel or
    // two neighbours sharing the line; bands beside it would push the count above 2.
    for (int32_t y = 25; y < 55; ++y) {
        int32_t lit = 0;
        for (int32_t x = 0; x < picture.Width(); ++x) lit += picture.GetPixel24(x, y).rgbtGreen != 0;
        EXPECT_GE(lit, 1);
        EXPECT_LE(lit, 2) << "row " << y;
    }
}

namespace {

// The anti-aliased rotation written out plainly, one destination pixel and one channel at a
// time: the picture padded with three background pixels on every side and background beyond,
// turned about the centres, the padding's border taken off the result. Bicubic: each sample
// the sum over four rows of the sum over four taps, in that order, lifted by 1e-7 and
// truncated to 0 .. 255. Bilinear: the two rows' blends across, then the blend of those
// down, truncated.
std::vector<uint8_t> PlainTurn(TIEBitmap& picture, double degrees, bool bicubic, const uint8_t bg[3], int32_t& Wf,
                               int32_t& Hf) {
    const int32_t W = picture.Width(), H = picture.Height(), W2 = W + 6, H2 = H + 6;
    const double t = degrees * M_PI / 180, cs = std::cos(t), sn = std::sin(t);
    // Measured between the centres of the outermost pixels, hence the sides less one.
    const int32_t Wr = Round(std::abs(sn) * (H2 - 1) + std::abs(cs) * (W2 - 1));
    const int32_t Hr = Round(std::abs(cs) * (H2 - 1) + std::abs(sn) * (W2 - 1));
    // Taking off the border can leave nothing: 1 x 1 at 2 degrees gives round(6.21) - 6 = 0, which
    // is raised to 1.
    Wf = std::max(1, Wr - 6), Hf = std::max(1, Hr - 6);
    const double cxs = (W2 - 1) / 2.0, cys = (H2 - 1) / 2.0, cxd = (Wr - 1) / 2.0, cyd = (Hr - 1) / 2.0;
    auto sample = [&](int32_t px, int32_t py, int c) -> double {
        // Arguments are positions in the padded picture. The padding is not stored; anything
        // outside the real picture answers with the background.
        const int32_t x = px - 3, y = py - 3;
        return x < 0 || x >= W || y < 0 || y >= H ? bg[c] : picture.GetScanline(y)[3 * x + c];
    };
    // a is the distance past the second of four taps. The weights sum to 1 for any a; at 0.5 they
    // are -0.125, 0.625, 0.625 and -0.125, so levels 0, 255, 255, 0 give 318.75 and need cutting.
    auto weights = [](double a, double w[4]) {
        w[0] = -a * (1 - a) * (1 - a);
        w[1] = 1 - 2 * a * a + a * a * a;
        w[2] = a * (1 + a - a * a);
        w[3] = -(1 - a) * a * a;
    };
    std::vector<uint8_t> out(static_cast<size_t>(Wf) * Hf * 3);
    for (int32_t j = 0; j < Hf; ++j)
        for (int32_t i = 0; i < Wf; ++i) {
            // Adding 3 steps back over the border that was taken off, so the turn is about the
            // centre of the padded result.
            const double sx = cxs + (i + 3 - cxd) * cs - (j + 3 - cyd) * sn;
            const double sy = cys + (i + 3 - cxd) * sn + (j + 3 - cyd) * cs;
            // Truncation differs from floor only below zero, and there the taps reach index 2 at
            // most, still padding, so the result is the background either way.
            const int32_t x0 = static_cast<int32_t>(sx), y0 = static_cast<int32_t>(sy);
            if (!bicubic) {
                const double fx = sx - std::floor(sx), fy = sy - std::floor(sy);
                for (int c = 0; c < 3; ++c) {
                    const double top = sample(x0, y0, c) + (sample(x0 + 1, y0, c) - sample(x0, y0, c)) * fx;
                    const double bottom =
                        sample(x0, y0 + 1, c) + (sample(x0 + 1, y0 + 1, c) - sample(x0, y0 + 1, c)) * fx;
                    out[(static_cast<size_t>(j) * Wf + i) * 3 + c] = static_cast<uint8_t>(top + (bottom - top) * fy);
                }
                continue;
            }
            double wx[4], wy[4];
            weights(sx - x0, wx);
            weights(sy - y0, wy);
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                // The order matters for equality to the bit: floating-point sums depend on it, and
                // truncation can turn a difference in the last place into a whole level.
                for (int r = 0; r < 4; ++r) {
                    double row = 0;
                    for (int k = 0; k < 4; ++k) row += sample(x0 - 1 + k, y0 - 1 + r, c) * wx[k];
                    sum += row * wy[r];
                }
                // Without the lift, a flat 100 summed to 99.99999999999999 would be cut to 99.
                const double v = sum + 1e-7;
                // The limits are applied before the cast, because converting a double outside the
                // range of uint8_t is undefined.
                out[(static_cast<size_t>(j) * Wf + i) * 3 + c] = !(v > 0) ? 0 : v >= 255 ? 255 : static_cast<uint8_t>(v);
            }
        }
    return out;
}

}  // namespace

TEST(AntialiasEngine, BothQualitiesGiveThePlainSumsBitForBit) {
    // Noise, so that the bicubic kernel overshoots both ways; pictures of one pixel, one
    // column and one row; results whose rows end anywhere in a block of four pixels, wider
    // than one strip of columns, and tall enough to be cut into many bands of rows; angles in
    // every quadrant and a coloured background.
    struct Case { int32_t w, h; double degrees; };
    const Case cases[] = {{1, 1, 10},   {1, 37, 10},   {41, 1, -33.3}, {2, 2, 45},     {37, 23, 10},
                          {37, 23, -33.3}, {38, 24, 187}, {300, 200, 10}, {301, 203, 95.5}, {255, 17, -12.25}};
    const uint8_t bg[3] = {200, 30, 111};  // as the picture holds RGB(111, 30, 200)
    for (const uint8_t quality : {uint8_t{1}, uint8_t{2}})
        for (const Case& c : cases) {
            SCOPED_TRACE(quality == 2 ? "bicubic" : "bilinear");
            auto picture = RandomPicture(c.w, c.h, ie24RGB, static_cast<uint32_t>(c.w * 131 + c.h));
            int32_t Wf = 0, Hf = 0;
            // PlainTurn reads the picture as it is before the turn and takes the background in
            // stored order, blue first.
            const std::vector<uint8_t> expected = PlainTurn(*picture, c.degrees, quality == 2, bg, Wf, Hf);
            RotateAntialias24(*picture, RGB(111, 30, 200), quality, nullptr, nullptr, c.degrees);
            ASSERT_EQ(picture->Width(), Wf) << c.w << " x " << c.h << " by " << c.degrees;
            ASSERT_EQ(picture->Height(), Hf) << c.w << " x " << c.h << " by " << c.degrees;
            int64_t wrong = 0;
            // Differing rows are counted rather than stopped at, so a failure tells how much of
            // the picture is affected. Only pixel bytes are compared, not the row padding.
            for (int32_t y = 0; y < Hf; ++y)
                wrong += std::memcmp(picture->GetScanline(y), &expected[static_cast<size_t>(y) * Wf * 3],
                                     static_cast<size_t>(Wf) * 3) != 0;
            EXPECT_EQ(wrong, 0) << "rows differ, " << c.w << " x " << c.h << " by " << c.degrees;
        }
}

TEST(Rotation, GivesTheSameResultForPicturesInTemporaryFiles) {
    TPrivateTempFolder folder;
    auto memory = RandomPicture(23, 17, ie24RGB, 9);
    std::unique_ptr<TIEBitmap> filed;
    {
        TFileThresholdScope inFiles(0);
        filed = std::make_unique<TIEBitmap>();
        filed->Assign(memory.get());
    }
    // Without this the test could pass while comparing memory with memory.
    ASSERT_EQ(filed->Location(), ieInTempFile);
    // One result in memory for each path: anti-aliased, nearest, shears and the exact quarter
    // turn.
    auto a = CopyOf(*memory);
    RotateAntialias24(*a, clBlack, 1, nullptr, nullptr, 10);
    auto b = CopyOf(*memory);
    RotateNearest(*b, clBlack, nullptr, nullptr, 10);
    auto c = CopyOf(*memory);
    RotateIEBitmap(*c, true, nullptr, nullptr, TBGRTriple{}, 10);
    auto d = CopyOf(*memory);
    RotateNearest(*d, clBlack, nullptr, nullptr, 90);

    std::unique_ptr<TIEBitmap> copies[4];
    // Every turn works in place, so each engine needs its own copy, and each copy is again checked
    // to lie in a file.
    for (auto& f : copies) {
        TFileThresholdScope inFiles(0);
        f = std::make_unique<TIEBitmap>();
        f->Assign(filed.get());
        ASSERT_EQ(f->Location(), ieInTempFile);
    }
    TIEBitmap &fa = *copies[0], &fb = *copies[1], &fc = *copies[2], &fd = *copies[3];
    RotateAntialias24(fa, clBlack, 1, nullptr, nullptr, 10);
    RotateNearest(fb, clBlack, nullptr, nullptr, 10);
    RotateIEBitmap(fc, true, nullptr, nullptr, TBGRTriple{}, 10);
    RotateNearest(fd, clBlack, nullptr, nullptr, 90);
    EXPECT_TRUE(SamePixels(*a, fa));
    EXPECT_TRUE(SamePixels(*b, fb));
    EXPECT_TRUE(SamePixels(*c, fc));
    EXPECT_TRUE(SamePixels(*d, fd));
}

TEST(Rotation, ProgressStaysBelowOneHundred) {
    TProgressLog log;
    TIEBitmap picture(30, 20, ie24RGB);
    picture.Fill(clWhite);
    RotateIEBitmap(picture, true, nullptr, log.Event(), TBGRTriple{}, 30);
    RotateAntialias24(picture, clBlack, 1, nullptr, log.Event(), 10);
    RotateNearest(picture, clBlack, nullptr, log.Event(), 10);
    // Without any report the loop below would pass without testing anything.
    ASSERT_FALSE(log.values.empty());
    for (int32_t v : log.values) EXPECT_LT(v, 100);
}

TEST(RotateOperation, TurnsAQuarterExactly) {
    TImvoraProc proc;
    TIEBitmap& image = *proc.IEBitmap();
    auto source = RandomPicture(200, 100, ie24RGB, 31);
    image.Assign(source.get());
    proc.Rotate(90, false);
    ASSERT_EQ(image.Width(), 100);
    ASSERT_EQ(image.Height(), 200);
    // A left turn reads source (W - 1 - y, x) with W = 200, as in SourceOf. The steps of 7 and 3
    // only thin out the check.
    for (int32_t y = 0; y < 200; y += 7)
        for (int32_t x = 0; x < 100; x += 3) ASSERT_EQ(image.GetPixel24(x, y), source->GetPixel24(199 - y, x));
}

// A picture held by a VCL bitmap turns into new storage of that bitmap: every pixel as the
// turn of a picture in memory gives it, at sizes that end mid-tile, in both VCL formats.
TEST(RotateOperation, TurnsAVclBitmapAsAPictureInMemory) {
    for (const TIEPixelKind kind : {ie24RGB, ie32bgrx})
        for (const double degrees : {90.0, -90.0, 180.0})
            for (const auto& [w, h] : {std::pair{150, 77}, std::pair{3, 200}}) {
                SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " angle " << degrees << " " << w << "x" << h);
                auto source = RandomPicture(w, h, kind, 17);
                TBitmap held;
                source->CopyToTBitmap(&held);
                auto expected = CopyOf(*source);
                RotateNearest(*expected, clWhite, nullptr, nullptr, degrees);
                TImvoraProc proc;
                proc.SetAttachedBitmap(&held);
                proc.Rotate(degrees, false);
                // Detached before held is read back, so the result must already be in the bitmap
                // itself.
                proc.SetAttachedBitmap(nullptr);
                ASSERT_EQ(held.PixelFormat(), kind == ie24RGB ? pf24bit : pf32bit);
                TIEBitmap turned;
                turned.CopyFromTBitmap(&held);
                ASSERT_EQ(turned.PixelFormat(), kind);
                EXPECT_TRUE(SamePixels(turned, *expected));
            }
}

TEST(RotateOperation, LeavesCornersTransparentWhenThePictureHasAlpha) {
    struct TCase {
        TIEPixelKind kind;
        bool antiAlias;
        uint8_t quality;
    };
    // The same promise is checked across the switch combinations and kinds, as alpha has to follow
    // whichever path a turn takes.
    for (const TCase& c : {TCase{ie24RGB, true, 1}, TCase{ie24RGB, true, 2}, TCase{ie24RGB, true, 0},
                           TCase{ie24RGB, false, 0}, TCase{ie1g, true, 0}, TCase{ie8g, true, 1}}) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " " << c.antiAlias << " " << int(c.quality));
        TImvoraProc proc;
        // White differs from the black fill, so the corner colour checked at the end can only come
        // from the background.
        proc.SetBackground(clWhite);
        TIEBitmap& image = *proc.IEBitmap();
        image.Allocate(40, 30, c.kind);
        image.Fill(0);
        image.GetAlphaChannel()->Fill(255);
        proc.Rotate(30, c.antiAlias, c.quality);
        ASSERT_TRUE(image.HasAlphaChannel());
        EXPECT_EQ(image.GetAlphaChannel()->Width(), image.Width());
        EXPECT_EQ(image.GetAlphaChannel()->Height(), image.Height());
        EXPECT_EQ(image.GetAlphaPixel(0, 0), 0);
        EXPECT_EQ(image.GetAlphaPixel(image.Width() / 2, image.Height() / 2), 255);
        // The colour corners take the background all the same.
        EXPECT_EQ(image.GetPixelAsRGB(0, 0), CreateRGB(255, 255, 255));
    }
}

TEST(RotateOperation, ChoosesTheEngineByTheSwitches) {
    // Anti-aliased with a quality: the padded engine; without one: the shears.
    TImvoraProc proc;
    TIEBitmap& image = *proc.IEBitmap();
    image.Allocate(100, 50, ie24RGB);
    proc.Rotate(30, true, 0);
    EXPECT_EQ(image.Width(), 112);
    EXPECT_EQ(image.Height(), 94);
    // The previous turn has replaced the picture, so every case starts again from 100 x 50.
    image.Allocate(100, 50, ie24RGB);
    proc.Rotate(30, true, 1);
    EXPECT_EQ(image.Width(), std::lround(0.5 * 55 + std::cos(M_PI / 6) * 105) - 6);
    image.Allocate(100, 50, ie24RGB);
    proc.Rotate(30, false, 1);
    EXPECT_EQ(image.Width(), std::lround(std::cos(M_PI / 6) * 100 + 0.5 * 50));
    // Angle 0 does nothing at all.
    int32_t finished = 0;
    // Attached only now, so the turns above are not counted; undo is likewise switched on only
    // from here.
    proc.OnFinishWork = [&](TObject*) { ++finished; };
    proc.SetAutoUndo(true);
    proc.Rotate(0, true, 1);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(proc.GetUndoCount(), 0);
    proc.Rotate(12.5, false);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(proc.GetUndoCaption(0), "Rotate 12.5");
    proc.Rotate(-90, false);
    // Index 0 is the newest entry: it now names this turn, no longer the one by 12.5.
    EXPECT_EQ(proc.GetUndoCaption(0), "Rotate -90");
}

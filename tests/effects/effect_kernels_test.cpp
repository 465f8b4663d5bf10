// The single-purpose effects of the Filters/Effects and transformation dialogs, checked
// against exact values, python3 transcriptions, netpbm and ImageMagick.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "effects_oracle.h"
#include "effects_test_util.h"
#include "effects/mypix.h"
#include "platform/random.h"

namespace {

// Modulo 256, neighbouring columns differ by 37, rows by 91 and channels by 53, so a value taken
// from the adjacent pixel or channel shows up as a wrong byte. In channel 0, pixel (1, 0) holds 37
// + 11 = 48 and pixel (0, 1) holds 91 + 11 = 102.
void Pattern(TBitmap& bitmap, int32_t w, int32_t h, TPixelFormat format = pf24bit) {
    FillBitmap(bitmap, format, w, h, [](int32_t x, int32_t y, int32_t c) { return (x * 37 + y * 91 + c * 53 + 11) % 256; });
}

// On a flat picture pixel and partner are equal, so the value cancels out: ((255 - 90) + 90) / 2 =
// 127, whatever the colour was. The 32-bit input also pins that the effect leaves a 24-bit bitmap
// behind.
TEST(EmbossOffset, FlatPictureTurnsMidGrey) {
    TBitmap bitmap;
    FillBitmap(bitmap, pf32bit, 6, 5, [](int32_t, int32_t, int32_t c) { return 90 + c; });
    // The rectangle overhangs the 6 × 5 picture on every side, so this call also needs the effect
    // to clip it to the bitmap.
    Tmypix().EmbossOffset(bitmap, 2, -1, -3, -3, 50, 50);
    ASSERT_EQ(bitmap.PixelFormat(), pf24bit);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x)
            for (int32_t c = 0; c < 3; ++c) ASSERT_EQ(At(bitmap, x, y, c), 127);
}

TEST(EmbossOffset, PartnerFallsBackPerAxisInsideTheRectangle) {
    // A 7 × 6 picture with one value per pixel in every channel; the rectangle is
    // (1, 1)..(6, 5) and the offset (2, 2), so a partner past the rectangle is not its edge.
    TBitmap bitmap, original;
    // Inside the rectangle the values end at 10 * 5 + 40 * 4 = 210, so they fit a byte and the
    // lambda v below can repeat the formula without a modulo.
    FillBitmap(bitmap, pf24bit, 7, 6, [](int32_t x, int32_t y, int32_t) { return 10 * x + 40 * y; });
    original.Assign(bitmap);
    Tmypix().EmbossOffset(bitmap, 2, 2, 1, 1, 6, 5);
    const auto v = [](int32_t x, int32_t y) { return 10 * x + 40 * y; };
    // Inverted partner plus own value, halved with truncation. For (1, 1) with partner (3, 3):
    // ((255 - 150) + 50) / 2 = 155 / 2 = 77.
    const auto relief = [&](int32_t x, int32_t y, int32_t px, int32_t py) { return ((255 - v(px, py)) + v(x, y)) / 2; };
    struct TCase {
        int32_t x, y, px, py;
    } cases[] = {
        {1, 1, 3, 3},  // partner inside
        {4, 1, 4, 3},  // column offset leaves the rectangle: own column
        {1, 3, 3, 3},  // row offset leaves it: own row
        {4, 3, 4, 3},  // both: the pixel itself, mid-grey
        {5, 4, 5, 4},
    };
    for (const TCase& k : cases)
        for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(At(bitmap, k.x, k.y, c), relief(k.x, k.y, k.px, k.py)) << k.x << "," << k.y;
    EXPECT_EQ(At(bitmap, 4, 3, 0), 127);
    // Outside the rectangle nothing changes.
    for (int32_t x = 0; x < 7; ++x) {
        // Right and bottom are exclusive: row 5 and column 6 are the first ones past the
        // rectangle, row 0 and column 0 the last ones before it.
        EXPECT_EQ(At(bitmap, x, 0, 1), At(original, x, 0, 1));
        EXPECT_EQ(At(bitmap, x, 5, 1), At(original, x, 5, 1));
    }
    EXPECT_EQ(At(bitmap, 6, 2, 2), At(original, 6, 2, 2));
    EXPECT_EQ(At(bitmap, 0, 2, 2), At(original, 0, 2, 2));
}

TEST(EmbossOffset, ReadsEveryPartnerFromTheUnchangedPicture) {
    // With offset (−1, 0) a write-through would feed each result into its right neighbour.
    TBitmap bitmap;
    Pattern(bitmap, 9, 3);
    TBitmap original;
    original.Assign(bitmap);
    Tmypix().EmbossOffset(bitmap, -1, 0, 0, 0, 9, 3);
    // Column 0 is left out because its partner would be column -1; it falls back to its own column
    // and follows another formula than the rest.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 1; x < 9; ++x)
            for (int32_t c = 0; c < 3; ++c)
                ASSERT_EQ(At(bitmap, x, y, c), ((255 - At(original, x - 1, y, c)) + At(original, x, y, c)) / 2);
}

TEST(EmbossOffset, PartnersAcrossRowBandsComeFromTheUnchangedPicture) {
    // Tall enough to be worked in bands: a partner row in the next or the last band must
    // still be read as it was, whichever band runs first.
    for (const auto& [dx, dy] : {std::pair{0, 3}, std::pair{2, -5}, std::pair{-1, 70}}) {
        TBitmap bitmap, original;
        Pattern(bitmap, 160, 400);
        original.Assign(bitmap);
        Tmypix().EmbossOffset(bitmap, dx, dy, 0, 0, 160, 400);
        for (int32_t y = 0; y < 400; ++y)
            for (int32_t x = 0; x < 160; ++x) {
                // The rectangle is the whole picture here, so the fallback tests against 160 and
                // 400. With dy = 70, row 329 still reads row 399, while row 330 would need row 400
                // and keeps its own row.
                const int32_t px = x + dx >= 0 && x + dx < 160 ? x + dx : x;
                const int32_t py = y + dy >= 0 && y + dy < 400 ? y + dy : y;
                for (int32_t c = 0; c < 3; ++c)
                    ASSERT_EQ(At(bitmap, x, y, c), ((255 - At(original, px, py, c)) + At(original, x, y, c)) / 2)
                        << dx << "," << dy << " at " << x << "," << y;
            }
    }
}

// Script name handed to RunOracleScript, which looks for it in ZT_EFFECTS_SCRIPTS_DIR; the word
// after it in each call selects the operation.
const char* kOracle = "kernels_oracle.py";

// Builds the argument text for an oracle script, each number followed by a space. Whole numbers
// are printed without a decimal point (20 becomes "20"); the others get 17 significant digits,
// enough for a double to be read back exactly. Values must lie within the int64_t range, or the
// cast that tells the two apart is undefined.
std::string Args(std::initializer_list<double> values) {
    std::string out;
    for (const double v : values) {
        char text[64];
        std::snprintf(text, sizeof text, v == static_cast<int64_t>(v) ? "%.0f " : "%.17g ", v);
        out += text;
    }
    return out;
}

// ---- Buttonize ----

struct TButtonCase {
    // Sent to the script as its enum number, so the order of TButtonLight is part of the agreement
    // with the script.
    TButtonLight light;
    // Red sits in the low byte, then green, then blue: 0x1E3CC8 reaches the script as 200, 60, 30.
    TColor color;
    int32_t thickness;
};

class ButtonizeLights : public ::testing::TestWithParam<TButtonCase> {};

// Each case bevels the rectangle (2, 1)..(20, 16) of a 23 × 17 picture, which leaves a border on
// all sides where a stray write would differ from the script's result.
TEST_P(ButtonizeLights, MatchesPythonWithMulDivRampsAndMitredCorners) {
    const TButtonCase k = GetParam();
    TBitmap bitmap, expected;
    MakeBusyPicture(bitmap, 23, 17);
    // The script has to run first: it takes the bitmap as its input, and Buttonize then changes
    // that same bitmap in place.
    RunOracleScript(kOracle, "buttonize", bitmap,
                    Args({2, 1, 20, 16, static_cast<double>(k.thickness), static_cast<double>(static_cast<int>(k.light)),
                          static_cast<double>(k.color & 0xFF), static_cast<double>((k.color >> 8) & 0xFF),
                          static_cast<double>((k.color >> 16) & 0xFF)}),
                    &expected);
    Tmypix().Buttonize(bitmap, 2, 1, 20, 16, k.thickness, k.light, k.color);
    EXPECT_TRUE(SamePicture(bitmap, expected));
}

// The rectangle is 18 × 15, so the shorter side sets the limit and the case with thickness 40 is
// drawn with 15 div 2 = 7.
INSTANTIATE_TEST_SUITE_P(
    EveryLight, ButtonizeLights,
    ::testing::Values(TButtonCase{TButtonLight::NoLight, clWhite, 5}, TButtonCase{TButtonLight::TopRight, 0x1E3CC8, 5},
                      TButtonCase{TButtonLight::TopLeft, 0x1E3CC8, 4}, TButtonCase{TButtonLight::BottomRight, clWhite, 6},
                      TButtonCase{TButtonLight::BottomLeft, 0x40A020, 3},
                      // Thicker than half the rectangle: limited to 15 div 2.
                      TButtonCase{TButtonLight::TopRight, clWhite, 40}));

TEST(Buttonize, NoLightDarkensTheOuterEdgeToHalfAndOnePixelDrawsNothing) {
    TBitmap bitmap, original;
    FillBitmap(bitmap, pf24bit, 12, 10, [](int32_t, int32_t, int32_t c) { return 100 + 31 * c; });
    original.Assign(bitmap);
    Tmypix pix;
    pix.Buttonize(bitmap, 0, 0, 12, 10, 1, TButtonLight::TopLeft, clWhite);
    EXPECT_EQ(PixelBytes(bitmap), PixelBytes(original)) << "a bevel of one pixel has no ramp";
    // The first call changed nothing, so this one still starts from the original colours. With
    // thickness 4 the top and bottom bevels cover rows 0 to 3 and 6 to 9; row 5, probed below,
    // meets only the left and right ones.
    pix.Buttonize(bitmap, 0, 0, 12, 10, 4, TButtonLight::NoLight, clWhite);
    // The outer column: black at half strength (Round(v / 2), halves to even).
    EXPECT_EQ(At(bitmap, 11, 5, 0), 50);
    EXPECT_EQ(At(bitmap, 11, 5, 1), 66);  // 131 / 2 = 65.5 -> 66
    EXPECT_EQ(At(bitmap, 0, 5, 2), 81);   // 162 / 2
    EXPECT_EQ(At(bitmap, 5, 5, 0), 100) << "the middle is untouched";
}

// ---- SplitLight ----

TEST(SplitLight, BrightensMidTonesPassByPassAsPythonDoes) {
    // The ramp keeps black and white in place and lifts the values between, here 128 to 181.
    EXPECT_EQ(SineRampValue(0), 0);
    EXPECT_EQ(SineRampValue(128), 181);
    EXPECT_EQ(SineRampValue(255), 255);
    TBitmap bitmap;
    FillBitmap(bitmap, pf24bit, 2, 1, [](int32_t, int32_t, int32_t) { return 128; });
    Tmypix pix;
    pix.SplitLight(bitmap, 0, 0, 1, 1, 1, 0.5);
    // Halfway between 128 and its ramp value 181 lies 154.5; the expected byte is 154.
    EXPECT_EQ(At(bitmap, 0, 0, 1), 154);
    EXPECT_EQ(At(bitmap, 1, 0, 1), 128) << "outside the rectangle";
    // The rectangle now includes pixel 1, so only the pass count of 0 can keep it at 128.
    pix.SplitLight(bitmap, 0, 0, 2, 1, 0, 0.5);
    EXPECT_EQ(At(bitmap, 1, 0, 1), 128) << "no passes, no change";
    for (const int32_t passes : {3, 7}) {
        TBitmap busy, expected;
        MakeBusyPicture(busy, 19, 11);
        RunOracleScript(kOracle, "splitlight", busy, Args({1, 2, 17, 10, static_cast<double>(passes), 0.3}), &expected);
        pix.SplitLight(busy, 1, 2, 17, 10, passes, 0.3);
        EXPECT_TRUE(SamePicture(busy, expected)) << passes;
    }
}

// ---- ripples ----

// Every row is coded in the picture: green the row's low byte, red its high byte.
void RowCoded(TBitmap& bitmap, int32_t w, int32_t h) {
    // Blue carries the column and is unambiguous up to a width of 256. Row 699 is stored as green
    // 187 and red 2, since 699 = 2 * 256 + 187.
    FillBitmap(bitmap, pf24bit, w, h, [](int32_t x, int32_t y, int32_t c) {
        return c == 0 ? x % 256 : c == 1 ? y % 256 : y / 256;
    });
}

// Inverse of RowCoded: tells which source row a pixel was copied from, for example 187 + 256 * 2 =
// 699.
int32_t RowOf(const TBitmap& bitmap, int32_t x, int32_t y) {
    return At(bitmap, x, y, 1) + 256 * At(bitmap, x, y, 2);
}

// Plugged into Tmypix::Reseed so that a random effect starts from a known seed. The ripple test
// never sets the seed between its two runs, so their equality depends on this hook being called
// for each.
void FixedSeed() { SetRandSeed(4242); }

TEST(RippleRandom, MovesPixelsDownBelowTheAmplitudeEvenPast255AndReplaysWithTheSeed) {
    TBitmap bitmap, again;
    RowCoded(bitmap, 30, 700);
    again.Assign(bitmap);
    Tmypix pix;
    pix.Reseed = FixedSeed;
    // Above 255 on purpose: offsets run from 0 to 299 and would be cut if they were kept in a
    // byte.
    const int32_t a = 300;
    pix.RippleRandom(bitmap, 0, 0, 30, 700, a);
    int32_t largest = 0;
    for (int32_t y = 0; y < 700; ++y)
        for (int32_t x = 0; x < 30; ++x) {
            // Distance between where the pixel is now and the row it came from; a value of 0 or
            // more means it was taken from the same row or from above.
            const int32_t shift = y - RowOf(bitmap, x, y);
            ASSERT_GE(shift, 0);
            ASSERT_LT(shift, a);
            ASSERT_EQ(At(bitmap, x, y, 0), x) << "pixels stay in their column";
            largest = std::max(largest, shift);
        }
    EXPECT_GT(largest, 255) << "offsets are not held in a byte";
    pix.RippleRandom(again, 0, 0, 30, 700, a);
    EXPECT_EQ(PixelBytes(again), PixelBytes(bitmap));
}

TEST(RippleSawtooth, CopiesEachColumnByItsSawtoothOffsetIntoACopy) {
    for (const TRippleDirection direction : {TRippleDirection::Decreasing, TRippleDirection::Increasing})
        for (const int32_t a : {3, 300}) {
            TBitmap bitmap, original;
            RowCoded(bitmap, 320, 700);
            original.Assign(bitmap);
            // The rectangle is 312 columns wide, so even a = 300, with its period of 301 columns,
            // wraps round once and the restart of the sawtooth is covered.
            const int32_t left = 4, top = 10, right = 316, bottom = 690;
            Tmypix().RippleSawtooth(bitmap, a, left, top, right, bottom, direction);
            // Decreasing reads from f rows above, Increasing from f rows below.
            const int32_t sign = direction == TRippleDirection::Increasing ? -1 : 1;
            for (int32_t x = 0; x < 320; x += 1)
                for (int32_t y = 0; y < 700; ++y) {
                    int32_t want = y;
                    if (x >= left && x < right) {
                        // The offset climbs from 0 to a and starts again, giving 0, 1, 2, 3, 0 for
                        // a = 3.
                        const int32_t f = (x - left) % (a + 1);
                        const int32_t from = y - sign * f;
                        // A source row outside top..bottom - a - 1 leaves the pixel as it was. The
                        // last usable row is 686 for a = 3 and 389 for a = 300. With a = 3 and
                        // Decreasing, column 6 has f = 2: row 12 copies row 10, but row 11 would
                        // need row 9 and stays.
                        if (from >= top && from <= bottom - a - 1) want = from;
                    }
                    ASSERT_EQ(RowOf(bitmap, x, y), want) << x << "," << y << " a " << a;
                }
        }
}

// ---- fisheye ----

TEST(FisheyeDistort, MatchesPythonAndKeepsThePoleAndNonPositiveFactors) {
    for (const double factor : {0.25, 0.55, 1.05}) {
        TBitmap bitmap, expected;
        MakeBusyPicture(bitmap, 20, 14);
        RunOracleScript(kOracle, "fisheye", bitmap, Args({factor}), &expected);
        Tmypix().FisheyeDistort(bitmap, factor);
        // The lens runs in extended precision, python in double: a rounding may fall the
        // other way on rare pixels.
        int32_t off = 0;
        for (int32_t y = 0; y < 14; ++y)
            for (int32_t x = 0; x < 20; ++x)
                for (int32_t c = 0; c < 3; ++c) {
                    const int32_t d = std::abs(At(bitmap, x, y, c) - At(expected, x, y, c));
                    ASSERT_LE(d, 1) << factor << " at " << x << "," << y;
                    // As d is at most 1 here, the sum equals the number of differing bytes; the
                    // limit of 8 is just under 1 % of the 20 * 14 * 3 = 840 bytes.
                    off += d;
                }
        EXPECT_LE(off, 8) << factor << ": more than 1 % of the bytes differ";
    }
    // Factor 0.25 on width 20 puts the pole at r = 5: (15, 7) lies on it and keeps its colour.
    TBitmap bitmap, original;
    MakeBusyPicture(bitmap, 20, 14);
    original.Assign(bitmap);
    Tmypix pix;
    pix.FisheyeDistort(bitmap, 0.25L);
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(At(bitmap, 15, 7, c), At(original, 15, 7, c));
    // Within a millionth of the pole (r / R = 1 − 5e−7) the pixel keeps its colour too.
    bitmap.Assign(original);
    // The pole moves to 0.250000125 * 20 = 5.0000025, while the pixel stays at distance 5.
    pix.FisheyeDistort(bitmap, 0.250000125L);
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(At(bitmap, 15, 7, c), At(original, 15, 7, c));
    // Both calls work on the same bitmap, which is no longer needed as a reference; a freshly made
    // busy picture takes that role because MakeBusyPicture gives the same bytes every time.
    pix.FisheyeDistort(original, 0);
    pix.FisheyeDistort(original, -1);
    TBitmap fresh;
    MakeBusyPicture(fresh, 20, 14);
    EXPECT_EQ(PixelBytes(original), PixelBytes(fresh));
}

TEST(FisheyeDistort, FarSourcesWrapWithoutOverflow) {
    // Just inside the pole the source lies far beyond any 32-bit integer.
    TBitmap bitmap;
    // By the rule used above, factor 0.3 on width 400 puts the pole at radius 120, a whole number
    // of pixels, so columns come very close to it.
    MakeBusyPicture(bitmap, 400, 3);
    Tmypix().FisheyeDistort(bitmap, 0.3L);
    EXPECT_EQ(bitmap.Width(), 400);
}

// ---- thresholds ----

TEST(Thresholds, KeepOneChannelExclusiveAtBothEnds) {
    using TThreshold = void (Tmypix::*)(TBitmap&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) const;
    const struct {
        // Called through a member pointer with the lower and upper threshold first and the
        // rectangle after them.
        TThreshold op;
        int32_t channel;  // byte index: blue 0, green 1, red 2
    } ops[] = {{&Tmypix::ThresholdRed, 2}, {&Tmypix::ThresholdGreen, 1}, {&Tmypix::ThresholdBlue, 0}};
    // The values 100 and 200 equal the thresholds and turn to 0, as does 7 below them; 101, 150
    // and 199 lie strictly between and turn to 255.
    const int32_t values[] = {100, 101, 150, 199, 200, 7};
    const int32_t results[] = {0, 255, 255, 255, 0, 0};
    for (const auto& k : ops) {
        TBitmap bitmap;
        // All channels get the same value, so the result depends only on which channel the
        // operation keeps. The seventh pixel holds 150, which would become 0 or 255 if the
        // rectangle were overrun.
        FillBitmap(bitmap, pf24bit, 7, 1, [&](int32_t x, int32_t, int32_t) { return x < 6 ? values[x] : 150; });
        (Tmypix().*k.op)(bitmap, 100, 200, 0, 0, 6, 1);
        for (int32_t x = 0; x < 6; ++x)
            for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(At(bitmap, x, 0, c), c == k.channel ? results[x] : 0) << x;
        EXPECT_EQ(At(bitmap, 6, 0, 0), 150) << "outside the rectangle";
    }
}

// ---- flips and mirrors ----

TEST(FlipsAndMirrors, MatchNetpbm) {
    TTestFolder folder;
    // One odd and one even size, because only odd sizes have a middle column and row.
    for (const auto& [w, h] : {std::pair{9, 7}, std::pair{8, 6}}) {
        TBitmap bitmap;
        MakeBusyPicture(bitmap, w, h);
        WritePnmFile(PpmFromBitmap(bitmap), folder / "in.ppm");
        const std::string in = folder / "in.ppm", hw = std::to_string(w / 2), hh = std::to_string(h / 2);
        // The larger half, including the middle. For width 9, hw is 4 and cw is 5: mirroring left
        // to right joins columns 0 to 4 with columns 0 to 3 flipped, and right to left joins
        // columns 5 to 8 flipped with columns 4 to 8.
        const std::string cw = std::to_string(w - w / 2), ch = std::to_string(h - h / 2);
        // A mirror keeps the half it copies (with the middle column or row of an odd size)
        // and adds that half flipped.
        const struct {
            void (Tmypix::*op)(TBitmap&) const;
            std::string command;
        } cases[] = {
            {&Tmypix::FlipHorizontal, "pamflip -lr " + in},
            {&Tmypix::FlipVertical, "pamflip -tb " + in},
            {&Tmypix::MirrorLeftToRight, "pnmcat -lr <(pamcut -left 0 -width " + cw + " " + in +
                                             ") <(pamcut -left 0 -width " + hw + " " + in + " | pamflip -lr)"},
            {&Tmypix::MirrorRightToLeft, "pnmcat -lr <(pamcut -left " + cw + " -width " + hw + " " + in +
                                             " | pamflip -lr) <(pamcut -left " + hw + " -width " + cw + " " + in + ")"},
            {&Tmypix::MirrorTopToBottom, "pnmcat -tb <(pamcut -top 0 -height " + ch + " " + in +
                                             ") <(pamcut -top 0 -height " + hh + " " + in + " | pamflip -tb)"},
            {&Tmypix::MirrorBottomToTop, "pnmcat -tb <(pamcut -top " + ch + " -height " + hh + " " + in +
                                             " | pamflip -tb) <(pamcut -top " + hh + " -height " + ch + " " + in + ")"},
        };
        for (const auto& k : cases) {
            TBitmap work, expected;
            work.Assign(bitmap);
            (Tmypix().*k.op)(work);
            // The <(...) process substitutions need bash, not a plain sh. The whole command stands
            // in single quotes, so neither it nor the folder path may contain one.
            RunTool("pamflip", "netpbm", "bash -c '" + k.command + " > " + folder / "out.ppm" + "'");
            BitmapFromPnm(ReadPnmFile(folder / "out.ppm"), expected);
            EXPECT_TRUE(SamePicture(work, expected)) << k.command;
        }
    }
}

TEST(FlipsAndMirrors, MirrorOnWidthFiveCopiesColumnsZeroToTwoOntoFourToTwo) {
    TBitmap bitmap;
    FillBitmap(bitmap, pf32bit, 5, 1, [](int32_t x, int32_t, int32_t) { return 10 * x; });
    Tmypix().MirrorLeftToRight(bitmap);
    ASSERT_EQ(bitmap.PixelFormat(), pf24bit);
    // Columns 0 and 1 overwrite 4 and 3, replacing 40 and 30 by 0 and 10; the middle column keeps
    // its 20.
    const int32_t want[] = {0, 10, 20, 10, 0};
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(At(bitmap, x, 0, 0), want[x]);
}

// ---- Tiles and the bilinear resample ----

TEST(ResampleBilinearInto, MatchesPythonDownAndUpAndSkipsEmptyPictures) {
    // Shrinking, enlarging, a single source pixel and a single source row; the last two have no
    // second pixel to interpolate with along at least one axis.
    const struct {
        int32_t sw, sh, dw, dh;
    } sizes[] = {{37, 29, 11, 7}, {5, 4, 13, 9}, {1, 1, 3, 2}, {6, 1, 4, 3}};
    for (const auto& k : sizes) {
        TBitmap src, dest, expected;
        MakeBusyPicture(src, k.sw, k.sh);
        // The destination must have its format and size before the call, since its dimensions are
        // what sets the scale.
        dest.SetPixelFormat(pf24bit);
        dest.SetSize(k.dw, k.dh);
        RunOracleScript(kOracle, "resample", src, Args({static_cast<double>(k.dw), static_cast<double>(k.dh)}), &expected);
        Tmypix().ResampleBilinearInto(src, dest);
        EXPECT_TRUE(SamePicture(dest, expected)) << k.sw << "x" << k.sh << " to " << k.dw << "x" << k.dh;
    }
    TBitmap src, empty;
    MakeBusyPicture(src, 4, 4);
    empty.SetPixelFormat(pf24bit);
    // An empty picture is tried as destination and then as source; neither call may fail, and the
    // empty one must not be given a size.
    Tmypix().ResampleBilinearInto(src, empty);
    Tmypix().ResampleBilinearInto(empty, src);
    EXPECT_TRUE(empty.Empty());
}

TEST(Tiles, PlainTilesMatchPythonAndCountOneRedrawsThePicture) {
    for (const auto& [count, gap] : {std::pair{3, 2}, std::pair{4, 0}, std::pair{2, 5}}) {
        TBitmap bitmap, expected;
        MakeBusyPicture(bitmap, 41, 30);
        RunOracleScript(kOracle, "tiles", bitmap, Args({static_cast<double>(count), static_cast<double>(gap)}), &expected);
        Tmypix().Tiles(bitmap, count, gap, false);
        EXPECT_TRUE(SamePicture(bitmap, expected)) << count << " " << gap;
    }
    // The reference is a resample to the same size rather than the picture itself, so the test
    // need not assume that such a resample returns its input unchanged.
    TBitmap bitmap, resampled;
    MakeBusyPicture(bitmap, 17, 12);
    resampled.SetPixelFormat(pf24bit);
    resampled.SetSize(17, 12);
    Tmypix().ResampleBilinearInto(bitmap, resampled);
    Tmypix().Tiles(bitmap, 1, 0, false);
    EXPECT_TRUE(SamePicture(bitmap, resampled));
    Tmypix().Tiles(bitmap, 0, 0, false);
    EXPECT_TRUE(SamePicture(bitmap, resampled)) << "no tiles, no change";
}

TEST(Tiles, ColoredTilesDrawNineNumbersEachAndReplayWithTheSeed) {
    TBitmap plain, colored, again;
    MakeBusyPicture(plain, 41, 30);
    colored.Assign(plain);
    again.Assign(plain);
    Tmypix pix;
    pix.Tiles(plain, 3, 2, false);
    SetRandSeed(77);
    pix.Tiles(colored, 3, 2, true);
    // Taken before the seed is set again, as it records how far the coloured run advanced the
    // generator.
    const uint32_t after = RandSeed();
    SetRandSeed(77);
    pix.Tiles(again, 3, 2, true);
    EXPECT_EQ(PixelBytes(again), PixelBytes(colored));
    EXPECT_NE(PixelBytes(colored), PixelBytes(plain));
    // 41 × 30 at three a side with a gap of 2 (2 rows down): tiles 9 × 6, steps 11 and 8,
    // so 4 columns (x 2, 13, 24, 35) and 4 rows (y 2, 10, 18, 26): 16 tiles.
    SetRandSeed(77);
    // The fourth column and row run over the edge (35 + 9 = 44 of 41, 26 + 6 = 32 of 30) yet still
    // draw their nine numbers, which makes 144 draws. The argument 2 is arbitrary: the comparison
    // relies on a draw advancing the seed equally for any range.
    for (int32_t i = 0; i < 16 * 9; ++i) Random(2);
    EXPECT_EQ(after, RandSeed());
}

// ---- noise and mosaic ----

TEST(Noise, AmountsOneAndTwoAndTheOrderOfDraws) {
    TBitmap bitmap, original;
    MakeBusyPicture(bitmap, 9, 6);
    original.Assign(bitmap);
    Tmypix pix;
    // The noise added is Random(amount) - amount / 2, so amount 1 can only add 0 - 0, and amount 0
    // must leave the picture alone as well.
    pix.AddColorNoise(bitmap, 0, 0, 9, 6, 1);
    pix.AddMonoNoise(bitmap, 0, 0, 9, 6, 1);
    pix.AddColorNoise(bitmap, 0, 0, 9, 6, 0);
    EXPECT_EQ(PixelBytes(bitmap), PixelBytes(original));
    // Random(2) - 1 is -1 or 0. A byte that is already 0 must stay there: wrapping to 255 would
    // give a difference of 255 and fail.
    pix.AddColorNoise(bitmap, 0, 0, 9, 6, 2);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 9; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t d = At(bitmap, x, y, c) - At(original, x, y, c);
                ASSERT_TRUE(d == -1 || d == 0 || (d == 0 && At(original, x, y, c) == 0)) << d;
            }
    // Colour noise: blue, green, red per pixel; mono: one number per pixel.
    FillBitmap(bitmap, pf24bit, 2, 1, [](int32_t, int32_t, int32_t) { return 128; });
    // The seed is set once for the effect and once more for the loop, which repeats the draws in
    // the expected order. Offsets run from -30 to 30, so 128 stays within 98..158 and no clamping
    // hides a difference.
    SetRandSeed(9);
    pix.AddColorNoise(bitmap, 0, 0, 2, 1, 61);
    SetRandSeed(9);
    for (int32_t x = 0; x < 2; ++x)
        for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(At(bitmap, x, 0, c), 128 + Random(61) - 30) << x << " " << c;
    FillBitmap(bitmap, pf24bit, 2, 1, [](int32_t, int32_t, int32_t) { return 128; });
    SetRandSeed(9);
    pix.AddMonoNoise(bitmap, 0, 0, 2, 1, 61);
    SetRandSeed(9);
    for (int32_t x = 0; x < 2; ++x) {
        // Drawn outside the channel loop, since the three channels of a pixel share one number.
        const int32_t want = 128 + Random(61) - 30;
        for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(At(bitmap, x, 0, c), want) << x;
    }
}

TEST(Mosaic, BlocksTakeTheirTopLeftPixelFromTheRectanglesCorner) {
    TBitmap bitmap, original;
    MakeBusyPicture(bitmap, 13, 10);
    original.Assign(bitmap);
    Tmypix pix;
    // Block sizes of 1 and below have to leave every pixel as it is.
    pix.Mosaic(bitmap, 1, 0, 0, 13, 10);
    pix.Mosaic(bitmap, 0, 0, 0, 13, 10);
    pix.Mosaic(bitmap, -4, 0, 0, 13, 10);
    EXPECT_EQ(PixelBytes(bitmap), PixelBytes(original));
    pix.Mosaic(bitmap, 4, 2, 1, 12, 9);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 13; ++x) {
            const bool inside = x >= 2 && x < 12 && y >= 1 && y < 9;
            // Blocks are counted from the rectangle's corner, not the picture's. Pixel (7, 8)
            // takes 2 + 5 / 4 * 4 = 6 and 1 + 7 / 4 * 4 = 5, so it copies (6, 5). The rectangle is
            // 10 wide, which leaves the last block only columns 10 and 11.
            const int32_t sx = inside ? 2 + (x - 2) / 4 * 4 : x, sy = inside ? 1 + (y - 1) / 4 * 4 : y;
            for (int32_t c = 0; c < 3; ++c) ASSERT_EQ(At(bitmap, x, y, c), At(original, sx, sy, c)) << x << "," << y;
        }
}

}  // namespace

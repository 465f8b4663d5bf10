// Unsharp Mask and Auto Sharpen: the sharpening table against a python3 transcription,
// flat areas and the threshold, luminance-only sharpening, failures, and ImageMagick's
// unsharp mask as a check of the properties both share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>

#include "be_oracle.h"
#include "effects/be_color_models.h"
#include "effects/bitmap_editor.h"
#include "effects/gauss_blur.h"
#include "effects/pixel_access.h"
#include "platform/arith.h"
#include "effects_test_util.h"

namespace {
// Auto Sharpen takes the whole picture and nothing else.
static_assert(std::is_same_v<decltype(&Tbitmapeditor::AutoSharpen), void (Tbitmapeditor::*)(TBitmap*)>);

// A picture with a vertical edge (dark left, bright right) and a flat band below.
void EdgePicture(TBitmap& bitmap) {
    // Three flat areas meet here. Channel 0 is 60 in columns 0 to 19 and 180 from column 20 on,
    // and rows 20 to 29 hold 90 throughout. The tests below rely on columns 19 and 20 being the
    // two sides of the edge.
    FillBitmap(bitmap, pf24bit, 40, 30, [](int32_t x, int32_t y, int32_t c) {
        if (y >= 20) return 90 + 10 * c;
        return (x < 20 ? 60 : 180) + 15 * c;
    });
}

// Channel 2 is red and channel 0 is blue in memory, so the indexes run backwards to hand over red,
// green, blue.
int32_t Luma(const TBitmap& b, int32_t x, int32_t y) {
    return BeLuminanceOf(At(b, x, y, 2), At(b, x, y, 1), At(b, x, y, 0));
}

TEST(BeSharpen, TableMatchesTheTranscription) {
    for (float amount : {1.0f, 0.5f, 2.51667f}) {
        TbeTable65536 table;
        Tbitmapeditor::BuildSharpenTable(table, amount);
        // The amount travels as text with six decimals, 2.51667f as "2.516670", so an amount with
        // more digits would give the script a different number from the one the table was built
        // with.
        const auto rows = BeOracleTables("sharpen " + std::to_string(amount), kBeAdjustOracle);
        // Stops here if rows are missing, because the lookups with at() below would throw on an
        // unknown row name.
        ASSERT_EQ(rows.size(), 256u);
        int mismatches = 0;
        for (int i = 0; i < 256; ++i)
            for (int j = 0; j < 256; ++j)
                mismatches += table[static_cast<size_t>(i * 256 + j)] != rows.at("row" + std::to_string(i)).at(j);
        EXPECT_EQ(mismatches, 0) << amount;
        // The table is indexed by unblurred * 256 + blurred, so i * 257 is the diagonal: for i = 3
        // it is entry 771, row 3 and column 3. A pixel that the blur leaves alone must come out
        // unchanged.
        for (int i = 0; i < 256; ++i) EXPECT_EQ(table[static_cast<size_t>(i * 257)], i);  // unblurred = blurred
    }
}

// A small picture and one tall enough for its rows to be shared over the cores.
TEST(BeSharpen, LocalDifferenceMapIsTheNeighbourhoodMeanAgainstTheCentre) {
    for (auto [w, h] : {std::pair{23, 17}, {61, 900}}) {
        TBitmap bitmap;
        // The x * y term keeps one row from being a shifted copy of another, so a window taken
        // from the wrong row or column shows up as a mismatch.
        FillBitmap(bitmap, pf32bit, w, h, [](int32_t x, int32_t y, int32_t c) { return (x * 53 + y * 29 + c * 71 + x * y) % 256; });
        for (int32_t r : {1, 2, 3}) {
            TbeTreshtable map;
            Tbitmapeditor::BuildLocalDifferenceMap(r, map, bitmap);
            ASSERT_EQ(map.Width, w);
            // The grey value is the truncated integer mean of the three channels. It is truncated
            // per pixel before any summing, so adding up raw channels and dividing once at the end
            // could give another result.
            auto g = [&](int32_t x, int32_t y) { return (At(bitmap, x, y, 0) + At(bitmap, x, y, 1) + At(bitmap, x, y, 2)) / 3; };
            int32_t mismatches = 0;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    int32_t expected = 0;
                    // Pixels whose window would reach outside the picture are expected to be 0.
                    // For 23 x 17 and r = 3, the columns 3 to 19 and the rows 3 to 13 are worked
                    // out.
                    if (x >= r && y >= r && x < w - r && y < h - r) {
                        int32_t sum = 0;
                        for (int32_t dy = -r; dy <= r; ++dy)
                            for (int32_t dx = -r; dx <= r; ++dx) sum += g(x + dx, y + dy);
                        // The mean is truncated before the centre is subtracted. With r = 1, a sum
                        // of 1007 gives 1007 / 9 = 111, and a centre of 100 gives 11, where a
                        // rounded mean would give 12.
                        expected = std::abs(sum / ((2 * r + 1) * (2 * r + 1)) - g(x, y));
                    }
                    mismatches += map.At(x, y) != expected;
                }
            EXPECT_EQ(mismatches, 0) << w << " x " << h << " radius " << r;
        }
    }
}

TEST(BeSharpen, UniformPictureAndFlatAreasStayAsTheyWere) {
    TBitmap uniform, copy;
    FillBitmap(uniform, pf32bit, 30, 20, [](int32_t, int32_t, int32_t c) { return 40 + 50 * c; });
    copy.Assign(uniform);
    Tbitmapeditor editor;
    // Threshold 0 switches off the mix with the original, so the unchanged result has to come from
    // the sharpening itself: blurred equals unblurred here, which leads to the diagonal of the
    // table.
    editor.UnsharpMask(&uniform, {0, 0, 30, 20}, {.Radius = 2, .Amount = 1.5f, .Threshold = 0});
    EXPECT_EQ(PixelBytes(uniform), PixelBytes(copy));
    // With a threshold, pixels whose local difference is 0 keep their value; the edge
    // still gets stronger: darker on its dark side, brighter on its bright side.
    TBitmap picture, before;
    EdgePicture(picture);
    before.Assign(picture);
    editor.UnsharpMask(&picture, {0, 0, 40, 30}, {.Radius = 1.5, .Amount = 1, .Threshold = 3});
    // The check starts four rows below the top of the band at row 20, because windows nearer to it
    // take in pixels of the upper part and can have a local difference above 0. Where the
    // difference is 0 the mix is 0 / 3 sharpened and the rest original.
    for (int32_t y = 24; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(At(picture, x, y, c), At(before, x, y, c)) << x << "," << y;
    EXPECT_LT(Luma(picture, 19, 8), Luma(before, 19, 8));
    EXPECT_GT(Luma(picture, 20, 8), Luma(before, 20, 8));
    EXPECT_EQ(PixelBytes(picture) == PixelBytes(before), false);
}

TEST(BeSharpen, OnlyTheLuminanceChanges) {
    TBitmap picture, before;
    // The step adds the same 60 to all three channels, from (40, 90, 160) to (100, 150, 220), so
    // both halves have the same chroma and the blur across the edge cannot bring in a different
    // one.
    FillBitmap(picture, pf24bit, 30, 10, [](int32_t x, int32_t, int32_t c) {
        const int base[3] = {40, 90, 160};
        return base[c] + (x < 15 ? 0 : 60);
    });
    before.Assign(picture);
    Tbitmapeditor editor;
    editor.UnsharpMask(&picture, {0, 0, 30, 10}, {.Radius = 2, .Amount = 2, .Threshold = 0});
    for (int32_t x = 10; x < 20; ++x) {
        float y0, cr0, cb0, y1, cr1, cb1;
        BeRgbToYCbCr(At(before, x, 5, 2), At(before, x, 5, 1), At(before, x, 5, 0), y0, cr0, cb0);
        BeRgbToYCbCr(At(picture, x, 5, 2), At(picture, x, 5, 1), At(picture, x, 5, 0), y1, cr1, cb1);
        // The tolerance of 2 covers the rounding of the sharpened colours to whole bytes before
        // they are converted back to chroma.
        EXPECT_NEAR(cr1, cr0, 2.0f) << x;
        EXPECT_NEAR(cb1, cb0, 2.0f) << x;
    }
    // Without this an editor that did nothing would pass, since an untouched picture keeps its
    // chroma too. Column 14 is the last dark one before the step at 15.
    EXPECT_NE(Luma(picture, 14, 5), Luma(before, 14, 5));
}

TEST(BeSharpen, OnlyTheRectangleChangesAndAFailureComesAfterTheClosingProgress) {
    TBitmap picture, before;
    EdgePicture(picture);
    before.Assign(picture);
    Tbitmapeditor editor;
    // The limits are inclusive: column 24 and row 19 still belong to the rectangle, which is why
    // the check below starts beyond them. The rectangle holds the edge at columns 19 and 20, so
    // there is something to sharpen inside it.
    editor.UnsharpMask(&picture, {10, 0, 24, 19}, {.Radius = 2, .Amount = 1, .Threshold = 0});
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            if (x < 10 || x > 24 || y > 19) EXPECT_EQ(At(picture, x, y, 0), At(before, x, y, 0)) << x << "," << y;
    EXPECT_NE(At(picture, 19, 5, 0), At(before, 19, 5, 0));
    for (int32_t failAt : {25, 60, 100}) {
        std::vector<int32_t> reports;
        // The percentage is stored before the throw, so the failing report is in the list as well.
        // The handler refers to this round's list and is replaced at the start of the next round,
        // before the editor runs again.
        editor.OnProgress = [&](TObject*, int32_t percent) {
            reports.push_back(percent);
            if (percent == failAt) throw std::runtime_error("stop");
        };
        // The handler throws at exactly one percentage, so this also proves that 25, 60 and 100
        // are each reported; a percentage that was skipped would let the call finish normally.
        EXPECT_THROW(editor.UnsharpMask(&picture, {0, 0, 40, 30}, {.Radius = 2, .Amount = 1, .Threshold = 2}),
                     std::runtime_error);
        ASSERT_FALSE(reports.empty());
        // A last entry equal to failAt would mean that the exception left without the closing
        // report of 0, and a progress bar would stay where it stopped.
        EXPECT_EQ(reports.back(), 0) << failAt;
    }
}

TEST(BeSharpen, AgreesWithImageMagickOnFlatAndEdges) {
    TTestFolder folder;
    TBitmap picture, before;
    EdgePicture(picture);
    before.Assign(picture);
    const std::string in = folder / "edge.ppm", out = folder / "sharp.ppm";
    WritePnmFile(PpmFromBitmap(picture), in);
    // The argument 0x2+1+0 asks for an automatic kernel size, sigma 2, gain 1 and threshold 0, to
    // match the radius, amount and threshold given to the editor below.
    RunTool("convert", "imagemagick", "convert " + in + " -unsharp 0x2+1+0 " + out);
    TBitmap theirs;
    BitmapFromPnm(ReadPnmFile(out), theirs);
    Tbitmapeditor editor;
    editor.UnsharpMask(&picture, {0, 0, 40, 30}, {.Radius = 2, .Amount = 1, .Threshold = 0});
    // The three points lie in the band, the bright side and the dark side, away from the edge,
    // where both programs should leave the tone alone. At the edge only the direction of the
    // change is compared, not its size.
    for (auto [x, y] : {std::pair{5, 25}, {30, 5}, {5, 5}}) EXPECT_NEAR(Luma(picture, x, y), Luma(theirs, x, y), 1);
    // Both overshoot on each side of the edge.
    const int32_t dark = Luma(before, 19, 8), bright = Luma(before, 20, 8);
    EXPECT_LT(Luma(theirs, 19, 8), dark);
    EXPECT_LT(Luma(picture, 19, 8), dark);
    EXPECT_GT(Luma(theirs, 20, 8), bright);
    EXPECT_GT(Luma(picture, 20, 8), bright);
}

TEST(BeAutoSharpen, ParametersFromThePictureSize) {
    const TbeAutoSharpenParams p = AutoSharpenParameters(3000, 2000);
    EXPECT_NEAR(p.A, 2.51667, 5e-6);
    // This narrows the check above: it allows A from 2.5166625 to 2.5166675, so 2.516666... passes
    // while 2.51667 itself, doubled to 5.03334, would not.
    EXPECT_NEAR(2 * p.A, 5.03333, 5e-6);
    EXPECT_EQ(p.Threshold, 3);
    EXPECT_EQ(p.Block, 8);
    const TbeAutoSharpenParams small = AutoSharpenParameters(300, 200);
    EXPECT_EQ(small.Block, 2);
    // Compared without a tolerance, so for this large picture A must be the very double 3.2 and
    // not a value close to it.
    EXPECT_EQ(AutoSharpenParameters(30000, 30000).A, 3.2);
}

TEST(BeAutoSharpen, SharpensDetailAndLeavesFlatAreas) {
    TBitmap picture, before;
    // Left half flat, right half a checkerboard of 7-pixel squares.
    FillBitmap(picture, pf24bit, 240, 120, [](int32_t x, int32_t y, int32_t c) {
        return x < 120 ? 100 + 20 * c : ((x / 7 + y / 7) % 2 ? 70 : 170) + 20 * c;
    });
    before.Assign(picture);
    Tbitmapeditor editor;
    editor.AutoSharpen(&picture);
    int changedFlat = 0, changedTexture = 0;
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 240; ++x) {
            // Columns 60 to 179 count for neither side, because the seam at column 120 lets the
            // blur carry the checkerboard into the flat half. That leaves 60 x 120 = 7200 pixels
            // on each side, of which more than 3000 must change in the texture.
            const bool changed = At(picture, x, y, 1) != At(before, x, y, 1);
            (x < 60 ? changedFlat : changedTexture) += changed && (x < 60 || x >= 180);
        }
    EXPECT_EQ(changedFlat, 0);
    EXPECT_GT(changedTexture, 3000);
}
}  // namespace

// Every pixel against the rule worked out one at a time from the same blur, table and
// difference map: each channel sharpened by the table (unblurred, blurred), the luminance of
// that with the chroma of the unblurred pixel, and below the threshold a mix with the
// original by local difference / threshold. Odd widths, both pixel sizes, rectangles off
// the corner, and pictures tall enough to be shared over the cores.
TEST(BeSharpen, EveryPixelFollowsTheRuleOneAtATime) {
    struct Case {
        TPixelFormat format;
        int32_t w, h;
        TRect rect;
        int32_t threshold;
    };
    const Case cases[] = {{pf24bit, 37, 11, {0, 0, 37, 11}, 0},
                          {pf32bit, 37, 11, {3, 2, 30, 9}, 3},
                          {pf24bit, 203, 700, {0, 0, 203, 700}, 3},
                          {pf32bit, 131, 520, {5, 7, 120, 515}, 0},
                          {pf24bit, 45, 300, {2, 1, 44, 299}, 9}};
    for (const Case& c : cases) {
        TBitmap picture, before;
        // Flat checks with specks of noise, some of it strong enough to clip at 0 and 255.
        FillBitmap(picture, c.format, c.w, c.h, [](int32_t x, int32_t y, int32_t ch) {
            // The arithmetic is unsigned so that the products may wrap around without undefined
            // behaviour. The channel is counted from 1, otherwise channel 0 would add nothing to
            // the hash.
            const uint32_t hash = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^
                                  (static_cast<uint32_t>(ch + 1) * 83492791u);
            const int32_t base = ((x / 9 + y / 7) % 2 ? 40 : 200) + 10 * ch;
            // The shift leaves 24 bits, so the cast to a signed number stays non-negative. A hash
            // divisible by 5 gives -60 to 60, the others 0 to 2, which keeps many local
            // differences small enough for the threshold mix.
            const int32_t noise = hash % 5 == 0 ? static_cast<int32_t>(hash >> 8) % 121 - 60 : static_cast<int32_t>(hash >> 8) % 3;
            return std::clamp(base + noise, 0, 255);
        });
        before.Assign(picture);
        Tbitmapeditor editor;
        editor.UnsharpMask(&picture, c.rect, {.Radius = 2, .Amount = 1, .Threshold = c.threshold});

        // The rectangle's limits are inclusive and cut to the picture: {0, 0, 37, 11} on 37 x 11
        // becomes columns 0 to 36 and rows 0 to 10.
        const int32_t l = std::max(c.rect.Left, 0), t = std::max(c.rect.Top, 0);
        const int32_t r = std::min(c.w - 1, c.rect.Right), b = std::min(c.h - 1, c.rect.Bottom);
        TBitmap blurred, unblurred;
        // The area is cut out before it is blurred, so pixels outside the rectangle have no
        // influence on the blur. The unblurred copy must be taken between the conversion and the
        // blur.
        CopyBitmapRect(blurred, before, TRect{l, t, r, b});
        ConvertPixelFormat(blurred, pf24bit);
        unblurred.Assign(blurred);
        GaussianBlurBitmap(blurred, 2);
        TbeTreshtable map;
        // The difference map is taken from the blurred area, not from the original, so fine noise
        // counts for less against the threshold.
        Tbitmapeditor::BuildLocalDifferenceMap(2, map, blurred);
        TbeTable65536 table;
        Tbitmapeditor::BuildSharpenTable(table, 1);
        const int32_t bytes = c.format == pf32bit ? 4 : 3;
        int32_t mismatches = 0;
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                int32_t expected[4];
                // Starts from the original bytes, so pixels outside the rectangle and the fourth
                // byte of 32-bit pixels are expected to stay as they were.
                for (int32_t k = 0; k < bytes; ++k) expected[k] = At(before, x, y, k);
                if (x >= l && x <= r && y >= t && y <= b) {
                    int32_t s[3], u[3];
                    for (int32_t k = 0; k < 3; ++k) {
                        u[k] = At(unblurred, x - l, y - t, k);
                        s[k] = table[static_cast<size_t>(u[k] * 256 + At(blurred, x - l, y - t, k))];
                    }
                    float ys, crs, cbs, yu, cru, cbu;
                    BeRgbToYCbCr(s[2], s[1], s[0], ys, crs, cbs);
                    BeRgbToYCbCr(u[2], u[1], u[0], yu, cru, cbu);
                    // Overwrites s with the luminance of the sharpened colour and the chroma of
                    // the unblurred one. The mix below needs these values, not the ones straight
                    // from the table.
                    BeYCbCrToRgb(s[2], s[1], s[0], ys, cru, cbu);
                    const int32_t d = map.At(x - l, y - t);
                    for (int32_t k = 0; k < 3; ++k) {
                        if (c.threshold > 0 && d < c.threshold) {
                            const double f = static_cast<double>(d) / c.threshold;
                            // expected[k] still holds the original here. With threshold 3 and d =
                            // 1, a sharpened 90 over an original 60 gives 90 / 3 + 60 * 2 / 3 =
                            // 70. A difference equal to the threshold takes the sharpened value in
                            // full.
                            expected[k] = ClampedRound(s[k] * f + (1 - f) * expected[k], 0, 255);
                        } else {
                            expected[k] = s[k];
                        }
                    }
                }
                for (int32_t k = 0; k < bytes; ++k) mismatches += At(picture, x, y, k) != expected[k];
            }
        EXPECT_EQ(mismatches, 0) << c.w << " x " << c.h << " threshold " << c.threshold;
        EXPECT_NE(PixelBytes(picture), PixelBytes(before));
    }
}

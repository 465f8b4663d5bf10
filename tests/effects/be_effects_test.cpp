/*
 * Runs the bitmap editor's operations on small synthetic pictures and compares the results byte by
 * byte with ones obtained another way: from an outside tool, from a formula written out in the
 * test, or from the same steps done one at a time. An operation works in place, so a test keeps a
 * copy of the picture first and works out its expected bytes from that copy. Bytes outside the
 * rectangle, and the fourth byte of 32-bit pixels, have to stay as they were. Rectangle limits are
 * inclusive for some operations and exclusive for others, and the comparisons depend on which.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "effects/be_mask.h"
#include "effects/bitmap_editor.h"
#include "effects/gauss_blur.h"
#include "effects/pixel_access.h"
#include "effects_test_util.h"
#include "platform/arith.h"
#include "resample_oracle.h"
#include "test_application.h"

namespace {

// A smooth picture with a hard vertical edge and some noise, so that both branches of the
// edge-preserving weight are taken.
void EdgePicture(TBitmap& bitmap, TPixelFormat format, int32_t w, int32_t h) {
    // The seed is fixed and local, so two calls with the same format and size give the same
    // picture; tests that compare separate runs rely on that. The state also advances for the
    // fourth byte, so 24-bit and 32-bit pictures carry different noise.
    uint32_t state = 7;
    FillBitmap(bitmap, format, w, h, [&](int32_t x, int32_t y, int32_t c) {
        state = state * 1664525u + 1013904223u;
        const int32_t base = x < w / 2 ? 60 + 3 * y : 200 - 2 * x;
        // The top three bits give noise from -4 to 3. The clamp matters for larger pictures: at x
        // = 299 the right half's base is 200 - 598 = -398, and at y = 199 the left half's is 657.
        return c == 3 ? 77 : std::clamp(base + 20 * c + static_cast<int32_t>(state >> 29) - 4, 0, 255);
    });
}

TEST(BeNoiseRemoval, EdgePreservingBlurBlendsEachPixelWithItsBlurredCopy) {
    for (const TPixelFormat format : {pf24bit, pf32bit}) {
        TBitmap picture, before, blurred;
        EdgePicture(picture, format, 24, 14);
        before.Assign(picture);
        // The blur the operation takes: min((3 W + 3 H) / 2400 + 1.1, MaxRadius).
        blurred.Assign(picture);
        // The blur and the oracle work on three-byte pixels, so a 32-bit picture is reduced first
        // and its fourth byte is checked separately below.
        ConvertPixelFormat(blurred, pf24bit);
        // For 24 x 14 this is 114 / 2400 + 1.1 = 1.1475, well below the limit of 5 passed to the
        // operation, so the formula decides the radius here. The whole picture is blurred, so
        // pixels at the rectangle's edge are expected to take in neighbours outside it.
        GaussianBlurBitmap(blurred, (3.0 * 24 + 3.0 * 14) / 2400 + 1.1);
        TBitmap colours;
        colours.Assign(before);
        ConvertPixelFormat(colours, pf24bit);
        TTestFolder folder;
        WriteRawRows(colours, folder / "p.raw");
        WriteRawRows(blurred, folder / "b.raw");
        const std::vector<uint8_t> expected =
            RunResampleOracle("epblend " + folder / "p.raw" + " " + folder / "b.raw " + std::to_string(24 * 14));
        // The loops below index this buffer at three bytes per pixel, so a short result has to end
        // the test first.
        ASSERT_EQ(expected.size(), 24u * 14 * 3);
        Tbitmapeditor engine;
        const TRect rect{2, 1, 20, 12};  // inclusive limits
        engine.EdgePreservingBlur(&picture, rect, 5.0f);
        const int32_t bpp = format == pf32bit ? 4 : 3;
        for (int32_t y = 0; y < 14; ++y)
            for (int32_t x = 0; x < 24; ++x) {
                const bool inside = x >= rect.Left && x <= rect.Right && y >= rect.Top && y <= rect.Bottom;
                for (int32_t c = 0; c < bpp; ++c) {
                    // The oracle's rows are packed without padding, hence the plain y * 24 + x
                    // index. Outside the rectangle, and for the fourth byte, the original value is
                    // expected.
                    const int32_t want = inside && c < 3 ? expected[(static_cast<size_t>(y) * 24 + x) * 3 + c]
                                                         : At(before, x, y, c);
                    ASSERT_EQ(At(picture, x, y, c), want) << x << "," << y << " byte " << c << " format " << format;
                }
            }
    }
}

TEST(BeNoiseRemoval, MaxRadiusLimitsTheBlur) {
    TBitmap picture, blurred;
    EdgePicture(picture, pf24bit, 12, 10);
    blurred.Assign(picture);
    // The formula would give (36 + 30) / 2400 + 1.1 = 1.1275 for this size, so a limit of 0.6 is
    // what takes effect.
    GaussianBlurBitmap(blurred, 0.6);
    TTestFolder folder;
    WriteRawRows(picture, folder / "p.raw");
    WriteRawRows(blurred, folder / "b.raw");
    const auto expected = RunResampleOracle("epblend " + folder / "p.raw" + " " + folder / "b.raw 120");
    // With inclusive limits this rectangle reaches one column and one row past the picture, and
    // has to be clipped to it.
    Tbitmapeditor().EdgePreservingBlur(&picture, TRect{0, 0, 12, 10}, 0.6f);
    EXPECT_EQ(PixelBytes(picture), expected);
}

TEST(BeNoiseRemoval, RemoveRgbNoiseBlendsTheFilteredCopyInsideTheRectangle) {
    TBitmap picture, before, filtered;
    EdgePicture(picture, pf24bit, 20, 12);
    before.Assign(picture);
    filtered.Assign(picture);
    Tbitmapeditor engine;
    const TRect rect{3, 2, 15, 10};
    // The filter alone, with the same rectangle and a limit of 5, gives the copy that the noise
    // removal is expected to blend in.
    engine.EdgePreservingBlur(&filtered, rect, 5.0f);
    engine.RemoveRgbNoise(127, &picture, rect);
    int32_t changed = 0;
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 20; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t a = At(before, x, y, c), b = At(filtered, x, y, c);
                // The blend takes its rectangle's right and bottom as exclusive.
                const bool inside = x >= 3 && x < 15 && y >= 2 && y < 10;
                // The weights 128 and 127 add up to 255 and the division truncates: a = 100 and b
                // = 110 give 26770 / 255 = 104, not 105.
                const int32_t want = inside ? (a * 128 + 127 * b) / 255 : a;
                ASSERT_EQ(At(picture, x, y, c), want) << x << "," << y;
                changed += want != a;
            }
    // Makes sure the comparison was not passed by a picture that the filter hardly touched.
    EXPECT_GT(changed, 20);
    picture.Assign(before);
    engine.RemoveRgbNoise(0, &picture, rect);
    EXPECT_EQ(PixelBytes(picture), PixelBytes(before));
}

TEST(BeColorEffects, TintSetsOnlyItsOwnEnginesWeightsAndKeepsTheFourthByte) {
    TBitmap picture, before;
    EdgePicture(picture, pf32bit, 8, 6);
    before.Assign(picture);
    // Three engines: one does the tinting, one stays unused to show that the weights belong to a
    // single engine and are not shared, and one works out the expected pixels.
    Tbitmapeditor engine, other, reference;
    const TColor color = RGB(220, 120, 40);
    engine.TintWithColor(&picture, TRect{0, 0, 8, 6}, color, 200);
    reference.SetFilterWeightsFromColor(color);
    EXPECT_EQ(engine.FilterWeights(), reference.FilterWeights());
    EXPECT_EQ(other.FilterWeights(), kDefaultFilterWeights);
    // A TColor has red in its lowest byte, while the pixels below are packed with blue lowest.
    // RGB(220, 120, 40) is 0x2878DC and becomes 0xDC7828.
    const int32_t b = Tbitmapeditor::SwapRedBlue(static_cast<int32_t>(color));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const uint8_t* p = before.ScanLine(y) + 4 * x;
            const int32_t a = p[0] | p[1] << 8 | p[2] << 16;
            // The blend takes the share to keep, so strength 200 is passed as 255 - 200 = 55.
            const int32_t v = reference.BlendPixelValues(a, b, TBeKeep(55), TBeBlendMode::ColorFilter, 3);
            for (int32_t c = 0; c < 3; ++c) ASSERT_EQ(At(picture, x, y, c), (v >> (8 * c)) & 0xFF);
            ASSERT_EQ(At(picture, x, y, 3), 77);
        }
    picture.Assign(before);
    engine.TintWithColor(&picture, TRect{0, 0, 8, 6}, color, 0);
    EXPECT_EQ(PixelBytes(picture), PixelBytes(before));
}

TEST(BeColorEffects, BlendColorTakesChannelModesByteByByteAndPixelModesWhole) {
    TBitmap picture, before;
    EdgePicture(picture, pf24bit, 6, 5);
    before.Assign(picture);
    Tbitmapeditor engine;
    const TColor color = RGB(30, 150, 240);  // blue 240, green 150, red 30
    const uint8_t channel[3] = {240, 150, 30};
    struct Case {
        TBeBlendMode mode;
        int32_t strength;
        // True where the mode needs all three bytes of a pixel together, false where each byte is
        // blended on its own.
        bool whole;
    };
    // The two saturation modes fall on different sides: HsvSaturationHalf is worked out byte by
    // byte, HsvSaturation on the whole pixel.
    for (const Case& c : {Case{TBeBlendMode::Replace, 255, false}, Case{TBeBlendMode::Multiply, 100, false},
                          Case{TBeBlendMode::HsvSaturationHalf, 255, false}, Case{TBeBlendMode::HlsColor, 255, true},
                          Case{TBeBlendMode::ColorFilter, 180, true}, Case{TBeBlendMode::HsvSaturation, 255, true}}) {
        picture.Assign(before);
        engine.BlendColor(&picture, TRect{1, 1, 4, 3}, color, c.strength, c.mode);
        const TBeKeep keep(static_cast<uint8_t>(255 - c.strength));
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                // BlendColor counts the right and bottom limits as inside, so columns 1 to 4 and
                // rows 1 to 3 change.
                const bool inside = x >= 1 && x <= 4 && y >= 1 && y <= 3;
                const uint8_t* p = before.ScanLine(y) + 3 * x;
                // 0x1E96F0 is the same colour as the channel array, packed with blue lowest: 0x1E
                // is red 30, 0x96 green 150 and 0xF0 blue 240.
                const int32_t v = c.whole ? engine.BlendPixelValues(p[0] | p[1] << 8 | p[2] << 16,
                                                                    0x1E96F0, keep, c.mode, 3)
                                          : 0;
                for (int32_t k = 0; k < 3; ++k) {
                    const int32_t want = !inside ? p[k]
                                         : c.whole ? (v >> (8 * k)) & 0xFF
                                                   : Tbitmapeditor::BlendChannelValue(p[k], channel[k], keep, c.mode);
                    ASSERT_EQ(At(picture, x, y, k), want) << static_cast<int>(c.mode) << " at " << x << "," << y;
                }
            }
    }
    // Strength 0 and unsupported formats change nothing.
    picture.Assign(before);
    engine.BlendColor(&picture, TRect{0, 0, 6, 5}, color, 0, TBeBlendMode::HlsColor);
    EXPECT_EQ(PixelBytes(picture), PixelBytes(before));
    TBitmap mono;
    mono.SetPixelFormat(pf1bit);
    mono.SetSize(9, 3);
    const auto bits = PixelBytes(mono);
    engine.BlendColor(&mono, TRect{0, 0, 9, 3}, color, 255, TBeBlendMode::Replace);
    EXPECT_EQ(PixelBytes(mono), bits);
}

TEST(BeColorEffects, BlendColorsColourModeOverALargeAreaGivesEachPixelsOwnResult) {
    // Large enough for the results worked out by lightness first; every pair of largest and
    // smallest byte occurs, and the fourth byte of a 32-bit picture stays.
    Tbitmapeditor engine;
    const TColor color = RGB(255, 140, 0);
    for (const TPixelFormat format : {pf24bit, pf32bit}) {
        TBitmap picture, before;
        FillBitmap(picture, format, 520, 512, [](int32_t x, int32_t y, int32_t c) {
            // Blue follows the column and green the row, so 520 x 512 pixels hold each pair of the
            // two at least once, while red varies with both.
            return c == 0 ? x % 256 : c == 1 ? y % 256 : c == 2 ? (x * 7 + y * 13) % 256 : (x + y) % 256;
        });
        before.Assign(picture);
        engine.BlendColor(&picture, TRect{0, 0, 520, 512}, color, 255, TBeBlendMode::HlsColor);
        const int32_t bpp = format == pf24bit ? 3 : 4;
        for (int32_t y = 0; y < 512; ++y)
            for (int32_t x = 0; x < 520; ++x) {
                const uint8_t* p = before.ScanLine(y) + bpp * x;
                // Each pixel is worked out again on its own, so any shortcut taken for the large
                // area has to give exactly this value. 0xFF8C00 is the colour with red in the
                // highest byte.
                const int32_t v = engine.BlendPixelValues(p[0] | p[1] << 8 | p[2] << 16, 0xFF8C00, TBeKeep(0),
                                                          TBeBlendMode::HlsColor, 3);
                for (int32_t k = 0; k < bpp; ++k)
                    ASSERT_EQ(At(picture, x, y, k), k < 3 ? (v >> (8 * k)) & 0xFF : p[3]) << bpp << " at " << x << "," << y;
            }
    }
}

// The two effects done by hand from the engine's building blocks on a copy of the rectangle.
void GlowByHand(const TBitmap& source, TBitmap& glow, TColor color, int32_t strength, TBeBlendMode mode) {
    Tbitmapeditor e;
    TBitmap work;
    work.Assign(source);
    glow.Assign(source);
    const TRect r0{0, 0, source.Width(), source.Height()};
    TBEMask mask;
    // Built before the merge writes into glow, so the weights come from the source's own
    // luminance.
    mask.BuildLuminanceMask(&glow, 0);
    e.InvertColors(&work, r0);
    mask.MergeThroughMask(&glow, &work, TStrength255(255), TBeBlendMode::Replace, TBeMergeSource::SamePosition);
    uint8_t lo, hi, mean;
    // Measured after the merge, because the stretch has to use the levels of the merged picture,
    // not those of the source.
    e.GetLuminanceLevels(&glow, r0, lo, hi, mean);
    e.StretchLevels(&glow, r0, lo, hi);
    e.BlendColor(&glow, r0, color, 255, mode);
    // The inverted copy is no longer needed, so work becomes the source again for the last blend.
    // That blend writes into its second bitmap, glow, which is the result handed back.
    work.Assign(source);
    e.BlendBitmap(&work, &glow, TPoint{0, 0}, r0, strength, TBeBlendMode::Darken);
}

void NegativeByHand(const TBitmap& source, TBitmap& neg, TColor color, int32_t strength, TBeBlendMode mode) {
    Tbitmapeditor e;
    TBitmap work;
    work.Assign(source);
    neg.Assign(source);
    const TRect r0{0, 0, source.Width(), source.Height()};
    TBEMask mask;
    mask.BuildLuminanceMask(&neg, 0);
    e.InvertColors(&work, r0);
    mask.MergeThroughMask(&neg, &work, TStrength255(255), TBeBlendMode::Replace, TBeMergeSource::SamePosition);
    uint8_t lo, hi, mean;
    e.GetLuminanceLevels(&neg, r0, lo, hi, mean);
    // Unlike the glow, the stretch aims 5 percent above the measured high level, limited to 255: a
    // level of 200 gives 210, one of 250 gives 255.
    e.StretchLevels(&neg, r0, lo, std::min(255, Round(1.05 * hi)));
    work.Assign(source);
    TBEMask contours;
    // The contours are taken from the stretched negative, so this has to follow the stretch and
    // come before the tinted copy is merged in.
    contours.BuildContoursMask(&neg, 0);
    // The tint's strength is a fixed 50; the caller's strength counts in the KeepLuminosity blend
    // further down.
    e.BlendColor(&work, r0, color, 50, mode);
    contours.MergeThroughMask(&neg, &work, TStrength255(255), TBeBlendMode::Replace, TBeMergeSource::SamePosition);
    work.Assign(source);
    e.BlendBitmap(&work, &neg, TPoint{0, 0}, r0, strength, TBeBlendMode::KeepLuminosity);
    const TbeDpointarray curve = {{0, 0}, {115.5882, 97.3636}, {186.1765, 153.9273}, {255, 255}};
    // Three of the four curves are left empty. The curve given lies below the diagonal, taking
    // about 186 to 154, so it darkens the middle levels. It comes after the blend with the source,
    // so strength does not weaken it.
    e.ApplyCurvePoints(&neg, r0, {}, {}, {}, curve, TbeChannelTableMode::PerChannel);
}

TEST(BeColorEffects, GlowAndNegativeVariationsFollowTheirStepsAtTheClippedCorner) {
    // A dim picture, so that the negative's stretch to 1.05 times its high level counts.
    TBitmap bright, dim;
    // Large enough that the histogram's high limit skips a pixel (0.03 percent of them).
    EdgePicture(bright, pf24bit, 80, 56);
    // Three fifths of a byte is at most 153, and 1.05 times that is about 161, so the stretch's
    // upper limit stays clear of the cap at 255.
    FillBitmap(dim, pf24bit, 80, 56, [&](int32_t x, int32_t y, int32_t c) { return At(bright, x, y, c) * 3 / 5; });
    // A rectangle reaching left of and above the picture: the effect lands where its copy
    // came from, the picture's top-left corner, not at (-4, -3).
    const TRect rect{-4, -3, 65, 45};
    struct Case {
        bool glow;
        TColor color;
        int32_t strength;
        TBeBlendMode mode;
    };
    for (const Case& c : {Case{true, RGB(255, 120, 0), 255, TBeBlendMode::HlsColor},
                          Case{true, RGB(0, 90, 255), 120, TBeBlendMode::Screen},
                          Case{false, RGB(40, 200, 90), 255, TBeBlendMode::Replace},
                          Case{false, RGB(200, 30, 220), 90, TBeBlendMode::HlsHue}}) {
        const TBitmap& picture = c.glow ? bright : dim;
        TBitmap part;
        // The limits are inclusive, so after clipping columns 0 to 65 and rows 0 to 45 remain,
        // which is the 66 x 46 checked next.
        CopyBitmapRect(part, picture, rect);
        ASSERT_EQ(part.Width(), 66);
        ASSERT_EQ(part.Height(), 46);
        TBitmap result, expected;
        result.Assign(picture);
        Tbitmapeditor engine;
        if (c.glow) {
            engine.ColorGlowEffect(&result, rect, c.color, c.strength, c.mode);
            GlowByHand(part, expected, c.color, c.strength, c.mode);
        } else {
            engine.NegativeVariation(&result, rect, c.color, c.strength, c.mode);
            NegativeByHand(part, expected, c.color, c.strength, c.mode);
        }
        int32_t changed = 0;
        for (int32_t y = 0; y < 56; ++y)
            for (int32_t x = 0; x < 80; ++x)
                for (int32_t k = 0; k < 3; ++k) {
                    // The by-hand result starts at the picture's corner, so it is read at the same
                    // x and y; beyond the copied part the picture has to be untouched.
                    const int32_t want = x < 66 && y < 46 ? At(expected, x, y, k) : At(picture, x, y, k);
                    ASSERT_EQ(At(result, x, y, k), want) << (c.glow ? "glow " : "negative ") << x << "," << y;
                    changed += want != At(picture, x, y, k);
                }
        EXPECT_GT(changed, 30);
    }
}

TEST(BeColorEffects, GlowOverTheWholePictureFollowsItsSteps) {
    // The whole picture, in both colour formats, the fourth byte included.
    for (const TPixelFormat format : {pf24bit, pf32bit})
        for (const TBeBlendMode mode : {TBeBlendMode::HlsColor, TBeBlendMode::Screen}) {
            TBitmap picture, result, expected;
            EdgePicture(picture, format, 80, 56);
            result.Assign(picture);
            Tbitmapeditor engine;
            engine.ColorGlowEffect(&result, TRect{0, 0, 80, 56}, RGB(255, 120, 0), 200, mode);
            GlowByHand(picture, expected, RGB(255, 120, 0), 200, mode);
            ASSERT_EQ(result.PixelFormat(), format);
            EXPECT_EQ(PixelBytes(result), PixelBytes(expected)) << static_cast<int>(mode);
            // Equal results would prove nothing if neither way had changed the picture.
            EXPECT_NE(PixelBytes(result), PixelBytes(picture));
        }
}

TEST(BeResizeNearest, MatchesPamscaleNomixAndKeepsTheFormat) {
    TTestFolder folder;
    TBitmap source, large;
    NoisyPicture(source, pf24bit, 13, 9, 21);
    // Enlarged past a few hundred kilobytes, the rows are made in bands on several threads,
    // each band starting at a row of its own.
    NoisyPicture(large, pf24bit, 71, 53, 22);
    struct TCase {
        const TBitmap* From;
        int32_t W, H;
    };
    // The cases shrink, enlarge, keep the width while changing the height, and go down to a single
    // pixel. The last two hold 400 x 301 x 3 = 361200 and 150 x 997 x 3 = 448650 bytes of pixels,
    // for the work in bands.
    for (auto [from, w, h] : {TCase{&source, 2, 3}, TCase{&source, 5, 4}, TCase{&source, 29, 20},
                              TCase{&source, 13, 31}, TCase{&source, 1, 1}, TCase{&large, 400, 301},
                              TCase{&large, 150, 997}}) {
        WritePnmFile(PpmFromBitmap(*from), folder / "in.ppm");
        // With -nomix the tool picks whole source pixels instead of averaging them, which is what
        // makes an exact comparison possible.
        RunTool("pamscale", "netpbm",
                "pamscale -nomix -xsize " + std::to_string(w) + " -ysize " + std::to_string(h) + " " +
                    folder / "in.ppm" + " > " + folder / "out.ppm 2>/dev/null");
        TBitmap expected, picture;
        BitmapFromPnm(ReadPnmFile(folder / "out.ppm"), expected);
        picture.Assign(*from);
        Tbitmapeditor().ResizeNearest(&picture, w, h);
        ASSERT_EQ(picture.Width(), w);
        ASSERT_EQ(picture.Height(), h);
        EXPECT_EQ(PixelBytes(picture), PixelBytes(expected)) << w << "x" << h;
    }
    // 3 to 2 columns takes columns 0 and 1; 32-bit pixels keep their fourth byte.
    TBitmap wide;
    // The tens digit names the column and the units digit the channel, so the bytes expected below
    // show which source pixel was taken.
    FillBitmap(wide, pf32bit, 3, 1, [](int32_t x, int32_t, int32_t c) { return 10 * x + c; });
    Tbitmapeditor().ResizeNearest(&wide, 2, 1);
    ASSERT_EQ(wide.PixelFormat(), pf32bit);
    EXPECT_EQ(PixelBytes(wide), (std::vector<uint8_t>{0, 1, 2, 3, 10, 11, 12, 13}));
    // An 8-bit picture keeps its colour table.
    TBitmap grey;
    grey.SetPixelFormat(pf8bit);
    TPaletteEntry entries[256];
    // Red runs backwards, so entry 7 has red 248; a plain grey table put in its place would show 7
    // and be noticed.
    for (int i = 0; i < 256; ++i) entries[i] = {static_cast<uint8_t>(255 - i), 0, static_cast<uint8_t>(i), 0};
    grey.SetPaletteEntries(0, 256, entries);
    grey.SetSize(4, 2);
    for (int32_t x = 0; x < 4; ++x) grey.ScanLine(1)[x] = static_cast<uint8_t>(50 + x);
    Tbitmapeditor().ResizeNearest(&grey, 2, 4);
    ASSERT_EQ(grey.PixelFormat(), pf8bit);
    EXPECT_EQ(grey.PaletteEntry(7).peRed, 248);
    // Row 3 of 4 comes from source row 1, and column 1 of 2 from source column 2, which holds 50 +
    // 2.
    EXPECT_EQ(grey.ScanLine(3)[1], 52);
}

TEST(BeResizeNearest, SizesBelowOneOrUnchangedDoNothing) {
    TBitmap picture, before;
    NoisyPicture(picture, pf24bit, 5, 4, 1);
    before.Assign(picture);
    // The picture is not restored between the sizes, since none of them may change it.
    for (auto [w, h] : {std::pair{0, 4}, std::pair{5, -2}, std::pair{5, 4}}) {
        Tbitmapeditor().ResizeNearest(&picture, w, h);
        EXPECT_EQ(picture.Width(), 5);
        EXPECT_EQ(PixelBytes(picture), PixelBytes(before));
    }
}

TEST(BeWatermark, ShadeAmountsFollowTheFontColour) {
    // The amounts are in blue, green, red order. The mean is 100: red lies 100 above it and gives
    // 100 + 90 = 190, green lies on it and gives 90, and blue lies 100 below, where the distance
    // counts 0.55, so -55 + 90 = 35.
    EXPECT_EQ(WatermarkShadeAmounts(RGB(200, 100, 0)), (TbeChannelAmounts{35, 90, 190, 0}));
    // Far below the mean: round(0.55 d) + 90, no lower than -255 (never reached by bytes).
    EXPECT_EQ(WatermarkShadeAmounts(RGB(255, 255, 0)), (TbeChannelAmounts{-4, 175, 175, 0}));
    // The mean is 85, so red and green lie 85 below it: round(-46.75) + 90 = 43.
    EXPECT_EQ(WatermarkShadeAmounts(RGB(0, 0, 255)), (TbeChannelAmounts{255, 43, 43, 0}));  // 170 + 90 capped
}

struct WatermarkRun {
    TBitmap picture, before, letters;  // letters: the text's luminance mask as drawn
};

// Draws "Zarvo" at (x, y) on a 120 × 40 picture; letters holds the white-on-black text.
void Watermark(WatermarkRun& run, TWatermarkStyle style, int32_t transparency, int32_t x = 6, int32_t y = 4) {
    TestApplication();
    EdgePicture(run.picture, pf24bit, 120, 40);
    run.before.Assign(run.picture);
    TFont font;
    // A negative height asks for the height of the characters themselves, without the internal
    // leading of the text cell.
    font.SetHeight(-22);
    font.Color = RGB(200, 100, 0);
    Tbitmapeditor().DrawTextWatermark(&run.picture, TPoint{x, y}, "Zarvo", font, style, transparency);
    // The same text as the operation draws it, for the letters' places.
    run.letters.SetPixelFormat(pf24bit);
    TCanvas& c = run.letters.Canvas();
    c.Font = font;
    // White on black makes each byte of letters the coverage of that pixel: 0 outside the text,
    // 255 fully inside, and values between on smoothed edges.
    c.Font.Color = clWhite;
    const int32_t tw = c.TextWidth("Zarvo"), th = c.TextHeight("Zarvo");
    // The box is one trailing space wider than the text and 6 percent higher, and the text is
    // centred in it. The letters match the picture only as long as these sizes agree with the
    // operation's own.
    const int32_t w = c.TextWidth("Zarvo "), h = Round(1.06 * th);
    c.Brush.Color = clBlack;
    run.letters.SetSize(w, h);
    c.FillRect(TRect{0, 0, w, h});
    // With a clear brush the text is drawn without filling its background.
    c.Brush.Style = bsClear;
    c.TextOut((w - tw) / 2, (h - th) / 2, "Zarvo");
}

TEST(BeWatermark, StylesChangeOnlyTheLettersAndTransparencyHundredKeepsThePicture) {
    for (const TWatermarkStyle style :
         {TWatermarkStyle::FontColor, TWatermarkStyle::Lighten, TWatermarkStyle::Shade, TWatermarkStyle::Invert}) {
        WatermarkRun run;
        Watermark(run, style, 0);
        int32_t full = 0;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 120; ++x) {
                // 6 and 4 are Watermark's default position, so lx and ly are places within the
                // text's box.
                const int32_t lx = x - 6, ly = y - 4;
                const bool inBox = lx >= 0 && ly >= 0 && lx < run.letters.Width() && ly < run.letters.Height();
                const int32_t m = inBox ? At(run.letters, lx, ly, 0) : 0;
                if (m == 0) {
                    for (int32_t k = 0; k < 3; ++k) ASSERT_EQ(At(run.picture, x, y, k), At(run.before, x, y, k));
                    continue;
                }
                // Partly covered edge pixels are a mixture of picture and letter, so only full
                // coverage is held to the style's exact result.
                if (m != 255) continue;
                ++full;
                const int32_t b = At(run.before, x, y, 0), g = At(run.before, x, y, 1), r = At(run.before, x, y, 2);
                const int32_t got[3] = {At(run.picture, x, y, 0), At(run.picture, x, y, 1), At(run.picture, x, y, 2)};
                switch (style) {
                case TWatermarkStyle::FontColor:  // the font colour itself
                    EXPECT_EQ(got[0], 0);
                    EXPECT_EQ(got[1], 100);
                    EXPECT_EQ(got[2], 200);
                    break;
                case TWatermarkStyle::Lighten: EXPECT_GT(got[0] + got[1] + got[2], b + g + r); break;
                case TWatermarkStyle::Shade: EXPECT_GT(got[2], got[0]); break;  // toward the orange font
                case TWatermarkStyle::Invert:
                    EXPECT_EQ(got[0], 255 - b);
                    EXPECT_EQ(got[2], 255 - r);
                    break;
                }
            }
        // Without a number of fully covered pixels, the style checks above would have passed on
        // nothing.
        EXPECT_GT(full, 40) << static_cast<int>(style);
        // At transparency 100 the strength is 255 - Round(255) = 0. The picture is drawn afresh by
        // this call, so nothing of the first run remains in it.
        Watermark(run, style, 100);
        EXPECT_EQ(PixelBytes(run.picture), PixelBytes(run.before));
    }
}

TEST(BeWatermark, HalfTransparencyBlendsAndAPositionPartlyOutsideIsClipped) {
    WatermarkRun solid, half;
    // At x = -20 the left part of the text's box falls outside the picture and has to be cut off,
    // not moved to column 0.
    Watermark(solid, TWatermarkStyle::Invert, 0, -20, 25);
    Watermark(half, TWatermarkStyle::Invert, 50, -20, 25);
    // Strength 255 - round(127.5) = 127 (halves to even 128? 2.55 × 50 is 127.4999...).
    const int32_t strength = 255 - Round(2.55 * 50);
    int32_t checked = 0;
    for (int32_t y = 25; y < 40; ++y)
        for (int32_t x = 0; x < 60; ++x)
            for (int32_t k = 0; k < 3; ++k) {
                const int32_t a = At(half.before, x, y, k), s = At(solid.picture, x, y, k);
                // The solid run serves as the letter's full effect, and the half run has to be its
                // mix with the original. Where no letter lies a equals s, and since the weights
                // add up to 255 the formula gives a back exactly.
                ASSERT_EQ(At(half.picture, x, y, k), (a * (255 - strength) + strength * s) / 255);
                checked += a != s;
            }
    EXPECT_GT(checked, 30);
}

TEST(BeWatermark, DrawsOnAWorkerWhileTheMainThreadTints) {
    TestApplication();
    WatermarkRun alone;
    // Both expected pictures are made one after the other, before the thread starts, so they show
    // what each operation gives when nothing else is running.
    Watermark(alone, TWatermarkStyle::Shade, 20);
    TBitmap tinted, tintedAlone;
    EdgePicture(tinted, pf24bit, 300, 200);
    tintedAlone.Assign(tinted);
    Tbitmapeditor().TintWithColor(&tintedAlone, TRect{0, 0, 300, 200}, RGB(10, 200, 30), 255);

    WatermarkRun threaded;
    // The worker fills threaded through a reference, so the main thread must leave it alone until
    // the join below.
    std::thread worker([&] { Watermark(threaded, TWatermarkStyle::Shade, 20); });
    // The tint changes the filter weights of its own engine, so each thread works with a separate
    // engine.
    Tbitmapeditor mainEngine;
    mainEngine.TintWithColor(&tinted, TRect{0, 0, 300, 200}, RGB(10, 200, 30), 255);
    worker.join();
    EXPECT_EQ(PixelBytes(threaded.picture), PixelBytes(alone.picture));
    EXPECT_EQ(PixelBytes(tinted), PixelBytes(tintedAlone));
}

}  // namespace

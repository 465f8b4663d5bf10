// Colour filters and colourings: the luminosity methods against a python3 transcription,
// the photographic filter table, and the exact rules of the colourings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "effects_oracle.h"
#include "effects_test_util.h"
#include "effects/be_color_models.h"
#include "effects/color_convert.h"
#include "effects/mypix.h"
#include "effects/photo_filters.h"

namespace {

const char* kOracle = "kernels_oracle.py";

// Channel 0 is blue in memory, while the arguments come as red, green, blue.
void Solid(TBitmap& bitmap, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b) {
    FillBitmap(bitmap, pf24bit, w, h, [&](int32_t, int32_t, int32_t c) { return c == 0 ? b : c == 1 ? g : r; });
}

struct TRgbPixel {
    int32_t r, g, b;
    // The generated comparison lets EXPECT_EQ compare whole pixels, so one failure reports all
    // three channels together.
    bool operator==(const TRgbPixel&) const = default;
};

TRgbPixel PixelAt(const TBitmap& bitmap, int32_t x, int32_t y) {
    return {At(bitmap, x, y, 2), At(bitmap, x, y, 1), At(bitmap, x, y, 0)};
}

// GoogleTest finds this operator by the argument's type and prints the colour in failure messages
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const TRgbPixel& p) {
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

// ---- ApplyColorFilter ----

TEST(ApplyColorFilter, DensityZeroChangesNothingInAnyModeAndFullNormalFillsTheColour) {
    TBitmap original;
    MakeBusyPicture(original, 12, 9);
    Tmypix pix;
    // Negative numbers are included because they count as Normal, which must also have no effect
    // at density 0.
    for (int32_t mode = -2; mode <= 25; ++mode) {
        TBitmap work;
        work.Assign(original);
        pix.ApplyColorFilter(work, 0, 0, 12, 9, 0x3060C0, 0, mode, false, 0);
        EXPECT_TRUE(SamePicture(work, original)) << "mode " << mode;
    }
    TBitmap work;
    work.Assign(original);
    pix.ApplyColorFilter(work, 0, 0, 12, 9, 0x3060C0, 100, 99, true, 4);
    EXPECT_TRUE(SamePicture(work, original)) << "a number that is no mode keeps the picture";
    // The picture is still unchanged at this point, so the same copy can be used again. The colour
    // has red in its lowest byte, and 0x3060C0 therefore fills with red 0xC0, green 0x60 and blue
    // 0x30.
    pix.ApplyColorFilter(work, 2, 1, 10, 8, 0x3060C0, 100, -5, false, 0);  // a negative mode counts as Normal
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            const bool inside = x >= 2 && x < 10 && y >= 1 && y < 8;
            EXPECT_EQ(PixelAt(work, x, y), (inside ? TRgbPixel{0xC0, 0x60, 0x30} : PixelAt(original, x, y)));
        }
}

TEST(ApplyColorFilter, LuminosityMethodsOneTwoAndFourMatchPython) {
    for (const int32_t method : {1, 2, 4})
        for (const int32_t density : {100, 65}) {
            TBitmap bitmap, expected;
            MakeBusyPicture(bitmap, 16, 12);
            // The script takes the colour as decimal red, green, blue. 200 90 30 is the 0x1E5AC8
            // passed below, and the two must be changed together.
            RunOracleScript(kOracle, "filter", bitmap,
                            "200 90 30 " + std::to_string(density) + " " + std::to_string(method), &expected);
            Tmypix().ApplyColorFilter(bitmap, 0, 0, 16, 12, 0x1E5AC8, density, 0, true, method);
            // HLS in python works on fractions of 1 for the hue, ours in degrees: a channel
            // may round the other way.
            int32_t off = 0;
            for (int32_t y = 0; y < 12; ++y)
                for (int32_t x = 0; x < 16; ++x)
                    for (int32_t c = 0; c < 3; ++c) {
                        const int32_t d = std::abs(At(bitmap, x, y, c) - At(expected, x, y, c));
                        // Only method 2 goes through HLS and may be off by one, the others must
                        // match exactly. The limit on the sum below then allows at most 4 such
                        // deviations among the 16 × 12 × 3 = 576 samples, so a general drift still
                        // fails.
                        ASSERT_LE(d, method == 2 ? 1 : 0) << method << " " << density << " at " << x << "," << y;
                        off += d;
                    }
            EXPECT_LE(off, 4) << method;
        }
}

TEST(ApplyColorFilter, LabAndHsvMethodsKeepThePixelsLightnessAndValue) {
    TBitmap original, lab, hsv;
    MakeBusyPicture(original, 16, 12);
    lab.Assign(original);
    hsv.Assign(original);
    // Method 0 works in Lab and method 3 in HSV. Each gets its own copy, as the filter changes the
    // picture in place.
    Tmypix().ApplyColorFilter(lab, 0, 0, 16, 12, 0x1E5AC8, 100, 0, true, 0);
    Tmypix().ApplyColorFilter(hsv, 0, 0, 16, 12, 0x1E5AC8, 100, 0, true, 3);
    // LabFromRgb expects channels as fractions of 1, so the bytes are divided by 255 first.
    const auto labOf = [](const TRgbPixel& p) {
        TLabVector out{};
        LabFromRgb(TLabVector{p.r / 255.0f, p.g / 255.0f, p.b / 255.0f}, out);
        return out;
    };
    // At density 100 in Normal the blend is the colour itself: its a and b with the
    // pixel's L, back to RGB (out-of-gamut colours clip there).
    const TLabVector colour = labOf({0xC8, 0x5A, 0x1E});
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const TRgbPixel p = PixelAt(original, x, y), v = PixelAt(hsv, x, y);
            TLabVector rgb{};
            RgbFromLab(TLabVector{labOf(p)[0], colour[1], colour[2]}, rgb);
            // nearbyint rounds halves to even in the default rounding mode, and the comparison for
            // Lab is exact.
            const auto byte = [](float f) { return static_cast<int32_t>(std::nearbyint(f * 255.0)); };
            EXPECT_EQ(PixelAt(lab, x, y), (TRgbPixel{byte(rgb[0]), byte(rgb[1]), byte(rgb[2])})) << x << "," << y;
            // The value in HSV is the largest channel, so only the maximum is compared, with 1
            // allowed for rounding back to bytes.
            EXPECT_NEAR(std::max({v.r, v.g, v.b}), std::max({p.r, p.g, p.b}), 1) << x << "," << y;
        }
}

// ---- photographic filters ----

TEST(PhotoFilterTable, NamesColoursAndNotesInTheirOrder) {
    EXPECT_STREQ(PhotoFilterNames[0], "#1A UV");
    EXPECT_STREQ(PhotoFilterNames[1], "#2A ");
    EXPECT_STREQ(PhotoFilterNames[31], "#102");
    EXPECT_STREQ(PhotoFilterNames[64], "#106");
    EXPECT_STREQ(PhotoFilterColorNames[4], "CG 455");
    EXPECT_STREQ(PhotoFilterColorNames[50], "Red (RG 665)");
    // These entries have a filter name but no colour name. Code that shows the text must expect an
    // empty one.
    for (const int32_t i : {15, 16, 23, 25}) EXPECT_STREQ(PhotoFilterColorNames[i], "") << i;
    EXPECT_STREQ(PhotoFilterNotes[0], "Use outdoors, to reduce blue and add warmth to scene.");
    EXPECT_STREQ(PhotoFilterNotes[1], "Reduce excess blue caused by haze. Ideal for mountain, aerial and marine scenes.");
    EXPECT_STREQ(PhotoFilterNotes[10], "Has no visual effect on digital images.");
    EXPECT_STREQ(PhotoFilterNotes[64], "Converts an S-4 type photocell response to eye luminosity response");
    // Runs over the whole table: a note of more than 20 characters and a name starting with # rule
    // out entries that were left blank or shifted.
    for (int32_t i = 0; i < kPhotoFilterCount; ++i) {
        for (const char* text : {PhotoFilterNames[i], PhotoFilterColorNames[i], PhotoFilterNotes[i]})
            for (const char* maker : {"Kodak", "Wratten", "Schott"}) EXPECT_EQ(std::string(text).find(maker), std::string::npos) << i;
        EXPECT_GT(std::string(PhotoFilterNotes[i]).size(), 20u) << i;
        EXPECT_EQ(PhotoFilterNames[i][0], '#') << i;
    }
    const TPhotoFilterColor& deepYellow = PhotoFilterColors[8];
    EXPECT_EQ(deepYellow.r, 255);
    EXPECT_EQ(deepYellow.g, 202);
    EXPECT_EQ(deepYellow.b, 0);
}

TEST(ApplyPhotoFilter, MultipliesKeepingBrightnessAndReportsTheFilter) {
    std::string note, name, colorName;
    TColor used = 0;
    TBitmap bitmap;
    Solid(bitmap, 2, 1, 100, 150, 200);
    Tmypix pix;
    // The rectangle takes in only the left of the two pixels. With the 35 per cent return worked
    // out below, green is 0.35 × (150 - 119) + 119 = 129.85, so 130, and blue is 0.35 × 200 = 70.
    pix.ApplyPhotoFilter(note, name, colorName, used, bitmap, 0, 0, 1, 1, 100, false, 0, 8);
    // The reported colour has red in the lowest byte: 255, 202, 0 becomes 0x00CAFF.
    EXPECT_EQ(used, 0x00CAFFu);
    EXPECT_EQ(name, "#15");
    EXPECT_EQ(colorName, "Deep Yellow");
    EXPECT_EQ(note, PhotoFilterNotes[8]);
    // Multiply: (100, Round(150 × 202 / 255) = 119, 0); then back toward the pixel at
    // Round((150 / 255)² × 100) = 35: Round(0.35 × (pixel − result) + result).
    EXPECT_EQ(PixelAt(bitmap, 0, 0), (TRgbPixel{100, 130, 70}));
    EXPECT_EQ(PixelAt(bitmap, 1, 0), (TRgbPixel{100, 150, 200}));
    // White (index 10) changes nothing.
    pix.ApplyPhotoFilter(note, name, colorName, used, bitmap, 0, 0, 2, 1, 100, false, 0, 10);
    EXPECT_EQ(PixelAt(bitmap, 1, 0), (TRgbPixel{100, 150, 200}));
}

TEST(ApplyPhotoFilter, CustomColourAndIndicesOutsideTheTableGiveEmptyTexts) {
    TBitmap bitmap, original;
    MakeBusyPicture(bitmap, 5, 4);
    original.Assign(bitmap);
    Tmypix pix;
    for (const int32_t index : {-1, 65, 1000}) {
        // The texts start as "x", so finding them empty proves that the call cleared them and
        // didn't just leave them alone.
        std::string note = "x", name = "x", colorName = "x";
        TColor used = 0x123456;
        // The custom flag is false, so the red passed here is ignored. An index outside the table
        // then means no filter at all and the picture stays as it was.
        pix.ApplyPhotoFilter(note, name, colorName, used, bitmap, 0, 0, 5, 4, 100, false, clRed, index);
        EXPECT_TRUE(note.empty() && name.empty() && colorName.empty()) << index;
        EXPECT_TRUE(SamePicture(bitmap, original)) << index;
    }
    std::string note = "x", name = "x", colorName = "x";
    TColor used = 0;
    // With the custom flag set, the colour comes from the argument and the index of -1 does no
    // harm. There is no table entry to describe it, so the texts are empty.
    pix.ApplyPhotoFilter(note, name, colorName, used, bitmap, 0, 0, 5, 4, 100, true, 0x00FF00, -1);
    EXPECT_EQ(used, 0x00FF00u);
    EXPECT_TRUE(note.empty() && name.empty() && colorName.empty());
    EXPECT_FALSE(SamePicture(bitmap, original));
}

// ---- sepias and colorizes ----

TEST(Sepia, ClassicIsWeightedGreyThroughThreeGammas) {
    TBitmap bitmap;
    // Three pixels: black, white and the colour (160, 100, 40). Black and white are fixed points
    // of any power curve, so only the third one shows the tint.
    FillBitmap(bitmap, pf24bit, 3, 1, [](int32_t x, int32_t, int32_t c) { return x == 0 ? 0 : x == 1 ? 255 : 40 + 60 * c; });
    Tmypix().SepiaClassic(bitmap, 0, 0, 3, 1);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), (TRgbPixel{0, 0, 0}));
    EXPECT_EQ(PixelAt(bitmap, 1, 0), (TRgbPixel{255, 255, 255}));
    // (160, 100, 40): grey Round(48 + 60 + 4) = 112.
    const auto curve = [](double g, double p) { return static_cast<int32_t>(std::nearbyint(255 * std::pow(g / 255, p))); };
    // Red gets the exponent 0.7 and blue 1.45, while green keeps the grey. The grey 112 becomes
    // (143, 112, 77), which is the brown tone.
    EXPECT_EQ(PixelAt(bitmap, 2, 0), (TRgbPixel{curve(112, 0.7), 112, curve(112, 1.45)}));
}

TEST(Colorize, KindsOutsideTheirRangeChangeNothingAndEveryKindTints) {
    TBitmap original;
    MakeBusyPicture(original, 10, 8);
    Tmypix pix;
    // The valid sepia kinds are 0 to 4; -1 and 5 are the nearest numbers outside.
    for (const int32_t kind : {-1, 5, 9}) {
        TBitmap work;
        work.Assign(original);
        pix.SepiaStudio(kind, 80, 0, 0, work, 0, 0, 10, 8);
        EXPECT_TRUE(SamePicture(work, original)) << kind;
    }
    // The valid colorize kinds are 0 to 7. The cast passes numbers that are no kind, and the
    // picture must survive them.
    for (const int32_t kind : {-1, 8}) {
        TBitmap work;
        work.Assign(original);
        pix.ColorizeByMode(static_cast<TColorizeKind>(kind), 100, work, 0, 0, 10, 8, 0x2080E0);
        EXPECT_TRUE(SamePicture(work, original)) << kind;
    }
    // This loop and the next only require that some pixel changed. They don't check the resulting
    // tones, so a wrong tint would still pass.
    for (int32_t kind = 0; kind <= 4; ++kind) {
        TBitmap work;
        work.Assign(original);
        pix.SepiaStudio(kind, 80, 10, -5, work, 0, 0, 10, 8);
        EXPECT_FALSE(SamePicture(work, original)) << "sepia " << kind;
    }
    for (int32_t kind = 0; kind <= 7; ++kind) {
        TBitmap work;
        work.Assign(original);
        pix.ColorizeByMode(static_cast<TColorizeKind>(kind), 100, work, 0, 0, 10, 8, 0x2080E0);
        EXPECT_FALSE(SamePicture(work, original)) << "colorize " << kind;
    }
}

TEST(ColorizeFourTones, RisesFromBlackAndStaysFlatOnFlatPictures) {
    TBitmap ramp;
    // Column x holds grey x, so walking along one row goes through every input level in order.
    FillBitmap(ramp, pf24bit, 256, 2, [](int32_t x, int32_t, int32_t) { return x; });
    Tmypix pix;
    pix.ColorizeFourTones(ramp, 0, 0, 256, 2, 0x2060C0);
    EXPECT_EQ(PixelAt(ramp, 0, 0), (TRgbPixel{0, 0, 0}));
    const TRgbPixel mid = PixelAt(ramp, 128, 0);
    EXPECT_GT(mid.r, mid.b) << "the middle tones take the colour's hue";
    // The tones rise from black along the ramp.
    for (int32_t x = 1; x < 256; ++x) {
        const TRgbPixel a = PixelAt(ramp, x - 1, 0), b = PixelAt(ramp, x, 0);
        // Equal sums are allowed, as neighbouring greys may round to the same tone. A falling sum
        // would mean that two tone ranges meet in the wrong order.
        EXPECT_LE(a.r + a.g + a.b, b.r + b.g + b.b) << x;
    }
    TBitmap flat;
    // On a flat picture the pixels at the border must get the same tone as those inside.
    Solid(flat, 6, 5, 128, 128, 128);
    pix.ColorizeFourTones(flat, 0, 0, 6, 5, 0x2060C0);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(PixelAt(flat, x, y), PixelAt(flat, 0, 0));
}

TEST(ApplyGradientMap, IndexIsRoundedWeightedSumWithHalvesToEven) {
    // Entry i has red i and green 255 - i, so the output pixel itself shows which index was looked
    // up. The constant blue of 7 would expose swapped channels.
    std::array<TBGRTriple, 256> table{};
    for (int32_t i = 0; i < 256; ++i)
        table[i] = TBGRTriple{static_cast<uint8_t>(7), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i)};
    // The indices fit the weights 0.25 for red, 0.65 for green and 0.1 for blue: 25 + 130 + 5 =
    // 160. The small cases land on halves: red 2 gives 0.5 and goes to 0, red 6 gives 1.5 and goes
    // to 2.
    const struct {
        int32_t r, g, b, index;
    } cases[] = {{2, 0, 0, 0}, {6, 0, 0, 2}, {0, 0, 5, 0}, {0, 0, 15, 2}, {100, 200, 50, 160}, {255, 255, 255, 255}};
    TBitmap bitmap;
    FillBitmap(bitmap, pf24bit, 6, 1, [&](int32_t x, int32_t, int32_t c) {
        return c == 0 ? cases[x].b : c == 1 ? cases[x].g : cases[x].r;
    });
    Tmypix().ApplyGradientMap(bitmap, TBlendMode::Normal, 0, 0, 0, 6, 1, table);
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(PixelAt(bitmap, x, 0), (TRgbPixel{cases[x].index, 255 - cases[x].index, 7})) << x;
    // At transparency 100 the picture stays.
    TBitmap busy, original;
    MakeBusyPicture(busy, 5, 5);
    original.Assign(busy);
    Tmypix().ApplyGradientMap(busy, TBlendMode::Multiply, 100, 0, 0, 5, 5, table);
    EXPECT_TRUE(SamePicture(busy, original));
}

TEST(TintSoftLight, MatchesPython) {
    TBitmap bitmap, expected;
    MakeBusyPicture(bitmap, 17, 9);
    // 230 40 90 is red, green, blue of the 0x5A28E6 passed below, whose lowest byte is red.
    RunOracleScript(kOracle, "tint", bitmap, "230 40 90", &expected);
    Tmypix().TintSoftLight(0x5A28E6, bitmap, 0, 0, 17, 9);
    EXPECT_TRUE(SamePicture(bitmap, expected));
}

// ---- BoostColors and the self-blends ----

TEST(BoostColors, PushesPrimaryAndSecondaryMixedByRatioAndLeavesGreys) {
    // A ratio of 0 takes only the primary colour, here red, and 1 only the secondary, yellow.
    // Halfway between them green is 127.5 and becomes 128. The strength then mixes back towards
    // the pixel, and 0 leaves it as it was.
    const struct {
        double ratio;
        int32_t strength;
        TRgbPixel want;
    } cases[] = {
        // (200, 100, 50): red stands out by 100 -> pure red; yellow stands out in CMY -> yellow.
        {0.0, 100, {255, 0, 0}},
        {1.0, 100, {255, 255, 0}},
        {0.5, 100, {255, 128, 0}},
        {0.5, 50, {228, 114, 25}},  // Round(0.5 × (pixel − mix) + mix): 227.5, 114, 25
        {0.5, 0, {200, 100, 50}},
    };
    for (const auto& k : cases) {
        TBitmap bitmap;
        Solid(bitmap, 1, 1, 200, 100, 50);
        Tmypix().BoostColors(TBlendMode::Normal, bitmap, k.ratio, 0, 0, 1, 1, k.strength);
        EXPECT_EQ(PixelAt(bitmap, 0, 0), k.want) << k.ratio << " " << k.strength;
    }
    TBitmap greys;
    FillBitmap(greys, pf24bit, 256, 1, [](int32_t x, int32_t, int32_t) { return x; });
    TBitmap original;
    original.Assign(greys);
    // The three modes run one after another on the same picture. A grey has no channel that stands
    // out, so none of them may leave a trace, even at full strength.
    for (const TBlendMode mode : {TBlendMode::Normal, TBlendMode::Colorize1, TBlendMode::Screen})
        Tmypix().BoostColors(mode, greys, 0.3, 0, 0, 256, 1, 100);
    EXPECT_TRUE(SamePicture(greys, original));
}

TEST(EnhanceBySelfBlend, ScreensTheRectangleOntoItselfAndOtherKindsDoNothing) {
    TBitmap bitmap, original;
    MakeBusyPicture(bitmap, 9, 7);
    original.Assign(bitmap);
    Tmypix pix;
    // Kinds 4 and -1 lie just outside 0 to 3, and the third call has a valid kind with strength 0.
    // The picture is compared once after all three, since each must leave it untouched.
    pix.EnhanceBySelfBlend(4, 100, bitmap, 0, 0, 9, 7);
    pix.EnhanceBySelfBlend(-1, 100, bitmap, 0, 0, 9, 7);
    pix.EnhanceBySelfBlend(0, 0, bitmap, 0, 0, 9, 7);
    EXPECT_TRUE(SamePicture(bitmap, original));
    pix.EnhanceBySelfBlend(0, 100, bitmap, 2, 1, 7, 6);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 9; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t v = At(original, x, y, c);
                const bool inside = x >= 2 && x < 7 && y >= 1 && y < 6;
                // Screen of a value with itself, with the product divided in whole numbers: 100
                // gives 255 - 155 × 155 div 255 = 255 - 94 = 161. Pixels outside the rectangle
                // keep their value.
                ASSERT_EQ(At(bitmap, x, y, c), inside ? 255 - (255 - v) * (255 - v) / 255 : v) << x << "," << y;
            }
    // As with the colorize kinds, this only shows that kinds 1 to 3 have some effect at strength
    // 80, not which values they give.
    for (int32_t kind = 1; kind <= 3; ++kind) {
        TBitmap work;
        work.Assign(original);
        pix.EnhanceBySelfBlend(kind, 80, work, 0, 0, 9, 7);
        EXPECT_FALSE(SamePicture(work, original)) << kind;
    }
    TBitmap print;
    print.Assign(original);
    pix.ColoredPrint(print, 0, 0, 9, 7, 40);
    EXPECT_FALSE(SamePicture(print, original));
}

}  // namespace

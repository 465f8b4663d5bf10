// The Light studio's work without a window: the sliders' ranges, the lights handed to the
// engine with the right axes and strengths, and the nova byte for byte against a python3
// transcription fed the same random draws.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "commands/light_studio.h"
#include "editing/document.h"
#include "effects/mypix.h"
#include "filter_test_util.h"
#include "platform/random.h"

// Checks the light studio in three ways: slider ranges as numbers, lights as pixels and the nova
// as pixels. Each light test paints one copy of a busy picture through RenderLight and another
// straight through the pixel library, so equal bytes prove that the settings became the expected
// engine arguments. The nova is recomputed by a script instead, which works only if the random
// generator is seeded alike before the draws are listed and before RenderNova consumes them. The
// renderers paint in place, so every run starts from a fresh Assign of the picture.
TEST(LightRanges, FollowTheLayerOrPictureSize) {
    // 640 × 480: d = 800.
    const TLightRanges ray = LightRanges(TLightEffect::DoubleRay, 640, 480);
    // The centre may lie 30 % outside on either side: 0.3 × 640 = 192 gives -192 and 640 + 192 =
    // 832, and 0.3 × 480 = 144 does the same for Y.
    EXPECT_EQ(ray.X.Min, -192);
    EXPECT_EQ(ray.X.Max, 832);
    EXPECT_EQ(ray.Y.Min, -144);
    EXPECT_EQ(ray.Y.Max, 624);
    EXPECT_EQ(ray.S4.Min, 1);
    EXPECT_EQ(ray.S4.Max, 200);
    EXPECT_EQ(ray.S5.Max, 20);
    const TLightRanges spot = LightRanges(TLightEffect::Spot, 640, 480);
    EXPECT_EQ(spot.S4.Max, 800);
    EXPECT_EQ(spot.S5.Max, 800) << "the major axis reaches the minor's maximum";
    const TLightRanges nova = LightRanges(TLightEffect::Nova, 640, 480);
    // 133 agrees with 800 / 6 = 133.3.
    EXPECT_EQ(nova.S4.Max, 133);
    EXPECT_EQ(nova.S5.Max, 150);
    // Halves round to even: 0.3 × 5 = 1.5 → 2, 0.3 × 25 = 7.5 → 8; d = 25.5 → 26 / 4 = 6.375 → 6.
    const TLightRanges small = LightRanges(TLightEffect::DoubleRay, 5, 25);
    EXPECT_EQ(small.X.Min, -2);
    // The margin is rounded before it is added: 25 + 8 = 33. Rounding 1.3 × 25 = 32.5 in one go
    // would give 32.
    EXPECT_EQ(small.Y.Max, 33);
    EXPECT_EQ(small.S4.Max, 6);
}

TEST(RenderLight, TheSpotPassesTheMajorAxisFirstAndTheLuminosityAsAmbient) {
    TBitmap picture;
    Busy(picture, 80, 60);
    TLightSettings s;
    s.Effect = TLightEffect::Spot;
    s.X = 40;
    s.Y = 30;
    s.Angle = 20;
    s.S4 = 6;    // minor
    s.S5 = 25;   // major
    s.Neutral = 30;
    s.Luminosity = 30;
    s.Color = RGB(250, 180, 40);
    TBitmap ours;
    ours.Assign(picture);
    RenderLight(ours, {0, 0, 80, 60}, 1, s);
    // Only the first axis pair varies; the 6 and 25 after it stay fixed, so the two comparisons
    // below isolate the order of that pair. The angle 20 arrives as -20, and the strength 0.7
    // agrees with 1 - 30 / 100.
    const auto engine = [&](int32_t a, int32_t b) {
        TBitmap out;
        out.Assign(picture);
        PixelLibrary().RenderLighting(TLightMode::Ellipse, out, 0, 0, 80, 60, 30, 40, 30, a, b, 6, 25, -20, s.Color, 0.7,
                                      true);
        return PixelBytes(out);
    };
    EXPECT_EQ(PixelBytes(ours), engine(25, 6));
    EXPECT_NE(PixelBytes(ours), engine(6, 25)) << "swapped axes make a round spot";
    // The double ray: width and opening as they are, the angle not turned.
    s.Effect = TLightEffect::DoubleRay;
    s.S4 = 4;
    s.S5 = 7;
    // The bitmap still holds the spot, and a second light would be added on top of it.
    ours.Assign(picture);
    RenderLight(ours, {0, 0, 80, 60}, 1, s);
    TBitmap ray;
    ray.Assign(picture);
    PixelLibrary().RenderLighting(TLightMode::Ray, ray, 0, 0, 80, 60, 30, 40, 30, 7, 4, 4, 7, 20, s.Color, 0.7, true);
    EXPECT_EQ(PixelBytes(ours), PixelBytes(ray));
}

TEST(RenderLight, ScaledAxesStayAtLeastOnePixelAndTheGlobalLightUsesTheGamma) {
    TBitmap picture;
    Busy(picture, 40, 30);
    TLightSettings s;
    s.Effect = TLightEffect::Spot;
    s.X = 60;
    s.Y = 40;
    s.S4 = 1;
    s.S5 = 1;
    TBitmap ours;
    ours.Assign(picture);
    RenderLight(ours, {0, 0, 40, 30}, 0.3, s);  // both axes would round to 0
    TBitmap engine;
    engine.Assign(picture);
    // The centre is scaled, 60 × 0.3 = 18 and 40 × 0.3 = 12, while the area is already in target
    // pixels. The 50 and -45 come from settings this test leaves at their defaults.
    PixelLibrary().RenderLighting(TLightMode::Ellipse, engine, 0, 0, 40, 30, 50, 18, 12, 1, 1, 1, 1, -45, clWhite, 1.0,
                                  true);
    EXPECT_EQ(PixelBytes(ours), PixelBytes(engine));
    // Global light -100: a divisor of 0.05 darkens.
    s.Global = -100;
    s.Neutral = 0;
    s.X = -1000;  // far away: the light itself adds nothing
    TBitmap dark;
    dark.Assign(picture);
    RenderLight(dark, {0, 0, 40, 30}, 1, s);
    TBitmap expected;
    expected.Assign(picture);
    // At scale 1 the Y of 40 passes unchanged, where the call above had 12. The seventh argument
    // is now 0 instead of 50.
    PixelLibrary().RenderLighting(TLightMode::Ellipse, expected, 0, 0, 40, 30, 0, -1000, 40, 1, 1, 1, 1, -45, clWhite,
                                  1.0, true);
    PixelLibrary().ApplyChannelGamma(expected, 0, 0, 40, 30, 0.05, 1.05, 1.05, 1.05);
    EXPECT_EQ(PixelBytes(dark), PixelBytes(expected));
}

TEST(RenderNova, MatchesAPythonTranscriptionFedTheSameDraws) {
    TBitmap picture;
    Busy(picture, 53, 41);
    struct TCase {
        int32_t left, top, right, bottom, cx, cy, radius, spikes;
    };
    // The cases cover the whole picture, an inner rectangle with a single spike, where both
    // blended neighbours are the same one, and a centre outside the picture with many spikes.
    const TCase cases[] = {{0, 0, 53, 41, 20, 17, 6, 12}, {5, 3, 50, 38, 40, 30, 15, 1}, {0, 0, 53, 41, -10, 50, 3, 150}};
    TTestFolder folder;
    // Each spike is the mean of six draws, and a pixel blends the two spikes nearest its angle.
    // The angle term reaches 1.01 × n, so the modulo wraps it: with 12 spikes, 12.12 falls between
    // spikes 0 and 1. Where g exceeds 1, up to about 0.899 radii from the centre, the colour
    // replaces the picture; further out it is mixed in. The colour list is blue first, like the
    // bytes of a row.
    std::ofstream(folder / "nova.py") << R"(import math, sys
w, h, L, T, R, B, cr, cg, cb, cx, cy, rho, n = map(int, sys.argv[1:14])
data = bytearray(open(sys.argv[14], 'rb').read())
draws = [int(v) for v in open(sys.argv[15]).read().split()]
spike = []
for i in range(n):
    s = 0.0
    for k in range(6):
        s += draws[6 * i + k] / 2147483647
    spike.append(s / 6)
q = [cb, cg, cr]
for j in range(B - T):
    for i in range(R - L):
        u = (i - (cx - L)) / rho
        v = (j - (cy - T)) / rho
        r = math.sqrt(u * u + v * v)
        t = (math.atan2(u, v) / (2 * math.pi) + 0.51) * n
        k = math.floor(t)
        f = t - k
        a = k % n
        b = (k + 1) % n
        m = (1 - f) * spike[a] + f * spike[b]
        s = m * m
        g = 0.9 / (r + 0.001)
        o = ((T + j) * w + L + i) * 3
        for c in range(3):
            p = data[o + c]
            if g > 1:
                p1 = min(max(math.trunc(q[c] * g), 0), 255)
            else:
                p1 = math.trunc(p * (1 - g) + q[c] * g)
            data[o + c] = min(max(math.trunc(min(max(s * g, 0), 1) * 255 + p1), 0), 255)
open(sys.argv[16], 'wb').write(data)
)";
    for (const TCase& k : cases) {
        SetRandSeed(4242);
        std::ostringstream draws;
        // Six draws a spike in the order the script reads them, so 12 spikes take 72. A change in
        // how RenderNova draws must be repeated here.
        for (int32_t i = 0; i < 6 * k.spikes; ++i) draws << Random(2147483647) << " ";
        std::ofstream(folder / "draws.txt") << draws.str();
        {
            std::ofstream raw(folder / "in.raw", std::ios::binary);
            // Rows go out top down without padding, 3 × 53 = 159 bytes each, because the script
            // finds a pixel at (y × w + x) × 3.
            for (int32_t y = 0; y < picture.Height(); ++y)
                raw.write(reinterpret_cast<const char*>(picture.ScanLine(y)), 3 * picture.Width());
        }
        TBitmap ours;
        ours.Assign(picture);
        // Listing the draws has moved the generator on, so it must be seeded again to repeat them.
        SetRandSeed(4242);
        RenderNova(ours, k.left, k.top, k.right, k.bottom, 230, 120, 30, k.cx, k.cy, k.radius, k.spikes, 0, 0, 0);
        std::ostringstream args;
        args << picture.Width() << " " << picture.Height() << " " << k.left << " " << k.top << " " << k.right << " "
             << k.bottom << " 230 120 30 " << k.cx << " " << k.cy << " " << k.radius << " " << k.spikes;
        RunTool("python3", "python3",
                "python3 " + folder / "nova.py" + " " + args.str() + " " + folder / "in.raw" + " " + folder / "draws.txt" +
                    " " + folder / "out.raw");
        // A fatal failure inside a helper leaves only that helper, so the test has to stop here
        // itself before it reads an output that may not exist.
        if (HasFatalFailure()) return;
        std::ifstream out(folder / "out.raw", std::ios::binary);
        std::vector<uint8_t> expected((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
        EXPECT_EQ(PixelBytes(ours), expected) << "centre " << k.cx << "," << k.cy << " spikes " << k.spikes;
    }
}

// Seeding once lets the second render continue the sequence where the first stopped. Seeding
// inside RenderNova would make both pictures equal.
TEST(RenderNova, EveryRenderDrawsNewSpikes) {
    TBitmap picture, first, second;
    Busy(picture, 40, 40);
    first.Assign(picture);
    second.Assign(picture);
    SetRandSeed(7);
    RenderNova(first, 0, 0, 40, 40, 255, 255, 255, 20, 20, 4, 20);
    RenderNova(second, 0, 0, 40, 40, 255, 255, 255, 20, 20, 4, 20);
    EXPECT_NE(PixelBytes(first), PixelBytes(second));
}

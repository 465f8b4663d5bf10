// The palette taken from the work area: the lightness order with its exact exchange rule,
// the blur radius, the fallback colours of a small area and the analysis of a large one.
#include <gtest/gtest.h>

#include <vector>

#include "effects/mypix.h"
#include "imaging/imvora_proc.h"
#include "platform/vcl_bitmap.h"
#include "shell/palette_extraction.h"

namespace {

// Each pixel painted by paint(x, y) as (r, g, b).
template <class F>
void Paint(TBitmap& b, int32_t w, int32_t h, F paint) {
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const TColor c = paint(x, y);
            uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
}

std::vector<TColor> Extract(const TBitmap& picture, const TRect& area, int32_t count) {
    Tmypix pix;
    TImvoraProc proc;
    return ExtractPaletteFromWorkArea(picture, area, count, pix, proc);
}

TEST(PaletteExtraction, SortsByLightnessWithTheExchangeRule) {
    // Equal lightnesses are never swapped, but an exchange sort still reorders them when a
    // darker colour is swapped past them: (2a, 2b, 1) gives (1, 2b, 2a).
    const TColor a = RGB(4, 0, 0), b = RGB(0, 0, 4), dark = RGB(2, 0, 0);
    struct Case { std::vector<TColor> in, out; };
    const Case cases[] = {
        {{a, b, dark}, {dark, b, a}},
        {{a, dark, b}, {dark, a, b}},
        {{RGB(0, 0, 128), RGB(128, 0, 0)}, {RGB(0, 0, 128), RGB(128, 0, 0)}},
        {{RGB(200, 10, 10), RGB(10, 10, 10), RGB(255, 255, 255)}, {RGB(10, 10, 10), RGB(200, 10, 10), RGB(255, 255, 255)}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<TColor> colours = c.in;
        SortColorsByLightness(colours);
        EXPECT_EQ(colours, c.out);
    }
    EXPECT_DOUBLE_EQ(ColorLightness(RGB(255, 0, 0)), 127.5);
}

TEST(PaletteExtraction, BlurRadiusGrowsWithTheAreaUpToEight) {
    const struct { int32_t w, h, radius; } cases[] = {{1, 1, 1}, {19, 0, 1}, {20, 0, 2}, {25, 25, 3}, {70, 69, 7},
                                                      {70, 70, 8}, {6000, 4000, 8}};
    for (const auto& c : cases) EXPECT_EQ(PaletteBlurRadius(c.w, c.h), c.radius) << c.w << " x " << c.h;
}

TEST(PaletteExtraction, ASmallWorkAreaGivesTheTwelveFallbackColoursDarkestFirst) {
    TBitmap picture;
    Paint(picture, 100, 400, [](int32_t, int32_t) { return RGB(10, 200, 30); });
    // Transcribed with python3 from the exchange sort over the fallback list's order.
    const std::vector<TColor> expected = {RGB(0, 0, 0),       RGB(0, 128, 0),     RGB(0, 0, 128),   RGB(128, 0, 0),
                                          RGB(0, 128, 128),   RGB(255, 0, 255),   RGB(0, 255, 255), RGB(255, 0, 0),
                                          RGB(0, 0, 255),     RGB(255, 255, 0),   RGB(128, 128, 128),
                                          RGB(255, 255, 255)};
    EXPECT_EQ(Extract(picture, {10, 0, 30, 400}, 32), expected);  // 20 x 400
    EXPECT_EQ(Extract(picture, {0, 0, 100, 24}, 64), expected);   // 24 high is too small
    // Only the part on the picture counts: 25 x 25 of it is analysed.
    EXPECT_EQ(Extract(picture, {75, -50, 130, 25}, 8).size(), 8u);
}

TEST(PaletteExtraction, AWorkAreaOffThePictureGivesNothing) {
    TBitmap picture;
    Paint(picture, 50, 50, [](int32_t, int32_t) { return RGB(1, 2, 3); });
    EXPECT_TRUE(Extract(picture, {60, 0, 90, 50}, 32).empty());
    EXPECT_TRUE(Extract(picture, {10, 10, 10, 40}, 32).empty());
    EXPECT_TRUE(Extract(TBitmap{}, {0, 0, 10, 10}, 32).empty());
}

TEST(PaletteExtraction, AGreyGradientGivesTheAskedNumberOfGreysInIncreasingLightness) {
    TBitmap picture;
    Paint(picture, 200, 200, [](int32_t, int32_t y) { const uint8_t v = static_cast<uint8_t>(y * 255 / 199); return RGB(v, v, v); });
    const std::vector<TColor> colours = Extract(picture, {0, 0, 200, 200}, 32);
    ASSERT_EQ(colours.size(), 32u);
    for (size_t i = 0; i < colours.size(); ++i) {
        EXPECT_EQ(GetRValue(colours[i]), GetGValue(colours[i]));
        EXPECT_EQ(GetGValue(colours[i]), GetBValue(colours[i]));
        if (i > 0) EXPECT_LE(ColorLightness(colours[i - 1]), ColorLightness(colours[i]));
    }
    EXPECT_LT(GetRValue(colours.front()), 40);
    EXPECT_GT(GetRValue(colours.back()), 215);
}

TEST(PaletteExtraction, OnlyTheWorkAreaIsAnalysed) {
    // Red on the left, blue on the right; the work area lies well inside the red half, so
    // the blur cannot bring blue in.
    TBitmap picture;
    Paint(picture, 400, 100, [](int32_t x, int32_t) { return x < 200 ? RGB(220, 0, 0) : RGB(0, 0, 220); });
    const std::vector<TColor> colours = Extract(picture, {20, 10, 120, 90}, 16);
    ASSERT_EQ(colours.size(), 16u);
    for (TColor c : colours) EXPECT_EQ(GetBValue(c), 0) << std::hex << c;
    EXPECT_EQ(colours.back(), RGB(220, 0, 0));
}

}  // namespace

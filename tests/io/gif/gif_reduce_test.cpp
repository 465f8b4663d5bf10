// Colour reduction: the lookups' exact rules, the nine methods' palettes, nearest mapping
// against error diffusion, and the octree palette.
#include "gif_test_util.h"
#include "io/gif/gif_reduce.h"
#include "platform/system_palette.h"

namespace {

// The colour of the result's pixel through its palette.
TColor ResultColor(const TBitmap& b, int32_t x, int32_t y) {
    // Works for 8-bit results, where a row holds one palette index per pixel.
    const TPaletteEntry e = b.PaletteEntry(b.ScanLine(y)[x]);
    return RGB(e.peRed, e.peGreen, e.peBlue);
}

// The source is one flat colour. With the default size of 1 x 1 no pixel has a neighbour to pass
// an error to, so the result shows the lookup's answer for exactly this colour. The source dies on
// return; the caller owns the result.
std::unique_ptr<TBitmap> Reduce(TColor color, uint8_t method, uint8_t dither = dmNearest, int32_t w = 1, int32_t h = 1) {
    TBitmap source;
    Fill24(source, w, h, [&](int32_t, int32_t) { return color; });
    return ReduceBitmapColors(source, method, dither, 8);
}

}  // namespace

TEST(GifReduce, LookupRulesOfTheFixedPalettes) {
    struct TCase {
        uint8_t method;
        TColor color;
        int32_t index;
    };
    // A cube index is 36 * red level + 6 * green level + blue level, with levels 0 to 5 in steps
    // of 51. Gray 48 has level 1 in all three channels, 36 + 6 + 1 = 43, while 47 still falls to
    // level 0. Rounding to the nearest level would switch at 26 and fail here. The Windows cube
    // begins after ten system colours, hence the 10 in front.
    const std::vector<TCase> cases = {
        {rmNetscape, RGB(0, 0, 0), 0},
        {rmNetscape, RGB(255, 255, 255), 215},
        {rmNetscape, RGB(47, 47, 47), 0},
        {rmNetscape, RGB(48, 48, 48), 43},
        {rmNetscape, RGB(255, 0, 48), 36 * 5 + 1},
        {rmGrayScale, RGB(100, 100, 100), 100},  // (77 + 150 + 29) x 100 >> 8
        {rmGrayScale, RGB(0, 0, 255), 28},
        {rmGrayScale, RGB(255, 255, 255), 255},
        {rmWindowsGray, RGB(130, 130, 130), 1},
        {rmWindowsGray, RGB(170, 170, 170), 2},
        {rmWindows20, RGB(250, 0, 0), 13},  // red
        {rmWindows256, RGB(102, 153, 204), 10 + 36 * 2 + 6 * 3 + 4},
        {rmWindows256, RGB(20, 20, 20), 227},  // the gray 20 between the cube's levels
    };
    for (const TCase& c : cases) {
        const auto result = Reduce(c.color, c.method);
        // The method is printed through int because a uint8_t would come out as a character.
        EXPECT_EQ(result->ScanLine(0)[0], c.index) << int(c.method) << " " << std::hex << c.color;
    }
}

TEST(GifReduce, MonochromeThresholdIsExact) {
    // Search colours that hit the sums 32,512 and 32,513 exactly.
    TMonochromeLookup mono;
    // The flags stop the search after the first red value by which both sums were met. The two
    // inner loops still run to their end, so further hits with that red are checked as well.
    bool below = false, at = false;
    for (int r = 0; r < 256 && !(below && at); ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; b += 1) {
                // The weights add up to 256, so 32,512 is 127 * 256: gray 127 is the last black,
                // and a sum one higher is already white.
                const int sum = 77 * r + 150 * g + 29 * b;
                if (sum != 32512 && sum != 32513) continue;
                uint8_t cr, cg, cb;
                const int32_t index = mono.MatchColor(static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                                      static_cast<uint8_t>(b), cr, cg, cb);
                if (sum == 32512) {
                    EXPECT_EQ(index, 0);
                    below = true;
                } else {
                    EXPECT_EQ(index, 1);
                    at = true;
                }
            }
    // Without this the test would pass even if the search had met neither sum.
    EXPECT_TRUE(below && at);
}

TEST(GifReduce, EveryMethodGivesItsPaletteAndLeavesTheSource24Bit) {
    struct TCase {
        uint8_t method;
        int32_t entries;
    };
    // The call below asks for 5 bits. That sets the size for rmQuantize alone, 1 << 5 = 32
    // entries; the other methods keep their own size, rmQuantizeWindows its 256.
    const std::vector<TCase> cases = {{rmWindows20, 20},  {rmWindows256, 256}, {rmWindowsGray, 4},
                                      {rmMonochrome, 2},  {rmGrayScale, 256},  {rmNetscape, 216},
                                      {rmQuantize, 1 << 5}, {rmQuantizeWindows, 256}};
    for (const TCase& c : cases) {
        // A new source for each method, because the reduction changes the pixel format of the
        // bitmap it is given.
        TBitmap source;
        source.SetPixelFormat(pf32bit);
        source.SetSize(8, 8);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                // Four bytes a pixel in the order blue, green, red.
                uint8_t* p = source.ScanLine(y) + 4 * x;
                p[0] = static_cast<uint8_t>(x * 30);
                p[1] = static_cast<uint8_t>(y * 30);
                p[2] = 90;
            }
        HPALETTE palette;
        const auto result = ReduceBitmapColors(source, c.method, dmFloydSteinberg, 5, &palette);
        // The 32-bit source itself is now 24-bit, so its pixels are three bytes apart: byte 3 * 2
        // is the blue of pixel 2, which was set to 2 * 30 = 60.
        EXPECT_EQ(source.PixelFormat(), pf24bit) << int(c.method);
        EXPECT_EQ(source.ScanLine(3)[3 * 2], 60) << "colours kept";
        EXPECT_EQ(result->PixelFormat(), pf8bit);
        ASSERT_TRUE(palette) << int(c.method);
        EXPECT_EQ(static_cast<int32_t>(palette->size()), c.entries) << int(c.method);
        // Diffusion can push a channel outside its range, and even then no index may point past
        // the palette.
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) EXPECT_LT(result->ScanLine(y)[x], c.entries) << int(c.method);
    }
    TBitmap source;
    Fill24(source, 2, 2, [](int32_t x, int32_t) { return x ? clRed : clBlue; });
    // rmNone reduces nothing and returns a 24-bit copy. Byte 5 of a row is the red of pixel 1,
    // which is clRed.
    const auto copy = ReduceBitmapColors(source, rmNone, dmNearest, 8);
    EXPECT_EQ(copy->PixelFormat(), pf24bit);
    EXPECT_EQ(copy->ScanLine(1)[5], 255);
}

TEST(GifReduce, SystemPalettesAreTheFixedTables) {
    const HPALETTE system = CreateSystemPalette20();
    ASSERT_EQ(system->size(), 20u);
    EXPECT_EQ((*system)[9], (TPaletteEntry{166, 202, 240, 0}));
    const HPALETTE halftone = CreateHalftone256Palette();
    ASSERT_EQ(halftone->size(), 256u);
    EXPECT_EQ((*halftone)[255], (TPaletteEntry{255, 255, 255, 0}));
    // Red level 5, green level 1 and blue level 0 give 255, 51, 0 at entry 10 + 180 + 6 = 196.
    EXPECT_EQ((*halftone)[10 + 36 * 5 + 6 * 1 + 0], (TPaletteEntry{255, 51, 0, 0}));
    EXPECT_EQ((*halftone)[245], (TPaletteEntry{236, 236, 236, 0}));
    // The gray palette carries the kPC_NOCOLLAPSE flag in its entries, whereas the entries
    // compared from the other palettes have 0 there.
    EXPECT_EQ((*CreateGray256Palette())[7], (TPaletteEntry{7, 7, 7, kPC_NOCOLLAPSE}));
    EXPECT_EQ((*CreateWebSafePalette())[43], (TPaletteEntry{51, 51, 51, 0}));
}

TEST(GifReduce, MiddleGrayIsWhiteWhenNearestAndHalfBlackWhenDiffused) {
    const auto nearest = Reduce(RGB(128, 128, 128), rmMonochrome, dmNearest, 16, 16);
    const auto diffused = Reduce(RGB(128, 128, 128), rmMonochrome, dmFloydSteinberg, 16, 16);
    int32_t whiteNearest = 0, whiteDiffused = 0;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            // Index 1 is white, so adding up the indices counts the white pixels.
            whiteNearest += nearest->ScanLine(y)[x];
            whiteDiffused += diffused->ScanLine(y)[x];
        }
    // The weighted sum of gray 128 is 128 * 256 = 32,768, above the limit of 32,512, so all 16 *
    // 16 pixels turn white. Diffusion instead keeps the brightness: 128 / 255 of 256 pixels is
    // about 128.
    EXPECT_EQ(whiteNearest, 256);
    EXPECT_NEAR(whiteDiffused, 128, 12);
}

TEST(GifReduce, DiffusionKeepsTheMeanOfAGradient) {
    TBitmap source;
    // Red climbs from 0 to 252 in steps of 4; green and blue are constant, so red alone is
    // compared.
    Fill24(source, 64, 16, [](int32_t x, int32_t) { return RGB(static_cast<uint8_t>(x * 4), 90, 200); });
    const auto result = ReduceBitmapColors(source, rmNetscape, dmFloydSteinberg, 8);
    for (int32_t x0 = 0; x0 < 64; x0 += 16) {
        double sum = 0;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = x0; x < x0 + 16; ++x) sum += GetRValue(ResultColor(*result, x, y));
        // A band is 16 x 16 = 256 pixels, and its columns x0 to x0 + 15 average x0 + 7.5. The band
        // at 16 must therefore have a mean red near 23.5 * 4 = 94, although the palette only
        // offers multiples of 51.
        EXPECT_NEAR(sum / 256, (x0 + 7.5) * 4, 6) << x0;
    }
}

TEST(GifReduce, OptimizedPaletteOfTwoColoursInOctreeOrderThenBlack) {
    TBitmap source;
    // Red goes to child 4 of the root, blue-ish green to child 1: green sorts first.
    Fill24(source, 4, 4, [](int32_t x, int32_t) { return x < 2 ? RGB(200, 10, 10) : RGB(10, 20, 180); });
    HPALETTE palette;
    const auto result = ReduceBitmapColors(source, rmQuantize, dmNearest, 3, &palette);
    // Three bits give 1 << 3 = 8 entries even though the picture has two colours; the rest are
    // filled with zeros.
    ASSERT_EQ(palette->size(), 8u);
    EXPECT_EQ((*palette)[0], (TPaletteEntry{10, 20, 180, 0}));
    EXPECT_EQ((*palette)[1], (TPaletteEntry{200, 10, 10, 0}));
    for (size_t i = 2; i < 8; ++i) EXPECT_EQ((*palette)[i], TPaletteEntry{}) << i;
    // The indices follow the palette's order and not the order in the picture: the red pixel at
    // the left gets 1, the green one at the right 0.
    EXPECT_EQ(result->ScanLine(0)[0], 1);
    EXPECT_EQ(result->ScanLine(0)[3], 0);
}

TEST(GifReduce, OptimizedPaletteWithSystemColoursFramesThePictureColours) {
    TBitmap source;
    // Four colours with red 3, 63, 123 and 183. They are in ascending order, so they should fill
    // entries 10 to 13 from left to right.
    Fill24(source, 4, 1, [](int32_t x, int32_t) { return RGB(static_cast<uint8_t>(x * 60 + 3), 77, 1); });
    const HPALETTE palette = BuildOptimizedPalette(source, 256, 8, true);
    ASSERT_EQ(palette->size(), 256u);
    // The twenty system colours are split: the first ten lie at 0 to 9, the last ten at 246 to
    // 255. That leaves 236 places between them for the picture.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ((*palette)[static_cast<size_t>(i)], kSystemPalette20[i]);
        EXPECT_EQ((*palette)[static_cast<size_t>(246 + i)], kSystemPalette20[10 + i]);
    }
    EXPECT_EQ((*palette)[10], (TPaletteEntry{3, 77, 1, 0}));
    EXPECT_EQ((*palette)[13], (TPaletteEntry{183, 77, 1, 0}));
    EXPECT_EQ((*palette)[14], TPaletteEntry{});
}

TEST(GifReduce, QuantizerKeepsAtMostTheAskedColours) {
    TColorQuantizer quantizer(16, 8);
    // The casts wrap at 256, and 37 is odd, so the loop yields 256 different colours, repeated
    // about 19 times. That is far above 16, and the tree has to merge leaves while colours are
    // still arriving.
    for (int i = 0; i < 5000; ++i)
        quantizer.AddColor(static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 11), static_cast<uint8_t>(i * 3));
    EXPECT_LE(quantizer.LeafCount(), 16);
    // The quantizer's own table has one entry per leaf and no filling; BuildOptimizedPalette is
    // what returns the full size.
    EXPECT_EQ(static_cast<int32_t>(quantizer.FillColorTable().size()), quantizer.LeafCount());
}

namespace {

// Black below 128, white from 128 on: the threshold the cases below are worked out for.
class TThresholdLookup : public TColorLookup {
public:
    TThresholdLookup() { fColors = 2; }
    // Looks at red alone, which is enough for the gray values used below. The colour handed back
    // through r, g and b matters as much as the index, as the engine's error is the difference
    // from it.
    int32_t MatchColor(uint8_t red, uint8_t, uint8_t, uint8_t& r, uint8_t& g, uint8_t& b) override {
        const bool white = red >= 128;
        r = g = b = white ? 255 : 0;
        return white ? 1 : 0;
    }
};

}  // namespace

TEST(GifReduce, DiffusedErrorsAreRoundedByAddingEightThenCutTowardZero) {
    // The second pixel is c + (7e + 8) div 16 with e the first pixel's error, where div cuts
    // toward zero:
    //   104 leaves 728 (= 8 mod 16): + 8 gives 46, so 82 becomes 128 (white); + 7 or nothing
    //   gives 45 (black);
    //   113 leaves 791 (= 7 mod 16): + 8 gives 49, so 78 becomes 127 (black); + 9 gives 50;
    //   200 becomes white and leaves -385: -377 div 16 = -23, so 151 becomes 128 (white);
    //   rounding down would give -24.
    struct Case {
        uint8_t first, second;
        int32_t expected;
    };
    for (const Case c : {Case{104, 82, 1}, Case{113, 78, 0}, Case{200, 151, 1}}) {
        // Lookup and engine are made anew for each case, so no error from the case before can
        // reach the first pixel.
        TThresholdLookup lookup;
        TFloydSteinbergEngine engine(4, lookup);
        uint8_t r, g, b;
        // The index is dropped here; the call is needed for the error it leaves to the right. For
        // 200 that error is 200 - 255 = -55, and 7 * -55 = -385.
        engine.MapPixel(c.first, c.first, c.first, r, g, b);
        EXPECT_EQ(engine.MapPixel(c.second, c.second, c.second, r, g, b), c.expected)
            << int(c.first) << ", " << int(c.second);
    }
}

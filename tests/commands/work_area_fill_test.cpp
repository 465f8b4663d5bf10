// The fills of the work area, away from any window: the rectangles they paint on a layer and
// their pixels against ImageMagick.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <filesystem>
#include <unistd.h>

#include "commands/work_area_fill.h"
#include "editing/brush_masks.h"
#include "platform/vcl_bitmap.h"
#include "tests/test_tools.h"

namespace fs = std::filesystem;

namespace {

// Checks the area fills in two steps: first the rectangle that a work area covers on a layer or
// background, then the pixels FillArea writes into such a rectangle. Picture makes a patterned
// 24-bit bitmap that is the same for equal arguments, so a second call gives an untouched copy to
// compare with. ImageMagick supplies the expected colour and texture fills through files in the
// fixture's folder. Rectangles leave out their right and bottom edges.
std::unique_ptr<TBitmap> Picture(int32_t w, int32_t h, uint8_t seed) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < 3 * w; ++x) b->ScanLine(y)[x] = static_cast<uint8_t>(seed + x * 7 + y * 13);
    return b;
}

// Compares row by row and just the 3 * width pixel bytes, because rows of a 24-bit bitmap can end
// in padding: 23 pixels take 69 bytes.
void ExpectSamePixels(const TBitmap& a, const TBitmap& b) {
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    for (int32_t y = 0; y < a.Height(); ++y)
        ASSERT_EQ(0, std::memcmp(a.ScanLine(y), b.ScanLine(y), 3 * static_cast<size_t>(a.Width()))) << "row " << y;
}

class WorkAreaFill : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folder.
        dir = fs::temp_directory_path() / ("zt_fill_" + std::to_string(getpid()));
        fs::create_directories(dir);
        // A global that other tests may change; at 100 percent textures keep their size, which the
        // tile comparison relies on.
        TextureScale = 100;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string File(const char* name) const { return (dir / name).string(); }
    fs::path dir;
};

}  // namespace

TEST(WorkAreaFillRectangle, IsTheWorkAreaInTheLayersPixelsCutToTheLayer) {
    struct TCase {
        TRect Area;
        TPoint Pos;
        TPictureSize Size;
        // No value means that nothing is to be filled, which is distinct from an empty rectangle.
        std::optional<TRect> Expected;
    };
    // Worked out by hand from max(0, WA - pos) and min(size, WA - pos).
    const TCase cases[] = {
        {{50, 50, 150, 150}, {100, 100}, {200, 200}, TRect{0, 0, 50, 50}},
        {{120, 130, 400, 400}, {100, 100}, {200, 200}, TRect{20, 30, 200, 200}},
        {{0, 0, 300, 300}, {-10, 5}, {40, 40}, TRect{10, 0, 40, 40}},
        // Beside the layer: the plain formula turns the rectangle inside out.
        {{0, 0, 50, 50}, {100, 100}, {200, 200}, std::nullopt},
        {{350, 0, 400, 50}, {100, 0}, {200, 200}, std::nullopt},
        // Touching the layer's edge only: nothing of it.
        {{0, 0, 100, 300}, {100, 0}, {200, 200}, std::nullopt},
        {{0, 0, 101, 300}, {100, 0}, {200, 200}, TRect{0, 0, 1, 200}},
    };
    // Second row traced: left and top are 120 - 100 = 20 and 130 - 100 = 30, while right and
    // bottom would be 300 and are cut to the layer's 200.
    for (const TCase& c : cases) EXPECT_EQ(LayerFillRectangle(c.Area, c.Pos, c.Size), c.Expected);
    // The background has no offset, so the rectangle is merely cut to the 10 x 40 picture: right
    // drops from 20 to 10, bottom stays 30.
    EXPECT_EQ(BackgroundFillRectangle({5, 6, 20, 30}, {10, 40}), (TRect{5, 6, 10, 30}));
    // Left equals right, so the area has no width and there is nothing to fill.
    EXPECT_EQ(BackgroundFillRectangle({5, 6, 5, 30}, {10, 40}), std::nullopt);
}

TEST_F(WorkAreaFill, ColorMatchesImageMagicksRectangle) {
    const auto picturePtr = Picture(23, 17, 9);
    TBitmap& picture = *picturePtr;
    // The same uniform base for both, so the base colour is the one ImageMagick draws on.
    for (int32_t y = 0; y < 17; ++y)
        for (int32_t x = 0; x < 23; ++x) {
            // Stored as blue, green, red, which makes this #102030.
            uint8_t* p = picture.ScanLine(y) + 3 * x;
            p[0] = 0x30, p[1] = 0x20, p[2] = 0x10;
        }
    TAreaFillSettings settings;
    settings.Color = RGB(0xC0, 0x80, 0x41);
    FillArea(picture, {3, 2, 13, 8}, TAreaFill::Color, settings);
    // ImageMagick's rectangle includes both corners.
    zt_test::RunRequired("convert -size 23x17 xc:'#102030' -fill '#C08041' -draw 'rectangle 3,2 12,7' -type truecolor BMP3:" +
                File("expected.bmp"));
    TBitmap expected;
    expected.LoadFromFile(File("expected.bmp"));
    ExpectSamePixels(picture, expected);
}

TEST_F(WorkAreaFill, TextureTilesLikeImageMagicksTileAndAMissingOneIsBlack100) {
    // 7 x 5 tiles do not divide 37 x 23 evenly, so the comparison also covers tiles cut off at the
    // right (2 columns) and bottom (3 rows).
    Picture(7, 5, 40)->SaveToFile(File("tex.bmp"));
    TAreaFillSettings settings;
    settings.TextureFile = File("tex.bmp");
    const auto picturePtr = Picture(37, 23, 3);
    TBitmap& picture = *picturePtr;
    FillArea(picture, {0, 0, 37, 23}, TAreaFill::Texture, settings);
    zt_test::RunRequired("convert -size 37x23 tile:" + File("tex.bmp") + " -type truecolor BMP3:" + File("tiled.bmp"));
    TBitmap expected;
    expected.LoadFromFile(File("tiled.bmp"));
    ExpectSamePixels(picture, expected);

    settings.TextureFile = File("missing.bmp");
    TBitmap texture;
    PrepareFillTexture(texture, settings);
    ASSERT_EQ(texture.Width(), 100);
    ASSERT_EQ(texture.Height(), 100);
    const auto blackPtr = Picture(100, 100, 0);
    TBitmap& black = *blackPtr;
    // 300 bytes are the 100 pixels of a row at three bytes each.
    for (int32_t y = 0; y < 100; ++y) std::memset(black.ScanLine(y), 0, 300);
    ExpectSamePixels(texture, black);
    // Only the rectangle is painted, with the tiles anchored at the picture's origin.
    const auto partPtr = Picture(30, 30, 5), beforePtr = Picture(30, 30, 5);
    TBitmap &part = *partPtr, &before = *beforePtr;
    FillArea(part, {10, 10, 20, 20}, TAreaFill::Texture, settings);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 30; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 10 && y < 20;
            const uint8_t* p = part.ScanLine(y) + 3 * x;
            const uint8_t* q = before.ScanLine(y) + 3 * x;
            // The missing texture is still set, so inside the rectangle all three channels must be
            // 0; outside, the pixels must equal the untouched copy.
            if (inside)
                ASSERT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
            else
                ASSERT_EQ(0, std::memcmp(p, q, 3)) << x << "," << y;
        }
}

TEST_F(WorkAreaFill, GradientSpansTheRectangleFromFirstToLastStop) {
    Tmultigradient g;
    // Triples are blue, green, red: the first stop is red, the last blue.
    g.Colors = {TBGRTriple{0, 0, 255}, TBGRTriple{255, 0, 0}};
    g.Widths = {100, 0};
    g.Amounts = {100, 100};
    TAreaFillSettings settings;
    // Settings hold a pointer to the gradient, so g has to live until FillArea returns.
    settings.Gradient = &g;
    settings.GradientAngle = 0;
    const auto picturePtr = Picture(40, 10, 1), beforePtr = Picture(40, 10, 1);
    TBitmap &picture = *picturePtr, &before = *beforePtr;
    FillArea(picture, {10, 2, 30, 8}, TAreaFill::Gradient, settings);
    const uint8_t* first = picture.ScanLine(4) + 3 * 10;
    // Column 29 is the last one inside, as the right edge 30 is excluded.
    const uint8_t* last = picture.ScanLine(4) + 3 * 29;
    // A threshold instead of 255, so the end pixels may already contain a little of the other
    // colour.
    EXPECT_GT(first[2], 200);  // red at the rectangle's left edge
    EXPECT_GT(last[0], 200);   // blue at its right edge
    // Row 0 lies above the rectangle and is compared whole (40 * 3 bytes); in row 4 the first 30
    // bytes are the ten pixels left of it.
    EXPECT_EQ(0, std::memcmp(picture.ScanLine(0), before.ScanLine(0), 120));
    EXPECT_EQ(0, std::memcmp(picture.ScanLine(4), before.ScanLine(4), 30));
}

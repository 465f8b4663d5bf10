// Geometry of the picture: content bounds, canvas anchors, borders, frames and tiling,
// checked against exact values, netpbm and ImageMagick.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "effects_test_util.h"
#include "effects/mypix.h"

namespace {

void Solid(TBitmap& bitmap, int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r) {
    FillBitmap(bitmap, pf24bit, w, h, [&](int32_t, int32_t, int32_t c) { return c == 0 ? b : c == 1 ? g : r; });
}

void SetPixel(TBitmap& bitmap, int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r) {
    uint8_t* p = bitmap.ScanLine(y) + 3 * x;
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

struct TBounds {
    int32_t left, top, right, bottom;
};

TBounds Bounds(TBitmap& bitmap, TColor back) {
    TBounds b{};
    Tmypix().FindContentBounds(bitmap, back, b.left, b.top, b.right, b.bottom);
    return b;
}

TEST(FindContentBounds, NoContentGivesWidthHeightZeroZero) {
    TBitmap bitmap;
    Solid(bitmap, 7, 5, 255, 255, 255);
    const TBounds b = Bounds(bitmap, clWhite);
    EXPECT_EQ(b.left, 7);
    EXPECT_EQ(b.top, 5);
    EXPECT_EQ(b.right, 0);
    EXPECT_EQ(b.bottom, 0);
}

TEST(FindContentBounds, ContentNeedsAllThreeChannelsToDiffer) {
    TBitmap bitmap;
    Solid(bitmap, 9, 8, 255, 255, 255);
    SetPixel(bitmap, 1, 1, 0, 0, 255);      // pure red: its red equals white's, so background
    SetPixel(bitmap, 8, 7, 255, 0, 0);      // pure blue: background too
    SetPixel(bitmap, 3, 2, 128, 128, 128);  // grey: content
    SetPixel(bitmap, 5, 6, 254, 10, 200);   // every channel differs: content
    const TBounds b = Bounds(bitmap, clWhite);
    EXPECT_EQ(b.left, 3);
    EXPECT_EQ(b.top, 2);
    EXPECT_EQ(b.right, 5) << "right is the last content column, inclusive";
    EXPECT_EQ(b.bottom, 6);
    // Another background colour: a black picture with one (1, 1, 1) pixel.
    Solid(bitmap, 4, 4, 0, 0, 0);
    SetPixel(bitmap, 2, 3, 1, 1, 1);
    const TBounds k = Bounds(bitmap, clBlack);
    EXPECT_EQ(k.left, 2);
    EXPECT_EQ(k.right, 2);
    EXPECT_EQ(k.top, 3);
    EXPECT_EQ(k.bottom, 3);
}

TEST(FindContentBounds, MakesTheBitmap24BitAndMatchesImageMagickOnGreyMasks) {
    TTestFolder folder;
    // Grey blobs on white: ImageMagick's trim box ("%@") of a mask is the same box.
    TBitmap bitmap;
    FillBitmap(bitmap, pf32bit, 40, 30, [](int32_t x, int32_t y, int32_t c) {
        if (c == 3) return 0;
        const bool inA = (x - 12) * (x - 12) + (y - 9) * (y - 9) < 30;
        const bool inB = x >= 25 && x < 33 && y >= 17 && y < 26;
        return inA || inB ? 40 + x : 255;
    });
    const TBounds b = Bounds(bitmap, clWhite);
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
    WritePnmFile(PpmFromBitmap(bitmap), folder / "mask.ppm");
    RunTool("convert", "imagemagick",
            "convert " + folder / "mask.ppm" + " -format '%@' info: > " + folder / "box.txt");
    std::ifstream in(folder / "box.txt");
    int32_t w = 0, h = 0, x = 0, y = 0;
    char sep = 0;
    in >> w >> sep >> h >> sep >> x >> sep >> y;
    EXPECT_EQ(b.left, x);
    EXPECT_EQ(b.top, y);
    EXPECT_EQ(b.right, x + w - 1);
    EXPECT_EQ(b.bottom, y + h - 1);
}

}  // namespace

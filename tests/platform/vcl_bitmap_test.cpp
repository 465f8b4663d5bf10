#include "platform/vcl_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/big_block.h"
#include "platform/vcl_canvas.h"

TEST(VclBitmap, RowsArePaddedTo32BitsAndLieTopDown) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(3, 2);
    EXPECT_EQ(b.RowLength(), 12);
    EXPECT_EQ(b.ScanLine(1) - b.ScanLine(0), 12);
    EXPECT_EQ(b.ScanLine(2), nullptr);
    b.SetPixelFormat(pf1bit);
    EXPECT_EQ(b.RowLength(), 4);
    EXPECT_EQ(b.PaletteLength(), 2);
    EXPECT_EQ(b.PaletteEntry(1), (TPaletteEntry{255, 255, 255, 0}));
}

TEST(VclBitmap, ResizeKeepsTheTopLeftPictureAndSignalsAChange) {
    TBitmap b;
    int changes = 0;
    b.OnChange = [&](TObject*) { ++changes; };
    b.SetPixelFormat(pf8bit);
    b.SetSize(2, 2);
    b.ScanLine(0)[0] = 11;
    b.ScanLine(1)[1] = 22;
    b.SetSize(5, 3);
    EXPECT_EQ(b.ScanLine(0)[0], 11);
    EXPECT_EQ(b.ScanLine(1)[1], 22);
    EXPECT_EQ(changes, 3);
}

TEST(VclBitmap, SwapExchangesPicturesButKeepsCanvasAndHandlers) {
    TBitmap a, b;
    a.SetPixelFormat(pf8bit);
    a.SetSize(2, 1);
    a.ScanLine(0)[1] = 7;
    b.SetPixelFormat(pf24bit);
    b.SetSize(4, 3);
    b.ScanLine(2)[0] = 99;
    int changesA = 0, changesB = 0;
    a.OnChange = [&](TObject*) { ++changesA; };
    b.OnChange = [&](TObject*) { ++changesB; };
    TCanvas* canvasA = &a.Canvas();
    a.Swap(b);
    EXPECT_EQ(&a.Canvas(), canvasA);
    EXPECT_EQ(a.Width(), 4);
    EXPECT_EQ(a.PixelFormat(), pf24bit);
    EXPECT_EQ(a.RowLength(), 12);
    EXPECT_EQ(a.ScanLine(2)[0], 99);
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.PaletteLength(), 256);
    EXPECT_EQ(b.ScanLine(0)[1], 7);
    EXPECT_EQ(changesA, 1);
    EXPECT_EQ(changesB, 1);
    // Drawing through the kept canvas reaches the new picture.
    a.Canvas().SetPixels(3, 0, 0x0000FF);
    EXPECT_EQ(a.ScanLine(0)[9 + 2], 0xFF);
}

struct GrowCase {
    TPixelFormat format;
    TColor brush;
    std::vector<uint8_t> pixel;  // the bytes of one new pixel (indexed: its index)
};

class VclBitmapGrows : public ::testing::TestWithParam<GrowCase> {};

TEST_P(VclBitmapGrows, FillsTheNewAreaWithTheBrushColourAndKeepsTheOld) {
    const GrowCase& k = GetParam();
    TBitmap b;
    b.SetPixelFormat(k.format);
    b.SetSize(2, 2);
    const int32_t bits = TBitmap::BitsOf(k.format);
    // A mark in the old pixels: their first byte (the two pixels' bits at 1 bit per pixel).
    const uint8_t mark = bits == 1 ? 0x40 : 0x11;
    const auto marked = [&](int32_t y) { return bits == 1 ? (b.ScanLine(y)[0] & 0xC0) == mark : b.ScanLine(y)[0] == mark; };
    b.ScanLine(0)[0] = b.ScanLine(1)[0] = mark;
    b.Canvas().Brush.Color = k.brush;
    b.SetSize(11, 3);
    // Old pixels are kept; new columns of old rows and the new row are filled.
    EXPECT_TRUE(marked(0));
    EXPECT_TRUE(marked(1));
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = (y < 2 ? 2 : 0); x < 11; ++x) {
            if (bits >= 8) {
                const uint8_t* p = b.ScanLine(y) + x * bits / 8;
                EXPECT_EQ(std::vector<uint8_t>(p, p + bits / 8), k.pixel) << x << "," << y;
            } else {
                const int32_t perByte = 8 / bits;
                const int32_t v = (b.ScanLine(y)[x / perByte] >> (8 - bits * (x % perByte + 1))) & ((1 << bits) - 1);
                EXPECT_EQ(v, k.pixel[0]) << x << "," << y;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(
    EveryFormat, VclBitmapGrows,
    ::testing::Values(GrowCase{pf24bit, clWhite, {255, 255, 255}}, GrowCase{pf24bit, RGB(1, 2, 3), {3, 2, 1}},
                      GrowCase{pf32bit, clWhite, {255, 255, 255, 0}}, GrowCase{pf32bit, clBtnFace, {200, 208, 212, 0}},
                      GrowCase{pf16bit, clWhite, {0xFF, 0xFF}}, GrowCase{pf15bit, clRed, {0x00, 0x7C}},
                      GrowCase{pf8bit, clWhite, {255}}, GrowCase{pf8bit, RGB(250, 5, 5), {249}},
                      GrowCase{pf4bit, clWhite, {15}}, GrowCase{pf1bit, clWhite, {1}}, GrowCase{pf1bit, clNavy, {0}}));

TEST(VclBitmap, AFormatChangeLeavesEveryPixelInTheBrushColour) {
    // The usual start of a picture: 1 x 1, a format, then the size. No black corner.
    TBitmap b;
    b.SetSize(1, 1);
    b.SetPixelFormat(pf24bit);
    b.SetSize(3, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 9; ++x) EXPECT_EQ(b.ScanLine(y)[x], 255) << x << "," << y;
    b.Canvas().Brush.Color = clBlue;
    b.SetPixelFormat(pf8bit);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(b.ScanLine(y)[x], 252);
}

namespace {
// A picture whose every byte depends on its place, so that a misplaced or missing row shows.
void PatternBitmap(TBitmap& b, TPixelFormat format, int32_t width, int32_t height) {
    b.SetPixelFormat(format);
    b.SetSize(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t i = 0; i < b.RowLength(); ++i) b.ScanLine(y)[i] = static_cast<uint8_t>(i * 7 + y * 13 + 1);
}
}  // namespace

// The copy goes into whatever memory the target holds (larger, smaller, none, another format);
// a source above 8 MiB is copied in pieces on several threads.
TEST(VclBitmap, AssignCopiesEveryRowWhateverTheTargetHeld) {
    struct Target { TPixelFormat format; int32_t width, height; };
    const Target targets[] = {{pf24bit, 0, 0}, {pf32bit, 1700, 1400}, {pf8bit, 3, 2}, {pf24bit, 1601, 1500}};
    TBitmap large, small;
    PatternBitmap(large, pf24bit, 1601, 1500);
    PatternBitmap(small, pf8bit, 5, 3);
    for (const TBitmap* s : {&large, &small}) {
        const TBitmap& source = *s;
        for (const Target& t : targets) {
            TBitmap target;
            PatternBitmap(target, t.format, t.width, t.height);
            int changes = 0;
            target.OnChange = [&](TObject*) { ++changes; };
            target.Assign(source);
            EXPECT_EQ(changes, 1);
            ASSERT_EQ(target.Width(), source.Width());
            ASSERT_EQ(target.Height(), source.Height());
            ASSERT_EQ(target.PixelFormat(), source.PixelFormat());
            ASSERT_EQ(target.RowLength(), source.RowLength());
            EXPECT_EQ(target.PaletteLength(), source.PaletteLength());
            for (int32_t y = 0; y < source.Height(); ++y)
                ASSERT_EQ(std::memcmp(target.ScanLine(y), source.ScanLine(y), source.RowLength()), 0) << "row " << y;
        }
    }
}

TEST(VclBitmap, SizingForWritingKeepsNothingAndGivesZeroRows) {
    TBitmap b;
    PatternBitmap(b, pf24bit, 4, 4);
    int changes = 0;
    b.OnChange = [&](TObject*) { ++changes; };
    b.SetSizeForWriting(6, 3);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    ASSERT_EQ(b.Width(), 6);
    ASSERT_EQ(b.Height(), 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t i = 0; i < b.RowLength(); ++i) EXPECT_EQ(b.ScanLine(y)[i], 0) << y << "," << i;
}

// Making the pages of a block ready changes none of its bytes, whether they were written or
// are still fresh, at sizes on and beside the piece edges.
TEST(BigBlock, PopulatingKeepsEveryByte) {
    constexpr size_t kMiB = size_t{1} << 20;
    for (const size_t size : {size_t{5}, 8 * kMiB - 1, 8 * kMiB + 3, 13 * kMiB + 1}) {
        auto* fresh = static_cast<uint8_t*>(AllocateZeroedBlock(size));
        ASSERT_NE(fresh, nullptr);
        PopulateBigBlock(fresh, size);
        EXPECT_TRUE(std::all_of(fresh, fresh + size, [](uint8_t v) { return v == 0; })) << size;
        for (size_t i = 0; i < size; ++i) fresh[i] = static_cast<uint8_t>(i * 31 + (i >> 20));
        PopulateBigBlock(fresh, size);
        for (size_t i = 0; i < size; ++i)
            if (fresh[i] != static_cast<uint8_t>(i * 31 + (i >> 20))) FAIL() << size << " at " << i;
        std::free(fresh);
    }
}

// Pieces of 2 MiB from 8 MiB on: sizes on and beside the piece edges, with guard bytes after.
TEST(BigBlock, CopyMovesExactlyTheBytesAsked) {
    constexpr size_t kMiB = size_t{1} << 20;
    for (const size_t size : {size_t{0}, size_t{5}, 8 * kMiB - 1, 8 * kMiB, 8 * kMiB + 3, 13 * kMiB + 1}) {
        std::vector<uint8_t> from(size + 16), to(size + 16, 0xEE);
        for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<uint8_t>(i * 31 + (i >> 20));
        CopyBigBlock(to.data(), from.data(), size);
        EXPECT_TRUE(std::equal(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(size), to.begin())) << size;
        EXPECT_TRUE(std::all_of(to.begin() + static_cast<std::ptrdiff_t>(size), to.end(), [](uint8_t v) { return v == 0xEE; }))
            << size;
    }
}

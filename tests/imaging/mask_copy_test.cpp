// Copies of pixels and alpha through a selection mask.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "imaging/rotate.h"

namespace {
// Eight pixels fill exactly one byte per row in the 1-bit format.
constexpr int32_t kW = 8, kH = 6;

// Fills every byte from the seed and its place, wrapping at 256. Two calls with the same arguments
// give equal pictures, which the tests use to keep an untouched copy for comparison.
std::unique_ptr<TIEBitmap> MakePicture(int32_t w, int32_t h, TIEPixelKind kind, int seed, bool inFile = false) {
    auto b = std::make_unique<TIEBitmap>();
    // A threshold of 0 sends the pixels to a temporary file. It has to be set before Allocate,
    // which decides where they go.
    if (inFile) b->SetFileThreshold(0);
    EXPECT_TRUE(b->Allocate(w, h, kind));
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = b->GetScanline(y);
        for (int32_t i = 0; i < b->RowLength(); ++i) row[i] = static_cast<uint8_t>(seed + y * 31 + i * 7);
    }
    return b;
}

// The bytes of pixel x of a row (ie1g: the bit as 0 or 1).
std::vector<uint8_t> PixelBytes(TIEBitmap& b, int32_t x, int32_t y) {
    // Pixels are compared as raw bytes. For ie32f this avoids comparing arbitrary bit patterns as
    // floating-point numbers, where NaN would not equal itself. One-bit pixels need their own
    // branch, since 1 / 8 is 0 bytes.
    const uint8_t* row = b.GetScanline(y);
    if (b.PixelFormat() == ie1g) return {static_cast<uint8_t>(GetBitAt(row, x) ? 1 : 0)};
    const int32_t n = b.BitCount() / 8;
    return std::vector<uint8_t>(row + x * n, row + (x + 1) * n);
}

// A 1-bit mask with an irregular selection inside the box (1, 1, 6, 4).
void MakeSelection(TIEMask& mask) {
    // The box starts at column 1 and ends at column 6, so in the 1-bit format the copy must leave
    // the outer bits of each byte alone. Inside, the rule leaves gaps: (2, 2) is out because 4 % 3
    // is 1, while (2, 1) is in.
    mask.AllocateBits(kW, kH, 1);
    for (int32_t y = 1; y <= 4; ++y)
        for (int32_t x = 1; x <= 6; ++x)
            if ((x * y) % 3 != 1) mask.SetPixel(x, y, 1);
    // The rule alone would leave out (1, 1), since 1 % 3 is 1. Together with (6, 4) this pins both
    // corners of the box.
    mask.SetPixel(1, 1, 1);
    mask.SetPixel(6, 4, 1);
}

class CopyThroughOneBitMask : public ::testing::TestWithParam<TIEPixelKind> {};
}  // namespace

TEST_P(CopyThroughOneBitMask, CopiesExactlyTheSelectedPixels) {
    const TIEPixelKind kind = GetParam();
    TIEMask mask;
    MakeSelection(mask);
    auto source = MakePicture(kW, kH, kind, 3);
    auto dest = MakePicture(kW, kH, kind, 100);
    auto before = MakePicture(kW, kH, kind, 100);
    // The first flag also copies alpha, the second says that the source holds only the mask's box,
    // the third says the same of the destination. With all three false, both pictures are
    // addressed from their own origin.
    CopyThroughMask(mask, *dest, *source, false, false, false);
    int copied = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const bool selected = mask.IsPointInside(x, y);
            copied += selected;
            EXPECT_EQ(PixelBytes(*dest, x, y), PixelBytes(selected ? *source : *before, x, y)) << x << "," << y;
        }
    // Guards against a mask that selects nothing, which would let the loop pass without any
    // copying. The selection has 19 pixels.
    EXPECT_GT(copied, 10);
    EXPECT_FALSE(dest->HasAlphaChannel());
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, CopyThroughOneBitMask,
                         ::testing::Values(ie1g, ie8p, ie8g, ie16gray, ie24RGB, ie32f, ieCMYK, ieRGB48, ieCIELab,
                                           ie32bgrx),
                         [](const ::testing::TestParamInfo<TIEPixelKind>& info) {
                             // Test name suffixes may hold only letters, digits and underscores
                             // and must be unique, so the number of the kind is used.
                             return "Kind" + std::to_string(static_cast<int>(info.param));
                         });

TEST(CopyThroughMask, EightBitMaskBlendsColoursAndGraysAndCopiesOtherFormats) {
    struct Case {
        TIEPixelKind kind;
        uint8_t s, d, m, expected;
    };
    // Blending adds (s - d) * m / 256, rounded down, to d. For 200 over 100 with m = 128 that is
    // 100 + 50 = 150. For 10 over 20 with m = 1 it is -10 / 256, rounded down to -1, giving 19.
    // Formats that are not blended take the source value whenever m is not 0.
    const Case cases[] = {
        {ie24RGB, 200, 100, 128, 150}, {ie24RGB, 255, 0, 255, 254},  // 255 does not quite reach the source
        {ie24RGB, 0, 255, 255, 0},     {ie24RGB, 10, 20, 1, 19},     // rounded toward minus infinity
        {ie24RGB, 10, 20, 0, 20},      {ie8g, 200, 100, 64, 125},
        {ie8g, 100, 200, 64, 175},     {ie8p, 200, 100, 64, 200},   // palette indexes are not mixed
        {ie8p, 200, 100, 0, 100},      {ie16gray, 7, 9, 1, 7},
        {ie16gray, 7, 9, 0, 9},        {ie32bgrx, 7, 9, 30, 7},
    };
    for (const auto& c : cases) {
        TIEMask mask;
        mask.AllocateBits(2, 1, 8);
        mask.SetPixel(0, 0, c.m);
        mask.SetPixel(1, 0, 255);  // keeps the box non-empty when m is 0
        TIEBitmap source(2, 1, c.kind), dest(2, 1, c.kind);
        std::memset(source.GetScanline(0), c.s, static_cast<size_t>(source.RowLength()));
        std::memset(dest.GetScanline(0), c.d, static_cast<size_t>(dest.RowLength()));
        CopyThroughMask(mask, dest, source, false, false, false);
        const int32_t bytes = dest.BitCount() / 8;
        // Only pixel 0 is compared. Pixel 1 has its own mask value of 255 and may differ.
        for (int32_t i = 0; i < bytes; ++i) EXPECT_EQ(dest.GetScanline(0)[i], c.expected) << int(c.kind) << " m " << int(c.m);
    }
    // 1 bit: copied where the mask is not 0.
    TIEMask mask;
    mask.AllocateBits(3, 1, 8);
    mask.SetPixel(0, 0, 1);
    mask.SetPixel(2, 0, 255);
    TIEBitmap source(3, 1, ie1g), dest(3, 1, ie1g);
    source.GetScanline(0)[0] = 0xE0;
    dest.GetScanline(0)[0] = 0x00;
    CopyThroughMask(mask, dest, source, false, false, false);
    // The highest bit is the leftmost pixel. Pixels 0 and 2 are copied and pixel 1 is not:
    // 11100000 becomes 10100000. A mask value of 1 is enough to copy a bit completely.
    EXPECT_EQ(dest.GetScanline(0)[0], 0xA0);
}

TEST(CopyThroughMask, DifferentLayoutsCopyNothing) {
    TIEMask mask;
    MakeSelection(mask);
    auto source = MakePicture(kW, kH, ie24RGB, 3);
    auto dest = MakePicture(kW, kH, ie8g, 100);
    auto before = MakePicture(kW, kH, ie8g, 100);
    CopyThroughMask(mask, *dest, *source, true, false, false);
    for (int32_t y = 0; y < kH; ++y) EXPECT_EQ(std::memcmp(dest->GetScanline(y), before->GetScanline(y), 8), 0);
    // Both 8 bits per pixel (gray and palette) do copy.
    auto palette = MakePicture(kW, kH, ie8p, 50);
    CopyThroughMask(mask, *dest, *palette, false, false, false);
    EXPECT_EQ(dest->GetScanline(1)[1], palette->GetScanline(1)[1]);
}

TEST(CopyThroughMask, BoxCopiesAreAddressedFromTheBoxOriginAndNeverOverrun) {
    TIEMask mask;
    mask.AllocateBits(kW, kH, 1);
    for (int32_t y = 1; y <= 3; ++y) mask.SetSpan(1, 2, y, 4);
    // The copies below work from the box, so it must be brought up to date after the spans are
    // set.
    mask.SyncBoundingBox();  // (2, 1, 4, 3)

    // The source holds only the box.
    TIEBitmap box(3, 3, ie8g);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x) box.GetScanline(y)[x] = static_cast<uint8_t>(10 * y + x + 1);
    // Cleared to 0, which does not occur among the box values 1 to 23, so a pixel written in the
    // wrong place shows up.
    TIEBitmap whole(kW, kH, ie8g);
    whole.Fill(0);
    // The source is read relative to the box: (3, 2) in the whole picture comes from (1, 1) in the
    // box, which holds 12.
    CopyThroughMask(mask, whole, box, false, true, false);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const bool inBox = x >= 2 && x <= 4 && y >= 1 && y <= 3;
            EXPECT_EQ(whole.GetScanline(y)[x], inBox ? 10 * (y - 1) + (x - 2) + 1 : 0) << x << "," << y;
        }

    // The destination holds only the box: the way back.
    TIEBitmap back(3, 3, ie8g);
    back.Fill(0);
    CopyThroughMask(mask, back, whole, false, false, true);
    for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(std::memcmp(back.GetScanline(y), box.GetScanline(y), 3), 0);

    // Pictures smaller than the box (or the mask) limit the area.
    TIEBitmap small(2, 1, ie8g);
    small.Fill(77);
    TIEBitmap target(kW, kH, ie8g);
    target.Fill(0);
    // The 2 by 1 source covers only the first two columns of the box's top row. The remaining box
    // pixels have no source and keep their 0.
    CopyThroughMask(mask, target, small, false, true, false);
    EXPECT_EQ(target.GetScanline(1)[2], 77);
    EXPECT_EQ(target.GetScanline(1)[3], 77);
    EXPECT_EQ(target.GetScanline(1)[4], 0);
    EXPECT_EQ(target.GetScanline(2)[2], 0);
    TIEBitmap tiny(3, 2, ie8g);
    tiny.Fill(5);
    // Here both pictures are addressed from their own origin. Only (2, 1) lies both in the box and
    // in the 3 by 2 destination, so (2, 0) above it keeps its 5.
    CopyThroughMask(mask, tiny, whole, false, false, false);  // the box reaches beyond tiny
    EXPECT_EQ(tiny.GetScanline(1)[2], whole.GetScanline(1)[2]);
    EXPECT_EQ(tiny.GetScanline(0)[2], 5);

    // An empty box copies nothing.
    TIEMask none;
    none.AllocateBits(kW, kH, 1);
    // Although alpha copying is asked for, an empty box must not even create an alpha channel.
    CopyThroughMask(none, target, whole, true, false, false);
    EXPECT_FALSE(target.HasAlphaChannel());
}

TEST(CopyAlphaThroughMask, SelectedPixelsTakeTheSourceAlphaLimitedByTheMask) {
    TIEMask mask;
    mask.AllocateBits(4, 1, 8);
    mask.SetPixel(0, 0, 255);
    mask.SetPixel(1, 0, 100);
    mask.SetPixel(2, 0, 0);
    mask.SetPixel(3, 0, 200);
    // Pixel 3 has a mask value of 200 but is now beyond the right edge, which shows that the box
    // decides before the mask value does.
    mask.SetX2(2);  // pixel 3 lies outside the box
    TIEBitmap source(4, 1, ie24RGB), dest(4, 1, ie24RGB);
    source.Fill(0);
    dest.Fill(0);
    // No source alpha: counts as 255.
    CopyThroughMask(mask, dest, source, true, false, false);
    ASSERT_TRUE(dest.HasAlphaChannel());
    TIEBitmap* alpha = dest.GetAlphaChannel();
    const uint8_t* a = alpha->GetScanline(0);
    EXPECT_EQ(a[0], 255);
    EXPECT_EQ(a[1], 100);
    EXPECT_EQ(a[2], 0);
    EXPECT_EQ(a[3], 255);  // outside the box: untouched
    // The channel is no longer 255 throughout, so its flag for being fully opaque has to be
    // cleared.
    EXPECT_FALSE(alpha->Full());

    TIEBitmap* sourceAlpha = source.GetAlphaChannel();
    const uint8_t values[4] = {40, 150, 90, 9};
    std::memcpy(sourceAlpha->GetScanline(0), values, 4);
    // Now both limits show: 40 under a mask of 255 stays 40, while 150 under 100 is cut to 100.
    CopyAlphaThroughMask(mask, dest, source, false, false);
    a = dest.GetAlphaChannel()->GetScanline(0);
    EXPECT_EQ(a[0], 40);
    EXPECT_EQ(a[1], 100);
    EXPECT_EQ(a[2], 0);
    EXPECT_EQ(a[3], 255);

    // A 1-bit mask passes the source alpha through where selected.
    TIEMask bits;
    bits.AllocateBits(4, 1, 1);
    bits.SetPixel(1, 0, 1);
    bits.SetPixel(3, 0, 1);
    CopyAlphaThroughMask(bits, dest, source, false, false);
    a = dest.GetAlphaChannel()->GetScanline(0);
    // The value 1 in a 1-bit mask means selected and is not an upper limit. Pixel 2 is not
    // selected and keeps its earlier 0 in spite of the source alpha of 90.
    EXPECT_EQ(a[1], 150);
    EXPECT_EQ(a[2], 0);
    EXPECT_EQ(a[3], 9);
}

TEST(CopyThroughMask, FileBackedPicturesGiveTheSameResultAsMemoryOnes) {
    TIEMask mask;
    MakeSelection(mask);
    auto memSource = MakePicture(kW, kH, ie24RGB, 3);
    auto memDest = MakePicture(kW, kH, ie24RGB, 100);
    // The same seeds as the memory pair, so any difference after the copy comes from where the
    // pixels are stored.
    auto fileSource = MakePicture(kW, kH, ie24RGB, 3, true);
    auto fileDest = MakePicture(kW, kH, ie24RGB, 100, true);
    ASSERT_EQ(fileDest->Location(), ieInTempFile);
    CopyThroughMask(mask, *memDest, *memSource, true, false, false);
    CopyThroughMask(mask, *fileDest, *fileSource, true, false, false);
    EXPECT_EQ(fileSource->Access(), AccessReadWrite);  // restored after the copy
    for (int32_t y = 0; y < kH; ++y)
        EXPECT_EQ(std::memcmp(memDest->GetScanline(y), fileDest->GetScanline(y), kW * 3), 0) << y;

    // One picture as both source (holding the box at its origin) and destination.
    TIEMask box;
    box.AllocateBits(kW, kH, 8);
    for (int32_t y = 2; y <= 4; ++y) box.SetSpan(255, 4, y, 6);
    box.SyncBoundingBox();
    auto memSelf = MakePicture(kW, kH, ie8g, 9);
    auto fileSelf = MakePicture(kW, kH, ie8g, 9, true);
    // The box covers columns 4 to 6 of rows 2 to 4, and the source pixels are columns 0 to 2 of
    // rows 0 to 2. The columns do not overlap, so no source pixel is overwritten before it is
    // read.
    CopyThroughMask(box, *memSelf, *memSelf, false, true, false);
    CopyThroughMask(box, *fileSelf, *fileSelf, false, true, false);
    for (int32_t y = 0; y < kH; ++y) {
        EXPECT_EQ(std::memcmp(memSelf->GetScanline(y), fileSelf->GetScanline(y), kW), 0) << y;
        if (y >= 2 && y <= 4) {
            // Although a mask value of 255 can fall one short, the match is exact here. Each
            // destination pixel starts 2 * 31 + 4 * 7 = 90 above its source, and -90 * 255 / 256
            // is rounded down to -90.
            EXPECT_EQ(std::memcmp(memSelf->GetScanline(y) + 4, memSelf->GetScanline(y - 2), 3), 0);
        }
    }
}

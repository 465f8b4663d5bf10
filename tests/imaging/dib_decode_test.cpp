/*
 * Builds packed DIBs and raw video frames in memory, decodes them and compares the pixels with
 * values worked out by hand or by YUVToRGB. DibBuilder writes the header, and the test appends
 * masks, colour table and pixels in that order, as a packed DIB requires. PackedDIBToIEBitmap
 * returns the header's bit count on success and 0 on refusal, in which case the target must stay
 * unchanged. Video layouts run through a table of FrameCase entries, each pairing a packer with
 * the chroma expected at a pixel. The last tests convert single rows between bit depths with
 * ConvertRowBitDepth.
 */
#include "imaging/dib_decode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "imaging/dib_bitmap.h"
#include "imaging/ie_bitmap.h"
#include "imaging/quantizer.h"

namespace {

// A packed DIB built byte by byte: a 40-byte header, then whatever the test appends.
struct DibBuilder {
    std::vector<uint8_t> bytes;
    // Writes the eleven fields in BITMAPINFOHEADER order. The unsigned casts keep the bit pattern
    // of a negative height, which is how a top-down picture is marked, and the image size is left
    // at 0.
    DibBuilder(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression = BI_RGB, uint32_t clrUsed = 0) {
        U32(40), U32(static_cast<uint32_t>(width)), U32(static_cast<uint32_t>(height));
        U16(1), U16(bitCount), U32(compression), U32(0), U32(2834), U32(2834), U32(clrUsed), U32(0);
    }
    DibBuilder& U8(uint8_t v) { bytes.push_back(v); return *this; }
    // Low byte first, as DIBs are little-endian: 0x7FFF is appended as FF 7F. U32 builds on this
    // and sends its low half first.
    DibBuilder& U16(uint16_t v) { return U8(v & 255).U8(v >> 8); }
    DibBuilder& U32(uint32_t v) { return U16(v & 0xFFFF).U16(static_cast<uint16_t>(v >> 16)); }
    // Takes red, green, blue but stores blue first, followed by the zero reserved byte of a colour
    // table entry.
    DibBuilder& Entry(uint8_t r, uint8_t g, uint8_t b) { return U8(b).U8(g).U8(r).U8(0); }
    DibBuilder& Bytes(std::initializer_list<uint8_t> list) {
        bytes.insert(bytes.end(), list);
        return *this;
    }
};

TBGRTriple Pixel(TIEBitmap& b, int x, int y) { return b.GetPixel24(x, y); }
// The arguments run red, green, blue, so expected colours read in the same order as those given to
// Entry.
constexpr TBGRTriple BGR(uint8_t r, uint8_t g, uint8_t b) { return TBGRTriple{b, g, r}; }

}  // namespace

TEST(PackedDIBDecode, FourBitRowsDecodeEveryPixelOfAnOddWidth) {
    DibBuilder dib(5, 1, 4);
    for (int i = 0; i < 16; ++i) dib.Entry(static_cast<uint8_t>(i * 16), static_cast<uint8_t>(i), 0);
    // The nibbles are the indices 0, 1, 2, 3, 4. The F is the unused half of the third byte and
    // must not become a pixel, and the last byte pads the row to four.
    dib.Bytes({0x01, 0x23, 0x4F, 0x00});
    TIEBitmap bmp;
    ASSERT_EQ(PackedDIBToIEBitmap(dib.bytes, &bmp), 4);
    ASSERT_EQ(bmp.PixelFormat(), ie24RGB);
    ASSERT_EQ(bmp.Width(), 5);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Pixel(bmp, x, 0), BGR(static_cast<uint8_t>(x * 16), x, 0)) << x;
}

TEST(PackedDIBDecode, EightBitPixelsStartAfterAFullTableWhenClrUsedIsZero) {
    // A colour count of 0 stands for the full 256 entries, so the pixels begin 1024 bytes after
    // the header.
    DibBuilder dib(2, 2, 8);
    for (int i = 0; i < 256; ++i) dib.Entry(static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7);
    // Bottom-up: the first stored row is the picture's last.
    dib.Bytes({1, 2, 0, 0, 3, 4, 0, 0});
    ASSERT_EQ(dib.bytes.size(), 40u + 1024u + 8u);
    TIEBitmap bmp;
    ASSERT_EQ(PackedDIBToIEBitmap(dib.bytes, &bmp), 8);
    EXPECT_EQ(Pixel(bmp, 0, 1), BGR(1, 254, 7));
    EXPECT_EQ(Pixel(bmp, 1, 1), BGR(2, 253, 7));
    EXPECT_EQ(Pixel(bmp, 0, 0), BGR(3, 252, 7));
    EXPECT_EQ(Pixel(bmp, 1, 0), BGR(4, 251, 7));
}

TEST(PackedDIBDecode, IndicesBeyondAShortTableShowBlack) {
    DibBuilder dib(3, 1, 8, BI_RGB, 2);
    // The two entries cover indices 0 and 1. Index 2 is the first one past the table and 255 the
    // last a byte can hold, so both ends of the invalid range are tried.
    dib.Entry(10, 20, 30).Entry(40, 50, 60).Bytes({1, 2, 255, 0});
    TIEBitmap bmp;
    ASSERT_EQ(PackedDIBToIEBitmap(dib.bytes, &bmp), 8);
    EXPECT_EQ(Pixel(bmp, 0, 0), BGR(40, 50, 60));
    EXPECT_EQ(Pixel(bmp, 1, 0), BGR(0, 0, 0));
    EXPECT_EQ(Pixel(bmp, 2, 0), BGR(0, 0, 0));
}

TEST(PackedDIBDecode, OneBitTableDecidesWhichBitsAreWhite) {
    for (bool whiteFirst : {false, true}) {
        DibBuilder dib(8, 1, 1);
        if (whiteFirst)
            dib.Entry(255, 255, 255).Entry(0, 0, 0);
        else
            dib.Entry(0, 0, 0).Entry(255, 255, 255);
        // 0xA5 is 10100101. A set bit means white in ie1g, so when entry 0 is the white one the
        // decoder has to invert the row, giving 01011010 or 0x5A.
        dib.Bytes({0xA5, 0, 0, 0});
        TIEBitmap bmp;
        ASSERT_EQ(PackedDIBToIEBitmap(dib.bytes, &bmp), 1);
        ASSERT_EQ(bmp.PixelFormat(), ie1g);
        // Pixels 0, 2, 5, 7 are the second table entry.
        EXPECT_EQ(bmp.GetScanline(0)[0], whiteFirst ? 0x5A : 0xA5) << whiteFirst;
    }
}

TEST(PackedDIBDecode, SixteenBitMasksPutEachFieldInTheTopBits) {
    {
        DibBuilder dib(1, 1, 16);
        // Without masks the layout is 5-5-5. Each field holds 31 and becomes 31 << 3 = 248; the
        // low bits stay zero, so full scale does not reach 255.
        dib.U16(0x7FFF).U16(0);
        TIEBitmap bmp;
        ASSERT_EQ(PackedDIBToIEBitmap(dib.bytes, &bmp), 16);
        EXPECT_EQ(Pixel(bmp, 0, 0), BGR(248, 248, 248));
    }
    {
        DibBuilder dib(2, 1, 16, BI_BITFIELDS);
        // In 5-6-5 the six green bits are shifted by two, so 63 becomes 252 while red and blue
        // stop at 248. The three masks sit between header and pixels.
        dib.U32(0xF800).U32(0x07E0).U32(0x001F).U16(0xFFFF).U16(0xF800);
        TIEBitmap bmp;
        ASSERT_EQ(PackedDIBToIEBitmap(dib.bytes, &bmp), 16);
        EXPECT_EQ(Pixel(bmp, 0, 0), BGR(248, 252, 248));
        EXPECT_EQ(Pixel(bmp, 1, 0), BGR(248, 0, 0));
    }
    {
        // Narrow fields (3-3-2) would need a negative shift by the naive formula.
        DibBuilder dib(1, 1, 16, BI_BITFIELDS);
        // Red and green are 7 << 5 = 224 and blue is 3 << 6 = 192. Blue has to move up by six bits
        // and red by none.
        dib.U32(0xE0).U32(0x1C).U32(0x03).U16(0xFF).U16(0);
        TIEBitmap bmp;
        ASSERT_EQ(PackedDIBToIEBitmap(dib.bytes, &bmp), 16);
        EXPECT_EQ(Pixel(bmp, 0, 0), BGR(224, 224, 192));
    }
}

TEST(PackedDIBDecode, ThirtyTwoBitPixelsHonourTheirMasks) {
    {
        DibBuilder dib(1, 1, 32);
        // Without masks the bytes are blue, green, red and a fourth that does not affect the
        // colour.
        dib.Bytes({1, 2, 3, 4});
        TIEBitmap bmp;
        ASSERT_EQ(PackedDIBToIEBitmap(dib.bytes, &bmp), 32);
        EXPECT_EQ(Pixel(bmp, 0, 0), BGR(3, 2, 1));
    }
    {
        // Red in the top byte, as some drivers store it.
        DibBuilder dib(1, 1, 32, BI_BITFIELDS);
        // The low byte 0x44 lies outside the three masks and must not leak into the colour.
        dib.U32(0xFF000000).U32(0x00FF0000).U32(0x0000FF00).U32(0x11223344);
        TIEBitmap bmp;
        ASSERT_EQ(PackedDIBToIEBitmap(dib.bytes, &bmp), 32);
        EXPECT_EQ(Pixel(bmp, 0, 0), BGR(0x11, 0x22, 0x33));
    }
}

TEST(PackedDIBDecode, TwentyFourBitRowsRunBottomUpOrTopDown) {
    for (int32_t height : {2, -2}) {
        DibBuilder dib(1, height, 24);
        // Each row is one pixel and one padding byte. With height 2 the first stored row is the
        // bottom of the picture, with -2 it is the top; the bitmap's height is 2 either way.
        dib.Bytes({1, 2, 3, 0, 4, 5, 6, 0});
        TIEBitmap bmp;
        ASSERT_EQ(PackedDIBToIEBitmap(dib.bytes, &bmp), 24);
        ASSERT_EQ(bmp.Height(), 2);
        const TBGRTriple first{1, 2, 3}, second{4, 5, 6};
        EXPECT_EQ(Pixel(bmp, 0, 0), height > 0 ? second : first);
        EXPECT_EQ(Pixel(bmp, 0, 1), height > 0 ? first : second);
    }
}

TEST(PackedDIBDecode, SeparatePixelBufferReplacesTheBlock) {
    DibBuilder dib(1, 1, 24);
    // The block ends right after its header, so the pixel can come from nowhere but this buffer.
    const std::vector<uint8_t> bits = {9, 8, 7, 0};
    TIEBitmap bmp;
    ASSERT_EQ(PackedDIBToIEBitmap(dib.bytes, &bmp, bits), 24);
    EXPECT_EQ(Pixel(bmp, 0, 0), (TBGRTriple{9, 8, 7}));
}

TEST(PackedDIBDecode, RunLengthEightDecodesRunsAbsoluteRunsDeltasAndLineEnds) {
    DibBuilder dib(6, 3, 8, BI_RLE8, 4);
    dib.Entry(0, 0, 0).Entry(255, 0, 0).Entry(0, 255, 0).Entry(0, 0, 255);
    // Stored row 0 (picture row 2): 3 x index 1, absolute 1 2 3 (padded), end of line.
    dib.Bytes({3, 1, 0, 3, 1, 2, 3, 0, 0, 0});
    // Stored row 1: delta (2, 1) skips to row 2 column 2.
    dib.Bytes({0, 2, 2, 1});
    // Stored row 2 from column 2: 4 x index 2, end of bitmap.
    dib.Bytes({4, 2, 0, 1});
    TIEBitmap bmp;
    ASSERT_EQ(PackedDIBToIEBitmap(dib.bytes, &bmp), 8);
    const TBGRTriple black{}, red = BGR(255, 0, 0), green = BGR(0, 255, 0), blue = BGR(0, 0, 255);
    // Rows are listed from the top, so stored row 0 is the last line here. The delta moves from
    // column 0 of stored row 1 to column 2 of stored row 2, and the pixels it jumps over come out
    // black.
    const TBGRTriple expected[3][6] = {
        {black, black, green, green, green, green},
        {black, black, black, black, black, black},
        {red, red, red, red, green, blue},
    };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(Pixel(bmp, x, y), expected[y][x]) << x << "," << y;
}

TEST(PackedDIBDecode, RunLengthFourAlternatesNibbles) {
    DibBuilder dib(6, 1, 4, BI_RLE4, 3);
    dib.Entry(0, 0, 0).Entry(255, 0, 0).Entry(0, 255, 0);
    // 3 pixels alternating 1, 2, 1; an absolute run of 3 pixels 2, 1, 2 (two bytes); end.
    dib.Bytes({3, 0x12, 0, 3, 0x21, 0x20, 0, 1});
    TIEBitmap bmp;
    ASSERT_EQ(PackedDIBToIEBitmap(dib.bytes, &bmp), 4);
    const TBGRTriple red = BGR(255, 0, 0), green = BGR(0, 255, 0);
    // The two runs join up as 1, 2, 1 and 2, 1, 2, so the colours alternate without a break. A run
    // that restarted its nibbles wrongly would show at x = 3.
    for (int x = 0; x < 6; ++x) EXPECT_EQ(Pixel(bmp, x, 0), x % 2 ? green : red) << x;
}

TEST(PackedDIBDecode, RefusedBlocksLeaveThePictureAsItWas) {
    auto header = [](int32_t w, int32_t h, uint16_t bits, uint32_t comp = BI_RGB, uint32_t clr = 0) {
        return DibBuilder(w, h, bits, comp, clr);
    };
    // Each case pairs a label, printed on failure, with a block that must be refused for the one
    // reason the label gives.
    std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
    {
        auto d = header(1, 1, 24);
        d.bytes.resize(30);
        cases.push_back({"short header", d.bytes});
    }
    {
        auto d = header(1, 1, 24);
        // Changes the low byte of the size field from 40 to 200, while the whole block is 44 bytes
        // long.
        d.bytes[0] = 200;  // biSize beyond the block
        d.Bytes({1, 2, 3, 0});
        cases.push_back({"biSize beyond block", d.bytes});
    }
    cases.push_back({"zero width", header(0, 1, 24).Bytes({0, 0, 0, 0}).bytes});
    cases.push_back({"zero height", header(1, 0, 24).Bytes({0, 0, 0, 0}).bytes});
    // The rows would need about 30 GB and four bytes are present. The size has to be computed in
    // more than 32 bits for the comparison to hold.
    cases.push_back({"rows missing", header(100000, 100000, 24).Bytes({0, 0, 0, 0}).bytes});
    // 0x40000000 entries of four bytes make exactly 2^32, which wraps to 0 in 32-bit arithmetic
    // and would pass as an empty table.
    cases.push_back({"huge colour count", header(1, 1, 8, BI_RGB, 0x40000000).Bytes({0, 0, 0, 0}).bytes});
    // The colour count of 0 calls for 1024 bytes of table, and four follow.
    cases.push_back({"table cut short", header(1, 1, 8).Bytes({1, 2, 3, 4}).bytes});
    cases.push_back({"bit count 7", header(1, 1, 7).Bytes({0, 0, 0, 0}).bytes});
    // The masks are complete here; it is their combination with 24 bits that is refused.
    cases.push_back({"24 bits with masks", header(1, 1, 24, BI_BITFIELDS).U32(1).U32(2).U32(4).Bytes({0, 0, 0, 0}).bytes});
    // One of the three masks is there, so the block ends inside the mask area.
    cases.push_back({"masks missing", header(1, 1, 16, BI_BITFIELDS).U32(0xF800).bytes});
    cases.push_back({"unknown compression", header(1, 1, 24, MakeFourCC('M', 'J', 'P', 'G')).Bytes({0, 0, 0, 0}).bytes});
    // The run data is complete and would fill the row, so the negative height is the sole reason
    // for refusal.
    cases.push_back({"top-down run length", header(2, -1, 8, BI_RLE8, 1).Entry(1, 1, 1).Bytes({2, 0, 0, 1}).bytes});
    // The last byte is a run count without the index that should follow it.
    cases.push_back({"run length cut short", header(4, 4, 8, BI_RLE8, 1).Entry(1, 1, 1).Bytes({4, 0, 0, 0, 4}).bytes});
    // The picture has about 4.8 billion pixels, yet its stream is a valid two-byte end mark. For
    // run-length data the stream length says nothing about the picture size, so that needs a limit
    // of its own.
    cases.push_back({"run length of a huge picture ending at once",
                     header(687865869, 7, 8, BI_RLE8, 1).Entry(1, 1, 1).Bytes({0, 1}).bytes});
    // The absolute run announces eight pixels but two bytes remain.
    cases.push_back({"absolute run past the end", header(8, 1, 8, BI_RLE8, 1).Entry(1, 1, 1).Bytes({0, 8, 1, 2}).bytes});
    // A 4 x 4 frame at two bytes per pixel needs 32 bytes.
    cases.push_back({"frame too short", header(4, 4, 16, MakeFourCC('Y', 'U', 'Y', '2')).Bytes({16, 128, 16, 128}).bytes});

    for (const auto& [name, bytes] : cases) {
        TIEBitmap bmp(3, 3, ie8g);
        // Size, format and a recognisable fill value are set first, so that a partial decode or an
        // early reallocation would show.
        bmp.Fill(77);
        EXPECT_EQ(PackedDIBToIEBitmap(bytes, &bmp), 0) << name;
        EXPECT_EQ(bmp.Width(), 3) << name;
        EXPECT_EQ(bmp.PixelFormat(), ie8g) << name;
        EXPECT_EQ(bmp.GetPixel8(2, 2), 77) << name;
    }
}

TEST(PackedDIBDecode, DecodesIntoADibBitmapToo) {
    DibBuilder dib(2, 1, 24);
    dib.Bytes({1, 2, 3, 4, 5, 6, 0, 0});
    TIEDibbitmap target;
    // The empty third argument means no separate pixel buffer, so the pixels are read from the
    // block itself.
    ASSERT_EQ(DecodePackedDIB(dib.bytes, target, {}), 24);
    EXPECT_EQ(target.GetBitCount(), 24);
    // There is no colour table at 24 bits, so the pixels start at offset 40. Comparing 6 bytes
    // leaves out the row padding.
    EXPECT_EQ(std::memcmp(target.GetScanline(0), dib.bytes.data() + 40, 6), 0);
}

TEST(VideoFrameDecode, SampleConversionClampsAndRoundsHalfToEven) {
    EXPECT_EQ(YUVToRGB(16, 128, 128), (TBGRTriple{0, 0, 0}));
    EXPECT_EQ(YUVToRGB(235, 128, 128), (TBGRTriple{255, 255, 255}));  // 254.916 rounds to 255
    // Luma 0 gives -16 * 1.164 = -18.624 and V adds 127 * 1.596 = 202.692 to red, which rounds to
    // 184. Green and blue fall below 0 and are clamped.
    EXPECT_EQ(YUVToRGB(0, 0, 255), (TBGRTriple{0, 0, 184}));          // blue clamped at 0
    EXPECT_EQ(YUVToRGB(126, 128, 128), BGR(128, 128, 128));            // 110 * 1.164 = 128.04
}

TEST(VideoFrameDecode, UyvyOfBlackAndWhite) {
    for (uint8_t y : {16, 235}) {
        DibBuilder dib(2, 2, 16, MakeFourCC('U', 'Y', 'V', 'Y'));
        // Chroma 128 is neutral, so the result is a pure grey set by luma alone. Four bytes hold
        // two pixels, and the eight bytes make two rows.
        const std::vector<uint8_t> frame = {128, y, 128, y, 128, y, 128, y};
        TIEBitmap bmp;
        ASSERT_EQ(PackedDIBToIEBitmap(dib.bytes, &bmp, frame), 16);
        const uint8_t v = y == 16 ? 0 : 255;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Pixel(bmp, i % 2, i / 2), (TBGRTriple{v, v, v}));
    }
}

namespace {

// Each case packs a frame of width x height from per-pixel luma L(x, y) = 20 + 7x + 50y and
// chroma that depends on the chroma cell, then checks every pixel against YUVToRGB.
struct FrameCase {
    const char* fourCC;
    int32_t width, height;
    bool bottomUp;  // first stored row is the last picture row
    std::function<std::vector<uint8_t>(int32_t w, int32_t h)> pack;
    std::function<void(int32_t x, int32_t y, int32_t& u, int32_t& v)> chroma;
};

// The 6 x 5 case reaches 20 + 35 + 200 = 255 at its last pixel. A larger picture or a steeper
// slope could wrap in the packers' byte casts while the expected value would not.
int32_t Luma(int32_t x, int32_t y) { return 20 + 7 * x + 50 * y; }

// Writes the full luma plane, then two chroma planes with one sample per step x step cell. For 5 x
// 3 at step 2 that is 15 + 6 + 6 = 27 bytes.
std::vector<uint8_t> PackPlanar(int32_t w, int32_t h, int32_t step, bool uFirst) {
    // Rounds up, so a partial cell at the right or bottom edge still has its own chroma sample.
    const int32_t cw = (w + step - 1) / step, ch = (h + step - 1) / step;
    std::vector<uint8_t> f;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) f.push_back(static_cast<uint8_t>(Luma(x, y)));
    for (int plane = 0; plane < 2; ++plane) {
        // Plane 0 is U when uFirst is set and V otherwise; plane 1 is the other one.
        const bool isU = (plane == 0) == uFirst;
        for (int32_t cy = 0; cy < ch; ++cy)
            for (int32_t cx = 0; cx < cw; ++cx) f.push_back(static_cast<uint8_t>(isU ? 60 + 30 * cx + cy : 200 - 30 * cx - 9 * cy));
    }
    return f;
}

// Packed rows where the pixels of group g share U = 60 + 30 g and V = 200 - 30 g.
std::vector<uint8_t> PackGroups(int32_t w, int32_t h, bool bottomUp, int32_t groupPixels,
                                std::function<void(std::vector<uint8_t>&, const int32_t* luma, int32_t u, int32_t v)> group) {
    std::vector<uint8_t> f;
    for (int32_t r = 0; r < h; ++r) {
        // For a bottom-up layout the last picture row is written first, so luma still belongs to
        // the picture row and not to the storage row.
        const int32_t y = bottomUp ? h - 1 - r : r;
        // A group that starts inside the row is written whole. With width 3 and pairs of pixels
        // there are two groups, the second holding one pixel beyond the edge.
        for (int32_t g = 0; g * groupPixels < w; ++g) {
            // Eight is the largest group in use, that of Y41P. Smaller groups leave the tail at
            // zero.
            int32_t luma[8] = {};
            for (int32_t i = 0; i < groupPixels; ++i) luma[i] = Luma(g * groupPixels + i, y);
            group(f, luma, 60 + 30 * g, 200 - 30 * g);
        }
    }
    return f;
}

std::vector<FrameCase> FrameCases() {
    auto planarChroma = [](int32_t step) {
        return [step](int32_t x, int32_t y, int32_t& u, int32_t& v) {
            // The integer divisions turn a pixel into its chroma cell, matching cx and cy in
            // PackPlanar.
            u = 60 + 30 * (x / step) + y / step;
            v = 200 - 30 * (x / step) - 9 * (y / step);
        };
    };
    auto groupChroma = [](int32_t n) {
        return [n](int32_t x, int32_t, int32_t& u, int32_t& v) {
            u = 60 + 30 * (x / n);
            v = 200 - 30 * (x / n);
        };
    };
    auto b = [](std::vector<uint8_t>& f, std::initializer_list<int32_t> list) {
        for (int32_t v : list) f.push_back(static_cast<uint8_t>(v));
    };
    std::vector<FrameCase> cases;
    // The odd width and height make both chroma directions end in a partial cell.
    cases.push_back({"I420", 5, 3, false, [](int32_t w, int32_t h) { return PackPlanar(w, h, 2, true); }, planarChroma(2)});
    cases.push_back({"YV12", 4, 4, false, [](int32_t w, int32_t h) { return PackPlanar(w, h, 2, false); }, planarChroma(2)});
    // Chroma cells are 4 x 4 and V comes first. Neither side of 6 x 5 is a multiple of four, so
    // there are 2 x 2 cells.
    cases.push_back({"YVU9", 6, 5, false, [](int32_t w, int32_t h) { return PackPlanar(w, h, 4, false); }, planarChroma(4)});
    cases.push_back({"YUY2", 3, 2, false, [b](int32_t w, int32_t h) {
        return PackGroups(w, h, false, 2, [b](auto& f, const int32_t* l, int32_t u, int32_t v) { b(f, {l[0], u, l[1], v}); });
    }, groupChroma(2)});
    cases.push_back({"UYVY", 4, 2, false, [b](int32_t w, int32_t h) {
        return PackGroups(w, h, false, 2, [b](auto& f, const int32_t* l, int32_t u, int32_t v) { b(f, {u, l[0], v, l[1]}); });
    }, groupChroma(2)});
    // The byte order within a group is that of UYVY, but the rows are stored bottom-up.
    cases.push_back({"cyuv", 4, 2, true, [b](int32_t w, int32_t h) {
        return PackGroups(w, h, true, 2, [b](auto& f, const int32_t* l, int32_t u, int32_t v) { b(f, {u, l[0], v, l[1]}); });
    }, groupChroma(2)});
    cases.push_back({"YVYU", 4, 2, false, [b](int32_t w, int32_t h) {
        return PackGroups(w, h, false, 2, [b](auto& f, const int32_t* l, int32_t u, int32_t v) { b(f, {l[0], v, l[1], u}); });
    }, groupChroma(2)});
    // Four pixels share one chroma pair in six bytes. Width 6 takes two groups, so each row is 12
    // bytes.
    cases.push_back({"IYU1", 6, 2, false, [b](int32_t w, int32_t h) {
        return PackGroups(w, h, false, 4, [b](auto& f, const int32_t* l, int32_t u, int32_t v) { b(f, {u, l[0], l[1], v, l[2], l[3]}); });
    }, groupChroma(4)});
    cases.push_back({"IYU2", 3, 2, false, [b](int32_t w, int32_t h) {
        return PackGroups(w, h, false, 1, [b](auto& f, const int32_t* l, int32_t u, int32_t v) { b(f, {u, l[0], v}); });
    }, groupChroma(1)});
    // Eight pixels take 12 bytes with two chroma pairs, stored bottom-up. The second pair is
    // offset by 5 so that a decoder using the first pair for the whole group fails. Width 9 forces
    // a second group for a single pixel.
    cases.push_back({"Y41P", 9, 2, true, [b](int32_t w, int32_t h) {
        return PackGroups(w, h, true, 8, [b](auto& f, const int32_t* l, int32_t u, int32_t v) {
            b(f, {u, l[0], v, l[1], u + 5, l[2], v - 5, l[3], l[4], l[5], l[6], l[7]});
        });
    }, [](int32_t x, int32_t, int32_t& u, int32_t& v) {
        const int32_t g = x / 8;
        // Pixels 4 to 7 of a group use the second chroma pair. For x = 5 that is U = 65 and V =
        // 195.
        const int32_t half = (x % 8) >= 4 ? 5 : 0;
        u = 60 + 30 * g + half;
        v = 200 - 30 * g - half;
    }});
    return cases;
}

}  // namespace

TEST(VideoFrameDecode, EveryLayoutPlacesLumaAndChroma) {
    for (const FrameCase& c : FrameCases()) {
        const uint32_t fourCC = MakeFourCC(c.fourCC[0], c.fourCC[1], c.fourCC[2], c.fourCC[3]);
        const std::vector<uint8_t> frame = c.pack(c.width, c.height);
        // Ties the packers to the size the decoder's side computes, so a wrong packer stops the
        // test here and not as a puzzling colour mismatch.
        ASSERT_EQ(static_cast<int64_t>(frame.size()), FourCCFrameSize(fourCC, c.width, c.height)) << c.fourCC;
        // The header says 16 bits for each layout, including those with another density such as
        // IYU2. The layout follows from the code, and the decoder hands the header's count back.
        DibBuilder dib(c.width, c.height, 16, fourCC);
        TIEBitmap bmp;
        ASSERT_EQ(PackedDIBToIEBitmap(dib.bytes, &bmp, frame), 16) << c.fourCC;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                int32_t u = 0, v = 0;
                c.chroma(x, y, u, v);
                EXPECT_EQ(Pixel(bmp, x, y), YUVToRGB(Luma(x, y), u, v)) << c.fourCC << " " << x << "," << y;
            }
        // A negative height turns the frame upside down.
        DibBuilder flipped(c.width, -c.height, 16, fourCC);
        TIEBitmap upside;
        ASSERT_EQ(PackedDIBToIEBitmap(flipped.bytes, &upside, frame), 16) << c.fourCC;
        // Holds for both storage orders, because the flip is relative to whatever the layout does
        // with a positive height.
        EXPECT_EQ(Pixel(upside, 0, 0), Pixel(bmp, 0, c.height - 1)) << c.fourCC;
    }
}

TEST(VideoFrameDecode, Y211SharesEachLumaBetweenTwoPixels) {
    DibBuilder dib(4, 1, 8, MakeFourCC('Y', '2', '1', '1'));
    // The order is luma, U, luma, V: four bytes for four pixels. Pixels 0 and 1 use luma 50,
    // pixels 2 and 3 use 150, and the four share U 100 and V 180.
    const std::vector<uint8_t> frame = {50, 100, 150, 180};
    TIEBitmap bmp;
    ASSERT_EQ(PackedDIBToIEBitmap(dib.bytes, &bmp, frame), 8);
    EXPECT_EQ(Pixel(bmp, 0, 0), YUVToRGB(50, 100, 180));
    EXPECT_EQ(Pixel(bmp, 1, 0), YUVToRGB(50, 100, 180));
    EXPECT_EQ(Pixel(bmp, 2, 0), YUVToRGB(150, 100, 180));
    EXPECT_EQ(Pixel(bmp, 3, 0), YUVToRGB(150, 100, 180));
}

TEST(VideoFrameDecode, CljrWidensItsFieldsToFullScale) {
    // Lumas 31, 0, 16, 31; U 32 (widened 130), V 63 (widened 255).
    const uint32_t word = 63u | (32u << 6) | (31u << 12) | (0u << 17) | (16u << 22) | (31u << 27);
    DibBuilder dib(4, 1, 8, MakeFourCC('C', 'L', 'J', 'R'));
    const std::vector<uint8_t> frame = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                        static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
    TIEBitmap bmp;
    ASSERT_EQ(PackedDIBToIEBitmap(dib.bytes, &bmp, frame), 8);
    EXPECT_EQ(Pixel(bmp, 0, 0), YUVToRGB(255, 130, 255));
    EXPECT_EQ(Pixel(bmp, 1, 0), YUVToRGB(0, 130, 255));
    EXPECT_EQ(Pixel(bmp, 2, 0), YUVToRGB(132, 130, 255));
}

TEST(RowBitDepth, ConvertsBetweenDepthsAndReportsTheDestinationLength) {
    const std::vector<TBGRTriple> palette = {BGR(1, 2, 3), BGR(4, 5, 6), BGR(7, 8, 9)};
    {
        const uint8_t src[8] = {0, 1, 1, 0, 0, 0, 0, 1};
        // Starting from 0xFF shows that index 0 clears its bit. The eight indices read 01100001,
        // leftmost pixel in the top bit, which is 0x61.
        uint8_t dst[1] = {0xFF};
        EXPECT_EQ(ConvertRowBitDepth(src, dst, 8, nullptr, palette, 8, 1), 1);
        EXPECT_EQ(dst[0], 0x61);
    }
    {
        // The top three bits are 1, 0, 1 and pick the palette entries; the other five lie past the
        // width of 3.
        const uint8_t src[1] = {0xA0};
        uint8_t dst[9] = {};
        EXPECT_EQ(ConvertRowBitDepth(src, dst, 1, nullptr, palette, 3, 24), 9);
        EXPECT_EQ(reinterpret_cast<TBGRTriple*>(dst)[0], palette[1]);
        EXPECT_EQ(reinterpret_cast<TBGRTriple*>(dst)[1], palette[0]);
        EXPECT_EQ(reinterpret_cast<TBGRTriple*>(dst)[2], palette[1]);
    }
    {
        const uint8_t src[2] = {0x2F, 0x10};
        uint8_t dst[9] = {};
        EXPECT_EQ(ConvertRowBitDepth(src, dst, 4, nullptr, palette, 3, 24), 9);
        EXPECT_EQ(reinterpret_cast<TBGRTriple*>(dst)[0], palette[2]);
        EXPECT_EQ(reinterpret_cast<TBGRTriple*>(dst)[1], TBGRTriple{});  // index 15 beyond the palette
        EXPECT_EQ(reinterpret_cast<TBGRTriple*>(dst)[2], palette[1]);
        uint8_t bytes[3] = {};
        // Going to 8 bits copies the indices without looking at the palette, so 15 survives here
        // although it turned black at 24 bits.
        EXPECT_EQ(ConvertRowBitDepth(src, bytes, 4, nullptr, palette, 3, 8), 3);
        EXPECT_EQ(bytes[0], 2);
        EXPECT_EQ(bytes[1], 15);
        EXPECT_EQ(bytes[2], 1);
    }
    {
        const uint8_t src[1] = {0xC0};
        uint8_t dst[2] = {0x08, 0x00};  // 1 -> 4 ORs into what is there
        EXPECT_EQ(ConvertRowBitDepth(src, dst, 1, nullptr, palette, 3, 4), 2);
        // Pixels 1 and 1 give 0x11, and the 0x08 already there stays, making 0x19. A caller
        // therefore has to clear the row before this conversion.
        EXPECT_EQ(dst[0], 0x19);
        EXPECT_EQ(dst[1], 0x00);
    }
    {
        const uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        uint8_t dst[6] = {};
        EXPECT_EQ(ConvertRowBitDepth(src, dst, 32, nullptr, palette, 2, 24), 6);
        // The fourth byte of each pixel, here 4 and 8, is dropped.
        EXPECT_EQ(std::vector<uint8_t>(dst, dst + 6), (std::vector<uint8_t>{1, 2, 3, 5, 6, 7}));
    }
    uint8_t untouched[4] = {9, 9, 9, 9};
    const uint8_t any[4] = {};
    // This pair of depths writes nothing yet still reports the length of two 8-bit pixels, so a
    // nonzero result does not prove that the row was filled.
    EXPECT_EQ(ConvertRowBitDepth(any, untouched, 16, nullptr, palette, 2, 8), 2);
    EXPECT_EQ(untouched[0], 9);
    // A destination depth of 16 yields length 0.
    EXPECT_EQ(ConvertRowBitDepth(any, untouched, 8, nullptr, palette, 2, 16), 0);
}

TEST(RowBitDepth, TwentyFourBitsToIndicesThroughTheQuantizer) {
    TIEBitmap source(3, 1, ie24RGB);
    const TBGRTriple colours[3] = {BGR(255, 0, 0), BGR(0, 255, 0), BGR(0, 0, 255)};
    for (int x = 0; x < 3; ++x) source.SetPixel24(x, 0, colours[x]);
    std::vector<TBGRTriple> palette(256);
    // The quantizer works on the palette vector passed in, and the checks below look the indices
    // up in that same vector. Indices have to stay below 16 for the four-bit pass to hold them.
    TIEQuantizer quantizer(&source, palette, 0, 16);
    uint8_t indices[3] = {};
    ASSERT_EQ(ConvertRowBitDepth(source.GetScanline(0), indices, 24, &quantizer, palette, 3, 8), 3);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(palette[indices[x]], colours[x]) << x;
    uint8_t nibbles[2] = {};
    // Three nibbles need two bytes, with the left pixel of each pair in the high half. The indices
    // must match those of the 8-bit pass.
    ASSERT_EQ(ConvertRowBitDepth(source.GetScanline(0), nibbles, 24, &quantizer, palette, 3, 4), 2);
    EXPECT_EQ(nibbles[0] >> 4, indices[0]);
    EXPECT_EQ(nibbles[0] & 15, indices[1]);
    EXPECT_EQ(nibbles[1] >> 4, indices[2]);
}

// The BMP reader: files that ImageMagick writes read with ImageMagick's own pixels, and the
// layouts, palette, mask, RLE and bit-field rules on small hand-made files, including the
// broken ones a reader meets in the wild.
#include <gtest/gtest.h>

#include <functional>

#include "codecs/bmp.h"
#include "codec_test_util.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "io/codec_progress.h"
#include "io/io_params.h"
#include "io/io_startup.h"
#include "io/mem_stream.h"
#include "platform/streams.h"

namespace {

struct TDecoded {
    TIEBitmap bitmap;
    std::unique_ptr<TIEMask> mask;
    TIOParamsVals params;
    bool aborted = false;
    int32_t progressCalls = 0;
};

struct TDecodeOptions {
    bool native = false;
    bool ignoreAlpha = false;
    bool paramsOnly = false;
    bool noFileHeader = false;
    int64_t blockSize = 0;
    int64_t at = 0;  // the picture starts this many bytes into the stream
    std::function<void(TDecoded&, int32_t per)> onProgress;
};

std::unique_ptr<TDecoded> Decode(const std::vector<uint8_t>& bytes, const TDecodeOptions& o = {}) {
    auto d = std::make_unique<TDecoded>();
    d->params.ISNATIVEPIXELFORMAT = o.native;
    TIEMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(o.at);
    TCodecProgress progress;
    progress.AbortFlag = &d->aborted;
    TDecoded* raw = d.get();
    progress.OnProgress = [raw, &o](TObject*, int32_t per) {
        ++raw->progressCalls;
        if (o.onProgress) o.onProgress(*raw, per);
    };
    TBmpReadFlags flags;
    flags.ParamsOnly = o.paramsOnly;
    flags.IgnoreAlpha = o.ignoreAlpha;
    flags.NoFileHeader = o.noFileHeader;
    DecodeBmpStream(stream, &d->bitmap, o.blockSize, d->params, progress, flags, d->mask);
    return d;
}

TRgbaPicture PictureOf(TDecoded& d) { return PictureOf(d.bitmap, d.mask.get()); }

// ---- against ImageMagick ----

struct TImageMagickCase {
    const char* name;
    const char* options;   // ImageMagick options and output prefix
    bool native;           // read palette pictures as ie8p
    int bits[3];           // bits per channel the file keeps (red, green, blue)
    bool alpha;
};

// A picture with smooth colours, a solid block (runs for RLE) and an odd width (padding,
// nibbles). ImageMagick decodes the file it wrote; we must see the same pixels.
constexpr const char* kSource =
    "-size 37x23 gradient:orange-navy -swirl 150 -fill '#2060a0' -draw 'rectangle 3,4 30,9' -alpha off";

const TImageMagickCase kImageMagickCases[] = {
    {"bmp3_24", "BMP3:", false, {8, 8, 8}, false},
    {"bmp3_8", "-colors 200 -type Palette -compress none BMP3:", false, {8, 8, 8}, false},
    {"bmp3_8_native", "-colors 200 -type Palette -compress none BMP3:", true, {8, 8, 8}, false},
    {"bmp3_4", "-colors 12 -type Palette -compress none BMP3:", false, {8, 8, 8}, false},
    {"bmp3_4_native", "-colors 12 -type Palette -compress none BMP3:", true, {8, 8, 8}, false},
    {"bmp3_1", "-monochrome BMP3:", false, {8, 8, 8}, false},
    {"bmp3_1_colours", "-colors 2 -type Palette BMP3:", false, {8, 8, 8}, false},
    {"bmp3_1_colours_native", "-colors 2 -type Palette BMP3:", true, {8, 8, 8}, false},
    {"bmp3_rle8", "-colors 200 -type Palette -compress RLE BMP3:", false, {8, 8, 8}, false},
    {"bmp3_rle8_native", "-colors 200 -type Palette -compress RLE BMP3:", true, {8, 8, 8}, false},
    {"bmp_24", "BMP:", false, {8, 8, 8}, false},
    {"bmp_8", "-colors 100 -type Palette -compress none BMP:", false, {8, 8, 8}, false},
    {"bmp_4", "-colors 9 -type Palette -compress none BMP:", false, {8, 8, 8}, false},
    {"bmp_1", "-monochrome BMP:", false, {8, 8, 8}, false},
    {"bmp_rle8", "-colors 64 -type Palette -compress RLE BMP:", false, {8, 8, 8}, false},
    {"bmp_32_alpha", "-alpha set -channel A -fx 'i/w' +channel BMP:", false, {8, 8, 8}, true},
    {"bmp_16_565", "-define bmp:subtype=RGB565 BMP:", false, {5, 6, 5}, false},
    {"bmp_16_555", "-define bmp:subtype=RGB555 BMP:", false, {5, 5, 5}, false},
    // The colours of a 16-bit file with an alpha field (its alpha is not read).
    {"bmp_16_4444", "-alpha set -channel A -fx 'i/w' +channel -define bmp:subtype=ARGB4444 BMP:", false, {4, 4, 4},
     false},
    {"bmp_grey_108", "-type Grayscale BMP:", false, {8, 8, 8}, false},
    {"bmp2_24", "BMP2:", false, {8, 8, 8}, false},
    {"bmp2_8", "-colors 50 -type Palette BMP2:", false, {8, 8, 8}, false},
};

void PrintTo(const TImageMagickCase& c, std::ostream* os) { *os << c.name; }

class ImageMagickFiles : public ::testing::TestWithParam<TImageMagickCase> {};

TEST_P(ImageMagickFiles, ReadWithImageMagicksPixels) {
    const TImageMagickCase& c = GetParam();
    TTestFolder folder;
    const std::string file = folder.File(std::string(c.name) + ".bmp");
    ASSERT_TRUE(RunCommand(std::string("convert ") + kSource + " " + c.options + Quoted(file))) << c.options;
    TRgbaPicture reference = ImageMagickDecode(file);
    ASSERT_GT(reference.width, 0);

    TDecodeOptions o;
    o.native = c.native;
    auto d = Decode(ReadFileBytes(file), o);
    ASSERT_FALSE(d->aborted);
    EXPECT_EQ(d->params.WIDTH, 37);
    EXPECT_EQ(d->params.HEIGHT, 23);
    if (c.native) {
        EXPECT_EQ(d->bitmap.PixelFormat(), ie8p);
    }
    EXPECT_EQ(d->mask != nullptr, c.alpha);
    // A channel the file keeps in fewer bits reads as those bits at the top of the byte.
    for (size_t i = 0; i < reference.rgba.size(); ++i)
        if (i % 4 < 3) reference.rgba[i] &= static_cast<uint8_t>(0xFF << (8 - c.bits[i % 4]));
    EXPECT_TRUE(SamePixels(PictureOf(*d), reference, c.alpha));
}

INSTANTIATE_TEST_SUITE_P(Depths, ImageMagickFiles, ::testing::ValuesIn(kImageMagickCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ImageMagick's 16-bit BMP3 files declare bit fields but store no masks (the pixels start
// right after the 40-byte header), and ImageMagick reads them back black. There are no
// colours to be had from such a file: it is refused, not shown in made-up colours.
TEST(BmpRead, BitFieldsWithoutRoomForTheirMasksAreABadFile) {
    TTestFolder folder;
    const std::string file = folder.File("bmp3_16.bmp");
    ASSERT_TRUE(RunCommand(std::string("convert ") + kSource + " -define bmp:subtype=RGB565 BMP3:" + Quoted(file)));
    auto d = Decode(ReadFileBytes(file));
    EXPECT_TRUE(d->aborted);
}

// ---- layouts ----

// Rows of a 24-bit picture, 3 x 2, bottom row stored first.
TBmpSpec Small24(bool topDown) {
    TBmpSpec s;
    s.width = 3;
    s.height = topDown ? -2 : 2;
    const std::vector<uint8_t> top = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};
    const std::vector<uint8_t> bottom = {10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
    s.pixels = topDown ? top : bottom;
    const auto& second = topDown ? bottom : top;
    s.pixels.insert(s.pixels.end(), second.begin(), second.end());
    return s;
}

TEST(BmpRead, TopDownRowsReadLikeTheirBottomUpTwin) {
    auto up = Decode(MakeBmp(Small24(false)));
    auto down = Decode(MakeBmp(Small24(true)));
    ASSERT_FALSE(up->aborted);
    ASSERT_FALSE(down->aborted);
    EXPECT_TRUE(SamePixels(PictureOf(*up), PictureOf(*down)));
    EXPECT_EQ(up->bitmap.GetPixel24(0, 0), (TBGRTriple{1, 2, 3}));
    EXPECT_EQ(up->bitmap.GetPixel24(2, 1), (TBGRTriple{16, 17, 18}));
}

TEST(BmpRead, TopDownAlphaMaskFollowsTheRows) {
    TBmpSpec s;
    s.width = 2;
    s.bits = 32;
    s.height = -2;
    s.pixels = {1, 1, 1, 10, 2, 2, 2, 20, 3, 3, 3, 30, 4, 4, 4, 40};  // top row first
    auto down = Decode(MakeBmp(s));
    s.height = 2;
    s.pixels = {3, 3, 3, 30, 4, 4, 4, 40, 1, 1, 1, 10, 2, 2, 2, 20};
    auto up = Decode(MakeBmp(s));
    ASSERT_TRUE(down->mask && up->mask);
    EXPECT_EQ(down->mask->GetPixel(1, 0), 20);
    EXPECT_EQ(down->mask->GetPixel(0, 1), 30);
    EXPECT_TRUE(SamePixels(PictureOf(*up), PictureOf(*down)));
}

TEST(BmpRead, Os2CoreHeaderWithThreeByteTable) {
    TBmpSpec s;
    s.headerSize = 12;
    s.width = 2;
    s.height = 1;
    s.bits = 1;
    s.table = {0, 0, 0, 255, 255, 255};  // black, white
    s.pixels = {0x40, 0, 0, 0};
    auto d = Decode(MakeBmp(s));
    ASSERT_FALSE(d->aborted);
    EXPECT_EQ(d->params.BMP_VERSION, 2);
    EXPECT_EQ(d->params.DPIX(), DefaultDpiX);
    ASSERT_EQ(d->params.COLORMAPCOUNT(), 2);
    EXPECT_EQ(d->params.COLORMAP[1], ieWhiteTriple);
    EXPECT_EQ(d->bitmap.PixelFormat(), ie1g);
    EXPECT_EQ(d->bitmap.GetPixelAsRGB(0, 0), ieBlackTriple);
    EXPECT_EQ(d->bitmap.GetPixelAsRGB(1, 0), ieWhiteTriple);
}

TEST(BmpRead, HeaderVersionsAndResolution) {
    struct TCase {
        uint32_t headerSize;
        int expectedVersion;
    };
    for (const TCase c : {TCase{40, 1}, TCase{64, 3}, TCase{108, 0}, TCase{124, 0}}) {
        TBmpSpec s = Small24(false);
        s.headerSize = c.headerSize;
        s.ppmX = 3937;  // 100 dpi
        s.ppmY = 0;     // none: the default
        auto d = Decode(MakeBmp(s));
        ASSERT_FALSE(d->aborted) << c.headerSize;
        EXPECT_EQ(d->params.BMP_VERSION, c.expectedVersion);
        EXPECT_EQ(d->params.DPIX(), 100);
        EXPECT_EQ(d->params.DPIY(), DefaultDpiY);
        EXPECT_EQ(d->bitmap.GetPixel24(0, 0), (TBGRTriple{1, 2, 3}));
    }
}

TEST(BmpRead, OneBitTables) {
    struct TCase {
        std::vector<uint8_t> table;
        uint32_t colorsUsed;
        TIEPixelKind kind;
        TBGRTriple set;  // the colour of a pixel stored as bit 1
        TBGRTriple clear;
    };
    const TCase cases[] = {
        {Table4({{255, 255, 255}, {0, 0, 0}}), 0, ie1g, ieBlackTriple, ieWhiteTriple},  // inverted to 1 = white
        {Table4({{0, 0, 0}, {255, 255, 255}}), 0, ie1g, ieWhiteTriple, ieBlackTriple},
        {Table4({{255, 0, 0}, {0, 0, 128}}), 0, ie24RGB, {128, 0, 0}, {0, 0, 255}},      // shown in its colours
        {Table4({{9, 9, 9}}), 1, ie24RGB, ieBlackTriple, {9, 9, 9}},                      // index 1 beyond the table
    };
    for (const TCase& c : cases) {
        TBmpSpec s;
        s.width = 9;
        s.bits = 1;
        s.colorsUsed = c.colorsUsed;
        s.table = c.table;
        s.pixels = {0x80, 0x80, 0, 0};  // pixel 0 and pixel 8 set
        auto d = Decode(MakeBmp(s));
        ASSERT_FALSE(d->aborted);
        EXPECT_EQ(d->bitmap.PixelFormat(), c.kind);
        EXPECT_EQ(d->bitmap.GetPixelAsRGB(0, 0), c.set);
        EXPECT_EQ(d->bitmap.GetPixelAsRGB(8, 0), c.set);
        EXPECT_EQ(d->bitmap.GetPixelAsRGB(1, 0), c.clear);
    }
}

TEST(BmpRead, ThirtyTwoBitsMaskRules) {
    TBmpSpec s;
    s.width = 2;
    s.bits = 32;
    s.pixels = {1, 2, 3, 0, 4, 5, 6, 0};
    EXPECT_EQ(Decode(MakeBmp(s))->mask, nullptr) << "all fourth bytes 0: opaque";
    s.pixels = {1, 2, 3, 255, 4, 5, 6, 255};
    EXPECT_EQ(Decode(MakeBmp(s))->mask, nullptr) << "fully opaque";
    s.pixels = {1, 2, 3, 255, 4, 5, 6, 7};
    auto d = Decode(MakeBmp(s));
    ASSERT_NE(d->mask, nullptr);
    EXPECT_EQ(d->mask->GetPixel(1, 0), 7);
    EXPECT_EQ(d->mask->GetPixel(0, 0), 255);
    EXPECT_EQ(d->bitmap.GetPixel24(1, 0), (TBGRTriple{4, 5, 6}));
    TDecodeOptions ignore;
    ignore.ignoreAlpha = true;
    EXPECT_EQ(Decode(MakeBmp(s), ignore)->mask, nullptr);
}

TEST(BmpRead, ColoursUsedAbove256CountAsNone) {
    TBmpSpec s;
    s.width = 2;
    s.bits = 4;
    s.colorsUsed = 300;
    s.table = Table4({{10, 20, 30}, {40, 50, 60}});
    s.table.resize(16 * 4, 0);
    s.pixels = {0x01, 0, 0, 0};
    auto d = Decode(MakeBmp(s));
    ASSERT_FALSE(d->aborted);
    EXPECT_EQ(d->params.COLORMAPCOUNT(), 16);
    EXPECT_EQ(d->bitmap.GetPixel24(1, 0), (TBGRTriple{60, 50, 40}));
}

TEST(BmpRead, IndicesBeyondTheTableShowBlack) {
    for (bool native : {false, true}) {
        TBmpSpec s;
        s.width = 3;
        s.bits = 8;
        s.colorsUsed = 2;
        s.table = Table4({{10, 20, 30}, {40, 50, 60}});
        s.pixels = {1, 2, 255, 0};
        TDecodeOptions o;
        o.native = native;
        auto d = Decode(MakeBmp(s), o);
        ASSERT_FALSE(d->aborted);
        EXPECT_EQ(d->bitmap.GetPixelAsRGB(0, 0), (TBGRTriple{60, 50, 40}));
        EXPECT_EQ(d->bitmap.GetPixelAsRGB(1, 0), ieBlackTriple);
        EXPECT_EQ(d->bitmap.GetPixelAsRGB(2, 0), ieBlackTriple);
    }
}

// ---- 16-bit bit fields ----

struct TBitFieldCase {
    const char* name;
    uint32_t compression;
    std::vector<uint32_t> masks;
    uint32_t headerSize;
    uint16_t pixel;
    TBGRTriple expected;
};

const TBitFieldCase kBitFieldCases[] = {
    {"default555", 0, {}, 40, 0x7FFF, {248, 248, 248}},
    {"default555red", 0, {}, 40, 0x7C00, {0, 0, 248}},
    {"mask565", 3, {0xF800, 0x07E0, 0x001F}, 40, 0xF800, {0, 0, 248}},
    {"mask565green", 3, {0xF800, 0x07E0, 0x001F}, 40, 0x07E0, {0, 252, 0}},
    {"mask565inV5header", 3, {0xF800, 0x07E0, 0x001F}, 124, 0x001F, {248, 0, 0}},
    // A 52-byte header holds the masks itself; nothing follows it but the pixels.
    {"mask565in52ByteHeader", 3, {0xF800, 0x07E0, 0x001F}, 52, 0x001F, {248, 0, 0}},
    {"mask444", 3, {0x0F00, 0x00F0, 0x000F}, 40, 0x0F5A, {0xA0, 0x50, 0xF0}},
    {"blueInHighByte", 3, {0x001F, 0x03E0, 0x7C00}, 40, 0x7C00, {248, 0, 0}},
    {"zeroMasks", 3, {0, 0, 0}, 40, 0xFFFF, {0, 0, 0}},
    {"maskWithGap", 3, {0xF00F, 0x00F0, 0x0F00}, 40, 0x000F, {0, 0, 0xF0}},
    {"wideMask", 3, {0xFFFFFFFF, 0, 0}, 40, 0x8001, {0, 0, 0}},
};

void PrintTo(const TBitFieldCase& c, std::ostream* os) { *os << c.name; }

class BitFields : public ::testing::TestWithParam<TBitFieldCase> {};

TEST_P(BitFields, ChannelsFromTheMasks) {
    const TBitFieldCase& c = GetParam();
    TBmpSpec s;
    s.headerSize = c.headerSize;
    s.bits = 16;
    s.compression = c.compression;
    s.masks = c.masks;
    s.pixels = {uint8_t(c.pixel), uint8_t(c.pixel >> 8), 0, 0};
    auto d = Decode(MakeBmp(s));
    ASSERT_FALSE(d->aborted);
    EXPECT_EQ(d->params.BITSPERSAMPLE, 5);
    const TBGRTriple got = d->bitmap.GetPixel24(0, 0);
    EXPECT_EQ(got, c.expected) << int(got.rgbtRed) << "," << int(got.rgbtGreen) << "," << int(got.rgbtBlue);
}

INSTANTIATE_TEST_SUITE_P(Masks, BitFields, ::testing::ValuesIn(kBitFieldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- RLE ----

TBmpSpec Rle8(int32_t width, int32_t height, std::vector<uint8_t> data) {
    TBmpSpec s;
    s.width = width;
    s.height = height;
    s.bits = 8;
    s.compression = 1;
    s.colorsUsed = 4;
    s.table = Table4({{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}});
    s.pixels = std::move(data);
    return s;
}

// Palette indices of a native read, row by row.
std::vector<std::vector<uint8_t>> Indices(TDecoded& d) {
    std::vector<std::vector<uint8_t>> rows;
    for (int32_t y = 0; y < d.bitmap.Height(); ++y) {
        const uint8_t* row = d.bitmap.GetScanline(y);
        rows.emplace_back(row, row + d.bitmap.Width());
    }
    return rows;
}

std::unique_ptr<TDecoded> DecodeNative(const TBmpSpec& s) {
    TDecodeOptions o;
    o.native = true;
    return Decode(MakeBmp(s), o);
}

TEST(BmpRle, Rle8PixelsPastTheWidthAreDropped) {
    // 3 pixels of 1, then an absolute run 2, 3, 2 on a row 4 wide. ImageMagick codes the
    // row's padding as pixels too: they must not land on the last pixel.
    auto d = DecodeNative(Rle8(4, 1, {3, 1, 0, 3, 2, 3, 2, 0, 0, 1}));
    ASSERT_FALSE(d->aborted);
    EXPECT_EQ(Indices(*d)[0], (std::vector<uint8_t>{1, 1, 1, 2}));
    auto e = DecodeNative(Rle8(2, 1, {1, 1, 1, 3, 2, 0, 0, 1}));
    EXPECT_EQ(Indices(*e)[0], (std::vector<uint8_t>{1, 3}));
}

TEST(BmpRle, DeltaEndOfLineAndEndOfPicture) {
    // Row 0 (bottom): 2 x index 1, end of line; row 1: delta (1, 1) to row 2 column 1, one 3.
    auto d = DecodeNative(Rle8(3, 3, {2, 1, 0, 0, 0, 2, 1, 1, 1, 3, 0, 1}));
    ASSERT_FALSE(d->aborted);
    const auto rows = Indices(*d);
    EXPECT_EQ(rows[2], (std::vector<uint8_t>{1, 1, 0}));
    EXPECT_EQ(rows[1], (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(rows[0], (std::vector<uint8_t>{0, 3, 0}));
}

TEST(BmpRle, Rle4NibblesAlternateAndRunsPastTheWidthAreDropped) {
    TBmpSpec s = Rle8(5, 1, {3, 0x12, 0, 4, 0x31, 0x23, 0, 1});
    s.bits = 4;
    s.compression = 2;
    auto d = DecodeNative(s);
    ASSERT_FALSE(d->aborted);
    EXPECT_EQ(Indices(*d)[0], (std::vector<uint8_t>{1, 2, 1, 3, 1}));
}

TEST(BmpRle, CodesRunningPastThePictureStayInside) {
    // Each of these would write outside a 4 x 2 picture if taken literally.
    const std::vector<std::vector<uint8_t>> streams = {
        {0, 2, 255, 255, 5, 1},                 // delta far past the last row
        {0, 2, 200, 0, 4, 1, 0, 0, 4, 2},       // delta far past the width, then a run
        {255, 1, 255, 2, 0, 0, 255, 3, 0, 0, 255, 1, 0, 0},  // end of line past the last row
        {0, 200, 1, 2},                         // absolute run longer than the data
        {0, 2, 1},                              // delta cut short
        {4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9},   // more lines than rows
    };
    for (const auto& data : streams) {
        auto d = DecodeNative(Rle8(4, 2, data));
        auto e = Decode(MakeBmp(Rle8(4, 2, data)));
        EXPECT_EQ(d->bitmap.Width(), 4);
        EXPECT_EQ(e->bitmap.Height(), 2);
    }
}

TEST(BmpRle, DataEndingBeforeTheLastRowIsABadFile) {
    auto d = DecodeNative(Rle8(2, 3, {2, 1, 0, 0}));
    EXPECT_TRUE(d->aborted);
    auto complete = DecodeNative(Rle8(2, 3, {2, 1, 0, 0, 2, 2, 0, 0, 2, 3}));
    EXPECT_FALSE(complete->aborted) << "no end code after the last row is accepted";
}

// ---- bad files ----

TEST(BmpRead, BadFilesSetTheAbortFlagAndNeverThrow) {
    struct TCase {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto with = [](std::function<void(TBmpSpec&)> change) {
        TBmpSpec s = Small24(false);
        change(s);
        return MakeBmp(s);
    };
    auto patched = [](std::vector<uint8_t> bytes, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
        return bytes;
    };
    const std::vector<uint8_t> good = MakeBmp(Small24(false));
    const TCase cases[] = {
        {"empty", {}},
        {"notBM", patched(good, 0, 0x4D43)},
        {"secondSignatureByte", patched(good, 0, 0x4142)},
        {"cutInFileHeader", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
        {"cutInInfoHeader", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
        {"headerSizeHuge", patched(good, 14, 0xFFFFFFF0)},
        {"headerSizeSmall", patched(good, 14, 4)},
        {"negativeWidth", with([](TBmpSpec& s) { s.width = -3; })},
        {"heightMinInt", with([](TBmpSpec& s) { s.height = INT32_MIN; })},
        {"zeroWidth", with([](TBmpSpec& s) { s.width = 0; })},
        {"hugeSize", with([](TBmpSpec& s) { s.width = 0x7FFFFFFF, s.height = 0x7FFFFFFF; })},
        {"truncatedPixels", with([](TBmpSpec& s) { s.pixels.resize(14); })},
        {"depth2", with([](TBmpSpec& s) { s.bits = 2; })},
        {"depth0", with([](TBmpSpec& s) { s.bits = 0; })},
        {"jpegInside", with([](TBmpSpec& s) { s.compression = 4; })},
        {"rle8On24Bits", with([](TBmpSpec& s) { s.compression = 1; })},
        {"pixelsInsideHeader", with([](TBmpSpec& s) { s.pixelOffset = 20; })},
        {"pixelsBeyondEnd", patched(good, 10, 100000)},
        {"rleBomb", MakeBmp(Rle8(60000, 60000, {0, 1}))},
        {"tableBeyondEnd", with([](TBmpSpec& s) { s.bits = 8, s.colorsUsed = 256, s.pixels.clear(); })},
    };
    for (const TCase& c : cases) {
        std::unique_ptr<TDecoded> d;
        EXPECT_NO_THROW(d = Decode(c.bytes)) << c.name;
        EXPECT_TRUE(d->aborted) << c.name;
        EXPECT_LE(static_cast<int64_t>(d->bitmap.Width()) * d->bitmap.Height(), 4) << c.name;
    }
}

TEST(BmpRead, ColourTableStopsWhereThePixelDataBegins) {
    // No colour count: 256 entries by the depth, but the pixel offset leaves room for two.
    TBmpSpec s;
    s.bits = 8;
    s.width = 2;
    s.table = Table4({{0, 0, 0}, {255, 255, 255}});
    s.pixels = {1, 0, 0, 0};
    auto d = Decode(MakeBmp(s));
    ASSERT_FALSE(d->aborted);
    EXPECT_EQ(d->params.COLORMAP.size(), 2u);
    EXPECT_EQ(d->bitmap.GetPixelAsRGB(0, 0), (TBGRTriple{255, 255, 255}));
    EXPECT_EQ(d->bitmap.GetPixelAsRGB(1, 0), (TBGRTriple{0, 0, 0}));
}

TEST(BmpRead, LastRowWithoutPaddingIsAccepted) {
    TBmpSpec s = Small24(false);
    s.pixels.resize(s.pixels.size() - 3);
    auto d = Decode(MakeBmp(s));
    EXPECT_FALSE(d->aborted);
    EXPECT_EQ(d->bitmap.GetPixel24(2, 0), (TBGRTriple{7, 8, 9}));
}

// ---- the contract ----

TEST(BmpRead, EmbeddedAtAnOffsetReadsLikeTheSameBytesAlone) {
    const std::vector<uint8_t> alone = MakeBmp(Rle8(5, 3, {5, 1, 0, 0, 2, 2, 0, 3, 1, 2, 3, 0, 0, 0, 5, 3, 0, 1}));
    std::vector<uint8_t> embedded(33, 0xEE);
    embedded.insert(embedded.end(), alone.begin(), alone.end());
    embedded.insert(embedded.end(), 40, 0x77);
    TDecodeOptions o;
    o.at = 33;
    o.blockSize = static_cast<int64_t>(alone.size());
    auto a = Decode(alone);
    auto b = Decode(embedded, o);
    ASSERT_FALSE(a->aborted);
    ASSERT_FALSE(b->aborted);
    EXPECT_TRUE(SamePixels(PictureOf(*a), PictureOf(*b)));

    // A bare DIB: the information header without the file header, inside a larger stream.
    std::vector<uint8_t> dib(21, 0x55);
    const std::vector<uint8_t> small = MakeBmp(Small24(false));
    dib.insert(dib.end(), small.begin() + 14, small.end());
    TDecodeOptions bare;
    bare.at = 21;
    bare.noFileHeader = true;
    auto c = Decode(dib, bare);
    ASSERT_FALSE(c->aborted);
    EXPECT_TRUE(SamePixels(PictureOf(*c), PictureOf(*Decode(small))));
}

TEST(BmpRead, BlockSizes) {
    const std::vector<uint8_t> good = MakeBmp(Small24(false));
    // A file size in the header that leaves no room for the pixels is a writer's mistake.
    TBmpSpec wrongSize = Small24(false);
    wrongSize.fileSize = 20;
    auto d = Decode(MakeBmp(wrongSize));
    EXPECT_FALSE(d->aborted);
    EXPECT_TRUE(SamePixels(PictureOf(*d), PictureOf(*Decode(good))));
    // The caller's block size holds: pixels beyond it are missing.
    TDecodeOptions cut;
    cut.blockSize = static_cast<int64_t>(good.size()) - 13;
    EXPECT_TRUE(Decode(good, cut)->aborted);
    // RLE data that is not there at all.
    TBmpSpec empty = Rle8(3, 1, {});
    EXPECT_TRUE(Decode(MakeBmp(empty))->aborted);
}

TEST(BmpRead, ParamsOnlyFillsTheParametersAndLeavesThePictureEmpty) {
    TBmpSpec s;
    s.width = 7;
    s.height = 5;
    s.bits = 4;
    s.table = Table4({{1, 2, 3}, {4, 5, 6}});
    s.colorsUsed = 2;
    s.pixels.assign(20, 0);
    TDecodeOptions o;
    o.paramsOnly = true;
    auto d = Decode(MakeBmp(s), o);
    EXPECT_FALSE(d->aborted);
    EXPECT_TRUE(d->bitmap.IsEmpty());
    EXPECT_EQ(d->params.WIDTH, 7);
    EXPECT_EQ(d->params.HEIGHT, 5);
    EXPECT_EQ(d->params.BITSPERSAMPLE, 4);
    EXPECT_EQ(d->params.SAMPLESPERPIXEL, 1);
    EXPECT_EQ(d->params.COLORMAPCOUNT(), 2);
}

TEST(BmpRead, AProgressHandlerThatAbortsStopsAfterTheCurrentRow) {
    TBmpSpec s;
    s.width = 2;
    s.height = 10;
    s.pixels.assign(80, 0x40);
    TDecodeOptions o;
    int32_t rowsBegun = 0;
    o.onProgress = [&](TDecoded& d, int32_t per) {
        ++rowsBegun;
        if (per >= 30) d.aborted = true;  // after 3 rows
    };
    auto d = Decode(MakeBmp(s), o);
    EXPECT_TRUE(d->aborted);
    EXPECT_EQ(rowsBegun, 4);
    // Rows are stored bottom-up: the three bottom rows were read, the rest was not.
    EXPECT_EQ(d->bitmap.GetPixel24(0, 9), (TBGRTriple{0x40, 0x40, 0x40}));
    EXPECT_EQ(d->bitmap.GetPixel24(0, 7), (TBGRTriple{0x40, 0x40, 0x40}));

    // The same in RLE data: the stop comes at the end of a line.
    std::vector<uint8_t> codes;
    for (int32_t row = 0; row < 10; ++row) codes.insert(codes.end(), {2, 1, 0, 0});
    codes.insert(codes.end(), {0, 1});
    rowsBegun = 0;
    o.native = true;
    auto rle = Decode(MakeBmp(Rle8(2, 10, codes)), o);
    EXPECT_TRUE(rle->aborted);
    EXPECT_EQ(rowsBegun, 4);
    EXPECT_EQ(Indices(*rle)[7], (std::vector<uint8_t>{1, 1}));
}

}  // namespace

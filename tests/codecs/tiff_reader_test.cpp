// The TIFF reader against libtiff's tools and ImageMagick: pages that tiffcp coded in every
// compression and layout decode to the pixels of tiffcp's own uncompressed copy ("tiffcp
// -c none"), whose pixels in turn equal ImageMagick's decode; sample layouts made by
// ImageMagick and by hand; metadata written by exiftool; pages, tiles and the faults of
// damaged files.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <map>

#include "codecs/tiff/tiff_reader.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "io/codec_progress.h"
#include "io/icc.h"
#include "io/imaging_annot.h"
#include "io/format_registry.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/io_startup.h"
#include "io/jpeg_codec.h"
#include "io/mem_stream.h"
#include "io/tiff_field_types.h"
#include "platform/streams.h"
#include "tests/io/icc_fixtures.h"
#include "tiff_test_util.h"
#include "tests/scoped_value.h"

#include <tbb/global_control.h>

namespace {

using zt_test::RunRequired;

// One read of a TIFF held in memory.
struct TRead {
    TIEBitmap bitmap;
    std::unique_ptr<TIEMask> mask;
    TIOParamsVals params;
    int32_t pages = 0;
    bool aborted = false;
    std::vector<int32_t> percents;
};

void ReadTiff(const std::vector<uint8_t>& bytes, TRead& r, TTiffReadFlags flags = {.RelativeOffsets = true}) {
    TIEMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    TCodecProgress progress;
    progress.AbortFlag = &r.aborted;
    progress.OnProgress = [&r](TObject*, int32_t percent) { r.percents.push_back(percent); };
    DecodeTiffStream(&r.bitmap, stream, r.pages, flags, r.mask, progress, &r.params);
}

std::unique_ptr<TRead> ReadTiffFile(const std::string& file, bool native = false, bool ignoreAlpha = false) {
    auto r = std::make_unique<TRead>();
    r->params.ISNATIVEPIXELFORMAT = native;
    ReadTiff(ReadFileBytes(file), *r, {.IgnoreAlpha = ignoreAlpha, .RelativeOffsets = true});
    return r;
}

// Sets a SHORT or LONG tag of the first directory of a little-endian file to a new value.
void PatchTag(std::vector<uint8_t>& tiff, uint16_t tag, uint32_t value) {
    const uint32_t ifd = tiff[4] | (tiff[5] << 8) | (tiff[6] << 16) | (uint32_t(tiff[7]) << 24);
    const int count = tiff[ifd] | (tiff[ifd + 1] << 8);
    for (int i = 0; i < count; ++i) {
        uint8_t* e = tiff.data() + ifd + 2 + 12 * i;
        if ((e[0] | (e[1] << 8)) == tag) {
            for (int k = 0; k < 4; ++k) e[8 + k] = static_cast<uint8_t>(value >> (8 * k));
            return;
        }
    }
    ADD_FAILURE() << "tag " << tag << " not found";
}

::testing::AssertionResult Near(const TRgbaPicture& a, const TRgbaPicture& b, int tolerance) {
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
        return ::testing::AssertionFailure() << "sizes differ: " << a.width << "x" << a.height << " and " << b.width
                                             << "x" << b.height;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        if (std::abs(a.rgba[i] - b.rgba[i]) > tolerance)
            return ::testing::AssertionFailure() << "byte " << i << ": " << int(a.rgba[i]) << " and " << int(b.rgba[i]);
    return ::testing::AssertionSuccess();
}

class TiffReader : public ::testing::Test {
protected:
    std::string File(const std::string& name) const { return fFolder.File(name); }
    TTestFolder fFolder;
};

// ---------------------------------------------------------------------------------------
// Compression x layout, against tiffcp's own decode

struct TMatrixCase {
    const char* name;
    const char* source;    // ImageMagick options after "-seed 3 -size 37x29 plasma:"
    const char* options;   // tiffcp options
    bool deflate32946;     // the file's compression tag rewritten to the old deflate code
    int tolerance;
};

const TMatrixCase kMatrix[] = {
    {"rgb_none_strips", "-depth 8", "-c none -r 5", false, 0},
    {"rgb_lzw", "-depth 8", "-c lzw -r 7", false, 0},
    {"rgb_lzw_predictor", "-depth 8", "-c lzw:2 -r 7", false, 0},
    {"rgb_packbits", "-depth 8", "-c packbits -r 3", false, 0},
    {"rgb_deflate", "-depth 8", "-c zip -r 8", false, 0},
    {"rgb_deflate_predictor", "-depth 8", "-c zip:2", false, 0},
    {"rgb_deflate_32946", "-depth 8", "-c zip:2 -r 4", true, 0},
    {"rgb_lzw_tiles", "-depth 8", "-c lzw:2 -t -w 16 -l 16", false, 0},
    {"rgb_none_tiles", "-depth 8", "-c none -t -w 16 -l 32", false, 0},
    {"rgb_deflate_tiles", "-depth 8", "-c zip -t -w 32 -l 16", false, 0},
    {"rgb_planar_lzw", "-depth 8", "-c lzw:2 -p separate -r 6", false, 0},
    {"rgb_planar_none", "-depth 8", "-c none -p separate -r 6", false, 0},
    {"rgb_planar_tiles", "-depth 8", "-c packbits -p separate -t -w 16 -l 16", false, 0},
    {"rgb16_lzw_predictor", "-depth 16", "-c lzw:2 -r 5", false, 0},
    {"rgb16_tiles", "-depth 16", "-c zip -t -w 16 -l 16", false, 0},
    {"rgb16_big_endian", "-depth 16", "-B -c lzw:2 -r 5", false, 0},
    {"gray16_big_endian_tiles", "-colorspace Gray -depth 16", "-B -c zip:2 -t -w 16 -l 16", false, 0},
    {"rgb_big_endian_planar", "-depth 8", "-B -c lzw:2 -p separate -r 6", false, 0},
    {"cmyk_lzw", "-colorspace CMYK -depth 8", "-c lzw -r 5", false, 0},
    {"cmyk_planar", "-colorspace CMYK -depth 8", "-c zip -p separate -r 9", false, 0},
    {"cmyk_tiles", "-colorspace CMYK -depth 8", "-c packbits -t -w 16 -l 16", false, 0},
    {"cmyk16_deflate", "-colorspace CMYK -depth 16", "-c zip -r 5", false, 0},
    {"gray_lzw_predictor", "-colorspace Gray -depth 8", "-c lzw:2 -r 5", false, 0},
    {"gray16_tiles", "-colorspace Gray -depth 16", "-c zip:2 -t -w 16 -l 16", false, 0},
    {"bilevel_g3_1d", "-monochrome -depth 1", "-c g3:1d -r 10", false, 0},
    {"bilevel_g3_2d", "-monochrome -depth 1", "-c g3:2d -r 10", false, 0},
    {"bilevel_g4", "-monochrome -depth 1", "-c g4", false, 0},
    {"bilevel_packbits", "-monochrome -depth 1", "-c packbits -r 3", false, 0},
    {"bilevel_tiles", "-monochrome -depth 1", "-c lzw -t -w 16 -l 16", false, 0},
    {"palette_lzw", "-colors 13 -type Palette", "-c lzw -r 5", false, 0},
    {"rgba_deflate", "-alpha set -channel A -fx 'i/w' -depth 8", "-c zip:2 -r 5", false, 0},
    {"jpeg_ycbcr_tables", "-depth 8", "-c jpeg -r 16", false, 8},
    {"jpeg_ycbcr_tiles", "-depth 8", "-c jpeg -t -w 16 -l 16", false, 8},
    {"jpeg_rgb_tables", "-depth 8", "-c jpeg:r -r 8", false, 8},
    {"jpeg_gray", "-colorspace Gray -depth 8", "-c jpeg -r 8", false, 8},
};

void PrintTo(const TMatrixCase& c, std::ostream* os) { *os << c.name; }

class TiffMatrix : public ::testing::TestWithParam<TMatrixCase> {
protected:
    TTestFolder fFolder;
};

TEST_P(TiffMatrix, DecodesToTheOraclesPixels) {
    const TMatrixCase& c = GetParam();
    const std::string base = fFolder.File("base.tif"), coded = fFolder.File("coded.tif"),
                      plain = fFolder.File("plain.tif");
    RunRequired(std::string("convert -seed 3 -size 37x29 plasma: ") + c.source + " -compress none " + Quoted(base));
    RunRequired(std::string("tiffcp ") + c.options + " " + Quoted(base) + " " + Quoted(coded));
    RunRequired("tiffcp -c none " + Quoted(coded) + " " + Quoted(plain));
    if (c.deflate32946) {
        std::vector<uint8_t> bytes = ReadFileBytes(coded);
        PatchTag(bytes, 259, 32946);
        WriteFileBytes(coded, bytes);
    }
    for (bool native : {false, true}) {
        auto ours = ReadTiffFile(coded, native);
        auto reference = ReadTiffFile(plain, native);
        ASSERT_FALSE(ours->aborted) << c.name;
        ASSERT_FALSE(reference->aborted) << c.name;
        ASSERT_EQ(ours->bitmap.PixelFormat(), reference->bitmap.PixelFormat()) << c.name;
        EXPECT_TRUE(Near(PictureOf(ours->bitmap, ours->mask.get()), PictureOf(reference->bitmap, reference->mask.get()),
                         c.tolerance))
            << c.name << (native ? " native" : "");
        // Progress never leaves 0 to 100 and ends at 100.
        for (int32_t p : ours->percents) ASSERT_TRUE(p >= 0 && p <= 100) << c.name << " reported " << p;
        if (c.tolerance == 0) {
            ASSERT_FALSE(ours->percents.empty()) << c.name;
            EXPECT_EQ(ours->percents.back(), 100) << c.name;
        }
        if (c.tolerance == 0 && !native) {
            // Rows of 16-bit pictures in the 24-bit buffer keep the high byte, which ImageMagick rounds.
            const bool deep = std::string(c.source).find("16") != std::string::npos;
            const bool cmyk = std::string(c.source).find("CMYK") != std::string::npos;
            // ImageMagick rounds 16-bit colour map entries where the reader keeps the high byte.
            const bool palette = std::string(c.source).find("Palette") != std::string::npos;
            if (!cmyk) {
                EXPECT_TRUE(Near(PictureOf(reference->bitmap, reference->mask.get()), ImageMagickDecode(plain), deep || palette ? 1 : 0))
                    << c.name;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TiffCp, TiffMatrix, ::testing::ValuesIn(kMatrix),
                         [](const auto& info) { return std::string(info.param.name); });

// Pages of many LZW or deflate blocks are decompressed on every core: on one thread and on
// all of them they give tiffcp's pixels, the same progress, and a block damaged half-way ends
// the page at the same row with the same rows before it.
TEST_F(TiffReader, RunsOfBlocksDecodeAlikeOnOneThreadAndOnAll) {
    const std::string base = File("base.tif"), coded = File("coded.tif"), plain = File("plain.tif");
    RunRequired("convert -seed 5 -size 400x300 plasma: -depth 8 -compress none " + Quoted(base));
    for (const char* options : {"-c lzw:2 -r 1", "-c zip -r 3", "-c lzw -t -w 64 -l 32"}) {
        SCOPED_TRACE(options);
        RunRequired(std::string("tiffcp ") + options + " " + Quoted(base) + " " + Quoted(coded));
        RunRequired("tiffcp -c none " + Quoted(coded) + " " + Quoted(plain));
        const std::vector<uint8_t> sound = ReadFileBytes(coded);
        std::vector<uint8_t> damaged = sound;
        // Garbage from the middle of the coded data on: some block fails to decode.
        for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 4000; ++i) damaged[i] = static_cast<uint8_t>(i * 97);
        for (const std::vector<uint8_t>* bytes : {&sound, static_cast<const std::vector<uint8_t>*>(&damaged)}) {
            TRead one, all;
            {
                tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
                ReadTiff(*bytes, one);
            }
            ReadTiff(*bytes, all);
            EXPECT_EQ(one.aborted, all.aborted);
            EXPECT_EQ(one.percents, all.percents);
            if (bytes == &sound) EXPECT_FALSE(all.aborted);
            if (!all.aborted) EXPECT_TRUE(Near(PictureOf(one.bitmap), PictureOf(all.bitmap), 0));
            if (bytes == &sound) EXPECT_TRUE(Near(PictureOf(all.bitmap), PictureOf(ReadTiffFile(plain)->bitmap), 0));
            if (all.aborted && std::string(options).find("-t") == std::string::npos) {
                // The rows a stopped page had written by its last report; the rest were never written.
                ASSERT_FALSE(all.percents.empty());
                const int32_t written = all.percents.back() * 300 / 100;
                EXPECT_GT(written, 0);
                for (int32_t y = 0; y < written; ++y)
                    ASSERT_EQ(std::memcmp(one.bitmap.GetScanline(y), all.bitmap.GetScanline(y), 400 * 3), 0) << y;
            }
        }
    }
}

// A JPEG page whose strips are whole JPEG files, with no shared tables, decodes like djpeg.
TEST_F(TiffReader, JpegStripsWithoutTablesDecodeLikeDjpeg) {
    const std::string top = File("top.jpg"), bottom = File("bottom.jpg"), whole = File("whole.png");
    RunRequired("convert -seed 5 -size 24x32 plasma: " + Quoted(whole));
    RunRequired("convert " + Quoted(whole) + " -crop 24x16+0+0 -quality 90 " + Quoted(top));
    RunRequired("convert " + Quoted(whole) + " -crop 24x16+0+16 -quality 90 " + Quoted(bottom));
    const std::vector<uint8_t> tiff = WrapStrips(24, 32, 3, 8, 7, 16, {ReadFileBytes(top), ReadFileBytes(bottom)});
    TRead r;
    ReadTiff(tiff, r);
    ASSERT_FALSE(r.aborted);
    const TRgbaPicture ours = PictureOf(r.bitmap);
    const TRgbaPicture a = Djpeg(top), b = Djpeg(bottom);
    TRgbaPicture expected{24, 32, a.rgba};
    expected.rgba.insert(expected.rgba.end(), b.rgba.begin(), b.rgba.end());
    EXPECT_TRUE(Near(ours, expected, 0));

    // The second strip cut in half: without shared tables the page fails.
    std::vector<uint8_t> cut = tiff;
    cut.resize(cut.size() - ReadFileBytes(bottom).size() / 2);
    TRead damaged;
    ReadTiff(cut, damaged);
    EXPECT_TRUE(damaged.aborted);
}

// ---------------------------------------------------------------------------------------
// Photometric x depth

struct TDepthCase {
    const char* name;
    const char* options;  // ImageMagick options making the page
    int tolerance;
};

const TDepthCase kDepths[] = {
    {"gray1", "-monochrome -depth 1", 0},
    {"gray2", "-colorspace Gray -depth 2", 0},
    {"gray4", "-colorspace Gray -depth 4", 0},
    {"gray8", "-colorspace Gray -depth 8", 0},
    {"gray16", "-colorspace Gray -depth 16", 1},
    {"white_is_zero8", "-colorspace Gray -depth 8 -define tiff:photometric=min-is-white", 0},
    {"white_is_zero4", "-colorspace Gray -depth 4 -define tiff:photometric=min-is-white", 0},
    {"white_is_zero16", "-colorspace Gray -depth 16 -define tiff:photometric=min-is-white", 1},
    {"palette8", "-colors 40 -type Palette -depth 8", 0},
    {"palette4", "-colors 9 -type Palette -depth 4", 0},
    {"gray_alpha", "-colorspace Gray -alpha set -channel A -fx 'j/h' -depth 8", 0},
    {"rgb8", "-depth 8", 0},
    {"rgba8", "-alpha set -channel A -fx 'i/w' -depth 8", 0},
    {"rgb16", "-depth 16", 1},
    {"lab8", "-colorspace Lab -depth 8", 7},
};

void PrintTo(const TDepthCase& c, std::ostream* os) { *os << c.name; }

class TiffDepths : public ::testing::TestWithParam<TDepthCase> {
protected:
    TTestFolder fFolder;
};

TEST_P(TiffDepths, ReadAsImageMagickDoes) {
    const TDepthCase& c = GetParam();
    const std::string file = fFolder.File("page.tif");
    RunRequired(std::string("convert -seed 4 -size 21x13 plasma: ") + c.options + " -compress none " + Quoted(file));
    const TRgbaPicture reference = ImageMagickDecode(file);
    for (bool native : {false, true}) {
        auto r = ReadTiffFile(file, native);
        ASSERT_FALSE(r->aborted) << c.name;
        EXPECT_TRUE(Near(PictureOf(r->bitmap, r->mask.get()), reference, c.tolerance)) << c.name << " native " << native;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, TiffDepths, ::testing::ValuesIn(kDepths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TiffReader, NativePixelFormatsFollowTheAllocationTable) {
    struct TCase {
        const char* options;
        TIEPixelKind native;
    };
    const TCase cases[] = {
        {"-monochrome -depth 1", ie1g},
        {"-colors 40 -type Palette -depth 8", ie8p},
        {"-colorspace Gray -depth 8", ie8g},
        {"-colorspace Gray -depth 16", ie16gray},
        {"-colorspace CMYK -depth 8", ieCMYK},
        {"-colorspace CMYK -depth 16", ieCMYK},
        {"-depth 16", ieRGB48},
        {"-depth 8", ie24RGB},
        {"-colorspace Gray -depth 4", ie24RGB},
    };
    const std::string file = File("page.tif");
    for (const TCase& c : cases) {
        RunRequired(std::string("convert -seed 4 -size 9x7 plasma: ") + c.options + " -compress none " + Quoted(file));
        auto native = ReadTiffFile(file, true);
        auto plain = ReadTiffFile(file, false);
        ASSERT_FALSE(native->aborted) << c.options;
        EXPECT_EQ(native->bitmap.PixelFormat(), c.native) << c.options;
        EXPECT_EQ(plain->bitmap.PixelFormat(), c.native == ie1g ? ie1g : ie24RGB) << c.options;
    }
    // CMYK in ieCMYK keeps each ink inverted: the bytes are 255 minus ImageMagick's raw CMYK.
    RunRequired("convert -seed 4 -size 9x7 plasma: -colorspace CMYK -depth 8 -compress none " + Quoted(file));
    auto cmyk = ReadTiffFile(file, true);
    const std::vector<uint8_t> raw = CommandOutput("convert " + Quoted(file) + " -depth 8 cmyk:-");
    ASSERT_EQ(raw.size(), 9u * 7u * 4u);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 9 * 4; ++x)
            ASSERT_EQ(cmyk->bitmap.GetScanline(y)[x], 255 - raw[(y * 9) * 4 + x]) << x << "," << y;
}

// Subsampled YCbCr made by hand: blocks of h x v pixels of one colour, whose samples decode
// to that colour.
TEST_F(TiffReader, SubsampledYCbCrDecodesEachBlock) {
    const int32_t width = 7, height = 5;
    auto colour = [](int32_t bx, int32_t by) { return TBGRTriple{uint8_t(40 * bx), uint8_t(200 - 30 * by), 128}; };
    for (auto [h, v] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{2, 2}}) {
        std::vector<uint8_t> strip;
        for (int32_t by = 0; by < (height + v - 1) / v; ++by)
            for (int32_t bx = 0; bx < (width + h - 1) / h; ++bx) {
                const TBGRTriple c = colour(bx, by);
                const double Y = 0.299 * c.rgbtRed + 0.587 * c.rgbtGreen + 0.114 * c.rgbtBlue;
                const double cb = 128 + (c.rgbtBlue - Y) / 1.772, cr = 128 + (c.rgbtRed - Y) / 1.402;
                for (int32_t i = 0; i < h * v; ++i) strip.push_back(static_cast<uint8_t>(std::lround(Y)));
                strip.push_back(static_cast<uint8_t>(std::lround(cb)));
                strip.push_back(static_cast<uint8_t>(std::lround(cr)));
            }
        TTiffBuilder b(true);
        const uint32_t stripAt = 8 + 2 + 12 * 11 + 4 + 6;
        b.AddIfd({{256, ttLong, 1, b.U32({uint32_t(width)})},
                  {257, ttLong, 1, b.U32({uint32_t(height)})},
                  {258, ttShort, 3, b.U16({8, 8, 8})},
                  {259, ttShort, 1, b.U16({1})},
                  {262, ttShort, 1, b.U16({6})},
                  {273, ttLong, 1, b.U32({stripAt})},
                  {277, ttShort, 1, b.U16({3})},
                  {278, ttLong, 1, b.U32({uint32_t(height)})},
                  {279, ttLong, 1, b.U32({uint32_t(strip.size())})},
                  {284, ttShort, 1, b.U16({1})},
                  {530, ttShort, 2, b.U16({uint32_t(h), uint32_t(v)})}});
        std::vector<uint8_t> tiff = b.Build();
        ASSERT_EQ(tiff.size(), stripAt);  // the strip follows the BitsPerSample values
        tiff.insert(tiff.end(), strip.begin(), strip.end());
        TRead r;
        ReadTiff(tiff, r);
        ASSERT_FALSE(r.aborted) << h << "x" << v;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const TBGRTriple got = r.bitmap.GetPixelAsRGB(x, y), want = colour(x / h, y / v);
                ASSERT_NEAR(got.rgbtRed, want.rgbtRed, 2) << h << "x" << v << " at " << x << "," << y;
                ASSERT_NEAR(got.rgbtGreen, want.rgbtGreen, 2) << h << "x" << v << " at " << x << "," << y;
                ASSERT_NEAR(got.rgbtBlue, want.rgbtBlue, 2) << h << "x" << v << " at " << x << "," << y;
            }
    }
}

TEST_F(TiffReader, AlphaBecomesAMaskUnlessIgnored) {
    const std::string file = File("rgba.tif");
    RunRequired("convert -size 5x3 xc:'rgba(10,20,30,0.4)' -depth 8 -compress none " + Quoted(file));
    auto withMask = ReadTiffFile(file);
    ASSERT_TRUE(withMask->mask);
    EXPECT_EQ(withMask->mask->GetPixel(2, 1), 102);
    auto without = ReadTiffFile(file, false, true);
    EXPECT_FALSE(without->mask);
    EXPECT_EQ(PictureOf(without->bitmap).rgba[0], 10);
}

// ---------------------------------------------------------------------------------------
// Metadata

TEST_F(TiffReader, MetadataOfExiftoolComesBackInTheParameters) {
    const std::string file = File("meta.tif");
    RunRequired("convert -size 8x6 xc:gray -depth 8 -units PixelsPerCentimeter -density 118.11 -compress lzw " +
                Quoted(file));
    RunRequired(
        "exiftool -overwrite_original -Make=Zarvo -Model='Cam 2' '-ModifyDate=2024:01:02 03:04:05' "
        "-GPSVersionID=2.2.0.0 -GPSLatitude=48.5 -GPSLatitudeRef=N '-XPTitle=Tür' '-UserComment=hello there' "
        "-ExposureTime=0.01 -IPTC:ObjectName=Headline -XMP:Title=XmpTitle -Orientation#=6 " +
        Quoted(file));
    auto r = ReadTiffFile(file);
    ASSERT_FALSE(r->aborted);
    const TIOParamsVals& p = r->params;
    EXPECT_EQ(p.EXIF_MAKE, "Zarvo");
    EXPECT_EQ(p.EXIF_MODEL, "Cam 2");
    EXPECT_EQ(p.EXIF_DATETIME, "2024:01:02 03:04:05");
    EXPECT_EQ(p.EXIF_GPSVERSIONID, "2.2.0.0");
    EXPECT_DOUBLE_EQ(p.EXIF_GPSLATITUDEDEGREES + p.EXIF_GPSLATITUDEMINUTES / 60 + p.EXIF_GPSLATITUDESECONDS / 3600, 48.5);
    EXPECT_EQ(p.EXIF_GPSLATITUDEREF, std::string("N\0", 2));
    EXPECT_EQ(p.EXIF_XPTITLE, "Tür");
    EXPECT_EQ(p.EXIF_USERCOMMENTCODE, std::string("ASCII\0\0\0", 8));
    EXPECT_EQ(p.EXIF_USERCOMMENT, "hello there");
    EXPECT_DOUBLE_EQ(p.EXIF_EXPOSURETIME, 0.01);
    EXPECT_TRUE(p.EXIF_HASEXIF);
    EXPECT_EQ(p.TIFF_ORIENTATION(), 6);
    EXPECT_EQ(p.EXIF_ORIENTATION(), 6);
    // 118.11 pixels per centimetre: 299.9994 per inch, 299 as whole dots.
    EXPECT_EQ(p.DPIX(), 299);
    EXPECT_NEAR(p.EXIF_XRESOLUTION(), 299.9994, 1e-3);
    EXPECT_EQ(p.TIFF_COMPRESSION, 5);
    EXPECT_EQ(p.TIFF_PHOTOMETINTEPRET, 1);
    EXPECT_EQ(p.TIFF_BYTEORDER, 1);
    ASSERT_GT(p.IPTC_INFO.GetCount(), 0);
    EXPECT_NE(std::string(p.XMP_INFO.begin(), p.XMP_INFO.end()).find("XmpTitle"), std::string::npos);

}

TEST_F(TiffReader, IccProfileComesBackByteForByte) {
    const std::string file = File("icc.tif"), icc = File("p.icc");
    const std::vector<uint8_t> profile = icc_fixtures::WideRGBProfile();
    WriteFileBytes(icc, profile);
    RunRequired("convert -size 4x4 xc:blue -depth 8 -compress none " + Quoted(file));
    RunRequired("exiftool -overwrite_original '-ICC_Profile<=" + icc + "' " + Quoted(file));
    auto r = ReadTiffFile(file);
    ASSERT_FALSE(r->aborted);
    EXPECT_EQ(r->params.GetInputICCProfile()->Raw(), profile);
}

TEST_F(TiffReader, ParameterReadOfTheComponentGoesThroughTheReader) {
    const std::string file = File("params.tif");
    RunRequired("convert -size 23x17 xc:red -depth 8 -compress zip " + Quoted(file));
    RunRequired("exiftool -overwrite_original -Make=Zarvo " + Quoted(file));
    TImvoraIO io;
    io.ReadParamsFromFileFormat(file, ioTIFF);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().WIDTH, 23);
    EXPECT_EQ(io.Params().HEIGHT, 17);
    EXPECT_EQ(io.Params().TIFF_COMPRESSION, 10);
    EXPECT_EQ(io.Params().EXIF_MAKE, "Zarvo");
}

TEST_F(TiffReader, PagesSubImagesAndTiles) {
    const std::string file = File("pages.tif");
    RunRequired("convert -size 11x7 xc:red -size 13x9 xc:lime -size 15x5 xc:blue -depth 8 -compress none " +
                Quoted(file));
    const std::vector<uint8_t> bytes = ReadFileBytes(file);
    for (int32_t index = 0; index < 3; ++index) {
        TRead r;
        r.params.SetImageIndex(index);
        ReadTiff(bytes, r);
        ASSERT_FALSE(r.aborted);
        EXPECT_EQ(r.pages, 3);
        EXPECT_EQ(r.params.TIFF_IMAGECOUNT, 3);
        EXPECT_EQ(r.bitmap.Width(), 11 + 2 * index);
    }
    // A missing page: counted, nothing read, and the load fails.
    TRead missing;
    missing.params.SetImageIndex(5);
    missing.params.EXIF_MAKE = "kept";
    ReadTiff(bytes, missing);
    EXPECT_TRUE(missing.aborted);
    EXPECT_EQ(missing.pages, 3);
    EXPECT_TRUE(missing.bitmap.IsEmpty());
    EXPECT_EQ(missing.params.EXIF_MAKE, "kept");
    // Page counting: no parameters, no picture, no abort.
    TIEMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    int32_t pages = 0;
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    std::unique_ptr<TIEMask> mask;
    DecodeTiffStream(nullptr, stream, pages, {.RelativeOffsets = true}, mask, progress, nullptr);
    EXPECT_EQ(pages, 3);
    EXPECT_FALSE(aborted);

    // One tile as a picture of tile size.
    const std::string tiled = File("tiled.tif"), base = File("base.tif");
    RunRequired("convert -seed 2 -size 40x40 plasma: -depth 8 -compress none " + Quoted(base));
    RunRequired("tiffcp -c lzw -t -w 16 -l 16 " + Quoted(base) + " " + Quoted(tiled));
    TRead whole, tile;
    ReadTiff(ReadFileBytes(tiled), whole);
    tile.params.TIFF_GETTILE = 4;  // second row, second column
    ReadTiff(ReadFileBytes(tiled), tile);
    ASSERT_FALSE(tile.aborted);
    ASSERT_EQ(tile.bitmap.Width(), 16);
    ASSERT_EQ(tile.bitmap.Height(), 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const TBGRTriple a = tile.bitmap.GetPixelAsRGB(x, y), b = whole.bitmap.GetPixelAsRGB(16 + x, 16 + y);
            ASSERT_TRUE(a.rgbtRed == b.rgbtRed && a.rgbtGreen == b.rgbtGreen && a.rgbtBlue == b.rgbtBlue) << x << "," << y;
        }
}

// Turned upright, the page is described so: its upright size and orientation 1, so that a
// copy saved from it is not turned again by viewers. Unasked, it stays as stored.
TEST_F(TiffReader, OrientationTurnsThePictureWhenAsked) {
    const std::string file = File("o.tif"), mirrored = File("m.tif");
    RunRequired("convert -size 6x2 xc:red -fill blue -draw 'point 0,0' -depth 8 -compress none " + Quoted(file));
    RunRequired("cp " + Quoted(file) + " " + Quoted(mirrored));
    RunRequired("exiftool -overwrite_original -Orientation#=6 " + Quoted(file));
    RunRequired("exiftool -overwrite_original -Orientation#=2 " + Quoted(mirrored));
    // Turned a quarter right (6), and mirrored left to right (2): either way the stored top
    // left corner goes top right.
    const struct {
        const std::string* File;
        int32_t Width, Height;
    } cases[] = {{&file, 2, 6}, {&mirrored, 6, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.File);
        auto r = std::make_unique<TRead>();
        r->params.TIFF_ENABLEADJUSTORIENTATION = true;
        ReadTiff(ReadFileBytes(*c.File), *r);
        ASSERT_EQ(r->bitmap.Width(), c.Width);
        ASSERT_EQ(r->bitmap.Height(), c.Height);
        EXPECT_EQ(r->bitmap.GetPixelAsRGB(c.Width - 1, 0).rgbtBlue, 255);
        EXPECT_EQ(r->bitmap.GetPixelAsRGB(0, 0).rgbtBlue, 0);
        EXPECT_EQ(r->params.WIDTH, c.Width);
        EXPECT_EQ(r->params.HEIGHT, c.Height);
        EXPECT_EQ(r->params.TIFF_ORIENTATION(), 1);
        EXPECT_EQ(r->params.EXIF_ORIENTATION(), 1);
    }
    auto stored = std::make_unique<TRead>();
    ReadTiff(ReadFileBytes(file), *stored);
    EXPECT_EQ(stored->bitmap.Width(), 6);
    EXPECT_EQ(stored->params.TIFF_ORIENTATION(), 6);
}

// ---------------------------------------------------------------------------------------
// Damaged files and layouts without a decoder

TEST_F(TiffReader, DamagedPagesFailWithoutReadingPastTheData) {
    const std::string base = File("base.tif"), coded = File("coded.tif");
    RunRequired("convert -seed 3 -size 37x29 plasma: -depth 8 -compress none " + Quoted(base));
    const std::vector<uint8_t> plain = ReadFileBytes(base);
    {
        // A file cut by half (ImageMagick writes its directory behind the strips): refused.
        // Strips cut with their directory kept are read below (a page of OnePage).
        std::vector<uint8_t> cut = plain;
        cut.resize(cut.size() / 2);
        TRead r;
        ReadTiff(cut, r);
        EXPECT_TRUE(r.aborted);
    }
    // An LZW page whose data ends early fails after the good rows.
    RunRequired("tiffcp -c lzw " + Quoted(base) + " " + Quoted(coded));
    std::vector<uint8_t> lzw = ReadFileBytes(coded);
    // Stomp the middle of the strip data with codes that cannot be.
    for (size_t i = 200; i < 260; ++i) lzw[i] = 0xFF;
    TRead r;
    ReadTiff(lzw, r);
    EXPECT_TRUE(r.aborted);

    // Tiles far larger than the page and its data: refused before anything is decoded.
    RunRequired("tiffcp -c lzw:2 -t -w 16 -l 16 " + Quoted(base) + " " + Quoted(coded));
    std::vector<uint8_t> tiled = ReadFileBytes(coded);
    for (uint32_t side : {0xFFFFu, 0u}) {  // TileWidth and TileLength are SHORTs here
        PatchTag(tiled, 322, side);
        PatchTag(tiled, 323, side);
        TRead huge;
        ReadTiff(tiled, huge);
        EXPECT_TRUE(huge.aborted) << side;
    }

    struct TCase {
        const char* name;
        uint16_t tag;
        uint32_t value;
    };
    // Layouts the reader does not know, and a palette page without its colour map.
    const TCase refused[] = {
        {"unknown compression", 259, 34712},
        {"photometric 8 with 16-bit samples", 262, 8},
        {"palette without colour map", 262, 3},
        {"more than ten planes", 277, 12},
    };
    for (const TCase& c : refused) {
        std::vector<uint8_t> bytes = plain;
        PatchTag(bytes, c.tag, c.value);
        if (c.tag == 262 && c.value == 8) {
            // 16-bit Lab: the same file at 16 bits.
            RunRequired("convert -seed 3 -size 37x29 plasma: -depth 16 -compress none " + Quoted(base));
            bytes = ReadFileBytes(base);
            PatchTag(bytes, 262, 8);
        }
        if (c.tag == 277) PatchTag(bytes, 284, 2);
        TRead t;
        ReadTiff(bytes, t);
        EXPECT_TRUE(t.aborted) << c.name;
    }
}

// A little-endian page of one strip, with extra entries; BitsPerSample is written inline
// for up to two samples and behind the directory otherwise.
std::vector<uint8_t> OnePage(uint32_t width, uint32_t height, uint32_t samples, uint32_t bits, uint32_t photometric,
                             uint32_t compression, const std::vector<uint8_t>& strip,
                             std::vector<TTiffBuilder::TEntry> extra = {}) {
    TTiffBuilder b(true);
    std::vector<uint8_t> bps;
    for (uint32_t i = 0; i < samples; ++i) b.Put(bps, bits, 2);
    std::vector<TTiffBuilder::TEntry> entries = {
        {256, ttLong, 1, b.U32({width})},         {257, ttLong, 1, b.U32({height})},
        {258, ttShort, samples, bps},             {259, ttShort, 1, b.U16({compression})},
        {262, ttShort, 1, b.U16({photometric})},  {273, ttLong, 1, b.U32({0})},
        {277, ttShort, 1, b.U16({samples})},      {278, ttLong, 1, b.U32({height})},
        {279, ttLong, 1, b.U32({uint32_t(strip.size())})},
    };
    entries.insert(entries.end(), extra.begin(), extra.end());
    std::sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) { return x.tag < y.tag; });
    b.AddIfd(entries);
    std::vector<uint8_t> out = b.Build();
    PatchTag(out, 273, static_cast<uint32_t>(out.size()));
    out.insert(out.end(), strip.begin(), strip.end());
    return out;
}

// An old-style JPEG page of shared-table strips (a file the fuzzer made) declaring a page of
// 65535 x 65535 in 2 KB: refused before its picture is made.
TEST_F(TiffReader, OldJpegStripsOfASizeTheFileCannotHoldAreRefused) {
    TRead r;
    ReadTiff(ReadFileBytes(ZT_TEST_DATA_DIR "/old_jpeg_forged_size.tif"), r);
    EXPECT_TRUE(r.aborted);
    EXPECT_TRUE(r.bitmap.IsEmpty());
}

TEST_F(TiffReader, GreyLevelsOfTwoFourAndSevenBitsScaleTo255) {
    // Values packed from the high bits on; 2-bit x 85, 4-bit x 17, 7-bit x 2, and Photometric
    // 0 turns them over.
    const auto pack = [](const std::vector<uint32_t>& values, uint32_t bits) {
        std::vector<uint8_t> out((values.size() * bits + 7) / 8, 0);
        size_t at = 0;
        for (uint32_t v : values)
            for (int32_t b = static_cast<int32_t>(bits) - 1; b >= 0; --b, ++at)
                if ((v >> b) & 1) out[at / 8] |= static_cast<uint8_t>(0x80 >> (at % 8));
        return out;
    };
    struct Case {
        uint32_t bits, scale;
        std::vector<uint32_t> values;
    };
    const Case cases[] = {{2, 85, {0, 1, 2, 3}}, {4, 17, {0, 1, 7, 15}}, {7, 2, {0, 1, 63, 64, 100, 126, 127, 5}}};
    for (const Case& c : cases)
        for (const uint32_t photometric : {1u, 0u}) {
            TRead r;
            const uint32_t width = static_cast<uint32_t>(c.values.size());
            ReadTiff(OnePage(width, 1, 1, c.bits, photometric, 1, pack(c.values, c.bits)), r);
            ASSERT_FALSE(r.aborted) << c.bits;
            for (uint32_t i = 0; i < width; ++i) {
                const uint32_t level = c.values[i] * c.scale;
                EXPECT_EQ(r.bitmap.GetPixelAsRGB(static_cast<int32_t>(i), 0).rgbtRed, photometric ? level : 255 - level)
                    << c.bits << " bits, value " << c.values[i] << ", photometric " << photometric;
            }
        }
}

TEST_F(TiffReader, AssociatedAlphaIsUnmultipliedWithoutWrapping) {
    // Red, green, blue, associated alpha, one more sample: colours above their alpha clamp.
    TTiffBuilder b(true);
    const std::vector<uint8_t> strip = {50, 100, 200, 100, 7, 0, 0, 0, 0, 7};
    TRead r;
    ReadTiff(OnePage(2, 1, 5, 8, 2, 1, strip, {{338, ttShort, 2, b.U16({1, 0})}}), r);
    ASSERT_FALSE(r.aborted);
    ASSERT_TRUE(r.mask);
    EXPECT_EQ(r.mask->GetPixel(0, 0), 100);
    const TBGRTriple c = r.bitmap.GetPixelAsRGB(0, 0);
    EXPECT_EQ(c.rgbtRed, 127);   // 50 x 255 / 100
    EXPECT_EQ(c.rgbtGreen, 255);
    EXPECT_EQ(c.rgbtBlue, 255);  // 200 x 255 / 100 would wrap past 255
    EXPECT_EQ(r.mask->GetPixel(1, 0), 0);
}

TEST_F(TiffReader, ShortDeflateStripsLeaveTheMissingRowsZeroAndCutUncompressedOnesFail) {
    // Rows of 12 gray pixels, all 200; the deflate data holds two of the four rows.
    const std::vector<uint8_t> rows(2 * 12, 200);
    std::vector<uint8_t> packed(compressBound(rows.size()));
    uLongf packedSize = packed.size();
    ASSERT_EQ(compress(packed.data(), &packedSize, rows.data(), rows.size()), Z_OK);
    packed.resize(packedSize);
    for (uint32_t compression : {8u, 32946u}) {
        TRead r;
        ReadTiff(OnePage(12, 4, 1, 8, 1, compression, packed), r);
        ASSERT_FALSE(r.bitmap.IsEmpty());
        EXPECT_EQ(r.bitmap.GetPixelAsRGB(11, 1).rgbtRed, 200);
        EXPECT_EQ(r.bitmap.GetPixelAsRGB(0, 2).rgbtRed, 0);
        EXPECT_EQ(r.bitmap.GetPixelAsRGB(11, 3).rgbtRed, 0);
    }
    // An uncompressed strip, or a 16 x 16 tile, whose byte count claims more than the stream
    // holds, which holds two of its rows: the page fails. With all rows there, the count is not
    // needed, whether it claims too much or too little.
    const TTiffBuilder b(true);
    for (const bool tiled : {false, true}) {
        SCOPED_TRACE(tiled ? "tile" : "strip");
        const uint32_t width = tiled ? 16 : 12, height = tiled ? 16 : 4;
        std::vector<TTiffBuilder::TEntry> tile;
        if (tiled) tile = {{322, ttLong, 1, b.U32({16})}, {323, ttLong, 1, b.U32({16})}};
        std::vector<uint8_t> tiff = OnePage(width, height, 1, 8, 1, 1, std::vector<uint8_t>(2 * width, 200), tile);
        PatchTag(tiff, 279, 0x7FFFFFF0);
        TRead r;
        ReadTiff(tiff, r);
        EXPECT_TRUE(r.aborted);
        for (const uint32_t count : {0x7FFFFFF0u, 10u}) {
            tiff = OnePage(width, height, 1, 8, 1, 1, std::vector<uint8_t>(height * width, 200), tile);
            PatchTag(tiff, 279, count);
            TRead whole;
            ReadTiff(tiff, whole);
            EXPECT_FALSE(whole.aborted) << count;
            EXPECT_EQ(whole.bitmap.GetPixelAsRGB(5, height - 1).rgbtRed, 200) << count;
        }
    }
}

TEST_F(TiffReader, DamagedJpegStripWithSharedTablesIsReportedAndTheRestKept) {
    const std::string base = File("base.tif"), coded = File("coded.tif");
    RunRequired("convert -size 32x32 xc:lime -depth 8 -compress none " + Quoted(base));
    RunRequired("tiffcp -c jpeg -r 16 " + Quoted(base) + " " + Quoted(coded));
    std::vector<uint8_t> bytes = ReadFileBytes(coded);
    TIEMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    TTIFFDirectory dir;
    dir.Stream = &stream;
    uint32_t first = 0;
    int32_t pages = 0;
    ASSERT_TRUE(dir.ReadTiffHeader(first) && dir.LoadTiffDirectory(0, first, pages));
    const std::vector<int32_t> offsets = dir.ReadTiffTagArray(273);
    ASSERT_EQ(offsets.size(), 2u);
    // The second strip overwritten with zeros.
    std::fill(bytes.begin() + offsets[1], bytes.begin() + offsets[1] + dir.GetTiffTagArrayValue(279, 1), 0);
    TRead r;
    ReadTiff(bytes, r);
    EXPECT_TRUE(r.aborted);
    ASSERT_FALSE(r.bitmap.IsEmpty());
    EXPECT_GT(r.bitmap.GetPixelAsRGB(5, 5).rgbtGreen, 240);  // the first strip was read
    EXPECT_EQ(r.bitmap.GetPixelAsRGB(5, 25).rgbtGreen, 0);    // the damaged one left black
}

TEST_F(TiffReader, PlanarPagesWithTooFewStripsFail) {
    const std::string base = File("base.tif"), coded = File("coded.tif");
    RunRequired("convert -seed 3 -size 12x8 plasma: -depth 8 -compress none " + Quoted(base));
    RunRequired("tiffcp -c lzw -p separate -r 4 " + Quoted(base) + " " + Quoted(coded));
    std::vector<uint8_t> bytes = ReadFileBytes(coded);
    // Six strips claimed as five: the last plane's second band is missing.
    const uint32_t ifd = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (uint32_t(bytes[7]) << 24);
    for (int i = 0; i < (bytes[ifd] | (bytes[ifd + 1] << 8)); ++i) {
        uint8_t* e = bytes.data() + ifd + 2 + 12 * i;
        const int tag = e[0] | (e[1] << 8);
        if (tag == 273 || tag == 279) e[4] = 5;
    }
    TRead r;
    ReadTiff(bytes, r);
    EXPECT_TRUE(r.aborted);
}

// Old-style JPEG pages whose JPEG stream is found through the first strip, or through
// JPEGInterchangeFormat: decoded as djpeg decodes the stream; as thumbnails, above 400
// pixels they are refused even when the page does not say its size.
TEST_F(TiffReader, OldStyleJpegPagesDecodeTheirStream) {
    const std::string jpeg = File("page.jpg"), big = File("big.jpg");
    RunRequired("convert -seed 6 -size 30x20 plasma: -quality 92 " + Quoted(jpeg));
    RunRequired("convert -size 640x480 xc:green -quality 30 " + Quoted(big));
    const std::vector<uint8_t> stream = ReadFileBytes(jpeg);
    const TRgbaPicture expected = Djpeg(jpeg);
    TTiffBuilder b(true);
    {
        TRead r;
        ReadTiff(OnePage(30, 20, 3, 8, 6, 6, stream), r);
        ASSERT_FALSE(r.aborted);
        EXPECT_TRUE(Near(PictureOf(r.bitmap), expected, 0));
        EXPECT_EQ(r.params.TIFF_COMPRESSION, 6);
    }
    {
        // JPEGInterchangeFormat pointing at the stream behind a page without strips.
        std::vector<uint8_t> page = OnePage(30, 20, 3, 8, 6, 6, {}, {{513, ttLong, 1, b.U32({0})},
                                                                      {514, ttLong, 1, b.U32({uint32_t(stream.size())})}});
        PatchTag(page, 513, static_cast<uint32_t>(page.size()));
        page.insert(page.end(), stream.begin(), stream.end());
        TRead r;
        ReadTiff(page, r);
        ASSERT_FALSE(r.aborted);
        EXPECT_TRUE(Near(PictureOf(r.bitmap), expected, 0));
    }
    {
        // A preview that does not tell its size is measured once decoded.
        std::vector<uint8_t> page = OnePage(0, 0, 3, 8, 6, 6, ReadFileBytes(big));
        TRead r;
        ReadTiff(page, r, {.ExifThumbnail = true, .IgnoreAlpha = true, .RelativeOffsets = true});
        EXPECT_TRUE(r.aborted);
        EXPECT_TRUE(r.bitmap.IsEmpty());
    }
}

TEST_F(TiffReader, NoLzwDecoderFailsAlsoForParameters) {
    const std::string base = File("base.tif"), coded = File("coded.tif");
    RunRequired("convert -size 8x8 xc:red -depth 8 -compress none " + Quoted(base));
    RunRequired("tiffcp -c lzw " + Quoted(base) + " " + Quoted(coded));
    // The parameters copy the installed decoder when they are made, so they are made with none
    // installed (an earlier test may have started the image library, which installs one).
    const zt_test::TScopedValue noDecoder(TiffLzwDecompressHook, nullptr);
    TRead r;
    ReadTiff(ReadFileBytes(coded), r, {.RelativeOffsets = true, .ParamsOnly = true});
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(r.params.WIDTH, 8);
}

// tifffile stores our annotation block as tag 32932 in either byte order; the reader hands
// the bytes to the parameters' marks, and the component writes them back unchanged into the
// file it saves (tiffdump shows the tag with the block's length).
TEST_F(TiffReader, AnnotationMarksTravelFromFileToParametersAndBack) {
    TIEImagingAnnot marks;
    auto note = std::make_unique<TIEImagingObject>();
    note->SetMarkType(imtAttachANote);
    note->SetFontHeight(-12);
    note->Text = "check this";
    marks.Objects.push_back(std::move(note));
    auto rectangle = std::make_unique<TIEImagingObject>();
    rectangle->SetMarkType(5);
    marks.Objects.push_back(std::move(rectangle));
    auto line = std::make_unique<TIEImagingObject>();
    line->SetMarkType(imtStraightLine);
    line->Points = {{1, 1}, {3, 2}};
    marks.Objects.push_back(std::move(line));
    std::vector<uint8_t> block;
    marks.SaveToBuffer(block);
    const std::string blockFile = File("block.bin");
    WriteFileBytes(blockFile, block);
    for (const char* order : {"<", ">"}) {
        SCOPED_TRACE(order);
        const std::string suffix = order[0] == '<' ? "_le.tif" : "_be.tif";
        const std::string file = File("annotated" + suffix), saved = File("saved" + suffix);
        RunRequired("/usr/bin/python3 -c \"import sys, numpy, tifffile; b = open(sys.argv[1], 'rb').read(); "
                    "tifffile.imwrite(sys.argv[2], numpy.zeros((3, 4), numpy.uint8), byteorder=sys.argv[3], "
                    "extratags=[(32932, 'B', len(b), b, True)])\" " +
                    Quoted(blockFile) + " " + Quoted(file) + " '" + order + "'");
        auto r = ReadTiffFile(file);
        ASSERT_FALSE(r->aborted);
        const TIEImagingAnnot* read = r->params.IMAGINGANNOT();
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->Objects.size(), 3u);
        EXPECT_EQ(read->Objects[0]->Text, "check this");
        EXPECT_EQ(read->Objects[0]->FontHeight(), -12);
        EXPECT_EQ(read->Objects[1]->MarkType(), 5);
        EXPECT_EQ(read->Objects[2]->Points, marks.Objects[2]->Points);

        TImvoraIO io;
        io.LoadTiffFromFile(file);
        ASSERT_FALSE(io.Aborting());
        io.SaveTiffToFile(saved);
        ASSERT_FALSE(io.Aborting());
        RunRequired("tiffdump " + Quoted(saved) + " | grep -q '^32932 (0x80a4) BYTE (1) " + std::to_string(block.size()) +
                    "<'");
        TMemoryStream stream;
        stream.LoadFromFile(saved);
        TTIFFDirectory dir;
        dir.Stream = &stream;
        uint32_t first = 0;
        int32_t pages = 0;
        ASSERT_TRUE(dir.ReadTiffHeader(first) && dir.LoadTiffDirectory(0, first, pages));
        EXPECT_EQ(dir.ReadTiffTagBytes(32932), block);
    }
}

// ---------------------------------------------------------------------------------------
// Colours, alpha, size bounds and damage of coded pages

// Gives the components of every JPEG frame and scan in the file the ids 1, 2 and 3 in place
// of 'R', 'G' and 'B': what JPEG writers other than libtiff put there, and what libjpeg takes
// for YCbCr when nothing else tells it the colour space.
int RenumberJpegComponents(std::vector<uint8_t>& file) {
    int changed = 0;
    for (size_t i = 0; i + 16 < file.size(); ++i) {
        if (file[i] != 0xFF) continue;
        // A baseline or extended frame: ids every 3 bytes from 10 on; a scan: every 2 from 5 on.
        const bool frame = file[i + 1] == 0xC0 || file[i + 1] == 0xC1;
        const bool scan = file[i + 1] == 0xDA;
        if (!frame && !scan) continue;
        const size_t first = i + (frame ? 10 : 5), step = frame ? 3 : 2;
        const uint8_t count = file[i + (frame ? 9 : 4)];
        if (count != 3 || first + 2 * step >= file.size()) continue;
        if (file[first] != 'R' || file[first + step] != 'G' || file[first + 2 * step] != 'B') continue;
        for (uint8_t k = 0; k < 3; ++k) file[first + k * step] = static_cast<uint8_t>(k + 1);
        ++changed;
    }
    return changed;
}

// JPEG-coded pages read their samples as the page's photometric says, as libtiff does
// (tiffcp's uncompressed copy is the reference): an RGB page is not taken for YCbCr whatever
// its component ids, and a CMYK page holds plain ink amounts, not Adobe's inverted ones.
TEST_F(TiffReader, JpegPagesKeepTheColoursOfTheirPhotometric) {
    struct TCase {
        const char* name;
        const char* source;   // ImageMagick options after "-seed 3 -size 48x40 plasma:"
        const char* options;  // tiffcp options
        bool renumber;
        int tolerance;
    };
    const TCase cases[] = {
        {"rgb with ids 1 2 3", "-depth 8", "-c jpeg:r -r 16", true, 8},
        {"cmyk", "-colorspace CMYK -depth 8", "-c jpeg -r 16", false, 12},
        {"cmyk tiles", "-colorspace CMYK -depth 8", "-c jpeg -t -w 16 -l 16", false, 12},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = File("base.tif"), coded = File("coded.tif"), plain = File("plain.tif");
        RunRequired(std::string("convert -seed 3 -size 48x40 plasma: ") + c.source + " -compress none " + Quoted(base));
        RunRequired(std::string("tiffcp ") + c.options + " " + Quoted(base) + " " + Quoted(coded));
        if (c.renumber) {
            std::vector<uint8_t> bytes = ReadFileBytes(coded);
            ASSERT_GT(RenumberJpegComponents(bytes), 1);
            WriteFileBytes(coded, bytes);
        }
        RunRequired("tiffcp -c none " + Quoted(coded) + " " + Quoted(plain));
        auto ours = ReadTiffFile(coded);
        auto reference = ReadTiffFile(plain);
        ASSERT_FALSE(ours->aborted);
        ASSERT_FALSE(reference->aborted);
        EXPECT_TRUE(Near(PictureOf(ours->bitmap), PictureOf(reference->bitmap), c.tolerance));
    }
}

// A CMYK strip that is a whole JPEG file of its own with Adobe's marker (ImageMagick's)
// keeps Adobe's inverted inks: the page reads as the JPEG file reads by itself.
TEST_F(TiffReader, CmykJpegStripWithAnAdobeMarkerReadsAsTheJpegFile) {
    const std::string jpeg = File("cmyk.jpg");
    RunRequired("convert -seed 3 -size 24x16 plasma: -colorspace CMYK -quality 95 " + Quoted(jpeg));
    const std::vector<uint8_t> bytes = ReadFileBytes(jpeg);
    TIEMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    TIEBitmap alone;
    TIOParamsVals params;
    bool failed = false;
    TCodecProgress progress;
    progress.AbortFlag = &failed;
    DecodeJpegStream(stream, nullptr, &alone, params, progress, TJpegReadFlags{});
    ASSERT_FALSE(failed);
    ASSERT_GE(params.JPEG_COLORSPACE, 3);  // CMYK or YCCK, with Adobe's marker
    TRead r;
    ReadTiff(OnePage(24, 16, 4, 8, 5, 7, bytes), r);
    ASSERT_FALSE(r.aborted);
    EXPECT_TRUE(Near(PictureOf(r.bitmap), PictureOf(alone), 0));
}

// Premultiplied (associated) alpha is divided out of the colours; unassociated alpha leaves
// them as they are. Pages of two pixels written by hand, the second fully opaque.
TEST_F(TiffReader, AssociatedAlphaIsDividedOutOfEveryLayout) {
    TTiffBuilder b(true);
    struct TCase {
        const char* name;
        uint32_t samples, bits, photometric, extra;
        std::vector<uint8_t> strip;
        std::array<uint8_t, 3> first;  // red, green, blue of the first pixel
        uint8_t alpha;
    };
    const TCase cases[] = {
        // 40 x 255 / 200 = 51, 80 x 255 / 200 = 102, 100 x 255 / 200 = 127
        {"rgba associated", 4, 8, 2, 1, {40, 80, 100, 200, 10, 20, 30, 255}, {51, 102, 127}, 200},
        {"rgba unassociated", 4, 8, 2, 2, {40, 80, 100, 200, 10, 20, 30, 255}, {40, 80, 100}, 200},
        // 60 x 255 / 120 = 127
        {"gray alpha associated", 2, 8, 1, 1, {60, 120, 10, 255}, {127, 127, 127}, 120},
        {"gray alpha unassociated", 2, 8, 1, 2, {60, 120, 10, 255}, {60, 60, 60}, 120},
        // Little-endian words: 0x4000, 0x2000, 0x1000 over 0x8000 give 0x7FFF, 0x3FFF, 0x1FFF.
        {"rgba16 associated", 4, 16, 2, 1,
         {0x00, 0x40, 0x00, 0x20, 0x00, 0x10, 0x00, 0x80, 0, 10, 0, 20, 0, 30, 0xFF, 0xFF}, {0x7F, 0x3F, 0x1F}, 0x80},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRead r;
        ReadTiff(OnePage(2, 1, c.samples, c.bits, c.photometric, 1, c.strip, {{338, ttShort, 1, b.U16({c.extra})}}), r);
        ASSERT_FALSE(r.aborted);
        ASSERT_TRUE(r.mask);
        EXPECT_EQ(r.mask->GetPixel(0, 0), c.alpha);
        EXPECT_EQ(r.mask->GetPixel(1, 0), 255);
        const TBGRTriple p = r.bitmap.GetPixelAsRGB(0, 0);
        EXPECT_EQ(p.rgbtRed, c.first[0]);
        EXPECT_EQ(p.rgbtGreen, c.first[1]);
        EXPECT_EQ(p.rgbtBlue, c.first[2]);
        EXPECT_EQ(r.bitmap.GetPixelAsRGB(1, 0).rgbtRed, 10);  // opaque: unchanged
    }
}

// A page's declared size must be one its strips can decode to at its depth and coding.
// 4200 x 4200 RGB (17.6 megapixels) is a little above the pixels that pass whatever their
// data, so a strip of a few hundred bytes cannot describe it in any coding: one deflate byte
// gives at most 1032 bytes (344 pixels), one LZW byte at most 4096 x 8 / 12, one PackBits
// byte 64. The same bytes describe the page at one bit a pixel, and a flat page coded at
// deflate's best reads. Bytes of the file that no strip holds do not count.
TEST_F(TiffReader, PageSizesAreBoundedByWhatTheirStripsDecodeTo) {
    struct TCase {
        const char* name;
        uint32_t samples, compression;
        size_t stripBytes, padding;
        bool accepted;
    };
    const TCase cases[] = {
        {"deflate rgb", 3, 8, 1000, 0, false},
        {"old deflate rgb", 3, 32946, 1000, 0, false},
        {"lzw rgb", 3, 5, 500, 0, false},
        {"packbits rgb", 3, 32773, 10000, 0, false},
        {"deflate rgb beside a megabyte no strip holds", 3, 8, 1000, 1 << 20, false},
        {"deflate bilevel", 1, 8, 1000, 0, true},
    };
    constexpr uint32_t kSide = 4200;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Zeros, and for deflate the start of a stream of zero rows: read as rows of zeros.
        std::vector<uint8_t> strip(c.stripBytes, 0);
        if (c.compression == 8 || c.compression == 32946) {
            const std::vector<uint8_t> zeros(2000000, 0);
            uLongf packedSize = compressBound(zeros.size());
            std::vector<uint8_t> packed(packedSize);
            ASSERT_EQ(compress2(packed.data(), &packedSize, zeros.data(), zeros.size(), 9), Z_OK);
            ASSERT_GT(packedSize, c.stripBytes);
            strip.assign(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(c.stripBytes));
        }
        std::vector<uint8_t> tiff = OnePage(kSide, kSide, c.samples, c.samples == 1 ? 1 : 8, c.samples == 1 ? 1 : 2,
                                            c.compression, strip);
        tiff.resize(tiff.size() + c.padding, 0);
        TRead r;
        ReadTiff(tiff, r);
        EXPECT_EQ(r.aborted, !c.accepted);
        EXPECT_EQ(r.bitmap.IsEmpty(), !c.accepted);  // refused before the picture is made
    }
    {
        // A flat RGB page of the same size coded by deflate at its best still reads.
        const std::vector<uint8_t> rows(size_t{kSide} * kSide * 3, 0);
        uLongf packedSize = compressBound(rows.size());
        std::vector<uint8_t> packed(packedSize);
        ASSERT_EQ(compress2(packed.data(), &packedSize, rows.data(), rows.size(), 9), Z_OK);
        packed.resize(packedSize);
        TRead r;
        ReadTiff(OnePage(kSide, kSide, 3, 8, 2, 8, packed), r);
        EXPECT_FALSE(r.aborted);
        EXPECT_EQ(r.bitmap.Width(), static_cast<int32_t>(kSide));
    }
}

// Every fax row takes a code of its own: one bit at least (a 2-D row that repeats the row
// above it), a byte for MH, whose rows each start on a byte. Rows the strip's data ends before
// are missing, not white; a page taller than its data could code at 8 rows a byte is refused
// before its picture is made, however narrow it is.
TEST_F(TiffReader, FaxPagesHaveNoMoreRowsThanTheirDataCodes) {
    enum TOutcome { Read, RowsMissing, Refused };
    struct TCase {
        const char* name;
        uint32_t compression, t4Options;
        uint8_t byte;  // every byte of the strip: 0xFF is eight 2-D rows, 0x29 one white MH row
        uint32_t height;
        TOutcome outcome;
    };
    const TCase cases[] = {
        {"G4 as many rows as its bits", 4, 0, 0xFF, 800, Read},
        {"G4 one row more", 4, 0, 0xFF, 801, RowsMissing},
        {"G3 2-D one row more", 3, 1, 0xFF, 801, RowsMissing},
        {"MH as many rows as its bytes", 2, 0, 0x29, 100, Read},
        {"MH one row more", 2, 0, 0x29, 101, RowsMissing},
        {"G4 20 M pixels, 40 wide", 4, 0, 0xFF, 500000, Refused},
        {"G3 2-D 20 M pixels, 40 wide", 3, 1, 0xFF, 500000, Refused},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TTiffBuilder::TEntry> extra;
        TTiffBuilder b(true);
        if (c.t4Options != 0) extra.push_back({292, ttLong, 1, b.U32({c.t4Options})});
        TRead r;
        ReadTiff(OnePage(40, c.height, 1, 1, 0, c.compression, std::vector<uint8_t>(100, c.byte), extra), r);
        EXPECT_EQ(r.aborted, c.outcome != Read);
        if (c.outcome == Refused) EXPECT_TRUE(r.bitmap.IsEmpty());
        if (c.outcome == Read) {
            ASSERT_EQ(r.bitmap.Height(), static_cast<int32_t>(c.height));
            EXPECT_EQ(r.bitmap.GetPixelAsRGB(39, static_cast<int32_t>(c.height) - 1).rgbtRed, 255);
        }
    }
}

// A deflate strip that does not inflate fails the page, as a bad LZW code does; a sound
// stream that ends before the page's last row leaves the rest zero, as a short LZW one does.
TEST_F(TiffReader, DeflateStripsThatDoNotInflateFailThePage) {
    const std::vector<uint8_t> rows(4 * 12, 200);
    std::vector<uint8_t> packed(compressBound(rows.size()));
    uLongf packedSize = packed.size();
    ASSERT_EQ(compress(packed.data(), &packedSize, rows.data(), rows.size()), Z_OK);
    packed.resize(packedSize);
    struct TCase {
        const char* name;
        std::vector<uint8_t> strip;
        bool fails;
    };
    std::vector<uint8_t> badBlock = packed;
    badBlock[2] = 0xFF;  // the first block's type: 3, which does not exist
    std::vector<uint8_t> cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
    const TCase cases[] = {
        {"no zlib header", std::vector<uint8_t>(40, 0xA5), true},
        {"a block of no type", badBlock, true},
        {"cut in the middle", cut, false},
    };
    for (uint32_t compression : {8u, 32946u})
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(compression));
            TRead r;
            ReadTiff(OnePage(12, 4, 1, 8, 1, compression, c.strip), r);
            EXPECT_EQ(r.aborted, c.fails);
        }
}

}  // namespace

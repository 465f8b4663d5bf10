// PNG reader and writer: files of every colour type and depth made by ImageMagick read as
// ImageMagick decodes them, files written by the program read back by ImageMagick (its
// "identify" names the colour type and depth it found), the parameters, and damaged input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "codec_test_util.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "io/codec_progress.h"
#include "io/format_registry.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/mem_stream.h"
#include "io/png_codec.h"
#include "platform/exception.h"
#include "platform/streams.h"
#include "tests/test_tools.h"

namespace {

using TBytes = std::vector<uint8_t>;

// The format goes into the shell command between single quotes, so it must not contain one itself.
// The output is returned as it comes, untrimmed, because callers compare it as a whole string.
std::string Identify(const std::string& format, const std::string& file) {
    const TBytes out = CommandOutput("identify -format '" + format + "' " + Quoted(file));
    return std::string(out.begin(), out.end());
}

// "color-type depth" of the file's header, as ImageMagick reads it.
std::string PngType(const std::string& file) {
    // The two numbers are joined by one space, for example "3 4" for a 4-bit palette file. The
    // tests compare this text directly with TReadCase::type and with literals, so the layout must
    // stay as it is.
    return Identify("%[png:IHDR.color-type-orig] %[png:IHDR.bit-depth-orig]", file);
}

// ImageMagick's decode at 16 bits ("convert <file> -depth 16 -endian MSB RGBA:-"), each
// sample cut to its high byte: what the reader keeps of 16-bit files.
TRgbaPicture ImageMagickDecodeHighBytes(const std::string& file) {
    // Width and height come from the ordinary decode. Only the samples are replaced by those of
    // the 16-bit one.
    TRgbaPicture p = ImageMagickDecode(file);
    const TBytes wide = CommandOutput("convert " + Quoted(file) + " -depth 16 -endian MSB RGBA:-");
    p.rgba.clear();
    // With MSB order the even positions hold the high bytes. A sample 0x12FF is kept as 0x12,
    // where rounding to 8 bits would give 0x13, so the ordinary decode cannot serve as the
    // reference for 16-bit files.
    for (size_t i = 0; i < wide.size(); i += 2) p.rgba.push_back(wide[i]);
    return p;
}

// The picture with its alpha channel (255 where it has none).
TRgbaPicture WithAlpha(TIEBitmap& bitmap) {
    TRgbaPicture p = PictureOf(bitmap);
    // HasAlphaChannel is asked first because AddAlpha uses GetAlphaChannel to obtain a channel for
    // a picture that was given none. A comparison helper should not add one.
    if (bitmap.HasAlphaChannel()) {
        TIEBitmap* alpha = bitmap.GetAlphaChannel();
        // Each pixel takes four bytes and alpha is the last. In a picture 37 wide, pixel (2, 1)
        // has its alpha at (37 + 2) * 4 + 3 = 159.
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x)
                p.rgba[(static_cast<size_t>(y) * p.width + x) * 4 + 3] = alpha->GetPixel8(x, y);
    }
    return p;
}

// A colourful picture, one with a smooth alpha ramp and one of three colours, 37 x 23, made
// by ImageMagick.
struct TSources {
    // Full paths of the three files. Named returns the colour picture for any name other than
    // "alpha" and "blocks", so a misspelt source in the table would quietly read that one.
    std::string color, alpha, blocks;
    const std::string& Named(const std::string& name) const {
        return name == "alpha" ? alpha : name == "blocks" ? blocks : color;
    }
};
// A width of 37 makes rows at low depths end inside a byte: 37 bits at depth 1, 74 at depth 2 and
// 148 at depth 4. The read cases therefore also cover the unused bits at the end of a row.
TSources MakeSources(const TTestFolder& folder) {
    TSources s{folder.File("src.png"), folder.File("srca.png"), folder.File("blocks.png")};
    // Red, blue and lime are one colour too many for a 1-bit palette, which is why the Palette2
    // case uses this picture at 2 bits.
    zt_test::RunRequired("convert -size 37x23 xc:red -fill blue -draw 'rectangle 5,5 20,15' -fill lime -draw "
                           "'rectangle 0,0 3,3' " +
                           Quoted(s.blocks));
    zt_test::RunRequired("convert -size 37x23 gradient:yellow-navy -swirl 90 " + Quoted(s.color));
    // The mask is drawn 23 x 37 and turned by 90 degrees, so that it fits the 37 x 23 picture and
    // its ramp runs sideways. Gray changes from top to bottom and alpha from side to side, so a
    // mix-up of the two channels shows.
    zt_test::RunRequired("convert -size 37x23 gradient:white-black \\( -size 23x37 gradient:white-none -rotate 90 \\) "
                           "-compose CopyOpacity -composite " +
                           Quoted(s.alpha));
    return s;
}

// One row describes both how to make a file and what the reader must report about it.
// ReadsWhatImageMagickDecodes runs once for each row.
struct TReadCase {
    const char* name;
    const char* source;   // "color", "alpha" or "blocks"
    // A "PNG8:" prefix has to stand last, because the test erases everything from it to the end of
    // the string before building the command.
    const char* options;  // ImageMagick options between the source and the output
    // The test takes the colour type from the first character and the depth from the third
    // onwards, so the type must be one digit followed by one space.
    const char* type;     // color type and depth of the file ImageMagick wrote
    // The expected SAMPLESPERPIXEL. An alpha channel stored in the file counts as a sample (2 for
    // gray, 4 for RGB), but a palette file has 1 even when some of its entries are transparent.
    int32_t samples;
    bool alpha;           // the picture reads with an alpha channel
};

// The png:color-type and png:bit-depth settings are needed because ImageMagick otherwise chooses
// the type and depth from the picture's content. To add a case, also give the type string it is
// expected to produce.
const TReadCase kReadCases[] = {
    {"Gray1", "color", "-colorspace gray -define png:color-type=0 -define png:bit-depth=1", "0 1", 1, false},
    {"Gray2", "color", "-colorspace gray -define png:color-type=0 -define png:bit-depth=2", "0 2", 1, false},
    {"Gray4", "color", "-colorspace gray -define png:color-type=0 -define png:bit-depth=4", "0 4", 1, false},
    {"Gray8", "color", "-colorspace gray -define png:color-type=0 -define png:bit-depth=8", "0 8", 1, false},
    {"Gray16", "color", "-colorspace gray -define png:color-type=0 -define png:bit-depth=16", "0 16", 1, false},
    {"Rgb8", "color", "-define png:color-type=2 -define png:bit-depth=8", "2 8", 3, false},
    {"Rgb16", "color", "-define png:color-type=2 -define png:bit-depth=16", "2 16", 3, false},
    {"Palette2", "blocks", "-define png:color-type=3 -define png:bit-depth=2", "3 2", 1, false},
    {"Palette4", "color", "-colors 16 -define png:color-type=3 -define png:bit-depth=4", "3 4", 1, false},
    {"Palette8", "color", "-colors 200 -define png:color-type=3 -define png:bit-depth=8", "3 8", 1, false},
    {"GrayAlpha8", "alpha", "-colorspace gray -define png:color-type=4 -define png:bit-depth=8", "4 8", 2, true},
    {"GrayAlpha16", "alpha", "-colorspace gray -define png:color-type=4 -define png:bit-depth=16", "4 16", 2, true},
    {"Rgba8", "alpha", "-define png:color-type=6 -define png:bit-depth=8", "6 8", 4, true},
    {"Rgba16", "alpha", "-define png:color-type=6 -define png:bit-depth=16", "6 16", 4, true},
    {"PaletteTransparent", "alpha", "-channel A -threshold 50% +channel PNG8:", "3 8", 1, true},
    {"RgbInterlaced", "color", "-interlace PNG -define png:color-type=2 -define png:bit-depth=8", "2 8", 3, false},
    {"RgbaInterlaced", "alpha", "-interlace PNG -define png:color-type=6 -define png:bit-depth=8", "6 8", 4, true},
    {"PaletteInterlaced", "color", "-interlace PNG -colors 16 -define png:color-type=3 -define png:bit-depth=4", "3 4",
     1, false},
};

class PngReadMatrix : public ::testing::TestWithParam<TReadCase> {};

// ImageMagick writes the case's file and also decodes it for reference. The reader is thus
// compared with an independent decoder, not with the program's own writer.
TEST_P(PngReadMatrix, ReadsWhatImageMagickDecodes) {
    const TReadCase& c = GetParam();
    TTestFolder folder;
    const TSources sources = MakeSources(folder);
    const std::string file = folder.File("case.png");
    std::string options = c.options;
    std::string out = Quoted(file);
    // "PNG8:" belongs directly before the output name, not among the options. It is cut from the
    // options and put in front of the quoted path, giving PNG8:'...' as the last argument.
    if (const size_t at = options.find("PNG8:"); at != std::string::npos) {
        options.erase(at);
        out = "PNG8:" + out;
    }
    ASSERT_TRUE(RunCommand("convert " + Quoted(sources.Named(c.source)) + " " +
                           options + " " + out));
    // Checks the premise before the reader is involved. If ImageMagick wrote another type or
    // depth, the case stops here and the failure is not taken for a reader error.
    ASSERT_EQ(PngType(file), c.type);
    // "6 16" gives "16" from position 2 and so depth 16.
    const int32_t depth = std::stoi(std::string(c.type).substr(2));

    TImvoraIO io;
    io.LoadFromFile(file);
    ASSERT_FALSE(io.Aborting());
    TIEBitmap& bitmap = *io.IEBitmap();
    EXPECT_EQ(io.Params().FILETYPE, ioPNG);
    // BITSPERSAMPLE keeps the depth of the file, although the bitmap loaded here has 8 bits a
    // channel: a 16-bit file reports 16 and still arrives as ie24RGB.
    EXPECT_EQ(io.Params().BITSPERSAMPLE, depth);
    EXPECT_EQ(io.Params().SAMPLESPERPIXEL, c.samples);
    EXPECT_EQ(io.Params().PNG_INTERLACED, std::string(c.options).find("-interlace") != std::string::npos);
    // Without the native pixel format only 1-bit gray stays bilevel. All other rows of the table,
    // palettes and deeper grays included, are expected as ie24RGB.
    EXPECT_EQ(bitmap.PixelFormat(), depth == 1 && c.type[0] == '0' ? ie1g : ie24RGB);
    EXPECT_EQ(bitmap.HasAlphaChannel(), c.alpha);
    // For 16-bit files the reader cuts samples instead of rounding them, so the reference has to
    // be cut the same way.
    const TRgbaPicture expected = depth == 16 ? ImageMagickDecodeHighBytes(file) : ImageMagickDecode(file);
    EXPECT_TRUE(SamePixels(WithAlpha(bitmap), expected));
    if (c.type[0] == '3') {
        EXPECT_GT(io.Params().COLORMAPCOUNT(), 0);
    }
}

// The case name becomes the last part of the test's name. GoogleTest requires these names to be
// unique and made of plain letters and digits, so a new row must follow that too.
INSTANTIATE_TEST_SUITE_P(ImageMagickFiles, PngReadMatrix, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngRead, TransparentColourOfRgbAndGrayFilesBecomesAlpha) {
    TTestFolder folder;
    const TSources sources = MakeSources(folder);
    // Colour type 2 is RGB and 0 is gray. Neither stores an alpha sample, so any transparency in
    // these files has to come from the tRNS chunk.
    for (const char* type : {"2", "0"}) {
        const std::string file = folder.File(std::string("t") + type + ".png");
        // A tRNS chunk that makes the colour of pixel (3, 3) transparent.
        ASSERT_TRUE(RunCommand("convert " + Quoted(sources.color) + (type[0] == '0' ? " -colorspace gray" : "") +
                               " -depth 8 -transparent \"$(convert " + Quoted(sources.color) +
                               (type[0] == '0' ? " -colorspace gray" : "") + " -depth 8 -format '%[pixel:p{3,3}]' info:)\" " +
                               "-define png:color-type=" + type + " -define png:bit-depth=8 " + Quoted(file)));
        // If ImageMagick had switched to a type with an alpha channel, the test would pass without
        // touching tRNS. This check rules that out.
        ASSERT_EQ(PngType(file), std::string(type) + " 8");
        TImvoraIO io;
        io.LoadFromFile(file);
        ASSERT_FALSE(io.Aborting());
        ASSERT_TRUE(io.IEBitmap()->HasAlphaChannel()) << type;
        EXPECT_EQ(io.IEBitmap()->GetAlphaChannel()->GetPixel8(3, 3), 0);
        EXPECT_TRUE(SamePixels(WithAlpha(*io.IEBitmap()), ImageMagickDecode(file)));
    }
}

TEST(PngRead, NativePixelFormatKeepsGraySamplesAndPaletteIndexes) {
    TTestFolder folder;
    const TSources sources = MakeSources(folder);
    const std::string gray16 = folder.File("g16.png"), gray8 = folder.File("g8.png"), pal4 = folder.File("p4.png"),
                      palAlpha = folder.File("pa.png");
    ASSERT_TRUE(RunCommand("convert " + Quoted(sources.color) +
                           " -colorspace gray -define png:color-type=0 -define png:bit-depth=16 " + Quoted(gray16)));
    ASSERT_TRUE(RunCommand("convert " + Quoted(sources.color) +
                           " -colorspace gray -define png:color-type=0 -define png:bit-depth=8 " + Quoted(gray8)));
    ASSERT_TRUE(RunCommand("convert " + Quoted(sources.color) +
                           " -colors 16 -define png:color-type=3 -define png:bit-depth=4 " + Quoted(pal4)));
    ASSERT_TRUE(RunCommand("convert " + Quoted(sources.alpha) + " -channel A -threshold 50% +channel PNG8:" +
                           Quoted(palAlpha)));
    TImvoraIO io;
    // The setting is made once and the same object then loads four files of different kinds, so
    // each load must also replace the pixel format and palette left by the one before.
    io.SetNativePixelFormat(true);

    io.LoadFromFile(gray16);
    ASSERT_FALSE(io.Aborting());
    ASSERT_EQ(io.IEBitmap()->PixelFormat(), ie16gray);
    // GRAY: output has one big-endian 16-bit sample for each pixel and no header, hence 37 * 23 *
    // 2 = 1702 bytes.
    const TBytes wide = CommandOutput("convert " + Quoted(gray16) + " -depth 16 -endian MSB GRAY:-");
    ASSERT_EQ(wide.size(), size_t{37 * 23 * 2});
    for (int32_t y = 0; y < 23; ++y)
        for (int32_t x = 0; x < 37; ++x) {
            const size_t at = (static_cast<size_t>(y) * 37 + x) * 2;
            // Bytes 0x12 and 0x34 make 0x1234. The full 16 bits are compared here, unlike in the
            // read matrix, which only sees the high byte.
            ASSERT_EQ(io.IEBitmap()->GetPixel16(x, y), (wide[at] << 8) | wide[at + 1]) << x << "," << y;
        }

    io.LoadFromFile(gray8);
    EXPECT_EQ(io.IEBitmap()->PixelFormat(), ie8g);
    EXPECT_TRUE(SamePixels(PictureOf(*io.IEBitmap()), ImageMagickDecode(gray8)));

    // The second file has transparent entries. It must still load as ie8p, with its transparency
    // in the separate alpha channel.
    for (const std::string& file : {pal4, palAlpha}) {
        io.LoadFromFile(file);
        ASSERT_FALSE(io.Aborting());
        ASSERT_EQ(io.IEBitmap()->PixelFormat(), ie8p);
        EXPECT_EQ(io.IEBitmap()->HasAlphaChannel(), file == palAlpha);
        EXPECT_TRUE(SamePixels(WithAlpha(*io.IEBitmap()), ImageMagickDecode(file)));
        // The pixels are kept as indexes, so the bitmap's palette must agree with the file's
        // colour map entry by entry, in the same order.
        for (int32_t i = 0; i < io.Params().COLORMAPCOUNT(); ++i)
            EXPECT_EQ(io.IEBitmap()->GetPaletteColor(i), io.Params().COLORMAP[static_cast<size_t>(i)]);
    }
}

TEST(PngRead, ParametersOfResolutionBackgroundAndTexts) {
    TTestFolder folder;
    const TSources sources = MakeSources(folder);
    const std::string file = folder.File("params.png");
    // 37.79 pixels per centimetre are 3,779 per metre, stored in pHYs: 95.99 dpi, rounded
    // to 96 (not cut to 95).
    ASSERT_TRUE(RunCommand("convert " + Quoted(sources.color) +
                           " -units PixelsPerCentimeter -density 37.79 -background '#102030' -set Title hello"
                           " -set Author 'M\xC3\xBCller' -interlace PNG " + Quoted(file)));
    TImvoraIO io;
    // White is set beforehand so that the background found after loading can only have come from
    // the file.
    io.SetBackground(clWhite);
    // Reading the parameters fills in size, resolution and interlacing but decodes no picture, as
    // the check for an empty bitmap below confirms.
    io.ReadParamsFromFile(file);
    EXPECT_EQ(io.Params().FILETYPE, ioPNG);
    EXPECT_EQ(io.Params().WIDTH, 37);
    EXPECT_EQ(io.Params().HEIGHT, 23);
    EXPECT_EQ(io.Params().DPIX(), 96);
    EXPECT_EQ(io.Params().DPIY(), 96);
    EXPECT_TRUE(io.Params().PNG_INTERLACED);
    EXPECT_TRUE(io.IEBitmap()->IsEmpty());

    io.LoadFromFile(file);
    ASSERT_FALSE(io.Aborting());
    // TBGRTriple lists blue first, so #102030 appears as {0x30, 0x20, 0x10}, while RGB takes red
    // first. Both checks name the same colour.
    EXPECT_EQ(io.Params().PNG_BACKGROUND, (TBGRTriple{0x30, 0x20, 0x10}));
    EXPECT_EQ(io.Background(), RGB(0x10, 0x20, 0x30));
    const auto& keys = io.Params().PNG_TEXTKEYS;
    const auto& values = io.Params().PNG_TEXTVALUES;
    ASSERT_EQ(keys.size(), values.size());
    // Entries are looked up by key and not by position because ImageMagick adds text entries of
    // its own. An absent key yields "(none)", which makes the failure message readable.
    auto valueOf = [&](const std::string& key) {
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key) return values[i];
        return std::string("(none)");
    };
    EXPECT_EQ(valueOf("Title"), "hello");
    // C3 BC is the UTF-8 form of the u with two dots: text values are held as UTF-8 whatever the
    // file stored.
    EXPECT_EQ(valueOf("Author"), "M\xC3\xBCller");
}

// ---------------------------------------------------------------------------------------
// Writing

// 29 x 17 picture of smooth colours.
std::unique_ptr<TIEBitmap> ColourPicture() {
    // Blue reaches 28 * 8 = 224 and green 16 * 15 = 240 without wrapping. Red is x * y, which
    // reaches 448 and is masked to 192, so the picture has more colour variety than two plain
    // ramps.
    auto b = std::make_unique<TIEBitmap>(29, 17, ie24RGB);
    for (int32_t y = 0; y < 17; ++y)
        for (int32_t x = 0; x < 29; ++x)
            b->SetPixel24(x, y, TBGRTriple{uint8_t(x * 8), uint8_t(y * 15), uint8_t((x * y) & 0xFF)});
    return b;
}

// The same in blocks of 4 x 3 pixels: few enough colours for an exact palette.
std::unique_ptr<TIEBitmap> FewColourPicture() {
    // Red is computed from left to right as ((x / 4) * y) / 3 * 7, so it can change on every row.
    // With 8 values of x / 4 and 17 rows there are at most 136 colours, which leaves room in a
    // 256-entry palette.
    auto b = std::make_unique<TIEBitmap>(29, 17, ie24RGB);
    for (int32_t y = 0; y < 17; ++y)
        for (int32_t x = 0; x < 29; ++x)
            b->SetPixel24(x, y, TBGRTriple{uint8_t(x / 4 * 30), uint8_t(y / 3 * 40), uint8_t((x / 4 * y / 3 * 7) & 0xFF)});
    return b;
}

// Equal red, green and blue in a 24-bit bitmap: the writer has to find out from the pixels that
// the picture is gray. The value wraps at the far end, where 28 * 9 + 16 = 268 becomes 12.
std::unique_ptr<TIEBitmap> GrayPicture() {
    auto b = std::make_unique<TIEBitmap>(29, 17, ie24RGB);
    for (int32_t y = 0; y < 17; ++y)
        for (int32_t x = 0; x < 29; ++x) {
            const uint8_t v = uint8_t(x * 9 + y);
            b->SetPixel24(x, y, TBGRTriple{v, v, v});
        }
    return b;
}

// An alpha ramp with fully transparent and fully opaque columns.
void AddAlpha(TIEBitmap& b) {
    TIEBitmap* alpha = b.GetAlphaChannel();
    // Columns 0 to 4 are 0 and columns 21 to 28 of a picture 29 wide are 255. Between them x * 11
    // runs from 55 to 220, so those columns are partly transparent and never reach either end.
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) alpha->SetPixel8(x, y, x < 5 ? 0 : x > 20 ? 255 : uint8_t(x * 11));
    // Tells the channel that it is not opaque throughout, which is true here because the first
    // columns are 0.
    alpha->SetFull(false);
}

// Returns the path so that a save can be nested in a check such as PngType(SaveWith(...)). The
// abort check is an EXPECT because GoogleTest's ASSERT macros cannot be used in a function that
// returns a value.
std::string SaveWith(TImvoraIO& io, const TTestFolder& folder, const std::string& name) {
    const std::string file = folder.File(name);
    io.SaveToFile(file);
    EXPECT_FALSE(io.Aborting());
    return file;
}

// The 4-byte big-endian values of the first chunk of a type, empty when there is none.
TBytes ChunkData(const std::string& file, const char* type) {
    const TBytes bytes = ReadFileBytes(file);
    // Chunks begin after the 8-byte signature. Each has a 4-byte length, a 4-byte type, the data
    // and a 4-byte checksum, so the walk advances by 12 + length: IHDR with 13 data bytes leads
    // from 8 to 33.
    for (size_t at = 8; at + 8 <= bytes.size();) {
        const uint32_t length = (uint32_t(bytes[at]) << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
        // The data is copied only if it lies completely within the file. The result holds the data
        // bytes without length, type or checksum.
        if (std::memcmp(&bytes[at + 4], type, 4) == 0 && at + 8 + length <= bytes.size())
            return TBytes(bytes.begin() + at + 8, bytes.begin() + at + 8 + length);
        at += 12 + length;
    }
    return {};
}

TEST(PngWrite, RgbAndRgbaFilesHoldThePictureAsImageMagickReadsIt) {
    TTestFolder folder;
    TImvoraIO io;
    io.IEBitmap()->Assign(ColourPicture().get());
    // Taken before AddAlpha changes the bitmap, as the reference for the first file only.
    const TRgbaPicture opaque = PictureOf(*io.IEBitmap());
    EXPECT_EQ(PngType(SaveWith(io, folder, "rgb.png")), "2 8");
    EXPECT_TRUE(SamePixels(ImageMagickDecode(folder.File("rgb.png")), opaque));

    // Nothing but the bitmap's alpha channel asks for transparency. The same parameters that gave
    // colour type 2 must now give type 6.
    AddAlpha(*io.IEBitmap());
    // Interlacing and filtering change how the rows are stored but not the pixels, so the decoded
    // picture must still match exactly.
    io.Params().PNG_INTERLACED = true;
    io.Params().PNG_FILTER = 3;
    const std::string file = SaveWith(io, folder, "rgba.png");
    EXPECT_EQ(PngType(file), "6 8");
    EXPECT_EQ(Identify("%[interlace]", file), "PNG");
    EXPECT_TRUE(SamePixels(ImageMagickDecode(file), WithAlpha(*io.IEBitmap())));

    // And the program reads its own file back as it was.
    TImvoraIO back;
    back.LoadFromFile(file);
    ASSERT_FALSE(back.Aborting());
    EXPECT_TRUE(SamePixels(WithAlpha(*back.IEBitmap()), WithAlpha(*io.IEBitmap())));
}

TEST(PngWrite, FilterAndDeflateLevelReachTheImageData) {
    // The filter type byte that starts each row of the inflated image data: 0 none, 1 Sub,
    // 4 Paeth.
    TTestFolder folder;
    TImvoraIO io;
    io.IEBitmap()->Assign(ColourPicture().get());
    // The parameter has its own numbering: 2 selects Paeth, which PNG itself numbers 4.
    for (const auto& [filter, rowFilter] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 4}}) {
        io.Params().PNG_FILTER = static_cast<uint8_t>(filter);
        const TBytes idat = ChunkData(SaveWith(io, folder, "filter.png"), "IDAT");
        // One filter byte plus 29 pixels of 3 bytes make 88 bytes a row and 1,496 for 17 rows. The
        // file must not be interlaced, or the rows would be split into passes of other lengths.
        const size_t rowBytes = 1 + 29 * 3;
        std::vector<uint8_t> rows(rowBytes * 17);
        // For uncompress, size is the room in the buffer on entry and the number of bytes written
        // on return. More data than expected fails with an error, and less shows in the check of
        // size. Only the first IDAT chunk is read, so the whole image data must fit in it.
        uLongf size = static_cast<uLongf>(rows.size());
        ASSERT_EQ(uncompress(rows.data(), &size, idat.data(), static_cast<uLong>(idat.size())), Z_OK) << filter;
        ASSERT_EQ(size, rows.size());
        for (size_t y = 0; y < 17; ++y) EXPECT_EQ(rows[y * rowBytes], rowFilter) << "filter " << filter << " row " << y;
    }
    // The deflate level shows in the zlib header's level bits: 1 is the fastest class, the
    // default 5 the fast one, 9 the strongest.
    for (const auto& [level, levelBits] : {std::pair{1, 0}, std::pair{5, 1}, std::pair{9, 3}}) {
        io.Params().PNG_COMPRESSION = level;
        const TBytes idat = ChunkData(SaveWith(io, folder, "level.png"), "IDAT");
        ASSERT_GE(idat.size(), 2u);
        // The top two bits of the second zlib header byte hold the level class: 0x5E gives 1 and
        // 0xDA gives 3.
        EXPECT_EQ(idat[1] >> 6, levelBits) << level;
    }
}

TEST(PngWrite, OneSampleMakesPaletteOrGrayFiles) {
    TTestFolder folder;
    TImvoraIO io;
    // These two settings stay in force for the following saves. From here on the content of the
    // picture alone decides between a palette and a gray file.
    io.Params().SAMPLESPERPIXEL = 1;
    io.Params().BITSPERSAMPLE = 8;
    io.IEBitmap()->Assign(FewColourPicture().get());
    const TRgbaPicture colour = PictureOf(*io.IEBitmap());
    std::string file = SaveWith(io, folder, "palette.png");
    EXPECT_EQ(PngType(file), "3 8");
    // The palette holds the picture's colours exactly.
    EXPECT_TRUE(SamePixels(ImageMagickDecode(file), colour));
    // Building the palette must not convert the caller's bitmap.
    EXPECT_EQ(io.IEBitmap()->PixelFormat(), ie24RGB);

    io.IEBitmap()->Assign(GrayPicture().get());
    const TRgbaPicture gray = PictureOf(*io.IEBitmap());
    file = SaveWith(io, folder, "gray.png");
    EXPECT_EQ(PngType(file), "0 8");
    EXPECT_TRUE(SamePixels(ImageMagickDecode(file), gray));

    // 16 bits: a gray picture spreads its levels over the whole range (255 is white).
    io.Params().BITSPERSAMPLE = 16;
    file = SaveWith(io, folder, "gray16.png");
    EXPECT_EQ(PngType(file), "0 16");
    const TBytes wide = CommandOutput("convert " + Quoted(file) + " -depth 16 -endian MSB GRAY:-");
    ASSERT_EQ(wide.size(), size_t{29 * 17 * 2});
    // Pixel (28, 0) has the value 28 * 9 = 252, or 0xFC. Spreading multiplies by 257, which
    // repeats the byte: 0xFCFC. Both bytes must therefore equal the 8-bit level, and 255 becomes
    // 65535.
    EXPECT_EQ(wide[2 * 28], io.IEBitmap()->GetPixel24(28, 0).rgbtRed);
    EXPECT_EQ(wide[2 * 28 + 1], io.IEBitmap()->GetPixel24(28, 0).rgbtRed);

    // A colour picture cannot be a 16-bit palette file: the save fails and leaves no file.
    io.IEBitmap()->Assign(ColourPicture().get());
    // An impossible combination of settings is reported by an exception, whereas damaged input and
    // short writes set the abort flag.
    EXPECT_THROW(io.SaveToFile(folder.File("pal16.png")), EInvalidGraphic);
    EXPECT_FALSE(std::filesystem::exists(folder.File("pal16.png")));
}

TEST(PngWrite, PaletteWithAlphaMakesEntryZeroTransparent) {
    TTestFolder folder;
    TImvoraIO io;
    io.Params().SAMPLESPERPIXEL = 1;
    io.Params().BITSPERSAMPLE = 8;
    io.Params().PNG_BACKGROUND = TBGRTriple{1, 2, 3};
    io.IEBitmap()->Assign(FewColourPicture().get());
    AddAlpha(*io.IEBitmap());
    const std::string file = SaveWith(io, folder, "pa.png");
    EXPECT_EQ(PngType(file), "3 8");
    const TBytes trns = ChunkData(file, "tRNS");
    // A single byte is enough: it gives entry 0 alpha 0, and PNG treats palette entries beyond the
    // end of tRNS as opaque.
    ASSERT_EQ(trns, TBytes{0});
    // Opaque pixels keep their colour, all others become transparent.
    TRgbaPicture expected = WithAlpha(*io.IEBitmap());
    const TRgbaPicture got = ImageMagickDecode(file);
    ASSERT_EQ(got.rgba.size(), expected.rgba.size());
    // Four bytes are one pixel, so i / 4 in the messages is the pixel's number. Where the result
    // is transparent, only alpha is compared, because the original colour gives way to entry 0.
    // Column 20 with alpha 220 is such a pixel.
    for (size_t i = 0; i < expected.rgba.size(); i += 4) {
        if (expected.rgba[i + 3] == 255) {
            EXPECT_TRUE(std::equal(got.rgba.begin() + i, got.rgba.begin() + i + 4, expected.rgba.begin() + i)) << i / 4;
        } else {
            EXPECT_EQ(got.rgba[i + 3], 0) << i / 4;
        }
    }
}

TEST(PngWrite, BilevelFiles) {
    TTestFolder folder;
    TImvoraIO io;
    io.Params().SAMPLESPERPIXEL = 1;
    io.Params().BITSPERSAMPLE = 1;
    // Two colours other than black and white keep their colours in a two-entry palette.
    auto two = std::make_unique<TIEBitmap>(21, 9, ie24RGB);
    // Every third diagonal is blue and the rest is red, so neighbouring bits differ and a wrong
    // bit order would show. A row of 21 pixels ends inside its third byte.
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 21; ++x)
            two->SetPixel24(x, y, (x + y) % 3 == 0 ? TBGRTriple{200, 0, 0} : TBGRTriple{0, 0, 230});
    io.IEBitmap()->Assign(two.get());
    const TRgbaPicture colours = PictureOf(*io.IEBitmap());
    std::string file = SaveWith(io, folder, "two.png");
    EXPECT_EQ(PngType(file), "3 1");
    EXPECT_TRUE(SamePixels(ImageMagickDecode(file), colours));
    TImvoraIO back;
    back.LoadFromFile(file);
    ASSERT_FALSE(back.Aborting());
    // A 1-bit palette file reads as 24-bit colour, unlike the 1-bit gray file below, which reads
    // as ie1g.
    EXPECT_EQ(back.IEBitmap()->PixelFormat(), ie24RGB);
    EXPECT_TRUE(SamePixels(PictureOf(*back.IEBitmap()), colours));

    // The reference picture is taken after the conversion, since reducing the colours to black and
    // white changes the pixels.
    io.IEBitmap()->ConvertToPixelFormat(ie1g);
    const TRgbaPicture bilevel = PictureOf(*io.IEBitmap());
    file = SaveWith(io, folder, "bw.png");
    EXPECT_EQ(PngType(file), "0 1");
    EXPECT_TRUE(SamePixels(ImageMagickDecode(file), bilevel));
    back.LoadFromFile(file);
    EXPECT_EQ(back.IEBitmap()->PixelFormat(), ie1g);
    EXPECT_TRUE(SamePixels(PictureOf(*back.IEBitmap()), bilevel));
}

TEST(PngWrite, NativePicturesKeepTheirFormatAndContent) {
    TTestFolder folder;
    TImvoraIO io;
    io.Params().SAMPLESPERPIXEL = 1;
    io.Params().BITSPERSAMPLE = 16;
    TIEBitmap& gray = *io.IEBitmap();
    gray.Allocate(13, 7, ie16gray);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 13; ++x) gray.SetPixel16(x, y, uint16_t(x * 5003 + y * 17));
    std::string file = SaveWith(io, folder, "g16.png");
    EXPECT_EQ(PngType(file), "0 16");
    TImvoraIO back;
    // By default a 16-bit gray file loads as ie24RGB, so the exact samples can only be compared
    // with this setting on.
    back.SetNativePixelFormat(true);
    back.LoadFromFile(file);
    ASSERT_EQ(back.IEBitmap()->PixelFormat(), ie16gray);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 13; ++x) ASSERT_EQ(back.IEBitmap()->GetPixel16(x, y), gray.GetPixel16(x, y));

    // An ie8p picture stays ie8p and its file holds its indexes and palette.
    io.Params().BITSPERSAMPLE = 8;
    io.IEBitmap()->Assign(FewColourPicture().get());
    io.IEBitmap()->ConvertToPixelFormat(ie8p);
    // Taken after the conversion to ie8p, so that the comparison judges the file and not any
    // colour change made by the conversion.
    const TRgbaPicture indexed = PictureOf(*io.IEBitmap());
    file = SaveWith(io, folder, "p8.png");
    EXPECT_EQ(io.IEBitmap()->PixelFormat(), ie8p);
    EXPECT_EQ(PngType(file), "3 8");
    EXPECT_TRUE(SamePixels(ImageMagickDecode(file), indexed));
    back.LoadFromFile(file);
    ASSERT_EQ(back.IEBitmap()->PixelFormat(), ie8p);
    // Equal colours alone would also pass with a reordered palette. Comparing the indexes of row 5
    // shows that the numbering is kept.
    for (int32_t x = 0; x < 29; ++x) EXPECT_EQ(back.IEBitmap()->GetPixel8(x, 5), io.IEBitmap()->GetPixel8(x, 5));

    // With three samples any other format is written from a 24-bit copy.
    io.Params().SAMPLESPERPIXEL = 3;
    file = SaveWith(io, folder, "p8rgb.png");
    EXPECT_EQ(PngType(file), "2 8");
    EXPECT_TRUE(SamePixels(ImageMagickDecode(file), indexed));
}

TEST(PngWrite, ResolutionBackgroundAndTexts) {
    TTestFolder folder;
    TImvoraIO io;
    io.IEBitmap()->Assign(ColourPicture().get());
    io.Params().SetDpiX(300);
    io.Params().SetDpiY(72);
    io.Params().PNG_BACKGROUND = TBGRTriple{0x30, 0x20, 0x10};
    io.Params().PNG_TEXTKEYS = {"Title", "Comment", "", "Author"};
    // The literal is split before "e" because a hexadecimal escape takes in every hex digit that
    // follows, and \x9Fe would be read as one character.
    io.Params().PNG_TEXTVALUES = {"plain", "Gr\xC3\xBC\xC3\x9F" "e", "no key", "\xE2\x82\xAC uro"};
    const std::string file = SaveWith(io, folder, "meta.png");
    // 300 dpi are 11,811 pixels per metre, 72 dpi 2,835.
    EXPECT_EQ(ChunkData(file, "pHYs"), (TBytes{0, 0, 0x2E, 0x23, 0, 0, 0x0B, 0x13, 1}));
    // For an RGB file bKGD holds two bytes a sample in the order red, green, blue, the reverse of
    // TBGRTriple.
    EXPECT_EQ(ChunkData(file, "bKGD"), (TBytes{0, 0x10, 0, 0x20, 0, 0x30}));
    // exiftool reads tEXt as Latin-1 and iTXt as UTF-8.
    const TBytes tags = CommandOutput("exiftool -s3 -Title -Comment -Author " + Quoted(file));
    EXPECT_EQ(std::string(tags.begin(), tags.end()), "plain\nGr\xC3\xBC\xC3\x9F" "e\n\xE2\x82\xAC uro\n");
    // The Latin-1 text goes into tEXt, the one beyond Latin-1 into iTXt.
    EXPECT_FALSE(ChunkData(file, "iTXt").empty());

    TImvoraIO back;
    back.LoadFromFile(file);
    ASSERT_FALSE(back.Aborting());
    // 11,811 pixels per metre are 299.9994 dpi, so the reader must round to get 300 back.
    EXPECT_EQ(back.Params().DPIX(), 300);
    EXPECT_EQ(back.Params().DPIY(), 72);
    EXPECT_EQ(back.Params().PNG_BACKGROUND, (TBGRTriple{0x30, 0x20, 0x10}));
    // The entry with the empty key is left out together with its value, since PNG keywords need at
    // least one character. The other keys still match their values by position.
    EXPECT_EQ(back.Params().PNG_TEXTKEYS, (std::vector<std::string>{"Title", "Comment", "Author"}));
    EXPECT_EQ(back.Params().PNG_TEXTVALUES,
              (std::vector<std::string>{"plain", "Gr\xC3\xBC\xC3\x9F" "e", "\xE2\x82\xAC uro"}));
}

// ---------------------------------------------------------------------------------------
// Streams, damaged files, progress

TBytes PngOf(TIEBitmap& bitmap, bool interlaced = false) {
    // Default parameters apart from interlacing, so the result serves as the intact file that the
    // stream tests cut or alter.
    TIOParamsVals params;
    params.PNG_INTERLACED = interlaced;
    TMemoryStream stream;
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    EncodePngStream(stream, &bitmap, params, nullptr, progress);
    EXPECT_FALSE(aborted);
    TBytes bytes(static_cast<size_t>(stream.Size()));
    // Writing leaves the position at the end of the stream, so it goes back to the start before
    // the bytes are read.
    stream.SetPosition(0);
    stream.ReadBuffer(bytes.data(), stream.Size());
    return bytes;
}

bool Decodes(const TBytes& bytes, TIEBitmap& bitmap, TIOParamsVals& params, TCodecProgress* custom = nullptr) {
    TIEMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    bool aborted = false;
    TCodecProgress progress;
    if (custom != nullptr) progress = *custom;
    // The flag is set after any copied progress, so the return value always reflects this call's
    // own flag. It is true when the decoder did not raise the flag. The bitmap and parameters keep
    // what was read up to then.
    progress.AbortFlag = &aborted;
    DecodePngStream(stream, &bitmap, params, progress, false);
    return !aborted;
}

TEST(PngStream, LoadsFromTheStreamPositionAndSavesToStreams) {
    auto picture = ColourPicture();
    const TBytes png = PngOf(*picture);
    // Three foreign bytes in front of the PNG make a reader that starts at 0 instead of the
    // current position fail on the signature.
    TBytes data = {'x', 'y', 'z'};
    data.insert(data.end(), png.begin(), png.end());
    TIEMemStream stream(data.data(), static_cast<int64_t>(data.size()));
    stream.SetPosition(3);
    TImvoraIO io;
    io.LoadFromStream(stream);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FILETYPE, ioPNG);
    EXPECT_TRUE(SamePixels(PictureOf(*io.IEBitmap()), PictureOf(*picture)));

    TMemoryStream out;
    io.SaveToStreamFormat(out, ioPNG);
    ASSERT_FALSE(io.Aborting());
    // The picture and the parameters taken from the file must encode to as many bytes as the
    // original file had.
    EXPECT_EQ(out.Size(), static_cast<int64_t>(png.size()));
}

TEST(PngStream, DamagedFilesSetTheAbortFlag) {
    auto picture = ColourPicture();
    const TBytes png = PngOf(*picture);
    TIOParamsVals params;
    TIEBitmap bitmap;
    // Cut inside the image data: the rows before the cut stay.
    EXPECT_FALSE(Decodes(TBytes(png.begin(), png.begin() + static_cast<long>(png.size() * 2 / 3)), bitmap, params));
    // The width comes from the header, which lies before the cut, so it is known even though the
    // load failed.
    EXPECT_EQ(params.WIDTH, 29);
    // A damaged header checksum, a signature alone, arbitrary bytes.
    TBytes badCrc = png;
    // The header's checksum starts at 29: 8 bytes of signature, 4 of length, 4 of type and 13 of
    // data.
    badCrc[29] ^= 0xFF;
    EXPECT_FALSE(Decodes(badCrc, bitmap, params));
    EXPECT_FALSE(Decodes(TBytes(png.begin(), png.begin() + 8), bitmap, params));
    // 0x89 is the right first byte of a PNG signature, but the second should be "P", so the
    // signature test has to look further than one byte.
    EXPECT_FALSE(Decodes(TBytes(100, 0x89), bitmap, params));

    // A text chunk after the image data that claims 2 GB of the few bytes left: refused
    // before libpng allocates them, with the picture complete.
    TBytes forgedText(png.begin(), png.end() - 12);
    // The length 0x7E000008 is 2,113,929,224, still below PNG's limit of 2^31 - 1, so it is not
    // refused as a malformed number. Only 8 bytes of data follow.
    forgedText.insert(forgedText.end(), {0x7E, 0, 0, 8, 't', 'E', 'X', 't', 'T', 'i', 't', 'l', 'e', 0, 'h', 'i'});
    TIEBitmap complete;
    EXPECT_FALSE(Decodes(forgedText, complete, params));
    EXPECT_TRUE(SamePixels(PictureOf(complete), PictureOf(*picture)));

    // A header that claims 100000 x 100000 pixels over a few bytes of data is refused
    // before any allocation.
    TBytes huge = png;
    // 0x000186A0 is 100,000 in big-endian order. Width is at offset 16 and height at 20, right
    // after the chunk's type.
    const uint8_t size[4] = {0, 1, 0x86, 0xA0};
    std::memcpy(&huge[16], size, 4);
    std::memcpy(&huge[20], size, 4);
    // The header's checksum over the forged size (CRC-32 of "IHDR" and its 13 bytes).
    uint32_t crc = 0xFFFFFFFF;
    // Bytes 12 to 28 are the type and the data. Without a matching checksum the file would be
    // refused like badCrc above, and the size would never be tested.
    for (size_t i = 12; i < 29; ++i) {
        crc ^= huge[i];
        // Works bit by bit from the lowest bit: 0u - (crc & 1) is all ones when that bit is set,
        // so the polynomial is applied only then.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFF;
    for (int i = 0; i < 4; ++i) huge[29 + i] = uint8_t(crc >> (24 - 8 * i));
    TIEBitmap untouched;
    EXPECT_FALSE(Decodes(huge, untouched, params));
    // The claimed width still reaches the parameters, while the bitmap stays empty: the refusal
    // comes after the header is read and before the picture is allocated.
    EXPECT_EQ(params.WIDTH, 100000);
    EXPECT_TRUE(untouched.IsEmpty());
}

TEST(PngStream, ProgressHandlerStopsTheReaderAfterTheCurrentRow) {
    auto picture = ColourPicture();
    for (bool interlaced : {false, true}) {
        const TBytes png = PngOf(*picture, interlaced);
        TIOParamsVals params;
        TIEBitmap bitmap;
        TIEMemStream stream(png.data(), static_cast<int64_t>(png.size()));
        bool aborted = false;
        std::vector<int32_t> percents;
        TCodecProgress progress;
        progress.AbortFlag = &aborted;
        progress.OnProgress = [&](TObject*, int32_t per) {
            percents.push_back(per);
            // The third call raises the flag from inside the handler. A reader that checked it too
            // late would call the handler a fourth time, and the count of 3 below would fail.
            if (percents.size() == 3) aborted = true;
        };
        DecodePngStream(stream, &bitmap, params, progress, false);
        EXPECT_TRUE(aborted);
        // One row per percentage change: 17 rows (or 7 passes of them) change it every row.
        EXPECT_EQ(percents.size(), 3u) << interlaced;
    }
}

TEST(PngStream, ShortWriteSetsTheAbortFlag) {
    auto picture = ColourPicture();
    TIOParamsVals params;
    TShortStream stream(100);
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    // A stream that takes less than it is given must be reported through the flag. An exception
    // leaving the encoder would fail the test.
    EncodePngStream(stream, picture.get(), params, nullptr, progress);
    EXPECT_TRUE(aborted);
}

}  // namespace

// The TIFF writer, its insert mode and TImvoraIO's TIFF members, checked against libtiff's
// tools (tiffinfo -D, tiffcp, tiffcmp, tiffdump), ImageMagick and exiftool.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "codec_test_util.h"
#include "codecs/tiff/lzw.h"
#include "codecs/tiff/tiff_directory.h"
#include "codecs/tiff/tiff_writer.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_routines.h"
#include "io/format_registry.h"
#include "io/icc.h"
#include "io/imaging_annot.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/io_startup.h"
#include "platform/exception.h"
#include "platform/streams.h"
#include "platform/unaligned.h"
#include "tests/test_tools.h"
#include "tests/scoped_value.h"

namespace {

using zt_test::RunRequired;

// A picture of distinct colours in every row and column.
std::unique_ptr<TIEBitmap> Colours(int32_t width = 37, int32_t height = 23) {
    // The third channel, 255 - x*5, tells columns apart: it runs from 255 down to 75 at x = 36.
    // The casts wrap on purpose, so x*7 + y = 274 at the last pixel of the default size is stored
    // as 18.
    auto b = std::make_unique<TIEBitmap>(width, height, ie24RGB);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            b->SetPixel24(x, y, TBGRTriple{static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(y * 11),
                                           static_cast<uint8_t>(255 - x * 5)});
    return b;
}

// A smooth picture, for the lossy codings.
std::unique_ptr<TIEBitmap> Smooth(int32_t width = 64, int32_t height = 48) {
    // Neighbouring pixels differ by at most 4 in a channel and the third channel is constant, so
    // JPEG's loss stays within the small mean differences the tests allow.
    auto b = std::make_unique<TIEBitmap>(width, height, ie24RGB);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            b->SetPixel24(x, y, TBGRTriple{static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 4), 128});
    return b;
}

// Blocks three pixels wide and two rows high, with every third block clear. The default width of
// 45 is no multiple of 8, so each row ends five bits into its sixth byte and the codings must
// handle a partly used byte.
std::unique_ptr<TIEBitmap> Bilevel(int32_t width = 45, int32_t height = 19) {
    auto b = std::make_unique<TIEBitmap>(width, height, ie1g);
    // The loop below only ORs ones into the row, so the zero pixels come from this fill.
    b->Fill(0);
    for (int32_t y = 0; y < height; ++y) {
        // Pixels are packed with the leftmost in the highest bit. At y = 0, x = 3 gives 3/3 % 3 =
        // 1 and sets 0x80 >> 3 = 0x10 in byte 0, while x = 10 gives 10/3 % 3 = 0 and stays clear.
        uint8_t* row = b->GetScanline(y);
        for (int32_t x = 0; x < width; ++x)
            if (((x / 3 + y / 2) % 3) != 0) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    return b;
}

// Only ie16gray is written as 16-bit samples. Any other kind passed here gets one byte per pixel,
// so it has to be an 8-bit kind such as ie8g or ie8p.
std::unique_ptr<TIEBitmap> Gray(TIEPixelKind kind, int32_t width = 33, int32_t height = 17) {
    auto b = std::make_unique<TIEBitmap>(width, height, kind);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Both formulas run past their range, which brings high and low values into one
            // picture: the last default pixel is 32*1999 + 16*257 = 68080, stored as 2544, or 32*7
            // + 16*3 = 272, stored as 16.
            if (kind == ie16gray)
                b->SetPixel16(x, y, static_cast<uint16_t>((x * 1999 + y * 257) & 0xFFFF));
            else
                b->GetScanline(y)[x] = static_cast<uint8_t>(x * 7 + y * 3);
        }
    // All 256 entries get a different colour, so a wrong index or a shifted colour map shows up as
    // a wrong pixel. Entry 100 becomes 100, 155 and 300 - 256 = 44.
    if (kind == ie8p)
        for (int32_t i = 0; i < 256; ++i)
            b->SetPaletteColor(i, TBGRTriple{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                             static_cast<uint8_t>(i * 3)});
    return b;
}

// The row is treated as 4 * width plain bytes, one per ink, so neighbouring samples of a pixel
// differ by 5 and a swapped or dropped channel is noticed.
std::unique_ptr<TIEBitmap> Cmyk(int32_t width = 21, int32_t height = 13) {
    auto b = std::make_unique<TIEBitmap>(width, height, ieCMYK);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = b->GetScanline(y);
        for (int32_t x = 0; x < 4 * width; ++x) row[x] = static_cast<uint8_t>(x * 5 + y * 9);
    }
    return b;
}

// The samples use the high and the low byte of each 16-bit value. At the default size nothing
// wraps, the largest values being 54000, 50000 and 60000; from a width of 23 on, x * 3000 would
// pass 65535.
std::unique_ptr<TIEBitmap> Rgb48(int32_t width = 19, int32_t height = 11) {
    auto b = std::make_unique<TIEBitmap>(width, height, ieRGB48);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            b->SetPixel48(x, y, TRGB48Triple{static_cast<uint16_t>(x * 3000), static_cast<uint16_t>(y * 5000),
                                             static_cast<uint16_t>(60000 - x * 1000)});
    return b;
}

// One page written by the writer with these parameters; aborted pages give no bytes.
std::vector<uint8_t> Encode(TIEBitmap* bitmap, TIOParamsVals& params, TTiffWriteMode mode = TTiffWriteMode::NewFile,
                            std::vector<uint8_t> existing = {}, int32_t* pages = nullptr) {
    // The bitmap may be null, in which case the writer produces a block of metadata without a
    // picture. The parameters are not const because the writer stores its corrections in them, so
    // a caller that reuses them passes on the corrected values.
    TMemoryStream stream;
    if (!existing.empty()) stream.WriteBuffer(existing.data(), static_cast<int64_t>(existing.size()));
    // The writer starts at the stream's current position, and in insert mode it expects the
    // existing file there, so the stream goes back to 0 after being filled.
    stream.SetPosition(0);
    // The writer reports failure through this flag; progress keeps its address, so the flag has to
    // outlive the encoding call.
    bool aborting = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborting;
    const int32_t n = CodecRoutines().EncodeTiffStream(stream, mode, bitmap, progress, params);
    // The page count is handed out before the abort check, so a caller sees it for a failed page
    // too.
    if (pages != nullptr) *pages = n;
    if (aborting) return {};
    return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
}

// Our reader's decode of page `index`.
TRgbaPicture OurDecode(const std::vector<uint8_t>& bytes, int32_t index = 0, int32_t* pageCount = nullptr) {
    // A new component for each decode keeps the parameters read from one file out of the next. The
    // index must be set before loading, as it selects the page.
    TImvoraIO io;
    io.Params().SetImageIndex(index);
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    const int32_t n = io.LoadTiffFromStream(stream);
    if (pageCount != nullptr) *pageCount = n;
    // An aborted load gives an empty picture, which LevelOfPage recognises by its missing pixels.
    if (io.Aborting()) return {};
    return PictureOf(*io.IEBitmap());
}

// The directory of page `index` of a little-endian TIFF in memory.
struct TParsedPage {
    // The directory keeps the address of this object's own stream, so the object has to stay where
    // it was built, and another directory read through the stream must not outlive it.
    TMemoryStream stream;
    TTIFFDirectory dir;
    int32_t pages = 0;
    explicit TParsedPage(const std::vector<uint8_t>& bytes, int32_t index = 0) {
        stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        dir.Stream = &stream;
        // When the header is refused no directory is loaded and pages stays 0, so the tag queries
        // below find nothing.
        uint32_t first = 0;
        if (dir.ReadTiffHeader(first)) dir.LoadTiffDirectory(index, first, pages);
    }
    bool Has(uint16_t tag) const { return dir.FindTiffTag(tag) >= 0; }
    // A missing tag reads as -1, so comparing with an expected value fails for an absent tag as
    // well as for a wrong one.
    int32_t Int(uint16_t tag) const { return dir.GetTiffTagInteger(tag, -1); }
};

// The mean runs over all four channels. With equal alpha a tolerance of 6 therefore allows a mean
// of 8 over the three colour channels. Being a mean, it also lets a few pixels differ by much
// more.
bool Near(const TRgbaPicture& a, const TRgbaPicture& b, int tolerance) {
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) return false;
    double sum = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
    // Two empty pictures give 0.0 / 0, which is not a number, and the comparison is then false: a
    // decode that produced nothing does not count as near.
    return sum / static_cast<double>(a.rgba.size()) <= tolerance;
}

// Shared ground of the writer tests: each page is saved in the test's folder, passed through the
// command-line tools, and the result is compared with the source or with the expected tag values.
class TiffWriter : public ::testing::Test {
protected:
    // Without a name each call replaces the same page.tif, so a path returned earlier then refers
    // to the newest page.
    std::string Save(const std::vector<uint8_t>& bytes, const std::string& name = "page.tif") {
        const std::string file = fFolder.File(name);
        WriteFileBytes(file, bytes);
        return file;
    }
    // libtiff's checks: every directory reads (tiffinfo -D) and every strip decodes (tiffcp;
    // tiff2rgba for old-style JPEG pages, which tiffcp does not copy); returns libtiff's
    // uncompressed copy.
    std::string LibtiffDecodes(const std::string& file, bool oldJpeg = false) {
        // The tool runs twice: once for its success and once for its text, with the error stream
        // merged in because libtiff prints its complaints there. Searching for "rror" matches both
        // "Error" and "error".
        RunRequired("tiffinfo -D " + Quoted(file));
        const std::vector<uint8_t> info = CommandOutput("tiffinfo -D " + Quoted(file) + " 2>&1");
        EXPECT_EQ(std::string(info.begin(), info.end()).find("rror"), std::string::npos)
            << std::string(info.begin(), info.end());
        const std::string plain = fFolder.File("plain.tif");
        // The copy has the same name on every call. Removing the old one keeps a failed conversion
        // from being hidden by the previous page's copy, and it means a returned copy must be read
        // before the next call.
        std::remove(plain.c_str());
        RunRequired((oldJpeg ? "tiff2rgba -c none " : "tiffcp -c none ") + Quoted(file) + " " + Quoted(plain));
        return plain;
    }
    // Runs exiftool with short tag names and, through -n, unformatted values, and returns them by
    // name. Looking up an absent tag with [] gives an empty string and inserts it, so absence is
    // tested with count().
    std::map<std::string, std::string> ExifTool(const std::string& file, const std::string& tags) {
        zt_test::RequireToolOf("exiftool");
        const std::vector<uint8_t> out = CommandOutput("exiftool -s -s -n " + tags + " " + Quoted(file));
        std::map<std::string, std::string> values;
        std::istringstream lines(std::string(out.begin(), out.end()));
        for (std::string line; std::getline(lines, line);) {
            // Only the first colon followed by a space splits the line, so values may hold colons
            // themselves. "XResolution: 150" splits at 11 and the value starts at 13; lines
            // without the separator are skipped.
            const size_t colon = line.find(": ");
            if (colon != std::string::npos) values[line.substr(0, colon)] = line.substr(colon + 2);
        }
        return values;
    }
    TTestFolder fFolder;
};

// ---- compressions and layouts ----

enum class TSource { Rgb, Smooth, Bilevel, Palette, Gray8, Gray16, Cmyk, Rgb48, RgbAsPalette, RgbAsGray4 };
// One row of the compression matrix. The compression is the value of the TIFF_COMPRESSION
// parameter, which is not always the number stored in the file: parameter 8 is stored as 32773.
struct TMatrixCase {
    const char* name;
    TSource source;
    int compression;
    int tolerance;  // mean difference allowed per channel (lossy codings)
    int photometric = -1;  // the Photometric tag expected, -1 any
};

// Builds a new picture per call, so a test may hand it to the writer without affecting other
// cases.
std::unique_ptr<TIEBitmap> SourceOf(TSource s) {
    switch (s) {
    case TSource::Smooth: return Smooth();
    case TSource::Bilevel: return Bilevel();
    case TSource::Palette: return Gray(ie8p);
    case TSource::Gray8: return Gray(ie8g);
    case TSource::Gray16: return Gray(ie16gray);
    case TSource::Cmyk: return Cmyk();
    case TSource::Rgb48: return Rgb48();
    case TSource::RgbAsPalette: {
        // Six column bands times five row bands give 30 colours, which fit a palette of 256
        // entries, so the quantized page can be compared exactly.
        auto b = std::make_unique<TIEBitmap>(30, 20, ie24RGB);
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 30; ++x)
                b->SetPixel24(x, y, TBGRTriple{static_cast<uint8_t>((x / 5) * 40), static_cast<uint8_t>((y / 4) * 50), 90});
        return b;
    }
    case TSource::RgbAsGray4: {
        auto b = std::make_unique<TIEBitmap>(30, 20, ie24RGB);
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 30; ++x) {
                // Multiples of 17 are the 8-bit values that 4-bit levels expand to. Columns 0 to
                // 29 give levels 0 to 14, thus 0 to 238, and survive the reduction to 4 bits
                // without loss.
                const auto g = static_cast<uint8_t>((x / 2) * 17);
                b->SetPixel24(x, y, TBGRTriple{g, g, g});
            }
        return b;
    }
    // Only TSource::Rgb gets here; a new enumerator without its own case would silently be tested
    // with this picture.
    default: return Colours();
    }
}

// The parameter interface is added to the existing fixture instead of using TestWithParam, which
// would bring in a second testing::Test base.
class TiffMatrixWrite : public TiffWriter, public ::testing::WithParamInterface<TMatrixCase> {};

// Each row is checked along three routes: libtiff's uncompressed copy read by ImageMagick, this
// program's own reader, and for some lossless pages a sample comparison by tiffcmp.
TEST_P(TiffMatrixWrite, LibtiffDecodesTheSourcesPixels) {
    const TMatrixCase c = GetParam();
    auto source = SourceOf(c.source);
    TIOParamsVals params;
    params.TIFF_COMPRESSION = static_cast<uint8_t>(c.compression);
    // The source is a 24-bit bitmap, so the palette page has to be asked for. TSource::Palette is
    // an ie8p bitmap already and gets its layout from the buffer.
    if (c.source == TSource::RgbAsPalette) {
        params.SAMPLESPERPIXEL = 1;
        params.BITSPERSAMPLE = 8;
    }
    if (c.source == TSource::Bilevel) {
        params.SAMPLESPERPIXEL = 1;
        params.BITSPERSAMPLE = 1;
    }
    // Four bits and one sample turn the 24-bit source into a grey page of 16 levels.
    if (c.source == TSource::RgbAsGray4) {
        params.SAMPLESPERPIXEL = 1;
        params.BITSPERSAMPLE = 4;
    }
    const std::vector<uint8_t> bytes = Encode(source.get(), params);
    ASSERT_FALSE(bytes.empty());
    const std::string file = Save(bytes);
    // Only old-style JPEG needs the tiff2rgba route; for the other compressions tiffcp makes the
    // copy.
    const std::string plain = LibtiffDecodes(file, c.compression == 6);
    if (c.photometric >= 0) EXPECT_EQ(TParsedPage(bytes).Int(262), c.photometric);

    // CMYK and 16-bit pages are compared through our reader only: ImageMagick turns them
    // into colours by its own rules.
    const TRgbaPicture expected = PictureOf(*source);
    const TRgbaPicture ours = OurDecode(bytes);
    if (c.tolerance == 0) {
        // Lossless rows must match to the last channel value.
        EXPECT_TRUE(SamePixels(ours, expected));
        if (c.source != TSource::Cmyk && c.source != TSource::Rgb48 && c.source != TSource::Gray16)
            EXPECT_TRUE(SamePixels(ImageMagickDecode(plain), expected));
    } else {
        // Both decoders get the same tolerance against the source, not against each other, so each
        // has to be right on its own.
        EXPECT_TRUE(Near(ours, expected, c.tolerance));
        EXPECT_TRUE(Near(ImageMagickDecode(plain), expected, c.tolerance));
    }
    // tiffcmp: libtiff's decode of our page holds the same samples as the uncompressed page
    // ImageMagick makes of the source (bilevel pages are compared through ImageMagick's
    // reading of libtiff's copy above: its 1-bit pages differ from ours in photometric).
    const bool grey = c.source == TSource::Gray8;
    // These are the lossless colour and 8-bit grey sources, whose samples a PPM or PGM file can
    // hold directly.
    if (c.tolerance == 0 && (c.source == TSource::Rgb || c.source == TSource::Smooth || grey)) {
        const std::string ppm = fFolder.File(grey ? "source.pgm" : "source.ppm");
        // The reference starts from a hand-made PNM file, so it does not pass through this
        // program's TIFF writer: P5 holds one byte per pixel, P6 three, and 255 is the largest
        // value.
        std::string head = std::string(grey ? "P5\n" : "P6\n") + std::to_string(source->Width()) + " " +
                           std::to_string(source->Height()) + "\n255\n";
        std::vector<uint8_t> ppmBytes(head.begin(), head.end());
        // Steps through RGBA pixels and drops the alpha. For grey the first byte is enough, since
        // red, green and blue are equal.
        for (size_t i = 0; i < expected.rgba.size(); i += 4)
            ppmBytes.insert(ppmBytes.end(), expected.rgba.begin() + static_cast<long>(i),
                            expected.rgba.begin() + static_cast<long>(i) + (grey ? 1 : 3));
        WriteFileBytes(ppm, ppmBytes);
        const std::string reference = fFolder.File("reference.tif");
        RunRequired("convert " + Quoted(ppm) + " -depth 8 -compress none " + Quoted(reference));
        // The -t option makes tiffcmp ignore differing tags, so only differing samples count and
        // the two files may be laid out differently.
        RunRequired("tiffcmp -t " + Quoted(reference) + " " + Quoted(plain));
    }
}

// The fields are name, source, compression parameter, tolerance and photometric tag. Bilevel pages
// expect photometric 0 with the four fax codings and 1 with no compression or LZW. The names
// become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryCompression, TiffMatrixWrite,
    ::testing::Values(TMatrixCase{"none", TSource::Rgb, 0, 0, 2}, TMatrixCase{"ccitt_mh", TSource::Bilevel, 1, 0, 0},
                      TMatrixCase{"g3_1d", TSource::Bilevel, 2, 0, 0}, TMatrixCase{"g3_2d", TSource::Bilevel, 3, 0, 0},
                      TMatrixCase{"g4", TSource::Bilevel, 4, 0, 0}, TMatrixCase{"lzw", TSource::Rgb, 5, 0, 2},
                      TMatrixCase{"old_jpeg", TSource::Smooth, 6, 6, 6}, TMatrixCase{"jpeg", TSource::Smooth, 7, 6, 6},
                      TMatrixCase{"packbits", TSource::Rgb, 8, 0, 2}, TMatrixCase{"deflate", TSource::Rgb, 9, 0, 2},
                      TMatrixCase{"deflate10", TSource::Smooth, 10, 0, 2},
                      TMatrixCase{"bilevel_none", TSource::Bilevel, 0, 0, 1},
                      TMatrixCase{"bilevel_lzw", TSource::Bilevel, 5, 0, 1},
                      TMatrixCase{"palette_lzw", TSource::Palette, 5, 0, 3},
                      TMatrixCase{"gray8_deflate", TSource::Gray8, 9, 0, 1},
                      TMatrixCase{"gray16_none", TSource::Gray16, 0, 0, 1},
                      TMatrixCase{"cmyk_packbits", TSource::Cmyk, 8, 0, 5},
                      TMatrixCase{"rgb48_lzw", TSource::Rgb48, 5, 0, 2},
                      TMatrixCase{"quantized_palette", TSource::RgbAsPalette, 0, 0, 3},
                      TMatrixCase{"quantized_gray4", TSource::RgbAsGray4, 8, 0, 1}),
    [](const ::testing::TestParamInfo<TMatrixCase>& info) { return std::string(info.param.name); });

// The parameters' choices the writer corrects or turns into tags: each page passes libtiff,
// carries the tags expected, and decodes to the source in our reader and in libtiff's copy.
TEST_F(TiffWriter, ParametersChooseTheTagsOfThePage) {
    // The first fields are what is asked of the writer, the three tag fields what must be found in
    // the file: 259 for compression, 262 for photometric and 277 for samples per pixel.
    struct TCase {
        const char* name;
        TSource source;
        int compression;
        int samples, bits;     // the parameters asked (0: left as they are)
        int jpegColorSpace;    // -1: left as it is
        int compressionTag, photometric, samplesTag;
        int tolerance;
        int fillOrder = 1;
        bool noLzwEncoder = false;
        int photometricAsked = -1;
    };
    // Several rows ask for a coding the page cannot use and expect compression tag 1,
    // uncompressed. Fax with a colour picture keeps its three samples, and JPEG with a palette or
    // grey layout keeps the one-sample layout and gives up the JPEG. Their tolerance is 0 because
    // nothing lossy is left.
    const TCase cases[] = {
        {"fax asked for colour", TSource::Rgb, 4, 0, 0, -1, 1, 2, 3, 0},
        {"jpeg asked for a palette", TSource::RgbAsPalette, 7, 1, 8, -1, 1, 3, 1, 0},
        {"old jpeg asked for 4-bit grey", TSource::RgbAsGray4, 6, 1, 4, -1, 1, 1, 1, 0},
        {"jpeg in rgb", TSource::Smooth, 7, 0, 0, 0, 7, 2, 3, 6},
        {"jpeg in grey", TSource::RgbAsGray4, 7, 0, 0, 1, 7, 1, 1, 6},
        {"jpeg colour space 4 is rgb", TSource::Smooth, 7, 0, 0, 4, 7, 2, 3, 6},
        {"jpeg asked for a grey buffer", TSource::Gray8, 7, 1, 8, -1, 1, 1, 1, 0},
        {"jpeg of a grey buffer asked as colour", TSource::Gray8, 7, 3, 8, -1, 7, 6, 3, 6},
        {"lzw without an encoder", TSource::Rgb, 5, 0, 0, -1, 1, 2, 3, 0, 1, true},
        {"g4 lowest bit first", TSource::Bilevel, 4, 1, 1, -1, 4, 0, 1, 0, 2},
        {"g3 2d lowest bit first", TSource::Bilevel, 3, 1, 1, -1, 3, 0, 1, 0, 2},
        {"colour asked as cmyk", TSource::Smooth, 5, 4, 8, -1, 5, 5, 4, 2, 1, false, 5},
        {"colour asked as cielab", TSource::Smooth, 8, 0, 0, -1, 32773, 8, 3, 2, 1, false, 7},
    };
    for (const TCase& c : cases) {
        // The checks below do not print the case, so the trace adds its name to each failure.
        SCOPED_TRACE(c.name);
        auto source = SourceOf(c.source);
        TIOParamsVals params;
        params.TIFF_COMPRESSION = static_cast<uint8_t>(c.compression);
        if (c.samples > 0) params.SAMPLESPERPIXEL = c.samples;
        if (c.bits > 0) params.BITSPERSAMPLE = c.bits;
        if (c.jpegColorSpace >= 0) params.TIFF_JPEGCOLORSPACE = static_cast<uint8_t>(c.jpegColorSpace);
        params.TIFF_FILLORDER = c.fillOrder;
        if (c.photometricAsked >= 0) params.TIFF_PHOTOMETINTEPRET = static_cast<uint8_t>(c.photometricAsked);
        std::vector<uint8_t> bytes;
        {
            // The hook is global. It is put back at the end of this block, so the cases after this
            // one, and other tests, have their LZW encoder again.
            const zt_test::TScopedValue keepHook(TiffLzwCompressHook);
            // Both places an encoder can come from are emptied, the parameter and the global hook.
            // The writer then falls back to an uncompressed page, which the table expects as
            // compression tag 1.
            if (c.noLzwEncoder) {
                params.TIFF_LZWCOMPRESS = nullptr;
                TiffLzwCompressHook = nullptr;
            }
            bytes = Encode(source.get(), params);
        }
        ASSERT_FALSE(bytes.empty());
        TParsedPage page(bytes);
        EXPECT_EQ(page.Int(259), c.compressionTag);
        EXPECT_EQ(page.Int(262), c.photometric);
        EXPECT_EQ(page.Int(277), c.samplesTag);
        // Tag 530, the chroma subsampling, belongs to YCbCr pages and must be there exactly when
        // the photometric is 6.
        EXPECT_EQ(page.Has(530), c.photometric == 6);
        // No row expects a predictor, and this includes the CMYK page that really is LZW coded.
        // LzwWithPredictorReadsBackIdentically covers the colour page that has one.
        EXPECT_EQ(page.Has(317), false);
        // The fill order is checked on the fax pages only, where the order of the bits in a byte
        // decides whether the codes can be read.
        if (c.compressionTag >= 2 && c.compressionTag <= 4) EXPECT_EQ(page.Int(266), c.fillOrder);
        const TRgbaPicture expected = PictureOf(*source);
        // The old JPEG route is not needed here: the one row that asks for compression 6 ends up
        // uncompressed, so tiffcp can copy every page.
        const TRgbaPicture libtiff = ImageMagickDecode(LibtiffDecodes(Save(bytes)));
        if (c.tolerance == 0) {
            EXPECT_TRUE(SamePixels(OurDecode(bytes), expected));
            EXPECT_TRUE(SamePixels(libtiff, expected));
        } else {
            EXPECT_TRUE(Near(OurDecode(bytes), expected, c.tolerance));
            EXPECT_TRUE(Near(libtiff, expected, c.tolerance));
        }
    }
}

// A row takes 1000 * 3 = 3000 bytes, so 200 rows make a strip of 600000 bytes.
TEST_F(TiffWriter, StripsHoldAboutHalfAMegabyte) {
    struct TCase {
        int32_t height, strips, rowsPerStrip;
    };
    // 1000 rows fill five strips of 200 exactly. One row more does not enlarge the strips but
    // opens a sixth that holds a single row, which tests rounding up the strip count.
    for (const TCase c : {TCase{1001, 6, 200}, TCase{1000, 5, 200}}) {
        auto picture = std::make_unique<TIEBitmap>(1000, c.height, ie24RGB);
        picture->Fill(0);
        TIOParamsVals params;
        const std::vector<uint8_t> bytes = Encode(picture.get(), params);
        TParsedPage page(bytes);
        EXPECT_EQ(page.Int(278), c.rowsPerStrip);
        // Tag 273 holds one offset per strip, so the length of its array is the number of strips
        // written.
        EXPECT_EQ(page.dir.ReadTiffTagArray(273).size(), static_cast<size_t>(c.strips)) << c.height;
    }
}

// With only two colours present the reduction to one bit should give two flat areas; dithering
// would scatter black and white pixels inside them.
TEST_F(TiffWriter, TwoColourPictureWrittenAsOneBitWithoutDithering) {
    auto picture = std::make_unique<TIEBitmap>(20, 10, ie24RGB);
    // The first seven columns get the darker colour, which must become 0, and the others the
    // lighter one, which must become 255.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            picture->SetPixel24(x, y, x < 7 ? TBGRTriple{200, 30, 30} : TBGRTriple{10, 220, 240});
    TIOParamsVals params;
    params.BITSPERSAMPLE = 1;
    params.SAMPLESPERPIXEL = 1;
    const std::vector<uint8_t> bytes = Encode(picture.get(), params);
    TParsedPage page(bytes);
    EXPECT_EQ(page.Int(258), 1);
    EXPECT_EQ(page.Int(262), 1);
    const TRgbaPicture ours = OurDecode(bytes);
    // Looks at the first channel across row 5: pixel x starts at byte 4 * (5 * 20 + x), so the
    // border lies between x = 6 at byte 424 and x = 7 at byte 428.
    for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(ours.rgba[static_cast<size_t>(4 * (5 * 20 + x))], x < 7 ? 0 : 255) << x;
}

// The same picture is written twice, first with the default parameters and then with deflate, and
// only the first page may carry the alpha.
TEST_F(TiffWriter, TransparentAlphaIsAFourthSampleOnlyWhereTheCodingCarriesIt) {
    auto picture = Colours();
    // The alpha bitmap belongs to the picture, so filling it through this pointer changes what the
    // writer sees. The values x * 6 reach 216 at the last column and do not wrap.
    TIEBitmap* alpha = picture->GetAlphaChannel();
    for (int32_t y = 0; y < picture->Height(); ++y)
        for (int32_t x = 0; x < picture->Width(); ++x) alpha->GetScanline(y)[x] = static_cast<uint8_t>(x * 6);
    TIOParamsVals params;
    const std::vector<uint8_t> plain = Encode(picture.get(), params);
    TParsedPage page(plain);
    EXPECT_EQ(page.Int(277), 4);
    // Tag 338 describes the extra sample; 2 means alpha that is not multiplied into the colours.
    EXPECT_EQ(page.Int(338), 2);
    const TRgbaPicture im = ImageMagickDecode(LibtiffDecodes(Save(plain)));
    ASSERT_EQ(im.width, picture->Width());
    // Pixel 10 of the first row has its alpha in byte 4 * 10 + 3 and must hold 10 * 6 = 60.
    EXPECT_EQ(im.rgba[4 * 10 + 3], 60);
    params.TIFF_COMPRESSION = 9;
    TParsedPage deflated(Encode(picture.get(), params));
    // With deflate the alpha is left out altogether: three samples and no tag describing a fourth.
    EXPECT_EQ(deflated.Int(277), 3);
    EXPECT_FALSE(deflated.Has(338));
}

// Tag 317 with value 2 means each sample is stored as its difference from the same channel one
// pixel to the left. The reader has to undo that after the LZW decoding, and the wrapping values
// in this picture make the differences wrap too.
TEST_F(TiffWriter, LzwWithPredictorReadsBackIdentically) {
    auto picture = Colours(300, 40);
    TIOParamsVals params;
    params.TIFF_COMPRESSION = 5;
    const std::vector<uint8_t> bytes = Encode(picture.get(), params);
    EXPECT_EQ(TParsedPage(bytes).Int(317), 2);
    EXPECT_TRUE(SamePixels(OurDecode(bytes), PictureOf(*picture)));
}

TEST_F(TiffWriter, RationalsKeepSixDecimalsWithinTheLimit) {
    struct TCase {
        double x;
        int32_t n, d;
    };
    // The denominator is 1000000 as long as the numerator fits. 5000 would need 5000000000, so it
    // drops to 100000 and the numerator is 500000000. 2147.483641 passes the limit by one, and its
    // numerator 214748364.1 then loses its fraction.
    for (const TCase c : {TCase{0.5, 500000, 1000000}, TCase{5000, 500000000, 100000}, TCase{2.8, 2800000, 1000000},
                          TCase{-1.5, -1500000, 1000000},
                          TCase{2147.483641, 214748364, 100000}}) {  // just past 2147483640 at 1000000
        int32_t n = 0, d = 0;
        RealToRational(c.x, n, d);
        EXPECT_EQ(n, c.n) << c.x;
        EXPECT_EQ(d, c.d) << c.x;
    }
}

// ---- faults built soundly ----

TEST_F(TiffWriter, ParametersThatDoNotFitThePictureAreTakenFromTheBuffer) {
    // The case owns its picture through a unique_ptr and so cannot be copied, which is why the
    // loop below takes each case by reference.
    struct TCase {
        const char* name;
        std::unique_ptr<TIEBitmap> picture;
        int askedBits, askedSamples;
        int bits, samples, photometric;
    };
    // Each row asks for a layout that contradicts its bitmap. The grey and palette buffers asked
    // for as three samples stay at one, and the 16-bit buffer asked for at 4 bits stays at 16.
    TCase cases[] = {{"gray8 asked as rgb", Gray(ie8g), 8, 3, 8, 1, 1},
                     {"palette asked as rgb", Gray(ie8p), 8, 3, 8, 1, 3},
                     {"gray16 asked as 4-bit palette", Gray(ie16gray), 4, 1, 16, 1, 1},
                     {"one bit asked as palette", Bilevel(), 1, 1, 1, 1, 1}};
    for (TCase& c : cases) {
        TIOParamsVals params;
        params.SAMPLESPERPIXEL = c.askedSamples;
        params.BITSPERSAMPLE = c.askedBits;
        // Photometric 3, a palette, is asked for in every case, but only the ie8p buffer has a
        // palette to write; the others must come out as 1.
        params.TIFF_PHOTOMETINTEPRET = 3;
        const std::vector<uint8_t> bytes = Encode(c.picture.get(), params);
        TParsedPage page(bytes);
        EXPECT_EQ(page.Int(258), c.bits) << c.name;
        EXPECT_EQ(page.Int(277), c.samples) << c.name;
        EXPECT_EQ(page.Int(262), c.photometric) << c.name;
        // The colour map, tag 320, must be there exactly when the page is a palette page.
        EXPECT_EQ(page.Has(320), c.photometric == 3) << c.name;
        LibtiffDecodes(Save(bytes));
        EXPECT_TRUE(SamePixels(OurDecode(bytes), PictureOf(*c.picture))) << c.name;
    }
}

// These pixel kinds are not stored as they are: each page must come out with three samples, so the
// unused fourth byte of ie32bgrx is not written as a channel.
TEST_F(TiffWriter, FormatsWithoutAPageLayoutAreWrittenAsColour) {
    auto source = Colours();
    for (TIEPixelKind kind : {ie32bgrx, ieCIELab, ie32f}) {
        TIEBitmap picture(source->Width(), source->Height(), kind);
        // The new bitmap keeps its own pixel kind and takes converted pixels. The comparison below
        // uses this converted picture and not the source, because the conversion itself may round.
        picture.CopyConvertFrom(source.get());
        TIOParamsVals params;
        const std::vector<uint8_t> bytes = Encode(&picture, params);
        ASSERT_FALSE(bytes.empty()) << int(kind);
        TParsedPage page(bytes);
        EXPECT_EQ(page.Int(277), 3);
        EXPECT_TRUE(SamePixels(OurDecode(bytes), PictureOf(picture))) << int(kind);
    }
}

// The levels accepted are 0 to 2. A level outside is moved to the nearer end, and the corrected
// value is written back into the parameters.
TEST_F(TiffWriter, DeflateLevelsOutsideTheRangeAreClamped) {
    auto picture = Smooth(300, 200);
    // The parameters are local to the call, so the level the writer left in them is copied out
    // before they disappear.
    auto encode = [&](int level, int* written = nullptr) {
        TIOParamsVals params;
        params.TIFF_COMPRESSION = 9;
        params.TIFF_ZIPCOMPRESSION = level;
        std::vector<uint8_t> bytes = Encode(picture.get(), params);
        if (written != nullptr) *written = params.TIFF_ZIPCOMPRESSION;
        return bytes;
    };
    const std::vector<uint8_t> fastest = encode(0), best = encode(2);
    // If both ends of the range gave equal bytes, the comparisons below could not tell which level
    // was used.
    ASSERT_NE(best, fastest);
    struct TCase {
        int level, clamped;
    };
    for (const TCase c : {TCase{-3, 0}, TCase{7, 2}, TCase{1000, 2}}) {
        // Starts at a value that is no valid level, so a level that was not handed back would fail
        // the check.
        int written = -1;
        const std::vector<uint8_t> bytes = encode(c.level, &written);
        EXPECT_EQ(written, c.clamped) << c.level;
        EXPECT_EQ(bytes, c.clamped == 0 ? fastest : best) << c.level;
        // The decoded picture is not compared here; the call only has to get through. The pixels
        // are compared with our own reader on the next line.
        ImageMagickDecode(LibtiffDecodes(Save(bytes)));
        EXPECT_TRUE(SamePixels(OurDecode(bytes), PictureOf(*picture))) << c.level;
    }
}

// A deflate page larger than one coding piece: the pieces join into one zlib stream that
// Python's zlib checks whole (header, blocks, Adler-32), libtiff and ImageMagick decode it,
// and its bytes are the same on one thread as on all of them.
TEST_F(TiffWriter, DeflatePagesOfSeveralPiecesAreOneStreamWhateverTheThreads) {
    auto picture = Colours(900, 700);  // 1.9 MB of samples: two pieces
    TIOParamsVals params;
    params.TIFF_COMPRESSION = 9;
    std::vector<uint8_t> bytes;
    {
        // The limit holds while this object lives. It ends with the block, so the second encoding
        // below may use all threads.
        tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
        bytes = Encode(picture.get(), params);
    }
    // Deflate output depends on where the data is cut into pieces, so equal bytes show that the
    // cuts do not follow the number of threads.
    EXPECT_EQ(Encode(picture.get(), params), bytes);
    const std::string file = Save(bytes);
    const std::string script = fFolder.File("inflate.py");
    // The script reads the directory by hand: its offset is at byte 4, and entries of 12 bytes
    // follow a 2-byte count. A SHORT (type 3) fills only the low half of the value field, hence
    // the mask. It uses tags 273 and 279 as offset and length directly, which works only while the
    // page is one strip.
    const std::string text("import struct, sys, zlib\n"
                                 "d = open(sys.argv[1], 'rb').read()\n"
                                 "o = struct.unpack_from('<I', d, 4)[0]\n"
                                 "t = {}\n"
                                 "for i in range(struct.unpack_from('<H', d, o)[0]):\n"
                                 "    tag, kind, count, value = struct.unpack_from('<HHII', d, o + 2 + 12 * i)\n"
                                 "    t[tag] = value & 0xFFFF if kind == 3 else value\n"
                                 "print(len(zlib.decompress(d[t[273]:t[273] + t[279]])))\n");
    WriteFileBytes(script, std::vector<uint8_t>(text.begin(), text.end()));
    const std::vector<uint8_t> inflated = CommandOutput("python3 " + Quoted(script) + " " + Quoted(file));
    // 900 * 700 * 3 = 1890000 bytes, followed by the line end that print adds.
    EXPECT_EQ(std::string(inflated.begin(), inflated.end()), "1890000\n");
    EXPECT_TRUE(SamePixels(ImageMagickDecode(LibtiffDecodes(file)), PictureOf(*picture)));
    EXPECT_TRUE(SamePixels(OurDecode(bytes), PictureOf(*picture)));
}

// The program's LZW coder behind another address: a procedure of the caller's, which the
// writer calls strip after strip on the calling thread.
void CallersLzw(const uint8_t* data, int32_t dataLength, TStream& stream, TTiffLzwEncoderState*& state) {
    // The state pointer is passed on by reference, so what the coder keeps between strips stays
    // with the writer's variable.
    TiffLzwCompress(data, dataLength, stream, state);
}

// LZW strips are coded on every core: the bytes of the strip-by-strip loop (a caller's
// procedure still takes that loop) and of one thread, and libtiff reads the pixels; in
// colour with the predictor and in gray.
TEST_F(TiffWriter, LzwStripsOnEveryCoreAreTheBytesOfOneThread) {
    auto colours = Colours(900, 1400);  // eight strips, two in gray
    // The grey picture is a converted copy, so the colour original stays intact for its own round
    // of the loop.
    auto gray = std::make_unique<TIEBitmap>();
    gray->Assign(colours.get());
    gray->SetPixelFormat(ie8g);
    for (TIEBitmap* picture : {colours.get(), gray.get()}) {
        TIOParamsVals params;
        params.TIFF_COMPRESSION = 5;
        if (picture == gray.get()) {
            params.SAMPLESPERPIXEL = 1;
            params.BITSPERSAMPLE = 8;
        }
        std::vector<uint8_t> bytes;
        {
            // Gives the single-threaded bytes that the two encodings below must reproduce.
            tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
            bytes = Encode(picture, params);
        }
        EXPECT_EQ(Encode(picture, params), bytes);
        // A procedure at an address other than the built-in coder's makes the writer code strip
        // after strip. It does the same work, so any difference in the bytes comes from how the
        // strips are put together.
        params.TIFF_LZWCOMPRESS = CallersLzw;
        EXPECT_EQ(Encode(picture, params), bytes);
        TParsedPage page(bytes);
        EXPECT_EQ(page.Int(259), 5);
        // With a single strip there would be nothing to code in parallel and the comparisons above
        // would prove nothing.
        EXPECT_GT(page.dir.ReadTiffTagArray(273).size(), 1u);
        EXPECT_TRUE(SamePixels(ImageMagickDecode(LibtiffDecodes(Save(bytes))), PictureOf(*picture)));
    }
}

// A TIFF embedded in a larger stream must count its offsets from its own header. Cutting off the
// 1001 leading bytes then has to leave a valid file.
TEST_F(TiffWriter, OffsetsCountFromTheStartPosition) {
    auto picture = Colours();
    TIOParamsVals params;
    params.TIFF_COMPRESSION = 5;
    // Longer than the four bytes an entry can hold, so the text lies elsewhere and the entry
    // stores an offset to it.
    params.TIFF_IMAGEDESCRIPTION = "a description long enough to be stored outside";
    TMemoryStream stream;
    const std::vector<uint8_t> junk(1001, 0x5A);
    stream.WriteBuffer(junk.data(), 1001);
    bool aborting = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborting;
    EXPECT_EQ(CodecRoutines().EncodeTiffStream(stream, TTiffWriteMode::NewFile, picture.get(), progress, params), 1);
    ASSERT_FALSE(aborting);
    // The writer leaves the stream at its end, so a caller can go on writing after the page.
    EXPECT_EQ(stream.Position(), stream.Size());
    std::vector<uint8_t> tiff(stream.Memory() + 1001, stream.Memory() + stream.Size());
    LibtiffDecodes(Save(tiff));
    // A second page inserted there counts from the same start.
    stream.SetPosition(1001);
    EXPECT_EQ(CodecRoutines().EncodeTiffStream(stream, TTiffWriteMode::InsertPage, Bilevel().get(), progress, params), 2);
    ASSERT_FALSE(aborting);
    // The slice is taken anew because the stream has grown and its memory may have moved.
    tiff.assign(stream.Memory() + 1001, stream.Memory() + stream.Size());
    const std::string file = Save(tiff);
    LibtiffDecodes(file);
    RunRequired("tiffinfo " + Quoted(file) + " | grep -q 'TIFF Directory at offset' ");
    EXPECT_EQ(TParsedPage(tiff).pages, 2);
}

TEST_F(TiffWriter, AStreamThatTakesFewerBytesEndsWithTheAbortFlag) {
    auto picture = Colours(300, 200);
    // Compression 4 is a fax coding, which a colour picture cannot use, so this value exercises
    // the fallback to an uncompressed page.
    for (uint8_t compression : {0, 4, 5, 9}) {
        TIOParamsVals whole;
        whole.TIFF_COMPRESSION = compression;
        // The complete size is measured first, so that the limits can be placed relative to it.
        const auto size = static_cast<int64_t>(Encode(picture.get(), whole).size());
        // The three limits fall inside the 8-byte header, part of the way through the file, and
        // one byte before its end. Even a single missing byte must be reported.
        for (int64_t limit : {int64_t{4}, size / 3, size - 1}) {
            TIOParamsVals params;
            params.TIFF_COMPRESSION = compression;
            TShortStream stream(limit);
            bool aborting = false;
            TCodecProgress progress;
            progress.AbortFlag = &aborting;
            // The failure is to come back as result 0 with the flag set; an exception leaving the
            // writer would fail the test.
            EXPECT_EQ(CodecRoutines().EncodeTiffStream(stream, TTiffWriteMode::NewFile, picture.get(), progress, params),
                      0);
            EXPECT_TRUE(aborting) << int(compression) << " " << limit;
        }
    }
}

TEST_F(TiffWriter, IptcIsPaddedToWholeLongValues) {
    TIOParamsVals params;
    // A caption whose records do not fill whole 4-byte values.
    std::string caption = "odd caption";
    std::vector<uint8_t> iim;
    // Lengthens the caption until the saved records are no multiple of 4, so that the page really
    // needs padding. When the loop ends, iim holds the bytes for exactly this caption.
    for (;; caption += "x") {
        TIOParamsVals probe;
        probe.IPTC_INFO.AddItem(2, 120, static_cast<int32_t>(caption.size()),
                                reinterpret_cast<const uint8_t*>(caption.data()));
        probe.IPTC_INFO.SaveToBuffer(iim, false);
        if (iim.size() % 4 != 0) break;
    }
    params.IPTC_INFO.AddItem(2, 120, static_cast<int32_t>(caption.size()), reinterpret_cast<const uint8_t*>(caption.data()));
    const std::vector<uint8_t> bytes = Encode(Colours().get(), params);
    TParsedPage page(bytes);
    const int32_t index = page.dir.FindTiffTag(33723);
    // The index is used to access the entries below, so the test has to stop here when the tag is
    // missing.
    ASSERT_GE(index, 0);
    const TTIFFDirEntry& e = page.dir.Entries[static_cast<size_t>(index)];
    EXPECT_EQ(e.DataType, ttLong);
    // The count is in 4-byte values, rounded up: 22 bytes of records would give (22 + 3) / 4 = 6
    // values, or 24 bytes.
    EXPECT_EQ(e.DataNum, (iim.size() + 3) / 4);
    // Guards the two comparisons below against reading past the end of the file's bytes.
    ASSERT_LE(e.DataPos + e.DataNum * 4, bytes.size());
    EXPECT_EQ(std::memcmp(bytes.data() + e.DataPos, iim.data(), iim.size()), 0);
    // The bytes that fill the last value must be zero.
    for (size_t i = iim.size(); i < e.DataNum * 4; ++i) EXPECT_EQ(bytes[e.DataPos + i], 0);
    const std::string file = Save(bytes);
    EXPECT_EQ(ExifTool(file, "-IPTC:Caption-Abstract")["Caption-Abstract"], caption);
    // Our reader takes the records back (the record version and the caption), and nothing of
    // the padding.
    TImvoraIO io;
    // An item made out of the padding would raise the count of two below, and a caption that took
    // it in would be too long.
    io.LoadTiffFromFile(file);
    ASSERT_FALSE(io.Aborting());
    const TIEIPTCInfoList& read = io.Params().IPTC_INFO;
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_EQ(read.GetDatasetNumber(0), 0);
    EXPECT_EQ(read.GetRecordNumber(1), 2);
    EXPECT_EQ(read.GetDatasetNumber(1), 120);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.GetItemData(1)), static_cast<size_t>(read.GetItemLength(1))),
              caption);
}

// ---- metadata ----

TEST_F(TiffWriter, MetadataReadsBackInExiftoolAndOurReader) {
    TIOParamsVals params;
    params.SetDpiX(150);
    params.SetDpiY(200);
    params.TIFF_IMAGEDESCRIPTION = "Harbour at dusk";
    params.TIFF_DOCUMENTNAME = "Album";
    params.TIFF_PAGENAME = "First";
    // Number and count share one tag, so page 0 of 3 reads as "0 3". Unlike a position, a page
    // number of 0 is stored.
    params.TIFF_PAGENUMBER = 0;
    params.TIFF_PAGECOUNT = 3;
    params.TIFF_XPOS = 3;  // a position of 0 is not stored
    params.XMP_INFO = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/></x:xmpmeta>";
    const std::vector<uint8_t> bytes = Encode(Colours().get(), params);
    const std::string file = Save(bytes);
    auto tags = ExifTool(file, "-XResolution -YResolution -ResolutionUnit -ImageDescription -DocumentName "
                               "-PageName -PageNumber -XPosition -YPosition -XMP-x:XMPToolkit -XMP:all");
    EXPECT_EQ(tags["XResolution"], "150");
    EXPECT_EQ(tags["YResolution"], "200");
    // Unit 2 is the inch, which matches the resolution given in dots per inch.
    EXPECT_EQ(tags["ResolutionUnit"], "2");
    EXPECT_EQ(tags["ImageDescription"], "Harbour at dusk");
    EXPECT_EQ(tags["DocumentName"], "Album");
    EXPECT_EQ(tags["PageName"], "First");
    EXPECT_EQ(tags["PageNumber"], "0 3");
    EXPECT_EQ(tags["XPosition"], "3");
    // count() is used because [] would insert the missing tag.
    EXPECT_EQ(tags.count("YPosition"), 0u);
    RunRequired("exiftool -v3 " + Quoted(file) + " | grep -q 'XMP'");

    TImvoraIO io;
    io.LoadTiffFromFile(file);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().DPIX(), 150);
    EXPECT_EQ(io.Params().DPIY(), 200);
    EXPECT_EQ(io.Params().TIFF_IMAGEDESCRIPTION, "Harbour at dusk");
    EXPECT_EQ(io.Params().TIFF_DOCUMENTNAME, "Album");
    EXPECT_EQ(io.Params().TIFF_PAGENAME, "First");
    EXPECT_EQ(io.Params().TIFF_PAGECOUNT, 3);
    EXPECT_EQ(io.Params().TIFF_XPOS, 3);
    // The tag is absent, and the parameter reads 0 again, so leaving out a zero position loses
    // nothing.
    EXPECT_EQ(io.Params().TIFF_YPOS, 0);
    // The packet must come back unchanged, with no added terminator or whitespace.
    EXPECT_EQ(io.Params().XMP_INFO, params.XMP_INFO);
}

TEST_F(TiffWriter, ExifGpsXpAndIccTravelWithThePage) {
    // An ICC profile made by ImageMagick.
    const std::string icc = fFolder.File("srgb.icc");
    RunRequired("convert -size 1x1 xc:white " + Quoted(fFolder.File("p.png")));
    TIOParamsVals params;
    TIEICC srgb;
    srgb.LoadSRGB();
    // Set as the input profile, the one the writer stores with the page; its raw bytes are
    // compared again at the end of the test.
    params.GetInputICCProfile()->Assign(srgb);
    params.EXIF_HASEXIF = true;
    params.EXIF_MAKE = "Kestrel";
    params.EXIF_MODEL = "K-9";
    // The letter outside ASCII shows whether the text is really converted to UTF-16 and back.
    params.EXIF_XPTITLE = "Fjord ä";
    params.EXIF_XPKEYWORDS = "sea;boat";
    params.EXIF_FNUMBER = 2.8;
    // A negative value needs the signed rational type, as an unsigned one could not hold the
    // numerator.
    params.EXIF_EXPOSUREBIASVALUE = -0.7;
    params.SetEXIF_ISOSpeedRatings(0, 400);
    params.EXIF_EXIFVERSION = "0230";
    params.EXIF_DATETIMEORIGINAL = "2024:05:06 07:08:09";
    params.SetEXIF_XResolution(300);
    params.SetEXIF_YResolution(300);
    // The GPS directory depends on this version: without it none is written, as
    // ExifBlockWithoutAPictureHasOneDirectoryAndNoImageWidth checks.
    params.EXIF_GPSVERSIONID = "2.2.0.0";
    params.EXIF_GPSLATITUDEREF = "N";
    params.EXIF_GPSLATITUDEDEGREES = 59;
    params.EXIF_GPSLATITUDEMINUTES = 54;
    params.EXIF_GPSLATITUDESECONDS = 30.5;
    const std::vector<uint8_t> bytes = Encode(Colours().get(), params);
    const std::string file = Save(bytes);
    LibtiffDecodes(file);
    auto tags = ExifTool(file, "-Make -Model -XPTitle -XPKeywords -FNumber -ExposureCompensation -ISO -ExifVersion "
                               "-DateTimeOriginal -XResolution -GPSVersionID -GPSLatitudeRef -GPSLatitude "
                               "-ICC_Profile:ProfileDescription -GPSLongitudeRef");
    EXPECT_EQ(tags["Make"], "Kestrel");
    EXPECT_EQ(tags["Model"], "K-9");
    EXPECT_EQ(tags["XPTitle"], "Fjord ä");
    EXPECT_EQ(tags["XPKeywords"], "sea;boat");
    EXPECT_EQ(tags["FNumber"], "2.8");
    EXPECT_EQ(tags["ExposureCompensation"], "-0.7");
    EXPECT_EQ(tags["ISO"], "400");
    EXPECT_EQ(tags["ExifVersion"], "0230");
    EXPECT_EQ(tags["DateTimeOriginal"], "2024:05:06 07:08:09");
    EXPECT_EQ(tags["XResolution"], "300");
    EXPECT_EQ(tags["GPSVersionID"], "2 2 0 0");
    EXPECT_EQ(tags["GPSLatitudeRef"], "N");
    // Exiftool gives the angle as one decimal number: 59 + 0.9 + 0.0084722 = 59.9084722 degrees.
    EXPECT_NEAR(std::strtod(tags["GPSLatitude"].c_str(), nullptr), 59 + 54 / 60.0 + 30.5 / 3600, 1e-6);
    EXPECT_FALSE(tags["ProfileDescription"].empty());
    // The empty reference letters are there with count 0.
    RunRequired("exiftool -v3 " + Quoted(file) + " | grep -q 'GPSLongitudeRef'");
    TParsedPage page(bytes);
    const TTIFFDirEntry& title = page.dir.Entries[static_cast<size_t>(page.dir.FindTiffTag(40091))];
    EXPECT_EQ(title.DataType, ttByte);
    // The title has seven characters, each one UTF-16 unit, so 14 bytes and the terminator make
    // 16.
    EXPECT_EQ(title.DataNum, 2u * 7 + 2);  // UTF-16 and a 2-byte NUL
    EXPECT_EQ(page.dir.ReadTiffTagBytes(40091).back(), 0);
    // The GPS directory is a directory of its own, reached through the offset in tag 34853. It
    // reads from the page's stream, so page must stay alive as long as gps is used.
    TTIFFDirectory gps;
    gps.Stream = &page.stream;
    int32_t count = 0;
    ASSERT_TRUE(gps.LoadTiffDirectory(0, page.Int(34853), count));
    for (uint16_t tag : {1, 3}) {
        const int32_t i = gps.FindTiffTag(tag);
        ASSERT_GE(i, 0) << tag;
        EXPECT_EQ(gps.Entries[static_cast<size_t>(i)].DataType, ttAscii);
        // Tag 1, the latitude reference, holds the single letter without a terminating NUL. Tag 3,
        // the longitude reference, was not set and is stored with no characters.
        EXPECT_EQ(gps.Entries[static_cast<size_t>(i)].DataNum, tag == 1 ? 1u : 0u) << tag;
    }

    TImvoraIO io;
    io.LoadTiffFromFile(file);
    ASSERT_FALSE(io.Aborting());
    const TIOParamsVals& r = io.Params();
    EXPECT_TRUE(r.EXIF_HASEXIF);
    EXPECT_EQ(r.EXIF_MAKE, "Kestrel");
    EXPECT_EQ(r.EXIF_XPTITLE, "Fjord ä");
    // Exact equality can be asked for: 2.8 is stored as 2800000/1000000, and the division rounds
    // to the same double as the literal.
    EXPECT_DOUBLE_EQ(r.EXIF_FNUMBER, 2.8);
    EXPECT_DOUBLE_EQ(r.EXIF_EXPOSUREBIASVALUE, -0.7);
    EXPECT_EQ(r.EXIF_GPSVERSIONID, "2.2.0.0");
    EXPECT_DOUBLE_EQ(r.EXIF_GPSLATITUDESECONDS, 30.5);
    // Stops the test before the pointer is used when no profile was read.
    ASSERT_NE(r.INPUTICCPROFILE(), nullptr);
    EXPECT_EQ(r.INPUTICCPROFILE()->Raw(), srgb.Raw());
}

// The picture's size in the EXIF directory (PixelXDimension, PixelYDimension) is a LONG in a
// TIFF file: libtiff takes no other type for it and warns "Wrong data type" for a SHORT. The
// block of a JPEG keeps the SHORT, unless the size does not fit one.
TEST_F(TiffWriter, ThePictureSizeOfTheExifDirectoryIsALongThatLibtiffReads) {
    // Follows tag 34665 to the EXIF directory and lists the two size entries. A missing entry is
    // left out, so the list gets shorter and the comparison with two expected pairs fails.
    const auto sizeEntries = [](const std::vector<uint8_t>& bytes) {
        TParsedPage page(bytes);
        TTIFFDirectory exif;
        exif.Stream = &page.stream;
        int32_t count = 0;
        std::vector<std::pair<int, int32_t>> read;  // type and value of 40962, 40963
        if (!exif.LoadTiffDirectory(0, static_cast<uint32_t>(page.Int(34665)), count)) return read;
        for (uint16_t tag : {40962, 40963}) {
            const int32_t i = exif.FindTiffTag(tag);
            if (i < 0) continue;
            read.emplace_back(exif.Entries[static_cast<size_t>(i)].DataType, exif.GetTiffTagInteger(tag, -1));
        }
        return read;
    };
    TIOParamsVals params;
    params.EXIF_HASEXIF = true;
    // The size is deliberately not that of the 37 by 23 picture, so the check shows that the
    // parameters' values are stored.
    params.EXIF_EXIFIMAGEWIDTH = 8;
    params.EXIF_EXIFIMAGEHEIGHT = 6;
    const std::vector<uint8_t> bytes = Encode(Colours().get(), params);
    using E = std::vector<std::pair<int, int32_t>>;
    // Written with a picture, the block is part of a TIFF file, so even values as small as 8 and 6
    // are LONG.
    EXPECT_EQ(sizeEntries(bytes), (E{{ttLong, 8}, {ttLong, 6}}));
    const std::string file = Save(bytes);
    LibtiffDecodes(file);
    const std::vector<uint8_t> info = CommandOutput("tiffinfo " + Quoted(file) + " 2>&1");
    EXPECT_EQ(std::string(info.begin(), info.end()).find("Wrong data type"), std::string::npos);
    // tiffdump -o shows the EXIF directory at its offset.
    const std::vector<uint8_t> dump =
        CommandOutput("tiffdump -o " + std::to_string(TParsedPage(bytes).Int(34665)) + " " + Quoted(file));
    const std::string dumped(dump.begin(), dump.end());
    // One line of tiffdump holds the tag, its type, the count and the value in angle brackets, so
    // this checks type and value together.
    EXPECT_NE(dumped.find("40962 (0xa002) LONG (4) 1<8>"), std::string::npos) << dumped;
    EXPECT_NE(dumped.find("40963 (0xa003) LONG (4) 1<6>"), std::string::npos) << dumped;

    // A null picture selects the form of the block used inside a JPEG, where small sizes are
    // SHORT.
    EXPECT_EQ(sizeEntries(Encode(nullptr, params)), (E{{ttShort, 8}, {ttShort, 6}}));
    params.EXIF_EXIFIMAGEWIDTH = 65535;
    params.EXIF_EXIFIMAGEHEIGHT = 65536;
    // The type is chosen for each entry by itself: 65535 still fits a SHORT, 65536 does not, and
    // the width stays SHORT beside a LONG height.
    EXPECT_EQ(sizeEntries(Encode(nullptr, params)), (E{{ttShort, 65535}, {ttLong, 65536}}));
}

TEST_F(TiffWriter, ExifBlockWithoutAPictureHasOneDirectoryAndNoImageWidth) {
    TIOParamsVals params;
    params.EXIF_HASEXIF = true;
    // Switching EXIF on is not enough; a directory appears only once some field holds a value.
    EXPECT_FALSE(TParsedPage(Encode(nullptr, params)).Has(34665)) << "nothing set: no EXIF directory";
    params.EXIF_FNUMBER = 4;
    const std::vector<uint8_t> bytes = Encode(nullptr, params);
    TParsedPage page(bytes);
    EXPECT_EQ(page.pages, 1);
    // Tag 256 is the image width, which would wrongly announce a picture in a block that has none.
    EXPECT_FALSE(page.Has(256));
    EXPECT_TRUE(page.Has(34665));
    EXPECT_FALSE(page.Has(34853));  // no GPS version, no GPS directory
}

TEST_F(TiffWriter, AnnotationMarksAreStoredInTheirTagWhenThereAreAny) {
    TIOParamsVals params;
    params.GetImagingAnnot();  // an empty list stores nothing
    EXPECT_FALSE(TParsedPage(Encode(Colours().get(), params)).Has(32932));
    auto mark = std::make_unique<TIEImagingObject>();
    // A varied pattern over all 164 attribute bytes makes a lost or shifted byte visible. The two
    // fields set next must hold definite values and overwrite the pattern at offsets 0 and 48.
    for (size_t i = 0; i < 164; ++i) mark->Attributes[i] = static_cast<uint8_t>(i * 7 + 3);
    StoreAt<int32_t>(mark->Attributes, 5);  // a hollow rectangle
    StoreAt<int32_t>(mark->Attributes + 48, 0);
    // The list takes ownership and mark is empty afterwards, so the later comparison goes through
    // the list.
    params.GetImagingAnnot()->Objects.push_back(std::move(mark));
    std::vector<uint8_t> block;
    // Saving the list separately gives the size that the tag must report in the file.
    params.IMAGINGANNOT()->SaveToBuffer(block);
    ASSERT_FALSE(block.empty());
    const std::vector<uint8_t> bytes = Encode(Colours().get(), params);
    const std::string file = Save(bytes);
    RunRequired("tiffdump " + Quoted(file) + " | grep -q '^32932 (0x80a4) BYTE (1) " + std::to_string(block.size()) + "<'");
    TImvoraIO io;
    io.LoadTiffFromFile(file);
    ASSERT_FALSE(io.Aborting());
    ASSERT_NE(io.Params().IMAGINGANNOT(), nullptr);
    // The count is checked before the first object is used.
    ASSERT_EQ(io.Params().IMAGINGANNOT()->Objects.size(), 1u);
    EXPECT_EQ(std::memcmp(io.Params().IMAGINGANNOT()->Objects[0]->Attributes,
                          params.IMAGINGANNOT()->Objects[0]->Attributes, 164),
              0);
}

// ---- insert mode ----

class TiffInsert : public TiffWriter {
protected:
    // A page of one flat grey level, to tell the pages apart.
    static std::unique_ptr<TIEBitmap> Flat(uint8_t level) {
        // Fill sets all bytes to the level, so each channel has the same value and one byte of the
        // decoded page identifies it.
        auto b = std::make_unique<TIEBitmap>(8, 4, ie24RGB);
        b->Fill(level);
        return b;
    }
    // A page that cannot be decoded counts as level 0, so test pages must use other levels to be
    // told apart from a failure.
    static uint8_t LevelOfPage(const std::vector<uint8_t>& bytes, int32_t index) {
        const TRgbaPicture p = OurDecode(bytes, index);
        return p.rgba.empty() ? 0 : p.rgba[0];
    }
    std::vector<uint8_t> ThreePages() {
        TIOParamsVals params;
        std::vector<uint8_t> bytes = Encode(Flat(10).get(), params);
        for (uint8_t level : {20, 30}) {
            // An index beyond the last page appends, so the pages end up in the order 10, 20, 30.
            params.SetImageIndex(99);
            bytes = Encode(Flat(level).get(), params, TTiffWriteMode::InsertPage, bytes);
        }
        return bytes;
    }
};

// Index 0 changes the first directory, 1 goes between two pages, 3 equals the page count and
// appends, and 17 lies beyond the end and appends as well.
TEST_F(TiffInsert, NewPageTakesThePlaceAskedFor) {
    struct TCase {
        int32_t index;
        std::vector<uint8_t> levels;
    };
    for (const TCase& c : {TCase{0, {99, 10, 20, 30}}, TCase{1, {10, 99, 20, 30}}, TCase{3, {10, 20, 30, 99}},
                           TCase{17, {10, 20, 30, 99}}}) {
        TIOParamsVals params;
        params.SetImageIndex(c.index);
        int32_t pages = 0;
        const std::vector<uint8_t> bytes =
            Encode(Flat(99).get(), params, TTiffWriteMode::InsertPage, ThreePages(), &pages);
        EXPECT_EQ(pages, 4) << c.index;
        // Checks the new page and also that the three existing ones are still whole and in their
        // old order.
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(LevelOfPage(bytes, i), c.levels[static_cast<size_t>(i)]) << c.index;
        const std::string file = Save(bytes);
        LibtiffDecodes(file);
        // tiffinfo prints one such line per directory, so libtiff must find all four pages by
        // following the chain.
        const std::vector<uint8_t> info = CommandOutput("tiffinfo " + Quoted(file) + " 2>/dev/null | grep -c 'TIFF Directory'");
        EXPECT_EQ(std::string(info.begin(), info.end()), "4\n");
    }
}

TEST_F(TiffInsert, RefusesBigEndianAndDamagedFilesLeavingThemAsTheyWere) {
    const std::vector<uint8_t> good = ThreePages();
    const std::string le = Save(good, "le.tif");
    const std::string be = fFolder.File("be.tif");
    // libtiff rewrites the same pages in big-endian order, which gives a valid file that the
    // insert mode has to refuse.
    RunRequired("tiffcp -B " + Quoted(le) + " " + Quoted(be));
    // A chain whose last page points back at the first.
    std::vector<uint8_t> loop = good;
    {
        TParsedPage page(good, 2);
        // The walk below takes two steps and relies on there being exactly three pages.
        ASSERT_EQ(page.pages, 3);
        uint32_t first = 0;
        TTIFFDirectory d;
        TMemoryStream s;
        s.WriteBuffer(good.data(), static_cast<int64_t>(good.size()));
        d.Stream = &s;
        ASSERT_TRUE(d.ReadTiffHeader(first));
        // Walk to the last directory's next-offset field.
        uint32_t at = first;
        // A directory is a 2-byte count, entries of 12 bytes each and then the offset of the next
        // directory. With 10 entries at offset 100 the link lies at 100 + 2 + 120 = 222. Two steps
        // lead from the first page to the third.
        for (int i = 0; i < 2; ++i) at = LoadAt<uint32_t>(good.data() + at + 2 + 12 * LoadAt<uint16_t>(good.data() + at));
        const uint32_t link = at + 2 + 12 * LoadAt<uint16_t>(good.data() + at);
        // The zero that ends the chain is replaced by the first page's offset, so following the
        // links would go round without end.
        StoreAt<uint32_t>(loop.data() + link, first);
    }
    const std::vector<uint8_t> notTiff = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
    // A big-endian header whose chain reads alike in either byte order.
    const std::vector<uint8_t> bigEndianEmpty = {'M', 'M', 0, 42, 0, 0, 0, 0};
    for (const std::vector<uint8_t>& existing : {ReadFileBytes(be), loop, notTiff, bigEndianEmpty}) {
        const std::string file = Save(existing, "existing.tif");
        TIOParamsVals params;
        params.SetImageIndex(1);
        EXPECT_EQ(InsertTiffPageIntoFile(file, *Flat(99), params), 0);
        // Result 0 alone is not enough: the file on disk must be the same byte for byte.
        EXPECT_EQ(ReadFileBytes(file), existing);
    }
    // A page that fails half-way (JPEG takes no picture 70000 pixels wide), after its
    // description was written at the file's end, leaves the file as it was.
    {
        TIOParamsVals params;
        params.SetImageIndex(1);
        params.TIFF_COMPRESSION = 7;
        params.TIFF_IMAGEDESCRIPTION = "a description stored outside its entry";
        TIEBitmap wide(70000, 1, ie24RGB);
        wide.Fill(40);
        EXPECT_EQ(InsertTiffPageIntoFile(le, wide, params), 0);
        // The description had already extended the file, so equality here means that the file was
        // also cut back to its former length.
        EXPECT_EQ(ReadFileBytes(le), good);
    }
    // The good file takes the page through the same path.
    TIOParamsVals params;
    params.SetImageIndex(1);
    EXPECT_EQ(InsertTiffPageIntoFile(le, *Flat(99), params), 4);
    // The page is found at the index asked for, which also shows that the failed attempt before
    // did not spoil the file.
    EXPECT_EQ(LevelOfPage(ReadFileBytes(le), 1), 99);
    // A missing file raises.
    EXPECT_THROW(InsertTiffPageIntoFile(fFolder.File("missing.tif"), *Flat(1), params), EInOutError);
}

// ---- the component ----

TEST_F(TiffWriter, ComponentLoadsAnyPageAndReportsTheCount) {
    std::vector<uint8_t> bytes;
    {
        TIOParamsVals params;
        bytes = Encode(Colours().get(), params);
        // An index past the end appends, so the pages are colour, bilevel and grey in this order.
        params.SetImageIndex(5);
        params.BITSPERSAMPLE = 1;
        params.SAMPLESPERPIXEL = 1;
        bytes = Encode(Bilevel().get(), params, TTiffWriteMode::InsertPage, bytes);
        bytes = Encode(Gray(ie8g).get(), params, TTiffWriteMode::InsertPage, bytes);
    }
    const std::string file = Save(bytes, "three.tif");
    TImvoraIO io;
    // Selects the bilevel page in the middle, which differs in pixel format from its neighbours.
    io.Params().SetImageIndex(1);
    EXPECT_EQ(io.LoadTiffFromFile(file), 3);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().TIFF_IMAGECOUNT, 3);
    EXPECT_EQ(io.IEBitmap()->PixelFormat(), ie1g);
    EXPECT_EQ(io.Params().FILETYPE, ioTIFF);
    EXPECT_EQ(io.Params().FILENAME, file);
    EXPECT_TRUE(SamePixels(PictureOf(*io.IEBitmap()), PictureOf(*Bilevel())));
    // The file's last page has index 2. Loading past the end aborts, unlike inserting, where such
    // an index appends.
    io.Params().SetImageIndex(3);
    io.LoadTiffFromFile(file);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(CountTiffImages(file), 3);
    // A file that is no TIFF has 0 pages, while a file that cannot be opened raises.
    EXPECT_EQ(CountTiffImages(Save({'G', 'I', 'F'}, "other.tif")), 0);
    EXPECT_THROW(CountTiffImages(fFolder.File("missing.tif")), EInOutError);
}

TEST_F(TiffWriter, ComponentSavesWithoutChangingThePixelFormat) {
    TImvoraIO io;
    io.IEBitmap()->Assign(Gray(ie8p).get());
    const std::string file = fFolder.File("saved.tif");
    io.SaveTiffToFile(file);
    ASSERT_FALSE(io.Aborting());
    // Saving must work on the picture as it is: a conversion for the writer must not reach the
    // component's own bitmap.
    EXPECT_EQ(io.IEBitmap()->PixelFormat(), ie8p);
    EXPECT_EQ(io.Params().FILETYPE, ioTIFF);
    LibtiffDecodes(file);
    TImvoraIO in;
    // Loaded through the general entry point, so the format has to be recognised from the file and
    // not chosen by the caller.
    in.LoadFromFile(file);
    ASSERT_FALSE(in.Aborting());
    EXPECT_TRUE(SamePixels(PictureOf(*in.IEBitmap()), PictureOf(*Gray(ie8p))));
    // An unwritable target is refused and nothing is left behind.
    EXPECT_THROW(io.SaveTiffToFile(fFolder.File("no/such/folder.tif")), EInOutError);
}

TEST_F(TiffWriter, StreamHeadersChainPicturesAndAWrongTagAborts) {
    TImvoraIO io;
    // With stream headers each picture is preceded by 12 bytes: "TIFF" filled up with zeros to 8
    // bytes, then the length of the picture as 4 bytes.
    io.SetStreamHeaders(true);
    TMemoryStream stream;
    // Starting at position 7 shows that header and offsets count from where the picture begins in
    // the stream.
    const std::vector<uint8_t> junk(7, 0x11);
    stream.WriteBuffer(junk.data(), 7);
    auto first = Colours(), second = Gray(ie8g);
    io.IEBitmap()->Assign(first.get());
    io.SaveTiffToStream(stream);
    ASSERT_FALSE(io.Aborting());
    const int64_t firstEnd = stream.Position();
    EXPECT_EQ(std::memcmp(stream.Memory() + 7, "TIFF\0\0\0\0", 8), 0);
    // The length lies 8 bytes into the header, at 7 + 8 = 15, and counts the TIFF alone, without
    // the 12 header bytes.
    EXPECT_EQ(LoadAt<uint32_t>(stream.Memory() + 15), static_cast<uint32_t>(firstEnd - 7 - 12));
    io.IEBitmap()->Assign(second.get());
    io.SaveTiffToStream(stream);
    ASSERT_FALSE(io.Aborting());

    TImvoraIO in;
    in.SetStreamHeaders(true);
    stream.SetPosition(7);
    EXPECT_EQ(in.LoadTiffFromStream(stream), 1);
    ASSERT_FALSE(in.Aborting());
    // The reader has to stop exactly behind the first picture, as the next load starts from there
    // with the second header.
    EXPECT_EQ(stream.Position(), firstEnd);
    EXPECT_TRUE(SamePixels(PictureOf(*in.IEBitmap()), PictureOf(*first)));
    in.LoadTiffFromStream(stream);
    ASSERT_FALSE(in.Aborting());
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_TRUE(SamePixels(PictureOf(*in.IEBitmap()), PictureOf(*second)));

    // Headers expected but the stream holds a bare TIFF, or another tag: abort, result 0.
    stream.SetPosition(7 + 12);
    EXPECT_EQ(in.LoadTiffFromStream(stream), 0);
    EXPECT_TRUE(in.Aborting());
    // A copy of the first picture with its header, in which only the tag is changed; the length
    // and the TIFF data stay valid, so the abort can come only from the tag.
    std::vector<uint8_t> other(stream.Memory() + 7, stream.Memory() + firstEnd);
    std::memcpy(other.data(), "JFIF", 4);
    TMemoryStream otherStream;
    otherStream.WriteBuffer(other.data(), static_cast<int64_t>(other.size()));
    otherStream.SetPosition(0);
    EXPECT_EQ(in.LoadTiffFromStream(otherStream), 0);
    EXPECT_TRUE(in.Aborting());
    // Without headers the header itself is no TIFF.
    in.SetStreamHeaders(false);
    stream.SetPosition(7);
    in.LoadTiffFromStream(stream);
    EXPECT_TRUE(in.Aborting());
    // Past the header lies a plain TIFF, which loads once headers are off, even though the second
    // picture follows it in the stream.
    stream.SetPosition(7 + 12);
    EXPECT_EQ(in.LoadTiffFromStream(stream), 1);
    EXPECT_FALSE(in.Aborting());

    // A save stopped half-way still writes its header, with the length of what was written.
    TImvoraIO stopped;
    stopped.SetStreamHeaders(true);
    stopped.IEBitmap()->Assign(Colours(40, 60).get());
    // Aborts on the first progress value strictly between 0 and 100, so the save has begun but
    // cannot finish. The handler captures the component by reference, which holds because both
    // live to the end of the test.
    stopped.OnProgress = [&](TObject*, int32_t percent) {
        if (percent > 0 && percent < 100) stopped.SetAborting(true);
    };
    TMemoryStream partial;
    stopped.SaveTiffToStream(partial);
    ASSERT_TRUE(stopped.Aborting());
    // The header must be there at least, otherwise the comparisons below would read past the
    // stream's data.
    ASSERT_GE(partial.Size(), 12);
    EXPECT_EQ(std::memcmp(partial.Memory(), "TIFF\0\0\0\0", 8), 0);
    // The length describes the bytes that were really written, so a reader of the stream can still
    // skip over the partial picture.
    EXPECT_EQ(LoadAt<uint32_t>(partial.Memory() + 8), static_cast<uint32_t>(partial.Size() - 12));
    EXPECT_EQ(partial.Position(), partial.Size());
}

}  // namespace

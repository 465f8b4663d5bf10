// Headerless pixel data against ImageMagick's raw writers (rgb:, bgr:, cmyk:, planar and
// 16-bit), the row alignment rule, and the metafile detectors on script-made headers.
#include <cstring>

#include <gtest/gtest.h>

#include "codecs/raw/metafile.h"
#include "codecs/raw/raw_pixels.h"
#include "format_fixtures.h"
#include "io/format_detect.h"
#include "io/format_registry.h"
#include "io/imvora_io.h"

namespace {

// Loads file into a target of the given size and format with the given layout.
void LoadRaw(TImvoraIO& io, const std::string& file, TIEPixelKind kind, int32_t width, int32_t height,
             uint8_t planes = 0, uint8_t order = 0, int32_t align = 8, int32_t headerSize = 0) {
    // Raw data carries no size or pixel format, so the target has to be allocated first: its
    // width, height and kind tell the loader how to interpret the bytes. All four raw parameters
    // are set on each call too, so a TImvoraIO used for a second load keeps nothing from the
    // first.
    io.IEBitmap()->Allocate(width, height, kind);
    io.Params().BMPRAW_PLANES = planes;
    io.Params().BMPRAW_CHANNELORDER = order;
    io.Params().BMPRAW_ROWALIGN = align;
    io.Params().BMPRAW_HEADERSIZE = headerSize;
    io.LoadRawPixelsFromFile(file);
}

// The picture's rows as stored, without row padding.
std::vector<uint8_t> RowBytes(TIEBitmap& b) {
    // Bytes that hold pixels, without the padding: 23 pixels at 24 bits give 23 * 24 / 8 = 69. The
    // division truncates, so this suits formats whose rows fill whole bytes.
    const size_t n = static_cast<size_t>(b.Width()) * static_cast<size_t>(b.BitCount()) / 8;
    std::vector<uint8_t> v;
    for (int32_t y = 0; y < b.Height(); ++y) v.insert(v.end(), b.GetScanline(y), b.GetScanline(y) + n);
    return v;
}

TEST(RawPixels, ImageMagickRawDataReadsWithTheSourcePixels) {
    ASSERT_TOOL("convert", "imagemagick");
    TTestFolder folder;
    const std::string src = folder.File("src.ppm");
    WriteFileBytes(src, BandsPpm());
    // ImageMagick also decodes the reference, so the comparison doesn't depend on this library's
    // own PPM reader.
    const TRgbaPicture expected = ImageMagickDecode(src);
    struct TCase {
        const char* name;
        const char* options;
        uint8_t planes, order;
    };
    // ImageMagick writes planar "bgr:" with the red plane first, like "rgb:".
    const TCase cases[] = {{"rgb", "rgb:", 0, 0}, {"rgb_planar", "-interlace plane rgb:", 1, 0},
                           {"bgr", "bgr:", 0, 1}, {"bgr_planar", "-interlace plane bgr:", 1, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = folder.File(c.name);
        // The options run straight into the path, so each has to end with its format prefix, as in
        // "rgb:" followed by the file name.
        ASSERT_TRUE(RunCommand("convert " + src + " -depth 8 " + c.options + out));
        TImvoraIO io;
        // 23 by 13 has to match the picture from BandsPpm, as nothing in the raw file could reveal
        // a mismatch.
        LoadRaw(io, out, ie24RGB, 23, 13, c.planes, c.order);
        ASSERT_FALSE(io.Aborting());
        EXPECT_EQ(io.Params().FILETYPE, ioBMPRAW);
        EXPECT_EQ(io.Params().FILENAME, out);
        EXPECT_TRUE(SamePixels(PictureOf(*io.IEBitmap()), expected));
    }
    // CMYK and 16-bit data arrive as stored: the same bytes, red first for 16 bits.
    for (const char* interlace : {"", "-interlace plane "}) {
        SCOPED_TRACE(interlace);
        const uint8_t planes = *interlace ? 1 : 0;
        ASSERT_TRUE(RunCommand("convert " + src + " -depth 8 " + interlace + "cmyk:" + folder.File("cmyk")));
        // The reference stays interleaved in both passes: planar input must end up in the bitmap
        // as the same bytes as interleaved input.
        ASSERT_TRUE(RunCommand("convert " + src + " -depth 8 cmyk:" + folder.File("cmyk_interleaved")));
        TImvoraIO cmyk;
        LoadRaw(cmyk, folder.File("cmyk"), ieCMYK, 23, 13, planes);
        ASSERT_FALSE(cmyk.Aborting());
        EXPECT_EQ(RowBytes(*cmyk.IEBitmap()), ReadFileBytes(folder.File("cmyk_interleaved")));

        // The byte order is fixed here because the words are put together low byte first below.
        ASSERT_TRUE(RunCommand("convert " + src + " -depth 16 -endian LSB " + interlace + "rgb:" + folder.File("rgb16")));
        TImvoraIO deep;
        LoadRaw(deep, folder.File("rgb16"), ieRGB48, 23, 13, planes, 0);
        ASSERT_FALSE(deep.Aborting());
        const std::vector<uint8_t> words = RowBytes(*deep.IEBitmap());
        const std::vector<uint8_t> source = BandsPpm();
        // The pixels are the last 23 * 13 * 3 = 897 bytes of the PPM, so its text header needs no
        // parsing.
        const size_t pixelStart = source.size() - 23 * 13 * 3;
        for (size_t i = 0; i < 23 * 13 * 3; ++i) {
            const uint16_t w = static_cast<uint16_t>(words[2 * i] | (words[2 * i + 1] << 8));
            // Multiplying by 257 repeats the byte in both halves of the word, stretching 0..255 to
            // 0..65535: 128 becomes 32896, or 0x8080. The index counts samples, not pixels.
            ASSERT_EQ(w, source[pixelStart + i] * 257) << i;
        }
    }
}

TEST(RawPixels, RowAlignmentHeaderAndChannelOrder) {
    TTestFolder folder;
    // 3 pixels wide: 9 bytes a row aligned to 8 bits, 12 aligned to 32.
    std::vector<uint8_t> aligned32 = {0xEE, 0xEE};  // two header bytes
    for (int y = 0; y < 2; ++y) {
        for (int i = 0; i < 9; ++i) aligned32.push_back(uint8_t(10 * y + i));
        aligned32.insert(aligned32.end(), {0xFF, 0xFF, 0xFF});
    }
    WriteFileBytes(folder.File("a32"), aligned32);
    TImvoraIO io;
    LoadRaw(io, folder.File("a32"), ie24RGB, 3, 2, 0, 1, 32, 2);
    ASSERT_FALSE(io.Aborting());
    // Row 1 starts at byte 2 + 12 = 14, where the value 10 is stored. With channel order 1 the
    // file's bytes fill the triple in their own sequence.
    EXPECT_EQ(io.IEBitmap()->GetPixelAsRGB(0, 1), (TBGRTriple{10, 11, 12}));
    EXPECT_EQ(io.IEBitmap()->GetPixelAsRGB(2, 1), (TBGRTriple{16, 17, 18}));
    // The same data read with 8-bit alignment runs one row short: the rows read stay.
    LoadRaw(io, folder.File("a32"), ie24RGB, 3, 4, 0, 1, 8, 2);
    EXPECT_TRUE(io.Aborting());
    // At 9 bytes a row, row 1 begins with the three padding bytes that followed the first row's
    // 0..8, then takes 10..15.
    EXPECT_EQ(io.IEBitmap()->GetPixelAsRGB(0, 1), (TBGRTriple{0xFF, 0xFF, 0xFF}));
    // Only 6 of the 24 data bytes are left for row 2: 16, 17, 18 and the last padding. The load
    // aborts, yet the pixels from this partial row are kept.
    EXPECT_EQ(io.IEBitmap()->GetPixelAsRGB(0, 2), (TBGRTriple{16, 17, 18}));
}

TEST(RawPixels, EmptyNameOrEmptyTargetReadsNothing) {
    TImvoraIO io;
    int finished = 0;
    // The counter separates a call that returns at once from a load that ran to its end without
    // reading pixels.
    io.OnFinishWork = [&](TObject*) { ++finished; };
    // A type the raw loader would overwrite, so finding it unchanged shows that the empty name
    // left the parameters alone.
    io.Params().FILETYPE = ioPNG;
    io.LoadRawPixelsFromFile("");
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(io.Params().FILETYPE, ioPNG);
    const uint8_t data[4] = {1, 2, 3, 4};
    TIEMemStream stream(data, 4);
    // The bitmap was never allocated. Unlike the empty name, this counts as a completed load: the
    // event fires, the type is set and nothing is aborted.
    io.LoadRawPixelsFromStream(stream);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(io.Aborting());
    EXPECT_TRUE(io.IEBitmap()->IsEmpty());
    EXPECT_EQ(io.Params().FILETYPE, ioBMPRAW);
}

TEST(Metafiles, HeadersOfScriptMadeFilesAndShortStreams) {
    ASSERT_PILLOW();
    TTestFolder folder;
    struct TCase {
        const char* args;
        bool wmf, emf;
        int32_t detected;
    };
    // The second and third rows differ only in the last script argument, which alone decides
    // whether the header is accepted as WMF.
    const TCase cases[] = {{"wmf %o 1 9", true, false, ioWMF},
                           {"wmf %o 0 9", true, false, ioWMF},
                           {"wmf %o 0 10", false, false, ioUnknown},
                           {"emf %o", false, true, ioEMF}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args);
        std::string args = c.args;
        args.replace(args.find("%o"), 2, folder.File("m"));
        ASSERT_TRUE(RunCommand(kFixtureScript + " " + args));
        // Behind three bytes of something else, read from there.
        std::vector<uint8_t> bytes = {7, 7, 7};
        const std::vector<uint8_t> file = ReadFileBytes(folder.File("m"));
        bytes.insert(bytes.end(), file.begin(), file.end());
        TIEMemStream stream(bytes.data(), int64_t(bytes.size()));
        stream.SetPosition(3);
        EXPECT_EQ(IsWmfStream(stream), c.wmf);
        // Each detector has to put the position back, otherwise the next one would start reading
        // past the header's beginning.
        EXPECT_EQ(stream.Position(), 3);
        EXPECT_EQ(IsEmfStream(stream), c.emf);
        EXPECT_EQ(stream.Position(), 3);
        EXPECT_EQ(DetectStreamFormat(stream), c.detected);
        // Cut to 50 bytes, an enhanced metafile is no longer recognised.
        TIEMemStream cut(bytes.data(), std::min<int64_t>(53, int64_t(bytes.size())));
        cut.SetPosition(3);
        EXPECT_FALSE(IsEmfStream(cut));
        // The position is restored even when the header can't be read in full.
        EXPECT_EQ(cut.Position(), 3);
    }
}

}  // namespace

// JPEG 2000 files and code streams: files made by opj_compress and ImageMagick read with
// the pixels those tools decode, files we write read back by opj_decompress, opj_dump and
// ImageMagick, the parameters, the encoder options, the YCbCr path and bad input.
#include <gtest/gtest.h>

#include <openjpeg.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/format_registry.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/jpeg2000_codec.h"
#include "io/mem_stream.h"
#include "platform/streams.h"
#include "tests/test_tools.h"

namespace {

using TBytes = std::vector<uint8_t>;

// A netpbm file: P6 (three samples) or P5 (one) with the given maximum; samples above 255
// are stored in two bytes, most significant first.
std::string MakePnm(const TTestFolder& folder, const std::string& name, int w, int h, int channels, int maxval,
                    int (*sample)(int x, int y, int c)) {
    std::string text = std::string(channels == 3 ? "P6" : "P5") + "\n" + std::to_string(w) + " " +
                       std::to_string(h) + "\n" + std::to_string(maxval) + "\n";
    TBytes bytes(text.begin(), text.end());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                // The remainder keeps a sample within the maximum, as a larger one would not be a
                // legal netpbm value. Two-byte samples go out high byte first: 4095 becomes 0x0F,
                // 0xFF.
                const int v = sample(x, y, c) % (maxval + 1);
                if (maxval > 255) bytes.push_back(static_cast<uint8_t>(v >> 8));
                bytes.push_back(static_cast<uint8_t>(v));
            }
    const std::string file = folder.File(name);
    WriteFileBytes(file, bytes);
    return file;
}

// The three channels follow different patterns, so swapped channels, rows or columns change the
// pixels.
int Colourful(int x, int y, int c) { return c == 0 ? x * 5 : (c == 1 ? y * 7 : (x ^ y) * 3); }

std::string Tool(const std::string& command) {
    const TBytes out = CommandOutput(command);
    return std::string(out.begin(), out.end());
}

// opj_decompress's own decode, turned into RGBA by ImageMagick from the netpbm file it writes.
TRgbaPicture OpjDecode(const TTestFolder& folder, const std::string& file, bool gray) {
    const std::string pnm = folder.File(gray ? "decoded.pgm" : "decoded.ppm");
    zt_test::RunRequired("opj_decompress -i " + Quoted(file) + " -o " + Quoted(pnm));
    TRgbaPicture p = ImageMagickDecode(pnm);
    // Removed because the same name serves the next call: a decode that wrote nothing would
    // otherwise be judged by the old file.
    std::remove(pnm.c_str());
    return p;
}

// A picture with every byte value in each channel.
void FillColourful(TIEBitmap& bitmap, int w, int h) {
    bitmap.Allocate(w, h, ie24RGB);
    // The braces fill blue, green, red in that order, and the casts wrap modulo 256: at (40, 30)
    // blue is 40 x 7 + 30 = 310, stored as 54.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bitmap.SetPixel24(x, y, {uint8_t(x * 7 + y), uint8_t(y * 11 + x * 3), uint8_t(x * y)});
}

TEST(Jpeg2000Read, FilesOfTheReferenceToolsReadWithTheirPixels) {
    struct TCase {
        const char* name;
        const char* tool;  // %i input, %o output
        int channels;
    };
    // The rows vary the container, the channel count, the progression and the tiling. 45 x 37 in
    // tiles of 16 gives 3 x 3 tiles whose last column is 13 wide and last row 5 high, so partial
    // tiles are covered too.
    const TCase cases[] = {
        {"opj.jp2", "opj_compress -n 3 -i %i -o %o", 3},
        {"opj.j2k", "opj_compress -n 3 -i %i -o %o", 3},
        {"opj-rlcp-tiled.jp2", "opj_compress -n 2 -p RLCP -t 16,16 -i %i -o %o", 3},
        {"opj-gray.jp2", "opj_compress -n 3 -i %i -o %o", 1},
        {"opj-gray.j2c", "opj_compress -n 3 -i %i -o %o", 1},
        {"magick.jp2", "convert %i %o", 3},
        {"magick.j2k", "convert %i %o", 3},
        {"magick-gray.jp2", "convert %i %o", 1},
    };
    TTestFolder folder;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source =
            MakePnm(folder, c.channels == 3 ? "source.ppm" : "source.pgm", 45, 37, c.channels, 255, Colourful);
        const std::string file = folder.File(c.name);
        std::string command = c.tool;
        command.replace(command.find("%i"), 2, Quoted(source));
        command.replace(command.find("%o"), 2, Quoted(file));
        ASSERT_TRUE(RunCommand(command));

        TImvoraIO io;
        io.LoadFromFile(file);
        ASSERT_FALSE(io.Aborting());
        const bool jp2 = std::string(c.name).ends_with(".jp2");
        EXPECT_EQ(io.Params().FILETYPE, jp2 ? ioJP2 : ioJ2K);
        EXPECT_EQ(io.Params().SAMPLESPERPIXEL, c.channels);
        EXPECT_EQ(io.Params().BITSPERSAMPLE, 8);
        EXPECT_EQ(io.Params().J2000_COLORSPACE, c.channels == 3 ? 1 : 0);
        EXPECT_EQ(io.Params().DPIX(), 300);
        EXPECT_EQ(io.IEBitmap()->PixelFormat(), ie24RGB);
        // Lossless: the source's pixels, as ImageMagick reads the netpbm file.
        EXPECT_TRUE(SamePixels(PictureOf(*io.IEBitmap()), ImageMagickDecode(source)));
    }
}

TEST(Jpeg2000Read, TwelveBitGrayGivesTheTopEightBits) {
    TTestFolder folder;
    // The largest value is 32 x 97 + 19 x 31 = 3693, which needs all 12 bits. The lambda captures
    // nothing, so it converts to the function pointer that MakePnm takes.
    auto sample = [](int x, int y, int) { return (x * 97 + y * 31) % 4096; };
    const std::string source = MakePnm(folder, "deep.pgm", 33, 20, 1, 4095, sample);
    const std::string file = folder.File("deep.jp2");
    ASSERT_TRUE(RunCommand("opj_compress -n 3 -i " + Quoted(source) + " -o " + Quoted(file)));
    // Makes sure that the tool kept the depth of 12; with an 8-bit file the shift checked below
    // would mean nothing.
    ASSERT_NE(Tool("opj_dump -i " + Quoted(file)).find("prec=12"), std::string::npos);
    TImvoraIO io;
    io.LoadFromFile(file);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().BITSPERSAMPLE, 12);
    EXPECT_EQ(io.Params().SAMPLESPERPIXEL, 1);
    ASSERT_EQ(io.IEBitmap()->PixelFormat(), ie24RGB);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 33; ++x) {
            const TBGRTriple p = io.IEBitmap()->GetPixel24(x, y);
            // Dropping four bits maps 12 to 8: 3693 becomes 230, and the full 4095 would become
            // 255.
            ASSERT_EQ(p.rgbtRed, sample(x, y, 0) >> 4) << x << "," << y;
            ASSERT_EQ(p.rgbtBlue, p.rgbtRed);
        }
}

// A JP2 file declared YCbCr with both chroma components at half size each way, written
// through OpenJPEG itself.
TBytes MakeYCbCr420(int w, int h, int (*sample)(int x, int y, int c)) {
    opj_image_cmptparm_t geometry[3] = {};
    for (int c = 0; c < 3; ++c) {
        const OPJ_UINT32 step = c == 0 ? 1 : 2;
        geometry[c].dx = geometry[c].dy = step;
        // Rounded up, so that an odd size still has chroma for its last column and row: 13 x 9
        // luminance goes with 7 x 5 chroma.
        geometry[c].w = (w + step - 1) / step;
        geometry[c].h = (h + step - 1) / step;
        geometry[c].prec = 8;
    }
    opj_image_t* image = opj_image_create(3, geometry, OPJ_CLRSPC_SYCC);
    // opj_image_create takes the component geometry only; the extent of the whole picture has to
    // be set by hand.
    image->x1 = w;
    image->y1 = h;
    for (int c = 0; c < 3; ++c)
        for (OPJ_UINT32 y = 0; y < geometry[c].h; ++y)
            for (OPJ_UINT32 x = 0; x < geometry[c].w; ++x)
                image->comps[c].data[y * geometry[c].w + x] = sample(int(x), int(y), c);
    opj_cparameters_t cp;
    opj_set_default_encoder_parameters(&cp);
    // Two resolutions suit a picture this small; a rate of 0 in a single layer asks for lossless
    // coding, which lets the test compare exact values.
    cp.numresolution = 2;
    cp.tcp_numlayers = 1;
    cp.tcp_rates[0] = 0;
    cp.cp_disto_alloc = 1;
    TMemoryStream memory;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    // No free function is given, because the memory stream is a local object that the OpenJPEG
    // stream does not own.
    opj_stream_set_user_data(stream, &memory, nullptr);
    opj_stream_set_write_function(stream, [](void* b, OPJ_SIZE_T n, void* u) -> OPJ_SIZE_T {
        return static_cast<OPJ_SIZE_T>(static_cast<TMemoryStream*>(u)->Write(b, static_cast<int64_t>(n)));
    });
    // The JP2 writer needs to go back: it leaves room for the length of the code stream box and
    // fills it in when the size is known.
    opj_stream_set_seek_function(stream, [](OPJ_OFF_T p, void* u) -> OPJ_BOOL {
        static_cast<TMemoryStream*>(u)->SetPosition(p);
        return OPJ_TRUE;
    });
    opj_stream_set_skip_function(stream, [](OPJ_OFF_T n, void* u) -> OPJ_OFF_T {
        static_cast<TMemoryStream*>(u)->Seek(n, soCurrent);
        return n;
    });
    // The chain stops at the first step that fails, yet the three objects are released either way,
    // since the result is checked only after that.
    const bool ok = opj_setup_encoder(codec, &cp, image) && opj_start_compress(codec, image, stream) &&
                    opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    EXPECT_TRUE(ok);
    return TBytes(memory.Memory(), memory.Memory() + memory.Size());
}

TEST(Jpeg2000Read, YCbCrWithQuarterChromaCoversTwoByTwoPixels) {
    // The values stay within a byte: luminance reaches 40 + 108 + 8 = 156, the first chroma 60 + 6
    // x 20 = 180, and the second falls to 200 - 4 x 25 = 100.
    auto sample = [](int x, int y, int c) { return c == 0 ? 40 + x * 9 + y : (c == 1 ? 60 + x * 20 : 200 - y * 25); };
    const int w = 13, h = 9;
    const TBytes file = MakeYCbCr420(w, h, sample);
    TImvoraIO io;
    io.LoadFromBuffer(file.data(), static_cast<int64_t>(file.size()), ioUnknown);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().J2000_COLORSPACE, 2);
    const TJpeg2000YCbCrTables& t = Jpeg2000YCbCrTables();
    // Needed at the low end: at (0, 0) luminance is 40 and cb is 60, so blue is 40 - 120 = -80 and
    // has to become 0.
    auto clamp = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Integer halving gives pixels 0 and 1 the same chroma sample; the odd last column 12
            // uses sample 6, the seventh and last.
            const int Y = sample(x, y, 0), cb = sample(x / 2, y / 2, 1), cr = sample(x / 2, y / 2, 2);
            const TBGRTriple p = io.IEBitmap()->GetPixel24(x, y);
            ASSERT_EQ(p.rgbtRed, clamp(Y + t.CrToR[cr])) << x << "," << y;
            ASSERT_EQ(p.rgbtGreen, clamp(Y + t.CbToG[cb] + t.CrToG[cr])) << x << "," << y;
            ASSERT_EQ(p.rgbtBlue, clamp(Y + t.CbToB[cb])) << x << "," << y;
        }
}

TEST(Jpeg2000Read, YCbCrTablesHoldTheRoundedFactors) {
    const TJpeg2000YCbCrTables& t = Jpeg2000YCbCrTables();
    // d = 127: 1.402 x 127 = 178.05; 1.772 x 127 = 225.04; 0.71414 x 127 = 90.7; 0.34414 x 127 = 43.7.
    EXPECT_EQ(t.CrToR[255], 178);
    EXPECT_EQ(t.CbToB[255], 225);
    EXPECT_EQ(t.CrToG[255], -91);
    EXPECT_EQ(t.CbToG[255], -44);
    // Index 0 is d = -128: 1.402 x -128 = -179.46, rounded to the nearest. Index 128 is d = 0,
    // where chroma adds nothing.
    EXPECT_EQ(t.CrToR[0], -179);
    EXPECT_EQ(t.CrToR[128], 0);
}

TEST(Jpeg2000Write, FilesReadByTheReferenceToolsWithOurPixels) {
    TTestFolder folder;
    for (const char* name : {"ours.jp2", "ours.j2k", "ours.jpc", "ours.j2c"}) {
        SCOPED_TRACE(name);
        TImvoraIO io;
        FillColourful(*io.IEBitmap(), 47, 38);
        const TRgbaPicture original = PictureOf(*io.IEBitmap());
        const std::string file = folder.File(name);
        io.SaveToFile(file);
        ASSERT_FALSE(io.Aborting());
        EXPECT_EQ(io.Params().FILETYPE, std::string(name).ends_with(".jp2") ? ioJP2 : ioJ2K);
        const TBytes bytes = ReadFileBytes(file);
        ASSERT_GT(bytes.size(), 12U);
        // A JP2 file opens with a box whose four-byte length comes before its type, so 'j' is at
        // offset 4; a bare code stream opens with 0xFF, 0x4F.
        EXPECT_EQ(std::string(name).ends_with(".jp2") ? bytes[4] : bytes[1], std::string(name).ends_with(".jp2") ? 'j' : 0x4F);
        EXPECT_TRUE(SamePixels(original, OpjDecode(folder, file, false)));
        EXPECT_TRUE(SamePixels(original, ImageMagickDecode(file)));
        // And our own reader.
        TImvoraIO back;
        back.LoadFromFile(file);
        ASSERT_FALSE(back.Aborting());
        EXPECT_TRUE(SamePixels(original, PictureOf(*back.IEBitmap())));
    }
}

TEST(Jpeg2000Write, GrayUsesTheGrayWeights) {
    TTestFolder folder;
    TImvoraIO io;
    FillColourful(*io.IEBitmap(), 30, 20);
    io.Params().J2000_COLORSPACE = 0;
    const std::string file = folder.File("gray.jp2");
    io.SaveJP2ToFile(file);
    ASSERT_FALSE(io.Aborting());
    EXPECT_NE(Tool("opj_dump -i " + Quoted(file)).find("numcomps=1"), std::string::npos);
    const TRgbaPicture decoded = OpjDecode(folder, file, true);
    ASSERT_EQ(decoded.width, 30);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const TBGRTriple p = io.IEBitmap()->GetPixel24(x, y);
            // The weights add up to 100, so white stays 255; the division cuts the fraction off,
            // and the decoded value must match exactly, not within a tolerance.
            const int gray = (p.rgbtRed * 21 + p.rgbtGreen * 71 + p.rgbtBlue * 8) / 100;
            ASSERT_EQ(decoded.rgba[(y * 30 + x) * 4], gray) << x << "," << y;
        }
}

TEST(Jpeg2000Write, OneBitPictureGivesOneComponentOfOneBit) {
    TTestFolder folder;
    TImvoraIO io;
    TIEBitmap& bitmap = *io.IEBitmap();
    bitmap.Allocate(21, 10, ie1g);
    for (int y = 0; y < 10; ++y) {
        uint8_t* row = bitmap.GetScanline(y);
        // The leftmost pixel is the highest bit: x = 9 is bit 0x40 of byte 1.
        for (int x = 0; x < 21; ++x)
            if ((x + y) % 3 == 0) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    const TRgbaPicture original = PictureOf(bitmap);
    const std::string file = folder.File("bits.j2k");
    io.SaveToFile(file);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().BITSPERSAMPLE, 1);
    EXPECT_EQ(io.Params().J2000_COLORSPACE, 0);
    const std::string dump = Tool("opj_dump -i " + Quoted(file));
    EXPECT_NE(dump.find("numcomps=1"), std::string::npos);
    // The line break keeps prec=1 from also matching prec=12 or prec=16.
    EXPECT_NE(dump.find("prec=1\n"), std::string::npos);
    // ImageMagick stretches the one-bit samples to black and white.
    EXPECT_TRUE(SamePixels(original, ImageMagickDecode(file)));

    TImvoraIO back;
    back.LoadFromFile(file);
    ASSERT_FALSE(back.Aborting());
    EXPECT_EQ(back.IEBitmap()->PixelFormat(), ie1g);
    EXPECT_TRUE(SamePixels(original, PictureOf(*back.IEBitmap())));
}

TEST(Jpeg2000Write, PartialAlphaBecomesAFourthOpacityComponent) {
    TTestFolder folder;
    TImvoraIO io;
    FillColourful(*io.IEBitmap(), 24, 16);
    TIEBitmap* alpha = io.IEBitmap()->GetAlphaChannel();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) alpha->SetPixel8(x, y, static_cast<uint8_t>(x * 10 + y));
    // The flag is kept in step with the values by hand: false goes with the partial opacities
    // here, true with the fill of 255 below, where the fourth component disappears.
    alpha->SetFull(false);
    TRgbaPicture expected = PictureOf(*io.IEBitmap());
    // i runs along the rows, so i % 24 is x and i / 24 is y: i = 25 is pixel (1, 1) with opacity
    // 11. The largest, 23 x 10 + 15 = 245, still fits a byte.
    for (int i = 0; i < 24 * 16; ++i) expected.rgba[i * 4 + 3] = static_cast<uint8_t>((i % 24) * 10 + i / 24);
    const std::string file = folder.File("alpha.jp2");
    io.SaveToFile(file);
    ASSERT_FALSE(io.Aborting());
    EXPECT_NE(Tool("opj_dump -i " + Quoted(file)).find("numcomps=4"), std::string::npos);
    // ImageMagick takes the fourth component as the alpha channel from the component definition.
    EXPECT_TRUE(SamePixels(expected, ImageMagickDecode(file)));
    // An opaque channel adds nothing.
    alpha->Fill(255);
    alpha->SetFull(true);
    io.SaveToFile(file);
    EXPECT_NE(Tool("opj_dump -i " + Quoted(file)).find("numcomps=3"), std::string::npos);
}

TEST(Jpeg2000Write, PrecisionsScaleTheBytesAndReadBackWhole) {
    TTestFolder folder;
    for (int bits : {1, 4, 12, 16}) {
        SCOPED_TRACE(bits);
        TImvoraIO io;
        TIEBitmap& bitmap = *io.IEBitmap();
        bitmap.Allocate(8, 4, ie24RGB);
        bitmap.Fill(0);
        // Channels are either 0 or 255, the two levels that even one bit can carry unchanged; with
        // blue first, the next pixel is red.
        bitmap.SetPixel24(1, 1, {255, 255, 255});
        bitmap.SetPixel24(2, 1, {0, 0, 255});
        io.Params().BITSPERSAMPLE = bits;
        const std::string file = folder.File("deep.j2k");
        io.SaveToFile(file);
        ASSERT_FALSE(io.Aborting());
        EXPECT_NE(Tool("opj_dump -i " + Quoted(file)).find("prec=" + std::to_string(bits) + "\n"), std::string::npos);
        TImvoraIO back;
        back.LoadFromFile(file);
        ASSERT_FALSE(back.Aborting());
        EXPECT_EQ(back.Params().BITSPERSAMPLE, bits);
        // White stays white and black black at every precision.
        EXPECT_TRUE(SamePixels(PictureOf(bitmap), PictureOf(*back.IEBitmap())));
    }
}

TEST(Jpeg2000Write, OptionTextKeepsAFullStopWhateverTheLocale) {
    EXPECT_EQ(Jpeg2000EncoderOptions(1.0, 0), "rate=1 prg=lrcp");
    EXPECT_EQ(Jpeg2000EncoderOptions(0.5, 1), "rate=0.5 prg=rlcp");
    EXPECT_EQ(Jpeg2000EncoderOptions(1.0, 2), "rate=1");
    // From here on a formatter that obeys the locale would write 0,25 and fail the check.
    const zt_test::TDecimalCommaLocale german;
    EXPECT_EQ(Jpeg2000EncoderOptions(0.25, 0), "rate=0.25 prg=lrcp");
}

TEST(Jpeg2000Write, RateAndProgressionReachTheFile) {
    TTestFolder folder;
    TImvoraIO io;
    FillColourful(*io.IEBitmap(), 128, 96);
    const int64_t raw = 128 * 96 * 3;
    io.Params().J2000_RATE = 0.05;
    io.Params().J2000_SCALABLEBY = 1;
    const std::string file = folder.File("small.j2k");
    io.SaveToFile(file);
    ASSERT_FALSE(io.Aborting());
    // The raw 36864 bytes at a rate of 0.05 allow 1843 bytes; 64 more are tolerated, so the limit
    // is 1907.
    EXPECT_LE(static_cast<int64_t>(ReadFileBytes(file).size()), raw / 20 + 64);
    EXPECT_NE(Tool("opj_dump -i " + Quoted(file)).find("prg=0x1"), std::string::npos);
    io.Params().J2000_SCALABLEBY = 0;
    io.SaveToFile(file);
    // opj_dump prints the order with printf's "%#x", which writes zero without "0x".
    EXPECT_NE(Tool("opj_dump -i " + Quoted(file)).find("prg=0\n"), std::string::npos);
}

TEST(Jpeg2000Write, UnknownColourSpaceFailsAndKeepsTheOldFile) {
    TTestFolder folder;
    const std::string file = folder.File("keep.jp2");
    // Three known bytes show whether the failed save has touched the file: a writer that truncated
    // the target before checking the colour space would lose them.
    WriteFileBytes(file, {1, 2, 3});
    TImvoraIO io;
    FillColourful(*io.IEBitmap(), 10, 10);
    io.Params().J2000_COLORSPACE = 3;
    io.SaveToFile(file);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(ReadFileBytes(file), (TBytes{1, 2, 3}));
    // An empty picture cannot be written either.
    TImvoraIO empty;
    TMemoryStream stream;
    empty.SaveJ2KToStream(stream);
    EXPECT_TRUE(empty.Aborting());
}

TEST(Jpeg2000Write, PalettePictureIsConvertedInPlace) {
    TImvoraIO io;
    TIEBitmap& bitmap = *io.IEBitmap();
    bitmap.Allocate(4, 4, ie8p);
    bitmap.SetPaletteColor(0, {10, 20, 30});
    bitmap.Fill(0);
    TMemoryStream stream;
    io.SaveJP2ToStream(stream);
    ASSERT_FALSE(io.Aborting());
    // The save changes the caller's own picture, not a copy: whoever goes on using it finds a
    // 24-bit one.
    EXPECT_EQ(bitmap.PixelFormat(), ie24RGB);
    // Saving leaves the position at the end; reading starts wherever the stream stands.
    stream.SetPosition(0);
    TImvoraIO back;
    back.LoadFromStream(stream);
    ASSERT_FALSE(back.Aborting());
    EXPECT_EQ(back.Params().FILETYPE, ioJP2);
    EXPECT_EQ(back.IEBitmap()->GetPixel24(3, 3).rgbtRed, 30);
}

TEST(Jpeg2000Io, StreamsAreReadAndWrittenAtTheirPosition) {
    TImvoraIO io;
    FillColourful(*io.IEBitmap(), 20, 12);
    const TRgbaPicture original = PictureOf(*io.IEBitmap());
    for (int32_t type : {ioJP2, ioJ2K}) {
        SCOPED_TRACE(type);
        TMemoryStream stream;
        // Filler on both sides: the writer must begin at 37 instead of 0, and the reader must
        // count offsets from there and not trip over what follows the picture.
        const TBytes junk(37, 0xAB);
        stream.WriteBuffer(junk.data(), 37);
        io.SaveToStreamFormat(stream, type);
        ASSERT_FALSE(io.Aborting());
        for (uint8_t b : junk) stream.WriteBuffer(&b, 1);
        stream.SetPosition(37);
        TImvoraIO back;
        back.LoadFromStream(stream);
        ASSERT_FALSE(back.Aborting());
        EXPECT_EQ(back.Params().FILETYPE, type);
        EXPECT_TRUE(back.Params().FILENAME.empty());
        EXPECT_TRUE(SamePixels(original, PictureOf(*back.IEBitmap())));
    }
}

TEST(Jpeg2000Io, ParamsReadLeavesThePictureAlone) {
    TTestFolder folder;
    const std::string source = MakePnm(folder, "p.ppm", 51, 19, 3, 255, Colourful);
    const std::string file = folder.File("p.jp2");
    ASSERT_TRUE(RunCommand("opj_compress -n 2 -i " + Quoted(source) + " -o " + Quoted(file)));
    TImvoraIO io;
    // A picture of another size than the file's 51 x 19 serves as the witness: its width must
    // still be 3 after the parameters are read.
    io.IEBitmap()->Allocate(3, 3, ie24RGB);
    io.ReadParamsFromFile(file);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FILETYPE, ioJP2);
    EXPECT_EQ(io.Params().WIDTH, 51);
    EXPECT_EQ(io.Params().HEIGHT, 19);
    EXPECT_EQ(io.Params().ORIGINALWIDTH, 51);
    EXPECT_EQ(io.Params().SAMPLESPERPIXEL, 3);
    EXPECT_EQ(io.Params().BITSPERSAMPLE, 8);
    EXPECT_EQ(io.Params().DPIY(), 300);
    EXPECT_EQ(io.IEBitmap()->Width(), 3);
}

TEST(Jpeg2000Io, ProgressAbortStopsAfterTheRow) {
    TImvoraIO io;
    FillColourful(*io.IEBitmap(), 16, 40);
    TMemoryStream stream;
    io.SaveJ2KToStream(stream);
    ASSERT_FALSE(io.Aborting());
    stream.SetPosition(0);
    TImvoraIO back;
    std::vector<int32_t> percents;
    back.OnProgress = [&](TObject*, int32_t per) {
        percents.push_back(per);
        // Aborts on the first report, so the remaining rows of the 40 bring no further
        // percentages; the closing 100 comes all the same.
        back.SetAborting(true);
    };
    back.LoadJ2KFromStream(stream);
    EXPECT_TRUE(back.Aborting());
    // The row's report, then the end of work.
    EXPECT_EQ(percents, (std::vector<int32_t>{0, 100}));
}

TEST(Jpeg2000Io, BadAndCutFilesAbortWithoutHarm) {
    TImvoraIO io;
    FillColourful(*io.IEBitmap(), 40, 30);
    TMemoryStream good;
    io.SaveJP2ToStream(good);
    const TBytes whole(good.Memory(), good.Memory() + good.Size());
    // In turn: no data, a JP2 signature with nothing behind it, a code stream that ends inside its
    // size marker, and plain text.
    std::vector<TBytes> bad = {
        {},
        {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A},
        {0xFF, 0x4F, 0xFF, 0x51, 0, 0, 0, 0},
        {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'},
    };
    for (size_t cut : {20UL, 60UL, 100UL, whole.size() / 2, whole.size() - 3})
        bad.emplace_back(whole.begin(), whole.begin() + static_cast<int64_t>(cut));
    TBytes scrambled = whole;
    // The first 90 bytes stay intact, so the damage lies behind a believable start. An exclusive
    // or with a nonzero value changes each byte it touches.
    for (size_t i = 90; i < scrambled.size(); i += 7) scrambled[i] ^= 0x5A;
    bad.push_back(scrambled);
    for (const TBytes& bytes : bad) {
        SCOPED_TRACE(bytes.size());
        for (int32_t type : {ioJP2, ioJ2K}) {
            TImvoraIO reader;
            // Both types are tried on the same bytes, so JP2 data is also offered as a bare code
            // stream. For the empty entry data() may be null, and the size of 0 has to decide.
            reader.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), type);
            // A cut file may still decode what it holds; a refused one must say so.
            if (!reader.Aborting()) {
                EXPECT_EQ(reader.IEBitmap()->Width(), 40);
            }
            TIEMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
            reader.ReadParamsFromStreamFormat(stream, type);
            if (reader.Aborting()) {
                EXPECT_EQ(reader.Params().FILETYPE, ioUnknown);
            }
        }
    }
}

// Big-endian, as JPEG 2000 stores its numbers: 65535 becomes 00 00 FF FF. Four existing bytes are
// overwritten, so the boxes and markers behind them keep their places; at + 4 must not exceed the
// size.
void Put32(TBytes& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Returns the offset of the first match. The pattern must be present: a miss is reported but does
// not stop the caller, and the result is then the size of the data.
size_t Find(const TBytes& bytes, std::initializer_list<uint8_t> pattern) {
    const auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    EXPECT_NE(at, bytes.end());
    return static_cast<size_t>(at - bytes.begin());
}

// A size the data could not describe is refused before the library reads the header: the
// picture in the code stream's size marker (Xsiz, Ysiz at 4 and 8 after it, the tile size
// XTsiz, YTsiz at 20 and 24) or in the JP2 image header (height, width), and tiles too many
// for the data to hold each one's markers.
TEST(Jpeg2000Io, DeclaredSizesTheDataCannotHoldAreRefused) {
    struct Case {
        const char* what;
        int32_t type;
        bool inImageHeader;
        uint32_t width, height, tileWidth, tileHeight;
    };
    // Tile sizes equal to the picture's mean one tile. 200 x 200 with tiles of one pixel makes
    // 40000 of them, although the picture itself is small. The last row's zeros are not used,
    // since the image header holds no tile size.
    const Case cases[] = {
        {"1048593 x 210 code stream", ioJ2K, false, 1048593, 210, 1048593, 210},
        {"65535 x 65535 code stream", ioJ2K, false, 65535, 65535, 65535, 65535},
        {"40000 tiles of one pixel", ioJ2K, false, 200, 200, 1, 1},
        {"65535 x 65535 code stream in a JP2 file", ioJP2, false, 65535, 65535, 65535, 65535},
        {"65535 x 65535 JP2 image header", ioJP2, true, 65535, 65535, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TImvoraIO io;
        FillColourful(*io.IEBitmap(), 16, 16);
        TMemoryStream stream;
        if (c.type == ioJP2)
            io.SaveJP2ToStream(stream);
        else
            io.SaveJ2KToStream(stream);
        TBytes bytes(stream.Memory(), stream.Memory() + stream.Size());
        if (c.inImageHeader) {
            // Four characters on is the box content, which starts with the height and then the
            // width, the reverse of the order in the size marker.
            const size_t ihdr = Find(bytes, {'i', 'h', 'd', 'r'}) + 4;
            Put32(bytes, ihdr, c.height);
            Put32(bytes, ihdr + 4, c.width);
        } else {
            // The 4 skips the two markers and lands on the size segment's length field, from which
            // the offsets 4, 8, 20 and 24 count. In the JP2 case the image header keeps its 16 x
            // 16.
            const size_t siz = Find(bytes, {0xFF, 0x4F, 0xFF, 0x51}) + 4;
            Put32(bytes, siz + 4, c.width);
            Put32(bytes, siz + 8, c.height);
            Put32(bytes, siz + 20, c.tileWidth);
            Put32(bytes, siz + 24, c.tileHeight);
        }
        TImvoraIO reader;
        reader.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), c.type);
        EXPECT_TRUE(reader.Aborting());
        EXPECT_TRUE(reader.IEBitmap()->IsEmpty());
        TIEMemStream params(bytes.data(), static_cast<int64_t>(bytes.size()));
        reader.ReadParamsFromStreamFormat(params, c.type);
        EXPECT_TRUE(reader.Aborting());
    }
}

// A flat 8000 x 8000 picture made by "opj_compress -i flat.ppm -o flat_8000.j2k" (from
// ImageMagick's "convert -size 8000x8000 xc:gray50 -depth 8 flat.ppm") is 271 bytes.
TEST(Jpeg2000Io, FlatLargePictureOfAReferenceToolIsBelieved) {
    TImvoraIO io;
    // The counterweight to the refusals above: 64 million pixels in 271 bytes is about 236000
    // pixels a byte, so a plain limit on that ratio would turn a valid file away. Reading the
    // parameters spares the test the full decode.
    io.ReadParamsFromFile(ZT_TEST_DATA_DIR "/flat_8000.j2k");
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().WIDTH, 8000);
    EXPECT_EQ(io.Params().HEIGHT, 8000);
}

// The parameters come from the header alone: a stream cut a few bytes into its tile data
// cannot be decoded, but its parameters read.
TEST(Jpeg2000Io, ParametersComeFromTheHeaderAlone) {
    TImvoraIO io;
    FillColourful(*io.IEBitmap(), 40, 30);
    TMemoryStream stream;
    io.SaveJ2KToStream(stream);
    TBytes bytes(stream.Memory(), stream.Memory() + stream.Size());
    // 0xFF, 0x93 is the marker that closes the tile header; 2 steps over it and 3 bytes of data
    // remain, too few for a decode.
    bytes.resize(Find(bytes, {0xFF, 0x93}) + 2 + 3);  // three bytes after the start of the data
    TIEMemStream cut(bytes.data(), static_cast<int64_t>(bytes.size()));
    TImvoraIO reader;
    reader.ReadParamsFromStreamFormat(cut, ioJ2K);
    ASSERT_FALSE(reader.Aborting());
    EXPECT_EQ(reader.Params().WIDTH, 40);
    EXPECT_EQ(reader.Params().HEIGHT, 30);
    EXPECT_EQ(reader.Params().SAMPLESPERPIXEL, 3);
    reader.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ioJ2K);
    EXPECT_TRUE(reader.Aborting());
}

TEST(Jpeg2000Io, CodecRefusesAStreamOfNeitherKind) {
    const TBytes bytes = {'P', '6', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 0, 0, 0};
    TIEMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    TIEBitmap bitmap;
    TIOParamsVals params(nullptr);
    bool aborting = false;
    TCodecProgress progress;
    // The codec reports failure through this flag, so it must point at a variable that outlives
    // the call.
    progress.AbortFlag = &aborting;
    DecodeJpeg2000Stream(stream, &bitmap, params, progress, false);
    EXPECT_TRUE(aborting);
    // A refused stream is left where it stood, so its caller can still try it as something else.
    EXPECT_EQ(stream.Position(), 0);
}


// OpenJPEG's worker threads share out the code blocks: one thread and several must give the
// same file, lossless and at a rate, and the same picture back.
TEST(Jpeg2000Io, ThreadCountChangesNeitherFileNorPicture) {
    TTestFolder folder;
    // The thread count is global. The destructor puts it back to 0 even when an ASSERT leaves the
    // test early, so later tests do not inherit 1 or 4.
    struct TRestore {
        ~TRestore() { Jpeg2000Threads = 0; }
    } restore;
    for (const double rate : {1.0, 0.05}) {
        SCOPED_TRACE(rate);
        TBytes files[2];
        TRgbaPicture pictures[2][2];
        for (int t = 0; t < 2; ++t) {
            Jpeg2000Threads = t == 0 ? 1 : 4;
            TImvoraIO io;
            // Far larger than one code block, which holds at most 4096 samples, so there are many
            // blocks to share out.
            FillColourful(*io.IEBitmap(), 517, 389);
            io.Params().J2000_RATE = rate;
            const std::string file = folder.File("threads" + std::to_string(t) + ".jp2");
            io.SaveToFile(file);
            ASSERT_FALSE(io.Aborting());
            files[t] = ReadFileBytes(file);
            for (int r = 0; r < 2; ++r) {
                // t selects the thread count for writing and r the one for reading, so
                // pictures[t][r] holds all four pairings of one and four threads.
                Jpeg2000Threads = r == 0 ? 1 : 4;
                TImvoraIO back;
                back.LoadFromFile(file);
                ASSERT_FALSE(back.Aborting());
                pictures[t][r] = PictureOf(*back.IEBitmap());
            }
        }
        EXPECT_EQ(files[0], files[1]);
        EXPECT_TRUE(SamePixels(pictures[0][0], pictures[0][1]));
        // One thread throughout against four throughout. A rate of 0.05 loses detail, so the
        // pictures are compared with one another and not with the original.
        EXPECT_TRUE(SamePixels(pictures[0][0], pictures[1][1]));
    }
}

}  // namespace

// The BMP writer: every depth, header and compression it writes opens in ImageMagick with
// the pixels it was given and reads back the same through our reader; header fields, RLE
// codes and the refusals are checked on the bytes.
#include <gtest/gtest.h>

#include <set>

#include "codecs/bmp.h"
#include "codec_test_util.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "io/codec_progress.h"
#include "io/io_params.h"
#include "io/mem_stream.h"
#include "platform/streams.h"

namespace {

// ---- pictures to write ----

std::unique_ptr<TIEBitmap> Colourful(int32_t w, int32_t h) {
    auto b = std::make_unique<TIEBitmap>(w, h, ie24RGB);
    // Each channel keeps its low 8 bits, so large coordinates wrap round: at x = 12, y = 0 blue is
    // 276 - 256 = 20.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b->SetPixel24(x, y, TBGRTriple{uint8_t(x * 23 + y * 7), uint8_t((x * 5) ^ (y * 31)), uint8_t(255 - x * y)});
    return b;
}

// n distinct colours in runs of three, shifted on every row, so that RLE has runs and
// literals to code.
std::unique_ptr<TIEBitmap> FewColours(int32_t w, int32_t h, int32_t n) {
    auto b = std::make_unique<TIEBitmap>(w, h, ie24RGB);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Every seventh column, from x = 3, takes an index of its own and breaks the runs.
            // With n = 16 row 0 starts 0 0 0 15 1 1 2 2 2 3 2 3.
            const int32_t i = (x % 7 == 3 ? x * 5 + y : x / 3 + y) % n;
            // 37 is odd, so i * 37 differs modulo 256 for all i below 256. Blue alone keeps the n
            // colours apart, as long as n is at most 256.
            b->SetPixel24(x, y, TBGRTriple{uint8_t(i * 37), uint8_t(200 - i * 3), uint8_t(i * 11 + 5)});
        }
    return b;
}

std::unique_ptr<TIEBitmap> BlackAndWhite(int32_t w, int32_t h) {
    auto b = std::make_unique<TIEBitmap>(w, h, ie1g);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = b->GetScanline(y);
        // Fills eight pixels per byte, and the bits past the width too: at 301 pixels the 38th
        // byte has 3 of them. Comparisons go by pixel, so these bits don't matter.
        for (int32_t i = 0; i < b->RowLength(); ++i) row[i] = static_cast<uint8_t>(0x5A ^ (y * 29) ^ i);
    }
    return b;
}

// Puts the bitmap's own alpha over whatever PictureOf stored in each fourth byte. Without an alpha
// channel that byte stays as PictureOf left it.
TRgbaPicture PictureWithAlpha(TIEBitmap& b) {
    TRgbaPicture p = PictureOf(b);
    if (b.HasAlphaChannel())
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x) p.rgba[(static_cast<size_t>(y) * p.width + x) * 4 + 3] = b.GetAlphaPixel(x, y);
    return p;
}

struct TWritten {
    std::vector<uint8_t> bytes;
    bool aborted = false;
};

// With a stream passed in, the writer fills that one and the returned bytes stay empty, because
// they are copied from the local memory stream. Such callers must look into their own stream. The
// params are not const: tests below check the colour map the writer leaves in them.
TWritten Encode(TIEBitmap& bitmap, TIOParamsVals& params, bool writeAlpha = false, TStream* into = nullptr) {
    TWritten w;
    TMemoryStream memory;
    TStream& stream = into != nullptr ? *into : memory;
    TCodecProgress progress;
    // The flag is a field of the result, so an abort set during the encoding reaches the caller
    // without a copy.
    progress.AbortFlag = &w.aborted;
    EncodeBmpStream(stream, &bitmap, params, progress, writeAlpha);
    w.bytes.assign(memory.Memory(), memory.Memory() + memory.Size());
    return w;
}

// 24 and 32 bits give the same params, three samples of 8 bits. What makes a 32-bit file is the
// writeAlpha argument of Encode, so a 32-bit test has to set both.
void SetDepth(TIOParamsVals& params, int32_t bits) {
    params.BITSPERSAMPLE = bits == 24 || bits == 32 ? 8 : bits;
    params.SAMPLESPERPIXEL = bits == 24 || bits == 32 ? 3 : 1;
}

// Clears aborted before decoding, so the value afterwards is the decoder's answer. Callers start
// it at true, which would show up if it were never set. The mask the decoder hands out goes into
// the picture, as it carries the alpha.
TRgbaPicture ReadBack(const std::vector<uint8_t>& bytes, bool& aborted) {
    TIEMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    TIEBitmap bitmap;
    TIOParamsVals params;
    std::unique_ptr<TIEMask> mask;
    TCodecProgress progress;
    aborted = false;
    progress.AbortFlag = &aborted;
    DecodeBmpStream(stream, &bitmap, 0, params, progress, {}, mask);
    return PictureOf(bitmap, mask.get());
}

// Little-endian, with no range check: at + 3 must lie inside the vector. The top byte is widened
// to unsigned before its shift, since a byte of 128 or more shifted by 24 does not fit a signed
// int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// ---- the matrix against ImageMagick ----

enum TSource { Full, Few16, Few200, Bilevel, TwoColours, Indexed };

// How ImageMagick 6 reads a file: with the pixels written, with them but without alpha (it
// takes the fourth byte as alpha only after a 40-byte header), or not at all: after a
// 64-byte (OS/2 2.x) header it reads the colour table as 3-byte entries, although that
// header's entries have 4 bytes like the Windows ones. Our reader checks those files.
enum TImageMagickReads { imPixels, imPixelsAndAlpha, imWrongTable };

// One row of the matrix. Version 2 selects the 12-byte header and 3 the 64-byte one, as the header
// tests below confirm; compression 1 asks for RLE.
struct TWriteCase {
    const char* name;
    int32_t bits;
    uint8_t version;
    uint8_t compression;
    TSource source;
    TImageMagickReads imageMagick;
};

// Sources of the palette cases have no more colours than the depth can hold (200 for 8 bits, 16
// for 4, 2 for 1), so nothing is quantized and pixels can be compared exactly. The names become
// test names: keep them unique, with letters, digits and underscores. Files of 24 and 32 bits have
// no colour table, so their version 3 cases can still go to ImageMagick.
const TWriteCase kWriteCases[] = {
    {"bits24_v0", 24, 0, 0, Full, imPixels},        {"bits24_v1", 24, 1, 0, Full, imPixels},
    {"bits24_v2", 24, 2, 0, Full, imPixels},        {"bits24_v3", 24, 3, 0, Full, imPixels},
    {"bits32_v1", 32, 1, 0, Full, imPixelsAndAlpha}, {"bits32_v3", 32, 3, 0, Full, imPixels},
    {"bits8_v1", 8, 1, 0, Few200, imPixels},        {"bits8_v1_rle", 8, 1, 1, Few200, imPixels},
    {"bits8_v2", 8, 2, 0, Few200, imPixels},        {"bits8_v2_rle", 8, 2, 1, Few200, imPixels},
    {"bits8_v3_rle", 8, 3, 1, Few16, imWrongTable}, {"bits8_indexed", 8, 1, 1, Indexed, imPixels},
    {"bits4_v1", 4, 1, 0, Few16, imPixels},         {"bits4_v1_rle", 4, 1, 1, Few16, imPixels},
    {"bits4_v2", 4, 2, 0, Few16, imPixels},         {"bits4_v3", 4, 3, 0, Few16, imWrongTable},
    {"bits1_v1", 1, 1, 0, Bilevel, imPixels},       {"bits1_v2", 1, 2, 0, Bilevel, imPixels},
    {"bits1_v3", 1, 3, 0, Bilevel, imWrongTable},    {"bits1_twoColours", 1, 1, 0, TwoColours, imPixels},
};

// GoogleTest finds this overload by argument lookup and prints the name in failure messages in
// place of the raw bytes of the struct.
void PrintTo(const TWriteCase& c, std::ostream* os) { *os << c.name; }

class WriterMatrix : public ::testing::TestWithParam<TWriteCase> {};

TEST_P(WriterMatrix, ImageMagickAndOurReaderSeeThePixelsWritten) {
    const TWriteCase& c = GetParam();
    // Rows of 301 pixels also need padding to a multiple of 4 bytes: 903 become 904 at 24 bits, 38
    // become 40 at 1 bit.
    constexpr int32_t w = 301, h = 13;  // odd width; rows longer than one RLE run
    std::unique_ptr<TIEBitmap> source;
    switch (c.source) {
    case Full: source = Colourful(w, h); break;
    case Few16: source = FewColours(w, h, 16); break;
    case Few200: source = FewColours(w, h, 200); break;
    case Bilevel: source = BlackAndWhite(w, h); break;
    case TwoColours:
        source = BlackAndWhite(w, h);
        // A 1-bit picture has just black and white, so it becomes 24-bit before black is replaced.
        // The writer then has to store the two real colours in its table.
        source->ConvertToPixelFormat(ie24RGB);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (source->GetPixel24(x, y) == ieBlackTriple) source->SetPixel24(x, y, TBGRTriple{90, 20, 10});
        break;
    case Indexed:
        source = FewColours(w, h, 200);
        source->ConvertToPixelFormat(ie8p);
        break;
    }
    if (c.bits == 32)
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) source->SetAlphaPixel(x, y, uint8_t(x + 3 * y));
    // Taken after the source is finished, including its conversion and alpha, and before Encode.
    // Changes made by ie8p conversion are thus part of the expectation, while changes made by the
    // writer are caught.
    const TRgbaPicture expected = PictureWithAlpha(*source);
    const TIEPixelKind kindBefore = source->PixelFormat();

    TIOParamsVals params;
    SetDepth(params, c.bits);
    params.BMP_VERSION = c.version;
    params.BMP_COMPRESSION = c.compression;
    TWritten written = Encode(*source, params, c.bits == 32);
    // Stops here on failure, because the lines below index into the bytes and an aborted write may
    // have left none.
    ASSERT_FALSE(written.aborted);
    // The letters "BM", read as a little-endian number.
    EXPECT_EQ(U16(written.bytes, 0), 0x4D42);
    EXPECT_EQ(source->PixelFormat(), kindBefore);
    EXPECT_TRUE(SamePixels(PictureWithAlpha(*source), expected)) << "the writer changed its picture";

    if (c.imageMagick != imWrongTable) {
        TTestFolder folder;
        const std::string file = folder.File("out.bmp");
        WriteFileBytes(file, written.bytes);
        // "convert out.bmp -depth 8 RGBA:-" is the reference decode.
        EXPECT_TRUE(SamePixels(ImageMagickDecode(file), expected, c.imageMagick == imPixelsAndAlpha));
    }

    bool aborted = true;
    EXPECT_TRUE(SamePixels(ReadBack(written.bytes, aborted), expected, c.bits == 32));
    EXPECT_FALSE(aborted);
}

INSTANTIATE_TEST_SUITE_P(Formats, WriterMatrix, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- header fields ----

TEST(BmpWrite, HeaderFieldsOfA24BitFile) {
    auto source = Colourful(3, 2);
    TIOParamsVals params;
    params.SetDpiX(300);
    params.SetDpiY(150);
    // One entry put there beforehand, to show that a write without a palette leaves it alone.
    params.COLORMAP = {TBGRTriple{1, 2, 3}};
    const TWritten w = Encode(*source, params);
    EXPECT_EQ(params.COLORMAPCOUNT(), 1) << "no palette written, the colour map stays";
    const std::vector<uint8_t>& b = w.bytes;
    // Three pixels take 9 bytes, padded to 12 per row: 14 + 40 + 24 = 78.
    ASSERT_EQ(b.size(), 14u + 40 + 2 * 12);
    EXPECT_EQ(U32(b, 2), b.size());   // file size
    EXPECT_EQ(U32(b, 10), 54u);       // pixel offset
    EXPECT_EQ(U32(b, 14), 40u);       // header size
    EXPECT_EQ(U32(b, 18), 3u);
    EXPECT_EQ(U32(b, 22), 2u);        // positive: bottom-up
    EXPECT_EQ(U16(b, 26), 1);
    EXPECT_EQ(U16(b, 28), 24);
    EXPECT_EQ(U32(b, 30), 0u);
    EXPECT_EQ(U32(b, 34), 24u);       // image data size
    EXPECT_EQ(U32(b, 38), 11811u);    // 300 dpi in pixels per metre
    // 150 / 0.0254 is 5905.5, so the value is rounded, not cut off.
    EXPECT_EQ(U32(b, 42), 5906u);
    EXPECT_EQ(U32(b, 46), 0u);        // colours used
    EXPECT_EQ(U32(b, 50), 16777216u); // colours important
    // The bottom row comes first.
    EXPECT_EQ(b[54], source->GetPixel24(0, 1).rgbtBlue);
}

TEST(BmpWrite, CoreHeaderWithThreeByteTableAndTheEndCodeAfterPlainRows) {
    auto source = FewColours(5, 2, 4);
    TIOParamsVals params;
    SetDepth(params, 8);
    params.BMP_VERSION = 2;
    params.BMP_COMPRESSION = 1;  // not possible with this header: plain rows, then (0, 1)
    const TWritten w = Encode(*source, params);
    const std::vector<uint8_t>& b = w.bytes;
    EXPECT_EQ(U32(b, 14), 12u);
    // This header has 16-bit fields for width and depth, at other offsets than the 40-byte one.
    EXPECT_EQ(U16(b, 18), 5);
    EXPECT_EQ(U16(b, 24), 8);
    EXPECT_EQ(U32(b, 10), 14u + 12 + 256 * 3);
    // Five index bytes are padded to 8 per row, and the end code adds 2: 794 + 16 + 2 = 812.
    ASSERT_EQ(b.size(), 14u + 12 + 256 * 3 + 2 * 8 + 2);
    EXPECT_EQ(b[b.size() - 2], 0);
    EXPECT_EQ(b[b.size() - 1], 1);
    // The table is written in full and handed back in the params, although the picture has at most
    // four colours.
    EXPECT_EQ(params.COLORMAPCOUNT(), 256);
}

TEST(BmpWrite, SixtyFourByteHeaderEndsInZeros) {
    auto source = Colourful(2, 2);
    TIOParamsVals params;
    params.BMP_VERSION = 3;
    const TWritten w = Encode(*source, params);
    EXPECT_EQ(U32(w.bytes, 14), 64u);
    EXPECT_EQ(U32(w.bytes, 10), 78u);
    // The first 40 header bytes are followed by 24 that stay zero, offsets 54 to 77. At 24 bits no
    // table follows, so the pixels start at 78.
    for (size_t i = 14 + 40; i < 78; ++i) EXPECT_EQ(w.bytes[i], 0) << i;
}

// ---- RLE codes ----

struct TRleCase {
    const char* name;
    bool rle4;
    // One palette index per byte for both encoders; EncodeRle4Row itself packs two into a byte.
    std::vector<uint8_t> row;
    // Includes the end-of-row code (0, 0) that closes each row.
    std::vector<uint8_t> expected;
};

std::vector<uint8_t> Repeat(uint8_t v, int n) { return std::vector<uint8_t>(static_cast<size_t>(n), v); }
// Odd places hold 200 and even ones a value below 97, so no two neighbours are equal and the
// encoder finds no run.
std::vector<uint8_t> Ramp(int n) {
    std::vector<uint8_t> r;
    for (int i = 0; i < n; ++i) r.push_back(static_cast<uint8_t>(i % 2 ? 200 : i % 97));
    return r;
}
std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t from, size_t to) {
    return std::vector<uint8_t>(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(to));
}
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// In BMP RLE a zero followed by 0, 1 or 2 is an escape code, so a literal block needs at least
// three pixels. Shorter leftovers become runs: 2, 3 gives (1, 2) (1, 3) in RLE8, but one pair (2,
// 0x23) in RLE4, whose runs alternate two indexes. Literal blocks are padded to an even byte
// count: 5 RLE4 pixels take 3 bytes plus one zero. Counts end at 255, so 300 splits into 255 + 45.
const TRleCase kRleCases[] = {
    {"rle8RunsAndTwoLiterals", false, {1, 1, 1, 2, 3, 4, 4}, {3, 1, 1, 2, 1, 3, 2, 4, 0, 0}},
    {"rle8EvenAbsolute", false, {5, 6, 7, 8}, {0, 4, 5, 6, 7, 8, 0, 0}},
    {"rle8OddAbsolutePadded", false, {5, 6, 7}, {0, 3, 5, 6, 7, 0, 0, 0}},
    {"rle8Single", false, {9}, {1, 9, 0, 0}},
    {"rle8LongRun", false, Repeat(7, 300), {255, 7, 45, 7, 0, 0}},
    {"rle8LongLiteral", false, Ramp(300),
     Concat({{0, 255}, Ramp(255), {0}, {0, 45}, Slice(Ramp(300), 255, 300), {0}, {0, 0}})},
    {"rle4RunsAndTwoLiterals", true, {1, 1, 1, 2, 3, 4, 4}, {3, 0x11, 2, 0x23, 2, 0x44, 0, 0}},
    {"rle4OddAbsolute", true, {5, 6, 7}, {0, 3, 0x56, 0x70, 0, 0}},
    {"rle4ThreeBytesPadded", true, {1, 2, 3, 4, 5}, {0, 5, 0x12, 0x34, 0x50, 0, 0, 0}},
    {"rle4Single", true, {5}, {1, 0x50, 0, 0}},
};

void PrintTo(const TRleCase& c, std::ostream* os) { *os << c.name; }

class RleRows : public ::testing::TestWithParam<TRleCase> {};

TEST_P(RleRows, CodeAsExpected) {
    const TRleCase& c = GetParam();
    std::vector<uint8_t> out;
    if (c.rle4)
        EncodeRle4Row(c.row.data(), static_cast<int32_t>(c.row.size()), out);
    else
        EncodeRle8Row(c.row.data(), static_cast<int32_t>(c.row.size()), out);
    EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Codes, RleRows, ::testing::ValuesIn(kRleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- palettes ----

TEST(BmpWrite, FourBitsOfAManyColouredPictureQuantizeToSixteen) {
    auto source = Colourful(40, 30);
    TIOParamsVals params;
    SetDepth(params, 4);
    const TWritten w = Encode(*source, params);
    ASSERT_FALSE(w.aborted);
    EXPECT_EQ(params.COLORMAPCOUNT(), 16);
    EXPECT_EQ(U16(w.bytes, 28), 4);
    bool aborted = true;
    const TRgbaPicture back = ReadBack(w.bytes, aborted);
    std::set<uint32_t> colours;
    // Packs the three channels into one number and leaves alpha out. Quantized pixels cannot match
    // the source exactly, so the test counts colours instead.
    for (size_t i = 0; i < back.rgba.size(); i += 4)
        colours.insert(back.rgba[i] << 16 | back.rgba[i + 1] << 8 | back.rgba[i + 2]);
    EXPECT_LE(colours.size(), 16u);
    // Guards against a quantizer that merges nearly everything, which the upper limit alone would
    // let pass.
    EXPECT_GT(colours.size(), 4u);
}

TEST(BmpWrite, OneBitOfAThreeColourPictureStoresBlackAndWhite) {
    // Three colours do not fit a two-entry table, so the writer falls back to black and white,
    // unlike the two-colour case of the matrix.
    auto source = FewColours(9, 4, 3);
    TIOParamsVals params;
    SetDepth(params, 1);
    const TWritten w = Encode(*source, params);
    ASSERT_FALSE(w.aborted);
    ASSERT_EQ(params.COLORMAPCOUNT(), 2);
    EXPECT_EQ(params.COLORMAP[0], ieBlackTriple);
    EXPECT_EQ(params.COLORMAP[1], ieWhiteTriple);
    EXPECT_EQ(U32(w.bytes, 54), 0u);
    // Second table entry, after 14 + 40 + 4 bytes. Entries are blue, green, red and a zero byte,
    // hence the zero on top.
    EXPECT_EQ(U32(w.bytes, 58), 0x00FFFFFFu);
}

// ---- refusals ----

TEST(BmpWrite, RefusesWhatTheHeadersCannotHold) {
    auto source = Colourful(4, 4);
    TIOParamsVals params;
    params.BMP_VERSION = 4;
    TWritten w = Encode(*source, params);
    EXPECT_TRUE(w.aborted);
    EXPECT_TRUE(w.bytes.empty());

    // The 12-byte header stores the width in 16 bits, at most 65535. Depth and height are valid
    // here, so the width is the reason for the refusal.
    auto wide = std::make_unique<TIEBitmap>(70000, 1, ie1g);
    TIOParamsVals core;
    core.BMP_VERSION = 2;
    SetDepth(core, 1);
    w = Encode(*wide, core);
    EXPECT_TRUE(w.aborted);
    EXPECT_TRUE(w.bytes.empty());

    TIEBitmap empty;
    TIOParamsVals any;
    EXPECT_TRUE(Encode(empty, any).aborted);
}

TEST(BmpWrite, AStreamThatTakesFewerBytesEndsWithTheAbortFlag) {
    auto source = Colourful(20, 20);
    TIOParamsVals params;
    // The whole file would take 54 + 20 * 60 = 1254 bytes, so the stream is full in the middle of
    // the third row.
    TShortStream stream(200);
    TWritten w = Encode(*source, params, false, &stream);
    EXPECT_TRUE(w.aborted);
    EXPECT_EQ(stream.Size(), 200);
    // The header was not patched: its size fields are still 0.
    std::vector<uint8_t> b(stream.Memory(), stream.Memory() + stream.Size());
    EXPECT_EQ(U32(b, 2), 0u);
}

TEST(BmpWrite, WritesAtTheStreamPositionAndEndsAfterItsData) {
    auto source = Colourful(5, 3);
    TIOParamsVals params;
    TMemoryStream stream;
    const std::vector<uint8_t> lead(17, 0xAB);
    stream.WriteBuffer(lead.data(), 17);
    TWritten w = Encode(*source, params, false, &stream);
    ASSERT_FALSE(w.aborted);
    // The size fields are filled in after the rows, so the writer has to go back to the header and
    // then return to the end.
    EXPECT_EQ(stream.Position(), stream.Size());
    // Skips the 17 leading bytes, so the offsets below count from the picture's own header.
    std::vector<uint8_t> b(stream.Memory() + 17, stream.Memory() + stream.Size());
    EXPECT_EQ(U32(b, 2), b.size()) << "sizes count from the picture's start";
    EXPECT_EQ(U32(b, 10), 54u);
    bool aborted = true;
    EXPECT_TRUE(SamePixels(ReadBack(b, aborted), PictureOf(*source)));
}

TEST(BmpWrite, AProgressHandlerThatAbortsStopsTheWriter) {
    auto source = Colourful(4, 50);
    TIOParamsVals params;
    TMemoryStream stream;
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    int32_t calls = 0;
    progress.OnProgress = [&](TObject*, int32_t per) {
        ++calls;
        // The handler sets the same flag the writer watches through AbortFlag; there is no return
        // value to stop it with.
        if (per >= 10) aborted = true;
    };
    EncodeBmpStream(stream, source.get(), params, progress, false);
    EXPECT_TRUE(aborted);
    // With 50 rows the percentage grows by 2 per row: calls report 0, 2, 4, 6, 8 and 10, and the
    // sixth sets the flag.
    EXPECT_EQ(calls, 6);
    // The call comes before its row is written, so five rows of 12 bytes follow the 54 header
    // bytes: 114 in all.
    EXPECT_EQ(stream.Size(), 54 + 5 * 12);
}

}  // namespace

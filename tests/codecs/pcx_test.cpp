// PCX and DCX: files of every ppmtopcx variant read with pcxtoppm's pixels, pcxtoppm reads
// what we write with our pixels, hand-made files for the run-length and header rules,
// broken and forged files, DCX pages read by ImageMagick and Pillow, page insertion, and
// the component's PCX stream headers and DCX members.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "codecs/pcx/pcx.h"
#include "codec_test_util.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/format_registry.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/io_startup.h"
#include "platform/exception.h"
#include "platform/streams.h"
#include "platform/unaligned.h"

namespace {

// The result of one decode. ReadPcx and ReadDcx point the codec's abort flag at `aborted`, so the
// object lives on the heap and keeps its address while the decoder may still write to it.
struct TPcxRead {
    TIEBitmap bitmap;
    TIOParamsVals params;
    bool aborted = false;
};

TMemoryStream StreamOf(const std::vector<uint8_t>& bytes) {
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Writing leaves the position behind the last byte. Without the rewind a decoder would start
    // at the end and find nothing.
    s.SetPosition(0);
    return s;
}

// Copies the whole stream from its first byte, wherever the current position is.
std::vector<uint8_t> BytesOf(TMemoryStream& s) { return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size()); }

// Decodes bytes as one PCX picture. It asserts nothing itself: the outcome stays in `aborted`, so
// that tests of broken files can expect a failure. With paramsOnly the caller is after the
// header's values rather than the pixels.
std::unique_ptr<TPcxRead> ReadPcx(const std::vector<uint8_t>& bytes, bool paramsOnly = false) {
    auto r = std::make_unique<TPcxRead>();
    TMemoryStream s = StreamOf(bytes);
    TCodecProgress progress;
    progress.AbortFlag = &r->aborted;
    DecodePcxStream(s, &r->bitmap, r->params, s.Size(), progress, paramsOnly);
    return r;
}

// Encodes bitmap with the depth, compression and resolution asked for in params and returns the
// bytes written. The abort state is copied out only when the caller passes a pointer, so a caller
// that passes none has to notice a failed write from the bytes.
std::vector<uint8_t> WritePcx(TIEBitmap& bitmap, TIOParamsVals& params, bool* aborted = nullptr) {
    TMemoryStream s;
    bool abort = false;
    TCodecProgress progress;
    progress.AbortFlag = &abort;
    EncodePcxStream(s, &bitmap, params, progress);
    if (aborted != nullptr) *aborted = abort;
    return BytesOf(s);
}

// An ie24RGB picture of an RGBA picture's colours.
void FillFrom(TIEBitmap& bitmap, const TRgbaPicture& p) {
    bitmap.Allocate(p.width, p.height, ie24RGB);
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            // Four bytes a pixel, row after row: in a picture 33 wide, pixel (2, 1) starts at 4 *
            // (33 + 2) = 140. The cast keeps the product out of 32-bit arithmetic. TBGRTriple
            // takes blue first, hence the reversed order, and the alpha byte is dropped.
            const uint8_t* c = &p.rgba[4 * (static_cast<size_t>(y) * p.width + x)];
            bitmap.SetPixel24(x, y, TBGRTriple{c[2], c[1], c[0]});
        }
}

// pcxtoppm's decode of a file.
TRgbaPicture Pcxtoppm(const TTestFolder& dir, const std::string& file) {
    const std::string ppm = dir.File("ref.ppm");
    // When the tool fails the caller gets an empty picture to compare with, not the decode of a
    // partly written ppm.
    if (!RunShell("pcxtoppm " + Quoted(file) + " > " + Quoted(ppm))) return {};
    return ImageMagickDecode(ppm);
}

// A PCX header for hand-made files.
std::vector<uint8_t> PcxHeader(uint8_t bits, uint8_t planes, int32_t width, int32_t height, int32_t bytesPerLine,
                               uint8_t encoding = 1) {
    // The fields not set below stay 0, among them the left and top edges at bytes 4 and 6. Nothing
    // is checked here, so tests can ask for headers that no real picture has.
    std::vector<uint8_t> h(128, 0);
    h[0] = 10;
    h[1] = 5;
    h[2] = encoding;
    h[3] = bits;
    // The header holds the last column and row, not the size: with the left edge at 0, a width of
    // 4 is stored as 3.
    StoreAt<uint16_t>(&h[8], static_cast<uint16_t>(width - 1));
    StoreAt<uint16_t>(&h[10], static_cast<uint16_t>(height - 1));
    StoreAt<uint16_t>(&h[12], 72);
    StoreAt<uint16_t>(&h[14], 72);
    h[65] = planes;
    // The length of one plane's line, not of the whole row: three planes of 2 bytes make a row of
    // 6.
    StoreAt<uint16_t>(&h[66], static_cast<uint16_t>(bytesPerLine));
    return h;
}

// ---- reading what ppmtopcx writes ----

struct TPpmtopcxCase {
    const char* name;
    const char* reduce;   // convert options that make the source's colours
    const char* options;  // ppmtopcx options
    int32_t bits, planes; // what the file holds
};

// The last two numbers are what the header must say. The same 16 colours come both as four planes
// of 1 bit and as one plane of 4 bits, which take different paths to the same palette index.
const TPpmtopcxCase kPpmtopcx[] = {
    {"Default16Colours", "-colors 16", "", 1, 4},
    {"Planes4", "-colors 16", "-planes=4", 1, 4},
    {"Packed4Bit", "-colors 16", "-packed", 4, 1},
    {"Packed2Bit", "-colors 4", "-packed", 2, 1},
    {"TwoColours", "-colors 2", "", 1, 1},
    {"Planes2", "-colors 4", "-planes=2", 1, 2},
    {"Planes3", "-colors 8", "-planes=3", 1, 3},
    {"EightBit", "-colors 200", "-8bit", 8, 1},
    {"TwentyFourBit", "", "-24bit", 8, 3},
};

class PcxFromPpmtopcx : public ::testing::TestWithParam<TPpmtopcxCase> {};

// Makes a picture with few enough colours for the variant, lets ppmtopcx write it, and checks that
// our decoder and pcxtoppm agree on the pixels.
TEST_P(PcxFromPpmtopcx, ReadsWithPcxtoppmsPixels) {
    // A fatal failure inside a helper only returns from that helper. The wrapper is what ends this
    // test when the tool is missing.
    ASSERT_NO_FATAL_FAILURE(RequireTool("ppmtopcx", "netpbm"));
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    TTestFolder dir;
    const std::string src = dir.File("src.ppm"), file = dir.File("f.pcx");
    // A width of 33 makes the packed rows end inside a byte: 33 bits at 1 bit a pixel are 4 bytes
    // and 1 bit, 132 bits at 4 bits a pixel are 16 bytes and a half.
    const std::string cmd = "convert -size 33x17 plasma:fractal -seed 5 " + std::string(GetParam().reduce) +
                            " +dither -depth 8 " + Quoted(src) + " && ppmtopcx " + GetParam().options + " " +
                            Quoted(src) + " > " + Quoted(file);
    ASSERT_TRUE(RunShell(cmd)) << cmd;
    const auto bytes = ReadFileBytes(file);
    // Comes before the reads of bytes 3 and 65, which need a complete 128-byte header.
    ASSERT_GT(bytes.size(), 128u);
    // Makes sure the options really gave the layout this row is about. Otherwise the test could
    // pass on a file of another kind.
    ASSERT_EQ(bytes[3], GetParam().bits);
    ASSERT_EQ(bytes[65], GetParam().planes);
    auto r = ReadPcx(bytes);
    ASSERT_FALSE(r->aborted);
    // The reference is pcxtoppm's view of the same file, not src.ppm, so anything ppmtopcx changed
    // while writing does not count against our reader.
    EXPECT_TRUE(SamePixels(PictureOf(r->bitmap), Pcxtoppm(dir, file)));
    // Four planes of 1 bit are reported as what they amount to, one sample of 4 bits with 2^4 = 16
    // colours, not as the 1 x 4 of the header.
    if (GetParam().bits == 1 && GetParam().planes == 4) {
        EXPECT_EQ(r->params.BITSPERSAMPLE, 4);
        EXPECT_EQ(r->params.SAMPLESPERPIXEL, 1);
        EXPECT_EQ(r->params.COLORMAPCOUNT(), 16);
    }
}

// Names the instances after the table's rows instead of their index. GoogleTest takes only
// letters, digits and underscores here, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(Variants, PcxFromPpmtopcx, ::testing::ValuesIn(kPpmtopcx),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- writing for pcxtoppm (and ImageMagick) ----

struct TPcxWriteCase {
    const char* name;
    const char* reduce;
    // The depth asked of the encoder. The file may hold another one, as the last row of the table
    // shows.
    int32_t bitsPerSample, samplesPerPixel;
    // 1 for run-length coding, 0 for plain bytes. The same value is expected back in byte 2 of the
    // file.
    uint8_t compression;
    bool blackWhite;  // the picture is ie1g
};

const TPcxWriteCase kPcxWrites[] = {
    {"TwentyFourBitRle", "", 8, 3, 1, false},
    {"TwentyFourBitPlain", "", 8, 3, 0, false},
    {"EightBit", "-colors 200", 8, 1, 1, false},
    {"FourBit", "-colors 16", 4, 1, 1, false},
    {"OneBitTwoColours", "-colors 2", 1, 1, 1, false},
    {"OneBitBlackWhite", "-monochrome", 1, 1, 1, true},
    // PCX stores no 3 x 2 bits: the picture's own 24 bits are written.
    {"UnstorableDepth", "", 3, 2, 1, false},
};

class PcxForPcxtoppm : public ::testing::TestWithParam<TPcxWriteCase> {};

// Writes a picture at the depth asked for and has two readers return it: an outside tool, and our
// own decoder. Both must give the source's pixels exactly, so the colours are reduced beforehand
// to what the depth can hold.
TEST_P(PcxForPcxtoppm, PcxtoppmReadsOurPixels) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("pcxtoppm", "netpbm"));
    TTestFolder dir;
    const std::string src = dir.File("src.ppm");
    const std::string cmd = "convert -size 33x17 plasma:fractal -seed 9 " + std::string(GetParam().reduce) +
                            " +dither -depth 8 -type TrueColor " + Quoted(src);
    ASSERT_TRUE(RunCommand(cmd)) << cmd;
    // Read back after the colour reduction, so this is what the file has to reproduce, not the
    // plasma picture before it.
    const TRgbaPicture source = ImageMagickDecode(src);
    TIEBitmap bitmap;
    FillFrom(bitmap, source);
    if (GetParam().blackWhite) bitmap.ConvertToPixelFormat(ie1g);
    TIOParamsVals params;
    params.BITSPERSAMPLE = GetParam().bitsPerSample;
    params.SAMPLESPERPIXEL = GetParam().samplesPerPixel;
    params.PCX_COMPRESSION = GetParam().compression;
    // Starts as true, so the assertion below holds only if WritePcx really reported success.
    bool aborted = true;
    const auto bytes = WritePcx(bitmap, params, &aborted);
    ASSERT_FALSE(aborted);
    EXPECT_EQ(bytes[2], GetParam().compression);
    const std::string file = dir.File("ours.pcx");
    WriteFileBytes(file, bytes);
    // pcxtoppm reads run-length coded files only; ImageMagick reads the plain ones (but
    // shows 1-bit files inverted, so those are left to pcxtoppm).
    EXPECT_TRUE(SamePixels(GetParam().compression != 0 ? Pcxtoppm(dir, file) : ImageMagickDecode(file), source));
    // This also covers the plain file, which pcxtoppm cannot check.
    auto back = ReadPcx(bytes);
    ASSERT_FALSE(back->aborted);
    EXPECT_TRUE(SamePixels(PictureOf(back->bitmap), source));
}

INSTANTIATE_TEST_SUITE_P(Depths, PcxForPcxtoppm, ::testing::ValuesIn(kPcxWrites),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PcxWrite, OddWidthGivesEvenLinesOfThreePlanes) {
    TIEBitmap bitmap(5, 2, ie24RGB);
    // The triple is blue, green, red, so the three planes get clearly different values: red from
    // 200, green from 10, blue from 0. Row 1 is not filled, and only its size is checked.
    for (int x = 0; x < 5; ++x) bitmap.SetPixel24(x, 0, TBGRTriple{uint8_t(x), uint8_t(10 + x), uint8_t(200 + x)});
    TIOParamsVals params;
    params.PCX_COMPRESSION = 0;
    params.PCX_VERSION = 3;
    params.SetDpiX(300);
    params.SetDpiY(150);
    const auto bytes = WritePcx(bitmap, params);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[1], 3);
    EXPECT_EQ(ReadPcx(bytes)->params.PCX_VERSION, 3);
    // Five pixels need 5 bytes a plane-line, rounded up to the even 6.
    EXPECT_EQ(LoadAt<uint16_t>(&bytes[66]), 6);
    EXPECT_EQ(bytes[65], 3);
    EXPECT_EQ(LoadAt<uint16_t>(&bytes[68]), 0);
    // The last column, 5 - 1.
    EXPECT_EQ(LoadAt<uint16_t>(&bytes[8]), 4);
    EXPECT_EQ(LoadAt<uint16_t>(&bytes[12]), 300);
    EXPECT_EQ(LoadAt<uint16_t>(&bytes[14]), 150);
    // The header, then 2 rows of 3 planes of 6 bytes: 164 bytes, with no palette after them.
    ASSERT_EQ(bytes.size(), 128u + 2u * 3u * 6u);
    // Row 0: red plane, green plane, blue plane, each padded with 0.
    const std::vector<uint8_t> row0(bytes.begin() + 128, bytes.begin() + 128 + 18);
    EXPECT_EQ(row0, (std::vector<uint8_t>{200, 201, 202, 203, 204, 0, 10, 11, 12, 13, 14, 0, 0, 1, 2, 3, 4, 0}));
}

// In PCX a byte with its two top bits set is a run marker whose low six bits are the count, so a
// run holds at most 63. The 70 equal bytes split into 63 (0xC0 + 63 = 255) and 7 (0xC0 + 7 = 199).
// The value 200 looks like a marker itself and must be written as a run of one, 193 then 200,
// while 5 can stand alone.
TEST(PcxWrite, RunLengthCodesRunsAndCountLikeBytes) {
    // One 8-bit gray-free row: 70 equal bytes, then a lone 200, then a lone 5.
    TIEBitmap bitmap(72, 1, ie24RGB);
    for (int x = 0; x < 70; ++x) bitmap.SetPixel24(x, 0, TBGRTriple{7, 7, 7});
    bitmap.SetPixel24(70, 0, TBGRTriple{200, 200, 200});
    bitmap.SetPixel24(71, 0, TBGRTriple{5, 5, 5});
    TIOParamsVals params;
    const auto bytes = WritePcx(bitmap, params);
    EXPECT_EQ(bytes[1], 5);  // the default version
    EXPECT_EQ(bytes[2], 1);  // run-length coding by default
    // Each plane-line: (255, 7) for 63, (199, 7) for 7, (193, 200), 5.
    const std::vector<uint8_t> plane = {255, 7, 199, 7, 193, 200, 5};
    // Red, green and blue are equal in every pixel, so the three plane-lines are coded alike. The
    // even width of 72 needs no padding byte, which would otherwise show up after the 5.
    std::vector<uint8_t> expected;
    for (int p = 0; p < 3; ++p) expected.insert(expected.end(), plane.begin(), plane.end());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 128, bytes.end()), expected);
}

// ---- hand-made files ----

TEST(PcxRead, RunsCrossingLineEndsFillTheNextLines) {
    // 2 x 2, three planes of 2 bytes: one run of 12 bytes covers every plane-line.
    auto file = PcxHeader(8, 3, 2, 2, 2);
    // 0xCC is 0xC0 + 12, and 12 is 2 rows of 3 planes of 2 bytes.
    file.insert(file.end(), {0xCC, 0x40});
    auto r = ReadPcx(file);
    ASSERT_FALSE(r->aborted);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(r->bitmap.GetPixel24(x, y), (TBGRTriple{0x40, 0x40, 0x40}));
    // A run of 3 over a 2-byte line: red (9, 9), green (9, 1), blue (2, 3).
    auto split = PcxHeader(8, 3, 2, 1, 2);
    // Unpacks to 9, 9, 9, 1, 2, 3. The third 9 belongs to the green line, so a decoder that
    // dropped the rest of a run at a line's end would shift what follows.
    split.insert(split.end(), {0xC3, 9, 1, 2, 3});
    auto s = ReadPcx(split);
    ASSERT_FALSE(s->aborted);
    EXPECT_EQ(s->bitmap.GetPixel24(0, 0), (TBGRTriple{2, 9, 9}));
    EXPECT_EQ(s->bitmap.GetPixel24(1, 0), (TBGRTriple{3, 1, 9}));
}

// A file whose bytes go on far beyond its rows (here 256 MiB of nothing, never held by the
// test) is read only as far as the rows need, a block at a time.
TEST(PcxRead, ReadsOnlyWhatTheRowsUse) {
    // Pretends to be a file of kSize bytes: the given ones first, then zeros made up on demand. It
    // counts what the decoder asks for and gets.
    class TPaddedStream : public TStream {
    public:
        explicit TPaddedStream(std::vector<uint8_t> bytes) : fBytes(std::move(bytes)) {}
        int64_t Read(void* buffer, int64_t count) override {
            // What is left of the pretended file, limited to the request. At or beyond the end
            // this is 0 bytes, which is why Seek needs no upper limit.
            const int64_t n = std::clamp<int64_t>(kSize - fPosition, 0, count);
            // Records the size asked for, not the size delivered, so an oversized request shows
            // even near the end.
            largest = std::max(largest, count);
            total += n;
            auto* out = static_cast<uint8_t*>(buffer);
            for (int64_t i = 0; i < n; ++i) {
                const int64_t at = fPosition + i;
                out[i] = at < static_cast<int64_t>(fBytes.size()) ? fBytes[static_cast<size_t>(at)] : 0;
            }
            fPosition += n;
            return n;
        }
        int64_t Write(const void*, int64_t) override { return 0; }
        int64_t Seek(int64_t offset, TSeekOrigin origin) override {
            fPosition = (origin == soBeginning ? 0 : origin == soCurrent ? fPosition : kSize) + offset;
            return fPosition;
        }
        int64_t Size() override { return kSize; }
        int64_t largest = 0, total = 0;

    private:
        const int64_t kSize = int64_t{256} << 20;
        std::vector<uint8_t> fBytes;
        int64_t fPosition = 0;
    };
    auto file = PcxHeader(8, 3, 2, 2, 2);
    file.insert(file.end(), {0xCC, 0x40});
    TPaddedStream stream(file);
    TIEBitmap bitmap;
    TIOParamsVals params;
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    // The full 256 MiB are announced as the data's size, so only the decoder's own restraint
    // limits what it reads.
    DecodePcxStream(stream, &bitmap, params, stream.Size(), progress, false);
    ASSERT_FALSE(aborted);
    EXPECT_EQ(bitmap.GetPixel24(1, 1), (TBGRTriple{0x40, 0x40, 0x40}));
    // The picture needs 130 bytes. A limit of 1 MiB leaves room for a reading buffer but fails a
    // decoder that loads the announced size, in one go or in many small reads.
    EXPECT_LE(stream.largest, 1 << 20);
    EXPECT_LE(stream.total, 1 << 20);
}

TEST(PcxRead, AZeroResolutionGivesTheDefaultForBoth) {
    auto file = PcxHeader(8, 3, 1, 1, 2, 0);
    // The horizontal value is valid on its own. It must be given up as well, so that the two never
    // come from different sources.
    StoreAt<uint16_t>(&file[12], 300);
    StoreAt<uint16_t>(&file[14], 0);
    // One row of three planes of 2 bytes.
    file.insert(file.end(), 6, 0);
    auto r = ReadPcx(file, true);
    ASSERT_FALSE(r->aborted);
    EXPECT_EQ(r->params.DPIX(), DefaultDpiX);
    EXPECT_EQ(r->params.DPIY(), DefaultDpiY);
}

TEST(PcxRead, BadHeadersAndShortDataAbort) {
    struct TCase {
        const char* name;
        std::vector<uint8_t> file;
    };
    // Appends n zero bytes. For a 4 x 4 picture in three planes of 4 bytes, 48 is the exact
    // amount, in run-length files too, since a 0 is no marker and stands for itself. The damaged
    // header field is then the only reason left to abort.
    auto withData = [](std::vector<uint8_t> h, size_t n) {
        h.insert(h.end(), n, 0);
        return h;
    };
    auto badManufacturer = withData(PcxHeader(8, 3, 4, 4, 4), 48);
    badManufacturer[0] = 11;
    auto badEncoding = withData(PcxHeader(8, 3, 4, 4, 4), 48);
    badEncoding[2] = 2;
    auto negativeWidth = withData(PcxHeader(8, 3, 4, 4, 4), 48);
    // With the right edge at 3 the width becomes 3 - 9 + 1 = -5.
    StoreAt<uint16_t>(&negativeWidth[4], 9);  // xmin beyond xmax
    const auto header = PcxHeader(8, 3, 4, 4, 4);
    // Where the header is sound, the data is what falls short: 47 bytes are one less than the 48
    // needed, and 100 bytes hold the 16 of the 8-bit picture but not the 768 of its palette. The
    // forged size asks for almost 13 GB of pixels from 64 bytes, which must be refused and not
    // allocated.
    const TCase cases[] = {
        {"manufacturer", badManufacturer},
        {"encoding", badEncoding},
        {"bits above 8", withData(PcxHeader(9, 1, 4, 4, 4), 48)},
        {"width below 1", negativeWidth},
        {"bytes per line too short", withData(PcxHeader(8, 3, 8, 2, 4, 0), 48)},
        {"no room for the 256 colours", withData(PcxHeader(8, 1, 4, 4, 4, 0), 100)},
        {"five bits", withData(PcxHeader(5, 1, 4, 4, 4, 0), 1000)},
        {"data ends inside the picture", withData(PcxHeader(8, 3, 4, 4, 4, 0), 47)},
        {"run-length data ends inside a run", [] {
             // 0xC5 announces five copies of a byte that does not follow.
             auto f = PcxHeader(8, 3, 4, 4, 4);
             f.push_back(0xC5);
             return f;
         }()},
        {"header only", std::vector<uint8_t>(header.begin(), header.begin() + 100)},
        {"forged size", withData(PcxHeader(8, 3, 65535, 65535, 65535), 64)},
    };
    for (const TCase& c : cases) {
        auto r = ReadPcx(c.file);
        EXPECT_TRUE(r->aborted) << c.name;
    }
}

// ---- DCX ----

// ImageMagick's decode of page k of a DCX file.
TRgbaPicture ImageMagickPage(const std::string& file, int32_t k) {
    TRgbaPicture p;
    // The prefix makes ImageMagick use its DCX reader and the number in brackets picks the page.
    // The quotes keep the shell from taking the brackets as a pattern.
    const std::string name = Quoted("DCX:" + file + "[" + std::to_string(k) + "]");
    const std::vector<uint8_t> size = CommandOutput("identify -format '%w %h' " + name);
    // The raw RGBA output below carries no size, so it is asked for first. If the two numbers
    // cannot be read, the picture stays empty.
    if (std::sscanf(std::string(size.begin(), size.end()).c_str(), "%d %d", &p.width, &p.height) != 2) return {};
    p.rgba = CommandOutput("convert " + name + " -depth 8 RGBA:-");
    return p;
}


// Inserts bitmap as page index of a DCX held in memory and returns the resulting stream. The
// vector is taken by value, so the caller's bytes stay as they were, and an empty vector starts a
// new DCX.
std::vector<uint8_t> InsertPage(std::vector<uint8_t> dcx, TIEBitmap& bitmap, int32_t index, bool* aborted = nullptr) {
    TMemoryStream s = StreamOf(dcx);
    TIOParamsVals params;
    params.SetImageIndex(index);
    bool abort = false;
    TCodecProgress progress;
    progress.AbortFlag = &abort;
    InsertDcxPage(s, &bitmap, params, progress);
    if (aborted != nullptr) *aborted = abort;
    return BytesOf(s);
}

std::unique_ptr<TPcxRead> ReadDcx(const std::vector<uint8_t>& bytes, int32_t index) {
    auto r = std::make_unique<TPcxRead>();
    // The page is chosen through params, so this must come before the decode. Afterwards params
    // tells which page was really read.
    r->params.SetImageIndex(index);
    TMemoryStream s = StreamOf(bytes);
    TCodecProgress progress;
    progress.AbortFlag = &r->aborted;
    DecodeDcxStream(s, &r->bitmap, r->params, progress, false);
    return r;
}

int32_t PageCount(const std::vector<uint8_t>& bytes) {
    TMemoryStream s = StreamOf(bytes);
    return GetDcxPageCount(s);
}

// Single-colour pages, told apart by their colour.
std::unique_ptr<TIEBitmap> Page(uint8_t red, int32_t width = 6, int32_t height = 4) {
    // Blue grows by 20 a column and green by 30 a row, so pixel (1, 2) is blue 20, green 60 and
    // the page's red. This shows swapped rows, columns or channels as well as swapped pages.
    // Beyond column 12 or row 8 the values no longer fit a byte and wrap.
    auto b = std::make_unique<TIEBitmap>(width, height, ie24RGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) b->SetPixel24(x, y, TBGRTriple{uint8_t(x * 20), uint8_t(y * 30), red});
    return b;
}

TEST(Dcx, InsertingBuildsPagesInTheirPlaces) {
    auto a = Page(10), b = Page(20), c = Page(30), d = Page(40);
    bool aborted = true;
    std::vector<uint8_t> dcx = InsertPage({}, *a, 0, &aborted);  // an empty stream: a new one-page DCX
    ASSERT_FALSE(aborted);
    EXPECT_EQ(PageCount(dcx), 1);
    dcx = InsertPage(dcx, *b, 1);
    dcx = InsertPage(dcx, *c, 0);  // before the first
    dcx = InsertPage(dcx, *d, 9);  // beyond the last: appended
    ASSERT_EQ(PageCount(dcx), 4);
    EXPECT_EQ(LoadAt<uint32_t>(&dcx[0]), 0x3ADE68B1u);
    EXPECT_EQ(LoadAt<uint32_t>(&dcx[4 * 5]), 0u);  // the closing entry
    // By red value, the insertions give 10, then 10 20, then 30 10 20, then 30 10 20 40.
    const uint8_t order[] = {30, 10, 20, 40};
    for (int i = 0; i < 4; ++i) {
        auto r = ReadDcx(dcx, i);
        ASSERT_FALSE(r->aborted) << i;
        EXPECT_EQ(r->bitmap.GetPixel24(1, 2), (TBGRTriple{20, 60, order[i]})) << i;
    }
    // An index beyond the last page reads the last page and says so.
    auto last = ReadDcx(dcx, 7);
    EXPECT_EQ(last->bitmap.GetPixel24(0, 0).rgbtRed, 40);
    EXPECT_EQ(last->params.DCX_IMAGEINDEX(), 3);
    EXPECT_EQ(last->params.IMAGEINDEX(), 3);
}

TEST(Dcx, AtMost1024EntriesAreReadAndAFullTableNeedsNoClosingZero) {
    auto red = Page(77);
    const std::vector<uint8_t> one = InsertPage({}, *red, 0);
    // The first table entry, at byte 4, is the page's offset from the start of the file. With a
    // single page, everything from there on is its PCX.
    const std::vector<uint8_t> pcx(one.begin() + LoadAt<uint32_t>(&one[4]), one.end());
    // 1024 entries naming the page, then a 1025th entry that names nothing: a reader that
    // takes one entry more refuses the file, one that takes one less counts 1023 pages.
    const uint32_t pageAt = 4 + 4 * 1025;
    std::vector<uint8_t> dcx(pageAt);
    StoreAt<uint32_t>(&dcx[0], 0x3ADE68B1u);
    for (int i = 1; i <= 1024; ++i) StoreAt<uint32_t>(&dcx[4 * i], pageAt);
    // Points far beyond the end of the file, so it cannot pass for a page if it is read.
    StoreAt<uint32_t>(&dcx[4 * 1025], 0xFFFFFFF0u);
    dcx.insert(dcx.end(), pcx.begin(), pcx.end());
    TMemoryStream s = StreamOf(dcx);
    EXPECT_TRUE(IsDcxStream(s));
    EXPECT_EQ(PageCount(dcx), 1024);
    auto last = ReadDcx(dcx, 5000);
    ASSERT_FALSE(last->aborted);
    // Index 5000 falls back to the last page, 1024 - 1.
    EXPECT_EQ(last->params.DCX_IMAGEINDEX(), 1023);
    EXPECT_EQ(last->bitmap.GetPixel24(1, 2), (TBGRTriple{20, 60, 77}));
}

TEST(Dcx, EightBitPagesEachReadTheirOwnPalette) {
    // Each page's 256 colours end its own block: the first page must not take the last one's.
    std::vector<uint8_t> dcx;
    for (uint8_t red : {10, 200}) {
        auto page = Page(red);
        TMemoryStream s = StreamOf(dcx);
        TIOParamsVals params;
        params.SetImageIndex(9);  // after the last page
        // One sample of 8 bits makes the encoder write palette indices with the 256 colours behind
        // them. A page has 6 x 4 = 24 different colours, so the palette can hold them exactly.
        params.BITSPERSAMPLE = 8;
        params.SAMPLESPERPIXEL = 1;
        bool abort = false;
        TCodecProgress progress;
        progress.AbortFlag = &abort;
        InsertDcxPage(s, page.get(), params, progress);
        ASSERT_FALSE(abort);
        dcx = BytesOf(s);
    }
    ASSERT_EQ(PageCount(dcx), 2);
    for (int i = 0; i < 2; ++i) {
        auto r = ReadDcx(dcx, i);
        ASSERT_FALSE(r->aborted) << i;
        EXPECT_EQ(r->params.BITSPERSAMPLE, 8);
        // If the first page took its colours from the end of the file, its red would come out as
        // 200 instead of 10.
        EXPECT_EQ(r->bitmap.GetPixel24(1, 2), (TBGRTriple{20, 60, uint8_t(i == 0 ? 10 : 200)})) << i;
    }
}

TEST(Dcx, SomethingElseIsLeftAlone) {
    const std::vector<uint8_t> other = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    auto page = Page(1);
    bool aborted = false;
    // A stream that is neither empty nor a DCX is refused and must come back byte for byte.
    EXPECT_EQ(InsertPage(other, *page, 0, &aborted), other);
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(ReadDcx(other, 0)->aborted);
    // A table whose offset lies beyond the end.
    std::vector<uint8_t> forged = {0xB1, 0x68, 0xDE, 0x3A, 0x00, 0x10, 0, 0, 0, 0, 0, 0};
    TMemoryStream s = StreamOf(forged);
    EXPECT_FALSE(IsDcxStream(s));
    EXPECT_TRUE(ReadDcx(forged, 0)->aborted);
}

TEST(Dcx, ImageMagickAndPillowReadOurPagesAndWeReadImageMagicks) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    ASSERT_NO_FATAL_FAILURE(RequireTool("/usr/bin/python3", "python3"));
    ASSERT_TRUE(RunCommand("/usr/bin/python3 -c 'import PIL'"))
        << "Pillow is missing: install the Debian package python3-pil";
    TTestFolder dir;
    // Pillow takes the planes of a line as width bytes apart, not bytes-per-line: even widths.
    auto a = Page(10, 8, 5), b = Page(200, 4, 9), c = Page(90, 12, 3);
    std::vector<uint8_t> dcx = InsertPage({}, *a, 0);
    dcx = InsertPage(dcx, *b, 1);
    dcx = InsertPage(dcx, *c, 2);
    const std::string file = dir.File("ours.dcx");
    WriteFileBytes(file, dcx);
    TIEBitmap* pages[] = {a.get(), b.get(), c.get()};
    const std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nfor i in range(im.n_frames):\n"
        "    im.seek(i)\n    im.convert('RGBA').save(sys.argv[2] + str(i) + '.png')\n";
    // The script saves the pages it finds as pil0.png, pil1.png and so on, one for each frame
    // Pillow counts.
    WriteFileBytes(dir.File("pages.py"), std::vector<uint8_t>(script.begin(), script.end()));
    ASSERT_TRUE(RunCommand("/usr/bin/python3 " + Quoted(dir.File("pages.py")) + " " + Quoted(file) + " " +
                           Quoted(dir.File("pil"))));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("page " + std::to_string(i));
        // The reference is the bitmap that went into the file, not our decode of it, so an error
        // shared by our writer and reader would still show.
        const TRgbaPicture ours = PictureOf(*pages[i]);
        EXPECT_TRUE(SamePixels(ImageMagickPage(file, i), ours));
        EXPECT_TRUE(SamePixels(ImageMagickDecode(dir.File("pil" + std::to_string(i) + ".png")), ours));
    }
    // A fourth picture would mean that Pillow read an entry past our table's closing zero.
    EXPECT_FALSE(RunCommand("test -e " + Quoted(dir.File("pil3.png"))));

    const std::string theirs = dir.File("im.dcx");
    // The second page has an alpha channel, which ImageMagick stores as a fourth plane.
    ASSERT_TRUE(RunCommand("convert -size 9x7 plasma:fractal -seed 1 \\( -size 3x4 xc:orange -fill blue -draw "
                           "'point 1,0' \\) DCX:" + Quoted(theirs)));
    const auto bytes = ReadFileBytes(theirs);
    EXPECT_EQ(CountDcxImages(theirs), 2);
    for (int i = 0; i < 2; ++i) {
        auto r = ReadDcx(bytes, i);
        ASSERT_FALSE(r->aborted);
        EXPECT_TRUE(SamePixels(PictureOf(r->bitmap), ImageMagickPage(theirs, i)));
    }
}

// ---- the component ----

TEST(PcxComponent, StreamHeadersCarryTheLengthAndChainPictures) {
    TImvoraIO io;
    io.SetStreamHeaders(true);
    TMemoryStream stream;
    auto first = Page(11), second = Page(22, 9, 3);
    io.IEBitmap()->Assign(first.get());
    io.SavePcxToStream(stream);
    ASSERT_FALSE(io.Aborting());
    // The end of the first header and its PCX data. The second save has to continue from here, and
    // the first load below has to stop here.
    const int64_t firstEnd = stream.Position();
    io.IEBitmap()->Assign(second.get());
    io.SavePcxToStream(stream);
    ASSERT_FALSE(io.Aborting());
    // Compared as eight raw bytes, because the tag is filled up with zeros that would end a string
    // comparison.
    EXPECT_EQ(std::memcmp(stream.Memory(), "PCX2\0\0\0\0", 8), 0);
    // The length covers the PCX data only, without the 12 bytes of the header.
    EXPECT_EQ(LoadAt<uint32_t>(stream.Memory() + 8), static_cast<uint32_t>(firstEnd - 12));

    TImvoraIO in;
    in.SetStreamHeaders(true);
    stream.SetPosition(0);
    in.LoadPcxFromStream(stream);
    ASSERT_FALSE(in.Aborting());
    // The load must end exactly behind the first picture, though more bytes follow, or the next
    // load would not find its header.
    EXPECT_EQ(stream.Position(), firstEnd);
    EXPECT_TRUE(SamePixels(PictureOf(*in.IEBitmap()), PictureOf(*first)));
    in.LoadPcxFromStream(stream);
    ASSERT_FALSE(in.Aborting());
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_TRUE(SamePixels(PictureOf(*in.IEBitmap()), PictureOf(*second)));
    EXPECT_EQ(in.Params().FILETYPE, ioPCX);

    // The older 4-byte header, and a stream without a header while headers are expected.
    std::vector<uint8_t> old = {'P', 'C', 'X', 0};
    // Skips the 12-byte header to get the first picture's bare PCX data. The old header has no
    // length, so here the data runs to the end of the stream.
    old.insert(old.end(), stream.Memory() + 12, stream.Memory() + firstEnd);
    TMemoryStream oldStream = StreamOf(old);
    in.LoadPcxFromStream(oldStream);
    EXPECT_FALSE(in.Aborting());
    EXPECT_TRUE(SamePixels(PictureOf(*in.IEBitmap()), PictureOf(*first)));
    TMemoryStream bare = StreamOf(std::vector<uint8_t>(old.begin() + 4, old.end()));
    in.LoadPcxFromStream(bare);
    EXPECT_TRUE(in.Aborting());
    in.SetStreamHeaders(false);
    // The refused load may have moved the position. The same bytes must now load, which shows that
    // only the missing header was at fault.
    bare.SetPosition(0);
    in.LoadPcxFromStream(bare);
    EXPECT_FALSE(in.Aborting());
}

TEST(PcxComponent, AnAbortedSaveLeavesAZeroHeader) {
    TImvoraIO io;
    io.SetStreamHeaders(true);
    io.IEBitmap()->Assign(Page(5, 8, 8).get());
    // Aborts after the save has begun and before it is complete, so the header's place is already
    // taken when the save stops.
    io.OnProgress = [&](TObject*, int32_t per) {
        if (per > 0 && per < 100) io.SetAborting(true);
    };
    TMemoryStream stream;
    // Filled with something other than 0, so that the zeros expected below must have been written
    // by the save.
    const std::vector<uint8_t> junk(12, 0xAA);
    stream.WriteBuffer(junk.data(), 12);
    stream.SetPosition(0);
    io.SavePcxToStream(stream);
    ASSERT_TRUE(io.Aborting());
    EXPECT_EQ(std::vector<uint8_t>(stream.Memory(), stream.Memory() + 12), std::vector<uint8_t>(12, 0));
}

TEST(PcxComponent, FilesOfPcxAndDcxByContentAndExtension) {
    TTestFolder dir;
    TImvoraIO io;
    io.IEBitmap()->Allocate(5, 3, ie8p);
    io.SaveToFile(dir.File("a.pcx"));
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.IEBitmap()->PixelFormat(), ie24RGB);  // converted in place for the PCX writer
    io.IEBitmap()->Assign(Page(77).get());
    io.SaveToFile(dir.File("a.dcx"));
    ASSERT_FALSE(io.Aborting());
    io.SaveToFile(dir.File("a.dcx"));  // a new file: still one page
    EXPECT_EQ(CountDcxImages(dir.File("a.dcx")), 1);
    EXPECT_THROW(CountDcxImages(dir.File("none.dcx")), EInOutError);

    TImvoraIO in;
    in.LoadFromFile(dir.File("a.pcx"));
    EXPECT_FALSE(in.Aborting());
    EXPECT_EQ(in.Params().FILETYPE, ioPCX);
    EXPECT_EQ(in.IEBitmap()->Width(), 5);
    in.LoadFromFile(dir.File("a.dcx"));
    EXPECT_FALSE(in.Aborting());
    EXPECT_EQ(in.Params().FILETYPE, ioDCX);
    EXPECT_TRUE(SamePixels(PictureOf(*in.IEBitmap()), PictureOf(*Page(77))));

    // Saving into a stream that held an older DCX replaces it by a one-page DCX.
    auto a = Page(1), b = Page(2);
    // Two pages to begin with, so a save that inserted or appended would leave three.
    TMemoryStream stream = StreamOf(InsertPage(InsertPage({}, *a, 0), *b, 1));
    // The position is at the end on purpose: the save must replace the old content from the start
    // rather than write behind it.
    stream.SetPosition(stream.Size());
    io.SaveDcxToStream(stream);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(PageCount(BytesOf(stream)), 1);
}

}  // namespace

// The PBM, PGM and PPM reader and writer and the WBMP reader and writer against netpbm
// (pamdepth, pnmtopnm -plain, pgmramp, pamfile, pbmtowbmp, wbmptopbm) and ImageMagick.
#include <algorithm>
#include <cstring>
#include <optional>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "codecs/pnm/pnm.h"
#include "codecs/pnm/wbmp.h"
#include "format_fixtures.h"
#include "imaging/color_ops.h"
#include "io/format_registry.h"
#include "io/imvora_io.h"
#include "platform/streams.h"
#include "tests/imaging/temp_folder.h"

namespace {

struct TPnmRead {
    bool ok = false;
    std::unique_ptr<TIEBitmap> bitmap = std::make_unique<TIEBitmap>();
    std::unique_ptr<TIOParamsVals> params = std::make_unique<TIOParamsVals>();
};

TPnmRead ReadPnm(const std::vector<uint8_t>& bytes, bool native = false) {
    TPnmRead r;
    r.params->ISNATIVEPIXELFORMAT = native;
    r.ok = ReadBytes(bytes, [&](TStream& s, TCodecProgress& p) { DecodePxmStream(s, r.bitmap.get(), *r.params, p, false); });
    return r;
}

TPnmRead ReadWbmp(const std::vector<uint8_t>& bytes) {
    TPnmRead r;
    r.ok = ReadBytes(bytes, [&](TStream& s, TCodecProgress& p) { DecodeWbmpStream(s, r.bitmap.get(), *r.params, p, false); });
    return r;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// pamfile's "W by H" of a file; 0 x 0 when it refuses the file.
std::pair<int, int> PamfileSize(const std::string& file) {
    const std::vector<uint8_t> out = CommandOutput("pamfile " + Quoted(file));
    const std::string text(out.begin(), out.end());
    const size_t by = text.find(" by ");
    if (by == std::string::npos) return {0, 0};
    size_t start = text.rfind(' ', by - 1);
    return {std::atoi(text.c_str() + start + 1), std::atoi(text.c_str() + by + 4)};
}

class PnmOracle : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TOOL("pamdepth", "netpbm");
        ASSERT_TOOL("convert", "imagemagick");
        WriteFileBytes(fFolder.File("src.ppm"), BandsPpm());
        ASSERT_TRUE(RunPipeline("pgmramp -lr 23 13 > " + fFolder.File("src.pgm")));
        ASSERT_TRUE(RunPipeline("pgmtopbm -threshold " + fFolder.File("src.pgm") + " > " + fFolder.File("src.pbm")));
    }
    std::string File(const std::string& name) const { return fFolder.File(name); }
    TTestFolder fFolder;
};

TEST_F(PnmOracle, ReadsEveryVariantWithPamfileSizesAndTheSourcePixels) {
    struct TCase {
        const char* name;
        const char* command;  // makes the file from the source; empty: the source itself
        const char* source;
        int bits;
    };
    // Maximum values that divide 255 scale exactly, so that ImageMagick's rounding and the
    // reader's cutting agree.
    const TCase cases[] = {
        {"p6", "", "src.ppm", 8},
        {"p3", "pnmtopnm -plain %s", "src.ppm", 8},
        {"p5", "", "src.pgm", 8},
        {"p2", "pnmtopnm -plain %s", "src.pgm", 8},
        {"p4", "", "src.pbm", 1},
        {"p1", "pnmtopnm -plain %s", "src.pbm", 1},
        {"p5_maxval15", "pamdepth 15 %s", "src.pgm", 8},
        {"p6_maxval85", "pamdepth 85 %s", "src.ppm", 8},
        {"p3_maxval51", "pamdepth 51 %s | pnmtopnm -plain", "src.ppm", 8},
        {"p5_16bit", "pamdepth 65535 %s", "src.pgm", 16},
        {"p6_16bit", "pamdepth 65535 %s", "src.ppm", 16},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = File(c.source);
        if (*c.command != '\0') {
            std::string command = c.command;
            command.replace(command.find("%s"), 2, file);
            file = File(std::string(c.name) + ".pnm");
            ASSERT_TRUE(RunPipeline(command + " > " + file));
        }
        TPnmRead r = ReadPnm(ReadFileBytes(file));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(PamfileSize(file), (std::pair<int, int>{r.params->WIDTH, r.params->HEIGHT}));
        EXPECT_EQ(r.params->BITSPERSAMPLE, c.bits);
        EXPECT_TRUE(SamePixels(PictureOf(*r.bitmap), ImageMagickDecode(file)));
    }
}

TEST_F(PnmOracle, WhatWeWritePassesPamfileAndReadsBackInImageMagick) {
    struct TCase {
        const char* name;
        const char* source;
        int32_t bits, samples;
        TIEPixelKind kind;  // the picture saved
        const char* magic;
    };
    const TCase cases[] = {
        {"bitmap", "src.pbm", 1, 1, ie1g, "P4"},      {"grey", "src.ppm", 8, 1, ie24RGB, "P5"},
        {"colour", "src.ppm", 8, 3, ie24RGB, "P6"},   {"colour16", "src.ppm", 16, 3, ie24RGB, "P6"},
        {"rgb48", "src.ppm", 8, 3, ieRGB48, "P6"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TImvoraIO io;
        io.LoadFromFile(File(c.source));
        ASSERT_FALSE(io.Aborting());
        io.IEBitmap()->ConvertToPixelFormat(c.kind);
        io.Params().BITSPERSAMPLE = c.bits;
        io.Params().SAMPLESPERPIXEL = c.samples;
        io.Params().PXM_COMMENTS = {"made by a test", "second line"};
        const std::string out = File(std::string(c.name) + ".pnm");
        io.SaveToFile(File(std::string(c.name) + ".pxm"));
        ASSERT_FALSE(io.Aborting());
        std::filesystem::rename(File(std::string(c.name) + ".pxm"), out);
        const std::vector<uint8_t> bytes = ReadFileBytes(out);
        const std::string header(bytes.begin(), bytes.begin() + 60);
        EXPECT_EQ(header.rfind(std::string(c.magic) + " \n# made by a test\n\n# second line\n23 13", 0), 0u) << header;
        EXPECT_EQ(PamfileSize(out), (std::pair<int, int>{23, 13}));
        TRgbaPicture expected = PictureOf(*io.IEBitmap());
        if (c.bits == 8 && c.samples == 1) {  // grey: each pixel's grey level in all channels
            for (size_t i = 0; i < expected.rgba.size(); i += 4) {
                const uint8_t g = static_cast<uint8_t>(
                    RGBToGrayLevel(TBGRTriple{expected.rgba[i + 2], expected.rgba[i + 1], expected.rgba[i]}));
                expected.rgba[i] = expected.rgba[i + 1] = expected.rgba[i + 2] = g;
            }
        }
        EXPECT_TRUE(SamePixels(ImageMagickDecode(out), expected));
        TPnmRead back = ReadPnm(bytes);
        EXPECT_EQ(back.params->PXM_COMMENTS, (std::vector<std::string>{"made by a test", "second line"}));
    }
}

TEST_F(PnmOracle, WbmpAgainstPbmtowbmpAndWbmptopbm) {
    ASSERT_TOOL("pbmtowbmp", "netpbm");
    // 200 x 100 needs two bytes for the width.
    ASSERT_TRUE(RunPipeline("pgmramp -lr 200 100 | pgmtopbm -threshold > " + File("wide.pbm")));
    ASSERT_TRUE(RunPipeline("pbmtowbmp " + File("wide.pbm") + " > " + File("wide.wbmp")));
    const std::vector<uint8_t> wbmp = ReadFileBytes(File("wide.wbmp"));
    ASSERT_GE(wbmp.size(), 6u);
    EXPECT_EQ(std::vector<uint8_t>(wbmp.begin(), wbmp.begin() + 5), (std::vector<uint8_t>{0, 0, 0x81, 0x48, 100}));
    TPnmRead r = ReadWbmp(wbmp);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(SamePixels(PictureOf(*r.bitmap), ImageMagickDecode(File("wide.pbm"))));

    TImvoraIO io;
    io.LoadFromFile(File("wide.pbm"));
    io.SaveToFile(File("ours.wbmp"));
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(ReadFileBytes(File("ours.wbmp")), wbmp);
    ASSERT_TRUE(RunPipeline("wbmptopbm " + File("ours.wbmp") + " > " + File("back.pbm")));
    EXPECT_TRUE(SamePixels(ImageMagickDecode(File("back.pbm")), PictureOf(*io.IEBitmap())));
}

TEST(PnmRead, TextAndBinaryEdgeCases) {
    // Line breaks and blanks between the digits of a P1 change nothing.
    TPnmRead tight = ReadPnm(Bytes("P1 3 2 010110"));
    TPnmRead loose = ReadPnm(Bytes("P1\n# c\n3 2\n0 1\n0\n1 1  0\n"));
    ASSERT_TRUE(tight.ok && loose.ok);
    EXPECT_TRUE(SamePixels(PictureOf(*tight.bitmap), PictureOf(*loose.bitmap)));
    EXPECT_EQ(tight.bitmap->GetPixelAsRGB(0, 0).rgbtRed, 255);  // "0" is white
    EXPECT_EQ(loose.params->PXM_COMMENTS, std::vector<std::string>{"c"});
    // A width of 0 is passed over.
    TPnmRead zeroWidth = ReadPnm(Bytes("P2 0 2 1 255 1 2"));
    ASSERT_TRUE(zeroWidth.ok);
    EXPECT_EQ(zeroWidth.bitmap->Width(), 2);
    // Values are cut toward zero on the way to 0..255, values above the maximum count as it.
    TPnmRead scaled = ReadPnm(Bytes("P2 4 1 100 0 1 100 250"));
    ASSERT_TRUE(scaled.ok);
    const uint8_t expected[4] = {0, 2, 255, 255};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(scaled.bitmap->GetPixelAsRGB(x, 0).rgbtGreen, expected[x]);
    // Binary 16-bit grey, big-endian, and a P6 maximum below 255 scaled like P5.
    TPnmRead deep = ReadPnm(Bytes(std::string("P5 2 1 1000\n\x01\xF4\x03\xE8", 17)));
    ASSERT_TRUE(deep.ok);
    EXPECT_EQ(deep.bitmap->GetPixelAsRGB(0, 0).rgbtRed, 127);
    EXPECT_EQ(deep.bitmap->GetPixelAsRGB(1, 0).rgbtRed, 255);
    TPnmRead p6 = ReadPnm(Bytes(std::string("P6 1 1 15\n\x0F\x05\x00", 13)));
    ASSERT_TRUE(p6.ok);
    EXPECT_EQ(p6.bitmap->GetPixelAsRGB(0, 0), (TBGRTriple{0, 85, 255}));
}

TEST(PnmRead, SixteenBitColourIsNativeOnlyWhenAsked) {
    // The high byte, not a scaling: 0xFF00 reads 255 where 0xFF00 / 257 would give 254.
    const std::vector<uint8_t> file = Bytes(std::string("P6 1 1 65535\n\xFF\x00\x56\x78\x9A\xBC", 19));
    TPnmRead high = ReadPnm(file);
    ASSERT_TRUE(high.ok);
    EXPECT_EQ(high.bitmap->PixelFormat(), ie24RGB);
    EXPECT_EQ(high.bitmap->GetPixelAsRGB(0, 0), (TBGRTriple{0x9A, 0x56, 0xFF}));
    TPnmRead native = ReadPnm(file, true);
    ASSERT_TRUE(native.ok);
    ASSERT_EQ(native.bitmap->PixelFormat(), ieRGB48);
    const auto* words = reinterpret_cast<const uint16_t*>(native.bitmap->GetScanline(0));
    EXPECT_EQ(words[0], 0xFF00);
    EXPECT_EQ(words[1], 0x5678);
    EXPECT_EQ(words[2], 0x9ABC);
}

TEST(PnmRead, BadHeadersAbortAndShortDataKeepsTheRowsRead) {
    for (const char* bad : {"P7 2 2 255\n", "P5 2 2 0\n\1\2\3\4", "P5 2 2 70000\n", "P5 x 2 255\n", "P6 2", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ReadPnm(Bytes(bad)).ok);
    }
    // A file cut short keeps the samples it holds; the pixels it lacks are black, whatever the
    // memory of the picture held before.
    struct TCut {
        const char* text;
        int32_t x, y;
        uint8_t red;
    };
    const TCut cuts[] = {
        {"P5 2 2 255\n\x07\x08\x09", 1, 0, 8}, {"P5 2 2 255\n\x07\x08\x09", 0, 1, 9},
        {"P5 2 2 255\n\x07\x08\x09", 1, 1, 0}, {"P2 3 3 255\n7 8 9 10 11", 1, 1, 11},
        {"P2 3 3 255\n7 8 9 10 11", 2, 1, 0},    {"P2 3 3 255\n7 8 9 10 11", 0, 2, 0},
        {"P3 2 2 255\n1 2 3 4 5 6 7 8", 1, 0, 4}, {"P3 2 2 255\n1 2 3 4 5 6 7 8", 0, 1, 0},
        {"P6 2 3 255\n\x01\x02\x03\x04\x05\x06\x07", 1, 0, 4}, {"P6 2 3 255\n\x01\x02\x03\x04\x05\x06\x07", 0, 1, 7},
        {"P6 2 3 255\n\x01\x02\x03\x04\x05\x06\x07", 1, 2, 0}, {"P4 9 3\n\x01\x80\x01", 0, 0, 255},
        {"P4 9 3\n\x01\x80\x01", 8, 0, 0},    {"P4 9 3\n\x01\x80\x01", 0, 1, 255},
        {"P4 9 3\n\x01\x80\x01", 8, 1, 0},    {"P4 9 3\n\x01\x80\x01", 0, 2, 0},
        // Cut at the end of a row, inside a pixel past the first, beside rows already read.
        {"P4 9 3\n\x01\x80", 0, 1, 0},         {"P2 3 3 255\n7 8 9 10 11", 0, 0, 7},
        {"P3 3 2 255\n1 2 3 4 5 6 7 8 9 10 11 12 13", 0, 1, 10}, {"P3 3 2 255\n1 2 3 4 5 6 7 8 9 10 11 12 13", 1, 1, 0},
        {"P4 32 2\n\x80\x80\x80\x80\x01", 0, 0, 0}, {"P4 32 2\n\x80\x80\x80\x80\x01", 0, 1, 255},
        {"P4 32 2\n\x80\x80\x80\x80\x01", 31, 1, 0},
        // The black of a short row stops at the row's end: the row read before keeps its pixels.
        {"P2 4 2 255\n1 2 3 4 5", 0, 0, 1}, {"P3 4 2 255\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15", 0, 0, 1},
    };
    for (const TCut& c : cuts) {
        SCOPED_TRACE(std::string(c.text, 6) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
        // Read again into the same picture after its memory was filled with 0x5A, so that
        // black is not there by chance.
        TPnmRead cut = ReadPnm(Bytes(c.text));
        for (int32_t y = 0; y < cut.bitmap->Height(); ++y)
            std::memset(cut.bitmap->GetScanline(y), 0x5A, static_cast<size_t>(cut.bitmap->GetRowLen()));
        cut.ok = ReadBytes(Bytes(c.text),
                           [&](TStream& s, TCodecProgress& p) { DecodePxmStream(s, cut.bitmap.get(), *cut.params, p, false); });
        EXPECT_FALSE(cut.ok);
        ASSERT_GT(cut.bitmap->Height(), c.y);
        const TBGRTriple p = cut.bitmap->GetPixelAsRGB(c.x, c.y);
        EXPECT_EQ(p.rgbtRed, c.red);
        if (c.red == 0) {
            EXPECT_TRUE(p.rgbtGreen == 0 && p.rgbtBlue == 0);
        }
    }
    // A huge declared size with no data allocates nothing.
    EXPECT_FALSE(ReadPnm(Bytes("P6 100000 100000 255\n")).ok);
}

// A picture large enough for its pages to be made ready before the rows are read: every
// row as in the file, and a file short by a row and a half keeps the rows it holds.
TEST(PnmRead, ALargeBinaryPictureGetsEveryRowWholeOrShort) {
    constexpr int32_t kW = 3001, kH = 1800;
    std::vector<uint8_t> file = Bytes("P6\n3001 1800\n255\n");
    const size_t header = file.size();
    for (size_t i = 0; i < size_t{kW} * kH * 3; ++i) file.push_back(static_cast<uint8_t>(i * 7 + i / 9001));
    for (const int32_t missing : {0, kW * 3 * 3 / 2}) {
        SCOPED_TRACE(missing);
        const std::vector<uint8_t> bytes(file.begin(), file.end() - missing);
        const TPnmRead r = ReadPnm(bytes);
        EXPECT_EQ(r.ok, missing == 0);
        ASSERT_EQ(r.bitmap->Width(), kW);
        ASSERT_EQ(r.bitmap->Height(), kH);
        const int32_t whole = missing == 0 ? kH : kH - 2;
        for (int32_t y = 0; y < whole; ++y) {
            const uint8_t* row = r.bitmap->GetScanline(y);
            const uint8_t* in = bytes.data() + header + size_t{kW} * 3 * y;
            for (int32_t x = 0; x < kW; ++x)
                ASSERT_TRUE(row[3 * x] == in[3 * x + 2] && row[3 * x + 1] == in[3 * x + 1] && row[3 * x + 2] == in[3 * x])
                    << x << "," << y;
        }
    }
}

// The binary rows of a file that holds them all are read on all cores: every layout gives
// the rows a read from memory gives, on one thread and on all; bytes after the last row
// change nothing, and a file shorter than its header says keeps the rows it holds. A picture
// kept in a temporary file (one row at hand at a time) gets the same rows.
TEST(PnmRead, AFileReadsAsFromMemoryOnOneThreadAndOnAll) {
    struct TCase {
        const char* magic;
        int32_t w, h, maximum;
        bool native;
        int64_t change;  // bytes added (trailing) or, below 0, taken off the end
        bool inTempFile = false;
    };
    const TCase cases[] = {
        {"P6", 701, 97, 255, false, 0},     {"P5", 1201, 301, 255, false, 0}, {"P6", 333, 211, 65535, false, 0},
        {"P6", 333, 211, 65535, true, 0},   {"P5", 611, 150, 1000, false, 0}, {"P6", 401, 200, 200, false, 0},
        {"P6", 701, 97, 255, false, 100},   {"P6", 701, 97, 255, false, -701 * 3 * 3 / 2},
        {"P6", 701, 97, 255, false, 0, true},
    };
    TTestFolder folder;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.magic) + " " + std::to_string(c.w) + " " + std::to_string(c.maximum) +
                     (c.native ? " native " : " ") + std::to_string(c.change) + (c.inTempFile ? " in a file" : ""));
        const std::string header =
            std::string(c.magic) + "\n" + std::to_string(c.w) + " " + std::to_string(c.h) + "\n" + std::to_string(c.maximum) + "\n";
        std::vector<uint8_t> bytes = Bytes(header);
        const int64_t samples = int64_t{c.w} * c.h * (c.magic[1] == '6' ? 3 : 1) * (c.maximum > 255 ? 2 : 1);
        for (int64_t i = 0; i < samples + std::max<int64_t>(0, c.change); ++i)
            bytes.push_back(static_cast<uint8_t>(i * 7 + i / 9001 + i / 13));
        bytes.resize(static_cast<size_t>(static_cast<int64_t>(bytes.size()) + std::min<int64_t>(0, c.change)));
        const std::string file = folder.File("case.pnm");
        WriteFileBytes(file, bytes);
        const TPnmRead memory = ReadPnm(bytes, c.native);
        EXPECT_EQ(memory.ok, c.change >= 0);
        for (const int threads : {1, 8}) {
            SCOPED_TRACE(threads);
            const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
            std::optional<TPrivateTempFolder> temp;
            std::optional<TFileThresholdScope> inFiles;
            if (c.inTempFile) temp.emplace(), inFiles.emplace(0);
            TPnmRead fromFile;
            fromFile.params->ISNATIVEPIXELFORMAT = c.native;
            TFileStream stream(file, fmOpenRead);
            bool aborted = false;
            TCodecProgress progress;
            progress.AbortFlag = &aborted;
            DecodePxmStream(stream, fromFile.bitmap.get(), *fromFile.params, progress, false);
            EXPECT_EQ(!aborted, memory.ok);
            ASSERT_EQ(fromFile.bitmap->Location(), c.inTempFile ? ieInTempFile : ieInMemory);
            ASSERT_EQ(fromFile.bitmap->PixelFormat(), memory.bitmap->PixelFormat());
            ASSERT_EQ(fromFile.bitmap->Width(), c.w);
            ASSERT_EQ(fromFile.bitmap->Height(), c.h);
            const size_t rowBytes = size_t{3} * c.w * (c.native ? 2 : 1);
            for (int32_t y = 0; y < c.h; ++y)
                ASSERT_EQ(std::memcmp(fromFile.bitmap->GetScanline(y), memory.bitmap->GetScanline(y), rowBytes), 0) << y;
            if (c.change < 0) {  // the last row is not in the file: black
                const uint8_t* last = fromFile.bitmap->GetScanline(c.h - 1);
                EXPECT_TRUE(std::all_of(last, last + rowBytes, [](uint8_t b) { return b == 0; }));
            }
        }
    }
}

TEST(PnmDetect, NeedsMagicAndSizeAndKeepsThePosition) {
    for (const auto& [text, expected] : {std::pair{"P6 3 2 255\n", true}, std::pair{"# c\nP1\n4 4", true},
                                         std::pair{"P6 3", false}, std::pair{"P9 3 2", false},
                                         std::pair{"P3 x 2", false}}) {
        SCOPED_TRACE(text);
        const std::vector<uint8_t> bytes = Bytes(text);
        TIEMemStream stream(bytes.data(), int64_t(bytes.size()));
        EXPECT_EQ(IsPxmStream(stream), expected);
        EXPECT_EQ(stream.Position(), 0);
    }
}

TEST(PnmWrite, ALayoutWithoutVariantAbortsAndWritesNothing) {
    TIEBitmap pic(2, 2, ie8g);
    TIOParamsVals params;
    params.BITSPERSAMPLE = 16;
    params.SAMPLESPERPIXEL = 1;
    bool aborted = false;
    EXPECT_TRUE(WriteBytes([&](TStream& s, TCodecProgress& p) { EncodePxmStream(s, &pic, params, p); }, &aborted).empty());
    EXPECT_TRUE(aborted);
}

// The colour rows are turned from blue-green-red into red-green-blue several pixels a step:
// widths below, at and around one step, each row's bytes in file order.
TEST(PnmWrite, ColourRowsHoldRedGreenBlueInFileOrderAtEveryWidth) {
    uint32_t seed = 12345;
    // Narrow rows; rows written in several blocks with a short last one; rows longer than a
    // block.
    const std::pair<int32_t, int32_t> sizes[] = {{1, 3},  {2, 3},  {5, 3},    {6, 3},  {7, 3},
                                                 {11, 3}, {16, 3}, {23, 3}, {700, 300}, {1500, 500}, {90000, 2}};
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(w);
        TIEBitmap pic(w, h, ie24RGB);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                seed = seed * 1103515245u + 12345u;
                pic.SetPixel24(x, y, TBGRTriple{uint8_t(seed >> 8), uint8_t(seed >> 16), uint8_t(seed >> 24)});
            }
        TIOParamsVals params;
        params.BITSPERSAMPLE = 8;
        params.SAMPLESPERPIXEL = 3;
        const std::vector<uint8_t> bytes =
            WriteBytes([&](TStream& s, TCodecProgress& p) { EncodePxmStream(s, &pic, params, p); });
        const std::string header = "P6 " + std::to_string(w) + " " + std::to_string(h) + " 255\n";
        std::vector<uint8_t> expected(header.begin(), header.end());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const TBGRTriple c = pic.GetPixel24(x, y);
                expected.insert(expected.end(), {c.rgbtRed, c.rgbtGreen, c.rgbtBlue});
            }
        EXPECT_EQ(bytes, expected);
    }
}

// Memory that takes at most room bytes, as a full disk does.
class TFillingUpStream : public TMemoryStream {
public:
    explicit TFillingUpStream(int64_t room) : fRoom(room) {}
    int64_t Write(const void* buffer, int64_t count) override {
        const int64_t n = std::clamp<int64_t>(fRoom - Position(), 0, count);
        return n > 0 ? TMemoryStream::Write(buffer, n) : 0;
    }

private:
    int64_t fRoom;
};

// With more than one thread the next block of rows (2 MiB) is made while the one before is
// written: every layout, in pictures of three blocks with a short last one and of a single
// row, writes the bytes, reports the progress and ends with the abort flag that one thread
// gives, also into a stream that fills up part-way.
TEST(PnmWrite, BlocksMadeWhileWritingGiveWhatOneThreadGives) {
    constexpr int64_t kAll = int64_t{1} << 40;
    struct TCase {
        TIEPixelKind kind;
        int32_t bps, spp, w, h;
        int64_t room = kAll;  // the bytes the stream takes
    };
    const TCase cases[] = {
        {ie24RGB, 8, 3, 1001, 1500}, {ie24RGB, 8, 3, 1001, 1500, 3'000'000}, {ie24RGB, 8, 1, 1001, 4500},
        {ie1g, 1, 1, 4001, 9000},    {ie24RGB, 16, 3, 1001, 800},            {ieRGB48, 16, 3, 1001, 800},
        {ie24RGB, 8, 3, 7, 1},       {ie24RGB, 8, 3, 200001, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.bps) + "x" + std::to_string(c.spp) + " " + std::to_string(c.w) + "x" +
                     std::to_string(c.h) + (c.room < kAll ? " room " + std::to_string(c.room) : ""));
        TIEBitmap pic(c.w, c.h, c.kind);
        uint32_t seed = 777;
        for (int32_t y = 0; y < c.h; ++y) {
            uint8_t* row = pic.GetScanline(y);
            for (int32_t i = 0; i < pic.GetRowLen(); ++i)
                row[i] = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
        }
        struct TWritten {
            std::vector<uint8_t> bytes;
            std::vector<int32_t> percents;
            bool aborted = false;
        };
        auto write = [&](int threads) {
            const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
            TIOParamsVals params;
            params.BITSPERSAMPLE = c.bps;
            params.SAMPLESPERPIXEL = c.spp;
            TWritten out;
            TFillingUpStream stream(c.room);
            TCodecProgress progress;
            progress.AbortFlag = &out.aborted;
            progress.OnProgress = [&](TObject*, int32_t per) { out.percents.push_back(per); };
            EncodePxmStream(stream, &pic, params, progress);
            out.bytes.assign(stream.Memory(), stream.Memory() + stream.Size());
            return out;
        };
        const TWritten one = write(1), all = write(8);
        EXPECT_EQ(all.bytes, one.bytes);
        EXPECT_EQ(all.percents, one.percents);
        EXPECT_EQ(all.aborted, one.aborted);
        EXPECT_EQ(one.aborted, c.room < kAll);
        EXPECT_EQ(one.percents.size(), static_cast<size_t>(c.h));
    }
}

TEST(WbmpWrite, LargePicturesBecome255OnTheLongerSide) {
    TIEBitmap pic(600, 300, ie24RGB);
    FillColour(pic, TBGRTriple{255, 255, 255});
    const std::vector<uint8_t> bytes = WriteBytes([&](TStream& s, TCodecProgress& p) { EncodeWbmpStream(s, &pic, p); });
    TPnmRead r = ReadWbmp(bytes);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.bitmap->Width(), 255);
    EXPECT_EQ(r.bitmap->Height(), 127);
    EXPECT_EQ(pic.Width(), 600);
    EXPECT_EQ(pic.PixelFormat(), ie24RGB);
    EXPECT_EQ(r.bitmap->GetPixelAsRGB(254, 126).rgbtRed, 255);
}

TEST(WbmpRead, BadHeadersAbort) {
    for (const std::vector<uint8_t>& bad : std::vector<std::vector<uint8_t>>{
             {1, 0, 2, 2, 0, 0}, {0, 1, 2, 2, 0, 0}, {0, 0, 0, 2, 0, 0}, {0, 0, 0x81, 0x81, 0x81, 0x81, 1, 1, 0}, {0, 0, 8, 2, 0xFF}}) {
        EXPECT_FALSE(ReadWbmp(bad).ok);
    }
}

TEST(PnmComponent, SavingKeepsSixteenBitColourAndConvertsTheRest) {
    TTestFolder folder;
    TImvoraIO io;
    io.IEBitmap()->Allocate(2, 1, ieRGB48);
    io.Params().BITSPERSAMPLE = 16;
    io.SaveToFile(folder.File("a.ppm"));
    EXPECT_EQ(io.IEBitmap()->PixelFormat(), ieRGB48);
    io.IEBitmap()->Allocate(2, 1, ie8g);
    io.Params().BITSPERSAMPLE = 8;
    io.Params().SAMPLESPERPIXEL = 3;
    io.SaveToFile(folder.File("b.ppm"));
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.IEBitmap()->PixelFormat(), ie24RGB);
    TImvoraIO back;
    back.LoadFromFile(folder.File("b.ppm"));
    EXPECT_FALSE(back.Aborting());
    EXPECT_EQ(back.Params().FILETYPE, ioPXM);
    back.LoadWbmpFromFile(folder.File("b.ppm"));  // not a WBMP
    EXPECT_TRUE(back.Aborting());
}

}  // namespace

// CCITT fax coding: rows made by netpbm's pbmtog3 and libtiff's fax2tiff and tiffcp decode
// to the source bits; our encoders' rows decode in g3topbm and tiffcp; round trips in every
// mode and both fill orders; the edge cases of ends of line, long runs and clipping.
#include <gtest/gtest.h>

#include <random>

#include "codecs/tiff/ccitt.h"
#include "tiff_test_util.h"

namespace {

enum class TFax { MH, G31D, G32D, G4 };

const char* Name(TFax k) {
    switch (k) {
    case TFax::MH: return "MH";
    case TFax::G31D: return "G3_1D";
    case TFax::G32D: return "G3_2D";
    case TFax::G4: return "G4";
    }
    return "";
}

// A bilevel picture, rows of (width + 7) / 8 bytes, set bits black (as in PBM and as the
// encoders take it).
struct TBilevel {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bits;
    int32_t RowBytes() const { return (width + 7) / 8; }
    const uint8_t* Row(int32_t y) const { return bits.data() + static_cast<size_t>(y) * RowBytes(); }
    // Clears the bits beyond the width, which no coder keeps.
    void ClearPadding() {
        if (width % 8 == 0) return;
        const uint8_t keep = static_cast<uint8_t>(0xFF << (8 - width % 8));
        for (int32_t y = 0; y < height; ++y) bits[static_cast<size_t>(y) * RowBytes() + RowBytes() - 1] &= keep;
    }
    // The picture widened with white to newWidth.
    TBilevel Widened(int32_t newWidth) const {
        TBilevel w{newWidth, height, std::vector<uint8_t>(static_cast<size_t>((newWidth + 7) / 8) * height, 0)};
        for (int32_t y = 0; y < height; ++y)
            std::copy(Row(y), Row(y) + RowBytes(), w.bits.begin() + static_cast<std::ptrdiff_t>(y) * w.RowBytes());
        return w;
    }
};

TBilevel ReadPbm(const std::vector<uint8_t>& file) {
    TBilevel p;
    int consumed = 0;
    if (file.size() < 3 ||
        std::sscanf(reinterpret_cast<const char*>(file.data()), "P4 %d %d%n", &p.width, &p.height, &consumed) != 2)
        return {};
    const size_t at = static_cast<size_t>(consumed) + 1;
    const size_t size = static_cast<size_t>(p.RowBytes()) * p.height;
    if (file.size() < at + size) return {};
    p.bits.assign(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + size));
    p.ClearPadding();
    return p;
}

TBilevel RandomPicture(int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 rng(seed);
    TBilevel p{width, height, std::vector<uint8_t>(static_cast<size_t>((width + 7) / 8) * height)};
    // Runs of random lengths, rows often like the one above: what 2-D coding sees in faxes.
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = p.bits.data() + static_cast<size_t>(y) * p.RowBytes();
        if (y > 0 && rng() % 3 == 0) {
            std::copy(p.Row(y - 1), p.Row(y - 1) + p.RowBytes(), row);
            const int32_t x = static_cast<int32_t>(rng() % static_cast<uint32_t>(std::max(width, 1)));
            if (width > 0) row[x / 8] ^= static_cast<uint8_t>(0x80 >> (x % 8));
            continue;
        }
        int32_t x = 0;
        bool black = rng() % 2 == 0;
        while (x < width) {
            const int32_t run = static_cast<int32_t>(rng() % (rng() % 8 == 0 ? 3000u : 40u)) + 1;
            for (int32_t i = x; i < std::min(width, x + run); ++i)
                if (black) row[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
            x += run;
            black = !black;
        }
    }
    p.ClearPadding();
    return p;
}

// Decoded rows (set bits white) turned into the encoders' sense, padding cleared.
TBilevel FromDecoded(std::vector<uint8_t> rows, int32_t width, int32_t height) {
    for (auto& b : rows) b = static_cast<uint8_t>(~b);
    TBilevel p{width, height, std::move(rows)};
    p.ClearPadding();
    return p;
}

// Decodes height rows of a code stream; the data sits in a block of its exact size so that
// the sanitizers see any read past it.
TBilevel Decode(TFax kind, const std::vector<uint8_t>& data, int32_t width, int32_t height, int32_t fillOrder,
                int64_t* endBit = nullptr) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(data.size(), 1)]);
    std::copy(data.begin(), data.end(), exact.get());
    const int64_t length = static_cast<int64_t>(data.size());
    const size_t rowBytes = static_cast<size_t>((width + 7) / 8);
    std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(height));
    TCcittReferenceLine reference;
    int64_t bit = 0;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = rows.data() + rowBytes * static_cast<size_t>(y);
        switch (kind) {
        case TFax::MH: bit += 8 * CcittDecodeMHRow(row, exact.get() + bit / 8, length - bit / 8, fillOrder, width); break;
        case TFax::G31D: bit = CcittDecodeG3Row1D(row, exact.get(), length, fillOrder, bit, width); break;
        case TFax::G32D:
            bit = CcittDecode2DRow(row, exact.get(), length, true, fillOrder, bit, reference, width);
            break;
        case TFax::G4:
            bit = CcittDecode2DRow(row, exact.get(), length, false, fillOrder, bit, reference, width);
            break;
        }
    }
    if (endBit) *endBit = bit;
    return FromDecoded(std::move(rows), width, height);
}

std::vector<uint8_t> Encode(TFax kind, const TBilevel& p, int32_t fillOrder) {
    TMemoryStream out;
    bool abort = false;
    int32_t pendingBits = 0;
    uint8_t pendingByte = 0;
    std::vector<uint8_t> reference;
    for (int32_t y = 0; y <= p.height; ++y) {
        const uint8_t* row = y < p.height ? p.Row(y) : nullptr;
        switch (kind) {
        case TFax::MH:
            if (row) CcittEncodeMHRow(row, p.width, out, fillOrder, abort);
            break;
        case TFax::G31D: CcittEncodeG3Row1D(row, p.width, out, fillOrder, abort, pendingBits, pendingByte); break;
        case TFax::G32D:
            CcittEncodeG3Row2D(row, p.width, out, fillOrder, abort, reference, pendingBits, pendingByte);
            break;
        case TFax::G4: CcittEncodeG4Row(row, p.width, out, fillOrder, abort, reference, pendingBits, pendingByte); break;
        }
    }
    EXPECT_FALSE(abort);
    EXPECT_EQ(pendingBits, 0);
    EXPECT_TRUE(reference.empty());
    return std::vector<uint8_t>(out.Memory(), out.Memory() + out.Size());
}

std::vector<uint8_t> Reversed(std::vector<uint8_t> v) {
    for (auto& b : v) {
        uint8_t r = 0;
        for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
        b = r;
    }
    return v;
}

::testing::AssertionResult SameBits(const TBilevel& a, const TBilevel& b) {
    if (a.width != b.width || a.height != b.height)
        return ::testing::AssertionFailure() << "sizes " << a.width << "x" << a.height << " and " << b.width << "x"
                                             << b.height;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x) {
            const int pa = (a.Row(y)[x / 8] >> (7 - x % 8)) & 1, pb = (b.Row(y)[x / 8] >> (7 - x % 8)) & 1;
            if (pa != pb) return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): " << pa << " and " << pb;
        }
    return ::testing::AssertionSuccess();
}

// ---- round trips ----

struct TRoundTrip {
    TFax kind;
    int32_t width, height;
    int32_t fillOrder;
};

void PrintTo(const TRoundTrip& c, std::ostream* os) {
    *os << Name(c.kind) << " " << c.width << "x" << c.height << " fill order " << c.fillOrder;
}

class CcittRoundTrip : public ::testing::TestWithParam<TRoundTrip> {};

TEST_P(CcittRoundTrip, DecodesToTheEncodedRows) {
    const TRoundTrip& c = GetParam();
    const TBilevel picture = RandomPicture(c.width, c.height, static_cast<uint32_t>(c.width * 31 + c.height));
    const std::vector<uint8_t> coded = Encode(c.kind, picture, c.fillOrder);
    EXPECT_TRUE(SameBits(Decode(c.kind, coded, c.width, c.height, c.fillOrder), picture));
    // Fill order 2 is fill order 1 with every byte turned round.
    EXPECT_EQ(Reversed(coded), Encode(c.kind, picture, 3 - c.fillOrder));
}

std::vector<TRoundTrip> RoundTrips() {
    std::vector<TRoundTrip> cases;
    for (TFax kind : {TFax::MH, TFax::G31D, TFax::G32D, TFax::G4})
        for (auto [w, h] : {std::pair{1, 5}, {7, 9}, {8, 3}, {203, 61}, {2600, 4}, {6000, 3}})
            for (int32_t fill : {1, 2}) cases.push_back({kind, w, h, fill});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Modes, CcittRoundTrip, ::testing::ValuesIn(RoundTrips()), [](const auto& info) {
    return std::string(Name(info.param.kind)) + "_" + std::to_string(info.param.width) + "x" +
           std::to_string(info.param.height) + "_fill" + std::to_string(info.param.fillOrder);
});

// ---- exact codes and edge cases ----

// Bits written as text ("0001 1"), most significant first, padded with zeros.
std::vector<uint8_t> Bits(const std::string& text) {
    std::vector<uint8_t> out;
    int n = 0;
    for (char c : text) {
        if (c != '0' && c != '1') continue;
        if (n % 8 == 0) out.push_back(0);
        if (c == '1') out.back() |= static_cast<uint8_t>(0x80 >> (n % 8));
        ++n;
    }
    return out;
}

TEST(CcittCodes, WhiteRunOf2600IsTheLongestMakeUpThenForty) {
    const TBilevel white{2600, 1, std::vector<uint8_t>(325, 0)};
    // 2560 make-up, then the terminating code of 40 white; the row ends on a byte boundary.
    EXPECT_EQ(Encode(TFax::MH, white, 1), Bits("000000011111 00101001"));
    // A row that starts black begins with a white run of 0; 64 black is the make-up code and
    // black 0.
    TBilevel black{64, 1, std::vector<uint8_t>(8, 0xFF)};
    EXPECT_EQ(Encode(TFax::MH, black, 1), Bits("00110101 0000001111 0000110111"));
}

TEST(CcittCodes, Group3OneDimensionalRowsEachStartWithAnEndOfLine) {
    const TBilevel rows{8, 2, {0x00, 0xF0}};
    // EOL, white 8; EOL, white 0, black 4, white 4; padding.
    EXPECT_EQ(Encode(TFax::G31D, rows, 1),
              Bits("000000000001 10011 000000000001 00110101 011 1011"));
}

TEST(CcittCodes, Group3TwoDimensionalRowsCarryTheirTagBit) {
    const TBilevel rows{8, 2, {0x00, 0x00}};
    // EOL, 1, white 8; EOL, 0, V0; the closing EOL.
    EXPECT_EQ(Encode(TFax::G32D, rows, 1), Bits("000000000001 1 10011 000000000001 0 1 000000000001"));
    // Group 4: V0 per white row, then two EOLs.
    EXPECT_EQ(Encode(TFax::G4, rows, 1), Bits("1 1 000000000001 000000000001"));
}

struct TDecodeCase {
    const char* name;
    TFax kind;
    std::string bits;
    int32_t width;
    std::vector<uint8_t> row;  // decoded, set bits white
    int64_t endBit;            // bit position after the row
};

const TDecodeCase kDecodeCases[] = {
    {"width 0 decodes nothing", TFax::G31D, "10011", 0, {}, 0},
    {"width 0 in two dimensions", TFax::G4, "1", 0, {}, 0},
    {"end of line before the row is skipped", TFax::G31D, "000000000001 0111 10", 5, {0xC7}, 12 + 4 + 2},
    {"end of line with fill bits before the row", TFax::G31D, "0000000000000000001 0111 10", 5, {0xC7}, 19 + 6},
    {"end of line in a white run ends the row, white", TFax::G31D, "1000 11 000000000001", 8, {0xE7}, 4 + 2 + 12},
    {"end of line in a black run paints the rest black", TFax::G31D, "1000 000000000001", 8, {0xE0}, 4 + 12},
    {"two-dimensional row leaves its end of line", TFax::G4, "010 000000000001", 8, {0xFE}, 3},
    {"vertical mode past the row is clipped", TFax::G4, "0000010 0000011", 5, {0xC7}, 14},
    {"horizontal runs past the row are clipped", TFax::G4, "001 00110101 000011000", 5, {0x07}, 20},
    {"one-dimensional run past the row is clipped", TFax::G31D, "0111 0000100", 5, {0xC7}, 11},
    {"pass mode", TFax::G4, "0001", 8, {0xFF}, 4},
    {"uncompressed mode", TFax::G4, "0000001111 1 01 000001 0000001 1", 8, {0x5F}, 19},
    {"data ending inside a row leaves the rest white", TFax::G31D, "0111 010", 9, {0xDF, 0xFF}, 0},
};

void PrintTo(const TDecodeCase& c, std::ostream* os) { *os << c.name; }

class CcittDecodeCase : public ::testing::TestWithParam<TDecodeCase> {};

TEST_P(CcittDecodeCase, Row) {
    const TDecodeCase& c = GetParam();
    const std::vector<uint8_t> data = Bits(c.bits);
    std::vector<uint8_t> row(static_cast<size_t>((c.width + 7) / 8) + 1, 0xAA);
    TCcittReferenceLine reference;
    int64_t end = 0;
    if (c.kind == TFax::G31D)
        end = CcittDecodeG3Row1D(row.data(), data.data(), static_cast<int64_t>(data.size()), 1, 0, c.width);
    else
        end = CcittDecode2DRow(row.data(), data.data(), static_cast<int64_t>(data.size()), false, 1, 0, reference,
                               c.width);
    std::vector<uint8_t> expected = c.row;
    expected.push_back(0xAA);  // nothing written past the row
    EXPECT_EQ(row, expected);
    if (std::string(c.name).find("ending") == std::string::npos) {
        EXPECT_EQ(end, c.endBit);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CcittDecodeCase, ::testing::ValuesIn(kDecodeCases), [](const auto& info) {
    std::string n = info.param.name;
    for (auto& ch : n) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(CcittDecoder, TwoDimensionalEndOfLineGoesToTheNextRow) {
    // Row 1: white, EOL met before the row is full; row 2: the EOL and a 1-D tag, white 8.
    const std::vector<uint8_t> data = Bits("010 000000000001 1 10011");
    std::vector<uint8_t> row(1);
    TCcittReferenceLine reference;
    int64_t bit = CcittDecode2DRow(row.data(), data.data(), static_cast<int64_t>(data.size()), true, 1, 0,
                                   reference, 8);
    EXPECT_EQ(bit, 3);
    bit = CcittDecode2DRow(row.data(), data.data(), static_cast<int64_t>(data.size()), true, 1, bit, reference, 8);
    EXPECT_EQ(bit, 3 + 13 + 5);
    EXPECT_EQ(row[0], 0xFF);
}

TEST(CcittDecoder, GarbageNeverHangsOrWritesOutside) {
    std::mt19937 rng(9);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<uint8_t> data(rng() % 64);
        for (auto& b : data) b = static_cast<uint8_t>(rng());
        const int32_t width = static_cast<int32_t>(rng() % 100);
        for (TFax kind : {TFax::MH, TFax::G31D, TFax::G32D, TFax::G4}) {
            // The rows end where the data ends at the latest.
            int64_t endBit = -1;
            Decode(kind, data, width, 4, 1 + trial % 2, &endBit);
            EXPECT_GE(endBit, 0);
            EXPECT_LE(endBit, 8 * static_cast<int64_t>(data.size())) << trial;
        }
    }
}

// ---- against netpbm and libtiff ----

// A test picture from ImageMagick: blobs of a plasma, thresholded.
TBilevel Plasma(const TTestFolder& folder, int32_t width, int32_t height) {
    const std::string file = folder.File("plasma.pbm");
    zt_test::RunRequired("convert -seed 3 -size " + std::to_string(width) + "x" + std::to_string(height) +
                         " plasma:fractal -threshold 50% " + Quoted(file));
    return ReadPbm(ReadFileBytes(file));
}

TEST(CcittOracle, RowsOfPbmtog3Decode) {
    ASSERT_TOOL("pbmtog3", "netpbm");
    ASSERT_TOOL("convert", "imagemagick");
    TTestFolder folder;
    const TBilevel source = Plasma(folder, 203, 61);
    ASSERT_EQ(source.height, 61);
    const TBilevel expected = source.Widened(1728);  // pbmtog3 pads rows to 1728 pixels
    for (int32_t fill : {1, 2}) {
        const std::vector<uint8_t> g3 =
            CommandOutput(std::string("pbmtog3 ") + (fill == 2 ? "-reversebits " : "") + Quoted(folder.File("plasma.pbm")));
        ASSERT_FALSE(g3.empty());
        EXPECT_TRUE(SameBits(Decode(TFax::G31D, g3, 1728, 61, fill), expected)) << "fill order " << fill;
    }
}

// Decodes the first page of a fax TIFF with the mode its tags name.
TBilevel DecodeTiffPage(const std::string& file) {
    const TTiffPage page = ReadTiffPage(file);
    TFax kind = page.compression == 2 ? TFax::MH : page.compression == 4 ? TFax::G4
                : (page.t4Options & 1)                                  ? TFax::G32D
                                                                        : TFax::G31D;
    TBilevel all{page.width, 0, {}};
    for (size_t s = 0; s < page.strips.size(); ++s) {
        const int32_t rows = std::min(page.rowsPerStrip, page.height - static_cast<int32_t>(s) * page.rowsPerStrip);
        const TBilevel part = Decode(kind, page.strips[s], page.width, rows, page.fillOrder);
        all.bits.insert(all.bits.end(), part.bits.begin(), part.bits.end());
        all.height += rows;
    }
    return all;
}

TEST(CcittOracle, StripsOfFax2tiffDecode) {
    ASSERT_TOOL("fax2tiff", "libtiff-tools");
    ASSERT_TOOL("pbmtog3", "netpbm");
    TTestFolder folder;
    const TBilevel source = Plasma(folder, 203, 61);
    ASSERT_EQ(source.height, 61);
    const std::string g3 = folder.File("raw.g3");
    WriteFileBytes(g3, CommandOutput("pbmtog3 " + Quoted(folder.File("plasma.pbm"))));
    // Output options: -5 G3 1-D, -6 G3 2-D, -8 G4; -a/-p with and without fill bits before
    // each end of line; -l/-m fill order 2 or 1; -r rows per strip.
    for (const char* options : {"-5 -a -l", "-5 -p -m -r 16", "-6 -a -m", "-6 -p -l -r 7", "-8 -m", "-8 -l -r 20"}) {
        SCOPED_TRACE(options);
        const std::string out = folder.File("fax.tif");
        ASSERT_TRUE(RunCommand(std::string("fax2tiff -M -X 1728 ") + options + " -o " + Quoted(out) + " " + Quoted(g3)));
        // fax2tiff counts the six ends of line that close pbmtog3's data as white rows.
        TBilevel decoded = DecodeTiffPage(out);
        ASSERT_GE(decoded.height, source.height);
        decoded.height = source.height;
        decoded.bits.resize(static_cast<size_t>(decoded.RowBytes()) * decoded.height);
        EXPECT_TRUE(SameBits(decoded, source.Widened(1728)));
    }
}

TEST(CcittOracle, StripsOfTiffcpDecode) {
    ASSERT_TOOL("tiffcp", "libtiff-tools");
    ASSERT_TOOL("convert", "imagemagick");
    TTestFolder folder;
    const TBilevel source = Plasma(folder, 3001, 40);
    ASSERT_EQ(source.height, 40);
    const std::string plain = folder.File("plain.tif");
    WriteFileBytes(plain, WrapStrips(source.width, source.height, 1, 1, 1, source.height, {source.bits}));
    for (const char* options : {"-c g3:1d", "-c g3:1d:fill -r 9", "-c g3:2d", "-c g3:2d:fill -f lsb2msb", "-c g4",
                                "-c g4 -r 13 -f lsb2msb"}) {
        SCOPED_TRACE(options);
        const std::string out = folder.File("fax.tif");
        ASSERT_TRUE(RunCommand(std::string("tiffcp ") + options + " " + Quoted(plain) + " " + Quoted(out)));
        EXPECT_TRUE(SameBits(DecodeTiffPage(out), source));
    }
}

// Runs of length 0 that an encoder writes in the middle of a row are changes of the next
// row's reference line, though the row's pixels do not show them. Row 1 is coded as white 4,
// black 0, white 4, black 4 and a final V0 (pixels: white 8, black 4, white 4); rows 2 and 3
// are three V0 codes each, which on the coded changes 4, 4, 8, 12 mean black from 4 to 12.
// Decoded from the pixels instead, the black would start at 8. libtiff (tiffcp) decodes the
// page as the reference.
TEST(CcittOracle, ZeroLengthRunsStayInTheReferenceLine) {
    ASSERT_TOOL("tiffcp", "libtiff-tools");
    TTestFolder folder;
    const std::vector<uint8_t> strip = Bits("001 1011 0000110111  001 1011 011  1"  // row 1
                                            "111"                                     // row 2
                                            "111"                                     // row 3
                                            "000000000001 000000000001");              // end of page
    const int32_t width = 16, height = 3;
    const TBilevel ours = Decode(TFax::G4, strip, width, height, 1);
    // Set bits black: row 1 black 8 to 11, rows 2 and 3 black 4 to 11.
    const TBilevel expected{width, height, {0x00, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0}};
    EXPECT_TRUE(SameBits(ours, expected));

    const std::string fax = folder.File("fax.tif"), plain = folder.File("plain.tif");
    WriteFileBytes(fax, WrapStrips(width, height, 1, 1, 4, height, {strip}));
    ASSERT_TRUE(RunCommand("tiffcp -c none " + Quoted(fax) + " " + Quoted(plain)));
    const TTiffPage back = ReadTiffPage(plain);
    TBilevel libtiff{back.width, back.height, back.Joined()};
    libtiff.ClearPadding();
    EXPECT_TRUE(SameBits(libtiff, expected));
    EXPECT_TRUE(SameBits(DecodeTiffPage(fax), libtiff));
}

TEST(CcittOracle, OurRowsDecodeInTiffcpAndG3topbm) {
    ASSERT_TOOL("tiffcp", "libtiff-tools");
    ASSERT_TOOL("g3topbm", "netpbm");
    TTestFolder folder;
    const TBilevel picture = RandomPicture(2701, 37, 5);
    for (TFax kind : {TFax::MH, TFax::G31D, TFax::G32D, TFax::G4})
        for (int32_t fill : {1, 2}) {
            SCOPED_TRACE(std::string(Name(kind)) + " fill order " + std::to_string(fill));
            const int32_t compression = kind == TFax::MH ? 2 : kind == TFax::G4 ? 4 : 3;
            const std::string ours = folder.File("ours.tif"), plain = folder.File("plain.tif");
            // Strips of 16 rows, each a code stream of its own.
            std::vector<std::vector<uint8_t>> strips;
            for (int32_t y = 0; y < picture.height; y += 16) {
                TBilevel part{picture.width, std::min(16, picture.height - y), {}};
                part.bits.assign(picture.Row(y), picture.Row(y) + static_cast<size_t>(part.RowBytes()) * part.height);
                strips.push_back(Encode(kind, part, fill));
            }
            WriteFileBytes(ours, WrapStrips(picture.width, picture.height, 1, 1, compression, 16, strips,
                                            kind == TFax::G32D ? 1 : 0, fill));
            ASSERT_TRUE(RunCommand("tiffcp -c none -f msb2lsb -r 100000 " + Quoted(ours) + " " + Quoted(plain)));
            const TTiffPage back = ReadTiffPage(plain);
            TBilevel decoded{back.width, back.height, back.Joined()};
            decoded.ClearPadding();
            EXPECT_TRUE(SameBits(decoded, picture));

            if (kind == TFax::G31D) {
                const std::string g3 = folder.File("ours.g3");
                WriteFileBytes(g3, Encode(kind, picture, fill));
                TBilevel viaG3topbm = ReadPbm(CommandOutput(std::string("g3topbm ") + (fill == 2 ? "-reversebits " : "") +
                                                            Quoted(g3)));
                EXPECT_TRUE(SameBits(viaG3topbm, picture));
            }
        }
}

}  // namespace

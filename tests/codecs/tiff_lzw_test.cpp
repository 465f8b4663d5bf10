// The TIFF LZW coder: the code stream's widths and Clear codes, the decoder's edge cases,
// and strips exchanged with libtiff's tiffcp in both directions.
#include <gtest/gtest.h>

#include <random>

#include "codecs/tiff/lzw.h"
#include "tiff_test_util.h"

namespace {

// Codes written most significant bit first, each at its own width.
class TCodeWriter {
public:
    // Bits go into fAcc from the code's highest down, and a byte is stored as soon as eight have
    // gathered, so a code may straddle bytes. Clear (256) at 9 bits stores 0x80 and leaves one 0
    // bit waiting for the next code. Bits of code above width are dropped.
    void Put(uint32_t code, int width) {
        for (int i = width - 1; i >= 0; --i) {
            fAcc = (fAcc << 1) | ((code >> i) & 1);
            if (++fBits == 8) {
                bytes.push_back(static_cast<uint8_t>(fAcc));
                fAcc = fBits = 0;
            }
        }
    }
    std::vector<uint8_t> Finish() {
        // The waiting bits move to the top of a last byte and zeros fill the rest: one bit left
        // over is shifted by 7. The padding is at most 7 bits, too short to be read as another
        // code.
        if (fBits > 0) bytes.push_back(static_cast<uint8_t>(fAcc << (8 - fBits)));
        fAcc = fBits = 0;
        return bytes;
    }
    std::vector<uint8_t> bytes;

private:
    uint32_t fAcc = 0;
    int fBits = 0;
};

// The codes of a strip read with the decoder's width rule (10, 11, 12 bits once 511, 1023,
// 2047 entries are in use; 9 again after Clear).
std::vector<int> Codes(const std::vector<uint8_t>& strip) {
    std::vector<int> codes;
    // Counts bits from the start of the strip; bit 0 is the top bit of byte 0.
    size_t bit = 0;
    // 258 entries are the 256 single bytes plus Clear (256) and End (257), so the first string
    // entry is 258.
    int width = 9, inUse = 258;
    bool first = true;
    while (bit + static_cast<size_t>(width) <= strip.size() * 8) {
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit) code = (code << 1) | ((strip[bit / 8] >> (7 - bit % 8)) & 1);
        codes.push_back(code);
        // End is kept in the result, so tests can check for it, and the padding after it is not
        // read.
        if (code == 257) break;
        if (code == 256) {
            width = 9;
            inUse = 258;
            first = true;
            continue;
        }
        // The first code after Clear has no string before it to extend, so it makes no entry. Each
        // later one adds one: after n codes inUse is 257 + n, which reaches 511 at n = 254, so the
        // 255th code is the first read with 10 bits.
        if (!first) ++inUse;
        first = false;
        width = inUse >= 2047 ? 12 : inUse >= 1023 ? 11 : inUse >= 511 ? 10 : 9;
    }
    return codes;
}

// Encodes data as one strip. All calls share one state, so strings and a partly filled byte carry
// over from one piece to the next; piece only sets where the calls are split.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& data, int32_t piece = 0) {
    TMemoryStream out;
    TTiffLzwEncoderState* state = nullptr;
    const int32_t step = piece > 0 ? piece : static_cast<int32_t>(std::max<size_t>(data.size(), 1));
    for (size_t at = 0; at < data.size(); at += static_cast<size_t>(step))
        TiffLzwCompress(data.data() + at, static_cast<int32_t>(std::min<size_t>(step, data.size() - at)), out, state);
    static const uint8_t kNothing = 0;
    // Empty data never enters the loop, so the coder is started here with a count of 0. The
    // pointer must not be null, because a null one is the call that ends the strip.
    if (state == nullptr) TiffLzwCompress(&kNothing, 0, out, state);
    // The null call finishes the strip and must come before the stream's bytes are copied; it is
    // also expected to reset state to null.
    TiffLzwCompress(nullptr, 0, out, state);
    EXPECT_EQ(state, nullptr);
    return std::vector<uint8_t>(out.Memory(), out.Memory() + out.Size());
}

// Decodes rows of rowLength bytes until rows are done or a row fails; the strip is copied
// into a block of its exact size so that the sanitizers see any read past it.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& strip, int32_t rowLength, int32_t rows, bool* failed = nullptr,
                            int32_t fillOrder = 1) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(strip.size(), 1)]);
    std::copy(strip.begin(), strip.end(), exact.get());
    std::vector<uint8_t> out;
    TTiffLzwDecoderState* state = nullptr;
    if (failed) *failed = false;
    for (int32_t r = 0; r < rows; ++r) {
        // Every call gets the start and full size of the strip; how far decoding has come is kept
        // in state, so the rows must be asked for in order.
        const uint8_t* row =
            TiffLzwDecompress(exact.get(), static_cast<int64_t>(strip.size()), rowLength, state, fillOrder);
        if (row == nullptr) {
            // The rows already decoded stay in the result and the failed one adds nothing, so
            // callers can check what came before the failure.
            if (failed) *failed = true;
            break;
        }
        // The row is copied at once because the memory behind the pointer belongs to the decoder
        // and the next call may reuse it.
        out.insert(out.end(), row, row + rowLength);
    }
    // Reached after a failed row too, so the state is released on both paths.
    TiffLzwDecompress(nullptr, 0, rowLength, state, fillOrder);
    EXPECT_EQ(state, nullptr);
    return out;
}

// The standard fixes the output of mt19937 for a given seed, and the plain remainder keeps the
// bytes the same with every library, which a standard distribution would not. range must be 1 to
// 256; a small one repeats more and so gives longer strings.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed, int range = 256) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng() % static_cast<uint32_t>(range));
    return v;
}

// rowLength is what the decoder is asked for and piece what the encoder is fed. They need not
// agree: the low entropy case is encoded 7 bytes at a time and decoded in rows of 900.
struct TRoundTripCase {
    const char* name;
    std::vector<uint8_t> data;
    int32_t rowLength;
    int32_t piece;  // bytes per encoder call, 0 for all at once
};

// Data a picture of short rows would give, and data that makes very long strings.
const TRoundTripCase kRoundTrips[] = {
    {"one code per byte", {1, 2, 3, 4, 5, 6, 7, 8}, 8, 0},
    {"a string followed by its own first byte", std::vector<uint8_t>(7, 'A'), 7, 0},
    {"one-byte rows carry surplus bytes", RandomBytes(300, 1, 4), 1, 1},
    {"long strings after a short row", std::vector<uint8_t>(20000, 0), 3, 3},
    {"tables cleared several times", RandomBytes(60000, 2), 600, 600},
    {"low entropy", RandomBytes(90000, 3, 3), 900, 7},
};

// gtest finds this overload by argument type and prints the name in place of the case's raw bytes.
void PrintTo(const TRoundTripCase& c, std::ostream* os) { *os << c.name; }

class TiffLzwRoundTrip : public ::testing::TestWithParam<TRoundTripCase> {};

TEST_P(TiffLzwRoundTrip, DecodesToTheEncodedBytes) {
    const TRoundTripCase& c = GetParam();
    const std::vector<uint8_t> strip = Encode(c.data, c.piece);
    // The division drops an incomplete last row: 20000 bytes in rows of 3 give 6666 rows, so the
    // last 2 bytes are encoded but not compared.
    const int32_t rows = static_cast<int32_t>(c.data.size()) / c.rowLength;
    const std::vector<uint8_t> whole(c.data.begin(), c.data.begin() + static_cast<std::ptrdiff_t>(rows) * c.rowLength);
    EXPECT_EQ(Decode(strip, c.rowLength, rows), whole);
    // The same strip with every byte's bits stored the other way round (fill order 2).
    std::vector<uint8_t> reversed = strip;
    // Reverses a byte without a loop: the two products spread copies of its bits, the masks pick
    // each bit once, and the last product gathers them in bits 16 to 23. For b = 1 the masks leave
    // 0x8000, the product is 0x80808000, and after the shift the cast keeps 0x80.
    for (auto& b : reversed) b = static_cast<uint8_t>(((b * 0x0802u & 0x22110u) | (b * 0x8020u & 0x88440u)) * 0x10101u >> 16);
    EXPECT_EQ(Decode(reversed, c.rowLength, rows, nullptr, 2), whole);
}

// gtest accepts only letters, digits and underscores in these names, so all else becomes '_'. Case
// names must still differ after that.
INSTANTIATE_TEST_SUITE_P(Cases, TiffLzwRoundTrip, ::testing::ValuesIn(kRoundTrips), [](const auto& info) {
    std::string n = info.param.name;
    for (auto& ch : n) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(TiffLzwCodeStream, ClearFirstOneCodePerNewByteEndLast) {
    const std::vector<int> codes = Codes(Encode({10, 20, 30, 40}));
    EXPECT_EQ(codes, (std::vector<int>{256, 10, 20, 30, 40, 257}));
    // The first A is written and makes entry 258 = AA. The next two match 258, and the third of
    // them would need AAA, so 258 goes out and the last A follows alone.
    EXPECT_EQ(Codes(Encode({'A', 'A', 'A', 'A'})), (std::vector<int>{256, 'A', 258, 'A', 257}));
    EXPECT_EQ(Codes(Encode({})), (std::vector<int>{256, 257}));
}

TEST(TiffLzwCodeStream, EncoderClearsAfter4094CodesAndRestartsAtNineBits) {
    const std::vector<int> codes = Codes(Encode(RandomBytes(40000, 4)));
    ASSERT_FALSE(codes.empty());
    // Codes switches widths by the decoder's rule, so finding End as the last code shows that the
    // encoder's widths kept in step with it through every Clear.
    EXPECT_EQ(codes.back(), 257);
    std::vector<size_t> clears;
    for (size_t i = 0; i < codes.size(); ++i)
        if (codes[i] == 256) clears.push_back(i);
    // Three Clears bound at least two full tables. The codes after the last Clear are not counted,
    // since End cuts that table short.
    ASSERT_GE(clears.size(), 3u);
    // 3837 codes fill the entries 258 to 4093; the Clear comes right after the next one.
    for (size_t k = 1; k < clears.size(); ++k) EXPECT_EQ(clears[k] - clears[k - 1] - 1, 3837u) << "clear " << k;
    // Every code after a Clear is a single byte, so the 9-bit restart reads right.
    for (size_t k = 0; k < clears.size(); ++k) EXPECT_LT(codes[clears[k] + 1], 256);
}

// Each code carries its own width, so a case can write a stream at widths the decoder does not
// expect.
struct TDecoderCase {
    const char* name;
    std::vector<std::pair<uint32_t, int>> codes;  // code and width as written
    int32_t rowLength;
    int32_t rows;
    std::vector<uint8_t> expected;  // the rows decoded before a failure
    bool fails;
};

// Clear, count single-byte codes, then End. Code i makes entry 256 + i from i = 2 on, so code 255
// makes 511 and is the first at the second width. The remainder keeps values below 200, clear of
// 256 and 257. End always has the second width, which suits counts of 254 or more.
std::vector<std::pair<uint32_t, int>> Literals(int count, int widthFrom254) {
    std::vector<std::pair<uint32_t, int>> codes = {{256, 9}};
    for (int i = 1; i <= count; ++i) codes.push_back({static_cast<uint32_t>(i % 200), i < 255 ? 9 : widthFrom254});
    codes.push_back({257, widthFrom254});
    return codes;
}

// Must use the same formula as Literals, whose decoded bytes these are.
std::vector<uint8_t> LiteralBytes(int count) {
    std::vector<uint8_t> v;
    for (int i = 1; i <= count; ++i) v.push_back(static_cast<uint8_t>(i % 200));
    return v;
}

// In the second case 258 arrives while it is still the next free entry, so it means the previous
// string plus its own first byte: x, xx and xxx make the 6 bytes. Code 300 fails because only 258
// is free after one byte, and that byte is lost with its unfinished row. After the Clear in the
// middle, 258 is 7 7; with the old table it would have been 5 6.
const TDecoderCase kDecoderCases[] = {
    {"ten-bit codes from the one that makes entry 511", Literals(300, 10), 300, 1, LiteralBytes(300), false},
    {"code equal to the next free entry", {{256, 9}, {'x', 9}, {258, 9}, {259, 9}, {257, 9}}, 6, 1,
     {'x', 'x', 'x', 'x', 'x', 'x'}, false},
    {"no End code: rows while codes remain", {{256, 9}, {1, 9}, {2, 9}, {3, 9}, {4, 9}}, 2, 2, {1, 2, 3, 4}, false},
    {"rest of a row after End is zero", {{256, 9}, {1, 9}, {2, 9}, {3, 9}, {257, 9}}, 2, 2, {1, 2, 3, 0}, false},
    {"code beyond the next free entry", {{256, 9}, {1, 9}, {300, 9}, {257, 9}}, 2, 1, {}, true},
    {"non-byte code right after Clear", {{256, 9}, {258, 9}}, 1, 1, {}, true},
    {"Clear in the middle restarts the table", {{256, 9}, {5, 9}, {6, 9}, {256, 9}, {7, 9}, {258, 9}, {257, 9}}, 5, 1,
     {5, 6, 7, 7, 7}, false},
};

void PrintTo(const TDecoderCase& c, std::ostream* os) { *os << c.name; }

class TiffLzwDecoder : public ::testing::TestWithParam<TDecoderCase> {};

TEST_P(TiffLzwDecoder, Case) {
    const TDecoderCase& c = GetParam();
    TCodeWriter w;
    for (const auto& [code, width] : c.codes) w.Put(code, width);
    bool failed = false;
    const std::vector<uint8_t> rows = Decode(w.Finish(), c.rowLength, c.rows, &failed);
    // Both the outcome and the rows are compared, so a failure that comes too early or too late is
    // noticed as well.
    EXPECT_EQ(failed, c.fails);
    EXPECT_EQ(rows, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TiffLzwDecoder, ::testing::ValuesIn(kDecoderCases), [](const auto& info) {
    std::string n = info.param.name;
    for (auto& ch : n) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// The instantiation prefix puts the parameterized tests in Cases/TiffLzwDecoder, so this plain
// TEST can use the bare name.
TEST(TiffLzwDecoder, NineBitCodesAfterEntry511DoNotDecode) {
    TCodeWriter w;
    for (const auto& [code, width] : Literals(300, 9)) w.Put(code, width);
    // Codes from the 255th on are written with 9 bits but read with 10. Either a failed row or a
    // row of other bytes satisfies this check.
    EXPECT_NE(Decode(w.Finish(), 300, 1), LiteralBytes(300));
}

TEST(TiffLzwDecoder, CutStripsNeverReadPastTheirEnd) {
    const std::vector<uint8_t> data = RandomBytes(3000, 5, 16);
    const std::vector<uint8_t> strip = Encode(data);
    // Starts with an empty strip; the step of 7 bytes lets cuts fall at varying places within a
    // code.
    for (size_t cut = 0; cut < strip.size(); cut += 7) {
        const std::vector<uint8_t> part(strip.begin(), strip.begin() + static_cast<std::ptrdiff_t>(cut));
        bool failed = false;
        // 30 rows of 100 are the whole 3000 bytes: a strip that ends early must still give every
        // row and report no failure.
        const std::vector<uint8_t> rows = Decode(part, 100, 30, &failed);
        EXPECT_FALSE(failed);
        ASSERT_EQ(rows.size(), data.size());
        // Every whole code before the cut gives at least one of the data's bytes.
        size_t same = 0;
        while (same < data.size() && rows[same] == data[same]) ++same;
        // Taking every code as 12 bits wide gives a low estimate of the whole codes. A cut at 14
        // bytes has 112 bits, estimated as 9 codes, though it holds 12 of 9 bits: Clear and 11
        // that give data. The 2 allows for the Clear, which gives no byte, with one to spare.
        EXPECT_GE(same + 2, std::min(cut * 8 / 12, data.size())) << "cut " << cut;
    }
}

// ---- against libtiff ----

// A picture tiffcp stores uncompressed and with LZW: the LZW strips decode to the plain ones.
TEST(TiffLzwOracle, StripsOfTiffcpDecode) {
    ASSERT_TOOL("tiffcp", "libtiff-tools");
    ASSERT_TOOL("convert", "imagemagick");
    TTestFolder folder;
    struct TCase {
        const char* picture;  // ImageMagick arguments
        const char* options;  // tiffcp options for the LZW file
    } cases[] = {
        {"-size 131x50 plasma:fractal -depth 8", "-c lzw -r 7"},
        {"-size 131x50 plasma:fractal -depth 8", "-c lzw -r 50 -f lsb2msb"},
        {"-size 37x41 pattern:checkerboard -monochrome", "-c lzw -r 5"},
        {"-size 200x20 xc:white", "-c lzw"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + c.options);
        // The names are the same for each case, so every round overwrites the files of the one
        // before.
        const std::string src = folder.File("src.tif"), plain = folder.File("plain.tif"), lzw = folder.File("lzw.tif");
        // The seed makes the random plasma picture the same on every run.
        ASSERT_TRUE(RunCommand("convert -seed 7 " + std::string(c.picture) + " -compress none " + Quoted(src)));
        ASSERT_TRUE(RunCommand(std::string("tiffcp ") + c.options + " " + Quoted(src) + " " + Quoted(lzw)));
        // More rows per strip than any picture here has, so the reference is a single strip.
        ASSERT_TRUE(RunCommand("tiffcp -c none -r 100000 " + Quoted(src) + " " + Quoted(plain)));
        const TTiffPage coded = ReadTiffPage(lzw), reference = ReadTiffPage(plain);
        // 5 is TIFF's Compression value for LZW; without this check a file stored some other way
        // would reach the decoder.
        ASSERT_EQ(coded.compression, 5);
        ASSERT_FALSE(coded.strips.empty());
        std::vector<uint8_t> decoded;
        for (size_t s = 0; s < coded.strips.size(); ++s) {
            // The last strip may be shorter: 50 rows at 7 per strip make 8 strips, the last of 1
            // row. The minimum also covers a rowsPerStrip larger than the picture.
            const int32_t rows = std::min(coded.rowsPerStrip, coded.height - static_cast<int32_t>(s) * coded.rowsPerStrip);
            bool failed = false;
            const std::vector<uint8_t> part = Decode(coded.strips[s], coded.RowLength(), rows, &failed, coded.fillOrder);
            ASSERT_FALSE(failed) << "strip " << s;
            decoded.insert(decoded.end(), part.begin(), part.end());
        }
        EXPECT_EQ(decoded, reference.Joined());
    }
}

// Our strips in a TIFF page: tiffcp converts them to uncompressed strips of the same bytes.
TEST(TiffLzwOracle, OurStripsDecodeInTiffcp) {
    ASSERT_TOOL("tiffcp", "libtiff-tools");
    TTestFolder folder;
    struct TCase {
        int32_t width, height, samples, bits, rowsPerStrip;
        uint32_t seed;
        int range;
    } cases[] = {{301, 67, 3, 8, 16, 11, 256}, {301, 67, 3, 8, 67, 12, 5}, {8, 400, 1, 1, 400, 13, 256}, {1000, 90, 1, 8, 90, 14, 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Rows are padded to whole bytes: 301 x 3 samples x 8 bits give 903 bytes, and 8 one-bit
        // pixels give 1. In these cases the bits fill the bytes exactly, so no random padding bits
        // enter the comparison.
        const int32_t rowLength = (c.width * c.samples * c.bits + 7) / 8;
        const std::vector<uint8_t> pixels = RandomBytes(static_cast<size_t>(rowLength) * c.height, c.seed, c.range);
        std::vector<std::vector<uint8_t>> strips;
        // Each strip is encoded on its own with a fresh state; 67 rows at 16 per strip make four
        // full strips and one of 3 rows.
        for (int32_t y = 0; y < c.height; y += c.rowsPerStrip) {
            const int32_t rows = std::min(c.rowsPerStrip, c.height - y);
            const std::vector<uint8_t> part(pixels.begin() + static_cast<std::ptrdiff_t>(y) * rowLength,
                                            pixels.begin() + static_cast<std::ptrdiff_t>(y + rows) * rowLength);
            strips.push_back(Encode(part, rowLength));  // one call per row, as the writer does
        }
        const std::string ours = folder.File("ours.tif"), plain = folder.File("plain.tif");
        WriteFileBytes(ours, WrapStrips(c.width, c.height, c.samples, c.bits, 5, c.rowsPerStrip, strips));
        ASSERT_TRUE(RunCommand("tiffcp -c none -r 100000 " + Quoted(ours) + " " + Quoted(plain)));
        // Only tiffcp has decoded the strips here, so an error shared by our encoder and decoder
        // cannot hide.
        EXPECT_EQ(ReadTiffPage(plain).Joined(), pixels);
    }
}

}  // namespace

// The RAW decoder's bit reader, Huffman trees and lossless JPEG loader. The trees are checked
// against the canonical code assignment of JPEG (ITU T.81 Annex C) worked out here, and the
// lossless JPEG loader against dcmtk: streams written by dcmcjpeg, taken out of the DICOM
// file by pydicom, must decode to dcmdjpeg's samples.
#include <gtest/gtest.h>

#include "codecs/raw/camera_bits.h"
#include "codecs/raw/camera_loaders.h"
#include "tests/codecs/camera_raw_util.h"

namespace {

// A JPEG-style table's canonical codes (T.81 C.2): (length, code) by value order.
std::vector<std::pair<int, uint32_t>> CanonicalCodes(std::span<const uint8_t> table) {
    std::vector<std::pair<int, uint32_t>> codes;
    uint32_t code = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < table[len - 1]; ++i) codes.push_back({len, code++});
        code <<= 1;
    }
    return codes;
}

struct TBitWriter {
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    int n = 0;
    void Put(uint32_t bits, int len) {
        for (int i = len - 1; i >= 0; --i) {
            acc = acc << 1 | (bits >> i & 1);
            if (++n == 8) bytes.push_back(static_cast<uint8_t>(acc)), acc = 0, n = 0;
        }
    }
    std::vector<uint8_t> Done() {
        if (n > 0) Put(0, 8 - n);
        bytes.resize(bytes.size() + 8, 0);
        return bytes;
    }
};

TEST(RawBitReader, ReadsMostSignificantFirstAndZeroReadsNothing) {
    TRawFile f({0xA5, 0x0F, 0xF0, 0x12, 0x34, 0x56});
    TRawDecoderState& st = *f.st;
    read_bits(st, -1);
    EXPECT_EQ(read_bits(st, 0), 0u);
    EXPECT_EQ(read_bits(st, 4), 0xAu);
    EXPECT_EQ(read_bits(st, 0), 0u);
    EXPECT_EQ(read_bits(st, 8), 0x50u);
    EXPECT_EQ(read_bits(st, 12), 0xFF0u);
    EXPECT_EQ(read_bits(st, 16), 0x1234u);
}

TEST(RawBitReader, DropsTheZeroAfterFFWhenStuffingIsOn) {
    for (bool drop : {false, true}) {
        TRawFile f({0xFF, 0x00, 0x81, 0x00, 0x00, 0x00});
        f.st->drop_stuffed_zero = drop;
        read_bits(*f.st, -1);
        EXPECT_EQ(read_bits(*f.st, 8), 0xFFu);
        EXPECT_EQ(read_bits(*f.st, 8), drop ? 0x81u : 0x00u);
    }
}

// Reading past the end gives 0 bits and counts the bytes that were missing; nothing outside
// the stream's bytes is read.
TEST(RawBitReader, ShortReadGivesZerosInsideTheBuffer) {
    TRawFile f({0xFF});
    read_bits(*f.st, -1);
    EXPECT_EQ(read_bits(*f.st, 12), 0xFF0u);
    EXPECT_EQ(read_bits(*f.st, 20), 0u);
    EXPECT_GT(f.st->missing_bytes, 0);
}

TEST(RawHuffmanTree, DecodesTheCanonicalCodesOfItsTable) {
    const std::span<const uint8_t> table = NikonTable();
    // 14 codes and 13 values: the last code's value lies past the table and reads as 0.
    const auto codes = CanonicalCodes(table);
    ASSERT_EQ(codes.size(), 14u);
    TBitWriter w;
    for (size_t i = 0; i < codes.size(); ++i) w.Put(codes[i].second, codes[i].first);
    TRawFile f(w.Done());
    ClearNodePool(*f.st);
    EXPECT_EQ(build_table_tree(*f.st, table, 0), 16u + 14u);
    read_bits(*f.st, -1);
    for (size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(DecodeWithTree(*f.st, 0), i < 13 ? table[16 + i] : 0) << i;
}

TEST(RawHuffmanTree, DifferencesFollowTheSignRule) {
    // len 3: 010 is 2 - 7 = -5, 110 is 6; len 1: 0 is -1, 1 is 1; len 0 reads nothing.
    TBitWriter w;
    w.Put(0b010, 3), w.Put(0b110, 3), w.Put(0, 1), w.Put(1, 1);
    TRawFile f(w.Done());
    read_bits(*f.st, -1);
    EXPECT_EQ(ReadDifference(*f.st, 3), -5);
    EXPECT_EQ(ReadDifference(*f.st, 3), 6);
    EXPECT_EQ(ReadDifference(*f.st, 0), 0);
    EXPECT_EQ(ReadDifference(*f.st, 1), -1);
    EXPECT_EQ(ReadDifference(*f.st, 1), 1);
}

TEST(RawHuffmanTree, TooManyNodesRaiseDecoderTableOverflow) {
    // 255 codes of each length from 10 to 16 bits: 1,785 leaves, far beyond 2,048 nodes.
    uint8_t table[16] = {};
    for (int len = 10; len <= 16; ++len) table[len - 1] = 255;
    TRawFile f({0});
    ClearNodePool(*f.st);
    try {
        build_table_tree(*f.st, table, 0);
        FAIL() << "no exception";
    } catch (const ERawDecoderError& e) {
        EXPECT_STREQ(e.what(), ": decoder table overflow");
    }
}

TEST(RawHuffmanTree, CanonTableIndexAboveTwoUsesSetTwo) {
    // Set 2's first codes are three bits long (000 is 6); set 0's two (00 is 4).
    for (int32_t index : {0, 2, 5}) {
        TRawFile f({0x00, 0x00, 0x00, 0x00});
        EXPECT_FALSE(load_canon_tables(*f.st, index));  // the second tables are not known
        read_bits(*f.st, -1);
        EXPECT_EQ(DecodeWithTree(*f.st, 0), index == 0 ? 4 : 6) << index;
    }
}

TEST(RawHuffmanTree, CodeListTreeGivesTheIndexOfEachCode) {
    std::vector<uint32_t> codes(1024, 0xFFFFFFFF);
    codes[7] = 1u << 27 | 0;    // "0"
    codes[5] = 2u << 27 | 2;    // "10"
    codes[9] = 2u << 27 | 3;    // "11"
    TBitWriter w;
    w.Put(0b0, 1), w.Put(0b10, 2), w.Put(0b11, 2), w.Put(0b0, 1);
    TRawFile f(w.Done());
    ClearNodePool(*f.st);
    build_code_list_tree(*f.st, codes, 0);
    read_bits(*f.st, -1);
    for (int expected : {7, 5, 9, 7}) EXPECT_EQ(DecodeWithTree(*f.st, 0), expected);
}

TEST(RawHelpers, FindCompareAndSwap) {
    const uint8_t data[] = {1, 2, 3, 4, 5, 3, 4};
    const uint8_t pattern[] = {3, 4};
    EXPECT_EQ(find_bytes(data, pattern), 2);
    EXPECT_EQ(find_bytes(std::span<const uint8_t>(data, 3), pattern), -1);
    const uint8_t tail[] = {3, 4, 9};
    EXPECT_EQ(find_bytes(data, tail), -1);
    EXPECT_EQ(compare_bytes("ab", "xy", 0), 0);
    EXPECT_NE(compare_bytes("ab", "ax", 2), 0);
    uint8_t pairs[] = {1, 2, 3, 4, 5};
    swap_byte_pairs(pairs, pairs, sizeof pairs);
    EXPECT_EQ(std::vector<uint8_t>(pairs, pairs + 5), (std::vector<uint8_t>{2, 1, 4, 3, 5}));
}

// Lossless JPEG against dcmtk.
struct TLjpegCase {
    const char* name;
    const char* options;
    int32_t width, height;
};

class LosslessJpegLoader : public ::testing::TestWithParam<TLjpegCase> {};

TEST_P(LosslessJpegLoader, DecodesToDcmtkSamples) {
    const TLjpegCase& c = GetParam();
    TTestFolder folder;
    const std::string prefix = folder.File(c.name);
    zt_test::RequireToolOf("dcmcjpeg");
    zt_test::RunRequired("/usr/bin/python3 " + Quoted(std::string(ZT_CODECS_SCRIPTS_DIR) + "/ljpeg_fixture.py") + " " +
                         Quoted(prefix) + " " + std::to_string(c.width) + " " + std::to_string(c.height) + " " +
                         c.options);
    const std::vector<uint8_t> expected = ReadFileBytes(prefix + ".u16");
    ASSERT_EQ(expected.size(), static_cast<size_t>(c.width) * c.height * 2);
    TRawFile f(ReadFileBytes(prefix + ".ljpg"));
    TRawDecoderState& st = *f.st;
    CopyText(st.make, sizeof st.make, "Test");
    st.stored_width = st.width = c.width;
    st.stored_height = st.height = c.height;
    st.filter_pattern = 0;
    st.loader = TRawLoader::LosslessJpeg;
    ASSERT_TRUE(RunRawLoader(st));
    int32_t mismatches = 0;
    for (int32_t row = 0; row < c.height; ++row)
        for (int32_t col = 0; col < c.width; ++col) {
            const size_t i = static_cast<size_t>(row) * c.width + col;
            const int32_t want = expected[2 * i] | expected[2 * i + 1] << 8;
            if (st.pixels[i][0] != want * 4 && mismatches++ < 5)
                ADD_FAILURE() << "row " << row << " col " << col << ": " << st.pixels[i][0] << " for " << want;
        }
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Dcmtk, LosslessJpegLoader,
                         ::testing::Values(TLjpegCase{"sv1", "+e1", 64, 40}, TLjpegCase{"sv4", "+el +sv 4", 37, 21},
                                           TLjpegCase{"sv7", "+el +sv 7", 50, 33}, TLjpegCase{"sv2", "+el +sv 2", 16, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

// The Canon layout: two interleaved components, masked columns right of the picture feed
// only the black level, and rows above the top margin are dropped.
TEST(LosslessJpegLoaderLayout, MaskedColumnsOnlyFeedTheBlackLevel) {
    // A hand-made stream: 2 lines of 2 x 3 columns, every difference coded with one table
    // whose codes are "0" (length 0: no change) and "1" (length 4 difference).
    const uint8_t dht[] = {0xFF, 0xC4, 0x00, 0x28, 0x00, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4,
                           0x01, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4};
    std::vector<uint8_t> s = {0xFF, 0xD8, 0xFF, 0xC3, 0x00, 0x0E, 12, 0, 2, 0, 3, 2, 1, 0x11, 0, 2, 0x11, 0};
    s.insert(s.end(), std::begin(dht), std::end(dht));
    const uint8_t sos[] = {0xFF, 0xDA, 0x00, 0x0A, 2, 1, 0x00, 2, 0x11, 1, 0, 0};
    s.insert(s.end(), std::begin(sos), std::end(sos));
    // Line 0: 2048 + 13 twice, then +9 each (code "1" and 4 bits); line 1: "no change".
    TBitWriter w;
    for (int c = 0; c < 6; ++c) w.Put(1, 1), w.Put(c < 2 ? 13 : 9, 4);
    for (int c = 0; c < 6; ++c) w.Put(0, 1);
    const std::vector<uint8_t> data = w.Done();
    s.insert(s.end(), data.begin(), data.end());
    TRawFile f(s);
    TRawDecoderState& st = *f.st;
    CopyText(st.make, sizeof st.make, "Canon");
    st.stored_width = 6, st.stored_height = 2;
    st.width = 4, st.height = 2;  // columns 4 and 5 masked
    st.filter_pattern = 0;
    st.loader = TRawLoader::LosslessJpeg;
    ASSERT_TRUE(RunRawLoader(st));
    // Line 0: 2061 2061 2070 2070 | 2079 2079; line 1: the first two from above, the rest
    // from the left (predictor 1), all 2061.
    const int32_t want[2][4] = {{2061, 2061, 2070, 2070}, {2061, 2061, 2061, 2061}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(st.pixels[static_cast<size_t>(r * 4 + c)][0], 4 * want[r][c]) << r << c;
    // (black sum x 4) / (masked columns x height)
    EXPECT_EQ(st.black_level, (2079 + 2079 + 2061 + 2061) * 4 / (2 * 2));
}

}  // namespace

namespace {

// The compressed Nikon loader: the curve and the four predictors at curve_position, then
// differences coded with the Nikon table (its canonical codes worked out above).
TEST(NikonCompressedLoader, PredictsDownTheFirstColumnsAndAlongTheRows) {
    const std::span<const uint8_t> table = NikonTable();
    const auto codes = CanonicalCodes(table);
    auto codeOf = [&](int32_t len) {
        for (size_t i = 0; i < 13; ++i)
            if (table[16 + i] == len) return codes[i];
        return std::pair<int, uint32_t>{0, 0};
    };
    // Predictors 1, 2, 3, 4; a curve of 8 entries 10 x i + 5.
    std::vector<uint8_t> file = {0, 1, 0, 2, 0, 3, 0, 4, 0, 8};
    for (int i = 0; i < 8; ++i) file.push_back(0), file.push_back(static_cast<uint8_t>(10 * i + 5));
    const size_t dataAt = file.size();
    TBitWriter w;
    // (length, difference bits) for row 0: +1, 0, -1; row 1: 0, +3, +1.
    const std::pair<int32_t, uint32_t> diffs[] = {{1, 1}, {0, 0}, {1, 0}, {0, 0}, {2, 3}, {1, 1}};
    for (const auto& [len, bits] : diffs) {
        const auto [codeLength, code] = codeOf(len);
        w.Put(code, codeLength);
        w.Put(bits, len);
    }
    const std::vector<uint8_t> data = w.Done();
    file.insert(file.end(), data.begin(), data.end());
    TRawFile f(file);
    TRawDecoderState& st = *f.st;
    st.byte_order = 0x4D4D;
    st.curve_position = 0;
    st.raw_data_position = static_cast<int64_t>(dataAt);
    st.loader = TRawLoader::NikonCompressed;
    st.height = 2, st.width = st.stored_width = 3;
    st.filter_pattern = 0;
    ASSERT_TRUE(RunRawLoader(st));
    const int32_t want[6] = {2, 2, 1, 3, 7, 4};  // curve indexes
    for (int i = 0; i < 6; ++i) EXPECT_EQ(st.pixels[static_cast<size_t>(i)][0], (10 * want[i] + 5) * 4) << i;
}

}  // namespace

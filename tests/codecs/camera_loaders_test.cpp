// The sensor loaders on hand-packed rows: each packing's values worked out by hand from its
// formula, masked columns feeding only the black level, half-size pixels, the Kodak coders'
// edge cases, the DC120's JPEG (made by cjpeg, decoded by djpeg for the reference) and the
// cameras whose format constants this decoder lacks.
#include <functional>

#include <gtest/gtest.h>

#include "codecs/raw/camera_bits.h"
#include "codecs/raw/camera_loaders.h"
#include "tests/codecs/camera_raw_util.h"

namespace {

struct TSite {
    int32_t row, col, value;
};

struct TLoaderCase {
    const char* name;
    TRawLoader loader;
    int32_t height, width, storedWidth;
    std::vector<uint8_t> bytes;
    std::vector<TSite> sites;
    int32_t black = -1;  // -1: not checked
    std::function<void(TRawDecoderState&)> setup = [](TRawDecoderState&) {};
};

std::vector<uint8_t> Padded(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(std::max(bytes.size(), size), 0);
    return bytes;
}

std::vector<TSite> Row0(std::initializer_list<int32_t> values, int32_t scale) {
    std::vector<TSite> sites;
    int32_t col = 0;
    for (int32_t v : values) sites.push_back({0, col++, v * scale});
    return sites;
}

const std::vector<TLoaderCase>& LoaderCases() {
    static const std::vector<TLoaderCase> cases = {
        // 10 bytes, 8 values: bytes 0, 2, 3, 4 with the pairs of byte 1 from the top, bytes
        // 5 to 8 with the pairs of byte 9 from the bottom.
        {"Canon600", TRawLoader::Canon600, 1, 8, 0,
         Padded({0x12, 0xE4, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x1B}, 1120),
         Row0({75, 210, 345, 480, 619, 754, 889, 960}, 16), 0},
        {"CanonASeries", TRawLoader::CanonASeries, 1, 6, 8, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22},
         Row0({208, 295, 533, 700, 619, 781}, 16), (904 + 529) * 16 / (2 * 1)},
        {"NikonE2100", TRawLoader::NikonE2100, 1, 8, 0,
         {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22, 0x33, 0x44},
         Row0({1925, 1588, 303, 222, 3017, 2628, 818, 529}, 4)},
        {"Casio10", TRawLoader::Casio10, 1, 4, 0, Padded({0x12, 0x34, 0x56, 0x78, 0x9A}, 3232), Row0({72, 837, 414, 154}, 16)},
        {"Packed12", TRawLoader::Packed12, 1, 2, 3, Padded({0xAB, 0xCD, 0xEF}, 16), Row0({0xABC, 0xDEF}, 4)},
        {"UnpackedBigShift2", TRawLoader::Unpacked, 1, 2, 2, {0x12, 0x34, 0x0F, 0xFF}, Row0({0x1234 >> 2, 0x0FFF >> 2}, 1), -1,
         [](TRawDecoderState& st) { st.unpacked_shift = 2; }},
        {"UnpackedLittleLeft4", TRawLoader::Unpacked, 1, 2, 2, {0x23, 0x01, 0xFF, 0x0F}, Row0({0x123 << 4, 0xFFF << 4}, 1), -1,
         [](TRawDecoderState& st) { st.unpacked_little_endian = true, st.unpacked_shift = -4; }},
        {"EightBit", TRawLoader::EightBit, 1, 2, 3, {0x5A, 0x01, 0x77}, Row0({0x5A, 0x01}, 64)},
        {"Nucore", TRawLoader::Nucore, 1, 2, 0, {0x34, 0x12, 0xFF, 0x0F}, Row0({0x1234, 0xFFF}, 4)},
        // Value c of row r goes to site (columns + r / 2 - c, c + (r + 1) / 2).
        {"FujiDiagonal", TRawLoader::FujiDiagonal, 5, 5, 0, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0},
         {{3, 0, 4}, {2, 1, 8}, {1, 2, 12}, {0, 3, 16}, {3, 1, 20}, {2, 2, 24}, {1, 3, 28}, {0, 4, 32}}, -1,
         [](TRawDecoderState& st) { st.fuji_row_values = 4, st.fuji_columns = 3, st.fuji_rows = 2; }},
        // Row r takes byte (r x multiplier + addend + c) mod 848: row 1 starts at 828.
        {"KodakDc120", TRawLoader::KodakDc120, 2, 2, 0,
         [] {
             std::vector<uint8_t> b(2 * 848);
             for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i % 251);
             return b;
         }(),
         {{0, 0, 0}, {0, 1, 64}, {1, 0, ((848 + 828) % 251) * 64}, {1, 1, ((848 + 829) % 251) * 64}}},
        // A block with a code length above 12 is 12-bit data in six-word groups, read from
        // where the lengths began.
        {"KodakCompressedRaw", TRawLoader::KodakCompressed, 1, 8, 0,
         {0xD1, 0x23, 0x44, 0x56, 0x77, 0x89, 0xA0, 0xBC, 0x1D, 0xEF, 0xE2, 0x34},
         Row0({3441, 1198, 0x123, 0x456, 0x789, 0x0BC, 0xDEF, 0x234}, 4)},
        // Four lengths of 4, then the bits of 0xFEDCBA98 in the order 1, 0, 3, 2: the
        // differences 8 to 15 in turn, two predictors.
        {"KodakCompressedCoded", TRawLoader::KodakCompressed, 1, 8, 0, {0x44, 0x44, 0x44, 0x44, 0xBA, 0x98, 0xFE, 0xDC},
         Row0({8, 9, 18, 20, 30, 33, 44, 48}, 4)},
        // Lengths of 12 and differences of 4095 take the predictor past the curve's end: the
        // curve is read at its last entry.
        {"KodakCompressedClampsTheCurve", TRawLoader::KodakCompressed, 1, 4, 0, {0xCC, 0xCC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         Row0({4095, 4095, 4095, 4095}, 4)},
    };
    return cases;
}

class SensorLoaders : public ::testing::TestWithParam<TLoaderCase> {};

TEST_P(SensorLoaders, DecodeHandPackedRows) {
    const TLoaderCase& c = GetParam();
    TRawFile f(Padded(c.bytes, c.bytes.size() + 16));
    TRawDecoderState& st = *f.st;
    CopyText(st.make, sizeof st.make, "Test");
    st.loader = c.loader;
    st.height = c.height;
    st.width = c.width;
    st.stored_width = c.storedWidth;
    st.stored_height = c.height;
    st.filter_pattern = 0;
    c.setup(st);
    ASSERT_TRUE(RunRawLoader(st));
    for (const TSite& s : c.sites)
        EXPECT_EQ(st.pixels[static_cast<size_t>(s.row * st.work_width + s.col)][0], s.value)
            << "row " << s.row << " col " << s.col;
    if (c.black >= 0) {
        EXPECT_EQ(st.black_level, c.black);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SensorLoaders, ::testing::ValuesIn(LoaderCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SensorLoaders, HalfSizePutsATwoByTwoBlockIntoOnePixel) {
    TRawFile f({0, 10, 0, 20, 0, 30, 0, 40, 0, 0, 0, 0});
    TRawDecoderState& st = *f.st;
    st.loader = TRawLoader::Unpacked;
    st.height = st.width = st.stored_width = st.stored_height = 2;
    st.filter_pattern = 0x16161616;  // colours 2 1 / 1 0 at the four sites
    st.half_size = 1;
    ASSERT_TRUE(RunRawLoader(st));
    ASSERT_EQ(st.pixels.size(), 1u);
    EXPECT_EQ(st.pixels[0], (std::array<uint16_t, 4>{40, 30, 10, 0}));  // the later green wins
}

TEST(SensorLoaders, FixturesLoadThroughTheIdentification) {
    const TRawFixtures& fx = TRawFixtures::Get();
    // The Kodak DCS: rows of 12 bytes (value (row x 12 + col) x 5), columns 2 to 9 visible.
    TRawFile kodak(fx.Bytes("kodak.tif"));
    ASSERT_FALSE(kodak.Identify());
    ASSERT_TRUE(RunRawLoader(*kodak.st));
    int64_t black = 0;
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 12; ++c) {
            const int32_t v = (r * 12 + c) * 5 & 255;
            if (c < 2 || c >= 10)
                black += v;
            else
                EXPECT_EQ(kodak.st->pixels[static_cast<size_t>(r * 8 + c - 2)][FilterColour(*kodak.st, r, c - 2)], v * 4);
        }
    EXPECT_EQ(kodak.st->black_level, black * 4 / (4 * 4));

    // The Olympus E-10: big-endian 16-bit samples written by tifffile, shifted right by 2.
    TRawFile olympus(fx.Bytes("olympus.orf"));
    ASSERT_FALSE(olympus.Identify());
    ASSERT_TRUE(RunRawLoader(*olympus.st));
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 10; ++c)
            EXPECT_EQ(olympus.st->pixels[static_cast<size_t>(r * 10 + c)][FilterColour(*olympus.st, r, c)],
                      ((r * 10 + c) * 37 & 0xFFF) >> 2);
}

// The DC120 stores a JPEG of half the sensor's height with its byte pairs exchanged.
TEST(SensorLoaders, Dc120JpegDecodesACjpegStream) {
    TTestFolder folder;
    const std::string ppm = folder.File("dc.ppm"), jpg = folder.File("dc.jpg"), ref = folder.File("ref.ppm");
    std::vector<uint8_t> picture;
    const std::string header = "P6\n8 3\n255\n";
    picture.assign(header.begin(), header.end());
    for (int i = 0; i < 8 * 3 * 3; ++i) picture.push_back(static_cast<uint8_t>(i * 11 % 256));
    WriteFileBytes(ppm, picture);
    zt_test::RunRequired("cjpeg -quality 90 -outfile " + Quoted(jpg) + " " + Quoted(ppm));
    zt_test::RunRequired("djpeg -pnm -outfile " + Quoted(ref) + " " + Quoted(jpg));
    std::vector<uint8_t> stream = ReadFileBytes(jpg);
    if (stream.size() % 2 != 0) stream.push_back(0);
    swap_byte_pairs(stream.data(), stream.data(), stream.size());
    const std::vector<uint8_t> decoded = ReadFileBytes(ref);
    const uint8_t* p = decoded.data() + decoded.size() - 8 * 3 * 3;

    TRawFile f(stream);
    TRawDecoderState& st = *f.st;
    st.loader = TRawLoader::KodakDc120Jpeg;
    st.width = 8, st.height = 6;
    st.filter_pattern = 0;
    ASSERT_TRUE(RunRawLoader(st));
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 8; c += 2) {
            const uint8_t* q = p + (r * 8 + c) * 3;
            auto at = [&](int32_t row, int32_t col) { return st.pixels[static_cast<size_t>(row * 8 + col)][0]; };
            EXPECT_EQ(at(2 * r, c), q[1] * 64);
            EXPECT_EQ(at(2 * r + 1, c + 1), q[4] * 64);
            EXPECT_EQ(at(2 * r, c + 1), (q[0] + q[3]) * 32);
            EXPECT_EQ(at(2 * r + 1, c), (q[2] + q[5]) * 32);
        }

    TRawFile wrong(stream);
    wrong.st->loader = TRawLoader::KodakDc120Jpeg;
    wrong.st->width = 8, wrong.st->height = 8;  // the JPEG is 3 rows, not 4
    try {
        (void)RunRawLoader(*wrong.st);
        FAIL() << "no exception";
    } catch (const ERawDecoderError& e) {
        EXPECT_STREQ(e.what(), ": incorrect JPEG dimensions");
    }
}

TEST(SensorLoaders, KodakCurveComesFromTheFileOnlyForKodak) {
    // Curve position 2 with 3 entries: 100, 200, 300; the rest repeats 300, and the white
    // level becomes 300 x 4. An 8-bit loader then maps its bytes through it.
    std::vector<uint8_t> bytes = {0, 0, 0, 100, 0, 200, 1, 44, 0, 1, 2, 9};
    for (const char* make : {"KODAK", "Other"}) {
        TRawFile f(bytes);
        TRawDecoderState& st = *f.st;
        CopyText(st.make, sizeof st.make, make);
        st.byte_order = 0x4D4D;
        st.curve_position = 2, st.curve_count = 3;
        st.raw_data_position = 8;
        st.loader = TRawLoader::KodakEasy;
        st.height = 1, st.width = st.stored_width = 4;
        st.filter_pattern = 0;
        ASSERT_TRUE(RunRawLoader(st));
        const bool kodak = make[0] == 'K';
        const int32_t want[4] = {kodak ? 100 : 0, kodak ? 200 : 1, kodak ? 300 : 2, kodak ? 300 : 9};
        for (int c = 0; c < 4; ++c) EXPECT_EQ(st.pixels[static_cast<size_t>(c)][0], want[c] * 4) << make << c;
        EXPECT_EQ(st.white_level, kodak ? 1200 : 0x4000);
    }
}

TEST(SensorLoaders, CamerasWithUnknownFormatConstantsAreRefused) {
    for (TRawLoader loader : {TRawLoader::CanonCompressed, TRawLoader::KodakDc40, TRawLoader::Sony, TRawLoader::Rollei}) {
        TRawFile f(std::vector<uint8_t>(256, 0));
        f.st->loader = loader;
        f.st->height = f.st->width = 4;
        EXPECT_FALSE(RawLoaderUnsupported(*f.st).empty());
        EXPECT_FALSE(RunRawLoader(*f.st));
        EXPECT_TRUE(f.st->pixels.empty());
    }
}

// A declared size beyond what the file's bytes could describe is refused before any
// allocation, with the loader's out-of-memory text.
TEST(SensorLoaders, SizesBeyondTheDataAreRefused) {
    TRawFile f(std::vector<uint8_t>(64, 0));
    f.st->loader = TRawLoader::Unpacked;
    f.st->height = 60000, f.st->width = 60000, f.st->stored_width = 60000;
    EXPECT_THROW((void)RunRawLoader(*f.st), ERawDecoderError);
    EXPECT_TRUE(f.st->pixels.empty());
}

}  // namespace

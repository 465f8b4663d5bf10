// The colour stages of the camera-RAW decoder on small hand-filled sensor arrays: the
// white balances and channel scaling, the bilinear weights, the colour conversions, the
// output curve's white point and repeated rows, and the diagonal un-rotation.
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "codecs/raw/camera_bits.h"
#include "codecs/raw/camera_colour.h"
#include "imaging/ie_bitmap.h"
#include "tests/codecs/camera_raw_util.h"

namespace {

// A state of width x height pixels, pattern red, green / green, blue (0x94949494), sites
// filled from site(row, col, colour).
std::unique_ptr<TRawDecoderState> Sensor(int32_t width, int32_t height,
                                         const std::function<int32_t(int32_t, int32_t, int32_t)>& site) {
    auto st = std::make_unique<TRawDecoderState>();
    st->width = st->work_width = width;
    st->height = st->work_height = height;
    st->filter_pattern = 0x94949494;
    EXPECT_TRUE(st->pixels.Assign(static_cast<size_t>(width) * height));
    for (int32_t row = 0; row < height; ++row)
        for (int32_t col = 0; col < width; ++col) {
            const int32_t c = FilterColour(*st, row, col);
            st->pixels[static_cast<size_t>(row * width + col)][static_cast<size_t>(c)] =
                static_cast<uint16_t>(site(row, col, c));
        }
    return st;
}

std::function<int32_t(int32_t, int32_t, int32_t)> ByColour(int32_t red, int32_t green, int32_t blue) {
    return [=](int32_t, int32_t, int32_t c) { return c == 0 ? red : c == 1 ? green : blue; };
}

struct TBalanceCase {
    const char* name;
    std::function<void(TRawDecoderState&)> setup;
    float red, green, blue;
    float fourth = 1;
};

class WhiteBalance : public ::testing::TestWithParam<TBalanceCase> {};

TEST_P(WhiteBalance, GivesTheMultipliers) {
    const TBalanceCase& c = GetParam();
    auto st = Sensor(8, 8, ByColour(1000, 2000, 500));
    c.setup(*st);
    ScaleChannels(*st);
    EXPECT_FLOAT_EQ(st->multipliers[0], c.red);
    EXPECT_FLOAT_EQ(st->multipliers[1], c.green);
    EXPECT_FLOAT_EQ(st->multipliers[2], c.blue);
    EXPECT_FLOAT_EQ(st->multipliers[3], c.fourth);
}

void WhiteBlock(TRawDecoderState& st, int32_t red, int32_t green, int32_t blue) {
    for (int32_t row = 0; row < 8; ++row)
        for (int32_t col = 0; col < 8; ++col) {
            const int32_t c = FilterColour(st, row, col);
            st.canon_white_block[row][col] = static_cast<uint16_t>(c == 0 ? red : c == 1 ? green : blue);
        }
}

const TBalanceCase kBalances[] = {
    {"None", [](TRawDecoderState&) {}, 1, 1, 1},
    {"Automatic", [](TRawDecoderState& st) { st.auto_balance = true; }, 2, 1, 4},
    // Samples within 100 of the white level do not count.
    {"AutomaticLeavesOutNearWhite",
     [](TRawDecoderState& st) {
         st.auto_balance = true;
         st.pixels[0][1] = static_cast<uint16_t>(st.white_level - 50);
     },
     2, 1, 4},
    {"AutomaticAboveBlack",
     [](TRawDecoderState& st) {
         st.auto_balance = true;
         st.black_level = 400;
     },
     1600.0f / 600, 1, 1600.0f / 100},
    // A colour without samples has no average: its multiplier stays 1.
    {"AutomaticColourWithoutSamples",
     [](TRawDecoderState& st) {
         st.auto_balance = true;
         for (size_t i = 0; i < st.pixels.size(); ++i) st.pixels[i][2] = 0;
     },
     2, 1, 1},
    {"CameraStored",
     [](TRawDecoderState& st) {
         st.camera_balance = true;
         st.stored_red = 2.5f, st.stored_blue = 1.5f;
     },
     2.5f, 1, 1.5f},
    {"CameraWhiteBlock",
     [](TRawDecoderState& st) {
         st.camera_balance = true;
         st.stored_red = 2.5f, st.stored_blue = 1.5f;
         WhiteBlock(st, 300, 600, 200);
     },
     2, 1, 3},
    // A block with a colour at zero is no usable white: the stored values serve.
    {"CameraBlockWithoutBlue",
     [](TRawDecoderState& st) {
         st.camera_balance = true;
         st.stored_red = 2.5f, st.stored_blue = 1.5f;
         WhiteBlock(st, 300, 600, 0);
     },
     2.5f, 1, 1.5f},
    // Four colours counted, three in the pattern: the fourth has no sites in the block and
    // no samples in the picture, and keeps a multiplier of 1.
    {"CameraWhiteBlockLacksAColour",
     [](TRawDecoderState& st) {
         st.colour_count = 4;
         st.camera_balance = true;
         st.stored_red = 2.5f, st.stored_blue = 1.5f;
         WhiteBlock(st, 300, 600, 200);
     },
     2, 1, 3},
    {"AutomaticFourColoursOneWithoutSamples",
     [](TRawDecoderState& st) {
         st.colour_count = 4;
         st.auto_balance = true;
     },
     2, 1, 4},
    {"CameraMarkedForAutomatic",
     [](TRawDecoderState& st) {
         st.camera_balance = true;
         st.stored_red = -1;
     },
     2, 1, 4},
    {"FactorsWithoutMatrix",
     [](TRawDecoderState& st) {
         st.red_factor = 1.5f;
         st.blue_factor = 0.5f;
     },
     1.5f, 1, 0.5f},
    {"FactorsAreTheMatrixsWithOne",
     [](TRawDecoderState& st) {
         st.red_factor = 1.5f;
         st.matrix_in_use = true;
     },
     1, 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, WhiteBalance, ::testing::ValuesIn(kBalances),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChannelScaling, SubtractsBlackScalesRoundsAndClipsAtWhite) {
    auto st = Sensor(2, 2, ByColour(1000, 2000, 15000));
    st->pixels[3][2] = 0;  // an empty site stays empty
    st->black_level = 499;
    st->multipliers[0] = 0.5f;  // 250.5 rounds to even
    st->multipliers[2] = 2;
    ScaleChannels(*st);
    EXPECT_EQ(st->white_level, 0x4000 - 499);
    EXPECT_EQ(st->pixels[0][0], 250);
    EXPECT_EQ(st->pixels[1][1], 1501);
    EXPECT_EQ(st->pixels[3][2], 0);
    st = Sensor(2, 2, ByColour(1000, 2000, 15000));
    st->multipliers[2] = 2;
    ScaleChannels(*st);
    EXPECT_EQ(st->pixels[3][2], 0x4000);
}

TEST(Interpolation, AveragesEachColourOverItsNeighboursWithEdgesTwiceTheCorners) {
    auto st = Sensor(5, 5, [](int32_t row, int32_t col, int32_t) { return 100 * row + 10 * col + 1; });
    InterpolateBilinear(*st);
    auto v = [&](int32_t row, int32_t col, int32_t c) { return st->pixels[static_cast<size_t>(row * 5 + col)][static_cast<size_t>(c)]; };
    // (2, 2) is red: green from the four edges, blue from the four corners.
    EXPECT_EQ(v(2, 2, 1), (2 * (v(1, 2, 1) + v(3, 2, 1) + v(2, 1, 1) + v(2, 3, 1))) / 8);
    EXPECT_EQ(v(2, 2, 2), (v(1, 1, 2) + v(1, 3, 2) + v(3, 1, 2) + v(3, 3, 2)) / 4);
    // (2, 1) is green on a red row: red left and right, blue above and below; the green
    // corners are not read.
    EXPECT_EQ(v(2, 1, 0), (v(2, 0, 0) + v(2, 2, 0)) / 2);
    EXPECT_EQ(v(2, 1, 2), (v(1, 1, 2) + v(3, 1, 2)) / 2);
    EXPECT_EQ(v(2, 1, 1), 211);
    // The outermost rows and columns are left alone.
    EXPECT_EQ(v(0, 0, 1), 0);
    EXPECT_EQ(v(4, 4, 2), 0);
}

TEST(ColourConversion, MatrixCmyAndOneColourAndTheMagnitude) {
    auto st = Sensor(1, 1, ByColour(0, 0, 0));
    auto convert = [&](const std::array<uint16_t, 4>& in) {
        st->pixels[0] = in;
        ConvertColours(*st);
        return st->pixels[0];
    };
    // No matrix, three colours: entries stay, the magnitude is half their length.
    EXPECT_EQ(convert({300, 400, 1200, 9}), (std::array<uint16_t, 4>{300, 400, 1200, 650}));
    EXPECT_EQ(st->magnitude_histogram[650 >> 3], 1);
    st->cmy_sensor = true;
    EXPECT_EQ(convert({300, 400, 1200, 0}), (std::array<uint16_t, 4>{0, 1300, 1100, 851}));
    st->cmy_sensor = false;
    const float matrix[3][4] = {{0.5f, 0, 0, 0}, {0, 2, 0, 0}, {0.25f, 0.25f, 0.25f, 0}};
    std::memcpy(st->colour_matrix, matrix, sizeof matrix);
    st->matrix_in_use = true;
    st->white_level = 1000;
    EXPECT_EQ(convert({301, 600, 1200, 0}), (std::array<uint16_t, 4>{150, 1000, 525, static_cast<uint16_t>(Round(std::sqrt(150.0 * 150 + 1000.0 * 1000 + 525.0 * 525) / 2))}));
    st->matrix_in_use = false;
    st->colour_count = 1;
    EXPECT_EQ(convert({100, 5, 6, 0}), (std::array<uint16_t, 4>{100, 100, 100, 87}));
    st->colour_count = 4;
    EXPECT_EQ(convert({100, 200, 30, 400}), (std::array<uint16_t, 4>{100, 300, 30, static_cast<uint16_t>(Round(std::sqrt(100.0 * 100 + 300.0 * 300 + 30.0 * 30) / 2))}));
}

// An output of one row: entries and magnitudes as given, border 0.
std::unique_ptr<TRawDecoderState> OutputRow(const std::vector<std::array<uint16_t, 4>>& pixels) {
    auto st = std::make_unique<TRawDecoderState>();
    st->width = static_cast<int32_t>(pixels.size());
    st->height = 1;
    EXPECT_TRUE(st->pixels.Assign(pixels.size()));
    for (size_t i = 0; i < pixels.size(); ++i) {
        st->pixels[i] = pixels[i];
        ++st->magnitude_histogram[pixels[i][3] >> 3];
    }
    return st;
}

double Curve(double magnitude, double max) { return std::pow(2 * magnitude / max, static_cast<double>(0.6f) - 1) * 442 / max; }

TEST(OutputCurve, WhitePointIsThe99thPercentileOr995thForFujifilm) {
    // 200 pixels: one at magnitude 8000, one at 4000, the rest at 800. The 1% (2 pixels)
    // are passed only at 800; the 0.5% (1 pixel) already at 4000.
    std::vector<std::array<uint16_t, 4>> row(200, {100, 100, 100, 800});
    row[7] = {2000, 2000, 2000, 8000};
    row[9] = {1000, 1000, 1000, 4000};
    for (const char* make : {"Canon", "FUJIFILM"}) {
        SCOPED_TRACE(make);
        auto st = OutputRow(row);
        CopyText(st->make, sizeof st->make, make);
        TIEBitmap b;
        write_ppm(*st, b);
        const double max = TextEquals(make, "FUJIFILM") ? 4000 / 8 * 16 : 800 / 8 * 16;
        EXPECT_EQ(b.GetScanline(0)[0], std::min(255, Round(100 * Curve(800, max))));
        EXPECT_EQ(b.GetScanline(0)[9 * 3], std::min(255, Round(1000 * Curve(4000, max))));
    }
}

TEST(OutputCurve, SixteenBitSamplesAndRepeatedRows) {
    auto st = OutputRow({{1000, 2000, 3000, 1871}, {10, 20, 30, 18}});
    st->height = 1;
    st->repeat_y = 2;
    st->repeat_x = 2;
    st->brightness = 0.5f;
    TIEBitmap b;
    write_ppm16(*st, b);
    ASSERT_EQ(b.PixelFormat(), ieRGB48);
    ASSERT_EQ(b.Width(), 4);
    ASSERT_EQ(b.Height(), 2);
    const double max = 1871 / 8 * 16;
    for (int32_t y = 0; y < 2; ++y) {
        const uint16_t* p = reinterpret_cast<const uint16_t*>(b.GetScanline(y));
        EXPECT_EQ(p[0], std::min(65535, Round(1000 * Curve(1871, max) * 0.5 * 65535 / 255)));
        EXPECT_EQ(p[2], std::min(65535, Round(3000 * Curve(1871, max) * 0.5 * 65535 / 255)));
        EXPECT_EQ(p[3], p[0]);
        EXPECT_EQ(p[6 + 1], Round(20 * Curve(18, max) * 0.5 * 65535 / 255));
    }
}

TEST(DiagonalUnrotation, BlackFirstRowLeavesThePicture) {
    TIEBitmap b(6, 4, ie24RGB);
    for (int32_t y = 0; y < 4; ++y) std::memset(b.GetScanline(y), y == 0 ? 0 : 77, 18);
    UnrotateDiagonal(b);
    EXPECT_EQ(b.Width(), 6);
    EXPECT_EQ(b.Height(), 4);
    EXPECT_EQ(b.GetScanline(2)[5], 77);
}

TEST(DiagonalUnrotation, TurnsTheDiamondOfAConstantSceneUpright) {
    // A square turned by 45 degrees, as the diagonal loaders lay it out: lit pixels where
    // |x - c| + |y - c| <= c.
    constexpr int32_t size = 21, c = 10;
    TIEBitmap b(size, size, ieRGB48);
    for (int32_t y = 0; y < size; ++y) {
        auto* p = reinterpret_cast<uint16_t*>(b.GetScanline(y));
        for (int32_t x = 0; x < size; ++x) {
            const bool lit = std::abs(x - c) + std::abs(y - c) <= c;
            p[3 * x] = p[3 * x + 1] = p[3 * x + 2] = lit ? 4000 : 0;
        }
    }
    UnrotateDiagonal(b);
    // The first row's only lit pixel is the corner (b = last = 10): 2 x 10 columns and
    // 2 x 21 - 20 - 4 rows.
    ASSERT_EQ(b.Width(), 20);
    ASSERT_EQ(b.Height(), 18);
    // The middle of the upright picture is the scene's colour throughout.
    for (int32_t y = 5; y < 13; ++y) {
        const auto* p = reinterpret_cast<const uint16_t*>(b.GetScanline(y));
        for (int32_t x = 4; x < 16; ++x) ASSERT_EQ(p[3 * x + 1], 4000) << x << "," << y;
    }
}

}  // namespace

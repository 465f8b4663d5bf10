#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <string>

#include "effects/pixel_access.h"
#include "effects/resample32.h"
#include "effects_test_util.h"
#include "resample_oracle.h"

using namespace resample32;

namespace {

TEST(Resample32Filters, TableHasItsSevenNamedRowsInOrder) {
    const char* names[] = {"Box", "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell"};
    const TFilterProc filters[] = {BoxFilter,   TriangleFilter, HermiteFilter, BellFilter,
                                   SplineFilter, Lanczos3Filter, MitchellFilter};
    const float supports[] = {0.5f, 1, 1, 1.5f, 2, 3, 2};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_STREQ(ResampleFilterTable[i].Name, names[i]);
        EXPECT_EQ(ResampleFilterTable[i].Filter, filters[i]) << i;
        EXPECT_EQ(ResampleFilterTable[i].Support, supports[i]) << i;
    }
}

TEST(Resample32Filters, ValuesAtTheirLimitsAndCentres) {
    struct Case {
        TFilterProc f;
        float x, expected;
    };
    const Case cases[] = {
        {BoxFilter, 0.5f, 1},        {BoxFilter, -0.5f, 0},         {BoxFilter, 0.51f, 0},
        {TriangleFilter, 0.25f, 0.75f}, {TriangleFilter, -1, 0},    {HermiteFilter, 0.5f, 0.5f},
        {HermiteFilter, 1, 0},       {BellFilter, 0, 0.75f},        {BellFilter, 1, 0.125f},
        {BellFilter, 1.5f, 0},       {SplineFilter, 0, 2.0f / 3},   {SplineFilter, 1, 1.0f / 6},
        {SplineFilter, -2, 0},       {Sinc, 0, 1},                  {Lanczos3Filter, 3, 0},
        {MitchellFilter, 0, 16.0f / 18}, {MitchellFilter, 1, 1.0f / 18}, {MitchellFilter, 2, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.f(c.x), c.expected, 1e-6f) << c.x;
    EXPECT_NEAR(Sinc(0.5f), 2 / 3.14159265f, 1e-6f);
}

TEST(Resample32Contributors, MirrorAtTheEdgesAndStayInsideTinySources) {
    // Enlarging 4 to 8 with Mitchell: column 0 (centre 0) reaches -2..2; -1 reads 1, -2 reads 2.
    const auto lists = BuildContributors(4, 8, MitchellFilter, 2);
    ASSERT_EQ(lists.size(), 8u);
    std::vector<int32_t> first;
    for (const TContributor& c : lists[0]) first.push_back(c.Pixel);
    EXPECT_EQ(first, (std::vector<int32_t>{1, 0, 1}));  // offsets ±2 weigh 0 and are left out
    // The last column (centre 3.5) reads column 4 as 3 and 5 as 2.
    std::vector<int32_t> last;
    for (const TContributor& c : lists[7]) last.push_back(c.Pixel);
    EXPECT_EQ(last, (std::vector<int32_t>{2, 3, 3, 2}));
    // A 2-pixel source under Lanczos3 (reach 3): every index ends inside.
    for (const auto& list : BuildContributors(2, 9, Lanczos3Filter, 3)) {
        EXPECT_GE(list.size(), 5u);
        for (const TContributor& c : list) EXPECT_TRUE(c.Pixel == 0 || c.Pixel == 1) << c.Pixel;
    }
    // Reducing stretches the filter: 12 to 3 with the triangle reaches 4 pixels each way.
    const auto reduced = BuildContributors(12, 3, TriangleFilter, 1);
    EXPECT_EQ(reduced[1].size(), 7u);  // centre 4, weights at 1..7
    float sum = 0;
    for (const TContributor& c : reduced[1]) sum += c.Weight;
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
}

struct OracleCase {
    int32_t w0, h0, w, h, row;
    int32_t tolerance;  // Lanczos3's sine may differ from python's in the last bit
};

class Resample32Oracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(Resample32Oracle, MatchesThePythonTranscription) {
    const OracleCase c = GetParam();
    TBitmap bitmap;
    NoisyPicture(bitmap, pf32bit, c.w0, c.h0, static_cast<uint32_t>(c.w0 * 31 + c.h));
    TTestFolder folder;
    WriteRawRows(bitmap, folder / "in.raw");
    const std::vector<uint8_t> expected =
        RunResampleOracle("resample " + folder / "in.raw" + " " + std::to_string(c.w0) + " " + std::to_string(c.h0) +
                          " " + std::to_string(c.w) + " " + std::to_string(c.h) + " " + std::to_string(c.row));
    ResampleBitmap32(bitmap, c.w, c.h, ResampleFilterTable[c.row].Filter, ResampleFilterTable[c.row].Support);
    ASSERT_EQ(bitmap.Width(), c.w);
    ASSERT_EQ(bitmap.Height(), c.h);
    ASSERT_EQ(bitmap.PixelFormat(), pf32bit);
    const std::vector<uint8_t> got = PixelBytes(bitmap);
    ASSERT_EQ(got.size(), expected.size());
    int32_t worst = 0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - expected[i]));
    EXPECT_LE(worst, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Resample32Oracle,
    ::testing::Values(OracleCase{5, 4, 11, 9, 6, 0},    // Mitchell enlarging
                      OracleCase{13, 10, 5, 4, 6, 0},   // Mitchell reducing
                      OracleCase{13, 10, 6, 7, 5, 1},   // Lanczos3 reducing one side, enlarging none
                      OracleCase{4, 3, 10, 8, 5, 1},    // Lanczos3 enlarging a source it outreaches
                      OracleCase{2, 2, 7, 5, 5, 1},     // a 2-pixel source: mirrored indices clamped
                      OracleCase{9, 6, 2, 5, 5, 0},     // width below 3: the triangle instead
                      OracleCase{6, 5, 14, 3, 0, 0},    // Box
                      OracleCase{7, 7, 3, 10, 2, 0},    // Hermite
                      OracleCase{8, 5, 5, 11, 3, 0},    // Bell
                      OracleCase{10, 4, 4, 9, 4, 0}));  // B-Spline

TEST(Resample32, SameSizeWithTheTriangleKeepsEveryPixel) {
    TBitmap bitmap, before;
    NoisyPicture(bitmap, pf32bit, 9, 7, 5);
    before.Assign(bitmap);
    ResampleBitmap32(bitmap, 9, 7, TriangleFilter, 1);
    EXPECT_EQ(PixelBytes(bitmap), PixelBytes(before));
}

TEST(Resample32, OneColourStaysWhereTheWeightsSumToOne) {
    TBitmap bitmap;
    FillBitmap(bitmap, pf32bit, 6, 5, [](int32_t, int32_t, int32_t c) { return 40 + 50 * c; });
    ResampleBitmap32(bitmap, 17, 13, MitchellFilter, 2);
    for (int32_t y = 0; y < 13; ++y)
        for (int32_t x = 0; x < 17; ++x)
            for (int32_t c = 0; c < 4; ++c) ASSERT_NEAR(At(bitmap, x, y, c), 40 + 50 * c, 1) << x << "," << y;
}

TEST(Resample32, A24BitPictureComesBackAs24BitWithTheSameColours) {
    TBitmap picture, as32;
    NoisyPicture(picture, pf24bit, 8, 6, 3);
    as32.Assign(picture);
    ConvertPixelFormat(as32, pf32bit);
    ResampleBitmap32(picture, 12, 9, ResampleFilterTable[kLanczos3Row].Filter, 3);
    ResampleBitmap32(as32, 12, 9, ResampleFilterTable[kLanczos3Row].Filter, 3);
    ASSERT_EQ(picture.PixelFormat(), pf24bit);
    ASSERT_EQ(picture.Width(), 12);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 12; ++x)
            for (int32_t c = 0; c < 3; ++c) ASSERT_EQ(At(picture, x, y, c), At(as32, x, y, c));
}

TEST(Resample32, SizesBelowOneEmptyPicturesAndNoSupportChangeNothing) {
    TBitmap bitmap, before;
    NoisyPicture(bitmap, pf32bit, 5, 5, 9);
    before.Assign(bitmap);
    for (auto [w, h] : {std::pair{0, 5}, std::pair{5, -1}}) {
        ResampleBitmap32(bitmap, w, h, MitchellFilter, 2);
        EXPECT_EQ(bitmap.Width(), 5);
        EXPECT_EQ(PixelBytes(bitmap), PixelBytes(before));
    }
    for (const float support : {0.0f, -1.0f, std::nanf("")}) {
        ResampleBitmap32(bitmap, 7, 7, MitchellFilter, support);
        EXPECT_EQ(bitmap.Width(), 5);
    }
    TBitmap empty;
    empty.SetPixelFormat(pf32bit);
    ResampleBitmap32(empty, 4, 4, MitchellFilter, 2);
    EXPECT_TRUE(empty.Empty());
}

}  // namespace

// Pictures large enough to be shared out in bands, in both pixel formats the editor resamples,
// enlarged and reduced: the bytes are pinned, so a faster kernel must give exactly these.
struct PinnedCase {
    TPixelFormat format;
    int32_t w0, h0, w, h, row;
    uint64_t fnv;
};

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
    return hash;
}

class Resample32Pinned : public ::testing::TestWithParam<PinnedCase> {};

TEST_P(Resample32Pinned, BandedPicturesKeepTheirBytes) {
    const PinnedCase c = GetParam();
    TBitmap bitmap;
    NoisyPicture(bitmap, c.format, c.w0, c.h0, 77);
    ResampleBitmap32(bitmap, c.w, c.h, ResampleFilterTable[c.row].Filter, ResampleFilterTable[c.row].Support);
    ASSERT_EQ(bitmap.PixelFormat(), c.format);
    ASSERT_EQ(bitmap.Width(), c.w);
    ASSERT_EQ(bitmap.Height(), c.h);
    EXPECT_EQ(Fnv1a(PixelBytes(bitmap)), c.fnv) << std::hex << Fnv1a(PixelBytes(bitmap));
}

INSTANTIATE_TEST_SUITE_P(Sizes, Resample32Pinned,
                         ::testing::Values(PinnedCase{pf24bit, 301, 203, 602, 406, kLanczos3Row, 0x548c2497944294f7ull},
                                           PinnedCase{pf24bit, 301, 203, 75, 51, kLanczos3Row, 0x4b1de5c0bc0f856eull},
                                           PinnedCase{pf32bit, 301, 203, 602, 406, kMitchellRow, 0xe65c448afc831770ull},
                                           PinnedCase{pf32bit, 257, 190, 64, 511, kLanczos3Row, 0x2f8b4f8ad676850ull},
                                           PinnedCase{pf8bit, 120, 90, 240, 180, kLanczos3Row, 0x666185d8420f085eull}));

// The rows are made in bands on every core, each band making again the few horizontal rows
// its neighbour made: one thread and all give the same bytes, in both pixel formats the
// editor resamples, for filters whose contributor lists differ in length (the Box's) and
// for widths that leave a pixel without a partner in the paired kernel.
TEST(Resample32Threads, OneThreadAndAllGiveTheSameBytes) {
    struct Case {
        TPixelFormat format;
        int32_t w0, h0, w, h, row;
    };
    for (const Case& c : {Case{pf24bit, 301, 203, 603, 407, kLanczos3Row}, Case{pf32bit, 301, 203, 75, 51, kMitchellRow},
                          Case{pf24bit, 97, 400, 301, 97, 0}, Case{pf32bit, 3, 500, 7, 1501, kLanczos3Row}}) {
        TBitmap source;
        NoisyPicture(source, c.format, c.w0, c.h0, 5);
        const auto resampled = [&](int32_t threads) {
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
            TBitmap bitmap;
            bitmap.Assign(source);
            ResampleBitmap32(bitmap, c.w, c.h, ResampleFilterTable[c.row].Filter, ResampleFilterTable[c.row].Support);
            return PixelBytes(bitmap);
        };
        EXPECT_EQ(resampled(1), resampled(8)) << c.w0 << "x" << c.h0 << " to " << c.w << "x" << c.h;
    }
}

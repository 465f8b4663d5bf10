// The resampling filters, the kernel resampler and the path choice.
#include "imaging/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "platform/arith.h"
#include "resample_test_util.h"
#include "temp_folder.h"

namespace {

// ---- a plain reference of the kernel resampler, written straight from its description:
// unmerged tap lists, a full work picture, one division per sample ----

struct RefTap {
    // The weight is fixed point with 256 for 1.0, and the pixel index is already mirrored into the
    // source. Near an edge one pixel can occur in several taps of a list; summing them one by one
    // gives the same result as merging them.
    int32_t pixel, weight;
};

// Builds one tap list per destination pixel along a single axis. RefKernel calls it once for
// columns and once for rows.
std::vector<std::vector<RefTap>> RefTaps(int32_t sourceLength, int32_t destLength, TResampleFilter filter) {
    const TResampleFilterEntry& e = ResampleFilterTable[filter];
    // The first and last pixels of source and destination are laid on each other: 2 to 5 pixels is
    // a scale of 4 and positions 0, 0.25 .. 1. With a length of 1 on either side that formula
    // would divide by zero or give a scale of zero, so the plain ratio is used.
    const double scale = sourceLength == 1 || destLength == 1 ? double(destLength) / sourceLength
                                                              : double(destLength - 1) / (sourceLength - 1);
    // The two edges mirror differently. For length 3, -1 goes to 1, skipping the edge pixel, while
    // 3 goes to 2, repeating it. The final clamp catches sources shorter than the kernel: for
    // length 2, j = 4 gives -1 and ends at 0.
    auto mirror = [&](int64_t j) {
        if (j < 0) j = -j;
        if (j >= sourceLength) j = 2 * int64_t(sourceLength) - j - 1;
        return int32_t(std::min<int64_t>(std::max<int64_t>(j, 0), sourceLength - 1));
    };
    std::vector<std::vector<RefTap>> lists(destLength);
    for (int32_t i = 0; i < destLength; ++i) {
        const double c = i / scale;
        // The second round runs when every weight of the first has rounded to zero. Reducing 1200
        // pixels to 2 divides the weights by 1199, so even a peak of 256 becomes 0.21 and
        // vanishes. The second round leaves out that division, which RefDivide evens out by
        // dividing by the weight sum.
        for (bool unscaled : {false, true}) {
            // When reducing, the kernel is stretched over 1 / scale source pixels, so that every
            // pixel between two destination positions can contribute.
            const double width = scale >= 1 ? e.Support : e.Support / scale;
            for (int64_t j = int64_t(std::floor(c - width)); j <= int64_t(std::ceil(c + width)); ++j) {
                int32_t w;
                if (scale >= 1)
                    w = Round(e.Kernel(c - double(j)) * 256);
                else if (!unscaled)
                    w = Round(e.Kernel((c - double(j)) / (1 / scale)) * 256 / (1 / scale));
                else
                    w = Round(e.Kernel((c - double(j)) / (1 / scale)) * 256);
                // Dropping zero weights is what makes an empty list mean "nothing survived
                // rounding", the condition for the second round.
                if (w != 0) lists[i].push_back({mirror(j), w});
            }
            if (!lists[i].empty()) break;
        }
    }
    return lists;
}

uint8_t RefDivide(int64_t sum, int64_t weightSum) {
    // Dividing by the real weight sum corrects for rounded weights that don't add up to 256, such
    // as 43 + 171 + 43 = 257. A zero sum, which includes an empty list, falls back to the nominal
    // 256 as a shift. Negative kernel lobes can push the result outside 0 .. 255, hence the clamp.
    const int64_t v = weightSum != 0 ? sum / weightSum : (sum >> 8);
    return uint8_t(std::min<int64_t>(std::max<int64_t>(v, 0), 255));
}

// channels bytes per pixel in, the same out.
std::vector<uint8_t> RefKernel(const std::vector<uint8_t>& src, int32_t sw, int32_t sh, int32_t channels, int32_t dw,
                               int32_t dh, TResampleFilter filter) {
    // Both sizes must be 1 for this shortcut. A single column or a single row still goes through
    // the taps in both directions.
    if (sw < 2 && sh < 2) {  // a single pixel is replicated
        std::vector<uint8_t> out;
        for (int32_t k = 0; k < dw * dh; ++k) out.insert(out.end(), src.begin(), src.begin() + channels);
        return out;
    }
    const auto columns = RefTaps(sw, dw, filter);
    const auto rows = RefTaps(sh, dh, filter);
    // Destination width by source height, as the columns are filtered first. RefDivide rounds and
    // clamps every sample to 8 bits before the second pass, so the order of the passes affects the
    // result.
    std::vector<uint8_t> work(size_t(dw) * channels * sh), out(size_t(dw) * channels * dh);
    for (int32_t y = 0; y < sh; ++y)
        for (int32_t i = 0; i < dw; ++i)
            for (int32_t c = 0; c < channels; ++c) {
                int64_t sum = 0, weightSum = 0;
                for (const RefTap& t : columns[i]) {
                    sum += int64_t(t.weight) * src[(size_t(y) * sw + t.pixel) * channels + c];
                    weightSum += t.weight;
                }
                work[(size_t(y) * dw + i) * channels + c] = RefDivide(sum, weightSum);
            }
    // The vertical pass reads the work picture, not the source, and treats the channels of a row
    // as independent samples.
    for (int32_t j = 0; j < dh; ++j)
        for (int32_t x = 0; x < dw * channels; ++x) {
            int64_t sum = 0, weightSum = 0;
            for (const RefTap& t : rows[j]) {
                sum += int64_t(t.weight) * work[size_t(t.pixel) * dw * channels + x];
                weightSum += t.weight;
            }
            out[size_t(j) * dw * channels + x] = RefDivide(sum, weightSum);
        }
    return out;
}

// The source is taken by non-const reference because resampling may write to it: where it has an
// alpha channel, its transparent pixels turn gray.
std::vector<uint8_t> Resampled(TIEBitmap& source, int32_t dw, int32_t dh, TResampleFilter filter) {
    TIEBitmap dest(dw, dh, source.PixelFormat());
    ResampleAlphaAware(source, dest, filter, nullptr, nullptr);
    return PixelBytes(dest);
}

// RefTaps takes kernel and support from ResampleFilterTable, so a filter belongs in this list only
// if its entry there describes how it is really resampled.
const TResampleFilter kKernelFilters[] = {rfTriangle, rfHermite, rfBell, rfBSpline,
                                          rfLanczos3, rfMitchell, rfNearest, rfLinear};

}  // namespace

TEST(ResampleKernels, GiveTheirValuesAndSupports) {
    struct Case {
        double (*kernel)(double);
        double x, expected;
    };
    // The two box cases fix a half-open interval, open at -0.5 and closed at 0.5. A position
    // exactly between two source pixels then gets one of them, not both or none.
    const Case cases[] = {
        {TriangleFilter, 0.25, 0.75},   {TriangleFilter, -1, 0},         {HermiteFilter, 0.5, 0.5},
        {HermiteFilter, 1, 0},          {BellFilter, 0.25, 0.6875},      {BellFilter, -1, 0.125},
        {BellFilter, 1.5, 0},           {BSplineFilter, 0, 2.0 / 3},     {BSplineFilter, 1, 1.0 / 6},
        {BSplineFilter, -1.5, 0.125 / 6}, {Lanczos3Filter, 0, 1},        {Lanczos3Filter, 0.5, 0.6079271018540267},
        {Lanczos3Filter, 3, 0},         {MitchellFilter, 0, 16.0 / 18},  {MitchellFilter, 1, 1.0 / 18},
        {MitchellFilter, 2, 0},         {BoxFilter, 0.5, 1},             {BoxFilter, -0.5, 0},
        {LinearFilter, -0.5, 0.5},      {LinearFilter, 0.75, 0.25},      {LinearFilter, 1, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.kernel(c.x), c.expected, 1e-12) << c.x;
    // At 0 the quotient sin(x) / x is undefined, so the limit 1 has to be returned separately. At
    // 2 the sine of a rounded multiple of pi is not quite zero, hence the tolerance on the next
    // line.
    EXPECT_DOUBLE_EQ(Sinc(0), 1);
    EXPECT_NEAR(Sinc(2), 0, 1e-15);
    // Indexed by f - 1, which relies on rfTriangle being 1 and the eight filters up to rfLinear
    // following one another in this order.
    const double supports[] = {1.0, 1.0, 1.5, 2.0, 3.0, 2.0, 1.0, 1.0};
    for (int f = rfTriangle; f <= rfLinear; ++f) EXPECT_EQ(ResampleFilterTable[f].Support, supports[f - 1]) << f;
}

TEST(KernelResampler, TriangleEnlargementPutsTheSourceValuesAtBothEnds) {
    // 2 x 1 to 5 x 1: positions 0, 1/4, 1/2, 3/4, 1 with weights 256, 192|64, 128|128, 64|192, 256.
    auto source = MakePicture(2, 1, ie24RGB, {0, 10, 255, 255, 250, 0});
    // Column 1 mixes the pixels 192 to 64: 255 * 64 / 256 = 63.75 is cut to 63, and (10 * 192 +
    // 250 * 64) / 256 is exactly 70.
    EXPECT_EQ(Resampled(*source, 5, 1, rfTriangle),
              (std::vector<uint8_t>{0, 10, 255, 63, 70, 191, 127, 130, 127, 191, 190, 63, 255, 250, 0}));
    // 2 to 513: column 1 sits at 1/512, where the far tap's weight 256 / 512 is an exact half
    // and rounds to the even 0, so the near pixel alone gives the value (a weight of 1 there
    // would give 255 x 256 / 257 = 254).
    auto ends = MakePicture(2, 1, ie8g, {255, 0});
    EXPECT_EQ(Resampled(*ends, 513, 1, rfTriangle)[1], 255);
}

TEST(KernelResampler, SameSizeStillFiltersWithMirroredEdges) {
    // B-spline at scale 1: weights 43, 171, 43 (sum 257). Left of column 0 mirrors to column
    // 1, right of the last column mirrors onto the last column itself.
    auto source = MakePicture(3, 1, ie8g, {0, 255, 0});
    // Column 0 meets the bright pixel twice, directly and by mirroring: 86 * 255 / 257 = 85.
    // Column 2 mirrors onto its own black pixel and meets it once: 43 * 255 / 257 = 42. The
    // unequal ends show the different mirroring at the two edges.
    EXPECT_EQ(Resampled(*source, 3, 1, rfBSpline), (std::vector<uint8_t>{85, 169, 42}));
    // Lanczos3 and the triangle are zero at every other whole pixel: same size is a copy.
    auto random = RandomPicture(7, 5, ie24RGB, 3);
    for (TResampleFilter f : {rfLanczos3, rfTriangle}) EXPECT_EQ(Resampled(*random, 7, 5, f), PixelBytes(*random));
}

TEST(KernelResampler, ReductionScalesTheKernelAndItsWeights) {
    // 4 x 1 to 2 x 1 with the triangle: scale 1/3, weights Round(k(d / 3) * 256 / 3) = 85, 57, 28.
    // Column 0: 85 a + 114 b + 56 c over 255; column 1: 28 b + 85 c + 142 d over 255.
    auto source = MakePicture(4, 1, ie8g, {10, 20, 30, 40});
    // Column 0 is (850 + 2280 + 1680) / 255 = 18.9 and column 1 is (560 + 2550 + 5680) / 255 =
    // 34.5; both are cut, not rounded. The factors 114 and 56 are 57 and 28 doubled by the left
    // mirror.
    EXPECT_EQ(Resampled(*source, 2, 1, rfTriangle), (std::vector<uint8_t>{18, 34}));
}

TEST(KernelResampler, NearestPicksTheSourcePixelOfItsBox) {
    // Enlarging 3 to 5: positions 0, 0.5, 1, 1.5, 2 pick the pixel with -0.5 < c - j <= 0.5.
    auto source = MakePicture(3, 1, ie8g, {10, 20, 30});
    // The halves go to the lower pixel: at 0.5 the distance to pixel 0 is 0.5, which counts, and
    // to pixel 1 it is -0.5, which doesn't.
    EXPECT_EQ(Resampled(*source, 5, 1, rfNearest), (std::vector<uint8_t>{10, 10, 20, 20, 30}));
}

struct KernelSizeCase {
    int32_t sw, sh, dw, dh;
};

class KernelResamplerMatchesReference : public ::testing::TestWithParam<KernelSizeCase> {};

TEST_P(KernelResamplerMatchesReference, ForEveryFilterAndChannelLayout) {
    const KernelSizeCase& k = GetParam();
    // The seed moves on with every picture, so no two filters see the same data, yet a failing
    // case repeats identically on the next run.
    uint32_t seed = 1;
    for (TResampleFilter filter : kKernelFilters) {
        SCOPED_TRACE("filter " + std::to_string(filter));
        auto color = RandomPicture(k.sw, k.sh, ie24RGB, seed++);
        EXPECT_EQ(Resampled(*color, k.dw, k.dh, filter), RefKernel(PixelBytes(*color), k.sw, k.sh, 3, k.dw, k.dh, filter));
        auto gray = RandomPicture(k.sw, k.sh, ie8g, seed++);
        EXPECT_EQ(Resampled(*gray, k.dw, k.dh, filter), RefKernel(PixelBytes(*gray), k.sw, k.sh, 1, k.dw, k.dh, filter));

        // A 1-bit source is read as 0 and 255 and comes out as ie24RGB gray.
        auto bits = RandomPicture(k.sw, k.sh, ie1g, seed++);
        std::vector<uint8_t> levels;
        for (int32_t y = 0; y < k.sh; ++y)
            for (int32_t x = 0; x < k.sw; ++x)
                levels.push_back((bits->GetScanline(y)[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0);
        // Created as ie1g on purpose: the resampler has to change it to ie24RGB, and the format is
        // asserted before the bytes are compared.
        TIEBitmap dest(k.dw, k.dh, ie1g);
        ResampleAlphaAware(*bits, dest, filter, nullptr, nullptr);
        ASSERT_EQ(dest.PixelFormat(), ie24RGB);
        std::vector<uint8_t> expected;
        // One reference channel is enough, because three equal channels pass through the same taps
        // and divisions and stay equal.
        for (uint8_t v : RefKernel(levels, k.sw, k.sh, 1, k.dw, k.dh, filter)) expected.insert(expected.end(), {v, v, v});
        EXPECT_EQ(PixelBytes(dest), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(KernelSizes, KernelResamplerMatchesReference,
                         ::testing::Values(KernelSizeCase{13, 11, 37, 29},   // enlarge
                                           KernelSizeCase{40, 33, 9, 7},     // reduce
                                           KernelSizeCase{23, 17, 61, 5},    // enlarge across, reduce down
                                           KernelSizeCase{3, 2, 2, 9},       // sources smaller than the kernel
                                           KernelSizeCase{1, 9, 6, 4},       // one column
                                           KernelSizeCase{9, 1, 4, 6},       // one row
                                           KernelSizeCase{17, 12, 17, 12},   // same size
                                           KernelSizeCase{1, 1, 4, 3},       // a single pixel is replicated
                                           KernelSizeCase{1200, 3, 2, 3}));  // reduction beyond 512

TEST(KernelResampler, StrongReductionKeepsTheAverageInsteadOfTurningBlack) {
    // Reducing 1200 columns to 1 scales every weight below one half: the column would come
    // out black although the picture is mid-gray.
    std::vector<uint8_t> gray(1200 * 2, 100);
    auto source = MakePicture(1200, 2, ie8g, gray);
    // In a uniform picture any set of weights divided by its own sum gives back the level, so 100
    // must come out exactly. Here the peak weight would be 256 / 1200 = 0.21 and round to zero.
    EXPECT_EQ(Resampled(*source, 1, 1, rfTriangle), std::vector<uint8_t>{100});
}

TEST(KernelResampler, SinglePixelSourceIsReplicatedForEveryFilter) {
    auto source = MakePicture(1, 1, ie24RGB, {1, 2, 3});
    // The list mixes filters with a kernel and filters without one, since replication must not
    // depend on which path the filter would otherwise take.
    for (TResampleFilter filter : {rfLanczos3, rfTriangle, rfNone, rfFastLinear, rfBicubic}) {
        std::vector<uint8_t> expected;
        for (int k = 0; k < 10 * 10; ++k) expected.insert(expected.end(), {1, 2, 3});
        EXPECT_EQ(Resampled(*source, 10, 10, filter), expected) << int(filter);
    }
}

TEST(KernelResampler, WorksOnPicturesKeptInTemporaryFiles) {
    TPrivateTempFolder folder;
    auto source = RandomPicture(31, 27, ie24RGB, 77);
    // Made while pictures still stay in memory, so that it can serve as the expectation for the
    // run on files below.
    const std::vector<uint8_t> expected = Resampled(*source, 45, 13, rfLanczos3);
    TFileThresholdScope fileOnly(0);
    auto fileSource = MakePicture(31, 27, ie24RGB, PixelBytes(*source));
    TIEBitmap dest(45, 13, ie24RGB);
    ASSERT_EQ(fileSource->Location(), ieInTempFile);
    ASSERT_EQ(dest.Location(), ieInTempFile);
    ResampleAlphaAware(*fileSource, dest, rfLanczos3, nullptr, nullptr);
    EXPECT_EQ(PixelBytes(dest), expected);
    // Both pictures must come back with read and write access, whatever the resampler sets while
    // it works on the files.
    EXPECT_EQ(fileSource->Access(), AccessReadWrite);
    EXPECT_EQ(dest.Access(), AccessReadWrite);
}

TEST(KernelResampler, ProgressRisesBelowOneHundredOnlyOnChanges) {
    auto source = RandomPicture(100, 100, ie24RGB, 5);
    // One hundred source rows and one hundred destination rows give steps just under 0.5. Many
    // rows share a whole percentage, and the strict rise checked below fails if one is reported
    // twice.
    TIEBitmap dest(10, 100, ie24RGB);
    std::vector<int32_t> reported;
    TObject sender;
    _ResampleEx(*source, dest, rfTriangle, &sender, [&](TObject* s, int32_t per) {
        EXPECT_EQ(s, &sender);
        reported.push_back(per);
    });
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.front(), 0);  // Trunc(1 * 100 / 200.5)
    EXPECT_EQ(reported.back(), 99);
    for (size_t k = 1; k < reported.size(); ++k) EXPECT_GT(reported[k], reported[k - 1]);
    // Two source rows and two destination rows: steps of 100 / 4.5.
    auto small = RandomPicture(3, 2, ie24RGB, 6);
    TIEBitmap same(3, 2, ie24RGB);
    reported.clear();
    _ResampleEx(*small, same, rfTriangle, &sender, [&](TObject*, int32_t per) { reported.push_back(per); });
    // The count starts at 1 here, so the first report is 22 and not 0, unlike the fast linear
    // path, which counts from row 0.
    EXPECT_EQ(reported, (std::vector<int32_t>{22, 44, 66, 88}));
}

TEST(ResampleAlphaAware, TransparentPixelsTurnGrayAndTheAlphaChannelIsResampled) {
    auto source = MakePicture(2, 1, ie24RGB, {10, 20, 30, 200, 210, 220});
    source->SetAlphaPixel(0, 0, 0);
    source->SetAlphaPixel(1, 0, 255);
    TIEBitmap dest(5, 1, ie24RGB);
    ResampleAlphaAware(*source, dest, rfTriangle, nullptr, nullptr);
    // The gray is written into the source before filtering, so partly covered columns blend with
    // 128 and not with the hidden colour 10, 20, 30. A caller who still needs those colours has to
    // keep a copy.
    EXPECT_EQ(source->GetPixel24(0, 0), (TBGRTriple{128, 128, 128}));  // the source changes too
    EXPECT_EQ(dest.GetPixel24(0, 0), (TBGRTriple{128, 128, 128}));
    ASSERT_TRUE(dest.HasAlphaChannel());
    TIEBitmap* alpha = dest.GetAlphaChannel();
    // The alpha channel goes through the same triangle weights as the colours: 255 * 64 / 256, 255
    // * 128 / 256 and 255 * 192 / 256, each cut to a whole number.
    EXPECT_EQ(PixelBytes(*alpha), (std::vector<uint8_t>{0, 63, 127, 191, 255}));
    EXPECT_FALSE(alpha->Full());
}

TEST(ResampleAlphaAware, BilinearColoursUseTheFastLinearPathForAlpha) {
    auto source = MakePicture(2, 1, ie24RGB, {0, 0, 0, 0, 0, 0});
    source->SetAlphaPixel(0, 0, 0);
    source->SetAlphaPixel(1, 0, 255);
    TIEBitmap dest(4, 1, ie24RGB);
    ResampleAlphaAware(*source, dest, rfBilinear, nullptr, nullptr);
    // Fast linear: positions 0, 0.5, 1, 1.5 give 0, 127, 255, 255.
    EXPECT_EQ(PixelBytes(*dest.GetAlphaChannel()), (std::vector<uint8_t>{0, 127, 255, 255}));
}

TEST(ResampleAlphaAware, OpaqueAlphaStaysFull) {
    auto source = RandomPicture(6, 6, ie24RGB, 9);
    // The returned picture is not used; the call is there to give the source an alpha channel.
    source->GetAlphaChannel();  // fully opaque
    TIEBitmap dest(3, 3, ie24RGB);
    ResampleAlphaAware(*source, dest, rfLanczos3, nullptr, nullptr);
    ASSERT_TRUE(dest.HasAlphaChannel());
    // Lanczos weights are rounded and partly negative, but a uniform 255 divided by their own sum
    // stays 255, so the result can still count as full.
    EXPECT_TRUE(dest.GetAlphaChannel()->Full());
}

TEST(ResampleEx, FormatsWithoutAFilteredPathAreStretchedToTheNearestPixel) {
    // ieRGB48 with Lanczos3, palette indices, CMYK: every destination pixel is a source pixel.
    for (TIEPixelKind kind : {ieRGB48, ie16gray, ie8p, ieCMYK, ie32bgrx, ie32f, ieCIELab}) {
        auto source = RandomPicture(4, 2, kind, 11 + kind);
        TIEBitmap dest(8, 4, kind);
        // A known starting content, so that pixels the stretch fails to write don't match by
        // leftovers.
        dest.Fill(0);
        _ResampleEx(*source, dest, rfLanczos3, nullptr, nullptr);
        const int bytes = BitsOfPixelKind(kind) / 8;
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                // Both directions double, so source pixel (x / 2, y / 2) must appear unchanged.
                // For ie8p this matters most: averaging two palette indices would give an
                // unrelated colour.
                EXPECT_EQ(std::memcmp(dest.GetScanline(y) + x * bytes, source->GetScanline(y / 2) + (x / 2) * bytes, bytes), 0)
                    << int(kind) << " at " << x << "," << y;
            }
        }
    }
}

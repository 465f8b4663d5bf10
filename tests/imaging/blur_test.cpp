/*
 * Checks the Gaussian blur and the soft shadow built for bitmaps, directly and through the
 * component that wraps them. Noise pictures go through both the real blur and a slow two-pass
 * reference that shares the real kernel, and the results must agree in every sample. The kernel
 * therefore has its own test, since an error in its weights would shift both sides alike. The
 * shadow tests use worked pixel positions and blend values instead of a reference.
 */
#include "imaging/blur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "temp_folder.h"

namespace {

// Fills the rows from a linear congruential generator, so one seed gives the same picture on every
// run. Bits 23 to 30 of the state are taken because the low bits of such a generator repeat after
// short periods.
void FillNoise(TIEBitmap& b, uint32_t seed) {
    for (int32_t y = 0; y < b.Height(); ++y) {
        uint8_t* row = b.GetScanline(y);
        for (int32_t i = 0; i < b.RowLength(); ++i) {
            seed = seed * 1103515245u + 12345u;
            row[i] = static_cast<uint8_t>(seed >> 23);
        }
    }
}

// The blur written out plainly: each row, then each column, every output sample
// (32768 + sum of w[k] * sample at the clamped offset k) shr 16.
void ReferenceBlur(TIEBitmap& b, double radius) {
    TGaussianKernel k;
    BuildGaussianKernel(k, radius);
    // The weights are symmetric, so HalfWidth alone bounds the loop below: offsets from -half to
    // half.
    const int32_t w = b.Width(), h = b.Height(), c = b.PixelFormat() == ie24RGB ? 3 : 1, half = k.HalfWidth;
    // Both buffers are packed without row padding, so a sample lies at (y * w + x) * c + ch
    // whatever the bitmap's own row length is.
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * c), out(pixels.size());
    for (int32_t y = 0; y < h; ++y) std::memcpy(&pixels[static_cast<size_t>(y) * w * c], b.GetScanline(y), w * c);
    auto at = [&](int32_t x, int32_t y, int32_t ch) { return pixels[(static_cast<size_t>(y) * w + x) * c + ch]; };
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int32_t ch = 0; ch < c; ++ch) {
                    // Half of 65536, so that the shift by 16 rounds to nearest rather than down.
                    uint32_t acc = 32768;
                    for (int32_t j = -half; j <= half; ++j) {
                        const int32_t xx = pass == 0 ? std::clamp(x + j, 0, w - 1) : x;
                        const int32_t yy = pass == 1 ? std::clamp(y + j, 0, h - 1) : y;
                        // 32 bits are ample: weights summing to about 65536 times a sample of 255
                        // stay near 16.7 million.
                        acc += static_cast<uint32_t>(k.Weight(j)) * at(xx, yy, ch);
                    }
                    out[(static_cast<size_t>(y) * w + x) * c + ch] = static_cast<uint8_t>(acc >> 16);
                }
        // The column pass must read the row pass's output, already rounded to bytes; keeping more
        // precision between the passes would break the bit-for-bit match. After the second swap
        // the result is in pixels.
        pixels.swap(out);
    }
    for (int32_t y = 0; y < h; ++y) std::memcpy(b.GetScanline(y), &pixels[static_cast<size_t>(y) * w * c], w * c);
}

// Compares colour samples only, not alpha or padding. Size and format are taken from a, so b must
// have the same.
bool SamePixels(TIEBitmap& a, TIEBitmap& b) {
    const int64_t bytes = static_cast<int64_t>(a.Width()) * (a.PixelFormat() == ie24RGB ? 3 : 1);
    for (int32_t y = 0; y < a.Height(); ++y) {
        // The row is copied before b is asked for its own, so the comparison does not rely on a's
        // pointer outliving another bitmap's scanline call.
        std::vector<uint8_t> row(a.GetScanline(y), a.GetScanline(y) + bytes);
        if (std::memcmp(row.data(), b.GetScanline(y), static_cast<size_t>(bytes)) != 0) return false;
    }
    return true;
}

}  // namespace

TEST(GaussianKernel, HalfWidthAndWeights) {
    struct Case { double radius; int half; };
    for (const Case c : {Case{1, 4}, Case{2, 9}, Case{50, 100}, Case{0.2, 1}}) {
        TGaussianKernel k;
        BuildGaussianKernel(k, c.radius);
        EXPECT_EQ(k.HalfWidth, c.half) << c.radius;
        int64_t sum = 0;
        // Runs to the widest half width of the cases, 100, so for small radii it also reads
        // weights beyond HalfWidth; they must be readable and leave the sum near 65536.
        for (int j = -100; j <= 100; ++j) {
            sum += k.Weight(j);
            EXPECT_EQ(k.Weight(j), k.Weight(-j));
        }
        // 201 weights each rounded by at most 0.5 can drift by 100.5. A drift of 101 moves a
        // sample of 255 by 25755 at most, less than the 32768 of rounding, which is why flat
        // pictures keep their value.
        EXPECT_NEAR(static_cast<double>(sum), 65536.0, 101.0) << c.radius;
    }
    TGaussianKernel k;
    BuildGaussianKernel(k, 1);
    // 2.50663 is the sum of exp(-j * j / 2) for j from -4 to 4, so the weights are normalised over
    // the truncated kernel, while Value stays unnormalised.
    EXPECT_EQ(k.Weight(0), 26145);  // Round(65536 / 2.50663)
    EXPECT_DOUBLE_EQ(k.Value(2), std::exp(-2.0));
}

TEST(GaussianBlur, MatchesThePlainComputationBitForBit) {
    // Radii on both sides of the vector path (weights below 32768 from about 0.8 on), a
    // kernel wider than the picture, sizes whose rows end in each part of the vector loops
    // (blocks of 32 and 16 samples, then single ones), and a picture wide and tall enough
    // for the column pass to go in several strips.
    struct Case { TIEPixelKind kind; int32_t w, h; double radius; };
    std::vector<Case> cases;
    for (TIEPixelKind kind : {ie24RGB, ie8g})
        for (double radius : {0.5, 1.0, 3.5, 20.0}) cases.push_back({kind, 37, 23, radius});
    cases.push_back({ie8g, 27, 9, 2.0});
    cases.push_back({ie24RGB, 700, 250, 20.0});
    // Radius 5 on pictures of one pixel, one column and one row, and on one cut into many
    // bands of rows and strips of columns whose last ones are short.
    for (TIEPixelKind kind : {ie24RGB, ie8g})
        for (const auto& [w, h] : {std::pair{1, 1}, {1, 37}, {41, 1}, {333, 301}}) cases.push_back({kind, w, h, 5.0});
    for (const Case& c : cases) {
        TIEBitmap b(c.w, c.h, c.kind);
        FillNoise(b, 7);
        TIEBitmap expected(c.w, c.h, c.kind);
        expected.Assign(&b);
        ReferenceBlur(expected, c.radius);
        GaussianBlurArea(b, nullptr, nullptr, c.radius);
        EXPECT_TRUE(SamePixels(b, expected)) << int(c.kind) << " " << c.w << " x " << c.h << " radius " << c.radius;
    }
}

TEST(GaussianBlur, ConstantPicturesStayExactlyConstant) {
    for (uint8_t v : {0, 1, 128, 254, 255})
        for (double radius : {0.7, 5.0, 60.0}) {
            TIEBitmap b(40, 9, ie24RGB);
            // The same value in all three bytes, so the check below can ignore which channel a
            // sample belongs to.
            b.Fill(v | (v << 8) | (v << 16));
            GaussianBlurArea(b, nullptr, nullptr, radius);
            for (int32_t y = 0; y < 9; ++y)
                for (int32_t x = 0; x < 120; ++x) ASSERT_EQ(b.GetScanline(y)[x], v) << int(v) << " " << radius;
        }
}

TEST(GaussianBlur, NothingChangesWithoutAPositiveRadiusOrInOtherFormats) {
    // NaN compares false with everything, so a guard written as "radius <= 0" would let it through
    // to the kernel.
    for (double radius : {0.0, -3.0, std::nan("")}) {
        TIEBitmap b(8, 8, ie8g);
        FillNoise(b, 3);
        TIEBitmap copy(8, 8, ie8g);
        copy.Assign(&b);
        GaussianBlurArea(b, nullptr, nullptr, radius);
        EXPECT_TRUE(SamePixels(b, copy)) << radius;
    }
    TIEBitmap words(4, 4, ie16gray);
    words.SetPixel16(1, 1, 60000);
    GaussianBlurArea(words, nullptr, nullptr, 2);
    EXPECT_EQ(words.GetPixel16(1, 1), 60000);
}

TEST(GaussianBlur, FileBackedPicturesGiveTheSameResultAndProgressStaysBelow100) {
    TPrivateTempFolder folder;
    TIEBitmap memory(50, 40, ie24RGB);
    FillNoise(memory, 11);
    TIEBitmap file;
    // Has to come before Assign, which then puts the pixels in a temporary file; the assertion
    // below makes sure the test does not end up comparing two pictures in memory.
    file.SetFileThreshold(0);
    file.Assign(&memory);
    ASSERT_EQ(file.Location(), ieInTempFile);
    std::vector<int32_t> reports;
    GaussianBlurArea(file, nullptr, [&](TObject*, int32_t per) { reports.push_back(per); }, 4);
    // The source is blurred only after the file copy was taken from it, so both start from the
    // same noise.
    GaussianBlurArea(memory, nullptr, nullptr, 4);
    EXPECT_TRUE(SamePixels(file, memory));
    ASSERT_EQ(reports.size(), 80u);  // one per row of each pass
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.front(), 0);
    // Entry 39 belongs to the last of the 40 rows of the first pass: 3900 / 90 = 43.33.
    EXPECT_EQ(reports[39], 43);  // Trunc(39 * 100 / 90)
    EXPECT_EQ(reports.back(), 99);
}

TEST(GaussianBlur, TheComponentBlursTheAreaAndRecordsItsCaption) {
    TImvoraProc proc;
    proc.IEBitmap()->Allocate(10, 10, ie8g);
    proc.IEBitmap()->Fill(0);
    proc.IEBitmap()->SetPixel8(5, 5, 255);
    proc.SetAutoUndo(true);
    int32_t last = -1;
    proc.OnProgress = [&](TObject*, int32_t per) { last = per; };
    proc.Blur(2.5);
    // The blur function itself stopped at 99 in the test above; through the component the last
    // report is 100.
    EXPECT_EQ(last, 100);
    EXPECT_LT(proc.IEBitmap()->GetPixel8(5, 5), 255);
    EXPECT_GT(proc.IEBitmap()->GetPixel8(6, 5), 0);
    ASSERT_EQ(proc.GetUndoCount(), 1);
    EXPECT_EQ(proc.GetUndoCaption(0), "Blur 2.5");
    // A picture of another format is converted first (1 bit to gray).
    proc.IEBitmap()->Allocate(16, 4, ie1g);
    proc.IEBitmap()->Fill(1);
    proc.Blur(1);
    EXPECT_EQ(proc.IEBitmap()->PixelFormat(), ie8g);
}

TEST(SoftShadow, GrownCanvasCentredPictureAndAShadowBelowRight) {
    TIEBitmap b(100, 100, ie24RGB);
    b.Fill(0x00FFFFFF);  // white, opaque
    // The margin of 30 is split evenly, 15 on each side. Before blurring, the shadow is the
    // picture's square moved by 5, covering 20 to 119, so 116 lies inside its edge and 122
    // outside.
    AddSoftShadowToBitmap(b, 5, 5, nullptr, nullptr, TBGRTriple{0, 0, 0}, true, 100, 4);
    ASSERT_EQ(b.Width(), 130);  // g = 2 * 5 + Trunc(4 * 5)
    ASSERT_EQ(b.Height(), 130);
    // The picture sits at 15 .. 114, opaque.
    EXPECT_EQ(b.GetPixel24(15, 15), (TBGRTriple{255, 255, 255}));
    EXPECT_EQ(b.GetPixel24(114, 114), (TBGRTriple{255, 255, 255}));
    EXPECT_EQ(b.GetAlphaPixel(15, 15), 255);
    EXPECT_EQ(b.GetAlphaPixel(114, 60), 255);
    // Beside it: a black shadow below and to the right, fading outward; nothing top left.
    EXPECT_EQ(b.GetPixel24(117, 60), (TBGRTriple{0, 0, 0}));
    EXPECT_GT(b.GetAlphaPixel(116, 60), b.GetAlphaPixel(122, 60));
    EXPECT_GT(b.GetAlphaPixel(116, 60), 100);
    EXPECT_GT(b.GetAlphaPixel(60, 118), 100);
    // Eight pixels left of the shadow's edge at 20, which is two radii of 4.
    EXPECT_LT(b.GetAlphaPixel(12, 60), 20);  // the blur's faint tail
    EXPECT_EQ(b.GetAlphaPixel(3, 60), 0);
    EXPECT_EQ(b.GetAlphaPixel(60, 3), 0);
    EXPECT_EQ(b.GetAlphaPixel(2, 2), 0);
    EXPECT_EQ(b.GetAlphaPixel(129, 129), 0);
    EXPECT_FALSE(b.GetAlphaChannel()->Full());
}

TEST(SoftShadow, IntensityDividesTheShadowAndOpaquePicturesKeepTheirColours) {
    auto shadowAlpha = [](int32_t intensity) {
        TIEBitmap b(20, 20, ie24RGB);
        b.Fill(0x00336699);
        AddSoftShadowToBitmap(b, 3, 3, nullptr, nullptr, TBGRTriple{10, 20, 30}, true, intensity, 2);
        // The canvas is 20 + 2 * 3 + 5 * 2 = 36 wide with the picture at 8 to 27, so this pixel
        // shows shadow alone. Its colour must be exact, as the fading is carried by alpha.
        EXPECT_EQ(b.GetPixel24(33, 20), (TBGRTriple{10, 20, 30}));
        return std::make_pair(b.GetAlphaPixel(33, 20), b.GetAlphaPixel(34, 34));
    };
    // Intensity 100 keeps the full alpha, 0 leaves a third of it in integer division, and a
    // negative value counts as 0.
    const auto full = shadowAlpha(100), none = shadowAlpha(0), clamped = shadowAlpha(-50);
    EXPECT_EQ(none.first, full.first / 3);
    EXPECT_EQ(none.second, full.second / 3);
    EXPECT_EQ(clamped, none);

    // Every pixel opaque and no room to grow: nowhere to draw, nothing changes.
    TIEBitmap opaque(10, 10, ie24RGB);
    FillNoise(opaque, 5);
    TIEBitmap copy(10, 10, ie24RGB);
    copy.Assign(&opaque);
    // With growing switched off, the canvas keeps its size and the opaque pixels cover all of it.
    AddSoftShadowToBitmap(opaque, 4, 4, nullptr, nullptr, TBGRTriple{0, 0, 0}, false, 100, 3);
    EXPECT_TRUE(SamePixels(opaque, copy));
    EXPECT_EQ(opaque.GetAlphaPixel(9, 9), 255);
}

TEST(SoftShadow, HalfTransparentPixelsLieOverTheShadow) {
    TIEBitmap b(1, 1, ie24RGB);
    b.SetPixel24(0, 0, TBGRTriple{200, 100, 50});
    b.SetAlphaPixel(0, 0, 128);
    // No blur, no offset: the shadow alpha equals the original, a = o = 128.
    AddSoftShadowToBitmap(b, 0, 0, nullptr, nullptr, TBGRTriple{0, 0, 255}, false, 100, 0);
    const double t = 128 / 255.0, u = t;
    // The shadow is mixed with the pixel's own colour first and cut to an integer, then the pixel
    // is laid over it: 99.6 becomes 99, and 100.39 + 49.31 gives 149. Without the inner cut the
    // result would be 150, so the order of truncation matters.
    const int blue = static_cast<int>(u * 200 + (1 - u) * static_cast<int>(0 * t + (1 - t) * 200));
    const int red = static_cast<int>(u * 50 + (1 - u) * static_cast<int>(255 * t + (1 - t) * 50));
    EXPECT_EQ(b.GetPixel24(0, 0).rgbtBlue, blue);
    EXPECT_EQ(b.GetPixel24(0, 0).rgbtRed, red);
    // Usual "over" coverage: 128 + 128 * 127 / 255 = 191.7, cut to 191.
    EXPECT_EQ(b.GetAlphaPixel(0, 0), static_cast<int>((u + t * (1 - u)) * 255));
}

TEST(SoftShadow, OneBitShadowsAreBlackAndOtherFormatsAreLeftAlone) {
    TIEBitmap bits(16, 16, ie1g);
    bits.Fill(1);
    // Red is asked for, but the one-bit picture shows its shadow in black.
    AddSoftShadowToBitmap(bits, 2, 2, nullptr, nullptr, TBGRTriple{0, 0, 255}, true, 100, 1);
    ASSERT_EQ(bits.Width(), 25);  // g = 2 * 2 + 5, the picture at 4 .. 19
    EXPECT_EQ(bits.GetPixelAsRGB(21, 10), (TBGRTriple{0, 0, 0}));
    EXPECT_GT(bits.GetAlphaPixel(21, 10), 0);
    EXPECT_EQ(bits.GetAlphaPixel(1, 10), 0);
    EXPECT_EQ(bits.GetPixelAsRGB(10, 10), (TBGRTriple{255, 255, 255}));

    TIEBitmap gray(8, 8, ie8g);
    gray.Fill(40);
    AddSoftShadowToBitmap(gray, 2, 2, nullptr, nullptr, TBGRTriple{}, true, 100, 1);
    EXPECT_EQ(gray.Width(), 8);
    EXPECT_FALSE(gray.HasAlphaChannel());

    // The component converts such a picture so that it can take the shadow.
    TImvoraProc proc;
    proc.IEBitmap()->Allocate(8, 8, ie8g);
    proc.IEBitmap()->Fill(40);
    proc.AddSoftShadow(1, 2, 2, true, 0x00000000, 100);
    EXPECT_EQ(proc.IEBitmap()->PixelFormat(), ie24RGB);
    // 8 + 2 * 2 + 5, the same growth as for the one-bit picture above.
    EXPECT_EQ(proc.IEBitmap()->Width(), 17);
}

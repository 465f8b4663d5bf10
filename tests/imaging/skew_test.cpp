#include "imaging/skew.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"

namespace {

// A page of text-like lines: bands 8 pixels high every 40 pixels, broken into words,
// tilted so that they rise by degrees to the right as seen on screen.
std::unique_ptr<TIEBitmap> Page(int32_t w, int32_t h, double degrees, TIEPixelKind kind = ie24RGB) {
    auto page = std::make_unique<TIEBitmap>(w, h, kind);
    const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const double X = x - w / 2.0, Y = y - h / 2.0;
            const double along = X * c - Y * s, across = X * s + Y * c;
            const bool ink = std::abs(along) < w * 0.35 && std::abs(across) < h * 0.4 &&
                             std::fmod(across + 10000, 40) < 8 && std::fmod(along + 10000, 60) < 45;
            if (kind == ie1g) {
                uint8_t* row = page->GetScanline(y);
                const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
                row[x >> 3] = ink ? row[x >> 3] & ~bit : row[x >> 3] | bit;
            } else {
                const uint8_t v = ink ? 20 : 255;
                page->SetPixel24(x, y, TBGRTriple{v, v, v});
            }
        }
    return page;
}

}  // namespace

TEST(SkewDetection, FindsTheTiltOfAPageWithinThePrecision) {
    // The editor's settings: reduced to 300 pixels, 15 degrees, edge detection, 0.1 degree.
    // At 300 pixels wide, angles a tenth or two apart put a line's pixels into the same
    // cells; of equal counts the first (lowest) angle wins, so results may sit up to 0.2
    // below the tilt.
    for (double tilt : {0.0, 2.0, -3.5, 6.0}) {
        auto page = Page(800, 1000, tilt);
        const double angle = DetectSkewOnBitmap(*page, 300, 15, nullptr, nullptr, true, 0.1);
        EXPECT_NEAR(angle, -tilt, 0.25) << "tilt " << tilt << " got " << angle;
    }
}

TEST(SkewDetection, OneBitPagesWithAndWithoutEdgeDetection) {
    auto page = Page(600, 700, 2.5, ie1g);
    EXPECT_NEAR(DetectSkewOnBitmap(*page, 300, 15, nullptr, nullptr, true, 0.1), -2.5, 0.25);
    // Without edge detection the black pixels vote as they are: thin lines, at full size.
    TIEBitmap ruled(600, 400, ie1g);
    ruled.Fill(1);
    const double a = 2.5 * std::numbers::pi / 180;
    for (int32_t line = 0; line < 8; ++line)
        for (int32_t x = 30; x < 570; ++x) {
            const int32_t y = 40 + 40 * line - static_cast<int32_t>(std::lround((x - 300) * std::tan(a)));
            ruled.GetScanline(y)[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
        }
    EXPECT_NEAR(DetectSkewOnBitmap(ruled, 0, 15, nullptr, nullptr, false, 0.1), -2.5, 0.15);
    EXPECT_NEAR(DetectSkewOnBitmap(ruled, 600, 15, nullptr, nullptr, false, 0.5), -2.5, 0.01);
}

TEST(SkewDetection, SearchLimitsAndPagesWithoutInk) {
    TIEBitmap lines(1200, 100, ie1g);
    lines.Fill(1);
    for (int32_t x = 10; x < 1190; ++x) lines.GetScanline(50)[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
    EXPECT_EQ(HoughSkewAngle(lines, nullptr, nullptr, 15, 0.1), 0.0);
    // Out of the search limits: no search at all.
    EXPECT_EQ(HoughSkewAngle(lines, nullptr, nullptr, 15, 0.05), 0.0);
    EXPECT_EQ(HoughSkewAngle(lines, nullptr, nullptr, 15, 2), 0.0);
    EXPECT_EQ(HoughSkewAngle(lines, nullptr, nullptr, 200, 0.1), 0.0);
    TIEBitmap colour(10, 10, ie24RGB);
    EXPECT_EQ(HoughSkewAngle(colour, nullptr, nullptr, 15, 0.1), 0.0);
    // No black pixel, or no angle to search: 0, not -90.
    TIEBitmap blank(100, 100, ie1g);
    blank.Fill(1);
    EXPECT_EQ(HoughSkewAngle(blank, nullptr, nullptr, 15, 0.1), 0.0);
    EXPECT_EQ(HoughSkewAngle(lines, nullptr, nullptr, 0, 0.1), 0.0);
    auto white = std::make_unique<TIEBitmap>(400, 300, ie24RGB);
    white->Fill(0x00FFFFFF);
    EXPECT_EQ(DetectSkewOnBitmap(*white, 300, 15, nullptr, nullptr, true, 0.1), 0.0);
}

TEST(SkewDetection, AngleStepsFollowTheRangeAndPrecision) {
    // A line at 7.5 degrees falling to the right: with a range of 15 in steps of 0.1 the
    // search ends at 7.3 degrees (rows 825 .. 973), so that is the best it can give.
    TIEBitmap b(400, 400, ie1g);
    b.Fill(1);
    const double a = 7.5 * std::numbers::pi / 180;
    for (int32_t x = 20; x < 380; ++x) {
        const int32_t y = 200 + static_cast<int32_t>(std::lround((x - 200) * std::tan(a)));
        b.GetScanline(y)[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
    }
    const double angle = HoughSkewAngle(b, nullptr, nullptr, 15, 0.1);
    EXPECT_GE(angle, 7.0);
    EXPECT_LE(angle, 7.3 + 1e-9);
    // Precision 0.5: whole steps of half a degree.
    const double coarse = HoughSkewAngle(b, nullptr, nullptr, 30, 0.5);
    EXPECT_DOUBLE_EQ(coarse, 7.5);
}

TEST(SkewDetection, EdgeMapAndProgress) {
    auto page = Page(120, 90, 0);
    TIEBitmap edges;
    std::vector<int32_t> reports;
    ShenCastanEdges(*page, edges, 7, nullptr, [&](TObject*, int32_t p) { reports.push_back(p); }, 1, 0, 0.9, 0.99);
    ASSERT_EQ(edges.PixelFormat(), ie1g);
    ASSERT_EQ(edges.Width(), 120);
    ASSERT_EQ(edges.Height(), 90);
    EXPECT_EQ(reports, (std::vector<int32_t>{16, 33, 50, 66, 83, 99}));
    // Column 0 and the last row are white; edges lie along the bands, none in the margins.
    int black = 0;
    for (int32_t y = 0; y < 90; ++y)
        for (int32_t x = 0; x < 120; ++x) {
            const bool isBlack = !(edges.GetScanline(y)[x >> 3] & (0x80 >> (x & 7)));
            if (x == 0 || y == 89) {
                EXPECT_FALSE(isBlack) << x << "," << y;
            }
            black += isBlack;
        }
    EXPECT_GT(black, 100);
    EXPECT_LT(black, 120 * 90 / 3);
}

TEST(SkewDetection, TheComponentMeasuresWithoutChangingThePicture) {
    TImvoraProc proc;
    auto page = Page(500, 600, 3.0);
    proc.IEBitmap()->Assign(page.get());
    proc.SetAutoUndo(true);
    int32_t last = -1;
    proc.OnProgress = [&](TObject*, int32_t p) { last = p; };
    EXPECT_NEAR(proc.DetectSkewAngle(300, 15, true, 0.1), -3.0, 0.15);
    EXPECT_EQ(last, 100);
    EXPECT_EQ(proc.GetUndoCount(), 0);  // a measurement records nothing
    EXPECT_EQ(proc.IEBitmap()->GetPixel24(250, 300), page->GetPixel24(250, 300));
    // Rotating by the measured angle levels the lines.
    proc.SetBackground(0x00FFFFFF);
    proc.Rotate(proc.DetectSkewAngle(300, 15, true, 0.1), true);
    EXPECT_NEAR(proc.DetectSkewAngle(300, 15, true, 0.1), 0.0, 0.25);
    // A gray picture is converted to a format the measurement takes.
    proc.IEBitmap()->Allocate(10, 10, ie16gray);
    proc.IEBitmap()->Fill(65535);
    EXPECT_EQ(proc.DetectSkewAngle(300, 15, true, 0.1), 0.0);
}

namespace {

// Runs work on a thread of its own with a stack of stackBytes, as a picture loader thread
// may have.
void RunWithStack(size_t stackBytes, std::function<void()> work) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &work), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

}  // namespace

TEST(SkewDetection, AnEdgeChainAcrossTheWholePageIsFollowedWithoutRecursion) {
    // One dark stroke winding inwards across a large page: its edges form one chain of some
    // ninety thousand pixels, which a walk that recursed per pixel could not follow on the
    // stack of a thread (1 MiB here).
    const int32_t w = 1000, h = 1000;
    TIEBitmap page(w, h, ie24RGB);
    page.Fill(0x00FFFFFF);
    auto ink = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) page.SetPixel24(x, y, TBGRTriple{0, 0, 0});
    };
    // A square spiral: a stroke 5 pixels wide with gaps of 15, from the border inwards.
    int32_t left = 20, top = 20, right = w - 21, bottom = h - 21;
    while (right - left > 40 && bottom - top > 40) {
        ink(left, top, right, top + 4);
        ink(right - 4, top, right, bottom);
        ink(left + 20, bottom - 4, right, bottom);
        ink(left + 20, top + 20, left + 24, bottom);
        left += 20, top += 20, right -= 20, bottom -= 20;
        ink(left, top, left + 4, top + 4);
    }
    TIEBitmap edges;
    RunWithStack(1 << 20, [&] { ShenCastanEdges(page, edges, 7, nullptr, nullptr, 1, 0, 0.9, 0.99); });
    ASSERT_EQ(edges.Width(), w);
    int64_t black = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) black += !(edges.GetScanline(y)[x >> 3] & (0x80 >> (x & 7)));
    EXPECT_GT(black, 80000);
}

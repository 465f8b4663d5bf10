/*
 * Checks helpers of the io layer on small inputs worked out by hand: a stream over a caller's
 * memory block, GUID text conversion, fitting a size into a box, Bezier sampling and a cosine
 * table. The tests are independent of each other. BlendCosineTable is global and has to be filled
 * by InitCosineRampTable before it is read.
 */
#include "io/io_helpers.h"

#include <gtest/gtest.h>

#include "io/mem_stream.h"
#include "platform/exception.h"

TEST(MemStream, ReadsTheCallersBlockAndNeverWrites) {
    const uint8_t block[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    TIEMemStream s(block, 10);
    EXPECT_EQ(s.Size(), 10);
    EXPECT_EQ(s.Write("xy", 2), 0);
    s.SetSize(100);
    EXPECT_EQ(s.Size(), 10);
    // Three before the end is offset 7, so a request for five bytes yields 3, starting with the
    // value 7.
    s.Seek(-3, soEnd);
    uint8_t got[5] = {};
    EXPECT_EQ(s.Read(got, 5), 3);
    EXPECT_EQ(got[0], 7);
    EXPECT_EQ(block[0], 0);
    s.SetPosition(20);
    EXPECT_EQ(s.Read(got, 1), 0);
}

TEST(GUID, TextFormsOfTheMemoryBitmapFormat) {
    // WIA's memory-bitmap format identifier.
    const TGUID memoryBmp{0xB96B3CAA, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    EXPECT_EQ(GUIDToText(memoryBmp), "{b96b3caa-0728-11d3-9d7b-0000f81ef32e}");
    EXPECT_TRUE(SameGUID(TextToGUID("{B96B3CAA-0728-11D3-9D7B-0000F81EF32E}"), memoryBmp));
    EXPECT_TRUE(SameGUID(TextToGUID(GUIDToText(memoryBmp)), memoryBmp));
    TGUID other = memoryBmp;
    other.Data4[7] ^= 1;
    EXPECT_FALSE(SameGUID(other, memoryBmp));
    // In turn: empty, no closing brace, a plus in place of a dash, a digit that is not
    // hexadecimal.
    for (const char* bad : {"", "{b96b3caa-0728-11d3-9d7b-0000f81ef32e", "{b96b3caa+0728-11d3-9d7b-0000f81ef32e}",
                            "{g96b3caa-0728-11d3-9d7b-0000f81ef32e}"})
        EXPECT_THROW(TextToGUID(bad), EConvertError) << bad;
}

TEST(FitInsideBox, ScalesBothWaysAndKeepsSidesAtLeastOne) {
    struct Case {
        int32_t w, h, bw, bh, nw, nh;
    };
    // 1x1000 into 10x10 scales by 0.01; the width would vanish and is held at 1.
    for (const Case& c : {Case{400, 100, 200, 200, 200, 50}, Case{1, 1000, 10, 10, 1, 10}, Case{10, 20, 100, 100, 50, 100},
                          Case{3, 3, 10, 10, 10, 10}}) {
        int32_t nw = -1, nh = -1;
        FitInsideBox(c.w, c.h, c.bw, c.bh, nw, nh);
        EXPECT_EQ(nw, c.nw) << c.w << "x" << c.h;
        EXPECT_EQ(nh, c.nh) << c.w << "x" << c.h;
    }
    // The value -7 shows that an empty source leaves both outputs untouched.
    int32_t nw = -7, nh = -7;
    FitInsideBox(0, 10, 5, 5, nw, nh);
    EXPECT_EQ(nw, -7);
    EXPECT_EQ(nh, -7);
}

TEST(SampleCubicBezier, EndsOnTheLastPointAndLeavesOutTheFirst) {
    std::vector<TPoint> points;
    SampleCubicBezier({0, 0}, {10, 0}, {20, 0}, {30, 0}, points, 3);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0], (TPoint{10, 0}));
    EXPECT_EQ(points[1], (TPoint{20, 0}));
    EXPECT_EQ(points[2], (TPoint{30, 0}));
    // At t = 0.5 the weights are 1/8, 3/8, 3/8, 1/8: x = 37.5 + 12.5 = 50, y = 37.5 + 37.5 = 75.
    SampleCubicBezier({0, 0}, {0, 100}, {100, 100}, {100, 0}, points, 2);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], (TPoint{50, 75}));
    EXPECT_EQ(points[1], (TPoint{100, 0}));
    SampleCubicBezier({0, 0}, {1, 1}, {2, 2}, {3, 3}, points, 0);
    EXPECT_TRUE(points.empty());
}

TEST(CosineRamp, RisesFromZeroTo128) {
    InitCosineRampTable();
    EXPECT_EQ(BlendCosineTable[0], 0);
    EXPECT_EQ(BlendCosineTable[255], 128);
    EXPECT_EQ(BlendCosineTable[128], 64);  // round(64 - 64 cos(128/255 pi)) = round(64.39)
    for (int i = 1; i < 256; ++i) EXPECT_GE(BlendCosineTable[i], BlendCosineTable[i - 1]);
}

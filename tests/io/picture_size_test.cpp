/*
 * Checks the decision whether a picture's declared size is believable before memory is spent on
 * it. Sides and depth must be valid, pixels beyond a free allowance must be backed by bytes left
 * in the stream, and the whole must fit the memory limit. The table runs under a fixed limit, and
 * a separate test covers setting and clearing that limit.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "io/picture_size.h"

namespace {

struct SizeCase {
    const char* what;
    TDeclaredPicture picture;
    int64_t bytesRemaining;
    int64_t pixelsPerByte;
    bool acceptable;
};

class PictureSizePolicy : public ::testing::TestWithParam<SizeCase> {
protected:
    // One GiB for every case, so the answers do not depend on the machine's memory.
    void SetUp() override { IESetPictureMemoryLimit(int64_t{1} << 30); }
    void TearDown() override { IESetPictureMemoryLimit(0); }
};

TEST_P(PictureSizePolicy, DecidesByDataAndMemory) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(IEPictureSizeAcceptable(c.picture, c.bytesRemaining, c.pixelsPerByte), c.acceptable) << c.what;
}

constexpr int64_t kFree = kFreePixels;

// The picture's fields are width, height, bits per pixel and planes; -1 bytes means an unknown
// stream size. Against 1,073,741,824 bytes, 30000 x 30000 x 1 is 900,000,000 and fits, while 8000
// x 8000 x 32 planes is 2,048,000,000 and does not. Two planes each 100 pixels over the allowance
// need 200 pixels' worth of data: two bytes at 100 pixels per byte.
const SizeCase kCases[] = {
    {"zero width", {0, 10, 24, 1}, 1000, kPixelsPerByteJpeg, false},
    {"negative height", {10, -1, 24, 1}, 1000, kPixelsPerByteJpeg, false},
    {"side of 2^31", {int64_t{1} << 31, 1, 8, 1}, -1, 1, false},
    {"small picture from no data", {4000, 4000, 24, 1}, 0, kPixelsPerByteJpeg, true},
    {"one pixel past the free size needs a byte", {kFree + 1, 1, 8, 1}, 0, kPixelsPerByteJpeg, false},
    {"one pixel past the free size with a byte", {kFree + 1, 1, 8, 1}, 1, kPixelsPerByteJpeg, true},
    // A 132-byte wavelet stream claiming 1,048,593 x 210 pixels.
    {"forged wavelet stream", {1048593, 210, 24, 1}, 132, kPixelsPerByteWavelet, false},
    {"exactly describable", {kFree + 4096 * 10, 1, 8, 1}, 10, 4096, true},
    {"one byte short", {kFree + 4096 * 10 + 1, 1, 8, 1}, 10, 4096, false},
    {"unknown stream size checks memory only", {30000, 30000, 8, 1}, -1, 1, true},
    {"beyond memory", {40000, 40000, 24, 1}, -1, 1, false},
    {"beyond memory with planes", {8000, 8000, 8, 32}, -1, 1, false},
    {"planes each need data", {kFree + 100, 1, 8, 2}, 1, 100, false},
    {"planes each with data", {kFree + 100, 1, 8, 2}, 2, 100, true},
    {"zero bits per pixel", {10, 10, 0, 1}, 1000, 1, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, PictureSizePolicy, ::testing::ValuesIn(kCases));

TEST(PictureSizeLimit, MachineLimitComesBackWhenTheOverrideIsCleared) {
    // Read before the override is set, as the value that clearing with 0 must bring back.
    const int64_t machine = IEPictureMemoryLimit();
    IESetPictureMemoryLimit(12345);
    EXPECT_EQ(IEPictureMemoryLimit(), 12345);
    IESetPictureMemoryLimit(0);
    EXPECT_EQ(IEPictureMemoryLimit(), machine);
    EXPECT_GT(machine, 0);
}

}  // namespace

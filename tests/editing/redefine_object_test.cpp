// "Redefine object" without its window: the neutral setting, the scaled sizes and the turn of
// both halves, and the preview.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "editing/editor_helpers.h"
#include "editing/redefine_object.h"
#include "platform/vcl_bitmap.h"
#include "tests/editing/editing_fixture.h"

namespace {

// Reads in binary mode so that no line end is translated. A file that cannot be opened gives an
// empty string, not a failure.
std::string FileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps ObjectArrivedHook empty outside the test bodies: the hooks set there capture local
// counters by reference and must not outlive them.
class RedefineObject : public zt_test::EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        ObjectArrivedHook = nullptr;
    }
    void TearDown() override {
        ObjectArrivedHook = nullptr;
        EditingTest::TearDown();
    }
    // A current object of two w x h halves: red colour, the mask 0 (all of it is the object).
    void StoreObject(int32_t w, int32_t h) {
        TBitmap object;
        object.SetPixelFormat(pf24bit);
        object.SetSize(2 * w, h);
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = object.ScanLine(y);
            // Columns 0..w-1 are the colour half and w..2w-1 the mask half, so the bitmap is twice
            // the object's width.
            for (int32_t x = 0; x < 2 * w; ++x) {
                row[3 * x] = row[3 * x + 1] = 0;
                row[3 * x + 2] = x < w ? 255 : 0;
            }
        }
        SaveObjectBitmap(object);
    }
};

TEST_F(RedefineObject, TheNeutralSettingLeavesTheObjectFileUntouched) {
    StoreObject(20, 10);
    const std::string before = FileBytes(ObjectBitmapFileName());
    const auto time = std::filesystem::last_write_time(ObjectBitmapFileName());
    int arrivals = 0;
    ObjectArrivedHook = [&](TBitmap&) { ++arrivals; };
    EXPECT_FALSE(RedefineCurrentObject(100, 0));
    EXPECT_FALSE(RedefineCurrentObject(0, 0)) << "below the scale range";
    EXPECT_EQ(FileBytes(ObjectBitmapFileName()), before);
    // Equal bytes alone would not reveal a second save of the same picture; the file time does.
    EXPECT_EQ(std::filesystem::last_write_time(ObjectBitmapFileName()), time);
    EXPECT_EQ(arrivals, 0);
}

TEST_F(RedefineObject, ScaledHalvesRoundHalvesToEvenAndKeepOnePixel) {
    struct Case {
        int32_t w, h, scale, width, height;
    };
    // round(w × s / 100): 2.5 and 0.5 go to the even neighbour, 1.5 and 3.5 up.
    const Case cases[] = {{200, 100, 50, 100, 50}, {5, 3, 50, 2, 2},   {7, 1, 50, 4, 1},
                          {10, 10, 300, 30, 30},   {1, 1, 50, 1, 1},   {30, 10, 5, 2, 1},
                          {50, 70, 1, 1, 1}};
    for (const Case& c : cases) {
        int32_t width = 0, height = 0;
        // 7 x 1 at 50 % gives 3.5 and 0.5: the first goes to 4, the second to 0 and is then raised
        // to 1.
        RedefinedHalfSize(c.w, c.h, c.scale, width, height);
        EXPECT_EQ(width, c.width) << c.w << " at " << c.scale << " %";
        EXPECT_EQ(height, c.height) << c.h << " at " << c.scale << " %";
    }
}

TEST_F(RedefineObject, ScaleAndTurnChangeBothHalvesAlike) {
    StoreObject(200, 100);
    int arrivals = 0;
    ObjectArrivedHook = [&](TBitmap&) { ++arrivals; };
    ASSERT_TRUE(RedefineCurrentObject(50, 0));
    TBitmap object;
    LoadObjectBitmap(&object);
    // The width counts both halves: 200 x 100 at 50 % is 100 x 50 each, 200 x 50 together.
    EXPECT_EQ(object.Width(), 200);
    EXPECT_EQ(object.Height(), 50);
    EXPECT_EQ(arrivals, 1);
    // Starts from the halved object that the first call saved. Each half is turned on its own,
    // from 100 x 50 to 50 x 100; turning the whole 200 x 50 picture would give 50 x 200.
    ASSERT_TRUE(RedefineCurrentObject(100, 90));
    LoadObjectBitmap(&object);
    EXPECT_EQ(object.Width(), 100) << "two halves of 50 x 100";
    EXPECT_EQ(object.Height(), 100);
    // Column 25 is the middle of the colour half and 75 that of the mask half; + 2 picks the red
    // byte.
    EXPECT_EQ(object.ScanLine(50)[3 * 25 + 2], 255) << "colour half";
    EXPECT_EQ(object.ScanLine(50)[3 * 75 + 2], 0) << "mask half, inside the object";
}

TEST_F(RedefineObject, ThePreviewCentresTheTurnedObjectInThePanel) {
    StoreObject(40, 20);
    TBitmap preview;
    RenderRedefinePreview(0, 86, 77, preview);
    ASSERT_EQ(preview.Width(), 86);
    ASSERT_EQ(preview.Height(), 77);
    // Unturned, the squeezed object covers the panel.
    EXPECT_EQ(preview.ScanLine(0)[2], 255);
    // White has 255 in red as well, so the blue byte must be 0 to tell the object from free
    // background.
    EXPECT_EQ(preview.ScanLine(0)[0], 0);
    EXPECT_EQ(preview.ScanLine(76)[3 * 85], 0);
    RenderRedefinePreview(30, 86, 77, preview);
    EXPECT_EQ(preview.Width(), 86);
    const uint8_t* corner = preview.ScanLine(0);
    EXPECT_EQ(corner[0], 255) << "the corner the turn left free stays white";
    // Row 38 and column 43 are the panel's middle, 77 / 2 and 86 / 2, where the centred object
    // still lies after the turn.
    const uint8_t* centre = preview.ScanLine(38) + 3 * 43;
    EXPECT_EQ(centre[0], 0);
    EXPECT_EQ(centre[2], 255);
}

}  // namespace

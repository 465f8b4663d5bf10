// The history brush's source: which undo slot the slider leads to, and the picture each
// kind of slot gives (the picture as opened, a background step, a layer step).
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>

#include "editing/history_source.h"
#include "tests/editing/editing_fixture.h"

using zt_test::EditingTest;
using zt_test::MakeFilled;

namespace {

// Checks the two steps that give the history brush its source: choosing an undo slot for a layer,
// then building the picture that slot stands for. The choice is tested without files, through a
// callback that tells which layer a slot belongs to. The pictures are tested with real files in
// the fixture's work folder, read together with the UndoSlots table and the layer globals.
// Whatever the slot holds, the source is expected at the background's size, and the background
// fills what the stored picture does not cover.
struct SlotSearchCase {
    const char* Name;
    int32_t Start, SliderMaximum, Layer;
    std::map<int32_t, int32_t> SlotLayers;  // slots not named belong to the background (0)
    int32_t Expected;
};

// Slot numbers run one past the slider's maximum, so a maximum of 9 wraps to slot 10. In the last
// case slots 1 to 10 count as background too, yet a start of 0 is returned as it is.
const SlotSearchCase kSlotSearches[] = {
    {"the start slot of the layer itself", 4, 9, 0, {}, 4},
    {"the nearest earlier slot of the layer", 5, 9, 2, {{5, 1}, {4, 1}, {3, 2}, {2, 2}}, 3},
    {"wraps to the slot of the maximum position", 2, 9, 2, {{1, 1}, {2, 1}, {10, 2}, {9, 2}}, 10},
    {"after the wrap goes down to just above the start", 2, 5, 3, {{1, 1}, {2, 1}, {3, 3}}, 3},
    {"no slot of the layer keeps the start", 3, 5, 4, {}, 3},
    {"the lowest position names the picture as opened", 0, 9, 0, {}, 0},
};

TEST(HistorySlot, SearchesDownwardFromTheSliderThenFromTheTopOfItsRange) {
    for (const SlotSearchCase& c : kSlotSearches) {
        const auto layerOf = [&](int32_t slot) {
            const auto it = c.SlotLayers.find(slot);
            return it == c.SlotLayers.end() ? 0 : it->second;
        };
        EXPECT_EQ(FindHistorySlot(c.Start, c.SliderMaximum, c.Layer, layerOf), c.Expected) << c.Name;
    }
}

// No slot matches layer 7, so the search runs its full course: down from 3 to 1, then from 5 + 1 =
// 6 to just above the start. Slot 0 is not asked about.
TEST(HistorySlot, LooksAtEachSlotOnceInItsOrder) {
    std::vector<int32_t> visited;
    FindHistorySlot(3, 5, 7, [&](int32_t slot) {
        visited.push_back(slot);
        return 0;
    });
    EXPECT_EQ(visited, (std::vector<int32_t>{3, 2, 1, 6, 5, 4}));
}

// A 24-bit picture whose pixel (x, y) is (x + base, y + base, base).
void MakeRamp(TBitmap& b, int32_t w, int32_t h, uint8_t base) {
    // The first two bytes give the pixel's place and the third the picture it came from, so one
    // compared pixel shows both a wrong source and a shifted one. The bases used here are far
    // enough apart for these small sizes not to overlap.
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x + base), p[1] = static_cast<uint8_t>(y + base), p[2] = base;
        }
}

// Steps three bytes per pixel, so the bitmap must be 24-bit.
std::array<uint8_t, 3> Px(const TBitmap& b, int32_t x, int32_t y) {
    const uint8_t* p = b.ScanLine(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

class HistorySource : public EditingTest {
protected:
    void SetUp() override {
        // Has to come first: it sets WorkDir and fills the background with zeros, which would wipe
        // out the ramp.
        EditingTest::SetUp();
        MakeRamp(BackgroundBitmap, 8, 6, 100);
    }
};

TEST_F(HistorySource, ABackgroundStepIsPaintedFromAsStored) {
    TBitmap step;
    MakeRamp(step, 8, 6, 20);
    step.SaveToFile(UndoFileName(3));
    UndoSlots[3].Layer = 0;
    TBitmap source;
    EXPECT_TRUE(LoadHistorySource(source, 3));
    ASSERT_EQ(source.Width(), 8);
    ASSERT_EQ(source.PixelFormat(), pf24bit);
    // The step gives (25, 24, 20) here; the background would give (105, 104, 100).
    EXPECT_EQ(Px(source, 5, 4), Px(step, 5, 4));
}

TEST_F(HistorySource, ASmallerStepIsWidenedWithTheBackground) {
    TBitmap step;
    MakeRamp(step, 5, 4, 20);
    step.SaveToFile(UndoFileName(2));
    TBitmap source;
    EXPECT_TRUE(LoadHistorySource(source, 2));
    ASSERT_EQ((std::pair{source.Width(), source.Height()}), (std::pair{8, 6}));
    // The step covers x 0 to 4 and y 0 to 3: this is its last pixel, and the next two lie to the
    // right of it and below it.
    EXPECT_EQ(Px(source, 4, 3), Px(step, 4, 3));
    EXPECT_EQ(Px(source, 6, 3), Px(BackgroundBitmap, 6, 3));
    EXPECT_EQ(Px(source, 2, 5), Px(BackgroundBitmap, 2, 5));
}

TEST_F(HistorySource, WithoutTheSlotFileThePictureAsOpenedIsUsed) {
    TBitmap opened;
    MakeRamp(opened, 6, 6, 40);  // the canvas grew since it was opened
    opened.SaveToFile(WorkDir + "$initial.bmp");
    // No slot file exists for any of the three, so they all end at $initial.bmp. That picture is 6
    // wide, which leaves columns 6 and 7 to the background.
    for (const int32_t slot : {-1, 0, 7}) {  // slot 7 was never written
        TBitmap source;
        EXPECT_TRUE(LoadHistorySource(source, slot)) << slot;
        ASSERT_EQ(source.Width(), 8) << slot;
        EXPECT_EQ(Px(source, 5, 2), Px(opened, 5, 2)) << slot;
        EXPECT_EQ(Px(source, 7, 2), Px(BackgroundBitmap, 7, 2)) << slot;
    }
}

TEST_F(HistorySource, ALayerStepIsDrawnOverTheBackgroundAtTheLayersPlace) {
    // The place comes from the layer globals and not from the slot file: a 2 by 2 layer at (3, 2)
    // covers x 3 to 4 and y 2 to 3. The last two checks look just left and just right of it.
    LayerCount = 1;
    CurrentLayer = 1;
    LayerX[1] = 3;
    LayerY[1] = 2;
    TBitmap layer;
    MakeFilled(layer, pf32bit, 2, 2, 0);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x) {
            uint8_t* p = layer.ScanLine(y) + 4 * x;
            p[0] = 9, p[1] = 8, p[2] = 7, p[3] = 0;  // opaque
        }
    layer.SaveToFile(UndoFileName(4));
    // Marks the slot as a step of layer 1; the fixture leaves each slot at 0, the background.
    UndoSlots[4].Layer = 1;
    TBitmap source;
    EXPECT_TRUE(LoadHistorySource(source, 4));
    EXPECT_EQ(Px(source, 3, 2), (std::array<uint8_t, 3>{9, 8, 7}));
    EXPECT_EQ(Px(source, 4, 3), (std::array<uint8_t, 3>{9, 8, 7}));
    EXPECT_EQ(Px(source, 2, 2), Px(BackgroundBitmap, 2, 2));
    EXPECT_EQ(Px(source, 5, 3), Px(BackgroundBitmap, 5, 3));
}

TEST_F(HistorySource, AnUnreadableStepLeavesTheBackgroundSoTheBrushChangesNothing) {
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the load reads it.
    std::ofstream(UndoFileName(1)) << "not a picture";
    TBitmap source;
    // False reports the failed read, but the source is still filled: painting from a copy of the
    // background puts back the same pixels.
    EXPECT_FALSE(LoadHistorySource(source, 1));
    ASSERT_EQ(source.Width(), 8);
    EXPECT_EQ(Px(source, 6, 5), Px(BackgroundBitmap, 6, 5));
}

}  // namespace

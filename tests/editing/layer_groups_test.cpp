// The group's arrangements as one table, the equal spacing's rounding, the sort's stability,
// members that name no layer, and the flatten with its one undo step.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "editing/image_layers.h"
#include "editing/layer_groups.h"
#include "io/editor/project_index.h"
#include "editing_fixture.h"
#include "tests/shell/scripted_dialogs.h"

using zt_test::MakeFilled;

namespace {

class LayerGroups : public zt_test::EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        LayerHooks = {};
        MakeFilled(BackgroundBitmap, pf24bit, 40, 30, 0);
        PictureWidth = 40;
        PictureHeight = 30;
        WorkAreaLeft = 2;
        WorkAreaTop = 3;
        WorkAreaRight = 32;
        WorkAreaBottom = 23;
    }
    void TearDown() override {
        CurrentGroup.clear();
        EditingTest::TearDown();
    }
    // Layers 1..count with a small picture file each, as every layer of a project has.
    static void LayerFiles(int32_t count) {
        LayerCount = count;
        TBitmap picture;
        MakeFilled(picture, pf32bit, 2, 2, 0);
        for (int32_t i = 1; i <= count; ++i) {
            LayerVisible[i] = true;
            picture.SaveToFile(LayerFilePath(i));
        }
    }
    // Three members: (5, 6) 4 x 3, (9, 4) 6 x 2, (11, 10) 2 x 5. Bounds 5, 4, 14, 14.
    void ThreeMembers() {
        const int32_t rects[3][4] = {{5, 6, 4, 3}, {9, 4, 6, 2}, {11, 10, 2, 5}};
        LayerFiles(3);
        for (int i = 1; i <= 3; ++i) {
            LayerX[i] = rects[i - 1][0];
            LayerY[i] = rects[i - 1][1];
            LayerWidth[i] = rects[i - 1][2];
            LayerHeight[i] = rects[i - 1][3];
        }
        CurrentGroup = {1, 2, 3};
    }
    TScriptedDialogs dialogs;
};

struct ArrangeCase {
    int32_t kind;
    const char* caption;
    std::array<int32_t, 3> x, y;
};

TEST_F(LayerGroups, TheThirteenArrangements) {
    // Work area (2, 3)-(32, 23), right and bottom exclusive.
    const ArrangeCase cases[] = {
        {1, "Align to the Left", {2, 6, 8}, {6, 4, 10}},
        {2, "Align to the Right", {22, 26, 28}, {6, 4, 10}},
        {3, "Align to the top", {5, 9, 11}, {5, 3, 9}},
        {4, "Align to the Bottom", {5, 9, 11}, {14, 12, 18}},
        {5, "Center Horizontally", {13, 17, 19}, {6, 4, 10}},
        {6, "Center Vertically", {5, 9, 11}, {10, 8, 14}},
        {7, "Center", {13, 17, 19}, {10, 8, 14}},
        // Centres 7 and 12: step 2.5, round(2.5) = 2 (half to even), so 7 + 2 - 3 = 6.
        {8, "Space Equally Horizontally", {5, 6, 11}, {6, 4, 10}},
        // Centres 5 and 12 sorted by top: 5 + round(3.5) - 1 = 8.
        {9, "Space Equally Vertically", {5, 9, 11}, {8, 4, 10}},
        {10, "Align Edges to Leftmost", {5, 5, 5}, {6, 4, 10}},
        {11, "Align Edges to Rightmost", {11, 9, 13}, {6, 4, 10}},
        {12, "Align Edges to Topmost", {5, 9, 11}, {4, 4, 4}},
        {13, "Align Edges to Bottommost", {5, 9, 11}, {12, 13, 10}},
    };
    ASSERT_EQ(std::size(cases), std::size(kGroupArrangements));
    for (size_t k = 0; k < std::size(cases); ++k) {
        const ArrangeCase& c = cases[k];
        EXPECT_EQ(kGroupArrangements[k].Kind, c.kind);
        EXPECT_STREQ(kGroupArrangements[k].Caption, c.caption);
        ThreeMembers();
        ArrangeGroup(c.kind);
        EXPECT_EQ((std::array<int32_t, 3>{LayerX[1], LayerX[2], LayerX[3]}), c.x) << c.caption;
        EXPECT_EQ((std::array<int32_t, 3>{LayerY[1], LayerY[2], LayerY[3]}), c.y) << c.caption;
        EXPECT_EQ(CurrentGroup.size(), 3u);
    }
    ThreeMembers();
    ArrangeGroup(2);
    EXPECT_EQ(GroupRight(), WorkAreaRight - 1);  // the last column of the work area
}

TEST_F(LayerGroups, FarLayersAndHugeSizesKeepEveryPositionInRange) {
    // Members at both ends of the allowed positions, one of them as wide and high as a
    // 32-bit size goes: no sum may wrap, and no arrangement may place a layer where a saved
    // project could not be read again.
    const int32_t far = kMaxLayerPosition;
    for (const auto& kind : kGroupArrangements) {
        LayerFiles(3);
        const int32_t rects[3][4] = {{far, -far, INT32_MAX, 7}, {-far, far, 5, INT32_MAX}, {0, 0, 3, 3}};
        for (int i = 1; i <= 3; ++i) {
            LayerX[i] = rects[i - 1][0];
            LayerY[i] = rects[i - 1][1];
            LayerWidth[i] = rects[i - 1][2];
            LayerHeight[i] = rects[i - 1][3];
        }
        CurrentGroup = {1, 2, 3};
        ArrangeGroup(kind.Kind);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_LE(std::abs(int64_t{LayerX[i]}), far) << kind.Caption << " layer " << i;
            EXPECT_LE(std::abs(int64_t{LayerY[i]}), far) << kind.Caption << " layer " << i;
        }
    }
    // The group's right edge is the true one, not a wrapped negative value.
    LayerX[1] = far;
    LayerWidth[1] = INT32_MAX;
    EXPECT_EQ(GroupRight(), INT32_MAX);
    // Aligning to the right moves the wide layer as far left as allowed, the others with it.
    LayerX[1] = far;
    LayerX[2] = -far;
    LayerX[3] = 0;
    ArrangeGroup(2);
    EXPECT_EQ(LayerX[1], -far);
    EXPECT_EQ(LayerX[2], -far);
    EXPECT_EQ(LayerX[3], -far);
    MoveGroup(INT32_MAX, INT32_MIN);
    EXPECT_EQ(LayerX[3], far);
    EXPECT_EQ(LayerY[3], -far);
}

TEST_F(LayerGroups, TwoMembersAreNotSpacedAndEqualEdgesKeepTheirOrder) {
    ThreeMembers();
    CurrentGroup = {1, 2};
    ArrangeGroup(8);
    ArrangeGroup(9);
    EXPECT_EQ(LayerX[1], 5);
    EXPECT_EQ(LayerX[2], 9);
    LayerX[2] = LayerX[3] = 5;
    std::vector<int32_t> sorted;
    SortGroup({3, 1, 2}, sorted, 2);
    EXPECT_EQ(sorted, (std::vector<int32_t>{3, 1, 2}));
    SortGroup({2, 3, 1}, sorted, 4);  // largest right edge first: 1 (9) then 2 (11)... by value
    EXPECT_EQ(sorted.front(), 2);     // 5 + 6 = 11 is the largest right edge
}

TEST_F(LayerGroups, MembersThatNameNoLayerAreSkipped) {
    ThreeMembers();
    CurrentGroup = {1, 7, 59};
    LayerX[7] = 1000;
    ArrangeGroup(1);
    EXPECT_EQ(LayerX[1], 2);
    EXPECT_EQ(LayerX[7], 1000);
    CurrentGroup = {};
    ArrangeGroup(1);  // an empty group changes nothing
    EXPECT_EQ(LayerX[1], 2);
    ArrangeGroup(0);
}

TEST_F(LayerGroups, TheDialogsListsAndTheStoredGroupInLayerOrder) {
    LayerCount = 4;
    const char* names[] = {"", "sky", "Sky", "tree", "hidden"};
    for (int i = 1; i <= 4; ++i) {
        LayerNames[i] = names[i];
        LayerVisible[i] = i != 4;
    }
    StoreGroupFromNames({"tree", "sky", "nobody"});
    EXPECT_EQ(CurrentGroup, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(GroupMemberNames(), (std::vector<std::string>{"sky", "tree"}));
    EXPECT_EQ(AvailableLayerNames(), (std::vector<std::string>{"Sky"}));  // hidden layers are not offered
    EXPECT_EQ(LayerByName("Sky"), 2);
    EXPECT_EQ(LayerByName("SKY"), 0);
}

TEST_F(LayerGroups, FlattenMakesTheFirstMemberThePictureSizedResultAsOneUndoStep) {
    TBitmap a, b;
    MakeFilled(a, pf32bit, 4, 4, 0);  // black, opaque
    MakeFilled(b, pf32bit, 4, 4, 0);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            a.ScanLine(y)[4 * x] = 100;
            b.ScanLine(y)[4 * x] = 200;
        }
    ASSERT_TRUE(AddImageLayer(a, -1, "a"));
    ASSERT_TRUE(AddImageLayer(b, -1, "b"));
    LayerX[1] = 30;
    LayerY[1] = 20;
    LayerX[2] = 32;
    LayerY[2] = 20;
    CurrentGroup = {1, 2};
    const int32_t stepsBefore = UndoRing.Index();
    ArrangeGroup(0);
    EXPECT_TRUE(CurrentGroup.empty());
    EXPECT_EQ(LayerX[1], 0);
    EXPECT_EQ(LayerY[1], 0);
    EXPECT_TRUE(LayerVisible[1]);
    EXPECT_FALSE(LayerVisible[2]);
    EXPECT_EQ(CurrentLayer, 1);
    EXPECT_EQ(UndoRing.Index(), stepsBefore + 1);
    TBitmap flat;
    flat.LoadFromFile(LayerFilePath(1));
    ASSERT_EQ(flat.Width(), 40);
    ASSERT_EQ(flat.Height(), 30);
    EXPECT_EQ(flat.ScanLine(21)[4 * 31], 100);
    EXPECT_EQ(flat.ScanLine(21)[4 * 31 + 3], 0);
    EXPECT_EQ(flat.ScanLine(21)[4 * 33], 200);
    EXPECT_EQ(flat.ScanLine(0)[3], 255);  // outside the members: fully transparent
    Undo2Click();
    ASSERT_TRUE(WaitForUndoSaves());
    EXPECT_EQ(LayerX[1], 30);
    EXPECT_EQ(LayerY[1], 20);
    TBitmap back;
    back.LoadFromFile(LayerFilePath(1));
    EXPECT_EQ(back.Width(), 4);
    EXPECT_EQ(back.ScanLine(0)[0], 100);
    EXPECT_TRUE(LayerVisible[2]);  // the group shows as it was before the flatten
    Redo2Click();
    ASSERT_TRUE(WaitForUndoSaves());
    EXPECT_EQ(LayerX[1], 0);
    EXPECT_FALSE(LayerVisible[2]);
    EXPECT_TRUE(LayerVisible[1]);
}

TEST_F(LayerGroups, AnArrangementIsOneStepThatUndoTakesBackWholeAndOneThatMovesNothingIsNone) {
    using XY = std::array<int32_t, 6>;
    const auto places = [] { return XY{LayerX[1], LayerY[1], LayerX[2], LayerY[2], LayerX[3], LayerY[3]}; };
    ThreeMembers();
    CurrentLayer = 2;
    PositionCurrentLayer(TLayerPosition::AlignTop);  // an older move: layer 2 from y 4 to 3
    ASSERT_EQ(places(), (XY{5, 6, 9, 3, 11, 10}));
    const int32_t steps = UndoRing.UndoSteps();
    ArrangeGroup(1);  // align to the left
    ASSERT_EQ(places(), (XY{2, 6, 6, 3, 8, 10}));
    EXPECT_EQ(UndoRing.UndoSteps(), steps + 1);
    ArrangeGroup(1);  // already there: no step
    EXPECT_EQ(UndoRing.UndoSteps(), steps + 1);
    Undo2Click();
    ASSERT_TRUE(WaitForUndoSaves());
    EXPECT_EQ(places(), (XY{5, 6, 9, 3, 11, 10}));  // every member back, the older move kept
    Undo2Click();
    ASSERT_TRUE(WaitForUndoSaves());
    EXPECT_EQ(places(), (XY{5, 6, 9, 4, 11, 10}));
    Redo2Click();
    Redo2Click();
    ASSERT_TRUE(WaitForUndoSaves());
    EXPECT_EQ(places(), (XY{2, 6, 6, 3, 8, 10}));
}

}  // namespace

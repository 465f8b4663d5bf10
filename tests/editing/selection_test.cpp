#include <gtest/gtest.h>

#include "editing/selection.h"
#include <filesystem>
#include <random>
#include <tuple>

#include "platform/streams.h"
#include "tests/editing/editing_fixture.h"
#include "tests/scoped_value.h"
#include "tests/test_tools.h"

namespace fs = std::filesystem;

using zt_test::EditingTest;
using zt_test::MakeFilled;

namespace {

using Selection = EditingTest;

TEST(SelectionArithmetic, ShapesAddAndSubtractByTheirCoverage) {
    struct Case {
        uint8_t v, b;
        int mode;
        uint8_t expected;
    } cases[] = {
        {200, 255, 0, 200}, {200, 255, 2, 200},  // uncovered pixels stay
        {200, 30, 0, 30},   {20, 30, 1, 20},     // adding keeps the stronger selection
        {0, 0, 2, 255},     {0, 128, 2, 127},    // subtracting: Round(0) + 255 - 128
        {1, 127, 2, 128},   // 1 * 127 / 255 = 0.498 -> 0, + 128
        {1, 128, 2, 128},   // 1 * 128 / 255 = 0.502 -> 1 (rounded, not cut), + 127
        {255, 254, 2, 255}, {85, 3, 2, 253},     // 85 * 3 / 255 = 1.0 -> 1, + 252
        {170, 3, 2, 254},   // 170 * 3 / 255 = 2.0
        {51, 5, 2, 251},    // 51 * 5 / 255 = 1.0
        {255, 1, 2, 255},   // 255 / 255 = 1, + 254
    };
    for (const Case& c : cases)
        EXPECT_EQ(CombineShapeValue(c.v, c.b, c.mode), c.expected) << int(c.v) << " " << int(c.b) << " " << c.mode;
}

TEST(SelectionArithmetic, AntsShowSixWhiteThenFourBlackAndThePhaseWrapsAfter100) {
    std::string run;
    for (int x = 0; x < 10; ++x) run += AntsGrey(x, 0, 0) ? 'W' : 'B';
    EXPECT_EQ(run, "WWWWWWBBBB");
    EXPECT_EQ(AntsGrey(0, 0, 6), 0);  // one step on, the run has moved by a pixel
    EXPECT_EQ(AntsGrey(9, 0, 1), 255);
    EXPECT_EQ(NextAntsPhase(99), 100);
    EXPECT_EQ(NextAntsPhase(100), 0);
    EXPECT_EQ(kAntsFirstTickMs, 50);
    EXPECT_EQ(kAntsTickMs, 800);
}

TEST_F(Selection, TheMaskIsSelectedBelowTheThreshold) {
    TBitmap picture;
    MakeFilled(picture, pf8bit, 10, 3, 255);  // wider and lower than the 8 x 6 background
    picture.ScanLine(0)[1] = 251;
    picture.ScanLine(0)[2] = 252;
    picture.ScanLine(2)[7] = 0;
    LoadSelectionMask(picture, kSelectionThreshold);
    EXPECT_EQ(SelectionMask.Width(), 8);
    EXPECT_EQ(SelectionMask.Height(), 6);
    EXPECT_EQ(SelectionMask[1][0], 1);
    EXPECT_EQ(SelectionMask[2][0], 0);
    EXPECT_EQ(SelectionMask[7][2], 1);
    EXPECT_EQ(SelectionMask[0][5], 0);
}

TEST_F(Selection, TheMaskOfAnyPictureSizeMatchesACellByCellThreshold) {
    // Sizes around the tiles of the transposition, pictures smaller and larger than the
    // background, and every threshold the commands use.
    std::mt19937 random(52);
    struct Size {
        int32_t bw, bh, pw, ph;
    } sizes[] = {{64, 64, 64, 64}, {130, 67, 130, 67}, {129, 70, 100, 50}, {65, 63, 200, 130}, {70, 70, 80, 40}, {1, 1, 1, 1}};
    for (const Size& s : sizes)
        for (int32_t threshold : {250, 252, 253, 254}) {
            MakeFilled(BackgroundBitmap, pf24bit, s.bw, s.bh, 0);
            PictureWidth = s.bw;
            PictureHeight = s.bh;
            TBitmap picture;
            MakeFilled(picture, pf8bit, s.pw, s.ph, 0);
            for (int32_t y = 0; y < s.ph; ++y)
                for (int32_t x = 0; x < s.pw; ++x) picture.ScanLine(y)[x] = static_cast<uint8_t>(random() % 2 ? 245 + random() % 11 : random() % 256);
            SelectionMask.SetSize(s.bw, s.bh);
            SelectionMask.Fill(1);  // cells the picture does not reach must be cleared
            LoadSelectionMask(picture, threshold);
            ASSERT_EQ(SelectionMask.Width(), s.bw);
            for (int32_t x = 0; x < s.bw; ++x)
                for (int32_t y = 0; y < s.bh; ++y) {
                    const bool inside = x < s.pw && y < s.ph && picture.ScanLine(y)[x] < threshold;
                    ASSERT_EQ(SelectionMask[x][y], inside ? 1 : 0) << s.bw << "x" << s.bh << " at " << x << "," << y;
                }
        }
}

TEST_F(Selection, BlendIntoSelectionMixesByTheMaskAndKeepsToTheWorkArea) {
    TBitmap source, target, mask;
    MakeFilled(source, pf24bit, 8, 6, 1);   // unprocessed
    MakeFilled(target, pf24bit, 8, 6, 3);   // processed
    MakeFilled(mask, pf8bit, 8, 6, 0);      // all selected
    mask.ScanLine(0)[0] = 255;              // not selected
    mask.ScanLine(0)[1] = 127;              // 3 - 2 * 127/255 = 2.004 -> 2
    mask.ScanLine(0)[2] = 192;              // 3 - 2 * 192/255 = 1.494 -> 1
    mask.ScanLine(0)[3] = 32;               // 3 - 2 * 32/255 = 2.749 -> 3 (rounded, not cut)
    mask.ScanLine(0)[5] = 255;              // outside the work area
    WorkAreaRight = 4;
    ASSERT_TRUE(BlendIntoSelection(source, target, mask));
    const uint8_t* row = target.ScanLine(0);
    EXPECT_EQ(row[0], 1);
    EXPECT_EQ(row[3], 2);
    EXPECT_EQ(row[6], 1);
    EXPECT_EQ(row[9], 3);
    EXPECT_EQ(row[15], 3);
    MakeFilled(target, pf24bit, 8, 6, 3);
    ASSERT_TRUE(KeepOutsideSelection(source, target, mask));  // processed source into target
    EXPECT_EQ(target.ScanLine(0)[0], 3);  // not selected: the target keeps its own value
    EXPECT_EQ(target.ScanLine(1)[0], 1);  // selected: the source's value

    // The weight is m / 255: a fully unselected pixel takes the whole source value.
    MakeFilled(source, pf24bit, 8, 6, 255);
    MakeFilled(target, pf24bit, 8, 6, 0);
    ASSERT_TRUE(BlendIntoSelection(source, target, mask));
    EXPECT_EQ(target.ScanLine(0)[0], 255);
    EXPECT_EQ(target.ScanLine(0)[3], 127);  // 255 * 127 / 255
}

TEST_F(Selection, RestoreOutsideMaskCopiesUnselectedPixelsOfTheWorkAreaUnblended) {
    TBitmap source, target;
    MakeFilled(source, pf24bit, 8, 6, 1);   // before the operation
    MakeFilled(target, pf24bit, 8, 6, 200); // after it
    TMaskArray mask(8, 6);
    mask.Fill(0);
    mask[2][0] = 1;  // selected: keeps the operation's result
    mask[3][0] = 7;  // any non-zero cell counts as selected
    WorkAreaRight = 5;
    WorkAreaBottom = 1;
    ASSERT_TRUE(RestoreOutsideMask(mask, source, target));
    const uint8_t* row = target.ScanLine(0);
    EXPECT_EQ(row[0], 1);
    EXPECT_EQ(row[3 * 2], 200);
    EXPECT_EQ(row[3 * 3 + 2], 200);
    EXPECT_EQ(row[3 * 4 + 1], 1);
    EXPECT_EQ(row[3 * 5], 200);                // right of the work area
    EXPECT_EQ(target.ScanLine(1)[0], 200);     // below it
    // A smaller mask limits the copy to the cells it has.
    TMaskArray small(2, 1);
    small.Fill(0);
    MakeFilled(target, pf24bit, 8, 6, 200);
    ASSERT_TRUE(RestoreOutsideMask(small, source, target));
    EXPECT_EQ(target.ScanLine(0)[3 * 1], 1);
    EXPECT_EQ(target.ScanLine(0)[3 * 2], 200);
    TBitmap gray;
    MakeFilled(gray, pf8bit, 8, 6, 5);
    EXPECT_FALSE(RestoreOutsideMask(mask, gray, target));
}

TEST_F(Selection, AMaskOfAnotherSizeThanTheBackgroundWritesNothing) {
    TBitmap source, target, mask;
    MakeFilled(source, pf24bit, 8, 6, 9);
    MakeFilled(target, pf24bit, 8, 6, 1);
    MakeFilled(mask, pf8bit, 7, 6, 255);
    EXPECT_FALSE(BlendIntoSelection(source, target, mask));
    EXPECT_FALSE(KeepOutsideSelection(source, target, mask));
    EXPECT_EQ(target.ScanLine(0)[0], 1);
}

TEST_F(Selection, LayerWritesUseIntegerDivisionAndIgnoreTheWorkArea) {
    LayerCount = CurrentLayer = 1;
    LayerX[1] = 6;
    LayerY[1] = -1;
    TBitmap source, layer, mask;
    MakeFilled(source, pf32bit, 4, 3, 201);
    MakeFilled(layer, pf32bit, 4, 3, 100);
    MakeFilled(mask, pf8bit, 8, 6, 100);
    WorkAreaRight = 1;  // has no say here
    ASSERT_TRUE(BlendIntoSelectionOnLayer(source, layer, mask));
    // (100 * 201 + 155 * 100) div 255 = 35600 div 255 = 139 (139.6, cut) on the picture's columns 6, 7.
    EXPECT_EQ(layer.ScanLine(1)[0], 139);
    EXPECT_EQ(layer.ScanLine(1)[4 * 1 + 3], 139);
    EXPECT_EQ(layer.ScanLine(1)[4 * 2], 100);  // beyond the picture's right edge
    EXPECT_EQ(layer.ScanLine(0)[0], 100);      // row -1 lies above the picture
    MakeFilled(layer, pf32bit, 4, 3, 100);
    ASSERT_TRUE(KeepOutsideSelectionOnLayer(source, layer, mask));
    // (201 * 155 + 100 * 100) div 255 = 41155 div 255 = 161 (161.4).
    EXPECT_EQ(layer.ScanLine(1)[0], 161);
}

}  // namespace

namespace {

TEST(SelectionAnts, AStepMovesThePhaseAndPaintsOnlyOutlinePointsInsideTheView) {
    TBitmap view;
    MakeFilled(view, pf24bit, 12, 2, 77);
    SelectionOutline.clear();
    for (int32_t x = 0; x < 12; ++x) SelectionOutline.push_back({x, 0});
    SelectionOutline.push_back({3, 5});  // below the view: skipped
    AntsPhase = 100;
    PaintAntsStep(view);
    EXPECT_EQ(AntsPhase, 0);
    std::string run;
    for (int32_t x = 0; x < 12; ++x) {
        const uint8_t* p = view.ScanLine(0) + 3 * x;
        EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]);
        run += p[0] == 255 ? 'W' : p[0] == 0 ? 'B' : '?';
    }
    EXPECT_EQ(run, "WWWWWWBBBBWW");
    EXPECT_EQ(view.ScanLine(1)[0], 77);
    SelectionOutline.clear();
}

}  // namespace

namespace {

// The selection picture's first byte, which the tests set to mark each state.
uint8_t SelectionMark() {
    TBitmap picture;
    picture.LoadFromFile(SelectionPictureFile());
    return picture.ScanLine(0)[0];
}

void WriteMarkedSelection(uint8_t mark) {
    TBitmap picture;
    NewSelectionPicture(picture);
    picture.ScanLine(0)[0] = mark;
    picture.SaveToFile(SelectionPictureFile());
}

TEST_F(Selection, TheUndoRingHoldsTenStepsAndANewStepDropsTheRedoFiles) {
    SelectionUndoRing.Clear();
    WriteMarkedSelection(0);
    for (uint8_t mark = 1; mark <= 12; ++mark) {  // twelve operations, each recorded first
        SaveSelectionUndoStep();
        WriteMarkedSelection(mark);
    }
    for (int expected = 11; expected >= 2; --expected) {
        ASSERT_TRUE(UndoSelectionStep());
        EXPECT_EQ(SelectionMark(), expected);
    }
    EXPECT_FALSE(UndoSelectionStep());  // the two oldest were overwritten
    EXPECT_EQ(SelectionMark(), 2);
    ASSERT_TRUE(RedoSelectionStep());
    EXPECT_EQ(SelectionMark(), 3);
    SaveSelectionUndoStep();
    WriteMarkedSelection(99);
    EXPECT_FALSE(RedoSelectionStep());
    int held = 0;
    for (int k = 1; k <= 10; ++k) held += fs::exists(SelectionUndoFile(k));
    EXPECT_EQ(held, 2);  // the states 2 and 3: everything Redo could reach went
    SelectionUndoRing.Clear();
}

TEST_F(Selection, ControlsFollowTheSelectionAndItsUndoSteps) {
    SelectionUndoRing.Clear();
    SelectionActive = false;
    struct Shown {
        int active = -1, undo = -1, redo = -1;
        int32_t mode = 0;
        int quietSets = 0;
    } shown;
    const zt_test::TScopedValue keepHooks(SelectionHooks);
    SelectionHooks.ShowSelectionActive = [&](bool on) { shown.active = on; };
    SelectionHooks.SelectionMode = [&] { return shown.mode; };
    SelectionHooks.SetSelectionModeQuietly = [&](int32_t mode) {
        shown.mode = mode;
        ++shown.quietSets;
    };
    SelectionHooks.SetUndoSelectionEnabled = [&](bool on) { shown.undo = on; };
    SelectionHooks.SetRedoSelectionEnabled = [&](bool on) { shown.redo = on; };

    // Subtracting from no selection makes no sense: the mode goes back to replace, quietly.
    shown.mode = 2;
    EnableSelection();
    EXPECT_EQ(shown.active, 1);
    EXPECT_EQ(shown.mode, 2);
    DisableSelection();
    EXPECT_EQ(shown.active, 0);
    EXPECT_EQ(shown.mode, 0);
    shown.mode = 1;  // adding stays
    DisableSelection();
    EXPECT_EQ(shown.mode, 1);
    EXPECT_EQ(shown.quietSets, 1);
    EXPECT_EQ((std::pair{shown.undo, shown.redo}), (std::pair{0, 0}));

    // A step without a selection picture records nothing to undo.
    SaveSelectionUndoStep();
    EXPECT_EQ(shown.active, 1);
    EXPECT_EQ((std::pair{shown.undo, shown.redo}), (std::pair{0, 0}));
    WriteMarkedSelection(0);
    SaveSelectionUndoStep();
    WriteMarkedSelection(1);
    EXPECT_EQ((std::pair{shown.undo, shown.redo}), (std::pair{1, 0}));
    ASSERT_TRUE(UndoSelectionStep());
    EXPECT_EQ((std::pair{shown.undo, shown.redo}), (std::pair{0, 1}));
    ASSERT_TRUE(RedoSelectionStep());
    EXPECT_EQ((std::pair{shown.undo, shown.redo}), (std::pair{1, 0}));
    // A step whose file went is not offered.
    fs::remove(SelectionUndoFile(SelectionUndoRing.Index()));
    UpdateSelectionUndoButtons();
    EXPECT_EQ(shown.undo, 0);
    SelectionUndoRing.Clear();
}

TEST_F(Selection, TheMaskIsWrittenIntoTheSelectionPictureByMode) {
    const auto maskAt = [](std::initializer_list<std::pair<int, int>> cells) {
        SelectionMask.SetSize(8, 6);
        SelectionMask.Fill(0);
        for (const auto& [x, y] : cells) SelectionMask[x][y] = 1;
    };
    const auto stored = [](int x, int y) {
        TBitmap picture;
        picture.LoadFromFile(SelectionPictureFile());
        return static_cast<int>(picture.ScanLine(y)[x]);
    };
    const auto storeGrey = [](std::initializer_list<std::tuple<int, int, uint8_t>> pixels) {
        TBitmap picture;
        MakeFilled(picture, pf8bit, 8, 6, 255);
        for (const auto& [x, y, v] : pixels) picture.ScanLine(y)[x] = v;
        picture.SaveToFile(SelectionPictureFile());
    };
    fs::remove(SelectionPictureFile());
    maskAt({{1, 1}});
    // Without a picture, subtracting does nothing and adding starts a new one.
    WriteSelectionPicture(2);
    EXPECT_FALSE(fs::exists(SelectionPictureFile()));
    WriteSelectionPicture(1);
    ASSERT_TRUE(fs::exists(SelectionPictureFile()));
    EXPECT_EQ(stored(1, 1), 0);
    EXPECT_EQ(stored(0, 0), 255);

    // A new picture forgets what was stored; adding keeps it.
    storeGrey({{0, 0, 100}});
    maskAt({{2, 3}});
    WriteSelectionPicture(0);
    EXPECT_EQ(stored(0, 0), 255);
    EXPECT_EQ(stored(2, 3), 0);
    storeGrey({{0, 0, 100}});
    WriteSelectionPicture(1);
    EXPECT_EQ(stored(0, 0), 100);
    EXPECT_EQ(stored(2, 3), 0);

    // Subtracting writes 255 under the mask and then reloads the mask from the picture, so
    // the mask shows what remains: (4, 4) selected, (1, 1) no longer.
    storeGrey({{1, 1, 0}, {4, 4, 0}, {5, 0, 252}, {6, 0, 251}});
    maskAt({{1, 1}});
    WriteSelectionPicture(2);
    EXPECT_EQ(stored(1, 1), 255);
    EXPECT_EQ(stored(4, 4), 0);
    EXPECT_EQ(SelectionMask[1][1], 0);
    EXPECT_EQ(SelectionMask[4][4], 1);
    EXPECT_EQ(SelectionMask[5][0], 0);  // the reload's threshold is 252
    EXPECT_EQ(SelectionMask[6][0], 1);
}

TEST_F(Selection, AnyFileGivesASelectionPictureOfTheBackgroundsSize) {
    // Files that once took more than ten seconds each to read under the sanitizers (a BMP of
    // run-length rows declaring 108 x 65540 among them), whole and without their first byte.
    for (const char* name : {"selection-picture-slow.bin", "bmp-slow.bin"}) {
        TMemoryStream whole;
        whole.LoadFromFile(std::string(ZT_TEST_DATA_DIR) + "/hardening/" + name);
        ASSERT_GT(whole.Size(), 1);
        TMemoryStream tail;
        tail.WriteBuffer(whole.Memory() + 1, whole.Size() - 1);
        for (TMemoryStream* bytes : {&whole, &tail}) {
            bytes->SetPosition(0);
            TBitmap picture;
            LoadSelectionPicture(*bytes, picture);
            EXPECT_EQ(picture.PixelFormat(), pf8bit) << name;
            EXPECT_EQ(picture.Width(), 8) << name;
            EXPECT_EQ(picture.Height(), 6) << name;
        }
    }
}

TEST_F(Selection, ShapesAreMergedIntoAPictureOfTheBackgroundsSize) {
    SelectionUndoRing.Clear();
    TBitmap small;  // a stored selection of an older, smaller picture
    small.SetPixelFormat(pf8bit);
    small.SetSize(3, 2);
    for (int y = 0; y < 2; ++y) std::fill_n(small.ScanLine(y), 3, uint8_t{0});
    small.SaveToFile(SelectionPictureFile());
    TBitmap shape;
    MakeFilled(shape, pf24bit, 8, 6, 0);
    shape.ScanLine(5)[3 * 7 + 2] = 255;  // fully covers (7, 5)
    TMemoryStream stream;
    shape.SaveToStream(stream);
    CombineShapeIntoSelection(1, stream);
    EXPECT_EQ(stream.Size(), 0);
    zt_test::RequireToolOf("identify");
    FILE* out = popen(("identify -format '%w %h %z' " + SelectionPictureFile()).c_str(), "r");
    char text[64] = {};
    ASSERT_TRUE(out && fgets(text, sizeof text, out));
    pclose(out);
    EXPECT_EQ(std::string(text), "8 6 8");
    EXPECT_EQ(SelectionMask[0][0], 1);  // kept from the old selection
    EXPECT_EQ(SelectionMask[7][5], 1);  // added by the shape
    EXPECT_EQ(SelectionMask[5][5], 0);
    EXPECT_TRUE(fs::exists(SelectionUndoFile(1)));
    SelectionUndoRing.Clear();
}

}  // namespace

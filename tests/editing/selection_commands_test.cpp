#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <cmath>

#include "editing/selection.h"
#include "editing/selection_commands.h"
#include "effects/mypix.h"
#include "shell/services/settings_store.h"
#include "tests/editing/editing_fixture.h"
#include "tests/editing/selection_fixture.h"
#include "tests/services/user_folders.h"
#include "tests/test_tools.h"

using zt_test::EditingTest;
using zt_test::MakeFilled;

namespace {

class SelectionCommands : public EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        SelectionActive = false;
        SelectionUndoRing.Clear();
        SelectionHooks = {};
        ClearSelectionMask();
    }
    // Makes the background w x h, every pixel (b, g, r) = value.
    static void Background(int32_t w, int32_t h, uint8_t value = 0) {
        MakeFilled(BackgroundBitmap, pf24bit, w, h, value);
        PictureWidth = w;
        PictureHeight = h;
        WorkAreaLeft = WorkAreaTop = 0;
        WorkAreaRight = w;
        WorkAreaBottom = h;
        SelectionMask.SetSize(w, h);
        SelectionMask.Fill(0);
    }
    static void SetPixel(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = BackgroundBitmap.ScanLine(y) + 3 * x;
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
    template <typename F>
    static void StoreSelection(F value) {
        zt_test::StoreSelectionPicture(value);
    }
    // The stored selection picture's format, size and bytes.
    struct TStored {
        TPixelFormat Format;
        int32_t Width, Height;
        std::vector<std::vector<uint8_t>> Rows;
    };
    static TStored StoredSelection() {
        TBitmap picture;
        picture.LoadFromFile(SelectionPictureFile());
        TStored stored{picture.PixelFormat(), picture.Width(), picture.Height(), {}};
        for (int32_t y = 0; y < picture.Height(); ++y)
            stored.Rows.emplace_back(picture.ScanLine(y), picture.ScanLine(y) + picture.Width());
        return stored;
    }
    static uint8_t Stored(const TStored& picture, int32_t x, int32_t y) { return picture.Rows[y][x]; }
    static std::string MaskText() { return zt_test::SelectionMaskText(); }
};

TEST_F(SelectionCommands, TheSelectionPictureTakesEveryMaskCellAcrossBandsOfRows) {
    // Sizes that cut the mask's bands of rows unevenly, each mode over an old picture.
    std::mt19937 random(3);
    for (const auto& [w, h] : {std::pair{70, 131}, std::pair{1, 65}, std::pair{129, 64}}) {
        Background(w, h);
        StoreSelection([](int32_t x, int32_t y) -> uint8_t { return static_cast<uint8_t>((x * 7 + y * 13) % 256); });
        const TStored old = StoredSelection();
        for (int32_t x = 0; x < w; ++x)
            for (int32_t y = 0; y < h; ++y) SelectionMask[x][y] = random() % 3 == 0;
        const TMaskArray mask = SelectionMask;
        for (int32_t mode : {kSelectionReplace, kSelectionAdd, kSelectionSubtract}) {
            StoreSelection([&](int32_t x, int32_t y) { return Stored(old, x, y); });
            SelectionMask = mask;  // storing the picture reloaded the mask from it
            WriteSelectionPicture(mode);
            const TStored got = StoredSelection();
            ASSERT_EQ(got.Width, w);
            ASSERT_EQ(got.Height, h);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    const uint8_t unselected = mode == kSelectionReplace ? 255 : Stored(old, x, y);
                    const uint8_t expected = !mask[x][y] ? unselected : mode == kSelectionSubtract ? 255 : 0;
                    ASSERT_EQ(Stored(got, x, y), expected) << w << "x" << h << " mode " << mode << " at " << x << "," << y;
                }
        }
    }
}

TEST_F(SelectionCommands, SelectAllSelectsTheWorkAreaThenMakesTheWholePictureTheWorkArea) {
    for (int32_t mode : {kSelectionReplace, kSelectionAdd, kSelectionSubtract}) {
        Background(6, 4);
        StoreSelection([](int32_t x, int32_t y) -> uint8_t { return x == 0 && y == 0 ? 0 : x == 5 && y == 3 ? 100 : 255; });
        WorkAreaLeft = 2;
        WorkAreaTop = 1;
        WorkAreaRight = 4;
        WorkAreaBottom = 3;
        SelectAllWithinWorkArea(mode);
        // Only "+" keeps the old cells; the picture is rebuilt from the mask, soft values lost.
        const char* expected = mode == kSelectionAdd ? "#.....\n..##..\n..##..\n.....#\n" : "......\n..##..\n..##..\n......\n";
        EXPECT_EQ(MaskText(), expected) << mode;
        const TStored picture = StoredSelection();
        EXPECT_EQ(Stored(picture, 2, 1), 0);
        EXPECT_EQ(Stored(picture, 1, 1), 255);
        EXPECT_EQ(Stored(picture, 5, 3), mode == kSelectionAdd ? 0 : 255);
        EXPECT_EQ(WorkAreaLeft, 0);
        EXPECT_EQ(WorkAreaTop, 0);
        EXPECT_EQ(WorkAreaRight, 6);
        EXPECT_EQ(WorkAreaBottom, 4);
        EXPECT_TRUE(SelectionActive);
        EXPECT_TRUE(std::filesystem::exists(SelectionUndoFile(SelectionUndoRing.Index()))) << "one undo step";
    }
}

TEST_F(SelectionCommands, InvertTurnsEveryValueOverAndReloadsAt252) {
    Background(4, 1);
    const uint8_t values[] = {0, 3, 4, 200};
    StoreSelection([&](int32_t x, int32_t) { return values[x]; });
    ASSERT_TRUE(InvertSelectionCommand());
    const TStored picture = StoredSelection();
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Stored(picture, x, 0), 255 - values[x]);
    // 255 - 3 = 252 is outside, 251 inside.
    EXPECT_EQ(MaskText(), "..##\n");
    EXPECT_EQ(SelectionUndoRing.Index(), 1);
}

TEST_F(SelectionCommands, CommandsThatNeedASelectionDoNothingWithoutOne) {
    Background(4, 4);
    EXPECT_FALSE(InvertSelectionCommand());
    EXPECT_FALSE(FillSelectionHoles());
    EXPECT_FALSE(ApplySelectionFeather(2));
    EXPECT_FALSE(FitSelectionToWorkArea());
    EXPECT_FALSE(LoadSelectionFromMemory());
    TBitmap picture;
    EXPECT_FALSE(SelectionAsPicture(picture));
    EXPECT_FALSE(std::filesystem::exists(SelectionPictureFile()));
    EXPECT_FALSE(SelectionActive);
    // An inactive selection whose picture is there is not changed either.
    StoreSelection([](int32_t, int32_t) -> uint8_t { return 0; });
    SelectionActive = false;
    EXPECT_FALSE(InvertSelectionCommand());
    EXPECT_EQ(Stored(StoredSelection(), 0, 0), 0);
}

TEST(SelectionFeather, TheBoundsGrowByTwoAndAHalfRadiiRoundedHalfToEvenWithinThePicture) {
    PictureWidth = 100;
    PictureHeight = 50;
    struct Case {
        int32_t left, top, right, bottom;
        double r;
        TFeatherRect expected;
    } cases[] = {
        {10, 10, 20, 20, 1, {8, 8, 22, 22}},      // 7.5 -> 8, 22.5 -> 22
        {11, 11, 21, 21, 1, {8, 8, 24, 24}},      // 8.5 -> 8, 23.5 -> 24
        {10, 10, 20, 20, 0.5, {9, 9, 21, 21}},    // 8.75 -> 9
        {2, 3, 97, 47, 1, {0, 0, 99, 49}},        // limited to the picture
        {3, 0, 96, 48, 1, {0, 0, 98, 49}},        // 0.5 -> 0, 98.5 -> 98
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeatherRect(c.left, c.top, c.right, c.bottom, c.r), c.expected) << c.left << " " << c.r;
}

TEST_F(SelectionCommands, FeatherBlursAroundTheSelectionOnlyAndKeepsTheRadius) {
    TTestUserFolders home;
    WorkDir = fFolder.string() + "/";
    Background(40, 10);
    StoreSelection([](int32_t x, int32_t) -> uint8_t { return x >= 5 && x < 10 ? 0 : 255; });
    ASSERT_TRUE(ApplySelectionFeather(1));
    EXPECT_EQ(RegReadFloat(kFeatherSection, kFeatherValue, 0), 1.0);
    const TStored picture = StoredSelection();
    EXPECT_EQ(picture.Width, 40);
    EXPECT_EQ(picture.Format, pf8bit);
    // The edge softens on both sides...
    EXPECT_GT(Stored(picture, 4, 5), 0);
    EXPECT_LT(Stored(picture, 4, 5), 255);
    EXPECT_GT(Stored(picture, 9, 5), 0);
    EXPECT_LT(Stored(picture, 10, 5), 255);
    // ...and the picture beyond the widened bounds (5 - 2.5 .. 9 + 2.5, so 2..12 after
    // rounding) is not touched.
    EXPECT_EQ(Stored(picture, 1, 5), 255);
    EXPECT_EQ(Stored(picture, 13, 5), 255);
    EXPECT_EQ(SelectionUndoRing.Index(), 1);

    // An empty mask blurs nothing.
    StoreSelection([](int32_t x, int32_t) -> uint8_t { return x == 0 ? 253 : 255; });
    ASSERT_TRUE(ApplySelectionFeather(3));
    EXPECT_EQ(Stored(StoredSelection(), 0, 0), 253);
    EXPECT_EQ(RegReadFloat(kFeatherSection, kFeatherValue, 0), 3.0);
}

TEST_F(SelectionCommands, FillHolesSelectsWhatTheSelectionEncloses) {
    Background(7, 5);
    // A ring of selection around an unselected hole, and an unselected bay open to the edge.
    const char* rows[] = {".......", ".###...", ".#.#.##", ".###.#.", "......."};
    StoreSelection([&](int32_t x, int32_t y) -> uint8_t { return rows[y][x] == '#' ? 0 : 255; });
    ASSERT_TRUE(FillSelectionHoles());
    EXPECT_EQ(MaskText(), ".......\n.###...\n.###.##\n.###.#.\n.......\n");
    EXPECT_EQ(Stored(StoredSelection(), 2, 2), 0);
}

TEST_F(SelectionCommands, FitToWorkAreaStretchesTheSelectedPartIntoTheWorkArea) {
    Background(20, 12);
    StoreSelection([](int32_t, int32_t) -> uint8_t { return 0; });  // the whole picture
    WorkAreaLeft = 4;
    WorkAreaTop = 3;
    WorkAreaRight = 14;
    WorkAreaBottom = 9;
    ASSERT_TRUE(FitSelectionToWorkArea());
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            const bool inside = x >= 4 && x < 14 && y >= 3 && y < 9;
            ASSERT_EQ(SelectionMask[x][y], inside ? 1 : 0) << x << "," << y;
            ASSERT_EQ(Stored(StoredSelection(), x, y), inside ? 0 : 255) << x << "," << y;
        }
    // A small selected block is cropped to first: it fills the whole work area.
    StoreSelection([](int32_t x, int32_t y) -> uint8_t { return x >= 15 && x < 17 && y < 2 ? 0 : 255; });
    ASSERT_TRUE(FitSelectionToWorkArea());
    EXPECT_EQ(SelectionMask[4][3], 1);
    EXPECT_EQ(SelectionMask[13][8], 1);
    EXPECT_EQ(SelectionMask[15][0], 0);
}

TEST_F(SelectionCommands, FitToWorkAreaReloadsAt253) {
    Background(8, 6);
    StoreSelection([](int32_t x, int32_t) -> uint8_t { return x < 4 ? 252 : 253; });
    WorkAreaRight = 8;  // the content (all but white) is the whole picture: resampled 1:1
    ASSERT_TRUE(FitSelectionToWorkArea());
    EXPECT_EQ(MaskText().substr(0, 9), "####....\n");
}

// Writes a 24-bit BMP of w x h whose red, green and blue are the function's values.
template <typename F>
void WritePicture(const std::string& file, int32_t w, int32_t h, F rgb) {
    TBitmap picture;
    MakeFilled(picture, pf24bit, w, h, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const auto [r, g, b] = rgb(x, y);
            uint8_t* p = picture.ScanLine(y) + 3 * x;
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    picture.SaveToFile(file);
}

TEST_F(SelectionCommands, AnImportedPictureSmallerThanTheBackgroundSelectsOnlyTopLeftAndIsStoredFullSize) {
    Background(10, 8);
    StoreSelection([](int32_t, int32_t) -> uint8_t { return 0; });  // all selected before
    const std::string file = (fFolder / "frame.bmp").string();
    // Grey: (R + G + B) div 3; 249 is selected at threshold 250, 250 is not.
    WritePicture(file, 4, 3, [](int32_t x, int32_t) -> std::array<uint8_t, 3> {
        return x == 0 ? std::array<uint8_t, 3>{249, 250, 249} : x == 1 ? std::array<uint8_t, 3>{250, 250, 251}
                                                                        : std::array<uint8_t, 3>{0, 0, 30};
    });
    const TSelectionFrame frame = LoadPictureAsSelection(file, false);
    EXPECT_EQ(frame.Width, 4);
    EXPECT_EQ(frame.Height, 3);
    const TStored picture = StoredSelection();
    EXPECT_EQ(picture.Width, 10);
    EXPECT_EQ(picture.Height, 8);
    EXPECT_EQ(Stored(picture, 0, 0), 249);
    EXPECT_EQ(Stored(picture, 1, 0), 250);
    EXPECT_EQ(Stored(picture, 2, 0), 10);
    EXPECT_EQ(Stored(picture, 4, 0), 255) << "padded, not selected";
    EXPECT_EQ(Stored(picture, 0, 3), 255);
    EXPECT_EQ(MaskText(), "#.##......\n#.##......\n#.##......\n..........\n..........\n..........\n..........\n..........\n");
}

TEST_F(SelectionCommands, BlackAndWhiteImportThresholdsEachChannelAt127) {
    Background(4, 2);
    const std::string file = (fFolder / "bw.bmp").string();
    WritePicture(file, 4, 2, [](int32_t x, int32_t) -> std::array<uint8_t, 3> {
        const uint8_t v = x == 0 ? 127 : x == 1 ? 128 : x == 2 ? 0 : 255;
        return {v, v, v};
    });
    LoadPictureAsSelection(file, true);
    const TStored picture = StoredSelection();
    EXPECT_EQ(Stored(picture, 0, 0), 0);
    EXPECT_EQ(Stored(picture, 1, 0), 255);
    EXPECT_EQ(Stored(picture, 2, 0), 0);
    EXPECT_EQ(Stored(picture, 3, 0), 255);
    EXPECT_EQ(MaskText(), "#.#.\n#.#.\n");
}

TEST_F(SelectionCommands, ALargerImportIsResampledToTheBackground) {
    Background(6, 4);
    const std::string file = (fFolder / "big.bmp").string();
    WritePicture(file, 12, 8, [](int32_t x, int32_t) -> std::array<uint8_t, 3> {
        return x < 6 ? std::array<uint8_t, 3>{0, 0, 0} : std::array<uint8_t, 3>{255, 255, 255};
    });
    LoadPictureAsSelection(file, true);
    EXPECT_EQ(StoredSelection().Width, 6);
    EXPECT_EQ(MaskText(), "###...\n###...\n###...\n###...\n");
}

TEST_F(SelectionCommands, AnUnreadableImportLeavesTheSelectionAsItWas) {
    Background(4, 2);
    StoreSelection([](int32_t x, int32_t) -> uint8_t { return x == 1 ? 0 : 255; });
    const std::string file = (fFolder / "broken.bmp").string();
    std::ofstream(file) << "BM not a bitmap";
    EXPECT_ANY_THROW(LoadPictureAsSelection(file, false));
    EXPECT_EQ(MaskText(), ".#..\n.#..\n");
    EXPECT_EQ(Stored(StoredSelection(), 1, 0), 0);
}

TEST_F(SelectionCommands, SaveToFileWritesTheSelectionPictureAsItIs) {
    Background(9, 5);
    StoreSelection([](int32_t x, int32_t y) -> uint8_t { return static_cast<uint8_t>(x * 20 + y); });
    const std::string file = (fFolder / "saved.bmp").string();
    ASSERT_TRUE(SaveSelectionToFile(file));
    zt_test::RunRequired("cmp '" + file + "' '" + SelectionPictureFile() + "'");
    zt_test::RunRequired("identify -format '%w %h %z' '" + file + "'");
}

TEST_F(SelectionCommands, TheMemoryCopyComesBackWithAnUndoStepAndThreshold254) {
    Background(4, 1);
    StoreSelection([](int32_t x, int32_t) -> uint8_t { return x == 0 ? 253 : x == 1 ? 254 : 255; });
    ASSERT_TRUE(SaveSelectionToMemory());
    StoreSelection([](int32_t, int32_t) -> uint8_t { return 0; });
    ASSERT_TRUE(LoadSelectionFromMemory());
    EXPECT_EQ(MaskText(), "#...\n");
    EXPECT_EQ(Stored(StoredSelection(), 0, 0), 253);
    EXPECT_EQ(SelectionUndoRing.Index(), 1);
    ASSERT_TRUE(UndoSelectionStep());
    EXPECT_EQ(Stored(StoredSelection(), 2, 0), 0);
}

TEST_F(SelectionCommands, ASelectionFileOfAnotherSizeIsResampledToTheBackground) {
    Background(8, 4);
    TBitmap small;
    MakeFilled(small, pf8bit, 4, 2, 255);
    Tmypix().SetGrayPalette(small);
    for (int32_t y = 0; y < 2; ++y) small.ScanLine(y)[0] = small.ScanLine(y)[1] = 0;
    const std::string file = (fFolder / "small.bmp").string();
    small.SaveToFile(file);
    LoadSelectionFromFile(file, true);
    // Lanczos3 softens the step at the middle; either side of it is clear.
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x : {0, 3}) EXPECT_EQ(SelectionMask[x][y], 1) << x << "," << y;
        for (int32_t x : {6, 7}) EXPECT_EQ(SelectionMask[x][y], 0) << x << "," << y;
    }
    EXPECT_EQ(StoredSelection().Width, 8);
}

TEST_F(SelectionCommands, TheSelectionAsAPictureIsWhiteWhereSelected) {
    Background(2, 1);
    StoreSelection([](int32_t x, int32_t) -> uint8_t { return x == 0 ? 0 : 200; });
    TBitmap picture;
    ASSERT_TRUE(SelectionAsPicture(picture));
    EXPECT_EQ(picture.PixelFormat(), pf24bit);
    EXPECT_EQ(picture.ScanLine(0)[0], 255);
    EXPECT_EQ(picture.ScanLine(0)[5], 55);
}

TEST_F(SelectionCommands, SelectByColorComparesStrictlyOverTheWorkArea) {
    Background(6, 1, 100);
    SetPixel(0, 0, 100, 100, 100);  // the seed
    SetPixel(1, 0, 109, 100, 100);  // 9 < 10: in
    SetPixel(2, 0, 100, 110, 100);  // 10: out
    SetPixel(3, 0, 100, 100, 91);   // 9 below: in
    SetPixel(4, 0, 0, 0, 0);
    WorkAreaRight = 5;              // (5, 0) is the seed's colour but outside the work area
    ASSERT_TRUE(SelectByColor(0, 0, 10, false));
    EXPECT_EQ(MaskText(), "##.#..\n");
    ASSERT_TRUE(SelectByColor(0, 0, 0, false));
    EXPECT_EQ(MaskText(), "......\n") << "tolerance 0 selects nothing";
    SelectionMask[4][0] = 1;
    ASSERT_TRUE(SelectByColor(0, 0, 10, true));
    EXPECT_EQ(MaskText(), "##.##.\n") << "adding keeps the cells";
    EXPECT_FALSE(SelectByColor(6, 0, 10, false));
    EXPECT_EQ(MaskText(), "##.##.\n");
}

TEST_F(SelectionCommands, TheWandAcceptsUpTo150TimesTheToleranceFromTheSeedsColour) {
    // A ramp in steps of 5: each pixel is near its neighbour, but the wand measures from the
    // seed. Tolerance 10 reaches 15 inclusive.
    Background(8, 1);
    for (int32_t x = 0; x < 8; ++x) SetPixel(x, 0, static_cast<uint8_t>(5 * x), 0, 0);
    ASSERT_TRUE(MagicWandSelect(0, 0, 10, false, false));
    EXPECT_EQ(MaskText(), "####....\n");
    ASSERT_TRUE(MagicWandSelect(7, 0, 10, false, false));
    EXPECT_EQ(MaskText(), "....####\n");
    // Tolerance 0 takes the seed's colour only, and only where it connects.
    SetPixel(6, 0, 0, 0, 0);
    ASSERT_TRUE(MagicWandSelect(0, 0, 0, false, false));
    EXPECT_EQ(MaskText(), "#.......\n");
}

TEST_F(SelectionCommands, TheWandGrowsFourConnectedAndAddsWithPlus) {
    Background(5, 4);
    const char* rows[] = {"..#..", ".#.#.", "#...#", ".#.#."};
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x)
            if (rows[y][x] == '#') SetPixel(x, y, 255, 255, 255);
    ASSERT_TRUE(MagicWandSelect(2, 2, 0, false, false));
    EXPECT_EQ(MaskText(), ".....\n..#..\n.###.\n..#..\n");
    ASSERT_TRUE(MagicWandSelect(0, 0, 0, true, true));
    EXPECT_EQ(MaskText(), "##...\n#.#..\n.###.\n..#..\n");
}

TEST_F(SelectionCommands, LimitLocallyShrinksTheReachToNothingAt100Pixels) {
    // Every pixel but the seed is 1 off: within reach while 150 (1 - d / 100) >= 1, that is
    // up to d = 99.
    Background(130, 1, 1);
    SetPixel(0, 0, 0, 0, 0);
    ASSERT_TRUE(MagicWandSelect(0, 0, 100, true, false));
    EXPECT_EQ(SelectionMask[99][0], 1);
    EXPECT_EQ(SelectionMask[100][0], 0);
    // Next to the seed the reach is 150 × 0.99 = 148.5.
    Background(3, 1, 148);
    SetPixel(0, 0, 0, 0, 0);
    SetPixel(2, 0, 149, 149, 149);
    ASSERT_TRUE(MagicWandSelect(0, 0, 100, true, false));
    EXPECT_EQ(MaskText(), "##.\n");
    // Without the limit 150 is reached everywhere.
    SetPixel(2, 0, 150, 150, 150);
    ASSERT_TRUE(MagicWandSelect(0, 0, 100, false, false));
    EXPECT_EQ(MaskText(), "###\n");
}

TEST_F(SelectionCommands, TheWandStaysInTheWorkAreaAndASeedOutsideFillsNothing) {
    Background(6, 4, 50);
    WorkAreaLeft = 2;
    WorkAreaTop = 1;
    WorkAreaRight = 5;
    WorkAreaBottom = 3;
    SelectionMask[0][0] = 1;
    for (const auto& [x, y] : {std::pair{1, 1}, std::pair{3, 0}, std::pair{5, 2}, std::pair{3, 3}, std::pair{-1, 2}}) {
        EXPECT_FALSE(MagicWandSelect(x, y, 10, false, false)) << x << "," << y;
        EXPECT_EQ(SelectionMask[0][0], 1) << "nothing changed";
    }
    ASSERT_TRUE(MagicWandSelect(3, 2, 10, false, false));
    EXPECT_EQ(MaskText(), "......\n..###.\n..###.\n......\n");
}

TEST_F(SelectionCommands, TheWandFillsAUniformAreaLargerThanAnyFixedStack) {
    Background(700, 400, 9);  // 280,000 pixels
    ASSERT_TRUE(MagicWandSelect(350, 200, 0, false, false));
    int64_t selected = 0;
    for (int32_t x = 0; x < 700; ++x)
        for (int32_t y = 0; y < 400; ++y) selected += SelectionMask[x][y];
    EXPECT_EQ(selected, 700 * 400);
}

// The wand's region as a queue visits it, one pixel at a time: the order the selection was
// first defined by. The row fill must give the very same cells.
std::vector<uint8_t> QueueWandOracle(int32_t x, int32_t y, int32_t tolerance, bool limit, std::vector<uint8_t> mask) {
    const int32_t h = SelectionMask.Height();
    const int32_t left = std::max(0, WorkAreaLeft), top = std::max(0, WorkAreaTop);
    const int32_t right = std::min(WorkAreaRight, BackgroundBitmap.Width());
    const int32_t bottom = std::min(WorkAreaBottom, BackgroundBitmap.Height());
    const uint8_t* seed = BackgroundBitmap.ScanLine(y) + 3 * x;
    const double t = tolerance / 100.0;
    std::vector<std::pair<int32_t, int32_t>> queue;
    const auto consider = [&](int32_t px, int32_t py) {
        if (px < left || py < top || px >= right || py >= bottom || mask[static_cast<size_t>(px) * h + py]) return;
        double j = t;
        if (limit) j = std::max(0.0, (1 - std::sqrt(double(px - x) * (px - x) + double(py - y) * (py - y)) / 100) * t);
        const uint8_t* p = BackgroundBitmap.ScanLine(py) + 3 * px;
        for (int c = 0; c < 3; ++c)
            if (std::fabs(p[c] - double(seed[c])) > 150 * j) return;
        mask[static_cast<size_t>(px) * h + py] = 1;
        queue.emplace_back(px, py);
    };
    const auto step = [&](int32_t cx, int32_t cy) {
        consider(cx + 1, cy), consider(cx - 1, cy), consider(cx, cy + 1), consider(cx, cy - 1), consider(cx, cy);
    };
    step(x, y);
    for (size_t head = 0; head < queue.size(); ++head) step(queue[head].first, queue[head].second);
    return mask;
}

TEST_F(SelectionCommands, TheWandsRowFillSelectsWhatAQueueFillSelects) {
    // Blotchy pictures of few colours make winding regions with holes and bays; the work
    // area, the limit and cells selected before (add mode) all take part.
    std::mt19937 random(7);
    for (int32_t round = 0; round < 40; ++round) {
        const int32_t w = 20 + static_cast<int32_t>(random() % 150), h = 20 + static_cast<int32_t>(random() % 120);
        Background(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t v = static_cast<uint8_t>(((x / 3 + y / 4 + static_cast<int32_t>(random() % 3)) % 4) * 40);
                SetPixel(x, y, v, static_cast<uint8_t>(v + random() % 8), v);
            }
        if (round % 3 == 1) {
            WorkAreaLeft = static_cast<int32_t>(random() % (w / 2));
            WorkAreaTop = static_cast<int32_t>(random() % (h / 2));
            WorkAreaRight = w - static_cast<int32_t>(random() % (w / 3));
            WorkAreaBottom = h - static_cast<int32_t>(random() % (h / 3));
        }
        const bool add = round % 2 == 1, limit = round % 4 >= 2;
        if (add)
            for (int32_t n = 0; n < w * h / 10; ++n) SelectionMask[random() % w][random() % h] = 1;
        const int32_t sx = WorkAreaLeft + static_cast<int32_t>(random() % (WorkAreaRight - WorkAreaLeft));
        const int32_t sy = WorkAreaTop + static_cast<int32_t>(random() % (WorkAreaBottom - WorkAreaTop));
        if (round % 8 == 3) SelectionMask[sx][sy] = 1;  // a seed selected before
        const int32_t tolerance = static_cast<int32_t>(random() % 40);
        std::vector<uint8_t> before(static_cast<size_t>(w) * h, 0);
        if (add)
            for (int32_t x = 0; x < w; ++x) std::copy(SelectionMask[x], SelectionMask[x] + h, before.begin() + size_t(x) * h);
        const std::vector<uint8_t> expected = QueueWandOracle(sx, sy, tolerance, limit, before);
        ASSERT_TRUE(MagicWandSelect(sx, sy, tolerance, limit, add));
        std::vector<uint8_t> got(static_cast<size_t>(w) * h);
        for (int32_t x = 0; x < w; ++x) std::copy(SelectionMask[x], SelectionMask[x] + h, got.begin() + size_t(x) * h);
        size_t joined = 0;
        for (size_t i = 0; i < got.size(); ++i) joined += got[i] != before[i];
        ASSERT_EQ(got, expected) << "round " << round << " (" << joined << " cells joined)";
    }
}

TEST_F(SelectionCommands, MovingTheSelectionMovesMaskAndPictureByOneVector) {
    Background(6, 4);
    StoreSelection([](int32_t x, int32_t y) -> uint8_t { return x < 2 && y < 2 ? 0 : x == 5 && y == 3 ? 100 : 255; });
    MoveSelection(1, 1, 3, 2);  // by (2, 1)
    EXPECT_EQ(MaskText(), "......\n..##..\n..##..\n......\n");
    const TStored picture = StoredSelection();
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            const uint8_t expected = x >= 2 && x < 4 && y >= 1 && y < 3 ? 0 : 255;
            EXPECT_EQ(Stored(picture, x, y), expected) << x << "," << y;
        }
    // Back and beyond the edge: what moves in is not selected.
    MoveSelection(3, 2, 0, 0);
    EXPECT_EQ(MaskText(), "#.....\n......\n......\n......\n");
    EXPECT_EQ(Stored(StoredSelection(), 0, 0), 0);
    EXPECT_EQ(Stored(StoredSelection(), 5, 3), 255);
}

}  // namespace

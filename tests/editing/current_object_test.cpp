/*
 * Checks how a piece of the picture becomes the current object, a bitmap file with the colours in
 * its left half and a mask of equal size in its right half. The tests set the global selection,
 * work area and layers, run a copy, cut, import, export or new-layer command, and then read the
 * object file, the background or the layer file. In selection and mask 0 means fully selected or
 * opaque and 255 means not selected or transparent. The background's bytes encode their own
 * position, so a copied pixel tells where it came from.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "editing/current_object.h"
#include "editing/editor_helpers.h"
#include "editing/image_layers.h"
#include "editing/layer_files.h"
#include "editing/selection.h"
#include "editing/selection_commands.h"
#include "tests/editing/editing_fixture.h"
#include "tests/test_tools.h"

using zt_test::EditingTest;
using zt_test::MakeFilled;

namespace {

class CurrentObject : public EditingTest {
protected:
    // The base SetUp has to run first, since the loops below write into BackgroundBitmap without
    // sizing it.
    void SetUp() override {
        EditingTest::SetUp();
        SelectionActive = false;
        SelectionHooks = {};
        ObjectArrivedHook = nullptr;
        // An 8 x 6 background whose pixel (x, y) is (b, g, r) = (x, y, 100).
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                uint8_t* p = BackgroundBitmap.ScanLine(y) + 3 * x;
                p[0] = static_cast<uint8_t>(x);
                p[1] = static_cast<uint8_t>(y);
                p[2] = 100;
            }
        SelectionMask.SetSize(8, 6);
        SelectionMask.Fill(0);
    }
    void TearDown() override {
        // The hook may refer to a local of the finished test, so it goes before the base class
        // cleans up.
        ObjectArrivedHook = nullptr;
        EditingTest::TearDown();
    }
    // A selection picture whose value at (x, y) the function gives; the mask follows at 252.
    template <typename F>
    static void Select(F value) {
        TBitmap picture;
        NewSelectionPicture(picture);
        for (int32_t y = 0; y < picture.Height(); ++y)
            for (int32_t x = 0; x < picture.Width(); ++x) picture.ScanLine(y)[x] = value(x, y);
        // The picture goes both to its file and into the mask, so the two describe the same
        // selection whichever one a command reads. The threshold affects the mask only; the file
        // keeps the soft values.
        picture.SaveToFile(SelectionPictureFile());
        LoadSelectionMask(picture, kSelectionThreshold);
        SelectionActive = true;
    }
    // Works for 24-bit and 32-bit bitmaps: x = 5 gives byte 5 * 24 / 8 = 15 or 5 * 32 / 8 = 20.
    // The bytes are blue, green, red and, at 32 bits, transparency. Coordinates are not checked
    // here, and the pointer is good only as long as the bitmap keeps its rows.
    static const uint8_t* Pixel(const TBitmap& b, int32_t x, int32_t y) {
        return b.ScanLine(y) + x * TBitmap::BitsOf(b.PixelFormat()) / 8;
    }
};

TEST_F(CurrentObject, TheSourceIsTheSelectionsBoundsWithinTheWorkAreaWithoutAnExtraRowOrColumn) {
    EXPECT_EQ(ObjectSourceRect(), (TObjectRect{0, 0, 8, 6})) << "no selection: the work area";
    WorkAreaLeft = 1;
    WorkAreaTop = 1;
    WorkAreaRight = 6;
    WorkAreaBottom = 5;
    // The right and bottom edges of the work area are exclusive: 6 - 1 = 5 columns and 5 - 1 = 4
    // rows. TObjectRect holds left, top, width and height.
    EXPECT_EQ(ObjectSourceRect(), (TObjectRect{1, 1, 5, 4}));
    Select([](int32_t x, int32_t y) -> uint8_t { return x >= 2 && x <= 4 && y >= 2 && y <= 3 ? 0 : 255; });
    EXPECT_EQ(ObjectSourceRect(), (TObjectRect{2, 2, 3, 2}));
    // Partly outside the work area: only the part inside.
    Select([](int32_t x, int32_t y) -> uint8_t { return x >= 4 && y <= 2 ? 0 : 255; });
    // Columns 4 to 7 and rows 0 to 2 are selected, but the work area ends after column 5 and
    // starts at row 1, which leaves 2 by 2.
    EXPECT_EQ(ObjectSourceRect(), (TObjectRect{4, 1, 2, 2}));
    // Nothing selected inside the work area.
    Select([](int32_t x, int32_t) -> uint8_t { return x == 7 ? 0 : 255; });
    // An empty result shows as a width or a height below 1, so a caller has to test both.
    const TObjectRect empty = ObjectSourceRect();
    EXPECT_TRUE(empty.Width < 1 || empty.Height < 1);
}

// The work area covers columns 2 to 4 and rows 1 to 2, so the object is 2 * 3 = 6 wide and 2 high.
// The hook is called once and already gets the double-width bitmap, while the caller's own bitmap
// holds just the colours.
TEST_F(CurrentObject, CopyWithoutASelectionTakesTheWorkAreaWithABlackMask) {
    WorkAreaLeft = 2;
    WorkAreaTop = 1;
    WorkAreaRight = 5;
    WorkAreaBottom = 3;
    int arrivals = 0;
    ObjectArrivedHook = [&](TBitmap& object) {
        ++arrivals;
        EXPECT_EQ(object.Width(), 6);
    };
    TBitmap colour;
    ASSERT_TRUE(CopySelectionToObject(colour));
    EXPECT_EQ(arrivals, 1);
    TBitmap object;
    LoadObjectBitmap(&object);
    ASSERT_EQ(object.Width(), 6);
    ASSERT_EQ(object.Height(), 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            EXPECT_EQ(Pixel(object, x, y)[0], x + 2);
            EXPECT_EQ(Pixel(object, x, y)[1], y + 1);
            EXPECT_EQ(Pixel(object, x + 3, y)[0], 0) << "opaque";
            EXPECT_EQ(Pixel(object, x + 3, y)[2], 0);
        }
    ASSERT_EQ(colour.Width(), 3);
    EXPECT_EQ(Pixel(colour, 2, 1)[0], 4);
}

// Values 0 and 120 both count as selected, so the bounds are 2 by 1. The mask half keeps 120 as it
// is, so a soft edge survives the copy.
TEST_F(CurrentObject, CopyWithASelectionTakesItsBoundsAndItsSoftMask) {
    Select([](int32_t x, int32_t y) -> uint8_t { return x == 3 && y == 2 ? 0 : x == 4 && y == 2 ? 120 : 255; });
    TBitmap colour;
    ASSERT_TRUE(CopySelectionToObject(colour));
    TBitmap object;
    LoadObjectBitmap(&object);
    ASSERT_EQ(object.Width(), 4);
    ASSERT_EQ(object.Height(), 1);
    EXPECT_EQ(Pixel(object, 0, 0)[0], 3);
    EXPECT_EQ(Pixel(object, 1, 0)[0], 4);
    EXPECT_EQ(Pixel(object, 2, 0)[0], 0);
    EXPECT_EQ(Pixel(object, 3, 0)[1], 120);
}

// The selection is active but selects nothing. The copy must then fail without writing an object
// file, and must not fall back to the work area as it does without a selection.
TEST_F(CurrentObject, CopyOfAnEmptyRectangleMakesNothing) {
    Select([](int32_t, int32_t) -> uint8_t { return 255; });
    TBitmap colour;
    EXPECT_FALSE(CopySelectionToObject(colour));
    EXPECT_FALSE(std::filesystem::exists(ObjectBitmapFileName()));
    // The messages are compared to the letter, including the blank at the end of the last one.
    EXPECT_STREQ(kZeroDimensionText, "One dimension of the selection to be copied is zero");
    EXPECT_STREQ(kNoObjectText, "No Object is available in the clipboard");
    EXPECT_STREQ(kNot32BitPngText, "This file is not a 32 bit pixel format PNG : Object could not be imported ");
}

// One text layer is enough to switch the source. The background's red is 100, so 77 can only come
// from ComposedBitmap.
TEST_F(CurrentObject, CopyReadsTheComposedPictureOnceThereAreLayers) {
    MakeFilled(ComposedBitmap, pf24bit, 8, 6, 77);
    TextLayerCount = 1;
    TBitmap colour;
    ASSERT_TRUE(CopySelectionToObject(colour));
    EXPECT_EQ(Pixel(colour, 5, 5)[2], 77);
    TextLayerCount = 0;
}

TEST_F(CurrentObject, CutOnTheBackgroundWhitensTheSelectionAndPartlyItsSoftEdge) {
    // 0 inside, 128 on the edge (selected at 252), 255 outside.
    Select([](int32_t x, int32_t) -> uint8_t { return x == 1 ? 0 : x == 2 ? 128 : 255; });
    CutSelection();
    const uint8_t* inside = Pixel(BackgroundBitmap, 1, 3);
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(inside[2], 255);
    // Round((1 - 128/255) × 255 + 100 × 128/255) = Round(127 + 50.196) = 177.
    EXPECT_EQ(Pixel(BackgroundBitmap, 2, 3)[2], 177);
    EXPECT_EQ(Pixel(BackgroundBitmap, 3, 3)[2], 100);
    // Without a selection the whole work area.
    SelectionActive = false;
    // The right edge is exclusive, so column 5 turns white and column 6 keeps its red of 100.
    WorkAreaRight = 6;
    CutSelection();
    EXPECT_EQ(Pixel(BackgroundBitmap, 5, 0)[2], 255);
    EXPECT_EQ(Pixel(BackgroundBitmap, 6, 0)[2], 100);
    // Undo saves started by the cuts must not still be running when the test ends.
    WaitForUndoSaves();
}

// The layer sits at (2,1), so layer pixel (x, y) meets picture pixel (x + 2, y + 1) in both the
// work area and the selection. Layer column 3 falls on picture column 5, the first one outside.
TEST_F(CurrentObject, CutOnALayerRaisesTheTransparencyInsideTheWorkAreaOnly) {
    TBitmap layer;
    MakeFilled(layer, pf32bit, 4, 4, 0);
    for (int32_t y = 0; y < 4; ++y) layer.ScanLine(y)[4 * 3 + 3] = 200;  // column 3 mostly transparent
    ASSERT_TRUE(AddImageLayer(layer, -1, "a"));
    LayerX[1] = 2;
    LayerY[1] = 1;
    CurrentLayer = 1;
    WorkAreaRight = 5;  // layer columns 0..2 lie inside
    CutSelection();
    TBitmap after;
    // The cut changes the layer's stored bitmap, so the result has to be loaded again; the local
    // layer stays as it was.
    LoadLayerBitmap(false, 1, after);
    EXPECT_EQ(Pixel(after, 0, 0)[3], 255);
    EXPECT_EQ(Pixel(after, 2, 3)[3], 255);
    EXPECT_EQ(Pixel(after, 3, 0)[3], 200) << "outside the work area";
    // With a selection: max(255 - m, transparency) where selected.
    MakeFilled(layer, pf32bit, 4, 4, 0);
    layer.ScanLine(0)[3] = 100;
    SaveLayerBitmap(1, layer);
    // Picture row 1 is layer row 0. Layer pixel 0 meets the value 50 and gets max(205, 100) = 205,
    // pixel 1 meets 200 and gets 55, and pixel 3 meets 255 and stays untouched.
    Select([](int32_t x, int32_t y) -> uint8_t { return y == 1 && x <= 4 ? (x == 2 ? 50 : 200) : 255; });
    CutSelection();
    LoadLayerBitmap(false, 1, after);
    EXPECT_EQ(Pixel(after, 0, 0)[3], 205) << "255 - 50";
    EXPECT_EQ(Pixel(after, 1, 0)[3], 55);
    EXPECT_EQ(Pixel(after, 3, 0)[3], 0) << "not selected";
    WaitForUndoSaves();
}

// The source decides the name: the menu ignores the one passed in, a file uses it unless it is
// empty, and a text layer gives its text and its position.
TEST_F(CurrentObject, ANewLayerFromTheObjectIsNamedAndPlacedByItsCaller) {
    CurrentTool = 6;
    // There is no object yet, so no layer is made, but the tool changes all the same.
    EXPECT_FALSE(NewLayerFromObject(TObjectLayerSource::Menu, ""));
    EXPECT_EQ(LayerCount, 0);
    EXPECT_EQ(CurrentTool, 2) << "the move-layer tool either way";
    TBitmap colour;
    WorkAreaRight = 3;
    WorkAreaBottom = 2;
    ASSERT_TRUE(CopySelectionToObject(colour));
    ASSERT_TRUE(NewLayerFromObject(TObjectLayerSource::Menu, "ignored"));
    EXPECT_EQ(LayerNames[1], "newlayer");
    ASSERT_TRUE(NewLayerFromObject(TObjectLayerSource::FromFile, "picture"));
    EXPECT_EQ(LayerNames[2], "picture");
    ASSERT_TRUE(NewLayerFromObject(TObjectLayerSource::FromFile, ""));
    // The default name is already taken by the first layer, so this one gets a number.
    EXPECT_EQ(LayerNames[3], "newlayer1");
    TextLayerCount = CurrentTextLayer = 1;
    TextLayerText[1] = "Hello";
    TextLayerX[1] = 4;
    TextLayerY[1] = 2;
    ASSERT_TRUE(NewLayerFromObject(TObjectLayerSource::TextLayer, ""));
    EXPECT_EQ(LayerNames[4], "Hello");
    EXPECT_EQ(LayerX[4], 4);
    EXPECT_EQ(LayerY[4], 2);
    EXPECT_EQ(LayerX[1], 0);
    // The object bitmap is 6 wide, but the layer has only the 3 columns of the colour half.
    EXPECT_EQ(LayerWidth[1], 3);
    EXPECT_EQ(LayerHeight[1], 2);
    TextLayerCount = CurrentTextLayer = 0;
}

// Alpha is 255 minus the mask, so 64 is written as 191 and must come back as 64. Both formats have
// to restore the mask exactly.
TEST_F(CurrentObject, ExportsWriteTheMaskAsAlphaThatTheImportReadsBack) {
    // An object of 4 x 2: mask 0 (opaque), 64, 200 and 255 (transparent).
    TBitmap object;
    MakeFilled(object, pf24bit, 8, 2, 30);
    const uint8_t masks[] = {0, 64, 200, 255};
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) std::fill_n(object.ScanLine(y) + 3 * (4 + x), 3, masks[x]);
    SaveObjectBitmap(object);
    const std::string png = (fFolder / "out.png").string();
    const std::string bmp = (fFolder / "out.bmp").string();
    ASSERT_TRUE(ExportObjectAs32Bit(png));
    ASSERT_TRUE(ExportObjectAs32Bit(bmp));
    // The file name's extension picks the format; one that is not supported returns false and
    // leaves no file behind.
    EXPECT_FALSE(ExportObjectAs32Bit((fFolder / "out.jpg").string()));
    EXPECT_FALSE(std::filesystem::exists(fFolder / "out.jpg"));
    zt_test::RunRequired("pngcheck -v '" + png + "' | grep -q 'RGB+alpha'");
    // ImageMagick's mean alpha: (255 + 191 + 55 + 0) / 4 = 125.25.
    zt_test::RunRequired("test \"$(convert '" + png + "' -alpha extract -format '%[fx:round(255*mean*100)]' info:)\" = 12525");
    for (const auto& [file, isPng] : {std::pair{png, true}, std::pair{bmp, false}}) {
        // Without this the import could fail to write and the checks would still pass on the
        // object left from before.
        std::filesystem::remove(ObjectBitmapFileName());
        ASSERT_TRUE(ImportObjectFrom32Bit(file, isPng)) << file;
        TBitmap back;
        LoadObjectBitmap(&back);
        ASSERT_EQ(back.Width(), 8) << file;
        for (int32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(Pixel(back, 4 + x, 1)[0], masks[x]) << file << " " << x;
            // The colour must survive even at x = 3, where the pixel is fully transparent.
            EXPECT_EQ(Pixel(back, x, 1)[2], 30) << file;
        }
    }
    std::filesystem::remove(ObjectBitmapFileName());
    EXPECT_FALSE(ExportObjectAs32Bit(png)) << "no object";
}

TEST_F(CurrentObject, AnImportOfAPngWithoutAlphaMakesNoObject) {
    const std::string png = (fFolder / "plain.png").string();
    // The PNG24 prefix makes ImageMagick write the file without an alpha channel. The import must
    // then return false and create no object file.
    zt_test::RunRequired("convert -size 4x4 xc:red PNG24:'" + png + "'");
    EXPECT_FALSE(ImportObjectFrom32Bit(png, true));
    EXPECT_FALSE(std::filesystem::exists(ObjectBitmapFileName()));
}

}  // namespace

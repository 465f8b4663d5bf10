/*
 * Checks resizing of the canvas and solid painting on small pictures whose contents are known.
 * TImvoraProc works on the TIEBitmap it returns from IEBitmap, so these tests prepare that bitmap,
 * call the processor and read pixels, undo entries or the alpha channel back from it. FillArea is
 * called directly on a bitmap. The probes sit on both sides of an expected edge, which exposes an
 * error of one pixel.
 */
#include <gtest/gtest.h>

#include <vector>

#include "imaging/canvas.h"
#include "imaging/color_ops.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "ops_test_util.h"

TEST(ImageResize, PlacesThePictureByTheAlignmentAndPaintsTheRest) {
    TImvoraProc proc;
    proc.SetBackground(RGB(0, 0, 255));
    TIEBitmap& image = *proc.IEBitmap();
    image.Allocate(100, 100, ie24RGB);
    image.Fill(RGB(10, 20, 30));
    // Alignment 1 centres the picture: 200 - 100 leaves 100 new columns, 50 on either side, so the
    // old pixels land in columns 50 to 149. The last argument is the alpha of the new area.
    proc.ImageResize(200, 100, 1, 0, 0);
    ASSERT_EQ(image.Width(), 200);
    EXPECT_EQ(image.GetPixel24(49, 50), CreateRGB(0, 0, 255));
    EXPECT_EQ(image.GetPixel24(50, 50), CreateRGB(10, 20, 30));
    EXPECT_EQ(image.GetPixel24(149, 50), CreateRGB(10, 20, 30));
    EXPECT_EQ(image.GetPixel24(150, 50), CreateRGB(0, 0, 255));
    EXPECT_EQ(image.GetAlphaPixel(0, 0), 0);
    EXPECT_EQ(image.GetAlphaPixel(199, 99), 0);
    EXPECT_EQ(image.GetAlphaPixel(100, 50), 255);
}

TEST(ImageResize, IgnoresTheSameAndImpossibleSizes) {
    TImvoraProc proc;
    proc.SetAutoUndo(true);
    proc.IEBitmap()->Allocate(10, 10, ie24RGB);
    int32_t finished = 0;
    proc.OnFinishWork = [&](TObject*) { ++finished; };
    for (auto [w, h] : {std::pair{10, 10}, std::pair{0, 5}, std::pair{-5, 20}, std::pair{20, -1}}) {
        proc.ImageResize(w, h, 0, 0, 255);
        EXPECT_EQ(proc.IEBitmap()->Width(), 10);
        EXPECT_EQ(proc.IEBitmap()->Height(), 10);
    }
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(proc.GetUndoCount(), 0);
    proc.ImageResize(12, 3, 2, 2, 255);
    EXPECT_EQ(proc.GetUndoCaption(0), "ImageResize 12,3");
    EXPECT_FALSE(proc.IEBitmap()->HasAlphaChannel());
}

TEST(Fill, PaintsOneBitPicturesByTheRedChannel) {
    TImvoraProc proc;
    TIEBitmap& image = *proc.IEBitmap();
    image.Allocate(13, 2, ie1g);
    image.Fill(255);
    proc.Fill(CreateRGB(0, 255, 0));
    for (int32_t x = 0; x < 13; ++x) EXPECT_FALSE(GetBitAt(image.GetScanline(1), x));
    // Red alone decides: 1 is enough to set the bits, while green 255 with red 0 cleared them.
    proc.Fill(CreateRGB(1, 0, 0));
    for (int32_t x = 0; x < 13; ++x) EXPECT_TRUE(GetBitAt(image.GetScanline(1), x));
}

TEST(FillArea, ClipsTheAreaToThePicture) {
    TIEBitmap picture(10, 4, ie24RGB);
    picture.Fill(RGB(0, 0, 0));
    TProgressLog log;
    // The right and bottom ends are exclusive, so rows 0 and 1 are painted. Progress is reported
    // for these two rows, not for the nine requested.
    FillArea(picture, -3, -7, nullptr, log.Event(), CreateRGB(9, 9, 9), 50, 2);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(picture.GetPixel24(x, y), y < 2 ? CreateRGB(9, 9, 9) : CreateRGB(0, 0, 0));
    EXPECT_EQ(log.values.size(), 2u);

    // Bits outside the area keep their values.
    TIEBitmap bw(20, 1, ie1g);
    bw.Fill(0);
    FillArea(bw, 3, 0, nullptr, nullptr, CreateRGB(255, 0, 0), 17, 1);
    for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(GetBitAt(bw.GetScanline(0), x), x >= 3 && x < 17) << x;
    // Other formats are left unchanged.
    TIEBitmap gray(3, 3, ie8g);
    gray.Fill(4);
    FillArea(gray, 0, 0, nullptr, nullptr, CreateRGB(255, 255, 255), 3, 3);
    EXPECT_EQ(gray.GetPixel8(1, 1), 4);
}

/*
 * Checks cropping and alpha-channel shaping on small pictures whose results can be worked out by
 * hand. The crop tests load the bitmap owned by a TImvoraProc, crop through the processor, then
 * read size, pixels and alpha back from that same bitmap. TCounter is hooked to OnFinishWork where
 * a test must tell a finished crop from one that did nothing. Rectangles are inclusive on the
 * right and bottom throughout, so a width is right - left + 1.
 */
#include <gtest/gtest.h>

#include <vector>

#include "imaging/color_ops.h"
#include "imaging/crop.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "ops_test_util.h"

namespace {
struct TCounter {
    int32_t finished = 0;
    // The handler captures the counter's address, so the counter must stay alive and in place
    // while the processor can still fire the event.
    TNotifyEvent Event() {
        return [this](TObject*) { ++finished; };
    }
};
}  // namespace

TEST(Crop, KeepsTheRectangleOfPictureAndAlpha) {
    TImvoraProc proc;
    TIEBitmap& image = *proc.IEBitmap();
    auto source = RandomPicture(30, 25, ie24RGB, 4);
    image.Assign(source.get());
    image.GetAlphaChannel()->Fill(255);
    image.SetAlphaPixel(12, 15, 7);
    TCounter counter;
    proc.OnFinishWork = counter.Event();
    // Columns and rows 10 to 19 are kept, ten of each, so the alpha mark at (12, 15) has to turn
    // up at (2, 5).
    proc.Crop(10, 10, 19, 19);
    ASSERT_EQ(image.Width(), 10);
    ASSERT_EQ(image.Height(), 10);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(image.GetPixel24(x, y), source->GetPixel24(x + 10, y + 10));
    EXPECT_EQ(image.GetAlphaChannel()->Width(), 10);
    EXPECT_EQ(image.GetAlphaPixel(2, 5), 7);
    EXPECT_EQ(image.GetAlphaPixel(0, 0), 255);
    EXPECT_EQ(counter.finished, 1);
}

TEST(Crop, OfTheWholePictureDoesNothingAtAll) {
    TImvoraProc proc;
    proc.SetAutoUndo(true);
    proc.IEBitmap()->Allocate(30, 25, ie8g);
    TCounter counter;
    proc.OnFinishWork = counter.Event();
    proc.Crop(0, 0, 29, 24);
    EXPECT_EQ(counter.finished, 0);
    EXPECT_EQ(proc.GetUndoCount(), 0);
    // Keeps columns 1 to 10 and rows 2 to 12, hence 10 x 11. Being a real change, it leaves the
    // undo entry that the full-size crop above did not.
    proc.CropRect(TRect{1, 2, 10, 12});  // right and bottom inclusive
    EXPECT_EQ(proc.IEBitmap()->Width(), 10);
    EXPECT_EQ(proc.IEBitmap()->Height(), 11);
    EXPECT_EQ(proc.GetUndoCaption(0), "Crop");
}

TEST(Crop, FillsWhatLiesOutsideThePictureWithTheBackground) {
    // The part of the rectangle beyond the picture has no pixels to keep: it takes the
    // background, and is transparent in the alpha channel.
    for (TIEPixelKind kind : {ie24RGB, ie8g, ie1g, ieRGB48}) {
        SCOPED_TRACE(int(kind));
        TImvoraProc proc;
        proc.SetBackground(clWhite);
        TIEBitmap& image = *proc.IEBitmap();
        auto source = RandomPicture(8, 6, kind, 5);
        image.Assign(source.get());
        image.GetAlphaChannel()->Fill(255);
        // Columns -2 to 9 and rows -3 to 6 give 12 x 10. The 8 x 6 picture lands at (2, 3) to (9,
        // 8), leaving background on all four sides.
        proc.Crop(-2, -3, 9, 6);
        ASSERT_EQ(image.Width(), 12);
        ASSERT_EQ(image.Height(), 10);
        EXPECT_EQ(image.GetPixelAsRGB(0, 0), CreateRGB(255, 255, 255));
        EXPECT_EQ(image.GetPixelAsRGB(11, 9), CreateRGB(255, 255, 255));
        EXPECT_EQ(PixelBytes(image, 2, 3), PixelBytes(*source, 0, 0));
        EXPECT_EQ(PixelBytes(image, 9, 8), PixelBytes(*source, 7, 5));
        EXPECT_EQ(image.GetAlphaPixel(0, 0), 0);
        EXPECT_EQ(image.GetAlphaPixel(2, 3), 255);
    }
    // A rectangle entirely off the picture is all background.
    TImvoraProc proc;
    proc.IEBitmap()->Allocate(5, 5, ie24RGB);
    proc.IEBitmap()->Fill(RGB(1, 1, 1));
    proc.SetBackground(RGB(9, 8, 7));
    proc.Crop(100, 100, 101, 101);
    EXPECT_EQ(proc.IEBitmap()->GetPixel24(1, 1), CreateRGB(9, 8, 7));
}

TEST(Crop, RefusesARectangleWithoutPixels) {
    TImvoraProc proc;
    proc.IEBitmap()->Allocate(5, 5, ie24RGB);
    TCounter counter;
    proc.OnFinishWork = counter.Event();
    // Right is one less than left, so the width is 2 - 3 + 1 = 0 although the height is valid.
    proc.Crop(3, 3, 2, 4);
    EXPECT_EQ(proc.IEBitmap()->Width(), 5);
    EXPECT_EQ(counter.finished, 0);
}

TEST(GetAlphaBoundingBox, FindsTheVisiblePart) {
    TIEBitmap picture(10, 8, ie24RGB);
    TRect box;
    // No alpha channel has been set up yet, and the box is then the whole picture.
    GetAlphaBoundingBox(picture, box);
    EXPECT_EQ(box, (TRect{0, 0, 9, 7}));
    picture.GetAlphaChannel()->Fill(0);
    // An alpha of 1 is already enough to count as visible and to fix the left and top edges.
    picture.SetAlphaPixel(3, 2, 1);
    picture.SetAlphaPixel(6, 5, 255);
    GetAlphaBoundingBox(picture, box);
    EXPECT_EQ(box, (TRect{3, 2, 6, 5}));
    picture.GetAlphaChannel()->Fill(0);
    GetAlphaBoundingBox(picture, box);
    // With nothing visible the box is inverted: left is the width and right is -1, so right < left
    // marks it as empty.
    EXPECT_EQ(box, (TRect{10, 8, -1, -1}));
}

TEST(CropToAlphaBox, CropsToTheVisiblePartWithoutUndo) {
    TImvoraProc proc;
    proc.SetAutoUndo(true);
    TIEBitmap& image = *proc.IEBitmap();
    image.Allocate(10, 8, ie24RGB);
    image.GetAlphaChannel()->Fill(0);
    image.SetAlphaPixel(3, 2, 100);
    image.SetAlphaPixel(6, 5, 100);
    proc.CropToAlphaBox();
    EXPECT_EQ(image.Width(), 4);
    EXPECT_EQ(image.Height(), 4);
    EXPECT_EQ(proc.GetUndoCount(), 0);
    EXPECT_TRUE(proc.AutoUndo());
}

TEST(CropToAlphaBox, LeavesAFullyTransparentPictureAsItIs) {
    TImvoraProc proc;
    TIEBitmap& image = *proc.IEBitmap();
    image.Allocate(10, 8, ie24RGB);
    image.GetAlphaChannel()->Fill(0);
    // The box is inverted here, and cropping must leave the size alone.
    proc.CropToAlphaBox();
    EXPECT_EQ(image.Width(), 10);
    EXPECT_EQ(image.Height(), 8);
}

TEST(RoundAlphaCorners, ClearsTheFourCornersAlongTheCurve) {
    TIEBitmap picture(40, 30, ie24RGB);
    // Each corner area is 8 wide and 6 high. Pixel (1, 1) lies outside the curve and is cleared,
    // while (7, 5), the innermost pixel of that area, stays opaque.
    RoundAlphaCorners(picture, 8, 6);
    ASSERT_TRUE(picture.HasAlphaChannel());
    for (auto [x, y] : {std::pair{0, 0}, std::pair{39, 0}, std::pair{0, 29}, std::pair{39, 29}, std::pair{1, 1}})
        EXPECT_EQ(picture.GetAlphaPixel(x, y), 0) << x << "," << y;
    for (auto [x, y] : {std::pair{20, 0}, std::pair{0, 15}, std::pair{20, 15}, std::pair{39, 15}, std::pair{20, 29},
                        std::pair{7, 5}})
        EXPECT_EQ(picture.GetAlphaPixel(x, y), 255) << x << "," << y;
    EXPECT_FALSE(picture.GetAlphaChannel()->Full());
    // Symmetric left and right.
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(picture.GetAlphaPixel(x, y), picture.GetAlphaPixel(39 - x, y));

    TIEBitmap untouched(10, 10, ie24RGB);
    // One zero radius is enough to make the call do nothing, so not even an alpha channel is
    // created.
    RoundAlphaCorners(untouched, 0, 5);
    EXPECT_FALSE(untouched.HasAlphaChannel());
}

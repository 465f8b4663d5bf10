// Frame rendering: bitmaps and masks, dithered rendering, placing and stretching frames on a
// canvas, and the composite bitmap.
#include "gif_test_util.h"
#include "io/gif/gif_dib.h"
#include "platform/vcl_canvas.h"

namespace {

// A frame at (left, top) with a local table of the given colours and indices from f(x, y).
template <class IndexAt>
TGIFSubImage& AddFrame(TGIFImage& image, int32_t left, int32_t top, int32_t width, int32_t height,
                       const std::vector<TColor>& colours, IndexAt indexAt, int32_t transparentIndex = -1) {
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->SetLeft(left);
    frame->SetTop(top);
    frame->SetWidth(width);
    frame->SetHeight(height);
    frame->AllocatePixels();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) frame->Data()[y * width + x] = static_cast<uint8_t>(indexAt(x, y));
    for (TColor c : colours) frame->ColorMap().AddColor(c);
    if (transparentIndex >= 0) {
        auto control = std::make_unique<TGIFGraphicControlExtension>(frame.get());
        control->SetTransparent(true);
        control->SetTransparentColorIndex(transparentIndex);
        frame->Extensions().Add(std::move(control));
    }
    TGIFSubImage& added = *frame;
    image.AddFrame(std::move(frame));
    return added;
}

TColor PixelOf(TBitmap& b, int32_t x, int32_t y) { return b.Canvas().Pixels(x, y) & 0xFFFFFF; }

}  // namespace

TEST(GifRender, FrameBitmapHoldsTheIndicesAndTheMaskMarksTransparentPixels) {
    TGIFImage image;
    // 5 pixels wide; only row 1 holds the transparent index 2.
    TGIFSubImage& frame =
        AddFrame(image, 0, 0, 5, 3, {clRed, clLime, clBlue}, [](int32_t x, int32_t y) { return y == 1 && x % 2 ? 2 : x % 2; }, 2);
    TBitmap* bitmap = frame.GetFrameBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->PixelFormat(), pf8bit);
    EXPECT_EQ(bitmap->ScanLine(1)[1], 2);
    EXPECT_EQ(bitmap->PaletteEntry(2), (TPaletteEntry{0, 0, 255, kPC_NOCOLLAPSE}));
    ASSERT_TRUE(frame.HasMask());
    const TBitmap* mask = frame.Mask();
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ((mask->ScanLine(y)[x / 8] >> (7 - x % 8)) & 1, y == 1 && x % 2 ? 1 : 0) << x << "," << y;
    // No transparent pixel: no mask.
    TGIFImage opaque;
    TGIFSubImage& plain = AddFrame(opaque, 0, 0, 2, 2, {clRed, clLime, clBlue}, [](int32_t, int32_t) { return 0; }, 2);
    EXPECT_FALSE(plain.HasMask());
}

TEST(GifRender, DitheredRenderingUsesTheCubeAndKeepsTheMean) {
    TGIFImage image;
    image.PaintOptions = goDither;  // dither everywhere, not only on palette displays
    ASSERT_TRUE(image.ShouldDither());
    TGIFSubImage& frame = AddFrame(image, 0, 0, 16, 16, {RGB(25, 100, 230), RGB(9, 9, 9)},
                                   [](int32_t x, int32_t y) { return x == 0 && y == 0 ? 1 : 0; }, 1);
    TBitmap* bitmap = frame.GetFrameBitmap();
    ASSERT_NE(bitmap, nullptr);
    // The transparent pixel takes the cube entry of its own colour, without error.
    EXPECT_EQ(bitmap->ScanLine(0)[0], 0);
    EXPECT_TRUE(frame.Mask() != nullptr);
    double sum[3] = {};
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const int32_t index = bitmap->ScanLine(y)[x];
            ASSERT_LT(index, 216);
            if (x == 0 && y == 0) continue;
            sum[0] += 51 * (index / 36);
            sum[1] += 51 * (index / 6 % 6);
            sum[2] += 51 * (index % 6);
        }
    EXPECT_NEAR(sum[0] / 255, 25, 4);
    EXPECT_NEAR(sum[1] / 255, 100, 4);
    EXPECT_NEAR(sum[2] / 255, 230, 4);
    // The first pixel of row 0 after the transparent one: 25 -> level 0 (round(0.49)), its
    // error 25 moves 7/16 right; the next takes level round((25 + 10) / 51) = 1.
    EXPECT_EQ(bitmap->ScanLine(0)[1] / 36, 0);
}

TEST(GifRender, FramesArePlacedScaledAndDrawnThroughTheirMask) {
    TGIFImage image;
    AddFrame(image, 0, 0, 100, 100, {clWhite}, [](int32_t, int32_t) { return 0; });
    // A 10 x 10 frame at (10, 10): left half red, right half transparent.
    TGIFSubImage& small = AddFrame(image, 10, 10, 10, 10, {clRed, clBlue}, [](int32_t x, int32_t) { return x < 5 ? 0 : 1; }, 1);
    EXPECT_EQ(small.ScaleFrameRect({0, 0, 200, 200}), (TRect{20, 20, 40, 40}));
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.Canvas().Brush.Color = clYellow;
    target.SetSize(200, 200);
    target.Canvas().FillRect({0, 0, 200, 200});
    target.Canvas().Font.Color = clBlue;
    small.DrawFrame(target.Canvas(), {0, 0, 200, 200}, false, true);
    EXPECT_EQ(PixelOf(target, 19, 19), clYellow);
    EXPECT_EQ(PixelOf(target, 20, 20), clRed);
    EXPECT_EQ(PixelOf(target, 29, 39), clRed);
    EXPECT_EQ(PixelOf(target, 30, 30), clYellow);  // transparent: the canvas stays
    EXPECT_EQ(PixelOf(target, 40, 40), clYellow);
    EXPECT_EQ(target.Canvas().Font.Color, clBlue);
    EXPECT_EQ(target.Canvas().Brush.Color, clYellow);
    // Without transparency the masked half is drawn in its colour.
    small.DrawFrame(target.Canvas(), {0, 0, 200, 200}, false, false);
    EXPECT_EQ(PixelOf(target, 30, 30), clBlue);
    // Tiled at the image's size from the frame's offset, unscaled.
    TBitmap tiled;
    tiled.SetPixelFormat(pf24bit);
    tiled.SetSize(250, 120);
    small.DrawFrame(tiled.Canvas(), {0, 0, 250, 120}, true, false);
    EXPECT_EQ(PixelOf(tiled, 110, 10), clRed);
    EXPECT_EQ(PixelOf(tiled, 215, 15), clBlue);
    EXPECT_EQ(PixelOf(tiled, 110, 110), clRed);
    EXPECT_NE(PixelOf(tiled, 125, 25), clRed);
}

TEST(GifRender, CompositeBitmapIsTheFirstFrame) {
    TGIFImage image;
    TGIFSubImage& frame = AddFrame(image, 0, 0, 4, 3, {clRed, clLime}, [](int32_t x, int32_t) { return x & 1; });
    TBitmap* composite = image.GetCompositeBitmap();
    ASSERT_NE(composite, nullptr);
    TBitmap* own = frame.GetFrameBitmap();
    ASSERT_EQ(composite->Width(), own->Width());
    for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(std::memcmp(composite->ScanLine(y), own->ScanLine(y), 4), 0);
    EXPECT_EQ(image.GetCompositeBitmap(), composite);
    TBitmap copy;
    image.AssignTo(copy);
    EXPECT_EQ(PixelOf(copy, 1, 0), clLime);
    // A frame smaller than the screen is drawn into a screen-sized bitmap.
    TGIFImage placed;
    AddFrame(placed, 0, 0, 6, 6, {clBlack}, [](int32_t, int32_t) { return 0; });
    AddFrame(placed, 2, 2, 2, 2, {clRed}, [](int32_t, int32_t) { return 0; });
    placed.Images().Delete(0);
    TBitmap* screen = placed.GetCompositeBitmap();
    ASSERT_EQ(screen->Width(), 6);
    EXPECT_EQ(PixelOf(*screen, 2, 2), clRed);
    EXPECT_EQ(PixelOf(*screen, 4, 4), PixelOf(*screen, 0, 0));
}

TEST(GifRender, DibWriterRowsAreBottomUpAndGoBackIntoTheBitmap) {
    EXPECT_EQ(AlignedRowBytes(5, 24, 32), 16);
    EXPECT_EQ(AlignedRowBytes(9, 1, 32), 4);
    EXPECT_EQ(AlignedRowBytes(9, 1, 16), 2);
    TBitmap bitmap;
    Fill24(bitmap, 3, 4, [](int32_t, int32_t y) { return RGB(static_cast<uint8_t>(y * 10), 0, 0); });
    {
        TDIBWriter writer(bitmap, pf24bit);
        uint8_t* top = writer.GetRow(0);
        // Row 0 of a bottom-up DIB lies at the end of the bits.
        EXPECT_EQ(top, writer.Bits().data() + 3 * AlignedRowBytes(3, 24, 32));
        EXPECT_EQ(top[2], 0);
        EXPECT_EQ(writer.GetRow(3)[2], 30);
        top[2] = 99;
        try {
            writer.GetRow(4);
            ADD_FAILURE();
        } catch (const EInvalidGraphicOperation& e) {
            EXPECT_STREQ(e.what(), "Scan line index out of range");
        }
    }
    EXPECT_EQ(bitmap.ScanLine(0)[2], 99);
    EXPECT_EQ(bitmap.ScanLine(3)[2], 30);
    // A bitmap without picture, and a format the DIB cannot hold.
    TBitmap empty;
    TBitmapInfoHeader header;
    EXPECT_THROW(
        {
            try {
                FillBitmapInfoHeader(empty, header, pf8bit);
            } catch (const GIFException& e) {
                EXPECT_STREQ(e.what(), "Bitmap image is not valid");
                throw;
            }
        },
        GIFException);
    TDIBWriter none(empty, pf8bit);
    EXPECT_THROW(none.GetRow(0), GIFException);
    try {
        FillBitmapInfoHeader(bitmap, header, pf16bit);
        ADD_FAILURE();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Unsupported PixelFormat");
    }
}

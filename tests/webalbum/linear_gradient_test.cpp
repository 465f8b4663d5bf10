// Two-colour gradients: the values at both ends and on the way, the cases that draw
// nothing, and the rectangle's clipping.
#include "webalbum/linear_gradient.h"

#include <gtest/gtest.h>

#include "platform/vcl_bitmap.h"
#include "webalbum_fixture.h"

using namespace zt_webalbum_test;

namespace {

void Make(TBitmap& b, int32_t w, int32_t h, TPixelFormat format = pf24bit) {
    b.SetPixelFormat(format);
    b.SetSize(w, h);
    const int bytes = format == pf24bit ? 3 : 4;
    for (int32_t y = 0; y < h; ++y) std::fill_n(b.ScanLine(y), bytes * w, uint8_t{77});
}
const uint8_t* Px(TBitmap& b, int32_t x, int32_t y) { return b.ScanLine(y) + 3 * x; }

}  // namespace

TEST(LinearGradient, BlackToWhiteAlongARow) {
    EnsureApp();
    TBitmap b;
    Make(b, 100, 1);
    FillLinearGradient(b, {0, 0, 100, 1}, {0, 0}, {99, 0}, 0x000000, 0xFFFFFF);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(Px(b, 0, 0)[c], 0);
        EXPECT_EQ(Px(b, 50, 0)[c], 128);  // t = 129
        EXPECT_EQ(Px(b, 99, 0)[c], 254);
    }
    // a python3 transcription of the rule gives every pixel
    for (int x = 0; x < 100; ++x) {
        const double v = 255.0 * x / 99.0;
        int t = static_cast<int>(std::nearbyint(v));  // halves to even in the default mode
        EXPECT_EQ(Px(b, x, 0)[0], 255 * t / 256) << x;
    }
}

TEST(LinearGradient, ChannelsKeepTheirOrderAndAVerticalGradientWorks) {
    EnsureApp();
    TBitmap b;
    Make(b, 3, 11);
    // red 0x0000FF to blue 0xFF0000, top to bottom (dx = 0)
    FillLinearGradient(b, {0, 0, 3, 11}, {1, 0}, {1, 10}, 0x0000FF, 0xFF0000);
    EXPECT_EQ(Px(b, 0, 0)[2], 255);  // red at p0, in the third byte
    EXPECT_EQ(Px(b, 0, 0)[0], 0);
    EXPECT_EQ(Px(b, 2, 10)[0], 254);
    EXPECT_EQ(Px(b, 2, 10)[2], 1);
    // points beyond p1 are clamped
    TBitmap c;
    Make(c, 1, 20);
    FillLinearGradient(c, {0, 0, 1, 20}, {0, 0}, {0, 10}, 0, 0xFFFFFF);
    EXPECT_EQ(Px(c, 0, 19)[1], 254);
}

TEST(LinearGradient, NothingIsDrawnForOnePointOrAnotherFormat) {
    EnsureApp();
    TBitmap same;
    Make(same, 4, 4);
    FillLinearGradient(same, {0, 0, 4, 4}, {2, 2}, {2, 2}, 0, 0xFFFFFF);
    EXPECT_EQ(Px(same, 3, 3)[0], 77);
    TBitmap wide;
    Make(wide, 4, 4, pf32bit);
    FillLinearGradient(wide, {0, 0, 4, 4}, {0, 0}, {3, 3}, 0, 0xFFFFFF);
    EXPECT_EQ(wide.ScanLine(3)[12], 77);
}

TEST(LinearGradient, TheRectangleIsClippedAndStartsAtItsLeftEdge) {
    EnsureApp();
    TBitmap whole, part;
    Make(whole, 20, 4);
    Make(part, 20, 4);
    FillLinearGradient(whole, {0, 0, 20, 4}, {0, 0}, {19, 0}, 0, 0xFFFFFF);
    FillLinearGradient(part, {10, 1, 500, 500}, {0, 0}, {19, 0}, 0, 0xFFFFFF);
    EXPECT_EQ(Px(part, 9, 1)[0], 77);   // left of the rectangle
    EXPECT_EQ(Px(part, 12, 0)[0], 77);  // above it
    for (int x = 10; x < 20; ++x) EXPECT_EQ(Px(part, x, 3)[0], Px(whole, x, 3)[0]) << x;
    FillLinearGradient(part, {-5, -5, 2, 2}, {0, 0}, {19, 0}, 0, 0xFFFFFF);
    EXPECT_EQ(Px(part, 1, 1)[0], Px(whole, 1, 1)[0]);
}

// The thumbnail frame: a far colour much darker than the near one is lifted by 80.
#include "webalbum/album_render.h"

TEST(ThumbFrame, ADarkFarColourIsLiftedAndThePictureIsCentred) {
    EnsureApp();
    for (const TColor back : {TColor{0x000000}, TColor{0x909090}}) {
        TWebProject project;
        project.Settings.BackColor = back;  // mode 0: white to the back colour
        TWebAlbumCallbacks callbacks;
        TWebAlbumRenderer renderer(project, callbacks, "");
        TBitmap picture;
        Make(picture, 10, 6);
        renderer.DrawThumbFrame(picture, 30, 20);
        ASSERT_EQ(picture.Width(), 30);
        const int farC = back == 0 ? 80 : 0x90;  // 0 + 160 < 255 lifts; 144 + 160 does not
        // pixel (27, 17) of the gradient from (0, 0) white to (29, 19) far
        const double t = 255.0 * (27 * 29 + 17 * 19) / (29 * 29 + 19 * 19);
        const int expected = 255 + (farC - 255) * static_cast<int>(std::nearbyint(t)) / 256;
        EXPECT_EQ(Px(picture, 27, 17)[0], expected) << back;
        // the raised border: light top and left lines, dark bottom and right ones (each line
        // drawn after the one before it, so the right line takes the top-right corner)
        const TColor light = ColorToRGB(clBtnHighlight), dark = ColorToRGB(clBtnShadow);
        const auto is = [&](int x, int y, TColor c) {
            const uint8_t* p = Px(picture, x, y);
            return p[0] == GetBValue(c) && p[1] == GetGValue(c) && p[2] == GetRValue(c);
        };
        for (int x = 0; x < 29; ++x) EXPECT_TRUE(is(x, 0, light)) << "top " << x;
        for (int x = 1; x < 30; ++x) EXPECT_TRUE(is(x, 19, dark)) << "bottom " << x;
        for (int y = 0; y < 20; ++y) EXPECT_TRUE(is(0, y, light)) << "left " << y;
        for (int y = 0; y < 20; ++y) EXPECT_TRUE(is(29, y, dark)) << "right " << y;
        EXPECT_EQ(Px(picture, 15, 10)[0], 77);  // the picture, centred at (10, 7)
        EXPECT_NE(Px(picture, 10, 7)[0], 77);   // its sunken border
        EXPECT_NE(Px(picture, 9, 7)[0], 77);    // frame around it
    }
}

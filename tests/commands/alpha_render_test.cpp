// The Alpha Channel Editor's engine: the working size of the preview and the transparency
// each mode makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

#include "commands/alpha_render.h"
#include "effects/gradients.h"
#include "effects/mypix.h"
#include "platform/vcl_bitmap.h"

namespace {

std::unique_ptr<TBitmap> Colour(int32_t w, int32_t h) {
    auto made = std::make_unique<TBitmap>();
    TBitmap& b = *made;
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < 3 * w; ++x) b.ScanLine(y)[x] = static_cast<uint8_t>(x * 5 + y * 11);
    return made;
}

// The split form: the colours left, transparency(x, y) as grey right (255 transparent).
std::unique_ptr<TBitmap> Split(int32_t w, int32_t h, const std::function<uint8_t(int32_t, int32_t)>& transparency) {
    const auto colourPtr = Colour(w, h);
    TBitmap& colour = *colourPtr;
    auto made = std::make_unique<TBitmap>();
    TBitmap& b = *made;
    b.SetPixelFormat(pf24bit);
    b.SetSize(2 * w, h);
    for (int32_t y = 0; y < h; ++y) {
        std::memcpy(b.ScanLine(y), colour.ScanLine(y), 3 * static_cast<size_t>(w));
        for (int32_t x = 0; x < w; ++x) std::memset(b.ScanLine(y) + 3 * (w + x), transparency(x, y), 3);
    }
    return made;
}

uint8_t AlphaAt(const TBitmap& split, int32_t x, int32_t y) { return split.ScanLine(y)[3 * (split.Width() / 2 + x)]; }

// The split form that applying the controls makes of a layer.
std::unique_ptr<TBitmap> Apply(const TBitmap& full, const TAlphaControls& c) {
    auto colourPtr = Colour(full.Width() / 2, full.Height());
    RenderAlpha(*colourPtr, full, c, true, kAlphaPreviewBox, nullptr);
    return colourPtr;
}

}  // namespace

TEST(AlphaWorkingSize, FitsTheBoxByTheLongerSideAndNeverRoundsToNothing) {
    struct TCase {
        TPictureSize Colour;
        double Scale;
        int32_t W, H;
    };
    const TCase cases[] = {
        {{100, 50}, 1, 100, 50},
        {{239, 270}, 1, 239, 270},                     // the box itself
        {{240, 100}, 239.0 / 240, 239, 100},           // one past its width: round(99.58)
        {{478, 100}, 0.5, 239, 50},
        {{300, 1000}, 0.27, 81, 270},                  // higher than wide: the box's height
        {{100, 271}, 270.0 / 271, 100, 270},           // round(99.63)
        {{10000, 1}, 239.0 / 10000, 239, 1},           // round(0.02) would be no row at all
        {{1, 10000}, 0.027, 1, 270},
    };
    for (const TCase& c : cases) {
        const TAlphaScale s = AlphaWorkingSize(c.Colour, kAlphaPreviewBox, false);
        EXPECT_DOUBLE_EQ(s.Scale, c.Scale) << c.Colour.Width << "x" << c.Colour.Height;
        EXPECT_EQ(s.Width, c.W) << c.Colour.Width << "x" << c.Colour.Height;
        EXPECT_EQ(s.Height, c.H) << c.Colour.Width << "x" << c.Colour.Height;
    }
    // Applying works at full size.
    const TAlphaScale full = AlphaWorkingSize({5000, 3000}, kAlphaPreviewBox, true);
    EXPECT_EQ(full.Scale, 1);
    EXPECT_EQ(full.Width, 5000);
}

TEST(RenderAlpha, GeometricShapeAtTheStartValuesIsAQuarterEllipseAtTheTopLeft) {
    const auto fullPtr = Split(200, 160, [](int32_t, int32_t) { return uint8_t{0}; });
    const TBitmap& full = *fullPtr;
    TAlphaControls c;
    c.Mode = TAlphaMode::GeometricShape;
    const auto outPtr = Apply(full, c);
    const TBitmap& out = *outPtr;
    ASSERT_EQ(out.Width(), 400);
    // The colours stay as they were.
    const auto colourPtr = Colour(200, 160);
    const TBitmap& colour = *colourPtr;
    for (int32_t y = 0; y < 160; ++y) ASSERT_EQ(0, std::memcmp(out.ScanLine(y), colour.ScanLine(y), 600));
    EXPECT_LT(AlphaAt(out, 0, 0), 10);
    EXPECT_LT(AlphaAt(out, 30, 30), 10);
    EXPECT_GT(AlphaAt(out, 45, 45), 245);  // outside the ellipse's arc, inside its box
    EXPECT_GT(AlphaAt(out, 100, 10), 245);
    EXPECT_GT(AlphaAt(out, 199, 159), 245);
    // A negative half-size draws the same shape.
    c.Width = -50;
    c.Height = -50;
    const auto negativePtr = Apply(full, c);
    const TBitmap& negative = *negativePtr;
    for (int32_t y = 0; y < 160; ++y) ASSERT_EQ(0, std::memcmp(out.ScanLine(y), negative.ScanLine(y), 1200)) << y;
}

TEST(RenderAlpha, FeatherZeroStillBlursTheEdgeButKeepsTransparentPixels) {
    // Opaque left part, transparent right part.
    const auto fullPtr = Split(40, 20, [](int32_t x, int32_t) { return static_cast<uint8_t>(x < 20 ? 0 : 255); });
    const TBitmap& full = *fullPtr;
    TAlphaControls c;
    c.Mode = TAlphaMode::Feather;
    const auto outPtr = Apply(full, c);
    const TBitmap& out = *outPtr;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 20; x < 40; ++x) ASSERT_EQ(AlphaAt(out, x, y), 255) << x << "," << y;
    EXPECT_EQ(AlphaAt(out, 5, 10), 0);
    EXPECT_GT(AlphaAt(out, 19, 10), 0);  // the edge is softened
    // More feather pushes the edge further toward transparent.
    c.Feather = 60;
    const auto morePtr = Apply(full, c);
    const TBitmap& more = *morePtr;
    EXPECT_GT(AlphaAt(more, 18, 10), AlphaAt(out, 18, 10));
}

TEST(RenderAlpha, FeatherGivesTheBytesOfTheThreeChannelBlurAndPush) {
    // A soft round edge with fully transparent pixels around it; in the second case the
    // transparency half is not grey (blue off by 3), which takes the three-channel way.
    for (const bool grey : {true, false})
        for (const int32_t feather : {0, 37, 100}) {
            const auto fullPtr = Split(70, 50, [](int32_t x, int32_t y) {
                const double d = std::hypot(x - 35.0, y - 25.0);
                return static_cast<uint8_t>(std::clamp((d - 12) * 18, 0.0, 255.0));
            });
            TBitmap& full = *fullPtr;
            if (!grey)
                for (int32_t y = 0; y < 50; ++y) full.ScanLine(y)[3 * (70 + 35)] ^= 3;
            // The chain written out: blur the transparency half, put fully transparent
            // pixels back, brighten by 4F.
            TBitmap expected;
            expected.SetPixelFormat(pf24bit);
            expected.SetSize(70, 50);
            for (int32_t y = 0; y < 50; ++y) std::memcpy(expected.ScanLine(y), full.ScanLine(y) + 210, 210);
            TBitmap kept;
            kept.Assign(expected);
            const Tmypix pix;
            pix.GaussianBlurRect(expected, feather / 10.0 + 1, 0, 0, 70, 50);
            for (int32_t y = 0; y < 50; ++y)
                for (int32_t x = 0; x < 70; ++x) {
                    const uint8_t* k = kept.ScanLine(y) + 3 * x;
                    if (k[0] == 255 && k[1] == 255 && k[2] == 255) std::memcpy(expected.ScanLine(y) + 3 * x, k, 3);
                }
            pix.AdjustBrightnessBySpace(TAdjustSpace::RGB, 1, expected, 0, 0, 70, 50, 4 * feather, THueRange{});
            TAlphaControls c;
            c.Feather = feather;
            const auto outPtr = Apply(full, c);
            for (int32_t y = 0; y < 50; ++y)
                ASSERT_EQ(0, std::memcmp(outPtr->ScanLine(y) + 210, expected.ScanLine(y), 210))
                    << "grey " << grey << " feather " << feather << " row " << y;
        }
}

TEST(RenderAlpha, InvertTwiceRestoresTheTransparency) {
    const auto fullPtr = Split(30, 20, [](int32_t x, int32_t y) { return static_cast<uint8_t>(x * 8 + y); });
    const TBitmap& full = *fullPtr;
    TAlphaControls c;
    c.Mode = TAlphaMode::Invert;
    const auto oncePtr = Apply(full, c);
    const TBitmap& once = *oncePtr;
    EXPECT_EQ(AlphaAt(once, 3, 4), 255 - (3 * 8 + 4));
    const auto twicePtr = Apply(once, c);
    const TBitmap& twice = *twicePtr;
    for (int32_t y = 0; y < 20; ++y) ASSERT_EQ(0, std::memcmp(twice.ScanLine(y), full.ScanLine(y), 180)) << y;
}

TEST(RenderAlpha, TransparenceGradientFadesFromTheStartSideToTheOldTransparency) {
    const auto fullPtr = Split(100, 10, [](int32_t, int32_t) { return uint8_t{0}; });
    const TBitmap& full = *fullPtr;
    TAlphaControls c;
    c.Mode = TAlphaMode::TransparenceGradient;
    c.Feather = 50;
    c.Angle = 0;
    const auto ltrPtr = Apply(full, c);
    const TBitmap& ltr = *ltrPtr;
    EXPECT_GT(AlphaAt(ltr, 0, 5), 245);
    EXPECT_LT(AlphaAt(ltr, 99, 5), 10);
    EXPECT_GE(AlphaAt(ltr, 20, 5), AlphaAt(ltr, 60, 5));
    c.Angle = 180;  // "Right to Left"
    const auto rtlPtr = Apply(full, c);
    const TBitmap& rtl = *rtlPtr;
    EXPECT_LT(AlphaAt(rtl, 0, 5), 10);
    EXPECT_GT(AlphaAt(rtl, 99, 5), 245);
    // A more transparent old value stays: the lighter of the two wins.
    const auto clearPtr = Split(100, 10, [](int32_t, int32_t) { return uint8_t{200}; });
    const TBitmap& clear = *clearPtr;
    c.Angle = 0;
    EXPECT_GE(AlphaAt(*Apply(clear, c), 99, 5), 200);
    // The stops' widths at both ends of the feather: 1 and 100, 99 and 0.
    for (int32_t feather : {0, 100}) {
        c.Feather = feather;
        const auto edgePtr = Apply(full, c);
    const TBitmap& edge = *edgePtr;
        EXPECT_GT(AlphaAt(edge, 0, 5), 245) << feather;
    }
}

TEST(RenderAlpha, ShapeFromFileWithInvertAndTextureLikeTilesTheShapeWithoutNegative) {
    const auto fullPtr = Split(60, 40, [](int32_t x, int32_t) { return static_cast<uint8_t>(x * 2); });
    const TBitmap& full = *fullPtr;
    const auto shapePtr = Colour(12, 9);
    TBitmap& shape = *shapePtr;
    TBitmap negative;
    negative.Assign(shape);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 36; ++x) negative.ScanLine(y)[x] = static_cast<uint8_t>(255 - shape.ScanLine(y)[x]);
    TAlphaControls both;
    both.Mode = TAlphaMode::ShapeFromFile;
    both.Width = 12;
    both.Height = 9;
    both.Feather = 100;  // leaves the shape's contrast as it is
    both.Invert = both.TextureLike = true;
    both.ShapePicture = &shape;
    TAlphaControls textureOnly = both;
    textureOnly.Invert = false;
    textureOnly.ShapePicture = &negative;
    const auto aPtr = Apply(full, both), bPtr = Apply(full, textureOnly);
    const TBitmap &a = *aPtr, &b = *bPtr;
    // The negative of the negative shape, against the shape's negative taken once: equal but
    // for the resampling's rounding, which runs before the negatives.
    TAlphaControls plainTexture = both;
    plainTexture.Invert = false;
    const auto cPtr = Apply(full, plainTexture);
    int32_t worst = 0, againstOnce = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            worst = std::max(worst, std::abs(AlphaAt(a, x, y) - AlphaAt(b, x, y)));
            againstOnce = std::max(againstOnce, std::abs(AlphaAt(a, x, y) - AlphaAt(*cPtr, x, y)));
        }
    EXPECT_LE(worst, 2);
    EXPECT_GT(againstOnce, 40);
    // Tiled: the pattern repeats every 12 columns on the same old transparency row band.
    bool differs = false;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 60; ++x) differs = differs || AlphaAt(a, x, y) != AlphaAt(full, x, y);
    EXPECT_TRUE(differs);
    // Without a shape picture nothing of the layer stays opaque.
    TAlphaControls none = both;
    none.TextureLike = false;
    none.ShapePicture = nullptr;
    const auto emptyPtr = Apply(full, none);
    const TBitmap& empty = *emptyPtr;
    EXPECT_EQ(AlphaAt(empty, 30, 20), 255);
}

// Pictures of other formats keep their pixels on the way to 24 bits: a 32-bit shape picture
// and colour half give what their 24-bit forms give.
TEST(RenderAlpha, AShapePictureOrColourHalfOfAnotherFormatKeepsItsPixels) {
    const auto fullPtr = Split(40, 30, [](int32_t x, int32_t) { return static_cast<uint8_t>(x * 6); });
    const auto shape24 = Colour(16, 12);
    TBitmap shape32;
    shape32.SetPixelFormat(pf32bit);
    shape32.SetSize(16, 12);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            std::memcpy(shape32.ScanLine(y) + 4 * x, shape24->ScanLine(y) + 3 * x, 3);
            shape32.ScanLine(y)[4 * x + 3] = 77;
        }
    TAlphaControls c;
    c.Mode = TAlphaMode::ShapeFromFile;
    c.Width = 16;
    c.Height = 12;
    c.X = 20;
    c.Y = 15;
    c.ShapePicture = shape24.get();
    const auto expected = Apply(*fullPtr, c);
    c.ShapePicture = &shape32;
    TBitmap colour32;
    colour32.SetPixelFormat(pf32bit);
    colour32.SetSize(40, 30);
    const auto colour24 = Colour(40, 30);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) std::memcpy(colour32.ScanLine(y) + 4 * x, colour24->ScanLine(y) + 3 * x, 3);
    RenderAlpha(colour32, *fullPtr, c, true, kAlphaPreviewBox, nullptr);
    ASSERT_EQ(colour32.PixelFormat(), pf24bit);
    for (int32_t y = 0; y < 30; ++y) ASSERT_EQ(0, std::memcmp(colour32.ScanLine(y), expected->ScanLine(y), 240)) << y;
}

TEST(RenderAlpha, PreviewIsTheWorkingSizeOverACheckerboard) {
    const auto fullPtr = Split(478, 100, [](int32_t, int32_t) { return uint8_t{255}; });
    const TBitmap& full = *fullPtr;
    const auto colourPtr = Colour(478, 100);
    TBitmap& colour = *colourPtr;
    TBitmap preview;
    TAlphaControls c;
    c.Mode = TAlphaMode::Invert;  // everything becomes opaque
    RenderAlpha(colour, full, c, false, kAlphaPreviewBox, &preview);
    EXPECT_EQ(colour.Width(), 2 * 239);
    EXPECT_EQ(colour.Height(), 50);
    ASSERT_EQ(preview.Width(), 239);
    ASSERT_EQ(preview.Height(), 50);
    EXPECT_EQ(0, std::memcmp(preview.ScanLine(0), colour.ScanLine(0), 3 * 239));
    // Fully transparent: only the checkerboard shows.
    c.Mode = TAlphaMode::Feather;
    const auto clearPtr = Colour(478, 100);
    TBitmap& clear = *clearPtr;
    RenderAlpha(clear, full, c, false, kAlphaPreviewBox, &preview);
    std::set<int> seen;
    for (int32_t x = 0; x < 239; ++x) seen.insert(preview.ScanLine(0)[3 * x]);
    EXPECT_EQ(seen, (std::set<int>{128, 255}));
}

TEST(RenderAlpha, AThinLayerStillPreviewsARow) {
    const auto fullPtr = Split(5000, 2, [](int32_t, int32_t) { return uint8_t{0}; });
    const TBitmap& full = *fullPtr;
    const auto colourPtr = Colour(5000, 2);
    TBitmap& colour = *colourPtr;
    TBitmap preview;
    TAlphaControls c;
    RenderAlpha(colour, full, c, false, kAlphaPreviewBox, &preview);
    EXPECT_EQ(preview.Width(), 239);
    EXPECT_EQ(preview.Height(), 1);
}

// "Apply" on the layer's split form makes what RenderAlpha makes of its colour half, in
// every mode, for a transparency that is not grey, and for an odd width (whose split loses
// its last column).
TEST(ApplyAlphaToSplit, GivesTheBytesOfRenderAlphaOnTheColourHalf) {
    TBitmap shape;
    shape.SetPixelFormat(pf24bit);
    shape.SetSize(5, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 15; ++x) shape.ScanLine(y)[x] = static_cast<uint8_t>(x * 17 + y * 40);
    struct TCase {
        const char* name;
        TAlphaMode mode;
        int32_t feather;
        bool greyTransparency;
        int32_t extraColumn;
        int32_t w = 23, h = 17;
    };
    const TCase cases[] = {
        {"feather 0", TAlphaMode::Feather, 0, true, 0},
        {"feather 60", TAlphaMode::Feather, 60, true, 0},
        {"feather, not grey", TAlphaMode::Feather, 30, false, 0},
        {"feather, odd width", TAlphaMode::Feather, 30, true, 1},
        // Large enough for the rows to be shared out in bands, each blurring across its
        // neighbours' rows (which may already have been written) by a few rows or by many.
        {"feather 0, many rows", TAlphaMode::Feather, 0, true, 0, 300, 260},
        {"feather 100, many rows", TAlphaMode::Feather, 100, true, 0, 300, 260},
        {"shape", TAlphaMode::GeometricShape, 20, true, 0},
        {"shape picture", TAlphaMode::ShapeFromFile, 0, true, 0},
        {"gradient", TAlphaMode::TransparenceGradient, 40, true, 0},
        {"invert", TAlphaMode::Invert, 0, true, 0},
    };
    for (const TCase& k : cases) {
        auto full = Split(k.w, k.h, [](int32_t x, int32_t y) { return static_cast<uint8_t>(x * y % 5 == 0 ? 255 : x * 9 + y); });
        if (!k.greyTransparency) full->ScanLine(3)[3 * (k.w + 4) + 1] ^= 1;
        if (k.extraColumn) {
            full->SetWidth(full->Width() + 1);
            for (int32_t y = 0; y < full->Height(); ++y) std::memset(full->ScanLine(y) + 3 * 2 * k.w, 99, 3);
        }
        TAlphaControls c;
        c.Mode = k.mode;
        c.Feather = k.feather;
        c.X = 11;
        c.Y = 8;
        c.Width = 6;
        c.Height = 4;
        c.ShapePicture = &shape;
        TBitmap expected;
        expected.Assign(*full);
        expected.SetWidth(full->Width() / 2);
        RenderAlpha(expected, *full, c, true, kAlphaPreviewBox, nullptr);
        ApplyAlphaToSplit(*full, c);
        ASSERT_EQ(full->Width(), expected.Width()) << k.name;
        ASSERT_EQ(full->Height(), expected.Height()) << k.name;
        for (int32_t y = 0; y < expected.Height(); ++y)
            ASSERT_EQ(std::memcmp(full->ScanLine(y), expected.ScanLine(y), 3 * static_cast<size_t>(expected.Width())), 0)
                << k.name << ", row " << y;
    }
}

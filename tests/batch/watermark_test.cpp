// The watermark component: its defaults, margins, shadow offsets, the fit of the font and
// the nine anchors with fixed glyph sizes (a letter is as wide as the font's point size and
// twice as high), Render's passes, and a real picture marked by the adjustment engine.
#include "batch/watermark.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "effects/bitmap_editor.h"
#include "platform/vcl_bitmap.h"

namespace {

void EnsureApp() {
    static int argc = 1;
    static char name[] = "zt_batch_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp) static QApplication app(argc, argv);
}

struct TDrawnLine {
    TPoint At;
    std::string Text;
    TColor Colour;
    int32_t Size;
    TWatermarkStyle Style;
    int32_t Transparency;
};

// Glyphs of fixed size: each letter Size() wide, every line 2 × Size() high.
class TFixedGlyphs : public TWatermarkPainter {
public:
    int32_t TextWidth(TBitmap&, const TFont& font, const std::string& text) override {
        Sizes.push_back(font.Size());
        return static_cast<int32_t>(text.size()) * font.Size();
    }
    int32_t TextHeight(TBitmap&, const TFont& font, const std::string&) override { return 2 * font.Size(); }
    void DrawLine(TBitmap&, const TPoint& at, const std::string& text, const TFont& font, TWatermarkStyle style,
                  int32_t transparency) override {
        Drawn.push_back({at, text, font.Color, font.Size(), style, transparency});
    }
    std::vector<int32_t> Sizes;
    std::vector<TDrawnLine> Drawn;
};

std::unique_ptr<TBitmap> NewPicture(int32_t w, int32_t h, uint8_t grey = 128) {
    auto p = std::make_unique<TBitmap>();
    TBitmap& b = *p;
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y) std::fill_n(b.ScanLine(y), static_cast<size_t>(w) * 3, grey);
    return p;
}

TEST(Watermark, StartsWithItsDocumentedValues) {
    TWatermark w;
    EXPECT_EQ(w.Alignedto(), wanone);
    EXPECT_EQ(w.Absolutex(), 0);
    EXPECT_EQ(w.Absolutey(), 0);
    EXPECT_FALSE(w.Autoscale());
    EXPECT_EQ(w.BlendMode(), wbwater);
    EXPECT_EQ(w.Defaultscalewidth(), 800u);
    EXPECT_EQ(w.Defaultscaleheight(), 600u);
    EXPECT_EQ(w.Interlinepercent(), 0);
    EXPECT_EQ(w.YMargin(), 0);
    EXPECT_EQ(w.XMargin(), 0);
    EXPECT_EQ(w.YMarginPercent(), 0);
    EXPECT_EQ(w.XMarginPercent(), 0);
    EXPECT_EQ(w.MaxTotalHeightPercent(), 50u);
    EXPECT_EQ(w.MaxTotalWidthPercent(), 90u);
    EXPECT_EQ(w.NumberofPasses(), 1u);
    EXPECT_EQ(w.Shadowmode(), wsnone);
    EXPECT_EQ(w.ShadowPercent(), 15u);
    EXPECT_EQ(w.Spacing(), 0);
    EXPECT_EQ(w.Transparence(), 0u);
    EXPECT_EQ(w.WatermarkFont().Name, "times New Roman");
    EXPECT_EQ(w.WatermarkFont().Size(), 8);
    EXPECT_TRUE(w.WatermarkLines().empty());
    EXPECT_EQ(w.Bitmap, nullptr);
    EXPECT_EQ(w.FittedFontSize, 8);

    w.SetNumberofPasses(0);
    EXPECT_EQ(w.NumberofPasses(), 1u) << "no passes would draw nothing: 0 stores 1";
    w.SetNumberofPasses(3);
    EXPECT_EQ(w.NumberofPasses(), 3u);
    w.SetAbsolutey(7);
    EXPECT_EQ(w.Absolutex(), 0);
    w.SetAbsolutex(5);
    EXPECT_EQ(w.Absolutey(), 7);
}

TEST(Watermark, MarginsArePixelsOrAShareOfThePictureRoundedHalfToEven) {
    auto owned = NewPicture(250, 150);
    TBitmap& b = *owned;
    TWatermark w;
    w.Bitmap = &b;
    w.SetXMarginPercent(1);  // 2.5 → 2
    w.SetYMarginPercent(1);  // 1.5 → 2
    EXPECT_EQ(w.XMarginPixels(), 2);
    EXPECT_EQ(w.YMarginPixels(), 2);
    w.SetXMarginPercent(3);  // 7.5 → 8
    EXPECT_EQ(w.XMarginPixels(), 8);
    w.SetXMargin(4);
    w.SetYMargin(-3);
    EXPECT_EQ(w.XMarginPixels(), 4) << "a pixel margin other than 0 wins over the share";
    EXPECT_EQ(w.YMarginPixels(), -3);
}

TEST(Watermark, ShadowOffsetsFollowTheLetterAInEveryDirection) {
    // ShadowPercent 7 of an "A" 20 wide and 30 high: 1.4 and 2.1, rounded to 1 and 2.
    class TLetterA : public TFixedGlyphs {
        int32_t TextWidth(TBitmap&, const TFont&, const std::string&) override { return 20; }
        int32_t TextHeight(TBitmap&, const TFont&, const std::string&) override { return 30; }
    } glyphs;
    auto owned = NewPicture(8, 8);
    TBitmap& b = *owned;
    TWatermark w;
    w.Bitmap = &b;
    w.Painter = &glyphs;
    w.SetShadowPercent(7);
    const std::pair<TWatermarkShadowMode, TPoint> cases[] = {
        {wsnone, {0, 0}},       {wstopleft, {-1, -2}},   {wsleft, {-1, 0}}, {wsbottomleft, {-1, 2}},
        {wsbottom, {0, 2}},     {wsbottomright, {1, 2}}, {wsright, {1, 0}}, {wstopright, {1, -2}},
        {wstop, {0, -2}},
    };
    for (const auto& [mode, expected] : cases) {
        w.SetShadowmode(mode);
        EXPECT_EQ(w.ShadowOffsets(w.WatermarkFont()), expected) << int(mode);
    }
    // 25 % of 20 and 30 is 5 and 7.5: the half goes to the even 8.
    w.SetShadowPercent(25);
    w.SetShadowmode(wsbottomright);
    EXPECT_EQ(w.ShadowOffsets(w.WatermarkFont()), (TPoint{5, 8}));
}

struct TAnchorCase {
    TWatermarkAlign Align;
    TPoint Plain;     // ten letters at size 17 on 200 × 100, margins 10
    TPoint Shadowed;  // Spacing 1, shadow (10, 20): size 14
};
// Plain: block 173 wide (170 × 1.02 rounded), 34 high. Shadowed: pad 14, block 143 × 28,
// shadow 10 across and 20 down.
constexpr TAnchorCase kAnchors[] = {
    {waCenterLeft, {10, 33}, {34, 36}},   {waBottomLeft, {10, 56}, {34, 42}},
    {waTopLeft, {10, 10}, {34, 30}},      {waCenter, {13, 33}, {28, 36}},
    {waBottomCenter, {13, 56}, {23, 42}}, {waTopCenter, {13, 10}, {28, 30}},
    {waCenterRight, {17, 33}, {23, 36}},  {waBottomRight, {17, 56}, {23, 42}},
    {waTopRight, {17, 10}, {23, 30}},     {wanone, {-4, 9}, {-4, 9}},
};

TEST(Watermark, FitsTheFontAndPlacesTheBlockAtEachAnchor) {
    auto owned = NewPicture(200, 100);
    TBitmap& b = *owned;
    for (const TAnchorCase& c : kAnchors) {
        for (const bool shadowed : {false, true}) {
            TFixedGlyphs glyphs;
            TWatermark w;
            w.Bitmap = &b;
            w.Painter = &glyphs;
            w.WatermarkFont().SetSize(20);
            w.SetWatermarkLines({"ABCDEFGHIJ"});
            w.SetXMarginPercent(5);
            w.SetYMarginPercent(10);
            w.SetAbsolutex(-4);
            w.SetAbsolutey(9);
            w.SetAlignedto(c.Align);
            if (shadowed) {
                w.SetSpacing(1);
                w.SetShadowPercent(50);  // of the "A" at size 20: 10 and 20
                w.SetShadowmode(wstopleft);  // the layout uses the offsets' sizes only
            }
            const TPoint at = w.Layout(w.XMarginPixels(), w.YMarginPixels());
            EXPECT_EQ(w.FittedFontSize, shadowed ? 14 : 17);
            EXPECT_EQ(at, shadowed ? c.Shadowed : c.Plain) << int(c.Align) << (shadowed ? " shadowed" : "");
            EXPECT_EQ(w.WatermarkFont().Size(), 20) << "the layout leaves the component's font alone";
        }
    }
}

TEST(Watermark, TheFitStopsJustBelowBothLimits) {
    // Two lines with half a line between them: total = 0.5 h + 2 h. On 200 × 100 the limit
    // of 50 % is 50 rows: size 10 gives h 20 and total exactly 50, which does not fit.
    auto owned = NewPicture(200, 100);
    TBitmap& b = *owned;
    TFixedGlyphs glyphs;
    TWatermark w;
    w.Bitmap = &b;
    w.Painter = &glyphs;
    w.WatermarkFont().SetSize(12);
    w.SetWatermarkLines({"AB", "C"});
    w.SetInterlinepercent(50);
    w.Layout(0, 0);
    EXPECT_EQ(w.FittedFontSize, 9);
    EXPECT_EQ(glyphs.Sizes.front(), 12) << "the fit starts at the font's own size";
    // The width limit likewise: 90 % of 200 is 180, ten letters at 18 make 180 and do not fit.
    w.SetWatermarkLines({"ABCDEFGHIJ"});
    w.SetInterlinepercent(0);
    w.WatermarkFont().SetSize(18);
    w.SetMaxTotalHeightPercent(100);
    w.Layout(0, 0);
    EXPECT_EQ(w.FittedFontSize, 17);
}

// A font size read from the settings may be in the millions: the fit finds the same size as a
// step-by-step search would, with a number of measurements that grows with the size's digits.
TEST(Watermark, AHugeFontSizeIsFittedByHalving) {
    auto owned = NewPicture(200, 100);
    for (const int32_t start : {18, 19, 400, 20000, 33554432}) {
        SCOPED_TRACE(start);
        TFixedGlyphs glyphs;
        TWatermark w;
        w.Bitmap = owned.get();
        w.Painter = &glyphs;
        w.WatermarkFont().SetSize(start);
        w.SetWatermarkLines({"ABCDEFGHIJ"});
        w.SetMaxTotalHeightPercent(100);
        w.Layout(0, 0);
        EXPECT_EQ(w.FittedFontSize, 17);
        EXPECT_EQ(glyphs.Sizes.front(), start);
        EXPECT_EQ(glyphs.Sizes.back(), 17) << "the lines are measured last at the size they get";
        EXPECT_LT(glyphs.Sizes.size(), 3u * 64u);
    }
}

TEST(Watermark, AutoscaleStartsTheFitInProportionToThePicture) {
    // Size 8 on the 640 × 480 reference: a 2240 × 1680 picture starts at 8 × 3920 / 1120 = 28.
    auto owned = NewPicture(2240, 1680);
    TBitmap& b = *owned;
    TFixedGlyphs glyphs;
    TWatermark w;
    w.Bitmap = &b;
    w.Painter = &glyphs;
    w.SetAutoscale(true);
    w.SetDefaultscalewidth(640);
    w.SetDefaultscaleheight(480);
    w.SetWatermarkLines({"A"});
    w.Layout(0, 0);
    ASSERT_FALSE(glyphs.Sizes.empty());
    EXPECT_EQ(glyphs.Sizes.front(), 28);
    EXPECT_EQ(w.FittedFontSize, 28);
}

TEST(Watermark, RenderDrawsShadowThenTextEveryPassAndRestoresTheFont) {
    auto owned = NewPicture(200, 100);
    TBitmap& b = *owned;
    TFixedGlyphs glyphs;
    TWatermark w;
    w.Bitmap = &b;
    w.Painter = &glyphs;
    w.WatermarkFont().SetSize(20);
    w.WatermarkFont().Color = 0x3366CC;
    w.SetWatermarkLines({"AB", "CDE"});
    w.SetInterlinepercent(25);
    w.SetShadowPercent(50);
    w.SetShadowmode(wsbottomleft);  // (-10, 20) from the "A" at size 20
    w.SetBlendMode(wbinvert);
    w.SetTransparence(20);
    w.SetNumberofPasses(2);
    w.SetAlignedto(wanone);
    w.SetAbsolutex(5);
    w.SetAbsolutey(3);
    w.Render();
    // Size: 2 lines, h = 2s, total = 0.25 × 2s + 4s + 20 < 50 → s ≤ 6; width 10 + 3s < 180.
    ASSERT_EQ(w.FittedFontSize, 6);
    // Line i stands at i × (12 + Round(0.25 × 12)) = 15 i below the block's top.
    const std::vector<TDrawnLine> pass = {
        {{-5, 23}, "AB", clBlack, 6, TWatermarkStyle::FontColor, 80},
        {{-5, 38}, "CDE", clBlack, 6, TWatermarkStyle::FontColor, 80},
        {{5, 3}, "AB", 0x3366CC, 6, TWatermarkStyle::Invert, 20},
        {{5, 18}, "CDE", 0x3366CC, 6, TWatermarkStyle::Invert, 20},
    };
    ASSERT_EQ(glyphs.Drawn.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        const TDrawnLine& got = glyphs.Drawn[i];
        const TDrawnLine& want = pass[i % 4];
        EXPECT_EQ(got.At, want.At) << i;
        EXPECT_EQ(got.Text, want.Text) << i;
        EXPECT_EQ(got.Colour, want.Colour) << i;
        EXPECT_EQ(got.Size, want.Size) << i;
        EXPECT_EQ(got.Style, want.Style) << i;
        EXPECT_EQ(got.Transparency, want.Transparency) << i;
    }
    EXPECT_EQ(w.WatermarkFont().Size(), 20);
    EXPECT_EQ(w.WatermarkFont().Color, 0x3366CCu);
}

TEST(Watermark, EachBlendModeDrawsInItsKind) {
    const std::pair<TWatermarkBlendMode, int32_t> kinds[] = {
        {wbwater, 1}, {wbwatercolor, 2}, {wbcolor, 0}, {wbinvert, 3}, {wbflexible, 4}};
    auto owned = NewPicture(200, 100);
    TBitmap& b = *owned;
    for (const auto& [mode, kind] : kinds) {
        TFixedGlyphs glyphs;
        TWatermark w;
        w.Bitmap = &b;
        w.Painter = &glyphs;
        w.SetWatermarkLines({"A"});
        w.SetBlendMode(mode);
        w.Render();
        ASSERT_EQ(glyphs.Drawn.size(), 1u);
        EXPECT_EQ(static_cast<int32_t>(glyphs.Drawn[0].Style), kind);
    }
}

TEST(Watermark, NothingIsDrawnWithoutPictureLinesOrAFittingSize) {
    TFixedGlyphs glyphs;
    TWatermark w;
    w.Painter = &glyphs;
    w.SetWatermarkLines({"A"});
    w.Render();  // no picture
    auto owned = NewPicture(10, 10);
    TBitmap& b = *owned;
    w.Bitmap = &b;
    w.SetWatermarkLines({});
    w.Render();  // no lines
    EXPECT_TRUE(glyphs.Drawn.empty());
    // Ten letters never fit 90 % of 10 pixels above size 0: nothing is drawn, rather than
    // text at the face's default size.
    w.SetWatermarkLines({"ABCDEFGHIJ"});
    w.WatermarkFont().SetSize(20);
    w.Render();
    EXPECT_EQ(w.FittedFontSize, 0);
    EXPECT_TRUE(glyphs.Drawn.empty());
    EXPECT_EQ(w.WatermarkFont().Size(), 20);
}

// Real text through the adjustment engine: only the block's neighbourhood changes, and the
// shadow darkens below-right of the letters.
TEST(Watermark, MarksARealPictureAtEveryAnchor) {
    EnsureApp();
    const TWatermarkAlign anchors[] = {waTopLeft, waTopCenter, waTopRight, waCenterLeft, waCenter,
                                       waCenterRight, waBottomLeft, waBottomCenter, waBottomRight};
    QImage sheet(2 * 320, 240, QImage::Format_RGB888);
    for (const bool shadow : {false, true}) {
        auto owned = NewPicture(320, 240, 90);
    TBitmap& b = *owned;
        for (int32_t y = 0; y < 240; ++y)
            for (int32_t x = 0; x < 320; ++x) b.ScanLine(y)[3 * x + 1] = static_cast<uint8_t>(60 + x / 3);
        TBitmap before;
        before.Assign(b);
        for (const TWatermarkAlign anchor : anchors) {
            TWatermark w;
            w.Bitmap = &b;
            w.SetAlignedto(anchor);
            w.SetBlendMode(wbwatercolor);
            w.SetXMarginPercent(1);
            w.SetYMarginPercent(1);
            w.SetShadowPercent(7);
            w.WatermarkFont().SetHeight(-21);
            w.WatermarkFont().Color = 0xFFFFFF;
            w.SetWatermarkLines({"Zarvo", ""});
            if (shadow) w.SetShadowmode(wsbottomright);
            w.Render();
            EXPECT_GT(w.FittedFontSize, 0);
        }
        int64_t changed = 0;
        for (int32_t y = 0; y < 240; ++y)
            changed += std::memcmp(b.ScanLine(y), before.ScanLine(y), 320 * 3) != 0;
        EXPECT_GT(changed, 40) << "three bands of marked rows";
        // The middle row band between the top and centre marks stays as it was.
        EXPECT_EQ(std::memcmp(b.ScanLine(60), before.ScanLine(60), 320 * 3), 0);
        for (int32_t y = 0; y < 240; ++y)
            for (int32_t x = 0; x < 320; ++x) {
                const uint8_t* p = b.ScanLine(y) + 3 * x;
                sheet.setPixel(x + (shadow ? 320 : 0), y, qRgb(p[2], p[1], p[0]));
            }
    }
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "zt_watermark_anchors.png";
    sheet.save(QString::fromStdString(out.string()));
}

}  // namespace

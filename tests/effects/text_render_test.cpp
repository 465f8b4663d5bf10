// The text renderer: the logical-font record, the measured boxes, the mixing and edge
// smoothing (exact against scripts/text_mix_oracle.py on hand-made coverage pictures), and
// the glyph path by structure (ink inside its box, sizes and margins, when the text is
// oversampled, transparency). Glyphs come from DejaVu Sans (fonts-dejavu-core) through an
// offscreen graphical application.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>

#include "effects/mypix.h"
#include "test_application.h"
#include "effects_oracle.h"
#include "platform/exception.h"

namespace {

struct TSize {
    int32_t cx = 0, cy = 0;
    bool operator==(const TSize&) const = default;
};
void PrintTo(const TSize& s, std::ostream* os) { *os << s.cx << "x" << s.cy; }

class TextRender : public ::testing::Test {
protected:
    void SetUp() override { TestApplication(); }
    Tmypix pix;
};

void WhitePicture(TBitmap& b, int32_t w, int32_t h) {
    FillBitmap(b, pf24bit, w, h, [](int32_t, int32_t, int32_t) { return 255; });
}

// The box of the pixels that differ from white; Left > Right when there are none.
TRect InkBox(const TBitmap& b) {
    TRect r{b.Width(), b.Height(), -1, -1};
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x)
            if (At(b, x, y, 0) != 255 || At(b, x, y, 1) != 255 || At(b, x, y, 2) != 255)
                r = {std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x), std::max(r.Bottom, y)};
    return r;
}

struct TTextCall {
    int32_t method = 0;
    bool antialias = true;
    std::string text = "Hag";
    int32_t height = 30, width = 0, angle = 0, amplitude = 0, period = 0;
    double transparency = 0;
    TFontStyles style;
};

// Renders the call on a white picture at (x, y) and returns the text bitmap's size.
TSize Render(const Tmypix& pix, TBitmap& dest, const TTextCall& c, int32_t x = 10, int32_t y = 10,
             int32_t w = 400, int32_t h = 300) {
    WhitePicture(dest, w, h);
    int32_t tw = -1, th = -1;
    pix.RenderTextToBitmap(dest, tw, th, c.method, c.antialias, c.text, "DejaVu Sans", c.style, clBlack, x, y,
                           c.height, c.width, c.angle, c.amplitude, c.period, c.transparency);
    return {tw, th};
}

// What the text bitmap measures before any turn: the text with "g" after it, its height
// times 1.16, and the wave's margins on both sides.
TSize MarginBox(const Tmypix& pix, const std::string& text, int32_t height, int32_t width, int32_t amplitude,
                TFontStyles style = {}) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    TFont font;
    font.Name = "DejaVu Sans";
    font.Style = style;
    pix.SetRotatedFont(b.Canvas(), 0, {height, width}, TFontRotation::Upright, font);
    return {b.Canvas().TextWidth(text + "g") + 2 * amplitude,
            Round(b.Canvas().TextHeight(text + "g") * 1.16) + 2 * amplitude};
}

}  // namespace

TEST_F(TextRender, FontRecordCarriesTheNumbersStyleAndFace) {
    struct Case {
        int32_t angle;
        TFontRotation rotate;
        TFontStyles style;
        int32_t escapement, weight;
        uint8_t italic, underline, strikeOut;
    };
    const Case cases[] = {
        {30, TFontRotation::Turned, {fsBold, fsItalic}, -300, 700, 1, 0, 0},
        {-45, TFontRotation::Turned, {fsUnderline, fsStrikeOut}, 450, 0, 0, 1, 1},
        {30, TFontRotation::Upright, {}, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        TFont font;
        font.Name = "DejaVu Serif";
        font.Style = c.style;
        font.Color = clRed;
        font.Charset = 238;
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        pix.SetRotatedFont(b.Canvas(), c.angle, {-24, 9}, c.rotate, font);
        const TLogFont* r = b.Canvas().Font.Handle();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->lfHeight, -24);
        EXPECT_EQ(r->lfWidth, 9);
        EXPECT_EQ(r->lfEscapement, c.escapement);
        EXPECT_EQ(r->lfOrientation, 0);
        EXPECT_EQ(r->lfWeight, c.weight);
        EXPECT_EQ(r->lfItalic, c.italic);
        EXPECT_EQ(r->lfUnderline, c.underline);
        EXPECT_EQ(r->lfStrikeOut, c.strikeOut);
        EXPECT_EQ(r->lfCharSet, 238);
        EXPECT_EQ(r->lfOutPrecision, 6);
        EXPECT_EQ(r->lfClipPrecision, 0);
        EXPECT_EQ(r->lfQuality, 4);
        EXPECT_EQ(r->lfPitchAndFamily, 0);
        EXPECT_EQ(r->lfFaceName, "DejaVu Serif");
        EXPECT_EQ(b.Canvas().Font.Color, clRed);
    }
}

TEST_F(TextRender, MeasuredBoxIsTheUnturnedTextTurned) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    TFont font;
    font.Name = "DejaVu Sans";
    pix.SetRotatedFont(b.Canvas(), 0, {40, 0}, TFontRotation::Upright, font);
    const int32_t w = b.Canvas().TextWidth("Turned"), h = b.Canvas().TextHeight("Turned");
    ASSERT_GT(w, h);
    int32_t mw = 0, mh = 0;
    pix.MeasureRotatedText(mw, mh, "Turned", 0, 0, 40, "DejaVu Sans");
    EXPECT_EQ(mw, w);
    EXPECT_EQ(mh, h);
    pix.MeasureRotatedText(mw, mh, "Turned", 90, 0, 40, "DejaVu Sans");
    EXPECT_EQ(mw, h);
    EXPECT_EQ(mh, w);
    // 30°: truncated, not rounded (w cos 30° + h sin 30° and w sin 30° + h cos 30°).
    const double a = static_cast<float>(30 / 180.0 * std::numbers::pi);
    pix.MeasureRotatedText(mw, mh, "Turned", -30, 0, 40, "DejaVu Sans");
    EXPECT_EQ(mw, static_cast<int32_t>(std::cos(a) * w + std::sin(a) * h));
    EXPECT_EQ(mh, static_cast<int32_t>(std::sin(a) * w + std::cos(a) * h));
}

// The mixing and smoothing against the python3 transcription, on a hand-made coverage
// picture: full ink, partial ink and none, with a busy picture underneath.
struct MixCase {
    const char* name;
    int32_t x, y;
    double transparency;
    bool smoothing;
    int32_t softening;
};

void PrintTo(const MixCase& c, std::ostream* os) { *os << c.name; }

class TextMix : public ::testing::TestWithParam<MixCase> {};

TEST_P(TextMix, MatchesTheOracle) {
    const MixCase& c = GetParam();
    TBitmap dest, text;
    MakeBusyPicture(dest, 20, 15);
    // A 12 × 9 coverage picture: a solid bar, a grey ramp, a lone dot and a grey corner on
    // white.
    FillBitmap(text, pf24bit, 12, 9, [](int32_t x, int32_t y, int32_t) {
        if (x + y <= 1) return 120;
        if (y >= 2 && y <= 5 && x >= 2 && x <= 6) return 0;
        if (y == 7 && x >= 1) return 255 - 23 * x;
        if (x == 10 && y == 2) return 60;
        return 255;
    });
    TBitmap expected;
    TTestFolder folder;
    WritePnmFile(PpmFromBitmap(dest), folder / "dest.ppm");
    WritePnmFile(PpmFromBitmap(text), folder / "text.ppm");
    char args[200];
    std::snprintf(args, sizeof args, "%d %d 200 40 90 %.17g %d %d", c.x, c.y, c.transparency, c.smoothing ? 1 : 0,
                  c.softening);
    RunTool("python3", "python3",
            "python3 " ZT_EFFECTS_SCRIPTS_DIR "/text_mix_oracle.py " + folder / "dest.ppm" + " " + folder / "text.ppm" +
                " " + folder / "out.ppm " + args);
    BitmapFromPnm(ReadPnmFile(folder / "out.ppm"), expected);
    Tmypix pix;
    pix.MixTextBitmap(dest, text, c.x, c.y, RGB(200, 40, 90), c.transparency, c.smoothing, c.softening);
    EXPECT_TRUE(SamePicture(dest, expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextMix,
    ::testing::Values(MixCase{"Inside", 4, 3, 0.0, false, 0}, MixCase{"HalfTransparent", 4, 3, 0.3, false, 0},
                      MixCase{"FromTheFirstRowAndColumn", 0, 0, 0.0, false, 0},
                      MixCase{"SmoothedEdges", 4, 3, 0.0, true, 42},
                      MixCase{"SmoothedAtTheTopLeftEdges", -1, -2, 0.2, true, 100},
                      MixCase{"SmoothedPastTheBottomRight", 11, 8, 0.0, true, 30},
                      MixCase{"WeakSmoothing", 2, 2, 0.0, true, 5}),
    [](const ::testing::TestParamInfo<MixCase>& i) { return std::string(i.param.name); });

TEST_F(TextRender, TransparencyOneLeavesThePictureAndBelowZeroDrawsFully) {
    TBitmap busy, text, a, b;
    MakeBusyPicture(busy, 10, 8);
    FillBitmap(text, pf24bit, 6, 5, [](int32_t x, int32_t, int32_t) { return x * 50; });
    a.Assign(busy);
    pix.MixTextBitmap(a, text, 2, 2, clBlue, 1.0, true, 100);
    EXPECT_EQ(PixelBytes(a), PixelBytes(busy));
    a.Assign(busy);
    b.Assign(busy);
    pix.MixTextBitmap(a, text, 2, 2, clBlue, -0.5, false, 0);
    pix.MixTextBitmap(b, text, 2, 2, clBlue, 0.0, false, 0);
    EXPECT_EQ(PixelBytes(a), PixelBytes(b));
    EXPECT_NE(PixelBytes(a), PixelBytes(busy));
    // A 32-bit picture becomes 24-bit with its colours kept.
    FillBitmap(a, pf32bit, 10, 8, [&](int32_t x, int32_t y, int32_t c) { return c < 3 ? At(busy, x, y, c) : 0; });
    pix.MixTextBitmap(a, text, 2, 2, clBlue, 1.0, false, 0);
    EXPECT_EQ(a.PixelFormat(), pf24bit);
    EXPECT_EQ(PixelBytes(a), PixelBytes(busy));
}

TEST_F(TextRender, TextBitmapSizesAndMargins) {
    const TSize plain = MarginBox(pix, "Hag", 30, 0, 0);
    TBitmap dest;
    // Without oversampling, and oversampled then scaled back: the same box.
    TTextCall c;
    c.antialias = false;
    EXPECT_EQ(Render(pix, dest, c), plain);
    c.antialias = true;
    EXPECT_EQ(Render(pix, dest, c), plain);
    c.method = 1;
    EXPECT_EQ(Render(pix, dest, c), plain);
    // A wave amplitude without a period bends nothing but keeps its margins.
    c.amplitude = 5;
    EXPECT_EQ(Render(pix, dest, c), MarginBox(pix, "Hag", 30, 0, 5));
    // A stretched width widens the box.
    c.amplitude = 0;
    c.width = 30;
    EXPECT_GT(Render(pix, dest, c).cx, plain.cx * 3 / 2);
    // An empty text still has the box of "g".
    c.width = 0;
    c.text.clear();
    EXPECT_EQ(Render(pix, dest, c), MarginBox(pix, "", 30, 0, 0));
}

TEST_F(TextRender, TurnedTextHasTheTurnedBox) {
    const TSize plain = MarginBox(pix, "Hag", 30, 0, 0);
    for (int32_t angle : {30, -60, 135}) {
        SCOPED_TRACE(angle);
        const TRotatedBounds turned = pix.CalcRotatedBounds(angle, plain.cx, plain.cy);
        TBitmap dest;
        TTextCall c;
        c.angle = angle;
        EXPECT_EQ(Render(pix, dest, c), (TSize{turned.NewWidth, turned.NewHeight}));
    }
}

TEST_F(TextRender, InkStaysInsideTheTextBox) {
    struct Case {
        int32_t angle, amplitude, period, method;
    };
    for (const Case& k : {Case{0, 0, 0, 0}, Case{0, 0, 0, 1}, Case{25, 0, 0, 0}, Case{-150, 0, 0, 1},
                          Case{0, 6, 20, 0}}) {
        SCOPED_TRACE(k.angle * 1000 + k.amplitude * 10 + k.method);
        TBitmap dest;
        TTextCall c;
        c.angle = k.angle;
        c.amplitude = k.amplitude;
        c.period = k.period;
        c.method = k.method;
        const TSize box = Render(pix, dest, c, 30, 20);
        const TRect ink = InkBox(dest);
        ASSERT_LE(ink.Left, ink.Right) << "nothing drawn";
        EXPECT_GE(ink.Left, 30);
        EXPECT_GE(ink.Top, 20);
        EXPECT_LT(ink.Right, 30 + box.cx);
        EXPECT_LT(ink.Bottom, 20 + box.cy);
        // Full ink is black, and a real share of the box is inked.
        int32_t black = 0;
        for (int32_t y = ink.Top; y <= ink.Bottom; ++y)
            for (int32_t x = ink.Left; x <= ink.Right; ++x) black += At(dest, x, y, 2) < 40 ? 1 : 0;
        EXPECT_GT(black, 30);
    }
}

TEST_F(TextRender, TurnedOrWavedTextIsAlwaysOversampled) {
    for (const auto& [angle, amplitude, period] : {std::tuple{20, 0, 0}, std::tuple{0, 4, 15}}) {
        SCOPED_TRACE(angle);
        TBitmap smoothed, oversampled;
        TTextCall c;
        c.angle = angle;
        c.amplitude = amplitude;
        c.period = period;
        c.method = 1;
        Render(pix, smoothed, c);
        c.method = 0;
        Render(pix, oversampled, c);
        EXPECT_EQ(PixelBytes(smoothed), PixelBytes(oversampled));
    }
    // Upright and unbent, the two methods differ.
    TBitmap a, b;
    TTextCall c;
    c.method = 1;
    Render(pix, a, c);
    c.method = 0;
    Render(pix, b, c);
    EXPECT_NE(PixelBytes(a), PixelBytes(b));
}

TEST_F(TextRender, TurningIsClockwiseAboutTheTopLeft) {
    // A letter followed by spaces: turned a quarter clockwise the line runs downward, so the
    // letter sits at the top of the box; counterclockwise it runs upward from the bottom.
    for (int32_t angle : {90, -90}) {
        SCOPED_TRACE(angle);
        TBitmap dest;
        TTextCall c;
        c.text = "H            ";
        c.angle = angle;
        const TSize box = Render(pix, dest, c, 10, 10);
        EXPECT_GT(box.cy, box.cx * 2);
        const TRect ink = InkBox(dest);
        ASSERT_LE(ink.Top, ink.Bottom);
        const int32_t middle = 10 + box.cy / 2;
        if (angle > 0) {
            EXPECT_LT(ink.Bottom, middle);
        } else {
            EXPECT_GT(ink.Top, middle);
        }
    }
}

TEST_F(TextRender, FacesThatAreNotInstalledFallBack) {
    TBitmap dest;
    WhitePicture(dest, 200, 80);
    pix.RenderText(dest, 0, true, "Hello", "No Such Face Anywhere", {}, clBlack, 5, 5, 30, 0, 0, 0, 0, 0.0);
    EXPECT_LE(InkBox(dest).Left, InkBox(dest).Right);
}

TEST_F(TextRender, OversizedTextIsRefusedAndThePictureKept) {
    TBitmap dest, before;
    MakeBusyPicture(dest, 20, 20);
    before.Assign(dest);
    EXPECT_THROW(pix.RenderText(dest, 0, true, std::string(400, 'W'), "DejaVu Sans", {}, clBlack, 0, 0, 3000, 0, 0,
                                0, 0, 0.0),
                 EOutOfMemory);
    EXPECT_EQ(PixelBytes(dest), PixelBytes(before));
}

// The wave reads its source through a copy of its own, so a waved text on the main thread
// and a rotation on a worker do not meet (run under ThreadSanitizer in CI).
TEST_F(TextRender, WavedTextBesideARotationOnAWorker) {
    TBitmap alone, turned, expectedTurn;
    MakeBusyPicture(turned, 120, 90);
    expectedTurn.Assign(turned);
    pix.RotateInterpolated(expectedTurn, true, 0.4, 60, 45, 0);
    TTextCall c;
    c.amplitude = 5;
    c.period = 12;
    Render(pix, alone, c);
    std::thread worker([&] {
        Tmypix own;
        for (int i = 0; i < 3; ++i) {
            TBitmap b;
            MakeBusyPicture(b, 120, 90);
            own.RotateInterpolated(b, true, 0.4, 60, 45, 0);
            if (i == 2) turned.Assign(b);
        }
    });
    TBitmap waved;
    for (int i = 0; i < 3; ++i) Render(pix, waved, c);
    worker.join();
    EXPECT_EQ(PixelBytes(waved), PixelBytes(alone));
    EXPECT_EQ(PixelBytes(turned), PixelBytes(expectedTurn));
}

// A sheet of texts for a person to look at, "zt-text-sheet.png" in the temporary folder (or
// ZT_SHEET_DIR): rows of upright text without antialiasing, oversampled and edge-smoothed,
// then turned 30° and −120°, waved, half transparent, bold italic and stretched, each in
// colour on a busy picture.
TEST_F(TextRender, SheetOfTextsForReview) {
    TBitmap sheet;
    MakeBusyPicture(sheet, 900, 700);
    struct Row {
        int32_t method;
        bool antialias;
        int32_t angle, amplitude, period;
        double transparency;
        TFontStyles style;
        int32_t width;
        int32_t x, y;
    };
    const Row rows[] = {
        {0, false, 0, 0, 0, 0.0, {}, 0, 10, 5},         {0, true, 0, 0, 0, 0.0, {}, 0, 10, 65},
        {1, true, 0, 0, 0, 0.0, {}, 0, 10, 125},        {0, true, 30, 0, 0, 0.0, {}, 0, 480, 5},
        {0, true, -120, 0, 0, 0.0, {}, 0, 560, 300},    {0, true, 0, 6, 25, 0.0, {}, 0, 10, 190},
        {1, true, 0, 0, 0, 0.5, {}, 0, 10, 270},        {1, true, 0, 0, 0, 0.0, {fsBold, fsItalic}, 0, 10, 340},
        {0, true, 0, 0, 0, 0.0, {fsUnderline}, 30, 10, 410},
    };
    for (const Row& r : rows)
        pix.RenderText(sheet, r.method, r.antialias, "Zarvo Trelvane", "DejaVu Sans", r.style, RGB(250, 250, 40), r.x,
                       r.y, 44, r.width, r.angle, r.amplitude, r.period, r.transparency);
    const char* dir = std::getenv("ZT_SHEET_DIR");
    const std::string folder = dir && *dir ? std::string(dir) + "/" : SystemTempFolder();
    TTestFolder work;
    WritePnmFile(PpmFromBitmap(sheet), work / "sheet.ppm");
    RunTool("convert", "imagemagick", "convert " + work / "sheet.ppm" + " '" + folder + "zt-text-sheet.png'");
}

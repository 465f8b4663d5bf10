/*
 * Draws lines of text, with a shadow if wanted, onto a bitmap. Render is the entry: it turns the
 * margins into pixels and has Layout search for the largest font size that fits and return the
 * block's position. Layout leaves that size in FittedFontSize, so it has to run before the size is
 * used. Measuring and drawing both go through the painter Paint returns, so a substitute painter
 * sees the whole sequence.
 */
#include "batch/watermark.h"

#include <algorithm>
#include <cstdlib>

#include "effects/bitmap_editor.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

// Borrows the canvas's font for the measurement and puts it back, so drawing code that uses the
// same canvas keeps its font.
int32_t TWatermarkPainter::TextWidth(TBitmap& bitmap, const TFont& font, const std::string& text) {
    TCanvas& canvas = bitmap.Canvas();
    const TFont kept = canvas.Font;
    canvas.Font = font;
    const int32_t w = canvas.TextWidth(text);
    canvas.Font = kept;
    return w;
}

int32_t TWatermarkPainter::TextHeight(TBitmap& bitmap, const TFont& font, const std::string& text) {
    TCanvas& canvas = bitmap.Canvas();
    const TFont kept = canvas.Font;
    canvas.Font = font;
    const int32_t h = canvas.TextHeight(text);
    canvas.Font = kept;
    return h;
}

void TWatermarkPainter::DrawLine(TBitmap& bitmap, const TPoint& position, const std::string& text, const TFont& font,
                                 TWatermarkStyle style, int32_t transparency) {
    Tbitmapeditor().DrawTextWatermark(&bitmap, position, text, font, style, transparency);
}

TWatermark::TWatermark() {
    fWatermarkFont.Name = "times New Roman";
    fWatermarkFont.SetSize(8);
}

// A painter set from outside wins over the built-in one. It is looked up at each call, so it must
// stay valid for the whole of Render.
TWatermarkPainter& TWatermark::Paint() { return Painter ? *Painter : fDefaultPainter; }

// The percentage counts only while the pixel margin is 0 and there is a picture: 5 percent of a
// width of 800 gives 40.
int32_t TWatermark::XMarginPixels() const {
    if (fXMargin != 0 || !Bitmap) return fXMargin;
    return Round(static_cast<long double>(Bitmap->Width()) * fXMarginPercent / 100);
}

int32_t TWatermark::YMarginPixels() const {
    if (fYMargin != 0 || !Bitmap) return fYMargin;
    return Round(static_cast<long double>(Bitmap->Height()) * fYMarginPercent / 100);
}

// Takes the shadow's distance from the size of an "A" in the given font, and its signs from the
// direction. At 7 percent, an "A" 20 wide and 30 high gives 1 and 2, so wstopleft returns -1, -2.
// Small fonts can round to 0.
TPoint TWatermark::ShadowOffsets(const TFont& font) {
    if (!Bitmap || fShadowmode == wsnone) return {0, 0};
    const float p = static_cast<float>(fShadowPercent) / 100.0f;
    const float a = p * static_cast<float>(Paint().TextWidth(*Bitmap, font, "A"));
    const float b = p * static_cast<float>(Paint().TextHeight(*Bitmap, font, "A"));
    const int32_t ra = Round(a), rb = Round(b);
    switch (fShadowmode) {
    case wstopleft: return {-ra, -rb};
    case wsleft: return {-ra, 0};
    case wsbottomleft: return {-ra, rb};
    case wsbottom: return {0, rb};
    case wsbottomright: return {ra, rb};
    case wsright: return {ra, 0};
    case wstopright: return {ra, -rb};
    case wstop: return {0, -rb};
    case wsnone: break;
    }
    return {0, 0};
}

// Needs a picture, which Render has checked. Besides the returned top left corner it sets
// FittedFontSize, 0 meaning that the text fits at no size.
TPoint TWatermark::Layout(int32_t xm, int32_t ym) {
    TBitmap& bitmap = *Bitmap;
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    const std::string pad(static_cast<size_t>(std::max(0, fSpacing)), 'A');
    TFont font = fWatermarkFont;
    if (fAutoscale) {
        // Scales the font by the picture's width plus height against the reference: with a
        // reference of 640 + 480, a 1280 by 960 picture turns size 8 into 16. A reference of 0
        // leaves the size alone.
        const long double reference = static_cast<long double>(fDefaultscalewidth) + fDefaultscaleheight;
        if (reference > 0)
            font.SetSize(Round((static_cast<long double>(width) + height) * fWatermarkFont.Size() / reference));
    }
    // Measured once at the starting size; the search below keeps this allowance while the text
    // shrinks.
    const TPoint shadow = ShadowOffsets(font);
    const int32_t sx = std::abs(shadow.X), sy = std::abs(shadow.Y);
    const int32_t lines = static_cast<int32_t>(fWatermarkLines.size());
    const int32_t maxHeight = Round(static_cast<long double>(height) * fMaxTotalHeightPercent / 100);
    const int32_t maxWidth = Round(static_cast<long double>(width) * fMaxTotalWidthPercent / 100);
    int32_t padW = 0, w = 0, h = 0;
    // Measures the text at a size; true when it fits the largest block allowed.
    const auto fits = [&](int32_t size) {
        // Each call also leaves padW, w and h at the size it tried, and the placement below reads
        // them.
        font.SetSize(size);
        padW = Paint().TextWidth(bitmap, font, pad);
        w = 0;
        h = 0;
        for (const std::string& line : fWatermarkLines) {
            w = std::max(w, Paint().TextWidth(bitmap, font, line));
            h = std::max(h, Paint().TextHeight(bitmap, font, line));
        }
        const int64_t blockH = int64_t{lines} * h + sy;
        // The gaps lie between the lines only: two lines of 20 with 50 percent between them and a
        // shadow of 2 need 10 + 42 = 52. A block exactly as large as the limit does not fit.
        const double total = (lines - 1) * (fInterlinepercent / 100.0 * h) + static_cast<double>(blockH);
        return total < maxHeight && int64_t{sx} + padW + w < maxWidth;
    };
    // The largest size up to the font's own that fits, or 0. The text grows with the size, so
    // the size is found by halving: a font size read from the settings may be in the millions.
    int32_t size = font.Size();
    if (size > 0 && !fits(size)) {
        // From here on high is a size that does not fit, and low ends as one that does, or 0. If
        // 30 is the largest that fits out of 100, the halving stops at 25 with high at 50, and the
        // second loop tries 37, 31, 28, 29 and 30.
        int32_t high = size, low = size / 2;
        while (low > 0 && !fits(low)) {
            high = low;
            low /= 2;
        }
        while (low > 0 && high - low > 1) {
            const int32_t middle = low + (high - low) / 2;
            if (fits(middle))
                low = middle;
            else
                high = middle;
        }
        size = low;
        // The last size tried may have been one that failed, so the measurements are taken again
        // for the chosen one.
        fits(size);
    } else if (size <= 0) {
        fits(size);
    }
    // The extra 2 percent comes after the fit test, so it shifts the right and centred positions
    // without affecting the size.
    w = Round(w * 1.02L);
    const int32_t lineBlock = lines * h;
    FittedFontSize = std::max(0, size);

    // With a width of 800, padding 20, text 204, shadow 2 and margin 40, left is 62 and right is
    // 534.
    const int32_t left = padW + sx + xm, right = width - padW - w - sx - xm;
    const int32_t middle = (height - lineBlock) / 2, bottom = height - ym - lineBlock - sy, top = ym + sy;
    switch (fAlignedto) {
    case waCenterLeft: return {left, middle};
    case waBottomLeft: return {left, bottom};
    case waTopLeft: return {left, top};
    case waCenter: return {(width - w) / 2, middle};
    case waBottomCenter: return {(width - w - sx) / 2, bottom};
    case waTopCenter: return {(width - w) / 2, top};
    case waCenterRight: return {right, middle};
    case waBottomRight: return {right, bottom};
    case waTopRight: return {right, top};
    case wanone: break;
    }
    // Without an alignment the absolute position is used as it is, and the margins play no part.
    return {fAbsolutex, fAbsolutey};
}

void TWatermark::Render() {
    if (!Bitmap || fWatermarkLines.empty()) return;
    if (Bitmap->Width() < 1 || Bitmap->Height() < 1) return;
    const TPoint at = Layout(XMarginPixels(), YMarginPixels());
    // At size 0 the font would fall back to its face's default size and overflow the
    // picture: a block that fits at no size is not drawn.
    if (FittedFontSize <= 0) return;
    TWatermarkStyle kind = TWatermarkStyle::Lighten;
    switch (fBlendMode) {
    case wbwater: kind = TWatermarkStyle::Lighten; break;
    case wbwatercolor: kind = TWatermarkStyle::Shade; break;
    case wbcolor: kind = TWatermarkStyle::FontColor; break;
    case wbinvert: kind = TWatermarkStyle::Invert; break;
    case wbflexible: kind = static_cast<TWatermarkStyle>(4); break;
    }
    const TPoint shadow = fShadowmode != wsnone ? ShadowOffsets(fWatermarkFont) : TPoint{0, 0};
    // The component's font takes the fitted size while it draws and gets its own back after,
    // also when drawing fails.
    struct TSizeBack {
        TFont& font;
        int32_t height;
        ~TSizeBack() { font.SetHeight(height); }
    } sizeBack{fWatermarkFont, fWatermarkFont.Height()};
    fWatermarkFont.SetSize(FittedFontSize);
    // Transparency is a percentage: more than 100 would turn the blend past the picture.
    const uint32_t transparence = std::min<uint32_t>(fTransparence, 100);
    // Line i starts i line heights and gaps down: at height 20 and 50 percent, the lines start at
    // 0, 30 and 60.
    const auto lineTop = [&](size_t i, int32_t lineH) {
        return static_cast<int32_t>(i) * (lineH + Round(fInterlinepercent / 100.0L * lineH));
    };
    // Each pass blends over the result of the one before; with 0 passes nothing is drawn.
    for (uint32_t pass = 0; pass < fNumberofPasses; ++pass) {
        if (fShadowmode != wsnone) {
            struct TColourBack {
                TFont& font;
                TColor colour;
                ~TColourBack() { font.Color = colour; }
            } colourBack{fWatermarkFont, fWatermarkFont.Color};
            // The text's own colour returns when this block ends, before the text itself is drawn.
            fWatermarkFont.Color = clBlack;
            for (size_t i = 0; i < fWatermarkLines.size(); ++i) {
                const int32_t lineH = Paint().TextHeight(*Bitmap, fWatermarkFont, fWatermarkLines[i]);
                // The shadow is always fainter than or equal to the text in transparency terms: 0
                // becomes 75, 60 becomes 90 and 100 stays 100.
                Paint().DrawLine(*Bitmap, TPoint{at.X + shadow.X, lineTop(i, lineH) + at.Y + shadow.Y},
                                 fWatermarkLines[i], fWatermarkFont, TWatermarkStyle::FontColor,
                                 static_cast<int32_t>((transparence + 300) / 4));
            }
        }
        // The text follows after all the shadows, so no line's shadow covers another line's text
        // within a pass.
        for (size_t i = 0; i < fWatermarkLines.size(); ++i) {
            const int32_t lineH = Paint().TextHeight(*Bitmap, fWatermarkFont, fWatermarkLines[i]);
            Paint().DrawLine(*Bitmap, TPoint{at.X, lineTop(i, lineH) + at.Y}, fWatermarkLines[i], fWatermarkFont,
                             kind, static_cast<int32_t>(transparence));
        }
    }
}

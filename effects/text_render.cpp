// Text drawn into pictures: the text is drawn black on white into a private bitmap with a
// font that may be turned, bent by a two-way wave and smoothed, then mixed into the picture
// in the text colour. The glyph shapes are the font engine's; the sizes, margins, mixing and
// smoothing are ours and exact.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "platform/exception.h"

namespace {

// A text bitmap larger than this (in pixels, or on one side) is refused rather than
// allocated: the sizes come from project files as well as from the user.
constexpr int64_t kMaxTextPixels = int64_t{1} << 28;
constexpr int32_t kMaxTextSide = 1 << 18;

void CheckTextSize(int64_t width, int64_t height) {
    if (width > kMaxTextSide || height > kMaxTextSide || width * height > kMaxTextPixels)
        throw EOutOfMemory("The text is too large to be drawn");
}

// Text width and height of text with a "g" after it (room for descenders and slanted
// strokes), plus the wave's margins.
void MeasureWithMargins(TCanvas& canvas, const std::string& text, int32_t waveAmplitude, int32_t& width,
                        int32_t& height) {
    const std::string measured = text + "g";
    const int64_t w = int64_t{canvas.TextWidth(measured)} + 2 * int64_t{waveAmplitude};
    const int64_t h = int64_t{Round(canvas.TextHeight(measured) * 1.16)} + 2 * int64_t{waveAmplitude};
    CheckTextSize(w, h);
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
}

}  // namespace

TLogFont Tmypix::RotatedFontRecord(int32_t angle, TFontExtent extent, TFontRotation rotate, const TFont& font) const {
    TLogFont record;
    record.lfHeight = extent.Height;
    record.lfWidth = extent.Width;
    record.lfEscapement = rotate == TFontRotation::Turned ? MulWrap(-10, angle) : 0;
    record.lfOrientation = 0;
    record.lfWeight = font.Style.Contains(fsBold) ? FW_BOLD : 0;
    record.lfItalic = font.Style.Contains(fsItalic) ? 1 : 0;
    record.lfUnderline = font.Style.Contains(fsUnderline) ? 1 : 0;
    record.lfStrikeOut = font.Style.Contains(fsStrikeOut) ? 1 : 0;
    record.lfCharSet = font.Charset;
    record.lfOutPrecision = OUT_RASTER_PRECIS;
    record.lfClipPrecision = 0;
    record.lfQuality = ANTIALIASED_QUALITY;
    record.lfPitchAndFamily = 0;
    record.lfFaceName = font.Name;
    return record;
}

void Tmypix::SetRotatedFont(TCanvas& canvas, int32_t angle, TFontExtent extent, TFontRotation rotate,
                            const TFont& font) const {
    canvas.Font.SetHandle(RotatedFontRecord(angle, extent, rotate, font));
    canvas.Font.Color = font.Color;
}

void Tmypix::MeasureRotatedText(int32_t& width, int32_t& height, const std::string& text, int32_t angle,
                                int32_t fontWidth, int32_t fontHeight, const std::string& fontName) const {
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    TFont font;
    font.Name = fontName;
    font.SetHeight(fontHeight);
    SetRotatedFont(bitmap.Canvas(), angle, {fontHeight, fontWidth}, TFontRotation::Upright, font);
    const int32_t w = bitmap.Canvas().TextWidth(text);
    const int32_t h = bitmap.Canvas().TextHeight(text);
    width = w;
    height = h;
    if (angle != 0) {
        // The angle in radians is held in single precision; the rest in full precision.
        const float a = static_cast<float>(angle / 180.0L * std::numbers::pi_v<long double>);
        const long double c = std::cos(static_cast<long double>(a));
        const long double s = std::sin(static_cast<long double>(a));
        width = Trunc(std::fabs(c * w) + std::fabs(s * h));
        height = Trunc(std::fabs(s * w) + std::fabs(c * h));
    }
}

void Tmypix::MixTextBitmap(TBitmap& dest, const TBitmap& textBitmap, int32_t x, int32_t y, TColor color,
                           double transparency, bool edgeSmoothing, int32_t softening) const {
    if (dest.PixelFormat() != pf24bit) ConvertPixelFormat(dest, pf24bit);
    if (textBitmap.PixelFormat() != pf24bit) return;
    const double t = transparency > 0 ? transparency : 0.0;
    const int32_t w = textBitmap.Width(), h = textBitmap.Height();
    // The mixed area: the text bitmap's place on dest, from dest's first row and column on.
    const int32_t left = std::max(0, x), top = std::max(0, y);
    const int32_t right = static_cast<int32_t>(std::min<int64_t>(int64_t{x} + w, dest.Width()));
    const int32_t bottom = static_cast<int32_t>(std::min<int64_t>(int64_t{y} + h, dest.Height()));
    if (left >= right || top >= bottom) return;
    const TColor rgb = ColorToRGB(color);
    const double colour[3] = {static_cast<double>(GetBValue(rgb)), static_cast<double>(GetGValue(rgb)),
                              static_cast<double>(GetRValue(rgb))};
    const int32_t areaWidth = right - left, areaHeight = bottom - top;
    // Which pixels of the area the text reached (k < 1), for the edge smoothing.
    std::vector<uint8_t> marked;
    if (edgeSmoothing) marked.assign(static_cast<size_t>(areaWidth) * static_cast<size_t>(areaHeight), 0);
    for (int32_t py = top; py < bottom; ++py) {
        const uint8_t* text = textBitmap.ScanLine(py - y);
        uint8_t* row = dest.ScanLine(py);
        for (int32_t px = left; px < right; ++px) {
            const double c = text[3 * (px - x) + 2] / 255.0;
            const double k = t + (1 - t) * c * c;
            uint8_t* p = row + 3 * px;
            for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<uint8_t>(ClampTo(Round(k * p[ch] + (1 - k) * colour[ch]), 0, 255));
            if (edgeSmoothing && k < 1)
                marked[static_cast<size_t>(py - top) * static_cast<size_t>(areaWidth) + static_cast<size_t>(px - left)] = 1;
        }
    }
    if (!edgeSmoothing) return;

    // Edge smoothing reads a snapshot of the mixed area only. A pixel on the text bitmap's
    // own border is left as mixed (its block would reach past the text); at dest's edges
    // the block is what lies inside dest, and its mean is taken over those pixels.
    std::vector<uint8_t> snapshot(static_cast<size_t>(areaWidth) * 3 * static_cast<size_t>(areaHeight));
    for (int32_t py = top; py < bottom; ++py)
        std::copy_n(dest.ScanLine(py) + 3 * left, 3 * areaWidth,
                    snapshot.begin() + static_cast<ptrdiff_t>(py - top) * 3 * areaWidth);
    const auto snap = [&](int32_t px, int32_t py, int ch) {
        return snapshot[(static_cast<size_t>(py - top) * static_cast<size_t>(areaWidth) + static_cast<size_t>(px - left)) * 3 + static_cast<size_t>(ch)];
    };
    const auto isMarked = [&](int32_t px, int32_t py) {
        return marked[static_cast<size_t>(py - top) * static_cast<size_t>(areaWidth) + static_cast<size_t>(px - left)] != 0;
    };
    const int32_t e = Round(softening * 0.5);
    const int32_t firstRow = std::max(top, y + 1);
    const int32_t lastRow = static_cast<int32_t>(std::min<int64_t>(int64_t{y} + h - 2, bottom - 1));
    const int32_t firstColumn = std::max(left, x + 1);
    const int32_t lastColumn = static_cast<int32_t>(std::min<int64_t>(int64_t{x} + w - 2, right - 1));
    for (int32_t py = firstRow; py <= lastRow; ++py) {
        uint8_t* row = dest.ScanLine(py);
        const int32_t y0 = std::max(top, py - 1), y1 = std::min(bottom - 1, py + 1);
        for (int32_t px = firstColumn; px <= lastColumn; ++px) {
            const int32_t x0 = std::max(left, px - 1), x1 = std::min(right - 1, px + 1);
            int32_t n = 0;
            for (int32_t by = y0; by <= y1; ++by)
                for (int32_t bx = x0; bx <= x1; ++bx) n += isMarked(bx, by) ? 1 : 0;
            if (n == 0 || n == 9) continue;
            const int32_t d = std::max(1, (9 - n) / 2);
            const int32_t share = std::max(0, e / d);
            const double a = std::sqrt(share / 100.0);
            const int32_t cells = (y1 - y0 + 1) * (x1 - x0 + 1);
            for (int ch = 0; ch < 3; ++ch) {
                int32_t sum = 0;
                for (int32_t by = y0; by <= y1; ++by)
                    for (int32_t bx = x0; bx <= x1; ++bx) sum += snap(bx, by, ch);
                const double v = snap(px, py, ch);
                row[3 * px + ch] = static_cast<uint8_t>(ClampTo(Round(v * (1 - a) + a * sum / cells), 0, 255));
            }
        }
    }
    dest.Changed();
}

void Tmypix::RenderTextToBitmap(TBitmap& dest, int32_t& textWidth, int32_t& textHeight, int32_t antialiasMethod,
                                bool antialias, const std::string& text, const std::string& fontName,
                                TFontStyles fontStyle, TColor color, int32_t x, int32_t y, int32_t fontHeight,
                                int32_t fontWidth, int32_t angle, int32_t waveAmplitude, int32_t wavePeriod,
                                double transparency) const {
    const bool rotated = angle != 0;
    const bool waved = waveAmplitude >= 1 && wavePeriod >= 1;
    if (rotated || waved) antialiasMethod = 0;
    const bool oversample = antialias && antialiasMethod == 0;
    const bool smoothEdges = antialias && antialiasMethod == 1;
    // A negative wave amplitude would take its margins away.
    const int32_t margin = std::max(0, waveAmplitude);

    // The constants grow with the font's size; a negative height is a size as well.
    const int32_t m = std::min(20, Round((std::abs(static_cast<double>(fontHeight)) * 0.8 +
                                          std::abs(static_cast<double>(fontWidth)) * 0.4) / 2));
    const double t = std::min(2.3, (60 - 3 * m) / 100.0 + (antialiasMethod == 1 ? 1.0 : 1.6));
    const int32_t s = std::min(100, Round(m * 2.1));

    TFont font;
    font.Name = fontName;
    font.Style = fontStyle;
    font.SetHeight(fontHeight);
    font.Color = clBlack;
    TBitmap textBitmap;
    textBitmap.SetPixelFormat(pf24bit);
    TCanvas& canvas = textBitmap.Canvas();
    const TFontRotation rotation = rotated ? TFontRotation::Turned : TFontRotation::Upright;
    SetRotatedFont(canvas, angle, {fontHeight, fontWidth}, rotation, font);

    int32_t w = 0, h = 0;
    MeasureWithMargins(canvas, text, margin, w, h);
    int32_t width = w, height = h;
    if (oversample) {
        SetRotatedFont(canvas, angle, {Round(t * fontHeight), Round(t * fontWidth)}, rotation, font);
        MeasureWithMargins(canvas, text, margin, width, height);
    }
    int32_t tx = margin, ty = margin;
    if (rotated) {
        const TRotatedBounds box = CalcRotatedBounds(angle, width, height);
        width = box.NewWidth;
        height = box.NewHeight;
        tx = box.CornerX;
        ty = box.CornerY;
    }
    width = std::max(0, width);
    height = std::max(0, height);
    CheckTextSize(width, height);

    textBitmap.SetSize(width, height);
    canvas.Brush.Color = clWhite;
    canvas.Brush.Style = bsSolid;
    canvas.FillRect({0, 0, width, height});
    canvas.Brush.Style = bsClear;
    canvas.TextOut(tx, ty, text);
    if (waved) WaveDistort2D(textBitmap, 0, 0, width, height, waveAmplitude, wavePeriod, wavePeriod, true);

    if (oversample && !textBitmap.Empty()) {
        int32_t finalWidth = w, finalHeight = h;
        if (rotated) {
            const TRotatedBounds box = CalcRotatedBounds(angle, w, h);
            finalWidth = box.NewWidth;
            finalHeight = box.NewHeight;
        }
        // The large drawing is softened before it is scaled down.
        Soften(textBitmap, 0, 0, width, height, std::min(100, s + 15));
        ResizeBilinear24(textBitmap, finalWidth, finalHeight);
    }

    MixTextBitmap(dest, textBitmap, x, y, color, transparency, smoothEdges, s);
    textWidth = textBitmap.Width();
    textHeight = textBitmap.Height();
}

void Tmypix::RenderText(TBitmap& dest, int32_t antialiasMethod, bool antialias, const std::string& text,
                        const std::string& fontName, TFontStyles fontStyle, TColor color, int32_t x, int32_t y,
                        int32_t fontHeight, int32_t fontWidth, int32_t angle, int32_t waveAmplitude,
                        int32_t wavePeriod, double transparency) const {
    int32_t width = 0, height = 0;
    RenderTextToBitmap(dest, width, height, antialiasMethod, antialias, text, fontName, fontStyle, color, x, y,
                       fontHeight, fontWidth, angle, waveAmplitude, wavePeriod, transparency);
}

/*
 * Works out window scaling and the interface colours. The canvas shades are globals derived from
 * InterfaceColor, so they must be derived again whenever it changes; SetInterfaceColor does this,
 * and also stores the colour.
 */
#include "shell/services/screen_adjust.h"

#include <algorithm>

#include "platform/arith.h"
#include "shell/services/settings_store.h"

TColor InterfaceColor = RGB(192, 192, 192);
TColor CanvasColorBright = RGB(192, 192, 192);
TColor CanvasColorMedium = RGB(115, 115, 115);
TColor CanvasColorDark = RGB(58, 58, 58);
int32_t SkinColorMode = 0;

TFormScale ComputeFormScale(int32_t width, int32_t height, int32_t designWidth, int32_t designHeight, bool keepSize,
                            bool reduce, TFormKind kind, int32_t ppi) {
    TFormScale s;
    // The cap keeps the font term below from going negative: 96 gives 10 or 11 points, 150 and
    // above give 8 or 9.
    ppi = std::min(ppi, 150);
    const double w = width, h = height, dw = designWidth, dh = designHeight;
    // A window within 10% of its design size in both directions is not reduced.
    if (w <= 1.1 * dw && h <= 1.1 * dh) reduce = false;
    if (reduce && int64_t{width} + height > 1750) {
        s.E = kind == TFormKind::MainWindow ? 0.84 : 0.8;
        // Replaces the factor just chosen: 1024 x 768 (1792) gives a main window 0.84, 1920 x 1080
        // (3000) gives it 0.76.
        if (int64_t{width} + height > 2050) s.E = kind == TFormKind::ToolWindow ? 0.72 : 0.76;
    }
    const double gx = dw > 0 ? w / dw : 1, gy = dh > 0 ? h / dh : 1;
    if (!keepSize) {
        if (gx > 1.4 && gy > 1.4) s.FontSize = Round((150.0L - ppi) * 5 / 150 + 8);
        if (gx > 2 && gy > 2) s.FontSize = Round((150.0L - ppi) * 5 / 150 + 9);
    }
    s.Sx = gx * s.E;
    s.Sy = gy * s.E;
    return s;
}

// The added 0.49 is scaled too: at scale 2, position 10 becomes 21, while an extent of 10 becomes
// 20.
int32_t ScaledPosition(double scale, int32_t value) { return Round(static_cast<long double>(scale) * (value + 0.49L)); }

int32_t ScaledExtent(double scale, int32_t value) { return Round(static_cast<long double>(scale) * value); }

TColor LightenedInterfaceColor(TColor rgb) {
    const int32_t r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
    // Lightened channels are at least 180, so a second pass changes nothing. Grey 100 becomes 226,
    // 226, 227.
    if ((30 * r + 60 * g + 10 * b) / 100 >= 180) return RGB(r, g, b);
    auto lighten = [](int32_t c, long double k) { return static_cast<uint8_t>(std::min(255, Round(c * k * 0.4L + 180))); };
    return RGB(lighten(r, 1.16L), lighten(g, 1.16L), lighten(b, 1.18L));
}

TColor ScaledColor(TColor rgb, double factor) {
    auto channel = [factor](uint8_t c) { return static_cast<uint8_t>(std::clamp(Round(static_cast<long double>(c) * factor), 0, 255)); };
    return RGB(channel(GetRValue(rgb)), channel(GetGValue(rgb)), channel(GetBValue(rgb)));
}

void SetInterfaceColor(TColor colour) {
    InterfaceColor = LightenedInterfaceColor(ColorToRGB(colour) & 0x00FFFFFF);
    RegWriteInteger("Interface", "skin_color", static_cast<int32_t>(InterfaceColor));
    DeriveInterfaceShades();
}

void DeriveInterfaceShades() {
    // For 192 grey this gives 192, 115 and 58, the initial values above.
    CanvasColorBright = InterfaceColor;
    CanvasColorMedium = ScaledColor(InterfaceColor, 0.6);
    CanvasColorDark = ScaledColor(InterfaceColor, 0.3);
}

TColor CanvasColorOfMode(int32_t mode) {
    switch (mode) {
        case 1: return CanvasColorMedium;
        case 2: return CanvasColorDark;
        // Mode 0 and unknown stored modes both land here.
        default: return CanvasColorBright;
    }
}

void LoadSkinColorMode() { SkinColorMode = RegReadInteger("Interface", "Skin_ColorMode", SkinColorMode); }

void SaveSkinColorMode() { RegWriteInteger("Interface", "Skin_ColorMode", SkinColorMode); }

// One operation of the resampler, the lights or the adjustment engine's effects as a whole
// process, for the paired comparisons with libvips and ImageMagick:
//   zt_engine_effects_driver <operation> <value> in.ppm out.ppm
// lanczos3, mitchell and nearest scale both sides by value; rgbnoise removes noise with the
// amount value; light adds the elliptic spot (value: its half width in pixels) at the
// centre; glow and negative run ColorGlowEffect and NegativeVariation over the whole
// picture in orange (value unused); watermark draws value lines of text.
#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bitmap_ppm.h"
#include "effects/bitmap_editor.h"
#include "effects/mypix.h"
#include "effects/resample32.h"
#include "platform/arith.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: zt_engine_effects_driver lanczos3|mitchell|nearest|rgbnoise|light|glow|negative|watermark "
                     "<value> in.ppm out.ppm\n");
        return 2;
    }
    const std::string op = argv[1];
    const double value = std::atof(argv[2]);
    TBitmap bitmap;
    if (!ReadPpm(argv[3], bitmap)) {
        std::fprintf(stderr, "cannot read %s\n", argv[3]);
        return 1;
    }
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    const int32_t sw = std::max(1, Round(w * value)), sh = std::max(1, Round(h * value));
    const TRect whole{0, 0, w, h};
    Tbitmapeditor engine;
    if (op == "lanczos3" || op == "mitchell") {
        const auto& row = resample32::ResampleFilterTable[op == "lanczos3" ? resample32::kLanczos3Row
                                                                           : resample32::kMitchellRow];
        resample32::ResampleBitmap32(bitmap, sw, sh, row.Filter, row.Support);
    } else if (op == "nearest") {
        engine.ResizeNearest(&bitmap, sw, sh);
    } else if (op == "rgbnoise") {
        engine.RemoveRgbNoise(static_cast<int32_t>(value), &bitmap, whole);
    } else if (op == "light") {
        const int32_t r = static_cast<int32_t>(value);
        Tmypix().RenderLighting(TLightMode::Ellipse, bitmap, 0, 0, w, h, 20, w / 2, h / 2, r, r * 2 / 3, 2, 1, 0,
                                RGB(255, 220, 160), 0.3, true);
    } else if (op == "glow") {
        engine.ColorGlowEffect(&bitmap, whole, RGB(255, 140, 0), 255, TBeBlendMode::HlsColor);
    } else if (op == "negative") {
        engine.NegativeVariation(&bitmap, whole, RGB(255, 140, 0), 255, TBeBlendMode::Replace);
    } else if (op == "watermark") {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);  // text needs no screen
        int qtArgc = 1;
        char name[] = "zt_engine_effects_driver";
        char* qtArgv[] = {name, nullptr};
        QGuiApplication app(qtArgc, qtArgv);
        TFont font;
        font.SetHeight(-120);
        font.Color = RGB(200, 100, 0);
        for (int32_t line = 0; line < static_cast<int32_t>(value); ++line)
            engine.DrawTextWatermark(&bitmap, TPoint{100, 100 + 150 * line}, "Zarvo Trelvane 6", font,
                                     TWatermarkStyle::Shade, 20);
    } else {
        std::fprintf(stderr, "unknown operation %s\n", op.c_str());
        return 2;
    }
    return WritePpm(bitmap, argv[4]) ? 0 : 1;
}

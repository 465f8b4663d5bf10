// One distortion, gradient or tone operation of the pixel library as a whole process, for
// the paired comparisons with libvips and ImageMagick:
//   zt_effects_driver <operation> <value> in.ppm out.ppm
// rotate and rotinterp turn by value degrees with Enlarge about the centre; skew and whirl
// take degrees; wave takes the amplitude (wavelength 100 pixels, as "convert -wave
// <value>x100"); spray the radius; gradient 0 (linear) or 1 (circular) of four stops;
// autolevels the percent; huesat 0 (lightness 10, saturation 20, hue 9 degrees);
// photofilter the filter index at density 100; sepia 0; gradmap 0 (navy to orange);
// buttonize the thickness (light from the top right, white); flip 0; tiles the count a
// side (no gap); borders the size of each border (white); fisheye the factor; rank the mode
// (0 median, 1 minimum, 2 maximum of 3 x 3); soften the amount; sharpen the amount of the
// adaptive sharpen; glass the amplitude (frequency 0.05); bevel the shift of the two bevel
// steps; removenoise the kind; jpegartifacts 0; text the height in pixels of a line turned
// 30 degrees, oversampled, at (500, 500).
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>

#include <QGuiApplication>
#include <memory>

#include "effects/mypix.h"
#include "bitmap_ppm.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: zt_effects_driver rotate|rotinterp|skew|whirl|wave|spray|gradient|autolevels|huesat|"
                     "photofilter|sepia|gradmap|buttonize|flip|tiles|borders|fisheye|rank|soften|sharpen|glass|"
                     "bevel|removenoise|jpegartifacts|text "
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
    const Tmypix pix;
    const double radians = value * std::numbers::pi / 180;
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    if (op == "rotate") {
        pix.Rotate(bitmap, true, radians, w / 2, h / 2);
    } else if (op == "rotinterp") {
        pix.RotateInterpolated(bitmap, true, radians, w / 2, h / 2, 0);
    } else if (op == "skew") {
        pix.Skew(bitmap, true, radians);
    } else if (op == "whirl") {
        pix.Whirlpool(bitmap, true, radians);
    } else if (op == "wave") {
        pix.WaveDistort(bitmap, 0, 0, w, h, static_cast<int32_t>(value), Round(100 / (2 * std::numbers::pi)), 0, true);
    } else if (op == "spray") {
        pix.Spray(bitmap, 0, 0, w, h, static_cast<int32_t>(value));
    } else if (op == "gradient") {
        Tmultigradient g;
        const uint8_t colours[4][3] = {{250, 40, 20}, {250, 220, 40}, {30, 160, 250}, {20, 20, 90}};
        for (int32_t i = 0; i < 4; ++i) {
            TBGRTriple c;
            c.rgbtRed = colours[i][0], c.rgbtGreen = colours[i][1], c.rgbtBlue = colours[i][2];
            g.Colors.push_back(c);
            g.Widths.push_back(i == 3 ? 0 : 33);
            g.Amounts.push_back(100);
        }
        pix.FillMultiGradient(bitmap, {0, 0, w, h}, {0, 0, w, h}, g, {50, 50}, 0, TBlendMode::Normal,
                              TGradientInterpolation::Straight,
                              value == 1 ? Tgradienttype::gtcircular : Tgradienttype::gtlinear);
    } else if (op == "autolevels") {
        pix.AutoLevelsPerChannel(bitmap, 0, 0, w, h, static_cast<int32_t>(value), false, nullptr);
    } else if (op == "huesat") {
        pix.AdjustHueSaturation(bitmap, 0, 0, w, h, 9, 10, 20, THueRange{});
    } else if (op == "photofilter") {
        std::string note, name, colourName;
        TColor used = 0;
        pix.ApplyPhotoFilter(note, name, colourName, used, bitmap, 0, 0, w, h, 100, false, 0,
                             static_cast<int32_t>(value));
    } else if (op == "sepia") {
        pix.SepiaClassic(bitmap, 0, 0, w, h);
    } else if (op == "gradmap") {
        std::array<TBGRTriple, 256> map{};
        for (int32_t i = 0; i < 256; ++i)
            map[i] = TBGRTriple{static_cast<uint8_t>(128 - i / 2), static_cast<uint8_t>(165 * i / 255),
                                static_cast<uint8_t>(i)};
        pix.ApplyGradientMap(bitmap, TBlendMode::Normal, 0, 0, 0, w, h, map);
    } else if (op == "buttonize") {
        pix.Buttonize(bitmap, 0, 0, w, h, static_cast<int32_t>(value), TButtonLight::TopRight, clWhite);
    } else if (op == "flip") {
        pix.FlipHorizontal(bitmap);
    } else if (op == "tiles") {
        pix.Tiles(bitmap, static_cast<int32_t>(value), 0, false);
    } else if (op == "borders") {
        const int32_t b = static_cast<int32_t>(value);
        pix.AddBorders(bitmap, b, b, b, b, clWhite);
    } else if (op == "fisheye") {
        pix.FisheyeDistort(bitmap, value);
    } else if (op == "rank") {
        pix.RankFilter3x3(static_cast<int32_t>(value), 100, bitmap, 0, 0, w, h);
    } else if (op == "soften") {
        pix.Soften(bitmap, 0, 0, w, h, static_cast<int32_t>(value));
    } else if (op == "sharpen") {
        pix.SharpenAdaptive(bitmap, 0, 0, w, h, 0, static_cast<int32_t>(value));
    } else if (op == "glass") {
        pix.GlassDisplace(bitmap, 0, 0, w, h, value, 0.05);
    } else if (op == "bevel") {
        const int32_t shift = static_cast<int32_t>(value);
        TBitmap relief;
        pix.BuildBevelReliefMap(relief, bitmap, shift, shift, 50);
        pix.AddReliefShading(bitmap, relief, TReliefDirection::Lighten, 50);
    } else if (op == "removenoise") {
        pix.RemoveNoise(bitmap, 0, 0, w, h, static_cast<int32_t>(value));
    } else if (op == "jpegartifacts") {
        pix.RemoveJpegArtifacts(bitmap, 0, 0, w, h);
    } else if (op == "text") {
        // Glyphs need the font engine of a graphical application, without a screen.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        int qtArgc = 1;
        const auto app = std::make_unique<QGuiApplication>(qtArgc, argv);
        pix.RenderText(bitmap, 0, true, "Zarvo Trelvane", "DejaVu Sans", {}, clYellow, 500, 500,
                       -static_cast<int32_t>(value), 0, 30, 0, 0, 0);
    } else {
        std::fprintf(stderr, "unknown operation %s\n", op.c_str());
        return 2;
    }
    return WritePpm(bitmap, argv[4]) ? 0 : 1;
}

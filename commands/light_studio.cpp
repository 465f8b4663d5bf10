/*
 * Derives slider limits for three light effects and draws the chosen one into a bitmap's pixels.
 * RenderLight scales the settings to the working bitmap, passes two effects to the pixel library
 * and the third to RenderNova, and applies the global gamma last, so that it acts on the finished
 * light.
 */
#include "commands/light_studio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "editing/document.h"
#include "effects/mypix.h"
#include "platform/arith.h"
#include "platform/random.h"
#include "platform/vcl_bitmap.h"

// The centre may lie 30% outside the picture, and the size limits follow its diagonal. For 400 ×
// 300 the diagonal is 500, so X runs from -120 to 520 and S4 ends at 125, 500 or 83 by effect. The
// lower bound of 1 keeps a tiny picture's maximum from falling below the minimum.
TLightRanges LightRanges(TLightEffect effect, int32_t w, int32_t h) {
    const double d = std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h);
    TLightRanges r;
    r.X = {-Round(0.3L * w), w + Round(0.3L * w)};
    r.Y = {-Round(0.3L * h), h + Round(0.3L * h)};
    switch (effect) {
    case TLightEffect::DoubleRay:
        r.S4 = {1, std::max(1, Round(d / 4))};
        r.S5 = {1, 20};
        break;
    case TLightEffect::Spot:
        r.S4 = {1, std::max(1, Round(d))};
        r.S5 = r.S4;
        break;
    case TLightEffect::Nova:
        r.S4 = {1, std::max(1, Round(d / 6))};
        r.S5 = {1, 150};
        break;
    }
    return r;
}

void RenderLight(TBitmap& picture, const TRect& rect, double scale, const TLightSettings& st) {
    if (picture.PixelFormat() != pf24bit) picture.SetPixelFormat(pf24bit);
    const long double s = scale;
    const int32_t x = Round(st.X * s), y = Round(st.Y * s);
    int32_t s4 = Round(st.S4 * s);
    // Only the spot's S5 is a length in pixels; otherwise it is an opening or a count and must not
    // change with the view's scale.
    int32_t s5 = st.Effect == TLightEffect::Spot ? Round(st.S5 * s) : st.S5;
    Tmypix& pix = PixelLibrary();
    const double ambient = 1 - st.Luminosity / 100.0;
    switch (st.Effect) {
    case TLightEffect::DoubleRay:
        pix.RenderLighting(TLightMode::Ray, picture, rect.Left, rect.Top, rect.Right, rect.Bottom, st.Neutral, x, y, s5,
                           s4, s4, s5, st.Angle, st.Color, ambient, true);
        break;
    case TLightEffect::Spot:
        // In the fit view a small axis can round to 0; the spot keeps both at one pixel or more.
        s4 = std::max(1, s4);
        s5 = std::max(1, s5);
        pix.RenderLighting(TLightMode::Ellipse, picture, rect.Left, rect.Top, rect.Right, rect.Bottom, st.Neutral, x, y,
                           s5, s4, s4, s5, -st.Angle, st.Color, ambient, true);
        break;
    case TLightEffect::Nova:
        RenderNova(picture, rect.Left, rect.Top, rect.Right, rect.Bottom, GetRValue(st.Color), GetGValue(st.Color),
                   GetBValue(st.Color), x, y, std::max(1, s4), std::max(1, s5));
        break;
    }
    // A Global of 50 passes 1.55; the floor of 0.001 keeps the value positive from -105 downwards.
    if (st.Global != 0)
        pix.ApplyChannelGamma(picture, rect.Left, rect.Top, rect.Right, rect.Bottom,
                              std::max(st.Global / 100.0 + 1.05, 0.001), 1.05, 1.05, 1.05);
}

void RenderNova(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t red, int32_t green,
                int32_t blue, int32_t cx, int32_t cy, int32_t radius, int32_t spikes, int32_t, int32_t, int32_t) {
    if (bitmap.PixelFormat() != pf24bit || bitmap.Empty()) return;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, bitmap.Width());
    bottom = std::min(bottom, bitmap.Height());
    const int32_t n = std::max(1, spikes);
    const double rho = std::max(1, radius);
    std::vector<double> spike(static_cast<size_t>(n));
    for (double& v : spike) {
        double sum = 0;
        for (int32_t i = 0; i < 6; ++i) sum += Random(2147483647) / 2147483647.0;
        v = sum / 6;
    }
    // Tested after the draws, so a rectangle clipped to nothing still uses up six random numbers
    // per spike.
    if (left >= right || top >= bottom) return;
    const int32_t q[3] = {blue, green, red};
    const double ox = static_cast<double>(cx) - left, oy = static_cast<double>(cy) - top;
    for (int32_t j = 0; j < bottom - top; ++j) {
        uint8_t* p = bitmap.ScanLine(top + j) + 3 * left;
        const double v = (j - oy) / rho;
        for (int32_t i = 0; i < right - left; ++i, p += 3) {
            const double u = (i - ox) / rho;
            const double r = std::sqrt(u * u + v * v);
            // The angle becomes a position among the spikes. With n = 8, straight down (u = 0, v >
            // 0) gives t = 4.08, which mixes 92% of spike 4 with 8% of spike 5.
            const double t = (std::atan2(u, v) / (2 * std::numbers::pi) + 0.51) * n;
            const double k = std::floor(t);
            const double f = t - k;
            const int64_t ki = static_cast<int64_t>(k);
            // t can reach 1.01 * n, so the indices wrap; this also joins the last spike to the
            // first without a seam.
            const int64_t a = ((ki % n) + n) % n, b = (((ki + 1) % n) + n) % n;
            const double m = (1 - f) * spike[static_cast<size_t>(a)] + f * spike[static_cast<size_t>(b)];
            const double s = m * m;
            // The glow falls off with distance, and 0.001 avoids a division by zero at the centre.
            // Below r = 0.899 g exceeds 1, where a blend would weight the old pixel negatively, so
            // the colour alone is used there.
            const double g = 0.9 / (r + 0.001);
            const double add = std::min(std::max(s * g, 0.0), 1.0) * 255;
            for (int32_t c = 0; c < 3; ++c) {
                double pv;
                if (g > 1) pv = std::clamp(std::trunc(q[c] * g), 0.0, 255.0);
                else pv = std::trunc(p[c] * (1 - g) + q[c] * g);
                p[c] = static_cast<uint8_t>(std::clamp(std::trunc(add + pv), 0.0, 255.0));
            }
        }
    }
}

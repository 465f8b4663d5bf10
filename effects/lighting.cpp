// The Light studio's lights: an elliptic spot and a double ray added to a picture.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "effects/mypix.h"
#include "imaging/parallel_rows.h"
#include "platform/arith.h"

void Tmypix::RenderLighting(TLightMode Mode, TBitmap& Dest, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                            int32_t Brightness, int32_t CentreX, int32_t CentreY, int32_t RadiusA, int32_t RadiusB,
                            int32_t RayWidth, int32_t Opening, int32_t Angle, TColor LightColor, double Ambient,
                            bool /*Reserved*/) const {
    if (Dest.PixelFormat() != pf24bit || Dest.Empty()) return;
    // The rectangle may reach beyond the picture (a light dragged off the preview).
    const int32_t x0 = std::max(Left, 0), y0 = std::max(Top, 0);
    const int32_t x1 = std::min(Right, Dest.Width()), y1 = std::min(Bottom, Dest.Height());
    if (x0 >= x1 || y0 >= y1) return;

    const double theta = Angle / 360.0 * 2 * std::numbers::pi;
    const double cosT = std::cos(theta), sinT = std::sin(theta);
    double m1 = 0, m2 = 0;
    if (Mode == TLightMode::Ray) {
        if (std::abs(Angle) == 90) {
            m1 = 100;
            m2 = 0;
        } else {
            m1 = std::tan(theta);
            m2 = std::tan((Angle - 90) / 360.0 * 2 * std::numbers::pi);
        }
    }
    // A flat ellipse of height 0 would divide by zero: it counts as one pixel high.
    const double b = RadiusB <= 0 ? 1.0 : RadiusB;
    const double a = std::max<double>(RadiusA, b);
    const double ratio = (a * a) / (b * b);
    const double rayWidth = std::max(1, RayWidth);
    const double spread = static_cast<double>(Dest.Width()) + Dest.Height();
    const double keep = 1 - Ambient;
    const int32_t light[3] = {GetBValue(LightColor), GetGValue(LightColor), GetRValue(LightColor)};

    auto weightAt = [&](int32_t x, int32_t y) {
        const double dx = static_cast<double>(x) - CentreX, dy = static_cast<double>(y) - CentreY;
        double w;
        if (Mode == TLightMode::Ellipse) {
            const double u = cosT * dx - sinT * dy;
            const double v = sinT * dx + cosT * dy;
            const double j = a * a + v * v * (1 - ratio);
            double d = u * u + v * v;
            if (d > j) d = j;
            w = j > 0 ? d / j : 1.0;
        } else {
            const double px = (dy - m2 * dx) / (m1 - m2);
            const double py = m1 * px;
            const double d = std::sqrt((px - dx) * (px - dx) + (py - dy) * (py - dy));
            const double t = std::sqrt(px * px + py * py);
            const double half = rayWidth * (t * Opening / spread * 2 + 1);
            w = (d / half) * (d / half);
        }
        if (!(w >= 0)) w = w < 0 ? 0 : 1;  // NaN (a ray of no width far out) counts as outside
        return std::min(w, 1.0);
    };

    parallel_rows::ForEachBand(y0, y1, static_cast<int64_t>(x1 - x0) * 3, true, [&](int64_t from, int64_t to) {
        for (auto y = static_cast<int32_t>(from); y < to; ++y) {
            uint8_t* p = Dest.ScanLine(y) + 3 * static_cast<size_t>(x0);
            for (int32_t x = x0; x < x1; ++x, p += 3) {
                const float s = static_cast<float>(std::sqrt(1.0 - weightAt(x, y)));
                for (int k = 0; k < 3; ++k) {
                    const int32_t c1 = ClampedRound(p[k] + keep * s * light[k], INT32_MIN / 2, INT32_MAX / 2);
                    // A negative brightness or an ambient above 1 darkens: limited at 0 too.
                    p[k] = static_cast<uint8_t>(ClampedRound(c1 + static_cast<double>(Brightness) * s, 0, 255));
                }
            }
        }
    });
    Dest.Changed();
}

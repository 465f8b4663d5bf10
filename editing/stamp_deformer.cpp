#include "editing/stamp_deformer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "editing/document.h"
#include "platform/arith.h"

bool DeformSourcePoint(int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t amount, int32_t radius,
                       TDeformKind kind, float& theta, float& sx, float& sy) {
    const float dx = static_cast<float>(x - cx), dy = static_cast<float>(y - cy);
    const float d = std::sqrt(dx * dx + dy * dy);
    const float a = static_cast<float>(amount), r = static_cast<float>(radius);
    float D = kind == TDeformKind::Bulge ? (r / 2 - std::fabs(r / 2 - d)) * (a / 2) / r
                                         : (a / 2) * (1 - std::sqrt(d / r));
    if (!(D > 0)) return false;  // also a NaN beyond the radius
    if (kind == TDeformKind::Pinch || kind == TDeformKind::Bulge) {
        float e = kind == TDeformKind::Pinch ? d + D : (D > d ? 0 : d - D);
        if (x != cx && y != cy)
            theta = std::fabs(std::atan(dy / dx));
        else if (x == cx && y != cy)
            theta = std::numbers::pi_v<float> / 2;
        else if (y == cy && x != cx)
            theta = 0;
        // The centre keeps the direction of the pixel before it.
        sy = y > cy ? cy + e * std::sin(theta) : cy - e * std::sin(theta);
        sx = x > cx ? cx + e * std::cos(theta) : cx - e * std::cos(theta);
        return true;
    }
    const float phi = (kind == TDeformKind::WhirlpoolAnticlockwise ? 7 : -7) * D / 360;
    sx = std::cos(phi) * dx - std::sin(phi) * dy + cx;
    sy = std::cos(phi) * dy + std::sin(phi) * dx + cy;
    return true;
}

void DeformAt(int32_t amount, int32_t radius, int32_t /*unused*/, TDeformKind kind, const TDeformTarget& on) {
    const TBitmap& source = on.Source;
    TBitmap& target = on.Target;
    if (radius <= 0 || source.PixelFormat() != pf24bit || target.PixelFormat() != pf24bit) return;
    const int32_t sw = source.Width(), sh = source.Height();
    const int32_t cx = on.CenterX, cy = on.CenterY;
    const int32_t x0 = std::max(0, cx - radius), x1 = std::min({target.Width() - 1, sw - 1, cx + radius});
    const int32_t y0 = std::max(0, cy - radius), y1 = std::min({target.Height() - 1, sh - 1, cy + radius});
    float theta = 0;
    for (int32_t y = y0; y <= y1; ++y) {
        uint8_t* out = target.ScanLine(y);
        for (int32_t x = x0; x <= x1; ++x) {
            float sx = 0, sy = 0;
            if (!DeformSourcePoint(x, y, cx, cy, amount, radius, kind, theta, sx, sy)) continue;
            if (!std::isfinite(sx) || !std::isfinite(sy)) continue;
            const int32_t i = Trunc(sx), j = Trunc(sy);
            if (!(i > 0 && i < sw - 1 && j > 0 && j < sh - 1)) continue;
            if (on.Selection && (x >= on.Selection->Width() || y >= on.Selection->Height() || !(*on.Selection)[x][y]))
                continue;
            const float fx = sx - static_cast<float>(i), fy = sy - static_cast<float>(j);
            const uint8_t* row0 = source.ScanLine(j) + 3 * static_cast<size_t>(i);
            const uint8_t* row1 = source.ScanLine(j + 1) + 3 * static_cast<size_t>(i);
            for (int c = 0; c < 3; ++c) {
                const float v = (1 - fx) * (1 - fy) * row0[c] + (1 - fx) * fy * row1[c] + fx * (1 - fy) * row0[3 + c] +
                                fx * fy * row1[3 + c];
                out[3 * static_cast<size_t>(x) + c] = static_cast<uint8_t>(std::clamp(Round(v), 0, 255));
            }
        }
    }
}

double NextDeformAmount(double amount, int32_t radius) { return amount + 6.0 * radius / 180; }

int32_t NextStampPercent(int32_t percent, int32_t graduality, int32_t order) {
    return order == 1 ? percent - Round(graduality / 5.0) : percent;
}

int32_t StampSizePercentOf(int32_t percent) { return std::max(percent, 10); }

int32_t RepositoryObjectIndex(double random, int32_t count) {
    if (count <= 0) return 0;
    return std::clamp(Floor(random * count), 0, count - 1);
}

void RestoreOutsideStampArea(const TBitmap& source, TBitmap& target, int32_t gx, int32_t gy, int32_t w, int32_t h,
                             const TMaskArray* selection) {
    if (source.PixelFormat() != pf24bit || target.PixelFormat() != pf24bit) return;
    const int32_t maxX = std::min(source.Width(), target.Width()) - 1;
    const int32_t maxY = std::min(source.Height(), target.Height()) - 1;
    const int32_t x0 = std::max(0, gx - Round(w / 4.0)), x1 = std::min(gx + Round(w / 4.0), maxX);
    const int32_t y0 = std::max(0, gy - Round(h / 2.0)), y1 = std::min(gy + Round(h / 2.0), maxY);
    for (int32_t y = y0; y <= y1; ++y) {
        const uint8_t* s = source.ScanLine(y);
        uint8_t* t = target.ScanLine(y);
        for (int32_t x = x0; x <= x1; ++x) {
            const bool outsideArea = x < WorkAreaLeft || x >= WorkAreaRight || y < WorkAreaTop || y >= WorkAreaBottom;
            const bool unselected =
                selection && (x >= selection->Width() || y >= selection->Height() || !(*selection)[x][y]);
            if (outsideArea || unselected) std::memcpy(t + 3 * static_cast<size_t>(x), s + 3 * static_cast<size_t>(x), 3);
        }
    }
}

// Brush-mask strokes, turned ellipses and boxes, and the copy of a picture's outside bands.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <vector>

#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "platform/random.h"
#include "platform/vcl_canvas.h"

namespace {

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

void Tmypix::StrokePathWithBrushMask(std::span<const TPoint> points, int32_t spacing, double density,
                                     const TBitmap& brush, bool useTexture, const TBitmap& texture,
                                     TBitmap& target) const {
    if (points.size() < 2 || target.Width() <= 0 || target.Height() <= 0 || brush.Width() <= 0 ||
        brush.Height() <= 0)
        return;
    struct TBusy {
        TBusy() {
            if (BusyCursorHook) BusyCursorHook(true);
        }
        ~TBusy() {
            if (BusyCursorHook) BusyCursorHook(false);
        }
    } busy;
    if (target.PixelFormat() != pf24bit && target.PixelFormat() != pf32bit) ConvertPixelFormat(target, pf24bit);
    const int32_t bytes = target.PixelFormat() == pf32bit ? 4 : 3;
    TBitmap stamp;
    stamp.Assign(brush);
    if (stamp.PixelFormat() != pf24bit) ConvertPixelFormat(stamp, pf24bit);
    const int32_t h = stamp.Width() / 2;
    // The texture as brightness weights; an empty one has none and leaves the stamp as it is.
    const bool textured = useTexture && texture.Width() > 0 && texture.Height() > 0;
    const int32_t tw = textured ? texture.Width() : 0, th = textured ? texture.Height() : 0;
    std::vector<uint8_t> weights(static_cast<size_t>(tw) * th);
    if (textured) {
        std::vector<TBgra> line(static_cast<size_t>(tw));
        for (int32_t y = 0; y < th; ++y) {
            ReadPixels(texture, y, 0, tw, line.data());
            for (int32_t x = 0; x < tw; ++x) {
                const TBgra& p = line[static_cast<size_t>(x)];
                const double grey = (p.r + p.g + p.b) / 3.0;
                weights[static_cast<size_t>(y) * tw + x] =
                    static_cast<uint8_t>(std::min(255, Round(std::sqrt(grey / 255) * 255)));
            }
        }
    }
    const int32_t w = target.Width(), hgt = target.Height();
    const auto stampAt = [&](int32_t cx, int32_t cy) {
        // Up to the target's last row and column: the stamp reaches the picture's edges.
        const int32_t x0 = std::max(0, cx - h), x1 = std::min(w, cx + h);
        const int32_t y0 = std::max(0, cy - h), y1 = std::min(hgt, cy + h);
        for (int32_t y = y0; y < y1; ++y) {
            const int32_t by = y - (cy - h);
            // A brush lower than it is wide has no rows beyond its own.
            if (by < 0 || by >= stamp.Height()) continue;
            const uint8_t* brushRow = stamp.ScanLine(by);
            uint8_t* row = target.ScanLine(y);
            for (int32_t x = x0; x < x1; ++x) {
                int32_t b = brushRow[3 * (x - (cx - h)) + 2];
                if (textured) {
                    const int32_t t = weights[static_cast<size_t>(y % th) * tw + x % tw];
                    b = std::min(255, t * (255 - b) / 255 + b);
                }
                if (density < 1 && RandomFloat() > density) continue;
                uint8_t* p = row + bytes * x;
                int32_t red, green, blue;
                BlendPixel(TBlendMode::Normal, Round(b / 2.55), 255, 255, 255, p[2], p[1], p[0], red, green, blue);
                p[0] = static_cast<uint8_t>(blue);
                p[1] = static_cast<uint8_t>(green);
                p[2] = static_cast<uint8_t>(red);
            }
        }
    };
    const int64_t step = std::max(spacing, 1);
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        const TPoint start = points[k], end = points[k + 1];
        const int64_t dx = static_cast<int64_t>(end.X) - start.X, dy = static_cast<int64_t>(end.Y) - start.Y;
        const int32_t n = Round(static_cast<double>(std::max(std::abs(dx), std::abs(dy))) / step) + 1;
        const double sx = static_cast<double>(dx) / n, sy = static_cast<double>(dy) / n;
        for (int32_t v = n; v >= 1; --v) {
            int32_t cx, cy;
            if (dx == 0 || dy == 0) {
                cx = end.X - Round(v * sx);
                cy = end.Y - Round(v * sy);
            } else if (std::abs(dy) < std::abs(dx)) {
                const double slope = static_cast<double>(dy) / dx;
                cx = end.X - Round(v * sx);
                cy = Round(slope * (cx - static_cast<double>(start.X))) + start.Y;
            } else {
                const double slope = static_cast<double>(dy) / dx;
                cy = end.Y - Round(v * sy);
                cx = Round((cy - static_cast<double>(start.Y)) / slope) + start.X;
            }
            stampAt(cx, cy);
        }
    }
    target.Changed();
}

void Tmypix::RotatedEllipsePoints(std::span<TPoint> points, int32_t n, int32_t centreX, int32_t centreY,
                                  int32_t radiusX, int32_t radiusY, double angle) const {
    if (n < 1 || points.size() < static_cast<size_t>(n) + 1) return;
    const double a = Radians(angle);
    for (int32_t l = 0; l <= n; ++l) {
        const double t = 2 * std::numbers::pi / n * l;
        const double ex = radiusX * std::cos(t), ey = radiusY * std::sin(t);
        points[static_cast<size_t>(l)] = {Round(centreX + std::cos(a) * ex - std::sin(a) * ey),
                                          Round(centreY + std::sin(a) * ex + std::cos(a) * ey)};
    }
    points[static_cast<size_t>(n)] = points[0];
}

TRotatedBounds Tmypix::CalcRotatedBounds(double angle, int32_t width, int32_t height) const {
    TRotatedBounds r;
    const double a = std::abs(angle);
    const double w = width, h = height;
    if (a <= 90) {
        const double g = Radians(a);
        r.NewWidth = Round(w * std::cos(g) + h * std::sin(g));
        r.NewHeight = Round(h * std::cos(g) + w * std::sin(g));
        if (angle > 0) {
            r.CornerX = Round(h * std::cos(Radians(90 - a)));
            r.CornerY = 0;
        } else {
            r.CornerX = 0;
            r.CornerY = -Round(w * std::sin(Radians(angle)));
        }
    } else {
        const double g = Radians(a - 90);
        r.NewWidth = Round(std::sin(g) * w + std::cos(g) * h);
        r.NewHeight = Round(h * std::sin(g) + w * std::cos(g));
        if (angle < 0) {
            r.CornerX = Round(r.NewWidth - h * std::cos(g));
            r.CornerY = r.NewHeight;
        } else {
            r.CornerX = r.NewWidth;
            r.CornerY = Round(h * std::sin(g));
        }
    }
    return r;
}

void Tmypix::CopyOutsideRect(TBitmap& destination, TBitmap& source, const TRect& rect) const {
    const int32_t w = std::min(source.Width(), destination.Width());
    const int32_t h = std::min(source.Height(), destination.Height());
    const auto copyBand = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
        // Each band is cut to the pixels both pictures have, so a rectangle reaching past
        // the picture copies nothing from beyond it.
        l = std::max(l, 0), t = std::max(t, 0), r = std::min(r, w), b = std::min(b, h);
        if (l >= r || t >= b) return;
        const TRect band{l, t, r, b};
        destination.Canvas().CopyRect(band, source.Canvas(), band);
    };
    copyBand(0, 0, source.Width(), rect.Top);
    copyBand(0, rect.Bottom, source.Width(), source.Height());
    copyBand(0, 0, rect.Left, source.Height());
    copyBand(rect.Right, 0, source.Width(), source.Height());
}

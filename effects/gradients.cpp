// The multi-stop gradient renderer: a 4096-entry ramp of colours and transparencies built
// from the stops, a position along the gradient per pixel, a 16 × 16 ordered dither that
// breaks up the bands of smooth ramps, and the blend onto the picture.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "effects/mypix.h"
#include "effects/color_convert.h"
#include "effects/pixel_access.h"
#include "imaging/parallel_rows.h"

namespace {

constexpr int32_t kRampSize = 4096;

struct TRampEntry {
    uint8_t red = 0, green = 0, blue = 0;
    int32_t transparency = 0;
};
using TRamp = std::array<TRampEntry, kRampSize>;

void BuildGradientRamp(const Tmultigradient& gradient, TGradientInterpolation interpolation, TRamp& ramp) {
    const int32_t n = static_cast<int32_t>(gradient.Colors.size());
    // Band ends; 64-bit so that widths read from a file cannot overflow the sum.
    std::vector<int64_t> ends(static_cast<size_t>(n));
    int64_t end = 0;
    for (int32_t k = 0; k + 1 < n; ++k) {
        end += Trunc64(gradient.Widths[static_cast<size_t>(k)] / 100.0L * kRampSize);
        ends[static_cast<size_t>(k)] = end;
    }
    ends[static_cast<size_t>(n - 1)] = kRampSize;
    // Stored amounts outside 0..100 would make the blend extrapolate past the channel range.
    auto transparencyOf = [&](int32_t k) { return 100 - ClampTo(gradient.Amounts[static_cast<size_t>(k)], 0, 100); };
    double f = 0;
    for (int32_t i = 0; i < kRampSize; ++i) {
        int32_t k = 0;
        while (k < n - 1 && i >= ends[static_cast<size_t>(k)]) ++k;
        const int64_t start = k == 0 ? 0 : ends[static_cast<size_t>(k - 1)];
        const int32_t next = k == n - 1 ? k : k + 1;
        if (interpolation == TGradientInterpolation::Straight || interpolation == TGradientInterpolation::Squared) {
            // i lies in [start, ends[k]) whenever the band is chosen by its end, so the
            // divisor is at least 1; the last band when the ends run backwards counts as
            // one of full length.
            const int64_t length = ends[static_cast<size_t>(k)] - start;
            f = length != 0 ? std::abs(static_cast<double>(i - start) / static_cast<double>(length)) : 0.0;
            if (interpolation == TGradientInterpolation::Squared) f *= f;
        }
        const TBGRTriple& a = gradient.Colors[static_cast<size_t>(k)];
        const TBGRTriple& b = gradient.Colors[static_cast<size_t>(next)];
        auto mix = [f](double first, double second) { return ClampedRound((1 - f) * first + f * second, 0, 255); };
        TRampEntry& e = ramp[static_cast<size_t>(i)];
        e.red = static_cast<uint8_t>(mix(a.rgbtRed, b.rgbtRed));
        e.green = static_cast<uint8_t>(mix(a.rgbtGreen, b.rgbtGreen));
        e.blue = static_cast<uint8_t>(mix(a.rgbtBlue, b.rgbtBlue));
        e.transparency = Round((1 - f) * transparencyOf(k) + f * transparencyOf(next));
    }
}

// Row and column of value a in the dither matrix: each bit pair g of a gives one bit of the
// row (set for 1 and 2) and one of the column (its low bit), the top pair the highest.
int32_t BayerIndexRow(int32_t a) {
    int32_t row = 0;
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t g = (a >> (2 * k)) & 3;
        if (g == 1 || g == 2) row |= 1 << (3 - k);
    }
    return row;
}

int32_t BayerIndexColumn(int32_t a) {
    int32_t column = 0;
    for (int32_t k = 0; k < 4; ++k) column |= ((a >> (2 * k)) & 1) << (3 - k);
    return column;
}

using TBayerMatrix = std::array<std::array<uint8_t, 16>, 16>;

void BuildBayerMatrix16(TBayerMatrix& matrix) {
    for (int32_t a = 0; a < 256; ++a)
        matrix[static_cast<size_t>(BayerIndexRow(a))][static_cast<size_t>(BayerIndexColumn(a))] = static_cast<uint8_t>(a);
}

// Position p of a length l onto the ramp; positions past either end take the end entry.
int32_t ScaleTo4095(double p, double l) {
    return ClampedRound(p / l * (kRampSize - 1), 0, kRampSize - 1);
}

}  // namespace

void Tmypix::FillMultiGradient(TBitmap& bitmap, const TRect& place, const TRect& clip, const Tmultigradient& gradient,
                               TPoint centrePercent, double angle, TBlendMode blendMode,
                               TGradientInterpolation interpolation, Tgradienttype type) const {
    ConvertPixelFormat(bitmap, pf24bit);
    const size_t n = gradient.Colors.size();
    if (n == 0 || gradient.Widths.size() < n || gradient.Amounts.size() < n) return;
    const int32_t x0 = std::max({place.Left, clip.Left, 0}), x1 = std::min({place.Right, clip.Right, bitmap.Width()});
    const int32_t y0 = std::max({place.Top, clip.Top, 0}), y1 = std::min({place.Bottom, clip.Bottom, bitmap.Height()});
    if (x0 >= x1 || y0 >= y1) return;

    TRamp ramp;
    BuildGradientRamp(gradient, interpolation, ramp);
    TBayerMatrix matrix;
    BuildBayerMatrix16(matrix);

    const double w = static_cast<double>(place.Right) - place.Left, h = static_cast<double>(place.Bottom) - place.Top;
    // The position along the gradient is a · (x − xFrom) + b · (y − yFrom) for linear ones.
    double length = 0, a = 0, b = 0, xFrom = 0, yFrom = 0;
    double cx = 0, cy = 0;
    if (type == Tgradienttype::gtcircular) {
        cx = Round(bitmap.Width() * static_cast<double>(centrePercent.X) / 100);
        cy = Round(bitmap.Height() * static_cast<double>(centrePercent.Y) / 100);
        const double dx = std::max(place.Right - cx, cx - place.Left), dy = std::max(place.Bottom - cy, cy - place.Top);
        length = Round(std::sqrt(dx * dx + dy * dy)) + 1;
    } else {
        if (std::isnan(angle)) return;
        length = Round(w * std::abs(std::cos(angle)) + h * std::abs(std::sin(angle)));
        const double pi = std::numbers::pi;
        if (std::abs(angle) <= pi / 2) {
            const double held = static_cast<float>(ClampTo(angle, -pi / 2, pi / 2));
            a = std::cos(held);
            b = std::sin(std::abs(held));
            xFrom = place.Left;
        } else {
            const double held = static_cast<float>(ClampTo(angle, -pi, pi));
            a = -std::cos(pi - std::abs(held));  // cos(π − |angle|) × (right − x)
            b = std::sin(pi - std::abs(held));
            xFrom = place.Right;
        }
        // A positive angle measures from the top, any other from the bottom (y grows down).
        if (angle > 0) {
            yFrom = place.Top;
        } else {
            yFrom = place.Bottom;
            b = -b;
        }
    }
    if (!(length > 0)) return;

    const int32_t step = n == 2 ? 18 : 16;
    const int32_t rowBytes = (x1 - x0) * 3;
    parallel_rows::ForEachBand(y0, y1, rowBytes, true, [&](int64_t first, int64_t last) {
        for (int32_t y = static_cast<int32_t>(first); y < last; ++y) {
            uint8_t* p = bitmap.ScanLine(y) + 3 * x0;
            for (int32_t x = x0; x < x1; ++x, p += 3) {
                double position;
                if (type == Tgradienttype::gtcircular) {
                    const double dx = x - cx, dy = y - cy;
                    position = std::sqrt(dx * dx + dy * dy);
                } else {
                    position = a * (x - xFrom) + b * (y - yFrom);
                }
                const int32_t r = ScaleTo4095(position, length);
                const TRampEntry& e = ramp[static_cast<size_t>(r)];
                int32_t red = e.red, green = e.green, blue = e.blue;
                if (step < r && r < kRampSize - 1 - step) {
                    const int32_t d = matrix[static_cast<size_t>(x % 16)][static_cast<size_t>(y % 16)];
                    const TRampEntry& next = ramp[static_cast<size_t>(r + step)];
                    if (red > d) red = next.red;
                    if (green > d) green = next.green;
                    if (blue > d) blue = next.blue;
                }
                int32_t outR, outG, outB;
                BlendPixel(blendMode, e.transparency, red, green, blue, p[2], p[1], p[0], outR, outG, outB);
                p[0] = static_cast<uint8_t>(ClampByte(outB));
                p[1] = static_cast<uint8_t>(ClampByte(outG));
                p[2] = static_cast<uint8_t>(ClampByte(outR));
            }
        }
    });
}

void Tmypix::GradientToLut(std::array<TBGRTriple, 256>& table, const Tmultigradient& gradient) const {
    TBitmap strip;
    strip.SetPixelFormat(pf24bit);
    strip.SetSize(256, 3);
    FillMultiGradient(strip, TRect{0, 0, 256, 3}, TRect{0, 0, 256, 3}, gradient, TPoint{0, 0}, 0.0,
                      TBlendMode::Normal, TGradientInterpolation::Squared, Tgradienttype::gtlinear);
    const uint8_t* row = strip.ScanLine(1);
    for (size_t x = 0; x < 256; ++x) MakeRgbTriple(row[3 * x + 2], row[3 * x + 1], row[3 * x], table[x]);
}

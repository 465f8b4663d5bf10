// The 3 × 3 neighbourhood filters of the pixel library (brush-area convolution, soft blur,
// rank filters, adaptive sharpening, tracing) and the noise removals built on them. Each
// reads its neighbourhoods from a copy taken before it writes, except RemoveNoise, whose
// weights read the picture as it is being rewritten and so must run row after row.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "effects/be_mask.h"
#include "effects/color_convert.h"
#include "effects/filter_rows.h"
#include "effects/mypix.h"
#include "effects/pixel_access.h"

namespace {

constexpr std::array<int32_t, 9> kNeighbourMean = {1, 1, 1, 1, 0, 1, 1, 1, 1};
constexpr std::array<int32_t, 9> kSharpen = {-1, -1, -1, -1, 12, -1, -1, -1, -1};

// The interior of a clipped rectangle: rows and columns one in from its edges.
bool Interior(const TSpan2D& r) { return r.x1 - r.x0 >= 3 && r.y1 - r.y0 >= 3; }

// A 24-bit copy of the part r of bitmap.
void CopyPart24(const TBitmap& bitmap, const TSpan2D& r, TBitmap& part) {
    part.SetPixelFormat(pf24bit);
    part.SetSize(r.x1 - r.x0, r.y1 - r.y0);
    std::vector<TBgra> line(static_cast<size_t>(part.Width()));
    for (int32_t y = r.y0; y < r.y1; ++y) {
        ReadPixels(bitmap, y, r.x0, part.Width(), line.data());
        WritePixels(part, y - r.y0, 0, part.Width(), line.data());
    }
}

}  // namespace

void Tmypix::ConvolveBrushArea(TBitmap& destination, const TBitmap& source, const TRect& clip,
                               std::span<const int32_t, 9> kernel, int32_t divisor, float /*ignored*/,
                               TPoint centre, int32_t radius) const {
    const int32_t bytes = source.PixelFormat() == pf32bit ? 4 : 3;
    if (TBitmap::BitsOf(source.PixelFormat()) / 8 != bytes || TBitmap::BitsOf(destination.PixelFormat()) / 8 != bytes)
        return;
    // The dab is cut to the clip and to both pictures: a brush near the edge of a smaller
    // destination must not write past it.
    const int64_t x0 = std::max<int64_t>({static_cast<int64_t>(centre.X) - radius, clip.Left, 0});
    const int64_t y0 = std::max<int64_t>({static_cast<int64_t>(centre.Y) - radius, clip.Top, 0});
    const int64_t x1 = std::min<int64_t>({static_cast<int64_t>(centre.X) + radius + 1, clip.Right, source.Width(),
                                          destination.Width()});
    const int64_t y1 = std::min<int64_t>({static_cast<int64_t>(centre.Y) + radius + 1, clip.Bottom,
                                          source.Height(), destination.Height()});
    const int32_t lastRow = source.Height() - 1;
    for (int64_t y = y0; y < y1; ++y) {
        const int32_t yy = static_cast<int32_t>(y);
        const uint8_t* rows[3] = {source.ScanLine(std::max(yy - 1, 0)), source.ScanLine(yy),
                                  source.ScanLine(std::min(yy + 1, lastRow))};
        uint8_t* out = destination.ScanLine(yy);
        for (int64_t x = x0; x < x1; ++x) {
            if (x - 1 < 0 || x + 1 >= source.Width()) continue;
            int32_t channel[3];
            for (int32_t c = 0; c < 3; ++c) {
                std::array<uint8_t, 9> values;
                for (size_t k = 0; k < 9; ++k) values[k] = rows[k / 3][bytes * (x - 1 + static_cast<int64_t>(k % 3)) + c];
                channel[c] = Convolve3x3Value(kernel, values, divisor);
            }
            ClampRgbInts(channel[2], channel[1], channel[0]);
            for (int32_t c = 0; c < 3; ++c) out[bytes * x + c] = static_cast<uint8_t>(channel[c]);
        }
    }
    destination.Changed();
}

void Tmypix::SoftBlur(TBitmap& bitmap, int32_t strength, int32_t left, int32_t top, int32_t right,
                      int32_t bottom) const {
    TSpan2D r;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, r)) return;
    MakeColourFormat(bitmap);
    TBitmap part;
    CopyPart24(bitmap, r, part);
    Filter3x3Kernel(part, 0, 0, part.Width(), part.Height(), kNeighbourMean, 8, 0);
    BlendRectOpacity(TBlendMode::Normal, part, bitmap, r.x0, r.y0, r.x0, r.y0, r.x1, r.y1, (100 - strength) / 100.0);
}

void Tmypix::RankFilter3x3(int32_t mode, int32_t percent, TBitmap& bitmap, int32_t left, int32_t top, int32_t right,
                           int32_t bottom) const {
    ConvertPixelFormat(bitmap, pf24bit);
    TSpan2D r;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, r) || !Interior(r)) return;
    // Only the three ranks exist; another mode leaves the picture as it is.
    if (mode < -1 || mode > 2) return;
    const size_t rank = mode == 1 ? 0 : (mode == 2 ? 8 : 4);
    const int32_t transparency = 100 - percent;
    TBitmap source;
    source.Assign(bitmap);
    const bool extreme = rank != 4;
    ForEachFilterRow(r.y0 + 1, r.y1 - 1, (r.x1 - r.x0) * 3 * 9, [&](int32_t y) {
        const uint8_t* rows[3] = {source.ScanLine(y - 1), source.ScanLine(y), source.ScanLine(y + 1)};
        uint8_t* out = bitmap.ScanLine(y);
        // The minimum or maximum of nine is that of the three columns' own: each column of
        // three is reduced once for the row.
        std::vector<uint8_t> columns;
        if (extreme) {
            columns.resize(static_cast<size_t>(3 * (r.x1 - r.x0)));
            for (int32_t i = 0; i < 3 * (r.x1 - r.x0); ++i) {
                const int32_t at = 3 * r.x0 + i;
                const uint8_t a = rows[0][at], b = rows[1][at], c = rows[2][at];
                columns[static_cast<size_t>(i)] =
                    rank == 0 ? std::min({a, b, c}) : std::max({a, b, c});
            }
        }
        for (int32_t x = r.x0 + 1; x <= r.x1 - 2; ++x) {
            int32_t ranked[3];
            for (int32_t c = 0; c < 3; ++c) {
                if (extreme) {
                    const size_t at = static_cast<size_t>(3 * (x - r.x0) + c);
                    const uint8_t a = columns[at - 3], b = columns[at], d = columns[at + 3];
                    ranked[c] = rank == 0 ? std::min({a, b, d}) : std::max({a, b, d});
                    continue;
                }
                std::array<uint8_t, 9> v;
                for (size_t k = 0; k < 9; ++k) v[k] = rows[k / 3][3 * (x - 1 + static_cast<int32_t>(k % 3)) + c];
                std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(rank), v.end());
                ranked[c] = v[rank];
            }
            uint8_t* p = out + 3 * x;
            int32_t red, green, blue;
            BlendPixel(TBlendMode::Normal, transparency, ranked[2], ranked[1], ranked[0], p[2], p[1], p[0], red, green,
                       blue);
            p[0] = static_cast<uint8_t>(ClampByte(blue));
            p[1] = static_cast<uint8_t>(ClampByte(green));
            p[2] = static_cast<uint8_t>(ClampByte(red));
        }
    });
    bitmap.Changed();
}

void Tmypix::PixelRankFilter3x3(int32_t mode, TBitmap& bitmap, int32_t left, int32_t top, int32_t right,
                                int32_t bottom) const {
    ConvertPixelFormat(bitmap, pf24bit);
    TSpan2D r;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, r) || !Interior(r)) return;
    if (mode < -1 || mode > 2) return;
    const size_t rank = mode == 1 ? 0 : (mode == 2 ? 8 : 4);
    TBitmap source;
    source.Assign(bitmap);
    ForEachFilterRow(r.y0 + 1, r.y1 - 1, (r.x1 - r.x0) * 3 * 9, [&](int32_t y) {
        const uint8_t* rows[3] = {source.ScanLine(y - 1), source.ScanLine(y), source.ScanLine(y + 1)};
        uint8_t* out = bitmap.ScanLine(y);
        for (int32_t x = r.x0 + 1; x <= r.x1 - 2; ++x) {
            std::array<const uint8_t*, 9> pixels;
            std::array<int32_t, 9> light, sorted;
            for (size_t k = 0; k < 9; ++k) {
                pixels[k] = rows[k / 3] + 3 * (x - 1 + static_cast<int32_t>(k % 3));
                light[k] = sorted[k] = PixelBrightness(pixels[k]);
            }
            std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank), sorted.end());
            const size_t first = static_cast<size_t>(std::find(light.begin(), light.end(), sorted[rank]) - light.begin());
            std::memcpy(out + 3 * x, pixels[first], 3);
        }
    });
    bitmap.Changed();
}

void Tmypix::SharpenAdaptive(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t base,
                             int32_t amount) const {
    TSpan2D r;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, r) || !Interior(r)) return;
    MakeColourFormat(bitmap);
    const int32_t bytes = ColourPixelBytes(bitmap);
    TBitmap sharp;
    CopyPart24(bitmap, r, sharp);
    Filter3x3Kernel(sharp, 0, 0, sharp.Width(), sharp.Height(), kSharpen, 4, 0);
    // The weights read the picture's neighbours, so the results go to a copy that replaces
    // the picture once every row is done. Only the interior is written: the rectangle's
    // outer ring has no weights and keeps the picture (the plain kernel result there would
    // sharpen it at any strength).
    TBitmap result;
    result.Assign(bitmap);
    ForEachFilterRow(r.y0 + 1, r.y1 - 1, (r.x1 - r.x0) * bytes * 4, [&](int32_t y) {
        const uint8_t* rows[3] = {bitmap.ScanLine(y - 1), bitmap.ScanLine(y), bitmap.ScanLine(y + 1)};
        const uint8_t* s = sharp.ScanLine(y - r.y0);
        uint8_t* out = result.ScanLine(y);
        for (int32_t x = r.x0 + 1; x <= r.x1 - 2; ++x) {
            int32_t around = 0;
            for (int32_t k = 0; k < 9; ++k)
                if (k != 4) around += PixelBrightness(rows[k / 3] + bytes * (x - 1 + k % 3));
            const uint8_t* p = rows[1] + bytes * x;
            const int32_t w = PixelBrightness(p) - around / 8;
            const int32_t a = ClampedRound(base + std::abs(w) * static_cast<double>(amount) / 30, 0, 255);
            for (int32_t c = 0; c < 3; ++c)
                out[bytes * x + c] = static_cast<uint8_t>(((255 - a) * p[c] + a * s[3 * (x - r.x0) + c]) / 255);
        }
    });
    bitmap.Swap(result);
    bitmap.Changed();
}

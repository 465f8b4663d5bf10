// The single-purpose effects of the Filters/Effects and transformation dialogs.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "effects/color_convert.h"
#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "platform/vcl_canvas.h"
#include "effects/rect_pixels.h"

// Averages each byte with the inverse of a partner byte dx columns and dy rows away. Own 200 and
// partner 100 give (155 + 200) / 2 = 177, and equal values give 127. The sum is at most 510, so no
// clamping is needed.
void Tmypix::EmbossOffset(TBitmap& bitmap, int32_t dx, int32_t dy, int32_t left, int32_t top, int32_t right,
                          int32_t bottom) const {
    // Conversion comes before clipping because the offsets below count 3 bytes per pixel, so the
    // picture stays 24-bit even on the early return.
    if (bitmap.PixelFormat() != pf24bit) ConvertPixelFormat(bitmap, pf24bit);
    TSpan2D area;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, area)) return;
    const int32_t w = area.x1 - area.x0, h = area.y1 - area.y0;
    // Partners are read from a copy so that every one comes from the unchanged picture.
    // Every byte of it is written before any is read: no zeroing, and the copy runs in bands.
    const int64_t rowBytes = 3 * static_cast<int64_t>(w);
    const std::unique_ptr<uint8_t[]> copy(new uint8_t[static_cast<size_t>(rowBytes * h)]);
    parallel_rows::ForEachBand(0, h, rowBytes, true, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y)
            std::memcpy(copy.get() + y * rowBytes, bitmap.ScanLine(area.y0 + static_cast<int32_t>(y)) + 3 * area.x0,
                        static_cast<size_t>(rowBytes));
    });
    // 64-bit offsets keep y + ddy and x + ddx from overflowing on extreme shifts.
    const int64_t ddx = dx, ddy = dy;
    parallel_rows::ForEachBand(0, h, 3 * w, true, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            // A partner outside the area falls back to the pixel's own row or column, each axis on
            // its own. With w = 100 and dx = 3, column 97 would need column 100 and so uses 97.
            const int64_t py = (y + ddy >= 0 && y + ddy < h) ? y + ddy : y;
            const uint8_t* own = copy.get() + y * rowBytes;
            const uint8_t* partnerRow = copy.get() + py * rowBytes;
            uint8_t* out = bitmap.ScanLine(area.y0 + static_cast<int32_t>(y)) + 3 * area.x0;
            for (int64_t x = 0; x < w; ++x) {
                const int64_t px = (x + ddx >= 0 && x + ddx < w) ? x + ddx : x;
                for (int32_t c = 0; c < 3; ++c)
                    out[3 * x + c] = static_cast<uint8_t>(((255 - partnerRow[3 * px + c]) + own[3 * x + c]) / 2);
            }
        }
    });
    bitmap.Changed();
}

namespace {

void Make24(TBitmap& bitmap) {
    if (bitmap.PixelFormat() != pf24bit) ConvertPixelFormat(bitmap, pf24bit);
}

struct TRgb {
    int32_t r = 0, g = 0, b = 0;
};

// Ramps one channel value of a band toward the edge colour. towardEdge: the value moves
// from v at step 0 to c at the last step; otherwise from c at step 0 to v at the last.
inline uint8_t Ramp(int32_t v, int32_t c, int32_t step, int32_t steps, bool towardEdge) {
    // Needs steps > 0 and step within 0 .. steps, which keeps the result between v and c. With v =
    // 100, c = 200, steps = 4 and step = 1 it gives 125 toward the edge and 175 away from it.
    return static_cast<uint8_t>(towardEdge ? v + MulDiv(step, c - v, steps) : c + MulDiv(step, v - c, steps));
}

}  // namespace

// Follows the first quarter of a sine: 0 and 255 stay, and values between are lifted, as 170 gives
// 0.866 × 255 = 221.
int32_t SineRampValue(int32_t i) {
    return Round(std::sin(i / 255.0 * std::numbers::pi / 2) * 255);
}

// Draws a bevel inside the rectangle on a cropped copy: for each edge a band is cut out, ramped
// toward that edge's light or shade colour and blended back. The finished copy then replaces the
// rectangle.
void Tmypix::Buttonize(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t thickness,
                       TButtonLight lightPosition, TColor color) const {
    Make24(bitmap);
    TSpan2D area;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, area)) return;
    TBitmap part;
    part.Assign(bitmap);
    CropToRect(part, area.x0, area.y0, area.x1, area.y1);
    const int32_t w = part.Width(), h = part.Height();
    // Bands wider than half the picture would overlap, and a ramp over one pixel has no
    // steps: such a bevel is limited or not drawn.
    const int32_t s = std::min(thickness, std::min(w, h) / 2);
    // The ramps divide by s - 1, so s = 1 would divide by zero; zero and negative thickness end
    // here too.
    if (s <= 1) return;

    const TColor rgb = ColorToRGB(color);
    double hue = 0, lightness = 0, saturation = 0;
    RgbToHls((rgb & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, ((rgb >> 16) & 0xFF) / 255.0, hue, lightness,
             saturation);
    // The lit colour keeps its hue and saturation but gets a lightness of at least 0.75. The shade
    // is a grey of opposite lightness: at 0.75 it is 255 - 191 = 64.
    const double lit = std::max(lightness, 0.75);
    double lr = 0, lg = 0, lb = 0;
    HlsToRgb(hue, lit, saturation, lr, lg, lb);
    const TRgb light{Round(lr * 255), Round(lg * 255), Round(lb * 255)};
    const int32_t shadeGrey = 255 - Round(lit * 255);
    const TRgb shade{shadeGrey, shadeGrey, shadeGrey};
    const TRgb black{};
    // Edge colours in the order right, left, bottom, top.
    std::array<TRgb, 4> edges{black, black, black, black};
    switch (lightPosition) {
        case TButtonLight::TopRight: edges = {light, shade, shade, light}; break;
        case TButtonLight::TopLeft: edges = {shade, light, shade, light}; break;
        case TButtonLight::BottomRight: edges = {light, shade, light, shade}; break;
        case TButtonLight::BottomLeft: edges = {shade, light, light, shade}; break;
        default: edges = {black, black, black, black}; break;  // no light: every edge darkens
    }

    const int32_t steps = s - 1;
    // Each band is cut from part as it stands, so in the corners the bottom and top bands start
    // from pixels the side bands have already changed.
    for (int32_t edge = 0; edge < 4; ++edge) {
        const bool vertical = edge < 2;
        const int32_t bx = edge == 0 ? w - s : 0, by = edge == 2 ? h - s : 0;
        TBitmap band;
        band.Assign(part);
        if (vertical)
            CropToRect(band, bx, 0, bx + s, h);
        else
            CropToRect(band, 0, by, w, by + s);
        const int32_t c[3] = {edges[edge].b, edges[edge].g, edges[edge].r};
        for (int32_t y = 0; y < band.Height(); ++y) {
            uint8_t* p = band.ScanLine(y);
            int32_t x0 = 0, x1 = band.Width() - 1;  // inclusive
            // Bottom and top bands have slanted ends to form mitred corners. With s = 4 the bottom
            // band covers x = 4 .. w - 5 in its first row and 1 .. w - 2 in its last.
            if (edge == 2) {
                x0 = s - y;
                x1 = w - 1 - (s - y);
            } else if (edge == 3) {
                x0 = y;
                x1 = w - 1 - y;
            }
            for (int32_t x = std::max(0, x0); x <= x1; ++x)
                for (int32_t ch = 0; ch < 3; ++ch) {
                    uint8_t& v = p[3 * x + ch];
                    // Right and bottom bands end at the outer edge and ramp toward the edge
                    // colour; left and top bands begin there and ramp away from it.
                    switch (edge) {
                        case 0: v = Ramp(v, c[ch], x, steps, true); break;
                        case 1: v = Ramp(v, c[ch], x, steps, false); break;
                        case 2: v = Ramp(v, c[ch], y, steps, true); break;
                        default: v = Ramp(v, c[ch], y, steps, false); break;
                    }
                }
        }
        BlendBitmapAt(TBlendMode::Normal, band, part, bx, by, 50);
    }
    CopyRectClipped(part, bitmap, TRect{area.x0, area.y0, area.x1, area.y1}, TPoint{0, 0});
    bitmap.Changed();
}

// Mixes each channel value with its sine ramp value, where weight is the share of the old value
// and 1 changes nothing. With weight = 0.25, 170 becomes 42.5 + 0.75 × 221 = 208.25, stored as
// 208.
void Tmypix::SplitLight(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t passes,
                        double weight) const {
    if (passes <= 0) return;
    Make24(bitmap);
    TSpan2D area;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, area)) return;
    std::array<uint8_t, 256> table{};
    for (int32_t v = 0; v < 256; ++v)
        table[v] = static_cast<uint8_t>(ClampedRound(v * weight + (1 - weight) * SineRampValue(v), 0, 255));
    // Every pass maps each value through the same table, so the passes compose into one
    // table (by squaring, however many there are) and the picture is walked once.
    std::array<uint8_t, 256> all{}, power = table;
    for (int32_t v = 0; v < 256; ++v) all[v] = static_cast<uint8_t>(v);
    // power holds the table for 1, 2, 4, ... passes, and the set bits of n pick which to apply: 5
    // passes use those for 1 and 4. Their order does not matter, as all repeat the same mapping.
    for (uint32_t n = static_cast<uint32_t>(passes); n != 0; n >>= 1) {
        if (n & 1)
            for (auto& v : all) v = power[v];
        // The square needs its own table because entries of power are still being read while it is
        // built.
        std::array<uint8_t, 256> squared{};
        for (int32_t v = 0; v < 256; ++v) squared[v] = power[power[v]];
        power = squared;
    }
    ForEachPixel24(bitmap, area, [&](uint8_t* p) {
        p[0] = all[p[0]];
        p[1] = all[p[1]];
        p[2] = all[p[2]];
    });
    bitmap.Changed();
}

// Scatters pixels downward by random offsets below a, the amplitude limited to half the height. A
// source pixel keeps its colour unless another one is copied over it.
void Tmypix::RippleRandom(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                          int32_t amplitude) const {
    Make24(bitmap);
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    const int32_t a = std::min(h / 2, amplitude);
    if (Reseed) Reseed();
    const int32_t x0 = std::max(0, left), x1 = std::min(w, right);
    // This start keeps shifted pixels inside the rectangle: with bottom = 100 and a = 10 the first
    // row is 89, and the largest shift, 9, reaches row 98.
    const int64_t yStart = std::min<int64_t>(static_cast<int64_t>(bottom) - a - 1, h - 1);
    // Bottom-up in place: the row a pixel is copied to lies below, already done, so every
    // copied pixel comes from a row not yet overwritten. The offset is a full integer, so
    // large amplitudes do not wrap.
    for (int64_t y = yStart; y >= std::max(0, top); --y) {
        int32_t f = 0;
        const uint8_t* src = bitmap.ScanLine(static_cast<int32_t>(y));
        for (int32_t x = x0; x < x1; ++x) {
            // The first pixel of a row has offset 0; each later one uses the offset drawn after
            // its left neighbour. The draw happens even if nothing was copied, so the sequence
            // stays tied to the pixel count.
            if (y + f < h) std::copy_n(src + 3 * x, 3, bitmap.ScanLine(static_cast<int32_t>(y + f)) + 3 * x);
            f = Random(a);
        }
    }
    bitmap.Changed();
}

// Shifts each column by an amount that climbs from 0 to a along the row and then drops back: a = 3
// gives 0, 1, 2, 3, 0. f restarts with every row, so a column has one shift throughout and no two
// rows write the same target.
void Tmypix::RippleSawtooth(TBitmap& bitmap, int32_t amplitude, int32_t left, int32_t top, int32_t right,
                            int32_t bottom, TRippleDirection direction) const {
    Make24(bitmap);
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    const int32_t a = std::min(h / 2, amplitude);
    TBitmap copy;
    // Starting from the full picture lets places that no shifted pixel reaches keep their old
    // colour, while bitmap stays unchanged as the source.
    copy.Assign(bitmap);
    const int32_t x0 = std::max(0, left), x1 = std::min(w, right);
    const int64_t yStart = std::min<int64_t>(static_cast<int64_t>(bottom) - a - 1, h - 1);
    const int64_t sign = direction == TRippleDirection::Increasing ? -1 : 1;
    for (int64_t y = yStart; y >= std::max(0, top); --y) {
        const uint8_t* src = bitmap.ScanLine(static_cast<int32_t>(y));
        int32_t f = 0;
        for (int32_t x = x0; x < x1; ++x) {
            const int64_t ty = y + sign * f;
            if (ty >= 0 && ty < h) std::copy_n(src + 3 * x, 3, copy.ScanLine(static_cast<int32_t>(ty)) + 3 * x);
            // A sawtooth of period a + 1 along the row, held in a full integer.
            f = f >= a ? 0 : f + 1;
        }
    }
    bitmap.Swap(copy);
    bitmap.Changed();
}

// For each output pixel, finds a source point on the line through the centre and mixes the four
// pixels around it. With q = r / radius, a pixel at q = 0.5 reads its own place, and nearer ones
// read from closer to the centre, which enlarges the middle.
void Tmypix::FisheyeDistort(TBitmap& bitmap, long double factor) const {
    // The negated test refuses NaN along with zero and negative factors.
    if (!(factor > 0)) return;
    Make24(bitmap);
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    if (w == 0 || h == 0) return;
    TBitmap out;
    out.Assign(bitmap);
    const long double cx = w / 2.0L, cy = h / 2.0L, radius = factor * w;
    // The source wraps around the picture: the whole part is reduced modulo the size in
    // floating point first, because far from the centre it exceeds any integer.
    const auto wrap = [](long double whole, int32_t size) -> int32_t {
        // Negative parts count back from the far side: with size 100, -1 becomes 98 and 250
        // becomes 50.
        if (whole < 0) return size - static_cast<int32_t>(std::fmod(-whole, static_cast<long double>(size))) - 1;
        if (whole > size - 1) return static_cast<int32_t>(std::fmod(whole, static_cast<long double>(size)));
        return static_cast<int32_t>(whole);
    };
    parallel_rows::ForEachBand(0, h, 3 * static_cast<int64_t>(w), true, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            uint8_t* d = out.ScanLine(static_cast<int32_t>(y));
            for (int32_t x = 0; x < w; ++x, d += 3) {
                const long double dx = x - cx, dy = y - cy;
                const float r = std::sqrt(static_cast<float>(dx * dx + dy * dy));
                long double sx = cx, sy = cy;
                // The centre pixel skips this block, as r = 0 would be a divisor below.
                if (r != 0) {
                    const long double q = r / radius;
                    // At the lens's rim the source runs off to infinity: those pixels keep
                    // their colour.
                    if (std::fabs(1 - q) < 1e-6L) continue;
                    // Beyond the rim, q > 1 makes u negative, so the source lies on the opposite
                    // side of the centre: q = 2 gives u = -radius.
                    const long double u = (1 / (1 - q) - 1) * radius / 2;
                    sx = cx + dx * u / r;
                    sy = cy + dy * u / r;
                }
                // Converting an infinite or NaN coordinate to an integer is undefined; such pixels
                // keep the colour out started with.
                if (!std::isfinite(sx) || !std::isfinite(sy)) continue;
                const long double tx = std::trunc(sx), ty = std::trunc(sy);
                // The weights leave extended precision for the sums, which need no more
                // than a double carries.
                const double fx = static_cast<double>(sx >= 0 ? sx - tx : tx - sx);
                const double fy = static_cast<double>(sy >= 0 ? sy - ty : ty - sy);
                // Truncation goes toward zero, so the weights swap roles below it. For sx = -1.25
                // and w = 100, column 98 gets weight 0.25 and column 99 gets 0.75.
                const double wx0 = sx >= 0 ? 1 - fx : fx, wx1 = 1 - wx0;
                const double wy0 = sy >= 0 ? 1 - fy : fy, wy1 = 1 - wy0;
                const int32_t ix = wrap(tx, w), iy = wrap(ty, h);
                // The neighbour of the last column is the first: ix = w - 1 gives w - (w - 1) - 1
                // = 0. Rows wrap likewise.
                const int32_t ix1 = ix + 1 >= w ? w - ix - 1 : ix + 1;
                const int32_t iy1 = iy + 1 >= h ? h - iy - 1 : iy + 1;
                const uint8_t* r0 = bitmap.ScanLine(iy);
                const uint8_t* r1 = bitmap.ScanLine(iy1);
                for (int32_t c = 0; c < 3; ++c) {
                    const double v = (r0[3 * ix + c] * wx0 + r0[3 * ix1 + c] * wx1) * wy0 +
                                     (r1[3 * ix + c] * wx0 + r1[3 * ix1 + c] * wx1) * wy1;
                    d[c] = static_cast<uint8_t>(std::clamp(RoundSmall(v), 0, 255));
                }
            }
        }
    });
    bitmap.Swap(out);
    bitmap.Changed();
}

namespace {

// Turns one channel into 0 or 255 and clears the other two. Both limits are exclusive: with low =
// 50 and high = 100, values 51 to 99 become 255, while 50 and 100 become 0.
void Threshold(TBitmap& bitmap, int32_t low, int32_t high, int32_t left, int32_t top, int32_t right, int32_t bottom,
               int32_t channel) {
    Make24(bitmap);
    TSpan2D area;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, area)) return;
    ForEachPixel24(bitmap, area, [&](uint8_t* p) {
        const int32_t v = p[channel];
        p[0] = p[1] = p[2] = 0;
        p[channel] = low < v && v < high ? 255 : 0;
    });
    bitmap.Changed();
}

}  // namespace

void Tmypix::ThresholdRed(TBitmap& bitmap, int32_t low, int32_t high, int32_t left, int32_t top, int32_t right,
                          int32_t bottom) const {
    // Channels are numbered in memory order: blue 0, green 1, red 2.
    Threshold(bitmap, low, high, left, top, right, bottom, 2);
}

void Tmypix::ThresholdGreen(TBitmap& bitmap, int32_t low, int32_t high, int32_t left, int32_t top, int32_t right,
                            int32_t bottom) const {
    Threshold(bitmap, low, high, left, top, right, bottom, 1);
}

void Tmypix::ThresholdBlue(TBitmap& bitmap, int32_t low, int32_t high, int32_t left, int32_t top, int32_t right,
                           int32_t bottom) const {
    Threshold(bitmap, low, high, left, top, right, bottom, 0);
}

// Swaps rows from the outside in: with h = 5, row 0 trades with 4 and 1 with 3, and the middle row
// stays. Going past h / 2 would swap rows back.
void Tmypix::FlipVertical(TBitmap& bitmap) const {
    Make24(bitmap);
    const int32_t h = bitmap.Height(), bytes = 3 * bitmap.Width();
    for (int32_t y = 0; y < h / 2; ++y) std::swap_ranges(bitmap.ScanLine(y), bitmap.ScanLine(y) + bytes, bitmap.ScanLine(h - 1 - y));
    bitmap.Changed();
}

// Swaps whole 3-byte pixels, so the channel order survives. A row changes only within itself,
// which lets bands of rows run separately.
void Tmypix::FlipHorizontal(TBitmap& bitmap) const {
    Make24(bitmap);
    const int32_t w = bitmap.Width();
    parallel_rows::ForEachBand(0, bitmap.Height(), 3 * static_cast<int64_t>(w), true, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            uint8_t* row = bitmap.ScanLine(static_cast<int32_t>(y));
            for (int32_t x = 0; x < w / 2; ++x) std::swap_ranges(row + 3 * x, row + 3 * x + 3, row + 3 * (w - 1 - x));
        }
    });
    bitmap.Changed();
}

namespace {

// Column by column in order: pixel target(x) = pixel source(x) for x = 0 .. width div 2.
void MirrorColumns(TBitmap& bitmap, bool leftToRight) {
    Make24(bitmap);
    const int32_t w = bitmap.Width();
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        // Ascending order matters because x = w / 2 is included. With w = 4, left to right, pixel
        // 1 goes to 2 and then 2 back to 1, unchanged; the reverse order would lose pixel 1. The
        // test x < w covers zero width.
        for (int32_t x = 0; x <= w / 2 && x < w; ++x) {
            const int32_t from = leftToRight ? x : w - 1 - x, to = leftToRight ? w - 1 - x : x;
            std::copy_n(row + 3 * from, 3, row + 3 * to);
        }
    }
    bitmap.Changed();
}

// Does the same with whole rows, and depends on the same ascending order when the height is even.
void MirrorRows(TBitmap& bitmap, bool topToBottom) {
    Make24(bitmap);
    const int32_t h = bitmap.Height(), bytes = 3 * bitmap.Width();
    for (int32_t y = 0; y <= h / 2 && y < h; ++y) {
        const int32_t from = topToBottom ? y : h - 1 - y, to = topToBottom ? h - 1 - y : y;
        if (from != to) std::copy_n(bitmap.ScanLine(from), bytes, bitmap.ScanLine(to));
    }
    bitmap.Changed();
}

}  // namespace

void Tmypix::MirrorLeftToRight(TBitmap& bitmap) const { MirrorColumns(bitmap, true); }
void Tmypix::MirrorRightToLeft(TBitmap& bitmap) const { MirrorColumns(bitmap, false); }
void Tmypix::MirrorTopToBottom(TBitmap& bitmap) const { MirrorRows(bitmap, true); }
void Tmypix::MirrorBottomToTop(TBitmap& bitmap) const { MirrorRows(bitmap, false); }

// Scales src to fill dest, whose size the caller sets beforehand. Positions are fixed point, with
// 32768 for one pixel. The two must be different bitmaps, since src is read while dest is written.
void Tmypix::ResampleBilinearInto(TBitmap& src, TBitmap& dest) const {
    Make24(src);
    Make24(dest);
    if (src.Empty() || dest.Empty()) return;
    const int32_t sw = src.Width(), sh = src.Height();
    // Sampling starts at column 0 and never passes the last one: with sw = 3 and a dest width of 4
    // the step is 16384, so i = 3 reads at 1.5, halfway between columns 1 and 2.
    const int64_t stepX = (static_cast<int64_t>(sw) - 1) * 32768 / dest.Width();
    const int64_t stepY = (static_cast<int64_t>(sh) - 1) * 32768 / dest.Height();
    const int32_t dw = dest.Width();
    parallel_rows::ForEachBand(0, dest.Height(), 3 * static_cast<int64_t>(dw), true, [&](int64_t first, int64_t last) {
        for (int64_t j = first; j < last; ++j) {
            const int64_t y0 = j * stepY / 32768, hf = j * stepY % 32768;
            // The steps keep y0 + 1 inside the source whenever its weight is not 0; the
            // index is held inside for a one-row source, where the weight is 0.
            const uint8_t* row0 = src.ScanLine(static_cast<int32_t>(y0));
            const uint8_t* row1 = src.ScanLine(static_cast<int32_t>(std::min<int64_t>(y0 + 1, sh - 1)));
            uint8_t* d = dest.ScanLine(static_cast<int32_t>(j));
            for (int64_t i = 0; i < dw; ++i, d += 3) {
                const int64_t x0 = i * stepX / 32768, g = i * stepX % 32768;
                const int64_t x1 = std::min<int64_t>(x0 + 1, sw - 1);
                // l and m weight the right and left pixels of row0, o and hf - o those of row1.
                // Taking m and hf - o as remainders makes the four add up to exactly 32768, so a
                // flat colour is kept and the result fits a byte. With g = hf = 16384 each is
                // 8192.
                const int64_t l = g * (32768 - hf) / 32768, m = 32768 - hf - l, o = hf * g / 32768;
                for (int32_t c = 0; c < 3; ++c)
                    d[c] = static_cast<uint8_t>((row0[3 * x1 + c] * l + row0[3 * x0 + c] * m +
                                                 row1[3 * x0 + c] * (hf - o) + row1[3 * x1 + c] * o) /
                                                32768);
            }
        }
    });
    dest.Changed();
}

// Lays reduced copies of the picture in a grid over its canvas brush colour. count sets the tile
// size, not the exact number drawn: with w = 400, count = 4 and gap = 10, tiles are 80 wide and
// start at 10, 100, 190, 280 and 370, the last one cut off at the edge.
void Tmypix::Tiles(TBitmap& bitmap, int32_t count, int32_t gap, bool colored) const {
    if (count <= 0) return;
    Make24(bitmap);
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    if (w == 0 || h == 0) return;
    gap = std::max(0, gap);
    // The vertical gap follows the picture's proportions; its cap keeps 2 * gy from overflowing.
    const int32_t gy = ClampedRound(static_cast<double>(h) / w * gap, 0, INT32_MAX / 4);
    // The minimum of 1 covers gaps that use up a tile's whole share, and keeps both loops below
    // advancing.
    const int32_t tw = std::max(1, w / count - 2 * gap), th = std::max(1, h / count - 2 * gy);
    TBitmap tile;
    tile.SetPixelFormat(pf24bit);
    tile.SetSize(tw, th);
    // The tile must be made before the fill below overwrites the picture it comes from.
    ResampleBilinearInto(bitmap, tile);
    const TColor brush = ColorToRGB(bitmap.Canvas().Brush.Color);
    const uint8_t fill[3] = {static_cast<uint8_t>(brush >> 16), static_cast<uint8_t>(brush >> 8),
                             static_cast<uint8_t>(brush)};
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* p = bitmap.ScanLine(y);
        for (int32_t x = 0; x < w; ++x, p += 3) std::copy_n(fill, 3, p);
    }
    TBitmap shown, strip;
    std::array<TBGRTriple, 256> table{};
    // A tile starting exactly at w or h has an empty rectangle, but with colored set it still
    // takes its random draws.
    for (int64_t y = gy; y <= h; y += static_cast<int64_t>(gy) + th)
        for (int64_t x = gap; x <= w; x += static_cast<int64_t>(gap) + tw) {
            const TBitmap* drawn = &tile;
            if (colored) {
                // Three stops of rising lightness: 0.15, then from 0.5, then from 0.85, the last
                // two raised slightly at random. Their widths, 33, 33 and 34, add up to 100.
                Tmultigradient gradient;
                for (int32_t i = 0; i < 3; ++i) {
                    // Drawn in this order per stop: saturation, lightness, hue.
                    const double saturation = 0.6 + Random(3) / 10.0;
                    const double lightness = 0.15 + i * (0.35 + RandomFloat() / 18);
                    const double hue = Random(18) * 20;
                    double r = 0, g = 0, b = 0;
                    HlsToRgb(hue, lightness, saturation, r, g, b);
                    TBGRTriple stop{};
                    MakeRgbTriple(static_cast<uint8_t>(ClampedRound(r * 255, 0, 255)),
                                  static_cast<uint8_t>(ClampedRound(g * 255, 0, 255)),
                                  static_cast<uint8_t>(ClampedRound(b * 255, 0, 255)), stop);
                    gradient.Colors.push_back(stop);
                    gradient.Widths.push_back(i == 2 ? 34 : 33);
                    gradient.Amounts.push_back(100);
                }
                strip.SetPixelFormat(pf24bit);
                strip.SetSize(256, 1);
                const TRect place{0, 0, 256, 1};
                FillMultiGradient(strip, place, place, gradient, TPoint{0, 0}, 0, TBlendMode::Normal,
                                  TGradientInterpolation::Straight, Tgradienttype::gtlinear);
                const uint8_t* row = strip.ScanLine(0);
                // The one-row strip is read back as a lookup table of 256 colours for the gradient
                // map.
                for (int32_t k = 0; k < 256; ++k) table[k] = TBGRTriple{row[3 * k], row[3 * k + 1], row[3 * k + 2]};
                // Recolouring a fresh copy leaves tile unchanged for the next place.
                shown.Assign(tile);
                ApplyGradientMap(shown, TBlendMode::Normal, 0, 0, 0, tw, th, table);
                drawn = &shown;
            }
            CopyRectClipped(*drawn, bitmap,
                            TRect{static_cast<int32_t>(std::min<int64_t>(x, w)), static_cast<int32_t>(std::min<int64_t>(y, h)),
                                  static_cast<int32_t>(std::min<int64_t>(x + tw, w)),
                                  static_cast<int32_t>(std::min<int64_t>(y + th, h))},
                            TPoint{0, 0});
        }
    bitmap.Changed();
}

namespace {

template <class Noise>
void AddNoise(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, Noise noise) {
    Make24(bitmap);
    TSpan2D area;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, area)) return;
    // One thread, row by row, so the draws follow the pixels in a fixed order.
    for (int32_t y = area.y0; y < area.y1; ++y) {
        uint8_t* p = bitmap.ScanLine(y) + 3 * area.x0;
        for (int32_t x = area.x0; x < area.x1; ++x, p += 3) noise(p);
    }
    bitmap.Changed();
}

}  // namespace

void Tmypix::AddColorNoise(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                           int32_t amount) const {
    if (amount <= 0) return;
    // Subtracting half centres the draws near zero: with amount = 10 the change runs from -5 to 4.
    // Each channel gets its own draw, so colours shift as well.
    const int32_t half = amount / 2;
    AddNoise(bitmap, left, top, right, bottom, [&](uint8_t* p) {
        for (int32_t c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(ClampByte(p[c] + Random(amount) - half));
    });
}

void Tmypix::AddMonoNoise(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                          int32_t amount) const {
    if (amount <= 0) return;
    const int32_t half = amount / 2;
    AddNoise(bitmap, left, top, right, bottom, [&](uint8_t* p) {
        // All three channels share one draw, so their differences stay the same except where
        // clamping cuts a value off.
        const int32_t n = Random(amount) - half;
        for (int32_t c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(ClampByte(p[c] + n));
    });
}

// Paints each block with the colour of its top-left pixel, in place. The grid starts at the corner
// of the clipped area, and blocks at the right and bottom may be smaller.
void Tmypix::Mosaic(TBitmap& bitmap, int32_t blockSize, int32_t left, int32_t top, int32_t right,
                    int32_t bottom) const {
    if (blockSize < 1) return;
    Make24(bitmap);
    TSpan2D area;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, area)) return;
    const int32_t rowBytes = 3 * (area.x1 - area.x0);
    parallel_rows::ForEachBand(area.y0, area.y1, rowBytes, true, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            const int64_t blockTop = area.y0 + (y - area.y0) / blockSize * blockSize;
            const uint8_t* src = bitmap.ScanLine(static_cast<int32_t>(blockTop));
            uint8_t* d = bitmap.ScanLine(static_cast<int32_t>(y));
            for (int64_t x = area.x0; x < area.x1; ++x) {
                // With area.x0 = 10 and blockSize = 8, x = 21 gives 10 + 11 / 8 * 8 = 18.
                const int64_t blockLeft = area.x0 + (x - area.x0) / blockSize * blockSize;
                // A block's own corner is never written, so other rows read it safely.
                if (y != blockTop || x != blockLeft) std::copy_n(src + 3 * blockLeft, 3, d + 3 * x);
            }
        }
    });
    bitmap.Changed();
}

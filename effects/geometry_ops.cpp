// Geometry of the picture: content bounds, canvas and borders, frames and tiling.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "imaging/parallel_rows.h"
#include "platform/vcl_canvas.h"

// Each row is reduced to its first and last content column, and the four bounds are then widened
// to take these in. All four bounds are inclusive: content in columns 3 to 6 gives left = 3 and
// right = 6, so its width is right - left + 1 = 4. The bitmap itself is left in 24-bit form.
void Tmypix::FindContentBounds(TBitmap& bitmap, TColor backColor, int32_t& left, int32_t& top, int32_t& right,
                               int32_t& bottom) const {
    if (bitmap.PixelFormat() != pf24bit) ConvertPixelFormat(bitmap, pf24bit);
    const TColor rgb = ColorToRGB(backColor);
    const uint8_t backR = rgb & 0xFF, backG = (rgb >> 8) & 0xFF, backB = (rgb >> 16) & 0xFF;
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    // The bounds start inside out so that the first content row sets them through min and max. If
    // a non-empty picture is all background they stay so, and left > right tells the caller that
    // nothing was found.
    left = w;
    top = h;
    right = 0;
    bottom = 0;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* p = bitmap.ScanLine(y);
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < w; ++x, p += 3) {
            // A pixel matching the background in any one channel is background: the callers
            // scan grey masks, where the channels agree anyway.
            if (p[0] == backB || p[1] == backG || p[2] == backR) continue;
            if (first < 0) first = x;
            last = x;
        }
        // A row of pure background must not reach the lines below, where its first = -1 would pull
        // left out of the picture.
        if (first < 0) continue;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, first);
        right = std::max(right, last);
    }
}

namespace {

void Make24(TBitmap& bitmap) {
    if (bitmap.PixelFormat() != pf24bit) ConvertPixelFormat(bitmap, pf24bit);
}

// Every pixel in the colour (0x00BBGGRR, system colours resolved).
void FillColor(TBitmap& bitmap, TColor color) {
    const TColor rgb = ColorToRGB(color);
    // Bytes in memory order blue, green, red, while the colour holds red in its lowest byte:
    // 0x00102030 becomes 0x10, 0x20, 0x30.
    const uint8_t px[3] = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)};
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        uint8_t* p = bitmap.ScanLine(y);
        for (int32_t x = 0; x < bitmap.Width(); ++x, p += 3) std::copy_n(px, 3, p);
    }
}

// Draws the 24-bit src into the 24-bit dest with its top-left at (x, y), clipped.
void DrawAt(const Tmypix& pix, const TBitmap& src, TBitmap& dest, int64_t x, int64_t y) {
    // Drops a source that misses the destination entirely: a 10-pixel-wide source at x = -10 ends
    // at column 0 and shows nothing. Past this test the 64-bit offsets lie within a picture's size
    // of the destination, so the casts below lose nothing. Left and top may still be negative and
    // are left to CopyRectClipped.
    if (x >= dest.Width() || y >= dest.Height() || x + src.Width() <= 0 || y + src.Height() <= 0) return;
    pix.CopyRectClipped(src, dest,
                        TRect{static_cast<int32_t>(x), static_cast<int32_t>(y),
                              static_cast<int32_t>(std::min<int64_t>(x + src.Width(), dest.Width())),
                              static_cast<int32_t>(std::min<int64_t>(y + src.Height(), dest.Height()))},
                        TPoint{0, 0});
}

}  // namespace

// Makes a new canvas and draws the old picture on it at an offset looked up by anchor. Anchors 0
// to 4 use both new sizes, with the old picture at the bottom right, bottom left, centre, top
// right and top left. Anchors 5 and 6 keep the old width and hold the picture to the bottom or
// top; 7 and 8 keep the old height and hold it to the left or right. A bad anchor or size returns
// before the bitmap is touched.
void Tmypix::ResizeCanvasAnchored(TBitmap& bitmap, int32_t newWidth, int32_t newHeight, int32_t anchor) const {
    if (anchor < 0 || anchor > 8 || newWidth < 1 || newHeight < 1) return;
    Make24(bitmap);
    TBitmap old;
    // The copy has to come before the resize, since the bitmap is then refilled and the old pixels
    // are drawn back from here.
    old.Assign(bitmap);
    const int32_t w = old.Width(), h = old.Height();
    // Negative when the canvas shrinks: going from 100 to 60 columns gives dx = -40, so the centre
    // anchor places the picture at -20 and columns 20 to 79 survive.
    const int64_t dx = static_cast<int64_t>(newWidth) - w, dy = static_cast<int64_t>(newHeight) - h;
    struct TPlace {
        int64_t x, y;
        int32_t width, height;
    };
    // Integer division truncates, so a smaller canvas at the centre crops symmetrically.
    const TPlace places[9] = {
        {dx, dy, newWidth, newHeight}, {0, dy, newWidth, newHeight}, {dx / 2, dy / 2, newWidth, newHeight},
        {dx, 0, newWidth, newHeight},  {0, 0, newWidth, newHeight},  {0, dy, w, newHeight},
        {0, 0, w, newHeight},          {0, 0, newWidth, h},          {dx, 0, newWidth, h},
    };
    const TPlace& p = places[anchor];
    const TColor brush = bitmap.Canvas().Brush.Color;
    bitmap.SetSize(0, 0);
    bitmap.SetSize(p.width, p.height);
    FillColor(bitmap, brush);
    DrawAt(*this, old, bitmap, p.x, p.y);
    bitmap.Changed();
}

// Builds the larger picture row by row in a second bitmap and swaps it in at the end. Negative
// border widths count as 0. If the new size does not fit 32 bits the picture keeps its size and
// pixels, though by then it has been converted to 24 bits.
void Tmypix::AddBorders(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        TColor color) const {
    left = std::max(0, left);
    top = std::max(0, top);
    right = std::max(0, right);
    bottom = std::max(0, bottom);
    Make24(bitmap);
    const int64_t nw = static_cast<int64_t>(left) + bitmap.Width() + right;
    const int64_t nh = static_cast<int64_t>(top) + bitmap.Height() + bottom;
    if (nw > INT32_MAX || nh > INT32_MAX) return;
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    TBitmap bordered;
    bordered.SetPixelFormat(pf24bit);
    // Every pixel is written below: the rows are not filled first.
    bordered.SetSizeForWriting(static_cast<int32_t>(nw), static_cast<int32_t>(nh));
    // A row of the colour, the source of every border pixel.
    const TColor rgb = ColorToRGB(color);
    const uint8_t px[3] = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)};
    const size_t rowBytes = static_cast<size_t>(nw) * 3;
    std::vector<uint8_t> colour(rowBytes);
    for (size_t i = 0; i < rowBytes; i += 3) std::copy_n(px, 3, colour.data() + i);
    const size_t leftBytes = static_cast<size_t>(left) * 3, middleBytes = static_cast<size_t>(w) * 3;
    const TBitmap& old = bitmap;
    if (rowBytes > 0) parallel_rows::ForEachBand(0, nh, static_cast<int64_t>(rowBytes), true, [&](int64_t from, int64_t to) {
        for (auto y = static_cast<int32_t>(from); y < to; ++y) {
            uint8_t* out = bordered.ScanLine(y);
            // Rows above and below the old picture are solid colour. With top = 2 and h = 5, rows
            // 0, 1 and 7 onwards are solid, and row 2 takes old row 0.
            if (y < top || y - top >= h) {
                std::memcpy(out, colour.data(), rowBytes);
                continue;
            }
            std::memcpy(out, colour.data(), leftBytes);
            if (middleBytes) std::memcpy(out + leftBytes, old.ScanLine(y - top), middleBytes);
            // What remains of the row is the right border, 3 * right bytes; the three copies
            // together must cover the whole row because it was never filled.
            std::memcpy(out + leftBytes + middleBytes, colour.data(), rowBytes - leftBytes - middleBytes);
        }
    });
    // The bordered picture takes the old one's place without a copy.
    bitmap.Swap(bordered);
}

// The tiling is anchored at the destination's own top-left corner, not the rectangle's, so
// separately filled areas line up with each other. The caller's pattern is converted to 24 bits
// too.
void Tmypix::TilePattern(TBitmap& dest, int32_t left, int32_t top, int32_t right, int32_t bottom,
                         TBitmap& pattern) const {
    Make24(dest);
    Make24(pattern);
    if (pattern.Empty()) return;
    TSpan2D area;
    if (!ClipToBitmap(dest, left, top, right, bottom, area)) return;
    const int32_t pw = pattern.Width(), ph = pattern.Height();
    const TBitmap& tile = pattern;
    // Pixel x of a row takes the pattern's pixel x mod its width: whole runs of the pattern
    // row are copied at once.
    parallel_rows::ForEachBand(area.y0, area.y1, 6 * static_cast<int64_t>(area.x1 - area.x0), true,
                               [&](int64_t first, int64_t last) {
        for (auto y = static_cast<int32_t>(first); y < last; ++y) {
            const uint8_t* row = tile.ScanLine(y % ph);
            uint8_t* d = dest.ScanLine(y);
            for (int32_t x = area.x0; x < area.x1;) {
                // The first run may start in mid-pattern and the last may be cut short: for a
                // pattern 8 wide and columns 5 to 19, the runs are 3, 8 and 4 pixels.
                const int32_t from = x % pw, n = std::min(pw - from, area.x1 - x);
                std::memcpy(d + 3 * static_cast<ptrdiff_t>(x), row + 3 * static_cast<ptrdiff_t>(from), 3 * static_cast<size_t>(n));
                x += n;
            }
        }
    });
    dest.Changed();
}

// Paints the frame over the picture's margins, so the size does not change. When raised, two
// Buttonize passes shade the inner and outer edges, and the interior is saved before them and
// drawn back afterwards.
void Tmypix::DrawFrame(TBitmap& bitmap, TColor color, int32_t sideWidth, int32_t topHeight, const TBitmap& pattern,
                       double transparency, TBlendMode blendMode, bool raised, int32_t lightPosition) const {
    Make24(bitmap);
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    if (w == 0 || h == 0) return;
    sideWidth = std::max(0, sideWidth);
    topHeight = std::max(0, topHeight);
    const TColor rgb = ColorToRGB(color);
    const int32_t cr = rgb & 0xFF, cg = (rgb >> 8) & 0xFF, cb = (rgb >> 16) & 0xFF;
    // A fraction becomes a percentage, 0.25 giving 25.
    const int32_t amount = ClampedRound(transparency * 100, -100000, 100000);
    std::vector<TBgra> patternRow(static_cast<size_t>(w));
    for (int32_t y = 0; y < h; ++y) {
        const bool band = y < topHeight || y >= h - topHeight;
        // The pattern is read only where it has pixels; elsewhere the frame keeps its plain
        // colour.
        const int32_t patternWidth = y < pattern.Height() ? std::min(w, pattern.Width()) : 0;
        if (patternWidth > 0) ReadPixels(pattern, y, 0, patternWidth, patternRow.data());
        uint8_t* p = bitmap.ScanLine(y);
        for (int32_t x = 0; x < w; ++x, p += 3) {
            // Interior pixels are skipped and keep the picture; rows in the top and bottom bands
            // are frame across their full width.
            if (!band && x >= sideWidth && x < w - sideWidth) continue;
            int32_t r = cr, g = cg, b = cb;
            if (x < patternWidth) {
                const TBgra& q = patternRow[static_cast<size_t>(x)];
                // The pattern is blended with the frame colour, not with the picture underneath,
                // which the result replaces.
                BlendPixel(blendMode, amount, q.r, q.g, q.b, cr, cg, cb, r, g, b);
            }
            p[0] = static_cast<uint8_t>(b);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(r);
        }
    }
    if (raised) {
        const int32_t innerW = w - 2 * sideWidth, innerH = h - 2 * topHeight;
        TBitmap inner;
        const bool hasInner = innerW > 0 && innerH > 0;
        if (hasInner) {
            // Taken while the interior is still unshaded. A frame that covers everything leaves no
            // interior to save.
            inner.Assign(bitmap);
            CropToRect(inner, sideWidth, topHeight, sideWidth + innerW, topHeight + innerH);
        }
        // At least 1 pixel; sides of 30 and a top of 20 give 50 / 25 + 1 = 3.
        const int32_t bevel = (topHeight + sideWidth) / 25 + 1;
        // The mean of width and height less both frame widths, held to at least 1 because it
        // divides below. For 400 x 300 with that frame it is 350 - 50 = 300, making the inner
        // strength 4200 * 3 / 300 = 42.
        const double span = std::max(1.0, (w + h) / 2.0 - sideWidth - topHeight);
        // The inner edge is lit from the side opposite the outer one.
        Buttonize(bitmap, std::max(0, sideWidth - bevel), std::max(0, topHeight - bevel), w - sideWidth + bevel,
                  h - topHeight + bevel, ClampedRound(4200.0 * bevel / span, 0, INT32_MAX),
                  lightPosition == 0 ? TButtonLight::BottomLeft : TButtonLight::BottomRight, clWhite);
        Buttonize(bitmap, 0, 0, w, h, std::min(100, ClampedRound(110.0 * (sideWidth + topHeight) / (w + h), 0, 100)),
                  lightPosition == 0 ? TButtonLight::TopRight : TButtonLight::TopLeft, clWhite);
        // Puts the saved interior back, so shading remains on the frame alone.
        if (hasInner) DrawAt(*this, inner, bitmap, sideWidth, topHeight);
    }
    bitmap.Changed();
}

// Pixel-format changes, the transparency byte in and out of grey pictures, and the editor's
// own fixed-point resizers.
#include <algorithm>
#include <cstring>
#include <vector>


#include "effects/gauss_blur.h"
#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "effects/resize_rows.h"
#include "imaging/imvora_proc.h"
#include "imaging/parallel_rows.h"
#include "imaging/resample.h"
#include "platform/arith.h"
#include "platform/vcl_canvas.h"

namespace {
constexpr int32_t kOne = 32768;  // 1.0 in the resizers' fixed point (15 fractional bits)

// Copies the pixels of source (any format) into dest (pf24bit or pf32bit) with the
// source's top-left at (x, y), clipped to both; a 32-bit dest gets fourth byte 0 from
// sources without one, as a blit writes it.
void DrawBitmap(const TBitmap& source, TBitmap& dest, int32_t x, int32_t y) {
    TSpan2D r;
    if (!ClipToBitmap(dest, x, y, x + source.Width(), y + source.Height(), r)) return;
    std::vector<TBgra> line(static_cast<size_t>(r.x1 - r.x0));
    for (int32_t row = r.y0; row < r.y1; ++row) {
        // A negative position skips the start of the source: with x = -5, r.x0 is 0 and reading
        // begins at source column 5.
        ReadPixels(source, row - y, r.x0 - x, r.x1 - r.x0, line.data());
        WritePixels(dest, row, r.x0, r.x1 - r.x0, line.data());
    }
}

// The bilinear scheme on channels bytes per pixel from the rectangle `from` of source (inside
// it) into the w x h rectangle of dest at (destX, destY) (inside it). Reading the rectangle
// in place gives the same bytes as resizing a copy of it.
// rowOf(y) gives the first byte of source row y.
template <int32_t Channels, class RowOf>
void BilinearRowsInto(const RowOf& rowOf, const TSpan2D& from, TBitmap& dest, int32_t destX, int32_t destY, int32_t w,
                      int32_t h) {
    const int32_t sw = from.x1 - from.x0, sh = from.y1 - from.y0;
    // The step divides the distance between the first and last source pixel by the output size, so
    // w and h must be at least 1. With sw = 5 and w = 4, dx is 4 * 32768 / 4 = 32768, and the
    // outputs read columns 0, 1, 2 and 3 exactly. The products are 64-bit because a wide picture
    // times kOne would overflow 32 bits.
    const int64_t dx = (static_cast<int64_t>(sw - 1) * kOne) / w, dy = (static_cast<int64_t>(sh - 1) * kOne) / h;
    // Column offsets and fractions are the same for every row, so they are worked out once. The
    // offsets are in bytes from the rectangle's left edge, and the bands only read them.
    std::vector<int32_t> left(static_cast<size_t>(w)), right(static_cast<size_t>(w)), fraction(static_cast<size_t>(w));
    for (int32_t x = 0; x < w; ++x) {
        const int64_t sx = dx * x;
        left[static_cast<size_t>(x)] = static_cast<int32_t>(sx / kOne) * Channels;
        // The cap matters for a source one column wide, where column 1 does not exist. With more
        // columns, dx * x stays below (sw - 1) * kOne, so the neighbour is at most sw - 1 anyway.
        right[static_cast<size_t>(x)] = std::min(static_cast<int32_t>(sx / kOne) + 1, sw - 1) * Channels;
        fraction[static_cast<size_t>(x)] = static_cast<int32_t>(sx % kOne);
    }
    const size_t fromLeft = static_cast<size_t>(from.x0) * Channels, toLeft = static_cast<size_t>(destX) * Channels;
    // Rows in bands over the cores; each output row depends only on the source.
    parallel_rows::ForEachBand(0, h, 2 * static_cast<int64_t>(w) * Channels, true, [&](int64_t y0, int64_t y1) {
        for (int32_t y = static_cast<int32_t>(y0); y < y1; ++y) {
            const int64_t sy = dy * y;
            const int32_t top = static_cast<int32_t>(sy / kOne), fy = static_cast<int32_t>(sy % kOne);
            const uint8_t* p0 = rowOf(from.y0 + top) + fromLeft;
            // The lower row is capped in the same way, so a source one row high blends its row
            // with itself.
            const uint8_t* p1 = rowOf(from.y0 + std::min(top + 1, sh - 1)) + fromLeft;
            uint8_t* out = dest.ScanLine(destY + y) + toLeft;
            for (int32_t x = 0; x < w; ++x) {
                const int32_t fx = fraction[static_cast<size_t>(x)];
                // Two weights are multiplied out and the other two are what remains, so the four
                // add up to exactly kOne despite the truncation. With fx = fy = 16384 each is
                // 8192. A flat area therefore keeps its value, and the sum is at most 255 * 32768,
                // which fits in 32 bits.
                const int32_t w10 = (fx * (kOne - fy)) / kOne, w00 = (kOne - fy) - w10;
                const int32_t w11 = (fy * fx) / kOne, w01 = fy - w11;
                const uint8_t* a = p0 + left[static_cast<size_t>(x)];
                const uint8_t* b = p0 + right[static_cast<size_t>(x)];
                const uint8_t* c = p1 + left[static_cast<size_t>(x)];
                const uint8_t* d = p1 + right[static_cast<size_t>(x)];
                for (int32_t k = 0; k < Channels; ++k)
                    out[Channels * x + k] =
                        static_cast<uint8_t>((w00 * a[k] + w10 * b[k] + w01 * c[k] + w11 * d[k]) / kOne);
            }
        }
    });
}

template <int32_t Channels>
void BilinearInto(const TBitmap& source, const TSpan2D& from, TBitmap& dest, int32_t destX, int32_t destY, int32_t w,
                  int32_t h) {
    // Rows are fetched through a function so that the same scheme serves bitmaps here and
    // TPixelRows in ResizeBilinear32Rows.
    BilinearRowsInto<Channels>([&source](int32_t y) { return source.ScanLine(y); }, from, dest, destX, destY, w, h);
}

// Stretches the whole source over the whole of dest, whose current size sets the scale. Neither
// bitmap may be empty: the steps are divided by the size of dest, and at least one source pixel is
// read.
template <int32_t Channels>
void BilinearInto(const TBitmap& source, TBitmap& dest) {
    BilinearInto<Channels>(source, TSpan2D{0, 0, source.Width(), source.Height()}, dest, 0, 0, dest.Width(),
                           dest.Height());
}

// The nearest-neighbour scheme of the 24-bit resizer, from the rectangle `from` of a 24-bit
// source into the w x h rectangle of a 24-bit dest at (destX, destY), both inside.
void NearestInto24(const TBitmap& source, const TSpan2D& from, TBitmap& dest, int32_t destX, int32_t destY, int32_t w,
                   int32_t h) {
    const int32_t sw = from.x1 - from.x0, sh = from.y1 - from.y0;
    const double fy = static_cast<double>(sh) / std::max(1, h), fx = static_cast<double>(sw) / std::max(1, w);
    std::vector<int32_t> column(static_cast<size_t>(w));
    // Sampling is just short of each output pixel's centre. Reducing 4 columns to 2 gives fx = 2
    // and positions 0.998 and 2.998, which round to columns 1 and 3. The stored values are byte
    // offsets that already include the rectangle's left edge.
    for (int32_t x = 0; x < w; ++x)
        column[static_cast<size_t>(x)] = 3 * (from.x0 + std::min(ClampedRound(fx * (x + 0.499), 0, sw - 1), sw - 1));
    for (int32_t y = 0; y < h; ++y) {
        // The last output row is pinned to the last source row, which the columns do not do. A
        // result one row high therefore shows the bottom row: from 10 rows it takes row 9, where
        // the formula alone would give 10 * 0.499 = 4.99, so row 5.
        const int32_t sy = y == h - 1 ? sh - 1 : std::min(ClampedRound(fy * (y + 0.499), 0, sh - 1), sh - 1);
        const uint8_t* in = source.ScanLine(from.y0 + sy);
        uint8_t* out = dest.ScanLine(destY + y) + 3 * static_cast<size_t>(destX);
        for (int32_t x = 0; x < w; ++x) std::memcpy(out + 3 * x, in + column[static_cast<size_t>(x)], 3);
    }
}
}  // namespace

void Tmypix::ResetBitmap24(TBitmap& bitmap) const {
    // The size goes to nothing first, so the format change has no pixels to carry over.
    bitmap.SetSize(0, 0);
    bitmap.SetPixelFormat(pf24bit);
}

void Tmypix::MakeRectOpaque(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    TSpan2D r;
    if (bitmap.PixelFormat() != pf32bit || !ClipToBitmap(bitmap, left, top, right, bottom, r)) return;
    for (int32_t y = r.y0; y < r.y1; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        // The fourth byte holds transparency here, and 0 means opaque.
        for (int32_t x = r.x0; x < r.x1; ++x) row[4 * x + 3] = 0;
    }
    bitmap.Changed();
}

void Tmypix::ExtractAlphaToGray8(TBitmap& source, TBitmap& destination) const {
    destination.SetSize(0, 0);
    destination.SetPixelFormat(pf8bit);
    // With the grey table each index shows as the grey level of the same number, so the
    // transparency byte can be stored directly as an index.
    SetGrayPalette(destination);
    destination.SetSize(source.Width(), source.Height());
    const bool hasAlpha = source.PixelFormat() == pf32bit;
    for (int32_t y = 0; y < source.Height(); ++y) {
        uint8_t* out = destination.ScanLine(y);
        // A source without a fourth byte counts as fully opaque and gives a mask of zeros.
        if (!hasAlpha) {
            std::memset(out, 0, static_cast<size_t>(source.Width()));
            continue;
        }
        const uint8_t* in = source.ScanLine(y);
        for (int32_t x = 0; x < source.Width(); ++x) out[x] = in[4 * x + 3];
    }
    // This has to come last: going to 24 bits drops the bytes that the loop has just read. The
    // caller's source is therefore changed too.
    ConvertPixelFormat(source, pf24bit);
}

void Tmypix::SplitAlphaToGray24(TBitmap& source, TBitmap& destination) const {
    // Unlike ExtractAlphaToGray8, this keeps the destination's size, so the caller must set it
    // beforehand. Pixels beyond the source keep what they held.
    ConvertPixelFormat(destination, pf24bit);
    // Over the destination's own size, but never past the source.
    const int32_t w = std::min(destination.Width(), source.Width());
    const int32_t h = std::min(destination.Height(), source.Height());
    const bool hasAlpha = source.PixelFormat() == pf32bit;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* in = source.ScanLine(y);
        uint8_t* out = destination.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t a = hasAlpha ? in[4 * x + 3] : 0;
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = a;
        }
    }
    destination.Changed();
    ConvertPixelFormat(source, pf24bit);
}

void Tmypix::SetAlphaFromGray(TBitmap& bitmap, TBitmap& mask) const {
    // The caller's mask itself becomes 24-bit, so that the loop below can rely on three bytes per
    // pixel.
    ConvertPixelFormat(mask, pf24bit);
    TBitmap result;
    result.SetPixelFormat(pf32bit);
    result.SetSize(bitmap.Width(), bitmap.Height());
    // The colours come over in any format. A 32-bit picture brings its own fourth bytes along,
    // while others get 0.
    DrawBitmap(bitmap, result, 0, 0);
    // Where the mask is smaller than the picture the pixels stay opaque.
    const int32_t w = std::min(result.Width(), mask.Width()), h = std::min(result.Height(), mask.Height());
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* m = mask.ScanLine(y);
        uint8_t* out = result.ScanLine(y);
        // Only the red byte of the mask is read. In a grey mask all three are equal; a coloured
        // mask counts by its red alone.
        for (int32_t x = 0; x < w; ++x) out[4 * x + 3] = m[3 * x + 2];
    }
    bitmap.Assign(result);
}

void Tmypix::AppendAlphaAsRightHalf(TBitmap& bitmap) const {
    const int32_t w = bitmap.Width();
    TBitmap gray;
    gray.SetPixelFormat(pf24bit);
    gray.SetSize(w, bitmap.Height());
    // Afterwards gray holds the transparency and bitmap is 24-bit, so the two can stand side by
    // side as ordinary colours.
    SplitAlphaToGray24(bitmap, gray);
    // Widening keeps the existing columns on the left. A picture 100 wide becomes 200 wide, and
    // gray fills columns 100 to 199.
    bitmap.SetWidth(2 * w);
    DrawBitmap(gray, bitmap, w, 0);
    bitmap.Changed();
}

void Tmypix::SplitRightHalfToAlpha(TBitmap& bitmap) const {
    const int32_t W = bitmap.Width(), half = W / 2, h = bitmap.Height();
    TBitmap gray;
    gray.SetPixelFormat(pf24bit);
    gray.SetSize(half, h);
    // The right part is W - half columns wide: one more than half for an odd width, and
    // then stretched onto half columns by dropping the surplus one.
    const int32_t sourceWidth = W - half;
    std::vector<TBgra> line(static_cast<size_t>(sourceWidth));
    std::vector<TBgra> squeezed(static_cast<size_t>(half));
    for (int32_t y = 0; y < h && half > 0; ++y) {
        ReadPixels(bitmap, y, half, sourceWidth, line.data());
        // For W = 7, half is 3 and sourceWidth is 4; x = 0, 1, 2 picks entries 0, 4 / 3 = 1 and 8
        // / 3 = 2, so the picture's last column is the one dropped. For an even width every column
        // is taken as it is.
        for (int32_t x = 0; x < half; ++x)
            squeezed[static_cast<size_t>(x)] = line[static_cast<size_t>(static_cast<int64_t>(x) * sourceWidth / half)];
        WritePixels(gray, y, 0, half, squeezed.data());
    }
    // The right part must have been read by now, since this cuts it off. gray then has exactly the
    // size of what remains, so SetAlphaFromGray covers every pixel.
    bitmap.SetWidth(half);
    SetAlphaFromGray(bitmap, gray);
}

void Tmypix::Gray8To24(TBitmap& bitmap) const {
    if (bitmap.PixelFormat() != pf8bit) {
        ConvertPixelFormat(bitmap, pf24bit);
        return;
    }
    TBitmap result;
    result.SetPixelFormat(pf24bit);
    result.SetSize(bitmap.Width(), bitmap.Height());
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* in = bitmap.ScanLine(y);
        uint8_t* out = result.ScanLine(y);
        // The index is used as the grey level without a look at the colour table, so the colours
        // are kept only for pictures with the table from SetGrayPalette.
        for (int32_t x = 0; x < bitmap.Width(); ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
    }
    bitmap.Assign(result);
}

void Tmypix::ToGray8(TBitmap& bitmap) const {
    ConvertPixelFormat(bitmap, pf24bit);
    TBitmap result;
    result.SetPixelFormat(pf8bit);
    SetGrayPalette(result);
    result.SetSize(bitmap.Width(), bitmap.Height());
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* in = bitmap.ScanLine(y);
        uint8_t* out = result.ScanLine(y);
        // A plain average of the three bytes, rounded down, with no weighting by brightness: 10,
        // 20 and 31 give 61 / 3 = 20.
        for (int32_t x = 0; x < bitmap.Width(); ++x)
            out[x] = static_cast<uint8_t>((in[3 * x] + in[3 * x + 1] + in[3 * x + 2]) / 3);
    }
    bitmap.Assign(result);
}

void Tmypix::SetGrayPalette(TBitmap& bitmap) const {
    TPaletteEntry entries[256];
    for (int32_t i = 0; i < 256; ++i) {
        const uint8_t v = static_cast<uint8_t>(i);
        entries[i] = {v, v, v, 0};
    }
    bitmap.SetPaletteEntries(0, 256, entries);
}

void Tmypix::ResizeBilinear24(TBitmap& bitmap, int32_t newWidth, int32_t newHeight) const {
    // A size of zero or less leaves the picture as it was, format included, whereas
    // ResizeNearest24 makes an empty bitmap of it.
    if (newWidth <= 0 || newHeight <= 0) return;
    ConvertPixelFormat(bitmap, pf24bit);
    TBitmap result;
    result.SetPixelFormat(pf24bit);
    result.SetSize(newWidth, newHeight);
    // An empty picture has no pixel to sample, so the result keeps the content it got when it was
    // sized.
    if (!bitmap.Empty()) BilinearInto<3>(bitmap, result);
    bitmap.Assign(result);
}

void Tmypix::ResizeBilinear32(TBitmap& bitmap, int32_t newWidth, int32_t newHeight) const {
    if (bitmap.Width() < 1 || bitmap.Height() < 1 || newWidth < 1 || newHeight < 1) return;
    // Very small results take the nearest pixel instead. ResizeNearest24 works in 24 bits, so a
    // 32-bit picture resized to 100 x 2 comes back without its fourth byte; callers must check the
    // format at such sizes.
    if (newWidth < 3 || newHeight < 3) {
        ResizeNearest24(bitmap, newWidth, newHeight);
        return;
    }
    // The fourth byte exists only in 32-bit pictures; any other is resized on its colours.
    const TPixelFormat format = bitmap.PixelFormat() == pf32bit ? pf32bit : pf24bit;
    ConvertPixelFormat(bitmap, format);
    TBitmap result;
    result.SetPixelFormat(format);
    result.SetSize(newWidth, newHeight);
    if (format == pf32bit) BilinearInto<4>(bitmap, result);
    else BilinearInto<3>(bitmap, result);
    bitmap.Assign(result);
}

void Tmypix::ResizeBilinear32Into(const TBitmap& source, TBitmap& result, int32_t newWidth,
                                  int32_t newHeight) const {
    // A 32-bit picture is read where it is; any other takes the copying way, which converts it.
    if (&source == &result || source.PixelFormat() != pf32bit || source.Empty() || newWidth < 3 || newHeight < 3) {
        result.Assign(source);
        ResizeBilinear32(result, newWidth, newHeight);
        return;
    }
    TBitmap resized;
    resized.SetPixelFormat(pf32bit);
    resized.SetSize(newWidth, newHeight);
    BilinearInto<4>(source, resized);
    // The finished pixels are exchanged rather than copied, and the former content of result goes
    // away with resized.
    result.Swap(resized);
}

void ResizeBilinear32Rows(const TPixelRows& rows, TBitmap& result, int32_t newWidth, int32_t newHeight) {
    // There is no nearest-pixel fallback here as in ResizeBilinear32: a side below 3 or an empty
    // source gives an empty result, which the caller can test for.
    if (rows.Width < 1 || rows.Height < 1 || newWidth < 3 || newHeight < 3) {
        result.SetSize(0, 0);
        return;
    }
    result.SetPixelFormat(pf32bit);
    result.SetSize(newWidth, newHeight);
    // Row is called from the bands, possibly on several cores at once, and the scheme holds two
    // row pointers together. Each pointer must therefore stay valid while other rows are being
    // fetched; one shared line buffer would not do.
    BilinearRowsInto<4>([&rows](int32_t y) { return rows.Row(y); }, TSpan2D{0, 0, rows.Width, rows.Height}, result, 0,
                        0, newWidth, newHeight);
    result.Changed();
}

void Tmypix::ResizeNearest24(TBitmap& bitmap, int32_t newWidth, int32_t newHeight) const {
    ConvertPixelFormat(bitmap, pf24bit);
    const int32_t sw = bitmap.Width(), sh = bitmap.Height();
    // Negative sizes count as 0, and the result is then an empty 24-bit bitmap.
    const int32_t w = std::max(newWidth, 0), h = std::max(newHeight, 0);
    TBitmap result;
    result.SetPixelFormat(pf24bit);
    result.SetSize(w, h);
    if (sw > 0 && sh > 0 && w > 0 && h > 0) NearestInto24(bitmap, TSpan2D{0, 0, sw, sh}, result, 0, 0, w, h);
    bitmap.SetWidth(0);
    bitmap.Assign(result);
}

void Tmypix::StretchRectInto(bool bilinear, TBitmap& source, TBitmap& destination, const TRect& sourceRect,
                             const TRect& destRect) const {
    const int32_t dw = destRect.Right - destRect.Left, dh = destRect.Bottom - destRect.Top;
    if (dw < 1 || dh < 1) return;
    // A rectangle inside a 24-bit source going to one inside a 24-bit destination is read
    // in place: the same bytes as resizing a copy, without copying what the reduction skips.
    const TSpan2D from{sourceRect.Left, sourceRect.Top, sourceRect.Right, sourceRect.Bottom};
    // The direct path does no clipping, so both rectangles must lie wholly inside their bitmaps.
    // One that sticks out goes through part below, where ClipToBitmap and DrawBitmap cut it.
    if (source.PixelFormat() == pf24bit && destination.PixelFormat() == pf24bit && from.x0 >= 0 && from.y0 >= 0 &&
        from.x1 <= source.Width() && from.y1 <= source.Height() && from.x0 < from.x1 && from.y0 < from.y1 &&
        destRect.Left >= 0 && destRect.Top >= 0 && destRect.Right <= destination.Width() &&
        destRect.Bottom <= destination.Height()) {
        if (bilinear) BilinearInto<3>(source, from, destination, destRect.Left, destRect.Top, dw, dh);
        else NearestInto24(source, from, destination, destRect.Left, destRect.Top, dw, dh);
        destination.Changed();
        return;
    }
    // Pixels of the rectangle outside the source keep the fill of the new bitmap: the
    // source canvas's brush colour.
    TBitmap part;
    part.SetPixelFormat(source.PixelFormat() == pf32bit ? pf32bit : pf24bit);
    // The colour must be set before SetSize, which is what fills the new bitmap.
    part.Canvas().Brush.Color = source.Canvas().Brush.Color;
    part.SetSize(std::max(sourceRect.Right - sourceRect.Left, 0), std::max(sourceRect.Bottom - sourceRect.Top, 0));
    TSpan2D r;
    if (ClipToBitmap(source, sourceRect.Left, sourceRect.Top, sourceRect.Right, sourceRect.Bottom, r)) {
        std::vector<TBgra> line(static_cast<size_t>(r.x1 - r.x0));
        for (int32_t y = r.y0; y < r.y1; ++y) {
            ReadPixels(source, y, r.x0, r.x1 - r.x0, line.data());
            // Positions in part count from the unclipped rectangle. With sourceRect.Left = -10,
            // source column 0 lands in column 10 of part, and columns 0 to 9 keep the fill.
            WritePixels(part, y - sourceRect.Top, r.x0 - sourceRect.Left, r.x1 - r.x0, line.data());
        }
    }
    // Both resizers turn part into 24 bits, so a 32-bit destination receives 0 in the fourth byte.
    if (bilinear) ResizeBilinear24(part, dw, dh);
    else ResizeNearest24(part, dw, dh);
    DrawBitmap(part, destination, destRect.Left, destRect.Top);
    destination.Changed();
}

void Tmypix::FitIntoBox(TBitmap& bitmap, int32_t boxWidth, int32_t boxHeight, bool centre, TColor color,
                        TResampleFilter resampleFilter) const {
    const int32_t W = bitmap.Width(), H = bitmap.Height();
    if (W == 0 || H == 0 || boxWidth < 1 || boxHeight < 1) return;
    int32_t nw, nh;
    // The side with the smaller scale decides. A 400 x 200 picture in a 100 x 100 box compares 0.5
    // with 0.25, so nw = 100 and nh = 200 / 400 * 100 = 50. Smaller pictures are enlarged by the
    // same rule.
    if (static_cast<double>(boxHeight) / H > static_cast<double>(boxWidth) / W) {
        nw = boxWidth;
        // Very flat pictures would round to nothing: 1000 x 2 in a box 100 wide gives 0.2, which
        // is raised to 1.
        nh = std::max(1, Round(static_cast<double>(H) / W * boxWidth));
    } else {
        nw = std::max(1, Round(static_cast<double>(W) / H * boxHeight));
        nh = boxHeight;
    }
    {
        // The picture is only lent to proc: it is detached again before proc is destroyed, and the
        // block ends proc before bitmap is used further.
        TImvoraProc proc;
        proc.SetAutoUndo(false);
        proc.SetAttachedBitmap(&bitmap);
        proc.Resample(nw, nh, resampleFilter);
        proc.SetAttachedBitmap(nullptr);
    }
    // Without centring the picture keeps its fitted size, which may be smaller than the box on one
    // side.
    if (!centre) return;
    TBitmap box;
    box.SetPixelFormat(bitmap.PixelFormat() == pf32bit ? pf32bit : pf24bit);
    box.Canvas().Brush.Color = color;
    box.SetSize(boxWidth, boxHeight);  // filled with the brush
    // The spare space is halved: 100 x 50 in a 100 x 100 box starts at row 25. An odd spare pixel
    // goes to the right or the bottom.
    DrawBitmap(bitmap, box, (boxWidth - bitmap.Width()) / 2, (boxHeight - bitmap.Height()) / 2);
    bitmap.Assign(box);
}

void Tmypix::FitBitmapToControl(TPictureSink& control, TBitmap& bitmap, int32_t margin) const {
    const int32_t W = bitmap.Width(), H = bitmap.Height();
    const int32_t cw = control.ClientWidth(), ch = control.ClientHeight();
    int32_t w = W, h = H;
    // Pictures are reduced but not enlarged, and the margin counts only when reducing; one that
    // already fits keeps its size.
    if (W > cw || H > ch) {
        const double r = static_cast<double>(W) / std::max(1, H);
        // For 800 x 600 in a 400 x 400 control with margin 10, 2.0 is above 1.5, so the width
        // decides: w = 400 - 20 = 380 and h = 380 / 1.333 = 285.
        if (static_cast<double>(W) / std::max(1, cw) > static_cast<double>(H) / std::max(1, ch)) {
            w = std::max(1, cw - 2 * margin);
            h = ClampedRound(w / r, 1, 0x7FFFFFFF);
        } else {
            h = std::max(1, ch - 2 * margin);
            w = ClampedRound(r * h, 1, 0x7FFFFFFF);
        }
    }
    // This replaces the caller's own bitmap with the 24-bit resized picture, so the full-size
    // pixels are gone afterwards.
    ResizeBilinear24(bitmap, w, h);
    control.ShowBitmap(bitmap);
}

void Tmypix::GaussianBlurRect(TBitmap& bitmap, double radius, int32_t left, int32_t top, int32_t right,
                              int32_t bottom) const {
    TSpan2D r;
    if (!ClipToBitmap(bitmap, left, top, right, bottom, r)) return;
    if (bitmap.PixelFormat() == pf24bit && r.x0 == 0 && r.y0 == 0 && r.x1 == bitmap.Width() && r.y1 == bitmap.Height()) {
        // The whole of a 24-bit picture would be copied out and back unchanged: blurred where it is.
        GaussianBlurBitmap(bitmap, radius);
        return;
    }
    TBitmap part;
    part.SetPixelFormat(pf24bit);
    // The blur sees only the rectangle, so colours from outside it do not bleed in at its edges.
    part.SetSize(r.x1 - r.x0, r.y1 - r.y0);
    const int32_t w = part.Width();
    parallel_rows::ForEachBand(r.y0, r.y1, int64_t{w} * 8, true, [&](int64_t from, int64_t to) {
        // Each band has its own line buffer, as bands may run at the same time.
        std::vector<TBgra> line(static_cast<size_t>(w));
        for (auto y = static_cast<int32_t>(from); y < to; ++y) {
            ReadPixels(bitmap, y, r.x0, w, line.data());
            WritePixels(part, y - r.y0, 0, w, line.data());
        }
    });
    GaussianBlurBitmap(part, radius);
    // Back over the colours; a 32-bit picture keeps its transparency bytes.
    parallel_rows::ForEachBand(r.y0, r.y1, int64_t{w} * 12, true, [&](int64_t from, int64_t to) {
        std::vector<TBgra> line(static_cast<size_t>(w)), keep(static_cast<size_t>(w));
        for (auto y = static_cast<int32_t>(from); y < to; ++y) {
            ReadPixels(bitmap, y, r.x0, w, keep.data());
            ReadPixels(part, y - r.y0, 0, w, line.data());
            // part is 24-bit, so its fourth bytes read as 0. Without the saved ones a 32-bit
            // picture would turn opaque inside the rectangle.
            for (size_t i = 0; i < line.size(); ++i) line[i].a = keep[i].a;
            WritePixels(bitmap, y, r.x0, w, line.data());
        }
    });
    bitmap.Changed();
}

// Unsharp Mask and Auto Sharpen of the adjustment engine: only the luminance is sharpened,
// the chroma stays that of the unsharpened pixel.
#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/be_color_models.h"
#include "effects/be_mask.h"
#include "effects/bitmap_editor.h"
#include "effects/gauss_blur.h"
#include "effects/pixel_access.h"
#include "effects/ycbcr_avx2.h"
#include "imaging/parallel_rows.h"
#include "platform/arith.h"
#include "platform/row_kernel.h"


// Sharpens by comparing every colour byte with its blurred counterpart through a 256 by 256 table,
// indexed by unblurred byte times 256 plus blurred byte. UnsharpMask copies the clipped area,
// blurs one copy, fills the table and, for a positive threshold, a map of local differences; only
// then does it rewrite the picture row by row. AutoSharpen derives its settings from the picture's
// size, runs UnsharpMask on a copy and merges that through a detail mask. In the table, gains
// shrink towards white and losses towards black: with Amount 1, byte 200 over a blurred 150
// becomes 206, and 150 over 200 becomes 135.
void Tbitmapeditor::BuildSharpenTable(TbeTable65536& Table, float Amount) {
    Table.assign(65536, 0);
    const double k = std::pow(static_cast<double>(Amount), 1.4);
    for (int32_t i = 0; i < 256; ++i)
        for (int32_t j = 0; j < 256; ++j) {
            const double e = std::pow(std::abs(i - j) / 255.0, 1.4) * 255.0;
            const int32_t b = j < i ? Round(e) : -Round(e);
            const int32_t d = b > 0 ? i + Round(b * (255 - i) * k / 255.0) : i + Round(b * i * k / 255.0);
            Table[static_cast<size_t>(i * 256 + j)] = static_cast<uint8_t>(ClampByte(d));
        }
}

// Each value is the distance between a pixel's grey and the truncated mean of its (2r+1) by (2r+1)
// neighbourhood. A border r pixels wide has no full neighbourhood and stays 0, and a picture too
// small for one window gives an all-zero map. In UnsharpMask a 0 below the threshold means the
// pixel keeps its old value.
void Tbitmapeditor::BuildLocalDifferenceMap(int32_t Radius, TbeTreshtable& Map, const TBitmap& Bitmap) {
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    Map.Width = w;
    Map.Height = h;
    Map.Values.assign(static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)), 0);
    const int32_t bytes = TBitmap::BitsOf(Bitmap.PixelFormat()) / 8;
    const int32_t r = std::max(Radius, 0);
    if (bytes < 3 || w <= 2 * r || h <= 2 * r) return;
    // Grey values first; then, row by row on every core, the sums down each column of the
    // neighbourhood and a running sum across them, so each mean costs a few additions
    // whatever the radius.
    std::vector<uint8_t> grey(static_cast<size_t>(w) * static_cast<size_t>(h));
    parallel_rows::ForEachBand(0, h, static_cast<int64_t>(w) * bytes, true, [&](int64_t from, int64_t to) {
        for (auto y = static_cast<int32_t>(from); y < to; ++y) {
            const uint8_t* p = Bitmap.ScanLine(y);
            uint8_t* g = grey.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
            for (int32_t x = 0; x < w; ++x, p += bytes) g[x] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
        }
    });
    const int32_t n = (2 * r + 1) * (2 * r + 1);
    // Rows r to h - r - 1 only, so the window's top and bottom rows always exist.
    parallel_rows::ForEachBand(r, h - r, static_cast<int64_t>(w) * (2 * r + 3), true, [&](int64_t from, int64_t to) {
        // Column sums belong to one band, which builds them afresh at its first row; sharing them
        // would mix the windows of bands running at once.
        std::vector<int32_t> columns(static_cast<size_t>(w));
        auto greyRow = [&](int32_t y) { return grey.data() + static_cast<size_t>(y) * static_cast<size_t>(w); };
        for (auto y = static_cast<int32_t>(from); y < to; ++y) {
            if (y == from) {
                for (int32_t dy = -r; dy <= r; ++dy) {
                    const uint8_t* g = greyRow(y + dy);
                    for (int32_t x = 0; x < w; ++x) columns[static_cast<size_t>(x)] += g[x];
                }
            } else {
                // The window moves down a row: its new bottom row in, its old top row out.
                const uint8_t* in = greyRow(y + r);
                const uint8_t* out = greyRow(y - r - 1);
                for (int32_t x = 0; x < w; ++x) columns[static_cast<size_t>(x)] += in[x] - out[x];
            }
            const uint8_t* centre = grey.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
            uint8_t* out = Map.Values.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
            int32_t sum = 0;
            for (int32_t x = 0; x < 2 * r + 1; ++x) sum += columns[static_cast<size_t>(x)];
            for (int32_t x = r; x < w - r; ++x) {
                // At x = r the sum is already complete; after that one column enters on the right
                // and one leaves on the left. With r = 1, a centre of 100 among eight 40s gives
                // 420 / 9 = 46 and a difference of 54.
                if (x > r) sum += columns[static_cast<size_t>(x + r)] - columns[static_cast<size_t>(x - r - 1)];
                out[x] = static_cast<uint8_t>(std::min(255, std::abs(sum / n - centre[x])));
            }
        }
    });
}

namespace {
// The sharpened pixel of one unblurred and one blurred BGR pixel: each channel through the
// table, then the luminance of that with the chroma of the unblurred pixel.
inline void SharpenPixel(const uint8_t* table, const uint8_t* u, const uint8_t* b, uint8_t* out) {
    int32_t s[3];
    for (int32_t c = 0; c < 3; ++c) s[c] = table[static_cast<size_t>(u[c] * 256 + b[c])];
    // Only ys, cru and cbu are used further; the other three are by-products of the two
    // conversions.
    float ys, crs, cbs, yu, cru, cbu;
    BeRgbToYCbCr(s[2], s[1], s[0], ys, crs, cbs);
    BeRgbToYCbCr(u[2], u[1], u[0], yu, cru, cbu);
    BeYCbCrToRgb(s[2], s[1], s[0], ys, cru, cbu);
    for (int32_t c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(s[c]);
}

#if defined(ZT_YCBCR_AVX2)
// SharpenPixel for eight pixels at a time, with the same bytes.
__attribute__((target("avx2"))) void SharpenRowAvx2(const uint8_t* table, const uint8_t* u, const uint8_t* b,
                                                    uint8_t* out, int32_t n) {
    // Lanes 0 to 2 hold the sharpened blue, green and red, lanes 3 to 5 the unblurred ones, so the
    // calls below pick them in reverse to pass red first.
    alignas(32) int32_t lanes[6][8];
    alignas(32) int32_t result[3][8];
    int32_t x = 0;
    for (; x + 8 <= n; x += 8) {
        for (int32_t i = 0; i < 8; ++i) {
            const uint8_t* pu = u + 3 * (x + i);
            const uint8_t* pb = b + 3 * (x + i);
            for (int32_t c = 0; c < 3; ++c) {
                lanes[c][i] = table[static_cast<size_t>(pu[c] * 256 + pb[c])];
                lanes[3 + c][i] = pu[c];
            }
        }
        using namespace ycbcr_avx2;
        LumaWithChroma(FloatsOf(lanes[2]), FloatsOf(lanes[1]), FloatsOf(lanes[0]), FloatsOf(lanes[5]), FloatsOf(lanes[4]),
                       FloatsOf(lanes[3]), result[2], result[1], result[0]);
        for (int32_t i = 0; i < 8; ++i)
            for (int32_t c = 0; c < 3; ++c) out[3 * (x + i) + c] = static_cast<uint8_t>(result[c][i]);
    }
    // The last n mod 8 pixels take the scalar path: of 20 pixels, 16 go in two batches and 4 here.
    for (; x < n; ++x) SharpenPixel(table, u + 3 * x, b + 3 * x, out + 3 * x);
}
#endif

// n sharpened pixels of the unblurred and blurred BGR rows into out.
void SharpenRow(const uint8_t* table, const uint8_t* u, const uint8_t* b, uint8_t* out, int32_t n) {
#if defined(ZT_YCBCR_AVX2)
    // Checked at run time because the AVX2 row is compiled for that instruction set and would
    // fault on a processor without it.
    if (CpuHasAvx2()) {
        SharpenRowAvx2(table, u, b, out, n);
        return;
    }
#endif
    for (int32_t x = 0; x < n; ++x) SharpenPixel(table, u + 3 * x, b + 3 * x, out + 3 * x);
}
}  // namespace

void Tbitmapeditor::UnsharpMask(TBitmap* Bitmap, const TRect& Rect, const TbeUnsharpParams& Params) {
    uint8_t pixelClass;
    ClassifyPixelFormat(pixelClass, Bitmap);
    // The luminance step needs blue, green and red bytes in every pixel.
    if ((pixelClass != 2 && pixelClass != 3) || Bitmap->Empty()) return;
    int32_t left, top, right, bottom;
    ClipRectToBitmap(left, top, right, bottom, Rect, Bitmap->Width(), Bitmap->Height());
    if (left > right || top > bottom) {
        ReportProgress(0);
        return;
    }
    TBitmap blurred, unblurred;
    TbeTreshtable map;
    TbeTable65536 table;
    // Everything that prepares buffers happens before the picture is written, so an exception here
    // leaves it unchanged; progress is set to 0 and the exception passes on.
    try {
        CopyBitmapRect(blurred, *Bitmap, TRect{left, top, right, bottom});
        ConvertPixelFormat(blurred, pf24bit);
        // Must be taken before the blur. Both copies are 24-bit, so their rows step 3 bytes even
        // when the picture's own pixels are wider.
        unblurred.Assign(blurred);
        ReportProgress(25);
        GaussianBlurBitmap(blurred, Params.Radius);
        ReportProgress(60);
        // The map is measured on the blurred copy with a radius held to 1..3. With no threshold it
        // stays empty, and the row loop does not read it.
        if (Params.Threshold > 0)
            BuildLocalDifferenceMap(std::min(std::max(Round(Params.Radius), 1), 3), map, blurred);
        BuildSharpenTable(table, Params.Amount);
        ReportProgress(100);
    } catch (...) {
        ReportProgress(0);
        throw;
    }
    const int32_t threshold = Params.Threshold;
    // The share of the sharpened pixel for each local difference below the threshold.
    std::vector<double> fractions(static_cast<size_t>(std::max(threshold, 0)));
    // A threshold of 4 gives 0, 0.25, 0.5 and 0.75; from 4 upwards the sharpened pixel is taken
    // whole.
    for (int32_t d = 0; d < threshold; ++d) fractions[static_cast<size_t>(d)] = static_cast<double>(d) / threshold;
    ForEachRectRow(Bitmap, TRect{left, top, right, bottom}, true,
                   [&](int32_t y, uint8_t* row, int32_t l, int32_t r, int32_t bpp, int32_t) {
        // The copies start at the clipped corner, so picture coordinates are shifted by left and
        // top.
        const uint8_t* u = unblurred.ScanLine(y - top) + static_cast<size_t>(l - left) * 3;
        const uint8_t* b = blurred.ScanLine(y - top) + static_cast<size_t>(l - left) * 3;
        std::vector<uint8_t> sharp(static_cast<size_t>(r - l + 1) * 3);
        SharpenRow(table.data(), u, b, sharp.data(), r - l + 1);
        const uint8_t* s = sharp.data();
        uint8_t* p = row + static_cast<size_t>(l) * bpp;
        for (int32_t x = l; x <= r; ++x, p += bpp, s += 3) {
            const int32_t d = threshold > 0 ? map.At(x - left, y - top) : 0;
            if (threshold > 0 && d < threshold) {
                // A mix of two bytes stays within 0..255 (give or take the last bit).
                const double f = fractions[static_cast<size_t>(d)];
                // Here p still holds the unsharpened byte: with a fraction of 0.25, sharpened 120
                // over 100 gives 105.
                for (int32_t c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>(ClampTo(RoundSmall(s[c] * f + (1 - f) * p[c]), 0, 255));
            } else {
                // Only the three colour bytes are written; a further byte in a wider pixel keeps
                // its value.
                for (int32_t c = 0; c < 3; ++c) p[c] = s[c];
            }
        }
    });
}

// Larger pictures get a stronger amount and a lower threshold. 640 by 480 gives A of about 2.19,
// Block 2 and Threshold 4; 4000 by 3000 gives about 2.68, 8 and 3. A stops at 3.2, reached when
// width plus height is 13200.
TbeAutoSharpenParams AutoSharpenParameters(int32_t Width, int32_t Height) {
    TbeAutoSharpenParams p;
    p.A = std::min(static_cast<double>(Width + Height) * 0.15 / 1800 + 2.1, 3.2);
    p.Block = std::min(8, std::max(2, (Width + Height) / 400));
    p.Threshold = 6 - Round(p.A);
    return p;
}

void Tbitmapeditor::AutoSharpen(TBitmap* Bitmap) {
    uint8_t pixelClass;
    ClassifyPixelFormat(pixelClass, Bitmap);
    if ((pixelClass != 2 && pixelClass != 3) || Bitmap->Empty()) return;
    const TbeAutoSharpenParams p = AutoSharpenParameters(Bitmap->Width(), Bitmap->Height());
    TBEMask mask;
    // Built from the picture before sharpening, so the weights follow its own detail and not the
    // edges that sharpening adds.
    mask.BuildDetailMask(Bitmap, p.Block, TBeMaskInvert::No, TBeMaskReduced::Yes);
    TBitmap copy;
    copy.Assign(*Bitmap);
    UnsharpMask(&copy, TRect{0, 0, copy.Width(), copy.Height()},
                TbeUnsharpParams{.Radius = 2 * p.A, .Amount = static_cast<float>(p.A), .Threshold = p.Threshold});
    // At strength 255 the mask alone sets the share of each pixel. Mask and copy both cover the
    // whole picture from its top-left corner.
    mask.MergeThroughMask(Bitmap, &copy, TStrength255(255), TBeBlendMode::Replace, TBeMergeSource::MaskRelative);
}

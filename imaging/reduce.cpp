/*
 * Reduces pictures to black and white or to a limited number of colours, and expands 1-bit
 * pictures back to 24 bits. The component methods at the end first get an ie24RGB image, save an
 * undo copy when AutoUndo is on, and then pick a path by colour count: below 3 the result is a
 * 1-bit picture made by ordered dither or by a threshold, from 3 to 1024 the pixels stay 24-bit
 * and are replaced by palette colours. The black-and-white paths fill a separate picture and hand
 * it over with AssignImage once every row is done, while the colour path rewrites the rows in
 * place.
 */
#include "imaging/reduce.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/color_ops.h"
#include "imaging/histogram.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "imaging/pixel_rows.h"
#include "imaging/quantizer.h"
#include "platform/vcl_bitmap.h"
#include "platform/arith.h"

namespace {

// per1 is the percentage one row is worth, so it has to be set before the first row. With 100 /
// (height + 0.5) a 4-row picture passes on 22, 44, 66 and 88; the added half row keeps the value
// below 100 even after the last row.
void ReportRow(TProgressRec& progress, int32_t rowsDone) {
    if (progress.OnProgress) progress.OnProgress(progress.Sender, WorkProgress(Trunc(progress.per1 * rowsDone)));
}

// The maximum-entropy threshold of the picture's gray histogram, -2 when no level scores
// above 0.
int32_t MaximumEntropyThreshold(TIEBitmap& source) {
    TIEGrayHistogram hist;
    ComputeGrayHistogram(source, hist);
    const long double pixels = static_cast<long double>(source.Width()) * source.Height();
    if (pixels <= 0) return -2;
    long double p[256];
    long double total = 0;
    // Empty levels are skipped because log(0) is not finite; they contribute nothing to the
    // entropy.
    for (int i = 0; i < 256; ++i) {
        p[i] = hist[i] / pixels;
        if (p[i] != 0) total -= p[i] * std::log(p[i]);
    }
    int32_t threshold = -2;
    long double best = 0, below = 0, entropyBelow = 0;
    // t splits the levels into 0..t-1 and t..255, the same split as the later test level >=
    // threshold. With a quarter of the pixels at 0, a quarter at 100 and half at 200, t = 1..100
    // scores about 0.64 and t = 101..200 about 0.69, so 101 is returned: 0 and 100 turn black, 200
    // white.
    for (int t = 1; t < 256; ++t) {
        below += p[t - 1];
        if (p[t - 1] > 0) entropyBelow -= p[t - 1] * std::log(p[t - 1]);
        // Both sides must hold pixels: a share of 0 or 1 would divide by zero and take the
        // logarithm of 0.
        if (below > 0 && below < 1) {
            const long double score =
                std::log(below - below * below) + entropyBelow / below + (total - entropyBelow) / (1 - below);
            // The strict comparison keeps the lowest t among equal scores, such as those across a
            // run of empty levels.
            if (score > best) {
                best = score;
                threshold = t;
            }
        }
    }
    return threshold;
}

// Gray levels of one row by the threshold rules of each format.
void GrayLevels(TIEPixelKind kind, const uint8_t* row, int32_t width, const TBGRTriple* palette, int32_t paletteLength,
                std::vector<TBGRTriple>& scratch, uint8_t* out) {
    switch (kind) {
    case ie8g: std::memcpy(out, row, static_cast<size_t>(width)); return;
    case ie16gray:
        // Samples are little-endian, so the odd byte is the high one: 0x1234 gives level 0x12.
        for (int32_t x = 0; x < width; ++x) out[x] = row[2 * x + 1];
        return;
    default:
        // ie32f becomes Trunc(v * 255) in all three channels first, like every colour
        // format becomes its blue, green and red.
        DecodeRowToBGR(kind, row, scratch.data(), 0, width, palette, paletteLength);
        for (int32_t x = 0; x < width; ++x) out[x] = ClampToByte(RGBToGrayLevel(scratch[static_cast<size_t>(x)]));
        return;
    }
}

}  // namespace

// Gives the level that is compared with the dither pattern. A gray of 255 shifts down to 63, so 64
// is reached only through the first test, which needs all three channels at 251 or more.
int32_t OrderedDitherLevel(const TBGRTriple& colour) {
    if (colour.rgbtRed > 250 && colour.rgbtGreen > 250 && colour.rgbtBlue > 250) return 64;
    return RGBToGrayLevel(colour) >> 2;
}

void DitherOrderedToBitmap1(TIEBitmap& bitmap, TProgressRec& progress) {
    if (bitmap.PixelFormat() != ie24RGB || bitmap.IsEmpty()) return;
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    TIEBitmap bw(width, height, ie1g);
    if (bw.IsEmpty()) return;
    progress.per1 = 100.0 / (height + 0.5);
    {
        // The inner block ends both access scopes before AssignImage replaces the picture they
        // refer to.
        TIEAccessScope readOnly(bitmap, AccessRead);
        TIEAccessScope writeOnly(bw, AccessWrite);
        const size_t rowBytes = static_cast<size_t>(bw.RowLength());
        for (int32_t y = 0; y < height; ++y) {
            const TBGRTriple* s = reinterpret_cast<const TBGRTriple*>(bitmap.GetScanline(y));
            uint8_t* d = bw.GetScanline(y);
            std::memset(d, 0, rowBytes);
            // The row starts out black and only white pixels set a bit, leftmost pixel in the
            // highest bit: x = 10 sets 0x20 in byte 1.
            for (int32_t x = 0; x < width; ++x)
                if (OrderedDitherIsWhite(OrderedDitherLevel(s[x]), x, y)) d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            ReportRow(progress, y + 1);
        }
    }
    bitmap.AssignImage(&bw);
}

// The caller must supply dest as an ie1g picture of the source's size; otherwise the call returns
// without writing. A source that is already ie1g is simply assigned and the threshold ignored.
// Apart from -1 (mean level) and -2 (maximum entropy) the threshold is used as given, so 0 makes
// every pixel white and 256 every pixel black.
void ConvertToBitmap1ByThreshold(TIEBitmap& source, TIEBitmap& dest, int32_t threshold, TProgressRec& progress) {
    const TIEPixelKind kind = source.PixelFormat();
    if (kind == ie1g) {
        dest.AssignImage(&source);
        return;
    }
    const int32_t width = source.Width(), height = source.Height();
    if (source.IsEmpty() || kind == ieNoPixels || &source == &dest) return;
    if (dest.PixelFormat() != ie1g || dest.Width() != width || dest.Height() != height) return;

    if (threshold == -2) {
        threshold = MaximumEntropyThreshold(source);
        // A histogram in which no level scores above 0 has no entropy threshold: a clean
        // two-level page scores exactly 0 everywhere. Leaving -2 would turn every pixel
        // white and the page blank; the mean level separates its two levels instead.
        if (threshold == -2) threshold = -1;
    }
    // This test has to follow the one for -2, which falls through to here when the histogram
    // yields no threshold.
    if (threshold == -1) {
        int32_t r, g, b;
        ComputeRGBMeans(source, r, g, b);
        threshold = RGBToGrayLevel(CreateRGB(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)));
    }

    TIEAccessScope readOnly(source, AccessRead);
    TIEAccessScope writeOnly(dest, AccessWrite);
    std::vector<TBGRTriple> scratch(static_cast<size_t>(width));
    std::vector<uint8_t> levels(static_cast<size_t>(width));
    const size_t rowBytes = static_cast<size_t>(dest.RowLength());
    for (int32_t y = 0; y < height; ++y) {
        GrayLevels(kind, source.GetScanline(y), width, source.Palette(), source.PaletteLength(), scratch, levels.data());
        uint8_t* d = dest.GetScanline(y);
        std::memset(d, 0, rowBytes);
        for (int32_t x = 0; x < width; ++x)
            if (levels[static_cast<size_t>(x)] >= threshold) d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        if (progress.OnProgress)
            progress.OnProgress(progress.Sender, WorkProgress(Trunc((y + 1) * 100.0L / (height + 0.5L))));
    }
    dest.SetFull(false);
}

void Expand1BitTo24(TIEBitmap& source, TIEBitmap& dest, TProgressRec& progress) {
    if (&source == &dest || source.PixelFormat() != ie1g || source.IsEmpty()) return;
    const int32_t width = source.Width(), height = source.Height();
    if (!dest.Allocate(width, height, ie24RGB)) return;
    progress.per1 = 100.0 / (height + 0.5);
    TIEAccessScope readOnly(source, AccessRead);
    TIEAccessScope writeOnly(dest, AccessWrite);
    const int32_t wholeBytes = width >> 3, rest = width & 7;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = source.GetScanline(y);
        uint8_t* d = dest.GetScanline(y);
        // Each source byte stands for 8 pixels, or 24 bytes of output. A width of 13 takes one
        // whole byte and then 5 pixels, 15 bytes, from the next; copying the full 24 there would
        // run past the row's 39 pixel bytes.
        for (int32_t i = 0; i < wholeBytes; ++i, d += 24) std::memcpy(d, BitExpandTable[s[i]].data(), 24);
        if (rest) std::memcpy(d, BitExpandTable[s[wholeBytes]].data(), static_cast<size_t>(rest) * 3);
        ReportRow(progress, y + 1);
    }
}

// The new picture has the format and size that ConvertToBitmap1ByThreshold insists on. If it
// cannot be allocated, bitmap keeps its 24-bit content.
void ThresholdToBitmap1(TIEBitmap& bitmap, int32_t threshold, TProgressRec& progress) {
    if (bitmap.PixelFormat() != ie24RGB || bitmap.IsEmpty()) return;
    TIEBitmap bw(bitmap.Width(), bitmap.Height(), ie1g);
    if (bw.IsEmpty()) return;
    ConvertToBitmap1ByThreshold(bitmap, bw, threshold, progress);
    bitmap.AssignImage(&bw);
}

// Replaces each pixel by its palette colour; the picture stays ie24RGB. An empty palette means the
// caller does not want the colours back, so a local table of numColors entries takes its place.
void QuantizeInPlace(TIEBitmap& bitmap, int32_t numColors, std::span<TBGRTriple> palette, TObject* sender,
                     const TIEProgressEvent& onProgress) {
    if (bitmap.PixelFormat() != ie24RGB || bitmap.IsEmpty() || numColors < 1) return;
    std::vector<TBGRTriple> own;
    if (palette.empty()) {
        own.resize(static_cast<size_t>(numColors));
        palette = own;
    }
    // The quantizer must be built before the first pixel changes, as it chooses the palette from
    // the original colours. The loop then looks up each pixel once, before overwriting it.
    TIEQuantizer quantizer(&bitmap, palette, 0, numColors);
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    const double per = 100.0 / (height + 0.5);
    // A palette shorter than numColors limits which indices may be read; a pixel whose index lies
    // beyond it keeps its colour.
    const int32_t entries = static_cast<int32_t>(std::min<size_t>(palette.size(), static_cast<size_t>(numColors)));
    for (int32_t y = 0; y < height; ++y) {
        TBGRTriple* row = reinterpret_cast<TBGRTriple*>(bitmap.GetScanline(y));
        for (int32_t x = 0; x < width; ++x) {
            const int32_t index = quantizer.IndexOfColor(row[x]);
            // Every colour of the picture has an entry; the check only guards the table.
            if (index >= 0 && index < entries) row[x] = palette[static_cast<size_t>(index)];
        }
        if (onProgress) onProgress(sender, WorkProgress(Trunc(per * (y + 1))));
    }
    bitmap.SetFull(false);
}

void Expand1BitTBitmapTo24(TBitmap& source, TBitmap& dest, TProgressRec& progress) {
    if (&source == &dest || source.PixelFormat() != pf1bit) return;
    const int32_t width = source.Width(), height = source.Height();
    // Shrinking to one pixel first means the format change has no full-size old content to
    // convert; the real size is set afterwards.
    dest.SetSize(1, 1);
    dest.SetPixelFormat(pf24bit);
    dest.SetSize(width, height);
    progress.per1 = 100.0 / (height + 0.5);
    const int32_t wholeBytes = width >> 3, rest = width & 7;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = static_cast<const uint8_t*>(source.ScanLine(y));
        uint8_t* d = static_cast<uint8_t*>(dest.ScanLine(y));
        for (int32_t i = 0; i < wholeBytes; ++i, d += 24) std::memcpy(d, BitExpandTable[s[i]].data(), 24);
        if (rest) std::memcpy(d, BitExpandTable[s[wholeBytes]].data(), static_cast<size_t>(rest) * 3);
        ReportRow(progress, y + 1);
    }
}

// ---------------------------------------------------------------------------------------
// Reductions of the processing component

void TImvoraProc::ConvertTo(int32_t numColors, TIEDitherMode mode) {
    if (!PrepareImage({ie24RGB})) return;
    if (AutoUndo()) SaveUndoCaptioned("ConvertTo " + std::to_string(numColors), usImage);
    TIEBitmap& image = *IEBitmap();
    TProgressRec progress{OnProgress, this, 0};
    if (numColors < 3) {
        if (mode == dmOrdered)
            DitherOrderedToBitmap1(image, progress);
        else
            ThresholdToBitmap1(image, -1, progress);
    } else if (numColors <= 1024) {
        QuantizeInPlace(image, numColors, {}, this, OnProgress);
    }
    Update();
    DoFinishWork();
}

// Works like ConvertTo but also returns the colours, and a count of 0 does nothing at all, whereas
// ConvertTo treats it as black and white.
void TImvoraProc::ConvertToPalette(int32_t numColors, std::span<TBGRTriple> palette, TIEDitherMode mode) {
    if (numColors == 0 || !PrepareImage({ie24RGB})) return;
    if (AutoUndo()) SaveUndoCaptioned("ConvertToPalette", usImage);
    TIEBitmap& image = *IEBitmap();
    TProgressRec progress{OnProgress, this, 0};
    if (numColors < 3) {
        if (mode == dmOrdered)
            DitherOrderedToBitmap1(image, progress);
        else
            ThresholdToBitmap1(image, -1, progress);
        // The entries follow the bit values of the 1-bit picture: 0 is black, 1 is white.
        if (palette.size() > 0) palette[0] = TBGRTriple{0, 0, 0};
        if (palette.size() > 1) palette[1] = TBGRTriple{255, 255, 255};
    } else if (numColors <= 1024) {
        // The quantizer needs room for every colour it may choose; a shorter palette of the
        // caller receives the entries it has room for.
        std::vector<TBGRTriple> full(static_cast<size_t>(numColors));
        const size_t kept = std::min(palette.size(), full.size());
        // The caller's entries go in first so that those the quantizer leaves unwritten come back
        // unchanged. With 16 colours and room for 4, the picture may use all 16 while the caller
        // receives the first 4.
        std::copy_n(palette.begin(), kept, full.begin());
        QuantizeInPlace(image, numColors, full, this, OnProgress);
        std::copy_n(full.begin(), kept, palette.begin());
    }
    Update();
    DoFinishWork();
}

// Takes the threshold with the meanings it has in ConvertToBitmap1ByThreshold: 128 turns gray
// levels from 128 up white, -1 and -2 derive the level from the picture.
void TImvoraProc::ConvertToBWThreshold(int32_t threshold) {
    if (!PrepareImage({ie24RGB})) return;
    if (AutoUndo()) SaveUndoCaptioned("ConvertToBWThreshold " + std::to_string(threshold), usImage);
    TProgressRec progress{OnProgress, this, 0};
    ThresholdToBitmap1(*IEBitmap(), threshold, progress);
    Update();
    DoFinishWork();
}

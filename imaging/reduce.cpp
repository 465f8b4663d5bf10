#include "imaging/reduce.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/color_ops.h"
#include "imaging/histogram.h"
#include "imaging/ie_bitmap.h"
#include "imaging/pixel_rows.h"
#include "platform/arith.h"

namespace {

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
    for (int i = 0; i < 256; ++i) {
        p[i] = hist[i] / pixels;
        if (p[i] != 0) total -= p[i] * std::log(p[i]);
    }
    int32_t threshold = -2;
    long double best = 0, below = 0, entropyBelow = 0;
    for (int t = 1; t < 256; ++t) {
        below += p[t - 1];
        if (p[t - 1] > 0) entropyBelow -= p[t - 1] * std::log(p[t - 1]);
        if (below > 0 && below < 1) {
            const long double score =
                std::log(below - below * below) + entropyBelow / below + (total - entropyBelow) / (1 - below);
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
        TIEAccessScope readOnly(bitmap, AccessRead);
        TIEAccessScope writeOnly(bw, AccessWrite);
        const size_t rowBytes = static_cast<size_t>(bw.RowLength());
        for (int32_t y = 0; y < height; ++y) {
            const TBGRTriple* s = reinterpret_cast<const TBGRTriple*>(bitmap.GetScanline(y));
            uint8_t* d = bw.GetScanline(y);
            std::memset(d, 0, rowBytes);
            for (int32_t x = 0; x < width; ++x)
                if (OrderedDitherIsWhite(OrderedDitherLevel(s[x]), x, y)) d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            ReportRow(progress, y + 1);
        }
    }
    bitmap.AssignImage(&bw);
}

void ConvertToBitmap1ByThreshold(TIEBitmap& source, TIEBitmap& dest, int32_t threshold, TProgressRec& progress) {
    const TIEPixelKind kind = source.PixelFormat();
    if (kind == ie1g) {
        dest.AssignImage(&source);
        return;
    }
    const int32_t width = source.Width(), height = source.Height();
    if (source.IsEmpty() || kind == ieNoPixels || &source == &dest) return;
    if (dest.PixelFormat() != ie1g || dest.Width() != width || dest.Height() != height) return;

    if (threshold == -1) {
        int32_t r, g, b;
        ComputeRGBMeans(source, r, g, b);
        threshold = RGBToGrayLevel(CreateRGB(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)));
    } else if (threshold == -2) {
        threshold = MaximumEntropyThreshold(source);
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
        for (int32_t i = 0; i < wholeBytes; ++i, d += 24) std::memcpy(d, BitExpandTable[s[i]].data(), 24);
        if (rest) std::memcpy(d, BitExpandTable[s[wholeBytes]].data(), static_cast<size_t>(rest) * 3);
        ReportRow(progress, y + 1);
    }
}

#include "io/jpeg_samples.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/row_kernel.h"

namespace {

// libjpeg's colour conversion: the coefficients of ITU-R BT.601 scaled by 2^16 and rounded,
// sums rounded half up for Y and with half less one (which keeps 255 at most) for Cb and Cr.
constexpr int32_t kYRed = 19595, kYGreen = 38470, kYBlue = 7471;
constexpr int32_t kCbRed = 11059, kCbGreen = 21709;
constexpr int32_t kCrGreen = 27439, kCrBlue = 5329;
constexpr int32_t kHalfScale = 32768;  // 0.5, the weight of blue in Cb and of red in Cr
constexpr int32_t kRoundY = 1 << 15;
constexpr int32_t kRoundChroma = (128 << 16) + (1 << 15) - 1;

inline uint8_t Luma(int32_t r, int32_t g, int32_t b) {
    return static_cast<uint8_t>((kYRed * r + kYGreen * g + kYBlue * b + kRoundY) >> 16);
}
inline int16_t BlueDifference(int32_t r, int32_t g, int32_t b) {
    return static_cast<int16_t>((kHalfScale * b - kCbRed * r - kCbGreen * g + kRoundChroma) >> 16);
}
inline int16_t RedDifference(int32_t r, int32_t g, int32_t b) {
    return static_cast<int16_t>((kHalfScale * r - kCrGreen * g - kCrBlue * b + kRoundChroma) >> 16);
}

// The luminance of n pixels (red at offset r, blue at b) into out.
ZT_WIDE_ROW_KERNEL void LumaOf(const uint8_t* src, int32_t n, int r, int b, uint8_t* out) {
    for (int32_t x = 0; x < n; ++x) {
        const uint8_t* p = src + 3 * x;
        out[x] = Luma(p[r], p[1], p[b]);
    }
}

// Cb and Cr of n pixels added to sumCb and sumCr.
ZT_WIDE_ROW_KERNEL void AddChromaOf(const uint8_t* src, int32_t n, int r, int b, int16_t* sumCb, int16_t* sumCr) {
    for (int32_t x = 0; x < n; ++x) {
        const uint8_t* p = src + 3 * x;
        sumCb[x] = static_cast<int16_t>(sumCb[x] + BlueDifference(p[r], p[1], p[b]));
        sumCr[x] = static_cast<int16_t>(sumCr[x] + RedDifference(p[r], p[1], p[b]));
    }
}

// Pairs of sums averaged with libjpeg's alternating bias: (a + b + bias) >> shift, the bias
// first then second of the pair of biases.
ZT_WIDE_ROW_KERNEL void AveragePairs(const int16_t* sum, int32_t n, int first, int second, int shift, uint8_t* out) {
    for (int32_t k = 0; k < n; ++k) {
        const int bias = (k & 1) != 0 ? second : first;
        out[k] = static_cast<uint8_t>((sum[2 * k] + sum[2 * k + 1] + bias) >> shift);
    }
}

// The luminance of one source row into out, the last sample repeated to the plane's width.
void LumaRow(const TJpegSampleLayout& l, const uint8_t* src, uint8_t* out) {
    const int r = l.redFirst ? 0 : 2;
    LumaOf(src, l.width, r, 2 - r, out);
    std::fill(out + l.width, out + l.lumaWidth, out[l.width - 1]);
}

// Cb and Cr of each pixel of a source row, added to sumCb and sumCr (2 x chromaWidth
// entries when halved across, else chromaWidth), the last pixel repeated to the end.
void AddChromaRow(const TJpegSampleLayout& l, const uint8_t* src, int16_t* sumCb, int16_t* sumCr) {
    const int r = l.redFirst ? 0 : 2, b = 2 - r;
    AddChromaOf(src, l.width, r, b, sumCb, sumCr);
    const uint8_t* last = src + 3 * static_cast<size_t>(l.width - 1);
    const int16_t lastCb = BlueDifference(last[r], last[1], last[b]), lastCr = RedDifference(last[r], last[1], last[b]);
    for (int32_t x = l.width; x < l.chromaWidth * l.h; ++x) {
        sumCb[x] = static_cast<int16_t>(sumCb[x] + lastCb);
        sumCr[x] = static_cast<int16_t>(sumCr[x] + lastCr);
    }
}

// One chrominance row of sums averaged as libjpeg's downsampling does: across 0, 1, 0, 1, ...
// added before halving, across and down 1, 2, 1, 2, ... before quartering.
void AverageChroma(const TJpegSampleLayout& l, const int16_t* sum, uint8_t* out) {
    if (l.h == 1) {
        for (int32_t k = 0; k < l.chromaWidth; ++k) out[k] = static_cast<uint8_t>(sum[k]);
    } else if (l.v == 1) {
        AveragePairs(sum, l.chromaWidth, 0, 1, 1, out);
    } else {
        AveragePairs(sum, l.chromaWidth, 1, 2, 2, out);
    }
}

}  // namespace

TJpegSampleLayout::TJpegSampleLayout(int32_t width_, int32_t height_, int hFactor, int vFactor, bool redFirst_)
    : width(std::max(width_, 1)), height(std::max(height_, 1)), h(hFactor), v(vFactor), redFirst(redFirst_) {
    rowBytes = static_cast<size_t>(width) * 3;
    groupRows = 8 * v;
    groups = (height + groupRows - 1) / groupRows;
    mcus = (width + 8 * h - 1) / (8 * h);
    lumaWidth = mcus * 8 * h;
    chromaWidth = mcus * 8;
}

bool TJpegSampleLayout::Handles(int hFactor, int vFactor) {
    return (hFactor == 1 && vFactor == 1) || (hFactor == 2 && (vFactor == 1 || vFactor == 2));
}

void MakeJpegSamples(const TJpegSampleLayout& l, const uint8_t* src, int32_t realRows, uint8_t* luma, uint8_t* cb,
                     uint8_t* cr, std::vector<int16_t>& sums) {
    for (int32_t i = 0; i < l.groupRows; ++i) {
        uint8_t* out = luma + static_cast<size_t>(i) * l.lumaWidth;
        if (i < realRows)
            LumaRow(l, src + static_cast<size_t>(i) * l.rowBytes, out);
        else
            std::memcpy(out, out - l.lumaWidth, static_cast<size_t>(l.lumaWidth));
    }
    const int32_t n = l.chromaWidth * l.h;
    sums.assign(2 * static_cast<size_t>(n), 0);
    const int32_t realChroma = (realRows + l.v - 1) / l.v;
    for (int32_t j = 0; j < 8; ++j) {
        uint8_t* outCb = cb + static_cast<size_t>(j) * l.chromaWidth;
        uint8_t* outCr = cr + static_cast<size_t>(j) * l.chromaWidth;
        if (j >= realChroma) {
            // libjpeg repeats the last averaged row, not the last source row, below the picture.
            std::memcpy(outCb, outCb - l.chromaWidth, static_cast<size_t>(l.chromaWidth));
            std::memcpy(outCr, outCr - l.chromaWidth, static_cast<size_t>(l.chromaWidth));
            continue;
        }
        std::fill(sums.begin(), sums.end(), int16_t{0});
        for (int32_t k = 0; k < l.v; ++k) {
            const int32_t row = std::min(j * l.v + k, realRows - 1);
            AddChromaRow(l, src + static_cast<size_t>(row) * l.rowBytes, sums.data(), sums.data() + n);
        }
        AverageChroma(l, sums.data(), outCb);
        AverageChroma(l, sums.data() + n, outCr);
    }
}


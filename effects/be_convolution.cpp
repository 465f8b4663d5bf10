// The adjustment engine's convolution with integer kernels of up to 5×5 weights.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "effects/bitmap_editor.h"
#include "imaging/parallel_rows.h"
#include "platform/big_block.h"
#include "platform/row_kernel.h"

namespace {
// 12 kernels of 9 weights and 2 of 25 (indices 3 and 13), each followed by its divisor.
const std::vector<int32_t>& PresetKernel(int32_t index) {
    static const std::array<std::vector<int32_t>, kPresetKernelCount> kernels = {{
        {0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        {0, 0, 0, 0, 1, 1, 0, 1, 1, 4},
        {1, 2, 1, 2, 20, 2, 1, 2, 1, 32},
        {1, 2, 4, 2, 1, 2, 4, 6, 4, 2, 4, 6, 8, 6, 4, 2, 4, 6, 4, 2, 1, 2, 4, 2, 1, 84},
        {-1, -2, -1, -2, 28, -2, -1, -2, -1, 16},
        {0, -1, 0, -1, 6, -1, 0, -1, 0, 2},
        {-5, -5, -5, -5, 42, -5, -5, -5, -5, 2},
        {-1, -1, -1, -1, 9, -1, -1, -1, -1, 1},
        {0, -1, 0, -1, 1, 1, 0, 1, 0, 1},
        {0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        {1, 1, 1, 1, -8, 1, 1, 1, 1, 1},
        {4, 4, 4, 4, -33, 4, 4, 4, 4, 1},
        {0, -1, -1, 0, 2, 0, 0, 0, 0, 1},
        {1, 1, 1, 1, 1, 1, -1, 0, -1, 1, 1, 0, -12, 0, 1, 1, -1, 0, -1, 1, 1, 1, 1, 1, 1, 1},
    }};
    return kernels[static_cast<size_t>(index)];
}

bool OuterRingUsed(const TConvolutionMatrix& kernel) {
    for (int32_t dy = -2; dy <= 2; ++dy)
        for (int32_t dx = -2; dx <= 2; ++dx)
            if ((std::abs(dy) == 2 || std::abs(dx) == 2) && kernel[(dy + 2) * 5 + dx + 2] != 0) return true;
    return false;
}

// The weighted sums of count bytes in 16 bits (the caller has checked that they fit): tap t
// reads from[t] with weight weights[t].
ZT_WIDE_ROW_KERNEL void SumTaps16(const uint8_t* const* from, const int16_t* weights, size_t taps,
                                  int16_t* __restrict sum, size_t count) {
    for (size_t i = 0; i < count; ++i) sum[i] = 0;
    for (size_t t = 0; t < taps; ++t) {
        const uint8_t* __restrict f = from[t];
        const int16_t w = weights[t];
        for (size_t i = 0; i < count; ++i) sum[i] = static_cast<int16_t>(sum[i] + w * f[i]);
    }
}

// 16-bit sums held to 0..255 as bytes.
ZT_WIDE_ROW_KERNEL void ClampSums16(const int16_t* __restrict sum, uint8_t* __restrict out, size_t count) {
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(sum[i] < 0 ? 0 : sum[i] > 255 ? 255 : sum[i]);
}
}  // namespace

int32_t ClampSum(int32_t a, int32_t b, int32_t c, int32_t d) {
    const int64_t v = static_cast<int64_t>(a) + d;
    return static_cast<int32_t>(std::clamp<int64_t>(v, b, c));
}

void Tbitmapeditor::SetConvolutionKernel(TConvolutionMatrix& Kernel, int32_t& Divisor, std::span<const int32_t> Values) {
    Kernel.fill(0);
    if (Values.size() == 10) {
        for (int32_t row = 0; row < 3; ++row)
            for (int32_t column = 0; column < 3; ++column)
                Kernel[(row + 1) * 5 + column + 1] = Values[static_cast<size_t>(row * 3 + column)];
        Divisor = Values[9];
        return;
    }
    // 26 values are expected; a shorter list fills what it has and reads nothing beyond it
    // (missing weights are 0, a missing divisor is 1).
    const size_t weights = std::min<size_t>(Values.size(), 25);
    for (size_t i = 0; i < weights; ++i) Kernel[i] = Values[i];
    Divisor = Values.size() > 25 ? Values[25] : 1;
}

void Tbitmapeditor::LoadPresetKernel(int32_t& Divisor, TConvolutionMatrix& Kernel, int32_t Index) {
    if (Index < 0 || Index >= kPresetKernelCount) return;
    SetConvolutionKernel(Kernel, Divisor, PresetKernel(Index));
}

void Tbitmapeditor::Convolve5x5(TBitmap* Bitmap, const TRect& Rect, const TConvolutionMatrix& Kernel,
                                int32_t Divisor) {
    uint8_t pixelClass;
    ClassifyPixelFormat(pixelClass, Bitmap);
    if (pixelClass == 4 || Bitmap->Width() <= 0 || Bitmap->Height() <= 0) return;
    const int32_t divisor = Divisor == 0 ? 1 : Divisor;
    const int32_t reach = OuterRingUsed(Kernel) ? 2 : 1;
    int32_t bytesPerPixel, lastByte, L, T, R, B;
    PixelFormatByteCounts(bytesPerPixel, lastByte, pixelClass, true);
    ClipRectToBitmap(L, T, R, B, Rect, Bitmap->Width(), Bitmap->Height());
    // The source: a copy of the rectangle, since reads never leave it, each row padded with
    // two copies of its edge pixels on both sides, so that clamped reads need no tests.
    const int32_t width = std::max(0, R - L + 1), height = std::max(0, B - T + 1);
    const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
    const size_t stride = rowBytes + 4 * static_cast<size_t>(bytesPerPixel);
    // Fresh zeroed pages, first touched by the threads that fill them.
    std::vector<uint8_t, TZeroedAllocator<uint8_t>> source;
    try {
        source.resize(stride * static_cast<size_t>(height));
    } catch (...) {
        ReportProgress(0);  // a copy that cannot be made ends the operation like a failed row
        throw;
    }
    auto copyRows = [&](int32_t from, int32_t to) {
        for (int32_t y = from; y < to; ++y) {
            const uint8_t* row = Bitmap->ScanLine(T + y) + static_cast<size_t>(L) * bytesPerPixel;
            uint8_t* padded = source.data() + stride * static_cast<size_t>(y);
            for (int32_t pad = 0; pad < 2; ++pad) {
                std::copy_n(row, bytesPerPixel, padded + static_cast<size_t>(pad) * bytesPerPixel);
                std::copy_n(row + rowBytes - bytesPerPixel, bytesPerPixel,
                            padded + 2 * static_cast<size_t>(bytesPerPixel) + rowBytes + static_cast<size_t>(pad) * bytesPerPixel);
            }
            std::copy_n(row, rowBytes, padded + 2 * static_cast<size_t>(bytesPerPixel));
        }
    };
    if (width > 0)
        parallel_rows::ForEachBand(0, height, static_cast<int64_t>(stride), true, [&](int64_t from, int64_t to) {
            copyRows(static_cast<int32_t>(from), static_cast<int32_t>(to));
        });
    // The weights that count, with their offsets.
    struct TTap {
        int32_t dy, dx, weight;
    };
    std::vector<TTap> taps;
    int64_t weightTotal = 0;
    for (int32_t dy = -reach; dy <= reach; ++dy)
        for (int32_t dx = -reach; dx <= reach; ++dx)
            if (const int32_t w = Kernel[(dy + 2) * 5 + dx + 2]; w != 0) {
                taps.push_back({dy, dx, w});
                weightTotal += std::abs(static_cast<int64_t>(w));
            }
    // Sums in as few bits as the weights allow: twice the lanes per vector in 16 bits.
    const int64_t bound = weightTotal * 255;
    // Every sum lies in [-bound, bound]: where that range is small, the stored byte of each
    // sum comes from a table instead of a division per byte.
    std::vector<uint8_t> levels;
    if (divisor != 1 && bound <= 65535) {
        levels.resize(static_cast<size_t>(2 * bound + 1));
        for (int64_t v = -bound; v <= bound; ++v) {
            const int64_t q = v / divisor;
            levels[static_cast<size_t>(v + bound)] = static_cast<uint8_t>(q < 0 ? 0 : q > 255 ? 255 : q);
        }
    }
    const uint8_t* level = levels.empty() ? nullptr : levels.data() + bound;
    std::vector<int16_t> weights16;
    for (const TTap& tap : taps) weights16.push_back(static_cast<int16_t>(tap.weight));
    auto convolveRow = [&](auto zero, int32_t y, uint8_t* row, int32_t bpp, int32_t last) {
        using TSum = decltype(zero);
        const uint8_t* sourceRow[5];
        for (int32_t dy = -2; dy <= 2; ++dy)
            sourceRow[dy + 2] = source.data() + stride * static_cast<size_t>(std::clamp(y + dy, T, B) - T) + 2 * bpp;
        uint8_t* out = row + static_cast<size_t>(L) * bpp;
        // Sums of a block of bytes in a local array, a fixed count at a time, so that the
        // compiler sees plain independent multiply-adds it can vectorise.
        constexpr size_t kBlock = 96;  // whole pixels of 3 and of 4 bytes
        for (size_t start = 0; start < rowBytes; start += kBlock) {
            const size_t count = std::min(kBlock, rowBytes - start);
            if constexpr (std::is_same_v<TSum, int16_t>) {
                if (last == bpp - 1 && (level || divisor == 1)) {
                    // Every byte of the block is stored: the sums and the bytes over whole runs.
                    const uint8_t* from[25];
                    for (size_t t = 0; t < taps.size(); ++t)
                        from[t] = sourceRow[taps[t].dy + 2] + static_cast<ptrdiff_t>(taps[t].dx) * bpp + start;
                    int16_t sum[kBlock];
                    SumTaps16(from, weights16.data(), taps.size(), sum, count);
                    if (level)
                        for (size_t i = 0; i < count; ++i) out[start + i] = level[sum[i]];
                    else
                        ClampSums16(sum, out + start, count);
                    continue;
                }
            }
            TSum sum[kBlock] = {};
            for (const TTap& tap : taps) {
                const uint8_t* from = sourceRow[tap.dy + 2] + static_cast<ptrdiff_t>(tap.dx) * bpp + start;
                const auto w = static_cast<TSum>(tap.weight);
                if (count == kBlock)
                    for (size_t i = 0; i < kBlock; ++i) sum[i] = static_cast<TSum>(sum[i] + w * from[i]);
                else
                    for (size_t i = 0; i < count; ++i) sum[i] = static_cast<TSum>(sum[i] + w * from[i]);
            }
            // Blocks start on a pixel: the byte's channel counts up from 0 (the fourth byte
            // of 32-bit pixels is left alone).
            if (level && last == bpp - 1) {
                for (size_t i = 0; i < count; ++i) out[start + i] = level[sum[i]];
                continue;
            }
            int32_t channel = 0;
            for (size_t i = 0; i < count; ++i) {
                if (channel <= last) {
                    if (level) {
                        out[start + i] = level[sum[i]];
                    } else {
                        const int64_t v = divisor == 1 ? sum[i] : sum[i] / divisor;
                        out[start + i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
                    }
                }
                if (++channel == bpp) channel = 0;
            }
        }
    };
    ForEachRectRow(Bitmap, Rect, true, [&](int32_t y, uint8_t* row, int32_t, int32_t, int32_t bpp, int32_t last) {
        if (bound <= INT16_MAX)
            convolveRow(int16_t{0}, y, row, bpp, last);
        else if (bound <= INT32_MAX)
            convolveRow(int32_t{0}, y, row, bpp, last);
        else
            convolveRow(int64_t{0}, y, row, bpp, last);
    });
}

void Tbitmapeditor::ApplyPresetConvolution(TBitmap* Bitmap, const TRect& Rect, int32_t Index) {
    TConvolutionMatrix kernel{};
    int32_t divisor = 1;
    kernel[12] = 1;  // an unknown preset leaves the picture as it is
    LoadPresetKernel(divisor, kernel, Index);
    Convolve5x5(Bitmap, Rect, kernel, divisor);
}

// The adjustment engine's convolution with integer kernels of up to 5×5 weights.
#include <algorithm>
#include <vector>

#include "effects/bitmap_editor.h"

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
    // The source: a copy of the rectangle, since reads never leave it.
    const int32_t width = std::max(0, R - L + 1), height = std::max(0, B - T + 1);
    const size_t stride = static_cast<size_t>(width) * bytesPerPixel;
    std::vector<uint8_t> source(stride * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(Bitmap->ScanLine(T + y) + static_cast<size_t>(L) * bytesPerPixel, stride,
                    source.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<size_t>(y)));
    // The weights that count, with their offsets.
    struct TTap {
        int32_t dy, dx, weight;
    };
    std::vector<TTap> taps;
    for (int32_t dy = -reach; dy <= reach; ++dy)
        for (int32_t dx = -reach; dx <= reach; ++dx)
            if (const int32_t w = Kernel[(dy + 2) * 5 + dx + 2]; w != 0) taps.push_back({dy, dx, w});
    // Byte offset of each column's clamped neighbours in a source row, per dx.
    std::vector<int32_t> columnOffset(static_cast<size_t>(std::max(0, width)) * 5);
    for (int32_t x = 0; x < width; ++x)
        for (int32_t dx = -2; dx <= 2; ++dx)
            columnOffset[static_cast<size_t>(x) * 5 + static_cast<size_t>(dx + 2)] =
                std::clamp(x + dx, 0, width - 1) * bytesPerPixel;
    ForEachRectRow(Bitmap, Rect, true, [&](int32_t y, uint8_t* row, int32_t left, int32_t right, int32_t bpp, int32_t last) {
        const uint8_t* sourceRows[5];
        for (int32_t dy = -2; dy <= 2; ++dy)
            sourceRows[dy + 2] = source.data() + stride * static_cast<size_t>(std::clamp(y + dy, T, B) - T);
        for (int32_t x = left; x <= right; ++x) {
            const int32_t* offsets = &columnOffset[static_cast<size_t>(x - left) * 5 + 2];
            uint8_t* p = row + static_cast<size_t>(x) * bpp;
            for (int32_t c = 0; c <= last; ++c) {
                int64_t sum = 0;
                for (const TTap& tap : taps)
                    sum += static_cast<int64_t>(sourceRows[tap.dy + 2][offsets[tap.dx] + c]) * tap.weight;
                p[c] = static_cast<uint8_t>(std::clamp<int64_t>(sum / divisor, 0, 255));
            }
        }
    });
}

void Tbitmapeditor::ApplyPresetConvolution(TBitmap* Bitmap, const TRect& Rect, int32_t Index) {
    TConvolutionMatrix kernel{};
    int32_t divisor = 1;
    kernel[12] = 1;  // an unknown preset leaves the picture as it is
    LoadPresetKernel(divisor, kernel, Index);
    Convolve5x5(Bitmap, Rect, kernel, divisor);
}

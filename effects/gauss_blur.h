// The one Gaussian blur of VCL bitmaps (separable, 16.16 fixed point, edges extended by
// repeating the edge pixel) and the small integer-array helpers of the 3x3 rank filters.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

class TBitmap;

inline constexpr int32_t MaxKernelHalfWidth = 100;

struct TGaussKernel {
    // Effective half-width, 1..100: taps run from -Size to +Size.
    uint8_t Size = 1;
    // Index i + MaxKernelHalfWidth holds tap i.
    std::array<double, 2 * MaxKernelHalfWidth + 1> Weights{};
    // Normalised weights in 16.16; they sum to 65536 up to the rounding of each.
    std::array<int32_t, 2 * MaxKernelHalfWidth + 1> IntWeights{};
    double Weight(int32_t tap) const { return Weights[static_cast<size_t>(tap + MaxKernelHalfWidth)]; }
    int32_t IntWeight(int32_t tap) const { return IntWeights[static_cast<size_t>(tap + MaxKernelHalfWidth)]; }
};

// Weights exp(-(i / radius)² / 1.5) for taps -100..100, normalised and trimmed to where
// the rounded weights are non-zero. A radius of 0 or less gives the identity kernel.
void BuildGaussKernel(TGaussKernel& kernel, double radius);
// Blurs count pixels of one line (source and destination do not overlap).
void GaussBlurLine24(const TGaussKernel& kernel, const uint8_t* source, uint8_t* destination, int32_t count);
void GaussBlurLine8(const TGaussKernel& kernel, const uint8_t* source, uint8_t* destination, int32_t count);
// Blurs a whole pf8bit or pf24bit bitmap in place; any other format, or a radius of 0 or
// less, leaves it unchanged.
void GaussianBlurBitmap(TBitmap& bitmap, double radius);
// The blur GaussianBlurBitmap gives a w x h pf8bit picture, byte for byte, for rows
// [first, last) of a grey picture that is not kept as one: read(y, line) puts row y's w values
// into line, and write(y, blurred) takes the blurred row y, in order from first to last. Each
// row is read once, before the row of the same number is written, and rows up to the
// kernel's half-width (KernelHalfWidth) beyond the band are read as well. Only w bytes per
// row of the kernel are kept, so the band streams through the cache.
void GaussianBlurRows8(double radius, int32_t w, int32_t h, int32_t first, int32_t last,
                       const std::function<void(int32_t y, uint8_t* line)>& read,
                       const std::function<void(int32_t y, const uint8_t* blurred)>& write);
// The half-width of the kernel of a radius (0 when the radius blurs nothing).
int32_t KernelHalfWidth(double radius);
// Blurs the rectangle [left, right) x [top, bottom) (clipped to the picture) of a pf8bit
// picture as a picture of its own, its edge pixels repeated: a grey picture gives the same
// bytes as widening it to three equal channels, Tmypix::GaussianBlurRect and taking one
// channel back, at a third of the work. Any other format is left unchanged.
void GaussianBlurRect8(TBitmap& bitmap, double radius, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Ascending exchange sort.
void SortIntArray(std::span<int32_t> values);
// The smallest and largest value (0 for an empty array).
int32_t MinOfIntArray(std::span<const int32_t> values);
int32_t MaxOfIntArray(std::span<const int32_t> values);

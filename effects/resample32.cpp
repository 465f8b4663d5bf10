#include "effects/resample32.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "effects/pixel_access.h"
#include "imaging/parallel_rows.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

namespace resample32 {

float BoxFilter(float x) { return x > -0.5f && x <= 0.5f ? 1.0f : 0.0f; }

float TriangleFilter(float x) {
    const float a = std::fabs(x);
    return a < 1.0f ? 1.0f - a : 0.0f;
}

float HermiteFilter(float x) {
    const float a = std::fabs(x);
    if (a >= 1.0f) return 0.0f;
    return (2.0f * a - 3.0f) * (x * x) + 1.0f;
}

float BellFilter(float x) {
    const float a = std::fabs(x);
    if (a < 0.5f) return 0.75f - x * x;
    if (a < 1.5f) {
        const float d = a - 1.5f;
        return 0.5f * (d * d);
    }
    return 0.0f;
}

float SplineFilter(float x) {
    const float a = std::fabs(x);
    const float x2 = x * x;
    if (a < 1.0f) return 0.5f * (x2 * a) - x2 + 2.0f / 3.0f;
    if (a < 2.0f) {
        const float d = 2.0f - a;
        return d * d * d / 6.0f;
    }
    return 0.0f;
}

float Sinc(float x) {
    if (x == 0.0f) return 1.0f;
    const float p = std::numbers::pi_v<float> * x;
    return std::sin(p) / p;
}

float Lanczos3Filter(float x) { return std::fabs(x) < 3.0f ? Sinc(x) * Sinc(x / 3.0f) : 0.0f; }

float MitchellFilter(float x) {
    const float a = std::fabs(x);
    const float x2 = x * x;
    const float a3 = x2 * a;
    if (a < 1.0f) return (7.0f * a3 - 12.0f * x2 + 16.0f / 3.0f) / 6.0f;
    if (a < 2.0f) return (-7.0f / 3.0f * a3 + 12.0f * x2 - 20.0f * a + 32.0f / 3.0f) / 6.0f;
    return 0.0f;
}

namespace {

int32_t MirrorIndex(int64_t j, int32_t size) {
    if (j < 0) j = -j;
    if (j >= size) j = 2 * static_cast<int64_t>(size) - 1 - j;
    // A source narrower than the filter's reach: one reflection is not enough.
    return static_cast<int32_t>(std::clamp<int64_t>(j, 0, size - 1));
}

uint8_t StoreSum(float sum) {
    if (sum > 255.0f) return 255;
    if (sum < 0.0f) return 0;
    return static_cast<uint8_t>(Round(sum));
}

// The picture as 32-bit words, in a bitmap of its own unless it is 32-bit already.
const TBitmap& As32(const TBitmap& bitmap, TBitmap& converted) {
    if (bitmap.PixelFormat() == pf32bit) return bitmap;
    converted.Assign(bitmap);
    ConvertPixelFormat(converted, pf32bit);
    return converted;
}

// result (32-bit) into the pixel format of original, its colour table kept.
void RestoreFormat(TBitmap& result, const TBitmap& original) {
    const TPixelFormat format = original.PixelFormat();
    if (format == pf32bit) return;
    if (format == pf24bit) {
        ConvertPixelFormat(result, pf24bit);
        return;
    }
    TBitmap out;
    out.SetPixelFormat(format);
    CopyPaletteOf(original, out);
    out.SetSize(result.Width(), result.Height());
    const int32_t bits = TBitmap::BitsOf(format);
    for (int32_t y = 0; y < result.Height(); ++y) {
        const uint8_t* from = result.ScanLine(y);
        uint8_t* to = out.ScanLine(y);
        for (int32_t x = 0; x < result.Width(); ++x) {
            const uint8_t* p = from + 4 * static_cast<size_t>(x);
            const uint32_t v = out.PixelValueOf(RGB(p[2], p[1], p[0]));
            if (bits >= 8) {
                for (int32_t k = 0; k < bits / 8; ++k) to[static_cast<size_t>(x) * (bits / 8) + k] = static_cast<uint8_t>(v >> (8 * k));
            } else {
                const int64_t bit = static_cast<int64_t>(x) * bits;
                const int32_t shift = 8 - bits - static_cast<int32_t>(bit % 8);
                uint8_t& byte = to[bit / 8];
                const uint8_t mask = static_cast<uint8_t>(((1u << bits) - 1) << shift);
                byte = static_cast<uint8_t>((byte & ~mask) | ((v << shift) & mask));
            }
        }
    }
    result.Assign(out);
}

}  // namespace

std::vector<TContributorList> BuildContributors(int32_t sourceSize, int32_t destSize, TFilterProc filter,
                                                float support) {
    std::vector<TContributorList> lists(static_cast<size_t>(std::max(destSize, 0)));
    if (sourceSize < 1 || destSize < 1) return lists;
    const float scale = static_cast<float>(destSize) / static_cast<float>(sourceSize);
    const bool reducing = scale < 1.0f;
    // Reducing stretches the filter over 1 / scale source pixels and lowers it to match.
    const float width = reducing ? support / scale : support;
    const float stretch = reducing ? 1.0f / scale : 1.0f;
    for (int32_t i = 0; i < destSize; ++i) {
        const float centre = static_cast<float>(i) / scale;
        const int64_t first = static_cast<int64_t>(std::floor(centre - width));
        const int64_t last = static_cast<int64_t>(std::ceil(centre + width));
        TContributorList& list = lists[static_cast<size_t>(i)];
        list.reserve(static_cast<size_t>(last - first + 1));
        for (int64_t j = first; j <= last; ++j) {
            const float offset = centre - static_cast<float>(j);
            const float weight = reducing ? filter(offset / stretch) / stretch : filter(offset);
            if (weight == 0.0f) continue;
            list.push_back({MirrorIndex(j, sourceSize), weight});
        }
    }
    return lists;
}

void ResampleBitmap32(TBitmap& bitmap, int32_t newWidth, int32_t newHeight, TFilterProc filter, float support) {
    if (newWidth < 1 || newHeight < 1 || bitmap.Empty() || !filter) return;
    if (!std::isfinite(support) || support <= 0) return;  // no filter reach: nothing to weigh
    if (newWidth < 3 || newHeight < 3) {
        filter = ResampleFilterTable[1].Filter;
        support = ResampleFilterTable[1].Support;
    }
    const int32_t w0 = bitmap.Width(), h0 = bitmap.Height();
    TBitmap converted;
    const TBitmap& source = As32(bitmap, converted);

    TBitmap between;  // newWidth × the source height
    between.SetPixelFormat(pf32bit);
    between.SetSize(newWidth, h0);
    {
        const std::vector<TContributorList> columns = BuildContributors(w0, newWidth, filter, support);
        parallel_rows::ForEachBand(0, h0, static_cast<int64_t>(newWidth) * 16, true, [&](int64_t from, int64_t to) {
            for (auto y = static_cast<int32_t>(from); y < to; ++y) {
                const uint8_t* in = source.ScanLine(y);
                uint8_t* out = between.ScanLine(y);
                for (int32_t i = 0; i < newWidth; ++i) {
                    float sum[4] = {0, 0, 0, 0};
                    for (const TContributor& c : columns[static_cast<size_t>(i)]) {
                        const uint8_t* p = in + 4 * static_cast<size_t>(c.Pixel);
                        for (int k = 0; k < 4; ++k) sum[k] += c.Weight * static_cast<float>(p[k]);
                    }
                    for (int k = 0; k < 4; ++k) out[4 * static_cast<size_t>(i) + k] = StoreSum(sum[k]);
                }
            }
        });
    }
    TBitmap work;
    work.SetPixelFormat(pf32bit);
    work.SetSize(newWidth, newHeight);
    {
        const std::vector<TContributorList> rows = BuildContributors(h0, newHeight, filter, support);
        const size_t n = static_cast<size_t>(newWidth) * 4;
        parallel_rows::ForEachBand(0, newHeight, static_cast<int64_t>(n) * 4, true, [&](int64_t from, int64_t to) {
            // Each pixel adds its contributors in their order, as a column-wise loop would.
            std::vector<float> sum(n);
            for (auto y = static_cast<int32_t>(from); y < to; ++y) {
                std::fill(sum.begin(), sum.end(), 0.0f);
                for (const TContributor& c : rows[static_cast<size_t>(y)]) {
                    const uint8_t* in = between.ScanLine(c.Pixel);
                    for (size_t k = 0; k < n; ++k) sum[k] += c.Weight * static_cast<float>(in[k]);
                }
                uint8_t* out = work.ScanLine(y);
                for (size_t k = 0; k < n; ++k) out[k] = StoreSum(sum[k]);
            }
        });
    }
    RestoreFormat(work, bitmap);
    bitmap.Assign(work);
}

}  // namespace resample32

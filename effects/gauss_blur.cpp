#include "effects/gauss_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>


#include "effects/color_convert.h"
#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "imaging/blur.h"
#include "imaging/parallel_rows.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

void BuildGaussKernel(TGaussKernel& kernel, double radius) {
    kernel = TGaussKernel{};
    if (!(radius > 0)) {
        // No blur: one tap of full weight (the weights would otherwise divide by zero).
        kernel.Weights[MaxKernelHalfWidth] = 1;
        kernel.IntWeights[MaxKernelHalfWidth] = 65536;
        return;
    }
    double sum = 0;
    for (int32_t i = -MaxKernelHalfWidth; i <= MaxKernelHalfWidth; ++i) {
        const double t = i / radius;
        kernel.Weights[static_cast<size_t>(i + MaxKernelHalfWidth)] = std::exp(-(t * t) / 1.5);
        sum += kernel.Weights[static_cast<size_t>(i + MaxKernelHalfWidth)];
    }
    for (size_t k = 0; k < kernel.Weights.size(); ++k) kernel.IntWeights[k] = Round(kernel.Weights[k] * 65536 / sum);
    int32_t size = MaxKernelHalfWidth;
    while (size > 1 && kernel.IntWeight(size) == 0 && kernel.IntWeight(-size) == 0) --size;
    kernel.Size = static_cast<uint8_t>(size);
}

namespace {
// The ring of rows of one strip of the column pass, at most: within the second-level cache.
constexpr int64_t kColumnRingBytes = 256 * 1024;

// The fixed-point passes of the picture library's blur take the same kernel shape.
TGaussianKernel PassKernel(const TGaussKernel& kernel) {
    TGaussianKernel pass;
    pass.HalfWidth = kernel.Size;
    for (int32_t i = -MaxKernelHalfWidth; i <= MaxKernelHalfWidth; ++i) {
        pass.Values[i + 100] = kernel.Weight(i);
        pass.Weights[i + 100] = kernel.IntWeight(i);
    }
    return pass;
}
}  // namespace

void GaussBlurLine24(const TGaussKernel& kernel, const uint8_t* source, uint8_t* destination, int32_t count) {
    BlurRow24(PassKernel(kernel), source, destination, count);
}

void GaussBlurLine8(const TGaussKernel& kernel, const uint8_t* source, uint8_t* destination, int32_t count) {
    BlurRow8(PassKernel(kernel), source, destination, count);
}

void GaussianBlurBitmap(TBitmap& bitmap, double radius) {
    if (!(radius > 0) || bitmap.Empty()) return;
    const TPixelFormat format = bitmap.PixelFormat();
    if (format != pf24bit && format != pf8bit) return;
    TGaussKernel kernel;
    BuildGaussKernel(kernel, radius);
    const TGaussianKernel pass = PassKernel(kernel);
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    const int64_t rowBytes = static_cast<int64_t>(w) * (format == pf24bit ? 3 : 1);
    const int32_t half = kernel.Size;

    // Rows, each through a copy back into itself, in bands over the cores.
    parallel_rows::ForEachBand(0, h, rowBytes * (half + 1), true, [&](int64_t y0, int64_t y1) {
        std::vector<uint8_t> line(static_cast<size_t>(rowBytes));
        for (int32_t y = static_cast<int32_t>(y0); y < y1; ++y) {
            uint8_t* row = bitmap.ScanLine(y);
            std::memcpy(line.data(), row, static_cast<size_t>(rowBytes));
            if (format == pf24bit) BlurRow24(pass, line.data(), row, w);
            else BlurRow8(pass, line.data(), row, w);
        }
    });

    // Columns: a strip of columns at a time, all of a row's columns in the strip at once;
    // the rows an output row needs are kept in a ring of copies so that each output can be
    // written over its own input. The sums are those of a column gathered into a line with
    // its end pixels repeated. Strips are narrow enough for the ring to stay in the cache
    // and go to the cores independently.
    const int32_t ringRows = std::min(2 * half + 1, h);
    int64_t strip = std::min<int64_t>(std::max<int64_t>(kColumnRingBytes / ringRows / 32 * 32, 512), rowBytes);
    // A short kernel's ring fits the cache with a whole row in each slot, which would leave
    // the pass to one core: strips of about a thirty-second of a row give every core its own.
    if (parallel_rows::ManyThreads()) strip = std::min(strip, std::max<int64_t>((rowBytes / 32 + 31) / 32 * 32, 256));
    const int64_t strips = (rowBytes + strip - 1) / strip;
    parallel_rows::ForEachBand(0, strips, strip * h * 2, true, [&](int64_t s0, int64_t s1) {
        std::vector<uint8_t> ring(static_cast<size_t>(strip * ringRows));
        std::vector<const uint8_t*> taps(static_cast<size_t>(2 * half + 1));
        auto slot = [&](int32_t row) { return ring.data() + static_cast<int64_t>(row % ringRows) * strip; };
        for (int64_t s = s0; s < s1; ++s) {
            const int64_t x0 = s * strip, bytes = std::min(strip, rowBytes - x0);
            int32_t loaded = 0;
            for (int32_t y = 0; y < h; ++y) {
                const int32_t need = std::min(h - 1, y + half);
                while (loaded <= need) {
                    std::memcpy(slot(loaded), bitmap.ScanLine(loaded) + x0, static_cast<size_t>(bytes));
                    ++loaded;
                }
                for (int32_t j = 0; j <= 2 * half; ++j)
                    taps[static_cast<size_t>(j)] = slot(ClampTo(y + j - half, 0, h - 1));
                BlurTaps(pass, taps.data(), bitmap.ScanLine(y) + x0, bytes);
            }
        }
    });
    bitmap.Changed();
}

int32_t KernelHalfWidth(double radius) {
    if (!(radius > 0)) return 0;
    TGaussKernel kernel;
    BuildGaussKernel(kernel, radius);
    return kernel.Size;
}

void GaussianBlurRows8(double radius, int32_t w, int32_t h, int32_t first, int32_t last,
                       const std::function<void(int32_t y, uint8_t* line)>& read,
                       const std::function<void(int32_t y, const uint8_t* blurred)>& write) {
    first = std::max(first, 0);
    last = std::min(last, h);
    if (w <= 0 || first >= last) return;
    std::vector<uint8_t> line(static_cast<size_t>(w)), out(static_cast<size_t>(w));
    if (!(radius > 0)) {
        for (int32_t y = first; y < last; ++y) {
            read(y, line.data());
            write(y, line.data());
        }
        return;
    }
    TGaussKernel kernel;
    BuildGaussKernel(kernel, radius);
    const TGaussianKernel pass = PassKernel(kernel);
    const int32_t half = kernel.Size;
    // The rows blurred along, in a ring: the column sums read them as GaussianBlurBitmap's
    // column pass reads its ring, so the bytes are the same.
    const int32_t ringRows = std::min(2 * half + 1, h);
    std::vector<uint8_t> ring(static_cast<size_t>(w) * ringRows);
    std::vector<const uint8_t*> taps(static_cast<size_t>(2 * half + 1));
    auto slot = [&](int32_t row) { return ring.data() + static_cast<int64_t>(row % ringRows) * w; };
    int32_t loaded = std::max(0, first - half);
    for (int32_t y = first; y < last; ++y) {
        const int32_t need = std::min(h - 1, y + half);
        while (loaded <= need) {
            read(loaded, line.data());
            BlurRow8(pass, line.data(), slot(loaded), w);
            ++loaded;
        }
        for (int32_t j = 0; j <= 2 * half; ++j) taps[static_cast<size_t>(j)] = slot(ClampTo(y + j - half, 0, h - 1));
        BlurTaps(pass, taps.data(), out.data(), w);
        write(y, out.data());
    }
}

void GaussianBlurRect8(TBitmap& bitmap, double radius, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    TSpan2D r;
    if (bitmap.PixelFormat() != pf8bit || !ClipToBitmap(bitmap, left, top, right, bottom, r)) return;
    if (r.x0 == 0 && r.y0 == 0 && r.x1 == bitmap.Width() && r.y1 == bitmap.Height()) {
        // The whole picture is its own rectangle: blurred where it is.
        GaussianBlurBitmap(bitmap, radius);
        return;
    }
    const int32_t w = r.x1 - r.x0;
    TBitmap part;
    part.SetPixelFormat(pf8bit);
    part.SetSize(w, r.y1 - r.y0);
    for (int32_t y = r.y0; y < r.y1; ++y) std::memcpy(part.ScanLine(y - r.y0), bitmap.ScanLine(y) + r.x0, static_cast<size_t>(w));
    GaussianBlurBitmap(part, radius);
    for (int32_t y = r.y0; y < r.y1; ++y) std::memcpy(bitmap.ScanLine(y) + r.x0, part.ScanLine(y - r.y0), static_cast<size_t>(w));
    bitmap.Changed();
}

void SortIntArray(std::span<int32_t> values) {
    const size_t n = values.size();
    for (size_t i = 0; i + 1 < n; ++i)
        for (size_t j = n - 1; j > i; --j)
            if (values[j] < values[i]) std::swap(values[i], values[j]);
}

int32_t MinOfIntArray(std::span<const int32_t> values) {
    if (values.empty()) return 0;
    int32_t m = values[0];
    for (int32_t v : values.subspan(1)) m = std::min(m, v);
    return m;
}

int32_t MaxOfIntArray(std::span<const int32_t> values) {
    if (values.empty()) return 0;
    int32_t m = values[0];
    for (int32_t v : values.subspan(1)) m = std::max(m, v);
    return m;
}

void Tmypix::Filter3x3Kernel(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                             std::span<const int32_t, 9> kernel, uint16_t divisor, int32_t mode) const {
    ConvertPixelFormat(bitmap, pf24bit);
    TSpan2D r;
    // Only the part inside the picture, and nothing when that has no inner pixel.
    if (!ClipToBitmap(bitmap, left, top, right, bottom, r) || r.x1 - r.x0 < 3 || r.y1 - r.y0 < 3) return;
    const int32_t d = std::max<int32_t>(divisor, 1);
    TBitmap source;
    source.Assign(bitmap);
    for (int32_t y = r.y0 + 1; y <= r.y1 - 2; ++y) {
        const uint8_t* rows[3] = {source.ScanLine(y - 1), source.ScanLine(y), source.ScanLine(y + 1)};
        uint8_t* out = bitmap.ScanLine(y);
        for (int32_t x = r.x0 + 1; x <= r.x1 - 2; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                int32_t products[9];
                for (int32_t k = 0; k < 9; ++k)
                    products[k] = rows[k / 3][3 * (x - 1 + k % 3) + c] * kernel[static_cast<size_t>(k)];
                int32_t value;
                if (mode == 0) {
                    int32_t sum = 0;
                    for (int32_t p : products) sum += p;
                    value = sum / d;
                } else if (mode == 1) {
                    int32_t differences[8];
                    for (int32_t k = 0, n = 0; k < 9; ++k)
                        if (k != 4) differences[n++] = std::abs(products[k] - products[4]);
                    value = MinOfIntArray(differences) / d;
                } else {
                    continue;
                }
                out[3 * x + c] = static_cast<uint8_t>(ClampByte(value));
            }
    }
    // The ring repeats its inner neighbours: the side columns first, then the top and
    // bottom rows over the full width, so each corner takes its diagonal neighbour.
    for (int32_t y = r.y0 + 1; y <= r.y1 - 2; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        std::memcpy(row + 3 * r.x0, row + 3 * (r.x0 + 1), 3);
        std::memcpy(row + 3 * (r.x1 - 1), row + 3 * (r.x1 - 2), 3);
    }
    const size_t bytes = static_cast<size_t>(r.x1 - r.x0) * 3;
    std::memcpy(bitmap.ScanLine(r.y0) + 3 * r.x0, bitmap.ScanLine(r.y0 + 1) + 3 * r.x0, bytes);
    std::memcpy(bitmap.ScanLine(r.y1 - 1) + 3 * r.x0, bitmap.ScanLine(r.y1 - 2) + 3 * r.x0, bytes);
    bitmap.Changed();
}

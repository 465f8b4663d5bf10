#include "imaging/blur.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZT_BLUR_X86 1
#endif

#include "imaging/color_ops.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "imaging/parallel_rows.h"
#include "platform/arith.h"

void BuildGaussianKernel(TGaussianKernel& kernel, double radius) {
    double sum = 0;
    for (int32_t k = -100; k <= 100; ++k) {
        const double q = k / radius;
        kernel.Values[k + 100] = std::exp(-(q * q) / 2);
        sum += kernel.Values[k + 100];
    }
    for (int32_t k = -100; k <= 100; ++k) kernel.Weights[k + 100] = Round(kernel.Values[k + 100] * 65536 / sum);
    int32_t h = 100;
    while (h > 1 && kernel.Weight(h) == 0 && kernel.Weight(-h) == 0) --h;
    kernel.HalfWidth = static_cast<uint8_t>(h);
}

namespace {

// The weighted sums every pass reduces to: out[i] = (32768 + w[0] * taps[h][i] + the sum over
// m = 1..h of w[m] * (taps[h - m][i] + taps[h + m][i])) shr 16 for i < n, where taps[j] is
// the sample run at offset j - h. The kernel is symmetric (v[k] and v[-k] are the same
// number, and so are their rounded weights), so each pair of taps shares one product.
struct TSumPlan {
    int32_t half = 0;
    // w[0 .. half]; held in place, as the column passes take a plan for every row of a strip.
    std::array<int32_t, 101> weights{};
    bool fitsInt16 = true;  // every weight below 32768: the vector path applies

    explicit TSumPlan(const TGaussianKernel& kernel) {
        half = kernel.HalfWidth;
        for (int32_t m = 0; m <= half; ++m) {
            weights[m] = kernel.Weight(m);
            fitsInt16 = fitsInt16 && weights[m] >= 0 && weights[m] <= 32767;
        }
    }
};

void WeightedSumScalar(const TSumPlan& plan, const uint8_t* const* taps, uint8_t* out, int64_t from, int64_t n) {
    const int32_t h = plan.half;
    const int32_t* w = plan.weights.data();
    for (int64_t i = from; i < n; ++i) {
        uint32_t acc = 32768u + static_cast<uint32_t>(w[0]) * taps[h][i];
        for (int32_t m = 1; m <= h; ++m)
            acc += static_cast<uint32_t>(w[m]) * (static_cast<uint32_t>(taps[h - m][i]) + taps[h + m][i]);
        out[i] = static_cast<uint8_t>(acc >> 16);
    }
}

#ifdef ZT_BLUR_X86
// The sum of one term for sixteen outputs as 16-bit lanes: the centre run, or the two runs
// at +-t added (at most 510).
__attribute__((target("avx2"))) inline __m256i TermSum(const uint8_t* const* taps, int32_t h, int32_t t, int64_t i) {
    if (t == 0) return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(taps[h] + i)));
    const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(taps[h - t] + i)));
    const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(taps[h + t] + i)));
    return _mm256_add_epi16(a, b);
}

// Sixteen 32-bit sums (in the lane order of unpacklo and unpackhi) to sixteen bytes:
// shifted as unsigned, as the sums are; the results are below 256 (the weights add up to
// 65536 give or take the rounding of 201 terms).
__attribute__((target("avx2"))) inline __m128i ToBytes(__m256i lo, __m256i hi) {
    const __m256i words = _mm256_packus_epi32(_mm256_srli_epi32(lo, 16), _mm256_srli_epi32(hi, 16));
    return _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
}

// Two terms interleaved and multiplied by their two weights with one madd into 32-bit sums,
// thirty-two outputs at a time (two blocks sharing each weight), then sixteen. The integer
// results are those of the scalar loop, bit for bit.
__attribute__((target("avx2"))) void WeightedSumAvx2(const TSumPlan& plan, const uint8_t* const* taps,
                                                      uint8_t* out, int64_t n) {
    const int32_t h = plan.half;
    const int32_t* w = plan.weights.data();
    const int32_t terms = h + 1;  // term 0 the centre, term m the pair at +-m
    std::array<int32_t, 51> pairWeights{};
    for (int32_t t = 0; t < terms; t += 2) {
        const int32_t w1 = t + 1 < terms ? w[t + 1] : 0;
        pairWeights[t / 2] = static_cast<int32_t>((static_cast<uint32_t>(w1) << 16) | static_cast<uint32_t>(w[t]));
    }
    const __m256i rounding = _mm256_set1_epi32(32768);
    int64_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i lo0 = rounding, hi0 = rounding, lo1 = rounding, hi1 = rounding;
        for (int32_t t = 0; t < terms; t += 2) {
            const __m256i wp = _mm256_set1_epi32(pairWeights[t / 2]);
            const bool second = t + 1 < terms;
            const __m256i a0 = TermSum(taps, h, t, i), a1 = TermSum(taps, h, t, i + 16);
            const __m256i b0 = second ? TermSum(taps, h, t + 1, i) : _mm256_setzero_si256();
            const __m256i b1 = second ? TermSum(taps, h, t + 1, i + 16) : _mm256_setzero_si256();
            lo0 = _mm256_add_epi32(lo0, _mm256_madd_epi16(_mm256_unpacklo_epi16(a0, b0), wp));
            hi0 = _mm256_add_epi32(hi0, _mm256_madd_epi16(_mm256_unpackhi_epi16(a0, b0), wp));
            lo1 = _mm256_add_epi32(lo1, _mm256_madd_epi16(_mm256_unpacklo_epi16(a1, b1), wp));
            hi1 = _mm256_add_epi32(hi1, _mm256_madd_epi16(_mm256_unpackhi_epi16(a1, b1), wp));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), ToBytes(lo0, hi0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16), ToBytes(lo1, hi1));
    }
    for (; i + 16 <= n; i += 16) {
        __m256i lo = rounding, hi = rounding;
        for (int32_t t = 0; t < terms; t += 2) {
            const __m256i s0 = TermSum(taps, h, t, i);
            const __m256i s1 = t + 1 < terms ? TermSum(taps, h, t + 1, i) : _mm256_setzero_si256();
            const __m256i wp = _mm256_set1_epi32(pairWeights[t / 2]);
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(s0, s1), wp));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(s0, s1), wp));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), ToBytes(lo, hi));
    }
    WeightedSumScalar(plan, taps, out, i, n);
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

void WeightedSum(const TSumPlan& plan, const uint8_t* const* taps, uint8_t* out, int64_t n) {
#ifdef ZT_BLUR_X86
    if (plan.fitsInt16 && HasAvx2()) {
        WeightedSumAvx2(plan, taps, out, n);
        return;
    }
#endif
    WeightedSumScalar(plan, taps, out, 0, n);
}

// One row pass: the row copied into padded with half pixels of its first and last pixel on
// either side, then convolved into dest.
void BlurRow(const TSumPlan& plan, const uint8_t* source, uint8_t* dest, int32_t count, int32_t channels,
             std::vector<uint8_t>& padded, std::vector<const uint8_t*>& taps) {
    if (count <= 0) return;
    const int32_t h = plan.half;
    const int64_t c = channels;
    padded.resize(static_cast<size_t>((count + 2 * static_cast<int64_t>(h)) * c));
    uint8_t* p = padded.data();
    for (int32_t i = 0; i < h; ++i) std::memcpy(p + i * c, source, static_cast<size_t>(c));
    std::memcpy(p + h * c, source, static_cast<size_t>(count * c));
    for (int32_t i = 0; i < h; ++i)
        std::memcpy(p + (h + count + i) * c, source + (count - 1) * c, static_cast<size_t>(c));
    taps.resize(static_cast<size_t>(2 * h + 1));
    for (int32_t j = 0; j <= 2 * h; ++j) taps[j] = p + j * c;
    WeightedSum(plan, taps.data(), dest, count * c);
}

}  // namespace

void BlurRow24(const TGaussianKernel& kernel, const uint8_t* source, uint8_t* dest, int32_t count) {
    const TSumPlan plan(kernel);
    std::vector<uint8_t> padded;
    std::vector<const uint8_t*> taps;
    BlurRow(plan, source, dest, count, 3, padded, taps);
}

void BlurRow8(const TGaussianKernel& kernel, const uint8_t* source, uint8_t* dest, int32_t count) {
    const TSumPlan plan(kernel);
    std::vector<uint8_t> padded;
    std::vector<const uint8_t*> taps;
    BlurRow(plan, source, dest, count, 1, padded, taps);
}

void BlurTaps(const TGaussianKernel& kernel, const uint8_t* const* taps, uint8_t* out, int64_t n) {
    const TSumPlan plan(kernel);
    WeightedSum(plan, taps, out, n);
}

namespace {

// The ring of rows of the column pass, at most: within the second-level cache.
constexpr int64_t kColumnRingBytes = 256 * 1024;

}  // namespace

void GaussianBlurArea(TIEBitmap& bitmap, TObject* sender, const TIEProgressEvent& onProgress, double radius) {
    const TIEPixelKind kind = bitmap.PixelFormat();
    if ((kind != ie8g && kind != ie24RGB) || !(radius > 0) || bitmap.IsEmpty()) return;
    TGaussianKernel kernel;
    BuildGaussianKernel(kernel, radius);
    const TSumPlan plan(kernel);
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    const int32_t channels = kind == ie24RGB ? 3 : 1;
    const int64_t rowBytes = static_cast<int64_t>(w) * channels;
    const double per = 100.0 / (static_cast<double>(h) + w);
    auto report = [&](double step) {
        if (onProgress) onProgress(sender, WorkProgress(Trunc(step * per)));
    };

    const bool parallel = parallel_rows::SharesRows(bitmap);

    // Rows: each convolved through a padded copy back into itself.
    auto rowReport = [&](int64_t rowsDone) { report(static_cast<double>(rowsDone - 1)); };
    parallel_rows::RunBands(0, h, rowBytes * (plan.half + 1), parallel, rowReport, [&](int64_t y0, int64_t y1, auto& progress) {
        std::vector<uint8_t> padded;
        std::vector<const uint8_t*> taps;
        for (int64_t y = y0; y < y1; ++y) {
            progress.CheckCancelled();
            uint8_t* row = bitmap.GetScanline(static_cast<int32_t>(y));
            BlurRow(plan, row, row, w, channels, padded, taps);
            progress.Done();
        }
    });

    // Columns: the rows the next output row needs are kept in a ring of copies, so that
    // each output row can be written over its own input, which the ring still holds, and
    // rows are visited in order (file-backed pictures map one at a time). Pictures in
    // memory go in strips narrow enough for the ring to stay in the cache, and for every
    // core to have strips of its own.
    const int32_t half = plan.half;
    const int32_t ringRows = std::min(2 * half + 1, h);
    int64_t strip = rowBytes;
    if (parallel) {
        strip = std::min(std::max<int64_t>(kColumnRingBytes / ringRows / 32 * 32, 512), rowBytes);
        if (parallel_rows::ManyThreads()) strip = std::min(strip, std::max<int64_t>((rowBytes / 32 + 31) / 32 * 32, 256));
    }
    const int64_t strips = (rowBytes + strip - 1) / strip;
    const double columnSteps = static_cast<double>(w) / (static_cast<double>(rowBytes) * h);
    auto columnReport = [&](int64_t bytesDone) { report(h + static_cast<double>(bytesDone) * columnSteps); };
    parallel_rows::RunBands(0, strips, strip * h * 2, parallel, columnReport, [&](int64_t s0, int64_t s1, auto& progress) {
        std::vector<uint8_t> ring(static_cast<size_t>(strip * ringRows));
        std::vector<const uint8_t*> taps(static_cast<size_t>(2 * half + 1));
        // The ring slot of every row, looked up rather than divided out for every tap of every row.
        std::vector<uint8_t*> slots(static_cast<size_t>(h));
        for (int32_t row = 0; row < h; ++row) slots[row] = ring.data() + static_cast<int64_t>(row % ringRows) * strip;
        auto slot = [&](int32_t row) { return slots[row]; };
        for (int64_t s = s0; s < s1; ++s) {
            const int64_t x0 = s * strip;
            const int64_t bytes = std::min(strip, rowBytes - x0);
            int32_t loaded = 0;  // rows 0 .. loaded - 1 have been copied into the ring
            for (int32_t y = 0; y < h; ++y) {
                progress.CheckCancelled();
                const int32_t need = std::min(h - 1, y + half);
                while (loaded <= need) {
                    std::memcpy(slot(loaded), bitmap.GetScanline(loaded) + x0, static_cast<size_t>(bytes));
                    ++loaded;
                }
                for (int32_t j = 0; j <= 2 * half; ++j) taps[j] = slot(ClampTo(y + j - half, 0, h - 1));
                WeightedSum(plan, taps.data(), bitmap.GetScanline(y) + x0, bytes);
                progress.Done(bytes);
            }
        }
    });
    bitmap.SetFull(false);
}

void AddSoftShadowToBitmap(TIEBitmap& bitmap, int32_t offsetX, int32_t offsetY, TObject* sender,
                           const TIEProgressEvent& onProgress, const TBGRTriple& color, bool growCanvas,
                           int32_t intensity, double radius) {
    const TIEPixelKind kind = bitmap.PixelFormat();
    // Only these two can show the shadow's colour; in any other format the alpha channel
    // would be turned into the shadow with nothing drawn, so the picture stays as it is.
    if ((kind != ie24RGB && kind != ie1g) || bitmap.IsEmpty()) return;
    TIEBitmap* alpha = bitmap.GetAlphaChannel();
    if (!alpha) return;
    alpha->SetFull(false);
    if (growCanvas) {
        const int64_t shift = std::max(std::abs(static_cast<int64_t>(offsetX)), std::abs(static_cast<int64_t>(offsetY)));
        const int64_t g = std::max<int64_t>(2 * shift + Trunc(radius * 5), 1);
        const int64_t nw = bitmap.Width() + g, nh = bitmap.Height() + g;
        if (nw > 0x7FFFFFFF || nh > 0x7FFFFFFF) return;
        bitmap.Resize(static_cast<int32_t>(nw), static_cast<int32_t>(nh), 0, 0, 1, 1);
        alpha = bitmap.GetAlphaChannel();
        if (!alpha || bitmap.IsEmpty()) return;
    }
    const int32_t w = bitmap.Width(), h = bitmap.Height();

    TIEBitmap original;
    original.Assign(alpha);  // O: the alpha channel before the shadow
    if (original.Width() != w || original.Height() != h) return;
    GaussianBlurArea(*alpha, sender, onProgress, radius);
    if (offsetX != 0 || offsetY != 0) alpha->MoveRect(0, 0, w - 1, h - 1, offsetX, offsetY, 0);
    alpha->SetFull(false);

    const int32_t level = ClampTo(intensity, 0, 100);
    const double f = 3 - level / 100.0 * 2;
    const double colour[3] = {static_cast<double>(color.rgbtBlue), static_cast<double>(color.rgbtGreen),
                              static_cast<double>(color.rgbtRed)};
    TIEAccessScope originalAccess(original, AccessRead);
    for (int32_t y = 0; y < h; ++y) {
        // Three rows of three pictures at once: the picture's and the shadow's are read and
        // written, the original alpha only read.
        const uint8_t* o = original.GetScanline(y);
        uint8_t* a = alpha->PinScanline(y);
        uint8_t* row = bitmap.PinScanline(y);
        for (int32_t x = 0; x < w; ++x) {
            const int32_t ov = o[x], av = a[x];
            if (ov != 0 || ov == av) {
                if (kind == ie24RGB && ov != 255 && ov != 0) {
                    // A half-transparent pixel over the shadow, which itself lies over
                    // whatever is behind.
                    const double t = av / 255.0, u = ov / 255.0;
                    uint8_t* p = row + 3 * static_cast<int64_t>(x);
                    for (int c = 0; c < 3; ++c) {
                        const int32_t s = Trunc(colour[c] * t + (1 - t) * p[c]);
                        p[c] = static_cast<uint8_t>(ClampTo(Trunc(u * p[c] + (1 - u) * s), 0, 255));
                    }
                    a[x] = static_cast<uint8_t>(ClampTo(Trunc((u + t * (1 - u)) * 255), 0, 255));
                } else {
                    a[x] = static_cast<uint8_t>(ov);
                }
            } else {
                if (kind == ie24RGB) {
                    uint8_t* p = row + 3 * static_cast<int64_t>(x);
                    p[0] = color.rgbtBlue, p[1] = color.rgbtGreen, p[2] = color.rgbtRed;
                } else {
                    row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
                }
                if (f != 1) a[x] = static_cast<uint8_t>(Trunc(av / f));
            }
        }
        bitmap.UnpinScanline(y);
        alpha->UnpinScanline(y);
    }
    bitmap.SetFull(false);
}

namespace {

// The radius as the undo caption shows it: the shortest form with up to 15 significant
// digits, "." as separator ("5", "2.5").
std::string RadiusText(double radius) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, radius, std::chars_format::general, 15);
    return std::string(buffer, result.ptr);
}

}  // namespace

void TImvoraProc::Blur(double radius) {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    TIEBitmap* work = nullptr;
    TIEMask* mask = nullptr;
    if (!BeginProcessing({ie8g, ie24RGB}, x1, y1, x2, y2, "Blur " + RadiusText(radius), work, mask)) return;
    GaussianBlurArea(*work, this, OnProgress, radius);
    EndProcessing(work, mask);
    DoFinishWork();
}

void TImvoraProc::AddSoftShadow(double radius, int32_t offsetX, int32_t offsetY, bool growCanvas, TColor shadowColor,
                                int32_t intensity) {
    if (!PrepareImage({ie1g, ie24RGB})) return;
    if (AutoUndo()) SaveUndoCaptioned("AddSoftShadow", usImage);
    AddSoftShadowToBitmap(*IEBitmap(), offsetX, offsetY, this, OnProgress, ColorToTRGB(shadowColor), growCanvas,
                          intensity, radius);
    Update();
    DoFinishWork();
}

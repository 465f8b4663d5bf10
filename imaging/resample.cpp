/*
 * Picks a way to scale a picture from its pixel format and filter, and holds the filter functions
 * that the kernel path weighs pixels with. ResampleAlphaAware is the widest entry: it scales the
 * colours through a stretch, the 1-bit chooser or _ResampleEx, and then the alpha channel with the
 * same filter. Kernel filters on byte channels end in KernelResample, which feeds rows to a
 * TKernelPlan through callbacks while parallel_rows divides the destination into bands.
 * ResampleKernel24 drives the same plan directly on VCL bitmaps. The size of dest is an input, so
 * it must be set beforehand, except for ResampleKernel24, which sets it itself.
 */
#include "imaging/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "imaging/parallel_rows.h"
#include "imaging/resample_fast.h"
#include "imaging/resample_kernel.h"
#include "imaging/resample_rows.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

using namespace resample_detail;

// ---- kernels ----

double Sinc(double x) {
    // The limit at 0 is 1; without this case the division would be 0 / 0 and give a NaN weight.
    if (x == 0) return 1;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// For a point 0.25 past one pixel the two neighbours weigh 0.75 and 0.25, which add up to 1.
double TriangleFilter(double x) {
    const double t = std::fabs(x);
    return t < 1 ? 1 - t : 0;
}

double HermiteFilter(double x) {
    const double t = std::fabs(x);
    // This is 2t^3 - 3t^2 + 1, flat at both ends and 0.5 at t = 0.5, so it moves more gently near
    // each pixel than the triangle does.
    return t < 1 ? (2 * t - 3) * t * t + 1 : 0;
}

double BellFilter(double x) {
    const double t = std::fabs(x);
    // The two pieces meet at t = 0.5, where both give 0.5, and the outer one reaches 0 at 1.5.
    if (t < 0.5) return 0.75 - t * t;
    if (t < 1.5) return 0.5 * (t - 1.5) * (t - 1.5);
    return 0;
}

double BSplineFilter(double x) {
    const double t = std::fabs(x);
    // Both pieces give 1/6 at t = 1. The weight at 0 is only 2/3, so even a point exactly on a
    // pixel takes 1/6 from each neighbour and the result is softened.
    if (t < 1) return 0.5 * t * t * t - t * t + 2.0 / 3.0;
    if (t < 2) return (2 - t) * (2 - t) * (2 - t) / 6;
    return 0;
}

double Lanczos3Filter(double x) {
    const double t = std::fabs(x);
    // The wider sinc fades the narrow one out towards 3. Weights can be negative, about -0.135 at
    // x = 1.5, so a weighted sum may leave the range of the pixels it is made from.
    return t < 3 ? Sinc(x) * Sinc(x / 3) : 0;
}

double MitchellFilter(double x) {
    const double t = std::fabs(x);
    // The pieces meet at t = 1, where both give 1/18. The outer piece dips below 0, to about
    // -0.035 at t = 1.5, which sharpens edges slightly.
    if (t < 1) return (7 * t * t * t - 12 * t * t + 16.0 / 3.0) / 6;
    if (t < 2) return (-7.0 / 3.0 * t * t * t + 12 * t * t - 20 * t + 32.0 / 3.0) / 6;
    return 0;
}

// Half-open on purpose: a point midway between two pixels sees them at 0.5 and -0.5, and just one
// of them counts.
double BoxFilter(double x) { return x > -0.5 && x <= 0.5 ? 1 : 0; }

double LinearFilter(double x) {
    // Gives the same values as TriangleFilter, written out by sign: -0.25 and 0.25 both yield
    // 0.75.
    if (x < -1) return 0;
    if (x < 0) return 1 + x;
    if (x < 1) return 1 - x;
    return 0;
}

// The position in the table is the filter's number, so the order must follow the enum.
// KernelResample calls through an entry without testing it for null, so its callers must first
// sort out the filters that have no kernel.
const TResampleFilterEntry ResampleFilterTable[14] = {
    {nullptr, 0},          // rfNone: nearest-pixel stretch, no kernel
    {TriangleFilter, 1.0}, {HermiteFilter, 1.0}, {BellFilter, 1.5},   {BSplineFilter, 2.0},
    {Lanczos3Filter, 3.0}, {MitchellFilter, 2.0}, {BoxFilter, 1.0},   {LinearFilter, 1.0},
    {nullptr, 0},          // rfFastLinear
    {nullptr, 0},          // rfBilinear
    {nullptr, 0},          // rfBicubic
    {nullptr, 0},          // rfProjectBW
    {nullptr, 0},          // rfProjectWB
};

namespace {

// A range test, valid as long as the kernel filters keep the adjoining values 1 to 8.
bool IsKernelFilter(TResampleFilter filter) { return filter >= rfTriangle && filter <= rfLinear; }

// Fills every pixel of dest with the one pixel of a 1 x 1 source: the kernel resampler has
// no scale to work with there, and a replicated pixel is what every filter would give.
void ReplicateSinglePixel(const uint8_t* pixel, int32_t bytes, TIEBitmap& dest) {
    const int32_t dw = dest.Width(), dh = dest.Height();
    TAccessScope destAccess(dest, AccessWrite);
    for (int32_t j = 0; j < dh; ++j) {
        uint8_t* out = dest.GetScanline(j);
        for (int32_t i = 0; i < dw; ++i) std::memcpy(out + static_cast<int64_t>(i) * bytes, pixel, bytes);
    }
}

// The kernel resampler between two byte-channel pictures: channels 3 for ie24RGB, 1 for
// ie8g; a 1-bit source is read as 0 and 255 into an ie24RGB dest.
void KernelResample(TIEBitmap& source, TIEBitmap& dest, TResampleFilter filter, bool oneBitSource,
                    TProgressReporter* progress) {
    const int32_t sw = source.Width(), sh = source.Height();
    const int32_t dw = dest.Width(), dh = dest.Height();
    // Sizes are tested before PrepareDest, so an empty source or destination returns with dest as
    // it was.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    const TIEPixelKind sourceKind = source.PixelFormat();
    const int32_t channels = sourceKind == ie24RGB ? 3 : 1;
    // A 1-bit source is filtered as one gray channel and widened to three equal bytes afterwards,
    // which saves filtering the same values three times.
    const TIEPixelKind destKind = oneBitSource ? ie24RGB : sourceKind;
    if (!PrepareDest(dest, destKind)) return;

    if (sw < 2 && sh < 2) {
        TAccessScope sourceAccess(source, AccessRead);
        const uint8_t* row = source.GetScanline(0);
        // Later lines override earlier ones: gray is the default, a 1-bit pixel becomes 0 or 255,
        // and a 24-bit pixel brings its own three bytes. Bytes 1 and 2 of the row are read in the
        // 24-bit case alone.
        uint8_t pixel[3] = {row[0], row[0], row[0]};
        if (oneBitSource) pixel[0] = pixel[1] = pixel[2] = BitAt(row, 0) ? 255 : 0;
        if (channels == 3) std::memcpy(pixel, row, 3);
        ReplicateSinglePixel(pixel, oneBitSource ? 3 : channels, dest);
        return;
    }

    const TResampleFilterEntry& entry = ResampleFilterTable[filter];
    TKernelPlan plan(sw, sh, dw, dh, channels, entry.Kernel, entry.Support);
    TAccessScope sourceAccess(source, AccessRead);
    TAccessScope destAccess(dest, AccessWrite);

    // Every source row filtered and every destination row made is a step. Bands of rows
    // on other threads filter again the source rows their neighbours filter too, so the
    // steps may add up to a little more than sh + dh: the percentage stays below 100.
    const double per = 100.0 / (sh + dh + 0.5);
    auto report = [&](int64_t steps) {
        if (progress) progress->Report(Trunc(steps * per));
    };
    // Rows go to several threads only if both pictures allow their rows to be shared.
    const bool parallel = parallel_rows::SharesRows(source) && parallel_rows::SharesRows(dest);
    const int32_t bandRows = plan.BandRows(parallel_rows::ThreadCount());
    // Rounds up so that a short last band is counted: 100 rows in bands of 32 make 4 bands, the
    // last holding rows 96 to 99.
    const int64_t bands = (dh + bandRows - 1) / bandRows;
    parallel_rows::RunBands(0, bands, plan.BytesPerRow() * bandRows, parallel, report,
                            [&](int64_t firstBand, int64_t lastBand, auto& steps) {
        const int64_t first = firstBand * bandRows, last = std::min<int64_t>(dh, lastBand * bandRows);
        // Declared inside the band function so that bands running at the same time do not write
        // into one another's gray row.
        std::vector<uint8_t> grayRow;
        if (oneBitSource) grayRow.resize(static_cast<size_t>(dw) + 64);
        // The callbacks are, in order: supply source row y, count a filtered source row, name the
        // buffer for destination row j, and finish that row. The finishing step is where gray is
        // spread to three bytes.
        plan.Run(
            [&](int32_t y, uint8_t* into) {
                steps.CheckCancelled();
                const uint8_t* row = source.GetScanline(y);
                if (oneBitSource) {
                    for (int32_t x = 0; x < sw; ++x) into[x] = BitAt(row, x) ? 255 : 0;
                } else {
                    std::memcpy(into, row, static_cast<size_t>(sw) * channels);
                }
            },
            [&](int32_t) { steps.Done(); },
            [&](int32_t j) -> uint8_t* { return oneBitSource ? grayRow.data() : dest.GetScanline(j); },
            [&](int32_t j) {
                if (oneBitSource) {
                    uint8_t* out = dest.GetScanline(j);
                    for (int32_t x = 0; x < dw; ++x) out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = grayRow[x];
                }
                steps.Done();
            },
            static_cast<int32_t>(first), static_cast<int32_t>(last));
    });
}

}  // namespace

void SetTransparentToColor(TIEBitmap& bitmap, const TBGRTriple& color) {
    // The alpha test must come before GetAlphaChannel is dereferenced. Only alpha exactly 0 is
    // replaced below; a pixel with alpha 1 keeps its colour.
    if (bitmap.PixelFormat() != ie24RGB || !bitmap.HasAlphaChannel()) return;
    TIEBitmap& alpha = *bitmap.GetAlphaChannel();
    const int32_t w = std::min(bitmap.Width(), alpha.Width());
    const int32_t h = std::min(bitmap.Height(), alpha.Height());
    // A negative width would turn into a huge size_t, hence the lower limit of 0.
    std::vector<uint8_t> alphaRow(static_cast<size_t>(std::max(w, 0)));
    for (int32_t y = 0; y < h; ++y) {
        // Both pictures may keep their rows in files: copy the alpha row before the pixel row is mapped.
        std::memcpy(alphaRow.data(), alpha.GetScanline(y), alphaRow.size());
        TBGRTriple* row = reinterpret_cast<TBGRTriple*>(bitmap.GetScanline(y));
        for (int32_t x = 0; x < w; ++x)
            if (alphaRow[x] == 0) row[x] = color;
    }
}

void ResampleAlphaAware(TIEBitmap& source, TIEBitmap& dest, TResampleFilter filter, TObject* sender,
                        const TIEProgressEvent& onProgress) {
    const bool hasAlpha = source.HasAlphaChannel();
    if (hasAlpha) SetTransparentToColor(source, TBGRTriple{128, 128, 128});

    // Tested before the pixel format, so a 1-bit picture with rfNone is stretched as 1-bit instead
    // of becoming gray levels.
    if (filter == rfNone) {
        _IEBmpStretchEx(source, dest, sender, onProgress);
    } else if (source.PixelFormat() == ie1g) {
        const TIEPixelKind destKind = filter == rfProjectBW || filter == rfProjectWB ? ie1g : ie24RGB;
        // Leaving here also skips the alpha step, so dest's alpha is not rescaled when its pixels
        // could not be laid out.
        if (!PrepareDest(dest, destKind)) return;
        _Resample1BitEx(source, dest, filter);
    } else {
        _ResampleEx(source, dest, filter, sender, onProgress);
    }

    // The alpha gets no progress event, so the sender hears of the colour pass alone. A projection
    // filter still gives gray alpha levels, since ResampleFilteredGray sends it to the fast linear
    // path.
    if (hasAlpha && dest.Width() > 0 && dest.Height() > 0) {
        TIEBitmap& sourceAlpha = *source.GetAlphaChannel();
        TIEBitmap& destAlpha = *dest.GetAlphaChannel();
        if (filter == rfNone)
            _IEBmpStretchEx(sourceAlpha, destAlpha, nullptr, nullptr);
        else
            ResampleFilteredGray(sourceAlpha, destAlpha, filter);
        destAlpha.SetFull(sourceAlpha.Full());
    }
}

void _ResampleEx(TIEBitmap& source, TIEBitmap& dest, TResampleFilter filter, TObject* sender,
                 const TIEProgressEvent& onProgress) {
    const TIEPixelKind kind = source.PixelFormat();
    const bool eightBit = kind == ie24RGB || kind == ie8g;
    const bool sixteenBit = kind == ieRGB48 || kind == ie16gray;
    // The first match wins, so the order matters: ie8g with rfBilinear or rfBicubic is taken here
    // and does not reach the general ie8g branch, which would use the fast linear resampler for
    // them.
    if (eightBit && (filter == rfBicubic || filter == rfBilinear)) {
        ResampleInterp8(source, dest, filter == rfBicubic, sender, onProgress);
    } else if (sixteenBit && (filter == rfBicubic || filter == rfBilinear)) {
        ResampleInterp16(source, dest, filter == rfBicubic, sender, onProgress);
    } else if (kind == ie8g && filter != rfNone) {
        ResampleFilteredGray(source, dest, filter);
    } else if (kind == ie24RGB && filter == rfFastLinear) {
        ResampleFastLinear24(source, dest, sender, onProgress);
    } else if (kind == ie24RGB && (filter == rfProjectBW || filter == rfProjectWB)) {
        Project24To1Bit(source, dest, filter == rfProjectWB, sender, onProgress);
    } else if (kind == ie24RGB && IsKernelFilter(filter)) {
        TProgressReporter progress(sender, onProgress, true);
        KernelResample(source, dest, filter, false, &progress);
    } else {
        // No filtered path for this pixel format (palette indices, 16-bit and float levels,
        // CMYK, CIELab, 32-bit pixels): the nearest pixel keeps every value a real one and
        // leaves no pixel of dest unwritten.
        _IEBmpStretchEx(source, dest, sender, onProgress);
    }
}

bool ResampleKernel24(const TBitmap& source, TBitmap& dest, int32_t width, int32_t height, TResampleFilter filter) {
    const int32_t sw = source.Width(), sh = source.Height();
    // Everything is checked before dest is touched. The same bitmap for both is refused because
    // dest is resized before source's rows are read.
    if (!IsKernelFilter(filter) || source.PixelFormat() != pf24bit || &source == &dest || sw <= 0 || sh <= 0 ||
        width <= 0 || height <= 0)
        return false;
    dest.SetPixelFormat(pf24bit);
    dest.SetSizeForWriting(width, height);  // every row is written below
    if (sw < 2 && sh < 2) {
        const uint8_t* pixel = source.ScanLine(0);
        for (int32_t j = 0; j < height; ++j) {
            uint8_t* out = dest.ScanLine(j);
            for (int32_t i = 0; i < width; ++i) std::memcpy(out + static_cast<int64_t>(i) * 3, pixel, 3);
        }
        return true;
    }
    const TResampleFilterEntry& entry = ResampleFilterTable[filter];
    TKernelPlan plan(sw, sh, width, height, 3, entry.Kernel, entry.Support);
    const int32_t bandRows = plan.BandRows(parallel_rows::ThreadCount());
    const int64_t bands = (height + bandRows - 1) / bandRows;
    // The same band arithmetic as KernelResample, but without progress or cancelling, so the two
    // counting callbacks are empty.
    parallel_rows::ForEachBand(0, bands, plan.BytesPerRow() * bandRows, true, [&](int64_t firstBand, int64_t lastBand) {
        const int64_t first = firstBand * bandRows, last = std::min<int64_t>(height, lastBand * bandRows);
        plan.Run([&](int32_t y, uint8_t* into) { std::memcpy(into, source.ScanLine(y), static_cast<size_t>(sw) * 3); },
                 [](int32_t) {}, [&](int32_t j) { return dest.ScanLine(j); }, [](int32_t) {},
                 static_cast<int32_t>(first), static_cast<int32_t>(last));
    });
    return true;
}

void ResampleFilteredGray(TIEBitmap& source, TIEBitmap& dest, TResampleFilter filter) {
    if (IsKernelFilter(filter))
        KernelResample(source, dest, filter, false, nullptr);
    else if (filter == rfNone)
        _IEBmpStretchEx(source, dest, nullptr, nullptr);
    else
        ResampleFastLinearGray(source, dest);
}

void _Resample1BitEx(TIEBitmap& source, TIEBitmap& dest, TResampleFilter filter) {
    // The eight kernel filters fall to the default case, where the 1-bit flag makes KernelResample
    // read bits as 0 and 255.
    switch (filter) {
        case rfFastLinear:
        case rfBilinear:
        case rfBicubic: Resample1BitLinear(source, dest); break;
        case rfProjectBW: Project1Bit(source, dest, false); break;
        case rfProjectWB: Project1Bit(source, dest, true); break;
        case rfNone: _IEBmpStretchEx(source, dest, nullptr, nullptr); break;
        default: KernelResample(source, dest, filter, true, nullptr); break;
    }
}

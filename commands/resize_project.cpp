/*
 * Changes a picture's size in two ways and converts between pixels and printed size.
 * RescalePicture resamples the pixels by a chosen method, which SuggestMethod can propose from the
 * old and new sizes. ResizeCanvas keeps the scale and adds white margins or cuts edges, with
 * CanvasShift placing the old picture by its anchor. Both work on the caller's bitmap and leave it
 * 24-bit; a new width or height below 1 changes nothing.
 */
#include "commands/resize_project.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "effects/bitmap_editor.h"
#include "effects/mypix.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "imaging/parallel_rows.h"
#include "imaging/resample.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

const std::array<const char*, kResizeMethodCount> kResizeMethodCaptions = {
    "None", "Linear", "Bilinear", "Bicubic", "Lanczos", "ZV Quality Enlargement", "Mitchell", "Bell", "Bspline "};

// Growing on either side counts as enlarging. When both shrink, 3000 x 2000 to 1000 x 667 gives
// 3000 / 1001, about 3, so Lanczos; to 1200 x 800 both ratios stay just under 2.5, so bicubic. If
// neither side grows and at least one is equal, current is kept.
int32_t SuggestMethod(int32_t w, int32_t h, int32_t newWidth, int32_t newHeight, int32_t current) {
    const double W = newWidth, H = newHeight;
    if (newWidth > w || newHeight > h) return W > 1.6 * w && H > 1.6 * h ? rmQualityEnlargement : rmLanczos;
    if (newWidth < w && newHeight < h) return w / (W + 1) > 2.5 || h / (H + 1) > 2.5 ? rmLanczos : rmBicubic;
    return current;
}

// Both conversions below go through this, so a resolution of 0 can't cause a division by zero.
int32_t EffectiveDpi(int32_t dpi) { return dpi < 1 ? 300 : dpi; }

double PixelsToUnit(int32_t pixels, int32_t dpi, int32_t unit) {
    const double inches = static_cast<double>(pixels) / EffectiveDpi(dpi);
    switch (unit) {
        case puCm: return inches * 2.54;
        case puInches: return inches;
        default: return inches * 25.4;
    }
}

int32_t UnitToPixels(double value, int32_t dpi, int32_t unit) {
    const double perInch = unit == puCm ? 2.54 : unit == puInches ? 1.0 : 25.4;
    // 10 cm at 300 dpi is 10 / 2.54 * 300 = 1181.1, so 1181. The limits raise zero and negative
    // values to 1 pixel and keep huge ones within int32_t.
    return ClampedRound(static_cast<long double>(value) / perInch * EffectiveDpi(dpi), 1, 1 << 30);
}

std::string PrintedSizeText(int32_t width, int32_t height, int32_t dpiX, int32_t dpiY, int32_t unit) {
    const double x = PixelsToUnit(width, dpiX, unit), y = PixelsToUnit(height, dpiY, unit);
    char text[96];
    switch (unit) {
        case puCm: std::snprintf(text, sizeof text, "%.2f x %.2f cm", x, y); break;
        case puInches: std::snprintf(text, sizeof text, "%.2f x %.2f \"", x, y); break;
        default: std::snprintf(text, sizeof text, "%.1f x %.1f mm", x, y); break;
    }
    return text;
}

void RescalePicture(TBitmap& bitmap, int32_t newWidth, int32_t newHeight, int32_t method) {
    if (newWidth < 1 || newHeight < 1) return;
    bitmap.SetPixelFormat(pf24bit);
    Tmypix pix;
    switch (method) {
        case rmNone: pix.ResizeNearest24(bitmap, newWidth, newHeight); return;
        case rmLinear: pix.ResizeBilinear24(bitmap, newWidth, newHeight); return;
        default: break;
    }
    TResampleFilter filter = rfBilinear;
    switch (method) {
        case rmBicubic: filter = rfBicubic; break;
        case rmLanczos:
        case rmQualityEnlargement: filter = rfLanczos3; break;
        case rmMitchell: filter = rfMitchell; break;
        case rmBell: filter = rfBell; break;
        case rmBSpline: filter = rfBSpline; break;
        default: filter = rfBilinear; break;
    }
    // The kernel filters go straight from the bitmap into a new one, without a copy of the
    // picture in the image library's own storage on either side.
    TBitmap result;
    if (ResampleKernel24(bitmap, result, newWidth, newHeight, filter)) {
        bitmap.Swap(result);
    } else {
        // Taken when the direct resampling returns false. picture is declared before proc, so proc
        // is destroyed first and never outlives the picture attached to it.
        TIEBitmap picture;
        picture.CopyFromTBitmap(&bitmap);
        TImvoraProc proc;
        proc.SetAttachedIEBitmap(&picture);
        proc.Resample(newWidth, newHeight, filter);
        picture.CopyToTBitmap(&bitmap);
        bitmap.SetPixelFormat(pf24bit);
    }
    // Quality enlargement is Lanczos plus this noise pass, which has to follow the resampling
    // because it works on the enlarged pixels.
    if (method == rmQualityEnlargement) {
        Tbitmapeditor editor;
        editor.RemoveRgbNoise(110, &bitmap, TRect{0, 0, bitmap.Width(), bitmap.Height()});
    }
}

void CanvasShift(int32_t w, int32_t h, int32_t newWidth, int32_t newHeight, TResizeAnchor anchor, int32_t& dx,
                 int32_t& dy) {
    // Negative when the canvas shrinks, which then cuts instead of adding a margin. Halving each
    // size on its own differs from halving this difference: 4 to 7 gives 3 - 2 = 1 but 5 to 8
    // gives 4 - 2 = 2.
    const int32_t ex = newWidth - w, ey = newHeight - h;
    // Centred the way image tools centre: each size halved on its own, so an odd
    // difference leaves the extra pixel on the far side.
    const int32_t cx = newWidth / 2 - w / 2, cy = newHeight / 2 - h / 2;
    switch (anchor) {
        case TResizeAnchor::TopLeft: dx = 0, dy = 0; break;
        case TResizeAnchor::TopRight: dx = ex, dy = 0; break;
        case TResizeAnchor::BottomLeft: dx = 0, dy = ey; break;
        case TResizeAnchor::BottomRight: dx = ex, dy = ey; break;
        case TResizeAnchor::Top: dx = cx, dy = 0; break;
        case TResizeAnchor::Bottom: dx = cx, dy = ey; break;
        case TResizeAnchor::Right: dx = ex, dy = cy; break;
        case TResizeAnchor::Left: dx = 0, dy = cy; break;
        default: dx = cx, dy = cy; break;
    }
}

void ResizeCanvas(TBitmap& bitmap, int32_t newWidth, int32_t newHeight, TResizeAnchor anchor) {
    if (newWidth < 1 || newHeight < 1) return;
    bitmap.SetPixelFormat(pf24bit);
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    int32_t dx = 0, dy = 0;
    CanvasShift(w, h, newWidth, newHeight, anchor, dx, dy);
    // Every byte of the new picture is written once: the margins white, the rest copied,
    // in bands of rows over the cores; its fresh memory is first touched there.
    TBitmap result;
    result.SetPixelFormat(pf24bit);
    result.SetSizeForWriting(newWidth, newHeight);
    // The columns of the result that the old picture covers. From 100 to 60 wide, centred, dx is
    // 30 - 50 = -20, so x0 is 0, x1 is 60 and rows are read from column 20.
    const int32_t x0 = std::max(0, dx), x1 = std::min(newWidth, dx + w);
    const size_t rowBytes = static_cast<size_t>(newWidth) * 3;
    parallel_rows::ForEachBand(0, newHeight, static_cast<int64_t>(rowBytes), true, [&](int64_t first, int64_t last) {
        for (int32_t y = static_cast<int32_t>(first); y < last; ++y) {
            uint8_t* out = result.ScanLine(y);
            const int32_t sy = y - dy;
            // The x1 <= x0 test also guards the sizes below, where a negative width would turn
            // into a huge size_t.
            if (sy < 0 || sy >= h || x1 <= x0) {
                std::memset(out, 255, rowBytes);
                continue;
            }
            const size_t left = static_cast<size_t>(x0) * 3, middle = static_cast<size_t>(x1 - x0) * 3;
            std::memset(out, 255, left);
            std::memcpy(out + left, bitmap.ScanLine(sy) + static_cast<size_t>(x0 - dx) * 3, middle);
            std::memset(out + left + middle, 255, rowBytes - left - middle);
        }
    });
    bitmap.Swap(result);
}

/*
 * Helpers for brush shapes, grid snapping, mask bounds and the object bitmap, a picture whose left
 * half holds colour and whose right half holds its mask. Work on an object splits it with
 * CopyColumns, treats both halves alike and puts them together again with JoinHalves, so that no
 * pixel is mixed across the seam. SaveObjectBitmap and LoadObjectBitmap exchange the object
 * through one file in WorkDir. Brush turning and mask bounds leave their results in globals, which
 * hold until the next call.
 */
#include "editing/editor_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "editing/document.h"
#include "effects/color_convert.h"
#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "imaging/imvora_proc.h"
#include "imaging/resample.h"
#include "platform/arith.h"
#include "platform/random.h"
#include "platform/vcl_bitmap.h"
#include "shell/services/app_paths.h"

// RotateBrushBuffer reads BrushShapeBuffer and writes RotatedBrushShape. Each turn starts from the
// unturned cells, so repeated turns do not blur the shape further.
TBrushShapeArray BrushShapeBuffer;
TBrushShapeArray RotatedBrushShape;
// Min and Max are inclusive, while Right and Bottom are one past Max. ComputeMaskBounds sets all
// six together.
int32_t MaskBoundsMinX = 0, MaskBoundsMinY = 0, MaskBoundsMaxX = 0, MaskBoundsMaxY = 0;
int32_t MaskBoundsRight = 0, MaskBoundsBottom = 0;
std::function<void(TBitmap& object)> ObjectArrivedHook;

namespace {

constexpr char kObjectFile[] = "oggetto.bmp";
constexpr int32_t kRadialBrushRadius = 80;

// Columns [left, left + width) of a 24-bit source as a new 24-bit bitmap.
void CopyColumns(const TBitmap& source, int32_t left, int32_t width, TBitmap& dest) {
    // The source must already be 24-bit and hold left + width columns, since the row copy checks
    // neither. An empty request gives a 0 x 0 bitmap.
    dest.SetPixelFormat(pf24bit);
    if (width <= 0 || source.Height() <= 0) {
        dest.SetSize(0, 0);
        return;
    }
    dest.SetSize(width, source.Height());
    for (int32_t y = 0; y < source.Height(); ++y)
        std::memcpy(dest.ScanLine(y), source.ScanLine(y) + 3 * static_cast<size_t>(left), 3 * static_cast<size_t>(width));
}

// The two halves side by side as the object, the mask half starting at the colour's width.
void JoinHalves(const TBitmap& colour, const TBitmap& mask, TBitmap& object) {
    const int32_t w = colour.Width();
    // The halves may differ in size. The colour's width decides where the seam lies, and the
    // taller half decides the height.
    const int32_t h = std::max(colour.Height(), mask.Height());
    object.SetPixelFormat(pf24bit);
    if (w <= 0 || h <= 0) {
        object.SetSize(0, 0);
        return;
    }
    object.SetSize(2 * w, h);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = object.ScanLine(y);
        // Both halves of the row, 3 bytes a pixel each, start out black, so whatever a shorter or
        // narrower half does not cover has a defined value. A mask wider than the colour is cut at
        // w.
        std::memset(row, 0, 6 * static_cast<size_t>(w));
        if (y < colour.Height()) std::memcpy(row, colour.ScanLine(y), 3 * static_cast<size_t>(w));
        if (y < mask.Height())
            std::memcpy(row + 3 * static_cast<size_t>(w), mask.ScanLine(y),
                        3 * static_cast<size_t>(std::min(w, mask.Width())));
    }
}

// Turns by degrees (positive: counter-clockwise) with the fast anti-aliasing and the
// engine's own background.
void RotateBitmap(TBitmap& bitmap, double degrees) {
    TImvoraProc proc;
    proc.SetAttachedBitmap(&bitmap);
    proc.Rotate(degrees, true, 0, TImvoraProc::kBackgroundProperty);
    proc.SetAttachedBitmap(nullptr);
}

void ResizeHalf(TBitmap& half, int32_t width, int32_t height, int32_t method) {
    // Any other method must be 1 to 5, because method - 1 indexes the five filters: 3 picks
    // rfLanczos3. The range is checked by ApplyEffectToObjectHalves, not here.
    if (method == static_cast<int32_t>(TObjectResize::Bilinear)) {
        Tmypix().ResizeBilinear24(half, width, height);
        return;
    }
    static constexpr TResampleFilter kFilters[] = {rfTriangle, rfHermite, rfLanczos3, rfBSpline, rfMitchell};
    TImvoraProc proc;
    proc.SetAttachedBitmap(&half);
    proc.Resample(width, height, kFilters[method - 1]);
    proc.SetAttachedBitmap(nullptr);
}

}  // namespace

void ColorizeByLuminance(int32_t tintRed, int32_t tintGreen, int32_t tintBlue, int32_t& red, int32_t& green,
                         int32_t& blue) {
    // The weights add up to 100, so white keeps a brightness of 255. It is computed before red,
    // green and blue are overwritten below.
    const int32_t l = (16 * red + 66 * green + 18 * blue) / 100;
    const auto mix = [l](int32_t t) {
        // s is the product of tint and brightness, and t + l - s is their screen blend; l then
        // mixes the two. For t = 200 and l = 128, s is 100, the screen is 228 and the result is
        // (228 * 128 + 127 * 100) / 255 = 164. Black stays black and white stays white under any
        // tint from 0 to 255.
        const int32_t s = (t * l) / 255;
        return ((t + l - s) * l + (255 - l) * s) / 255;
    };
    red = mix(tintRed);
    green = mix(tintGreen);
    blue = mix(tintBlue);
    ClampRgbInts(red, green, blue);
}

void RotateShapeBilinear(const TBrushShapeArray& source, TBrushShapeArray& dest, int32_t r, float angle) {
    const int32_t size = std::max(0, 2 * r);
    // Each cell starts white because the loop skips those whose source point falls outside. dest
    // must not be the same array as source, which this would wipe before it is read.
    dest.assign(static_cast<size_t>(size), std::vector<int32_t>(static_cast<size_t>(size), 255));
    const double c = std::cos(static_cast<double>(angle));
    const double s = std::sin(static_cast<double>(angle));
    // A source smaller than the brush gives white where it has no cells.
    const auto at = [&source](int32_t x, int32_t y) -> int32_t {
        if (x < 0 || static_cast<size_t>(x) >= source.size()) return 255;
        const std::vector<int32_t>& column = source[static_cast<size_t>(x)];
        if (y < 0 || static_cast<size_t>(y) >= column.size()) return 255;
        return column[static_cast<size_t>(y)] & 0xFF;
    };
    for (int32_t i = 0; i < size; ++i) {
        for (int32_t j = 0; j < size; ++j) {
            // Works backwards: for each target cell it finds the source point, turning about (r,
            // r), so the result has no holes. The angle is in radians. A quarter turn with r = 4
            // makes cell (6, 4) read about (4, 2).
            const float sx = static_cast<float>((i - r) * c + r + (j - r) * s);
            const float sy = static_cast<float>(r + (j - r) * c - (i - r) * s);
            const int32_t ix = ClampedTrunc(sx, -1, size);
            const int32_t iy = ClampedTrunc(sy, -1, size);
            // Each sample also reads ix + 1 and iy + 1, so the last index is left out, and the
            // first one too. With size 8 only 1 to 6 are sampled, and the rest stay white.
            if (ix <= 0 || ix >= size - 1 || iy <= 0 || iy >= size - 1) continue;
            const float fx = sx - static_cast<float>(ix);
            const float fy = sy - static_cast<float>(iy);
            // The four weights add up to 1. For fx = 0.25 and fy = 0.5 they are 0.375, 0.375,
            // 0.125 and 0.125.
            const long double v = static_cast<long double>((1 - fx) * (1 - fy)) * at(ix, iy) +
                                  static_cast<long double>((1 - fx) * fy) * at(ix, iy + 1) +
                                  static_cast<long double>(fx * (1 - fy)) * at(ix + 1, iy) +
                                  static_cast<long double>(fx * fy) * at(ix + 1, iy + 1);
            dest[static_cast<size_t>(i)][static_cast<size_t>(j)] = Round(v);
        }
    }
}

void RotateBrushBuffer(int32_t r, float angle) { RotateShapeBilinear(BrushShapeBuffer, RotatedBrushShape, r, angle); }

void SnapToGridStep(int32_t& x, int32_t& y, int32_t stepX, int32_t stepY) {
    const auto snap = [](int32_t v, int32_t step) {
        // The nearest multiple wins: with step 5, 17 goes to 15 and 18 to 20. The lower limit of
        // 0.001 keeps a zero step from dividing by zero.
        const int64_t q = Round64(static_cast<long double>(v) / std::max<long double>(step, 0.001L));
        // A negative step has no grid; the product is clamped rather than left to overflow.
        return ClampedRound(static_cast<long double>(q) * step, INT32_MIN, INT32_MAX);
    };
    x = snap(x, stepX);
    y = snap(y, stepY);
}

std::string ObjectBitmapFileName() { return WorkDir + kObjectFile; }

void SaveObjectBitmap(TBitmap& bitmap) {
    // The file is written before the hook runs, so the hook can already read it from disk.
    bitmap.SaveToFile(ObjectBitmapFileName());
    if (ObjectArrivedHook) ObjectArrivedHook(bitmap);
}

void LoadObjectBitmap(TBitmap* bitmap) {
    if (!bitmap) return;
    std::error_code ec;
    // The form with an error code does not throw: a path that cannot be examined counts as no
    // file, and the caller gets an empty 24-bit bitmap.
    if (std::filesystem::is_regular_file(ObjectBitmapFileName(), ec)) {
        bitmap->LoadFromFile(ObjectBitmapFileName());
        ConvertPixelFormat(*bitmap, pf24bit);
    } else {
        bitmap->SetPixelFormat(pf24bit);
        bitmap->SetSize(0, 0);
    }
}

void RotateObjectHalves(TBitmap& object, int32_t angle) {
    ConvertPixelFormat(object, pf24bit);
    // An odd width loses its last column: 101 gives two halves of 50. An object too small to split
    // is left as it is, apart from its pixel format.
    const int32_t half = object.Width() / 2;
    if (half < 1 || object.Height() < 1) return;
    TBitmap colour, mask;
    CopyColumns(object, 0, half, colour);
    CopyColumns(object, half, half, mask);
    // RotateBitmap turns counter-clockwise for positive degrees, so with the sign changed a
    // positive angle turns the object clockwise.
    RotateBitmap(colour, -angle);
    // The mask is turned inverted, so that the corners the turn adds come out as the inverse
    // of the background.
    const Tmypix pix;
    pix.InvertRect(mask, 0, 0, mask.Width(), mask.Height());
    RotateBitmap(mask, -angle);
    // The size is read again because the turn may have changed it; the corners have to be inverted
    // back as well.
    pix.InvertRect(mask, 0, 0, mask.Width(), mask.Height());
    JoinHalves(colour, mask, object);
}

void ApplyEffectToObjectHalves(TBitmap& object, int32_t newWidth, int32_t newHeight, int32_t method, int32_t) {
    ConvertPixelFormat(object, pf24bit);
    const int32_t half = object.Width() / 2;
    TBitmap colour, mask;
    CopyColumns(object, half, half, mask);
    CopyColumns(object, 0, half, colour);
    // The new size is that of one half, so 50 x 40 makes an object of 100 x 40. If a value is out
    // of range, the halves are joined again without resizing. An object less than two pixels wide
    // comes out as 0 x 0.
    if (half >= 1 && object.Height() >= 1 && newWidth >= 1 && newHeight >= 1 && method >= 0 && method <= 5) {
        ResizeHalf(colour, newWidth, newHeight, method);
        ResizeHalf(mask, newWidth, newHeight, method);
    }
    JoinHalves(colour, mask, object);
}

void MakeRadialBrushShape(TBitmap& bitmap) {
    constexpr int32_t r = kRadialBrushRadius;
    constexpr int32_t size = 2 * r + 2;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(size, size);
    for (int32_t y = 0; y < size; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (int32_t x = 0; x < size; ++x) {
            const double d = std::sqrt(static_cast<double>((x - r) * (x - r) + (y - r) * (y - r)));
            // The level is 0.5 at the centre, and its random part grows with the distance from
            // there. Without that part, d = 40.5 gives 0.775, or 198 of 255, and white is reached
            // at about d = 73.6. The limit of 1.0 keeps the byte from wrapping around.
            const double level =
                std::min(1.0, RandomFloat() * 0.25 * (d / (r + 1)) + 0.5 + (1.1 * d / (r + 1)) * 0.5);
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = static_cast<uint8_t>(Round(level * 255));
        }
    }
}

void ComputeMaskBounds(const TMaskArray& mask, bool withinWorkArea) {
    int32_t left = 0, top = 0, right = PictureWidth, bottom = PictureHeight;
    if (withinWorkArea) {
        left = WorkAreaLeft;
        top = WorkAreaTop;
        right = WorkAreaRight;
        bottom = WorkAreaBottom;
    }
    // The box starts inside out, so the first set cell replaces all four values. If no cell is set
    // it stays that way: an area of 0 to 100 leaves Min at 99 and Max at 0.
    MaskBoundsMinX = right - 1;
    MaskBoundsMinY = bottom - 1;
    MaskBoundsMaxX = left;
    MaskBoundsMaxY = top;
    // Only cells the mask has are looked at, whatever the area says.
    const int32_t x0 = std::max(0, left), y0 = std::max(0, top);
    const int32_t x1 = std::min(right, mask.Width()), y1 = std::min(bottom, mask.Height());
    for (int32_t x = x0; x < x1; ++x) {
        const uint8_t* column = mask[x];
        for (int32_t y = y0; y < y1; ++y) {
            if (column[y] == 0) continue;
            MaskBoundsMinX = std::min(MaskBoundsMinX, x);
            MaskBoundsMinY = std::min(MaskBoundsMinY, y);
            MaskBoundsMaxX = std::max(MaskBoundsMaxX, x);
            MaskBoundsMaxY = std::max(MaskBoundsMaxY, y);
        }
    }
    // Set cells at (10, 20) and (15, 12) give Min (10, 12), Max (15, 20), Right 16 and Bottom 21.
    MaskBoundsRight = MaskBoundsMaxX + 1;
    MaskBoundsBottom = MaskBoundsMaxY + 1;
}

/*
 * Builds the grey levels that brush strokes paint through and keeps them, with their settings, in
 * globals. PrepareBrushMask gathers the current settings, BuildBrushMask turns distances from the
 * brush centre, or the levels of a brush file, into mask values, and RotateBrush later derives
 * turned masks from the saved copy. PrepareBrushMask therefore has to run with RotateBrushStrokes
 * set before RotateBrush is used. Pattern and texture pictures are loaded separately, and a file
 * that fails to load leads to a fallback instead of an exception.
 */
#include "editing/brush_masks.h"

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "editing/brush_random.h"
#include "editing/document.h"
#include "editing/texture_state.h"
#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "imaging/imvora_proc.h"
#include "imaging/resample.h"
#include "io/editor/picture_loader.h"
#include "platform/arith.h"
#include "platform/debug_log.h"
#include "platform/vcl_bitmap.h"
#include "shell/services/app_paths.h"
#include "shell/services/utility_routines.h"

TBrushShapeArray BrushMask;
TBrushShapeArray BrushMaskSource;
int64_t BrushMeanLevel = 0;
TBrushShapeArray PatternMask;
int32_t PatternWidth = 0;
int32_t PatternHeight = 0;
int32_t TextureWidth = 0;
int32_t TextureHeight = 0;
int32_t TextureScale = 100;
std::vector<std::string> BrushList;
std::function<void()> BrushListChangedHook;

void LoadBrushFileList(const std::string& folder) {
    ListFilesByExtension(BrushList, folder, "*.*", PictureFileExtensions);
    // Set before the hook runs, so that a listener finds an index that fits the new list.
    CurrentBrushIndex = BrushList.empty() ? -1 : 0;
    if (BrushListChangedHook) BrushListChangedHook();
}
int32_t CurrentBrushIndex = -1;
double BrushAmount = 0;
double BrushIntensity = 1;
bool RotateBrushStrokes = false;

namespace {

constexpr int32_t kToolEraseLayer = 3;
constexpr int32_t kToolSelectByPainting = 9;
constexpr int32_t kToolPaintBrush = 30;
constexpr int32_t kToolClone = 32;
constexpr int32_t kEmptyPatternSize = 20;
constexpr float kRotationStep = 0.1f;

bool FileExists(const std::string& fileName) {
    // The error_code overload reports a bad path as false instead of throwing.
    std::error_code ec;
    return !fileName.empty() && std::filesystem::is_regular_file(fileName, ec);
}

// Loads a picture as 24 bits; false (bitmap empty) when the file is missing, cannot be read
// or holds no pixels. A bad brush, pattern or texture file must not stop the stroke.
bool LoadPicture24(TBitmap& bitmap, const std::string& fileName) {
    if (!FileExists(fileName)) return false;
    try {
        LoadPictureToBitmap(bitmap, fileName, "");
    } catch (const std::exception& e) {
        WriteDebugLog(std::string("brush picture not loaded: ") + fileName + ": " + e.what());
        // A failed load may leave the bitmap partly filled; emptying it keeps the promise that
        // false means no pixels.
        bitmap.SetSize(0, 0);
        return false;
    }
    ConvertPixelFormat(bitmap, pf24bit);
    return bitmap.Width() > 0 && bitmap.Height() > 0;
}

}  // namespace

void ResampleTo(TBitmap& bitmap, int32_t width, int32_t height, TResampleFilter filter) {
    // Skipping an equal size also keeps the pixels exact, as no filter passes over them.
    if (bitmap.Width() == width && bitmap.Height() == height) return;
    TImvoraProc proc;
    proc.SetAttachedBitmap(&bitmap);
    proc.Resample(width, height, filter);
    proc.SetAttachedBitmap(nullptr);
}

namespace {

// The distances 0..1 (and beyond, outside the round brush) that the levels are made from,
// indexed [row][column].
std::vector<std::vector<double>> BrushDistances(int32_t r, const TBrushMaskOptions& options) {
    const size_t size = static_cast<size_t>(2 * r);
    std::vector<std::vector<double>> d(size, std::vector<double>(size, 1.0));
    TBitmap brush;
    if (LoadPicture24(brush, options.BrushFile)) {
        ResampleTo(brush, 2 * r, 2 * r, rfMitchell);
        for (size_t i = 0; i < size; ++i) {
            const uint8_t* row = brush.ScanLine(static_cast<int32_t>(i));
            // Only the third byte of each pixel counts, so a coloured brush file is judged by that
            // one channel: 0 gives distance 0 (strongest paint), 255 gives 1 (none).
            for (size_t j = 0; j < size; ++j) d[i][j] = row[3 * j + 2] / 255.0;
        }
        return d;
    }
    // Reached only by the round brush; a brush file has returned above and is never jittered.
    const bool jitter = options.Tool == kToolPaintBrush && options.PaintMode > 0;
    for (int32_t i = 0; i < 2 * r; ++i) {
        for (int32_t j = 0; j < 2 * r; ++j) {
            double dx = i - r, dy = j - r;
            if (jitter) {
                // One sign serves both axes, so a cell's offsets are both positive or both
                // negative. Each cell draws three numbers in this order; changing the order or
                // count changes what a seeded stroke replays.
                const double sign = BrushRandom() > 0.5 ? 1.0 : -1.0;
                const double u1 = BrushRandom();
                const double u2 = BrushRandom();
                dx += u1 * sign;
                dy += u2 * sign;
            }
            // With r = 10 the distance reaches 1 at 9.8 pixels from the centre, and halfway, at
            // 4.9, it is 0.5 to the power 0.85, about 0.55. Corners exceed 1 and are limited in
            // BuildBrushMask. At r = 0 the loops do not run, so nothing is divided by zero.
            d[static_cast<size_t>(i)][static_cast<size_t>(j)] =
                std::pow(std::sqrt(dx * dx + dy * dy) / (0.98 * r), 0.85);
        }
    }
    return d;
}

}  // namespace

TBrushShapeArray BuildBrushMask(int32_t radius, const TBrushMaskOptions& options) {
    // A negative radius counts as 0 and gives a mask without cells.
    const int32_t r = std::max(0, radius);
    const std::vector<std::vector<double>> d = BrushDistances(r, options);
    const double a = options.Amount;
    // The erase/restore and clone brushes weaken by their intensity as well: at intensity 0
    // nothing is painted, at 1 the mask is the other tools' one.
    const bool byIntensity = options.Tool == kToolEraseLayer || options.Tool == kToolClone;
    // Intensity moves the floor from the amount towards 1: amount 0.2 at intensity 0.5 gives 0.2 +
    // 0.5 * 0.8 = 0.6.
    const double floor = byIntensity ? a + (1 - options.Intensity) * (1 - a) : a;
    TBrushShapeArray mask(d.size(), std::vector<int32_t>(d.size(), 255));
    // Distance 0 maps to the floor and distance 1 to 255: floor 0.2 and distance 0.5 give 0.6, so
    // level 153. The minimum keeps distances beyond 1 at 255.
    for (size_t i = 0; i < d.size(); ++i)
        for (size_t j = 0; j < d.size(); ++j)
            mask[i][j] = Round(std::min(floor + d[i][j] * (1 - floor), 1.0) * 255);
    return mask;
}

void PrepareBrushMask(int32_t radius, int32_t paintMode) {
    TBrushMaskOptions options;
    options.Tool = CurrentTool;
    options.PaintMode = paintMode;
    options.Amount = BrushAmount;
    options.Intensity = BrushIntensity;
    // An index outside the list, -1 included, leaves BrushFile empty and so selects the round
    // brush.
    if (CurrentBrushIndex >= 0 && static_cast<size_t>(CurrentBrushIndex) < BrushList.size())
        options.BrushFile = BrushList[static_cast<size_t>(CurrentBrushIndex)];
    BrushMask = BuildBrushMask(radius, options);
    if (CurrentTool == kToolSelectByPainting) {
        // The mean is refreshed for this tool only; with other tools BrushMeanLevel keeps its
        // earlier value. The division drops the fraction.
        int64_t sum = 0;
        for (const auto& row : BrushMask)
            for (int32_t v : row) sum += v;
        const int64_t cells = static_cast<int64_t>(BrushMask.size()) * static_cast<int64_t>(BrushMask.size());
        // A brush without cells paints nothing.
        BrushMeanLevel = cells > 0 ? sum / cells : 255;
    }
    // RotateBrush overwrites BrushMask, so the unturned mask needs its own copy.
    if (RotateBrushStrokes) BrushMaskSource = BrushMask;
}

bool RotateBrush(float angle, float& lastAngle) {
    // The angle is compared with that of the last turn done, not of the last call, so small
    // changes add up: after a turn at 0, 0.06 is skipped but 0.12 turns the mask.
    if (lastAngle != kNoLastAngle && std::fabs(angle - lastAngle) < kRotationStep) return false;
    lastAngle = angle;
    // The turning routine works on [x][y] shapes; read as [row][column] the axes swap, which
    // turns the other way, so the angle is negated to turn the mask itself (not its mirror
    // image about the diagonal) by angle.
    const int32_t r = static_cast<int32_t>(BrushMaskSource.size() / 2);
    // Each turn starts from the unturned source, so interpolation blur does not build up along the
    // stroke.
    RotateShapeBilinear(BrushMaskSource, BrushMask, r, -angle);
    return true;
}

void LoadPatternMask(const std::string& fileName) {
    TBitmap pattern;
    if (!LoadPicture24(pattern, fileName)) {
        pattern.SetPixelFormat(pf24bit);
        pattern.SetSize(kEmptyPatternSize, kEmptyPatternSize);
        for (int32_t y = 0; y < kEmptyPatternSize; ++y) std::fill_n(pattern.ScanLine(y), 3 * kEmptyPatternSize, 0);
    }
    PatternWidth = pattern.Width();
    PatternHeight = pattern.Height();
    // Columns come first here, unlike BrushMask, which is indexed [row][column].
    PatternMask.assign(static_cast<size_t>(PatternWidth), std::vector<int32_t>(static_cast<size_t>(PatternHeight)));
    for (int32_t y = 0; y < PatternHeight; ++y) {
        const uint8_t* row = pattern.ScanLine(y);
        for (int32_t x = 0; x < PatternWidth; ++x) {
            // The three channels are averaged and scaled to 0..1; the root then lifts mid tones,
            // so grey 64 becomes 128 while 0 and 255 stay put.
            const double g = (row[3 * x] + row[3 * x + 1] + row[3 * x + 2]) / 3.0 / 255.0;
            PatternMask[static_cast<size_t>(x)][static_cast<size_t>(y)] = std::min(255, Round(std::sqrt(g) * 255));
        }
    }
}

void TextureScaledSize(int32_t width, int32_t height, int32_t scale, int32_t& newWidth, int32_t& newHeight) {
    // The product is formed in long double, so a large size times the scale cannot overflow
    // int32_t. A width of 25 at 50 percent is 12.5 and rounds to the even 12.
    newWidth = Round(static_cast<long double>(width) * scale / 100);
    newHeight = Round(static_cast<long double>(height) * scale / 100);
    // A tiny scale must not make a picture without pixels out of one that has them.
    if (width > 0 && height > 0) {
        newWidth = std::max(1, newWidth);
        newHeight = std::max(1, newHeight);
    }
}

void PrepareTextureBitmap(TBitmap& bitmap, const std::string& fileName, bool inverted, bool colored) {
    if (!LoadPicture24(bitmap, fileName)) PixelLibrary().ResetBitmap24(bitmap);
    if (bitmap.Width() > 0 && bitmap.Height() > 0) {
        // Inverting comes before tinting, otherwise the tint colour itself would be inverted.
        // Scaling comes last, so the filter blends the finished colours.
        if (inverted) PixelLibrary().InvertRect(bitmap, 0, 0, bitmap.Width(), bitmap.Height());
        if (colored)
            PixelLibrary().ApplyColorFilter(bitmap, 0, 0, bitmap.Width(), bitmap.Height(), TextureColor, 100,
                                            static_cast<int32_t>(TBlendMode::Colorize1), false, 0);
        if (TextureScale != 100) {
            int32_t w = 0, h = 0;
            TextureScaledSize(bitmap.Width(), bitmap.Height(), TextureScale, w, h);
            ResampleTo(bitmap, w, h, rfLanczos3);
        }
    }
    // Read after scaling, and also reached when loading failed, so the globals describe the bitmap
    // as it is now.
    TextureWidth = bitmap.Width();
    TextureHeight = bitmap.Height();
}

#include "editing/selection_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>

#include "editing/document.h"
#include "editing/selection.h"
#include "editing/undo_ring.h"
#include "effects/be_mask.h"
#include "effects/gauss_blur.h"
#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "imaging/imvora_proc.h"
#include "imaging/resample.h"
#include "io/editor/picture_loader.h"
#include "platform/arith.h"
#include "platform/streams.h"
#include "shell/services/app_paths.h"
#include "shell/services/settings_store.h"

namespace {

bool FileThere(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

void ResampleWithFilter(TBitmap& bitmap, int32_t width, int32_t height, TResampleFilter filter) {
    TImvoraProc proc;
    proc.SetAttachedBitmap(&bitmap);
    proc.Resample(width, height, filter);
    proc.SetAttachedBitmap(nullptr);
}

// The selection picture saved and SelectionMask reloaded from it.
void StoreSelectionPicture(const TBitmap& picture, int32_t threshold) {
    picture.SaveToFile(SelectionPictureFile());
    LoadSelectionMask(picture, threshold);
}

// An 8-bit grey picture made from the red bytes of a 24-bit one (callers keep the channels
// equal), at the background's size.
void ToSelectionPicture(TBitmap& picture) {
    Tmypix().ToGray8(picture);
    FitSelectionPicture(picture);
}

bool ActiveWithPicture() { return SelectionActive && SelectionPictureExists(); }

}  // namespace

std::string SelectionMemoryFile() { return WorkDir + "maskobj_mem.bmp"; }
bool SelectionPictureExists() { return FileThere(SelectionPictureFile()); }

void ClearSelectionMask() {
    if (SelectionMask.Width() != PictureWidth || SelectionMask.Height() != PictureHeight)
        SelectionMask.SetSize(PictureWidth, PictureHeight);
    SelectionMask.Fill(0);
}

void SelectWorkArea() {
    const int32_t left = std::max(0, WorkAreaLeft), top = std::max(0, WorkAreaTop);
    const int32_t right = std::min(WorkAreaRight, SelectionMask.Width());
    const int32_t bottom = std::min(WorkAreaBottom, SelectionMask.Height());
    for (int32_t x = left; x < right; ++x) std::fill(SelectionMask[x] + top, SelectionMask[x] + std::max(top, bottom), 1);
}

void SelectAllWithinWorkArea(int32_t mode) {
    SaveSelectionUndoStep();
    if (mode != kSelectionAdd)
        ClearSelectionMask();
    else if (SelectionMask.Width() != PictureWidth || SelectionMask.Height() != PictureHeight)
        SelectionMask.SetSize(PictureWidth, PictureHeight);
    SelectWorkArea();
    WriteSelectionPicture(kSelectionReplace);
    WorkAreaLeft = 0;
    WorkAreaTop = 0;
    WorkAreaRight = PictureWidth;
    WorkAreaBottom = PictureHeight;
}

bool InvertSelectionCommand() {
    if (!ActiveWithPicture()) return false;
    SaveSelectionUndoStep();
    TBitmap picture;
    LoadSelectionPicture(SelectionPictureFile(), picture);
    for (int32_t y = 0; y < picture.Height(); ++y) {
        uint8_t* row = picture.ScanLine(y);
        for (int32_t x = 0; x < picture.Width(); ++x) row[x] = static_cast<uint8_t>(255 - row[x]);
    }
    StoreSelectionPicture(picture, kSelectionThreshold);
    return true;
}

TFeatherRect FeatherRect(int32_t left, int32_t top, int32_t right, int32_t bottom, double radius) {
    const double grow = 2.5 * radius;
    return {std::max(Round(left - grow), 0), std::max(Round(top - grow), 0),
            std::min(Round(right + grow), PictureWidth - 1), std::min(Round(bottom + grow), PictureHeight - 1)};
}

bool ApplySelectionFeather(double radius) {
    if (!ActiveWithPicture()) return false;
    RegWriteFloat(kFeatherSection, kFeatherValue, radius);
    // The selection picture is read once: its bytes become the undo step's file, written
    // while the blur runs, and the picture that is blurred.
    TMemoryStream bytes;
    bool readable = true;
    try {
        bytes.LoadFromFile(SelectionPictureFile());
    } catch (const std::exception&) {
        readable = false;
    }
    TSelectionUndoWriter undo(readable ? &bytes : nullptr);
    TBitmap picture;
    if (readable)
        LoadSelectionPicture(bytes, picture);
    else
        NewSelectionPicture(picture);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetMaskBounds(SelectionMask, left, top, right, bottom);
    // An empty mask has its bounds crossed, and so has the rectangle: nothing is blurred.
    const TFeatherRect r = FeatherRect(left, top, right, bottom, radius);
    // The picture is 8-bit grey: blurred in its one channel, it takes the bytes that the
    // three equal channels of its 24-bit form would, at a third of the work.
    if (r.Left <= r.Right && r.Top <= r.Bottom)
        GaussianBlurRect8(picture, radius, r.Left, r.Top, r.Right + 1, r.Bottom + 1);
    // The step's file is complete before the selection picture is replaced.
    undo.Finish();
    StoreSelectionPicture(picture, kSelectionThreshold);
    return true;
}

bool FillSelectionHoles() {
    if (!ActiveWithPicture()) return false;
    SaveSelectionUndoStep();
    TBitmap picture;
    LoadSelectionPicture(SelectionPictureFile(), picture);
    TBEMask mask;
    mask.LoadFromGray8(picture);
    // Selected is dark in the picture: turned over, the selected parts are full and their
    // holes are the unselected islands inside them.
    mask.Invert();
    mask.FillHoles();
    mask.Invert();
    mask.SaveToGray8(picture);
    FitSelectionPicture(picture);
    StoreSelectionPicture(picture, kSelectionThreshold);
    return true;
}

bool FitSelectionToWorkArea() {
    if (!SelectionPictureExists()) return false;
    SaveSelectionUndoStep();
    TBitmap picture;
    LoadSelectionPicture(SelectionPictureFile(), picture);
    Tmypix pix;
    pix.Gray8To24(picture);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    pix.FindContentBounds(picture, RGB(255, 255, 255), left, top, right, bottom);
    if (left <= right && top <= bottom) pix.CropToRect(picture, left, top, right + 1, bottom + 1);
    const int32_t w = WorkAreaRight - WorkAreaLeft, h = WorkAreaBottom - WorkAreaTop;
    TBitmap fitted;
    NewSelectionPicture(fitted);
    if (w > 0 && h > 0) {
        ResampleWithFilter(picture, w, h, rfLanczos3);
        if (picture.PixelFormat() != pf24bit) ConvertPixelFormat(picture, pf24bit);
        for (int32_t y = 0; y < h; ++y) {
            const int32_t py = WorkAreaTop + y;
            if (py < 0 || py >= fitted.Height()) continue;
            const uint8_t* s = picture.ScanLine(y);
            uint8_t* d = fitted.ScanLine(py);
            for (int32_t x = 0; x < w; ++x) {
                const int32_t px = WorkAreaLeft + x;
                if (px >= 0 && px < fitted.Width()) d[px] = s[3 * x + 2];
            }
        }
    }
    StoreSelectionPicture(fitted, kFitSelectionThreshold);
    return true;
}

TSelectionFrame LoadPictureAsSelection(const std::string& fileName, bool blackAndWhite) {
    TBitmap picture;
    LoadPictureToBitmap(picture, fileName, "");
    if (picture.PixelFormat() != pf24bit) ConvertPixelFormat(picture, pf24bit);
    const int32_t bw = BackgroundBitmap.Width(), bh = BackgroundBitmap.Height();
    if (picture.Width() > bw || picture.Height() > bh) ResampleWithFilter(picture, bw, bh, rfLanczos3);
    if (picture.PixelFormat() != pf24bit) ConvertPixelFormat(picture, pf24bit);
    if (blackAndWhite) {
        TImvoraProc proc;
        proc.SetAttachedBitmap(&picture);
        proc.Threshold({127, 127, 127}, {127, 127, 127}, {0, 0, 0}, {255, 255, 255});
        proc.SetAttachedBitmap(nullptr);
    } else {
        Tmypix().GrayscaleAverage(picture, 0, 0, picture.Width(), picture.Height());
    }
    const TSelectionFrame frame{picture.Width(), picture.Height()};
    // Kept at the background's size: a smaller picture selects in its top-left part only, and
    // the masked writes never read past the selection picture.
    ToSelectionPicture(picture);
    StoreSelectionPicture(picture, kImportSelectionThreshold);
    return frame;
}

void LoadSelectionFromFile(const std::string& fileName, bool keep) {
    TBitmap picture;
    picture.LoadFromFile(fileName);
    if (picture.Width() != BackgroundBitmap.Width() || picture.Height() != BackgroundBitmap.Height()) {
        Tmypix pix;
        if (picture.PixelFormat() == pf8bit)
            pix.Gray8To24(picture);
        else if (picture.PixelFormat() != pf24bit)
            ConvertPixelFormat(picture, pf24bit);
        ResampleWithFilter(picture, BackgroundBitmap.Width(), BackgroundBitmap.Height(), rfLanczos3);
        if (picture.PixelFormat() != pf24bit) ConvertPixelFormat(picture, pf24bit);
    }
    FitSelectionPicture(picture);
    LoadSelectionMask(picture, kFileSelectionThreshold);
    if (keep) picture.SaveToFile(SelectionPictureFile());
}

bool SaveSelectionToFile(const std::string& fileName) {
    if (!SelectionPictureExists()) return false;
    TBitmap picture;
    LoadSelectionPicture(SelectionPictureFile(), picture);
    picture.SaveToFile(fileName);
    return true;
}

bool SaveSelectionToMemory() {
    if (!SelectionPictureExists()) return false;
    return CopyFileReplacing(SelectionPictureFile(), SelectionMemoryFile());
}

bool LoadSelectionFromMemory() {
    if (!FileThere(SelectionMemoryFile())) return false;
    SaveSelectionUndoStep();
    LoadSelectionFromFile(SelectionMemoryFile(), true);
    return true;
}

bool SelectionAsPicture(TBitmap& picture) {
    if (!SelectionPictureExists()) return false;
    LoadSelectionPicture(SelectionPictureFile(), picture);
    Tmypix pix;
    pix.Gray8To24(picture);
    pix.InvertChannels(0, picture, 0, 0, picture.Width(), picture.Height());
    return true;
}

bool SelectByColor(int32_t x, int32_t y, int32_t tolerance, bool addMode) {
    if (x < 0 || y < 0 || x >= BackgroundBitmap.Width() || y >= BackgroundBitmap.Height()) return false;
    if (BackgroundBitmap.PixelFormat() != pf24bit) return false;
    if (addMode) {
        if (SelectionMask.Width() != PictureWidth || SelectionMask.Height() != PictureHeight)
            SelectionMask.SetSize(PictureWidth, PictureHeight);
    } else {
        ClearSelectionMask();
    }
    const uint8_t* seed = BackgroundBitmap.ScanLine(y) + 3 * static_cast<size_t>(x);
    const int32_t b0 = seed[0], g0 = seed[1], r0 = seed[2];
    const int32_t left = std::max(0, WorkAreaLeft), top = std::max(0, WorkAreaTop);
    const int32_t right = std::min({WorkAreaRight, BackgroundBitmap.Width(), SelectionMask.Width()});
    const int32_t bottom = std::min({WorkAreaBottom, BackgroundBitmap.Height(), SelectionMask.Height()});
    for (int32_t py = top; py < bottom; ++py) {
        const uint8_t* row = BackgroundBitmap.ScanLine(py);
        for (int32_t px = left; px < right; ++px) {
            const uint8_t* p = row + 3 * static_cast<size_t>(px);
            if (std::abs(p[2] - r0) < tolerance && std::abs(p[1] - g0) < tolerance && std::abs(p[0] - b0) < tolerance)
                SelectionMask[px][py] = 1;
        }
    }
    return true;
}

bool MagicWandSelect(int32_t x, int32_t y, int32_t tolerancePosition, bool limitLocally, bool addMode) {
    // The wand reaches only the work area, the seed included.
    const int32_t left = std::max(0, WorkAreaLeft), top = std::max(0, WorkAreaTop);
    const int32_t right = std::min(WorkAreaRight, BackgroundBitmap.Width());
    const int32_t bottom = std::min(WorkAreaBottom, BackgroundBitmap.Height());
    if (x < left || y < top || x >= right || y >= bottom || BackgroundBitmap.PixelFormat() != pf24bit) return false;
    if (addMode) {
        if (SelectionMask.Width() != PictureWidth || SelectionMask.Height() != PictureHeight)
            SelectionMask.SetSize(PictureWidth, PictureHeight);
    } else {
        ClearSelectionMask();
    }
    if (x >= SelectionMask.Width() || y >= SelectionMask.Height()) return false;
    const uint8_t* seed = BackgroundBitmap.ScanLine(y) + 3 * static_cast<size_t>(x);
    const double b0 = seed[0], g0 = seed[1], r0 = seed[2];
    const double t = tolerancePosition / 100.0;
    // Points are visited in the order they were marked; each is marked once, when queued.
    std::deque<std::pair<int32_t, int32_t>> queue;
    const auto step = [&](int32_t cx, int32_t cy) {
        const std::pair<int32_t, int32_t> candidates[] = {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}};
        const auto consider = [&](int32_t px, int32_t py) {
            if (px < left || py < top || px >= right || py >= bottom) return;
            if (SelectionMask[px][py] != 0) return;
            double j = t;
            if (limitLocally) {
                const double dx = px - x, dy = py - y;
                j = std::max(0.0, (1 - std::sqrt(dx * dx + dy * dy) / 100) * t);
            }
            const uint8_t* p = BackgroundBitmap.ScanLine(py) + 3 * static_cast<size_t>(px);
            const double reach = 150 * j;
            if (std::fabs(p[2] - r0) <= reach && std::fabs(p[1] - g0) <= reach && std::fabs(p[0] - b0) <= reach) {
                SelectionMask[px][py] = 1;
                queue.emplace_back(px, py);
            }
        };
        for (const auto& [px, py] : candidates) consider(px, py);
        // The point itself only while it is not marked: that is the seed.
        consider(cx, cy);
    };
    step(x, y);
    while (!queue.empty()) {
        const auto [px, py] = queue.front();
        queue.pop_front();
        step(px, py);
    }
    return true;
}

void MoveSelection(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) {
    // One vector moves both forms, so that the ants and the masked writes agree.
    const int64_t vx = static_cast<int64_t>(toX) - fromX, vy = static_cast<int64_t>(toY) - fromY;
    const TMaskArray old = SelectionMask;
    SelectionMask.Fill(0);
    for (int32_t x = 0; x < SelectionMask.Width(); ++x) {
        const int64_t sx = x - vx;
        if (sx < 0 || sx >= old.Width()) continue;
        for (int32_t y = 0; y < SelectionMask.Height(); ++y) {
            const int64_t sy = y - vy;
            if (sy >= 0 && sy < old.Height()) SelectionMask[x][y] = old[static_cast<int32_t>(sx)][static_cast<int32_t>(sy)];
        }
    }
    if (!SelectionPictureExists()) return;
    TBitmap picture, moved;
    LoadSelectionPicture(SelectionPictureFile(), picture);
    NewSelectionPicture(moved);
    for (int32_t y = 0; y < moved.Height(); ++y) {
        const int64_t sy = y - vy;
        if (sy < 0 || sy >= picture.Height()) continue;
        const uint8_t* s = picture.ScanLine(static_cast<int32_t>(sy));
        uint8_t* d = moved.ScanLine(y);
        for (int32_t x = 0; x < moved.Width(); ++x) {
            const int64_t sx = x - vx;
            if (sx >= 0 && sx < picture.Width()) d[x] = s[sx];
        }
    }
    moved.SaveToFile(SelectionPictureFile());
}

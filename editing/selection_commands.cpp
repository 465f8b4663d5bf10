/*
 * Carries out the selection commands on two linked forms of one selection: a grey picture kept in
 * a file, where dark means selected, and SelectionMask, which holds only 0 or 1 per cell.
 * Inverting, feathering, filling holes and fitting load the picture, change it, save it and
 * rebuild the mask from it by a threshold. Selecting by colour and the wand work the other way:
 * they read the background's pixels and set mask cells, leaving the picture file as it was. The
 * work area limits several commands, with right and bottom exclusive. An undo step has to be
 * recorded before the picture file is overwritten, since it preserves the old picture.
 */
#include "editing/selection_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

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

// The error_code overload turns a failed lookup into false instead of an exception; a directory of
// that name also counts as absent.
bool FileThere(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Resizes in place to exactly width x height, so proportions are not kept. Callers check the pixel
// format afterwards instead of counting on 24-bit.
void ResampleWithFilter(TBitmap& bitmap, int32_t width, int32_t height, TResampleFilter filter) {
    TImvoraProc proc;
    proc.SetAttachedBitmap(&bitmap);
    proc.Resample(width, height, filter);
    proc.SetAttachedBitmap(nullptr);
}

// The selection picture saved and SelectionMask reloaded from it.
void StoreSelectionPicture(const TBitmap& picture, int32_t threshold) {
    // The file keeps the full grey values, while the mask keeps only in or out: with threshold 252
    // a byte of 251 becomes 1 and 252 becomes 0.
    picture.SaveToFile(SelectionPictureFile());
    LoadSelectionMask(picture, threshold);
}

// An 8-bit grey picture made from the red bytes of a 24-bit one (callers keep the channels
// equal), at the background's size.
void ToSelectionPicture(TBitmap& picture) {
    Tmypix().ToGray8(picture);
    FitSelectionPicture(picture);
}

// The flag alone is not enough, because the commands go on to load the file.
bool ActiveWithPicture() { return SelectionActive && SelectionPictureExists(); }

}  // namespace

std::string SelectionMemoryFile() { return WorkDir + "maskobj_mem.bmp"; }
bool SelectionPictureExists() { return FileThere(SelectionPictureFile()); }

void ClearSelectionMask() {
    if (SelectionMask.Width() != PictureWidth || SelectionMask.Height() != PictureHeight)
        SelectionMask.SetSize(PictureWidth, PictureHeight);
    // Filled whether or not the size changed, so the result does not depend on what SetSize leaves
    // in the cells.
    SelectionMask.Fill(0);
}

// Sets the mask cells inside the work area to 1 and leaves the others alone, so the caller decides
// whether this adds to a selection or starts from a cleared mask.
void SelectWorkArea() {
    const int32_t left = std::max(0, WorkAreaLeft), top = std::max(0, WorkAreaTop);
    const int32_t right = std::min(WorkAreaRight, SelectionMask.Width());
    const int32_t bottom = std::min(WorkAreaBottom, SelectionMask.Height());
    // The mask is indexed column first, so each column is one contiguous fill. The max keeps the
    // range from running backwards: top 50 with bottom 30 ends at 50 and fills nothing.
    for (int32_t x = left; x < right; ++x) std::fill(SelectionMask[x] + top, SelectionMask[x] + std::max(top, bottom), 1);
}

void SelectAllWithinWorkArea(int32_t mode) {
    SaveSelectionUndoStep();
    if (mode != kSelectionAdd)
        ClearSelectionMask();
    else if (SelectionMask.Width() != PictureWidth || SelectionMask.Height() != PictureHeight)
        SelectionMask.SetSize(PictureWidth, PictureHeight);
    SelectWorkArea();
    // Replace is right even in add mode, because the old cells are already merged in the mask.
    WriteSelectionPicture(kSelectionReplace);
    // The work area is widened to the whole picture only after SelectWorkArea has read its old
    // limits.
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
        // Soft edges stay partly selected: 0 becomes 255 and drops out, but 100 becomes 155, which
        // is below the threshold both before and after.
        for (int32_t x = 0; x < picture.Width(); ++x) row[x] = static_cast<uint8_t>(255 - row[x]);
    }
    StoreSelectionPicture(picture, kSelectionThreshold);
    return true;
}

// Widens inclusive bounds by 2.5 radii, the margin the blur may spread into, and clips them to the
// picture. With radius 4, bounds 30..60 become 20..70. The result is inclusive too, so the blur
// call adds 1 to right and bottom.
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
    // Declared after bytes, so it is destroyed first: if something below throws, its destructor
    // joins the writing thread while the bytes still exist.
    TSelectionUndoWriter undo(readable ? &bytes : nullptr);
    TBitmap picture;
    if (readable)
        LoadSelectionPicture(bytes, picture);
    else
        NewSelectionPicture(picture);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    // The bounds come from the mask, not from the picture, so SelectionMask must still match the
    // file here.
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
    // Back to dark for selected before the grey picture is written.
    mask.Invert();
    mask.SaveToGray8(picture);
    FitSelectionPicture(picture);
    StoreSelectionPicture(picture, kSelectionThreshold);
    return true;
}

bool FitSelectionToWorkArea() {
    // Only the file is required, not an active selection; saving the undo step then activates it.
    if (!SelectionPictureExists()) return false;
    SaveSelectionUndoStep();
    TBitmap picture;
    LoadSelectionPicture(SelectionPictureFile(), picture);
    Tmypix pix;
    pix.Gray8To24(picture);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    // White is the unselected value, so the bounds enclose everything even slightly selected.
    pix.FindContentBounds(picture, RGB(255, 255, 255), left, top, right, bottom);
    // The bounds are inclusive and the crop's ends exclusive, hence the +1. Crossed bounds mean
    // there is no content, and the picture stays uncropped.
    if (left <= right && top <= bottom) pix.CropToRect(picture, left, top, right + 1, bottom + 1);
    const int32_t w = WorkAreaRight - WorkAreaLeft, h = WorkAreaBottom - WorkAreaTop;
    TBitmap fitted;
    // Starts with nothing selected, so an empty work area stores an empty selection.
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
                // Takes the red byte, the third of each pixel; the channels are equal after
                // Gray8To24. Columns of a work area reaching past the picture are dropped: with
                // WorkAreaLeft at -5, x 0..4 are skipped and x = 5 lands in column 0.
                if (px >= 0 && px < fitted.Width()) d[px] = s[3 * x + 2];
            }
        }
    }
    StoreSelectionPicture(fitted, kFitSelectionThreshold);
    return true;
}

// Turns any loadable picture into the selection, dark parts selected. It records no undo step
// itself.
TSelectionFrame LoadPictureAsSelection(const std::string& fileName, bool blackAndWhite) {
    TBitmap picture;
    LoadPictureToBitmap(picture, fileName, "");
    if (picture.PixelFormat() != pf24bit) ConvertPixelFormat(picture, pf24bit);
    const int32_t bw = BackgroundBitmap.Width(), bh = BackgroundBitmap.Height();
    // One side too large is enough to stretch both: 1000 x 300 on an 800 x 600 background becomes
    // 800 x 600. Smaller pictures are not enlarged.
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
    // Measured before ToSelectionPicture extends the picture, so the caller gets the size of the
    // imported part.
    const TSelectionFrame frame{picture.Width(), picture.Height()};
    // Kept at the background's size: a smaller picture selects in its top-left part only, and
    // the masked writes never read past the selection picture.
    ToSelectionPicture(picture);
    StoreSelectionPicture(picture, kImportSelectionThreshold);
    return frame;
}

// Unlike LoadPictureAsSelection, this scales a picture of another size up as well as down, so the
// selection covers the whole background. With keep false only the mask changes and the selection
// picture's file stays as it was.
void LoadSelectionFromFile(const std::string& fileName, bool keep) {
    TBitmap picture;
    picture.LoadFromFile(fileName);
    // A picture of the right size skips resampling and so keeps its exact grey values.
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

// The "memory" is a second file in WorkDir, replaced by each save.
bool SaveSelectionToMemory() {
    if (!SelectionPictureExists()) return false;
    return CopyFileReplacing(SelectionPictureFile(), SelectionMemoryFile());
}

bool LoadSelectionFromMemory() {
    if (!FileThere(SelectionMemoryFile())) return false;
    SaveSelectionUndoStep();
    // Goes through the scaling path, so a selection remembered at another background size is
    // fitted to the present one.
    LoadSelectionFromFile(SelectionMemoryFile(), true);
    return true;
}

bool SelectionAsPicture(TBitmap& picture) {
    if (!SelectionPictureExists()) return false;
    LoadSelectionPicture(SelectionPictureFile(), picture);
    Tmypix pix;
    pix.Gray8To24(picture);
    // Turned over for display, so the selected parts come out light.
    pix.InvertChannels(0, picture, 0, 0, picture.Width(), picture.Height());
    return true;
}

// Selects every matching pixel in the work area, connected to the seed or not. The seed itself may
// lie outside the work area, as only its colour is used. Refused calls return before the mask is
// touched.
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
            // The comparison is strict: with tolerance 10 a seed value of 100 accepts 91..109,
            // tolerance 1 accepts only the exact colour, and 0 selects nothing.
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
    // Ensures that the seed lies inside the mask too, which makes w and h below at least 1.
    if (x >= SelectionMask.Width() || y >= SelectionMask.Height()) return false;
    const uint8_t* seed = BackgroundBitmap.ScanLine(y) + 3 * static_cast<size_t>(x);
    const double b0 = seed[0], g0 = seed[1], r0 = seed[2];
    const double t = tolerancePosition / 100.0;
    // A pixel joins when each channel lies within the reach of the seed's; the reach is the
    // same everywhere, looked up by channel value, unless it shrinks with the distance from
    // the seed.
    const double reach = 150 * t;
    // The limit is inclusive here: position 50 gives a reach of 75, so a seed value of 100 accepts
    // 25..175, and position 0 accepts the exact colour only.
    uint8_t accepted[3][256];
    for (int32_t v = 0; v < 256; ++v) {
        accepted[0][v] = std::fabs(v - b0) <= reach;
        accepted[1][v] = std::fabs(v - g0) <= reach;
        accepted[2][v] = std::fabs(v - r0) <= reach;
    }
    const auto joins = [&](int32_t px, int32_t py, const uint8_t* p) -> bool {
        if (!limitLocally) return accepted[0][p[0]] & accepted[1][p[1]] & accepted[2][p[2]];
        const double dx = px - x, dy = py - y;
        // The reach falls linearly with distance: at position 50 it is 75 at the seed and 37.5 at
        // 50 pixels. From 100 pixels on it is 0, where pixels of exactly the seed's colour still
        // join.
        const double local = 150 * std::max(0.0, (1 - std::sqrt(dx * dx + dy * dy) / 100) * t);
        return std::fabs(p[2] - r0) <= local && std::fabs(p[1] - g0) <= local && std::fabs(p[0] - b0) <= local;
    };
    // The region joined is every pixel 4-connected to the seed through pixels that join and
    // were not selected before; it does not depend on the order of the visits, so the fill
    // runs along rows over a row-ordered copy of the mask's part in the work area.
    const int32_t w = std::min(right, SelectionMask.Width()) - left, h = std::min(bottom, SelectionMask.Height()) - top;
    // Starts at zero, which already matches the cleared mask when not adding.
    std::vector<uint8_t> marks(static_cast<size_t>(w) * h);
    if (addMode) SelectionMask.CopyToRows(left, top, w, h, marks.data());
    const auto mark = [&](int32_t px, int32_t py) -> uint8_t& { return marks[static_cast<size_t>(py - top) * w + (px - left)]; };
    const auto open = [&](int32_t px, int32_t py) {
        // The mark is tested first: filled pixels are no longer open, which is what brings the
        // fill to an end.
        return mark(px, py) == 0 && joins(px, py, BackgroundBitmap.ScanLine(py) + 3 * static_cast<size_t>(px));
    };
    // An explicit stack instead of recursion, so a large region cannot exhaust the call stack.
    std::vector<std::pair<int32_t, int32_t>> pending;
    const auto fillFrom = [&](int32_t sx, int32_t sy) {
        pending.emplace_back(sx, sy);
        while (!pending.empty()) {
            const auto [px, py] = pending.back();
            pending.pop_back();
            // A waiting start may have been filled through another run since it was pushed.
            if (!open(px, py)) continue;
            int32_t l = px, r = px;
            while (l > left && open(l - 1, py)) --l;
            while (r + 1 < left + w && open(r + 1, py)) ++r;
            std::fill(&mark(l, py), &mark(r, py) + 1, uint8_t{1});
            // One start per run of open pixels on the rows above and below.
            for (const int32_t ny : {py - 1, py + 1}) {
                if (ny < top || ny >= top + h) continue;
                bool inRun = false;
                for (int32_t nx = l; nx <= r; ++nx) {
                    // Only the stretch l..r is scanned, yet a run reaching beyond it is not cut
                    // short, because its start grows both ways when popped.
                    const bool o = open(nx, ny);
                    if (o && !inRun) pending.emplace_back(nx, ny);
                    inRun = o;
                }
            }
        }
    };
    // A seed selected before still lets its neighbours join.
    if (mark(x, y) != 0) {
        // Happens only when adding. Neighbours that do not match, or that an earlier fill has
        // reached, are rejected by the open test.
        for (const auto& [nx, ny] : {std::pair{x + 1, y}, std::pair{x - 1, y}, std::pair{x, y + 1}, std::pair{x, y - 1}})
            if (nx >= left && ny >= top && nx < left + w && ny < top + h) fillFrom(nx, ny);
    } else {
        fillFrom(x, y);
    }
    // Marks copied in at the start come back along with the new ones, and cells outside the work
    // area keep their values.
    SelectionMask.CopyFromRows(left, top, w, h, marks.data());
    return true;
}

// Shifts the selection by the vector between the two points. What passes the edge is lost, so
// moving back does not restore it.
void MoveSelection(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) {
    // One vector moves both forms, so that the ants and the masked writes agree.
    const int64_t vx = static_cast<int64_t>(toX) - fromX, vy = static_cast<int64_t>(toY) - fromY;
    // Source and target overlap, so the cells are read from a copy.
    const TMaskArray old = SelectionMask;
    SelectionMask.Fill(0);
    for (int32_t x = 0; x < SelectionMask.Width(); ++x) {
        // Each target cell looks up its source: moving 5 to the right, column 5 reads column 0,
        // and columns 0..4 have no source and stay unselected.
        const int64_t sx = x - vx;
        if (sx < 0 || sx >= old.Width()) continue;
        for (int32_t y = 0; y < SelectionMask.Height(); ++y) {
            const int64_t sy = y - vy;
            if (sy >= 0 && sy < old.Height()) SelectionMask[x][y] = old[static_cast<int32_t>(sx)][static_cast<int32_t>(sy)];
        }
    }
    // Without a picture file the mask alone has moved.
    if (!SelectionPictureExists()) return;
    TBitmap picture, moved;
    LoadSelectionPicture(SelectionPictureFile(), picture);
    // All 255, so the strip uncovered by the move is unselected, as in the mask.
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
    // Saved without rebuilding the mask by a threshold; its own cells were moved above, whatever
    // threshold had set them.
    moved.SaveToFile(SelectionPictureFile());
}

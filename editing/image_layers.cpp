/*
 * Keeps the image layers' tables, files, cache entries and undo records in step while layers are
 * added, removed, reordered, moved, resized or merged into the background. A layer is a number
 * from 1 to LayerCount that indexes a set of parallel global tables; 0 as the current layer stands
 * for the background. Since undo slots and CurrentGroup also refer to layers by number, an
 * operation that renumbers layers must update them too. The user interface is reached through
 * LayerHooks, and most changes end in CommitLayerChange, which redraws. A resize can stay pending
 * as a preview until ApplyPendingResize makes it final.
 */
#include "editing/image_layers.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "editing/document.h"
#include "editing/layer_files.h"
#include "editing/layer_work_bitmap.h"
#include "editing/selection.h"
#include "editing/text_layers.h"
#include "editing/undo_places.h"
#include "editing/undo_ring.h"
#include "effects/bitmap_editor.h"
#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "effects/resample32.h"
#include "platform/arith.h"
#include "platform/exception.h"
#include "platform/streams.h"
#include "platform/ui.h"
#include "shell/services/app_paths.h"
#include "shell/services/utility_routines.h"

// Hooks left empty are skipped by Call, so these routines also run without a window attached.
TLayerHooks LayerHooks;
// Smooth resizing uses the Lanczos3 row of the filter table; without resample the nearest pixel is
// taken, which adds no blended colours.
void ResizeLayerPicture(TBitmap& bitmap, int32_t width, int32_t height, bool resample) {
    if (resample) {
        const auto& lanczos = resample32::ResampleFilterTable[resample32::kLanczos3Row];
        resample32::ResampleBitmap32(bitmap, width, height, lanczos.Filter, lanczos.Support);
    } else {
        Tbitmapeditor().ResizeNearest(&bitmap, width, height);
    }
}

// Replaceable at run time. ResizeLayerBitmap throws ENotAvailable when it is empty, and
// ApplyLayerResize handles that.
TLayerResizer LayerBitmapResizer = ResizeLayerPicture;

// The message names the tables' size, one above the number of layers that fit.
const char kTooManyImageLayersText[] =
    "Cannot create more than 60 layers !, sorry (if you really need to build more layers contact the author of "
    "the program";
const char kDeleteLayerQuestion[] = "Are you sure you want to delete the current layer (this cannot be undone) ?";
const char kDeleteAllLayersQuestion[] =
    "Are you sure you want to delete all Image and Text Layers (This cannot be undone !) ?";

namespace {

template <typename F, typename... A>
void Call(const F& hook, A... args) {
    if (hook) hook(args...);
}

// The cache state is set before the redraw hook runs, so the redraw already works with the new
// state.
void CommitLayerChange() {
    SetLayerCacheState(false, -2, -2);
    Call(LayerHooks.RedrawCanvas);
}

// Errors are swallowed through the error code, so a file that is absent or can't be removed
// doesn't stop the caller.
void RemoveFile(const std::string& path) {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove(path, ec);
}

// Resets the table entry and cache only. The file on disk stays, so callers remove it first, while
// the slot still holds its file name.
void ClearImageSlot(int32_t i) {
    LayerX[i] = LayerY[i] = LayerWidth[i] = LayerHeight[i] = LayerTransparency[i] = LayerBlendMode[i] = 0;
    LayerVisible[i] = false;
    LayerNames[i].clear();
    LayerFileNames[i].clear();
    LayerCache[i].Drop();
}

// Rejects 0, the background, as well as numbers past the count or the tables' usable range.
bool ValidLayer(int32_t i) { return i >= 1 && i <= LayerCount && i <= kMaxImageLayers; }

}  // namespace

// Tries the cleaned name, then the same name with 1, 2 and so on: with "Sky" and "Sky1" taken the
// result is "Sky2". The layer itself is left out of the comparison, so giving it its own name
// again adds no number. The file name is assigned after the name is settled.
void MakeUniqueLayerName(int32_t layer, const std::string& name) {
    if (layer < 1 || layer > kLayerSlots) return;
    const std::string clean = ReplaceInvalidFileChars(name);
    // Names are compared exactly, as the group dialog finds members by name.
    auto taken = [&](const std::string& candidate) {
        for (int32_t other = 1; other <= std::min(LayerCount, kLayerSlots); ++other)
            if (other != layer && LayerNames[other] == candidate) return true;
        return false;
    };
    std::string result = clean;
    for (int32_t k = 1; taken(result); ++k) result = clean + std::to_string(k);
    LayerNames[layer] = result;
    AssignLayerFileName(layer);
}

// Puts the new layer on top and makes it current. It starts at the place of the layer
// positionSource names, at the current text layer's for -2, and otherwise at (0, 0). An exception
// from storing the picture undoes the slot and the count before it is passed on; CurrentLayer is
// not yet changed then.
bool AddImageLayer(TBitmap& bitmap, int32_t positionSource, const std::string& name) {
    if (LayerCount >= kMaxImageLayers) {
        MessageDlg(kTooManyImageLayersText, mtInformation, TMsgDlgButtons{mbOK});
        return false;
    }
    const int32_t n = LayerCount + 1;
    SetLayerCacheState(false, n, n);
    int32_t x = 0, y = 0;
    if (positionSource >= 1 && positionSource <= LayerCount) {
        x = LayerX[positionSource];
        y = LayerY[positionSource];
    } else if (positionSource == -2 && CurrentTextLayer >= 1 && CurrentTextLayer <= kTextLayerSlots) {
        x = TextLayerX[CurrentTextLayer];
        y = TextLayerY[CurrentTextLayer];
    }
    // The file is written first: a layer whose picture cannot be stored is not added.
    ClearImageSlot(n);
    LayerCount = n;
    MakeUniqueLayerName(n, name);
    try {
        SaveLayerBitmap(n, bitmap);
    } catch (...) {
        // Removed before the slot is cleared, because clearing erases the file name.
        RemoveFile(LayerFilePath(n));
        ClearImageSlot(n);
        LayerCount = n - 1;
        throw;
    }
    CurrentLayer = n;
    LayerX[n] = x;
    LayerY[n] = y;
    LayerWidth[n] = bitmap.Width();
    LayerHeight[n] = bitmap.Height();
    LayerTransparency[n] = 0;
    LayerVisible[n] = true;
    LayerBlendMode[n] = 0;
    TBitmap thumbnail;
    CopyBitmapInto(bitmap, thumbnail);
    int32_t w = 0, h = 0;
    ThumbnailSize(bitmap.Width(), bitmap.Height(), kThumbnailBoxWidth, kThumbnailBoxHeight, w, h);
    // The thumbnail is a separate copy, so shrinking it leaves the caller's bitmap as it was.
    if (w != bitmap.Width() || h != bitmap.Height()) PixelLibrary().ResizeBilinear32(thumbnail, w, h);
    StoreLayerInCache(n, &bitmap, &thumbnail);
    // Widened to 64 bits before multiplying, so the byte count of a very large picture doesn't
    // overflow.
    if (int64_t{bitmap.RowLength()} * bitmap.Height() >= kWarmedLayerBytes) WarmStrokeMemory(bitmap);
    // The list item is added before the selection hook runs, so the new layer has an entry to
    // select.
    Call(LayerHooks.AppendLayerItem, LayerNames[n]);
    Call(LayerHooks.SelectImageLayer, n);
    return true;
}

// Removes layer i and moves the layers above it down one number: deleting 2 of 4 turns 3 into 2
// and 4 into 3, then clears slot 4. The undo steps of i are marked deleted before the shift;
// otherwise they would mix with those of i + 1, which take over the number i.
void DeleteImageLayer(int32_t i) {
    if (!ValidLayer(i)) return;
    // Must come before the shift, which overwrites this slot's file name with the next layer's.
    RemoveFile(LayerFilePath(i));
    Call(LayerHooks.RemoveLayerItem, i);
    // The deleted layer's steps are never restored; the steps of the layers above follow
    // their pictures down.
    for (int32_t s = 1; s <= kUndoSlots; ++s)
        if (UndoSlots[s].Layer == i) UndoSlots[s].Layer = kDeletedLayer;
    RenumberLayerPlaces(i, 0);
    // Going upwards, slot j has already been passed on or deleted when j + 1 is copied into it.
    // The undo records are renumbered in the same order, so a step moves down by one only.
    for (int32_t j = i; j < LayerCount; ++j) {
        LayerX[j] = LayerX[j + 1];
        LayerY[j] = LayerY[j + 1];
        LayerWidth[j] = LayerWidth[j + 1];
        LayerHeight[j] = LayerHeight[j + 1];
        LayerTransparency[j] = LayerTransparency[j + 1];
        LayerVisible[j] = LayerVisible[j + 1];
        LayerNames[j] = LayerNames[j + 1];
        LayerFileNames[j] = LayerFileNames[j + 1];
        LayerBlendMode[j] = LayerBlendMode[j + 1];
        LayerCache[j].Valid = LayerCache[j + 1].Valid;
        // Moved rather than copied, since the source slot is refilled by the next round or cleared
        // after the loop.
        LayerCache[j].Bitmap = std::move(LayerCache[j + 1].Bitmap);
        LayerCache[j].Thumbnail = std::move(LayerCache[j + 1].Thumbnail);
        for (int32_t s = 1; s <= kUndoSlots; ++s)
            if (UndoSlots[s].Layer == j + 1) UndoSlots[s].Layer = j;
        RenumberLayerPlaces(j + 1, j);
    }
    ClearImageSlot(LayerCount);
    LayerCount -= 1;
    std::vector<int32_t> group;
    // Group members above the deleted layer follow it down: deleting 3 from a group of 1, 3 and 4
    // leaves 1 and 3.
    for (int32_t member : CurrentGroup)
        if (member != i) group.push_back(member > i ? member - 1 : member);
    CurrentGroup = std::move(group);
    // The layer below becomes current; deleting layer 1 selects the background.
    CurrentLayer = i - 1;
    Call(LayerHooks.SelectImageLayer, i - 1);
    CommitLayerChange();
}

bool DeleteCurrentImageLayer() {
    if (!ValidLayer(CurrentLayer)) return false;
    // Finished before the question is asked, so a pending resize becomes final even when the
    // answer is no.
    ApplyPendingResize();
    if (MessageDlg(kDeleteLayerQuestion, mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes) return false;
    DeleteImageLayer(CurrentLayer);
    return true;
}

// Once confirmed, clears the image and text layer tables together. Undo steps of the background,
// numbered 0, stay usable, while steps of layers are marked deleted.
bool DeleteAllLayers() {
    if (MessageDlg(kDeleteAllLayersQuestion, mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes) return false;
    // The files go first, as the next loop erases the names that lead to them.
    for (int32_t i = 1; i <= std::min(LayerCount, kMaxImageLayers); ++i) RemoveFile(LayerFilePath(i));
    for (int32_t i = 1; i <= kLayerSlots; ++i) ClearImageSlot(i);
    for (int32_t t = 1; t <= kTextLayerSlots; ++t) ClearTextLayerSlot(t);
    // No step may write a picture into a layer number a later layer takes.
    for (int32_t s = 1; s <= kUndoSlots; ++s)
        if (UndoSlots[s].Layer >= 1) UndoSlots[s].Layer = kDeletedLayer;
    ForgetLayerPlaces();
    CurrentGroup.clear();
    LayerCount = TextLayerCount = CurrentLayer = CurrentTextLayer = 0;
    Call(LayerHooks.ResetLayerLists);
    Call(LayerHooks.SelectImageLayer, 0);
    CommitLayerChange();
    return true;
}

// Exchanges two layers' numbers along with what refers to them: undo steps, stored places, group
// members and the current layer. It doesn't redraw, so callers follow it with CommitLayerChange.
void SwapImageLayers(int32_t a, int32_t b) {
    if (a == b || !ValidLayer(a) || !ValidLayer(b)) return;
    std::swap(LayerX[a], LayerX[b]);
    std::swap(LayerY[a], LayerY[b]);
    std::swap(LayerWidth[a], LayerWidth[b]);
    std::swap(LayerHeight[a], LayerHeight[b]);
    std::swap(LayerTransparency[a], LayerTransparency[b]);
    std::swap(LayerVisible[a], LayerVisible[b]);
    std::swap(LayerNames[a], LayerNames[b]);
    // The files keep their names and go with the layers.
    std::swap(LayerFileNames[a], LayerFileNames[b]);
    std::swap(LayerBlendMode[a], LayerBlendMode[b]);
    std::swap(LayerCache[a].Valid, LayerCache[b].Valid);
    std::swap(LayerCache[a].Bitmap, LayerCache[b].Bitmap);
    std::swap(LayerCache[a].Thumbnail, LayerCache[b].Thumbnail);
    auto other = [&](int32_t& n) {
        if (n == a)
            n = b;
        else if (n == b)
            n = a;
    };
    for (int32_t s = 1; s <= kUndoSlots; ++s) other(UndoSlots[s].Layer);
    // The places kept with the steps follow their layers through the exchange.
    RenumberLayerPlaces(a, -1);
    // The spare number -1 keeps the two sets apart. Renaming a to b directly and then b to a would
    // leave both sets under a.
    RenumberLayerPlaces(b, a);
    RenumberLayerPlaces(-1, b);
    for (int32_t& member : CurrentGroup) other(member);
    other(CurrentLayer);
    Call(LayerHooks.SelectImageLayer, CurrentLayer);
}

// This is an exchange with the top layer, not a shift: bringing 2 of 4 to the front gives the
// order 1, 4, 3, 2, so the former top layer drops to the old place.
void BringImageLayerToFront() {
    if (!ValidLayer(CurrentLayer) || CurrentLayer == LayerCount) return;
    SwapImageLayers(CurrentLayer, LayerCount);
    CommitLayerChange();
}

// Also an exchange: sending 3 of 4 to the back gives the order 3, 2, 1, 4.
void SendImageLayerToBack() {
    if (!ValidLayer(CurrentLayer) || CurrentLayer == 1) return;
    SwapImageLayers(CurrentLayer, 1);
    CommitLayerChange();
}

void PositionCurrentLayer(TLayerPosition position) {
    const int32_t i = CurrentLayer;
    if (!ValidLayer(i)) return;
    // Taken before the coordinates change, so the step belongs to the old position.
    SaveUndoStep(i);
    const int32_t l = WorkAreaLeft, t = WorkAreaTop, r = WorkAreaRight, b = WorkAreaBottom;
    const bool horizontal = position == TLayerPosition::Center || position == TLayerPosition::CenterHorizontally;
    const bool vertical = position == TLayerPosition::Center || position == TLayerPosition::CenterVertically;
    // With a work area from 100 to 500 and a layer 150 wide this gives 225. A layer wider than the
    // area gets a negative remainder and overhangs both sides.
    if (horizontal) LayerX[i] = l + (r - l - LayerWidth[i]) / 2;
    if (vertical) LayerY[i] = t + (b - t - LayerHeight[i]) / 2;
    switch (position) {
        case TLayerPosition::AlignLeft: LayerX[i] = l; break;
        case TLayerPosition::AlignRight: LayerX[i] = r - LayerWidth[i]; break;
        case TLayerPosition::AlignTop: LayerY[i] = t; break;
        case TLayerPosition::AlignBottom: LayerY[i] = b - LayerHeight[i]; break;
        default: break;
    }
    Call(LayerHooks.SelectImageLayer, i);
    CommitLayerChange();
}

void SetAllLayersVisible(bool visible) {
    for (int32_t i = 1; i <= std::min(LayerCount, kMaxImageLayers); ++i) LayerVisible[i] = visible;
    for (int32_t t = 1; t <= std::min(TextLayerCount, kMaxTextLayers); ++t) TextLayerVisible[t] = visible;
    Call(LayerHooks.SyncLayerChecks);
    CommitLayerChange();
}

namespace {
// The background's pixels outside the work area go back into picture.
void RestoreOutsideWorkArea(const TBitmap& background, TBitmap& picture) {
    // Limited to the area both pictures share. Rows are read at three bytes a pixel, so both must
    // be 24-bit.
    const int32_t w = std::min(background.Width(), picture.Width());
    const int32_t h = std::min(background.Height(), picture.Height());
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* from = background.ScanLine(y);
        uint8_t* to = picture.ScanLine(y);
        const bool rowInside = y >= WorkAreaTop && y < WorkAreaBottom;
        for (int32_t x = 0; x < w; ++x)
            if (!rowInside || x < WorkAreaLeft || x >= WorkAreaRight) std::copy_n(from + 3 * x, 3, to + 3 * x);
    }
}
}  // namespace

// Draws the current layer into the background, limited to the work area and the selection, then
// hides the layer instead of deleting it. Returns false when the layer is invalid, hidden or not
// 32-bit, or when the selection step fails; the layer then stays visible and current.
bool MergeCurrentLayerWithBackground() {
    const int32_t i = CurrentLayer;
    if (!ValidLayer(i) || !LayerVisible[i]) return false;
    // The background's step must be saved before drawing, because the direct path changes
    // BackgroundBitmap in place.
    SaveUndoStep(0);
    // The layer is hidden below: Undo shows it again with the background it was merged into.
    KeepLayerPlacesWithStep({i});
    TBitmap layer;
    LoadLayerBitmap(false, i, layer);
    if (layer.PixelFormat() != pf32bit) return false;
    const bool wholePicture = WorkAreaLeft <= 0 && WorkAreaTop <= 0 && WorkAreaRight >= BackgroundBitmap.Width() &&
                              WorkAreaBottom >= BackgroundBitmap.Height();
    TBitmap merged;
    // Over the whole picture without a selection the layer is drawn straight into the
    // background (its undo step already holds a copy); otherwise into a copy that is then
    // limited to the work area and the selection.
    const bool direct = wholePicture && !SelectionActive && BackgroundBitmap.PixelFormat() == pf24bit;
    if (!direct) {
        CopyBitmapInto(BackgroundBitmap, merged);
        ConvertPixelFormat(merged, pf24bit);
    }
    PixelLibrary().CompositeLayer32(direct ? BackgroundBitmap : merged, layer, LayerTransparency[i], LayerX[i],
                                    LayerY[i], 0, static_cast<TBlendMode>(LayerBlendMode[i]), true);
    // The work area limit is applied first, so a selection then only narrows what is left.
    if (!direct && !wholePicture) RestoreOutsideWorkArea(BackgroundBitmap, merged);
    bool written = false;
    if (direct) {
        // The pixels were written in place, so the bitmap has to be told; the other path without a
        // selection replaces it through Assign.
        BackgroundBitmap.Changed();
        written = true;
    } else if (SelectionActive) {
        TBitmap mask;
        try {
            mask.LoadFromFile(WorkDir + "maskobj.bmp");
            written = KeepOutsideSelection(merged, BackgroundBitmap, mask);
        } catch (const std::exception&) {
            // Without its picture the selection cannot limit the merge: nothing is merged.
            return false;
        }
    } else {
        BackgroundBitmap.Assign(merged);
        written = true;
    }
    if (!written) return false;
    LayerVisible[i] = false;
    CurrentLayer = 0;
    SetLayerCacheState(false, 0, 0);
    Call(LayerHooks.SyncLayerChecks);
    Call(LayerHooks.SelectImageLayer, 0);
    CommitLayerChange();
    return true;
}

void MergeAllLayersWithBackground() {
    const int32_t before = CurrentLayer;
    // Works from the bottom layer up, so that higher layers end up over lower ones. The merge acts
    // on CurrentLayer, hence the assignment; hidden layers are refused there and skipped. Each
    // merged layer saves its own undo step.
    for (int32_t i = 1; i <= std::min(LayerCount, kMaxImageLayers); ++i) {
        CurrentLayer = i;
        MergeCurrentLayerWithBackground();
    }
    // Each successful merge selects the background, so the earlier selection is put back here.
    CurrentLayer = std::min(before, LayerCount);
    Call(LayerHooks.SelectImageLayer, CurrentLayer);
}

// Keeps the grab distance near 4 screen pixels, within 1 to 10 picture pixels: zoom 1 gives 4,
// zoom 4 gives 1, and zoom 0.25 gives 16, cut to 10. A zoom of 0 or below counts as 1.
int32_t LayerHandleTolerance(double zoom) {
    const double z = zoom > 0 ? zoom : 1.0;
    return std::min(std::max(static_cast<int32_t>(Round(4.0 / z)), 1), 10);
}

// The comparison is strict, so a tolerance of 1 accepts only the exact point. The 64-bit
// differences can't overflow for distant coordinates.
bool PointsNear(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t tolerance) {
    return std::abs(int64_t{ax} - bx) < tolerance && std::abs(int64_t{ay} - by) < tolerance;
}

// Returns 1 to 4 for the middles of the left, right, top and bottom edges, 5 to 8 for the top
// left, top right, bottom left and bottom right corners, and 0 for no hit. On a layer so small
// that handles overlap, the edge middles win because they are tested first.
int32_t HitLayerHandle(int32_t x, int32_t y) {
    if (LayerCount < 1 || !ValidLayer(CurrentLayer)) return 0;
    const int32_t i = CurrentLayer;
    const int32_t t = LayerHandleTolerance(ZoomFactor);
    const int32_t x0 = LayerX[i], y0 = LayerY[i], w = LayerWidth[i], h = LayerHeight[i];
    const int32_t handles[8][2] = {{x0, y0 + h / 2},         {x0 + w - 1, y0 + h / 2}, {x0 + w / 2, y0},
                                   {x0 + w / 2, y0 + h - 1}, {x0, y0},                 {x0 + w - 1, y0},
                                   {x0, y0 + h - 1},         {x0 + w - 1, y0 + h - 1}};
    for (int32_t k = 0; k < 8; ++k)
        if (PointsNear(x, y, handles[k][0], handles[k][1], t)) return k + 1;
    return 0;
}

void ResizeLayerBitmap(int32_t layer, int32_t width, int32_t height, bool resample) {
    // Checked before anything is loaded or saved, so the stored layer is untouched when this
    // throws.
    if (!LayerBitmapResizer) throw ENotAvailable("The layer resizer is not available");
    TBitmap picture;
    LoadLayerBitmap(false, layer, picture);
    LayerBitmapResizer(picture, width, height, resample);
    SetLayerCacheState(false, layer, layer);
    SaveLayerBitmap(layer, picture);
    // Taken from the resized picture rather than the requested size, so the tables match what was
    // saved.
    LayerWidth[layer] = picture.Width();
    LayerHeight[layer] = picture.Height();
}

// Makes a previewed resize final by scaling the unresized picture from layertemp.bmp once to the
// preview's size, so quality isn't lost over repeated previews.
void ApplyLayerResize() {
    // Cleared before the hook runs, so a call to ApplyPendingResize from there doesn't start the
    // resize again.
    LayerResizePending = 0;
    Call(LayerHooks.LayerResizeEnded);
    const int32_t i = CurrentLayer;
    const std::string unresized = WorkDir + "layertemp.bmp";
    if (!ValidLayer(i)) {
        RemoveFile(unresized);
        return;
    }
    int32_t width = LayerWidth[i], height = LayerHeight[i];
    // The target size must be read now, as the layer's picture is overwritten with the unresized
    // one below.
    GetLayerBitmapSize(i, width, height);
    TBitmap original;
    try {
        original.LoadFromFile(unresized);
    } catch (const std::exception&) {
        // Without the unresized picture the preview is what there is; it stays.
        RemoveFile(unresized);
        Call(LayerHooks.RedrawCanvas);
        return;
    }
    SetLayerCacheState(false, i, i);
    // The unresized picture goes back into the layer before the undo step is taken, so that Undo
    // returns to it and not to the preview.
    SaveLayerBitmap(i, original);
    SaveUndoStep(i);
    RemoveFile(unresized);
    try {
        ResizeLayerBitmap(i, width, height, true);
    } catch (const ENotAvailable&) {
        // The layer keeps its unresized picture.
        LayerWidth[i] = original.Width();
        LayerHeight[i] = original.Height();
    }
    Call(LayerHooks.RedrawCanvas);
}

void ApplyPendingResize() {
    if (LayerResizePending) ApplyLayerResize();
}

// Doubles the width: the left half keeps the colours, the right half is the mask, white where the
// pixel equals the key and black elsewhere. A picture 100 wide becomes 200 wide. Without useKey
// the whole mask is black.
void AppendColorKeyMask(TBitmap& bitmap, bool useKey, uint32_t key) {
    ConvertPixelFormat(bitmap, pf24bit);
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    TBitmap split;
    split.SetPixelFormat(pf24bit);
    split.SetSize(2 * w, h);
    // The key holds red in its low byte, while pixels are stored blue first; 0x0000FF therefore
    // matches pixels whose bytes are 0, 0, 255.
    const uint8_t kr = key & 0xFF, kg = (key >> 8) & 0xFF, kb = (key >> 16) & 0xFF;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* in = bitmap.ScanLine(y);
        uint8_t* out = split.ScanLine(y);
        std::copy_n(in, 3 * static_cast<size_t>(w), out);
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = in + 3 * x;  // blue, green, red
            const bool transparent = useKey && p[0] == kb && p[1] == kg && p[2] == kr;
            std::fill_n(out + 3 * (w + x), 3, transparent ? 255 : 0);
        }
    }
    bitmap.Assign(split);
}

// Turns the current layer's transparency into the selection, replacing the mask and its saved
// picture.
bool SelectCurrentLayerTransparency() {
    const int32_t i = CurrentLayer;
    if (!ValidLayer(i)) return false;
    TBitmap transparency;
    // Loaded before any selection state changes, so an exception here leaves the selection as it
    // was.
    LoadLayerTransparencyAsGray(transparency, i);
    SaveSelectionUndoStep();
    SelectionActive = true;
    // White (nothing selected) everywhere but under the layer.
    TBitmap picture;
    NewSelectionPicture(picture);
    const int32_t lx = LayerX[i], ly = LayerY[i];
    // Clips the layer to the picture. A layer 50 wide at x = -10 covers columns 0 to 39 and is
    // read from its column 10. The 64-bit sums below keep a far-off position from overflowing.
    const int32_t x0 = std::max(0, lx), y0 = std::max(0, ly);
    const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(int64_t{lx} + transparency.Width(), picture.Width()));
    const int32_t y1 = static_cast<int32_t>(std::min<int64_t>(int64_t{ly} + transparency.Height(), picture.Height()));
    for (int32_t y = y0; y < y1; ++y)
        if (x0 < x1) std::copy_n(transparency.ScanLine(y - ly) + (x0 - lx), x1 - x0, picture.ScanLine(y) + x0);
    LoadSelectionMask(picture, kSelectionThreshold);
    // Saved along with the mask, so the selection's file and the mask in memory describe the same
    // area.
    picture.SaveToFile(SelectionPictureFile());
    return true;
}

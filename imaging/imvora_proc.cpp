#include "imaging/imvora_proc.h"

#include <sys/mman.h>

#include <cstdlib>
#include <limits>

#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

namespace {

// For each pixel format, the formats to convert to in order of preference when an
// operation does not accept the current one.
constexpr TIEPixelKind kPreferences[IEPixelKindCount][6] = {
    /* ieNoPixels */ {ieNoPixels},
    /* ie1g       */ {ie8g, ie16gray, ie32f, ie24RGB, ieNoPixels},
    /* ie8p       */ {ie24RGB, ieCMYK, ieRGB48, ieCIELab, ieNoPixels},
    /* ie8g       */ {ie16gray, ie32f, ie24RGB, ieCMYK, ieRGB48, ieNoPixels},
    /* ie16gray   */ {ie32f, ie8g, ieRGB48, ie24RGB, ieCMYK, ieNoPixels},
    /* ie24RGB    */ {ieCMYK, ieCIELab, ieRGB48, ie8p, ie16gray, ie8g},
    /* ie32f      */ {ie16gray, ie8g, ie24RGB, ieRGB48, ieCIELab, ieNoPixels},
    /* ieCMYK     */ {ie24RGB, ieRGB48, ieCIELab, ie8g, ieNoPixels},
    /* ieRGB48    */ {ie24RGB, ieCMYK, ieCIELab, ie16gray, ieNoPixels},
    /* ieCIELab   */ {ie24RGB, ieCMYK, ieRGB48, ie8g, ieNoPixels},
    /* ie32bgrx   */ {ie24RGB, ieCMYK, ieRGB48, ie8g, ieNoPixels},
};

// |v| of a size request, without overflow for the most negative integer.
int64_t Magnitude(int32_t v) { return std::llabs(static_cast<int64_t>(v)); }

int32_t ToSide(int64_t v) { return static_cast<int32_t>(ClampTo<int64_t>(v, 1, std::numeric_limits<int32_t>::max())); }

// A resampled picture is written once from end to end. For a large one held in one memory
// block, huge pages spare a page fault per 4 KiB, which would otherwise cost more than the
// resampling arithmetic. Only advice: nothing changes when the system declines.
void AdviseHugePages(TIEBitmap& bitmap) {
#if defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHugePage = uintptr_t{1} << 21;
    const int32_t h = bitmap.Height();
    if (bitmap.Location() != ieInMemory || bitmap.FragmentCount() != 0 || h <= 0) return;
    // Row 0 lies at the highest address of the block.
    const uintptr_t low = reinterpret_cast<uintptr_t>(bitmap.GetScanline(h - 1));
    const uintptr_t high = reinterpret_cast<uintptr_t>(bitmap.GetScanline(0)) + static_cast<uintptr_t>(bitmap.RowLength());
    const uintptr_t first = (low + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = high & ~(kHugePage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)bitmap;
#endif
}

}  // namespace

TImvoraProc::TImvoraProc() { NewOwnBitmap(); }

TImvoraProc::~TImvoraProc() {
    ClearAllUndo();
    ClearAllRedo();
}

void TImvoraProc::NewOwnBitmap() {
    fOwnedBitmap = std::make_unique<TIEBitmap>();
    fIEBitmap = fOwnedBitmap.get();
}

// ---- attachment ----

void TImvoraProc::UseIEBitmap(TIEBitmap* bitmap) {
    fAttachedBitmap = nullptr;
    fOwnedBitmap.reset();
    fIEBitmap = bitmap;
}

void TImvoraProc::SetAttachedIEBitmap(TIEBitmap* bitmap) { UseIEBitmap(bitmap); }

void TImvoraProc::SetAttachedBitmap(TBitmap* bitmap) {
    // The VCL bitmap is wrapped by a picture of the component's own: wrapping it in a
    // picture the caller lent would throw away the caller's pixels.
    if (!fOwnedBitmap) NewOwnBitmap();
    fAttachedBitmap = bitmap;
    fIEBitmap->EncapsulateTBitmap(bitmap, true);
}

bool TImvoraProc::SetAttachedImvora(TIEView* view) {
    if (view) return false;
    fAttachedBitmap = nullptr;
    NewOwnBitmap();
    return true;
}

bool TImvoraProc::SetAttachedTImage(TImage* image) {
    if (image) return false;
    if (fIEBitmap) fIEBitmap->FreeImage(true);
    return true;
}

void TImvoraProc::Reencapsulate() {
    if (fAttachedBitmap && fIEBitmap) fIEBitmap->EncapsulateTBitmap(fAttachedBitmap, false);
}

// ---- preparation ----

bool TImvoraProc::PrepareImage(TIEPixelFormatSet allowed) {
    if (!fIEBitmap) return false;
    Reencapsulate();
    return EnsurePixelFormat(allowed);
}

bool TImvoraProc::EnsurePixelFormat(TIEPixelFormatSet allowed) {
    const TIEPixelKind current = fIEBitmap->PixelFormat();
    if (allowed.Empty() || allowed.Contains(current)) return true;
    if (!fAutoConvertFormat) return false;
    TIEPixelKind target = ieNoPixels;
    bool found = false;
    if (current < IEPixelKindCount) {
        for (TIEPixelKind kind : kPreferences[current]) {
            if (kind == ieNoPixels) break;
            if (allowed.Contains(kind)) {
                target = kind;
                found = true;
                break;
            }
        }
    }
    for (int k = ie32bgrx; !found && k >= ieNoPixels; --k) {
        if (allowed.Contains(static_cast<TIEPixelKind>(k))) {
            target = static_cast<TIEPixelKind>(k);
            found = true;
        }
    }
    if (!found) return false;
    fIEBitmap->SetPixelFormat(target);
    // A VCL bitmap cannot take every format, and a conversion that found no storage
    // leaves the picture as it was: an operation must never read rows in a format other
    // than the one it allowed.
    return allowed.Contains(fIEBitmap->PixelFormat());
}

bool TImvoraProc::GetSelectionArea(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, TIEMask*& mask,
                                   const TPoint*& polyPoints, int32_t& polyCount) {
    Reencapsulate();
    x1 = y1 = 0;
    x2 = fIEBitmap ? fIEBitmap->Width() : 0;
    y2 = fIEBitmap ? fIEBitmap->Height() : 0;
    mask = nullptr;
    polyPoints = nullptr;
    polyCount = 0;
    return false;
}

// ---- the operation protocol ----

bool TImvoraProc::BeginWork(TIEPixelFormatSet allowed, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2,
                            TIEBitmap*& workBitmap, TIEMask*& mask) {
    workBitmap = nullptr;
    mask = nullptr;
    if (!PrepareImage(allowed)) return false;
    const TPoint* polyPoints = nullptr;
    int32_t polyCount = 0;
    GetSelectionArea(x1, y1, x2, y2, mask, polyPoints, polyCount);
    if (!mask || mask->IsEmpty()) {
        workBitmap = fIEBitmap;
        return true;
    }
    const int32_t w = mask->X2() - mask->X1() + 1;
    const int32_t h = mask->Y2() - mask->Y1() + 1;
    auto copy = std::make_unique<TIEBitmap>(w, h, fIEBitmap->PixelFormat());
    fIEBitmap->CopyRectTo(copy.get(), mask->X1(), mask->Y1(), 0, 0, w, h);
    x1 = y1 = 0;
    x2 = copy->Width();
    y2 = copy->Height();
    workBitmap = copy.release();  // EndProcessing or DiscardWorkCopy frees it
    return true;
}

bool TImvoraProc::BeginProcessing(TIEPixelFormatSet allowed, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2,
                                  const std::string& undoCaption, TIEBitmap*& workBitmap, TIEMask*& mask) {
    if (fAutoUndo) SaveUndoCaptioned(undoCaption, usImage);
    return BeginWork(allowed, x1, y1, x2, y2, workBitmap, mask);
}

bool TImvoraProc::BeginProcessingNoUndo(TIEPixelFormatSet allowed, int32_t& x1, int32_t& y1, int32_t& x2,
                                        int32_t& y2, TIEBitmap*& workBitmap, TIEMask*& mask) {
    return BeginWork(allowed, x1, y1, x2, y2, workBitmap, mask);
}

void TImvoraProc::EndProcessing(TIEBitmap* workBitmap, TIEMask* mask) {
    if (workBitmap && workBitmap != fIEBitmap) {
        std::unique_ptr<TIEBitmap> copy(workBitmap);
        if (mask && fIEBitmap) {
            const bool copyAlpha = copy->HasAlphaChannel() && !copy->GetAlphaChannel()->Full();
            CopyThroughMask(*mask, *fIEBitmap, *copy, copyAlpha, true, false);
        }
    }
    Update();
}

void TImvoraProc::DiscardWorkCopy(TIEBitmap* workBitmap) {
    if (workBitmap && workBitmap != fIEBitmap) delete workBitmap;
}

void TImvoraProc::Update() {
    if (!fAttachedBitmap) return;
    if (fIEBitmap) fIEBitmap->RemoveAlphaChannel(false, 0);
    fAttachedBitmap->Changed();
}

void TImvoraProc::DoFinishWork() {
    if (OnProgress) OnProgress(this, 100);
    if (OnFinishWork) OnFinishWork(this);
}

void TImvoraProc::Clear() {
    if (!PrepareImage({})) return;
    if (fAutoUndo) SaveUndoCaptioned("Clear", usImage);
    fIEBitmap->Fill(static_cast<double>(GetBackground()));
    Update();
    DoFinishWork();
}

int32_t TImvoraProc::RowProgress(int32_t done, int32_t rows) {
    return WorkProgress(Trunc(done * (100.0 / (rows - 1 + 0.5))));
}

// ---- undo and redo ----

void TImvoraProc::PushEntry(std::vector<TUndoEntry>& list, TIEUndoSource source, bool fireEvent) {
    fLastPushAdded = false;
    if (fUndoLimit == 0) return;
    std::unique_ptr<TIEBitmap> copy;
    if (source == usImage) {
        if (!PrepareImage({})) return;
        if (fIEBitmap->Width() >= 2 && fIEBitmap->Height() >= 2) {
            copy = std::make_unique<TIEBitmap>();
            copy->SetFileThreshold(0);
            copy->SetLocation(fUndoLocation);
            copy->Assign(fIEBitmap);
            copy->SetUndoTag(-1);  // no layered view to name a layer
        }
    }
    // The other kinds are written by an image or vector view, which this program lacks.
    if (copy) {
        while (!list.empty() && static_cast<int32_t>(list.size()) >= fUndoLimit) list.erase(list.begin());
        list.push_back(TUndoEntry{std::move(copy), source, std::string()});
        fLastPushAdded = true;
    }
    if (fireEvent && OnSaveUndo) OnSaveUndo(this, source);
}

void TImvoraProc::SaveUndo(TIEUndoSource source) { PushEntry(fUndo, source, true); }

void TImvoraProc::SaveRedo(TIEUndoSource source) { PushEntry(fRedo, source, false); }

void TImvoraProc::SaveUndoCaptioned(const std::string& caption, TIEUndoSource source) {
    if (!PrepareImage({})) return;
    if (fIEBitmap->Width() < 2 || fIEBitmap->Height() < 2) return;
    fLastPushAdded = false;
    SaveUndo(source);
    if (fLastPushAdded && !fUndo.empty()) fUndo.back().caption = caption;
}

void TImvoraProc::RestoreEntry(std::vector<TUndoEntry>& list, int32_t position, bool saveRedo) {
    if (!PrepareImage({})) return;
    const int32_t count = static_cast<int32_t>(list.size());
    if (position < 0 || position >= count) return;
    const int32_t index = count - position - 1;
    if (saveRedo) SaveRedo(list[index].kind);
    const TUndoEntry& entry = list[index];
    if (entry.kind == usImage && entry.image) {
        fIEBitmap->Assign(entry.image.get());
        Update();
    }
}

void TImvoraProc::Undo(bool saveRedo) { UndoAt(0, saveRedo); }

void TImvoraProc::UndoAt(int32_t position, bool saveRedo) { RestoreEntry(fUndo, position, saveRedo); }

void TImvoraProc::Redo() { RedoAt(0); }

void TImvoraProc::RedoAt(int32_t position) { RestoreEntry(fRedo, position, false); }

void TImvoraProc::ClearUndoAt(int32_t position) {
    const int32_t count = GetUndoCount();
    if (position < 0 || position >= count) return;
    fUndo.erase(fUndo.begin() + (count - position - 1));
}

void TImvoraProc::ClearRedo() {
    if (!fRedo.empty()) fRedo.pop_back();
}

void TImvoraProc::ClearAllUndo() {
    while (!fUndo.empty()) fUndo.erase(fUndo.begin());
}

void TImvoraProc::ClearAllRedo() {
    while (!fRedo.empty()) fRedo.erase(fRedo.begin());
}

TIEUndoSource TImvoraProc::GetUndoKind(int32_t index) const {
    return index >= 0 && index < GetUndoCount() ? fUndo[index].kind : usNone;
}

TIEUndoSource TImvoraProc::GetRedoKind(int32_t index) const {
    return index >= 0 && index < GetRedoCount() ? fRedo[index].kind : usNone;
}

std::string TImvoraProc::GetUndoCaption(int32_t index) const {
    return index >= 0 && index < GetUndoCount() ? fUndo[index].caption : std::string();
}

std::string TImvoraProc::GetRedoCaption(int32_t index) const {
    return index >= 0 && index < GetRedoCount() ? fRedo[index].caption : std::string();
}

// ---- resampling ----

bool ResampleTargetSize(int32_t sw, int32_t sh, int32_t newWidth, int32_t newHeight, int32_t& width, int32_t& height) {
    if (sw <= 0 || sh <= 0 || (newWidth < 0 && newHeight < 0)) return false;
    // 64-bit products: a large picture times a large side must not wrap around.
    int64_t w;
    if (newWidth == -1)
        w = int64_t{sw} * (newHeight == 0 ? sh : Magnitude(newHeight)) / sh;
    else
        w = newWidth == 0 ? sw : Magnitude(newWidth);
    width = ToSide(w);
    int64_t h;
    if (newHeight == -1)
        h = int64_t{sh} * width / sw;
    else
        h = newHeight == 0 ? sh : Magnitude(newHeight);
    height = ToSide(h);
    return true;
}

bool TImvoraProc::ResampleInto(TIEBitmap& dest, int32_t newWidth, int32_t newHeight, TResampleFilter filter) {
    if (!PrepareImage({})) return false;
    int32_t width = 0, height = 0;
    if (!ResampleTargetSize(fIEBitmap->Width(), fIEBitmap->Height(), newWidth, newHeight, width, height)) return false;
    // A destination that cannot be had must not pass for a result.
    if (!dest.Allocate(width, height, fIEBitmap->PixelFormat())) return false;
    AdviseHugePages(dest);
    ResampleAlphaAware(*fIEBitmap, dest, filter, this, OnProgress);
    return true;
}

void TImvoraProc::ResampleTo(TIEBitmap& dest, int32_t newWidth, int32_t newHeight, TResampleFilter filter) {
    if (&dest == fIEBitmap) {
        // Allocating the destination would free the very pixels to be read.
        TIEBitmap result;
        if (!ResampleInto(result, newWidth, newHeight, filter)) return;
        InstallResult(result);
        DoFinishWork();
        return;
    }
    if (ResampleInto(dest, newWidth, newHeight, filter)) DoFinishWork();
}

void TImvoraProc::InstallResult(TIEBitmap& result) {
    TIEBitmap& image = *fIEBitmap;
    if (image.Location() == ieTBitmap || image.WrapsMemory() || image.IsAlpha()) {
        // The caller's VCL bitmap (or memory block) must receive the pixels.
        image.Assign(&result);
    } else {
        // The result was laid out as this picture's own storage would be: handing it over
        // saves a second copy of what may be hundreds of megabytes.
        result.MoveStorageTo(image);
    }
}

void TImvoraProc::Resample(int32_t newWidth, int32_t newHeight, TResampleFilter filter) {
    if (!PrepareImage({}) || fIEBitmap->Width() == 0 || fIEBitmap->Height() == 0) return;
    if (fAutoUndo)
        SaveUndoCaptioned("Resample " + std::to_string(newWidth) + "," + std::to_string(newHeight), usImage);
    TIEBitmap result;
    const bool inPlaceable = fIEBitmap->Location() != ieTBitmap;
    result.SetFileThreshold(fIEBitmap->FileThreshold());
    if (inPlaceable) result.SetLocation(fIEBitmap->Location());
    result.SetAllocator(fIEBitmap->Allocator());
    // Only a complete result replaces the picture; the finishing step comes once, after it.
    if (ResampleInto(result, newWidth, newHeight, filter)) InstallResult(result);
    Update();
    DoFinishWork();
}

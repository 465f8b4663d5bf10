/*
 * Composes a reduced picture of the project from scaled copies of the background and the visible
 * image layers, and expands 24-bit rows to 32-bit screen words. Both Prepare and Compose first go
 * through Reduce, which rebuilds only the copies that no longer match. LookOf then sums up how
 * each layer would be drawn, and comparing those looks with the previous ones tells Compose the
 * lowest layer from which it must draw again. ComposeBelow keeps the part underneath for the next
 * step.
 */
#include "editing/view_composition.h"

#include <algorithm>
#include <cstring>

#include "editing/document.h"
#include "editing/layer_files.h"
#include "effects/mypix.h"
#include "effects/resize_rows.h"
#include "imaging/parallel_rows.h"
#include "platform/arith.h"

int64_t LivePreviewMinPixels = 4'000'000;

namespace {

// Nearest-neighbour reduction of 32-bit rows, the transparency byte included.
void ReduceNearest32(const TPixelRows& source, TBitmap& target, int32_t width, int32_t height) {
    target.SetPixelFormat(pf32bit);
    target.SetSize(width, height);
    const int32_t sw = source.Width, sh = source.Height;
    // The source column of each target column is worked out once and shared read-only by the
    // bands, which write separate rows. Reducing 10 columns to 4 picks columns 0, 2, 5 and 7. The
    // product is taken in 64 bits so that it cannot overflow.
    std::vector<int32_t> column(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x)
        column[static_cast<size_t>(x)] = std::min(sw - 1, static_cast<int32_t>(int64_t{x} * sw / width));
    parallel_rows::ForEachBand(0, height, 4 * int64_t{width}, true, [&](int64_t y0, int64_t y1) {
        for (int32_t y = static_cast<int32_t>(y0); y < y1; ++y) {
            const auto* from = reinterpret_cast<const uint32_t*>(
                source.Row(std::min(sh - 1, static_cast<int32_t>(int64_t{y} * sh / height))));
            auto* to = reinterpret_cast<uint32_t*>(target.ScanLine(y));
            for (int32_t x = 0; x < width; ++x) to[x] = from[column[static_cast<size_t>(x)]];
        }
    });
}

// The reduced picture of image layer i at the scales fx, fy: read from the layer cache's
// rows where it holds the layer, so that no copy of the full layer is made. False when the
// layer is not a 32-bit picture.
bool ReduceLayer(int32_t i, long double fx, long double fy, bool smooth, TBitmap& reduced) {
    // Declared outside the branch because rows may point into its pixels until the reduction below
    // has finished.
    TBitmap loaded;
    TPixelRows rows;
    if (!LayerCacheHasBitmap(i) || !LayerStreamRows(*LayerCache[i].Bitmap, rows)) {
        LoadLayerBitmap(false, i, loaded);
        if (loaded.PixelFormat() != pf32bit || loaded.Empty()) return false;
        rows = {loaded.ScanLine(0), loaded.RowLength(), loaded.Width(), loaded.Height()};
    }
    // A layer 3 pixels wide at scale 0.1 rounds to 0 and is raised to 1. An empty result would
    // also make Reduce scale the layer anew at every call.
    const int32_t w = std::max(1, Round(rows.Width * fx)), h = std::max(1, Round(rows.Height * fy));
    if (smooth && w >= 3 && h >= 3)
        ResizeBilinear32Rows(rows, reduced, w, h);
    else
        ReduceNearest32(rows, reduced, w, h);
    return true;
}

}  // namespace

bool TViewComposition::Fits(double zoom) {
    if (!PictureLoaded || zoom <= 0 || zoom >= 1.0) return false;
    // The product needs 64 bits for large pictures. At the default limit 2000 x 2000 still
    // qualifies, while 2000 x 1999 does not.
    if (int64_t{BackgroundBitmap.Width()} * BackgroundBitmap.Height() < LivePreviewMinPixels) return false;
    for (int32_t t = 1; t <= TextLayerCount && t <= kTextLayerSlots; ++t)
        if (TextLayerVisible[t]) return false;
    return true;
}

// An empty fBackground is what makes the next Reduce start over. fMade keeps counting, so a look
// taken before the clear cannot equal that of a visible layer reduced afterwards. The picture
// Compose returned is emptied too.
void TViewComposition::Clear() {
    fBackground.SetSize(0, 0);
    fLayers.clear();
    fBelow.SetSize(0, 0);
    fBelowLooks.clear();
    fLastLooks.clear();
    fComposed.SetSize(0, 0);
}

TViewComposition& LiveViewComposition() {
    static TViewComposition composition;
    return composition;
}

void TViewComposition::Prepare(const TRect& source, int32_t width, int32_t height, bool smooth) {
    if (!Reduce(source, width, height, smooth)) {
        Clear();
        return;
    }
    // The Layers window changes the selected layer: what lies below it is composed now.
    fLastLooks.clear();
    for (int32_t i = 1; i <= LayerCount && i <= kLayerSlots; ++i) fLastLooks.push_back(LookOf(i));
    // With layer 3 of 5 selected, layers 1 and 2 go into fBelow. When layer 3 then changes,
    // Compose finds the first two looks equal and draws only layers 3 to 5. A selection of 0 or 1
    // gives 0, the bare background.
    const int32_t below = std::clamp(CurrentLayer - 1, 0, static_cast<int32_t>(fLastLooks.size()));
    ComposeBelow(below);
    CopyBitmapInto(below > 0 ? fBelow : fBackground, fComposed);
}

// A hidden layer yields the default look, so moving it while hidden causes no recomposition. For a
// visible layer Reduce must have run first, since its entry in fLayers is read here.
TViewComposition::TLook TViewComposition::LookOf(int32_t i) const {
    if (!LayerVisible[i]) return {};
    return {true, LayerTransparency[i], LayerBlendMode[i], LayerX[i], LayerY[i], fLayers[static_cast<size_t>(i)]->Made};
}

void TViewComposition::ComposeLayer(int32_t i, TBitmap& out) const {
    if (!LayerVisible[i]) return;
    const long double fx = static_cast<long double>(fWidth) / (fSource.Right - fSource.Left),
                      fy = static_cast<long double>(fHeight) / (fSource.Bottom - fSource.Top);
    // Positions are taken relative to the shown rectangle and then scaled: with the rectangle
    // starting at 200 and a scale of 0.25, a layer at 600 lands at 100.
    PixelLibrary().CompositeLayer32(out, fLayers[static_cast<size_t>(i)]->Picture, LayerTransparency[i],
                                    Round((LayerX[i] - fSource.Left) * fx), Round((LayerY[i] - fSource.Top) * fy), 0,
                                    static_cast<TBlendMode>(LayerBlendMode[i]), true);
}

void TViewComposition::ComposeBelow(int32_t count) {
    // Counts the leading layers whose looks still match. Layers can be added on top of fBelow but
    // not taken out: holding 1 and 2, a count of 4 adds 3 and 4, whereas holding 1 to 4, a count
    // of 2 starts from the background.
    size_t kept = 0;
    while (kept < fBelowLooks.size() && kept < static_cast<size_t>(count) &&
           fBelowLooks[kept] == LookOf(static_cast<int32_t>(kept) + 1))
        ++kept;
    if (kept < fBelowLooks.size() || fBelow.Empty()) {
        // It holds a layer that has changed since, or that is no longer below: start again.
        CopyBitmapInto(fBackground, fBelow);
        fBelowLooks.clear();
    }
    for (int32_t i = static_cast<int32_t>(fBelowLooks.size()) + 1; i <= count; ++i) {
        ComposeLayer(i, fBelow);
        fBelowLooks.push_back(LookOf(i));
    }
}

bool TViewComposition::Reduce(const TRect& source, int32_t width, int32_t height, bool smooth) {
    const int32_t sw = source.Right - source.Left, sh = source.Bottom - source.Top;
    if (width < 1 || height < 1 || sw < 1 || sh < 1 || BackgroundBitmap.Empty()) return false;
    // Of the background only the size is compared, so after its pixels change at the same size the
    // caller has to call Clear first.
    if (fBackground.Empty() || !(source == fSource) || width != fWidth || height != fHeight || smooth != fSmooth ||
        fPictureWidth != BackgroundBitmap.Width() || fPictureHeight != BackgroundBitmap.Height()) {
        Clear();
        fSource = source;
        fWidth = width;
        fHeight = height;
        fSmooth = smooth;
        fPictureWidth = BackgroundBitmap.Width();
        fPictureHeight = BackgroundBitmap.Height();
        fBackground.SetPixelFormat(pf24bit);
        fBackground.SetSize(width, height);
        // The background reduced exactly as the view reduces the full composition.
        PixelLibrary().StretchRectInto(smooth, BackgroundBitmap, fBackground, source, {0, 0, width, height});
    }
    const long double fx = static_cast<long double>(width) / sw, fy = static_cast<long double>(height) / sh;
    while (fLayers.size() <= static_cast<size_t>(std::max(LayerCount, 0))) fLayers.push_back(std::make_unique<TReducedLayer>());
    for (int32_t i = 1; i <= LayerCount && i <= kLayerSlots; ++i) {
        // A hidden layer keeps its earlier reduction, which serves again when it is shown if the
        // cache still holds the same stream.
        if (!LayerVisible[i]) continue;
        TReducedLayer& reduced = *fLayers[static_cast<size_t>(i)];
        const TMemoryStream* stream = LayerCacheHasBitmap(i) ? LayerCache[i].Bitmap.get() : nullptr;
        // A visible layer that is not in the cache is reduced at every call. Its new Made number
        // changes its look, so it and the layers above it are composed again.
        if (reduced.Picture.Empty() || !stream || stream != reduced.Stream) {
            reduced.Made = ++fMade;
            if (!ReduceLayer(i, fx, fy, smooth, reduced.Picture)) return false;
            // Only a layer the cache holds is known unchanged at the next step.
            reduced.Stream = LayerCacheHasBitmap(i) ? LayerCache[i].Bitmap.get() : nullptr;
        }
    }
    return true;
}

const TBitmap* TViewComposition::Compose(const TRect& source, int32_t width, int32_t height, bool smooth) {
    if (!Reduce(source, width, height, smooth)) return nullptr;
    TBitmap& out = fComposed;
    std::vector<TLook> looks;
    for (int32_t i = 1; i <= LayerCount && i <= kLayerSlots; ++i) looks.push_back(LookOf(i));
    // The layers below the lowest one changed since the last step compose as they did then.
    size_t below = 0;
    while (below < looks.size() && below < fLastLooks.size() && looks[below] == fLastLooks[below]) ++below;
    // Nothing changed: what is kept below serves as it is.
    if (below == looks.size() && looks.size() == fLastLooks.size()) below = std::min(below, fBelowLooks.size());
    // fBelow is copied rather than drawn into, because the upper layers go onto the copy and must
    // not end up in what is kept for the next step.
    if (below == 0) {
        CopyBitmapInto(fBackground, out);
    } else {
        ComposeBelow(static_cast<int32_t>(below));
        CopyBitmapInto(fBelow, out);
    }
    // Index below is the first differing look, counted from 0, while layers count from 1, hence
    // the start at below + 1.
    for (size_t i = below + 1; i <= looks.size(); ++i) ComposeLayer(static_cast<int32_t>(i), out);
    fLastLooks = std::move(looks);
    out.Changed();
    return &out;
}

void ExpandRowsForScreen(const TBitmap& picture, const TRect& r, uint8_t* target, int64_t stride) {
    // The rectangle is clipped to the picture, but target offsets still count from its own corner:
    // with r.Left at -10, writing starts at column 10 of the target.
    const int32_t left = std::max(r.Left, 0), right = std::min(r.Right, picture.Width());
    const int32_t top = std::max(r.Top, 0), bottom = std::min(r.Bottom, picture.Height());
    if (left >= right || top >= bottom || picture.PixelFormat() != pf24bit) return;
    const int32_t width = right - left;
    parallel_rows::ForEachBand(top, bottom, 7 * int64_t{width}, true, [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            // Pixels are stored blue, green, red, so the bytes 0x10, 0x20, 0x30 become 0xFF302010.
            const uint8_t* from = picture.ScanLine(static_cast<int32_t>(y)) + 3 * static_cast<size_t>(left);
            auto* to = reinterpret_cast<uint32_t*>(target + (y - r.Top) * stride) + (left - r.Left);
            for (int32_t x = 0; x < width; ++x, from += 3)
                to[x] = 0xFF000000u | uint32_t{from[2]} << 16 | uint32_t{from[1]} << 8 | from[0];
        }
    });
}

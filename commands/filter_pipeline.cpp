/*
 * Runs one filter job on a bitmap: the result first takes the unfiltered pixels, the operation
 * found for the job's id changes them in place, and shared steps then mix the unfiltered picture
 * back in. These steps have a fixed order, applying method, channel choice, selection, because
 * each works on what the one before it left. The unfiltered picture must therefore survive until
 * the end, and only a job without any of them may filter the source's own pixels. The rectangle
 * and scale travel in the job, and FilterArea computes them for each view. The layer preview is a
 * separate path that composes a picture over a checkerboard.
 */
#include "commands/filter_pipeline.h"

#include <algorithm>

#include "editing/document.h"
#include "effects/mypix.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

namespace {

// The box a fade runs across: the selection's bounding box over the whole picture when a
// selection is active, else the work area; in working-picture coordinates.
TRect FadeBox(const TFilterJob& job) {
    TRect box = job.WorkArea;
    if (job.Selection && job.Selection->Mask && job.Selection->Mask->Width() > 0) {
        int32_t l = 0, t = 0, r = 0, b = 0;
        GetMaskBounds(*job.Selection->Mask, l, t, r, b);
        // The edges are exclusive, so one is added to the last selected column and row: columns 10
        // to 19 give 10 to 20.
        box = {l, t, r + 1, b + 1};
    }
    const double s = job.Area.Scale;
    const auto scaled = [s](int32_t v, int32_t offset) {
        // The offset is subtracted in long double, where it cannot overflow. Unlike GradientBox,
        // the box is not cut to the picture, so a fade may start or end outside it.
        return ClampedRound((static_cast<long double>(v) - offset) * s, INT32_MIN / 2, INT32_MAX / 2);
    };
    return {scaled(box.Left, job.LayerX), scaled(box.Top, job.LayerY), scaled(box.Right, job.LayerX),
            scaled(box.Bottom, job.LayerY)};
}

void ApplyMethod(const TFilterJob& job, const TBitmap& source, TBitmap& result, Tmypix& pix) {
    const int32_t k = job.Settings.ApplyingMethod;
    const int32_t p = std::clamp(job.Settings.Percent, 0, 100);
    const TRect& r = job.Area.Rect;
    // Method 0, like nothing chosen, falls through both branches and keeps the full filter result.
    // Methods 1 and 2 mix evenly by the percentage, in mode 0 or as a dissolve.
    if (k == 1 || k == 2) {
        pix.BlendFilteredResult(k == 1 ? 0 : kDissolveMode, source, result, r.Left, r.Top, r.Right, r.Bottom, p);
    } else if (k >= 3 && k <= 12) {
        const TRect fade = FadeBox(job);
        // Methods 3 to 12 become fade kinds 0 to 9, and the percentage is turned round: 30 passes
        // 0.7. The rectangle limits the pixels changed, the fade box only sets where the fade
        // runs.
        pix.ApplyWithGradientFade(TBlendMode::Normal, source, result, 1 - p / 100.0, r, fade.Left, fade.Top,
                                  fade.Right, fade.Bottom, k - 3);
    }
}

void KeepChannels(const TFilterJob& job, const TBitmap& source, TBitmap& result, Tmypix& pix) {
    // Which channels keep the filter's result for "R", "G", "B", "R,G", "R,B", "G,B".
    struct TKept {
        bool r, g, b;
    };
    constexpr TKept kKept[] = {{true, false, false}, {false, true, false}, {false, false, true},
                               {true, true, false},  {true, false, true},  {false, true, true}};
    const int32_t c = job.Settings.Channels;
    if (c < 1 || c > 6) return;
    const TKept& kept = kKept[c - 1];
    const TRect& r = job.Area.Rect;
    // The flags are inverted because this copies channels back from the source: "R,G" (choice 4,
    // row 3 of the table) copies only blue, so red and green keep the filter's result.
    pix.CopyChannels(result, source, r.Left, r.Top, r.Right, r.Bottom, !kept.r, !kept.g, !kept.b);
}

// Puts the source back where the selection does not reach and blends by the selection
// picture's grey where it reaches partly.
void MergeSelection(const TFilterJob& job, const TBitmap& source, TBitmap& result) {
    // Dereferenced without a test: callers check that the job has a selection first.
    const TFilterSelection& sel = *job.Selection;
    if (!sel.Mask || !sel.Picture) return;
    const TBitmap& picture = *sel.Picture;
    const bool grey8 = picture.PixelFormat() == pf8bit;
    const int32_t pictureBytes = grey8 ? 1 : TBitmap::BitsOf(picture.PixelFormat()) / 8;
    // Formats under 8 bits per pixel come out as 0 bytes and cannot be read by byte, so the result
    // is left as it is.
    if (pictureBytes < 1) return;
    // Rows are read and written directly, so the rectangle is cut to the smaller of the two
    // bitmaps.
    const TRect r = {std::max(0, job.Area.Rect.Left), std::max(0, job.Area.Rect.Top),
                     std::min({job.Area.Rect.Right, result.Width(), source.Width()}),
                     std::min({job.Area.Rect.Bottom, result.Height(), source.Height()})};
    // The scale is a divisor below, so zero or a negative value is replaced by 1.
    const long double s = job.Area.Scale > 0 ? job.Area.Scale : 1;
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        // Goes back from the working picture to the full one: row 10 at scale 0.5 with the layer
        // at 30 reads selection row 50.
        const int32_t py = ClampedRound(y / s + job.LayerY, INT32_MIN / 2, INT32_MAX / 2);
        const uint8_t* src = source.ScanLine(y);
        uint8_t* dst = result.ScanLine(y);
        for (int32_t x = r.Left; x < r.Right; ++x) {
            const int32_t px = ClampedRound(x / s + job.LayerX, INT32_MIN / 2, INT32_MAX / 2);
            if (px < 0 || py < 0 || px >= picture.Width() || py >= picture.Height()) continue;
            uint8_t* d = dst + 3 * x;
            const uint8_t* o = src + 3 * x;
            const bool inMask = px < sel.Mask->Width() && py < sel.Mask->Height();
            if (!inMask || (*sel.Mask)[px][py] == 0) {
                d[0] = o[0], d[1] = o[1], d[2] = o[2];
                continue;
            }
            // Grey 0 keeps the filtered value and 255 restores the source. With 200 filtered, 100
            // in the source and a grey of 51, the result is 200 - 100 * 51 / 255 = 180.
            const int32_t m = picture.ScanLine(py)[pictureBytes * px];
            for (int32_t c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>(std::clamp(Round(d[c] + (o[c] - d[c]) * m / 255.0L), 0, 255));
        }
    }
}

}  // namespace

TFilterArea FilterArea(TFilterView view, int32_t W, int32_t H, double s, const TRect& workArea, int32_t layerX,
                       int32_t layerY, int32_t scrollX, int32_t scrollY, int32_t boxWidth, int32_t boxHeight) {
    // 64-bit sums: a work area near the limits less a far offset must not wrap.
    const auto off = [](int32_t v, int32_t o) { return static_cast<int64_t>(v) - o; };
    const auto fit = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    TFilterArea area;
    switch (view) {
    case TFilterView::Apply:
        area.Rect = {fit(std::max<int64_t>(0, off(workArea.Left, layerX))), fit(std::max<int64_t>(0, off(workArea.Top, layerY))),
                     fit(std::min<int64_t>(W, off(workArea.Right, layerX))),
                     fit(std::min<int64_t>(H, off(workArea.Bottom, layerY)))};
        area.Scale = 1;
        break;
    case TFilterView::Fit: {
        // The offset is already off when a value arrives here, and W and H are then the size of
        // the fitted picture, so the limits apply after scaling.
        const auto scaled = [s](int64_t v) { return static_cast<int64_t>(ClampedRound(v * static_cast<long double>(s), INT32_MIN, INT32_MAX)); };
        area.Rect = {fit(std::max<int64_t>(0, scaled(off(workArea.Left, layerX)))),
                     fit(std::max<int64_t>(0, scaled(off(workArea.Top, layerY)))),
                     fit(std::min<int64_t>(W, scaled(off(workArea.Right, layerX)))),
                     fit(std::min<int64_t>(H, scaled(off(workArea.Bottom, layerY))))};
        area.Scale = s;
        break;
    }
    case TFilterView::Actual:
        // The tightest of three limits wins on each side. Scrolled to 200 with a box 400 wide, a
        // work area of 0 to 500 and a picture 1000 wide, the rectangle runs from 200 to 500.
        area.Rect = {fit(std::max<int64_t>({0, off(workArea.Left, layerX), scrollX})),
                     fit(std::max<int64_t>({0, off(workArea.Top, layerY), scrollY})),
                     fit(std::min<int64_t>({W, off(workArea.Right, layerX), static_cast<int64_t>(boxWidth) + scrollX})),
                     fit(std::min<int64_t>({H, off(workArea.Bottom, layerY), static_cast<int64_t>(boxHeight) + scrollY}))};
        area.Scale = 1;
        break;
    }
    return area;
}

namespace {
// Must stay true for every job whose later steps read the source. A new step after the filter
// needs its condition here too, or it will be skipped and its source may already be given away.
bool NeedsUnfiltered(const TFilterJob& job) {
    return job.Settings.ApplyingMethod >= 1 || job.Settings.Channels >= 1 || job.Selection;
}

void RunFilterOperation(const TFilterJob& job, TBitmap& working) {
    if (working.PixelFormat() != pf24bit) working.SetPixelFormat(pf24bit);
    Tmypix& pix = PixelLibrary();
    const TRect& r = job.Area.Rect;
    // FilterArea can return a right below the left when the work area misses the picture; then no
    // filter runs, but the picture has already become 24-bit.
    if (r.Left <= r.Right && r.Top <= r.Bottom && job.Id >= 0 && job.Id < kFilterCount) {
        if (const TFilterOperation operation = FindFilterOperation(job.Id)) {
            // Operations write to the outcome through a reference, so a job without one gets a
            // local that is thrown away.
            TFilterOutcome unused;
            TFilterContext context{working, r, job.Area.Scale, job.Settings, pix, job.Outcome ? *job.Outcome : unused, &job};
            operation(context);
        }
    }
}
}  // namespace

void RunFilter(TBitmap&& source, const TFilterJob& job, TBitmap& result) {
    if (NeedsUnfiltered(job) || &source == &result) {
        RunFilter(static_cast<const TBitmap&>(source), job, result);
        return;
    }
    // A swap instead of a copy: source is left with the pixels result held before, so the caller
    // must not go on using it as the unfiltered picture.
    result.Swap(source);
    RunFilterOperation(job, result);
}

void RunFilter(const TBitmap& source, const TFilterJob& job, TBitmap& result) {
    // The filter works in result itself; source stays as it was whatever happens.
    TBitmap& working = result;
    working.Assign(source);
    RunFilterOperation(job, working);
    if (!NeedsUnfiltered(job)) return;
    // The unfiltered picture for the post-processing, in the working picture's form.
    const TBitmap* original = &source;
    TBitmap converted;
    // The later steps read three bytes per pixel, so another format is converted in a copy; a
    // 24-bit source is used directly.
    if (source.PixelFormat() != pf24bit) {
        converted.Assign(source);
        converted.SetPixelFormat(pf24bit);
        original = &converted;
    }
    FinishFilterResult(*original, job, working);
}

void FinishFilterResult(const TBitmap& source, const TFilterJob& job, TBitmap& result) {
    Tmypix& pix = PixelLibrary();
    ApplyMethod(job, source, result, pix);
    KeepChannels(job, source, result, pix);
    // Last, so that pixels outside the selection return to the source whatever the method and
    // channel steps did to them.
    if (job.Selection) MergeSelection(job, source, result);
}

void KeepToSelection(const TBitmap& source, const TFilterJob& job, TBitmap& result) {
    if (job.Selection) MergeSelection(job, source, result);
}

void ComposeLayerPreview(TBitmap& picture, const TBitmap& alpha, const TRect& rect) {
    Tmypix& pix = PixelLibrary();
    TBitmap grey;
    grey.Assign(alpha);
    TBitmap layer;
    // The colours are saved in a layer first, because the picture itself is about to become the
    // background.
    layer.Assign(picture);
    if (layer.PixelFormat() != pf24bit) layer.SetPixelFormat(pf24bit);
    pix.SetAlphaFromGray(layer, grey);
    picture.SetPixelFormat(pf24bit);
    // White must be laid before the checkerboard, which then covers it only inside rect. The three
    // bytes per pixel rely on the conversion to 24-bit just above.
    for (int32_t y = 0; y < picture.Height(); ++y) std::fill_n(picture.ScanLine(y), 3 * picture.Width(), uint8_t{255});
    pix.DrawCheckerboard(picture, rect.Left, rect.Top, rect.Right, rect.Bottom, -1);
    pix.CompositeLayer32(picture, layer, 0, 0, 0, 0, TBlendMode::Normal, true);
}

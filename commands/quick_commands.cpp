/*
 * Runs a one-click command on a bitmap: looks its id up in kQuickOperations, works out the
 * rectangle to change and hands both to an engine. ApplyQuickCommandTo takes the colour and tone
 * commands; with a selection it copies the pixels first, runs the operation, then uses the copy to
 * bring back what lies outside. ApplyGeometryCommandTo takes rotation and auto crop, ignores the
 * selection and returns how far a layer's origin moved. Rectangles passed between these functions
 * exclude their right and bottom edges, and EngineRect converts them for calls that include them.
 */
#include "commands/quick_commands.h"

#include <algorithm>
#include <cstring>

#include "commands/clarify.h"
#include "commands/watermark_tags.h"
#include "editing/document.h"
#include "editing/selection.h"
#include "effects/be_histogram.h"
#include "effects/be_mask.h"
#include "effects/bitmap_editor.h"
#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "imaging/imvora_proc.h"
#include "platform/vcl_bitmap.h"

// The row lives as long as the program, so the pointer stays valid; callers must handle nullptr
// for an unknown id.
const TQuickOperation* FindQuickOperation(int32_t id) {
    for (const TQuickOperation& op : kQuickOperations)
        if (op.Id == id) return &op;
    return nullptr;
}

// These ids repeat the Rotate and AutoCrop rows of kQuickOperations and must be kept in step with
// them. A geometry id left out here would reach RunOperation, whose cases for it do nothing.
bool IsGeometryCommand(int32_t id) { return id == 16 || id == 17 || id == 18 || id == 48; }

TRect SelectionBoundsInArea(const TMaskArray& mask, const TRect& area) {
    const int32_t x0 = std::max(0, area.Left), y0 = std::max(0, area.Top);
    const int32_t x1 = std::min(area.Right, mask.Width()), y1 = std::min(area.Bottom, mask.Height());
    // Starts inside out, so the first set cell pulls all four edges onto itself. If the area
    // overlaps the mask but has no set cell, the box stays that way and Left >= Right marks it as
    // empty.
    TRect box{x1, y1, x0, y0};
    for (int32_t x = x0; x < x1; ++x) {
        const uint8_t* column = mask[x];
        for (int32_t y = y0; y < y1; ++y)
            if (column[y]) {
                box.Left = std::min(box.Left, x);
                box.Right = std::max(box.Right, x + 1);
                box.Top = std::min(box.Top, y);
                box.Bottom = std::max(box.Bottom, y + 1);
            }
    }
    return box;
}

TRect QuickProcessingRect(const TRect& workArea, const TMaskArray* selection, int32_t offsetX, int32_t offsetY,
                          int32_t width, int32_t height) {
    const TRect area = selection ? SelectionBoundsInArea(*selection, workArea) : workArea;
    // Works in 64 bits and clamps, since subtracting a negative offset from a large edge could
    // overflow int32_t.
    const auto shift = [](int32_t v, int32_t by) {
        return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(v) - by, INT32_MIN, INT32_MAX));
    };
    TRect r{shift(area.Left, offsetX), shift(area.Top, offsetY), shift(area.Right, offsetX),
            shift(area.Bottom, offsetY)};
    // With a work area from 100 to 300 and a layer at 150 that is 100 wide, the edges become -50
    // and 150, then 0 and 100. Where nothing overlaps, the edges end up crossed, which callers
    // must take as empty.
    r.Left = std::max(0, r.Left);
    r.Top = std::max(0, r.Top);
    r.Right = std::min(width, r.Right);
    r.Bottom = std::min(height, r.Bottom);
    return r;
}

// 3000 x 2000 gives 5000 / 850 = 5, 800 x 40 gives 0 raised to 1, and 6000 x 4000 gives 11 cut to
// 7.
int32_t QuickSizeStep(int32_t width, int32_t height) { return std::min(7, std::max(1, (width + height) / 850)); }

void MergeSelectionOnLayer(TBitmap& result, const TBitmap& prior, const TBitmap& selectionPicture,
                           const TMaskArray& mask, const TRect& r, int32_t offsetX, int32_t offsetY) {
    // The loops below count on 3 bytes per target pixel and 1 per selection pixel, so other
    // formats return with the result unmerged. ApplyQuickCommandTo converts prior beforehand for
    // this reason.
    if (result.PixelFormat() != pf24bit || prior.PixelFormat() != pf24bit ||
        selectionPicture.PixelFormat() != pf8bit)
        return;
    const int32_t top = std::max(0, r.Top), left = std::max(0, r.Left);
    const int32_t bottom = std::min({r.Bottom, result.Height(), prior.Height()});
    const int32_t right = std::min({r.Right, result.Width(), prior.Width()});
    for (int32_t y = top; y < bottom; ++y) {
        // r and both colour bitmaps are in layer coordinates, the mask and the selection picture
        // in picture coordinates; adding the offset leads from the first to the second. A pixel
        // that falls outside either of those keeps its processed value.
        const int64_t py = static_cast<int64_t>(y) + offsetY;
        if (py < 0 || py >= mask.Height() || py >= selectionPicture.Height()) continue;
        const uint8_t* m = selectionPicture.ScanLine(static_cast<int32_t>(py));
        const uint8_t* p = prior.ScanLine(y);
        uint8_t* t = result.ScanLine(y);
        for (int32_t x = left; x < right; ++x) {
            const int64_t px = static_cast<int64_t>(x) + offsetX;
            if (px < 0 || px >= mask.Width() || px >= selectionPicture.Width()) continue;
            // The mask is indexed column first, unlike the scan lines.
            if (mask[static_cast<int32_t>(px)][py] != 0) continue;
            // A selection byte of 255 gives back the prior value and 0 keeps the result; 64 with
            // result 200 and prior 100 gives (191 * 200 + 64 * 100) / 255 = 174.
            for (int32_t c = 0; c < 3; ++c) t[3 * x + c] = LayerMergeValue(m[px], t[3 * x + c], p[3 * x + c]);
        }
    }
    result.Changed();
}

namespace {

// The adjustment engine's rectangles include their right column and bottom row.
TRect EngineRect(const TRect& r) { return TRect{r.Left, r.Top, r.Right - 1, r.Bottom - 1}; }

// A copy of the rectangle (not empty), processed by the processor.
template <class F>
void ProcessCopy(const TBitmap& target, const TRect& r, TImvoraProc& proc, TBitmap& copy, F process) {
    copy.Assign(target);
    PixelLibrary().CropToRect(copy, r.Left, r.Top, r.Right, r.Bottom);
    TBitmap* previous = proc.AttachedBitmap();
    proc.SetAttachedBitmap(&copy);
    // The processor may be the editor's own while copy is a local of the caller, so the earlier
    // bitmap is attached again on both ways out. Otherwise the processor could be left with a
    // pointer to a destroyed bitmap.
    try {
        process(proc);
    } catch (...) {
        proc.SetAttachedBitmap(previous);
        throw;
    }
    proc.SetAttachedBitmap(previous);
}

// The processor works on a copy of the rectangle, which is then drawn back at its place.
template <class F>
void CopyProcessDraw(TBitmap& target, const TRect& r, TImvoraProc& proc, F process) {
    if (r.Left >= r.Right || r.Top >= r.Bottom) return;
    TBitmap copy;
    ProcessCopy(target, r, proc, copy, process);
    // The rows are copied as raw bytes, so the copy needs the target's pixel format again if the
    // process changed it.
    if (copy.PixelFormat() != target.PixelFormat()) ConvertPixelFormat(copy, target.PixelFormat());
    const int32_t bytes = TBitmap::BitsOf(target.PixelFormat()) / 8;
    // The smaller size keeps the copying inside both bitmaps should the process have resized the
    // copy.
    const int32_t w = std::min(copy.Width(), r.Right - r.Left), h = std::min(copy.Height(), r.Bottom - r.Top);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(target.ScanLine(r.Top + y) + static_cast<ptrdiff_t>(bytes) * r.Left, copy.ScanLine(y),
                    static_cast<size_t>(bytes) * w);
    target.Changed();
}

void RunOperation(const TQuickOperation& op, TBitmap& target, const TRect& r, const TQuickContext& context) {
    Tmypix& pix = context.PixEngine ? *context.PixEngine : PixelLibrary();
    TImvoraProc scratch;
    TImvoraProc& proc = context.EditorProc ? *context.EditorProc : scratch;
    switch (op.Routine) {
    case TQuickRoutine::ChannelGamma:
        pix.ApplyChannelGamma(target, r.Left, r.Top, r.Right, r.Bottom, op.A, op.B, op.B, op.B);
        break;
    case TQuickRoutine::Negative: pix.InvertRect(target, r.Left, r.Top, r.Right, r.Bottom); break;
    case TQuickRoutine::GrayscaleWeighted:
        pix.GrayscaleWeighted(target, r.Left, r.Top, r.Right, r.Bottom, op.A, op.B);
        break;
    case TQuickRoutine::Equalize: CopyProcessDraw(target, r, proc, [](TImvoraProc& p) { p.HistAutoEqualize(); }); break;
    case TQuickRoutine::AutoWhiteBalance:
        CopyProcessDraw(target, r, proc, [](TImvoraProc& p) { p.WhiteBalance_AutoWhite(); });
        break;
    case TQuickRoutine::WhiteAtColor: {
        const TColor white = context.CurrentColor;
        CopyProcessDraw(target, r, proc, [white](TImvoraProc& p) { p.WhiteBalance_WhiteAt(white); });
        break;
    }
    case TQuickRoutine::AutoContrast:
        pix.AutoLevelsLuminance(target, r.Left, r.Top, r.Right, r.Bottom, static_cast<int32_t>(op.A), false, nullptr);
        break;
    case TQuickRoutine::AutoStretch:
        pix.AutoLevelsPerChannel(target, r.Left, r.Top, r.Right, r.Bottom, static_cast<int32_t>(op.A), false, nullptr);
        break;
    case TQuickRoutine::AutoColors: {
        pix.AutoLevelsPerChannel(target, r.Left, r.Top, r.Right, r.Bottom, static_cast<int32_t>(op.A), false, nullptr);
        if (r.Left >= r.Right || r.Top >= r.Bottom) break;
        // The balanced copy counts for B percent, the levelled picture for the rest.
        TBitmap balanced;
        // The copy is taken after the levelling above, so both sides of the blend are levelled.
        // For id 2, B is 55 and the blend gets 100 - 55 = 45.
        ProcessCopy(target, r, proc, balanced, [](TImvoraProc& p) { p.WhiteBalance_GrayWorld(); });
        pix.BlendBitmapAt(TBlendMode::Normal, balanced, target, r.Left, r.Top, 100 - static_cast<int32_t>(op.B));
        break;
    }
    case TQuickRoutine::AutoSharpen: Tbitmapeditor().AutoSharpen(&target); break;
    case TQuickRoutine::QuickFix: {
        Tbitmapeditor editor;
        editor.ProgressSink = context.Progress;
        editor.QuickFix(&target, EngineRect(r), true);
        break;
    }
    case TQuickRoutine::SmartFlash:
        // The step comes from the whole target and not from r, so a small selection gets the same
        // radius as the full picture.
        Tbitmapeditor().SmartFlash(&target, EngineRect(r), 0, static_cast<int32_t>(op.A),
                                   QuickSizeStep(target.Width(), target.Height()), TbeChannelTableMode::PerChannel, 0,
                                   TBeMaskReduced::Yes);
        break;
    case TQuickRoutine::ReduceHighlights:
        Tbitmapeditor().ReduceHighlights(&target, EngineRect(r), static_cast<int32_t>(op.A),
                                         QuickSizeStep(target.Width(), target.Height()),
                                         TbeChannelTableMode::PerChannel, 0, TBeMaskReduced::Yes);
        break;
    case TQuickRoutine::AutoDynamicRange:
        Tbitmapeditor().ExpandDynamicRange(&target, EngineRect(r), TbeDynamicRangeAmounts{255, 255, 255, 0},
                                           TbeRangeStrength::Gentle, TbeStretchFirst::Yes, nullptr, -1);
        break;
    case TQuickRoutine::AutoDecontrast: {
        Tbitmapeditor editor;
        const int32_t amount = editor.ComputeDecontrastAmount(&target, TRect{0, 0, target.Width(), target.Height()});
        editor.DecontrastNegativeOverlay(&target, EngineRect(r), amount, true);
        break;
    }
    case TQuickRoutine::ToneInHueRange:
        // An id with this routine needs its own row in kToneImprovements; without one the command
        // changes nothing.
        for (const TToneImprovement& tone : kToneImprovements)
            if (tone.Id == op.Id) ApplyToneShiftInHueRange(target, r, tone, pix);
        break;
    case TQuickRoutine::Clarify: ApplyClarify(&target, EngineRect(r), static_cast<int32_t>(op.A)); break;
    case TQuickRoutine::Rotate:
    case TQuickRoutine::AutoCrop: break;  // geometry commands never reach the engine
    case TQuickRoutine::TintTowardColor:
        pix.TintSoftLight(context.CurrentColor, target, r.Left, r.Top, r.Right, r.Bottom);
        break;
    case TQuickRoutine::PixelNoise:
        pix.RemovePixelNoise(target, r.Left, r.Top, r.Right, r.Bottom, static_cast<int32_t>(op.A), op.B != 0);
        break;
    case TQuickRoutine::LuminanceNoise: pix.RemoveJpegArtifacts(target, r.Left, r.Top, r.Right, r.Bottom); break;
    case TQuickRoutine::ChromaNoise: pix.RemoveChromaNoise(target, r.Left, r.Top, r.Right, r.Bottom); break;
    case TQuickRoutine::RemoveRgbNoise: {
        Tbitmapeditor engine;
        engine.RemoveRgbNoise(static_cast<int32_t>(op.A), &target, r);
        break;
    }
    case TQuickRoutine::Watermark:
        // Calling an empty std::function would throw, hence the test. The lambda holds context by
        // reference, so DrawWatermark must not keep it after returning.
        if (context.DrawWatermark)
            context.DrawWatermark(target, [&context](const std::string& line) {
                return ExpandWatermarkTag(line, context.CurrentFileName);
            });
        break;
    }
}

}  // namespace

void ApplyToneShiftInHueRange(TBitmap& target, const TRect& r, const TToneImprovement& tone, Tmypix& pix) {
    if (r.Left >= r.Right || r.Top >= r.Bottom) return;
    TBitmap shifted;
    // The whole target is copied, not r alone, so r names the same pixels in both bitmaps. Id 36,
    // for example, offsets blue by -16 in the copy, and the blend takes that over around hue 84.
    shifted.Assign(target);
    Tbitmapeditor().ApplyChannelToneShift(&shifted, EngineRect(r), TbeChannelAmounts{tone.Blue, tone.Green, tone.Red, 0},
                                          TbeToneShiftMode::Offset);
    pix.BlendByColorMask(TBlendMode::Normal, shifted, target, r, 0, 0, 0, tone.Selectivity, tone.CentreHue,
                         tone.LightnessTarget);
}

void ApplyQuickCommandTo(TBitmap& target, bool onLayer, int32_t id, const TQuickContext& context) {
    // With just one of the two set, the command runs over the work area and nothing is merged
    // back.
    const bool selection = context.SelectionMask && context.SelectionPicture;
    TBitmap prior;
    if (selection) {
        // Must be taken before RunOperation, which changes target in place.
        prior.Assign(target);
        if (prior.PixelFormat() != pf24bit) ConvertPixelFormat(prior, pf24bit);
    }
    const TRect r = QuickProcessingRect(context.WorkArea, selection ? context.SelectionMask : nullptr,
                                        context.OffsetX, context.OffsetY, target.Width(), target.Height());
    // An unknown id skips the run but not the merge. On a layer that merge blends equal bytes, and
    // ((255 - m) * v + m * v) / 255 is v again.
    if (const TQuickOperation* op = FindQuickOperation(id); op && !IsGeometryCommand(id))
        RunOperation(*op, target, r, context);
    if (!selection) return;
    if (onLayer)
        MergeSelectionOnLayer(target, prior, *context.SelectionPicture, *context.SelectionMask, r, context.OffsetX,
                              context.OffsetY);
    else if (!BlendIntoSelection(prior, target, *context.SelectionPicture))
        // A selection picture of another size than the background: the selection's own
        // cells still keep the pixels outside it.
        RestoreOutsideMask(*context.SelectionMask, prior, target);
}

// A 400 x 300 target turns about (200, 150). The alpha turns by the same angle about its own
// centre, so it must have the target's size to keep matching the colour. It goes through 24 bits
// for the turn and comes back as 8-bit grey.
void RotateWithAlpha(TBitmap& target, TBitmap* alpha, double angle, Tmypix& pix) {
    pix.Rotate(target, true, angle, target.Width() / 2, target.Height() / 2);
    if (!alpha) return;
    pix.Gray8To24(*alpha);
    pix.Rotate(*alpha, true, angle, alpha->Width() / 2, alpha->Height() / 2);
    pix.ToGray8(*alpha);
}

TPoint ApplyGeometryCommandTo(TBitmap& target, TBitmap* alpha, int32_t id, bool onLayer, const TQuickContext& context) {
    const TQuickOperation* op = FindQuickOperation(id);
    if (!op) return {0, 0};
    Tmypix& pix = context.PixEngine ? *context.PixEngine : PixelLibrary();
    if (op->Routine == TQuickRoutine::Rotate) {
        // The table holds radians: id 16 passes 1.5707964, a quarter turn. Control then reaches
        // the last return, so a rotation reports no move.
        RotateWithAlpha(target, onLayer ? alpha : nullptr, op->A, pix);
    } else if (op->Routine == TQuickRoutine::AutoCrop) {
        // A layer's search area is moved into its own coordinates; the background shares the
        // picture's, so its offset is 0.
        const TRect search = QuickProcessingRect(context.WorkArea, nullptr, onLayer ? context.OffsetX : 0,
                                                 onLayer ? context.OffsetY : 0, target.Width(), target.Height());
        const TPoint moved = AutoCropTo(target, onLayer ? alpha : nullptr, search, context.AutoCropTolerance, pix);
        return onLayer ? moved : TPoint{0, 0};
    }
    return {0, 0};
}

TPoint AutoCropTo(TBitmap& target, TBitmap* alpha, const TRect& search, int32_t tolerance, Tmypix& pix) {
    if (search.Left >= search.Right || search.Top >= search.Bottom || target.Empty()) return {0, 0};
    const TRect content = DetectCropBorders(search, &target, tolerance);
    // The detected content includes its last column and row while the crop excludes them: content
    // from 10 to 89 becomes a cut from 10 to 90, 80 wide.
    const TRect cut{content.Left, content.Top, content.Right + 1, content.Bottom + 1};
    if (cut.Left < 0 || cut.Top < 0 || cut.Right > target.Width() || cut.Bottom > target.Height() ||
        cut.Left >= cut.Right || cut.Top >= cut.Bottom)
        return {0, 0};
    if (cut.Right - cut.Left == target.Width() && cut.Bottom - cut.Top == target.Height()) return {0, 0};
    pix.CropToRect(target, cut.Left, cut.Top, cut.Right, cut.Bottom);
    if (alpha) pix.CropToRect(*alpha, cut.Left, cut.Top, cut.Right, cut.Bottom);
    return {cut.Left, cut.Top};
}

/*
 * Runs one timed step of the object stamp or the deformer on the working picture and brings the
 * altered part to the view. StampOrDeformStep chooses the engine by CurrentTool and hands it
 * BrushSourceBitmap, BackgroundBitmap and the active selection. The step yields a picture
 * rectangle, which ShowPictureRect converts to view pixels and copies into ViewBuffer before
 * presenting it. StampSizePercent and BrushIntensity are written back, so each step starts from
 * the values the last one left.
 */
#include "editing/window/tool_engines_stamp.h"

#include <algorithm>

#include "editing/brush_masks.h"
#include "editing/brush_random.h"
#include "editing/document.h"
#include "editing/stamp_deformer.h"
#include "editing/tools.h"
#include "editing/tools_settings.h"
#include "editing/window/canvas_tool_state.h"
#include "platform/arith.h"
#include "shell/canvas_image.h"
#include "shell/editor_state.h"
#include "shell/window_hub.h"
#include "editing/window/objects_area.h"
#include "shell/canvas_view.h"
#include "shell/view_mapping.h"

namespace {

// The picture rectangle (inclusive) is copied into the view buffer and shown.
void ShowPictureRect(TMainWindowHub& w, const TRect& r) {
    if (r.Right < r.Left || r.Bottom < r.Top) return;
    if (ViewBuffer.Empty() || ViewBuffer.PixelFormat() != pf24bit) return;
    // Right and Bottom are inclusive, so the far edges are those of the next pixel: columns 4 to 6
    // convert 4 and 7. One more view pixel on the near sides covers rounding.
    const TRect view{std::max(0, ImageToScreenXRound(static_cast<float>(r.Left)) - 1),
                     std::max(0, ImageToScreenYRound(static_cast<float>(r.Top)) - 1),
                     std::min(ViewBuffer.Width() - 1, ImageToScreenXRound(static_cast<float>(r.Right + 1))),
                     std::min(ViewBuffer.Height() - 1, ImageToScreenYRound(static_cast<float>(r.Bottom + 1)))};
    if (view.Right < view.Left || view.Bottom < view.Top) return;
    CopyZoomedRect(view, ViewBuffer, BackgroundBitmap);
    w.CanvasView().PresentViewBuffer();
}

const TMaskArray* ActiveSelection() { return SelectionActive && SelectionMask.Width() > 0 ? &SelectionMask : nullptr; }

}  // namespace

void StampOrDeformStep() {
    TMainWindowHub* w = MainWindowHub();
    if (!w || BrushSourceBitmap.Empty()) return;
    const TPoint g{DragX, DragY};
    // Right below Left means empty, which ShowPictureRect drops, so any other tool redraws
    // nothing.
    TRect changed{0, 0, -1, -1};
    if (CurrentTool == 33) {
        TStampPrint print;
        print.Transparency = Round(BrushScratch);
        print.Percent = StampSizePercent;
        print.Graduality = StampGraduality;
        print.Order = StampFxOrder;
        print.VaryHue = StampVaryHue;
        print.VaryLum = StampVaryLum;
        print.VarySize = StampVarySize;
        changed = StampAt(BrushSourceBitmap, BackgroundBitmap, StampObjectBitmap,
                          StampUseRepository ? &w->ObjectsArea().ObjectStreams : nullptr, print, g, ActiveSelection(),
                          BrushRandom);
        StampSizePercent = print.Percent;
    } else if (CurrentTool == 34) {
        // The radius is read at every step: the slider may move while the button is held.
        const int32_t radius = ToolsSettings.DeformRadius.Position;
        DeformAt(Round(BrushIntensity), radius, 0, static_cast<TDeformKind>(std::clamp(DeformKind, 0, 3)),
                 {BrushSourceBitmap, BackgroundBitmap, g.X, g.Y, ActiveSelection()});
        // Advanced after the deformation: this step uses the old amount, the next one the new.
        BrushIntensity = NextDeformAmount(BrushIntensity, radius);
        changed = {g.X - radius, g.Y - radius, g.X + radius, g.Y + radius};
    }
    ShowPictureRect(*w, changed);
}

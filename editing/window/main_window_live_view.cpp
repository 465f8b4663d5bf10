// The main window's side of live layer changes: the view drawn from the reduced
// composition at once, the full composition a moment after the last change.
#include <QTimer>

#include "editing/composition.h"
#include "editing/document.h"
#include "editing/view_composition.h"
#include "effects/mypix.h"
#include "shell/editor_state.h"
#include "shell/window_hub.h"
#include "shell/canvas_view.h"
#include "shell/view_mapping.h"

namespace {
// A slider dragged steps every few milliseconds; after this pause the full picture follows.
constexpr int kFullCompositionDelayMs = 250;
}  // namespace

void TCanvasView::RedrawCanvasLive() {
    if (!PictureLoaded || RedrawSuppressed) return;
    if (ComposedValid || !TViewComposition::Fits(ZoomFactor)) {
        RedrawCanvas(false, false);
        return;
    }
    if (!Timer_LiveCompose) {
        Timer_LiveCompose = new QTimer(Hub().Form());
        Timer_LiveCompose->setObjectName("Timer_LiveCompose");
        Timer_LiveCompose->setSingleShot(true);
        Timer_LiveCompose->setInterval(kFullCompositionDelayMs);
        QObject::connect(Timer_LiveCompose, &QTimer::timeout, Hub().Form(),
                         std::bind_front(&TCanvasView::FinishLiveRedraw, &CanvasView()));
    }
    // The composition stays stale: whoever needs the full picture composes it as before.
    fLiveRedraw = true;
    try {
        RenderViewBuffer(false, ComposedPicture(), false);
    } catch (...) {
        fLiveRedraw = false;
        throw;
    }
    fLiveRedraw = false;
    UpdateRulers();
    Timer_LiveCompose->start();
}

// Also run whenever something may read the composed picture next (a command, an edit, a
// save) while a live change is still waiting for its full composition.
void TCanvasView::FinishLiveRedraw() {
    if (Timer_LiveCompose) Timer_LiveCompose->stop();
    if (!PictureLoaded || ComposedValid) return;
    fKeepLiveComposition = true;
    try {
        RedrawCanvas(false, false);
    } catch (...) {
        fKeepLiveComposition = false;
        throw;
    }
    fKeepLiveComposition = false;
}

bool TCanvasView::DrawLiveComposition(const TRect& source, const TRect& dest) {
    const TBitmap* composed = LiveViewComposition().Compose(source, dest.Right - dest.Left, dest.Bottom - dest.Top, SmoothZoom);
    if (!composed) return false;
    PixelLibrary().CopyRectClipped(*composed, ViewBuffer, dest, {0, 0});
    return true;
}

void TCanvasView::DropLiveComposition() { LiveViewComposition().Clear(); }

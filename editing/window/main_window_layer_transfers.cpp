// The "Layer" menu items that carry pictures between layers, text layers, the current
// object and the selection: new layers from the object, a text layer or a picture frame,
// the layer as the object, its transparency as the selection, and a text layer converted
// into an image layer or merged into one.
#include <QAction>
#include <QMenu>
#include <filesystem>

#include "editing/current_object.h"
#include "editing/document.h"
#include "editing/editor_helpers.h"
#include "editing/image_layers.h"
#include "editing/layer_files.h"
#include "editing/text_layer_commands.h"
#include "editing/window/layers_window.h"
#include "platform/ui.h"
#include "shell/hourglass.h"
#include "editing/window/editing_area.h"
#include "editing/window/layers_area.h"
#include "shell/canvas_view.h"

// Looks up the Layer menu's transfer actions by object name and binds each one found to its
// handler. The handlers share a pattern: return early without a picture or the layer they need,
// commit a previewed layer resize, then hand the transfer to the editing functions. Those that can
// change what the canvas shows finish with a redraw. The frame import goes straight to
// ImportPngLayers instead.
void TLayersArea::InitLayerTransferItems() {
    struct Item {
        const char* name;
        void (TLayersArea::*handler)();
    };
    const Item items[] = {
        {"FromCurrentObject1", &TLayersArea::FromCurrentObject1Click},
        {"FromCurrentTextLayer1", &TLayersArea::FromCurrentTextLayer1Click},
        {"FromZarvoFramefile1", &TLayersArea::FromZarvoFramefile1Click},
        {"CopytoObject1", &TLayersArea::CopytoObject1Click},
        {"SelectCurrentLayerMask1", &TLayersArea::SelectCurrentLayerMask1Click},
        {"ConverttoImageLayer1", &TLayersArea::ConverttoImageLayer1Click},
        {"MergewithcurrentImageLayer1", &TLayersArea::MergewithcurrentImageLayer1Click},
    };
    for (const Item& item : items) {
        // The search starts under ImageLayer1 and widens to the whole form; a name found in
        // neither place is skipped and the remaining items are still bound.
        QAction* action = ImageLayer1 ? ImageLayer1->findChild<QAction*>(item.name) : nullptr;
        if (!action) action = Hub().Form()->findChild<QAction*>(item.name);
        if (!action) continue;
        action->setProperty("ztConnected", true);
        Hub().ConnectHandler(action, item.handler);
    }
}

void TLayersArea::FromCurrentObject1Click() {
    if (!PictureLoaded) return;
    EditingArea().ApplyPendingLayerResize();
    // On failure the message appears only when the object's file does not exist; other failures
    // are silent here, and the redraw below runs either way.
    if (!NewLayerFromObject(TObjectLayerSource::Menu, "")) {
        if (!std::filesystem::exists(ObjectBitmapFileName())) MessageDlg(kNoObjectText, mtInformation, TMsgDlgButtons{mbOK});
    }
    CanvasView().RedrawCanvas(false, false);
}

// Shares the conversion command, including its checks for a picture and at least one text layer.
void TLayersArea::FromCurrentTextLayer1Click() { ConverttoImageLayer1Click(); }

void TLayersArea::FromZarvoFramefile1Click() { ImportPngLayers(true); }

void TLayersArea::CopytoObject1Click() {
    // Image layers count from 1: with LayerCount 3, CurrentLayer 1 to 3 pass, while 0 returns.
    if (!PictureLoaded || LayerCount < 1 || CurrentLayer < 1 || CurrentLayer > LayerCount) return;
    // Must come before the load, so that the object is taken from the layer after the resize is
    // committed.
    EditingArea().ApplyPendingLayerResize();
    THourglass hourglass;
    TBitmap object;
    LoadLayerBitmap(true, CurrentLayer, object);
    SaveObjectBitmap(object);
}

void TLayersArea::SelectCurrentLayerMask1Click() {
    if (!PictureLoaded) return;
    EditingArea().ApplyPendingLayerResize();
    THourglass hourglass;
    if (SelectCurrentLayerTransparency()) CanvasView().RedrawCanvas(false, true);
}

void TLayersArea::ConverttoImageLayer1Click() {
    if (!PictureLoaded || TextLayerCount < 1) return;
    EditingArea().ApplyPendingLayerResize();
    {
        // The inner block destroys the hourglass before the canvas is redrawn.
        THourglass hourglass;
        ConvertTextLayerToImageLayer(CurrentTextLayer);
    }
    CanvasView().RedrawCanvas(false, false);
}

void TLayersArea::MergewithcurrentImageLayer1Click() {
    if (!PictureLoaded || TextLayerCount < 1) return;
    EditingArea().ApplyPendingLayerResize();
    {
        THourglass hourglass;
        // Only the text layer is passed; the target image layer is left to the callee.
        MergeTextLayerIntoCurrentLayer(CurrentTextLayer);
    }
    CanvasView().RedrawCanvas(false, false);
}

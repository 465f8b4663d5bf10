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
#include "shell/main_window.h"

void TFormMain_Zarvo::InitLayerTransferItems() {
    struct Item {
        const char* name;
        void (TFormMain_Zarvo::*handler)();
    };
    const Item items[] = {
        {"FromCurrentObject1", &TFormMain_Zarvo::FromCurrentObject1Click},
        {"FromCurrentTextLayer1", &TFormMain_Zarvo::FromCurrentTextLayer1Click},
        {"FromZarvoFramefile1", &TFormMain_Zarvo::FromZarvoFramefile1Click},
        {"CopytoObject1", &TFormMain_Zarvo::CopytoObject1Click},
        {"SelectCurrentLayerMask1", &TFormMain_Zarvo::SelectCurrentLayerMask1Click},
        {"ConverttoImageLayer1", &TFormMain_Zarvo::ConverttoImageLayer1Click},
        {"MergewithcurrentImageLayer1", &TFormMain_Zarvo::MergewithcurrentImageLayer1Click},
    };
    for (const Item& item : items) {
        QAction* action = ImageLayer1 ? ImageLayer1->findChild<QAction*>(item.name) : nullptr;
        if (!action) action = findChild<QAction*>(item.name);
        if (!action) continue;
        action->setProperty("ztConnected", true);
        connect(action, &QAction::triggered, this, item.handler);
    }
}

void TFormMain_Zarvo::FromCurrentObject1Click() {
    if (!PictureLoaded) return;
    ApplyPendingLayerResize();
    if (!NewLayerFromObject(TObjectLayerSource::Menu, "")) {
        if (!std::filesystem::exists(ObjectBitmapFileName())) MessageDlg(kNoObjectText, mtInformation, TMsgDlgButtons{mbOK});
    }
    RedrawCanvas(false, false);
}

void TFormMain_Zarvo::FromCurrentTextLayer1Click() { ConverttoImageLayer1Click(); }

void TFormMain_Zarvo::FromZarvoFramefile1Click() { ImportPngLayers(true); }

void TFormMain_Zarvo::CopytoObject1Click() {
    if (!PictureLoaded || LayerCount < 1 || CurrentLayer < 1 || CurrentLayer > LayerCount) return;
    ApplyPendingLayerResize();
    THourglass hourglass;
    TBitmap object;
    LoadLayerBitmap(true, CurrentLayer, object);
    SaveObjectBitmap(object);
}

void TFormMain_Zarvo::SelectCurrentLayerMask1Click() {
    if (!PictureLoaded) return;
    ApplyPendingLayerResize();
    THourglass hourglass;
    if (SelectCurrentLayerTransparency()) RedrawCanvas(false, true);
}

void TFormMain_Zarvo::ConverttoImageLayer1Click() {
    if (!PictureLoaded || TextLayerCount < 1) return;
    ApplyPendingLayerResize();
    {
        THourglass hourglass;
        ConvertTextLayerToImageLayer(CurrentTextLayer);
    }
    RedrawCanvas(false, false);
}

void TFormMain_Zarvo::MergewithcurrentImageLayer1Click() {
    if (!PictureLoaded || TextLayerCount < 1) return;
    ApplyPendingLayerResize();
    {
        THourglass hourglass;
        MergeTextLayerIntoCurrentLayer(CurrentTextLayer);
    }
    RedrawCanvas(false, false);
}

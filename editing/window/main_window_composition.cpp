// The main window's side of the composition: composing the current project's layers for the
// canvas, the small views refreshed from the result, and the current-layer label.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <algorithm>

#include "editing/composition.h"
#include "editing/layer_files.h"
#include "shell/editor_state.h"
#include "shell/hourglass.h"
#include "shell/main_window.h"
#include "commands/window/commands_area.h"
#include "editing/window/layers_area.h"
#include "shell/canvas_view.h"
#include "shell/floating_area.h"
#include "shell/projects_area.h"

void TFormMain_Zarvo::ComposeLayers() {
    const THourglass hourglass;
    // Whatever made this composition may have changed pixels the reduced pictures hold.
    if (!CanvasView().fKeepLiveComposition) CanvasView().DropLiveComposition();
    ComposeProjectPicture();
    LayersArea().RefreshProjectThumbnail(ComposedPicture());
}

void TLayersArea::RefreshProjectThumbnail(TBitmap& bitmap) {
    SetLayerCacheState(true, -2, -2);
    if (NewProjectTabPending) {
        NewProjectTabPending = false;
        ProjectsArea().AddProjectTab();
    }
    ProjectsArea().SetProjectTabPreview(bitmap);
    Hub().UpdateCaption();
    // The Quick Fix panel previews its amounts on the picture as it now is.
    if (CommandsArea().QuickFixPanelVisible()) {
        CommandsArea().LoadQuickFixPreview();
        CommandsArea().QuickFixLivePreview();
    }
    FloatingArea().RefreshHistogramWindow();
}

void TLayersArea::UpdateLayerLabel() {
    QFont font = CanvasView().Label_layer->font();
    std::string text;
    if (TextLayersPageShown) {
        font.setItalic(true);
        text = TextLayerCount == 0 ? "[No Text]" : TextLayerText[std::clamp(CurrentTextLayer, 1, kTextLayerSlots)];
    } else {
        font.setItalic(false);
        text = LayerCount == 0 || CurrentLayer <= 0 || CurrentLayer > kLayerSlots ? "Background"
                                                                                 : LayerNames[CurrentLayer];
    }
    CanvasView().Label_layer->setFont(font);
    CanvasView().Label_layer->setText(QString::fromStdString(LayerLabelText(text)));
}

// Auto > "Quick Fix Wizard..": the Quick Fix panel docked right of the picture, its preview
// of the current layer or background and its suggest, apply and close events.
#include <QAction>
#include <QBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>

#include "commands/window/quick_fix_frame.h"
#include "editing/document.h"
#include "editing/layer_files.h"
#include "editing/selection.h"
#include "editing/undo_ring.h"
#include "effects/bitmap_editor.h"
#include "effects/pixel_access.h"
#include "imaging/resample.h"
#include "shell/hourglass.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "shell/canvas_view.h"
#include "shell/floating_area.h"
#include "shell/projects_area.h"
#include "shell/view_mapping.h"
#include "shell/screen_adjust_forms.h"
#include "shell/services/app_paths.h"
#include "shell/services/screen_adjust.h"

namespace {

TRect WholeOf(const TBitmap& bitmap) { return TRect{0, 0, bitmap.Width() - 1, bitmap.Height() - 1}; }

// Runs the correction on the whole picture with the given amounts; a layer keeps its
// transparency, which the correction does not look after.
void CorrectWith(TBitmap& picture, TbeAutoFixStrengths strengths) {
    TBitmap alpha;
    const bool withAlpha = picture.PixelFormat() == pf32bit;
    if (withAlpha) PixelLibrary().ExtractAlphaToGray8(picture, alpha);
    Tbitmapeditor().AutoFixWithResults(&picture, WholeOf(picture), TbeAutoFixValues::UseGiven, false, strengths);
    if (withAlpha) PixelLibrary().SetAlphaFromGray(picture, alpha);
}

}  // namespace

void TCommandsArea::InitQuickFixCommands() {
    QMenu* autoMenu = nullptr;
    for (QAction* a : Hub().Form()->menuBar()->actions())
        if (a->menu() && a->menu()->title() == "Auto") autoMenu = a->menu();
    if (!autoMenu) autoMenu = Hub().Form()->menuBar()->addMenu("Auto");
    QuickFixWizard1 = Hub().NewMenuAction("Quick Fix Wizard..", "QuickFixWizard1");
    QAction* first = autoMenu->actions().isEmpty() ? nullptr : autoMenu->actions().front();
    autoMenu->insertAction(first, QuickFixWizard1);
    Hub().ConnectHandler(QuickFixWizard1, &TCommandsArea::QuickFixWizard1Click);
    // The correction bar's button is the menu item itself.
    ToolButton_QuickFixWizard = QuickFixWizard1;
    Hub().ToolBar_MenuEdit->addAction(QuickFixWizard1);
    const auto follow = [this] { QuickFixWizard1->setEnabled(ProjectsArea().SaveZarvoProject1->isEnabled()); };
    follow();
    QObject::connect(ProjectsArea().SaveZarvoProject1, &QAction::changed, Hub().Form(), follow);
}

void TCommandsArea::QuickFixWizard1Click() {
    if (!PictureLoaded) return;
    if (!QuickFix_Frame) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const int32_t screenHeight = screen ? screen->geometry().height() : 768;
        QuickFix_Frame = new TQuickFix_Frame(CanvasView().Panel_Window, screenHeight);
        ApplyInterfaceColor(QuickFix_Frame);
        QuickFix_Frame->SetSliderBarColor(QuickFixBarColor(InterfaceColor));
        // Docked at the right edge of the picture area, beside the canvas.
        auto* column = static_cast<QBoxLayout*>(CanvasView().Panel_Window->layout());
        QWidget* area = CanvasView().Panel_Window->findChild<QWidget*>("Panel_CanvasArea", Qt::FindDirectChildrenOnly);
        const int at = area ? column->indexOf(area) : -1;
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        if (at >= 0) {
            column->removeWidget(area);
            row->addWidget(area, 1);
            column->insertLayout(at, row, 1);
        } else
            column->addLayout(row, 1);
        row->addWidget(QuickFix_Frame);
        QuickFix_Frame->OnSuggest = [this] { QuickFixSuggest(); };
        QuickFix_Frame->OnApply = [this] { QuickFixApply(); };
        QuickFix_Frame->OnClose = [this] { QuickFixClosed(); };
        QuickFix_Frame->OnSliderChange = [this] { QuickFixLivePreview(); };
    }
    QuickFix_Frame->SetStrengths({});
    // A picture shown whole stays whole: the panel takes its room from the canvas now, not
    // at the next layout pass, and the picture is fitted again into what is left.
    const bool shownWhole = ViewModeX == 0 && ViewModeY == 0;
    QuickFix_Frame->show();
    // Anchored windows wider than their strip make room for the panel.
    FloatingArea().ArrangeFloatingWindows();
    CanvasView().Panel_Window->layout()->activate();
    LoadQuickFixPreview();
    QuickFixLivePreview();
    if (shownWhole) CanvasView().FitAndCentre(false);
    CanvasView().RedrawCanvas(true, false);
}

void TCommandsArea::LoadQuickFixPreview() {
    if (!QuickFix_Frame || !PictureLoaded) return;
    TBitmap picture;
    if (LayerCount != 0 && CurrentLayer != 0) {
        LoadLayerBitmap(false, CurrentLayer, picture);
        // The colours alone: the preview shows no transparency. (Setting the format would
        // give a blank picture: it keeps no pixels.)
        ConvertPixelFormat(picture, pf24bit);
    } else
        picture.Assign(BackgroundBitmap);
    PixelLibrary().FitIntoBox(picture, QuickFix_Frame->ImvoraView1->width(), QuickFix_Frame->ImvoraView1->height(),
                              false, 0, rfBilinear);
    QuickFix_Frame->PreviewPicture.Assign(picture);
    QuickFix_Frame->StorePristine();
    QuickFix_Frame->ShowPreview();
}

void TCommandsArea::QuickFixLivePreview() {
    if (!QuickFix_Frame) return;
    THourglass hourglass;
    // Every run starts from the picture as loaded, so amounts never pile up.
    QuickFix_Frame->RestorePristine();
    CorrectWith(QuickFix_Frame->PreviewPicture, QuickFix_Frame->Strengths());
    QuickFix_Frame->ShowPreview();
}

void TCommandsArea::QuickFixSuggest() {
    if (!QuickFix_Frame) return;
    THourglass hourglass;
    QuickFix_Frame->RestorePristine();
    TBitmap& preview = QuickFix_Frame->PreviewPicture;
    TbeAutoFixStrengths strengths;
    Tbitmapeditor().AutoFixWithResults(&preview, WholeOf(preview), TbeAutoFixValues::Compute, false, strengths);
    QuickFix_Frame->ShowPreview();
    QuickFix_Frame->SetStrengths(strengths);
}

void TCommandsArea::QuickFixApply() {
    if (!QuickFix_Frame || !PictureLoaded) return;
    SaveUndoStep(CurrentLayer);
    {
        THourglass hourglass;
        const TbeAutoFixStrengths strengths = QuickFix_Frame->Strengths();
        TBitmap selectionPicture;
        const bool selection = SelectionActive;
        if (selection) {
            selectionPicture.LoadFromFile(WorkDir + "maskobj.bmp");
            if (selectionPicture.PixelFormat() != pf8bit) PixelLibrary().ToGray8(selectionPicture);
        }
        TBitmap prior;
        if (LayerCount != 0 && CurrentLayer != 0) {
            const int32_t i = CurrentLayer;
            TBitmap layer;
            LoadLayerBitmap(false, i, layer);
            if (selection) prior.Assign(layer);
            CorrectWith(layer, strengths);
            // A selection picture that does not fit leaves the layer as it was.
            if (!selection || BlendIntoSelectionOnLayer(prior, layer, selectionPicture)) {
                SaveLayerBitmap(i, layer);
                SetLayerCacheState(false, i, i);
            }
        } else {
            if (selection) prior.Assign(BackgroundBitmap);
            CorrectWith(BackgroundBitmap, strengths);
            if (selection && !BlendIntoSelection(prior, BackgroundBitmap, selectionPicture))
                BackgroundBitmap.Assign(prior);
            SetLayerCacheState(false, 0, 0);
        }
    }
    QuickFix_Frame->SetStrengths({});
    // The redraw composes again, which reloads the preview.
    CanvasView().RedrawCanvas(true, false);
}

void TCommandsArea::QuickFixClosed() {
    FloatingArea().ArrangeFloatingWindows();
    CanvasView().RedrawCanvas(true, false);
}

bool TCommandsArea::QuickFixPanelVisible() const { return QuickFix_Frame && !QuickFix_Frame->isHidden(); }

// Edit > "Crop to Work Area" and "Resize to Work Area": the current image layer, or the
// background, cut down or scaled to the work area; Process > the three fills of the work
// area. One undo step each.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <cstring>

#include "commands/work_area_fill.h"
#include "editing/current_gradient.h"
#include "editing/document.h"
#include "editing/retouch_mixers.h"
#include "editing/selection.h"
#include "editing/texture_state.h"
#include "editing/window/gradient_form.h"
#include "editing/window/layers_window.h"
#include "editing/window/texture_window.h"
#include "shell/services/app_paths.h"
#include "editing/layer_files.h"
#include "editing/undo_ring.h"
#include "editing/work_area.h"
#include "effects/mypix.h"
#include "imaging/imvora_proc.h"
#include "platform/ui.h"
#include "shell/editor_state.h"
#include "shell/hourglass.h"
#include "shell/window_hub.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/projects_area.h"
#include "shell/work_area_menus.h"
#include "shell/view_mapping.h"

namespace {

TRect CurrentWorkArea() { return {WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom}; }
TPictureSize BackgroundSize() { return {BackgroundBitmap.Width(), BackgroundBitmap.Height()}; }
// Layer 0 stands for the background; image layers are numbered from 1.
bool OnImageLayer() { return LayerCount != 0 && CurrentLayer != 0; }

// Reads the size of BackgroundBitmap as it is now, so call it only after a command has finished
// resizing the background.
void WholePictureWorkArea() {
    WorkAreaLeft = WorkAreaTop = 0;
    WorkAreaRight = BackgroundBitmap.Width();
    WorkAreaBottom = BackgroundBitmap.Height();
}

// The main menu's "Edit" menu, made after "File" when it is not there yet.
QMenu* EditMenu(QMenuBar* bar, QMenu* file) {
    // The menu is matched by its title with the ampersand, so changing that text in one place
    // would produce a second Edit menu.
    for (QAction* a : bar->actions())
        if (a->menu() && a->menu()->title() == "&Edit") return a->menu();
    auto* menu = new QMenu("&Edit", bar);
    menu->setObjectName("Edit1");
    const QList<QAction*> top = bar->actions();
    const qsizetype at = top.indexOf(file->menuAction());
    // insertMenu places the menu before the given action, hence the one after File. A null action
    // appends it, which covers File being last or absent.
    bar->insertMenu(at >= 0 && at + 1 < top.size() ? top[at + 1] : nullptr, menu);
    return menu;
}

// Scales one half of a layer's split form (colour or transparency, 24-bit each) on its own,
// so that neither bleeds into the other at the seam.
void ResampleHalf(const TBitmap& split, int32_t left, int32_t width, int32_t newWidth, int32_t newHeight,
                  TBitmap& half) {
    // left and width choose the half: in a split 400 pixels wide, 0 and 200 give the colour, 200
    // and 200 the transparency. With left 0 and the full width the function scales a whole
    // picture, as the background branch does.
    half.Assign(split);
    PixelLibrary().CropToRect(half, left, 0, left + width, split.Height());
    TImvoraProc scratch;
    // The editor's shared processor is borrowed when there is one. Its former bitmap must be
    // attached again on both the normal and the failing path, because half may be a local of the
    // caller and the processor would keep a dangling pointer.
    TImvoraProc& proc = EditorProc ? *EditorProc : scratch;
    TBitmap* previous = proc.AttachedBitmap();
    proc.SetAttachedBitmap(&half);
    try {
        proc.Resample(newWidth, newHeight, rfLanczos3);
    } catch (...) {
        proc.SetAttachedBitmap(previous);
        throw;
    }
    proc.SetAttachedBitmap(previous);
}

}  // namespace

void TWorkAreaMenus::InitWorkAreaCommands() {
    QMenu* edit = EditMenu(Hub().Form()->menuBar(), Hub().File1);
    CropBackground1 = Hub().NewMenuAction("Crop to Work Area", "CropBackground1", QKeySequence(Qt::CTRL | Qt::Key_A));
    CropBackground1->setToolTip("Crop to Work Area");
    ResizetoWorkArea1 =
        Hub().NewMenuAction("Resize to Work Area", "ResizetoWorkArea1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    edit->addAction(CropBackground1);
    edit->addAction(ResizetoWorkArea1);
    Hub().ConnectHandler(CropBackground1, &TWorkAreaMenus::CropBackground1Click);
    Hub().ConnectHandler(ResizetoWorkArea1, &TWorkAreaMenus::ResizetoWorkArea1Click);
    // The canvas menu's items run the same commands.
    CroptoWorkArea1->setEnabled(true);
    ResizetoWorkArea2->setEnabled(true);
    Hub().ConnectHandler(CroptoWorkArea1, &TWorkAreaMenus::CropBackground1Click);
    Hub().ConnectHandler(ResizetoWorkArea2, &TWorkAreaMenus::ResizetoWorkArea1Click);
    // Both need a picture.
    const auto follow = [this] {
        // The three fill actions are created only further down, so this lambda must not run before
        // they exist; its first call comes after that loop.
        for (QAction* a : {CropBackground1, ResizetoWorkArea1, FillwithColor1, FillwithGradient1, FillwithTexture1})
            a->setEnabled(ProjectsArea().SaveZarvoProject1->isEnabled());
    };

    // The fills, at the end of the Process menu.
    QMenu* process = nullptr;
    for (QAction* a : Hub().Form()->menuBar()->actions())
        if (a->menu() && a->menu()->title() == "&Process") process = a->menu();
    if (!process) process = Hub().Form()->menuBar()->addMenu("&Process");
    process->addSeparator();
    FillwithColor1 = Hub().NewMenuAction("Fill with Color", "FillwithColor1", QKeySequence(Qt::CTRL | Qt::Key_F));
    FillwithColor1->setToolTip("Fill All Selected Area with Color");
    FillwithGradient1 =
        Hub().NewMenuAction("Fill with Gradient", "FillwithGradient1", QKeySequence(Qt::CTRL | Qt::Key_G));
    FillwithTexture1 = Hub().NewMenuAction("Fill with Texture", "FillwithTexture1", QKeySequence(Qt::CTRL | Qt::Key_T));
    for (QAction* a : {FillwithColor1, FillwithGradient1, FillwithTexture1}) {
        process->addAction(a);
        // The three items share one handler, which tells them apart by the sender it receives.
        Hub().ConnectItem(a, &TWorkAreaMenus::FillClick);
    }
    follow();
    // Sets the state once above and then again whenever the save action changes. With the form as
    // context object, Qt drops the connection when the form is destroyed.
    QObject::connect(ProjectsArea().SaveZarvoProject1, &QAction::changed, Hub().Form(), follow);
}

void TWorkAreaMenus::CropBackground1Click() {
    if (!PictureLoaded) return;
    // The step is recorded first, also when the command then refuses.
    SaveUndoStep(CurrentLayer);
    if (OnImageLayer()) {
        const int32_t i = CurrentLayer;
        TBitmap layer;
        // With false the layer comes at its own width, colour and transparency in one picture;
        // ResizetoWorkArea1Click passes true and gets the split form of double width.
        LoadLayerBitmap(false, i, layer);
        const std::optional<TRect> kept =
            LayerCropRectangle(CurrentWorkArea(), {LayerX[i], LayerY[i]}, {layer.Width(), layer.Height()});
        // No rectangle means there is nothing to cut: the layer stays as it is, and only the work
        // area is reset.
        if (kept) {
            // Colour and transparency are cut together; the kept pixels stay where they were.
            PixelLibrary().CropToRect(layer, kept->Left, kept->Top, kept->Right, kept->Bottom);
            SaveLayerBitmap(i, layer);
            LayerWidth[i] = layer.Width();
            LayerHeight[i] = layer.Height();
            // The rectangle is in the layer's own coordinates. A layer at x = 50 that loses its
            // first 30 columns moves to 80, so the remaining pixels don't shift on the picture.
            LayerX[i] += kept->Left;
            LayerY[i] += kept->Top;
            SetLayerCacheState(false, i, i);
        }
        WholePictureWorkArea();
    } else {
        if (WorkAreaIsWholePicture(CurrentWorkArea(), BackgroundSize())) {
            MessageDlg("Cannot crop the whole background : select a smaller area using the Work Area tool",
                       mtInformation, {mbOK});
            CanvasView().RedrawCanvas(true, false);
            return;
        }
        // The layers keep their place over the picture that remains.
        for (int32_t i = 1; i <= LayerCount; ++i) {
            // The cut moves the picture's origin to the work area's corner: with WorkAreaLeft at
            // 100, a layer at 130 ends up at 30. The cut below must use the same edges, so nothing
            // may change the work area in between.
            LayerX[i] -= WorkAreaLeft;
            LayerY[i] -= WorkAreaTop;
        }
        for (int32_t i = 1; i <= TextLayerCount; ++i) {
            TextLayerX[i] -= WorkAreaLeft;
            TextLayerY[i] -= WorkAreaTop;
        }
        PixelLibrary().CropToRect(BackgroundBitmap, WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom);
        ProjectsArea().InitPictureGeometry();
        SetLayerCacheState(false, 0, 0);
        // The old view centre may lie outside the smaller picture, so either view mode is centred
        // on its new middle.
        if (ViewModeX || ViewModeY)
            CanvasView().ZoomCenteredOn(BackgroundBitmap.Width() / 2, BackgroundBitmap.Height() / 2, ZoomFactor, 0);
    }
    CanvasView().RedrawCanvas(true, false);
}

void TWorkAreaMenus::ResizetoWorkArea1Click() {
    if (!PictureLoaded) return;
    const int32_t ww = WorkAreaRight - WorkAreaLeft, wh = WorkAreaBottom - WorkAreaTop;
    // An empty or inverted work area gives no valid target size. Leaving here also avoids an undo
    // step for nothing.
    if (ww <= 0 || wh <= 0) return;
    SaveUndoStep(CurrentLayer);
    {
        // The inner block ends the hourglass before the work area is reset and the canvas redrawn.
        THourglass hourglass;
        if (OnImageLayer()) {
            const int32_t i = CurrentLayer;
            TBitmap split, colour, alpha;
            LoadLayerBitmap(true, i, split);
            const int32_t w = split.Width() / 2;
            ResampleHalf(split, 0, w, ww, wh, colour);
            ResampleHalf(split, w, w, ww, wh, alpha);
            // Side by side again: colour left, transparency right.
            split.SetPixelFormat(pf24bit);
            // The split picture can be reshaped now because both halves have been copied out. For
            // a work area 300 wide it becomes 600 wide, and the transparency starts at byte 900 of
            // each row.
            split.SetSize(2 * ww, wh);
            for (int32_t y = 0; y < wh; ++y) {
                std::memcpy(split.ScanLine(y), colour.ScanLine(y), static_cast<size_t>(3) * ww);
                std::memcpy(split.ScanLine(y) + static_cast<ptrdiff_t>(3) * ww, alpha.ScanLine(y),
                            static_cast<size_t>(3) * ww);
            }
            SaveLayerBitmap(i, split);
            LayerWidth[i] = ww;
            LayerHeight[i] = wh;
            // The layer fills the work area exactly, so it takes that corner as its position.
            // Width and height are scaled separately and proportions aren't kept.
            LayerX[i] = WorkAreaLeft;
            LayerY[i] = WorkAreaTop;
            SetLayerCacheState(false, i, i);
        } else {
            TBitmap whole;
            // ResampleHalf writes straight into BackgroundBitmap, so its source has to be a
            // separate copy.
            whole.Assign(BackgroundBitmap);
            ResampleHalf(whole, 0, whole.Width(), ww, wh, BackgroundBitmap);
            ProjectsArea().InitPictureGeometry();
            SetLayerCacheState(false, 0, 0);
        }
    }
    // Must follow both branches: they still need the old edges for size and position, and the
    // background has its new size only now.
    WholePictureWorkArea();
    CanvasView().RedrawCanvas(true, false);
}

void TWorkAreaMenus::FillClick(QObject* sender) {
    if (!PictureLoaded) return;
    TAreaFill kind;
    // The gradient and texture windows can send the fill as well as the menu items. Any other
    // sender leaves before an undo step is recorded.
    if (sender == FillwithColor1)
        kind = TAreaFill::Color;
    else if (sender == FillwithGradient1 || qobject_cast<Tgradientform*>(sender))
        kind = TAreaFill::Gradient;
    else if (sender == FillwithTexture1 || qobject_cast<TFormTexture*>(sender))
        kind = TAreaFill::Texture;
    else
        return;
    SaveUndoStep(CurrentLayer);
    // Whatever happens the cursor comes back and the canvas shows what the picture holds.
    struct TRedrawAfter {
        TMainWindowHub* window;
        // As a destructor this runs on each way out below, including the early returns and after a
        // caught error.
        ~TRedrawAfter() { window->CanvasView().RedrawCanvas(true, false); }
    } redraw{&Hub()};
    // Declared after the redraw object and so destroyed before it: the cursor is restored first,
    // then the canvas is drawn.
    THourglass hourglass;
    TAreaFillSettings settings;
    settings.Color = ColorsArea().CurrentColor;
    settings.Gradient = &CurrentGradient;
    settings.GradientCenter = GradientCenter;
    settings.GradientAngle = GradientAngle;
    settings.GradientBlendMode = GradientBlendMode;
    settings.GradientType = GradientType;
    settings.TextureFile = ActualTextureFile;
    settings.TextureInverted = TextureInverted;
    settings.TextureColored = TextureColored;
    try {
        const bool selection = SelectionActive;
        TBitmap selectionPicture;
        if (selection) {
            // The selection is read from its picture in the work folder and brought to 8-bit grey
            // if it is in another format, so the blending gets one format.
            selectionPicture.LoadFromFile(WorkDir + "maskobj.bmp");
            if (selectionPicture.PixelFormat() != pf8bit) PixelLibrary().ToGray8(selectionPicture);
        }
        if (OnImageLayer()) {
            const int32_t i = CurrentLayer;
            TBitmap layer, prior, alpha;
            LoadLayerBitmap(false, i, layer);
            const std::optional<TRect> r =
                LayerFillRectangle(CurrentWorkArea(), {LayerX[i], LayerY[i]}, {layer.Width(), layer.Height()});
            // The work area doesn't touch the layer, so nothing is filled or saved.
            if (!r) return;
            if (selection) prior.Assign(layer);
            // The transparency is taken over the grey picture's own size.
            alpha.SetPixelFormat(pf24bit);
            alpha.SetSize(layer.Width(), layer.Height());
            // The transparency is put aside before the fill and set back after it, so FillArea
            // changes only the colours, whatever it writes into that channel.
            PixelLibrary().SplitAlphaToGray24(layer, alpha);
            FillArea(layer, *r, kind, settings);
            PixelLibrary().SetAlphaFromGray(layer, alpha);
            // With the alpha editing button of Form22 pressed, the filled rectangle becomes
            // opaque. This has to come after the old transparency was restored, which would undo
            // it.
            if (Form22 && Form22->EditAlphaButton->isChecked())
                PixelLibrary().MakeRectOpaque(layer, r->Left, r->Top, r->Right, r->Bottom);
            // A selection picture that does not fit keeps the layer as it was rather than
            // filling outside the selection.
            if (selection && !BlendIntoSelectionOnLayer(prior, layer, selectionPicture)) return;
            SaveLayerBitmap(i, layer);
            SetLayerCacheState(false, i, i);
        } else {
            const std::optional<TRect> r = BackgroundFillRectangle(CurrentWorkArea(), BackgroundSize());
            if (!r) return;
            TBitmap prior;
            // FillArea works directly on BackgroundBitmap, so a selection that can't be applied
            // needs this copy to take the fill back. The layer branch works on a loaded copy and
            // simply doesn't save it.
            if (selection) prior.Assign(BackgroundBitmap);
            FillArea(BackgroundBitmap, *r, kind, settings);
            if (selection && !BlendIntoSelection(prior, BackgroundBitmap, selectionPicture))
                BackgroundBitmap.Assign(prior);
            SetLayerCacheState(false, 0, 0);
        }
    } catch (const std::exception& error) {
        // The undo step recorded first brings the picture back.
        SetLayerCacheState(false, -1, -1);
        MessageDlg(error.what(), mtError, {mbOK});
    }
}

// The main window's side of the editing model: the Undo and Redo commands with the controls
// that show the ring, and the marching ants' timer.
#include <QAction>
#include <QComboBox>
#include <QSignalBlocker>
#include <QToolButton>
#include <QApplication>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

#include "editing/document.h"
#include "editing/editor_helpers.h"
#include "editing/image_layers.h"
#include "editing/selection.h"
#include "editing/undo_ring.h"
#include "platform/ui.h"
#include "platform/widgets/dialog_controls.h"
#include "shell/canvas_image.h"
#include "shell/editor_state.h"
#include "editing/texture_state.h"
#include "editing/window/tool_engines_clone.h"
#include "editing/window/layers_window.h"
#include "shell/window_hub.h"
#include "editing/window/editing_area.h"
#include "editing/window/layers_area.h"
#include "editing/window/objects_area.h"
#include "editing/window/selection_area.h"
#include "editing/window/tools_area.h"
#include "shell/canvas_view.h"
#include "shell/projects_area.h"

void TEditingArea::InitEditingControls() {
    Undo2 = new QAction("Undo", Hub().Form());
    Undo2->setObjectName("Undo2");
    Undo2->setShortcut(QKeySequence::Undo);
    Undo2->setEnabled(false);
    Hub().ConnectHandler(Undo2, &TEditingArea::Undo2Click);
    Redo2 = new QAction("Redo", Hub().Form());
    Redo2->setObjectName("Redo2");
    Redo2->setShortcut(QKeySequence::Redo);
    Redo2->setEnabled(false);
    Hub().ConnectHandler(Redo2, &TEditingArea::Redo2Click);
    Hub().Form()->addAction(Undo2);
    Hub().Form()->addAction(Redo2);
    Hub().ToolBar_MenuFile->addAction(Undo2);
    Hub().ToolBar_MenuFile->addAction(Redo2);
    toolbutton_undo = Hub().ToolBar_MenuFile->widgetForAction(Undo2);
    toolbutton_redo = Hub().ToolBar_MenuFile->widgetForAction(Redo2);
    toolbutton_undo->setObjectName("toolbutton_undo");
    toolbutton_redo->setObjectName("toolbutton_redo");

    Gauge_Undobuffer = new QProgressBar(Hub().Form());
    Gauge_Undobuffer->setObjectName("Gauge_Undobuffer");
    Gauge_Undobuffer->setToolTip("Percent of used Undos");
    Gauge_Undobuffer->setRange(0, UndoRing.Size());
    Gauge_Undobuffer->setValue(0);
    Gauge_Undobuffer->setFixedWidth(64);
    Hub().ToolBar_MenuFile->addWidget(Gauge_Undobuffer);

    Slider_TabHistory = new QSlider(Qt::Horizontal, Hub().Form());
    Slider_TabHistory->setObjectName("Slider_TabHistory");
    Slider_TabHistory->setRange(0, 0);
    Slider_TabHistory->hide();

    Timer_Selections = new QTimer(Hub().Form());
    Timer_Selections->setInterval(kAntsTickMs);
    QObject::connect(Timer_Selections, &QTimer::timeout, Hub().Form(),
                     std::bind_front(&TEditingArea::Timer_SelectionsTimer, &EditingArea()));
    ToolsArea().InitCanvasMouse();
}

void TEditingArea::WireEditingHooks() {
    UndoHooks.SetUndoEnabled = [this](bool on) { Undo2->setEnabled(on); };
    UndoHooks.SetRedoEnabled = [this](bool on) { Redo2->setEnabled(on); };
    UndoHooks.ShowGauge = [this](int32_t max, int32_t position) {
        Gauge_Undobuffer->setRange(0, max);
        Gauge_Undobuffer->setValue(position);
    };
    // The program moves the slider without firing its change handler.
    UndoHooks.ShowHistorySlider = [this](int32_t max, int32_t position) {
        const QSignalBlocker quiet(Slider_TabHistory);
        Slider_TabHistory->setRange(0, max);
        Slider_TabHistory->setPageStep(std::max(1, max));
        Slider_TabHistory->setValue(position);
        Slider_TabHistory->setToolTip(QString::number(Slider_TabHistory->value()));
        ShowHistorySliderInToolsWindow(max, position);
    };
    // While a wait for a writer runs, nothing may start another step or swap.
    UndoHooks.SetEditingEnabled = [this](bool on) {
        if (CanvasView().Panel_PicBackground) CanvasView().Panel_PicBackground->setEnabled(on);
        if (!on) {
            Undo2->setEnabled(false);
            Redo2->setEnabled(false);
        } else {
            Undo2->setEnabled(UndoRing.CanUndo());
            Redo2->setEnabled(UndoRing.CanRedo());
        }
    };
    UndoHooks.SetHourglass = [](bool busy) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    // Said from the event loop, not inside the writer's report, which may come in a wait.
    UndoHooks.OriginalNotKept = [](const std::string& why) {
        QTimer::singleShot(0, Hub().Form(), [why] {
            MessageDlg("The picture as it was opened could not be kept for \"Revert to Original\":\n" + why, mtWarning,
                       {mbOK});
        });
    };
    // What the ring restores is shown at once, with the layers composed again.
    UndoHooks.RedrawCanvas = [this] { CanvasView().RedrawCanvas(true, false); };
    UndoHooks.InitPictureGeometry = [this] { ProjectsArea().InitPictureGeometry(); };
    UndoHooks.SelectImageLayer = [this](int32_t layer) { SelectImageLayer(layer); };
    UndoHooks.ApplyPendingLayerResize = [this] { ApplyPendingLayerResize(); };
    LayerHooks.SelectImageLayer = [this](int32_t layer) { SelectImageLayer(layer); };
    LayerHooks.RedrawCanvas = [this] { CanvasView().RedrawCanvas(false, false); };

    ObjectArrivedHook = [this](TBitmap& object) { ObjectsArea().ObjectArrived(object); };
    SelectionHooks.ShowSelectionActive = [this](bool active) { ShowSelectionActive(active); };
    SelectionHooks.SelectionMode = [this] { return SelectionModeIndex; };
    SelectionHooks.SetSelectionModeQuietly = [this](int32_t mode) {
        SelectionModeIndex = mode;
        if (SelectionArea().ComboBox_SelMode) {
            const QSignalBlocker quiet(SelectionArea().ComboBox_SelMode);
            SelectionArea().ComboBox_SelMode->setCurrentIndex(mode);
        }
    };
    SelectionHooks.SetUndoSelectionEnabled = [this](bool on) {
        UndoSelectionEnabled = on;
        if (SelectionArea().UndoSelection) SelectionArea().UndoSelection->setEnabled(on);
        if (SelectionArea().SpeedButton_UndoSelection) SelectionArea().SpeedButton_UndoSelection->setEnabled(on);
    };
    SelectionHooks.SetRedoSelectionEnabled = [this](bool on) {
        RedoSelectionEnabled = on;
        if (SelectionArea().RedoSelection) SelectionArea().RedoSelection->setEnabled(on);
        if (SelectionArea().SpeedButton_RedoSelection) SelectionArea().SpeedButton_RedoSelection->setEnabled(on);
    };
}

void TEditingArea::UnwireEditingHooks() {
    ObjectArrivedHook = nullptr;
    UndoHooks = {};
    SelectionHooks = {};
    LayerHooks = {};
    TextureChangedHook = nullptr;
}

void TEditingArea::SelectImageLayer(int32_t index) {
    CurrentLayer = std::min(LayerCount, std::max(0, index));
    // The Layers window shows the layer's values; the Quick Fix panel follows here once it
    // exists.
    if (Form22) Form22->RefreshFromTables();
    LayersArea().UpdateLayerLabel();
    ToolsArea().UpdateEraseLayerTool();
    if (PictureLoaded && !ViewBuffer.Empty() && (LayerCount > 0 || TextLayerCount > 0)) {
        CanvasView().DrawLayerFrames(CanvasView().Image1->Picture.Canvas(), true);
        CanvasView().Image1->update();
    }
}

void TEditingArea::FollowLayersWindow() {
    if (!Form22) return;
    // One refresh for all the compositions of one turn of the event loop.
    auto* sync = Hub().Form()->findChild<QTimer*>("Timer_LayersWindowSync", Qt::FindDirectChildrenOnly);
    if (!sync) {
        sync = new QTimer(Hub().Form());
        sync->setObjectName("Timer_LayersWindowSync");
        sync->setSingleShot(true);
        sync->setInterval(0);
        QObject::connect(sync, &QTimer::timeout, Hub().Form(), [] {
            // The project may have changed (another tab, one closed) or its layers' pixels
            // (merge, crop, gradient): the list and the thumbnail are read again. During a
            // stroke the mouse-up's composition brings the final state.
            if (Form22 && Form22->isVisible() && PictureLoaded && !CanvasMouseDown) Form22->RefreshFromTables();
        });
    }
    sync->start();
}

void TEditingArea::ApplyPendingLayerResize() {
    // Everything that commits a layer resize next reads or changes the composed picture.
    if (CanvasView().Timer_LiveCompose && CanvasView().Timer_LiveCompose->isActive()) CanvasView().FinishLiveRedraw();
    // A resize is previewed only from the Layers window's size controls; with nothing
    // previewed there is nothing to commit.
    ::ApplyPendingResize();
}

void TEditingArea::ShowSelectionActive(bool active) {
    // The ants run exactly while a selection is active.
    UpdateSelectionAnts(active);
    SelectionArea().ShowSelectionMenuState(active);
}

// Without a project the ring's steps belong to nothing on the canvas.
void TEditingArea::Undo2Click() {
    if (PictureLoaded) ::Undo2Click();
}

void TEditingArea::Redo2Click() {
    if (PictureLoaded) ::Redo2Click();
}

void TEditingArea::UpdateSelectionAnts(bool allowed) {
    if (SelectionActive && allowed) {
        if (!Timer_Selections->isActive()) Timer_Selections->setInterval(kAntsFirstTickMs);
        Timer_Selections->start();
    } else {
        Timer_Selections->stop();
    }
}

void TEditingArea::Timer_SelectionsTimer() {
    if (Timer_Selections->interval() != kAntsTickMs) Timer_Selections->setInterval(kAntsTickMs);
    PaintAntsStep(ViewBuffer);
    CanvasView().PresentViewBuffer();
}

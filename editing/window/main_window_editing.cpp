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
#include "shell/canvas_image.h"
#include "shell/editor_state.h"
#include "editing/texture_state.h"
#include "editing/window/tool_engines_clone.h"
#include "editing/window/layers_window.h"
#include "shell/main_window.h"

void TFormMain_Zarvo::InitEditingControls() {
    Undo2 = new QAction("Undo", this);
    Undo2->setObjectName("Undo2");
    Undo2->setShortcut(QKeySequence::Undo);
    Undo2->setEnabled(false);
    connect(Undo2, &QAction::triggered, this, &TFormMain_Zarvo::Undo2Click);
    Redo2 = new QAction("Redo", this);
    Redo2->setObjectName("Redo2");
    Redo2->setShortcut(QKeySequence::Redo);
    Redo2->setEnabled(false);
    connect(Redo2, &QAction::triggered, this, &TFormMain_Zarvo::Redo2Click);
    addAction(Undo2);
    addAction(Redo2);
    ToolBar_MenuFile->addAction(Undo2);
    ToolBar_MenuFile->addAction(Redo2);
    toolbutton_undo = ToolBar_MenuFile->widgetForAction(Undo2);
    toolbutton_redo = ToolBar_MenuFile->widgetForAction(Redo2);
    toolbutton_undo->setObjectName("toolbutton_undo");
    toolbutton_redo->setObjectName("toolbutton_redo");

    Gauge_Undobuffer = new QProgressBar(this);
    Gauge_Undobuffer->setObjectName("Gauge_Undobuffer");
    Gauge_Undobuffer->setToolTip("Percent of used Undos");
    Gauge_Undobuffer->setRange(0, UndoRing.Size());
    Gauge_Undobuffer->setValue(0);
    Gauge_Undobuffer->setFixedWidth(64);
    ToolBar_MenuFile->addWidget(Gauge_Undobuffer);

    Slider_TabHistory = new QSlider(Qt::Horizontal, this);
    Slider_TabHistory->setObjectName("Slider_TabHistory");
    Slider_TabHistory->setRange(0, 0);
    Slider_TabHistory->hide();

    Timer_Selections = new QTimer(this);
    Timer_Selections->setInterval(kAntsTickMs);
    connect(Timer_Selections, &QTimer::timeout, this, &TFormMain_Zarvo::Timer_SelectionsTimer);
    InitCanvasMouse();
}

void TFormMain_Zarvo::WireEditingHooks() {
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
        if (Panel_PicBackground) Panel_PicBackground->setEnabled(on);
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
    // What the ring restores is shown at once, with the layers composed again.
    UndoHooks.RedrawCanvas = [this] { RedrawCanvas(true, false); };
    UndoHooks.InitPictureGeometry = [this] { InitPictureGeometry(); };
    UndoHooks.SelectImageLayer = [this](int32_t layer) { SelectImageLayer(layer); };
    UndoHooks.ApplyPendingLayerResize = [this] { ApplyPendingLayerResize(); };
    LayerHooks.SelectImageLayer = [this](int32_t layer) { SelectImageLayer(layer); };
    LayerHooks.RedrawCanvas = [this] { RedrawCanvas(false, false); };

    ObjectArrivedHook = [this](TBitmap& object) { ObjectArrived(object); };
    SelectionHooks.ShowSelectionActive = [this](bool active) { ShowSelectionActive(active); };
    SelectionHooks.SelectionMode = [this] { return SelectionModeIndex; };
    SelectionHooks.SetSelectionModeQuietly = [this](int32_t mode) {
        SelectionModeIndex = mode;
        if (ComboBox_SelMode) {
            const QSignalBlocker quiet(ComboBox_SelMode);
            ComboBox_SelMode->setCurrentIndex(mode);
        }
    };
    SelectionHooks.SetUndoSelectionEnabled = [this](bool on) {
        UndoSelectionEnabled = on;
        if (UndoSelection) UndoSelection->setEnabled(on);
        if (SpeedButton_UndoSelection) SpeedButton_UndoSelection->setEnabled(on);
    };
    SelectionHooks.SetRedoSelectionEnabled = [this](bool on) {
        RedoSelectionEnabled = on;
        if (RedoSelection) RedoSelection->setEnabled(on);
        if (SpeedButton_RedoSelection) SpeedButton_RedoSelection->setEnabled(on);
    };
}

void TFormMain_Zarvo::UnwireEditingHooks() {
    ObjectArrivedHook = nullptr;
    UndoHooks = {};
    SelectionHooks = {};
    LayerHooks = {};
    TextureChangedHook = nullptr;
}

void TFormMain_Zarvo::SelectImageLayer(int32_t index) {
    CurrentLayer = std::min(LayerCount, std::max(0, index));
    // The Layers window shows the layer's values; the Quick Fix panel follows here once it
    // exists.
    if (Form22) Form22->RefreshFromTables();
    UpdateLayerLabel();
    UpdateEraseLayerTool();
    if (PictureLoaded && !ViewBuffer.Empty() && (LayerCount > 0 || TextLayerCount > 0)) {
        DrawLayerFrames(Image1->Picture.Canvas(), true);
        Image1->update();
    }
}

void TFormMain_Zarvo::FollowLayersWindow() {
    if (!Form22) return;
    // One refresh for all the compositions of one turn of the event loop.
    auto* sync = findChild<QTimer*>("Timer_LayersWindowSync", Qt::FindDirectChildrenOnly);
    if (!sync) {
        sync = new QTimer(this);
        sync->setObjectName("Timer_LayersWindowSync");
        sync->setSingleShot(true);
        sync->setInterval(0);
        connect(sync, &QTimer::timeout, this, [] {
            // The project may have changed (another tab, one closed) or its layers' pixels
            // (merge, crop, gradient): the list and the thumbnail are read again. During a
            // stroke the mouse-up's composition brings the final state.
            if (Form22 && Form22->isVisible() && PictureLoaded && !CanvasMouseDown) Form22->RefreshFromTables();
        });
    }
    sync->start();
}

void TFormMain_Zarvo::ApplyPendingLayerResize() {
    // Everything that commits a layer resize next reads or changes the composed picture.
    if (Timer_LiveCompose && Timer_LiveCompose->isActive()) FinishLiveRedraw();
    // A resize is previewed only from the Layers window's size controls; with nothing
    // previewed there is nothing to commit.
    ::ApplyPendingResize();
}

void TFormMain_Zarvo::ShowSelectionActive(bool active) {
    // The ants run exactly while a selection is active.
    UpdateSelectionAnts(active);
    ShowSelectionMenuState(active);
}

// Without a project the ring's steps belong to nothing on the canvas.
void TFormMain_Zarvo::Undo2Click() {
    if (PictureLoaded) ::Undo2Click();
}

void TFormMain_Zarvo::Redo2Click() {
    if (PictureLoaded) ::Redo2Click();
}

void TFormMain_Zarvo::UpdateSelectionAnts(bool allowed) {
    if (SelectionActive && allowed) {
        if (!Timer_Selections->isActive()) Timer_Selections->setInterval(kAntsFirstTickMs);
        Timer_Selections->start();
    } else {
        Timer_Selections->stop();
    }
}

void TFormMain_Zarvo::Timer_SelectionsTimer() {
    if (Timer_Selections->interval() != kAntsTickMs) Timer_Selections->setInterval(kAntsTickMs);
    PaintAntsStep(ViewBuffer);
    PresentViewBuffer();
}

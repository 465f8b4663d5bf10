// The main window's area of Undo and Redo, the marching ants and the current layer: its state and handlers. The window
// owns one; the other areas reach it through EditingArea().
#pragma once

#include "shell/window_hub.h"

class TEditingArea {
public:
    // Undo and Redo of the editing model, and the marching ants (defined in editing/).
    void Undo2Click();
    void Redo2Click();
    void Timer_SelectionsTimer();
    // Starts the ants after a render that allows them while a selection is active (the
    // first step after 50 ms, then every 800 ms); stops them otherwise.
    void UpdateSelectionAnts(bool allowed);
    // Makes an image layer (or the background, 0) current and shows it as such.
    void SelectImageLayer(int32_t index);
    // After a new composition: the Layers window shows the current project's layers and
    // thumbnails (coalesced, once the event loop turns).
    void FollowLayersWindow();
    // Commits a layer resize that is being previewed; nothing when none is.
    void ApplyPendingLayerResize();
    // The selection's controls follow whether a selection is active.
    void ShowSelectionActive(bool active);
    // The selection mode (0 replace, 1 add, 2 subtract) and whether Undo Selection and Redo
    // Selection can run, as the selection engine last reported them.
    int32_t SelectionModeIndex = 0;
    bool UndoSelectionEnabled = false;
    bool RedoSelectionEnabled = false;
    QAction* Undo2;
    QAction* Redo2;
    // The undo buttons of the file bar are Undo2 and Redo2 themselves, so item and button
    // are always enabled together.
    QWidget* toolbutton_undo;
    QWidget* toolbutton_redo;
    // How much of the undo ring is in use: maximum UndoBufferSize, position UndoIndex.
    QProgressBar* Gauge_Undobuffer;
    // The history brush's step chooser; it belongs to the Tools window, which takes it over.
    QSlider* Slider_TabHistory;
    QTimer* Timer_Selections;
    void InitEditingControls();
    // The undo ring and the selection report to this window: set once by the start-up,
    // cleared when the window goes.
    void WireEditingHooks();
    void UnwireEditingHooks();
};

// The main window's object of this area.
TEditingArea& EditingArea();
template <>
inline TEditingArea& AreaOf<TEditingArea>() {
    return EditingArea();
}

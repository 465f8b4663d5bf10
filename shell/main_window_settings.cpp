// The main window's settings: read once at start-up into the window and the editor state,
// written back once at shut-down as the window left them.
#include <QAction>
#include <QRect>

#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "shell/services/settings_store.h"
#include "shell/view_mapping.h"

void TFormMain_Zarvo::LoadSettings() {
    TMainWindowSettings& s = Settings;
    // Values whose default is what the window holds now.
    s.ShowToolbarFile = ShowToolbarFile;
    s.ShowToolbarCorrection = ShowToolbarCorrection;
    s.ShowToolbarBatch = ShowToolbarBatch;
    s.LastEditMode = CurrentPaintMode;
    s.SmoothZoom = SmoothZoom;
    s.PictureCentered = PictureCentered;
    s.SaveDialogStyle = SaveDialogStyle;
    LoadMainWindowSettings(s);

    ShowToolbarFile = s.ShowToolbarFile;
    ShowToolbarCorrection = s.ShowToolbarCorrection;
    ShowToolbarBatch = s.ShowToolbarBatch;
    ApplyToolbarVisibility();
    LastProjectsFolder = s.LastProjectsFolder;
    CurrentPaintMode = s.LastEditMode;
    SmoothZoom = s.SmoothZoom;
    (SmoothZoom ? SmoothZoom1 : NormalZoom1)->setChecked(true);
    GridStepX = s.GridStepX;
    GridStepY = s.GridStepY;
    PictureCentered = s.PictureCentered;
    ShowProjectPreviews = s.ShowProjectPreviews;
    SaveDialogStyle = s.SaveDialogStyle;
    AlignSidePanel(s.SidePanelLeft);
    ApplyFloatingWindowsAnchor();
    LoadColorPanelSettings();
    UpdateAutoCropToleranceCaption();
    ApplyRulerSettings();
    ShowOptionChecks();
}

void TFormMain_Zarvo::SaveSettings() {
    SaveColorPanelSettings();
    TMainWindowSettings& s = Settings;
    s.ShowToolbarFile = ShowToolbarFile;
    s.ShowToolbarCorrection = ShowToolbarCorrection;
    s.ShowToolbarBatch = ShowToolbarBatch;
    s.LastProjectsFolder = LastProjectsFolder;
    s.LastEditMode = CurrentPaintMode;
    s.SmoothZoom = SmoothZoom;
    s.GridStepX = GridStepX;
    s.GridStepY = GridStepY;
    s.PictureCentered = PictureCentered;
    s.ShowProjectPreviews = ShowProjectPreviews;
    s.SaveDialogStyle = SaveDialogStyle;
    s.SidePanelLeft = SidePanelAtLeft();
    StoreRulerSettings();
    SaveMainWindowSettings(s);

    RegWriteBool("Options_Layout", "MainForm_maximized", isMaximized());
    const QRect frame(pos(), size());
    RegWriteInteger("Options_Layout", "MainForm_x", frame.x());
    RegWriteInteger("Options_Layout", "MainForm_y", frame.y());
    RegWriteInteger("Options_Layout", "MainForm_w", frame.width());
    RegWriteInteger("Options_Layout", "MainForm_h", frame.height());
}

// What the main window's start-up and shut-down ask of the parts of the editor that keep
// projects, settings and tools. Each does the least that keeps the window's life cycle
// whole until that part exists.
#include "platform/debug_log.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "shell/services/settings_store.h"

#include <QWidget>

void TFormMain_Zarvo::LoadCursors() {}

void TFormMain_Zarvo::SaveToolOptions(int32_t toolId) {
    const bool selection = toolId == 7 || toolId == 8 || (toolId >= 10 && toolId <= 17);
    const bool drawing = toolId >= 20 && toolId <= 27;
    if (!selection && !drawing) return;
    // Without the Tools window its options are the defaults.
    const std::string section = selection ? "Drawing_Selections_Options" : "Drawing_Tools_Options";
    RegWriteBool(section, "Use_pattern", false);
    RegWriteBool(section, "Use_Brush", false);
    RegWriteBool(section, "Use_Antialias", true);
    RegWriteBool(section, "Filled", true);
    RegWriteInteger(section, "Pen_Size", 1);
    RegWriteInteger(section, "Polygon_Sides", 3);
    RegWriteInteger(section, "Fill_Mode", 0);
}

void TFormMain_Zarvo::LoadSettings() {
    ShowToolbarFile = RegReadBool("Options_Layout", "ShowToolbar_File", ShowToolbarFile);
    ShowToolbarCorrection = RegReadBool("Options_Layout", "ShowToolbar_Correction", ShowToolbarCorrection);
    ShowToolbarBatch = RegReadBool("Options_Layout", "ShowToolbar_Batch", ShowToolbarBatch);
    ApplyToolbarVisibility();
}

void TFormMain_Zarvo::SaveSettings() {
    RegWriteBool("Options_Layout", "ShowToolbar_File", ShowToolbarFile);
    RegWriteBool("Options_Layout", "ShowToolbar_Correction", ShowToolbarCorrection);
    RegWriteBool("Options_Layout", "ShowToolbar_Batch", ShowToolbarBatch);
    RegWriteBool("Options_Layout", "MainForm_maximized", isMaximized());
    const QRect frame(pos(), size());
    RegWriteInteger("Options_Layout", "MainForm_x", frame.x());
    RegWriteInteger("Options_Layout", "MainForm_y", frame.y());
    RegWriteInteger("Options_Layout", "MainForm_w", frame.width());
    RegWriteInteger("Options_Layout", "MainForm_h", frame.height());
}

void TFormMain_Zarvo::ReloadTexturePreview() {}

void TFormMain_Zarvo::UpdateRulers() {}

void TFormMain_Zarvo::ActivateMainWindow() { activateWindow(); }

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

void TFormMain_Zarvo::ReloadTexturePreview() {}

void TFormMain_Zarvo::ActivateMainWindow() { activateWindow(); }

// The main window's own settings as values: read at start-up (a missing value keeps the
// default or the window's current one) and written back at shut-down, with the rules that
// keep a stored value sane (grid steps of at least 1, the dialog style as a byte, the plug-in
// colours as exact unsigned 32-bit numbers).
#pragma once

#include <cstdint>
#include <string>

#include "platform/colors.h"

struct TMainWindowSettings {
    std::string PluginFolder;
    int32_t AutoCropTolerance = 0;
    int32_t PanelContainerW = 1;
    // Left and top of the file, correction and batch tool bars.
    int32_t ToolBarFileLeft = 0, ToolBarFileTop = 0;
    int32_t ToolBarEditLeft = 0, ToolBarEditTop = 0;
    int32_t ToolBarBatchLeft = 0, ToolBarBatchTop = 0;
    bool ShowToolbarFile = true;
    bool ShowToolbarCorrection = true;
    bool ShowToolbarBatch = false;
    bool FloatingWindowsAnchor = true;
    bool ToolsWindowVisible = false;
    bool LayersWindowVisible = false;
    bool HistogramWindowVisible = false;
    bool GradientsWindowVisible = false;
    bool TexturesWindowVisible = false;
    TColor WorkColor = 0;
    uint32_t PluginForeColor = 0xFF000000u;
    uint32_t PluginBackColor = 0xFFFFFFFFu;
    std::string LastTextureFolder, LastGradientsFolder, LastBrushesFolder, LastProjectsFolder, LastFilesFolder,
        LastObjectsFolder, LastSelectionsFolder, LastFramesFolder, LastPNGLayersFolder;
    int32_t LastEditMode = 0;
    int32_t TextAntialias = 0;
    bool SmoothZoom = true;
    int32_t GridStepX = 20;
    int32_t GridStepY = 20;
    bool PictureCentered = true;
    bool ShowProjectPreviews = true;
    // The side panel at the left (stored as 1) or the right (any other value).
    bool SidePanelLeft = true;
    uint8_t SaveDialogStyle = 0;
    int32_t CustomPaletteColors = 32;
    bool HasRulers = false;
    bool SkinEnabled = true;
};

// Reads every value; what is missing keeps the value settings holds. The three folders whose
// default is a program folder take that folder when missing; a plug-in folder that no longer
// exists is forgotten.
void LoadMainWindowSettings(TMainWindowSettings& settings);
void SaveMainWindowSettings(const TMainWindowSettings& settings);

// A plug-in colour as stored (a real) back to its 32 bits: rounded half to even, the low 32
// bits kept; NaN reads as 0.
uint32_t PluginColorFromStored(double stored);

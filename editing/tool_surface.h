// The small rules around the tools that the main window follows: which top-level menus are
// switched off during long work, the captions that show a setting, and the zoom steps of
// the canvas menu.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// The top-level menu items switched off and on during long work: every item except the
// first and the last two (indexes 1 .. count - 3); nothing for a menu of fewer than four.
std::optional<std::pair<int32_t, int32_t>> MainMenuSwitchRange(int32_t count);

// "Auto Crop Tolerance (12)..", "Undo Buffer (60)..".
std::string AutoCropToleranceCaption(int32_t tolerance);
std::string UndoBufferCaption(int32_t size);

// A smaller undo buffer lowers the history slider's maximum; a larger one never raises it.
int32_t LoweredHistoryMaximum(int32_t currentMaximum, int32_t undoBufferSize);

// The zoom of "Zoom In" (factor 2), "Zoom Out" (0.5) and "Move To" (1), kept within the
// zoom limits.
double CanvasMenuZoom(double zoom, double factor, double minZoom, double maxZoom);

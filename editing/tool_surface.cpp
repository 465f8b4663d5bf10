#include "editing/tool_surface.h"

#include <algorithm>

std::optional<std::pair<int32_t, int32_t>> MainMenuSwitchRange(int32_t count) {
    if (count < 4) return std::nullopt;
    return std::pair{1, count - 3};
}

// The captions close with the ")" before the dots that mark a command asking for a value.
std::string AutoCropToleranceCaption(int32_t tolerance) {
    return "Auto Crop Tolerance (" + std::to_string(tolerance) + ")..";
}

std::string UndoBufferCaption(int32_t size) { return "Undo Buffer (" + std::to_string(size) + ").."; }

int32_t LoweredHistoryMaximum(int32_t currentMaximum, int32_t undoBufferSize) {
    return std::min(currentMaximum, undoBufferSize - 1);
}

double CanvasMenuZoom(double zoom, double factor, double minZoom, double maxZoom) {
    return std::clamp(zoom * factor, minZoom, std::max(minZoom, maxZoom));
}

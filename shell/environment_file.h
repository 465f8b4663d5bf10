// "environment.dat": the editor state a parked project takes with it (selection, undo
// position, file names, zoom and scroll, work area, layers, tool, resolution, grid and the
// undo slots' records), 750 lines with CR LF ends.
#pragma once

#include <array>
#include <cstdint>
#include <string>

inline constexpr int32_t kEnvironmentLines = 750;
inline constexpr int32_t kEnvironmentUndoSlots = 120;

struct TEnvironmentSlot {
    int32_t Layer = 0;
    int32_t Slot = 0;
    int32_t Left = 0;
    int32_t Top = 0;
};

struct TProjectEnvironment {
    bool SelectionActive = false;
    bool ProjectSaved = true;
    int32_t UndoBufferSize = 60;
    int32_t UndoIndex = 0;
    std::string CurrentFileName;
    std::string SourceFileName;
    int32_t ZoomPercent = 100;
    int32_t ScrollX = 0;
    int32_t ScrollY = 0;
    int32_t WorkAreaLeft = 0, WorkAreaTop = 0, WorkAreaRight = 0, WorkAreaBottom = 0;
    int32_t SelectionUndoIndex = 0;
    int32_t CurrentLayer = 0;
    int32_t CurrentTextLayer = 0;
    int32_t LayersPage = 0;  // 0 image layers, 1 text layers; -1 when the file's value was invalid
    int32_t CurrentTool = 1;
    int32_t PaintMode = 0;
    int32_t DpiX = 0, DpiY = 0;
    bool ShowGrid = false, ShowGuides = false, SnapToGrid = false;
    int32_t GridStepX = 20, GridStepY = 20;
    std::array<TEnvironmentSlot, kEnvironmentUndoSlots> Slots{};
};

// What a restored value must fit: the picture's size and the project's layer counts.
struct TEnvironmentLimits {
    int32_t PictureWidth = 0;
    int32_t PictureHeight = 0;
    int32_t LayerCount = 0;
    int32_t TextLayerCount = 0;
    int32_t SelectionUndoSteps = 10;
};

// The file's text: the three header lines, then every value on its line.
std::string EnvironmentText(const TProjectEnvironment& environment);
// Reads the text back. A file that does not have its 750 lines gives the defaults whole;
// otherwise each value that is no number or lies outside its range keeps its default
// (an invalid Layers page gives -1, so that it is left as it is).
TProjectEnvironment ParseEnvironment(const std::string& text, const TProjectEnvironment& defaults,
                                     const TEnvironmentLimits& limits);

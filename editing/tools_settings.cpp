/*
 * Holds the painting settings and works out what the tool pages, brush controls and margin prompts
 * show. ShowToolPage takes the page from the tool table and also resets slider limits, so it
 * changes the settings passed to it. The brush settings travel between memory and two sections of
 * the settings store, while the margin functions work directly on the document's work area.
 */
#include "editing/tools_settings.h"

#include <algorithm>
#include <array>

#include "editing/brush_masks.h"
#include "editing/document.h"
#include "platform/arith.h"
#include "shell/services/settings_store.h"

bool PaintOnlyWhenMoving = true;
bool LargeSteps = false;
int32_t PaintStyle = 0;
bool PrecisePaintControl = false;
TToolsSettings ToolsSettings;

namespace {

constexpr const char* kBrushSection = "TRollUp";
constexpr const char* kPaintingSection = "Painting_Options";
// In TToolPage order, so reordering that enumeration means moving these too: PaintBrush is 113,
// Info 93.
constexpr std::array<int32_t, kToolPageCount> kDesignHeights{113, 57, 96, 127, 87, 68, 60, 42, 43, 93};

// The same ids that have a drawing-options section in the tool table.
bool IsShapeTool(int32_t tool) { return tool == 7 || tool == 8 || (tool >= 10 && tool <= 17) || (tool >= 20 && tool <= 27); }

}  // namespace

// A Max below Min counts as Min, which keeps the clamp's limits in order.
void TSliderValue::SetPosition(int32_t value) { Position = std::clamp(value, Min, std::max(Min, Max)); }

void TSliderValue::SetMax(int32_t value) {
    Max = value;
    SetPosition(Position);
}

TToolPage ToolPageOf(int32_t tool) {
    const TToolInfo* info = ToolInfo(tool);
    return info ? info->Page : TToolPage::Info;
}

int32_t ToolPageDesignHeight(TToolPage page) { return kDesignHeights[static_cast<size_t>(page)]; }

// Centres the page: area 200 and page 113 give 43. A page taller than the area gives 0.
int32_t ToolPageGap(int32_t areaHeight, int32_t pageHeight) { return std::max(0, (areaHeight - pageHeight) / 2); }

TToolPageState ShowToolPage(TToolsSettings& settings, int32_t tool, int32_t pictureWidth, int32_t pictureHeight) {
    TToolPageState state;
    state.Page = ToolPageOf(tool);
    if (tool == 3 || tool == 9 || tool == 30 || tool == 31 || tool == 32)
        state.BrushPanelVisible = true;
    else if (IsShapeTool(tool))
        state.BrushPanelVisible = settings.UseBrush;
    state.FilledEnabled = tool >= 23 && tool <= 26;
    state.SidesEnabled = tool == 26;
    settings.BrushSize.SetMax(180);
    settings.BrushSize.Increment = 5;
    // An 800 by 600 picture gives 400. A smaller picture can pull the position down; a larger one
    // later raises only the limit.
    settings.DeformRadius.SetMax(std::max(pictureWidth, pictureHeight) / 2);
    return state;
}

void SaveBrushSettings(const TToolsSettings& settings) {
    RegWriteInteger(kBrushSection, "BrushSize", settings.BrushSize.Position);
    RegWriteInteger(kBrushSection, "BrushStep", settings.BrushStep.Position);
    RegWriteInteger(kBrushSection, "BrushAmount", settings.BrushAmount.Position);
    RegWriteInteger(kBrushSection, "BrushDensity", settings.BrushDensity.Position);
    RegWriteBool(kPaintingSection, "Precise_Cursors", PreciseCursor);
    RegWriteBool(kPaintingSection, "Stop_Painting", PaintOnlyWhenMoving);
    RegWriteBool(kPaintingSection, "Large_Steps", LargeSteps);
    RegWriteInteger(kPaintingSection, "Painting_Style", PaintStyle);
    RegWriteBool(kPaintingSection, "RotateBrushes", RotateBrushStrokes);
    RegWriteBool(kPaintingSection, "Precise_Painting", PrecisePaintControl);
}

// Values absent from the store keep their current setting. Positions are held to the sliders'
// present limits, so those have to be set first: a stored BrushSize of 200 under a Max of 180
// becomes 180.
void LoadBrushSettings(TToolsSettings& settings) {
    for (auto [slider, name] : {std::pair{&settings.BrushSize, "BrushSize"}, std::pair{&settings.BrushStep, "BrushStep"},
                                std::pair{&settings.BrushAmount, "BrushAmount"},
                                std::pair{&settings.BrushDensity, "BrushDensity"}})
        slider->SetPosition(RegReadInteger(kBrushSection, name, slider->Position));
    PreciseCursor = RegReadBool(kPaintingSection, "Precise_Cursors", PreciseCursor);
    PaintOnlyWhenMoving = RegReadBool(kPaintingSection, "Stop_Painting", PaintOnlyWhenMoving);
    LargeSteps = RegReadBool(kPaintingSection, "Large_Steps", LargeSteps);
    PaintStyle = RegReadInteger(kPaintingSection, "Painting_Style", PaintStyle);
    RotateBrushStrokes = RegReadBool(kPaintingSection, "RotateBrushes", RotateBrushStrokes);
    PrecisePaintControl = RegReadBool(kPaintingSection, "Precise_Painting", PrecisePaintControl);
}

// Stepping back ends at -1, not 0. With 3 brushes, next stops at 2, and from -1 it goes to 0.
int32_t StepBrushIndex(int32_t current, int32_t brushCount, bool next) {
    if (next) return current + 1 < brushCount ? current + 1 : current;
    return current >= 0 ? current - 1 : current;
}

TMarginQuery MarginQueryOf(TMarginSide side, int32_t pictureWidth, int32_t pictureHeight) {
    TMarginQuery q;
    switch (side) {
        case TMarginSide::Left:
            q = {"Left:", 0, pictureWidth - 1, WorkAreaLeft};
            break;
        case TMarginSide::Right:
            // The right and bottom edges are exclusive, so the last pixel inside is shown:
            // WorkAreaRight 800 gives 799, and ApplyMarginValue adds the 1 back.
            q = {"Right:", 0, pictureWidth - 1, WorkAreaRight - 1};
            break;
        case TMarginSide::Top:
            q = {"Top:", 0, pictureHeight - 1, WorkAreaTop};
            break;
        case TMarginSide::Bottom:
            q = {"Bottom:", 0, pictureHeight - 1, WorkAreaBottom - 1};
            break;
    }
    return q;
}

void ApplyMarginValue(TMarginSide side, double value) {
    // Limiting to half the integer range leaves room for the v + 1 below.
    const int32_t v = std::max(0, ClampedRound(value, INT32_MIN / 2, INT32_MAX / 2));
    // Each edge stays clear of the opposite one, so the work area never becomes empty or
    // turned inside out.
    switch (side) {
        // With the right edge at 50, a value of 70 gives 49.
        case TMarginSide::Left: WorkAreaLeft = std::min(v, WorkAreaRight - 1); break;
        case TMarginSide::Right: WorkAreaRight = std::max(v + 1, WorkAreaLeft + 1); break;
        case TMarginSide::Top: WorkAreaTop = std::min(v, WorkAreaBottom - 1); break;
        case TMarginSide::Bottom: WorkAreaBottom = std::max(v + 1, WorkAreaTop + 1); break;
    }
}

int32_t BrushPreviewSide(int32_t size, double zoom) {
    return ClampedRound(static_cast<long double>(size) * zoom, 0, 1 << 20);
}

// Size 30 at zoom 0.5 gives 15 and false; size 32 gives 16 and true.
bool BrushPreviewShowsSize(int32_t size, double zoom) { return BrushPreviewSide(size, zoom) > 15; }

// True means the width equals the one from the call before. A different width is remembered and
// gives false, so a steady width gives true from the next call on.
bool TBrushPreviewLife::Tick(int32_t width) {
    if (width == fLastWidth) return true;
    fLastWidth = width;
    return false;
}

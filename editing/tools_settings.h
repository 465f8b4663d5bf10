// What the floating "Tools" window holds, without the window: the brush panel's sliders,
// the painting options shared with the brush tools, each tool group's option page and its
// start values, which page and panel a tool shows, the two settings sections, the brush
// arrows, the work-area margin queries and the brush-size pop-up's rules.
#pragma once

#include <cstdint>
#include <string>

// The painting options menu's flags, read by the brush tools (RotateBrushStrokes lives with
// the brush masks).
extern bool PaintOnlyWhenMoving;  // "Keep painting with no movement" unchecked
extern bool LargeSteps;
extern int32_t PaintStyle;  // 0 or 1
extern bool PreciseCursor;
extern bool PrecisePaintControl;

// A slider's range, step and position; positions set by the program stay in the range.
struct TSliderValue {
    int32_t Min = 0;
    int32_t Max = 100;
    int32_t Position = 50;
    int32_t Increment = 1;
    void SetPosition(int32_t value);
    // A new maximum pulls the position into the range.
    void SetMax(int32_t value);
};

// The option pages, one per tool group.
enum class TToolPage : uint8_t {
    PaintBrush = 0,
    MagicWand,
    GeometricDrawing,
    ObjectStampTool,
    Deform,
    FillReplace,
    EraseLayer,
    History,
    Clone,
    Info,
};
inline constexpr int32_t kToolPageCount = 10;

// The page of a tool and its height as designed.
TToolPage ToolPageOf(int32_t tool);
int32_t ToolPageDesignHeight(TToolPage page);
// The page area's height as designed, and the gaps above and below a page in an area, which
// centre it; a page taller than the area gets no gaps (it is clipped at the bottom).
inline constexpr int32_t kPageAreaHeight = 119;
int32_t ToolPageGap(int32_t areaHeight, int32_t pageHeight);

struct TToolsSettings {
    // The brush panel.
    TSliderValue BrushSize{1, 500, 25, 1};
    TSliderValue BrushStep{0, 100, 25, 1};
    TSliderValue BrushAmount{0, 100, 100, 1};
    TSliderValue BrushDensity{0, 100, 100, 1};
    bool UsePattern = false;  // paint through the pattern
    // Magic wand.
    TSliderValue WandTolerance{0, 100, 25, 1};
    bool WandLimitLocally = false;
    // Geometric drawing.
    bool UseBrush = false;
    bool Filled = true;
    bool Antialias = true;
    int32_t PenSize = 1;  // 1..500
    int32_t Sides = 3;    // 3..500
    int32_t FillModeIndex = 0;  // "Fill 1".."Fill 5"
    // Object stamp.
    bool UseRepository = true;
    TSliderValue StampOpacity{0, 100, 100, 1};
    TSliderValue StampDistance{0, 200, 50, 1};
    bool StampFxHue = false, StampFxLum = false, StampFxSize = false;
    int32_t StampOrder = -1;  // "Random", "Decreasing"; none chosen at start
    TSliderValue EffectGraduality{1, 100, 20, 1};
    // Deform.
    TSliderValue DeformIntensity{1, 20, 7, 1};
    TSliderValue DeformRadius{1, 500, 50, 5};
    int32_t DeformType = -1;  // "Pinch", "Bulge", "Whirpool anticlockwise", "Whirpool clockwise"
    // Fill and replace.
    TSliderValue FillTolerance{0, 100, 50, 1};
    bool FillLimit = false;
    bool FillAntialias = false;
    // Erase layer.
    TSliderValue EraseIntensity{0, 100, 50, 1};
    int32_t EraseMode = 0;  // "Erase", "Restore"
    // History and clone brushes.
    TSliderValue HistoryUndo{-1, -1, -1, 1};
    TSliderValue CloneIntensity{0, 100, 100, 1};
};

// The window's values, read by the canvas at each press.
extern TToolsSettings ToolsSettings;

// What a page change shows.
struct TToolPageState {
    TToolPage Page = TToolPage::Info;
    bool BrushPanelVisible = false;
    bool FilledEnabled = false;
    bool SidesEnabled = false;
};

// The page change: the page and panel of the tool; the size slider's maximum goes back to
// 180 (step 5) and the deform radius runs to half the picture's larger side.
TToolPageState ShowToolPage(TToolsSettings& settings, int32_t tool, int32_t pictureWidth, int32_t pictureHeight);

// The brush panel's four positions under "TRollUp" and the six painting options under
// "Painting_Options"; a missing value keeps what is there.
void SaveBrushSettings(const TToolsSettings& settings);
void LoadBrushSettings(TToolsSettings& settings);

// The brush arrows: next stops at the last brush, previous at -1 (the built-in round brush).
int32_t StepBrushIndex(int32_t current, int32_t brushCount, bool next);

// The work-area margin queries.
enum class TMarginSide : uint8_t { Left, Right, Top, Bottom };
struct TMarginQuery {
    std::string Caption;  // "Left:", "Right:", "Top:", "Bottom:"
    int32_t Minimum = 0;
    int32_t Maximum = 0;
    int32_t Value = 0;  // the inclusive edge
};
// The query of a side for a picture of that size and the current work area.
TMarginQuery MarginQueryOf(TMarginSide side, int32_t pictureWidth, int32_t pictureHeight);
// Sets the side's work-area edge from the entered (inclusive) value. The value is kept so
// that the work area keeps at least one pixel: left below right, top below bottom.
void ApplyMarginValue(TMarginSide side, double value);

// The brush-size pop-up: its side is round(size x zoom) and it shows the size only above 15.
int32_t BrushPreviewSide(int32_t size, double zoom);
bool BrushPreviewShowsSize(int32_t size, double zoom);
// The pop-up closes at a tick of its one-second timer when its width has not changed since
// the previous tick (or since it was shown).
class TBrushPreviewLife {
public:
    void Shown(int32_t width) { fLastWidth = width; }
    // True when the pop-up is to close now.
    bool Tick(int32_t width);

private:
    int32_t fLastWidth = -1;
};

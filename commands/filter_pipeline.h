// The Filters/Effects dialog's pipeline without a window: the rectangle a filter works on in
// each view, the filter of an id, and the post-processing every filter shares (applying
// method, channel choice, selection), then the layer preview over a checkerboard.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "commands/filter_catalogue.h"
#include "platform/colors.h"
#include "platform/geometry.h"

class TBitmap;
class TMaskArray;
class Tmypix;

// What the dialog's controls hold for one run. Combo box indexes may be -1 (nothing chosen
// yet), which counts as the first item.
struct TFilterSettings {
    int32_t S1 = 0, S2 = 0, S3 = 0;
    TColor Color = clRed;
    double Radius = 1.55;  // Unsharp Mask's floating spin edits
    double Amount = 3.5;
    std::array<int32_t, 25> Grid{};  // the convolution grid, row by row
    std::array<int32_t, 9> Matrix{255, 0, 0, 0, 255, 0, 0, 0, 255};  // the twisting matrix
    int32_t ApplyingMethod = -1;  // ComboBox2
    int32_t Percent = 50;         // UpDown1
    int32_t Channels = -1;        // ComboBox7
    // The option lists of the filter pages.
    int32_t ColorBlendMode = -1;   // CB_ColorBlendMode
    int32_t PreserveLum = -1;      // CB_PreserveLum
    int32_t FilterBlendMode = -1;  // CB_FilterBlendMode
    int32_t Colorize = -1;         // CB_Colorize
    int32_t Sepia = -1;            // CB_Sepia
    int32_t FilterSim = -1;        // CB_FilterSim: 0 "Custom", k the photographic filter k - 1
    bool BlackWhite = false;       // "Black&White"
    bool PopArtFx = false;         // CheckBox_Colored
    // The radio groups, which always have an item checked.
    int32_t NoiseType = 0;        // rgNoise
    int32_t RippleType = 0;       // rgRipple
    int32_t ButtonizeLight = 0;   // rgButtonizeLightPosition
    int32_t FrameLight = 0;       // rgFrameLightPosition
    // The current texture of the texture and frame filters.
    std::string TextureFile;
    bool TextureInverted = false;
    bool TextureColored = false;  // the texture tinted with TextureColor
    int32_t TextureBlendMode = 0;
};

// What a filter reports back to its page: the photographic filter's colour and texts when a
// stored filter was chosen, and whether a texture filter found no texture.
struct TFilterOutcome {
    bool PhotoFilterChosen = false;
    TColor PhotoFilterColor = 0;
    std::string PhotoFilterName, PhotoFilterColorName, PhotoFilterNote;
    bool TextureMissing = false;
};

// The three ways the pipeline is run: "Apply" at full size, the fit view on the fitted
// picture, the 100 % view on the visible part of the full picture.
enum class TFilterView : uint8_t { Apply, Fit, Actual };

// Where the filter works: the rectangle (right and bottom exclusive) of the working picture
// and the scale of the working picture to the picture or layer.
struct TFilterArea {
    TRect Rect;
    double Scale = 1;
};

// The processing rectangle of a working picture of W × H: the work area (picture
// coordinates) less the layer offset, scaled by s in the fit view, and in the 100 % view
// limited to the box's visible part at the scroll offsets. Apply and the 100 % view work
// at scale 1.
TFilterArea FilterArea(TFilterView view, int32_t W, int32_t H, double s, const TRect& workArea, int32_t layerX,
                       int32_t layerY, int32_t scrollX, int32_t scrollY, int32_t boxWidth, int32_t boxHeight);

// The selection as the pipeline reads it: the mask (non-zero = selected) and the selection
// picture (8-bit grey, 0 fully selected, 255 not), both in picture coordinates.
struct TFilterSelection {
    const TMaskArray* Mask = nullptr;
    const TBitmap* Picture = nullptr;
};

// One run of the pipeline.
struct TFilterJob {
    int32_t Id = kNoFilter;
    TFilterSettings Settings;
    TFilterArea Area;
    int32_t LayerX = 0, LayerY = 0;  // the layer's offset when the target is a layer
    TRect WorkArea;                  // picture coordinates; the fades run across it
    const TFilterSelection* Selection = nullptr;  // nil when no selection is active
    TFilterOutcome* Outcome = nullptr;            // filled when given
};

// The filter of an id on the working picture (24-bit) over the rectangle at scale s.
struct TFilterContext {
    TBitmap& Picture;
    TRect Rect;
    double Scale;
    const TFilterSettings& Settings;
    Tmypix& Pix;
    TFilterOutcome& Outcome;
    const TFilterJob* Job = nullptr;  // the run's work area, layer offset and selection
};
using TFilterOperation = std::function<void(TFilterContext&)>;
// The operation of an id from the one table of filters; empty for an id without a filter.
TFilterOperation FindFilterOperation(int32_t id);

// The box the gradient fill lays its gradient over, in the working picture (W × H) at scale
// s: the work area, or the selection's bounding box over the whole picture when a selection
// is given, less the layer offset, times s and rounded, then clipped to the picture. A
// selection without a selected cell falls back to the work area.
TRect GradientBox(const TRect& workArea, const TMaskArray* selection, int32_t layerX, int32_t layerY, double s,
                  int32_t W, int32_t H);

// The message a texture filter shows when there is no texture to apply.
inline constexpr const char* kNoTextureMessage = "Select a texture first from textures dialog";

// Runs the filter of job.Id on a 24-bit copy of source in result (when the rectangle is not
// empty), then the applying method, the channel choice and the selection. source and
// result must be different bitmaps. A filter that throws leaves source as it was; the
// exception reaches the caller.
void RunFilter(const TBitmap& source, const TFilterJob& job, TBitmap& result);
// The same with a source the caller gives up: where nothing after the filter reads the
// unfiltered picture, the filter works in the source's own pixels instead of a copy.
void RunFilter(TBitmap&& source, const TFilterJob& job, TBitmap& result);

// The pipeline's steps after the filter: the applying method, the channel choice and the
// selection, with source as the unfiltered picture (24-bit, as result).
void FinishFilterResult(const TBitmap& source, const TFilterJob& job, TBitmap& result);

// Puts source back into result where the job's selection does not reach, and blends the two
// by the selection picture's grey where it reaches partly (as the pipeline's last step).
void KeepToSelection(const TBitmap& source, const TFilterJob& job, TBitmap& result);

// The layer preview: picture takes its transparency from alpha (grey, 255 = transparent,
// the size of picture) and is shown composed over a checkerboard within rect and over white
// outside it. The result is 24-bit.
void ComposeLayerPreview(TBitmap& picture, const TBitmap& alpha, const TRect& rect);

// TBEMask, the adjustment engine's per-pixel weight map: built from a picture (brightness,
// contours, a colour, saturation, a channel range, local detail, tone areas), filled,
// blurred and inverted, and used to merge a processed copy back into the picture.
#pragma once

#include <cstdint>
#include <vector>

#include "effects/bitmap_editor.h"
#include "platform/object.h"
#include "platform/vcl_bitmap.h"

using TbeMaskarray = std::vector<std::vector<uint8_t>>;  // [row][column]
using TBeMaskCoeffArray = std::vector<std::vector<uint8_t>>;  // [block column][block row]

// The strength 0..255 of a merge through a mask (255: the mask's full weight).
struct TStrength255 {
    constexpr explicit TStrength255(uint8_t value) : Value(value) {}
    uint8_t Value;
};
// Where the source of a merge is read: at the destination's own (x, y), or relative to
// the mask's top-left corner (a source the size of the mask).
enum class TBeMergeSource : uint8_t { SamePosition = 0, MaskRelative = 1 };
enum class TBeMaskInvert : bool { No = false, Yes = true };
// Whether the tone-area builders work on a reduced copy of the picture.
enum class TBeMaskReduced : bool { No = false, Yes = true };
// Block kinds of ComputeBlockCoefficients.
enum class TBeBlockKind : uint8_t { Shadows = 0, Highlights = 1, Midtones = 2, DarkTones = 3, Detail = 4, Mean = 6 };
// Channel flags of BuildChannelThresholdMask: byte k of the pixel (0 blue, 1 green, 2 red).
using TBeChannelFlags = std::array<uint8_t, 4>;

class TBEMask : public TObject {
public:
    TBEMask() = default;
    ~TBEMask() override = default;

    TbeMaskarray Mask;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Depth = 8;  // 8: values 0..255; 1: values 0 and 1
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    void SetLeft(int32_t Value);
    void SetTop(int32_t Value);
    // An 8-bit bitmap's size and bytes; other formats leave the mask unchanged.
    void LoadFromGray8(const TBitmap& Bitmap);
    void SaveToGray8(TBitmap& Bitmap) const;

    // Mode 0 plain, 1 inverted.
    void BuildLuminanceMask(const TBitmap* Bitmap, uint8_t Mode);
    void BuildContoursMask(const TBitmap* Bitmap, uint8_t Mode);
    void BuildColorMask(const TBitmap* Bitmap, TColor Color, float Tolerance, bool UseSaturation,
                        TBeMaskInvert Invert);
    void BuildSaturationMask(const TBitmap* Bitmap, TBeMaskInvert Invert);
    // 255 where the mean of the flagged bytes lies in Min..Max, both ends included.
    void BuildChannelThresholdMask(const TBitmap* Bitmap, int32_t Min, int32_t Max, const TBeChannelFlags& Channels,
                                   TBeMaskInvert Invert);
    void BuildDetailMask(const TBitmap* Bitmap, int32_t Radius, TBeMaskInvert Invert, TBeMaskReduced Reduced);
    void BuildShadowsMask(const TBitmap* Bitmap, int32_t Radius, TBeMaskInvert Invert, TBeMaskReduced Reduced);
    void BuildMidtonesMask(const TBitmap* Bitmap, int32_t Radius, TBeMaskInvert Invert, TBeMaskReduced Reduced);
    void BuildHighlightsMask(const TBitmap* Bitmap, int32_t Radius, TBeMaskInvert Invert, TBeMaskReduced Reduced);
    void BuildDarkTonesMask(const TBitmap* Bitmap, int32_t Radius, TBeMaskInvert Invert, TBeMaskReduced Reduced);
    void BuildRangeMask(const TBitmap* Bitmap, int32_t Min, int32_t Max, int32_t Radius, TBeMaskInvert Invert,
                        TBeMaskReduced Reduced);

    // Every zero value that the background, flooded 4-connected from the mask's border,
    // does not reach becomes full (1 at Depth 1, 255 at Depth 8).
    void FillHoles();
    void Invert();
    void Blur(float Radius);

    // Dest takes Source through the mask: keep = (S × (255 − v) + (255 − S) × 255) div 255
    // of Dest per pixel. Only pixels inside Dest, Source and the mask are touched.
    void MergeThroughMask(TBitmap* Dest, const TBitmap* Source, TStrength255 Strength, TBeBlendMode Mode,
                          TBeMergeSource Relative) const;

    // Building blocks.
    static void ResizeBitmap(TBitmap& Bitmap, int32_t NewWidth, int32_t NewHeight);
    static void MakeWorkingCopy(TBitmap& Dest, const TBitmap& Source, bool ToGray);
    static void ComputeBlockCoefficients(TBeMaskCoeffArray& Coeffs, int32_t& BlockSize, const TBitmap& Bitmap,
                                         float Radius, TBeBlockKind Kind, TBeMaskInvert Invert);
    static int32_t BlockSizeOf(float Radius);

private:
    void SetSize(int32_t width, int32_t height);
    void BuildToneArea(const TBitmap* Bitmap, int32_t Radius, TBeMaskInvert Invert, TBeMaskReduced Reduced,
                       TBeBlockKind Kind);
    void TakeWorking(TBitmap& W, TBeMaskInvert Invert);
};

void CoefficientsToGrayBitmap(const TBeMaskCoeffArray& Coeffs, TBitmap& Bitmap, int32_t BlockSize, float BlurRadius,
                              bool Blur);
// The mask grey of a pixel: Round(0.10 b) + Round(0.61 g) + Round(0.29 r), at most 255.
int32_t BeMaskGrey(int32_t blue, int32_t green, int32_t red);

// The pixel library: blending, compositing, filtering and pixel-format routines over VCL
// bitmap rows. An instance holds nothing but whether it reads the shared blend tables: the
// editor's PixEngine builds them once at start-up; a caller that makes its own short-lived
// instance gets the same results computed without them. Every method may run on any
// thread: the tables are written once (under std::call_once) and only read afterwards.
//
// Rectangles given as four integers are left, top, right, bottom with right and bottom
// exclusive. A transparency is the percentage of the base that shows through the result:
// 0 gives a mode's full effect, 100 leaves the base unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "effects/blend_modes.h"
#include "effects/gradients.h"
#include "platform/arith.h"
#include "platform/colors.h"
#include "platform/font_styles.h"
#include "platform/geometry.h"
#include "platform/object.h"
#include "platform/vcl_bitmap.h"

// Where FitBitmapToControl shows its result: the picture control's size and the bitmap it
// displays, so that the library needs no widgets.
enum TResampleFilter : uint8_t;

class TPictureSink {
public:
    virtual ~TPictureSink() = default;
    virtual int32_t ClientWidth() const = 0;
    virtual int32_t ClientHeight() const = 0;
    virtual void ShowBitmap(const TBitmap& bitmap) = 0;
};

// BlendFilteredResult's mode that scatters the unfiltered pixels at random.
inline constexpr int32_t kDissolveMode = -1;

// CalcRotatedBounds' result: the turned box's size and the turned rectangle's corner in it.
struct TRotatedBounds {
    int32_t NewWidth = 0;
    int32_t NewHeight = 0;
    int32_t CornerX = 0;
    int32_t CornerY = 0;
    bool operator==(const TRotatedBounds&) const = default;
};

class Tmypix : public TObject {
public:
    Tmypix() = default;

    // ---- blend modes ----
    // Builds the table of every channel mode into BlendTables (once per process) and lets
    // this instance read them.
    void BuildBlendTables();
    // Fills table (256 × 256, [base × 256 + blend]) for one mode at transparency 0.
    void BuildBlendTable(TBlendMode mode, tblendarray& table);
    bool TablesBuilt() const { return fTablesBuilt; }
    // One channel of a channel mode, with the opacity mix.
    int32_t BlendChannel(TBlendMode mode, int32_t transparency, int32_t blendValue, int32_t baseValue) const;
    // Any mode for one pixel without tables. For a number that is no mode the outputs keep
    // what the caller put in and only the opacity mix applies.
    void BlendPixelCompute(TBlendMode mode, int32_t transparency, int32_t blendR, int32_t blendG, int32_t blendB,
                           int32_t baseR, int32_t baseG, int32_t baseB, int32_t& outR, int32_t& outG,
                           int32_t& outB) const;
    // The one place where two colours are combined: the same results as BlendPixelCompute,
    // from the tables on the instance that built them.
    inline void BlendPixel(TBlendMode mode, int32_t transparency, int32_t blendR, int32_t blendG, int32_t blendB,
                           int32_t baseR, int32_t baseG, int32_t baseB, int32_t& outR, int32_t& outG,
                           int32_t& outB) const;

    // ---- small pixel routines ----
    // Sum of the nine bytes times the kernel entries, divided in floating point, rounded and
    // limited to 0..255. A divisor of 0 counts as 1.
    int32_t Convolve3x3Value(std::span<const int32_t, 9> kernel, std::span<const uint8_t, 9> bytes,
                             int32_t divisor) const;
    // table[i] = Round((i - lo) × 255 / (hi - lo)), not limited (callers clamp); hi = lo
    // counts as lo + 1.
    void BuildStretchTable(int32_t lo, int32_t hi, std::span<int32_t, 256> table) const;

    // ---- 3x3 neighbourhood filter ----
    // Converts the bitmap to 24-bit and filters the rectangle (clipped to the bitmap; one
    // smaller than 3 × 3 is left alone). Mode 0 convolves, mode 1 takes the smallest
    // difference from the centre, other modes keep the pixels; the outer ring of the
    // rectangle then repeats its inner neighbours.
    void Filter3x3Kernel(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                         std::span<const int32_t, 9> kernel, uint16_t divisor, int32_t mode) const;

    // ---- pixel formats, transparency and resizing ----
    void ResetBitmap24(TBitmap& bitmap) const;
    // Fourth bytes of the rectangle (clipped) become 0; only on 32-bit bitmaps.
    void MakeRectOpaque(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) const;
    void ExtractAlphaToGray8(TBitmap& source, TBitmap& destination) const;
    // destination becomes 24-bit; over its own size (clipped to the source's) every pixel
    // gets red = green = blue = the source's fourth byte. The source becomes 24-bit.
    void SplitAlphaToGray24(TBitmap& source, TBitmap& destination) const;
    // mask turns 24-bit; bitmap becomes a 32-bit copy of itself whose fourth bytes are the
    // red bytes of the mask (0 where the mask is smaller).
    void SetAlphaFromGray(TBitmap& bitmap, TBitmap& mask) const;
    // A 32-bit picture becomes the double-width 24-bit layout: colours left, the fourth
    // bytes as grey right.
    void AppendAlphaAsRightHalf(TBitmap& bitmap) const;
    // The double-width layout back into a 32-bit picture of half the width.
    void SplitRightHalfToAlpha(TBitmap& bitmap) const;
    void Gray8To24(TBitmap& bitmap) const;
    void ToGray8(TBitmap& bitmap) const;
    void SetGrayPalette(TBitmap& bitmap) const;
    // Fixed-point bilinear resize; the result is 24-bit. Nothing when a size is 0 or less.
    void ResizeBilinear24(TBitmap& bitmap, int32_t newWidth, int32_t newHeight) const;
    // Bilinear on all four bytes, keeping the format; a target side below 3 resizes by
    // nearest neighbour into 24 bits instead.
    void ResizeBilinear32(TBitmap& bitmap, int32_t newWidth, int32_t newHeight) const;
    void ResizeNearest24(TBitmap& bitmap, int32_t newWidth, int32_t newHeight) const;
    // Copies the source rectangle, resizes it to the destination rectangle's size and draws
    // it into destination at that rectangle's top-left corner. Parts of the rectangle outside
    // the source take the source canvas's brush colour.
    void StretchRectInto(bool bilinear, TBitmap& source, TBitmap& destination, const TRect& sourceRect,
                         const TRect& destRect) const;
    // Scales the picture to fit the box keeping its proportions, with the image processor's
    // resample filter number; with centre the result is the whole box filled with color.
    void FitIntoBox(TBitmap& bitmap, int32_t boxWidth, int32_t boxHeight, bool centre, TColor color,
                    TResampleFilter resampleFilter) const;
    // Shrinks the bitmap (which becomes 24-bit) to fit the control less the margin and
    // shows it there.
    void FitBitmapToControl(TPictureSink& control, TBitmap& bitmap, int32_t margin) const;
    void GaussianBlurRect(TBitmap& bitmap, double radius, int32_t left, int32_t top, int32_t right,
                          int32_t bottom) const;

    // ---- channel, grey and palette operations; crop and rotation ----
    // Work on the rectangle (clipped) of a 24- or 32-bit bitmap, the fourth byte untouched;
    // other formats are left alone.
    // Complements the channels of kind: 0 red, green and blue; 1 red; 2 green; 3 blue;
    // 4 red and green; 5 red and blue; 6 green and blue; other kinds change nothing.
    void InvertChannels(int32_t kind, TBitmap& bitmap, int32_t left, int32_t top, int32_t right,
                        int32_t bottom) const;
    // The chosen channels of destination take source's at the same position (where both
    // pictures have pixels).
    void CopyChannels(TBitmap& destination, const TBitmap& source, int32_t left, int32_t top, int32_t right,
                      int32_t bottom, bool copyRed, bool copyGreen, bool copyBlue) const;
    // The bitmap becomes 24-bit; (R, G, B) times the 3 × 3 matrix in reading order, div 255,
    // limited to 0..255. Only the first nine entries are read; fewer change nothing.
    void ApplyColorMatrix(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                          std::span<const int32_t> matrix) const;
    // Each channel through Round(255 × (i / 255) ^ (factor / divisor)).
    void ApplyChannelGamma(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                           double divisor, double redFactor, double greenFactor, double blueFactor) const;
    // grey = Round(rw × R + gw × G + (1 − rw − gw) × B) into all three channels.
    void GrayscaleWeighted(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                           double redWeight, double greenWeight) const;
    // grey = (R + G + B) div 3.
    void GrayscaleAverage(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) const;
    // Each channel moves percent of the way to the weighted grey.
    void Desaturate(double percent, TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    double redWeight, double greenWeight) const;
    // Crops in place to the rectangle; nothing for an empty rectangle or one of the
    // picture's own size (wherever it lies). Parts outside the picture come out white.
    void CropToRect(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) const;

    // ---- layer compositing, blends and fades ----
    // Draws the 32-bit layer (fourth byte: 0 opaque, 255 never drawn) onto the 24-bit dest
    // with its top-left at (x, y). With useLayerMode each pixel's transparency is scaled
    // by its fourth byte and blendMode applies; without, the mode is Normal.
    void CompositeLayer32(TBitmap& dest, const TBitmap& layer, int32_t transparency, int32_t x, int32_t y,
                          int32_t reserved, TBlendMode blendMode, bool useLayerMode) const;
    // The same for a double-width pair (colour left, transparency as grey right).
    void CompositeMaskedPair(TBitmap& dest, const TBitmap& pair, int32_t transparency, int32_t x, int32_t y,
                             int32_t reserved, TBlendMode blendMode, bool useLayerMode) const;
    // Merges one layer into another, both with transparency bytes, at their picture positions.
    void MergeLayer32Into32(TBitmap& dest, const TBitmap& src, int32_t destX, int32_t destY, int32_t srcX,
                            int32_t srcY, int32_t opacity, TBlendMode blendMode) const;
    void BlendBitmapAt(TBlendMode blendMode, const TBitmap& src, TBitmap& dest, int32_t x, int32_t y,
                       int32_t transparency) const;
    // Transparency is a fraction 0..1 here. Touches only the part of the rectangle inside
    // both bitmaps.
    void BlendRectOpacity(TBlendMode blendMode, const TBitmap& src, TBitmap& dest, int32_t x, int32_t y,
                          int32_t left, int32_t top, int32_t right, int32_t bottom, double transparency) const;
    void CopyRectClipped(const TBitmap& src, TBitmap& dest, const TRect& destRect, const TPoint& srcTopLeft) const;
    // Puts the unfiltered src back over the filtered dest: by amount (the share of the
    // filter's result kept) in a mode, or with kDissolveMode by one Random(100) per pixel.
    void BlendFilteredResult(int32_t blendMode, const TBitmap& src, TBitmap& dest, int32_t left, int32_t top,
                             int32_t right, int32_t bottom, int32_t amount) const;
    // Fades the filter's effect (dest) back to the unfiltered src along a direction or
    // radially over the extent left..bottom; fadeType 0..9.
    void ApplyWithGradientFade(TBlendMode blendMode, const TBitmap& src, TBitmap& dest, double strength,
                               const TRect& rect, int32_t left, int32_t top, int32_t right, int32_t bottom,
                               int32_t fadeType) const;
    // Applies the processed src only where dest's hue lies in the band (a hard mask).
    void BlendByColorMask(TBlendMode blendMode, const TBitmap& src, TBitmap& dest, const TRect& rect, int32_t x,
                          int32_t y, int32_t reserved, float selectivity, double centreHue,
                          double targetSaturation) const;
    void InvertRect(TBitmap& dest, int32_t left, int32_t top, int32_t right, int32_t bottom) const;

    // ---- multi-stop gradients ----
    // Converts the bitmap to 24-bit and draws the gradient laid out over place into the
    // pixels inside place, clip and the bitmap, blended onto them by the mode with each ramp
    // entry's transparency. Linear gradients run at angle (radians, positive runs downward),
    // circular ones around centrePercent (percent of the bitmap's width and height). A
    // gradient without stops, or one laid out over no length, draws nothing.
    void FillMultiGradient(TBitmap& bitmap, const TRect& place, const TRect& clip, const Tmultigradient& gradient,
                           TPoint centrePercent, double angle, TBlendMode blendMode,
                           TGradientInterpolation interpolation, Tgradienttype type) const;
    // The gradient as 256 colours from its start to its end (squared bands, fully applied
    // where the stops say 100).
    void GradientToLut(std::array<TBGRTriple, 256>& table, const Tmultigradient& gradient) const;

    // ---- histogram statistics and automatic levels ----
    // Bounds and means of the rectangle (clipped to the bitmap); an empty one gives bounds
    // 0 and 255 and means 0.
    TLevelStats ComputeHistogramStats(const TBitmap& bitmap, int32_t left, int32_t top, int32_t right,
                                      int32_t bottom) const;
    // Percent below 100 moves the bounds toward 0 and 255 (80: a fifth of the way).
    void SoftenLevelBounds(int32_t& lo, int32_t& hi, int32_t percent) const;
    // Stretch the rectangle by bounds measured on the whole sample (when useSample and there
    // is one) or on the whole picture. A channel (or, for the luminance, the picture) whose
    // measured bounds are equal has no range to stretch and is left as it is.
    void AutoLevelsPerChannel(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                              int32_t percent, bool useSample, const TBitmap* sample) const;
    void AutoLevelsLuminance(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                             int32_t percent, bool useSample, const TBitmap* sample) const;
    // Each channel from its lo..hi onto 0..255 (hi = lo counts as lo + 1), clamped.
    void StretchChannels(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t redLo,
                         int32_t redHi, int32_t greenLo, int32_t greenHi, int32_t blueLo, int32_t blueHi) const;
    // One stretch on channel 0 (all three), 1..3 (red, green or blue), 4..6 (cyan, yellow or
    // magenta of the pixel's CMYK split); other channels change nothing.
    void StretchChannelTable(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t lo,
                             int32_t hi, int32_t channel, int32_t reserved) const;
    // Round((0.32 ΣR + 0.4 ΣG + 0.28 ΣB) / pixels) over the rectangle (clipped).
    int32_t MeanLuminance(const TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) const;

    // ---- tone and colour adjustments (rectangles clipped; the bitmap becomes 24-bit) ----
    void AdjustShadowsMidHighlights(bool byLuminance, TBitmap& bitmap, int32_t left, int32_t top, int32_t right,
                                    int32_t bottom, int32_t shadows, int32_t midtones, int32_t highlights,
                                    const THueRange& hueRange) const;
    void AdjustContrastAroundMean(TAdjustSpace space, int32_t pivot, TBitmap& bitmap, int32_t left, int32_t top,
                                  int32_t right, int32_t bottom, int32_t amount, const THueRange& hueRange) const;
    // curve 0..3 chooses the RGB formula; another curve changes nothing in RGB.
    void AdjustBrightnessBySpace(TAdjustSpace space, int32_t curve, TBitmap& bitmap, int32_t left, int32_t top,
                                 int32_t right, int32_t bottom, int32_t amount, const THueRange& hueRange) const;
    // Modes 1..17; any other mode changes nothing.
    void AdjustToneByMode(uint8_t mode, TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                          int32_t percent) const;
    void AdjustSaturationRgb(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                             int32_t redPercent, int32_t greenPercent, int32_t bluePercent,
                             const THueRange& hueRange) const;
    void AdjustHueSaturation(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                             double hueShift, int32_t lightnessPercent, int32_t saturationPercent,
                             const THueRange& hueRange) const;
    // Recolours the pixels near sourceColor's hue and saturation toward targetColor;
    // tolerance 0..1. Greys never change.
    void ReplaceColor(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, TColor sourceColor,
                      TColor targetColor, int32_t reserved1, double tolerance, int32_t reserved2,
                      int32_t reserved3) const;

    // ---- distortions: every output pixel is fetched from a source position in a copy of
    // the picture taken by the call itself, so any number of them may run at once on
    // different bitmaps. The bitmap becomes 24-bit. ----
    // Shifts every column vertically by Amplitude × sin(phase / 180 + x / period); sources
    // must lie strictly inside minX..maxX − 1 and minY..maxY − 1, else the pixel turns white.
    void WaveDistort(TBitmap& bitmap, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, int32_t amplitude,
                     int32_t period, int32_t phase, bool interpolate) const;
    void WaveDistort2D(TBitmap& bitmap, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, int32_t amplitude,
                       int32_t columnPeriod, int32_t rowPeriod, bool interpolate) const;
    // Each pixel of the rectangle takes a random pixel at most radius − 1 away; draws three
    // Random numbers per pixel, rows first, on the calling thread.
    void Spray(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t radius) const;
    // Centres the picture on a square of the larger side (bands in the canvas brush colour)
    // and twists it about the centre by angle there, 0 at half the side.
    void Whirlpool(TBitmap& bitmap, bool interpolate, double angle) const;
    // Nearest-pixel rotation about (centreX, centreY). Exactly ±π/2, or π about the centre,
    // is a lossless quarter turn of the image processor.
    void Rotate(TBitmap& bitmap, bool enlarge, double angle, int32_t centreX, int32_t centreY) const;
    void RotateInterpolated(TBitmap& bitmap, bool enlarge, double angle, int32_t centreX, int32_t centreY,
                            int32_t reserved) const;
    // Shears into a parallelogram whose slanted sides keep the picture's height; a negative
    // angle shifts right. |angle| ≥ π/2 changes nothing.
    void Skew(TBitmap& bitmap, bool interpolate, double angle) const;

    // ---- brush strokes and geometry ----
    // The size of the box that holds a width × height rectangle turned by angle degrees,
    // and where the turned rectangle's corner lies in it.
    TRotatedBounds CalcRotatedBounds(double angle, int32_t width, int32_t height) const;
    // destination takes source's pixels above, below, left and right of rect (right and
    // bottom exclusive), where both pictures have them.
    void CopyOutsideRect(TBitmap& destination, TBitmap& source, const TRect& rect) const;

    // ---- relief, displacement and textures ----
    // Grey RGB(128, 128, 128) squares in a checkerboard over the rectangle, the first one at
    // its top-left corner; the others keep their pixels. Squares stop at the rectangle's
    // edges. A squareSize below 1 (−1 by convention) is a tenth of the shorter side, at
    // least 1.
    void DrawCheckerboard(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                          int32_t squareSize) const;

    // ---- still to come with their own parts ----
    // For bits 1, 4 or 8: bitmap becomes pf1bit, pf4bit or pf8bit with an optimal palette of
    // 2^bits colours, every pixel the nearest of them (no dithering); other values change
    // nothing. (Defined with the channel operations.)
    void ReduceToPaletteBits(TBitmap& bitmap, int32_t bits);
    // Draws a line of text into dest in the colour at the transparency (0 to 1).
    void RenderText(TBitmap& dest, int32_t antialiasMethod, bool antialias, const std::string& text,
                    const std::string& fontName, TFontStyles fontStyle, TColor color, int32_t x, int32_t y,
                    int32_t fontHeight, int32_t fontWidth, int32_t angle, int32_t waveAmplitude, int32_t wavePeriod,
                    double transparency);

private:
    // The image processor's lossless turn by degrees (±90, 180) for Rotate.
    void RotateQuarterTurn(TBitmap& bitmap, int32_t degrees) const;

    bool fTablesBuilt = false;
};

// sqrt((a - b) / c) in single precision; 0 when the quotient is negative.
float SqrtRamp(int32_t a, int32_t b, int32_t c);
// sqrt(((x - cx) / w)² + ((y - cy) / h)²) in single precision.
float EllipticDistance(int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t w, int32_t h);

// The opacity mix of every mode: t = transparency / 100; Round(t × (base − result) + result)
// when t > 0, else the result.
inline int32_t MixOpacity(int32_t transparency, int32_t result, int32_t base) {
    if (transparency <= 0) return result;
    const double v = transparency / 100.0 * (base - result) + result;
    // Callers pass 0..100; beyond that the mix extrapolates and is rounded with saturation.
    return transparency <= 100 ? RoundSmall(v) : Round(v);
}

inline void Tmypix::BlendPixel(TBlendMode mode, int32_t transparency, int32_t blendR, int32_t blendG, int32_t blendB,
                               int32_t baseR, int32_t baseG, int32_t baseB, int32_t& outR, int32_t& outG,
                               int32_t& outB) const {
    if (!fTablesBuilt || (mode != TBlendMode::Normal && !IsChannelMode(mode))) {
        BlendPixelCompute(mode, transparency, blendR, blendG, blendB, baseR, baseG, baseB, outR, outG, outB);
        return;
    }
    if (mode == TBlendMode::Normal) {
        outR = blendR;
        outG = blendG;
        outB = blendB;
    } else {
        const uint8_t* table = BlendTables[static_cast<size_t>(mode)].data();
        outR = table[baseR * 256 + blendR];
        outG = table[baseG * 256 + blendG];
        outB = table[baseB * 256 + blendB];
    }
    if (transparency > 0) {
        outR = MixOpacity(transparency, outR, baseR);
        outG = MixOpacity(transparency, outG, baseG);
        outB = MixOpacity(transparency, outB, baseB);
    }
}

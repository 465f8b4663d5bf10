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
#include "platform/random.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"

// Light positions of Buttonize.
enum class TButtonLight : int32_t { NoLight = 0, TopRight = 1, TopLeft = 2, BottomRight = 3, BottomLeft = 4 };
// The colourings of ColorizeByMode; a kind outside these changes nothing.
enum class TColorizeKind : int32_t {
    HueSat = 0,
    Colorize1 = 1,
    Colorize2 = 2,
    Colorize3 = 3,
    LumaColorize = 4,
    SoftLight = 5,
    Burn = 6,
    Boost = 7,
};
// Which way the sawtooth ripple moves pixels: down (Decreasing) or up (Increasing).
enum class TRippleDirection : int32_t { Decreasing = 0, Increasing = 1 };

enum TResampleFilter : uint8_t;

// Rows of a picture held outside a TBitmap, such as the bottom-up rows of a BMP in memory:
// row y (0 the top) starts at First + y * Stride; Stride is negative for bottom-up rows.
struct TPixelRows {
    const uint8_t* First = nullptr;
    int64_t Stride = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    const uint8_t* Row(int32_t y) const { return First + y * Stride; }
};

// The height and width of a font, kept apart from the angle so that the two orders in which
// callers know them cannot be mixed up.
struct TFontExtent {
    int32_t Height = 0;
    int32_t Width = 0;
};
// Whether a font is turned by its angle or drawn upright.
enum class TFontRotation : bool { Upright = false, Turned = true };

// Where FitBitmapToControl shows its result: the picture control's size and the bitmap it
// displays, so that the library needs no widgets.
class TPictureSink {
public:
    virtual ~TPictureSink() = default;
    virtual int32_t ClientWidth() const = 0;
    virtual int32_t ClientHeight() const = 0;
    virtual void ShowBitmap(const TBitmap& bitmap) = 0;
};

// The lights of RenderLighting.
enum class TLightMode : uint8_t { Ellipse = 0, Ray = 1 };

// BlendFilteredResult's mode that scatters the unfiltered pixels at random.
inline constexpr int32_t kDissolveMode = -1;

// Shows the busy cursor while a long pixel operation runs (true) and the normal one after
// (false). The editor sets it at start-up; without a window it stays empty and nothing shows.
inline std::function<void(bool busy)> BusyCursorHook;

// Which way AddReliefShading moves the channels.
enum class TReliefDirection : uint8_t { Lighten = 0, Darken = 1 };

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
    // result becomes what ResizeBilinear32 makes of a copy of source, without the copy.
    void ResizeBilinear32Into(const TBitmap& source, TBitmap& result, int32_t newWidth, int32_t newHeight) const;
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
    // dest becomes the 24-bit base with the 32-bit layer rows drawn over it as
    // CompositeLayer32 draws them: the same pixels as Assign and then CompositeLayer32, in
    // one pass over the rows. A base that is not 24-bit is Assigned only.
    void CompositeLayer32Over(TBitmap& dest, const TBitmap& base, const TPixelRows& layer, int32_t transparency,
                              int32_t x, int32_t y, TBlendMode blendMode, bool useLayerMode) const;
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

    // ---- colour filters and colourings (rectangles clipped; the bitmap becomes 24-bit) ----
    // Blends the colour over every pixel in the mode (a negative mode counts as 0) at
    // transparency 100 − density; with keepLuminosity the result gets the pixel's brightness
    // back by the method: 0 CIELAB L, 1 YCbCr Y, 2 HLS lightness, 3 HSV value, 4 a mix back
    // toward the pixel that grows with its brightness. Other methods keep nothing.
    void ApplyColorFilter(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, TColor color,
                          int32_t density, int32_t blendMode, bool keepLuminosity, int32_t luminosityMethod) const;
    // The photographic filter of the index (0..64), or the custom colour, multiplied over
    // the rectangle keeping the brightness. Outputs the colour used and the filter's texts;
    // the custom colour has no texts, and an index outside the table changes nothing and
    // gives empty texts.
    void ApplyPhotoFilter(std::string& note, std::string& name, std::string& colorName, TColor& color,
                          TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t density,
                          bool useCustomColor, TColor customColor, int32_t filterIndex) const;
    void SepiaClassic(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) const;
    // Kinds 0..4 of the studio sepia; other kinds change nothing.
    void SepiaStudio(int32_t kind, int32_t density, int32_t saturationShift, int32_t lightnessShift, TBitmap& bitmap,
                     int32_t left, int32_t top, int32_t right, int32_t bottom) const;
    void ColorizeByMode(TColorizeKind kind, int32_t density, TBitmap& bitmap, int32_t left, int32_t top,
                        int32_t right, int32_t bottom, TColor color) const;
    // A black, colour, light colour, white map whose stops follow the picture's tones.
    void ColorizeFourTones(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                           TColor color) const;
    // Each pixel takes the table entry at Round(0.25 R + 0.65 G + 0.1 B), blended in the mode.
    void ApplyGradientMap(TBitmap& bitmap, TBlendMode blendMode, int32_t transparency, int32_t left, int32_t top,
                          int32_t right, int32_t bottom, const std::array<TBGRTriple, 256>& table) const;
    // The red-eye tint: a soft light of the colour over the pixel's own grey.
    void TintSoftLight(TColor color, TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) const;
    // Pushes each pixel toward its strongest primary and its strongest secondary, mixed by
    // ratio (0 primary only, 1 secondary only), at the strength in percent. Greys stay.
    void BoostColors(TBlendMode blendMode, TBitmap& bitmap, double ratio, int32_t left, int32_t top, int32_t right,
                     int32_t bottom, int32_t strength) const;
    // Blends the rectangle onto itself: kind 0 Screen, 1 Overlay, 2 C.Overlay, 3 a colour
    // boost by HardLight; other kinds change nothing.
    void EnhanceBySelfBlend(int32_t kind, int32_t strength, TBitmap& bitmap, int32_t left, int32_t top, int32_t right,
                            int32_t bottom) const;
    void ColoredPrint(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t level) const;

    // ---- 3 × 3 neighbourhood filters and noise removal (rectangles clipped) ----
    // The sharpen and blur brushes: every pixel of the dab square around centre that lies in
    // clip and in both pictures takes the kernel over the source's 3 × 3 neighbourhood (the
    // edge row repeats at the top and bottom); pixels without a left or right neighbour stay.
    // Both pictures 24-bit, or both 32-bit (the fourth byte untouched).
    void ConvolveBrushArea(TBitmap& destination, const TBitmap& source, const TRect& clip,
                           std::span<const int32_t, 9> kernel, int32_t divisor, float ignored, TPoint centre,
                           int32_t radius) const;
    // The neighbour mean blended over the rectangle at strength percent.
    void SoftBlur(TBitmap& bitmap, int32_t strength, int32_t left, int32_t top, int32_t right, int32_t bottom) const;
    // Per channel, mode 0 (or −1) the median, 1 the minimum, 2 the maximum of the 3 × 3
    // neighbourhood, blended in at percent; the rectangle's outer ring stays. The bitmap
    // becomes 24-bit; another mode changes nothing else.
    void RankFilter3x3(int32_t mode, int32_t percent, TBitmap& bitmap, int32_t left, int32_t top, int32_t right,
                       int32_t bottom) const;
    // The same ranks taken on brightness, copying the whole first pixel of that rank.
    void PixelRankFilter3x3(int32_t mode, TBitmap& bitmap, int32_t left, int32_t top, int32_t right,
                            int32_t bottom) const;
    // "Sharpen": the sharpen kernel mixed in by a weight that grows with local contrast;
    // the outer ring stays.
    void SharpenAdaptive(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t base,
                         int32_t amount) const;
    // "Trace": darkens by darken where the median-smoothed grey changes by more than
    // threshold to the right or below. The bitmap becomes 24-bit.
    void TraceEdges(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t darken,
                    int32_t threshold, int32_t passes) const;
    // Luminance noise by kind 0..3 (another kind changes nothing).
    void RemoveNoise(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t kind) const;
    void RemovePixelNoise(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t passes,
                          bool noisePass) const;
    void RemoveChromaNoise(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) const;
    void RemoveJpegArtifacts(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) const;

    // ---- soften, erosion and the vignette blend ----
    // "Soft": each inner pixel of the rectangle moves amount percent toward its 3 × 3 mean;
    // the rectangle's outer ring stays, and one narrower or lower than 3 is left alone.
    void Soften(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t amount) const;
    // "Erosion" (mode 2): each channel drops by its difference from the right-hand neighbour
    // divided by 3 − strength / 50, strength limited to 0..100. Other modes change nothing.
    void ErosionEffect(uint8_t mode, TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                       int32_t strength) const;
    // Lays src (its top-left at (x, y)) over dest inside left..bottom at a transparency of
    // offset at src's centre growing by scale toward the middles of its edges; pixels whose
    // transparency reaches 100 stay.
    void BlendVignette(const TBitmap& src, TBitmap& dest, int32_t x, int32_t y, int32_t left, int32_t top,
                       int32_t right, int32_t bottom, int32_t offset, int32_t scale, TBlendMode blendMode) const;

    // ---- brush strokes and geometry ----
    // Stamps the brush (its red channel: 0 paints fully, 255 not at all) in white along
    // each segment of the path onto target, the stamp weighted by the texture's brightness
    // when useTexture and the texture has pixels. Below density 1 each pixel is painted
    // with that probability (the process-wide random generator). Shows the busy cursor.
    void StrokePathWithBrushMask(std::span<const TPoint> points, int32_t spacing, double density,
                                 const TBitmap& brush, bool useTexture, const TBitmap& texture,
                                 TBitmap& target) const;
    // n + 1 points of the ellipse turned by angle degrees, the last repeating the first;
    // nothing when n < 1 or points holds fewer than n + 1 entries.
    void RotatedEllipsePoints(std::span<TPoint> points, int32_t n, int32_t centreX, int32_t centreY,
                              int32_t radiusX, int32_t radiusY, double angle) const;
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
    // "Glass": each pixel of the rectangle takes the pixel at an offset chosen by its
    // brightness (tables from amplitude and frequency), where that lies in the picture.
    void GlassDisplace(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, double amplitude,
                       double frequency) const;
    // "Pixel Shifting" (a blend mode below 100) and "Bumping" (100 and more): the rectangle
    // combined with itself moved by (dx, dy).
    void BlendWithShiftedCopy(int32_t mode, int32_t dx, int32_t dy, TBitmap& bitmap, int32_t left, int32_t top,
                              int32_t right, int32_t bottom, double depth) const;
    // "3D Bevel", first step: the relief map of source against its inverted copy moved by
    // (dx, dy), softened by softness percent of the shift's length.
    void BuildBevelReliefMap(TBitmap& relief, const TBitmap& source, int32_t dx, int32_t dy, int32_t softness) const;
    // "3D Bevel", second step: each channel moves by Round(amount × 1.8) times the relief's
    // red / 255, up (Lighten) or down (Darken), only where the relief has pixels.
    void AddReliefShading(TBitmap& bitmap, const TBitmap& relief, TReliefDirection direction, int32_t amount) const;
    // "Make Seamless": the right and bottom margins fade into copies of the left and top
    // ones, which are then cut off; percent limited to 0..100.
    void MakeSeamless(TBitmap& bitmap, int32_t percent) const;
    // "Apply Texture": the texture, tiled from the picture's origin, blended over the
    // rectangle at opacity percent. An empty texture changes nothing.
    void BlendTiledTexture(int32_t blendMode, TBitmap& bitmap, const TBitmap& texture, int32_t opacity, int32_t left,
                           int32_t top, int32_t right, int32_t bottom) const;
    // "Paper Canvas": the texture itself is embossed by (dx, dy), turned grey and given a
    // contrast of amount, then stamped over the rectangle at opacity amount.
    void PaperCanvas(TBitmap& bitmap, TBitmap& texture, int32_t amount, int32_t left, int32_t top, int32_t right,
                     int32_t bottom, int32_t dx, int32_t dy) const;
    // ---- geometry: bounds, canvas, borders, frames, tiling ----
    // Bounding box (right and bottom inclusive) of the pixels whose red, green and blue all
    // differ from backColor's; the bitmap becomes 24-bit. Without such a pixel the results
    // are (width, height, 0, 0), so left > right tells that nothing was found.
    void FindContentBounds(TBitmap& bitmap, TColor backColor, int32_t& left, int32_t& top, int32_t& right,
                           int32_t& bottom) const;
    // Resizes the canvas keeping the picture at the anchor (0 bottom-right, 1 bottom-left,
    // 2 centre, 3 top-right, 4 top-left, 5 bottom and 6 top keeping the width, 7 left and
    // 8 right keeping the height); new pixels take the canvas brush colour. Other anchors,
    // or a size below 1, change nothing. The bitmap becomes 24-bit.
    void ResizeCanvasAnchored(TBitmap& bitmap, int32_t newWidth, int32_t newHeight, int32_t anchor) const;
    // Enlarges the picture by borders of the colour (a border below 0 counts as 0).
    void AddBorders(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, TColor color) const;
    // Paints a frame of the colour over the edges, blended with the pattern's pixel at the
    // same place (where the pattern has one) at Round(transparency × 100); raised adds two
    // bevels lit from lightPosition (0 top right, 1 top left).
    void DrawFrame(TBitmap& bitmap, TColor color, int32_t sideWidth, int32_t topHeight, const TBitmap& pattern,
                   double transparency, TBlendMode blendMode, bool raised, int32_t lightPosition) const;
    // Fills the rectangle (clipped) with the pattern repeated from dest's origin; both
    // become 24-bit. An empty pattern changes nothing.
    void TilePattern(TBitmap& dest, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     TBitmap& pattern) const;

    // ---- effect kernels of the Filters/Effects and transformation dialogs ----
    // Relief: each pixel of the rectangle (clipped) becomes ((255 − partner) + pixel) div 2
    // per channel, the partner being (x + dx, y + dy) read from the unchanged picture; an
    // offset that leaves the rectangle falls back to 0 on its own axis. The bitmap becomes
    // 24-bit.
    void EmbossOffset(TBitmap& bitmap, int32_t dx, int32_t dy, int32_t left, int32_t top, int32_t right,
                      int32_t bottom) const;
    // A bevelled edge of the given thickness around the rectangle (clipped): each edge
    // ramps to the light or shade colour at the outside and is laid on at half strength.
    // The thickness is limited to half the smaller side; one of 1 or less draws nothing.
    void Buttonize(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t thickness,
                   TButtonLight lightPosition, TColor color) const;
    // passes times, every channel v of the rectangle becomes
    // Round(v × weight + (1 − weight) × SineRampValue(v)).
    void SplitLight(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t passes,
                    double weight) const;
    // Rows bottom-up in place: each pixel moves down by a random offset below the
    // amplitude (at most half the height). Reseeds through Reseed first, then draws one
    // Random per column on the calling thread.
    void RippleRandom(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      int32_t amplitude) const;
    // Pixels move down (Decreasing) or up (Increasing) by a sawtooth offset 0..amplitude
    // along each row, into a copy that replaces the picture.
    void RippleSawtooth(TBitmap& bitmap, int32_t amplitude, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        TRippleDirection direction) const;
    // A lens pulling the picture outward from the centre, the source wrapping around the
    // edges; factor ≤ 0 changes nothing.
    void FisheyeDistort(TBitmap& bitmap, long double factor) const;
    // The channel becomes 255 where low < channel < high, else 0; the other two become 0.
    void ThresholdRed(TBitmap& bitmap, int32_t low, int32_t high, int32_t left, int32_t top, int32_t right,
                      int32_t bottom) const;
    void ThresholdGreen(TBitmap& bitmap, int32_t low, int32_t high, int32_t left, int32_t top, int32_t right,
                        int32_t bottom) const;
    void ThresholdBlue(TBitmap& bitmap, int32_t low, int32_t high, int32_t left, int32_t top, int32_t right,
                       int32_t bottom) const;
    // Flips and mirrors of the whole picture, which becomes 24-bit.
    void FlipVertical(TBitmap& bitmap) const;
    void FlipHorizontal(TBitmap& bitmap) const;
    void MirrorLeftToRight(TBitmap& bitmap) const;
    void MirrorRightToLeft(TBitmap& bitmap) const;
    void MirrorTopToBottom(TBitmap& bitmap) const;
    void MirrorBottomToTop(TBitmap& bitmap) const;
    // A grid of small copies of the picture, gap pixels apart; with colored every tile is
    // mapped through a random three-stop gradient. count ≤ 0 changes nothing.
    void Tiles(TBitmap& bitmap, int32_t count, int32_t gap, bool colored) const;
    // Fixed-point bilinear shrink or stretch of src into dest at dest's size (both become
    // 24-bit); an empty src or dest changes nothing.
    void ResampleBilinearInto(TBitmap& src, TBitmap& dest) const;
    // Per pixel three draws (blue, green, red) of Random(amount), each channel moving by
    // n − amount div 2, clamped; mono noise draws one number for all three channels.
    // amount ≤ 0 changes nothing.
    void AddColorNoise(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                       int32_t amount) const;
    void AddMonoNoise(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      int32_t amount) const;
    // Blocks of blockSize from the rectangle's top-left corner take the colour of their
    // top-left pixel; blockSize < 1 changes nothing.
    void Mosaic(TBitmap& bitmap, int32_t blockSize, int32_t left, int32_t top, int32_t right, int32_t bottom) const;

    // What RippleRandom reseeds the generator with; tests put a fixed seed here.
    void (*Reseed)() = Randomize;
    // ---- lights ----
    // Adds a light of LightColor to the rectangle of the 24-bit dest (clipped to it): an
    // ellipse with semi-axes max(RadiusA, RadiusB) and RadiusB turned by Angle degrees, or a
    // ray through the centre at Angle that widens with the distance by Opening. The light
    // colour is weakened by Ambient (0..1), Brightness added to every channel; channels are
    // limited to 0..255. Other formats are left alone.
    void RenderLighting(TLightMode Mode, TBitmap& Dest, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                        int32_t Brightness, int32_t CentreX, int32_t CentreY, int32_t RadiusA, int32_t RadiusB,
                        int32_t RayWidth, int32_t Opening, int32_t Angle, TColor LightColor, double Ambient,
                        bool Reserved) const;

    // ---- vector drawing with the bitmap canvas's pen and brush (colour, width, style,
    // mode), which the caller sets; the drawers may change the canvas's pen width, pen and
    // brush colour and brush style. ----
    // A Wu line (pen width 0 or 1) or a wide smoothed line of the even width at or below
    // the pen's, then the plain pen line over it (unless the width is 0). The canvas's pen
    // ends at (x1, y1).
    void DrawAALine(TBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;
    // A smooth line with a round dot at each end, drawn through a 24-bit copy of the bitmap.
    void DrawSmoothLine(TBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;
    // max(3, (width + height) div 300 + Round(pen width × 1.25)).
    int32_t ArrowHeadSize(TBitmap& bitmap) const;
    // count corners of a regular polygon round centre, corner 0 size pixels beyond it in
    // the direction from tail to tip. False when count < 3, size is 0 or points is too short
    // (points unchanged), or tip = tail (the count points all become tail).
    bool CalcArrowHeadPoints(std::span<TPoint> points, int32_t count, TPoint centre, int32_t size, TPoint tail,
                             TPoint tip) const;
    // The three corners of the head at (x1, y1) for a line from (x0, y0); draws nothing.
    bool DrawArrowHead(std::span<TPoint> points, TBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1,
                       int32_t y1) const;
    // A plain, an anti-aliased or a smooth line with a filled head at (x1, y1).
    void DrawArrowLine(TBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;
    void DrawAAArrowLine(TBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;
    void DrawSmoothArrowLine(TBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;
    // A closed polygon: smooth outline (pen width 2 or more) or anti-aliased lines, then the
    // plain fill unless the brush is bsClear.
    void DrawAAPolygon(TBitmap& bitmap, std::span<const TPoint> points) const;
    // The anti-aliased ellipse in the rectangle (corners in any order): an outline of the
    // pen width in drawColor, its inside filled in drawColor with the brush style unless
    // that is bsClear. backColor is the colour of the bitmap around the figure: the fill
    // reaches the bounds of what differs from it near the ellipse.
    void DrawAAEllipse(TBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TBrushStyle brushStyle,
                       TColor drawColor, TColor backColor) const;

    // ---- still to come with their own parts ----
    // For bits 1, 4 or 8: bitmap becomes pf1bit, pf4bit or pf8bit with an optimal palette of
    // 2^bits colours, every pixel the nearest of them (no dithering); other values change
    // nothing. (Defined with the channel operations.)
    void ReduceToPaletteBits(TBitmap& bitmap, int32_t bits);

    // ---- text (glyphs through the platform's font engine; needs a graphical application
    // object, else ENotAvailable) ----
    // Gives canvas a font drawn from a logical-font record built from font (face, style,
    // character set) and the numbers, and font's colour. With rotate the text turns about
    // its top-left corner, clockwise for a positive angle (degrees).
    void SetRotatedFont(TCanvas& canvas, int32_t angle, TFontExtent extent, TFontRotation rotate,
                        const TFont& font) const;
    // The logical-font record SetRotatedFont gives the canvas.
    TLogFont RotatedFontRecord(int32_t angle, TFontExtent extent, TFontRotation rotate, const TFont& font) const;
    // The width and height of the box that holds text turned by angle (sizes measured
    // unrotated, then turned).
    void MeasureRotatedText(int32_t& width, int32_t& height, const std::string& text, int32_t angle,
                            int32_t fontWidth, int32_t fontHeight, const std::string& fontName) const;
    // Draws a line of text into dest (made 24-bit) with the text bitmap's top-left at (x, y),
    // in the colour at the transparency (0 draws fully, 1 leaves dest; below 0 counts as 0).
    // antialiasMethod 0 oversamples, 1 smooths the edges in dest; a turned or waved text is
    // always oversampled. textWidth and textHeight receive the text bitmap's size.
    void RenderTextToBitmap(TBitmap& dest, int32_t& textWidth, int32_t& textHeight, int32_t antialiasMethod,
                            bool antialias, const std::string& text, const std::string& fontName,
                            TFontStyles fontStyle, TColor color, int32_t x, int32_t y, int32_t fontHeight,
                            int32_t fontWidth, int32_t angle, int32_t waveAmplitude, int32_t wavePeriod,
                            double transparency) const;
    void RenderText(TBitmap& dest, int32_t antialiasMethod, bool antialias, const std::string& text,
                    const std::string& fontName, TFontStyles fontStyle, TColor color, int32_t x, int32_t y,
                    int32_t fontHeight, int32_t fontWidth, int32_t angle, int32_t waveAmplitude, int32_t wavePeriod,
                    double transparency) const;
    // Lays a drawn text bitmap (24-bit, red byte 255 where there is no ink, 0 under full ink)
    // into dest at (x, y): k = t + (1 − t) × (red / 255)², each channel Round(k × picture +
    // (1 − k) × colour), from dest's row and column 0 on. With edgeSmoothing the pixels of the
    // mixed area that have between one and eight mixed (k < 1) pixels in their 3 × 3 block
    // move toward the block's mean, the more the more of it is mixed; softening is the
    // strength (0..100) that the font size gave.
    void MixTextBitmap(TBitmap& dest, const TBitmap& textBitmap, int32_t x, int32_t y, TColor color,
                       double transparency, bool edgeSmoothing, int32_t softening) const;


private:
    // The image processor's lossless turn by degrees (±90, 180) for Rotate.
    void RotateQuarterTurn(TBitmap& bitmap, int32_t degrees) const;

    bool fTablesBuilt = false;
};

// Round(sin(i / 255 × π / 2) × 255): brightens the mid-tones (128 gives 181).
int32_t SineRampValue(int32_t i);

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

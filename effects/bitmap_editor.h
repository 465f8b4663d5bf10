// Tbitmapeditor, the adjustment engine: tone and colour changes of a VCL bitmap inside a
// rectangle, through 256-entry tables built once per call, with progress reports; plus the
// pixel-format classes, rectangle clipping and blend primitives its operations share.
// Histograms and picture analyses that need no engine are in be_histogram.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "effects/spline.h"
#include "platform/colors.h"
#include "platform/geometry.h"
#include "platform/object.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"

// The engine's own blend numbering (not the pixel library's TBlendMode): channel modes
// work byte by byte, the others on whole pixels.
enum class TBeBlendMode : uint8_t {
    Replace = 0,            // channel: b
    SoftLight = 1,          // channel
    ColorFilter = 2,        // pixel: tint by the engine's filter weights
    Average = 3,            // channel
    SoftLightMix = 4,       // channel: multiply/screen mix
    Multiply = 5,           // channel
    Screen = 6,             // channel
    Difference = 7,         // channel
    HsvSaturation = 8,      // pixel
    HsvSaturationHalf = 9,  // pixel
    HlsColor = 10,          // pixel
    HlsHue = 11,            // pixel
    KeepLuminosity = 12,    // pixel: Y of A, colour of TransferLuminance
    HueKeepLuminance = 13,  // pixel
    NaturalColor = 14,      // pixel
    Darken = 15,            // channel
    Lighten = 16,           // channel
    InverseLuminance = 17,  // pixel: soft light with the inverted weighted grey of B
};

// The weight 0..255 of the first value that a blend keeps (0: the blend's own result).
struct TBeKeep {
    constexpr explicit TBeKeep(uint8_t value) : Value(value) {}
    uint8_t Value;
};

// Byte weights of the colour filter blend (mode 2), blue, green, red, fourth byte.
using TBeFilterWeights = std::array<float, 4>;
inline constexpr TBeFilterWeights kDefaultFilterWeights = {0.33f, 0.56f, 0.11f, 0.0f};

using TbeTable = std::array<uint8_t, 256>;
using TbeChannelTables = std::array<TbeTable, 4>;  // one per byte in storage order
using TbeTable65536 = std::vector<uint8_t>;        // [first value × 256 + second value]

// Whether a tone table changes every byte, or the pixel's luminance keeping its colour.
enum class TbeToneTarget : uint8_t { AllChannels = 0, Luminance = 1 };
// ApplyChannelTables: 0 each byte through its table then the master table; 1 each byte
// through its table, then the luminance through the master table.
enum class TbeChannelTableMode : uint8_t { PerChannel = 0, Luminance = 1 };
// ToneShiftValue modes.
enum class TbeToneShiftMode : uint8_t { TowardWhite = 0, MidtoneLift = 1, Gain = 2, Offset = 3 };

using TbeDpoint = TCurveDoublePoint;
using TbeDpointarray = TCurveDoublePointsarray;
// A tone function of one level; callbacks may carry state, plain functions may not.
using TbeToneFunction = float (*)(float);
using TbeToneCallback = std::function<float(float)>;

// 25 weights row by row (index (dy + 2) × 5 + (dx + 2)).
using TConvolutionMatrix = std::array<int32_t, 25>;

// Per-byte amounts: 0 blue, 1 green, 2 red, 3 the fourth byte.
using TbeChannelAmounts = std::array<int32_t, 4>;
// Whether MixChannels keeps each pixel's brightness.
enum class TbeKeepLuminosity : bool { No = false, Yes = true };
// The colour balance of each tone range, red, green and blue amounts per pixel byte.
struct TbeColorBalance {
    TbeChannelAmounts Shadows{};
    TbeChannelAmounts Midtones{};
    TbeChannelAmounts Highlights{};
    TbeChannelAmounts All{};
};
// Unsharp mask settings, named so that no caller can swap them.
struct TbeUnsharpParams {
    double Radius = 1;
    float Amount = 1;
    int32_t Threshold = 0;
};
// The local difference map of the unsharp mask, indexed (column, row).
struct TbeTreshtable {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Values;
    uint8_t& At(int32_t x, int32_t y) { return Values[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)]; }
    uint8_t At(int32_t x, int32_t y) const { return Values[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)]; }
};
// Auto Sharpen's settings for a picture size.
struct TbeAutoSharpenParams {
    double A = 0;          // amount; the radius is 2 A
    int32_t Block = 0;     // the detail mask's block radius
    int32_t Threshold = 0; // 6 − Round(A)
};
TbeAutoSharpenParams AutoSharpenParameters(int32_t Width, int32_t Height);
// The colour-balance tone functions of the red, green and blue bytes.
float ColorBalanceRed(const TbeColorBalance& Balance, float x);
float ColorBalanceGreen(const TbeColorBalance& Balance, float x);
float ColorBalanceBlue(const TbeColorBalance& Balance, float x);

class TbeHistogram;
enum class TBeMaskReduced : bool;

// The seven strengths of the automatic correction, in the order its frame shows them:
// 0..255 each, Saturation any integer (twice the saturation amount).
struct TbeAutoFixStrengths {
    int32_t HistoStretch = 0;
    int32_t Gamma = 0;
    int32_t Contrast = 0;
    int32_t Saturation = 0;
    int32_t ColorCast = 0;
    int32_t FillLight = 0;
    int32_t BackLight = 0;
    bool operator==(const TbeAutoFixStrengths&) const = default;
};
// Whether the automatic correction computes its strengths (and returns them) or applies
// the given ones (and leaves them as they are).
enum class TbeAutoFixValues : bool { Compute = false, UseGiven = true };
// ExpandDynamicRange: the flash and reduce weights as analysed, or five times stronger.
enum class TbeRangeStrength : bool { Strong = false, Gentle = true };
// ExpandDynamicRange: whether the histogram stretch runs before the masked corrections.
enum class TbeStretchFirst : bool { No = false, Yes = true };
// ExpandDynamicRange's amounts, 0..255 except Exposure (negative darkens).
struct TbeDynamicRangeAmounts {
    int32_t Strength = 255;
    int32_t FlashStrength = 255;
    int32_t ReduceStrength = 255;
    int32_t Exposure = 0;
};

// Where a long correction tells the person what it is doing: the editor's progress notice.
// SetText also lets the window repaint; the engine never does that itself.
class TbeProgressSink {
public:
    virtual ~TbeProgressSink() = default;
    virtual void SetText(const std::string& Text) = 0;
    // Shows the notice Width pixels wide, centred on the screen.
    virtual void Show(int32_t Width) = 0;
    virtual void Close() = 0;
};
// The editor's wait cursor, set while a correction runs and restored on every path.
class TbeBusyCursor {
public:
    virtual ~TbeBusyCursor() = default;
    virtual void Busy() = 0;
    virtual void Restore() = 0;
};
// The busy cursor for as long as the guard lives; nothing without a cursor.
class TbeBusyGuard {
public:
    explicit TbeBusyGuard(TbeBusyCursor* Cursor) : fCursor(Cursor) {
        if (fCursor) fCursor->Busy();
    }
    ~TbeBusyGuard() {
        if (fCursor) fCursor->Restore();
    }
    TbeBusyGuard(const TbeBusyGuard&) = delete;
    TbeBusyGuard& operator=(const TbeBusyGuard&) = delete;

private:
    TbeBusyCursor* fCursor;
};
// How DrawTextWatermark shows its letters: in the font colour, or the picture under them
// lightened, shaded toward the font colour or inverted.
enum class TWatermarkStyle : uint8_t { FontColor = 0, Lighten = 1, Shade = 2, Invert = 3 };
// The per-channel tone shifts of the shaded watermark for a font colour: blue, green, red, 0.
TbeChannelAmounts WatermarkShadeAmounts(TColor FontColor);

// Pixel-format class: pf8bit 0, pf16bit 1, pf24bit 2, pf32bit 3, anything else 4.
void ClassifyPixelFormat(uint8_t& PixelClass, const TBitmap* Bitmap);
// Bytes per pixel and the last byte index processed; class 3 with ColourOnly leaves the
// fourth byte alone.
void PixelFormatByteCounts(int32_t& BytesPerPixel, int32_t& LastByte, uint8_t PixelClass, bool ColourOnly);
// Inclusive limits; (0, 0, Width, Height) covers the whole picture.
void ClipRectToBitmap(int32_t& Left, int32_t& Top, int32_t& Right, int32_t& Bottom, const TRect& Rect, int32_t Width,
                      int32_t Height);

// Colour-model blends of two pixel integers (blue in byte 0, red in byte 2); the results
// have a fourth byte of 0.
int32_t TransferLuminance(int32_t A, int32_t B);
int32_t BlendHsvSaturation(int32_t A, int32_t B, float X);
int32_t BlendHlsColor(int32_t A, int32_t B);
int32_t BlendHlsHue(int32_t A, int32_t B);
int32_t BlendNaturalColor(int32_t A, int32_t B);

// A copy of the clipped rectangle of Source, in Source's pixel format.
void CopyBitmapRect(TBitmap& Dest, const TBitmap& Source, const TRect& Rect);

// Preset tone curves and tone formulas (single precision, x a level 0..255).
const std::array<TCurveDSplinevector, 11>& PresetToneCurves();
void InitBEClassesLibrary();
inline constexpr std::array<const char*, 11> ResampleFilterNames = {
    "None", "Triangle", "Hermite", "Bell", "BSpline", "Lanczos3", "Mitchell", "Nearest", "Linear", "Fast Linear",
    "Fast Tessarant"};
float PresetCurve2Value(float x);
float PresetCurve3Value(float x);
float PresetCurve4Value(float x);
float PresetCurve5Value(float x);
float PresetCurve7Value(float x);
float PresetCurve8Value(float x);
float PresetCurve9Value(float x);
float PresetCurve10Value(float x);
float ShadowLiftMix25(float x);
float ShadowLiftMix35(float x);
float ShadowLiftMix55(float x);
float ShadowLiftMix72(float x);
float ShadowLiftMix80(float x);
float ContrastCurveValue(float x, int32_t Amount);
float ShadowsCurveMix(float x, int32_t Amount);
float HighlightsCurveMix(float x, int32_t Amount);
float ToneShiftValue(TbeToneShiftMode Mode, float Amount, float Value);
float ExposureShiftValue(float Amount, float Value);
float ExposureGammaValue(float Value, float Amount);
// A plain tone function as a callback; a missing function gives the identity.
TbeToneCallback CallToneFunction(TbeToneFunction ToneFunction);

class Tbitmapeditor : public TObject {
public:
    explicit Tbitmapeditor(TObject* AOwner = nullptr);
    ~Tbitmapeditor() override;

    // Called with the percentage of rows done on the first row and every 50th row of an
    // operation, and with 0 when the operation ends, whether it succeeded or threw.
    std::function<void(TObject* Sender, int32_t Percent)> OnProgress;

    // The filter weights of this engine's colour filter blends (mode 2); each engine has
    // its own, so tinting on one thread never changes blends running on another.
    const TBeFilterWeights& FilterWeights() const { return fFilterWeights; }
    void SetFilterWeights(const TBeFilterWeights& weights) { fFilterWeights = weights; }
    void SetFilterWeightsFromColor(TColor Color);

    static int32_t ClampByte(int32_t Value) { return Value < 0 ? 0 : (Value > 255 ? 255 : Value); }
    static int32_t SwapRedBlue(int32_t Value);
    // Inline: the masked merges call it for every byte of a picture.
    static int32_t BlendChannelValue(int32_t A, int32_t B, TBeKeep Keep, TBeBlendMode Mode) {
        const int32_t a = A, b = B;
        int32_t r;
        switch (Mode) {
            case TBeBlendMode::SoftLight: r = (2 * a * b - (2 * b * a * a) / 255 + a * a) / 255; break;
            case TBeBlendMode::Average: r = (a + b) / 2; break;
            case TBeBlendMode::SoftLightMix: {
                const int32_t m = (a * b) / 255;
                r = ((a + b - m) * b + (255 - b) * m) / 255;
                break;
            }
            case TBeBlendMode::Multiply: r = (a * b) / 255; break;
            case TBeBlendMode::Screen: r = 255 - ((255 - a) * (255 - b)) / 255; break;
            case TBeBlendMode::Difference: r = a > b ? a - b : b - a; break;
            case TBeBlendMode::Darken: r = a < b ? a : b; break;
            case TBeBlendMode::Lighten: r = a > b ? a : b; break;
            default: r = b; break;  // replace; pixel modes never come here
        }
        if (Keep.Value > 0) return (a * Keep.Value + (255 - Keep.Value) * r) / 255;
        return r;
    }
    // Count: the bytes, from byte 0, that per-channel modes process.
    int32_t BlendPixelValues(int32_t A, int32_t B, TBeKeep Keep, TBeBlendMode Mode, int32_t Count) const;

    // Table builders; every entry is limited to 0..255.
    static void BuildIdentityTable(TbeTable& Table);
    static void BuildGammaTable(TbeTable& Table, float GammaFrom, float GammaTo);
    static void BuildSaturationTable(TbeTable65536& Table, int32_t Amount);
    // Low..High stretched over 0..255, clamped (High = Low counts as Low + 1).
    static void BuildStretchTable(TbeTable& Table, int32_t Low, int32_t High);
    static void BuildToneShiftTable(TbeTable& Table, int32_t Amount, TbeToneShiftMode Mode);
    static void BuildContrastTable(TbeTable& Table, int32_t Amount);
    static void BuildShadowsTable(TbeTable& Table, int32_t Amount);
    static void BuildHighlightsTable(TbeTable& Table, int32_t Amount);
    static void BuildSplineTable(TbeTable& Table, const TbeDpointarray& Points);
    static void BuildCallbackTable(TbeTable& Table, const TbeToneCallback& Callback);
    static void BuildToneCallbackTable(TbeTable& Table, TbeToneFunction ToneFunction);

    // Tone tables and levels. Bitmaps of 8, 16, 24 and 32 bits; others are left alone.
    void ApplyTable(const TbeTable& Table, TBitmap* Bitmap, const TRect& Rect);
    // 24-bit pictures only: each pixel moved to the level Table gives its luminance.
    void ApplyTableToLuminance(const TbeTable& Table, TBitmap* Bitmap, const TRect& Rect);
    void ApplyChannelTables(const TbeChannelTables& ChannelTables, const TbeTable& MasterTable, TBitmap* Bitmap,
                            const TRect& Rect, TbeChannelTableMode Mode);
    void ApplyCurvePoints(TBitmap* Bitmap, const TRect& Rect, const TbeDpointarray& Red, const TbeDpointarray& Green,
                          const TbeDpointarray& Blue, const TbeDpointarray& Master, TbeChannelTableMode Mode);
    void ApplyToneCallbacks(TBitmap* Bitmap, const TRect& Rect, TbeToneFunction Red, TbeToneFunction Green,
                            TbeToneFunction Blue, TbeToneFunction Master, TbeChannelTableMode Mode);
    void ApplyToneCallbackTables(TBitmap* Bitmap, const TRect& Rect, TbeChannelTableMode Mode,
                                 const TbeToneCallback& Red, const TbeToneCallback& Green,
                                 const TbeToneCallback& Blue, const TbeToneCallback& Master);
    void StretchLevels(TBitmap* Bitmap, const TRect& Rect, int32_t Lo, int32_t Hi);
    // Lows and Highs hold blue, green and red levels in bytes 0, 1 and 2.
    void StretchLevelsPerChannel(TBitmap* Bitmap, const TRect& Rect, uint32_t Lows, uint32_t Highs);
    void AdjustContrast(TBitmap* Bitmap, const TRect& Rect, int32_t Amount, TbeToneTarget Target);
    void AdjustShadowsHighlights(TBitmap* Bitmap, const TRect& Rect, int32_t Shadows, int32_t Highlights,
                                 TbeToneTarget Target);
    // Hue in degrees, Saturation a factor added to 1, Lightness an offset of the HSV value.
    void AdjustHueSaturationLightness(TBitmap* Bitmap, const TRect& Rect, double Hue, double Saturation,
                                      double Lightness);
    void GetLevels(bool LuminanceOnly, const TBitmap* Bitmap, const TRect& Rect, std::array<uint8_t, 4>& ChannelLows,
                   std::array<uint8_t, 4>& ChannelHighs, std::array<uint8_t, 4>& ChannelMeans, uint8_t& LumLow,
                   uint8_t& LumHigh, uint8_t& LumMean);
    void GetLuminanceLevels(const TBitmap* Bitmap, const TRect& Rect, uint8_t& LumLow, uint8_t& LumHigh,
                            uint8_t& LumMean);

    // Convolution with up to 5×5 integer weights; neighbours outside the rectangle repeat
    // its edge pixels.
    static void SetConvolutionKernel(TConvolutionMatrix& Kernel, int32_t& Divisor, std::span<const int32_t> Values);
    static void LoadPresetKernel(int32_t& Divisor, TConvolutionMatrix& Kernel, int32_t Index);
    void Convolve5x5(TBitmap* Bitmap, const TRect& Rect, const TConvolutionMatrix& Kernel, int32_t Divisor);
    void ApplyPresetConvolution(TBitmap* Bitmap, const TRect& Rect, int32_t Index);

    // Analyses that only read the picture.
    void DetectColorCast(TColor& Cast, const TBitmap* Bitmap, const TRect& Rect);
    void DetectSaturationAmount(int32_t& Amount, int32_t& Level, const TBitmap* Bitmap, const TRect& Rect);

    // Channel and colour adjustments. ApplyChannelToneShift works on 24- and 32-bit
    // pictures: each channel moves half way to its tone-shift value and the other two
    // take half of the change the other way.
    void ApplyChannelToneShift(TBitmap* Bitmap, const TRect& Rect, const TbeChannelAmounts& Amounts,
                               TbeToneShiftMode Mode);
    void ApplyToneShiftPerChannel(TBitmap* Bitmap, const TRect& Rect, const TbeChannelAmounts& Amounts,
                                  TbeToneShiftMode Mode);
    void ApplyToneShift(TBitmap* Bitmap, const TRect& Rect, int32_t Amount, TbeToneShiftMode Mode);
    void ApplyGamma(TBitmap* Bitmap, const TRect& Rect, float GammaFrom, float GammaTo);
    void ApplyColorBalance(TBitmap* Bitmap, const TRect& Rect, const TbeColorBalance& Balance);
    void MixChannels(TBitmap* Bitmap, const TRect& Rect, const TbeChannelAmounts& Offsets,
                     TbeKeepLuminosity KeepLuminosity);
    // The master curve through (0, 0), (64, 64 + Amount / 5), (255, 255).
    void ApplyExposureCurve(TBitmap* Bitmap, const TRect& Rect, int32_t Amount);
    void AdjustSaturation(TBitmap* Bitmap, const TRect& Rect, int32_t Amount);
    void InvertColors(TBitmap* Bitmap, const TRect& Rect);
    // Overlay placed at Position blended onto Target inside Rect (Right and Bottom
    // exclusive), clipped to both pictures; Amount 255 is the full blend, 0 none.
    void BlendBitmap(const TBitmap* Overlay, TBitmap* Target, const TPoint& Position, const TRect& Rect,
                     int32_t Amount, TBeBlendMode Mode);

    // Sharpening of the luminance only, 24- and 32-bit pictures; a failure reaches the
    // caller after the closing progress report.
    static void BuildSharpenTable(TbeTable65536& Table, float Amount);
    static void BuildLocalDifferenceMap(int32_t Radius, TbeTreshtable& Map, const TBitmap& Bitmap);
    void UnsharpMask(TBitmap* Bitmap, const TRect& Rect, const TbeUnsharpParams& Params);
    // Sharpens the detailed areas of the whole picture and leaves flat ones as they were.
    void AutoSharpen(TBitmap* Bitmap);

    // Smart corrections: a tone change merged back through a mask of the shadows,
    // highlights, midtones or dark tones. Each does nothing for a missing, empty or
    // unsupported bitmap; the radius of the first three is at least 1.
    void SmartFlash(TBitmap* Bitmap, const TRect& Rect, int32_t FlashAmount, int32_t LiftAmount, int32_t Radius,
                    TbeChannelTableMode CurveMode, int32_t Reserved, TBeMaskReduced MaskOption);
    void ReduceHighlights(TBitmap* Bitmap, const TRect& Rect, int32_t Amount, int32_t Radius,
                          TbeChannelTableMode CurveMode, int32_t Reserved, TBeMaskReduced MaskOption);
    // CurveKind 0..3 picks the fill curve; any other kind lifts nothing.
    void FillLight(TBitmap* Bitmap, const TRect& Rect, int32_t FillAmount, int32_t BackAmount, int32_t Radius,
                   int32_t CurveKind, TbeChannelTableMode FillMode, TbeChannelTableMode BackMode, int32_t Reserved,
                   TBeMaskReduced MaskOption);
    void SmartDecontrast(TBitmap* Bitmap, const TRect& Rect, int32_t Amount);
    void SmartContrast(TBitmap* Bitmap, const TRect& Rect, int32_t Amount);
    void SmartExposure(TBitmap* Bitmap, const TRect& Rect, int32_t Amount, int32_t Reserved);
    // Radius −1: from the picture's size.
    void CompressMidtones(TBitmap* Bitmap, const TRect& Rect, int32_t Amount, int32_t Radius, TBeMaskReduced MaskOption);
    // Histogram nullptr: one of the whole picture is made; Radius −1: from the picture's size.
    void ExpandDynamicRange(TBitmap* Bitmap, const TRect& Rect, const TbeDynamicRangeAmounts& Amounts,
                            TbeRangeStrength Weights, TbeStretchFirst StretchFirst, const TbeHistogram* Histogram,
                            int32_t Radius);
    void AutoStretchFromHistogram(TBitmap* Bitmap, const TRect& Rect, const TbeHistogram* Histogram);
    int32_t ComputeDecontrastAmount(const TBitmap* Bitmap, const TRect& Rect);
    void DecontrastNegativeOverlay(TBitmap* Bitmap, const TRect& Rect, int32_t Amount, bool UseMask);

    // The automatic correction. The analyses read the whole picture, the corrections change
    // Rect. Compute: every strength is derived and written back; UseGiven: the strengths are
    // the person's and stay unchanged. Reserved is not used.
    void AutoFix(TBitmap* Bitmap, const TRect& Rect, bool ShowProgress, TbeAutoFixValues Values, int32_t Reserved,
                 TbeAutoFixStrengths& Strengths);
    void QuickFix(TBitmap* Bitmap, const TRect& Rect, bool ShowProgress);
    // AutoFix under the busy cursor, which is restored however the call ends.
    void AutoFixWithResults(TBitmap* Bitmap, const TRect& Rect, TbeAutoFixValues Values, bool ShowProgress,
                            TbeAutoFixStrengths& Strengths);

    // Set by the editor; without them the engine shows no notice and no cursor.
    TbeProgressSink* ProgressSink = nullptr;
    TbeBusyCursor* BusyCursor = nullptr;
    // Noise removal, colour effects, the nearest-neighbour resize and the watermark text.
    // The rectangles are inclusive limits like every operation's.
    // A blurred copy blended back at Amount (0..255) where the blur changes the brightness
    // little; edges keep their pixels. 8-, 24- and 32-bit pictures (the blur has no 16-bit
    // form, so those are left alone).
    void RemoveRgbNoise(int32_t Amount, TBitmap* Bitmap, const TRect& Rect);
    void EdgePreservingBlur(TBitmap* Bitmap, const TRect& Rect, float MaxRadius);
    // Sets this engine's filter weights from Color, then tints toward it (colour filter blend).
    void TintWithColor(TBitmap* Bitmap, const TRect& Rect, TColor Color, int32_t Strength);
    void BlendColor(TBitmap* Bitmap, const TRect& Rect, TColor Color, int32_t Strength, TBeBlendMode Mode);
    void ColorGlowEffect(TBitmap* Bitmap, const TRect& Rect, TColor Color, int32_t Strength, TBeBlendMode Mode);
    void NegativeVariation(TBitmap* Bitmap, const TRect& Rect, TColor Color, int32_t Strength, TBeBlendMode Mode);
    // Row j takes source row Trunc(j × old height / Height), column i likewise; nothing for a
    // size below 1 or the same size. A failure reaches the caller with the bitmap unchanged.
    void ResizeNearest(TBitmap* Bitmap, int32_t Width, int32_t Height);
    // One line of text at Position, drawn in Style and blended at Transparency percent
    // (100: the picture stays). May run on any thread.
    void DrawTextWatermark(TBitmap* Bitmap, const TPoint& Position, const std::string& Text, const TFont& Font,
                           TWatermarkStyle Style, int32_t Transparency);

    // The rectangle frame every operation runs in: nothing for a missing, empty or
    // unsupported bitmap; otherwise rows top to bottom of the clipped rectangle, progress
    // on the first and every 50th row and 0 at the end on every path. RowWork(y, row,
    // left, right, bytesPerPixel, lastByte) may run for several rows at once.
    using TRowWork = std::function<void(int32_t y, uint8_t* row, int32_t left, int32_t right, int32_t bytesPerPixel,
                                        int32_t lastByte)>;
    void ForEachRectRow(TBitmap* Bitmap, const TRect& Rect, bool ColourOnly, const TRowWork& RowWork);

private:
    void ReportProgress(int32_t percent);
    TBeFilterWeights fFilterWeights = kDefaultFilterWeights;
};

// a + d limited to b..c.
int32_t ClampSum(int32_t a, int32_t b, int32_t c, int32_t d);
// The smallest absolute difference between two of the bytes 0..2 of Pixel (byte 0 first);
// bytes beyond LastIndex count as equal to byte 0.
int32_t MinChannelDifference(uint32_t Pixel, int32_t LastIndex);
// Ref pulled toward its grey, the more the fewer pixels (Count) of Bitmap supported it.
TColor PullReferenceToGray(TColor Ref, int32_t Count, const TBitmap& Bitmap);

// How many preset kernels LoadPresetKernel knows.
inline constexpr int32_t kPresetKernelCount = 14;

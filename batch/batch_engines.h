// The engine calls the built-in batch commands make, one entry per engine operation, with the
// engines' own parameters. The program runs the real engines; a test swaps in recorders to see
// which operation each command calls, with which arguments and in which order.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "batch/batch_script.h"
#include "platform/geometry.h"
#include "platform/colors.h"

class TBEMask;
class TBitmap;
class TIEBitmap;
class TImvoraIO;
struct TbeDynamicRangeAmounts;
class TbeHistogram;
struct TSaveStatus;
struct TStrength255;
enum class TBlendMode : uint8_t;
enum class TbeChannelTableMode : uint8_t;
enum class TBeMaskReduced : bool;
enum class TbeToneShiftMode : uint8_t;
enum class TbeRangeStrength : bool;
enum class TbeStretchFirst : bool;
enum class TBeBlendMode : uint8_t;
enum class TBeMergeSource : uint8_t;
enum TResampleFilter : uint8_t;
using TbeChannelAmounts = std::array<int32_t, 4>;

struct TBatchEngines {
    // The pixel library.
    std::function<void(TBitmap&, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t lo, int32_t hi,
                       int32_t channel, int32_t reserved)>
        StretchChannelTable;
    std::function<void(TBitmap&, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t redLo, int32_t redHi,
                       int32_t greenLo, int32_t greenHi, int32_t blueLo, int32_t blueHi)>
        StretchChannels;
    std::function<void(TBitmap&, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t percent,
                       bool useSample, const TBitmap* sample)>
        AutoLevelsPerChannel;
    std::function<void(TBlendMode, const TBitmap& src, TBitmap& dest, int32_t x, int32_t y, int32_t transparency)>
        BlendBitmapAt;
    std::function<void(TBitmap&, bool enlarge, double angle, int32_t centreX, int32_t centreY)> Rotate;
    std::function<void(TBitmap&, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t kind)> RemoveNoise;
    std::function<void(TBitmap&, int32_t left, int32_t top, int32_t right, int32_t bottom)> CropToRect;
    std::function<void(TBlendMode, const TBitmap& src, TBitmap& dest, const TRect& rect, int32_t x, int32_t y,
                       int32_t reserved, float selectivity, double centreHue, double targetSaturation)>
        BlendByColorMask;
    std::function<void(TBitmap&, int32_t left, int32_t top, int32_t right, int32_t bottom, double divisor,
                       double redFactor, double greenFactor, double blueFactor)>
        ApplyChannelGamma;
    std::function<void(TBitmap&, int32_t left, int32_t top, int32_t right, int32_t bottom)> RemoveChromaNoise;

    // The adjustment engine and its masks.
    std::function<void(TBitmap*, const TRect&, int32_t flashAmount, int32_t liftAmount, int32_t radius,
                       TbeChannelTableMode, int32_t reserved, TBeMaskReduced)>
        SmartFlash;
    std::function<void(TBitmap*, const TRect&, int32_t amount, int32_t radius, TbeChannelTableMode, int32_t reserved,
                       TBeMaskReduced)>
        ReduceHighlights;
    std::function<void(TBitmap*, const TRect&, bool showProgress)> QuickFix;
    std::function<void(TBitmap*)> AutoSharpen;
    std::function<void(int32_t amount, TBitmap*, const TRect&)> RemoveRgbNoise;
    std::function<void(TBitmap*, const TRect&, const TbeChannelAmounts&, TbeToneShiftMode)> ApplyChannelToneShift;
    std::function<void(TBitmap*, const TRect&, int32_t amount)> SmartContrast;
    std::function<void(TBitmap*, const TRect&, int32_t amount)> SmartDecontrast;
    std::function<void(TBitmap*, const TRect&, int32_t amount, int32_t reserved)> SmartExposure;
    std::function<void(TBitmap*, const TRect&, int32_t amount, int32_t radius, TBeMaskReduced)> CompressMidtones;
    std::function<void(TBitmap*, const TRect&, const TbeDynamicRangeAmounts&, TbeRangeStrength, TbeStretchFirst,
                       const TbeHistogram*, int32_t radius)>
        ExpandDynamicRange;
    std::function<int32_t(const TBitmap*, const TRect&)> ComputeDecontrastAmount;
    std::function<void(TBitmap*, const TRect&, int32_t amount, bool useMask)> DecontrastNegativeOverlay;
    std::function<void(TBEMask&, const TBitmap*, uint8_t mode)> BuildContoursMask;
    std::function<void(const TBEMask&, TBitmap* dest, const TBitmap* source, TStrength255, TBeBlendMode,
                       TBeMergeSource)>
        MergeThroughMask;
    std::function<void(TBitmap*, const TRect&, int32_t amount)> ApplyClarify;

    // The processing engine, attached to the given picture with its undo off.
    std::function<void(TBitmap&)> WhiteBalance_GrayWorld;
    std::function<void(TBitmap&)> WhiteBalance_AutoWhite;
    std::function<void(TBitmap&)> HistAutoEqualize;
    std::function<void(TBitmap&, int32_t newWidth, int32_t newHeight, TResampleFilter)> Resample;
    std::function<int32_t(TBitmap&)> CountImageColors;
    std::function<double(TBitmap&, int32_t resampleWidth, int32_t angleRange, bool edgeDetect, double precision)>
        DetectSkewAngle;
    std::function<void(TBitmap&, double angle, bool antiAlias, uint8_t quality, TColor background)> RotateByAngle;
    std::function<void(TIEBitmap&, double radius, int32_t offsetX, int32_t offsetY, bool growCanvas, TColor shadowColor,
                       int32_t intensity)>
        AddSoftShadow;
    // TIEBitmap.RenderToTBitmap with its own maps and no update rectangle.
    std::function<void(TIEBitmap& source, TBitmap* dest, int32_t dstX, int32_t dstY, int32_t dstWidth,
                       int32_t dstHeight, int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight,
                       bool useAlpha, bool reuseRows, int32_t transparency, TResampleFilter)>
        RenderToTBitmap;

    // The picture saver and the input/output component.
    std::function<TSaveStatus(TBitmap&, const std::string& fileName, int32_t jpegQuality, bool progressive,
                              bool ditherGif, bool transparent, int32_t bitDepth, bool gifLzw)>
        SavePictureByExtension;
    // Throws when the file cannot be written.
    std::function<void(TBitmap&, const std::string& fileName)> SavePcxToFile;
    // Throws when the file's parameters cannot be read.
    std::function<void(TImvoraIO&, const std::string& fileName)> ReadParamsFromFile;
    std::function<bool(const std::string& fileName, const TImvoraIO& source, const TBitmap&, const std::string& software)>
        CopyExifToSavedJpeg;

    // The watermark component set up from "Add Watermark"'s fourteen entries, then drawn.
    std::function<void(const TBatchparamArray& settings, TBitmap&)> RenderWatermark;
};

// The real engines.
TBatchEngines RealBatchEngines();

// The engines the commands call: the real ones unless a test has put others in their place.
// Replaced only while no command runs.
const TBatchEngines& BatchEngines();
void SetBatchEngines(TBatchEngines engines);

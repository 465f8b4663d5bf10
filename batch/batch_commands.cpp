/*
 * Works on one picture in place per command: each procedure takes sample statistics, the bitmap
 * and a list of parameter arrays, and leaves its result in the same bitmap. The pixel work goes
 * through the function table behind BatchEngines, while sizes, rectangles, offsets and parameter
 * parsing are worked out here. A constant table ties name, procedure and flags together, and
 * FillBatchLibrary copies it into a script library under the slot numbers. A command that cannot
 * do its work throws, and size checks come before the bitmap is touched. Commands that blend or
 * mask first make a copy, so that the original stays available as the blend target.
 */
#include "batch/batch_commands.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "batch/batch_engines.h"
#include "effects/be_mask.h"
#include "effects/bitmap_editor.h"
#include "effects/mypix.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "imaging/render.h"
#include "imaging/resample.h"
#include "io/editor/picture_saver.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/picture_size.h"
#include "platform/arith.h"
#include "platform/debug_log.h"
#include "platform/exception.h"
#include "platform/vcl_bitmap.h"
#include "shell/services/utility_routines.h"

namespace {

TRect Whole(const TBitmap& b) { return TRect{0, 0, b.Width(), b.Height()}; }

// A picture a command is about to make goes through the same size rule as a picture read
// from a file: values from the settings may ask for any size.
void RequirePictureSize(int64_t width, int64_t height, const char* command) {
    // The sizes come in as 64-bit values, so that a caller can add a margin to a width without
    // wrapping before the test. Callers run this before they resample or allocate, so a refused
    // size leaves the picture as it was.
    if (!IEPictureSizeAcceptable(TDeclaredPicture{width, height, 32, 2}, -1, 0))
        throw Exception(std::string(command) + ": the new picture of " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels is too large");
}
// Looks the table up again on each use, so a table put in with SetBatchEngines takes effect from
// the next engine call. Nothing here may keep a copy of it.
const TBatchEngines& E() { return BatchEngines(); }

// Grows with the picture so that the effect covers a similar share of it, kept within 1 to 7 and
// passed on as the engine's radius. For 1600 x 1200 it is 2800 / 800 = 3; for 4000 x 3000 the
// quotient 8 is cut to 7. A tiny picture would give 0 and is raised to 1.
int32_t FlashStep(const TBitmap& b) { return std::min(7, std::max(1, (b.Width() + b.Height()) / 800)); }
// The smaller divisor makes this step rise sooner than FlashStep: at 1920 x 1080 the sum 3000
// gives 4 here and 3 there.
int32_t HilightStep(const TBitmap& b) { return std::min(7, std::max(1, (b.Width() + b.Height()) / 750)); }

// Depends on LumLow and LumHigh being filled in before the call, which is why its slot has
// RequireSample set.
void AutoContrast(TBatchSampleStats& s, TBitmap& b, const TBatchParamsBGRA&) {
    E().StretchChannelTable(b, 0, 0, b.Width(), b.Height(), s.LumLow, s.LumHigh, 0, 0);
}
// The statistics hold the channels in blue, green, red order, while the engine takes red first,
// hence the indexes 2, 1, 0. Like AutoContrast it needs the sample taken beforehand.
void AutoStretch(TBatchSampleStats& s, TBitmap& b, const TBatchParamsBGRA&) {
    E().StretchChannels(b, 0, 0, b.Width(), b.Height(), s.ChannelLow[2], s.ChannelHigh[2], s.ChannelLow[1],
                        s.ChannelHigh[1], s.ChannelLow[0], s.ChannelHigh[0]);
}
// The corrections run on a copy, levels first and then the grey-world balance, and the copy is
// blended onto the untouched original with transparency 50. Correcting b directly would leave no
// original to soften the result with.
void AutoColors(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) {
    TBitmap copy;
    copy.Assign(b);
    E().AutoLevelsPerChannel(copy, 0, 0, copy.Width(), copy.Height(), 100, false, nullptr);
    E().WhiteBalance_GrayWorld(copy);
    E().BlendBitmapAt(TBlendMode::Normal, copy, b, 0, 0, 50);
}
void AutoEnhance(TBatchSampleStats&, TBitmap&, const TBatchParamsBGRA&) {}

// The strength is a template argument because a slot holds a procedure of one fixed signature,
// with no room for an extra value. Each strength in the table is thus its own instance; the amount
// goes to the engine's lift while its flash argument stays 0.
template <int32_t Amount>
void SmartFlash(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) {
    E().SmartFlash(&b, Whole(b), 0, Amount, FlashStep(b), TbeChannelTableMode::PerChannel, 0, TBeMaskReduced::Yes);
}
template <int32_t Amount>
void ReduceHilights(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) {
    E().ReduceHighlights(&b, Whole(b), Amount, HilightStep(b), TbeChannelTableMode::PerChannel, 0,
                         TBeMaskReduced::Yes);
}
// The angle is in radians, minus a quarter turn (pi / 2); Rotate90Left differs from it only in the
// sign. The centre is passed in whole pixels, so an odd side is halved downwards.
void Rotate90Right(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) {
    E().Rotate(b, false, -1.5707963267948966, b.Width() / 2, b.Height() / 2);
}
void Rotate90Left(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) {
    E().Rotate(b, false, 1.5707963267948966, b.Width() / 2, b.Height() / 2);
}

// The result keeps its dot, so "IMG.PNG" gives ".png", and a name without an extension gives an
// empty text. The character goes through unsigned char because tolower is undefined for negative
// values, which bytes above 127 can be in a plain char.
std::string LowerExtension(const std::string& name) {
    std::string ext = std::filesystem::path(name).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// The first parameter array lists the target names, the second may name the source of the EXIF
// data, and the third holds the quality, 80 when absent. Targets are written in turn; the first
// that fails throws, so earlier files stay on disk and later ones are not tried.
void SaveToFile(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA& params) {
    const int32_t quality = BatchParamInt(params[2], 0, 80);
    for (size_t i = 0; i < params[0].size(); ++i) {
        const std::string name = BatchParamString(params[0], i);
        const std::string ext = LowerExtension(name);
        int32_t depth = 8;
        // A palette holds 256 colours: more would lose colours in an 8-bit file.
        if (ext == ".png") depth = E().CountImageColors(b) <= kBatchPaletteColours ? 8 : 24;
        // PCX has its own writer, which reports failure by throwing; the other formats return a
        // status that is turned into an exception here. Either way a failed write never reaches
        // the EXIF step.
        if (ext == ".pcx") {
            E().SavePcxToFile(b, name);
        } else {
            const TSaveStatus status = E().SavePictureByExtension(b, name, quality, true, true, false, depth, true);
            if (!status.Ok()) throw Exception(status.Message.empty() ? "Cannot write " + name : status.Message);
        }
        if (!params[1].empty()) {
            // The picture is written by now: a source whose data cannot be read only costs
            // the copy of its EXIF data.
            const std::string sourceName = BatchParamString(params[1], 0);
            TImvoraIO source;
            try {
                E().ReadParamsFromFile(source, sourceName);
            } catch (const std::exception& e) {
                WriteDebugLog("Batch save: no EXIF data from " + sourceName + ": " + e.what());
                // Moves on to the next target name, not out of the command: the remaining files
                // are still written.
                continue;
            }
            // EXIF data is copied only into a JPEG target and only when the source has some. The
            // copy goes into the finished file, so it has to follow the save, and its failure is
            // logged without failing the command.
            if (IsJpegExt(ext) && source.Params().EXIF_HASEXIF &&
                !E().CopyExifToSavedJpeg(name, source, b, kBatchSoftwareText))
                WriteDebugLog("Batch save: the EXIF data could not be copied into " + name);
        }
    }
}

// Serves two slots, "Quick Fix" and "Quick Enhance", which differ only in their Synchronized flag.
void QuickFix(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) {
    E().QuickFix(&b, Whole(b), /*showProgress=*/false);
}
void AutoSharpen(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) { E().AutoSharpen(&b); }
void RemoveJpgNoise(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) {
    E().RemoveNoise(b, 0, 0, b.Width(), b.Height(), 2);
}
void RemoveRgbNoise(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) { E().RemoveRgbNoise(127, &b, Whole(b)); }
void Clarify(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) { E().ApplyClarify(&b, Whole(b), 60); }

// The first array holds width, height and percent, the second the mode, which is 1 (exact size)
// when absent. Modes 0 to 2 end after the resampling; mode 3 also centres the result on a white
// box of the requested size.
void Resize(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA& params) {
    const int32_t boxW = BatchParamInt(params[0], 0), boxH = BatchParamInt(params[0], 1);
    const int32_t mode = BatchParamInt(params[1], 0, 1);
    const TBatchResizeSize size =
        BatchResizeSize(b.Width(), b.Height(), boxW, boxH, BatchParamFloat(params[0], 2, 100), mode);
    // Reached by zero or negative settings, but also by fitting a very flat picture: 1000 x 10
    // into a box of 20 x 20 gives a height of 0.2, which rounds to 0.
    if (size.Width < 1 || size.Height < 1) throw Exception("Resize: the new size is empty");
    RequirePictureSize(size.Width, size.Height, "Resize");
    // The box needs its own check, since it can be far larger than the picture fitted into it: a
    // 100 x 100 picture in a box of 50000 x 10 shrinks to 10 x 10, yet the whole box is allocated.
    if (mode == 3 && boxW >= 1 && boxH >= 1) RequirePictureSize(boxW, boxH, "Resize");
    E().Resample(b, size.Width, size.Height, rfLanczos3);
    if (mode != 3 || boxW < 1 || boxH < 1) return;
    TBitmap box;
    box.SetPixelFormat(pf24bit);
    box.SetSize(boxW, boxH);
    // Three bytes of 255 per pixel make white. The rows are filled one by one because ScanLine
    // gives the start of each row, and nothing here relies on the rows being adjacent in memory.
    for (int32_t y = 0; y < boxH; ++y) std::fill_n(box.ScanLine(y), static_cast<size_t>(boxW) * 3, uint8_t{255});
    // The copy below moves three bytes per pixel, so both bitmaps must be 24-bit before any row is
    // taken.
    if (b.PixelFormat() != pf24bit) b.SetPixelFormat(pf24bit);
    // A 4000 x 3000 picture fitted into 800 x 800 becomes 800 x 600, so x0 is 0 and y0 is 100:
    // white bands of 100 rows stand above and below.
    const int32_t x0 = (boxW - size.Width) / 2, y0 = (boxH - size.Height) / 2;
    // Limits the copy to the rows and columns the resampled bitmap really has, so that no read
    // goes past its end. The test in the loop guards the writes into the box in the same way.
    const int32_t w = std::min(size.Width, b.Width()), h = std::min(size.Height, b.Height());
    for (int32_t y = 0; y < h; ++y)
        if (y0 + y >= 0 && y0 + y < boxH && x0 >= 0 && x0 + w <= boxW)
            std::copy_n(b.ScanLine(y), static_cast<size_t>(w) * 3, box.ScanLine(y0 + y) + static_cast<ptrdiff_t>(x0) * 3);
    b.Assign(box);
}

// The first array holds width, height, percent and then the left, top, right and bottom margins;
// the mode stands in the second and is 1 when absent. BatchCropRect decides which of them count.
void Crop(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA& params) {
    const TBatchparamArray& p = params[0];
    const TRect r = BatchCropRect(b.Width(), b.Height(), BatchParamInt(p, 0), BatchParamInt(p, 1),
                                  BatchParamFloat(p, 2, 100), BatchParamInt(p, 3), BatchParamInt(p, 4),
                                  BatchParamInt(p, 5), BatchParamInt(p, 6), BatchParamInt(params[1], 0, 1));
    E().CropToRect(b, r.Left, r.Top, r.Right, r.Bottom);
}

void AddWatermark(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA& params) {
    E().RenderWatermark(params[0], b);
}

// Shifts the tones of a whole copy, then blends it into b through a mask built around centreHue,
// so the hue and the selectivity decide where the shift shows. The natural tone commands differ
// only in the numbers they pass.
void ToneCorrection(TBitmap& b, const TbeChannelAmounts& amounts, double centreHue, float selectivity) {
    TBitmap copy;
    copy.Assign(b);
    E().ApplyChannelToneShift(&copy, Whole(copy), amounts, TbeToneShiftMode::Offset);
    E().BlendByColorMask(TBlendMode::Normal, copy, b, Whole(b), 0, 0, 0, selectivity, centreHue, 1.0);
}
void NaturalSkinTones(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) {
    ToneCorrection(b, TbeChannelAmounts{0, 12, 0, 0}, 300, 0.25f);
}
void NaturalGreenTones(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) {
    ToneCorrection(b, TbeChannelAmounts{-16, 0, 0, 0}, 84, 0.2f);
}
void NaturalSkyTones(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) {
    ToneCorrection(b, TbeChannelAmounts{-2, 6, 0, 0}, 166, 0.25f);
}
void AutoWhiteBalance(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) { E().WhiteBalance_AutoWhite(b); }
// Follows the pattern of AutoColors, a corrected copy blended over the original, but with the
// COverlay mode and transparency 80.
void ImproveByEqualization(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) {
    TBitmap copy;
    copy.Assign(b);
    E().HistAutoEqualize(copy);
    E().BlendBitmapAt(TBlendMode::COverlay, copy, b, 0, 0, 80);
}
// Passes 1.6 as the divisor and 2.2 for each of the three channels. ConvertToPcScreen swaps the
// two numbers, so a change to one command belongs in the other as well.
void ConvertToMacScreen(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) {
    E().ApplyChannelGamma(b, 0, 0, b.Width(), b.Height(), 1.6, 2.2, 2.2, 2.2);
}
void ConvertToPcScreen(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) {
    E().ApplyChannelGamma(b, 0, 0, b.Width(), b.Height(), 2.2, 1.6, 1.6, 1.6);
}

// Makes a larger, shadowed copy, then draws it scaled back into b over the background colour. The
// bitmap therefore keeps its width and height, and the picture inside it shrinks to make room for
// the shadow.
void AddDropShadow(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA& params) {
    const TColor background = static_cast<TColor>(BatchParamInt(params[0], 0, 0xFFFFFF));
    // The size as its dialog offers it (1 to 10 %): the blur's work grows with its square.
    const double size = BatchParamFloat(params[1], 0);
    // A size text can parse as NaN, which std::clamp would let through, so it is replaced by 1
    // first. A missing size reads as 0 and is raised to 1 as well.
    const int32_t d = BatchShadowDistance(b.Width(), b.Height(), std::isnan(size) ? 1.0 : std::clamp(size, 1.0, 10.0));
    // The shadowed copy grows by the offset and the blur on every side.
    const int64_t grow = 2 * (std::abs(int64_t{d}) + static_cast<int64_t>(std::ceil(std::abs(d * 1.6))) + 2);
    // For 1000 x 1000 at 5 % the distance is 50 and the blur 80, so grow is 2 * (50 + 80 + 2) =
    // 264 and 1264 x 1264 is tested.
    RequirePictureSize(b.Width() + grow, b.Height() + grow, "Add Drop Shadow");
    const TPoint offset = BatchShadowOffsets(d, BatchParamInt(params[1], 1, 3));
    TIEBitmap shadowed;
    shadowed.CopyFromTBitmap(&b);
    E().AddSoftShadow(shadowed, d * 1.6, offset.X, offset.Y, true, clBlack, 100);
    // From here b is overwritten, so the copy in shadowed must already be complete. The background
    // has to be painted before the render, which uses the alpha of the shadowed copy and lets the
    // colour show through.
    TCanvas& canvas = b.Canvas();
    canvas.Brush.Color = background;
    canvas.Brush.Style = bsSolid;
    canvas.FillRect(Whole(b));
    E().RenderToTBitmap(shadowed, &b, 0, 0, b.Width(), b.Height(), 0, 0, shadowed.Width(), shadowed.Height(), true,
                        false, 255, rfBilinear);
}

void SmartContrast(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) { E().SmartContrast(&b, Whole(b), 255); }
void SmartDecontrast(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) {
    E().SmartDecontrast(&b, Whole(b), 255);
}
void SmartExposure(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) { E().SmartExposure(&b, Whole(b), 255, 50); }
void CompressMidtones(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) {
    E().CompressMidtones(&b, Whole(b), 40, -1, TBeMaskReduced::Yes);
}
// The mask is built from the untouched picture, and a copy is denoised. The merge then uses the
// mask to decide how far the copy replaces the original at each place, so contours are treated
// differently from flat areas.
void RemoveLuminanceNoise(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) {
    TBEMask mask;
    E().BuildContoursMask(mask, &b, 1);
    TBitmap copy;
    copy.Assign(b);
    E().RemoveNoise(copy, 0, 0, copy.Width(), copy.Height(), 2);
    E().MergeThroughMask(mask, &b, &copy, TStrength255(255), TBeBlendMode::Replace, TBeMergeSource::SamePosition);
}
void RemoveChromaNoise(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) {
    E().RemoveChromaNoise(b, 0, 0, b.Width(), b.Height());
}
// A detected angle of 0 skips the rotation, which spares a straight picture a needless resampling.
void AutoRotate(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) {
    const double angle = E().DetectSkewAngle(b, 300, 15, true, 0.1);
    if (angle != 0) E().RotateByAngle(b, angle, true, 2, TImvoraProc::kBackgroundProperty);
}
void AutoDynamicRange(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) {
    E().ExpandDynamicRange(&b, Whole(b), TbeDynamicRangeAmounts{255, 255, 255, 0}, TbeRangeStrength::Gentle,
                           TbeStretchFirst::Yes, nullptr, -1);
}
// The amount is measured on the picture before it is changed, then used for the correction of the
// same area.
void AutoDecontrast(TBatchSampleStats&, TBitmap& b, const TBatchParamsBGRA&) {
    const int32_t amount = E().ComputeDecontrastAmount(&b, Whole(b));
    E().DecontrastNegativeOverlay(&b, Whole(b), amount, true);
}

// The position in this table is the slot number, which FillBatchLibrary passes on, so moving a row
// renumbers commands. The flags are RequireSample, then Synchronized; only the first two
// procedures read the statistics. A row too few would still compile and leave an empty slot with a
// null name.
constexpr std::array<TBatchCommandSlot, kBatchCommandCount> kSlots = {{
    {"Auto Contrast", AutoContrast, true, false},
    {"Auto Stretch", AutoStretch, true, false},
    {"Auto Colors", AutoColors, false, false},
    {"Auto Enhance", AutoEnhance, false, false},
    {"Smart Flash Strong", SmartFlash<255>, false, false},
    {"Smart Flash Normal", SmartFlash<150>, false, false},
    {"Smart Flash Faint", SmartFlash<80>, false, false},
    {"Reduce Hilights Strong", ReduceHilights<255>, false, false},
    {"Reduce Hilights Normal", ReduceHilights<150>, false, false},
    {"Reduce Hilights Faint", ReduceHilights<80>, false, false},
    {"Rotate 90 Right", Rotate90Right, false, false},
    {"Rotate 90 Left", Rotate90Left, false, false},
    {"SAVE TO FILE", SaveToFile, false, false},
    {"Quick Fix", QuickFix, false, false},
    {"Auto Sharpen", AutoSharpen, false, true},
    {"Remove JPG Noise", RemoveJpgNoise, false, true},
    {"Remove RGB Noise", RemoveRgbNoise, false, true},
    {"Clarify", Clarify, false, true},
    {"Resize", Resize, false, true},
    {"Crop", Crop, false, true},
    {"Add Watermark", AddWatermark, false, true},
    {"Quick Enhance", QuickFix, false, true},
    {"Natural Skin Tones", NaturalSkinTones, false, true},
    {"Natural Green Tones", NaturalGreenTones, false, true},
    {"Auto White Balance", AutoWhiteBalance, false, true},
    {"Improve by Equalization", ImproveByEqualization, false, true},
    {"Convert to Mac Screen", ConvertToMacScreen, false, true},
    {"Convert to Pc Screen", ConvertToPcScreen, false, true},
    {"Natural Sky Tones", NaturalSkyTones, false, true},
    {"Add Drop Shadow", AddDropShadow, false, true},
    {"Smart Contrast", SmartContrast, false, true},
    {"Smart Decontrast", SmartDecontrast, false, true},
    {"Smart Exposure Compensation", SmartExposure, false, true},
    {"Compress Midtones", CompressMidtones, false, true},
    {"Remove Luminance Noise", RemoveLuminanceNoise, false, true},
    {"Remove Chroma Noise", RemoveChromaNoise, false, true},
    {"Auto Rotate", AutoRotate, false, true},
    {"Auto Dynamic Range", AutoDynamicRange, false, true},
    {"Auto Decontrast", AutoDecontrast, false, true},
}};

}  // namespace

// Spellings match the slot names except for "Apply Last PHP Plugin", which has no slot. The slots
// "Auto Enhance", "Remove JPG Noise" and "Quick Enhance" are not offered here.
const std::array<const char*, kBatchListCount> kBatchListEntries = {
    "Auto Rotate", "Rotate 90 Left", "Rotate 90 Right", "Auto Dynamic Range", "Auto Decontrast", "Auto Contrast",
    "Auto Stretch", "Quick Fix", "Auto Colors", "Auto White Balance", "Smart Flash Strong", "Smart Flash Normal",
    "Smart Flash Faint", "Reduce Hilights Strong", "Reduce Hilights Normal", "Reduce Hilights Faint",
    "Smart Contrast", "Smart Decontrast", "Smart Exposure Compensation", "Compress Midtones",
    "Improve by Equalization", "Natural Skin Tones", "Natural Green Tones", "Natural Sky Tones",
    "Remove Luminance Noise", "Remove Chroma Noise", "Remove RGB Noise", "Auto Sharpen", "Clarify",
    "Apply Last PHP Plugin", "Add Watermark", "Convert to Mac Screen", "Convert to Pc Screen", "Add Drop Shadow",
    "Crop", "Resize", "SAVE TO FILE"};

const std::array<TBatchCommandSlot, kBatchCommandCount>& BatchCommands() { return kSlots; }
// The four lookups by slot use at(), so an invalid number throws std::out_of_range. That includes
// the -1 of IndexOfBatchCommand, which becomes a huge index when cast.
const char* BatchCommandNames(int32_t slot) { return kSlots.at(static_cast<size_t>(slot)).Name; }
TBatchImageProc BatchCommandProcs(int32_t slot) { return kSlots.at(static_cast<size_t>(slot)).Proc; }
bool BatchCommandRequireSample(int32_t slot) { return kSlots.at(static_cast<size_t>(slot)).RequireSample; }
bool BatchCommandSynchronized(int32_t slot) { return kSlots.at(static_cast<size_t>(slot)).Synchronized; }

int32_t IndexOfBatchCommand(const std::string& name) {
    for (int32_t i = 0; i < kBatchCommandCount; ++i)
        if (CompareText(kSlots[static_cast<size_t>(i)].Name, name) == 0) return i;
    return -1;
}

// The flags are set through the reference AddScript returns, and that reference is used up before
// the next script is added.
void FillBatchLibrary(TBatchScriptLibrary& library) {
    for (int32_t i = 0; i < kBatchCommandCount; ++i) {
        const TBatchCommandSlot& slot = kSlots[static_cast<size_t>(i)];
        TBatchScript& script = library.AddScript(i, slot.Name, slot.Proc);
        script.RequireSample = slot.RequireSample;
        script.Synchronized = slot.Synchronized;
    }
}

// Mode 0 scales both sides by the percentage; modes 2 and 3 fit the picture into w x h with its
// proportions kept; any other mode returns w and h unchanged.
TBatchResizeSize BatchResizeSize(int32_t width, int32_t height, int32_t w, int32_t h, double percent, int32_t mode) {
    if (mode == 0) return {Round(width * percent / 100), Round(height * percent / 100)};
    if ((mode == 2 || mode == 3) && width > 0 && height > 0) {
        // The side with the smaller ratio limits the fit. For 4000 x 3000 into 800 x 800 the
        // ratios are 0.2 and 0.267, so the width stays 800 and the height becomes 3000 * 800 /
        // 4000 = 600.
        if (static_cast<double>(w) / width >= static_cast<double>(h) / height)
            w = Round(static_cast<long double>(width) * h / height);
        else
            h = Round(static_cast<long double>(height) * w / width);
    }
    return {w, h};
}

TRect BatchCropRect(int32_t width, int32_t height, int32_t w, int32_t h, double percent, int32_t leftMargin,
                    int32_t topMargin, int32_t rightMargin, int32_t bottomMargin, int32_t mode) {
    if (mode == 2) {
        // Margins come from the settings file: worked out in 64 bits and kept on the picture.
        const auto inside = [](int64_t v, int32_t limit) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, limit)); };
        // With a width of 1000, a left margin of 50 and a right one of 100 keep columns 50 up to
        // 900. A right margin of -20 would give 1020 and is held at 1000.
        return {inside(leftMargin, width), inside(topMargin, height), inside(int64_t{width} - rightMargin, width),
                inside(int64_t{height} - bottomMargin, height)};
    }
    if (mode == 0) {
        w = Round(width * percent / 100);
        h = Round(height * percent / 100);
    }
    // A rectangle larger than the picture keeps the whole picture on that side.
    w = std::clamp(w, 0, width);
    h = std::clamp(h, 0, height);
    // Centres the rectangle: 25 % of 4000 x 3000 is 1000 x 750, placed at 1500, 1125. When the
    // remainder is odd, the extra pixel is cut from the right or the bottom.
    const int32_t left = (width - w) / 2, top = (height - h) / 2;
    return {left, top, left + w, top + h};
}

// Takes the percentage of the mean of both sides: 1000 x 1000 at 5 % gives 2000 * 0.05 / 2 = 50.
// Adding as long double keeps the sum from overflowing.
int32_t BatchShadowDistance(int32_t width, int32_t height, double sizePercent) {
    return Round((static_cast<long double>(width) + height) * (sizePercent / 100) / 2);
}

// Direction 3 has no case of its own; it shares the default with unknown values, so a bad setting
// still yields a shadow at (d, d).
TPoint BatchShadowOffsets(int32_t d, int32_t direction) {
    switch (direction) {
    case 0: return {-d, -d};
    case 1: return {d, -d};
    case 2: return {-d, d};
    default: return {d, d};
    }
}

// A missing entry gives the fallback, a double is rounded and held within the int32 range, and the
// texts true and false count as 1 and 0.
int32_t BatchParamInt(const TBatchparamArray& list, size_t index, int32_t fallback) {
    if (index >= list.size()) return fallback;
    const TBatchVariant& v = list[index];
    if (const auto* i = std::get_if<int32_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return ClampedRound(*d, INT32_MIN, INT32_MAX);
    const std::string& s = std::get<std::string>(v);
    if (CompareText(s, "true") == 0) return 1;
    if (CompareText(s, "false") == 0) return 0;
    int32_t value = fallback;
    // On failure from_chars leaves value alone, so "abc", an empty text or a number too large for
    // int32 gives the fallback. It stops at the first character that does not fit, so "12px" and
    // "12.7" both give 12, while a leading space or plus sign gives the fallback.
    std::from_chars(s.data(), s.data() + s.size(), value);
    return value;
}

// Texts are read with a decimal point whatever the locale. Unlike BatchParamInt it does not know
// true and false, which give the fallback, and a text such as "nan" comes back as NaN, so callers
// must cope with that.
double BatchParamFloat(const TBatchparamArray& list, size_t index, double fallback) {
    if (index >= list.size()) return fallback;
    const TBatchVariant& v = list[index];
    if (const auto* i = std::get_if<int32_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return *d;
    const std::string& s = std::get<std::string>(v);
    double value = fallback;
    std::from_chars(s.data(), s.data() + s.size(), value);
    return value;
}

std::string BatchParamString(const TBatchparamArray& list, size_t index) {
    if (index >= list.size()) return {};
    const TBatchVariant& v = list[index];
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<int32_t>(&v)) return std::to_string(*i);
    char buffer[32];
    // Writes the shortest text that reads back as the same double, so 2.5 gives "2.5" and 2.0
    // gives "2"; 32 characters are enough for any double. No terminating zero is written, hence
    // the string is built from the two pointers.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(v)).ptr;
    return std::string(buffer, end);
}

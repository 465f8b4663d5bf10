/*
 * Forwards each batch operation to the class or function that does it, through a table of
 * callables that the commands fetch with BatchEngines. One table exists for the whole program; it
 * is built on first use and can be replaced with SetBatchEngines, while RealBatchEngines builds a
 * new one with the standard entries. Most entries create an engine object, make one call and drop
 * it, so no state passes from one command to the next. Entries that attach a picture to a
 * processor or an I/O object detach it again before that object goes.
 */
#include "batch/batch_engines.h"

#include <utility>

#include "batch/batch_watermark_setup.h"
#include "batch/watermark.h"
#include "commands/clarify.h"
#include "effects/be_mask.h"
#include "effects/bitmap_editor.h"
#include "effects/mypix.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "imaging/render.h"
#include "imaging/resample.h"
#include "io/editor/picture_saver.h"
#include "io/imvora_io.h"
#include "platform/exception.h"
#include "platform/vcl_bitmap.h"

namespace {

// A processor attached to a picture for one call, detached however it ends.
struct TAttachedProc {
    // Public so that an entry can make the holder and call the processor in one expression.
    TImvoraProc proc;
    // The picture is borrowed, not owned, and must outlive this object. Undo is switched off
    // before the attachment, since any undo copy of a processor that lives for one call would be
    // lost with it.
    explicit TAttachedProc(TBitmap& bitmap) {
        proc.SetAutoUndo(false);
        proc.SetAttachedBitmap(&bitmap);
    }
    // Runs before proc itself is destroyed, so the processor no longer refers to the caller's
    // bitmap when its own destructor starts.
    ~TAttachedProc() { proc.SetAttachedBitmap(nullptr); }
};

// Every call makes its own engine object: the commands of the batch thread share none with
// the main thread.
TBatchEngines MakeRealEngines() {
    // Each operation the batch commands call needs its entry assigned below; a new field in the
    // table is of no use to them until it is set here.
    TBatchEngines e;
    e.StretchChannelTable = [](TBitmap& b, int32_t l, int32_t t, int32_t r, int32_t bt, int32_t lo, int32_t hi,
                               int32_t channel, int32_t reserved) {
        Tmypix().StretchChannelTable(b, l, t, r, bt, lo, hi, channel, reserved);
    };
    // The limits go in pairs, low before high, for red, green and blue in that order. The caller
    // has to reorder statistics that are kept blue first.
    e.StretchChannels = [](TBitmap& b, int32_t l, int32_t t, int32_t r, int32_t bt, int32_t rl, int32_t rh, int32_t gl,
                           int32_t gh, int32_t bl, int32_t bh) {
        Tmypix().StretchChannels(b, l, t, r, bt, rl, rh, gl, gh, bl, bh);
    };
    e.AutoLevelsPerChannel = [](TBitmap& b, int32_t l, int32_t t, int32_t r, int32_t bt, int32_t percent,
                                bool useSample, const TBitmap* sample) {
        Tmypix().AutoLevelsPerChannel(b, l, t, r, bt, percent, useSample, sample);
    };
    // Only dest changes; src is read. Commands pass their corrected copy as src and the picture
    // itself as dest.
    e.BlendBitmapAt = [](TBlendMode mode, const TBitmap& src, TBitmap& dest, int32_t x, int32_t y,
                         int32_t transparency) { Tmypix().BlendBitmapAt(mode, src, dest, x, y, transparency); };
    e.Rotate = [](TBitmap& b, bool enlarge, double angle, int32_t cx, int32_t cy) {
        Tmypix().Rotate(b, enlarge, angle, cx, cy);
    };
    e.RemoveNoise = [](TBitmap& b, int32_t l, int32_t t, int32_t r, int32_t bt, int32_t kind) {
        Tmypix().RemoveNoise(b, l, t, r, bt, kind);
    };
    e.CropToRect = [](TBitmap& b, int32_t l, int32_t t, int32_t r, int32_t bt) { Tmypix().CropToRect(b, l, t, r, bt); };
    // As in BlendBitmapAt the result lands in dest. The rectangle, the position and the mask
    // settings are passed through unchanged, so the caller must give values that fit both bitmaps.
    e.BlendByColorMask = [](TBlendMode mode, const TBitmap& src, TBitmap& dest, const TRect& rect, int32_t x, int32_t y,
                            int32_t reserved, float selectivity, double hue, double saturation) {
        Tmypix().BlendByColorMask(mode, src, dest, rect, x, y, reserved, selectivity, hue, saturation);
    };
    e.ApplyChannelGamma = [](TBitmap& b, int32_t l, int32_t t, int32_t r, int32_t bt, double divisor, double red,
                             double green, double blue) {
        Tmypix().ApplyChannelGamma(b, l, t, r, bt, divisor, red, green, blue);
    };
    e.RemoveChromaNoise = [](TBitmap& b, int32_t l, int32_t t, int32_t r, int32_t bt) {
        Tmypix().RemoveChromaNoise(b, l, t, r, bt);
    };

    // Two strengths stand side by side, flash and lift; both are plain integers, so the compiler
    // will not notice if they are swapped.
    e.SmartFlash = [](TBitmap* b, const TRect& rect, int32_t flash, int32_t lift, int32_t radius,
                      TbeChannelTableMode mode, int32_t reserved, TBeMaskReduced reduced) {
        Tbitmapeditor().SmartFlash(b, rect, flash, lift, radius, mode, reserved, reduced);
    };
    e.ReduceHighlights = [](TBitmap* b, const TRect& rect, int32_t amount, int32_t radius, TbeChannelTableMode mode,
                            int32_t reserved, TBeMaskReduced reduced) {
        Tbitmapeditor().ReduceHighlights(b, rect, amount, radius, mode, reserved, reduced);
    };
    e.QuickFix = [](TBitmap* b, const TRect& rect, bool showProgress) { Tbitmapeditor().QuickFix(b, rect, showProgress); };
    e.AutoSharpen = [](TBitmap* b) { Tbitmapeditor().AutoSharpen(b); };
    // Takes the amount first, unlike the neighbouring entries, in keeping with the method it
    // calls.
    e.RemoveRgbNoise = [](int32_t amount, TBitmap* b, const TRect& rect) {
        Tbitmapeditor().RemoveRgbNoise(amount, b, rect);
    };
    e.ApplyChannelToneShift = [](TBitmap* b, const TRect& rect, const TbeChannelAmounts& amounts,
                                 TbeToneShiftMode mode) { Tbitmapeditor().ApplyChannelToneShift(b, rect, amounts, mode); };
    e.SmartContrast = [](TBitmap* b, const TRect& rect, int32_t amount) { Tbitmapeditor().SmartContrast(b, rect, amount); };
    e.SmartDecontrast = [](TBitmap* b, const TRect& rect, int32_t amount) {
        Tbitmapeditor().SmartDecontrast(b, rect, amount);
    };
    e.SmartExposure = [](TBitmap* b, const TRect& rect, int32_t amount, int32_t reserved) {
        Tbitmapeditor().SmartExposure(b, rect, amount, reserved);
    };
    e.CompressMidtones = [](TBitmap* b, const TRect& rect, int32_t amount, int32_t radius, TBeMaskReduced reduced) {
        Tbitmapeditor().CompressMidtones(b, rect, amount, radius, reduced);
    };
    e.ExpandDynamicRange = [](TBitmap* b, const TRect& rect, const TbeDynamicRangeAmounts& amounts,
                              TbeRangeStrength weights, TbeStretchFirst stretchFirst, const TbeHistogram* histogram,
                              int32_t radius) {
        Tbitmapeditor().ExpandDynamicRange(b, rect, amounts, weights, stretchFirst, histogram, radius);
    };
    // Only measures: the bitmap is const, and the result is meant for DecontrastNegativeOverlay
    // below.
    e.ComputeDecontrastAmount = [](const TBitmap* b, const TRect& rect) {
        return Tbitmapeditor().ComputeDecontrastAmount(b, rect);
    };
    e.DecontrastNegativeOverlay = [](TBitmap* b, const TRect& rect, int32_t amount, bool useMask) {
        Tbitmapeditor().DecontrastNegativeOverlay(b, rect, amount, useMask);
    };
    // The mask belongs to the caller and is the object the method runs on. It has to be built here
    // before MergeThroughMask can use it, as the two entries share nothing but that mask.
    e.BuildContoursMask = [](TBEMask& mask, const TBitmap* b, uint8_t mode) { mask.BuildContoursMask(b, mode); };
    // The destination comes before the source, the reverse of the blend entries above, and both
    // are pointers to bitmaps.
    e.MergeThroughMask = [](const TBEMask& mask, TBitmap* dest, const TBitmap* source, TStrength255 strength,
                            TBeBlendMode mode, TBeMergeSource relative) {
        mask.MergeThroughMask(dest, source, strength, mode, relative);
    };
    e.ApplyClarify = [](TBitmap* b, const TRect& rect, int32_t amount) { ::ApplyClarify(b, rect, amount); };

    // The temporary holder lives until the end of the full expression, so the picture stays
    // attached throughout the call and is detached right after it, also when the call throws.
    e.WhiteBalance_GrayWorld = [](TBitmap& b) { TAttachedProc(b).proc.WhiteBalance_GrayWorld(); };
    e.WhiteBalance_AutoWhite = [](TBitmap& b) { TAttachedProc(b).proc.WhiteBalance_AutoWhite(); };
    e.HistAutoEqualize = [](TBitmap& b) { TAttachedProc(b).proc.HistAutoEqualize(); };
    e.Resample = [](TBitmap& b, int32_t w, int32_t h, TResampleFilter filter) {
        TAttachedProc(b).proc.Resample(w, h, filter);
    };
    // The result is computed before the holder is destroyed, so detaching the picture cannot
    // affect it. The bitmap is not const because attaching needs a changeable one, even though
    // this entry only counts.
    e.CountImageColors = [](TBitmap& b) { return TAttachedProc(b).proc.CountImageColors(); };
    e.DetectSkewAngle = [](TBitmap& b, int32_t resampleWidth, int32_t angleRange, bool edgeDetect, double precision) {
        return TAttachedProc(b).proc.DetectSkewAngle(resampleWidth, angleRange, edgeDetect, precision);
    };
    // Differs from the Rotate entry, which uses Tmypix and takes a centre: this one runs the
    // processor's own rotation. Its angle must be in the unit DetectSkewAngle returns, as
    // AutoRotate hands that value straight over.
    e.RotateByAngle = [](TBitmap& b, double angle, bool antiAlias, uint8_t quality, TColor background) {
        TAttachedProc(b).proc.Rotate(angle, antiAlias, quality, background);
    };
    // TAttachedProc takes only a TBitmap, so this entry attaches and detaches by hand. With grow
    // set the picture itself becomes larger, and the caller must read its size again afterwards.
    e.AddSoftShadow = [](TIEBitmap& picture, double radius, int32_t x, int32_t y, bool grow, TColor colour,
                         int32_t intensity) {
        TImvoraProc proc;
        proc.SetAutoUndo(false);
        proc.SetAttachedIEBitmap(&picture);
        try {
            proc.AddSoftShadow(radius, x, y, grow, colour, intensity);
        } catch (...) {
            // Detaches on the failure path too, then passes the same exception on to the command.
            proc.SetAttachedIEBitmap(nullptr);
            throw;
        }
        proc.SetAttachedIEBitmap(nullptr);
    };
    // The destination rectangle comes before the source rectangle, and their sizes may differ, in
    // which case the picture is scaled with the given filter. Arguments the batch does not vary
    // are fixed here.
    e.RenderToTBitmap = [](TIEBitmap& source, TBitmap* dest, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                           int32_t sy, int32_t sw, int32_t sh, bool useAlpha, bool reuseRows, int32_t transparency,
                           TResampleFilter filter) {
        source.RenderToTBitmap(dest, nullptr, nullptr, dx, dy, dw, dh, sx, sy, sw, sh, useAlpha, reuseRows, transparency,
                               filter, true, roNormal);
    };

    // A failed save comes back in the status rather than as an exception, so the caller has to
    // check it.
    e.SavePictureByExtension = [](TBitmap& b, const std::string& name, int32_t quality, bool progressive,
                                  bool ditherGif, bool transparent, int32_t depth, bool gifLzw) {
        return ::SavePictureByExtension(b, name, quality, progressive, ditherGif, transparent, depth, gifLzw);
    };
    // The component writes beside the target and replaces it only when complete.
    e.SavePcxToFile = [](TBitmap& b, const std::string& name) {
        TImvoraIO io;
        io.SetAttachedBitmap(&b);
        io.SavePcxToFile(name);
        // The writer's failure is read from Aborting once the save has returned, and before the
        // detachment. It becomes an exception after the picture has been released, so that a
        // command sees a failed PCX save as it sees other errors.
        const bool failed = io.Aborting();
        io.SetAttachedBitmap(nullptr);
        if (failed) throw Exception("Cannot write " + name);
    };
    e.ReadParamsFromFile = [](TImvoraIO& io, const std::string& name) { io.ReadParamsFromFile(name); };
    // Gives false when nothing could be copied; the caller decides whether that matters.
    e.CopyExifToSavedJpeg = [](const std::string& name, const TImvoraIO& source, const TBitmap& picture,
                               const std::string& software) {
        return ::CopyExifToSavedJpeg(name, source, picture, software);
    };

    // A new TWatermark for each picture keeps the settings of one run from leaking into the next.
    e.RenderWatermark = [](const TBatchparamArray& settings, TBitmap& picture) {
        TWatermark mark;
        SetUpAndRenderBatchWatermark(mark, settings, picture);
    };
    return e;
}

// A static inside a function is built on first use and exactly once, even if two threads arrive
// together. Start-up order therefore does not matter to code that asks for the table early.
TBatchEngines& CurrentEngines() {
    static TBatchEngines engines = MakeRealEngines();
    return engines;
}

}  // namespace

// Returns a separate table and leaves the current one alone; pass it to SetBatchEngines to return
// to the standard entries after a replacement.
TBatchEngines RealBatchEngines() { return MakeRealEngines(); }

// The reference stays valid for the rest of the program, but what it shows changes when
// SetBatchEngines runs.
const TBatchEngines& BatchEngines() { return CurrentEngines(); }

// Overwrites the shared table in place without a lock, so it must not run while a batch command
// may be using the table.
void SetBatchEngines(TBatchEngines engines) { CurrentEngines() = std::move(engines); }

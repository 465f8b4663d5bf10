// TImvoraProc: the processing component. Every pixel operation of the image library is a
// method of it and works on one TIEBitmap that the component owns or borrows from what the
// caller attached (a TIEBitmap, or a VCL bitmap whose pixels are changed in place). This
// file holds the frame all operations share: attachment, preparation of the pixel format,
// the processing area, progress and finish events, and the component's own undo and redo
// lists, which only record while AutoUndo is on (off after construction).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "imaging/ie_progress.h"
#include "imaging/color_ops.h"
#include "imaging/histogram.h"
#include "imaging/ie_types.h"
#include "imaging/reduce.h"
#include "imaging/resample.h"
#include "platform/colors.h"
#include "platform/geometry.h"
#include "platform/object.h"

class TBitmap;
class TIEBitmap;
class TIEMask;
class TIEView;
class TImage;

// A set of pixel formats (values 0 .. 15). The empty set allows any format.
class TIEPixelFormatSet {
public:
    constexpr TIEPixelFormatSet() = default;
    constexpr TIEPixelFormatSet(std::initializer_list<TIEPixelKind> kinds) {
        for (TIEPixelKind kind : kinds)
            if (kind < 16) fBits = static_cast<uint16_t>(fBits | (1u << kind));
    }
    constexpr bool Empty() const { return fBits == 0; }
    constexpr bool Contains(TIEPixelKind kind) const { return kind < 16 && ((fBits >> kind) & 1u) != 0; }

private:
    uint16_t fBits = 0;
};

// What an undo or redo entry holds. Only usImage entries are made here: the other kinds
// need an image view or vector view, which this program does not have.
enum TIEUndoSource : uint8_t {
    usNone = 0,
    usImage = 1,
    usSelection = 2,
    usObjects = 3,
    usLayers = 4,
    usLayersAndImage = 5,
    usAllObjects = 6,
};

using TIESaveUndoEvent = std::function<void(TObject* sender, TIEUndoSource source)>;

// Language of the image library's own dialogs; kept with the component, read by none of its operations.
enum TMsgLanguage : uint8_t {
    msSystem, msEnglish, msItalian, msGerman, msSpanish, msFrench, msPortuguese, msGreek,
    msRussian, msDutch, msSwedish, msPolish, msJapanese, msCzech, msFinnish, msFarsi,
    msChinese, msChineseTraditional, msDanish, msTurkish, msKorean, msUser,
};

// Settings of the image library's preview dialogs, a set held in one byte; kept, not used.
enum TPRPreviewsParam : uint8_t { prppDefaultLockPreview = 0, prppShowResetButton = 1, prppHardReset = 2 };
using TPRPreviewsParams = uint8_t;
constexpr TPRPreviewsParams PreviewsParamBit(TPRPreviewsParam p) { return static_cast<TPRPreviewsParams>(1u << p); }

// The size Resample and ResampleTo give a sw x sh picture: newWidth -1 scales the width by
// the height the picture gets (so 0, "keep the height", keeps the proportions), newHeight -1
// scales the height by the width it gets; 0 keeps a side; other values count by their
// absolute value; no side is below 1. False for an empty picture or when both requested
// sides are negative (nothing is to be made).
[[nodiscard]] bool ResampleTargetSize(int32_t sw, int32_t sh, int32_t newWidth, int32_t newHeight, int32_t& width,
                                      int32_t& height);

class TImvoraProc : public TObject {
public:
    // Owns a fresh, empty picture; AutoUndo off, UndoLimit 1, AutoConvertFormat on, black background.
    TImvoraProc();
    ~TImvoraProc() override;
    TImvoraProc(const TImvoraProc&) = delete;
    TImvoraProc& operator=(const TImvoraProc&) = delete;

    // ---- attachment ----

    // The picture every operation works on; nullptr only after UseIEBitmap(nullptr).
    TIEBitmap* IEBitmap() const { return fIEBitmap; }
    bool OwnsIEBitmap() const { return fOwnedBitmap != nullptr; }
    TBitmap* AttachedBitmap() const { return fAttachedBitmap; }
    // Works on bitmap (borrowed) from now on and forgets an attached VCL bitmap.
    void UseIEBitmap(TIEBitmap* bitmap);
    void SetAttachedIEBitmap(TIEBitmap* bitmap);
    // Operations change the caller's bitmap in place; its size and format are read again
    // before every operation. nullptr detaches it (the picture becomes empty).
    void SetAttachedBitmap(TBitmap* bitmap);
    // Image views and VCL image controls do not exist in this program: only nullptr is
    // accepted (it gives the component a fresh picture of its own, resp. empties the
    // picture); a view or control is refused and nothing changes.
    TIEView* AttachedImvora() const { return nullptr; }
    [[nodiscard]] bool SetAttachedImvora(TIEView* view);
    TImage* AttachedTImage() const { return nullptr; }
    [[nodiscard]] bool SetAttachedTImage(TImage* image);
    int32_t ViewCallbackId() const { return -1; }

    // ---- properties ----

    bool AutoUndo() const { return fAutoUndo; }
    void SetAutoUndo(bool value) { fAutoUndo = value; }
    TColor Background() const { return GetBackground(); }
    void SetBackground(TColor value) { fOwnBackground = value; }
    TColor GetBackground() const { return fOwnBackground; }
    int32_t UndoLimit() const { return fUndoLimit; }
    // Entries beyond the limit go at the next push; a negative limit counts as 0.
    void SetUndoLimit(int32_t value) { fUndoLimit = value < 0 ? 0 : value; }
    bool AutoConvertFormat() const { return fAutoConvertFormat; }
    void SetAutoConvertFormat(bool value) { fAutoConvertFormat = value; }
    TMsgLanguage MsgLanguage() const { return fMsgLanguage; }
    void SetMsgLanguage(TMsgLanguage value) { fMsgLanguage = value; }
    TPRPreviewsParams PreviewsParams() const { return fPreviewsParams; }
    void SetPreviewsParams(TPRPreviewsParams value) { fPreviewsParams = value; }
    // Where image undo copies keep their pixels: always in temporary files.
    TIEStorageKind UndoLocation() const { return fUndoLocation; }

    TIEProgressEvent OnProgress;
    TNotifyEvent OnFinishWork;
    TIESaveUndoEvent OnSaveUndo;

    // ---- preparation ----

    // False without a picture. Re-reads an attached VCL bitmap, then EnsurePixelFormat.
    [[nodiscard]] bool PrepareImage(TIEPixelFormatSet allowed);
    // True when the format is allowed (or the set is empty); else, with AutoConvertFormat,
    // converts to the first allowed format of the preference list of the current format.
    [[nodiscard]] bool EnsurePixelFormat(TIEPixelFormatSet allowed);
    // The processing rectangle (x2 and y2 exclusive) and selection mask. Without an image
    // view this is the whole picture and no mask; true only for a view with a visible
    // selection. A descendant may supply another area.
    virtual bool GetSelectionArea(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, TIEMask*& mask,
                                  const TPoint*& polyPoints, int32_t& polyCount);

    // ---- the operation protocol ----

    // Undo step (with AutoUndo), PrepareImage, selection area. On true the operation works
    // on workBitmap inside [x1, x2) x [y1, y2): the picture itself, or a copy of the mask's
    // box when a mask limits the area.
    [[nodiscard]] bool BeginProcessing(TIEPixelFormatSet allowed, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2,
                                       const std::string& undoCaption, TIEBitmap*& workBitmap, TIEMask*& mask);
    [[nodiscard]] bool BeginProcessingNoUndo(TIEPixelFormatSet allowed, int32_t& x1, int32_t& y1, int32_t& x2,
                                             int32_t& y2, TIEBitmap*& workBitmap, TIEMask*& mask);
    // Writes a box copy back through the mask (and frees it), then Update.
    void EndProcessing(TIEBitmap* workBitmap, TIEMask* mask);
    // Frees a box copy of BeginProcessingNoUndo without writing it back.
    void DiscardWorkCopy(TIEBitmap* workBitmap);
    // Makes a change visible: an attached VCL bitmap loses the alpha channel of the
    // picture (not merged) and fires its change event.
    void Update();
    // Reports 100 and fires OnFinishWork; every operation ends with it.
    virtual void DoFinishWork();
    // Fills the picture with the background colour.
    void Clear();

    // ---- undo and redo (position 0 is the newest entry) ----

    virtual void SaveUndo(TIEUndoSource source = usImage);
    virtual void SaveRedo(TIEUndoSource source = usImage);
    void SaveUndoCaptioned(const std::string& caption, TIEUndoSource source = usImage);
    virtual void Undo(bool saveRedo = false);
    virtual void UndoAt(int32_t position, bool saveRedo = false);
    virtual void Redo();
    virtual void RedoAt(int32_t position);
    void ClearUndoAt(int32_t position);
    virtual void ClearRedo();
    void ClearAllUndo();
    void ClearAllRedo();
    int32_t GetUndoCount() const { return static_cast<int32_t>(fUndo.size()); }
    int32_t GetRedoCount() const { return static_cast<int32_t>(fRedo.size()); }
    // Kind of entry index counted from the oldest (0); usNone out of range.
    TIEUndoSource GetUndoKind(int32_t index) const;
    TIEUndoSource GetRedoKind(int32_t index) const;
    // Caption of entry index counted from the oldest; empty out of range.
    std::string GetUndoCaption(int32_t index) const;
    std::string GetRedoCaption(int32_t index) const;

    // ---- resampling ----

    // Resamples the picture in place. newWidth -1 keeps the aspect ratio from the height
    // (and newHeight -1 from the width); 0 keeps that side; other values count by their
    // absolute value. Both sides negative change nothing.
    void Resample(int32_t newWidth, int32_t newHeight, TResampleFilter filter = rfNone);
    // Resamples the picture into dest (allocated here), leaving the picture unchanged but
    // for its fully transparent pixels, which turn gray (see ResampleAlphaAware).
    void ResampleTo(TIEBitmap& dest, int32_t newWidth, int32_t newHeight, TResampleFilter filter = rfNone);

    // ---- colour and tone operations (color_ops.cpp) ----

    // Every pixel of an ie24RGB picture takes its gray level; other formats stay as they are.
    void ConvertToGray();
    // Per channel of an ie24RGB picture: at or below downLimit it becomes downVal, then above
    // upLimit it becomes upVal.
    void Threshold(const TBGRTriple& downLimit, const TBGRTriple& upLimit, const TBGRTriple& downVal,
                   const TBGRTriple& upVal);
    // Histogram equalization of an ie24RGB picture.
    void HistAutoEqualize();
    // The negative, in every pixel format.
    void Negative();

    // ---- statistics (histogram.cpp) ----

    // The histogram of the processing area of an ie24RGB picture (through the selection).
    void GetHistogram(TIEHistogram& hist);
    // Distinct colours of the processing area: 2 for any ie1g picture, 0 for formats other
    // than ie24RGB.
    int32_t CountImageColors();

    // ---- reduction to few colours and to 1 bit (reduce.cpp) ----

    // Below 3 colours the picture becomes ie1g (ordered dither or the mean-level threshold);
    // 3 to 1024 keep ie24RGB with at most numColors colours; more change nothing.
    void ConvertTo(int32_t numColors, TIEDitherMode mode);
    // As ConvertTo, with the palette used written to palette; 0 colours do nothing at all.
    void ConvertToPalette(int32_t numColors, std::span<TBGRTriple> palette, TIEDitherMode mode);
    // The picture becomes ie1g: white where the gray level reaches threshold (0..255, -1 the
    // mean level, -2 the maximum-entropy level).
    void ConvertToBWThreshold(int32_t threshold);

    // ---- crop and white balance (crop.cpp, white_balance.cpp) ----

    // Keeps x1..x2, y1..y2 (inclusive) of the picture and of its alpha channel; parts outside
    // the picture take the background (transparent in the alpha channel).
    void Crop(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Crop with Right and Bottom taken as inclusive.
    void CropRect(const TRect& rect);
    // Crops to the box of the pixels whose alpha is not 0; a fully transparent picture stays.
    void CropToAlphaBox();
    void WhiteBalance_GrayWorld();
    void WhiteBalance_WhiteAt(TColor white);
    void WhiteBalance_AutoWhite();

    // ---- rotation (rotate.cpp) ----

    // Background for Rotate that stands for the Background property.
    static constexpr TColor kBackgroundProperty = 0xFFFFFFFF;
    // Turns the picture by angle degrees (positive: counter-clockwise); see rotate.h for the
    // engines. quality 1 samples bilinearly and 2 bicubically when antiAlias is on.
    void Rotate(double angle, bool antiAlias = false, uint8_t quality = 0, TColor background = kBackgroundProperty);

    // ---- canvas (canvas.cpp) ----

    // Gives the picture a new size without scaling it, placed by the alignments (0 left or
    // top, 1 centre, 2 right or bottom); the new area takes the background and, in the
    // alpha channel, fillAlpha.
    void ImageResize(int32_t newWidth, int32_t newHeight, uint8_t horizAlign, uint8_t vertAlign, int32_t fillAlpha);
    // Paints the processing area (through the selection) with colour.
    void Fill(const TBGRTriple& colour);

    // ---- blur and soft shadow (blur.cpp) ----

    // Blurs the processing area with a Gaussian of the radius (ie8g and ie24RGB; other
    // formats are converted first when AutoConvertFormat is on). Undo caption "Blur " and
    // the radius. A radius that is not positive changes no pixel.
    void Blur(double radius);
    // Gives the picture a soft shadow cast by its alpha channel (see AddSoftShadowToBitmap),
    // in shadowColor (system colours resolved). Pictures other than ie1g and ie24RGB are
    // converted to one of them first when AutoConvertFormat is on. Undo caption "AddSoftShadow".
    void AddSoftShadow(double radius, int32_t offsetX, int32_t offsetY, bool growCanvas, TColor shadowColor,
                       int32_t intensity);

    // ---- skew detection (skew.cpp) ----

    // The tilt in degrees of the text lines of a scanned page (or of the selection's box), to
    // be handed to Rotate as it is; 0 when the picture cannot be measured. Nothing changes.
    double DetectSkewAngle(int32_t resampleWidth, int32_t angleRange, bool edgeDetect, double precision);

protected:
    // Percentage after row done (1 after the first) of rows in the processing area, for
    // operations that use the common per-row formula; stays below 100.
    static int32_t RowProgress(int32_t done, int32_t rows);
    // The row event of the area operations: OnProgress with the common per-row formula over
    // the rows y1 .. y2 - 1 of work (y2 limited to its height).
    TRowDoneEvent AreaProgress(TIEBitmap& work, int32_t y1, int32_t y2);

private:
    struct TUndoEntry {
        std::unique_ptr<TIEBitmap> image;  // usImage copies; nothing for the view kinds
        TIEUndoSource kind = usNone;
        std::string caption;
    };
    // ResampleTo's work; false when dest was not made.
    bool ResampleInto(TIEBitmap& dest, int32_t newWidth, int32_t newHeight, TResampleFilter filter);
    // Makes the entry for source and fires OnSaveUndo when fireEvent; see SaveUndo.
    void PushEntry(std::vector<TUndoEntry>& list, TIEUndoSource source, bool fireEvent);
    void RestoreEntry(std::vector<TUndoEntry>& list, int32_t position, bool saveRedo);
    bool BeginWork(TIEPixelFormatSet allowed, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2,
                   TIEBitmap*& workBitmap, TIEMask*& mask);
    void Reencapsulate();
    void NewOwnBitmap();
    // Puts a finished resampling result in place of the picture.
    void InstallResult(TIEBitmap& result);

    TIEBitmap* fIEBitmap = nullptr;
    std::unique_ptr<TIEBitmap> fOwnedBitmap;  // set when fIEBitmap is the component's own
    TBitmap* fAttachedBitmap = nullptr;
    TColor fOwnBackground = 0;
    std::vector<TUndoEntry> fUndo;
    std::vector<TUndoEntry> fRedo;
    TIEStorageKind fUndoLocation = ieInTempFile;
    bool fAutoUndo = false;
    int32_t fUndoLimit = 1;
    bool fAutoConvertFormat = true;
    TMsgLanguage fMsgLanguage = msSystem;
    TPRPreviewsParams fPreviewsParams = PreviewsParamBit(prppShowResetButton) | PreviewsParamBit(prppHardReset);
    bool fLastPushAdded = false;  // whether the last undo push made an entry
};

// TImvoraIO: the component through which every picture is read from or written to a file,
// a stream or a memory block. It holds one target picture (its own TIEBitmap, a caller's
// TIEBitmap, or a caller's VCL bitmap that it wraps) and one parameter record that travels
// with each load and save. It picks the reader by the content, by a format id or by the
// file's extension, runs the format's codec with a progress-and-abort record, and tidies the
// result (default resolution, optional resolution equalisation, bitmap notification).
//
// Every operation reports failure through Aborting (true after a bad or unsupported file,
// an unknown format, a missing writer); errors opening or creating a file also pass to the
// caller as exceptions. Saving to a file writes a new file beside the target, which
// replaces it only when the save is complete: a failed save leaves an existing file alone.
//
// The built-in formats are read and written by the component's own per-format methods;
// a format whose methods or codec are not part of the program yet fails like an unknown
// format. Formats of the program's extra readers and of plug-ins go through the routines of
// their registry entries.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "imaging/ie_progress.h"
#include "imaging/ie_types.h"
#include "io/codec_progress.h"
#include "io/io_params.h"
#include "platform/colors.h"
#include "platform/object.h"

class TBitmap;
class TIEBitmap;
class TIEMask;
class TStream;
class TIEView;
class TImage;
class TIEFileFormatInfo;
struct TPostScriptDocument;
struct TPdfDocument;
class TIEIOThreadList;
class TIEAviFile;
class TIEMetafile;
class TIEWia;
class TFont;
struct TIOPrintPreviewParams;

// Settings of the parameter dialog that DoPreviews shows (PreviewsParams).
enum TIOPreviewsParam : uint8_t { ioppDefaultLockPreview, ioppApplyButton };
using TIOPreviewsParams = uint8_t;
constexpr TIOPreviewsParams PreviewsParamBit(TIOPreviewsParam p) { return static_cast<TIOPreviewsParams>(1u << p); }

// Unit of the image library's dialogs; kept with the component, read by none of its operations.
enum TIEDialogsMeasureUnit : uint8_t { ieduInches, ieduCm, ieduSelectableDefInches, ieduSelectableDefCm };

// Frees an open AVI file through the routine that opened it, so that the component's core
// needs nothing of the video library.
struct TIEAviFileDeleter {
    void (*Delete)(TIEAviFile*) = nullptr;
    void operator()(TIEAviFile* file) const {
        if (Delete != nullptr) Delete(file);
    }
};

class TImvoraIO : public TObject, public TIOParamsOwner {
public:
    // Makes loads by name and by format reach the loaders that need the video, download and
    // metafile libraries (AVI frames, addresses, WMF and EMF). Run by the unit's start-up;
    // a program that never starts the unit (a scanning tool) then does not carry those
    // libraries, and such files fail to load in it.
    static void InstallMediaLoaders();

    // An own, empty target picture and parameters with their defaults. owner is accepted
    // for the callers' sake: the caller frees the component.
    explicit TImvoraIO(TObject* owner = nullptr);
    ~TImvoraIO() override;
    TImvoraIO(const TImvoraIO&) = delete;
    TImvoraIO& operator=(const TImvoraIO&) = delete;

    // ---- attachment ----

    // The target picture; nullptr only after SetAttachedIEBitmap(nullptr).
    TIEBitmap* IEBitmap() const { return fIEBitmap; }
    bool OwnsIEBitmap() const { return fOwnedIEBitmap != nullptr && fOwnedIEBitmap.get() == fIEBitmap; }
    TBitmap* AttachedBitmap() const { return fAttachedBitmap; }
    // Loads into and saves from the caller's picture, which the caller keeps owning.
    void SetAttachedIEBitmap(TIEBitmap* bitmap);
    // Works on the pixels of the caller's VCL bitmap in place (an own picture wraps it; a
    // caller's TIEBitmap attached before is left as it is). nullptr detaches it.
    void SetAttachedBitmap(TBitmap* bitmap);
    // Image views and image controls do not exist in this program: only nullptr is accepted
    // (a fresh own picture, resp. an emptied one); anything else is refused and nothing changes.
    TIEView* AttachedImvora() const { return nullptr; }
    [[nodiscard]] bool SetAttachedImvora(TIEView* view);
    TImage* AttachedTImage() const { return nullptr; }
    [[nodiscard]] bool SetAttachedTImage(TImage* image);
    // The VCL bitmap that holds the target: the picture's own when it lives in one, else
    // the attached bitmap (may be nullptr).
    TBitmap* GetTBitmap() override;
    // The target picture, for the parameters (the EXIF thumbnail is rebuilt from it).
    TIEBitmap* GetIEBitmap() override { return fIEBitmap; }

    // ---- properties ----

    TIOParamsVals& Params() { return *fParams; }
    const TIOParamsVals& Params() const { return *fParams; }
    // True after a failed or aborted operation; codecs set it through TCodecProgress, and a
    // progress handler may set it to stop a reader after the current row.
    bool Aborting() const { return std::atomic_ref<bool>(const_cast<bool&>(fAborting)).load(std::memory_order_acquire); }
    // Another thread may set it to stop a download or a reader.
    void SetAborting(bool value);
    // Background colour of metafile rendering, set from GIF and PNG files.
    TColor Background() const { return fBackground; }
    void SetBackground(TColor value) { fBackground = value; }
    // Readers keep the file's own pixel format (palette pictures as ie8p) instead of 24 bits.
    bool NativePixelFormat() const { return fParams->ISNATIVEPIXELFORMAT; }
    void SetNativePixelFormat(bool value) { fParams->ISNATIVEPIXELFORMAT = value; }
    // Stream writers of JPEG, TIFF and PCX put a 12-byte header in front of the data.
    bool StreamHeaders() const { return fStreamHeaders; }
    void SetStreamHeaders(bool value) { fStreamHeaders = value; }
    // After every load, equalise unequal horizontal and vertical resolutions by resampling
    // the smaller side (nearest pixel, or fast linear with FilteredAdjustDPI).
    bool AutoAdjustDPI() const { return fAutoAdjustDPI; }
    void SetAutoAdjustDPI(bool value) { fAutoAdjustDPI = value; }
    bool FilteredAdjustDPI() const { return fFilteredAdjustDPI; }
    void SetFilteredAdjustDPI(bool value) { fFilteredAdjustDPI = value; }
    bool SimplifiedParamsDialogs() const { return fSimplifiedParamsDialogs; }
    void SetSimplifiedParamsDialogs(bool value) { fSimplifiedParamsDialogs = value; }
    TIEDialogsMeasureUnit DialogsMeasureUnit() const { return fDialogsMeasureUnit; }
    void SetDialogsMeasureUnit(TIEDialogsMeasureUnit value) { fDialogsMeasureUnit = value; }
    uint8_t DitherMethod() const { return fDitherMethod; }
    // Also the target picture's default dither method.
    void SetDitherMethod(uint8_t value);
    // With a target that is not the component's own, every load, save and acquisition
    // returns at once and runs on a worker thread; OnProgress and OnFinishWork then fire on
    // that thread. Several such calls run one after another, in the order they were made.
    bool Asynchronous() const { return fAsynchronous; }
    void SetAsynchronous(bool value) { fAsynchronous = value; }
    // Proxy of the downloads of LoadFromURL ("host:port"; empty: none).
    std::string ProxyAddress, ProxyUser, ProxyPassword;
    // Settings of the parameter dialog of DoPreviews.
    TIOPreviewsParams PreviewsParams = 0;
    // The font the parameter dialog shows its texts in; the setter takes a copy.
    const TFont& PreviewFont() const { return *fPreviewFont; }
    void SetPreviewFont(const TFont& font);
    // The page layout of the image library's print dialog, kept for it.
    TIOPrintPreviewParams& PrintPreviewParams() { return *fPrintPreviewParams; }

    // Progress in percent; an operation ends with 100, then OnFinishWork.
    TIEProgressEvent OnProgress;
    TNotifyEvent OnFinishWork;
    // The handler every progress record built by the component carries (DoProgress).
    TIEProgressEvent ProgressMethod;

    // Copies the parameters of another component or a parameter record; anything else is ignored.
    void AssignParams(TObject* source);

    // ---- the operation protocol ----

    // False without a target. Re-wraps an attached VCL bitmap so that a change the caller
    // made to it is seen; with a non-empty allowed list, false unless the target's pixel
    // format is in it.
    [[nodiscard]] bool PrepareTargetBitmap(std::initializer_list<TIEPixelKind> allowed = {});
    // The asynchronous gate every operation starts with: when Asynchronous is set, the target
    // is not the component's own and the caller is not one of its workers, call (the same
    // operation with the same arguments) is handed to a new worker and true comes back; the
    // operation then returns at once (functions with -1). A stream argument must live until
    // OnFinishWork.
    [[nodiscard]] bool StartedOnWorker(std::function<void()> call);
    // True on the thread of one of the component's workers.
    bool IsInsideWorkerThread() const;
    // Returns when every worker has ended; setAbort asks the running one to stop through
    // Aborting. The destructor waits without setting it.
    void WaitForWorkers(bool setAbort);
    // The end of every load: an attached VCL bitmap loses the alpha channel and is told it changed.
    void UpdateTarget();
    virtual void DoProgress(TObject* sender, int32_t per);
    // Reports 100, then fires OnFinishWork.
    virtual void DoFinishWork();
    // There are no display views to hand the resolution to.
    virtual void SyncViewDpi() {}
    // DPIX or DPIY below 2 becomes DefaultDpiX or DefaultDpiY.
    void ApplyDefaultDpi();
    // The AutoAdjustDPI step on the target and Params.
    void AdjustDpi();
    // The same rule on a given picture and record: a new picture of the adjusted size, or
    // bitmap itself when nothing is to be done (the record is then unchanged). The alpha
    // channel is not carried over.
    static TIEBitmap* AdjustDpiOfBitmap(TIEBitmap* bitmap, TIOParamsVals& params, bool filtered);
    // The format id of the registry entry that lists the extension, 0 when none.
    static int32_t FormatIdOfExtension(const std::string& ext);

    // ---- dispatch ----

    // Detects the format from the content (falling back to the extension) and loads.
    void LoadFromFile(const std::string& fileName);
    void LoadFromFileByExtension(const std::string& fileName);
    void LoadFromFileFormat(const std::string& fileName, int32_t fileType);
    // Detects the format at the stream's position and loads from there.
    void LoadFromStream(TStream& stream);
    // fileType 0 detects the format.
    void LoadFromStreamFormat(TStream& stream, int32_t fileType);
    // Loads from a block of memory that is neither copied nor kept.
    void LoadFromBuffer(const void* buffer, int64_t size, int32_t fileType);
    // Saves by the extension (any letter case).
    void SaveToFile(const std::string& fileName);
    void SaveToStreamFormat(TStream& stream, int32_t fileType);
    // Into stream, in the format SaveToFile would choose for fileName's extension.
    void SaveToStreamByExtension(TStream& stream, const std::string& fileName);
    // Fills Params from the file without decoding the pixels; FILETYPE ends 0 when the file
    // cannot be read (or, by file, its content and extension disagree).
    void ReadParamsFromFile(const std::string& fileName);
    void ReadParamsFromFileFormat(const std::string& fileName, int32_t fileType);
    void ReadParamsFromStream(TStream& stream);
    void ReadParamsFromStreamFormat(TStream& stream, int32_t fileType);

    // ---- JPEG ----

    // The file is read through an 8 KB buffer; the stream variant first looks for the
    // 12-byte "JFIF" stream header (whatever StreamHeaders says) and, when there is one,
    // leaves the stream at the end of the picture data it announces.
    void LoadJpegFromFile(const std::string& fileName);
    void LoadJpegFromStream(TStream& stream);
    // Pictures other than ie24RGB and ie1g are converted to ie24RGB first. The stream
    // variant writes the "JFIF" stream header in front of the data when StreamHeaders.
    void SaveJpegToFile(const std::string& fileName);
    void SaveJpegToStream(TStream& stream);
    // Rewrite a JPEG file with the IPTC records, resp. the EXIF block, of Params in place of
    // its own, without decoding the picture. The file is replaced only when the new one is
    // complete; false leaves it as it was. A file that cannot be read raises.
    bool InjectJpegIPTC(const std::string& fileName);
    bool InjectJpegEXIF(const std::string& fileName);
    // The EXIF rewrite between two streams, without progress handler.
    bool InjectJpegEXIFIntoStream(TStream& source, TStream& dest);
    bool InjectJpegIPTCIntoStream(TStream& source, TStream& dest);

    // ---- JPEG 2000 ----

    // One reader serves both: the stream variants read a JP2 file or a code stream,
    // whichever the stream holds; FILETYPE then says which loader ran.
    void LoadJP2FromFile(const std::string& fileName);
    void LoadJP2FromStream(TStream& stream);
    void LoadJ2KFromFile(const std::string& fileName);
    void LoadJ2KFromStream(TStream& stream);
    // Pictures other than ie24RGB and ie1g are converted to ie24RGB first.
    void SaveJP2ToFile(const std::string& fileName);
    void SaveJP2ToStream(TStream& stream);
    void SaveJ2KToFile(const std::string& fileName);
    void SaveJ2KToStream(TStream& stream);

    // ---- PNG ----

    // Before reading, PNG_BACKGROUND takes Background; afterwards Background takes the
    // file's background colour (or keeps its own when the file has none).
    void LoadPngFromFile(const std::string& fileName);
    void LoadPngFromStream(TStream& stream);
    // The target keeps its pixel format; its alpha channel goes to the writer as a mask.
    void SavePngToFile(const std::string& fileName);
    void SavePngToStream(TStream& stream);

    // ---- TIFF ----

    // Load page TIFF_IMAGEINDEX of a TIFF and return its page count (also in
    // TIFF_IMAGECOUNT). With StreamHeaders the stream variant expects a "TIFF" stream header
    // (a wrong one aborts the load, result 0) and leaves the stream at the end of the
    // picture it announces, where the next header starts.
    int32_t LoadTiffFromFile(const std::string& fileName);
    int32_t LoadTiffFromStream(TStream& stream);
    // A new one-page TIFF; the target keeps its pixel format. With StreamHeaders the stream
    // variant writes the "TIFF" header in front of the data, also when the writer gave up.
    void SaveTiffToFile(const std::string& fileName);
    void SaveTiffToStream(TStream& stream);

    // ---- GIF ----

    // Load frame GIF_IMAGEINDEX of a GIF as a viewer shows it at that frame: each frame of
    // an animation is drawn over what the frames before it left (0 the first frame alone, a
    // negative index the picture after the last frame). Return the file's frame count.
    int32_t LoadGifFromFile(const std::string& fileName);
    int32_t LoadGifFromStream(TStream& stream);
    // The writer reduces the colours itself; the target is never converted.
    void SaveGifToFile(const std::string& fileName);
    void SaveGifToStream(TStream& stream);

    // ---- Windows bitmaps ----

    void LoadBmpFromFile(const std::string& fileName);
    void LoadBmpFromStream(TStream& stream);
    void SaveBmpToFile(const std::string& fileName);
    void SaveBmpToStream(TStream& stream);

    // ---- PCX and DCX ----

    // With StreamHeaders the stream variant expects a "PCX2" header (and leaves the stream
    // at the end of the picture it announces) or the older 4-byte "PCX" one.
    void LoadPcxFromFile(const std::string& fileName);
    void LoadPcxFromStream(TStream& stream);
    // Pictures other than ie24RGB and ie1g are converted to ie24RGB first. With
    // StreamHeaders the stream variant writes the "PCX2" header in front of the data.
    void SavePcxToFile(const std::string& fileName);
    void SavePcxToStream(TStream& stream);
    // Reads the page of a multi-page PCX that the image index of Params names.
    void LoadDcxFromFile(const std::string& fileName);
    void LoadDcxFromStream(TStream& stream);
    // Writes a one-page DCX, in place of whatever the file or stream held.
    void SaveDcxToFile(const std::string& fileName);
    void SaveDcxToStream(TStream& stream);

    // ---- icons and cursors ----

    // Read the image of the file that ICO_IMAGEINDEX, resp. CUR_IMAGEINDEX names; its
    // transparency goes to the alpha channel.
    void LoadIcoFromFile(const std::string& fileName);
    void LoadIcoFromStream(TStream& stream);
    void LoadCurFromFile(const std::string& fileName);
    void LoadCurFromStream(TStream& stream);
    // One image per leading entry of ICO_SIZES with a width, at the depth of ICO_BITCOUNT.
    // Pictures other than ie24RGB and ie1g are converted to ie24RGB first.
    void SaveIcoToFile(const std::string& fileName);
    void SaveIcoToStream(TStream& stream);
    // ---- Targa ----

    // The alpha of a file with transparency becomes the target's alpha channel.
    void LoadTgaFromFile(const std::string& fileName);
    void LoadTgaFromStream(TStream& stream);
    // Pictures other than ie24RGB and ie1g are converted to ie24RGB first; the alpha
    // channel goes to the writer as a mask.
    void SaveTgaToFile(const std::string& fileName);
    void SaveTgaToStream(TStream& stream);

    // ---- PBM, PGM, PPM ----

    void LoadPxmFromFile(const std::string& fileName);
    void LoadPxmFromStream(TStream& stream);
    // Pictures other than ie24RGB, ie1g and ieRGB48 are converted to ie24RGB first.
    void SavePxmToFile(const std::string& fileName);
    void SavePxmToStream(TStream& stream);

    // ---- WBMP ----

    void LoadWbmpFromFile(const std::string& fileName);
    void LoadWbmpFromStream(TStream& stream);
    // Pictures other than ie24RGB and ie1g are converted to ie24RGB first; the writer makes
    // its own 1-bit copy.
    void SaveWbmpToFile(const std::string& fileName);
    void SaveWbmpToStream(TStream& stream);

    // ---- Photoshop ----

    // Reads the merged picture of the document in the file's own pixel format when
    // NativePixelFormat, else as 24 bits (1 bit stays 1 bit); a document of one layer gives
    // the picture that layer's transparency where the layer stands.
    void LoadPsdFromFile(const std::string& fileName);
    void LoadPsdFromStream(TStream& stream);
    // Writes the picture in its own pixel format as a document of one layer, the picture
    // with its alpha channel.
    void SavePsdToFile(const std::string& fileName);
    void SavePsdToStream(TStream& stream);
    // ---- DICOM ----

    // Reads the frame IMAGEINDEX of an encapsulated file (the first of a native one); every
    // data element goes to DICOM_TAGS. The resolution is left as the file gives none.
    void LoadDicomFromFile(const std::string& fileName);
    void LoadDicomFromStream(TStream& stream);
    // ---- PostScript and PDF ----

    // One picture as a one-page document, scaled to the paper of Params (PS_* resp. PDF_*)
    // and placed at its top-left corner. Pictures other than ie24RGB and ie1g are converted
    // to ie24RGB first; bilevel pictures stay 1-bit, so that they can be fax coded.
    void SavePSToFile(const std::string& fileName);
    void SavePSToStream(TStream& stream);
    void SavePDFToFile(const std::string& fileName);
    void SavePDFToStream(TStream& stream);
    // End the multi-page document the component holds open, if any, and close its stream;
    // nothing when none is open.
    void ClosePSFile();
    void ClosePDFFile();

    // ---- camera RAW ----

    // Reads a camera RAW file through the built-in reader (format id 20) while that format
    // is registered for the extension "RAW"; once a plug-in has taken the extension, through
    // that plug-in's format instead.
    void LoadRAWFromFile(const std::string& fileName);
    void LoadRAWFromStream(TStream& stream);

    // ---- raw pixel data ----

    // Fills the target at its current size and pixel format from headerless data laid out
    // as the BMPRAW_* parameters say (the caller sizes the target and sets them first). An
    // empty file name does nothing at all.
    void LoadRawPixelsFromFile(const std::string& fileName);
    void LoadRawPixelsFromStream(TStream& stream);

    // ---- metafiles ----

    // Plays a WMF or EMF file onto a 24-bit picture of the given size (a negative side
    // follows the other by the file's aspect, both negative: the file's own size; never more
    // than MaxMetafileSide on either side). withAlpha: what the file leaves undrawn is
    // transparent. A file that is no metafile sets Aborting.
    void LoadMetafileFromFile(const std::string& fileName, int32_t width, bool withAlpha, int32_t height);
    // The same for a metafile already read; no OnFinishWork.
    void RenderMetafile(const TIEMetafile& metafile, int32_t width, bool withAlpha, int32_t height);

    // ---- AVI frames ----

    // Opens an AVI file for LoadFrameFromAVI: the frame count of its first video stream, 0
    // (and Aborting) when it cannot be read.
    int32_t OpenAVIFile(const std::string& fileName);
    // Loads one frame of the open AVI file into the target; AVI_FRAMECOUNT and AVI_FRAMEDELAY
    // describe the video.
    void LoadFrameFromAVI(int32_t frameIndex);
    void CloseAVIFile();

    // ---- downloads ----

    // Downloads the picture at an http, https or ftp address (with the proxy settings above)
    // and loads it by its content. A failed download, or one stopped through Aborting, loads
    // nothing and leaves Aborting set.
    void LoadFromURL(const std::string& url);

    // ---- views' own formats, text export ----

    // The image library's view formats (vector objects, layers, both) have no reader in this
    // program: Aborting and FILETYPE are set, OnFinishWork does not fire.
    void LoadViewFileFormat(const std::string& fileName, int32_t fileType);
    void LoadViewStreamFormat(TStream& stream, int32_t fileType);
    // Writes the picture, encoded as fileType, as source text: kind 0 a Pascal byte array, 1 a
    // C byte list, 2 Base64; kind 3 draws the ie24RGB picture in characters, one per pixel.
    void SaveToSourceText(const std::string& fileName, int32_t fileType, int32_t kind);

    // ---- acquisition and the parameter dialog ----

    // api 0 is the TWAIN, 1 the WIA entry, both served by the scanner layer; others acquire
    // nothing. True when a picture was acquired (asynchronous: at once).
    bool Acquire(uint8_t api);
    bool SelectAcquireSource(uint8_t api);
    // Fires OnAcquireBitmap; a handler that sets handled keeps the page out of the target.
    virtual void DoAcquireBitmap(TIEBitmap* bitmap, bool& handled);
    // The scanner layer hands each page here; it fills params (this component's) for the page.
    virtual void HandleAcquiredBitmap(TIEBitmap* bitmap, TIOParamsVals*& params);
    virtual void ClearAcquireState() { AcquireDone = 0; }
    // Progress of a transfer: false asks it to stop.
    bool WiaProgress(int32_t percent);
    // The second entry's device chooser and transfer, made on first use.
    virtual TIEWia& GetWIAParams();
    TIEWia& WiaParams() { return GetWIAParams(); }
    // Shows the image library's parameter dialog for the pages (TIEDialogPage bits) on the
    // target: true when it was closed with OK. OnDoPreviews may answer instead.
    virtual bool DoPreviews(uint16_t pages);
    // There is no video engine to notify.
    void SetDShowNotifyWindow() {}
    std::function<void(TObject* sender, TIEBitmap* bitmap, bool& handled)> OnAcquireBitmap;
    std::function<void(TObject* sender, bool& handled)> OnDoPreviews;
    // Fired with the dialog (a QDialog) before it shows.
    std::function<void(TObject* sender, void* dialog)> OnIOPreview;
    // Not 0: Acquire answers true without acquiring.
    int32_t AcquireDone = 0;

protected:
    // The multi-page documents the component holds open, with the streams they go to.
    std::unique_ptr<TPostScriptDocument> fPSDocument;
    std::unique_ptr<TStream> fPSStream;
    std::unique_ptr<TPdfDocument> fPDFDocument;
    std::unique_ptr<TStream> fPDFStream;

private:
    TCodecProgress MakeProgress(bool withHandler);
    // Steps 6 to 8 of a load: progress record, alpha removed, the codec, its mask into the
    // alpha channel, resolution fix-ups, FILENAME and FILETYPE, target notification.
    // withDpi false skips the resolution fix-ups, for formats that have no resolution.
    void RunReader(int32_t fileType, const std::string& fileName,
                   const std::function<void(TCodecProgress&, std::unique_ptr<TIEMask>&)>& codec,
                   bool withDpi = true);
    // The shape the loaders and savers share: the target checked, Aborting, the file opened
    // (or created beside the target and renamed over it only when the save is complete), the
    // codec's work, FILENAME and FILETYPE, OnFinishWork.
    void LoadFileWith(const std::string& fileName, const std::function<void(TStream&)>& read);
    void LoadStreamWith(TStream& stream, const std::function<void(TStream&)>& read);
    // convertForSave: the target first takes a pixel format the writer handles.
    void SaveFileWith(const std::string& fileName, int32_t fileType, const std::function<void(TStream&)>& write,
                      bool convertForSave = false);
    void SaveStreamWith(TStream& stream, int32_t fileType, const std::function<void(TStream&)>& write,
                        bool convertForSave = false);
    void ReadBmp(TStream& stream, const std::string& fileName);
    void ReadJpeg(TStream& stream, const std::string& fileName);
    int32_t ReadTiff(TStream& stream, const std::string& fileName);
    void WriteTiff(TStream& stream);
    int32_t ReadGif(TStream& stream);
    void WriteGif(TStream& stream);
    // Reads the whole file, passes it through the rewrite and replaces the file on success.
    bool RewriteJpegFile(const std::string& fileName, const std::function<bool(TStream&, TStream&, TCodecProgress&)>& rewrite);
    void LoadJpeg2000File(const std::string& fileName, int32_t fileType);
    void LoadJpeg2000Stream(TStream& stream, int32_t fileType);
    void SaveJpeg2000File(const std::string& fileName, int32_t fileType);
    void SaveJpeg2000Stream(TStream& stream, int32_t fileType);
    void ReadPng(TStream& stream, const std::string& fileName);
    void WritePng(TStream& stream);
    // The pixel-format rule of the savers that take only ie24RGB and ie1g.
    void ConvertTargetForSave();
    void WriteBmp(TStream& stream);
    void ReadPcx(TStream& stream, const std::string& fileName, int64_t length);
    void WritePcx(TStream& stream);
    void ReadDcx(TStream& stream, const std::string& fileName);
    void ReadIcon(TStream& stream, const std::string& fileName, int32_t fileType);
    void WriteIco(TStream& stream);
    void ReadTga(TStream& stream, const std::string& fileName);
    void WriteTga(TStream& stream);
    void ReadPxm(TStream& stream, const std::string& fileName);
    void WritePxm(TStream& stream);
    void ReadWbmp(TStream& stream, const std::string& fileName);
    void WriteWbmp(TStream& stream);
    void ReadPsd(TStream& stream, const std::string& fileName);
    void WritePsd(TStream& stream);
    void ReadRawPixels(TStream& stream, const std::string& fileName);
    void ReadCameraRaw(TStream& stream, const std::string& fileName);
    void ReadDicom(TStream& stream, const std::string& fileName);
    void WritePS(TStream& stream);
    void WritePDF(TStream& stream);
    // The component's own loaders and savers by format id; false when the program has none
    // for the id yet.
    bool RunBuiltInFileLoader(int32_t fileType, const std::string& fileName);
    bool RunBuiltInStreamLoader(int32_t fileType, TStream& stream);
    bool RunBuiltInFileSaver(int32_t fileType, const std::string& fileName);
    bool RunBuiltInStreamSaver(int32_t fileType, TStream& stream);
    // Loads through the read routine of a registry entry of an extra or plug-in format.
    void LoadFileByRegistry(const TIEFileFormatInfo& entry, const std::string& fileName, bool swallowErrors);
    void LoadStreamByRegistry(const TIEFileFormatInfo& entry, TStream& stream);
    // Frame IMAGEINDEX of an AVI file; FILETYPE 15 whatever happened.
    void LoadAviFrameFile(const std::string& fileName);
    // Loads the stream as the given format (0: unknown content).
    void LoadStreamOfFormat(TStream& stream, int32_t fileType);
    // The parameter reader of a format, on an open stream.
    void ReadParamsByFormat(TStream& stream, int32_t fileType);

    // The destructor waits for the workers before anything they use goes.
    std::unique_ptr<TIEIOThreadList> fIOThreads;
    std::unique_ptr<TIEAviFile, TIEAviFileDeleter> fAvi;
    // Set by InstallMediaLoaders; empty until then.
    static inline void (*sLoadFromURL)(TImvoraIO& io, const std::string& url) = nullptr;
    static inline void (*sLoadAviFrameFile)(TImvoraIO& io, const std::string& fileName) = nullptr;
    static inline void (*sLoadMetafile)(TImvoraIO& io, const std::string& fileName) = nullptr;
    // What a load by name or format does without a loader for the file: it fails.
    void NoMediaLoader();
    bool fAsynchronous = false;
    std::unique_ptr<TIEBitmap> fOwnedIEBitmap;
    TIEBitmap* fIEBitmap = nullptr;
    TBitmap* fAttachedBitmap = nullptr;
    std::unique_ptr<TIOParamsVals> fParams;
    std::unique_ptr<TIEWia> fWiaParams;
    std::unique_ptr<TFont> fPreviewFont;
    std::unique_ptr<TIOPrintPreviewParams> fPrintPreviewParams;
    bool fAborting = false;
    TColor fBackground = 0;
    bool fStreamHeaders = false;
    bool fAutoAdjustDPI = false;
    bool fFilteredAdjustDPI = false;
    bool fSimplifiedParamsDialogs = true;
    TIEDialogsMeasureUnit fDialogsMeasureUnit = ieduInches;
    uint8_t fDitherMethod = 1;
};

// The page count of a TIFF file; 0 for a file that is no TIFF. A file that cannot be
// opened raises.
int32_t CountTiffImages(const std::string& fileName);
// Puts the picture into the TIFF file as page TIFF_IMAGEINDEX of params (an index at or
// beyond the page count appends) and returns the file's page count afterwards. The file
// is replaced only once the new one is complete: a file that is not a little-endian TIFF,
// a damaged one or a failed write leaves it as it was and gives 0. A file that cannot be
// read or replaced raises.
int32_t InsertTiffPageIntoFile(const std::string& fileName, TIEBitmap& bitmap, TIOParamsVals& params);
// The number of frames of a GIF file; 0 when it cannot be read.
int32_t CountGifImages(const std::string& fileName);
// The page count of a DCX file, resp. the image count of an icon or cursor file; 0 for a file
// of another format. A file that cannot be opened raises.
int32_t CountDcxImages(const std::string& fileName);
int32_t CountIcoImages(const std::string& fileName);

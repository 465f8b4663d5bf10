/*
 * Loads, saves and reads the parameters of one picture: it picks a codec by detected content,
 * extension or given id, lets it work on the target bitmap and the parameter set, and reports the
 * outcome through the aborting flag and the finish event. Many public calls may first hand
 * themselves to a worker thread, where the same method runs again and does the work. Built-in
 * formats go through LoadFileWith, LoadStreamWith, SaveFileWith and SaveStreamWith, with RunReader
 * around the decoders; plug-in formats use the routines of their registry entries. A load or save
 * needs PrepareTargetBitmap to succeed first. Codecs receive a pointer to the aborting flag, so it
 * is shared state between them, the callers and the workers.
 */
#include "io/ie_wia.h"
#include "io/imvora_io.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "io/codec_routines.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "imaging/resample.h"
#include "imaging/resample_fast.h"
#include "io/format_detect.h"
#include "io/format_registry.h"
#include "io/ie_streams.h"
#include "io/io_startup.h"
#include "io/avi_file.h"
#include "io/io_threads.h"
#include "io/io_utils.h"
#include "io/jpeg2000_codec.h"
#include "io/jpeg_codec.h"
#include "io/jpeg_rewrite.h"
#include "io/mem_stream.h"
#include "io/page_documents.h"
#include "io/picture_size.h"
#include "io/png_codec.h"
#include "io/print_preview_params.h"
#include "platform/arith.h"
#include "platform/exception.h"
#include "platform/replacing_file.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"

namespace {

// Files are read while others may read them too but not write them.
constexpr uint16_t kOpenReadDenyWrite = 0x0020;

// The extensions SaveToFile writes with the component's own savers, in the order they are
// compared, and the format each one means.
struct TSaverExtension {
    // Compared byte for byte and with its dot, so only the lower-case spelling given here matches.
    const char* ext;
    int32_t fileType;
};
// A format named here needs a case in both RunBuiltInFileSaver and RunBuiltInStreamSaver. Without
// one the save finds no saver and ends with Aborting set and nothing written.
constexpr TSaverExtension kSaverExtensions[] = {
    {".jpg", ioJPEG}, {".jpeg", ioJPEG}, {".jpe", ioJPEG}, {".jif", ioJPEG}, {".jp2", ioJP2},   {".j2k", ioJ2K},
    {".jpc", ioJ2K},  {".j2c", ioJ2K},   {".pcx", ioPCX},  {".dcx", ioDCX},  {".gif", ioGIF},   {".tif", ioTIFF},
    {".tiff", ioTIFF}, {".fax", ioTIFF}, {".g3f", ioTIFF}, {".g3n", ioTIFF}, {".png", ioPNG},   {".bmp", ioBMP},
    {".dib", ioBMP},  {".rle", ioBMP},   {".tga", ioTGA},  {".targa", ioTGA}, {".vda", ioTGA},  {".icb", ioTGA},
    {".vst", ioTGA},  {".win", ioTGA},   {".pxm", ioPXM},  {".pbm", ioPXM},  {".pgm", ioPXM},   {".ppm", ioPXM},
    {".ico", ioICO},  {".wbmp", ioWBMP}, {".ps", ioPS},    {".eps", ioPS},   {".pdf", ioPDF},   {".psd", ioPSD},
};

// The first match wins. ioUnknown, which an empty extension gives too, is no error yet: the
// callers then look the extension up in the format registry.
int32_t SaverOfExtension(const std::string& ext) {
    for (const TSaverExtension& s : kSaverExtensions)
        if (ext == s.ext) return s.fileType;
    return ioUnknown;
}

// Runs body and then DoFinishWork, which also runs when body raises. Whatever raised, the
// operation failed: Aborting says so, and the exception passes on to the caller.
template <class TBody>
void WithFinish(TImvoraIO& io, TBody&& body) {
    try {
        body();
    } catch (...) {
        // Set before DoFinishWork, so that an OnFinishWork handler that asks for Aborting already
        // sees the failure.
        io.SetAborting(true);
        io.DoFinishWork();
        throw;
    }
    // Outside the try block on purpose: an exception from a finish handler here must not land in
    // the catch above, which would run the handlers a second time.
    io.DoFinishWork();
}

}  // namespace

// fIEBitmap only borrows the picture held by fOwnedIEBitmap. Members are initialised in the order
// the class declares them, so the owner has to be declared before the borrowed pointer.
TImvoraIO::TImvoraIO(TObject* /*owner*/)
    : fIOThreads(std::make_unique<TIEIOThreadList>([this] { fAborting = true; })),
      fOwnedIEBitmap(std::make_unique<TIEBitmap>()),
      fIEBitmap(fOwnedIEBitmap.get()) {
    fParams = std::make_unique<TIOParamsVals>(this);
    fPreviewFont = std::make_unique<TFont>();
    fPrintPreviewParams = std::make_unique<TIOPrintPreviewParams>();
    // The default hook leads to DoProgress and from there to OnProgress. It captures this object's
    // address, as the worker callback above does, so the object must stay where it was built.
    ProgressMethod = [this](TObject* sender, int32_t per) { DoProgress(sender, per); };
    fIEBitmap->SetDitherMode(fDitherMethod);
}

TImvoraIO::~TImvoraIO() {
    // Calls on workers hold a pointer to this object, so they must end before any member is
    // destroyed. Passing false requests no abort: destruction waits until a running load or save
    // has finished by itself.
    WaitForWorkers(false);
    // Released only after the wait, when no worker of this object can still be using it.
    fAvi.reset();
}

void TImvoraIO::SetPreviewFont(const TFont& font) { *fPreviewFont = font; }

// Ends a load whose hook (web address, video or metafile) is not installed. The caller sees what
// it sees for other failures: Aborting set and the finish event fired.
void TImvoraIO::NoMediaLoader() {
    fAborting = true;
    DoFinishWork();
}

// ---------------------------------------------------------------------------------------
// Worker threads

bool TImvoraIO::StartedOnWorker(std::function<void()> call) {
    // False tells the caller to do the work itself; after true it must return at once. The worker
    // runs the same public method again, and the check for being inside a worker makes that second
    // call fall through to the real work; without it each call would start yet another worker. An
    // object with its own picture always works on the calling thread.
    if (OwnsIEBitmap() || !fAsynchronous || IsInsideWorkerThread()) return false;
    // The callers capture file names by value but streams by reference, so a stream passed to an
    // asynchronous call has to stay alive until the worker is done with it.
    fIOThreads->Start(std::move(call));
    return true;
}

bool TImvoraIO::IsInsideWorkerThread() const { return fIOThreads->IsInsideWorker(); }

// With setAbort the running operation is asked to stop, through the same flag that MakeProgress
// gives to the codecs; without it the call just waits for the work to end.
void TImvoraIO::WaitForWorkers(bool setAbort) {
    fIOThreads->WaitForAll([&] {
        // Stored only when it changes: the running worker reads it meanwhile.
        if (setAbort && !Aborting()) SetAborting(true);
    });
}

void TImvoraIO::SetAborting(bool value) {
    // An atomic store, so that a download or reader polling it on a worker sees it in order.
    std::atomic_ref<bool>(fAborting).store(value, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------
// Attachment

void TImvoraIO::SetAttachedIEBitmap(TIEBitmap* bitmap) {
    // The picture stays the caller's and must outlive its use here. Any VCL bitmap is detached and
    // the own picture destroyed. Null is allowed and leaves no target, which PrepareTargetBitmap
    // later answers with false.
    fAttachedBitmap = nullptr;
    fOwnedIEBitmap.reset();
    fIEBitmap = bitmap;
}

void TImvoraIO::SetAttachedBitmap(TBitmap* bitmap) {
    // Only an own picture wraps the VCL bitmap: re-wrapping a caller's TIEBitmap would throw
    // away the caller's pixels.
    if (!OwnsIEBitmap()) {
        // A new picture does not know the dither method chosen earlier, so it is passed on each
        // time an own picture is created.
        fOwnedIEBitmap = std::make_unique<TIEBitmap>();
        fOwnedIEBitmap->SetDitherMode(fDitherMethod);
        fIEBitmap = fOwnedIEBitmap.get();
    }
    fAttachedBitmap = bitmap;
    fIEBitmap->EncapsulateTBitmap(bitmap, true);
}

// Only detaching is possible: a view is refused with false and nothing changes. Null drops any
// attached picture or bitmap and starts over with a new own picture.
bool TImvoraIO::SetAttachedImvora(TIEView* view) {
    if (view != nullptr) return false;
    fAttachedBitmap = nullptr;
    fOwnedIEBitmap = std::make_unique<TIEBitmap>();
    fOwnedIEBitmap->SetDitherMode(fDitherMethod);
    fIEBitmap = fOwnedIEBitmap.get();
    return true;
}

// As with a view, only null is accepted. It frees the image held by the current picture, while the
// picture object itself remains the target.
bool TImvoraIO::SetAttachedTImage(TImage* image) {
    if (image != nullptr) return false;
    if (fIEBitmap != nullptr) fIEBitmap->FreeImage(true);
    return true;
}

// A picture that currently lives in a VCL bitmap gives that one; otherwise the attached bitmap is
// returned, which is null when none is attached.
TBitmap* TImvoraIO::GetTBitmap() {
    if (fIEBitmap != nullptr && fIEBitmap->Location() == ieTBitmap) {
        if (TBitmap* own = fIEBitmap->GetVclBitmap(); own != nullptr) return own;
    }
    return fAttachedBitmap;
}

void TImvoraIO::SetDitherMethod(uint8_t value) {
    // Kept as well as passed on, since the pictures created by later attachments take their dither
    // method from here.
    fDitherMethod = value;
    if (fIEBitmap != nullptr) fIEBitmap->SetDitherMode(value);
}

// Takes the parameters from another component or straight from a parameter set. Null and objects
// of other types are ignored without an error, and assigning the own parameters to themselves is
// skipped.
void TImvoraIO::AssignParams(TObject* source) {
    if (auto* io = dynamic_cast<TImvoraIO*>(source); io != nullptr) {
        if (io != this) fParams->Assign(io->Params());
    } else if (auto* params = dynamic_cast<TIOParamsVals*>(source); params != nullptr) {
        if (params != fParams.get()) fParams->Assign(*params);
    }
}

// ---------------------------------------------------------------------------------------
// Protocol helpers

bool TImvoraIO::PrepareTargetBitmap(std::initializer_list<TIEPixelKind> allowed) {
    // False means that the operation has no usable target; the loading and saving paths then fire
    // the finish event and return without calling a codec.
    if (fIEBitmap == nullptr) return false;
    // The attached VCL bitmap is wrapped again before every operation instead of relying on the
    // wrapping made when it was attached.
    if (fAttachedBitmap != nullptr) fIEBitmap->EncapsulateTBitmap(fAttachedBitmap, false);
    // An empty list stands for any pixel format, so a call without arguments only asks for a
    // target.
    if (allowed.size() == 0) return true;
    return std::find(allowed.begin(), allowed.end(), fIEBitmap->PixelFormat()) != allowed.end();
}

void TImvoraIO::UpdateTarget() {
    // A picture without a VCL bitmap returns here and so keeps the alpha channel that RunReader
    // may just have given it.
    if (fAttachedBitmap == nullptr) return;
    // The alpha channel is dropped before Changed, so whoever reacts to the notification finds the
    // bitmap in its final state.
    if (fIEBitmap != nullptr) fIEBitmap->RemoveAlphaChannel(false, 0);
    fAttachedBitmap->Changed();
}

void TImvoraIO::DoProgress(TObject* sender, int32_t per) {
    if (OnProgress) OnProgress(sender, per);
}

void TImvoraIO::DoFinishWork() {
    // Progress reaches 100 before the finish event, also after a failure, so a progress display is
    // completed either way. Both handlers run on the thread that did the work, which is a worker
    // in an asynchronous call.
    if (ProgressMethod) ProgressMethod(this, 100);
    if (OnFinishWork) OnFinishWork(this);
}

void TImvoraIO::ApplyDefaultDpi() {
    // Values of 0 and 1 count as not given. The axes are judged separately: a picture read with 0
    // x 300 gets the default only for its horizontal value.
    if (fParams->DPIX() < 2) fParams->SetDpiX(DefaultDpiX);
    if (fParams->DPIY() < 2) fParams->SetDpiY(DefaultDpiY);
}

namespace {

// The size that equalises the resolutions: the smaller side is resampled so that both end
// at the resolution of the longer side. False when nothing is to be done, or when the result
// would be absurd: a forged resolution must not make a picture of billions of pixels, so the
// new picture must be one the loaded one could describe as uncompressed data.
bool AdjustedSize(TIEBitmap& source, const TIOParamsVals& params, int32_t& width, int32_t& height,
                  bool& heightChanges) {
    // Equal resolutions need no work, and a zero or negative one would make the divisions below
    // meaningless, so both end here.
    const int32_t dpiX = params.DPIX(), dpiY = params.DPIY();
    if (dpiX == dpiY || dpiX <= 0 || dpiY <= 0) return false;
    width = params.WIDTH;
    height = params.HEIGHT;
    // For a square picture this is false, so its width is the side that changes.
    heightChanges = height < width;
    // The quotient first, then the product, cut toward zero.
    if (heightChanges) {
        // Example: 1728 x 1100 pixels at 204 x 98 dpi. 1100 / 98 is about 11.2245 inches, times
        // 204 gives 2289.79, cut to 2289; the result is 1728 x 2289 pixels at 204 dpi both ways.
        const long double quotient = static_cast<long double>(height) / dpiY;
        height = ClampedTrunc(quotient * dpiX, 0, std::numeric_limits<int32_t>::max());
    } else {
        const long double quotient = static_cast<long double>(width) / dpiX;
        // Example: 1000 x 2000 pixels at 100 x 200 dpi. 1000 / 100 is 10 inches, times 200 gives a
        // width of 2000. The clamp keeps a huge product inside 32 bits, so that the size check
        // below gets a valid number to refuse.
        width = ClampedTrunc(quotient * dpiY, 0, std::numeric_limits<int32_t>::max());
    }
    // Measured on the decoded picture, not on the file, and multiplied in 64 bits so that a large
    // picture does not overflow. The enlarged picture has to be plausible for this many bytes.
    const int64_t sourceBytes = static_cast<int64_t>(source.RowLength()) * source.Height();
    return IEPictureSizeAcceptable({width, height, source.BitCount(), 1}, sourceBytes, kPixelsPerByteUncompressed);
}

// Resizes source into a new picture of width x height: nearest pixel in source's format,
// or fast linear in ie24RGB (source converted in place when needed).
std::unique_ptr<TIEBitmap> ResizedCopy(TIEBitmap& source, int32_t width, int32_t height, bool filtered) {
    if (filtered) {
        // This changes the caller's picture, not a copy: even when the resized picture is thrown
        // away afterwards, the source stays in ie24RGB.
        source.SetPixelFormat(ie24RGB);
        auto result = std::make_unique<TIEBitmap>(width, height, ie24RGB);
        _ResampleEx(source, *result, rfFastLinear, nullptr, nullptr);
        return result;
    }
    // Nearest pixel invents no new colours, so the source's format can be kept. Either branch may
    // return an empty picture when there is no memory for it, which the callers check.
    auto result = std::make_unique<TIEBitmap>(width, height, source.PixelFormat());
    _IEBmpStretchEx(source, *result, nullptr, nullptr);
    return result;
}

void SetAdjustedParams(TIOParamsVals& params, int32_t width, int32_t height, bool heightChanges) {
    // The changed side takes over the resolution of the other one. In the example of 204 x 98 dpi
    // the vertical value becomes 204 and HEIGHT 2289, while WIDTH and the horizontal value stay.
    if (heightChanges) {
        params.SetDpiY(params.DPIX());
        params.HEIGHT = height;
    } else {
        params.SetDpiX(params.DPIY());
        params.WIDTH = width;
    }
}

}  // namespace

void TImvoraIO::AdjustDpi() {
    // An empty picture has nothing to resample and would give the size computation a zero side.
    if (!PrepareTargetBitmap() || fIEBitmap->Width() == 0 || fIEBitmap->Height() == 0) return;
    int32_t width = 0, height = 0;
    bool heightChanges = false;
    if (!AdjustedSize(*fIEBitmap, *fParams, width, height, heightChanges)) return;
    // The alpha channel is copied before anything is resized, because the resized picture is made
    // without one and later replaces the current picture.
    std::unique_ptr<TIEBitmap> alpha;
    if (fIEBitmap->HasAlphaChannel()) {
        alpha = std::make_unique<TIEBitmap>();
        alpha->Assign(fIEBitmap->GetAlphaChannel());
    }
    std::unique_ptr<TIEBitmap> resized = ResizedCopy(*fIEBitmap, width, height, fFilteredAdjustDPI);
    if (resized->IsEmpty()) return;  // no room for the new size: keep the picture as it is
    // Done only after the resize has worked, so that the size and resolution in the parameters
    // never describe a picture that was not made.
    SetAdjustedParams(*fParams, width, height, heightChanges);
    fIEBitmap->Assign(resized.get());
    if (alpha) {
        // Alpha is always stretched by nearest pixel, even if the colours were filtered, and to
        // exactly the new size, so that each pixel keeps a matching alpha value.
        TIEBitmap stretched(width, height, ie8g);
        _IEBmpStretchEx(*alpha, stretched, nullptr, nullptr);
        TIEBitmap* target = fIEBitmap->GetAlphaChannel();
        target->Assign(&stretched);
        // The stretched picture was created as an ordinary gray one, so the channel is marked as
        // alpha after the copy.
        target->SetIsAlpha(true);
        target->SetFull(false);
    }
}

// The returned pointer tells who owns what. The same pointer means nothing was changed, because
// the resolutions agree, the size was refused or memory ran out; a different one is a new picture
// that the caller must delete, along with whatever is to happen to the old one. The parameters
// change only in the second case. An alpha channel is not carried over.
TIEBitmap* TImvoraIO::AdjustDpiOfBitmap(TIEBitmap* bitmap, TIOParamsVals& params, bool filtered) {
    if (bitmap == nullptr || bitmap->Width() == 0 || bitmap->Height() == 0) return bitmap;
    int32_t width = 0, height = 0;
    bool heightChanges = false;
    if (!AdjustedSize(*bitmap, params, width, height, heightChanges)) return bitmap;
    std::unique_ptr<TIEBitmap> resized = ResizedCopy(*bitmap, width, height, filtered);
    if (resized->IsEmpty()) return bitmap;
    SetAdjustedParams(params, width, height, heightChanges);
    return resized.release();
}

int32_t TImvoraIO::FormatIdOfExtension(const std::string& ext) {
    const TIEFileFormatInfo* entry = FindFileFormatByExtension(ext);
    return entry != nullptr ? entry->FileType : ioUnknown;
}

// The result points at this object and its abort flag, so it must not outlive the object. Without
// the handler a codec can still be stopped but reports no progress, as wanted when only parameters
// are read.
TCodecProgress TImvoraIO::MakeProgress(bool withHandler) {
    TCodecProgress progress;
    if (withHandler) progress.OnProgress = ProgressMethod;
    progress.Sender = this;
    progress.AbortFlag = &fAborting;
    return progress;
}

void TImvoraIO::RunReader(int32_t fileType, const std::string& fileName,
                          const std::function<void(TCodecProgress&, std::unique_ptr<TIEMask>&)>& codec,
                          bool withDpi) {
    TCodecProgress progress = MakeProgress(true);
    // Removed before decoding: a file without transparency would otherwise show through the alpha
    // channel of the picture loaded before it.
    fIEBitmap->RemoveAlphaChannel(false, 0);
    std::unique_ptr<TIEMask> mask;
    codec(progress, mask);
    // Only codecs that deliver a mask get here with one; the JPEG, JPEG 2000 and PNG readers leave
    // this parameter unused.
    if (mask) {
        TIEBitmap* alpha = fIEBitmap->GetAlphaChannel();
        alpha->CopyFromMask(mask.get());
        alpha->SetIsAlpha(true);
    }
    if (withDpi) {
        // The defaults come first, because AdjustedSize refuses resolutions of zero and a file
        // without them would otherwise not be judged by the values it ends up with.
        ApplyDefaultDpi();
        if (fAutoAdjustDPI) AdjustDpi();
    }
    // Set after the codec has run, so a codec that raises leaves the name and type unset by this
    // method. Streams pass an empty name.
    fParams->FILENAME = fileName;
    fParams->FILETYPE = fileType;
    if (withDpi) SyncViewDpi();
    // Last, since it strips the alpha channel from an attached VCL bitmap and announces the
    // change, which must cover the resolution adjustment as well.
    UpdateTarget();
}

void TImvoraIO::LoadFileWith(const std::string& fileName, const std::function<void(TStream&)>& read) {
    // A file that cannot be opened ends with Aborting set and OnFinishWork fired before the
    // error reaches the caller.
    fAborting = true;
    if (!PrepareTargetBitmap()) {
        DoFinishWork();
        return;
    }
    WithFinish(*this, [&] {
        // Comes before the file is opened, so a file that cannot be opened does not leave the
        // details of the previous picture behind.
        fParams->ResetInfo();
        // The file lives only inside this body. It is therefore closed before WithFinish fires the
        // finish event, and a handler may already reopen or delete it.
        TIEWideFileStream file(fileName, kOpenReadDenyWrite);
        fAborting = false;
        read(file);
    });
}

void TImvoraIO::LoadStreamWith(TStream& stream, const std::function<void(TStream&)>& read) {
    // There is nothing to open, so the flag starts cleared. Reading begins at the stream's current
    // position, not at its start.
    fAborting = false;
    if (!PrepareTargetBitmap()) {
        DoFinishWork();
        return;
    }
    WithFinish(*this, [&] {
        fParams->ResetInfo();
        read(stream);
    });
}

void TImvoraIO::SaveFileWith(const std::string& fileName, int32_t fileType,
                             const std::function<void(TStream&)>& write, bool convertForSave) {
    // Assumed failed until the output file is open, so that an error while creating it is reported
    // as a failure.
    fAborting = true;
    if (!PrepareTargetBitmap()) {
        DoFinishWork();
        return;
    }
    // This converts the target picture itself, so after such a save the caller's picture may have
    // another pixel format than before.
    if (convertForSave) ConvertTargetForSave();
    WithFinish(*this, [&] {
        TReplacingFileStream file(fileName);
        fAborting = false;
        write(file);
        // Reached only if the codec did not raise, and skipped if it set the flag, so an
        // incomplete result is not committed.
        if (!fAborting) file.Commit();
        fParams->FILENAME = fileName;
        fParams->FILETYPE = fileType;
    });
}

void TImvoraIO::SaveStreamWith(TStream& stream, int32_t fileType, const std::function<void(TStream&)>& write,
                               bool convertForSave) {
    // A stream has no commit step: whatever the codec wrote before an abort or error stays in it.
    // FILENAME is left alone, as no file is involved.
    fAborting = false;
    if (!PrepareTargetBitmap()) {
        DoFinishWork();
        return;
    }
    if (convertForSave) ConvertTargetForSave();
    WithFinish(*this, [&] {
        write(stream);
        fParams->FILETYPE = fileType;
    });
}

// ---------------------------------------------------------------------------------------
// The component's own loaders and savers

bool TImvoraIO::RunBuiltInFileLoader(int32_t fileType, const std::string& fileName) {
    // True means that a loader took the call, not that it succeeded; Aborting tells that. Each
    // loader may start its own worker, so the work may also still be going on when this returns.
    switch (fileType) {
    case ioTIFF: LoadTiffFromFile(fileName); return true;
    case ioJPEG: LoadJpegFromFile(fileName); return true;
    case ioGIF: LoadGifFromFile(fileName); return true;
    case ioBMP: LoadBmpFromFile(fileName); return true;
    case ioJP2: LoadJP2FromFile(fileName); return true;
    case ioJ2K: LoadJ2KFromFile(fileName); return true;
    case ioPNG: LoadPngFromFile(fileName); return true;
    case ioPCX: LoadPcxFromFile(fileName); return true;
    case ioDCX: LoadDcxFromFile(fileName); return true;
    case ioICO: LoadIcoFromFile(fileName); return true;
    case ioCUR: LoadCurFromFile(fileName); return true;
    case ioTGA: LoadTgaFromFile(fileName); return true;
    case ioPXM: LoadPxmFromFile(fileName); return true;
    case ioWBMP: LoadWbmpFromFile(fileName); return true;
    case ioPSD: LoadPsdFromFile(fileName); return true;
    case ioRAW: LoadRAWFromFile(fileName); return true;
    case ioBMPRAW: LoadRawPixelsFromFile(fileName); return true;
    case ioDICOM: LoadDicomFromFile(fileName); return true;
    case ioWMF:
    case ioEMF:
        if (sLoadMetafile != nullptr) sLoadMetafile(*this, fileName);
        else NoMediaLoader();
        // Also true without the hook, since NoMediaLoader has already reported the failure and
        // fired the finish event; false would make the caller report it again.
        return true;
    default: return false;
    }
}

bool TImvoraIO::RunBuiltInStreamLoader(int32_t fileType, TStream& stream) {
    // Metafiles have no case here, unlike in the file version, because their hook takes a file
    // name. Such a stream gives false, and LoadStreamOfFormat sets Aborting.
    switch (fileType) {
    case ioTIFF: LoadTiffFromStream(stream); return true;
    case ioJPEG: LoadJpegFromStream(stream); return true;
    case ioGIF: LoadGifFromStream(stream); return true;
    case ioBMP: LoadBmpFromStream(stream); return true;
    case ioJP2: LoadJP2FromStream(stream); return true;
    case ioJ2K: LoadJ2KFromStream(stream); return true;
    case ioPNG: LoadPngFromStream(stream); return true;
    case ioPCX: LoadPcxFromStream(stream); return true;
    case ioDCX: LoadDcxFromStream(stream); return true;
    case ioICO: LoadIcoFromStream(stream); return true;
    case ioCUR: LoadCurFromStream(stream); return true;
    case ioTGA: LoadTgaFromStream(stream); return true;
    case ioPXM: LoadPxmFromStream(stream); return true;
    case ioWBMP: LoadWbmpFromStream(stream); return true;
    case ioPSD: LoadPsdFromStream(stream); return true;
    case ioRAW: LoadRAWFromStream(stream); return true;
    case ioBMPRAW: LoadRawPixelsFromStream(stream); return true;
    case ioDICOM: LoadDicomFromStream(stream); return true;
    default: return false;
    }
}

bool TImvoraIO::RunBuiltInFileSaver(int32_t fileType, const std::string& fileName) {
    // Cursors, camera RAW, raw pixels, DICOM and metafiles can be loaded but not saved: they give
    // false, which the callers turn into Aborting.
    switch (fileType) {
    case ioTIFF: SaveTiffToFile(fileName); return true;
    case ioJPEG: SaveJpegToFile(fileName); return true;
    case ioGIF: SaveGifToFile(fileName); return true;
    case ioBMP: SaveBmpToFile(fileName); return true;
    case ioJP2: SaveJP2ToFile(fileName); return true;
    case ioJ2K: SaveJ2KToFile(fileName); return true;
    case ioPNG: SavePngToFile(fileName); return true;
    case ioPCX: SavePcxToFile(fileName); return true;
    case ioDCX: SaveDcxToFile(fileName); return true;
    case ioICO: SaveIcoToFile(fileName); return true;
    case ioTGA: SaveTgaToFile(fileName); return true;
    case ioPXM: SavePxmToFile(fileName); return true;
    case ioWBMP: SaveWbmpToFile(fileName); return true;
    case ioPSD: SavePsdToFile(fileName); return true;
    case ioPS: SavePSToFile(fileName); return true;
    case ioPDF: SavePDFToFile(fileName); return true;
    default: return false;
    }
}

bool TImvoraIO::RunBuiltInStreamSaver(int32_t fileType, TStream& stream) {
    // Has to serve the same formats as the file version, because the extension table leads to
    // both.
    switch (fileType) {
    case ioTIFF: SaveTiffToStream(stream); return true;
    case ioJPEG: SaveJpegToStream(stream); return true;
    case ioGIF: SaveGifToStream(stream); return true;
    case ioBMP: SaveBmpToStream(stream); return true;
    case ioJP2: SaveJP2ToStream(stream); return true;
    case ioJ2K: SaveJ2KToStream(stream); return true;
    case ioPNG: SavePngToStream(stream); return true;
    case ioPCX: SavePcxToStream(stream); return true;
    case ioDCX: SaveDcxToStream(stream); return true;
    case ioICO: SaveIcoToStream(stream); return true;
    case ioTGA: SaveTgaToStream(stream); return true;
    case ioPXM: SavePxmToStream(stream); return true;
    case ioWBMP: SaveWbmpToStream(stream); return true;
    case ioPSD: SavePsdToStream(stream); return true;
    case ioPS: SavePSToStream(stream); return true;
    case ioPDF: SavePDFToStream(stream); return true;
    default: return false;
    }
}

// ---------------------------------------------------------------------------------------
// Registry routines of the extra and plug-in formats

void TImvoraIO::LoadFileByRegistry(const TIEFileFormatInfo& entry, const std::string& fileName, bool swallowErrors) {
    // Cleared before anything can fail, so that a failed load does not leave the name and type of
    // the previous picture.
    fParams->FILENAME.clear();
    fParams->FILETYPE = ioUnknown;
    fParams->ResetInfo();
    if (!entry.ReadRoutine) {
        fAborting = true;
        DoFinishWork();
        return;
    }
    fAborting = true;
    if (!PrepareTargetBitmap()) {
        DoFinishWork();
        return;
    }
    WithFinish(*this, [&] {
        TIEWideFileStream file(fileName, kOpenReadDenyWrite);
        fAborting = false;
        // Name and type are set before the call, so the plug-in routine finds them in the
        // parameters it receives.
        fParams->FILENAME = fileName;
        fParams->FILETYPE = entry.FileType;
        TCodecProgress progress = MakeProgress(true);
        try {
            // The last argument is false for a full load; ReadParamsByFormat passes true to the
            // same routine to get parameters only.
            entry.ReadRoutine(file, *fIEBitmap, *fParams, progress, false);
        } catch (const std::exception&) {
            // Loading by extension passes true and sees only Aborting; loading by a given format
            // id passes false, and the error goes through WithFinish to the caller.
            if (!swallowErrors) throw;
            // Reading by extension reports a failing plug-in as a bad file.
            fAborting = true;
        }
        // An aborted read may have left no usable size or resolution, so the resolution steps are
        // skipped.
        if (!fAborting) {
            ApplyDefaultDpi();
            if (fAutoAdjustDPI) AdjustDpi();
            SyncViewDpi();
        }
        // Runs after an abort as well, because the routine may already have changed the attached
        // bitmap.
        UpdateTarget();
    });
}

void TImvoraIO::LoadStreamByRegistry(const TIEFileFormatInfo& entry, TStream& stream) {
    fParams->ResetInfo();
    fParams->FILENAME.clear();
    fParams->FILETYPE = ioUnknown;
    // An entry may exist without a reader, for example a format that can only be written.
    if (!entry.ReadRoutine) {
        fAborting = true;
        DoFinishWork();
        return;
    }
    fAborting = false;
    if (!PrepareTargetBitmap()) {
        DoFinishWork();
        return;
    }
    WithFinish(*this, [&] {
        TCodecProgress progress = MakeProgress(true);
        fParams->FILETYPE = entry.FileType;
        // There is no swallowing here: an error of the routine sets Aborting, fires the finish
        // event and reaches the caller.
        entry.ReadRoutine(stream, *fIEBitmap, *fParams, progress, false);
        if (!fAborting) {
            ApplyDefaultDpi();
            if (fAutoAdjustDPI) AdjustDpi();
            SyncViewDpi();
        }
        UpdateTarget();
    });
}

// ---------------------------------------------------------------------------------------
// Dispatch

void TImvoraIO::LoadFromFile(const std::string& fileName) {
    // Detection comes first and the extension is only the fallback, so a recognised file loads
    // correctly even under a misleading name. It runs on the calling thread; a worker is started
    // only by the method chosen afterwards.
    const int32_t fileType = DetectFileFormat(fileName, false);
    if (fileType != ioUnknown)
        LoadFromFileFormat(fileName, fileType);
    else
        LoadFromFileByExtension(fileName);
}

void TImvoraIO::LoadFromFileByExtension(const std::string& fileName) {
    if (StartedOnWorker([=, this] { LoadFromFileByExtension(fileName); })) return;
    if (fIEBitmap == nullptr) return;
    const std::string ext = GetFileExtension(fileName, true);
    // Tested before the registry, or an address ending in a known extension such as .png would be
    // opened as a local file.
    if (GetURLType(fileName) != 0) {
        if (sLoadFromURL != nullptr) sLoadFromURL(*this, fileName);
        else NoMediaLoader();
        return;
    }
    if (ext == ".avi") {
        if (sLoadAviFrameFile != nullptr) sLoadAviFrameFile(*this, fileName);
        else NoMediaLoader();
        return;
    }
    const TIEFileFormatInfo* entry = fileName.empty() ? nullptr : FindFileFormatByExtension(ext);
    // A false result, a built-in format without a loader, falls through to the failure at the end.
    // The next test cannot catch it, as it takes only entries that are not internal.
    if (entry != nullptr && entry->Internal && RunBuiltInFileLoader(entry->FileType, fileName)) return;
    if (entry != nullptr && !entry->Internal) {
        // The true makes an error inside the plug-in's reader show only as Aborting.
        LoadFileByRegistry(*entry, fileName, true);
        return;
    }
    // No name, no format of that extension, or a built-in format the program cannot read yet.
    fAborting = true;
    DoFinishWork();
}

void TImvoraIO::LoadFromFileFormat(const std::string& fileName, int32_t fileType) {
    if (StartedOnWorker([=, this] { LoadFromFileFormat(fileName, fileType); })) return;
    // Videos have no registry entry; content detection still knows them, whatever the name.
    if (fileType == ioAVI) {
        if (sLoadAviFrameFile != nullptr) sLoadAviFrameFile(*this, fileName);
        else NoMediaLoader();
        return;
    }
    const TIEFileFormatInfo* entry = FindFileFormatInfo(fileType);
    // An id nobody serves (camera RAW after its entry was removed and no plug-in claimed the
    // file) loads nothing, which the caller must learn.
    if (entry == nullptr) {
        fAborting = true;
        return;
    }
    if (!entry->Internal) {
        // With false the plug-in's errors reach the caller, who asked for this very format.
        LoadFileByRegistry(*entry, fileName, false);
        return;
    }
    // A built-in format without a loader in the program (yet): nothing can read the file.
    if (!RunBuiltInFileLoader(fileType, fileName)) {
        fAborting = true;
        DoFinishWork();
    }
}

void TImvoraIO::LoadFromStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { LoadFromStream(stream); })) return;
    // Detection reads from the stream, so the position is remembered and put back. It is the
    // caller's position, not zero, which allows a picture to be loaded from the middle of a
    // stream.
    const int64_t position = stream.Position();
    const int32_t fileType = DetectStreamFormat(stream);
    stream.SetPosition(position);
    LoadStreamOfFormat(stream, fileType);
}

void TImvoraIO::LoadFromStreamFormat(TStream& stream, int32_t fileType) {
    if (StartedOnWorker([&stream, fileType, this] { LoadFromStreamFormat(stream, fileType); })) return;
    // An unknown id is a request to detect the format. The call runs on the same thread, since
    // inside a worker StartedOnWorker refuses.
    if (fileType == ioUnknown)
        LoadFromStream(stream);
    else
        LoadStreamOfFormat(stream, fileType);
}

void TImvoraIO::LoadStreamOfFormat(TStream& stream, int32_t fileType) {
    // Starts no worker of its own: the two callers have already decided that. ioUnknown is not
    // looked up at all.
    const TIEFileFormatInfo* entry = fileType != ioUnknown ? FindFileFormatInfo(fileType) : nullptr;
    // Unknown content, an id nobody serves, or a built-in format without a stream loader:
    // nothing is loaded, and Aborting says so.
    if (entry == nullptr || (entry->Internal && !RunBuiltInStreamLoader(fileType, stream))) {
        fAborting = true;
        return;
    }
    // The condition above has a side effect: for a built-in format it runs the loader. An internal
    // entry that gets here is therefore already loaded, and only plug-in entries are left to do.
    if (!entry->Internal) LoadStreamByRegistry(*entry, stream);
}

void TImvoraIO::LoadFromBuffer(const void* buffer, int64_t size, int32_t fileType) {
    // Only the pointer is captured, not the bytes, so the buffer must stay valid until an
    // asynchronous load has ended.
    if (StartedOnWorker([=, this] { LoadFromBuffer(buffer, size, fileType); })) return;
    // The stream is a local of this call. That works because the calls below cannot go to another
    // worker: either this already is one, or the conditions that kept this call synchronous keep
    // them so too. Otherwise the stream would be gone while a worker still read it.
    TIEMemStream stream(buffer, size);
    if (fileType != ioUnknown)
        LoadFromStreamFormat(stream, fileType);
    else
        LoadFromStream(stream);
}

void TImvoraIO::SaveToFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { SaveToFile(fileName); })) return;
    if (fileName.empty()) return;
    const std::string ext = GetFileExtension(fileName, true);
    // The table is asked before the registry, so a plug-in cannot take over the saving of an
    // extension listed there.
    if (const int32_t saver = SaverOfExtension(ext); saver != ioUnknown) {
        if (!RunBuiltInFileSaver(saver, fileName)) fAborting = true;
        return;
    }
    const TIEFileFormatInfo* entry = FindFileFormatByExtension(ext);
    // A built-in entry's write routine is only a placeholder that writes nothing: an
    // extension the savers above do not know is refused rather than saved as an empty file.
    if (entry == nullptr || !entry->WriteRoutine || entry->Internal) {
        fAborting = true;
        return;
    }
    fAborting = true;
    if (!PrepareTargetBitmap()) {
        DoFinishWork();
        return;
    }
    // Plug-in writers thus meet only two pixel formats, ie24RGB and ie1g. The conversion stays in
    // the picture after the save.
    ConvertTargetForSave();
    WithFinish(*this, [&] {
        TReplacingFileStream file(fileName);
        fAborting = false;
        TCodecProgress progress = MakeProgress(true);
        // Set before the call so that the write routine can read them from the parameters.
        fParams->FILENAME = fileName;
        fParams->FILETYPE = entry->FileType;
        entry->WriteRoutine(file, *fIEBitmap, *fParams, progress);
        if (!fAborting) file.Commit();
        fParams->FILENAME = fileName;
        fParams->FILETYPE = entry->FileType;
    });
}

void TImvoraIO::SaveToStreamByExtension(TStream& stream, const std::string& fileName) {
    // The name serves only for its extension; no file is opened. No worker is started here either,
    // since the savers reached from here do that themselves.
    const std::string ext = GetFileExtension(fileName, true);
    if (const int32_t saver = SaverOfExtension(ext); saver != ioUnknown) {
        if (!RunBuiltInStreamSaver(saver, stream)) fAborting = true;
        return;
    }
    // As for SaveToFile: a built-in entry's write routine writes nothing.
    const TIEFileFormatInfo* entry = FindFileFormatByExtension(ext);
    if (entry == nullptr || !entry->WriteRoutine || entry->Internal) {
        fAborting = true;
        return;
    }
    SaveToStreamFormat(stream, entry->FileType);
}

void TImvoraIO::SaveToStreamFormat(TStream& stream, int32_t fileType) {
    if (StartedOnWorker([&stream, fileType, this] { SaveToStreamFormat(stream, fileType); })) return;
    const TIEFileFormatInfo* entry = FindFileFormatInfo(fileType);
    // Built-in formats are written only by the component's own savers: the write routines
    // of their registry entries are placeholders that write nothing.
    if (entry != nullptr && entry->Internal) {
        if (!RunBuiltInStreamSaver(fileType, stream)) fAborting = true;
        return;
    }
    if (entry == nullptr || !entry->WriteRoutine) {
        fAborting = true;
        return;
    }
    // Cleared only once a writer is known to exist; the refusals above leave with the flag set.
    fAborting = false;
    if (!PrepareTargetBitmap()) {
        DoFinishWork();
        return;
    }
    ConvertTargetForSave();
    WithFinish(*this, [&] {
        TCodecProgress progress = MakeProgress(true);
        fParams->FILETYPE = fileType;
        entry->WriteRoutine(stream, *fIEBitmap, *fParams, progress);
    });
}

// ---------------------------------------------------------------------------------------
// Parameters only

void TImvoraIO::ReadParamsByFormat(TStream& stream, int32_t fileType) {
    // Runs the ordinary decoders in their parameters-only mode, without progress events. The mask
    // and count are outputs the decoders ask for, and they are dropped at the end.
    const TCodecRoutines& codecs = CodecRoutines();
    TCodecProgress progress = MakeProgress(false);
    std::unique_ptr<TIEMask> mask;
    int32_t count = 0;
    // May be null when a null picture was attached. The plug-in branch tests for it because it
    // passes the picture by reference; the others pass the pointer on.
    TIEBitmap* bitmap = fIEBitmap;
    TIOParamsVals& params = *fParams;
    switch (fileType) {
    case ioTIFF: {
        TTiffReadFlags flags;
        flags.ParamsOnly = true;
        flags.RelativeOffsets = true;
        flags.IgnoreAlpha = true;
        codecs.DecodeTiffStream(bitmap, stream, count, flags, mask, progress, &params);
        break;
    }
    case ioGIF: codecs.DecodeGifStream(stream, bitmap, count, params, progress, {true, false}, mask); break;
    case ioPCX: codecs.DecodePcxStream(stream, bitmap, params, stream.Size(), progress, true); break;
    case ioBMP:
        codecs.DecodeBmpStream(stream, bitmap, stream.Size(), params, progress, {true, false, true}, mask);
        break;
    case ioICO: codecs.DecodeIcoStream(stream, bitmap, params, progress, {true, true}, mask); break;
    case ioCUR: codecs.DecodeCurStream(stream, bitmap, params, progress, {true, true}, mask); break;
    case ioTGA: codecs.DecodeTgaStream(stream, bitmap, params, progress, {true, true}, mask); break;
    case ioPXM: codecs.DecodePxmStream(stream, bitmap, params, progress, true); break;
    case ioWBMP: codecs.DecodeWbmpStream(stream, bitmap, params, progress, true); break;
    case ioDCX: codecs.DecodeDcxStream(stream, bitmap, params, progress, true); break;
    // PSD is given no bitmap and no mask at all, only the parameters.
    case ioPSD: codecs.DecodePsdStream(stream, nullptr, params, progress, false, nullptr); break;
    case ioDICOM: codecs.DecodeDicomStream(stream, params, bitmap, true, progress); break;
    case ioJPEG: {
        // Starts from the flags a real load would use and changes just one, so that both judge the
        // file by the same settings.
        TJpegReadFlags flags = LoaderJpegReadFlags(params);
        flags.ParamsOnly = true;
        DecodeJpegStream(stream, nullptr, bitmap, params, progress, flags);
        break;
    }
    case ioPNG: DecodePngStream(stream, bitmap, params, progress, true); break;
    // One decoder serves both types; it is not told which of them the caller assumed.
    case ioJP2:
    case ioJ2K: DecodeJpeg2000Stream(stream, bitmap, params, progress, true); break;
    default:
        if (const TIEFileFormatInfo* entry = FindFileFormatInfo(fileType);
            entry != nullptr && !entry->Internal && entry->ReadRoutine && bitmap != nullptr)
            entry->ReadRoutine(stream, *bitmap, params, progress, true);
        else
            fAborting = true;  // unknown content, or no reader for it: no picture parameters to read
        break;
    }
}

void TImvoraIO::ReadParamsFromFile(const std::string& fileName) {
    try {
        // The extension is used only when both ways of detecting find nothing. Errors end in an
        // unknown FILETYPE, never in an exception derived from std::exception.
        int32_t fileType = DetectFileFormat(fileName, true);
        // Formats without a signature (WBMP) are known by their extension, as the load knows them.
        if (fileType == ioUnknown && DetectFileFormat(fileName, false) == ioUnknown)
            if (const TIEFileFormatInfo* entry = FindFileFormatByExtension(GetFileExtension(fileName, true)))
                fileType = entry->FileType;
        ReadParamsFromFileFormat(fileName, fileType);
    } catch (const std::exception&) {
        // A failed parameter read shows as an unknown format.
        fParams->FILETYPE = ioUnknown;
    }
}

void TImvoraIO::ReadParamsFromFileFormat(const std::string& fileName, int32_t fileType) {
    fParams->FILETYPE = fileType;
    // Declared outside the try block, so that it can be closed at one place below for success and
    // failure alike.
    std::unique_ptr<TIEWideFileStream> file;
    try {
        fParams->ResetInfo();
        // True while the file is being opened, so a file that cannot be opened leaves the flag
        // set.
        fAborting = true;
        file = std::make_unique<TIEWideFileStream>(fileName, kOpenReadDenyWrite);
        fAborting = false;
        ReadParamsByFormat(*file, fileType);
    } catch (const std::exception&) {
        // A file that cannot be opened or read shows as an unknown format.
        fParams->FILETYPE = ioUnknown;
    }
    // Covers decoders that give up by setting the flag instead of raising. Callers should judge
    // the result by FILETYPE, which is ioUnknown for every kind of failure here.
    if (fAborting) fParams->FILETYPE = ioUnknown;
    fParams->FILENAME = fileName;
    // Closed before the finish event, so that a handler can open the same file again, for instance
    // to load it.
    file.reset();
    DoFinishWork();
}

void TImvoraIO::ReadParamsFromStream(TStream& stream) {
    try {
        ReadParamsFromStreamFormat(stream, DetectStreamFormat(stream));
    } catch (const std::exception&) {
        fParams->FILETYPE = ioUnknown;
    }
}

void TImvoraIO::ReadParamsFromStreamFormat(TStream& stream, int32_t fileType) {
    fAborting = false;
    fParams->FILETYPE = fileType;
    try {
        fParams->ResetInfo();
        // Camera RAW has no case in ReadParamsByFormat, so its decoder is called directly, with
        // true for parameters only.
        if (fileType == ioRAW) {
            TCodecProgress progress = MakeProgress(false);
            CodecRoutines().DecodeCameraRawStream(stream, fIEBitmap, *fParams, true, progress);
        } else {
            ReadParamsByFormat(stream, fileType);
        }
    } catch (const std::exception&) {
        fParams->FILETYPE = ioUnknown;
    }
    if (fAborting) fParams->FILETYPE = ioUnknown;
    DoFinishWork();
}

void TImvoraIO::ConvertTargetForSave() {
    const TIEPixelKind kind = fIEBitmap->PixelFormat();
    // ie24RGB and ie1g stay; anything else, such as ie8g, becomes ie24RGB in place. There must be
    // a picture, so callers run PrepareTargetBitmap first.
    if (kind != ie24RGB && kind != ie1g) fIEBitmap->ConvertToPixelFormat(ie24RGB);
}

// ---------------------------------------------------------------------------------------
// JPEG

namespace {

// The optional header before JPEG data in a stream: the five tag bytes, three unused zero bytes,
// then the data length in bytes 8 to 11, lowest byte first.
constexpr int32_t kStreamHeaderSize = 12;
constexpr char kJpegStreamTag[5] = {'J', 'F', 'I', 'F', '\0'};

}  // namespace

void TImvoraIO::ReadJpeg(TStream& stream, const std::string& fileName) {
    // The mask parameter is unnamed because this decoder delivers none. The flags are derived from
    // the parameters as they stand after ResetInfo.
    RunReader(ioJPEG, fileName, [&](TCodecProgress& progress, std::unique_ptr<TIEMask>&) {
        DecodeJpegStream(stream, nullptr, fIEBitmap, *fParams, progress, LoaderJpegReadFlags(*fParams));
    });
}

void TImvoraIO::LoadJpegFromFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { LoadJpegFromFile(fileName); })) return;
    LoadFileWith(fileName, [&](TStream& file) {
        TIEBufferedReadStream buffered(file, true, 8192);
        ReadJpeg(buffered, fileName);
    });
}

void TImvoraIO::LoadJpegFromStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { LoadJpegFromStream(stream); })) return;
    LoadStreamWith(stream, [&](TStream& source) {
        const int64_t start = source.Position();
        uint8_t header[kStreamHeaderSize] = {};
        const bool hasHeader = source.Read(header, kStreamHeaderSize) == kStreamHeaderSize &&
                               std::memcmp(header, kJpegStreamTag, sizeof kJpegStreamTag) == 0;
        // Without the tag, or with fewer than 12 bytes left, the bytes read belong to the picture
        // itself, so reading starts over from them.
        if (!hasHeader) source.SetPosition(start);
        ReadJpeg(source, std::string());
        if (hasHeader) {
            const uint32_t length = static_cast<uint32_t>(header[8]) | (static_cast<uint32_t>(header[9]) << 8) |
                                    (static_cast<uint32_t>(header[10]) << 16) |
                                    (static_cast<uint32_t>(header[11]) << 24);
            // Continues behind the stored data wherever the decoder stopped, so that the next item
            // in the stream can be read. With a start of 100 and a length of 5000 the position
            // becomes 5112.
            source.SetPosition(start + kStreamHeaderSize + length);
        }
    });
}

void TImvoraIO::SaveJpegToFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { SaveJpegToFile(fileName); })) return;
    SaveFileWith(fileName, ioJPEG, [&](TStream& file) {
        PrepareJpegMarkers(*fParams);
        TCodecProgress progress = MakeProgress(true);
        EncodeJpegStream(file, fIEBitmap, *fParams, progress);
    }, true);
}

void TImvoraIO::SaveJpegToStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { SaveJpegToStream(stream); })) return;
    SaveStreamWith(stream, ioJPEG, [&](TStream& target) {
        const bool withHeader = fStreamHeaders;
        const int64_t start = target.Position();
        uint8_t header[kStreamHeaderSize] = {};
        // Reserves the room for the header, as the length is known only after encoding. The stream
        // must therefore allow going back.
        if (withHeader) target.WriteBuffer(header, kStreamHeaderSize);
        PrepareJpegMarkers(*fParams);
        TCodecProgress progress = MakeProgress(true);
        EncodeJpegStream(target, fIEBitmap, *fParams, progress);
        if (withHeader) {
            const int64_t end = target.Position();
            // With a start of 100 and an end at 5112 the length is 5000, hex 1388, stored as the
            // bytes 88 13 00 00.
            const uint32_t length = static_cast<uint32_t>(end - start - kStreamHeaderSize);
            std::memcpy(header, kJpegStreamTag, sizeof kJpegStreamTag);
            for (int i = 0; i < 4; ++i) header[8 + i] = static_cast<uint8_t>(length >> (8 * i));
            target.SetPosition(start);
            target.WriteBuffer(header, kStreamHeaderSize);
            // Back to the end, or the next write would overwrite the picture just saved.
            target.SetPosition(end);
        }
    }, true);
}

bool TImvoraIO::RewriteJpegFile(const std::string& fileName,
                                const std::function<bool(TStream&, TStream&, TCodecProgress&)>& rewrite) {
    fAborting = false;
    bool written = false;
    WithFinish(*this, [&] {
        // The whole file is read into memory first, so it is no longer open for reading when its
        // replacement is written.
        TMemoryStream input;
        input.LoadFromFile(fileName);
        input.SetPosition(0);
        TMemoryStream output;
        // The input's size is only the starting room, as the result is usually about as long. The
        // surplus is cut off afterwards at the position where writing ended.
        output.SetSize(input.Size());
        output.SetPosition(0);
        TCodecProgress progress = MakeProgress(true);
        // Leaves only this body: the file stays untouched, the finish event still fires, and the
        // method returns false.
        if (!rewrite(input, output, progress)) return;
        output.SetSize(output.Position());
        TReplacingFileStream file(fileName);
        file.WriteBuffer(output.Memory(), output.Size());
        file.Commit();
        // Set after the commit, so true means the new file is in place. An error on the way goes
        // to the caller as an exception.
        written = true;
    });
    return written;
}

bool TImvoraIO::InjectJpegIPTC(const std::string& fileName) {
    return RewriteJpegFile(fileName, [&](TStream& input, TStream& output, TCodecProgress& progress) {
        return InjectJpegIPTCStream(input, output, fParams->IPTC_INFO, progress);
    });
}

bool TImvoraIO::InjectJpegEXIF(const std::string& fileName) {
    return RewriteJpegFile(fileName, [&](TStream& input, TStream& output, TCodecProgress& progress) {
        return InjectJpegEXIFStream(input, output, *fParams, progress);
    });
}

bool TImvoraIO::InjectJpegEXIFIntoStream(TStream& source, TStream& dest) {
    // The stream versions work directly between the caller's streams: no progress or finish
    // events, and no resetting of Aborting. Positioning and trimming the destination is up to the
    // caller.
    TCodecProgress progress = MakeProgress(false);
    return InjectJpegEXIFStream(source, dest, *fParams, progress);
}

bool TImvoraIO::InjectJpegIPTCIntoStream(TStream& source, TStream& dest) {
    TCodecProgress progress = MakeProgress(false);
    return InjectJpegIPTCStream(source, dest, fParams->IPTC_INFO, progress);
}

// ---------------------------------------------------------------------------------------
// JPEG 2000

void TImvoraIO::LoadJpeg2000File(const std::string& fileName, int32_t fileType) {
    LoadFileWith(fileName, [&](TStream& file) {
        // The file type is only recorded in the parameters; the decoder gets no hint from it.
        RunReader(fileType, fileName, [&](TCodecProgress& progress, std::unique_ptr<TIEMask>&) {
            DecodeJpeg2000Stream(file, fIEBitmap, *fParams, progress, false);
        });
    });
}

void TImvoraIO::LoadJpeg2000Stream(TStream& stream, int32_t fileType) {
    LoadStreamWith(stream, [&](TStream& source) {
        RunReader(fileType, std::string(), [&](TCodecProgress& progress, std::unique_ptr<TIEMask>&) {
            DecodeJpeg2000Stream(source, fIEBitmap, *fParams, progress, false);
        });
    });
}

void TImvoraIO::LoadJP2FromFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { LoadJP2FromFile(fileName); })) return;
    LoadJpeg2000File(fileName, ioJP2);
}
void TImvoraIO::LoadJP2FromStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { LoadJP2FromStream(stream); })) return;
    LoadJpeg2000Stream(stream, ioJP2);
}
void TImvoraIO::LoadJ2KFromFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { LoadJ2KFromFile(fileName); })) return;
    LoadJpeg2000File(fileName, ioJ2K);
}
void TImvoraIO::LoadJ2KFromStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { LoadJ2KFromStream(stream); })) return;
    LoadJpeg2000Stream(stream, ioJ2K);
}

namespace {

TJpeg2000Format Jpeg2000FormatOf(int32_t fileType) {
    // Anything other than ioJP2 counts as a bare code stream, so callers should pass only the two
    // JPEG 2000 types.
    return fileType == ioJP2 ? TJpeg2000Format::JP2 : TJpeg2000Format::CodeStream;
}

}  // namespace

void TImvoraIO::SaveJpeg2000File(const std::string& fileName, int32_t fileType) {
    SaveFileWith(fileName, fileType, [&](TStream& file) {
        TCodecProgress progress = MakeProgress(true);
        EncodeJpeg2000Stream(file, fIEBitmap, *fParams, Jpeg2000FormatOf(fileType), progress);
    }, true);
}

void TImvoraIO::SaveJpeg2000Stream(TStream& stream, int32_t fileType) {
    SaveStreamWith(stream, fileType, [&](TStream& target) {
        TCodecProgress progress = MakeProgress(true);
        EncodeJpeg2000Stream(target, fIEBitmap, *fParams, Jpeg2000FormatOf(fileType), progress);
    }, true);
}

void TImvoraIO::SaveJP2ToFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { SaveJP2ToFile(fileName); })) return;
    SaveJpeg2000File(fileName, ioJP2);
}
void TImvoraIO::SaveJP2ToStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { SaveJP2ToStream(stream); })) return;
    SaveJpeg2000Stream(stream, ioJP2);
}
void TImvoraIO::SaveJ2KToFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { SaveJ2KToFile(fileName); })) return;
    SaveJpeg2000File(fileName, ioJ2K);
}
void TImvoraIO::SaveJ2KToStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { SaveJ2KToStream(stream); })) return;
    SaveJpeg2000Stream(stream, ioJ2K);
}

// ---------------------------------------------------------------------------------------
// PNG

void TImvoraIO::ReadPng(TStream& stream, const std::string& fileName) {
    // The component's background goes in as the starting value, with the bytes in the order blue,
    // green, red. This has to happen after ResetInfo, which the calling load has already run.
    fParams->PNG_BACKGROUND = TBGRTriple{GetBValue(fBackground), GetGValue(fBackground), GetRValue(fBackground)};
    RunReader(ioPNG, fileName, [&](TCodecProgress& progress, std::unique_ptr<TIEMask>&) {
        DecodePngStream(stream, fIEBitmap, *fParams, progress, false);
    });
    // The decoder may have replaced the value with the file's own background. Reading it back
    // makes it the component's background, which then is also the starting value for the next PNG.
    const TBGRTriple& bg = fParams->PNG_BACKGROUND;
    fBackground = RGB(bg.rgbtRed, bg.rgbtGreen, bg.rgbtBlue);
}

void TImvoraIO::LoadPngFromFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { LoadPngFromFile(fileName); })) return;
    LoadFileWith(fileName, [&](TStream& file) { ReadPng(file, fileName); });
}

void TImvoraIO::LoadPngFromStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { LoadPngFromStream(stream); })) return;
    LoadStreamWith(stream, [&](TStream& source) { ReadPng(source, std::string()); });
}

void TImvoraIO::WritePng(TStream& stream) {
    std::unique_ptr<TIEMask> mask;
    // The encoder takes transparency as a separate mask; for a picture without an alpha channel it
    // gets null. The mask is a copy, so the picture keeps its channel unchanged.
    if (fIEBitmap->HasAlphaChannel()) {
        mask = std::make_unique<TIEMask>();
        fIEBitmap->GetAlphaChannel()->CopyToMask(mask.get());
    }
    TCodecProgress progress = MakeProgress(true);
    EncodePngStream(stream, fIEBitmap, *fParams, mask.get(), progress);
}

void TImvoraIO::SavePngToFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { SavePngToFile(fileName); })) return;
    SaveFileWith(fileName, ioPNG, [&](TStream& file) { WritePng(file); });
}

void TImvoraIO::SavePngToStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { SavePngToStream(stream); })) return;
    SaveStreamWith(stream, ioPNG, [&](TStream& target) { WritePng(target); });
}

// ---------------------------------------------------------------------------------------
// Windows bitmaps

void TImvoraIO::ReadBmp(TStream& stream, const std::string& fileName) {
    // With transparency handling off, the decoder is told to ignore alpha. With it on, a mask it
    // delivers becomes the picture's alpha channel in RunReader.
    const bool ignoreAlpha = !fParams->BMP_HANDLETRANSPARENCY;
    RunReader(ioBMP, fileName, [&](TCodecProgress& progress, std::unique_ptr<TIEMask>& mask) {
        TBmpReadFlags flags;
        flags.IgnoreAlpha = ignoreAlpha;
        CodecRoutines().DecodeBmpStream(stream, fIEBitmap, 0, *fParams, progress, flags, mask);
    });
}

void TImvoraIO::LoadBmpFromFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { LoadBmpFromFile(fileName); })) return;
    LoadFileWith(fileName, [&](TStream& file) { ReadBmp(file, fileName); });
}

void TImvoraIO::LoadBmpFromStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { LoadBmpFromStream(stream); })) return;
    LoadStreamWith(stream, [&](TStream& source) { ReadBmp(source, std::string()); });
}

void TImvoraIO::WriteBmp(TStream& stream) {
    TCodecProgress progress = MakeProgress(true);
    // The same switch governs writing, so a bitmap saved with transparency needs it on again when
    // loaded to get the transparency back.
    CodecRoutines().EncodeBmpStream(stream, fIEBitmap, *fParams, progress, fParams->BMP_HANDLETRANSPARENCY);
}

void TImvoraIO::SaveBmpToFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { SaveBmpToFile(fileName); })) return;
    SaveFileWith(fileName, ioBMP, [&](TStream& file) { WriteBmp(file); });
}

void TImvoraIO::SaveBmpToStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { SaveBmpToStream(stream); })) return;
    SaveStreamWith(stream, ioBMP, [&](TStream& target) { WriteBmp(target); });
}

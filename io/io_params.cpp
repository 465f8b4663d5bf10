/*
 * Keeps the parameters that describe a picture and how to read or write it: resets them, copies
 * them between records and holds linked values in step. The plain values sit in two base parts,
 * TIOParamsFields and TIOParamsExifFields, which are reset or copied whole, while markers,
 * profiles, annotations and the thumbnail are handled one by one. Setters write duplicated values
 * together and pass a resolution on to the owner's view. Whole-part copies go round the setters,
 * so SetDefaultParams and Assign call them afterwards, and the order of those calls decides the
 * final values. Profiles and annotations are created when first asked for.
 */
#include "io/io_params.h"

#include <chrono>
#include <functional>
#include <ctime>

#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "io/exif.h"
#include "io/icc.h"
#include "io/imaging_annot.h"
#include "io/io_startup.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

// Gives the local date as a whole number of days, without the time of day: 2 January 1970 is 1 +
// 25569 = 25570.
double IETodayDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the additions; tm_mday already starts at
    // 1.
    const std::chrono::year_month_day date{std::chrono::year(local.tm_year + 1900),
                                           std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                                           std::chrono::day(static_cast<unsigned>(local.tm_mday))};
    // 25569 days lie between 30 December 1899 and 1 January 1970.
    return static_cast<double>(std::chrono::sys_days(date).time_since_epoch().count() + 25569);
}

// fOwner is set before the body runs, as SetDefaultParams asks it for the bitmap and reports the
// resolution to it. A null owner is allowed.
TIOParamsVals::TIOParamsVals(TIOParamsOwner* owner) : fOwner(owner) { SetDefaultParams(); }

// Defined here because destroying the unique_ptr members needs their complete types, which this
// file has.
TIOParamsVals::~TIOParamsVals() = default;

// With an owner, the resolution goes to the defaults and the size follows the owner's TBitmap if
// there is one. Without an owner, size and resolution stay as they were.
void TIOParamsVals::SetDefaultParams() {
    // Every plain field takes its reset value at once, except the few a reset keeps; the
    // steps below then redo what depends on the owner, the hooks and the linked setters,
    // in the order that decides the final values.
    const int32_t width = WIDTH, height = HEIGHT;
    const int32_t warningTot = JPEG_WARNINGTOT, warningCode = JPEG_WARNINGCODE;
    const int32_t mediaFrames = MEDIAFILE_FRAMECOUNT, mediaDelay = MEDIAFILE_FRAMEDELAYTIME;
    const int32_t dpiX = fDPIX, dpiY = fDPIY;
    // This overwrites the whole base part, so a field that has to survive a reset must be saved
    // above and put back below.
    static_cast<TIOParamsFields&>(*this) = TIOParamsFields{};
    WIDTH = width;
    HEIGHT = height;
    JPEG_WARNINGTOT = warningTot;
    JPEG_WARNINGCODE = warningCode;
    MEDIAFILE_FRAMECOUNT = mediaFrames;
    MEDIAFILE_FRAMEDELAYTIME = mediaDelay;
    fDPIX = dpiX;
    fDPIY = dpiY;

    if (fOwner != nullptr) {
        if (TBitmap* target = fOwner->GetTBitmap(); target != nullptr) {
            WIDTH = target->Width();
            HEIGHT = target->Height();
        }
        SetDpiX(DefaultDpiX);
        SetDpiY(DefaultDpiY);
    }

    SetImageIndex(0);
    // The hook pointers are copied at this moment; replacing a global hook later does not by
    // itself change this record.
    GIF_LZWDECOMPRESS = GifLzwDecompressHook;
    GIF_LZWCOMPRESS = GifLzwCompressHook;

    SetTIFF_Orientation(1);
    TIFF_LZWDECOMPRESS = TiffLzwDecompressHook;
    TIFF_LZWCOMPRESS = TiffLzwCompressHook;

    // Emptied before ClearEXIF runs, so its search for an EXIF marker has nothing left to go
    // through.
    JPEG_MARKERS.Clear();
    SetJPEG_GetExifThumbnail(false);

    DICOM_TAGS.Clear();
    TGA_DATE = IETodayDate();
    IPTC_INFO.Clear();

    // EXIF_ORIENTATION ends 0 while TIFF_ORIENTATION stays 1, and the EXIF resolutions end 0
    // while DPIX and DPIY keep the default.
    ClearEXIF();

    // Pointers obtained earlier from the getters end here; the next call of a getter creates a new
    // object.
    fIMAGINGANNOT.reset();
    fINPUTICCPROFILE.reset();
    fOUTPUTICCPROFILE.reset();
    fDEFAULTINPUTICCPROFILE.reset();
}

// Drops what describes one particular picture, such as comments, tags, names and the input
// profile, but leaves size, resolution, compression settings and the output and default input
// profiles alone. fTIFF_ORIENTATION also stays, although ClearEXIF resets its EXIF counterpart.
void TIOParamsVals::ResetInfo() {
    IPTC_INFO.Clear();
    fIMAGINGANNOT.reset();
    JPEG_MARKERS.Clear();
    ClearEXIF();
    GIF_COMMENTS.clear();
    DICOM_TAGS.Clear();
    PNG_TEXTKEYS.clear();
    PNG_TEXTVALUES.clear();
    TIFF_DOCUMENTNAME.clear();
    TIFF_IMAGEDESCRIPTION.clear();
    TIFF_PAGENAME.clear();
    TGA_DESCRIPTOR.clear();
    TGA_AUTHOR.clear();
    TGA_IMAGENAME.clear();
    PXM_COMMENTS.clear();
    XMP_INFO.clear();
    fINPUTICCPROFILE.reset();
}

void TIOParamsVals::ClearEXIF() {
    // Resets the EXIF fields without the linked setters, so fDPIX, fDPIY and fTIFF_ORIENTATION
    // keep their values and the view is not told.
    static_cast<TIOParamsExifFields&>(*this) = TIOParamsExifFields{};
    EXIF_THUMBNAIL.reset();
    EXIF_MAKERNOTE.Stream().Clear();
    // The tags are read again from the emptied stream so that they do not go on describing the old
    // maker note.
    EXIF_MAKERNOTE.ReloadTags();
    for (int32_t i = 0; i < JPEG_MARKERS.GetCount(); ++i) {
        // 0xE1 is JPEG's APP1 marker, which also carries XMP. The type alone does not identify
        // EXIF, so the content is tested too.
        if (JPEG_MARKERS.GetMarkerType(i) == 0xE1 &&
            IsEXIFBlock(JPEG_MARKERS.GetMarkerData(i), JPEG_MARKERS.GetMarkerLength(i))) {
            JPEG_MARKERS.DeleteMarker(i);
            // Only the first EXIF block is removed. Leaving the loop here also avoids going on
            // with an index into a list that has just changed.
            break;
        }
    }
}

// Copies source into *target, creating the target when needed, or frees the target when
// the source has none.
template <class T>
static void AssignOwned(std::unique_ptr<T>& target, const T* source, const std::function<std::unique_ptr<T>()>& make) {
    if (source == nullptr) {
        target.reset();
        return;
    }
    // An existing target is reused, so pointers to it stay valid. With a null source, above, it is
    // destroyed and such pointers dangle.
    if (!target) target = make();
    target->Assign(*source);
}

void TIOParamsVals::Assign(const TIOParamsVals& source) {
    // Copying a record onto itself would be wasted work and would report the resolution to the
    // view again.
    if (&source == this) return;
    // These values belong to the receiving record and are put back after the base parts have been
    // copied over them.
    const bool nativePixelFormat = ISNATIVEPIXELFORMAT;
    const int32_t warningTot = JPEG_WARNINGTOT, warningCode = JPEG_WARNINGCODE;
    const int32_t mediaFrames = MEDIAFILE_FRAMECOUNT, mediaDelay = MEDIAFILE_FRAMEDELAYTIME;
    // fOwner is a member of this class and not of the base parts, so the record keeps its own
    // owner.
    static_cast<TIOParamsFields&>(*this) = static_cast<const TIOParamsFields&>(source);
    static_cast<TIOParamsExifFields&>(*this) = static_cast<const TIOParamsExifFields&>(source);
    ISNATIVEPIXELFORMAT = nativePixelFormat;
    JPEG_WARNINGTOT = warningTot;
    JPEG_WARNINGCODE = warningCode;
    MEDIAFILE_FRAMECOUNT = mediaFrames;
    MEDIAFILE_FRAMEDELAYTIME = mediaDelay;

    // The linked setters, for what they do beyond storing: the view hears of the resolution,
    // EXIF_ORIENTATION follows TIFF_ORIENTATION and GETTHUMBNAIL follows the JPEG switch.
    SetDpiX(source.fDPIX);
    SetDpiY(source.fDPIY);
    // SetDpiX and SetDpiY have just put the whole-number resolutions into the EXIF fields. This
    // brings back the fractions: a source with DPI 72 and EXIF 72.5 is copied as exactly that.
    fEXIF_XRESOLUTION = source.fEXIF_XRESOLUTION;
    fEXIF_YRESOLUTION = source.fEXIF_YRESOLUTION;
    // This replaces the EXIF orientation copied above. A freshly reset source with TIFF 1 and EXIF
    // 0 therefore gives a copy with 1 in both.
    SetTIFF_Orientation(source.fTIFF_ORIENTATION);
    SetJPEG_GetExifThumbnail(source.JPEG_GETEXIFTHUMBNAIL);
    // Each call writes all the index fields, so the last one, with the source's fCUR_IMAGEINDEX,
    // decides the value they end with.
    SetImageIndex(source.fTIFF_IMAGEINDEX);
    SetImageIndex(source.fGIF_IMAGEINDEX);
    SetImageIndex(source.fDCX_IMAGEINDEX);
    SetImageIndex(source.fICO_IMAGEINDEX);
    SetImageIndex(source.fCUR_IMAGEINDEX);

    JPEG_MARKERS.Assign(&source.JPEG_MARKERS);
    IPTC_INFO.Assign(&source.IPTC_INFO);
    DICOM_TAGS.Assign(source.DICOM_TAGS);
    EXIF_MAKERNOTE.Assign(source.EXIF_MAKERNOTE);

    // A new annotation object is tied to this record, not to the source. T is named explicitly
    // because it cannot be deduced from a lambda.
    AssignOwned<TIEImagingAnnot>(fIMAGINGANNOT, source.fIMAGINGANNOT.get(),
                                 [this] { return std::make_unique<TIEImagingAnnot>(this); });
    // A profile made here starts empty and is filled by Assign, without the sRGB default that
    // GetOutputICCProfile loads.
    const auto makeProfile = [] { return std::make_unique<TIEICC>(); };
    AssignOwned<TIEICC>(fINPUTICCPROFILE, source.fINPUTICCPROFILE.get(), makeProfile);
    AssignOwned<TIEICC>(fOUTPUTICCPROFILE, source.fOUTPUTICCPROFILE.get(), makeProfile);
    AssignOwned<TIEICC>(fDEFAULTINPUTICCPROFILE, source.fDEFAULTINPUTICCPROFILE.get(), makeProfile);

    // A copy without a thumbnail must not keep the thumbnail of the picture this record
    // described before: it would be written into the new picture's EXIF block.
    if (source.EXIF_THUMBNAIL) {
        // An existing thumbnail object is kept and refilled, so pointers to it remain valid.
        if (!EXIF_THUMBNAIL) EXIF_THUMBNAIL = std::make_unique<TIEBitmap>();
        EXIF_THUMBNAIL->Assign(source.EXIF_THUMBNAIL.get());
    } else {
        EXIF_THUMBNAIL.reset();
    }
}

// Takes over how a picture is encoded but not what it is: size, resolution, texts, markers and
// profiles stay. The fields are listed one by one, so a new compression setting has to be added
// here by hand, whereas Assign picks up new base fields by itself.
void TIOParamsVals::AssignCompressionParams(const TIOParamsVals& source) {
    BITSPERSAMPLE = source.BITSPERSAMPLE;
    SAMPLESPERPIXEL = source.SAMPLESPERPIXEL;
    TIFF_COMPRESSION = source.TIFF_COMPRESSION;
    TIFF_PHOTOMETINTEPRET = source.TIFF_PHOTOMETINTEPRET;
    TIFF_PLANARCONF = source.TIFF_PLANARCONF;
    // Uses the setter, so fEXIF_ORIENTATION changes along with the TIFF value.
    SetTIFF_Orientation(source.fTIFF_ORIENTATION);
    TIFF_LZWDECOMPRESS = source.TIFF_LZWDECOMPRESS;
    TIFF_LZWCOMPRESS = source.TIFF_LZWCOMPRESS;
    TIFF_ENABLEADJUSTORIENTATION = source.TIFF_ENABLEADJUSTORIENTATION;
    TIFF_JPEGQUALITY = source.TIFF_JPEGQUALITY;
    TIFF_JPEGCOLORSPACE = source.TIFF_JPEGCOLORSPACE;
    TIFF_FILLORDER = source.TIFF_FILLORDER;
    TIFF_ZIPCOMPRESSION = source.TIFF_ZIPCOMPRESSION;
    GIF_INTERLACED = source.GIF_INTERLACED;
    GIF_LZWDECOMPRESS = source.GIF_LZWDECOMPRESS;
    GIF_LZWCOMPRESS = source.GIF_LZWCOMPRESS;
    JPEG_COLORSPACE = source.JPEG_COLORSPACE;
    JPEG_QUALITY = source.JPEG_QUALITY;
    JPEG_DCTMETHOD = source.JPEG_DCTMETHOD;
    JPEG_CROMASUBSAMPLING = source.JPEG_CROMASUBSAMPLING;
    JPEG_OPTIMALHUFFMAN = source.JPEG_OPTIMALHUFFMAN;
    JPEG_SMOOTH = source.JPEG_SMOOTH;
    JPEG_PROGRESSIVE = source.JPEG_PROGRESSIVE;
    J2000_COLORSPACE = source.J2000_COLORSPACE;
    J2000_RATE = source.J2000_RATE;
    J2000_SCALABLEBY = source.J2000_SCALABLEBY;
    PCX_VERSION = source.PCX_VERSION;
    PCX_COMPRESSION = source.PCX_COMPRESSION;
    BMP_VERSION = source.BMP_VERSION;
    BMP_COMPRESSION = source.BMP_COMPRESSION;
    BMP_HANDLETRANSPARENCY = source.BMP_HANDLETRANSPARENCY;
    PNG_INTERLACED = source.PNG_INTERLACED;
    PNG_FILTER = source.PNG_FILTER;
    PNG_COMPRESSION = source.PNG_COMPRESSION;
    TGA_COMPRESSED = source.TGA_COMPRESSED;
    TGA_GRAYLEVEL = source.TGA_GRAYLEVEL;
}

// Keeps three places in step: the whole-number DPI, its EXIF copy and the view attached to the
// owner. Any fraction held in fEXIF_XRESOLUTION is lost, so callers that need it must store it
// afterwards.
void TIOParamsVals::SetDpiX(int32_t value) {
    fDPIX = value;
    fEXIF_XRESOLUTION = value;
    if (fOwner != nullptr) fOwner->SetAttachedViewDpiX(value);
}

void TIOParamsVals::SetDpiY(int32_t value) {
    fDPIY = value;
    fEXIF_YRESOLUTION = value;
    if (fOwner != nullptr) fOwner->SetAttachedViewDpiY(value);
}

void TIOParamsVals::SetDpi(int32_t value) {
    SetDpiX(value);
    SetDpiY(value);
}

void TIOParamsVals::SetEXIF_XResolution(double value) {
    SetDpiX(Trunc(value));
    fEXIF_XRESOLUTION = value;
}

// Same order as for X, for the same reason.
void TIOParamsVals::SetEXIF_YResolution(double value) {
    SetDpiY(Trunc(value));
    fEXIF_YRESOLUTION = value;
}

// One index is kept in a field per format as well as a general one. Writing them together means
// that code reading any of them sees the same page.
void TIOParamsVals::SetImageIndex(int32_t value) {
    fIMAGEINDEX = fTIFF_IMAGEINDEX = fDCX_IMAGEINDEX = fGIF_IMAGEINDEX = fICO_IMAGEINDEX = fCUR_IMAGEINDEX = value;
}

// MEDIAFILE_FRAMECOUNT is set here as well, and unlike the other counts it then survives both
// SetDefaultParams and Assign.
void TIOParamsVals::SetImageCount(int32_t value) {
    IMAGECOUNT = TIFF_IMAGECOUNT = AVI_FRAMECOUNT = GIF_IMAGECOUNT = MEDIAFILE_FRAMECOUNT = value;
}

void TIOParamsVals::SetEnableAdjustOrientation(bool value) {
    ENABLEADJUSTORIENTATION = TIFF_ENABLEADJUSTORIENTATION = JPEG_ENABLEADJUSTORIENTATION = value;
}

// Switches the general flag together with both format flags, whereas the two setters below reach
// only part of them.
void TIOParamsVals::SetGetThumbnail(bool value) { GETTHUMBNAIL = JPEG_GETEXIFTHUMBNAIL = RAW_GETEXIFTHUMBNAIL = value; }

// Moves the general flag too but leaves the RAW one, so after SetGetThumbnail(true) a false here
// leaves RAW_GETEXIFTHUMBNAIL true.
void TIOParamsVals::SetJPEG_GetExifThumbnail(bool value) { GETTHUMBNAIL = JPEG_GETEXIFTHUMBNAIL = value; }

// Changes nothing else: GETTHUMBNAIL keeps its value even when this is switched off.
void TIOParamsVals::SetRAW_GetExifThumbnail(bool value) { RAW_GETEXIFTHUMBNAIL = value; }

// Both orientation setters write both fields, so whichever is called last decides. Only code that
// goes round them, such as ClearEXIF, can make the two differ.
void TIOParamsVals::SetTIFF_Orientation(int32_t value) { fTIFF_ORIENTATION = fEXIF_ORIENTATION = value; }

void TIOParamsVals::SetEXIF_Orientation(int32_t value) { fEXIF_ORIENTATION = fTIFF_ORIENTATION = value; }

// N is deduced from the array, so the bound follows its declaration. An index outside 0..N-1 is
// ignored without an error; for N = 2, both -1 and 2 change nothing.
template <class T, size_t N>
static void SetIndexed(T (&values)[N], int32_t index, T value) {
    if (index >= 0 && static_cast<size_t>(index) < N) values[index] = value;
}

// The reading counterpart gives zero for an index out of range, which a caller cannot tell from a
// stored zero.
template <class T, size_t N>
static T GetIndexed(const T (&values)[N], int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < N ? values[index] : T{};
}

// This accessor and the indexed ones below leave the range check to SetIndexed and GetIndexed.
void TIOParamsVals::SetEXIF_ISOSpeedRatings(int32_t index, int32_t value) {
    SetIndexed(fEXIF_ISOSPEEDRATINGS, index, value);
}
int32_t TIOParamsVals::GetEXIF_ISOSpeedRatings(int32_t index) const { return GetIndexed(fEXIF_ISOSPEEDRATINGS, index); }
void TIOParamsVals::SetEXIF_WhitePoint(int32_t index, double value) { SetIndexed(fEXIF_WHITEPOINT, index, value); }
double TIOParamsVals::GetEXIF_WhitePoint(int32_t index) const { return GetIndexed(fEXIF_WHITEPOINT, index); }
void TIOParamsVals::SetEXIF_PrimaryChromaticities(int32_t index, double value) {
    SetIndexed(fEXIF_PRIMARYCHROMATICITIES, index, value);
}
double TIOParamsVals::GetEXIF_PrimaryChromaticities(int32_t index) const {
    return GetIndexed(fEXIF_PRIMARYCHROMATICITIES, index);
}
void TIOParamsVals::SetEXIF_YCbCrCoefficients(int32_t index, double value) {
    SetIndexed(fEXIF_YCBCRCOEFFICIENTS, index, value);
}
double TIOParamsVals::GetEXIF_YCbCrCoefficients(int32_t index) const {
    return GetIndexed(fEXIF_YCBCRCOEFFICIENTS, index);
}
void TIOParamsVals::SetEXIF_ReferenceBlackWhite(int32_t index, double value) {
    SetIndexed(fEXIF_REFERENCEBLACKWHITE, index, value);
}
double TIOParamsVals::GetEXIF_ReferenceBlackWhite(int32_t index) const {
    return GetIndexed(fEXIF_REFERENCEBLACKWHITE, index);
}

// The default input profile is not freed. Pointers taken earlier from the input and output getters
// become invalid.
void TIOParamsVals::FreeICCProfiles() {
    fINPUTICCPROFILE.reset();
    fOUTPUTICCPROFILE.reset();
}

// Never returns null, but merely asking creates an empty profile, which a later Assign from this
// record then carries over to the copy. The record keeps ownership.
TIEICC* TIOParamsVals::GetInputICCProfile() {
    if (!fINPUTICCPROFILE) fINPUTICCPROFILE = std::make_unique<TIEICC>();
    return fINPUTICCPROFILE.get();
}

TIEICC* TIOParamsVals::GetDefaultInputICCProfile() {
    if (!fDEFAULTINPUTICCPROFILE) fDEFAULTINPUTICCPROFILE = std::make_unique<TIEICC>();
    return fDEFAULTINPUTICCPROFILE.get();
}

// sRGB is loaded only on creation, so later calls return the profile with whatever changes have
// been made to it.
TIEICC* TIOParamsVals::GetOutputICCProfile() {
    if (!fOUTPUTICCPROFILE) {
        fOUTPUTICCPROFILE = std::make_unique<TIEICC>();
        fOUTPUTICCPROFILE->LoadSRGB();
    }
    return fOUTPUTICCPROFILE.get();
}

// Created on first use with a pointer back to this record, which remains its owner.
TIEImagingAnnot* TIOParamsVals::GetImagingAnnot() {
    if (!fIMAGINGANNOT) fIMAGINGANNOT = std::make_unique<TIEImagingAnnot>(this);
    return fIMAGINGANNOT.get();
}

void TIOParamsVals::RebuildEXIFThumbnail() {
    TIEBitmap* picture = fOwner != nullptr ? fOwner->GetIEBitmap() : nullptr;
    // Without an owner or a picture, an existing thumbnail is left as it is, not cleared.
    if (picture == nullptr) return;
    // The thumbnail object is created only when missing; otherwise the resampling below writes
    // into the present one.
    if (!EXIF_THUMBNAIL) EXIF_THUMBNAIL = std::make_unique<TIEBitmap>();
    TImvoraProc proc;
    proc.SetAttachedIEBitmap(picture);
    proc.ResampleTo(*EXIF_THUMBNAIL, 160, -1, rfTriangle);
}

#include "codecs/tiff/tiff_reader.h"

#include <algorithm>
#include <utility>

#include "codecs/tiff/tiff_directory.h"
#include "codecs/tiff/tiff_strips.h"
#include "codecs/tiff/tiff_tags.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "io/codec_progress.h"
#include "io/exif_tags.h"
#include "io/icc.h"
#include "io/io_params.h"
#include "io/io_startup.h"
#include "io/orientation.h"
#include "io/picture_size.h"
#include "platform/arith.h"
#include "platform/streams.h"

namespace {

// Pages read as EXIF thumbnails may be at most this wide and high.
constexpr int32_t kMaxThumbnailSide = 400;
// The strip decoder keeps one decoding state per plane of a separate-plane page.
constexpr int32_t kMaxPlanes = 10;

using namespace tiff_tags;

// The parameters' codes of the Compression and Photometric tags.
uint8_t CompressionCode(int32_t compression, int32_t t4Options) {
    switch (compression) {
    case 1: return 0;
    case 2: return 1;
    case 3: return (t4Options & 1) != 0 ? 3 : 2;
    case 4: return 4;
    case 5: return 5;
    case 6: return 6;
    case 7: return 7;
    case 32773: return 8;
    case 32946: return 9;
    case 8: return 10;
    default: return 11;
    }
}

void SetPhotometricCode(TIOParamsVals& params, int32_t photometric) {
    if (photometric >= 0 && photometric <= 6) params.TIFF_PHOTOMETINTEPRET = static_cast<uint8_t>(photometric);
    if (photometric == 8) params.TIFF_PHOTOMETINTEPRET = 7;
}

// The page's values, with the defaults of absent tags.
void ReadPageVars(const TTIFFDirectory& d, TTIFFVars& v, int32_t singleTile) {
    v.LittleEndian = d.LittleEndian;
    v.TileWidth = d.GetTiffTagInteger(tagTileWidth, -1);
    v.TileLength = d.GetTiffTagInteger(tagTileLength, -1);
    if (singleTile < 0) {
        v.ImageWidth = d.GetTiffTagInteger(tagImageWidth, 0);
        v.ImageHeight = d.GetTiffTagInteger(tagImageLength, 0);
    } else {
        v.ImageWidth = std::max(0, v.TileWidth);
        v.ImageHeight = std::max(0, v.TileLength);
    }
    v.SamplesPerPixel = d.GetTiffTagInteger(tagSamplesPerPixel, 1);
    v.RowsPerStrip = d.GetTiffTagInteger(tagRowsPerStrip, v.ImageHeight);
    v.Photometric = static_cast<uint16_t>(d.GetTiffTagInteger(tagPhotometric, v.SamplesPerPixel >= 3 ? 2 : 1));
    v.PlanarConfig = static_cast<uint16_t>(d.GetTiffTagInteger(tagPlanarConfig, 1));
    v.Orientation = static_cast<uint16_t>(d.GetTiffTagInteger(tagOrientation, 1));
    v.Compression = static_cast<uint16_t>(d.GetTiffTagInteger(tagCompression, 1));
    v.Predictor = d.GetTiffTagInteger(tagPredictor, 1);
    v.ResolutionUnit = d.GetTiffTagInteger(tagResolutionUnit, 2);
    v.XResolution = d.GetTiffTagRational(tagXResolution);
    v.YResolution = d.GetTiffTagRational(tagYResolution);
    v.T4Options = d.GetTiffTagInteger(tagT4Options, 0);
    v.T6Options = d.GetTiffTagInteger(tagT6Options, 0);
    v.FillOrder = d.GetTiffTagInteger(tagFillOrder, 1);
    v.XPosition = d.GetTiffTagRational(tagXPosition);
    v.YPosition = d.GetTiffTagRational(tagYPosition);
    v.DocumentName = d.GetTiffTagString(tagDocumentName);
    v.ImageDescription = d.GetTiffTagString(tagImageDescription);
    v.PageName = d.GetTiffTagString(tagPageName);
    v.PageNumber = d.GetTiffTagArrayValue(tagPageNumber, 0);
    v.PageCount = d.GetTiffTagArrayValue(tagPageNumber, 1);
    v.Software = d.GetTiffTagString(tagSoftware);
    v.Artist = d.GetTiffTagString(tagArtist);
    v.InkSet = d.GetTiffTagInteger(tagInkSet, 1);
    v.NumberOfInks = d.GetTiffTagInteger(tagNumberOfInks, 4);
    v.JpegProc = d.GetTiffTagInteger(tagJpegProc, 0);
    v.JpegInterchangeFormat = d.GetTiffTagInteger(tagJpegInterchangeFormat, 0);
    v.JpegInterchangeFormatLength = d.GetTiffTagInteger(tagJpegInterchangeFormatLength, 0);
    v.JpegRestartInterval = d.GetTiffTagInteger(tagJpegRestartInterval, 0);
    ReadTiffExtraSamples(d, v);
    if (d.FindTiffTag(tagYCbCrSubsampling) >= 0) {
        v.YCbCrSubsamplingH = d.GetTiffTagArrayValue(tagYCbCrSubsampling, 0);
        v.YCbCrSubsamplingV = d.GetTiffTagArrayValue(tagYCbCrSubsampling, 1);
    }
    for (int32_t i = 0; i < 8; ++i) v.DotRange[i] = d.GetTiffTagArrayValue(tagDotRange, i);
    v.StripOffsets = d.ReadTiffTagArray(tagStripOffsets);
    v.StripByteCounts = d.ReadTiffTagArray(tagStripByteCounts);
    v.TileOffsets = d.ReadTiffTagArray(tagTileOffsets);
    v.TileByteCounts = d.ReadTiffTagArray(tagTileByteCounts);
}

// The main directory's camera fields and those of the EXIF and GPS directories, by the
// table the EXIF block writer writes them by.
void ReadExifMetadata(const TTIFFDirectory& main, const TTIFFDirectory& exif, const TTIFFDirectory& gps,
                      TIOParamsVals& p) {
    using namespace exif_tags;
    for (const TTextTag& t : kIfd0Texts) p.*t.Field = main.GetTiffTagString(t.Tag);
    // Resolutions are kept in dots per inch whatever the file's unit, so the unit kept with
    // them is inches; otherwise whoever reads them would take centimetres a second time.
    const int32_t unit = main.GetTiffTagInteger(tagResolutionUnit, 2);
    p.EXIF_RESOLUTIONUNIT = unit == 3 ? 2 : unit;
    p.EXIF_XPRATING = main.GetTiffTagInteger(tagRating, -1);
    for (const TXPTag& t : kXPTexts) p.*t.Field = main.GetTiffTagWideString(t.Tag);
    for (int32_t i = 0; i < 2; ++i) p.SetEXIF_WhitePoint(i, main.GetTiffTagRationalAt(tagWhitePoint, i));
    for (int32_t i = 0; i < 6; ++i)
        p.SetEXIF_PrimaryChromaticities(i, main.GetTiffTagRationalAt(tagPrimaryChromaticities, i));
    for (int32_t i = 0; i < 3; ++i) p.SetEXIF_YCbCrCoefficients(i, main.GetTiffTagRationalAt(tagYCbCrCoefficients, i));
    for (int32_t i = 0; i < 6; ++i)
        p.SetEXIF_ReferenceBlackWhite(i, main.GetTiffTagRationalAt(tagReferenceBlackWhite, i));
    p.EXIF_YCBCRPOSITIONING = main.GetTiffTagInteger(tagYCbCrPositioning, 0);

    for (const TTextTag& t : kExifTexts) p.*t.Field = exif.GetTiffTagString(t.Tag);
    p.EXIF_EXIFVERSION = exif.GetTiffTagShortString(tagExifVersion);
    // A tag that is not there leaves the fields that tell "not set" by -1 at -1, or the next
    // write would state a value (exposure mode "Auto", a zoom ratio of 0) the camera never gave.
    for (const TIntTag& t : kExifIntegers) p.*t.Field = exif.GetTiffTagInteger(t.Tag, t.OnlyWhenSet ? -1 : 0);
    for (const TRealTag& t : kExifReals)
        p.*t.Field = t.OnlyWhenSet && exif.FindTiffTag(t.Tag) < 0 ? -1.0 : exif.GetTiffTagRational(t.Tag);
    for (int32_t i = 0; i < 2; ++i) p.SetEXIF_ISOSpeedRatings(i, exif.GetTiffTagArrayValue(tagISOSpeedRatings, i));
    const std::string comment = exif.GetTiffTagString(tagUserComment);
    p.EXIF_USERCOMMENTCODE = comment.substr(0, std::min<size_t>(8, comment.size()));
    p.EXIF_USERCOMMENT = comment.size() > 8 ? comment.substr(8) : std::string();
    ReadMakerNoteDirectory(exif, tagMakerNote, p.EXIF_MAKERNOTE);

    p.EXIF_GPSVERSIONID = BytesToDottedString(gps.GetTiffTagShortString(tagGpsVersionID));
    for (const TTextTag& t : kGpsTexts) p.*t.Field = gps.GetTiffTagString(t.Tag);
    p.EXIF_GPSALTITUDEREF =
        gps.FindTiffTag(tagGpsAltitudeRef) >= 0 ? std::to_string(gps.GetTiffTagInteger(tagGpsAltitudeRef, 0)) : "";
    for (const TGpsReals& t : kGpsReals)
        for (int32_t i = 0; i < t.Count; ++i) p.*t.Fields[i] = gps.GetTiffTagRationalAt(t.Tag, i);
}

void FillParams(const TTIFFDirectory& d, const TTIFFDirectory& exif, const TTIFFDirectory& gps, const TTIFFVars& v,
                int32_t pageCount, TIOParamsVals& p) {
    p.BITSPERSAMPLE = v.BitsPerSample;
    p.SAMPLESPERPIXEL = v.SamplesPerPixel;
    p.WIDTH = v.ImageWidth;
    p.HEIGHT = v.ImageHeight;
    p.ORIGINALWIDTH = v.ImageWidth;
    p.ORIGINALHEIGHT = v.ImageHeight;
    p.TIFF_BYTEORDER = d.LittleEndian ? 1 : 0;
    p.SetImageCount(pageCount);
    p.SetTIFF_Orientation(v.Orientation);
    p.TIFF_COMPRESSION = CompressionCode(v.Compression, v.T4Options);
    SetPhotometricCode(p, v.Photometric);
    p.TIFF_PLANARCONF = v.PlanarConfig;
    p.TIFF_DOCUMENTNAME = v.DocumentName;
    p.TIFF_IMAGEDESCRIPTION = v.ImageDescription;
    p.TIFF_PAGENAME = v.PageName;
    p.TIFF_PAGENUMBER = v.PageNumber;
    p.TIFF_PAGECOUNT = v.PageCount;
    p.TIFF_FILLORDER = v.FillOrder;
    ReadExifMetadata(d, exif, gps, p);
    p.COLORMAP = v.ColorMap;
    const double factor = v.ResolutionUnit == 3 ? 2.54 : 1.0;
    p.SetEXIF_XResolution(v.XResolution * factor);
    p.SetEXIF_YResolution(v.YResolution * factor);
    p.TIFF_XPOS = Trunc(v.XPosition * factor);
    p.TIFF_YPOS = Trunc(v.YPosition * factor);
}

// A directory reading from the same stream, in the same byte order and from the same base.
TTIFFDirectory Sibling(const TTIFFDirectory& d) {
    TTIFFDirectory sibling;
    sibling.LittleEndian = d.LittleEndian;
    sibling.Stream = d.Stream;
    sibling.Base = d.Base;
    return sibling;
}

void LoadSubDirectory(TTIFFDirectory& target, uint16_t tag, const TTIFFDirectory& page) {
    const int64_t offset = static_cast<uint32_t>(page.GetTiffTagInteger(tag, 0));
    int32_t count = 0;
    if (offset > 0) target.LoadTiffDirectory(0, offset, count);
}

// The most pixels a coded byte can describe, for the codings not bounded by their depth, on
// a page whose coded rows are codedWidth pixels wide.
int64_t PixelsPerByte(int32_t compression, int64_t codedWidth) {
    switch (compression) {
    case 2:
    case 3:
    // A fax page's rows each take a code of their own, however narrow the page.
    case 4: return std::min(kPixelsPerByteFax, kRowsPerByteFax * codedWidth);
    case 6:
    case 7: return kPixelsPerByteJpeg;
    default: return kPixelsPerByteUncompressed;
    }
}

// Decoded bytes one coded byte can give at best, for the codings whose output is the page's
// samples themselves; 0 for the others (fax and JPEG, which are bounded per pixel).
int64_t BytesPerCodedByte(int32_t compression) {
    switch (compression) {
    case 1: return kBytesPerByteUncompressed;
    case 5: return kBytesPerByteLzw;
    case 8:
    case 32946: return kBytesPerByteDeflate;
    case 32773: return kBytesPerBytePackBits;
    default: return 0;
    }
}

// Bits of samples one pixel takes before coding; subsampled YCbCr shares its two chroma
// samples among a block of pixels.
int64_t CodedBitsPerPixel(const TTIFFVars& v) {
    if (v.Photometric == 6 && v.YCbCrSubsamplingH > 0 && v.YCbCrSubsamplingV > 0) {
        const int64_t block = int64_t{v.YCbCrSubsamplingH} * v.YCbCrSubsamplingV;
        return std::max<int64_t>(1, (block + 2) * v.BitsPerSample / block);
    }
    return std::max<int64_t>(1, int64_t{v.SamplesPerPixel} * v.BitsPerSample);
}

// The coded bytes the page's strips or tiles can supply, each cut to what the stream holds
// as the strip decoder cuts it (a count of 0 runs to the end), and all of them together to
// the stream: blocks that share their bytes decode them again, not from more data.
int64_t BlockBytes(const TTIFFVars& v, int64_t streamBytes) {
    const bool tiled = v.TileWidth > 0 || v.TileLength > 0;
    const bool tileTags = tiled && !v.TileOffsets.empty();
    const std::vector<int32_t>& offsets = tileTags ? v.TileOffsets : v.StripOffsets;
    const std::vector<int32_t>& counts = tileTags ? v.TileByteCounts : v.StripByteCounts;
    // Uncompressed strips are read by their rows from the offset, whatever their count.
    const bool ignoreCounts = v.Compression == 1 && !tiled;
    int64_t total = 0;
    for (size_t i = 0; i < offsets.size() && total < streamBytes; ++i) {
        const int64_t available = streamBytes - static_cast<uint32_t>(offsets[i]);
        if (available <= 0) continue;
        int64_t count = !ignoreCounts && i < counts.size() ? static_cast<uint32_t>(counts[i]) : 0;
        if (count == 0 || count > available) count = available;
        total += count;
    }
    return std::min(total, streamBytes);
}

bool NeedsAlphaMask(const TTIFFVars& v) {
    return (v.SamplesPerPixel == 4 && v.ExtraSample0 == 2) || (v.SamplesPerPixel > 3 && v.ExtraSamplesCount > 0) ||
           (v.SamplesPerPixel == 2 && v.BitsPerSample == 8) || (v.SamplesPerPixel == 4 && v.Photometric == 2);
}

// Decodes the page's pixels into the bitmap; the page's values and parameters are read.
void DecodePage(const TTIFFDirectory& d, TTIFFVars& v, TIEBitmap& bitmap, std::unique_ptr<TIEMask>& mask,
                TCodecProgress& progress, TIOParamsVals& params, bool thumbnail) {
    if (thumbnail && (v.ImageWidth > kMaxThumbnailSide || v.ImageHeight > kMaxThumbnailSide)) {
        progress.Abort();
        return;
    }
    const bool oldJpeg = (v.Compression == 6 || (v.JpegInterchangeFormat != 0 && v.Compression != 5)) && v.JpegProc < 2;
    if (oldJpeg) {
        DecodeOldJpegTiff(d, v, bitmap, progress);
        // A preview that did not say its size is measured once decoded.
        if (thumbnail && !bitmap.IsEmpty() &&
            (bitmap.Width() > kMaxThumbnailSide || bitmap.Height() > kMaxThumbnailSide)) {
            bitmap.FreeImage(true);
            progress.Abort();
        }
        return;
    }
    if (v.ImageWidth <= 0 || v.ImageHeight <= 0 || !TiffLayoutSupported(v) ||
        (v.PlanarConfig == 2 && v.SamplesPerPixel > kMaxPlanes) || (v.Photometric == 3 && v.ColorMap.empty())) {
        progress.Abort();
        return;
    }
    const TIEPixelKind format = TiffPagePixelFormat(v, params.ISNATIVEPIXELFORMAT);
    const int64_t remaining = d.Stream->Size() - d.Base;
    // Tiles are decoded whole, so the page counts with its edge tiles complete.
    int64_t codedWidth = v.ImageWidth, codedHeight = v.ImageHeight;
    if (v.TileWidth > 0 && v.TileLength > 0) {
        codedWidth = (codedWidth + v.TileWidth - 1) / v.TileWidth * v.TileWidth;
        codedHeight = (codedHeight + v.TileLength - 1) / v.TileLength * v.TileLength;
    }
    // The page's size must be one its strips could decode to at the page's depth: a forged
    // size is refused before its picture takes any memory.
    const TDeclaredPicture declared{codedWidth, codedHeight, BitsOfPixelKind(format), 1};
    const int64_t bytesPerByte = BytesPerCodedByte(v.Compression);
    const int64_t coded = BlockBytes(v, remaining);
    const bool believable =
        bytesPerByte > 0 ? IEPictureSizeAcceptableForCodedBits(declared, coded, bytesPerByte, CodedBitsPerPixel(v))
                         : IEPictureSizeAcceptable(declared, coded, PixelsPerByte(v.Compression, codedWidth));
    if (!believable || !bitmap.Allocate(v.ImageWidth, v.ImageHeight, format)) {
        progress.Abort();
        return;
    }
    if (format == ie8p)
        for (int32_t i = 0; i < v.ColorMapCount() && i < 256; ++i) bitmap.SetPaletteColor(i, v.ColorMap[static_cast<size_t>(i)]);
    if (thumbnail) bitmap.Fill(0);
    if (!v.IgnoreAlpha && NeedsAlphaMask(v)) {
        if (!mask) mask = std::make_unique<TIEMask>();
        mask->AllocateBits(v.ImageWidth, v.ImageHeight, 8);
        mask->Fill(255);
    }
    v.Mask = mask.get();
    TIEAccessScope writeOnly(bitmap, AccessWrite);
    if (v.TileWidth > 0 || v.TileLength > 0) {
        if (v.TileOffsets.empty() && v.StripOffsets.empty()) {
            progress.Abort();
            return;
        }
        DecodeTiffTiles(d, v, bitmap, progress, params.TIFF_GETTILE);
    } else if (!v.StripOffsets.empty()) {
        DecodeTiffStrips(d, v, bitmap, progress);
    } else {
        progress.Abort();  // a page without data is no picture
    }
}

}  // namespace

void DecodeTiffStream(TIEBitmap* bitmap, TStream& stream, int32_t& pageCount, TTiffReadFlags flags,
                      std::unique_ptr<TIEMask>& mask, TCodecProgress& progress, TIOParamsVals* params) {
    pageCount = 0;
    TTIFFDirectory page;
    page.Stream = &stream;
    page.Base = flags.RelativeOffsets ? stream.Position() : 0;
    uint32_t first = 0;
    if (!page.ReadTiffHeader(first)) {
        progress.Abort();
        return;
    }
    if (first == 0) return;
    const int32_t index = params != nullptr ? params->TIFF_IMAGEINDEX() : -1;
    if (!page.LoadTiffDirectory(index, first, pageCount)) {
        // Counting pages ends here; a load of a page that is not there fails.
        if (params != nullptr) progress.Abort();
        return;
    }
    if (params == nullptr) return;
    TIOParamsVals& p = *params;

    if (p.TIFF_SUBINDEX >= 0) {
        const int64_t sub = static_cast<uint32_t>(page.GetTiffTagArrayValue(tagSubIfds, p.TIFF_SUBINDEX));
        int32_t ignored = 0;
        if (sub > 0 && !page.LoadTiffDirectory(0, sub, ignored)) {
            progress.Abort();
            return;
        }
    }
    TTIFFDirectory exif = Sibling(page);
    TTIFFDirectory gps = Sibling(page);
    LoadSubDirectory(exif, tagExifIfd, page);
    LoadSubDirectory(gps, tagGpsIfd, page);
    if (page.GetTiffTagInteger(tagExifIfd, 0) != 0) p.EXIF_HASEXIF = true;

    TTIFFVars v;
    v.Params = &p;
    ReadPageVars(page, v, p.TIFF_GETTILE);
    const bool sameBits = ReadTiffBitsPerSample(page, v);
    // A bilevel fax page that claims RGB is white-is-zero.
    if (v.SamplesPerPixel == 1 && v.BitsPerSample == 1 && v.Compression >= 1 && v.Compression <= 4 && v.Photometric == 2)
        v.Photometric = 0;
    v.JpegTables = page.ReadTiffTagBytes(tagJpegTables);
    ReadTiffColorMap(page, v);
    ReadTiffTransferFunction(page, v);
    ReadTiffIptc(page, p);
    ReadTiffXmp(page, p);
    ReadTiffAnnotations(page, p);
    ReadTiffIccProfile(page, &p);
    FillParams(page, exif, gps, v, pageCount, p);

    // From here on an input profile's transform that was used on the rows is released,
    // which marks the profile as applied.
    struct TReleaseTransform {
        TIOParamsVals& Params;
        ~TReleaseTransform() {
            TIEICC* icc = Params.GetInputICCProfile();
            if (icc != nullptr && icc->HasTransform()) icc->FreeTransform();
        }
    } release{p};

    if (!sameBits || ((p.WIDTH == 0 || p.HEIGHT == 0) && !flags.ExifThumbnail)) {
        progress.Abort();
        return;
    }
    if (v.Compression == 5) {
        v.LzwDecompress = p.TIFF_LZWDECOMPRESS != nullptr ? p.TIFF_LZWDECOMPRESS : TiffLzwDecompressHook;
        if (v.LzwDecompress == nullptr) {
            progress.Abort();
            return;
        }
    }
    v.IgnoreAlpha = flags.IgnoreAlpha;
    if (flags.ParamsOnly || bitmap == nullptr) return;

    DecodePage(page, v, *bitmap, mask, progress, p, flags.ExifThumbnail);
    if (p.TIFF_ENABLEADJUSTORIENTATION && !bitmap->IsEmpty() && v.Orientation >= 2 && v.Orientation <= 8) {
        ApplyEXIFOrientation(*bitmap, v.Orientation);
        // The page is upright now: its parameters describe it so, or a saved copy would be
        // turned a second time by the viewers that honour the tag.
        p.WIDTH = bitmap->Width();
        p.HEIGHT = bitmap->Height();
        if (v.Orientation >= 5) std::swap(p.EXIF_EXIFIMAGEWIDTH, p.EXIF_EXIFIMAGEHEIGHT);
        p.SetTIFF_Orientation(1);
    }
}

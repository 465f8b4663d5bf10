#include "io/exif.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "io/codec_routines.h"
#include "io/exif_tags.h"
#include "io/io_params.h"
#include "io/mem_stream.h"
#include "io/orientation.h"
#include "io/tiff_field_types.h"
#include "platform/arith.h"
#include "platform/streams.h"

bool IsEXIFBlock(const uint8_t* data, int64_t size) {
    return data != nullptr && size >= 5 && std::memcmp(data, "Exif", 5) == 0;
}

namespace {

constexpr int64_t kExifHeaderSize = 6;
// One JPEG segment holds at most this many payload bytes.
constexpr size_t kMaxSegmentPayload = 65533;

uint32_t LoadLe32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}


uint16_t LoadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The thumbnail's directory of a JPEG's EXIF block holds only what a JPEG reader takes from
// it: compression, resolution and where the thumbnail's JPEG data lies. The strip tags a TIFF
// page has are dropped from the directory, which shrinks in place.
void KeepThumbnailDirectoryJpegTags(TMemoryStream& stream) {
    uint8_t* b = stream.Memory();
    const int64_t size = stream.Size();
    const auto fits = [size](int64_t at, int64_t n) { return at >= 0 && n >= 0 && at <= size - n; };
    if (!fits(0, 8) || b[0] != 'I' || b[1] != 'I') return;
    const int64_t first = LoadLe32(b + 4);
    if (!fits(first, 2)) return;
    const int64_t firstEnd = first + 2 + int64_t{LoadLe16(b + first)} * 12;
    if (!fits(firstEnd, 4)) return;
    const int64_t second = LoadLe32(b + firstEnd);
    if (second == 0 || !fits(second, 2)) return;
    const int32_t count = LoadLe16(b + second);
    if (!fits(second + 2, int64_t{count} * 12 + 4)) return;
    static constexpr uint16_t kKept[] = {259, 282, 283, 296, 513, 514};
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* entry = b + second + 2 + int64_t{i} * 12;
        if (std::find(std::begin(kKept), std::end(kKept), LoadLe16(entry)) == std::end(kKept)) continue;
        std::memmove(b + second + 2 + int64_t{kept} * 12, entry, 12);
        ++kept;
    }
    b[second] = static_cast<uint8_t>(kept);
    b[second + 1] = static_cast<uint8_t>(kept >> 8);
    std::memset(b + second + 2 + int64_t{kept} * 12, 0, 4);  // no page after the thumbnail
}

// The TIFF structure of the EXIF block, without the 6-byte header, written by the TIFF
// writer: the main directory with the EXIF and GPS directories, then the thumbnail appended
// as a second page with old-style JPEG coding. Empty when the writer gave up.
std::vector<uint8_t> BuildExifStructure(const TIOParamsVals& p, bool withThumbnail, bool withMakerNote) {
    TIOParamsVals params;
    params.Assign(p);
    params.EXIF_HASEXIF = true;
    if (!withMakerNote) params.EXIF_MAKERNOTE.Clear();
    TMemoryStream stream;
    bool aborting = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborting;
    CodecRoutines().EncodeTiffStream(stream, TTiffWriteMode::NewFile, nullptr, progress, params);
    if (aborting) return {};

    TIEBitmap* thumbnail = p.EXIF_THUMBNAIL.get();
    if (withThumbnail && thumbnail != nullptr && !thumbnail->IsEmpty()) {
        // The thumbnail is held upright; in the block it is stored as the orientation tag says
        // the picture is, or viewers would turn it a second time.
        TIEBitmap stored;
        const int32_t orientation = p.TIFF_ORIENTATION();
        if (orientation >= 2 && orientation <= 8) {
            stored.Assign(thumbnail);
            ApplyEXIFOrientation(stored, InverseEXIFOrientation(orientation));
            thumbnail = &stored;
        }
        // The page gets the defaults of a fresh record (the quality of JPEG pages in TIFF
        // files); a thumbnail that cannot be coded is left out.
        TIOParamsVals page;
        page.SetImageIndex(1);
        page.TIFF_COMPRESSION = 6;
        page.SetDpi(72);
        const int64_t size = stream.Size();
        stream.SetPosition(0);
        bool pageAborting = false;
        TCodecProgress pageProgress;
        pageProgress.AbortFlag = &pageAborting;
        CodecRoutines().EncodeTiffStream(stream, TTiffWriteMode::InsertPage, thumbnail, pageProgress, page);
        // A page that failed is not linked in; what it wrote behind the block goes.
        if (pageAborting) stream.SetSize(size);
        else KeepThumbnailDirectoryJpegTags(stream);
    }
    return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
}

}  // namespace

void SaveEXIFToBuffer(const TIOParamsVals& params, std::vector<uint8_t>& buffer) {
    // The block goes into one JPEG segment: a thumbnail, then a maker note, that would make
    // it larger than a segment can hold is left out.
    std::vector<uint8_t> tiff = BuildExifStructure(params, true, true);
    if (tiff.size() + kExifHeaderSize > kMaxSegmentPayload) tiff = BuildExifStructure(params, false, true);
    if (tiff.size() + kExifHeaderSize > kMaxSegmentPayload) tiff = BuildExifStructure(params, false, false);
    buffer.assign({'E', 'x', 'i', 'f', 0, 0});
    buffer.insert(buffer.end(), tiff.begin(), tiff.end());
}

namespace {

// One page of the TIFF structure at the stream's position, read by the TIFF reader: the
// fields of page 0 (parameters only), or a page decoded as a thumbnail (refused above 400
// pixels). False when the reader gave up on the page.
bool ReadTiffPage(TStream& stream, int64_t start, TIOParamsVals& params, TIEBitmap* bitmap, bool thumbnail) {
    stream.SetPosition(start);
    bool aborting = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborting;
    TTiffReadFlags flags;
    flags.RelativeOffsets = true;
    flags.IgnoreAlpha = true;
    flags.ParamsOnly = !thumbnail;
    flags.ExifThumbnail = thumbnail;
    std::unique_ptr<TIEMask> mask;
    int32_t pageCount = 0;
    CodecRoutines().DecodeTiffStream(bitmap, stream, pageCount, flags, mask, progress, &params);
    return !aborting;
}

// Page index of the structure into bitmap as a thumbnail; the bitmap is left empty when
// the page is missing, too large or cannot be read.
void ReadThumbnailPage(TStream& stream, int64_t start, TIOParamsVals& temporary, int32_t index, TIEBitmap& bitmap) {
    temporary.SetImageIndex(index);
    if (!ReadTiffPage(stream, start, temporary, &bitmap, true)) bitmap.FreeImage(true);
}

}  // namespace

bool LoadEXIFFromBuffer(const uint8_t* data, int64_t size, TIOParamsVals& params) {
    if (!IsEXIFBlock(data, size)) return false;
    TIOParamsVals temporary(params.Owner());
    TIEMemStream stream(data + kExifHeaderSize, std::max<int64_t>(0, size - kExifHeaderSize));
    TIEBitmap& thumbnail = EmptyEXIFThumbnail(params);
    ReadTiffPage(stream, 0, temporary, nullptr, false);
    CopyEXIFFields(temporary, params);
    params.EXIF_HASEXIF = true;
    ReadThumbnailPage(stream, 0, temporary, 1, thumbnail);
    if (!thumbnail.IsEmpty()) ApplyEXIFOrientation(thumbnail, params.TIFF_ORIENTATION());
    return true;
}

void CopyEXIFFields(const TIOParamsVals& source, TIOParamsVals& target) {
    if (&source == &target) return;
    const bool hasExif = target.EXIF_HASEXIF;
    // Every plain EXIF and GPS field at once; the linked ones through their setters.
    static_cast<TIOParamsExifFields&>(target) = static_cast<const TIOParamsExifFields&>(source);
    target.EXIF_HASEXIF = hasExif;
    target.EXIF_IMAGEDESCRIPTION = source.TIFF_IMAGEDESCRIPTION;
    target.SetEXIF_Orientation(source.EXIF_ORIENTATION());
    target.SetEXIF_XResolution(source.EXIF_XRESOLUTION());
    target.SetEXIF_YResolution(source.EXIF_YRESOLUTION());
    target.EXIF_MAKERNOTE.Stream().Clear();
    target.EXIF_MAKERNOTE.Assign(source.EXIF_MAKERNOTE);
}

int64_t FindEmbeddedTIFFHeader(TStream& stream) {
    const int64_t start = stream.Position();
    const int64_t total = stream.Size();
    std::vector<uint8_t> bytes(static_cast<size_t>(std::clamp<int64_t>(total - start, 0, 131072)));
    const int64_t got = bytes.empty() ? 0 : stream.Read(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(start);
    for (int64_t i = 0; i + 8 <= got; ++i) {
        const uint8_t* p = bytes.data() + i;
        const bool ii = p[0] == 'I' && p[1] == 'I';
        const bool mm = p[0] == 'M' && p[1] == 'M';
        if (!ii && !mm) continue;
        const uint16_t magic = ii ? static_cast<uint16_t>(p[2] | (p[3] << 8)) : static_cast<uint16_t>((p[2] << 8) | p[3]);
        const uint32_t offset = ii ? LoadLe32(p + 4)
                                   : (uint32_t{p[4]} << 24) | (uint32_t{p[5]} << 16) | (uint32_t{p[6]} << 8) | p[7];
        if ((magic == 42 || magic == 20306 || magic == 21330) && static_cast<int64_t>(offset) < total) return i;
    }
    return -1;
}

TIEBitmap& EmptyEXIFThumbnail(TIOParamsVals& params) {
    if (!params.EXIF_THUMBNAIL) params.EXIF_THUMBNAIL = std::make_unique<TIEBitmap>();
    params.EXIF_THUMBNAIL->FreeImage(true);
    return *params.EXIF_THUMBNAIL;
}

bool ReadEXIFFromTIFFStream(TStream& stream, TIOParamsVals& params) {
    const int64_t start = stream.Position();
    TIOParamsVals temporary(params.Owner());
    TIEBitmap& thumbnail = EmptyEXIFThumbnail(params);
    ReadTiffPage(stream, start, temporary, nullptr, false);
    CopyEXIFFields(temporary, params);
    params.EXIF_HASEXIF = true;
    TIEBitmap a;
    TIEBitmap b;
    ReadThumbnailPage(stream, start, temporary, 0, a);
    ReadThumbnailPage(stream, start, temporary, 1, b);
    // A page that decodes to nothing but zero bytes is no usable preview.
    auto usable = [](TIEBitmap& bitmap) {
        if (bitmap.IsEmpty()) return false;
        const int64_t rowBytes = (int64_t{bitmap.Width()} * bitmap.BitCount() + 7) / 8;
        for (int32_t y = 0; y < bitmap.Height(); ++y) {
            const uint8_t* row = bitmap.GetScanline(y);
            for (int64_t x = 0; x < rowBytes; ++x)
                if (row[x] != 0) return true;
        }
        return false;
    };
    const bool aUsable = usable(a);
    const bool bUsable = usable(b);
    if (aUsable && (!bUsable || a.Width() < b.Width()))
        thumbnail.Assign(&a);
    else if (bUsable)
        thumbnail.Assign(&b);
    stream.SetPosition(start);
    return true;
}

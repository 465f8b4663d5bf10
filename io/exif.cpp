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

TEXIFThumbnailCoder& EXIFThumbnailCoder() {
    static TEXIFThumbnailCoder coder;
    return coder;
}

namespace {

constexpr int64_t kExifHeaderSize = 6;
// One JPEG segment holds at most this many payload bytes.
constexpr size_t kMaxSegmentPayload = 65533;

uint32_t LoadLe32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}


// UTF-8 to UTF-16 code units; bytes that are no valid UTF-8 stand for themselves (Latin-1).
std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        uint32_t cp = s[i];
        size_t len = 1;
        if (cp >= 0xC0 && cp < 0xE0 && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
            cp = ((cp & 0x1F) << 6) | (s[i + 1] & 0x3F);
            len = 2;
        } else if (cp >= 0xE0 && cp < 0xF0 && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80) {
            cp = ((cp & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            len = 3;
        } else if (cp >= 0xF0 && cp < 0xF5 && i + 3 < n && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80 &&
                   (s[i + 3] & 0xC0) == 0x80) {
            cp = ((cp & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            len = 4;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

using namespace exif_tags;


// ---------------------------------------------------------------------------------------
// Writing

// One directory being built: entries with their little-endian value bytes.
class TIfdWriter {
public:
    void Add(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> value) {
        fEntries.push_back({tag, type, count, std::move(value)});
    }
    void Short(uint16_t tag, int32_t value) {
        Add(tag, ttShort, 1, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
    }
    void Shorts(uint16_t tag, std::initializer_list<int32_t> values) {
        std::vector<uint8_t> v;
        for (int32_t x : values) {
            v.push_back(static_cast<uint8_t>(x));
            v.push_back(static_cast<uint8_t>(x >> 8));
        }
        Add(tag, ttShort, static_cast<uint32_t>(values.size()), std::move(v));
    }
    void Long(uint16_t tag, uint32_t value) { Add(tag, ttLong, 1, Le32(value)); }
    void Byte(uint16_t tag, uint8_t value) { Add(tag, ttByte, 1, {value}); }
    // A text: up to 4 characters in the entry without terminating zero, longer ones with it.
    void Text(uint16_t tag, const std::string& text) {
        std::vector<uint8_t> v(text.begin(), text.end());
        if (text.size() > 4) v.push_back(0);
        const auto count = static_cast<uint32_t>(v.size());
        Add(tag, ttAscii, count, std::move(v));
    }
    void TextWhenSet(uint16_t tag, const std::string& text) {
        if (!text.empty()) Text(tag, text);
    }
    void Rationals(uint16_t tag, std::initializer_list<double> values, bool isSigned = false) {
        std::vector<uint8_t> v;
        for (double x : values) {
            uint32_t n = 0;
            uint32_t d = 1;
            ToRational(x, isSigned, n, d);
            const std::vector<uint8_t> a = Le32(n);
            const std::vector<uint8_t> b = Le32(d);
            v.insert(v.end(), a.begin(), a.end());
            v.insert(v.end(), b.begin(), b.end());
        }
        Add(tag, isSigned ? ttSRational : ttRational, static_cast<uint32_t>(values.size()), std::move(v));
    }
    void XPText(uint16_t tag, const std::string& text) {
        if (text.empty()) return;
        std::vector<uint8_t> v;
        for (char16_t c : Utf8ToUtf16(text)) {
            v.push_back(static_cast<uint8_t>(c));
            v.push_back(static_cast<uint8_t>(c >> 8));
        }
        v.push_back(0);
        v.push_back(0);
        const auto count = static_cast<uint32_t>(v.size());
        Add(tag, ttByte, count, std::move(v));
    }

    // Appends the directory (at an even position) and its long values after it; next is the
    // offset of the following directory. Returns the directory's position; valueAt receives,
    // per tag asked for, the position of its 4-byte value field.
    uint32_t Write(std::vector<uint8_t>& out, uint32_t next) {
        std::stable_sort(fEntries.begin(), fEntries.end(), [](const TOut& a, const TOut& b) { return a.Tag < b.Tag; });
        if (out.size() % 2 != 0) out.push_back(0);
        const auto at = static_cast<uint32_t>(out.size());
        size_t values = at + 2 + fEntries.size() * 12 + 4;
        std::vector<uint8_t> dir;
        Put16(dir, static_cast<uint16_t>(fEntries.size()));
        std::vector<uint8_t> data;
        for (TOut& e : fEntries) {
            Put16(dir, e.Tag);
            Put16(dir, e.Type);
            Put32(dir, e.Count);
            e.ValueField = static_cast<uint32_t>(at + dir.size());
            if (e.Value.size() <= 4) {
                std::vector<uint8_t> v = e.Value;
                v.resize(4, 0);
                dir.insert(dir.end(), v.begin(), v.end());
            } else {
                Put32(dir, static_cast<uint32_t>(values + data.size()));
                data.insert(data.end(), e.Value.begin(), e.Value.end());
                if (data.size() % 2 != 0) data.push_back(0);
            }
        }
        Put32(dir, next);
        out.insert(out.end(), dir.begin(), dir.end());
        out.insert(out.end(), data.begin(), data.end());
        return at;
    }
    // The position of a tag's value field after Write; 0 when the tag is not there.
    uint32_t ValueField(uint16_t tag) const {
        for (const TOut& e : fEntries)
            if (e.Tag == tag) return e.ValueField;
        return 0;
    }

    static std::vector<uint8_t> Le32(uint32_t x) {
        return {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x >> 16),
                static_cast<uint8_t>(x >> 24)};
    }
    static void Put16(std::vector<uint8_t>& v, uint16_t x) {
        v.push_back(static_cast<uint8_t>(x));
        v.push_back(static_cast<uint8_t>(x >> 8));
    }
    static void Put32(std::vector<uint8_t>& v, uint32_t x) {
        const std::vector<uint8_t> b = Le32(x);
        v.insert(v.end(), b.begin(), b.end());
    }

    // A real as a fraction: denominator 1 000 000, divided by ten while the numerator would
    // pass 2 147 483 640, but never below 1; values that do not fit even then are clamped,
    // and a negative value in an unsigned field becomes 0.
    static void ToRational(double v, bool isSigned, uint32_t& numerator, uint32_t& denominator) {
        constexpr double kLimit = 2147483640.0;
        if (!std::isfinite(v) || (!isSigned && v < 0)) v = 0;
        int64_t d = 1000000;
        while (d > 1 && std::fabs(v) * static_cast<double>(d) > kLimit) d /= 10;
        const int64_t n = std::clamp<int64_t>(Round64(static_cast<long double>(v) * d), -2147483647LL, 2147483647LL);
        numerator = static_cast<uint32_t>(static_cast<int32_t>(n));
        denominator = static_cast<uint32_t>(d);
    }

private:
    struct TOut {
        uint16_t Tag;
        uint16_t Type;
        uint32_t Count;
        std::vector<uint8_t> Value;
        uint32_t ValueField = 0;
    };
    std::vector<TOut> fEntries;
};

void Patch32(std::vector<uint8_t>& out, uint32_t at, uint32_t value) {
    if (at == 0 || at + 4 > out.size()) return;
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The maker note directory as the value of tag 37500: entries of a known type whose value
// is under 1024 bytes, their long values after the table, each padded to even length.
// Offsets of long values count from the start of the value; MoveMakerNote makes them
// absolute once the value has its place.
std::vector<uint8_t> MakerNoteValue(const TIETagsHandler& handler) {
    const TMemoryStream& stream = handler.Stream();
    const int64_t size = const_cast<TMemoryStream&>(stream).Size();
    if (size < 12) return {};
    const uint8_t* p = stream.Memory();
    const int32_t count = p[0] | (p[1] << 8);
    const int64_t fit = std::min<int64_t>(count, (size - 2) / 12);
    struct TKept {
        const uint8_t* Entry;
        int64_t Bytes;
    };
    std::vector<TKept> kept;
    for (int64_t i = 0; i < fit; ++i) {
        const uint8_t* e = p + 2 + i * 12;
        const uint16_t type = static_cast<uint16_t>(e[2] | (e[3] << 8));
        const uint32_t n = LoadLe32(e + 4);
        const int64_t bytes = int64_t{type == 0 ? 1 : TiffTypeSize(type)} * n;
        if (type > 12 || bytes >= 1024) continue;
        if (bytes > 4) {
            const int64_t offset = LoadLe32(e + 8);
            if (offset > size || bytes > size - offset) continue;
        }
        kept.push_back({e, bytes});
    }
    std::vector<uint8_t> out;
    TIfdWriter::Put16(out, static_cast<uint16_t>(kept.size()));
    const size_t dataStart = 2 + kept.size() * 12;
    std::vector<uint8_t> data;
    for (const TKept& k : kept) {
        out.insert(out.end(), k.Entry, k.Entry + 8);
        if (k.Bytes > 4) {
            TIfdWriter::Put32(out, static_cast<uint32_t>(dataStart + data.size()));
            const uint8_t* value = p + LoadLe32(k.Entry + 8);
            data.insert(data.end(), value, value + k.Bytes);
            if (data.size() % 2 != 0) data.push_back(0);
        } else {
            out.insert(out.end(), k.Entry + 8, k.Entry + 12);
        }
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace

namespace {

// Adds the maker note's position in the structure to the offsets of its long values.
void MoveMakerNote(std::vector<uint8_t>& out, uint32_t valueField) {
    if (valueField == 0 || valueField + 4 > out.size()) return;
    const uint32_t at = LoadLe32(out.data() + valueField);
    if (at + 2 > out.size()) return;
    const int32_t count = out[at] | (out[at + 1] << 8);
    for (int32_t i = 0; i < count; ++i) {
        const size_t e = at + 2 + size_t(i) * 12;
        if (e + 12 > out.size()) return;
        const uint16_t type = static_cast<uint16_t>(out[e + 2] | (out[e + 3] << 8));
        const int64_t bytes = int64_t{type == 0 ? 1 : TiffTypeSize(type)} * LoadLe32(out.data() + e + 4);
        if (bytes > 4) Patch32(out, static_cast<uint32_t>(e + 8), LoadLe32(out.data() + e + 8) + at);
    }
}

// The "."-separated numbers of a text as bytes; parts that are no number give 0.
std::vector<uint8_t> VersionBytes(const std::string& text) {
    std::vector<uint8_t> bytes;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('.', start);
        if (end == std::string::npos) end = text.size();
        int value = 0;
        std::from_chars(text.data() + start, text.data() + end, value);
        bytes.push_back(static_cast<uint8_t>(value));
        start = end + 1;
    }
    return bytes;
}

// The TIFF structure of the EXIF block, without the 6-byte header.
std::vector<uint8_t> BuildExifStructure(const TIOParamsVals& p, bool withThumbnail, bool withMakerNote) {
    TIfdWriter ifd0;
    ifd0.TextWhenSet(tagImageDescription, p.EXIF_IMAGEDESCRIPTION);
    for (const TTextTag& t : kIfd0Texts) ifd0.TextWhenSet(t.Tag, p.*t.Field);
    ifd0.Short(tagOrientation, p.TIFF_ORIENTATION());
    if (p.EXIF_XRESOLUTION() != 0)
        ifd0.Add(tagXResolution, ttRational, 1,
                 [&] {
                     std::vector<uint8_t> v = TIfdWriter::Le32(static_cast<uint32_t>(std::max(0, Trunc(p.EXIF_XRESOLUTION()))));
                     TIfdWriter::Put32(v, 1);
                     return v;
                 }());
    if (p.EXIF_YRESOLUTION() != 0)
        ifd0.Add(tagYResolution, ttRational, 1,
                 [&] {
                     std::vector<uint8_t> v = TIfdWriter::Le32(static_cast<uint32_t>(std::max(0, Trunc(p.EXIF_YRESOLUTION()))));
                     TIfdWriter::Put32(v, 1);
                     return v;
                 }());
    ifd0.Short(tagResolutionUnit, 2);
    ifd0.Rationals(tagWhitePoint, {p.GetEXIF_WhitePoint(0), p.GetEXIF_WhitePoint(1)});
    ifd0.Rationals(tagPrimaryChromaticities,
                   {p.GetEXIF_PrimaryChromaticities(0), p.GetEXIF_PrimaryChromaticities(1),
                    p.GetEXIF_PrimaryChromaticities(2), p.GetEXIF_PrimaryChromaticities(3),
                    p.GetEXIF_PrimaryChromaticities(4), p.GetEXIF_PrimaryChromaticities(5)});
    ifd0.Rationals(tagYCbCrCoefficients,
                   {p.GetEXIF_YCbCrCoefficients(0), p.GetEXIF_YCbCrCoefficients(1), p.GetEXIF_YCbCrCoefficients(2)});
    ifd0.Short(tagYCbCrPositioning, p.EXIF_YCBCRPOSITIONING);
    ifd0.Rationals(tagReferenceBlackWhite,
                   {p.GetEXIF_ReferenceBlackWhite(0), p.GetEXIF_ReferenceBlackWhite(1),
                    p.GetEXIF_ReferenceBlackWhite(2), p.GetEXIF_ReferenceBlackWhite(3),
                    p.GetEXIF_ReferenceBlackWhite(4), p.GetEXIF_ReferenceBlackWhite(5)});
    if (p.EXIF_XPRATING >= 0) ifd0.Short(tagRating, p.EXIF_XPRATING);
    for (const TXPTag& t : kXPTexts) ifd0.XPText(t.Tag, p.*t.Field);
    ifd0.Long(tagExifIfd, 0);
    const bool withGps = !p.EXIF_GPSVERSIONID.empty();
    if (withGps) ifd0.Long(tagGpsIfd, 0);

    TIfdWriter exif;
    for (const TRealTag& t : kExifReals)
        if (!t.OnlyWhenSet || p.*t.Field != -1.0) exif.Rationals(t.Tag, {p.*t.Field}, t.Signed);
    for (const TIntTag& t : kExifIntegers)
        if (!t.OnlyWhenSet || p.*t.Field != -1) exif.Short(t.Tag, p.*t.Field);
    exif.Shorts(tagISOSpeedRatings, {p.GetEXIF_ISOSpeedRatings(0), p.GetEXIF_ISOSpeedRatings(1)});
    exif.Text(tagExifVersion, p.EXIF_EXIFVERSION.substr(0, std::min<size_t>(4, p.EXIF_EXIFVERSION.size())));
    for (const TTextTag& t : kExifTexts) exif.TextWhenSet(t.Tag, p.*t.Field);
    const std::string comment = p.EXIF_USERCOMMENTCODE + p.EXIF_USERCOMMENT;
    exif.TextWhenSet(tagUserComment, comment);
    if (withMakerNote) {
        std::vector<uint8_t> note = MakerNoteValue(p.EXIF_MAKERNOTE);
        if (!note.empty()) {
            const auto count = static_cast<uint32_t>(note.size());
            exif.Add(tagMakerNote, ttUndefined, count, std::move(note));
        }
    }

    TIfdWriter gps;
    if (withGps) {
        std::vector<uint8_t> version = VersionBytes(p.EXIF_GPSVERSIONID);
        const auto count = static_cast<uint32_t>(version.size());
        gps.Add(tagGpsVersionID, ttByte, count, std::move(version));
        for (const TTextTag& t : kGpsTexts) gps.Text(t.Tag, p.*t.Field);
        int altitudeRef = 0;
        std::from_chars(p.EXIF_GPSALTITUDEREF.data(), p.EXIF_GPSALTITUDEREF.data() + p.EXIF_GPSALTITUDEREF.size(),
                        altitudeRef);
        gps.Byte(tagGpsAltitudeRef, static_cast<uint8_t>(altitudeRef));
        for (const TGpsReals& t : kGpsReals) {
            if (t.Count == 3)
                gps.Rationals(t.Tag, {p.*t.Fields[0], p.*t.Fields[1], p.*t.Fields[2]});
            else
                gps.Rationals(t.Tag, {p.*t.Fields[0]});
        }
    }

    std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    ifd0.Write(out, 0);
    Patch32(out, ifd0.ValueField(tagExifIfd), exif.Write(out, 0));
    MoveMakerNote(out, exif.ValueField(tagMakerNote));
    if (withGps) Patch32(out, ifd0.ValueField(tagGpsIfd), gps.Write(out, 0));

    TIEBitmap* thumbnail = p.EXIF_THUMBNAIL.get();
    const TEXIFThumbnailCoder& coder = EXIFThumbnailCoder();
    // The thumbnail is held upright; in the block it is stored as the orientation tag says the
    // picture is, or viewers would turn it a second time.
    TIEBitmap stored;
    const int32_t orientation = p.TIFF_ORIENTATION();
    if (withThumbnail && thumbnail != nullptr && !thumbnail->IsEmpty() && orientation >= 2 && orientation <= 8) {
        stored.Assign(thumbnail);
        ApplyEXIFOrientation(stored, InverseEXIFOrientation(orientation));
        thumbnail = &stored;
    }
    if (withThumbnail && thumbnail != nullptr && !thumbnail->IsEmpty() && coder.Encode != nullptr) {
        // The thumbnail page is coded with the quality of JPEG pages in TIFF files.
        TIOParamsVals page;
        TMemoryStream jpeg;
        if (coder.Encode(jpeg, *thumbnail, page.TIFF_JPEGQUALITY) && jpeg.Size() > 0) {
            TIfdWriter ifd1;
            ifd1.Long(256, static_cast<uint32_t>(thumbnail->Width()));
            ifd1.Long(257, static_cast<uint32_t>(thumbnail->Height()));
            ifd1.Shorts(258, {8, 8, 8});
            ifd1.Short(259, 6);
            ifd1.Short(262, 6);
            ifd1.Long(273, 0);
            ifd1.Short(277, 3);
            ifd1.Long(278, static_cast<uint32_t>(thumbnail->Height()));
            ifd1.Long(279, static_cast<uint32_t>(jpeg.Size()));
            ifd1.Short(tagResolutionUnit, 2);
            ifd1.Short(512, 1);
            ifd1.Long(tagJpegOffset, 0);
            ifd1.Long(tagJpegLength, static_cast<uint32_t>(jpeg.Size()));
            ifd1.Shorts(530, {2, 2});
            const uint32_t at = ifd1.Write(out, 0);
            Patch32(out, 8 + 2 + 12 * static_cast<uint32_t>(out[8] | (out[9] << 8)), at);
            if (out.size() % 2 != 0) out.push_back(0);
            const auto data = static_cast<uint32_t>(out.size());
            out.insert(out.end(), jpeg.Memory(), jpeg.Memory() + jpeg.Size());
            Patch32(out, ifd1.ValueField(273), data);
            Patch32(out, ifd1.ValueField(tagJpegOffset), data);
        }
    }
    return out;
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

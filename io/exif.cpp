#include "io/exif.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/ie_bitmap.h"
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
// Texts of this size or more are not read.
constexpr int64_t kMaxTextBytes = 1048576;
// Pages read as thumbnails may be at most this wide and high.
constexpr int32_t kMaxThumbnailSide = 400;
// One JPEG segment holds at most this many payload bytes.
constexpr size_t kMaxSegmentPayload = 65533;

uint32_t LoadLe32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}


// ---------------------------------------------------------------------------------------
// Reading

struct TEntry {
    uint16_t Tag = 0;
    uint16_t Type = 0;
    uint32_t Count = 0;
    uint8_t Value[4] = {};  // as stored, in the structure's byte order
};

// A TIFF structure inside a stream: every read is checked against the bytes the stream holds
// after the structure's first byte, so that no offset or count taken from the data reaches
// past it.
class TTiffView {
public:
    TTiffView(TStream& stream, int64_t base) : fStream(stream), fBase(base) {
        fSize = std::max<int64_t>(0, stream.Size() - base);
    }

    // Reads the header; false when it is no TIFF header.
    bool ReadHeader(uint32_t& firstIfd) {
        uint8_t h[8];
        if (!Read(0, 8, h)) return false;
        if (h[0] == 'I' && h[1] == 'I')
            fMotorola = false;
        else if (h[0] == 'M' && h[1] == 'M')
            fMotorola = true;
        else
            return false;
        firstIfd = U32(h + 4);
        return true;
    }

    int64_t Size() const { return fSize; }
    bool Motorola() const { return fMotorola; }

    bool Read(int64_t offset, int64_t count, void* out) const {
        if (offset < 0 || count < 0 || offset > fSize || count > fSize - offset) return false;
        if (count == 0) return true;
        fStream.Seek(fBase + offset, soBeginning);
        return fStream.Read(out, count) == count;
    }

    uint16_t U16(const uint8_t* p) const {
        return fMotorola ? static_cast<uint16_t>((p[0] << 8) | p[1]) : static_cast<uint16_t>(p[0] | (p[1] << 8));
    }
    uint32_t U32(const uint8_t* p) const {
        return fMotorola ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
                         : uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
    }

    // The entries of the directory at offset (those that lie inside the data) and the offset
    // of the next directory; false when no directory is there.
    bool ReadIfd(uint32_t offset, std::vector<TEntry>& entries, uint32_t* next = nullptr) const {
        entries.clear();
        if (next != nullptr) *next = 0;
        uint8_t c[2];
        if (offset == 0 || !Read(offset, 2, c)) return false;
        const int64_t available = (fSize - offset - 2) / 12;
        const int64_t count = std::min<int64_t>(U16(c), available);
        std::vector<uint8_t> raw(static_cast<size_t>(count) * 12);
        if (!Read(int64_t{offset} + 2, static_cast<int64_t>(raw.size()), raw.data())) return false;
        entries.resize(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t* p = raw.data() + i * 12;
            TEntry& e = entries[static_cast<size_t>(i)];
            e.Tag = U16(p);
            e.Type = U16(p + 2);
            e.Count = U32(p + 4);
            std::memcpy(e.Value, p + 8, 4);
        }
        if (next != nullptr && count == U16(c)) {
            uint8_t n[4];
            if (Read(int64_t{offset} + 2 + count * 12, 4, n)) *next = U32(n);
        }
        return true;
    }

    // The value bytes of an entry, at most maxBytes of them (all when the value is shorter);
    // false when the value does not lie inside the data.
    bool ValueBytes(const TEntry& e, int64_t maxBytes, std::vector<uint8_t>& out) const {
        out.clear();
        const int64_t total = int64_t{TiffTypeSize(e.Type)} * e.Count;
        if (total <= 4) {
            out.assign(e.Value, e.Value + total);
            return true;
        }
        const int64_t offset = U32(e.Value);
        if (offset >= fSize || total > fSize - offset) return false;
        out.resize(static_cast<size_t>(std::min(total, maxBytes)));
        return Read(offset, static_cast<int64_t>(out.size()), out.data());
    }

    // The index-th value of an entry as a number; false when there is none.
    bool Number(const TEntry& e, uint32_t index, double& value) const {
        const int32_t size = TiffTypeSize(e.Type);
        if (size == 0 || index >= e.Count) return false;
        std::vector<uint8_t> bytes;
        if (int64_t{size} * e.Count <= 4) {
            bytes.assign(e.Value + index * size, e.Value + (index + 1) * size);
        } else {
            bytes.resize(static_cast<size_t>(size));
            if (!Read(int64_t{U32(e.Value)} + int64_t{index} * size, size, bytes.data())) return false;
        }
        const uint8_t* p = bytes.data();
        switch (e.Type) {
        case ttByte:
        case ttAscii:
        case ttUndefined: value = p[0]; break;
        case ttSByte: value = static_cast<int8_t>(p[0]); break;
        case ttShort: value = U16(p); break;
        case ttSShort: value = static_cast<int16_t>(U16(p)); break;
        case ttLong: value = U32(p); break;
        case ttSLong: value = static_cast<int32_t>(U32(p)); break;
        case ttRational:
        case ttSRational: {
            const uint32_t n = U32(p);
            uint32_t d = U32(p + 4);
            if (d == 0) d = 1;
            value = e.Type == ttRational ? static_cast<double>(n) / d
                                         : static_cast<double>(static_cast<int32_t>(n)) / static_cast<int32_t>(d);
            break;
        }
        case ttFloat: {
            const uint32_t bits = U32(p);
            float f;
            std::memcpy(&f, &bits, 4);
            value = f;
            break;
        }
        case ttDouble: {
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) bits = (bits << 8) | p[fMotorola ? i : 7 - i];
            std::memcpy(&value, &bits, 8);
            break;
        }
        default: return false;
        }
        if (!std::isfinite(value)) value = 0;
        return true;
    }

private:
    TStream& fStream;
    int64_t fBase = 0;
    int64_t fSize = 0;
    bool fMotorola = false;
};

// One directory's entries with the view they came from.
class TIfd {
public:
    TIfd(const TTiffView& view, uint32_t offset) : fView(view) { fValid = view.ReadIfd(offset, fEntries, &fNext); }
    bool Valid() const { return fValid; }
    uint32_t Next() const { return fNext; }
    const std::vector<TEntry>& Entries() const { return fEntries; }

    const TEntry* Find(uint16_t tag) const {
        for (const TEntry& e : fEntries)
            if (e.Tag == tag) return &e;
        return nullptr;
    }
    int32_t Integer(uint16_t tag, int32_t missing = 0) const {
        const TEntry* e = Find(tag);
        double v = 0;
        if (e == nullptr || !fView.Number(*e, 0, v)) return missing;
        return ClampedTrunc(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    }
    double Real(uint16_t tag, uint32_t index = 0) const {
        const TEntry* e = Find(tag);
        double v = 0;
        if (e == nullptr || !fView.Number(*e, index, v)) return 0;
        return v;
    }
    // An ASCII value: up to 4 bytes as stored (zero bytes included), longer ones without
    // their trailing zero bytes; texts of 1 MiB or more are not read.
    std::string Text(uint16_t tag) const {
        const TEntry* e = Find(tag);
        if (e == nullptr || TiffTypeSize(e->Type) == 0) return {};
        const int64_t total = int64_t{TiffTypeSize(e->Type)} * e->Count;
        if (total >= kMaxTextBytes) return {};
        std::vector<uint8_t> bytes;
        if (!fView.ValueBytes(*e, total, bytes)) return {};
        std::string s(bytes.begin(), bytes.end());
        if (total > 4)
            while (!s.empty() && s.back() == '\0') s.pop_back();
        return s;
    }
    std::vector<uint8_t> Bytes(uint16_t tag, int64_t maxBytes) const {
        std::vector<uint8_t> bytes;
        const TEntry* e = Find(tag);
        if (e != nullptr) fView.ValueBytes(*e, maxBytes, bytes);
        return bytes;
    }

private:
    const TTiffView& fView;
    std::vector<TEntry> fEntries;
    uint32_t fNext = 0;
    bool fValid = false;
};

// UTF-16 little-endian bytes to UTF-8, stopping at the end of the bytes; unpaired
// surrogates become U+FFFD.
std::string Utf16LeToUtf8(const std::vector<uint8_t>& bytes) {
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    while (!units.empty() && units.back() == 0) units.pop_back();
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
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

// ---------------------------------------------------------------------------------------
// The tags and their fields

using TTextField = std::string TIOParamsExifFields::*;
using TIntField = int32_t TIOParamsExifFields::*;
using TRealField = double TIOParamsExifFields::*;

struct TTextTag {
    uint16_t Tag;
    TTextField Field;
};
struct TIntTag {
    uint16_t Tag;
    TIntField Field;
    bool OnlyWhenSet;  // written only when not -1
};
struct TRealTag {
    uint16_t Tag;
    TRealField Field;
    bool Signed;       // an SRATIONAL tag
    bool OnlyWhenSet;  // written only when not -1.0
};
struct TXPTag {
    uint16_t Tag;
    TTextField Field;
};

using F = TIOParamsExifFields;

constexpr TTextTag kIfd0Texts[] = {
    {271, &F::EXIF_MAKE},     {272, &F::EXIF_MODEL},  {305, &F::EXIF_SOFTWARE},
    {306, &F::EXIF_DATETIME}, {315, &F::EXIF_ARTIST}, {33432, &F::EXIF_COPYRIGHT},
};

constexpr TXPTag kXPTexts[] = {
    {40091, &F::EXIF_XPTITLE},    {40092, &F::EXIF_XPCOMMENT}, {40093, &F::EXIF_XPAUTHOR},
    {40094, &F::EXIF_XPKEYWORDS}, {40095, &F::EXIF_XPSUBJECT},
};

constexpr TTextTag kExifTexts[] = {
    {36867, &F::EXIF_DATETIMEORIGINAL},   {36868, &F::EXIF_DATETIMEDIGITIZED}, {37520, &F::EXIF_SUBSECTIME},
    {37521, &F::EXIF_SUBSECTIMEORIGINAL}, {37522, &F::EXIF_SUBSECTIMEDIGITIZED}, {40960, &F::EXIF_FLASHPIXVERSION},
    {40964, &F::EXIF_RELATEDSOUNDFILE},   {42016, &F::EXIF_IMAGEUNIQUEID},
};

constexpr TIntTag kExifIntegers[] = {
    {34850, &F::EXIF_EXPOSUREPROGRAM, false},
    {37383, &F::EXIF_METERINGMODE, false},
    {37384, &F::EXIF_LIGHTSOURCE, false},
    {37385, &F::EXIF_FLASH, false},
    {40961, &F::EXIF_COLORSPACE, false},
    {40962, &F::EXIF_EXIFIMAGEWIDTH, false},
    {40963, &F::EXIF_EXIFIMAGEHEIGHT, false},
    {41488, &F::EXIF_FOCALPLANERESOLUTIONUNIT, false},
    {41495, &F::EXIF_SENSINGMETHOD, false},
    {41728, &F::EXIF_FILESOURCE, false},
    {41729, &F::EXIF_SCENETYPE, false},
    {41986, &F::EXIF_EXPOSUREMODE, true},
    {41987, &F::EXIF_WHITEBALANCE, true},
    {41989, &F::EXIF_FOCALLENGTHIN35MMFILM, true},
    {41990, &F::EXIF_SCENECAPTURETYPE, true},
    {41991, &F::EXIF_GAINCONTROL, true},
    {41992, &F::EXIF_CONTRAST, true},
    {41993, &F::EXIF_SATURATION, true},
    {41994, &F::EXIF_SHARPNESS, true},
    {41996, &F::EXIF_SUBJECTDISTANCERANGE, true},
};

constexpr TRealTag kExifReals[] = {
    {33434, &F::EXIF_EXPOSURETIME, false, false},
    {33437, &F::EXIF_FNUMBER, false, false},
    {37122, &F::EXIF_COMPRESSEDBITSPERPIXEL, false, false},
    {37377, &F::EXIF_SHUTTERSPEEDVALUE, true, false},
    {37378, &F::EXIF_APERTUREVALUE, false, false},
    {37379, &F::EXIF_BRIGHTNESSVALUE, true, false},
    {37380, &F::EXIF_EXPOSUREBIASVALUE, true, false},
    {37381, &F::EXIF_MAXAPERTUREVALUE, false, false},
    {37382, &F::EXIF_SUBJECTDISTANCE, false, false},
    {37386, &F::EXIF_FOCALLENGTH, false, false},
    {41486, &F::EXIF_FOCALPLANEXRESOLUTION, false, false},
    {41487, &F::EXIF_FOCALPLANEYRESOLUTION, false, false},
    {41493, &F::EXIF_EXPOSUREINDEX, false, false},
    {41988, &F::EXIF_DIGITALZOOMRATIO, false, true},
};

// GPS texts (stored in the entry when up to 4 characters).
constexpr TTextTag kGpsTexts[] = {
    {1, &F::EXIF_GPSLATITUDEREF},      {3, &F::EXIF_GPSLONGITUDEREF},      {8, &F::EXIF_GPSSATELLITES},
    {9, &F::EXIF_GPSSTATUS},           {10, &F::EXIF_GPSMEASUREMODE},      {12, &F::EXIF_GPSSPEEDREF},
    {14, &F::EXIF_GPSTRACKREF},        {16, &F::EXIF_GPSIMGDIRECTIONREF},  {18, &F::EXIF_GPSMAPDATUM},
    {19, &F::EXIF_GPSDESTLATITUDEREF}, {21, &F::EXIF_GPSDESTLONGITUDEREF}, {23, &F::EXIF_GPSDESTBEARINGREF},
    {25, &F::EXIF_GPSDESTDISTANCEREF}, {29, &F::EXIF_GPSDATESTAMP},
};

struct TGpsReals {
    uint16_t Tag;
    TRealField Fields[3];
    int Count;
};
constexpr TGpsReals kGpsReals[] = {
    {2, {&F::EXIF_GPSLATITUDEDEGREES, &F::EXIF_GPSLATITUDEMINUTES, &F::EXIF_GPSLATITUDESECONDS}, 3},
    {4, {&F::EXIF_GPSLONGITUDEDEGREES, &F::EXIF_GPSLONGITUDEMINUTES, &F::EXIF_GPSLONGITUDESECONDS}, 3},
    {6, {&F::EXIF_GPSALTITUDE}, 1},
    {7, {&F::EXIF_GPSTIMESTAMPHOUR, &F::EXIF_GPSTIMESTAMPMINUTE, &F::EXIF_GPSTIMESTAMPSECOND}, 3},
    {11, {&F::EXIF_GPSDOP}, 1},
    {13, {&F::EXIF_GPSSPEED}, 1},
    {15, {&F::EXIF_GPSTRACK}, 1},
    {17, {&F::EXIF_GPSIMGDIRECTION}, 1},
    {20, {&F::EXIF_GPSDESTLATITUDEDEGREES, &F::EXIF_GPSDESTLATITUDEMINUTES, &F::EXIF_GPSDESTLATITUDESECONDS}, 3},
    {22, {&F::EXIF_GPSDESTLONGITUDEDEGREES, &F::EXIF_GPSDESTLONGITUDEMINUTES, &F::EXIF_GPSDESTLONGITUDESECONDS}, 3},
    {24, {&F::EXIF_GPSDESTBEARING}, 1},
    {26, {&F::EXIF_GPSDESTDISTANCE}, 1},
};

enum : uint16_t {
    tagImageDescription = 270,
    tagOrientation = 274,
    tagXResolution = 282,
    tagYResolution = 283,
    tagResolutionUnit = 296,
    tagWhitePoint = 318,
    tagPrimaryChromaticities = 319,
    tagYCbCrCoefficients = 529,
    tagYCbCrPositioning = 531,
    tagReferenceBlackWhite = 532,
    tagRating = 18246,
    tagExifIfd = 34665,
    tagGpsIfd = 34853,
    tagISOSpeedRatings = 34855,
    tagExifVersion = 36864,
    tagMakerNote = 37500,
    tagUserComment = 37510,
    tagGpsVersionID = 0,
    tagGpsAltitudeRef = 5,
    tagJpegOffset = 513,
    tagJpegLength = 514,
};

// The maker note: a directory in the block's byte order whose value offsets count from the
// TIFF header, copied into the handler's little-endian stream.
void ReadMakerNote(const TTiffView& view, const TEntry& note, TIETagsHandler& handler) {
    TMemoryStream& out = handler.Stream();
    out.Clear();
    const int64_t noteBytes = int64_t{TiffTypeSize(note.Type)} * note.Count;
    if (noteBytes <= 4) return;
    const int64_t noteOffset = view.U32(note.Value);
    uint8_t c[2];
    if (noteOffset >= view.Size() || !view.Read(noteOffset, 2, c)) return;
    const int32_t count = view.U16(c);
    if (count > 256 || noteBytes < int64_t{count} * 12) return;
    std::vector<uint8_t> table(static_cast<size_t>(count) * 12);
    if (!view.Read(noteOffset + 2, static_cast<int64_t>(table.size()), table.data())) return;
    std::vector<uint8_t> entries;
    std::vector<uint8_t> data;
    const int64_t dataStart = 2 + int64_t{count} * 12;
    // The data copied may not exceed the structure's own size, however the entries share it.
    int64_t budget = view.Size();
    int32_t kept = 0;
    auto put16 = [](std::vector<uint8_t>& v, uint16_t x) {
        v.push_back(static_cast<uint8_t>(x));
        v.push_back(static_cast<uint8_t>(x >> 8));
    };
    auto put32 = [](std::vector<uint8_t>& v, uint32_t x) {
        for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    };
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = table.data() + i * 12;
        const uint16_t tag = view.U16(p);
        const uint16_t type = view.U16(p + 2);
        const uint32_t n = view.U32(p + 4);
        if (type > 12) {
            out.Clear();
            return;
        }
        const uint32_t offset = view.U32(p + 8);
        if (int64_t{n} >= view.Size() || offset == 0) continue;
        const int64_t bytes = int64_t{TiffTypeSize(type)} * n;
        put16(entries, tag);
        put16(entries, type);
        put32(entries, n);
        if (bytes > 4) {
            if (int64_t{offset} >= view.Size() || bytes > view.Size() - offset || bytes > budget) {
                entries.resize(entries.size() - 8);
                continue;
            }
            budget -= bytes;
            const size_t at = data.size();
            data.resize(at + static_cast<size_t>(bytes));
            if (!view.Read(offset, bytes, data.data() + at)) {
                data.resize(at);
                entries.resize(entries.size() - 8);
                continue;
            }
            // Multi-byte values turn little-endian with the rest of the directory.
            const int32_t size = TiffTypeSize(type);
            const int32_t unit = (type == ttRational || type == ttSRational) ? 4 : size;
            if (view.Motorola() && unit > 1)
                for (int64_t k = 0; k + unit <= bytes; k += unit) std::reverse(data.begin() + at + k, data.begin() + at + k + unit);
            put32(entries, static_cast<uint32_t>(dataStart + static_cast<int64_t>(at)));
        } else {
            uint8_t value[4];
            std::memcpy(value, p + 8, 4);
            const int32_t size = TiffTypeSize(type);
            if (view.Motorola() && size > 1)
                for (int k = 0; k + size <= 4; k += size) std::reverse(value + k, value + k + size);
            entries.insert(entries.end(), value, value + 4);
        }
        ++kept;
    }
    // Entries that were left out leave room at the end of the table, so the data offsets
    // stay valid; the count tells how many entries there are.
    std::vector<uint8_t> result;
    put16(result, static_cast<uint16_t>(kept));
    result.insert(result.end(), entries.begin(), entries.end());
    result.resize(static_cast<size_t>(dataStart), 0);
    result.insert(result.end(), data.begin(), data.end());
    out.WriteBuffer(result.data(), static_cast<int64_t>(result.size()));
    out.SetPosition(0);
    handler.ReloadTags();
}

// Reads IFD0, the EXIF IFD, the GPS IFD and the maker note into a fresh parameter record as
// the TIFF reader would (the image description into TIFF_IMAGEDESCRIPTION).
void ReadExifFields(const TTiffView& view, uint32_t ifd0Offset, TIOParamsVals& p) {
    const TIfd ifd0(view, ifd0Offset);
    p.TIFF_IMAGEDESCRIPTION = ifd0.Text(tagImageDescription);
    for (const TTextTag& t : kIfd0Texts) p.*t.Field = ifd0.Text(t.Tag);
    p.SetEXIF_Orientation(ifd0.Integer(tagOrientation, 1));
    // Resolutions are kept in dots per inch whatever the file's unit, so the unit kept with
    // them is inches; otherwise whoever reads them would take centimetres a second time.
    const int32_t unit = ifd0.Integer(tagResolutionUnit, 2);
    p.EXIF_RESOLUTIONUNIT = unit == 3 ? 2 : unit;
    const double scale = unit == 3 ? 2.54 : 1.0;
    p.SetEXIF_XResolution(ifd0.Real(tagXResolution) * scale);
    p.SetEXIF_YResolution(ifd0.Real(tagYResolution) * scale);
    for (int i = 0; i < 2; ++i) p.SetEXIF_WhitePoint(i, ifd0.Real(tagWhitePoint, i));
    for (int i = 0; i < 6; ++i) p.SetEXIF_PrimaryChromaticities(i, ifd0.Real(tagPrimaryChromaticities, i));
    for (int i = 0; i < 3; ++i) p.SetEXIF_YCbCrCoefficients(i, ifd0.Real(tagYCbCrCoefficients, i));
    for (int i = 0; i < 6; ++i) p.SetEXIF_ReferenceBlackWhite(i, ifd0.Real(tagReferenceBlackWhite, i));
    p.EXIF_YCBCRPOSITIONING = ifd0.Integer(tagYCbCrPositioning);
    p.EXIF_XPRATING = ifd0.Integer(tagRating, -1);
    for (const TXPTag& t : kXPTexts) p.*t.Field = Utf16LeToUtf8(ifd0.Bytes(t.Tag, kMaxTextBytes));

    const uint32_t exifOffset = static_cast<uint32_t>(ifd0.Integer(tagExifIfd));
    const TIfd exif(view, exifOffset != ifd0Offset ? exifOffset : 0);
    for (const TTextTag& t : kExifTexts) p.*t.Field = exif.Text(t.Tag);
    p.EXIF_EXIFVERSION = exif.Text(tagExifVersion);
    for (const TIntTag& t : kExifIntegers) p.*t.Field = exif.Integer(t.Tag);
    for (const TRealTag& t : kExifReals) p.*t.Field = exif.Real(t.Tag);
    for (int i = 0; i < 2; ++i) p.SetEXIF_ISOSpeedRatings(i, Trunc(exif.Real(tagISOSpeedRatings, i)));
    const std::string comment = exif.Text(tagUserComment);
    p.EXIF_USERCOMMENTCODE = comment.substr(0, std::min<size_t>(8, comment.size()));
    p.EXIF_USERCOMMENT = comment.size() > 8 ? comment.substr(8) : std::string();
    if (const TEntry* note = exif.Find(tagMakerNote))
        ReadMakerNote(view, *note, p.EXIF_MAKERNOTE);
    else
        p.EXIF_MAKERNOTE.Stream().Clear();

    const uint32_t gpsOffset = static_cast<uint32_t>(ifd0.Integer(tagGpsIfd));
    const TIfd gps(view, gpsOffset != ifd0Offset ? gpsOffset : 0);
    if (const TEntry* e = gps.Find(tagGpsVersionID)) {
        std::vector<uint8_t> bytes;
        view.ValueBytes(*e, 64, bytes);
        std::string version;
        for (size_t i = 0; i < bytes.size(); ++i) version += (i > 0 ? "." : "") + std::to_string(bytes[i]);
        p.EXIF_GPSVERSIONID = version;
    } else {
        p.EXIF_GPSVERSIONID.clear();
    }
    for (const TTextTag& t : kGpsTexts) p.*t.Field = gps.Text(t.Tag);
    p.EXIF_GPSALTITUDEREF = gps.Find(tagGpsAltitudeRef) != nullptr ? std::to_string(gps.Integer(tagGpsAltitudeRef)) : "";
    for (const TGpsReals& t : kGpsReals)
        for (int i = 0; i < t.Count; ++i) p.*t.Fields[i] = gps.Real(t.Tag, i);
}

// The width and height in the frame header of the JPEG data; false when there is none.
bool JpegFrameSize(const std::vector<uint8_t>& jpeg, int32_t& width, int32_t& height) {
    size_t pos = 2;
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return false;
    while (pos + 4 <= jpeg.size()) {
        if (jpeg[pos] != 0xFF) return false;
        const uint8_t marker = jpeg[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        const size_t length = (size_t{jpeg[pos + 2]} << 8) | jpeg[pos + 3];
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (pos + 9 > jpeg.size()) return false;
            height = (jpeg[pos + 5] << 8) | jpeg[pos + 6];
            width = (jpeg[pos + 7] << 8) | jpeg[pos + 8];
            return true;
        }
        if (marker == 0xD9 || marker == 0xDA || length < 2) return false;
        pos += 2 + length;
    }
    return false;
}

// Uncompressed chunky strips of 8-bit gray or RGB samples.
bool DecodeUncompressedPage(const TTiffView& view, const TIfd& ifd, int32_t width, int32_t height, TIEBitmap& out) {
    const int32_t samples = ifd.Integer(277, 1);
    const int32_t photometric = ifd.Integer(262, samples >= 3 ? 2 : 1);
    if (ifd.Integer(258, 1) != 8 || ifd.Integer(284, 1) != 1 || (samples != 1 && samples != 3) ||
        (samples == 3 && photometric != 2) || (samples == 1 && photometric > 1))
        return false;
    const TEntry* offsets = ifd.Find(273);
    if (offsets == nullptr) return false;
    int64_t rowsPerStrip = ifd.Integer(278, height);
    if (rowsPerStrip <= 0 || rowsPerStrip > height) rowsPerStrip = height;
    const int64_t rowBytes = int64_t{width} * samples;
    const uint32_t strips = static_cast<uint32_t>((height + rowsPerStrip - 1) / rowsPerStrip);
    if (offsets->Count < strips) return false;
    if (!out.Allocate(width, height, ie24RGB)) return false;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (int32_t y = 0; y < height; ++y) {
        double stripOffset = 0;
        if (!view.Number(*offsets, static_cast<uint32_t>(y / rowsPerStrip), stripOffset)) return false;
        if (stripOffset < 0 || stripOffset > 4294967295.0) return false;
        const int64_t at = static_cast<int64_t>(stripOffset) + (y % rowsPerStrip) * rowBytes;
        if (!view.Read(at, rowBytes, row.data())) return false;
        uint8_t* dst = out.GetScanline(y);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* s = row.data() + x * samples;
            const uint8_t r = s[0];
            const uint8_t g = samples == 3 ? s[1] : s[0];
            const uint8_t b = samples == 3 ? s[2] : s[0];
            const uint8_t v0 = photometric == 0 ? static_cast<uint8_t>(255 - r) : r;
            dst[x * 3 + 0] = samples == 3 ? b : v0;
            dst[x * 3 + 1] = samples == 3 ? g : v0;
            dst[x * 3 + 2] = v0;
        }
    }
    return true;
}

// Decodes page index (0 or 1) of the structure as a thumbnail: refused (false) when either
// side exceeds 400 pixels or the page is coded in a way not handled here.
bool DecodeThumbnailPage(const TTiffView& view, uint32_t ifd0Offset, int32_t index, TIEBitmap& out) {
    uint32_t offset = ifd0Offset;
    for (int32_t i = 0; i < index && offset != 0; ++i) {
        const TIfd ifd(view, offset);
        const uint32_t next = ifd.Valid() ? ifd.Next() : 0;
        offset = next != offset ? next : 0;
    }
    if (offset == 0) return false;
    const TIfd page(view, offset);
    if (!page.Valid()) return false;
    const TEntry* jpegOffset = page.Find(tagJpegOffset);
    const int32_t compression = page.Integer(259, 1);
    if (jpegOffset != nullptr && page.Find(tagJpegLength) != nullptr) {
        const int64_t at = static_cast<uint32_t>(page.Integer(tagJpegOffset));
        const int64_t length = static_cast<uint32_t>(page.Integer(tagJpegLength));
        if (at <= 0 || at >= view.Size() || length <= 0 || length > view.Size() - at) return false;
        std::vector<uint8_t> jpeg(static_cast<size_t>(length));
        if (!view.Read(at, length, jpeg.data())) return false;
        int32_t width = 0;
        int32_t height = 0;
        if (!JpegFrameSize(jpeg, width, height) || width <= 0 || height <= 0 || width > kMaxThumbnailSide ||
            height > kMaxThumbnailSide)
            return false;
        const TEXIFThumbnailCoder& coder = EXIFThumbnailCoder();
        if (coder.Decode == nullptr) return false;
        TIEMemStream stream(jpeg.data(), length);
        if (coder.Decode(stream, out)) return true;
        out.FreeImage(true);
        return false;
    }
    const int32_t width = page.Integer(256);
    const int32_t height = page.Integer(257);
    if (compression != 1 || width <= 0 || height <= 0 || width > kMaxThumbnailSide || height > kMaxThumbnailSide)
        return false;
    if (DecodeUncompressedPage(view, page, width, height, out)) return true;
    out.FreeImage(true);
    return false;
}

// The target's thumbnail, made when missing and emptied.
TIEBitmap& EmptyThumbnail(TIOParamsVals& params) {
    if (!params.EXIF_THUMBNAIL) params.EXIF_THUMBNAIL = std::make_unique<TIEBitmap>();
    params.EXIF_THUMBNAIL->FreeImage(true);
    return *params.EXIF_THUMBNAIL;
}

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

bool LoadEXIFFromBuffer(const uint8_t* data, int64_t size, TIOParamsVals& params) {
    if (!IsEXIFBlock(data, size)) return false;
    TIOParamsVals temporary(params.Owner());
    TIEMemStream stream(data + kExifHeaderSize, std::max<int64_t>(0, size - kExifHeaderSize));
    TIEBitmap& thumbnail = EmptyThumbnail(params);
    TTiffView view(stream, 0);
    uint32_t ifd0 = 0;
    if (!view.ReadHeader(ifd0)) ifd0 = 0;
    ReadExifFields(view, ifd0, temporary);
    CopyEXIFFields(temporary, params);
    params.EXIF_HASEXIF = true;
    if (ifd0 != 0 && DecodeThumbnailPage(view, ifd0, 1, thumbnail))
        ApplyEXIFOrientation(thumbnail, params.TIFF_ORIENTATION());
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

bool ReadEXIFFromTIFFStream(TStream& stream, TIOParamsVals& params) {
    const int64_t start = stream.Position();
    TIOParamsVals temporary(params.Owner());
    TIEBitmap& thumbnail = EmptyThumbnail(params);
    TTiffView view(stream, start);
    uint32_t ifd0 = 0;
    if (!view.ReadHeader(ifd0)) ifd0 = 0;
    ReadExifFields(view, ifd0, temporary);
    CopyEXIFFields(temporary, params);
    params.EXIF_HASEXIF = true;
    TIEBitmap a;
    TIEBitmap b;
    // A page that decodes to nothing but zero bytes is no usable preview.
    auto usable = [](TIEBitmap& bitmap) {
        if (bitmap.IsEmpty()) return false;
        const int64_t rowBytes = int64_t{bitmap.Width()} * 3;
        for (int32_t y = 0; y < bitmap.Height(); ++y) {
            const uint8_t* row = bitmap.GetScanline(y);
            for (int64_t x = 0; x < rowBytes; ++x)
                if (row[x] != 0) return true;
        }
        return false;
    };
    if (ifd0 != 0) {
        DecodeThumbnailPage(view, ifd0, 0, a);
        DecodeThumbnailPage(view, ifd0, 1, b);
    }
    const bool aUsable = usable(a);
    const bool bUsable = usable(b);
    if (aUsable && (!bUsable || a.Width() < b.Width()))
        thumbnail.Assign(&a);
    else if (bUsable)
        thumbnail.Assign(&b);
    stream.SetPosition(start);
    return true;
}

#include "codecs/tiff/tiff_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "codecs/packbits.h"
#include "codecs/tiff/ccitt.h"
#include "codecs/tiff/tiff_directory.h"
#include "codecs/tiff/tiff_tags.h"
#include "imaging/color_ops.h"
#include "imaging/histogram.h"
#include "imaging/ie_bitmap.h"
#include "imaging/parallel_rows.h"
#include "imaging/quantizer.h"
#include "io/codec_progress.h"
#include "io/exif_tags.h"
#include "io/icc.h"
#include "io/imaging_annot.h"
#include "io/io_params.h"
#include "io/io_startup.h"
#include "io/jpeg_codec.h"
#include "io/tiff_field_types.h"
#include "platform/arith.h"
#include "platform/exception.h"
#include "platform/streams.h"

namespace {

using namespace tiff_tags;

// The uncompressed bytes one strip holds at most (the last row may cross it).
constexpr int64_t kStripBytes = 524288;
// Offsets in a TIFF are 32-bit.
constexpr int64_t kMaxOffset = 0xFFFFFFFFLL;

void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// UTF-8 to UTF-16 code units; bytes that are no valid UTF-8 stand for themselves (Latin-1).
std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    auto cont = [&](size_t i) { return i < n && (s[i] & 0xC0) == 0x80; };
    for (size_t i = 0; i < n;) {
        uint32_t cp = s[i];
        size_t len = 1;
        if (cp >= 0xC0 && cp < 0xE0 && cont(i + 1)) {
            cp = ((cp & 0x1F) << 6) | (s[i + 1] & 0x3F);
            len = 2;
        } else if (cp >= 0xE0 && cp < 0xF0 && cont(i + 1) && cont(i + 2)) {
            cp = ((cp & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            len = 3;
        } else if (cp >= 0xF0 && cp < 0xF5 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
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

// The output of one call: the stream, the TIFF header's position, and the failure flag.
// Every position written into the file is counted from the header.
class TTiffOutput {
public:
    TTiffOutput(TStream& stream, int64_t base, TCodecProgress& progress)
        : fStream(stream), fBase(base), fProgress(progress) {}

    TStream& Stream() { return fStream; }
    bool Failed() const { return fFailed || fProgress.Aborting(); }
    void Fail() {
        fFailed = true;
        fProgress.Abort();
    }

    void Write(const void* data, int64_t count) {
        if (fFailed || count <= 0) return;
        try {
            if (fStream.Write(data, count) < count) Fail();
        } catch (const EInOutError&) {
            Fail();
        }
    }
    // The current position relative to the header; a position beyond 4 GiB cannot be
    // stored and fails the write.
    uint32_t Offset() {
        const int64_t at = fStream.Position() - fBase;
        if (at < 0 || at > kMaxOffset) {
            Fail();
            return 0;
        }
        return static_cast<uint32_t>(at);
    }
    // Pads with a zero byte to an even position and gives it.
    uint32_t AlignedOffset() {
        if (((fStream.Position() - fBase) & 1) != 0) {
            const uint8_t zero = 0;
            Write(&zero, 1);
        }
        return Offset();
    }
    void Patch32(int64_t offset, uint32_t value) {
        if (fFailed) return;
        const int64_t end = fStream.Position();
        uint8_t bytes[4];
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
        fStream.SetPosition(fBase + offset);
        Write(bytes, 4);
        fStream.SetPosition(end);
    }

private:
    TStream& fStream;
    int64_t fBase;
    TCodecProgress& fProgress;
    bool fFailed = false;
};

// The entries of one directory, built while the page is written: values of up to 4 bytes
// sit in the entry, longer ones go to the stream at once (at an even position) and the
// entry holds their offset.
class TTiffTagList {
public:
    explicit TTiffTagList(TTiffOutput& out) : fOut(out) {}

    void Add(uint16_t tag, uint16_t type, uint32_t count, const uint8_t* data, size_t size) {
        TEntry e{tag, type, count, {}};
        if (size <= 4) {
            if (size > 0) std::memcpy(e.Value.data(), data, size);
        } else {
            const uint32_t at = fOut.AlignedOffset();
            fOut.Write(data, static_cast<int64_t>(size));
            for (int i = 0; i < 4; ++i) e.Value[static_cast<size_t>(i)] = static_cast<uint8_t>(at >> (8 * i));
        }
        Replace(e);
    }
    void Add(uint16_t tag, uint16_t type, uint32_t count, const std::vector<uint8_t>& data) {
        Add(tag, type, count, data.data(), data.size());
    }
    void AddShortTag(uint16_t tag, int32_t value) {
        std::vector<uint8_t> v;
        Put16(v, static_cast<uint32_t>(value));
        Add(tag, ttShort, 1, v);
    }
    void AddLongTag(uint16_t tag, uint32_t value) {
        std::vector<uint8_t> v;
        Put32(v, value);
        Add(tag, ttLong, 1, v);
    }
    void AddByteTag(uint16_t tag, uint8_t value) { Add(tag, ttByte, 1, &value, 1); }
    void AddShortArrayTag(uint16_t tag, std::span<const int32_t> values) {
        std::vector<uint8_t> v;
        for (int32_t x : values) Put16(v, static_cast<uint32_t>(x));
        Add(tag, ttShort, static_cast<uint32_t>(values.size()), v);
    }
    void AddLongArrayTag(uint16_t tag, std::span<const uint32_t> values) {
        std::vector<uint8_t> v;
        for (uint32_t x : values) Put32(v, x);
        Add(tag, ttLong, static_cast<uint32_t>(values.size()), v);
    }
    void AddRationalTag(uint16_t tag, int32_t numerator, int32_t denominator) {
        std::vector<uint8_t> v;
        Put32(v, static_cast<uint32_t>(numerator));
        Put32(v, static_cast<uint32_t>(denominator));
        Add(tag, ttRational, 1, v);
    }
    // Reals as rationals. Unsigned tags cannot hold a negative value: it is written as 0.
    void AddRationalArrayTag(uint16_t tag, std::span<const double> values, bool isSigned = false) {
        std::vector<uint8_t> v;
        for (double x : values) {
            int32_t n = 0, d = 1;
            RealToRational(isSigned || x > 0 ? x : 0, n, d);
            Put32(v, static_cast<uint32_t>(n));
            Put32(v, static_cast<uint32_t>(d));
        }
        Add(tag, isSigned ? ttSRational : ttRational, static_cast<uint32_t>(values.size()), v);
    }
    // Nothing for empty text; more than 4 characters with a terminating NUL counted.
    void AddAsciiTag(uint16_t tag, const std::string& text) {
        if (text.empty()) return;
        if (text.size() <= 4) {
            AddShortAsciiTag(tag, text);
            return;
        }
        std::vector<uint8_t> v(text.begin(), text.end());
        v.push_back(0);
        Add(tag, ttAscii, static_cast<uint32_t>(v.size()), v);
    }
    // Up to 4 characters in the entry, counted without NUL (also an empty text, count 0).
    void AddShortAsciiTag(uint16_t tag, const std::string& text) {
        const std::string t = text.substr(0, std::min<size_t>(4, text.size()));
        Add(tag, ttAscii, static_cast<uint32_t>(t.size()), reinterpret_cast<const uint8_t*>(t.data()), t.size());
    }
    // Up to 4 bytes in the entry as BYTE.
    void AddShortByteTag(uint16_t tag, const std::string& bytes) {
        const std::string t = bytes.substr(0, std::min<size_t>(4, bytes.size()));
        Add(tag, ttByte, static_cast<uint32_t>(t.size()), reinterpret_cast<const uint8_t*>(t.data()), t.size());
    }
    // Windows text: BYTE, the UTF-16 text and a 2-byte NUL; nothing for empty text.
    void AddWideTag(uint16_t tag, const std::string& text) {
        if (text.empty()) return;
        std::vector<uint8_t> v;
        for (char16_t c : Utf8ToUtf16(text)) Put16(v, c);
        Put16(v, 0);
        Add(tag, ttByte, static_cast<uint32_t>(v.size()), v);
    }

    // The directory at the next even position: count, entries sorted by tag, next offset.
    // Returns its offset.
    uint32_t WriteDirectory(uint32_t next) {
        std::stable_sort(fEntries.begin(), fEntries.end(), [](const TEntry& a, const TEntry& b) { return a.Tag < b.Tag; });
        const uint32_t at = fOut.AlignedOffset();
        std::vector<uint8_t> dir;
        Put16(dir, static_cast<uint32_t>(fEntries.size()));
        for (const TEntry& e : fEntries) {
            Put16(dir, e.Tag);
            Put16(dir, e.Type);
            Put32(dir, e.Count);
            dir.insert(dir.end(), e.Value.begin(), e.Value.end());
        }
        Put32(dir, next);
        fOut.Write(dir.data(), static_cast<int64_t>(dir.size()));
        return at;
    }

private:
    struct TEntry {
        uint16_t Tag;
        uint16_t Type;
        uint32_t Count;
        std::array<uint8_t, 4> Value{};
    };
    // A tag added twice keeps its last value: a directory holds each tag once.
    void Replace(const TEntry& e) {
        for (TEntry& old : fEntries)
            if (old.Tag == e.Tag) {
                old = e;
                return;
            }
        fEntries.push_back(e);
    }

    TTiffOutput& fOut;
    std::vector<TEntry> fEntries;
};

// ---------------------------------------------------------------------------------------
// EXIF and GPS directories, by the table the reader reads them by.

// The maker note's directory as one block to be stored at offset `at`: the entries whose
// values are under 1024 bytes, their long values behind the entries (each padded to an
// even length) with offsets counted from the TIFF header.
std::vector<uint8_t> MakerNoteBlock(const TIETagsHandler& handler, uint32_t at) {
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
        const int64_t bytes = int64_t{type == 0 ? 1 : TiffTypeSize(type)} * Le32(e + 4);
        if (type > 12 || bytes >= 1024) continue;
        if (bytes > 4) {
            const int64_t offset = Le32(e + 8);
            if (offset > size || bytes > size - offset) continue;
        }
        kept.push_back({e, bytes});
    }
    std::vector<uint8_t> out;
    Put16(out, static_cast<uint32_t>(kept.size()));
    const size_t dataStart = 2 + kept.size() * 12;
    std::vector<uint8_t> data;
    for (const TKept& k : kept) {
        out.insert(out.end(), k.Entry, k.Entry + 8);
        if (k.Bytes > 4) {
            Put32(out, static_cast<uint32_t>(at + dataStart + data.size()));
            const uint8_t* value = p + Le32(k.Entry + 8);
            data.insert(data.end(), value, value + k.Bytes);
            if (data.size() % 2 != 0) data.push_back(0);
        } else {
            out.insert(out.end(), k.Entry + 8, k.Entry + 12);
        }
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

void AddMakerNoteTag(TTiffTagList& list, TTiffOutput& out, const TIOParamsVals& p) {
    // The block goes to the next even position, which its long values' offsets count on.
    const uint32_t at = out.AlignedOffset();
    const std::vector<uint8_t> note = MakerNoteBlock(p.EXIF_MAKERNOTE, at);
    if (!note.empty()) list.Add(exif_tags::tagMakerNote, ttUndefined, static_cast<uint32_t>(note.size()), note);
}

// A value the parameters hold (a field unset reads as 0, or -1 where 0 is a value of its own):
// only those are written, so no tag claims a value the picture never had.
bool RealSet(const exif_tags::TRealTag& t, double v) { return t.OnlyWhenSet ? v != -1.0 : v != 0; }
bool IntegerSet(const exif_tags::TIntTag& t, int32_t v) { return t.OnlyWhenSet ? v != -1 : v != 0; }

bool ExifDirectoryHasTags(const TIOParamsVals& p) {
    using namespace exif_tags;
    for (const TRealTag& t : kExifReals)
        if (RealSet(t, p.*t.Field)) return true;
    for (const TIntTag& t : kExifIntegers)
        if (IntegerSet(t, p.*t.Field)) return true;
    for (const TTextTag& t : kExifTexts)
        if (!(p.*t.Field).empty()) return true;
    return p.GetEXIF_ISOSpeedRatings(0) != 0 || p.GetEXIF_ISOSpeedRatings(1) != 0 || !p.EXIF_EXIFVERSION.empty() ||
           !(p.EXIF_USERCOMMENTCODE + p.EXIF_USERCOMMENT).empty() ||
           const_cast<TMemoryStream&>(p.EXIF_MAKERNOTE.Stream()).Size() >= 12;
}

// The four characters of a version field, as the four undefined bytes it is.
void AddVersionTag(TTiffTagList& list, uint16_t tag, std::string text) {
    text.resize(4, '0');
    list.Add(tag, ttUndefined, 4, reinterpret_cast<const uint8_t*>(text.data()), 4);
}

// The EXIF directory; for the block of a JPEG file (jpegBlock) also the tags a JPEG reader
// requires of it. Versions, the user comment and the file source and scene type are the
// undefined bytes they are; a directory without one set value is not written (0).
uint32_t WriteTiffExifDirectory(TTiffOutput& out, const TIOParamsVals& p, bool jpegBlock) {
    using namespace exif_tags;
    if (!ExifDirectoryHasTags(p)) return 0;
    TTiffTagList exif(out);
    for (const TRealTag& t : kExifReals)
        if (RealSet(t, p.*t.Field)) {
            const double v = p.*t.Field;
            exif.AddRationalArrayTag(t.Tag, std::span<const double>(&v, 1), t.Signed);
        }
    for (const TIntTag& t : kExifIntegers) {
        const int32_t v = p.*t.Field;
        if (!IntegerSet(t, v)) continue;
        if (t.Tag == tagFileSource || t.Tag == tagSceneType) {
            const uint8_t byte = static_cast<uint8_t>(v);
            exif.Add(t.Tag, ttUndefined, 1, &byte, 1);
        } else if ((t.Tag == tagPixelXDimension || t.Tag == tagPixelYDimension) && (!jpegBlock || v > 0xFFFF)) {
            // The picture's size in a TIFF file is a LONG, the only type libtiff's readers
            // accept for it; a JPEG's block keeps the SHORT that fits every size it can hold.
            exif.AddLongTag(t.Tag, static_cast<uint32_t>(std::max(0, v)));
        } else {
            exif.AddShortTag(t.Tag, v);
        }
    }
    // A directory needs to say which colour space its picture is in: uncalibrated when unknown.
    if (p.EXIF_COLORSPACE == 0) exif.AddShortTag(tagColorSpace, 0xFFFF);
    const int32_t iso[2] = {p.GetEXIF_ISOSpeedRatings(0), p.GetEXIF_ISOSpeedRatings(1)};
    // A camera that wrote one speed gets one back: a second value of 0 would read as a second
    // speed ("200, 0") rather than as no value.
    if (iso[1] != 0) exif.AddShortArrayTag(tagISOSpeedRatings, iso);
    else if (iso[0] != 0) exif.AddShortArrayTag(tagISOSpeedRatings, std::span<const int32_t>(iso, 1));
    AddVersionTag(exif, tagExifVersion, p.EXIF_EXIFVERSION.empty() ? "0230" : p.EXIF_EXIFVERSION);
    AddVersionTag(exif, tagFlashPixVersion, p.EXIF_FLASHPIXVERSION.empty() ? "0100" : p.EXIF_FLASHPIXVERSION);
    for (const TTextTag& t : kExifTexts)
        if (t.Tag != tagFlashPixVersion) exif.AddAsciiTag(t.Tag, p.*t.Field);
    if (const std::string text = p.EXIF_USERCOMMENTCODE + p.EXIF_USERCOMMENT; !text.empty()) {
        // The comment's first eight bytes name its character code; a text without one is ASCII.
        const std::string comment =
            p.EXIF_USERCOMMENTCODE.empty() ? std::string("ASCII\0\0\0", 8) + p.EXIF_USERCOMMENT : text;
        exif.Add(tagUserComment, ttUndefined, static_cast<uint32_t>(comment.size()),
                 reinterpret_cast<const uint8_t*>(comment.data()), comment.size());
    }
    if (jpegBlock) {
        // The compressed picture's components: Y, Cb, Cr, as every JPEG this program writes.
        const uint8_t components[4] = {1, 2, 3, 0};
        exif.Add(tagComponentsConfiguration, ttUndefined, 4, components, 4);
    }
    AddMakerNoteTag(exif, out, p);
    return exif.WriteDirectory(0);
}

uint32_t WriteTiffGpsDirectory(TTiffOutput& out, const TIOParamsVals& p) {
    using namespace exif_tags;
    TTiffTagList gps(out);
    const std::string version = DottedStringToBytes(p.EXIF_GPSVERSIONID);
    gps.Add(tagGpsVersionID, ttByte, static_cast<uint32_t>(version.size()),
            reinterpret_cast<const uint8_t*>(version.data()), version.size());
    for (const TTextTag& t : kGpsTexts) {
        // The reference letters are stored in the entry, also when empty; the longer texts
        // only when set.
        if (t.Tag == 8 || t.Tag == 18 || t.Tag == 29)
            gps.AddAsciiTag(t.Tag, p.*t.Field);
        else
            gps.AddShortAsciiTag(t.Tag, p.*t.Field);
    }
    int altitudeRef = 0;
    std::from_chars(p.EXIF_GPSALTITUDEREF.data(), p.EXIF_GPSALTITUDEREF.data() + p.EXIF_GPSALTITUDEREF.size(),
                    altitudeRef);
    gps.AddByteTag(tagGpsAltitudeRef, static_cast<uint8_t>(altitudeRef));
    for (const TGpsReals& t : kGpsReals) {
        double v[3] = {};
        for (int i = 0; i < t.Count; ++i) v[i] = p.*t.Fields[i];
        gps.AddRationalArrayTag(t.Tag, std::span<const double>(v, static_cast<size_t>(t.Count)));
    }
    return gps.WriteDirectory(0);
}

// The camera tags of the main directory and its EXIF and GPS sub-directories.
void WriteTiffExifTags(TTiffTagList& list, TTiffOutput& out, const TIOParamsVals& p, bool jpegBlock) {
    using namespace exif_tags;
    list.AddAsciiTag(tagImageDescription, p.EXIF_IMAGEDESCRIPTION);
    // Resolutions are whole dots per inch.
    auto resolution = [&](uint16_t tag, double value) {
        if (value != 0) list.AddRationalTag(tag, std::max(0, Trunc(value)), 1);
    };
    resolution(tagXResolution, p.EXIF_XRESOLUTION());
    resolution(tagYResolution, p.EXIF_YRESOLUTION());
    list.AddShortTag(tagOrientation, p.TIFF_ORIENTATION());
    list.AddShortTag(tagResolutionUnit, 2);
    if (p.EXIF_XPRATING >= 0) list.AddShortTag(tagRating, p.EXIF_XPRATING);
    for (const TXPTag& t : kXPTexts) list.AddWideTag(t.Tag, p.*t.Field);
    for (const TTextTag& t : kIfd0Texts) list.AddAsciiTag(t.Tag, p.*t.Field);
    // The colour tables go in only when the source had them: a table of zeros states a
    // colour space no picture has.
    const auto anySet = [](std::span<const double> values) {
        return std::any_of(values.begin(), values.end(), [](double v) { return v != 0; });
    };
    const double white[2] = {p.GetEXIF_WhitePoint(0), p.GetEXIF_WhitePoint(1)};
    if (anySet(white)) list.AddRationalArrayTag(tagWhitePoint, white);
    // A JPEG's chroma samples are centred unless its block says otherwise.
    const int32_t positioning = p.EXIF_YCBCRPOSITIONING == 0 && jpegBlock ? 1 : p.EXIF_YCBCRPOSITIONING;
    if (positioning != 0) list.AddShortTag(tagYCbCrPositioning, positioning);
    double primaries[6], blackWhite[6], coefficients[3];
    for (int32_t i = 0; i < 6; ++i) primaries[i] = p.GetEXIF_PrimaryChromaticities(i);
    for (int32_t i = 0; i < 6; ++i) blackWhite[i] = p.GetEXIF_ReferenceBlackWhite(i);
    for (int32_t i = 0; i < 3; ++i) coefficients[i] = p.GetEXIF_YCbCrCoefficients(i);
    if (anySet(primaries)) list.AddRationalArrayTag(tagPrimaryChromaticities, primaries);
    if (anySet(coefficients)) list.AddRationalArrayTag(tagYCbCrCoefficients, coefficients);
    if (anySet(blackWhite)) list.AddRationalArrayTag(tagReferenceBlackWhite, blackWhite);

    if (const uint32_t exif = WriteTiffExifDirectory(out, p, jpegBlock); exif != 0) list.AddLongTag(tagExifIfd, exif);
    if (!p.EXIF_GPSVERSIONID.empty()) list.AddLongTag(tagGpsIfd, WriteTiffGpsDirectory(out, p));
}

// ---------------------------------------------------------------------------------------
// The page's layout

struct TPageLayout {
    int32_t Compression = 1;    // the tag's value
    int32_t Photometric = 2;    // the tag's value
    int32_t T4Options = 0;
    int32_t Predictor = 1;
    bool Invert = false;        // fax pages store white as 0
    bool WriteAlpha = false;    // a fourth sample from the alpha channel
    int32_t JpegColorSpace = 2; // of the JPEG coder for compressions 6 and 7
    TTiffLzwCompressProc Lzw = nullptr;
};

int32_t CompressionTag(int32_t code) {
    switch (code) {
    case 1: return 2;
    case 2:
    case 3: return 3;
    case 4: return 4;
    case 5: return 5;
    case 6: return 6;
    case 7: return 7;
    case 8: return 32773;
    case 9:
    case 10: return 32946;
    default: return 1;
    }
}

bool IsFax(int32_t compression) { return compression >= 2 && compression <= 4; }

// Whether the alpha channel holds anything but opaque pixels.
bool HasTransparency(TIEBitmap& bitmap) {
    if (!bitmap.HasAlphaChannel()) return false;
    TIEBitmap* alpha = bitmap.GetAlphaChannel();
    if (alpha == nullptr || alpha->Width() != bitmap.Width() || alpha->Height() != bitmap.Height()) return false;
    for (int32_t y = 0; y < alpha->Height(); ++y) {
        const uint8_t* row = alpha->GetScanline(y);
        for (int32_t x = 0; x < alpha->Width(); ++x)
            if (row[x] != 255) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Strips

// A zlib stream of a whole strip, made on every core: the strip is cut into pieces of
// kDeflatePiece bytes, each piece deflated on its own with the 32 KiB before it as its
// dictionary and ended on a byte boundary (a sync flush, the last piece a finish), so that
// the pieces join into one stream any inflater reads. Where the pieces are cut does not
// depend on the number of threads, so neither do the bytes; a strip of one piece is the
// stream a plain deflate of it gives.
constexpr int64_t kDeflatePiece = int64_t{1} << 20;

bool DeflatePiece(const uint8_t* data, int64_t start, int64_t length, bool last, int level,
                  std::vector<uint8_t>& coded) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    const int64_t window = std::min<int64_t>(start, 32768);
    bool ok = window == 0 || deflateSetDictionary(&z, data + start - window, static_cast<uInt>(window)) == Z_OK;
    coded.resize(deflateBound(&z, static_cast<uLong>(length)) + 64);
    z.next_in = const_cast<Bytef*>(data + start);
    z.avail_in = static_cast<uInt>(length);
    size_t used = 0;
    while (ok) {
        z.next_out = coded.data() + used;
        z.avail_out = static_cast<uInt>(coded.size() - used);
        const int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        used = coded.size() - z.avail_out;
        if (result == Z_STREAM_ERROR) ok = false;
        else if (last ? result == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0) break;
        else coded.resize(coded.size() * 2);
    }
    deflateEnd(&z);
    coded.resize(used);
    return ok;
}

template <class Write>
bool DeflateInPieces(const uint8_t* data, int64_t size, int level, Write write) {
    const int64_t pieces = std::max<int64_t>(1, (size + kDeflatePiece - 1) / kDeflatePiece);
    std::vector<std::vector<uint8_t>> coded(static_cast<size_t>(pieces));
    std::vector<uLong> sums(static_cast<size_t>(pieces));
    std::atomic<bool> failed{false};
    parallel_rows::ForEachBand(0, pieces, kDeflatePiece, true, [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) {
            const int64_t start = i * kDeflatePiece, length = std::min(kDeflatePiece, size - start);
            if (!DeflatePiece(data, start, length, i + 1 == pieces, level, coded[static_cast<size_t>(i)]))
                failed = true;
            sums[static_cast<size_t>(i)] = adler32(adler32(0, nullptr, 0), data + start, static_cast<uInt>(length));
        }
    });
    if (failed) return false;
    // The zlib header of a 32 KiB window with the level's hint, as deflateInit writes it.
    const int actual = level == Z_DEFAULT_COMPRESSION ? 6 : level;
    const uint8_t cmf = 0x78;
    uint8_t flg = static_cast<uint8_t>((actual < 2 ? 0 : actual < 6 ? 1 : actual == 6 ? 2 : 3) << 6);
    flg = static_cast<uint8_t>(flg + 31 - (cmf * 256 + flg) % 31);
    const uint8_t header[2] = {cmf, flg};
    write(header, 2);
    uLong sum = sums[0];
    for (int64_t i = 0; i < pieces; ++i) {
        const std::vector<uint8_t>& piece = coded[static_cast<size_t>(i)];
        write(piece.data(), static_cast<int64_t>(piece.size()));
        if (i > 0) sum = adler32_combine(sum, sums[static_cast<size_t>(i)], static_cast<z_off_t>(std::min(kDeflatePiece, size - i * kDeflatePiece)));
    }
    const uint8_t trailer[4] = {static_cast<uint8_t>(sum >> 24), static_cast<uint8_t>(sum >> 16),
                                static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum)};
    write(trailer, 4);
    return true;
}

// The coder of the strips' rows: every strip is one complete unit of its compression.
class TStripCoder {
public:
    TStripCoder(TTiffOutput& out, const TPageLayout& layout, int32_t width, int32_t fillOrder, int32_t zipLevel,
                int64_t stripRows)
        : fOut(out), fLayout(layout), fWidth(width), fFillOrder(fillOrder), fZipLevel(zipLevel), fStripRows(stripRows) {}
    ~TStripCoder() {
        if (fLzw != nullptr && fLayout.Lzw != nullptr) fLayout.Lzw(nullptr, 0, fBuffer, fLzw);
    }
    TStripCoder(const TStripCoder&) = delete;
    TStripCoder& operator=(const TStripCoder&) = delete;

    // One row of coded bytes (fax pages: one bit per pixel).
    void Row(const uint8_t* row, int32_t length) {
        bool abortFlag = false;
        switch (fLayout.Compression) {
        case 2: CcittEncodeMHRow(row, fWidth, fBuffer, FillOrder(), abortFlag); break;
        case 3:
            if ((fLayout.T4Options & 1) != 0)
                CcittEncodeG3Row2D(row, fWidth, fBuffer, FillOrder(), abortFlag, fReference, fPendingBits, fPendingByte);
            else
                CcittEncodeG3Row1D(row, fWidth, fBuffer, FillOrder(), abortFlag, fPendingBits, fPendingByte);
            break;
        case 4: CcittEncodeG4Row(row, fWidth, fBuffer, FillOrder(), abortFlag, fReference, fPendingBits, fPendingByte); break;
        case 5: fLayout.Lzw(row, length, fBuffer, fLzw); break;
        case 32773: {
            fPacked.resize(PackBitsWorstCase(static_cast<size_t>(length)));
            const size_t n = PackBitsEncodeRow(row, static_cast<size_t>(length), fPacked.data());
            fBuffer.WriteBuffer(fPacked.data(), static_cast<int64_t>(n));
            break;
        }
        case 32946:
            // A strip is a whole page: room for all its rows at once, not grown row by row.
            if (fRaw.capacity() == 0) fRaw.reserve(static_cast<size_t>(length) * static_cast<size_t>(fStripRows));
            fRaw.insert(fRaw.end(), row, row + length);
            break;
        default: fBuffer.WriteBuffer(row, length); break;
        }
        if (abortFlag) fOut.Fail();
        Spill();
    }

    // Ends the strip's coding; the strip's bytes are all written afterwards.
    void EndStrip() {
        bool abortFlag = false;
        switch (fLayout.Compression) {
        case 3:
            if ((fLayout.T4Options & 1) != 0)
                CcittEncodeG3Row2D(nullptr, fWidth, fBuffer, FillOrder(), abortFlag, fReference, fPendingBits,
                                   fPendingByte);
            else
                CcittEncodeG3Row1D(nullptr, fWidth, fBuffer, FillOrder(), abortFlag, fPendingBits, fPendingByte);
            break;
        case 4:
            CcittEncodeG4Row(nullptr, fWidth, fBuffer, FillOrder(), abortFlag, fReference, fPendingBits, fPendingByte);
            break;
        case 5:
            if (fLzw != nullptr) fLayout.Lzw(nullptr, 0, fBuffer, fLzw);
            break;
        case 32946: {
            // The coded pieces go to the output as they are, without another copy.
            auto write = [this](const uint8_t* bytes, int64_t count) { fOut.Write(bytes, count); };
            if (!DeflateInPieces(fRaw.data(), static_cast<int64_t>(fRaw.size()), fZipLevel, write)) fOut.Fail();
            // The buffer keeps its memory for the next strip.
            fRaw.clear();
            break;
        }
        default: break;
        }
        if (abortFlag) fOut.Fail();
        Spill(true);
    }

private:
    int32_t FillOrder() const { return fFillOrder; }

    // The coded bytes gathered in memory go to the output in large writes.
    void Spill(bool all = false) {
        if (!all && fBuffer.Size() < (1 << 20)) return;
        fOut.Write(fBuffer.Memory(), fBuffer.Size());
        // The buffer keeps its memory for the next strip.
        fBuffer.SetSize(0);
        fBuffer.SetPosition(0);
    }

    TTiffOutput& fOut;
    const TPageLayout& fLayout;
    int32_t fWidth;
    int32_t fFillOrder;
    int32_t fZipLevel;
    int64_t fStripRows;
    TMemoryStream fBuffer;
    std::vector<uint8_t> fPacked;
    std::vector<uint8_t> fReference;
    int32_t fPendingBits = 0;
    uint8_t fPendingByte = 0;
    TTiffLzwEncoderState* fLzw = nullptr;
    std::vector<uint8_t> fRaw;  // the strip's rows before deflate
};

// The bytes of one file row from one picture row.
class TRowMaker {
public:
    TRowMaker(TIEBitmap& picture, const TPageLayout& layout, int32_t bits, TIEQuantizer* quantizer,
              TIOParamsVals& params)
        : fPicture(picture), fLayout(layout), fBits(bits), fQuantizer(quantizer), fParams(params) {
        fWidth = picture.Width();
        const int32_t samples = SamplesOfRow();
        fLength = (static_cast<int64_t>(fWidth) * fBits * samples + 7) / 8;
        fRow.resize(static_cast<size_t>(std::max<int64_t>(fLength, 1)) + 16);
        if (layout.WriteAlpha) fAlpha = picture.GetAlphaChannel();
    }

    int64_t Length() const { return fLength; }

    const uint8_t* Make(int32_t y) {
        const uint8_t* src = fPicture.GetScanline(y);
        uint8_t* out = fRow.data();
        switch (fPicture.PixelFormat()) {
        case ie1g:
            std::memcpy(out, src, static_cast<size_t>(fLength));
            if (fLayout.Invert)
                for (int64_t i = 0; i < fLength; ++i) out[i] = static_cast<uint8_t>(~out[i]);
            break;
        case ie8p:
        case ie8g:
        case ie16gray: std::memcpy(out, src, static_cast<size_t>(fLength)); break;
        case ieCMYK:
            for (int64_t i = 0; i < fLength; ++i) out[i] = static_cast<uint8_t>(255 - src[i]);
            break;
        case ieRGB48: std::memcpy(out, src, static_cast<size_t>(fLength)); break;
        case ie24RGB: RgbRow(src, out, y); break;
        default: break;
        }
        return out;
    }

private:
    int32_t SamplesOfRow() const {
        switch (fPicture.PixelFormat()) {
        case ie1g:
        case ie8p:
        case ie8g:
        case ie16gray: return 1;
        case ieCMYK: return 4;
        case ieRGB48: return 3;
        default: break;
        }
        switch (fLayout.Photometric) {
        case 1:
        case 3: return 1;
        case 5: return 4;
        default: return fLayout.WriteAlpha ? 4 : 3;
        }
    }

    void RgbRow(const uint8_t* src, uint8_t* out, int32_t y) {
        const auto* px = reinterpret_cast<const TBGRTriple*>(src);
        switch (fLayout.Photometric) {
        case 5:
            ConvertColorRow(src, iclBGR, out, &fParams, fWidth, iclCMYKInverted);
            for (int64_t i = 0; i < fLength; ++i) out[i] = static_cast<uint8_t>(255 - out[i]);
            return;
        case 8: ConvertColorRow(src, iclBGR, out, &fParams, fWidth, iclCIELab); return;
        case 1:
        case 3: {
            if (fBits == 8) {
                for (int32_t x = 0; x < fWidth; ++x) out[x] = static_cast<uint8_t>(Index(px[x]));
            } else if (fBits == 16) {
                for (int32_t x = 0; x < fWidth; ++x) {
                    const uint32_t v = static_cast<uint32_t>(Index(px[x])) * 257;
                    out[2 * x] = static_cast<uint8_t>(v);
                    out[2 * x + 1] = static_cast<uint8_t>(v >> 8);
                }
            } else {
                std::memset(out, 0, static_cast<size_t>(fLength));
                const uint32_t mask = (1u << fBits) - 1;
                int64_t bit = 0;
                for (int32_t x = 0; x < fWidth; ++x, bit += fBits) {
                    const uint32_t v = static_cast<uint32_t>(Index(px[x])) & mask;
                    for (int32_t b = fBits - 1; b >= 0; --b) {
                        const int64_t at = bit + (fBits - 1 - b);
                        if ((v >> b) & 1) out[at >> 3] |= static_cast<uint8_t>(0x80 >> (at & 7));
                    }
                }
            }
            return;
        }
        default: break;
        }
        if (fLayout.WriteAlpha) {
            const uint8_t* a = fAlpha->GetScanline(y);
            for (int32_t x = 0; x < fWidth; ++x) {
                out[4 * x] = px[x].rgbtRed;
                out[4 * x + 1] = px[x].rgbtGreen;
                out[4 * x + 2] = px[x].rgbtBlue;
                out[4 * x + 3] = a[x];
            }
            return;
        }
        if (fLayout.Predictor == 2) {
            // Each sample less the same sample of the pixel on the left; the first pixel as is.
            if (fSwapped.size() < fRow.size()) fSwapped.resize(fRow.size());
            const uint8_t* __restrict rgb = fSwapped.data();
            CopySwapRB(fSwapped.data(), src, fWidth);
            uint8_t* __restrict diff = out;
            const int64_t n = 3 * static_cast<int64_t>(fWidth);
            for (int64_t i = 0; i < std::min<int64_t>(3, n); ++i) diff[i] = rgb[i];
            for (int64_t i = 3; i < n; ++i) diff[i] = static_cast<uint8_t>(rgb[i] - rgb[i - 3]);
            return;
        }
        CopySwapRB(out, src, fWidth);
    }

    int32_t Index(const TBGRTriple& c) {
        if (fQuantizer == nullptr) return 0;
        return std::max(0, fQuantizer->IndexOfColor(c));
    }

    TIEBitmap& fPicture;
    const TPageLayout& fLayout;
    int32_t fBits;
    TIEQuantizer* fQuantizer;
    TIOParamsVals& fParams;
    TIEBitmap* fAlpha = nullptr;
    int32_t fWidth = 0;
    int64_t fLength = 0;
    std::vector<uint8_t> fRow;
    std::vector<uint8_t> fSwapped;  // the RGB row the predictor's differences are taken from
};

// LZW strips are independent of each other: with the program's own coder (a procedure set by
// the caller may keep state of its own), rows in memory and no palette lookups or colour
// conversions (which share their state), each strip is coded on a core of its own.
bool LzwStripsOnEveryCore(const TIEBitmap& picture, const TPageLayout& layout, const TIEQuantizer* quantizer) {
    return layout.Compression == 5 && layout.Lzw != nullptr && layout.Lzw == TiffLzwCompressHook &&
           quantizer == nullptr && layout.Photometric != 5 && layout.Photometric != 8 &&
           parallel_rows::SharesRows(picture);
}

struct TLzwStopped {};

// Codes the strips into memory on every core, then writes them in order; the bytes are those
// of the strip-by-strip loop. False when the write failed or was stopped.
bool WriteLzwStripsOnEveryCore(TTiffOutput& out, TIEBitmap& picture, const TPageLayout& layout, int32_t bits,
                               TIOParamsVals& params, int64_t rowsPerStrip, TCodecRowProgress& rowProgress,
                               std::vector<uint32_t>& offsets, std::vector<uint32_t>& counts) {
    const int32_t height = picture.Height();
    const int64_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    std::vector<std::unique_ptr<TMemoryStream>> coded(static_cast<size_t>(strips));
    const int64_t rowLength = TRowMaker(picture, layout, bits, nullptr, params).Length();
    auto report = [&](int64_t rows) {
        if (!rowProgress.Next(rows) || out.Failed()) throw TLzwStopped();
    };
    try {
        parallel_rows::RunBands(0, strips, rowsPerStrip * rowLength, true, report,
                                [&](int64_t first, int64_t last, auto& progress) {
                                    TRowMaker maker(picture, layout, bits, nullptr, params);
                                    for (int64_t s = first; s < last; ++s) {
                                        progress.CheckCancelled();
                                        auto strip = std::make_unique<TMemoryStream>();
                                        TTiffLzwEncoderState* state = nullptr;
                                        const auto y0 = static_cast<int32_t>(s * rowsPerStrip);
                                        const auto y1 = static_cast<int32_t>(std::min<int64_t>(height, y0 + rowsPerStrip));
                                        for (int32_t y = y0; y < y1; ++y)
                                            layout.Lzw(maker.Make(y), static_cast<int32_t>(rowLength), *strip, state);
                                        layout.Lzw(nullptr, 0, *strip, state);
                                        coded[static_cast<size_t>(s)] = std::move(strip);
                                        progress.Done(y1 - y0);
                                    }
                                });
    } catch (const TLzwStopped&) {
        return false;
    } catch (const EInOutError&) {
        out.Fail();
        return false;
    }
    uint32_t stripStart = out.Offset();
    for (std::unique_ptr<TMemoryStream>& strip : coded) {
        out.Write(strip->Memory(), strip->Size());
        strip.reset();
        const uint32_t end = out.Offset();
        offsets.push_back(stripStart);
        counts.push_back(end - stripStart);
        stripStart = end;
    }
    return !out.Failed();
}

void WriteTiffStrips(TTiffOutput& out, TTiffTagList& list, TIEBitmap& picture, const TPageLayout& layout,
                     int32_t bits, TIEQuantizer* quantizer, TIOParamsVals& params, TCodecProgress& progress) {
    const int32_t width = picture.Width();
    const int32_t height = picture.Height();
    TRowMaker maker(picture, layout, bits, quantizer, params);
    const int64_t rowLength = maker.Length();
    int64_t rowsPerStrip = height;
    if (layout.Compression != 32946) {
        const int64_t pictureRow = (static_cast<int64_t>(width) * picture.BitCount() + 7) / 8;
        const int64_t count = std::max<int64_t>(static_cast<int64_t>(height) * pictureRow / kStripBytes, 1);
        rowsPerStrip = std::max<int64_t>(height / count, 1);
    }
    // Deflate levels: 0 fast, 1 the library's default, 2 best.
    constexpr int kZipLevels[3] = {1, Z_DEFAULT_COMPRESSION, 9};
    TStripCoder coder(out, layout, width, params.TIFF_FILLORDER == 2 ? 2 : 1,
                      kZipLevels[std::clamp(params.TIFF_ZIPCOMPRESSION, 0, 2)], rowsPerStrip);
    std::vector<uint32_t> offsets, counts;
    TCodecRowProgress rowProgress(progress, height);
    uint32_t stripStart = out.Offset();
    const bool stripsOnEveryCore = LzwStripsOnEveryCore(picture, layout, quantizer) && height > rowsPerStrip;
    if (stripsOnEveryCore &&
        !WriteLzwStripsOnEveryCore(out, picture, layout, bits, params, rowsPerStrip, rowProgress, offsets, counts))
        return;
    try {
        for (int32_t y = 0; y < height && !stripsOnEveryCore; ++y) {
            if (!rowProgress.Next(y) || out.Failed()) return;
            const uint8_t* row = maker.Make(y);
            coder.Row(row, static_cast<int32_t>(rowLength));
            if ((y + 1) % rowsPerStrip == 0 || y + 1 == height) {
                coder.EndStrip();
                const uint32_t end = out.Offset();
                offsets.push_back(stripStart);
                counts.push_back(end - stripStart);
                stripStart = end;
            }
        }
    } catch (const EInOutError&) {
        out.Fail();
        return;
    }
    if (out.Failed()) return;
    list.AddLongTag(tagRowsPerStrip, static_cast<uint32_t>(rowsPerStrip));
    list.AddLongArrayTag(tagStripOffsets, offsets);
    list.AddLongArrayTag(tagStripByteCounts, counts);
}

// A JPEG of the whole picture, by the JPEG writer with the page's quality and colour space.
std::vector<uint8_t> JpegOfPicture(TIEBitmap& picture, const TPageLayout& layout, const TIOParamsVals& params,
                                   TCodecProgress& progress) {
    TIOParamsVals jpeg;
    jpeg.JPEG_QUALITY = std::clamp(params.TIFF_JPEGQUALITY, 1, 100);
    jpeg.JPEG_COLORSPACE = static_cast<uint8_t>(layout.JpegColorSpace);
    TMemoryStream stream;
    bool aborted = false;
    TCodecProgress local;
    local.AbortFlag = &aborted;
    local.OnProgress = progress.OnProgress;
    local.Sender = progress.Sender;
    EncodeJpegStream(stream, &picture, jpeg, local);
    if (aborted || stream.Size() == 0) return {};
    return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
}

// The whole picture as one JPEG strip: new-style (compression 7), or old-style (6) with the
// JPEG interchange format tags pointing at the whole stream and the strip at its scan.
void WriteJpegPage(TTiffOutput& out, TTiffTagList& list, TIEBitmap& picture, const TPageLayout& layout,
                   const TIOParamsVals& params, TCodecProgress& progress) {
    const std::vector<uint8_t> jpeg = JpegOfPicture(picture, layout, params, progress);
    if (jpeg.empty()) {
        out.Fail();
        return;
    }
    const uint32_t at = out.AlignedOffset();
    out.Write(jpeg.data(), static_cast<int64_t>(jpeg.size()));
    const auto size = static_cast<uint32_t>(jpeg.size());
    uint32_t scan = 0;
    if (layout.Compression == 6) {
        for (size_t i = 0; i + 1 < jpeg.size(); ++i)
            if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
                scan = static_cast<uint32_t>(i);
                break;
            }
        list.AddLongTag(exif_tags::tagJpegOffset, at);
        list.AddLongTag(exif_tags::tagJpegLength, size);
        list.AddShortTag(tagJpegProc, 1);
        const int32_t subsampling[2] = {2, 2};
        list.AddShortArrayTag(tagYCbCrSubsampling, subsampling);
    }
    list.AddLongTag(tagRowsPerStrip, static_cast<uint32_t>(picture.Height()));
    list.AddLongTag(tagStripOffsets, at + scan);
    list.AddLongTag(tagStripByteCounts, size - scan);
}

// The annotation marks as the block of tag 32932; empty when there is nothing to store.
std::vector<uint8_t> AnnotationBlock(const TIEImagingAnnot& annotations) {
    std::vector<uint8_t> block;
    annotations.SaveToBuffer(block);
    return block;
}

// ---------------------------------------------------------------------------------------
// Insert mode

// Where the new page is linked in: the position of the 4-byte link that will point to it,
// and the offset that link held (the new page's successor).
struct TInsertPoint {
    int64_t Link = 4;
    uint32_t Successor = 0;
    int32_t PageCount = 0;
};

// Walks the chain of the little-endian TIFF at base. False for a TIFF that is not
// little-endian or whose chain loops or leaves the stream.
bool FindInsertPoint(TStream& stream, int64_t base, int32_t index, TInsertPoint& point) {
    const int64_t size = stream.Size();
    uint8_t header[8];
    stream.SetPosition(base);
    if (stream.Read(header, 8) != 8 || header[0] != 'I' || header[1] != 'I') return false;
    std::set<uint32_t> visited;
    int64_t link = 4;
    bool found = false;
    for (int32_t i = 0;; ++i) {
        uint8_t bytes[4];
        stream.SetPosition(base + link);
        if (stream.Read(bytes, 4) != 4) return false;
        const uint32_t offset = Le32(bytes);
        if (!found && (i == index || (offset == 0 && i < index))) {
            point.Link = link;
            point.Successor = offset;
            found = true;
        }
        if (offset == 0) break;
        if (!visited.insert(offset).second || base + offset + 2 > size) return false;
        uint8_t count[2];
        stream.SetPosition(base + offset);
        if (stream.Read(count, 2) != 2) return false;
        link = int64_t{offset} + 2 + 12 * int64_t{static_cast<uint16_t>(count[0] | (count[1] << 8))};
        if (base + link + 4 > size) return false;
        ++point.PageCount;
    }
    return found;
}

}  // namespace

void RealToRational(double x, int32_t& numerator, int32_t& denominator) {
    constexpr double kLimit = 2147483640.0;
    if (!std::isfinite(x)) x = 0;
    int64_t d = 1000000;
    while (d > 1 && std::fabs(x) * static_cast<double>(d) > kLimit) d /= 10;
    numerator = static_cast<int32_t>(
        std::clamp<int64_t>(Round64(static_cast<long double>(x) * d), -2147483647LL, 2147483647LL));
    denominator = static_cast<int32_t>(d);
}

int32_t EncodeTiffStream(TStream& stream, TTiffWriteMode mode, TIEBitmap* bitmap, TCodecProgress& progress,
                         TIOParamsVals& params) {
    const bool insert = mode == TTiffWriteMode::InsertPage;
    const int64_t base = stream.Position();

    // ---- the working picture and the page's layout ----
    std::unique_ptr<TIEBitmap> copy;
    TIEBitmap* picture = bitmap;
    std::unique_ptr<TIEQuantizer> quantizer;
    std::array<TBGRTriple, 256> palette{};
    int32_t paletteSize = 0;
    TPageLayout layout;
    int32_t bits = 8;
    auto convertTo = [&](TIEPixelKind kind) {
        auto c = std::make_unique<TIEBitmap>(picture->Width(), picture->Height(), kind);
        c->CopyConvertFrom(picture);
        copy = std::move(c);
        picture = copy.get();
    };
    if (picture != nullptr) {
        if (picture->IsEmpty() || picture->Width() <= 0 || picture->Height() <= 0) {
            progress.Abort();
            return 0;
        }
        int32_t compression = params.TIFF_COMPRESSION;
        int32_t photometric = params.TIFF_PHOTOMETINTEPRET;
        int32_t samples = params.SAMPLESPERPIXEL;
        bits = params.BITSPERSAMPLE;
        const bool jpeg = compression == 6 || compression == 7;
        // Formats without a page layout of their own are written from a colour copy.
        switch (picture->PixelFormat()) {
        case ie32f:
        case ieCIELab:
        case ie32bgrx: convertTo(ie24RGB); break;
        case ie1g:
        case ie8p:
        case ie8g:
        case ie16gray:
            if (jpeg) convertTo(ie24RGB);
            break;
        default: break;
        }
        const TIEPixelKind kind = picture->PixelFormat();
        if (kind == ie24RGB && !jpeg && bits == 1 && samples == 1) {
            TBGRTriple c0, c1;
            copy = ExtractTwoColorBitmap(*picture, c0, c1);
            if (!copy) {
                copy = std::make_unique<TIEBitmap>(picture->Width(), picture->Height(), ie1g);
                copy->CopyConvertFrom(picture);
            }
            picture = copy.get();
        } else if (kind == ie1g && bits * samples > 1) {
            convertTo(ie24RGB);
        }

        switch (picture->PixelFormat()) {
        case ie1g:
            // Bilevel pages are black and white whatever the parameters asked.
            samples = 1;
            bits = 1;
            photometric = 1;
            break;
        case ie8p:
        case ie8g:
        case ie16gray:
            // The samples come from the buffer, one per pixel.
            samples = 1;
            bits = picture->PixelFormat() == ie16gray ? 16 : 8;
            photometric = picture->PixelFormat() == ie8p ? 3 : 1;
            if (compression != 5 && compression != 8 && compression != 9) compression = 0;
            if (photometric == 3) {
                paletteSize = 256;
                for (int32_t i = 0; i < 256; ++i)
                    palette[static_cast<size_t>(i)] = picture->GetPaletteColor(i);
            }
            break;
        case ieRGB48:
            samples = 3;
            bits = 16;
            photometric = 2;
            break;
        case ieCMYK:
            samples = 4;
            bits = 8;
            photometric = 5;
            break;
        default: {  // ie24RGB
            if (samples == 1 && ((bits >= 2 && bits <= 8) || bits == 16)) {
                paletteSize = std::min(1 << std::min(bits, 8), 256);
                quantizer = std::make_unique<TIEQuantizer>(
                    picture, std::span<TBGRTriple>(palette.data(), static_cast<size_t>(paletteSize)), 0, paletteSize);
                if (compression != 5 && compression != 8 && compression != 9) compression = 0;
                if (quantizer->IsGray()) {
                    photometric = 1;
                } else {
                    photometric = 3;
                    if (bits == 16) bits = 8;
                }
            } else {
                if (photometric == 3) photometric = 2;
                if (bits > 8 || samples != 1) {
                    samples = 3;
                    bits = 8;
                    if (photometric == 3) photometric = 2;
                }
                if ((photometric == 0 || photometric == 1) && samples == 3) photometric = 2;
                if (photometric == 6 && compression != 7 && compression != 6) photometric = 2;
            }
            break;
        }
        }

        // The photometric of the tag.
        switch (photometric) {
        case 0:
        case 1: layout.Photometric = 1; break;
        case 3: layout.Photometric = 3; break;
        case 5: layout.Photometric = 5; break;
        case 7: layout.Photometric = 8; break;
        default: layout.Photometric = 2; break;
        }
        if (photometric == 5) samples = 4;
        if (layout.Photometric == 1 || layout.Photometric == 3) samples = 1;

        // The compression.
        layout.Compression = CompressionTag(compression);
        if (compression == 3) layout.T4Options = 1;
        if (IsFax(layout.Compression)) {
            if (picture->PixelFormat() == ie1g) {
                layout.Invert = true;
                layout.Photometric = 0;
            } else {
                layout.Compression = 1;
                compression = 0;
            }
        }
        if (layout.Compression == 5) {
            layout.Lzw = params.TIFF_LZWCOMPRESS != nullptr ? params.TIFF_LZWCOMPRESS : TiffLzwCompressHook;
            if (layout.Lzw == nullptr) {
                layout.Compression = 1;
                compression = 0;
            }
        }
        // Palette and grey pages asked for in JPEG were turned to uncompressed above.
        if (compression == 6 || compression == 7) {
            layout.JpegColorSpace = std::clamp<int32_t>(params.TIFF_JPEGCOLORSPACE, 0, 4);
            switch (layout.JpegColorSpace) {
            case 1: layout.Photometric = 1; samples = 1; break;
            case 2: layout.Photometric = 6; samples = 3; break;
            case 3: layout.Photometric = 5; samples = 4; break;
            default:
                layout.Photometric = 2;
                layout.JpegColorSpace = 0;
                samples = 3;
                break;
            }
            bits = 8;
            if (picture->PixelFormat() != ie24RGB) convertTo(ie24RGB);
            quantizer.reset();
            paletteSize = 0;
        }
        if (layout.Compression == 32946) params.TIFF_ZIPCOMPRESSION = std::clamp(params.TIFF_ZIPCOMPRESSION, 0, 2);

        // An alpha channel with transparent pixels travels as a fourth sample of RGB pages.
        layout.WriteAlpha = picture->PixelFormat() == ie24RGB && layout.Photometric == 2 &&
                            (layout.Compression == 1 || layout.Compression == 5 || layout.Compression == 32773) &&
                            HasTransparency(*picture);
        // The horizontal predictor serves 8-bit RGB pages.
        if (layout.Compression == 5 && bits == 8 && samples == 3 && layout.Photometric == 2 && !layout.WriteAlpha &&
            picture->PixelFormat() == ie24RGB)
            layout.Predictor = 2;

        if (layout.Invert && picture == bitmap) convertTo(ie1g);

        // What is written, for the caller to see.
        params.TIFF_COMPRESSION = static_cast<uint8_t>(compression);
        params.SAMPLESPERPIXEL = samples;
        params.BITSPERSAMPLE = bits;
        params.TIFF_PHOTOMETINTEPRET = static_cast<uint8_t>(std::clamp(photometric, 0, 255));
    }

    // ---- start ----
    TTiffOutput out(stream, base, progress);
    TInsertPoint point;
    int32_t result = 1;
    try {
        if (insert) {
            if (!FindInsertPoint(stream, base, std::max(0, params.TIFF_IMAGEINDEX()), point)) {
                progress.Abort();
                return 0;
            }
            result = point.PageCount + 1;
            stream.SetPosition(stream.Size());
            if (stream.Position() - base > kMaxOffset) {
                progress.Abort();
                return 0;
            }
        } else {
            const uint8_t placeholder[8] = {};
            out.Write(placeholder, 8);
        }
    } catch (const EInOutError&) {
        progress.Abort();
        return 0;
    }

    TTiffTagList list(out);
    // ---- metadata ----
    if (params.EXIF_HASEXIF) {
        // Without a picture the directory is the EXIF block of a JPEG file.
        WriteTiffExifTags(list, out, params, picture == nullptr);
    } else {
        list.AddAsciiTag(exif_tags::tagImageDescription, params.TIFF_IMAGEDESCRIPTION);
        list.AddRationalTag(exif_tags::tagXResolution, params.DPIX(), 1);
        list.AddRationalTag(exif_tags::tagYResolution, params.DPIY(), 1);
        list.AddShortTag(exif_tags::tagResolutionUnit, 2);
    }

    // ---- the picture ----
    if (picture != nullptr) {
        TIEBitmap& pic = *picture;
        list.AddLongTag(tagImageWidth, static_cast<uint32_t>(pic.Width()));
        list.AddLongTag(tagImageLength, static_cast<uint32_t>(pic.Height()));
        const int32_t samples = params.SAMPLESPERPIXEL;
        std::vector<int32_t> bitsPerSample(static_cast<size_t>(samples + (layout.WriteAlpha ? 1 : 0)), bits);
        list.AddShortArrayTag(tagBitsPerSample, bitsPerSample);
        list.AddShortTag(tagCompression, layout.Compression);
        list.AddShortTag(tagPhotometric, layout.Photometric);
        list.AddAsciiTag(tagDocumentName, params.TIFF_DOCUMENTNAME);
        if (IsFax(layout.Compression)) {
            list.AddShortTag(tagFillOrder, params.TIFF_FILLORDER == 2 ? 2 : 1);
            list.AddShortTag(tagCleanFaxData, 0);
        }
        list.AddShortTag(tagPlanarConfig, 1);
        {
            TIEAccessScope readOnly(pic, AccessRead);
            if (layout.Compression == 6 || layout.Compression == 7)
                WriteJpegPage(out, list, pic, layout, params, progress);
            else
                WriteTiffStrips(out, list, pic, layout, bits, quantizer.get(), params, progress);
        }
        if (out.Failed()) {
            progress.Abort();
            return 0;
        }
        list.AddShortTag(tagSamplesPerPixel, samples + (layout.WriteAlpha ? 1 : 0));
        if (layout.WriteAlpha) list.AddShortTag(tagExtraSamples, 2);
        if (layout.Predictor == 2) list.AddShortTag(tagPredictor, 2);
        if (layout.Photometric == 6) {
            const int32_t subsampling[2] = {2, 2};
            list.AddShortArrayTag(tagYCbCrSubsampling, subsampling);
        }
        list.AddAsciiTag(tagPageName, params.TIFF_PAGENAME);
        if (params.TIFF_XPOS != 0) list.AddRationalTag(tagXPosition, params.TIFF_XPOS * 10000, 10000);
        if (params.TIFF_YPOS != 0) list.AddRationalTag(tagYPosition, params.TIFF_YPOS * 10000, 10000);
        if (layout.Compression == 3) list.AddLongTag(tagT4Options, static_cast<uint32_t>(layout.T4Options));
        if (layout.Compression == 4) list.AddLongTag(tagT6Options, 0);
        list.AddLongTag(tagNewSubfileType, 0);
        if (params.TIFF_PAGENUMBER >= 0 || params.TIFF_PAGECOUNT >= 0) {
            const int32_t page[2] = {std::max(0, params.TIFF_PAGENUMBER), std::max(0, params.TIFF_PAGECOUNT)};
            list.AddShortArrayTag(tagPageNumber, page);
        }
    }

    // ---- further metadata ----
    if (params.IPTC_INFO.GetCount() > 0) {
        std::vector<uint8_t> iptc;
        params.IPTC_INFO.SaveToBuffer(iptc, false);
        if (!iptc.empty()) {
            // LONG values: the block padded with zeros to whole values.
            iptc.resize((iptc.size() + 3) / 4 * 4, 0);
            list.Add(tagIptc, ttLong, static_cast<uint32_t>(iptc.size() / 4), iptc);
        }
    }
    if (!params.XMP_INFO.empty())
        list.Add(tagXmp, ttByte, static_cast<uint32_t>(params.XMP_INFO.size()),
                 reinterpret_cast<const uint8_t*>(params.XMP_INFO.data()), params.XMP_INFO.size());
    if (const TIEImagingAnnot* annotations = params.IMAGINGANNOT(); annotations != nullptr) {
        std::vector<uint8_t> block = AnnotationBlock(*annotations);
        if (!block.empty()) list.Add(tagAnnotations, ttByte, static_cast<uint32_t>(block.size()), block);
    }
    if (const TIEICC* icc = params.INPUTICCPROFILE(); icc != nullptr && icc->IsValid() && !icc->Applied())
        list.Add(tagIccProfile, ttUndefined, static_cast<uint32_t>(icc->Raw().size()), icc->Raw());
    if (picture != nullptr && layout.Photometric == 3) {
        const int32_t entries = 1 << std::min(bits, 8);
        std::vector<int32_t> map(static_cast<size_t>(3 * entries), 0);
        for (int32_t i = 0; i < entries && i < paletteSize; ++i) {
            const TBGRTriple& c = palette[static_cast<size_t>(i)];
            map[static_cast<size_t>(i)] = c.rgbtRed * 257;
            map[static_cast<size_t>(entries + i)] = c.rgbtGreen * 257;
            map[static_cast<size_t>(2 * entries + i)] = c.rgbtBlue * 257;
        }
        list.AddShortArrayTag(tagColorMap, map);
    }

    // ---- the directory ----
    try {
        const uint32_t at = list.WriteDirectory(insert ? point.Successor : 0);
        if (insert) {
            out.Patch32(point.Link, at);
        } else {
            std::vector<uint8_t> header = {'I', 'I', 42, 0};
            Put32(header, at);
            const int64_t end = stream.Position();
            stream.SetPosition(base);
            out.Write(header.data(), 8);
            stream.SetPosition(end);
        }
    } catch (const EInOutError&) {
        out.Fail();
    }
    if (out.Failed()) {
        progress.Abort();
        return 0;
    }
    return result;
}

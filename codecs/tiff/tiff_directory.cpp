/*
 * Finds one page's directory in a TIFF stream and turns its raw 12-byte entries into numbers,
 * strings, byte blocks and metadata objects. The header read fixes the byte order, the chain walk
 * then fills Entries, and the value readers look tags up there, so they must run in that order.
 * Entry offsets count from Base, and directory reads from the stream pass through one range check.
 * Small values sit inside the entry, larger ones are fetched on demand. The free functions build
 * on these readers to fill the image variables and parameters, and the last one rebuilds a maker
 * note as a little-endian block of its own.
 */
#include "codecs/tiff/tiff_directory.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_set>

#include "io/icc.h"
#include "io/imaging_annot.h"
#include "io/io_params.h"
#include "io/tags_handler.h"
#include "platform/streams.h"

namespace {

// Strings longer than this are taken as a damaged count and not read.
constexpr uint32_t kMaxStringCount = 0xFFFFF;
// A chain longer than this is a damaged file, not a document.
constexpr int32_t kMaxDirectories = 65536;
// A maker note holds at most this many entries.
constexpr int32_t kMaxMakerNoteEntries = 256;

// Tags the structured readers below look up themselves; the general value readers take the tag
// number from their caller.
enum : uint16_t {
    kTagBitsPerSample = 258,
    kTagTransferFunction = 301,
    kTagColorMap = 320,
    kTagExtraSamples = 338,
    kTagXmp = 700,
    kTagIptc = 33723,
    kTagAnnotations = 32932,
    kTagIccProfile = 34675,
};

// Splits a code point into six-bit groups behind a lead byte that tells the length: 0x20AC becomes
// E2 82 AC. The caller has already joined surrogate pairs and replaced lone ones, so c is a valid
// code point of at most 0x10FFFF.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Stream access

bool TTIFFDirectory::InStream(int64_t offset, int64_t count) const {
    // True when count bytes from offset lie wholly inside the stream. The end test subtracts from
    // the size instead of adding to the position, so a huge count cannot overflow. A count of 0 is
    // accepted even exactly at the end.
    if (Stream == nullptr || offset < 0 || count < 0) return false;
    const int64_t at = Base + offset;
    const int64_t size = Stream->Size();
    return at >= 0 && at <= size && count <= size - at;
}

// Reads all of count or reports failure; after a short read out may be partly filled and must not
// be used. The shared stream is repositioned on each non-empty read, so no caller may rely on its
// position afterwards.
bool TTIFFDirectory::ReadAt(int64_t offset, void* out, int64_t count) const {
    if (!InStream(offset, count)) return false;
    if (count == 0) return true;
    Stream->Seek(Base + offset, soBeginning);
    return Stream->Read(out, count) == count;
}

// Both word readers follow LittleEndian, so they give meaningful results only once ReadTiffHeader,
// or the owner of the directory, has set it.
uint16_t TTIFFDirectory::FileWord(const uint8_t* p) const {
    return LittleEndian ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t TTIFFDirectory::FileDWord(const uint8_t* p) const {
    return LittleEndian ? uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24)
                        : (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Undoes FileDWord: DataPos was read as one 32-bit number, and this gives back its four bytes in
// file order. A big-endian SHORT 8 is stored as 00 08 00 00, held as 0x00080000 and returned as
// the same four bytes, ready for FileWord.
void TTIFFDirectory::ValueFieldBytes(const TTIFFDirEntry& entry, uint8_t out[4]) const {
    const uint32_t v = entry.DataPos;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(LittleEndian ? v >> (8 * i) : v >> (24 - 8 * i));
}

// ---------------------------------------------------------------------------------------
// The chain

bool TTIFFDirectory::ReadTiffHeader(uint32_t& firstOffset) {
    // The byte order mark reads the same either way round, so it can be tested before the order is
    // known. LittleEndian has to be set before the offset in bytes 4 to 7 is decoded.
    uint8_t h[8];
    if (!ReadAt(0, h, 8)) return false;
    if (h[0] == 'I' && h[1] == 'I')
        LittleEndian = true;
    else if (h[0] == 'M' && h[1] == 'M')
        LittleEndian = false;
    else
        return false;
    firstOffset = FileDWord(h + 4);
    return true;
}

// Walks the chain from firstOffset, keeping the entries of page pageIndex and going on past it,
// because pageCount needs the whole chain. The result tells only whether that page was loaded. A
// last page cut off inside its table is loaded but not counted, so a file with just that page
// gives true and a count of 0.
bool TTIFFDirectory::LoadTiffDirectory(int32_t pageIndex, int64_t firstOffset, int32_t& pageCount) {
    Entries.clear();
    pageCount = 0;
    bool loaded = false;
    std::unordered_set<int64_t> visited;
    int64_t offset = firstOffset;
    // An offset already in visited ends the walk, so a chain that links back to an earlier
    // directory cannot loop or count pages twice.
    while (offset != 0 && pageCount < kMaxDirectories && visited.insert(offset).second) {
        uint8_t word[2];
        if (!ReadAt(offset, word, 2)) break;
        const uint16_t count = FileWord(word);
        if (count == 0) break;
        const int64_t tableStart = offset + 2;
        // The table is followed by the next directory's offset. With the directory at 8 and 3
        // entries, the table runs from 10 up to 46 and the link is read at 46.
        const int64_t tableEnd = tableStart + int64_t{count} * 12;
        if (pageCount == pageIndex) {
            // Only the entries the stream holds in full; a cut table is still this page.
            const int64_t available = InStream(tableStart, 0) ? (Stream->Size() - Base - tableStart) / 12 : 0;
            // Taking the smaller number also limits the buffer to what the stream really holds,
            // whatever the count word claims.
            const int64_t n = std::min<int64_t>(count, available);
            std::vector<uint8_t> raw(static_cast<size_t>(n) * 12);
            if (!ReadAt(tableStart, raw.data(), static_cast<int64_t>(raw.size()))) break;
            Entries.resize(static_cast<size_t>(n));
            for (int64_t i = 0; i < n; ++i) {
                const uint8_t* p = raw.data() + i * 12;
                TTIFFDirEntry& e = Entries[static_cast<size_t>(i)];
                e.Tag = FileWord(p);
                e.DataType = FileWord(p + 2);
                e.DataNum = FileDWord(p + 4);
                e.DataPos = FileDWord(p + 8);
            }
            loaded = true;
        }
        uint8_t next[4];
        if (!ReadAt(tableEnd, next, 4)) break;  // the stream ends inside this IFD: not counted
        ++pageCount;
        // Offsets from 0x80000000 up turn negative in this cast and end the chain like 0, the
        // normal end mark. Values 1 to 7 would point into the 8-byte header and end it too.
        const int32_t nextOffset = static_cast<int32_t>(FileDWord(next));
        if (nextOffset < 8 || !InStream(nextOffset, 1)) break;
        offset = nextOffset;
    }
    return loaded;
}

// Scans from the front without relying on the entries being sorted; when a tag occurs twice the
// first entry wins.
int32_t TTIFFDirectory::FindTiffTag(uint16_t tag) const {
    for (size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i].Tag == tag) return static_cast<int32_t>(i);
    return -1;
}

// The pointer leads into Entries and is valid only until the next LoadTiffDirectory refills them.
const TTIFFDirEntry* TTIFFDirectory::Find(uint16_t tag) const {
    const int32_t i = FindTiffTag(tag);
    return i < 0 ? nullptr : &Entries[static_cast<size_t>(i)];
}

// ---------------------------------------------------------------------------------------
// Values

int32_t TTIFFDirectory::GetTiffEntryValue(const TTIFFDirEntry& entry) const {
    // A SHORT fills the first two bytes of the value field, which are the low half of DataPos in a
    // little-endian file and the high half in a big-endian one: 0x00080000 gives 8 there. For
    // other types the whole field is returned, which is an offset when the values do not fit in
    // four bytes.
    if (entry.DataType == ttShort) return static_cast<int32_t>(LittleEndian ? entry.DataPos & 0xFFFF : entry.DataPos >> 16);
    return static_cast<int32_t>(entry.DataPos);
}

// The default stands in only for a missing tag. A single byte lies first in the value field, so a
// big-endian 3 is held as 0x03000000 and needs the shift by 24.
int32_t TTIFFDirectory::GetTiffTagInteger(uint16_t tag, int32_t defaultValue) const {
    const TTIFFDirEntry* e = Find(tag);
    if (e == nullptr) return defaultValue;
    // One byte, also of the undefined type cameras give the file source and scene type.
    if (e->DataType == ttByte || (e->DataType == ttUndefined && e->DataNum == 1))
        return static_cast<int32_t>(LittleEndian ? e->DataPos & 0xFF : e->DataPos >> 24);
    return GetTiffEntryValue(*e);
}

// A rational takes eight bytes and never fits the value field, so DataPos is always an offset
// here. Missing tags, indexes out of range and failed reads give 0.
double TTIFFDirectory::GetTiffTagRationalAt(uint16_t tag, int32_t index) const {
    const TTIFFDirEntry* e = Find(tag);
    if (e == nullptr || index < 0 || static_cast<uint32_t>(index) >= e->DataNum) return 0;
    uint8_t pair[8];
    if (!ReadAt(int64_t{e->DataPos} + int64_t{index} * 8, pair, 8)) return 0;
    const int32_t numerator = static_cast<int32_t>(FileDWord(pair));
    int32_t denominator = static_cast<int32_t>(FileDWord(pair + 4));
    // A zero denominator counts as 1, so 72/0 reads as 72 instead of infinity.
    if (denominator == 0) denominator = 1;
    return static_cast<double>(numerator) / static_cast<double>(denominator);
}

double TTIFFDirectory::GetTiffTagRational(uint16_t tag) const { return GetTiffTagRationalAt(tag, 0); }

// Reads one element without loading the whole array. One LONG or up to two SHORTs lie in the value
// field itself; longer arrays are read from the stream at DataPos. A bad index, another type or a
// failed read gives 0, which callers cannot tell from a stored 0.
int32_t TTIFFDirectory::GetTiffEntryArrayValue(const TTIFFDirEntry& entry, int32_t index) const {
    if (index < 0 || static_cast<uint32_t>(index) >= entry.DataNum) return 0;
    uint8_t b[4];
    if (entry.DataType == ttLong) {
        if (entry.DataNum == 1) return static_cast<int32_t>(entry.DataPos);
        return ReadAt(int64_t{entry.DataPos} + int64_t{index} * 4, b, 4) ? static_cast<int32_t>(FileDWord(b)) : 0;
    }
    if (entry.DataType == ttShort) {
        if (entry.DataNum <= 2) {
            ValueFieldBytes(entry, b);
            // The field is back in file order, so index 1 is at bytes 2 and 3 for both byte
            // orders.
            return FileWord(b + 2 * index);
        }
        return ReadAt(int64_t{entry.DataPos} + int64_t{index} * 2, b, 2) ? FileWord(b) : 0;
    }
    return 0;
}

int32_t TTIFFDirectory::GetTiffTagArrayValue(uint16_t tag, int32_t index) const {
    const TTIFFDirEntry* e = Find(tag);
    return e == nullptr ? 0 : GetTiffEntryArrayValue(*e, index);
}

// Gives the entry's data exactly as the file stores it, with no byte swapping; callers decode it
// with FileWord or FileDWord. The size is worked out in 64 bits, since a 32-bit count times the
// type size can pass 32 bits.
bool TTIFFDirectory::EntryBytes(const TTIFFDirEntry& entry, std::vector<uint8_t>& out) const {
    out.clear();
    const int64_t total = int64_t{TiffTypeSize(entry.DataType)} * entry.DataNum;
    if (total <= 4) {
        uint8_t b[4];
        ValueFieldBytes(entry, b);
        out.assign(b, b + total);
        return true;
    }
    // Checking the range before resizing keeps a damaged count from asking for gigabytes of
    // memory.
    if (!InStream(entry.DataPos, total)) return false;
    out.resize(static_cast<size_t>(total));
    return ReadAt(entry.DataPos, out.data(), total);
}

// Loads all values in one read. The result is empty when the tag is missing, has no values or
// points outside the stream, so callers test for empty before indexing.
std::vector<int32_t> TTIFFDirectory::ReadTiffTagArray(uint16_t tag) const {
    std::vector<int32_t> values;
    const TTIFFDirEntry* e = Find(tag);
    if (e == nullptr || e->DataNum == 0) return values;
    if (e->DataNum == 1) {
        values.push_back(GetTiffEntryValue(*e));
        return values;
    }
    std::vector<uint8_t> bytes;
    // Types other than SHORT and LONG give zeros, but their count is still bounded by the data.
    if (!EntryBytes(*e, bytes) || TiffTypeSize(e->DataType) == 0) return values;
    // A type of size 0 has been turned away by now: its empty data would pass EntryBytes, and this
    // resize would then follow an unchecked count.
    values.resize(e->DataNum);
    if (e->DataType == ttLong)
        for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int32_t>(FileDWord(bytes.data() + 4 * i));
    else if (e->DataType == ttShort)
        for (size_t i = 0; i < values.size(); ++i) values[i] = FileWord(bytes.data() + 2 * i);
    return values;
}

std::vector<uint8_t> TTIFFDirectory::ReadTiffTagBytes(uint16_t tag) const {
    std::vector<uint8_t> bytes;
    if (const TTIFFDirEntry* e = Find(tag)) EntryBytes(*e, bytes);
    return bytes;
}

// For texts held in the value field. The count is taken as it stands, zero bytes included, so a
// four-byte binary value comes back whole; other counts give an empty string.
std::string TTIFFDirectory::GetTiffTagShortString(uint16_t tag) const {
    const TTIFFDirEntry* e = Find(tag);
    if (e == nullptr || e->DataNum < 1 || e->DataNum > 4) return {};
    uint8_t b[4];
    ValueFieldBytes(*e, b);
    return std::string(reinterpret_cast<const char*>(b), e->DataNum);
}

std::string TTIFFDirectory::GetTiffTagString(uint16_t tag) const {
    const TTIFFDirEntry* e = Find(tag);
    if (e == nullptr || e->DataNum > kMaxStringCount) return {};
    if (e->DataNum <= 4) return GetTiffTagShortString(tag);
    if (!InStream(e->DataPos, e->DataNum)) return {};
    std::string text(e->DataNum, '\0');
    if (!ReadAt(e->DataPos, text.data(), e->DataNum)) return {};
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// The count is in bytes, not characters, and text of up to four bytes comes from the value field.
// The UTF-16 units are converted to UTF-8 after the trailing zeros are dropped.
std::string TTIFFDirectory::GetTiffTagWideString(uint16_t tag) const {
    const TTIFFDirEntry* e = Find(tag);
    if (e == nullptr || e->DataNum > kMaxStringCount || e->DataNum < 2) return {};
    if (e->DataNum > 4 && !InStream(e->DataPos, e->DataNum)) return {};
    std::vector<uint8_t> bytes(e->DataNum);
    if (e->DataNum <= 4) {
        uint8_t b[4];
        ValueFieldBytes(*e, b);
        bytes.assign(b, b + e->DataNum);
    } else if (!ReadAt(e->DataPos, bytes.data(), e->DataNum)) {
        return {};
    }
    // An odd last byte cannot form a unit and is dropped by the division.
    std::vector<uint16_t> units(bytes.size() / 2);
    // Windows writes these texts little-endian whatever the file's byte order.
    for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    while (!units.empty() && units.back() == 0) units.pop_back();
    std::string text;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            // Each half of a surrogate pair carries ten bits above 0x10000: D83D DE00 gives
            // 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step skips the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;  // a lone surrogate
        }
        AppendUtf8(text, c);
    }
    return text;
}

std::string BytesToDottedString(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i > 0) out += '.';
        out += std::to_string(static_cast<uint8_t>(text[i]));
    }
    return out;
}

// The reverse of BytesToDottedString. A part that is empty or does not start with a digit leaves
// value at 0, so "2..5" gives the bytes 2, 0, 5. Larger numbers keep their low eight bits: 300
// becomes 44.
std::string DottedStringToBytes(const std::string& text) {
    std::string out;
    if (text.empty()) return out;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        const size_t end = dot == std::string::npos ? text.size() : dot;
        uint32_t value = 0;
        std::from_chars(text.data() + start, text.data() + end, value);
        out += static_cast<char>(value & 0xFF);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Structured tags

bool ReadTiffBitsPerSample(const TTIFFDirectory& directory, TTIFFVars& vars) {
    // One depth is kept for all channels, and the result tells whether they agree: 8, 8, 8 gives 8
    // and true, while 5, 6, 5 gives 5 and false. A missing tag means one bit, the TIFF default.
    const int32_t i = directory.FindTiffTag(kTagBitsPerSample);
    if (i < 0) {
        vars.BitsPerSample = 1;
        return true;
    }
    const TTIFFDirEntry& e = directory.Entries[static_cast<size_t>(i)];
    if (e.DataNum <= 1) {
        vars.BitsPerSample = directory.GetTiffEntryValue(e);
        return true;
    }
    const std::vector<int32_t> values = directory.ReadTiffTagArray(kTagBitsPerSample);
    if (values.empty()) {
        vars.BitsPerSample = 0;
        return false;
    }
    vars.BitsPerSample = values.back();
    return std::all_of(values.begin(), values.end(), [&](int32_t v) { return v == values.front(); });
}

namespace {

// The 3 x 2^bitsPerSample SHORT values of a colour table tag, or none when the tag does not
// hold exactly that many.
std::vector<int32_t> ReadColorTable(const TTIFFDirectory& directory, uint16_t tag, int32_t bitsPerSample,
                                    bool oneCurveAllowed) {
    // The limit keeps the shift below in range and the largest table at 3 x 65536 values.
    if (bitsPerSample < 1 || bitsPerSample > 16) return {};
    const int64_t entries = int64_t{1} << bitsPerSample;
    const int32_t i = directory.FindTiffTag(tag);
    if (i < 0) return {};
    const TTIFFDirEntry& e = directory.Entries[static_cast<size_t>(i)];
    if (e.DataType != ttShort) return {};
    // For 4 bits this means exactly 48 values. Any other count would put the green and blue parts
    // at the wrong places.
    if (e.DataNum == 3 * entries) return directory.ReadTiffTagArray(tag);
    if (oneCurveAllowed && e.DataNum == entries) {
        std::vector<int32_t> curve = directory.ReadTiffTagArray(tag);
        if (curve.empty()) return {};
        // A single curve serves all three channels, so it is repeated and callers can rely on
        // three equal parts.
        std::vector<int32_t> all(curve);
        all.insert(all.end(), curve.begin(), curve.end());
        all.insert(all.end(), curve.begin(), curve.end());
        return all;
    }
    return {};
}

}  // namespace

// BitsPerSample must be set first, because it decides the table size that is accepted. Without a
// usable table the map stays empty.
void ReadTiffColorMap(const TTIFFDirectory& directory, TTIFFVars& vars) {
    vars.ColorMap.clear();
    const std::vector<int32_t> values = ReadColorTable(directory, kTagColorMap, vars.BitsPerSample, false);
    if (values.empty()) return;
    const size_t count = values.size() / 3;
    // TIFF levels run to 65535, but some files store 0 to 255. When no value reaches 256 the table
    // is taken as 8-bit already; otherwise the high byte is used, so 65535 becomes 255.
    const bool eightBit = *std::max_element(values.begin(), values.end()) < 256;
    const auto level = [&](int32_t v) { return static_cast<uint8_t>(eightBit ? v : v >> 8); };
    vars.ColorMap.resize(count);
    for (size_t i = 0; i < count; ++i) {
        // The table holds all reds, then all greens, then all blues: with 16 colours, colour 5 is
        // made from values 5, 21 and 37.
        vars.ColorMap[i].rgbtRed = level(values[i]);
        vars.ColorMap[i].rgbtGreen = level(values[count + i]);
        vars.ColorMap[i].rgbtBlue = level(values[2 * count + i]);
    }
}

// Also depends on BitsPerSample. The result is either empty or three full curves, one after
// another.
void ReadTiffTransferFunction(const TTIFFDirectory& directory, TTIFFVars& vars) {
    vars.TransferFunction.clear();
    const std::vector<int32_t> values = ReadColorTable(directory, kTagTransferFunction, vars.BitsPerSample, true);
    vars.TransferFunction.assign(values.begin(), values.end());
}

void ReadTiffExtraSamples(const TTIFFDirectory& directory, TTIFFVars& vars) {
    vars.ExtraSamplesCount = 0;
    vars.ExtraSample0 = 0;
    const int32_t i = directory.FindTiffTag(kTagExtraSamples);
    if (i < 0) return;
    const TTIFFDirEntry& e = directory.Entries[static_cast<size_t>(i)];
    // At most ten values are taken, so a damaged count cannot write beyond index 9 of
    // ExtraSamples.
    vars.ExtraSamplesCount = static_cast<int32_t>(std::min<uint32_t>(e.DataNum, 10));
    for (int32_t k = 0; k < vars.ExtraSamplesCount; ++k)
        vars.ExtraSamples[k] = e.DataNum == 1 ? directory.GetTiffEntryValue(e) : directory.GetTiffEntryArrayValue(e, k);
    vars.ExtraSample0 = vars.ExtraSamplesCount > 0 ? vars.ExtraSamples[0] : 0;
}

// The type is not tested, because files store this block as bytes or as LONGs; the bytes are
// passed on in file order in both cases. A missing or unreadable tag clears what params held
// before.
void ReadTiffIptc(const TTIFFDirectory& directory, TIOParamsVals& params) {
    const std::vector<uint8_t> bytes = directory.ReadTiffTagBytes(kTagIptc);
    if (bytes.empty())
        params.IPTC_INFO.Clear();
    else
        params.IPTC_INFO.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void ReadTiffXmp(const TTIFFDirectory& directory, TIOParamsVals& params) {
    params.XMP_INFO.clear();
    const int32_t i = directory.FindTiffTag(kTagXmp);
    if (i < 0) return;
    const uint16_t type = directory.Entries[static_cast<size_t>(i)].DataType;
    if (type != ttByte && type != ttUndefined) return;
    const std::vector<uint8_t> bytes = directory.ReadTiffTagBytes(kTagXmp);
    params.XMP_INFO.assign(bytes.begin(), bytes.end());
}

// Unlike the IPTC and XMP readers, this leaves params as they were when the tag is missing, of
// another type or unreadable; the annotation object is asked for only when there is data to load.
void ReadTiffAnnotations(const TTIFFDirectory& directory, TIOParamsVals& params) {
    const int32_t i = directory.FindTiffTag(kTagAnnotations);
    if (i < 0) return;
    const uint16_t type = directory.Entries[static_cast<size_t>(i)].DataType;
    if (type != ttByte && type != ttUndefined) return;
    const std::vector<uint8_t> bytes = directory.ReadTiffTagBytes(kTagAnnotations);
    if (!bytes.empty()) params.GetImagingAnnot()->LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Callers without parameters may pass null. A missing or empty profile leaves the current one in
// place.
void ReadTiffIccProfile(const TTIFFDirectory& directory, TIOParamsVals* params) {
    if (params == nullptr || directory.FindTiffTag(kTagIccProfile) < 0) return;
    const std::vector<uint8_t> bytes = directory.ReadTiffTagBytes(kTagIccProfile);
    if (bytes.empty()) return;
    params->GetInputICCProfile()->LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// ---------------------------------------------------------------------------------------
// Maker notes

void ReadMakerNoteDirectory(const TTIFFDirectory& directory, uint16_t tag, TIETagsHandler& tagsHandler) {
    // Copies the note's entries and the data they point to into one block: the count, the table,
    // then the data, with offsets counted from the block's start. The tags are cleared first, so
    // each early return leaves the handler empty.
    TMemoryStream& out = tagsHandler.Stream();
    tagsHandler.Clear();
    const int32_t index = directory.FindTiffTag(tag);
    if (index < 0 || directory.Stream == nullptr) return;
    const TTIFFDirEntry& note = directory.Entries[static_cast<size_t>(index)];
    const int64_t noteBytes = int64_t{TiffTypeSize(note.DataType)} * note.DataNum;
    // Data of four bytes or less lies in the value field, so DataPos would not be an offset to
    // follow.
    if (noteBytes <= 4) return;
    const int64_t noteOffset = note.DataPos;
    const int64_t size = directory.Stream->Size() - directory.Base;
    uint8_t c[2];
    if (noteOffset >= size || !directory.ReadAt(noteOffset, c, 2)) return;
    const int32_t count = directory.FileWord(c);
    // A true directory needs 12 bytes for each entry; a count that does not fit the note's own
    // size shows that the note has another layout.
    if (count > kMaxMakerNoteEntries || noteBytes < int64_t{count} * 12) return;
    std::vector<uint8_t> table(static_cast<size_t>(count) * 12);
    if (!directory.ReadAt(noteOffset + 2, table.data(), static_cast<int64_t>(table.size()))) return;

    std::vector<uint8_t> entries;
    std::vector<uint8_t> data;
    // Based on the full count, not on the entries kept, so each data offset can be written at
    // once. With 3 entries the data starts at 38.
    const int64_t dataStart = 2 + int64_t{count} * 12;
    // The data copied may not exceed the TIFF's own size, however the entries share it.
    int64_t budget = size;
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
        const uint16_t type = directory.FileWord(p + 2);
        const uint32_t n = directory.FileDWord(p + 4);
        // Types end at 12 in TIFF 6.0. A higher one means the bytes are no directory at all, so
        // the whole note is given up, not just this entry.
        if (type > 12) {
            tagsHandler.Clear();
            return;
        }
        const uint32_t offset = directory.FileDWord(p + 8);
        // This comes before the size is known, so a zero value field leaves the entry out whether
        // it is an offset or a value.
        if (int64_t{n} >= size || offset == 0) continue;
        const int32_t unitSize = TiffTypeSize(type);
        const int64_t bytes = int64_t{unitSize} * n;
        // Multi-byte values turn little-endian with the rest of the directory; rationals are
        // two longs.
        const int32_t unit = (type == ttRational || type == ttSRational) ? 4 : unitSize;
        if (bytes > 4) {
            if (!directory.InStream(offset, bytes) || bytes > budget) continue;
            budget -= bytes;
            const size_t at = data.size();
            data.resize(at + static_cast<size_t>(bytes));
            // Removing the reserved bytes keeps the next entry's offset in step with the data.
            if (!directory.ReadAt(offset, data.data() + at, bytes)) {
                data.resize(at);
                continue;
            }
            if (!directory.LittleEndian && unit > 1)
                for (int64_t k = 0; k + unit <= bytes; k += unit)
                    std::reverse(data.begin() + static_cast<int64_t>(at) + k, data.begin() + static_cast<int64_t>(at) + k + unit);
            put16(entries, directory.FileWord(p));
            put16(entries, type);
            put32(entries, n);
            // Where this entry's data will lie in the finished block: with 3 entries and 10 bytes
            // already collected, 38 + 10 = 48.
            put32(entries, static_cast<uint32_t>(dataStart + static_cast<int64_t>(at)));
        } else {
            uint8_t value[4];
            std::memcpy(value, p + 8, 4);
            // Swaps within each element, not across the field: a big-endian SHORT 5, stored as 00
            // 05 00 00, becomes 05 00 00 00, so the value stays in the first two bytes.
            if (!directory.LittleEndian && unitSize > 1)
                for (int k = 0; k + unitSize <= 4; k += unitSize) std::reverse(value + k, value + k + unitSize);
            put16(entries, directory.FileWord(p));
            put16(entries, type);
            put32(entries, n);
            entries.insert(entries.end(), value, value + 4);
        }
        ++kept;
    }
    // Entries that were left out leave room at the end of the table, so the data offsets
    // stay valid; the count tells how many entries there are.
    std::vector<uint8_t> result;
    put16(result, static_cast<uint16_t>(kept));
    result.insert(result.end(), entries.begin(), entries.end());
    // Pads the table to its full length; without this the data would start too early whenever an
    // entry was skipped.
    result.resize(static_cast<size_t>(dataStart), 0);
    result.insert(result.end(), data.begin(), data.end());
    out.WriteBuffer(result.data(), static_cast<int64_t>(result.size()));
    // Writing leaves the position at the end, so the stream is rewound before the handler reloads
    // its tags from the new block.
    out.SetPosition(0);
    tagsHandler.ReloadTags();
}

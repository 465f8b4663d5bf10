/*
 * Recognises two kinds of Windows metafile, works out their size at 96 pixels per inch and draws
 * them into a QImage. Loading tries the EMF header first and the placeable WMF header second, and
 * keeps the bytes only when one of them is sound. Drawing parses the kept bytes anew on every
 * call. An EMF is walked record by record with a QPainter, while a WMF is first rewritten into a
 * smaller record list that is checked and then handed to libwmf with the window to show. Reads go
 * through a bounds-aware view that borrows the bytes, so the buffer has to outlive the playing.
 */
#include "io/metafile.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "io/wmf_play.h"
#include "platform/streams.h"
#include "platform/unaligned.h"

namespace {

// ---------------------------------------------------------------------------------------
// Little-endian reads inside a checked block

struct TBytes {
    const uint8_t* data;
    size_t size;
    // Subtracts only after offset is known to be within size, so a huge offset or count cannot
    // wrap around and pass. The readers below do no check of their own: callers establish the
    // range with Has first.
    bool Has(size_t offset, size_t count) const { return offset <= size && count <= size - offset; }
    uint16_t U16(size_t at) const { return static_cast<uint16_t>(data[at] | (data[at + 1] << 8)); }
    int16_t I16(size_t at) const { return static_cast<int16_t>(U16(at)); }
    uint32_t U32(size_t at) const {
        // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 as an
        // int would reach the sign bit.
        return static_cast<uint32_t>(data[at]) | (static_cast<uint32_t>(data[at + 1]) << 8) |
               (static_cast<uint32_t>(data[at + 2]) << 16) | (static_cast<uint32_t>(data[at + 3]) << 24);
    }
    int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
};

// MulDiv of the platform: a * b / c rounded half away from zero (c not 0).
int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
    // The product is formed in floating point, so it cannot overflow an integer: 1000 * 96 / 2540
    // is 37.8 and gives 38.
    return static_cast<int64_t>(std::llroundl(static_cast<long double>(a) * b / c));
}

// Red is the lowest byte and blue the third: 0x00FF8000 gives red 0, green 128, blue 255. The top
// byte is ignored.
QColor ColorOf(uint32_t colorRef) {
    return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                  static_cast<int>((colorRef >> 16) & 0xFF));
}

// ---------------------------------------------------------------------------------------
// WMF: the placeable header, our record checks, and libwmf

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
// The standard header follows these 22 bytes directly, so ReadPlaceable and FilteredWmf both step
// over them to reach it.
constexpr size_t kPlaceableSize = 22;
constexpr size_t kWmfHeaderSize = 18;

// The records passed on to libwmf, each with the parameter words it needs at least; every
// other record is left out. Objects of kinds libwmf is not given (fonts, palettes, regions,
// pattern brushes) are replaced by a null brush so that the object numbers stay right.
enum class TWmfRecordUse { Pass, Creates, ObjectCreatesPlaceholder, Select, Delete, Points, PolyPolygon, RestoreDC };
// How FilteredWmf treats one record function. A record with fewer parameter words than minWords is
// dropped before its parameters are read, so each case may read that many without a further check.
struct TWmfRecordRule {
    uint16_t function;
    TWmfRecordUse use;
    uint32_t minWords;  // parameter words
};
// A function that is not listed here never reaches libwmf. The placeholder kinds need no
// parameters because their contents are thrown away. A drawing function added here is also one
// that ends the scan in WmfWindow, unless it is listed there as not drawing.
constexpr TWmfRecordRule kWmfRules[] = {
    {0x001E, TWmfRecordUse::Pass, 0},      // SAVEDC
    {0x0102, TWmfRecordUse::Pass, 1},      // SETBKMODE
    {0x0103, TWmfRecordUse::Pass, 1},      // SETMAPMODE
    {0x0104, TWmfRecordUse::Pass, 1},      // SETROP2
    {0x0106, TWmfRecordUse::Pass, 1},      // SETPOLYFILLMODE
    {0x0201, TWmfRecordUse::Pass, 2},      // SETBKCOLOR
    {0x0209, TWmfRecordUse::Pass, 2},      // SETTEXTCOLOR
    {0x020B, TWmfRecordUse::Pass, 2},      // SETWINDOWORG
    {0x020C, TWmfRecordUse::Pass, 2},      // SETWINDOWEXT
    {0x020D, TWmfRecordUse::Pass, 2},      // SETVIEWPORTORG
    {0x020E, TWmfRecordUse::Pass, 2},      // SETVIEWPORTEXT
    {0x020F, TWmfRecordUse::Pass, 2},      // OFFSETWINDOWORG
    {0x0211, TWmfRecordUse::Pass, 2},      // OFFSETVIEWPORTORG
    {0x0213, TWmfRecordUse::Pass, 2},      // LINETO
    {0x0214, TWmfRecordUse::Pass, 2},      // MOVETO
    {0x041B, TWmfRecordUse::Pass, 4},      // RECTANGLE
    {0x0418, TWmfRecordUse::Pass, 4},      // ELLIPSE
    {0x061C, TWmfRecordUse::Pass, 6},      // ROUNDRECT
    {0x0817, TWmfRecordUse::Pass, 8},      // ARC
    {0x081A, TWmfRecordUse::Pass, 8},      // PIE
    {0x0830, TWmfRecordUse::Pass, 8},      // CHORD
    {0x041F, TWmfRecordUse::Pass, 4},      // SETPIXEL
    {0x0127, TWmfRecordUse::RestoreDC, 1},
    {0x012D, TWmfRecordUse::Select, 1},
    {0x01F0, TWmfRecordUse::Delete, 1},
    {0x02FA, TWmfRecordUse::Creates, 5},   // CREATEPENINDIRECT
    {0x02FC, TWmfRecordUse::Creates, 4},   // CREATEBRUSHINDIRECT
    {0x02FB, TWmfRecordUse::ObjectCreatesPlaceholder, 0},  // CREATEFONTINDIRECT
    {0x00F7, TWmfRecordUse::ObjectCreatesPlaceholder, 0},  // CREATEPALETTE
    {0x06FF, TWmfRecordUse::ObjectCreatesPlaceholder, 0},  // CREATEREGION
    {0x01F9, TWmfRecordUse::ObjectCreatesPlaceholder, 0},  // CREATEPATTERNBRUSH
    {0x0142, TWmfRecordUse::ObjectCreatesPlaceholder, 0},  // DIBCREATEPATTERNBRUSH
    {0x0324, TWmfRecordUse::Points, 1},    // POLYGON
    {0x0325, TWmfRecordUse::Points, 1},    // POLYLINE
    {0x0538, TWmfRecordUse::PolyPolygon, 1},
};

const TWmfRecordRule* WmfRuleOf(uint16_t function) {
    for (const TWmfRecordRule& r : kWmfRules)
        if (r.function == function) return &r;
    return nullptr;
}

void AppendRecord(std::vector<uint8_t>& out, const uint8_t* record, size_t bytes) {
    out.insert(out.end(), record, record + bytes);
}

// Writes each word low byte first, whatever the byte order of the machine.
void AppendWords(std::vector<uint8_t>& out, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) {
        out.push_back(static_cast<uint8_t>(w));
        out.push_back(static_cast<uint8_t>(w >> 8));
    }
}

// The header of a placeable metafile: its frame in logical units and units per inch.
struct TPlaceable {
    int32_t left, top, right, bottom, inch;
};

// Returns the frame only when the key, the checksum, a non-zero inch and the standard header
// behind it all hold. The inch test matters because LoadFromBytes divides by it.
std::optional<TPlaceable> ReadPlaceable(const TBytes& b) {
    // Asks for both headers at once, 22 + 18 = 40 bytes, so that the reads below need no further
    // checks.
    if (!b.Has(0, kPlaceableSize + kWmfHeaderSize) || b.U32(0) != kPlaceableKey) return std::nullopt;
    uint16_t checksum = 0;
    // The checksum is the exclusive or of the ten words before it, bytes 0 to 19; it is stored at
    // byte 20.
    for (size_t i = 0; i < 20; i += 2) checksum ^= b.U16(i);
    if (checksum != b.U16(20)) return std::nullopt;
    TPlaceable p{b.I16(6), b.I16(8), b.I16(10), b.I16(12), b.U16(14)};
    if (p.inch == 0) return std::nullopt;
    const TBytes header{b.data + kPlaceableSize, b.size - kPlaceableSize};
    const uint16_t type = header.U16(0), headerWords = header.U16(2), version = header.U16(4);
    // The header length counts 16-bit words: 9 words are the 18 bytes of kWmfHeaderSize.
    if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300)) return std::nullopt;
    return p;
}

// The records after the header, checked and filtered for libwmf (the placeable header is
// dropped: the size comes from it already). Empty when the header is unsound. A record that
// runs past the end ends the records there; an EOF record always closes them.
std::vector<uint8_t> FilteredWmf(const TBytes& b) {
    std::vector<uint8_t> out;
    if (!ReadPlaceable(b)) return out;
    const TBytes header{b.data + kPlaceableSize, b.size - kPlaceableSize};
    const uint16_t objectCount = header.U16(10);
    // The header is copied as it stands; its length and largest-record fields are overwritten once
    // the kept records are known.
    out.assign(header.data, header.data + kWmfHeaderSize);
    // The object table as libwmf will fill it: the lowest free slot takes each new object.
    enum class TSlot : uint8_t { Free, Drawing, Placeholder };
    // Mirrors the slots so that later Select and Delete records can be judged. It has as many
    // slots as the header declares, and that count is passed on unchanged.
    std::vector<TSlot> objectTable(objectCount, TSlot::Free);
    // Starts at 3 words, the size of the EOF record that is always appended.
    uint32_t maxRecordWords = 3;
    size_t at = kWmfHeaderSize;
    while (header.Has(at, 6)) {
        const uint32_t words = header.U32(at);
        const uint16_t function = header.U16(at + 4);
        if (function == 0) break;
        // Three words are the size and function fields themselves, so a smaller value could not
        // move the loop forward. Dividing the remaining bytes by 2 keeps the comparison free of
        // overflow.
        if (words < 3 || words > (header.size - at) / 2) break;
        const size_t bytes = static_cast<size_t>(words) * 2;
        const uint32_t paramWords = words - 3;
        const uint8_t* record = header.data + at;
        const size_t params = at + 6;
        // Moves on before the record is judged, so that the continue below and every break in the
        // switch lead to the next record.
        at += bytes;
        const TWmfRecordRule* rule = WmfRuleOf(function);
        if (rule == nullptr || paramWords < rule->minWords) continue;
        size_t outStart = out.size();
        switch (rule->use) {
        case TWmfRecordUse::Pass: AppendRecord(out, record, bytes); break;
        case TWmfRecordUse::RestoreDC:
            if (header.I16(params) == -1) AppendRecord(out, record, bytes);
            break;
        case TWmfRecordUse::Creates:
        case TWmfRecordUse::ObjectCreatesPlaceholder: {
            // Taking the first free slot has to match libwmf's own numbering; otherwise a later
            // Select would name a different object there than in this table.
            const auto free = std::find(objectTable.begin(), objectTable.end(), TSlot::Free);
            if (free == objectTable.end()) break;  // the table is full: the object is never made
            if (rule->use == TWmfRecordUse::Creates) {
                *free = TSlot::Drawing;
                AppendRecord(out, record, bytes);
            } else {
                *free = TSlot::Placeholder;
                // Seven words: size 7 in two words, the function, then style 1, a colour in two
                // words and a hatch. It fills in libwmf the slot that the dropped object would
                // have taken.
                AppendWords(out, {7, 0, 0x02FC, 1, 0, 0, 0});  // CREATEBRUSHINDIRECT, BS_NULL
            }
            break;
        }
        case TWmfRecordUse::Select:
        case TWmfRecordUse::Delete: {
            const uint16_t index = header.U16(params);
            // An index past the table or to a slot that holds nothing is dropped, so libwmf sees
            // only objects that were made and not yet deleted.
            if (index >= objectTable.size() || objectTable[index] == TSlot::Free) break;
            if (rule->use == TWmfRecordUse::Delete) {
                // A placeholder's deletion is passed on too, because libwmf holds a null brush in
                // that slot and must free it for the numbering to stay in step.
                objectTable[index] = TSlot::Free;
                AppendRecord(out, record, bytes);
            } else if (objectTable[index] == TSlot::Drawing) {
                // Selecting a placeholder is left out: passing it on would replace the current
                // brush with the null brush when the picture only asked for, say, a font.
                AppendRecord(out, record, bytes);
            }
            break;
        }
        case TWmfRecordUse::Points: {
            const int16_t count = header.I16(params);
            // The count word is followed by two words for each point: 3 points need 6 words after
            // it, so paramWords must be at least 7. The rule's minimum of 1 keeps paramWords - 1
            // from wrapping.
            if (count >= 2 && static_cast<uint32_t>(count) * 2 <= paramWords - 1) AppendRecord(out, record, bytes);
            break;
        }
        case TWmfRecordUse::PolyPolygon: {
            const int16_t polygons = header.I16(params);
            // The polygon count is followed by one point count for each polygon. This test keeps
            // those counts inside the record before the loop reads them.
            if (polygons < 1 || static_cast<uint32_t>(polygons) > paramWords - 1) break;
            uint32_t points = 0;
            bool sound = true;
            for (int16_t i = 0; i < polygons && sound; ++i) {
                const int16_t n = header.I16(params + 2 + 2 * static_cast<size_t>(i));
                sound = n >= 2;
                // The sum cannot overflow: at most 32767 polygons of 32767 points make about 1.07
                // thousand million, and even twice that fits 32 bits.
                points += n > 0 ? static_cast<uint32_t>(n) : 0;
            }
            // One word for the polygon count, one for each polygon and two for each point:
            // polygons of 3 and 4 points need 1 + 2 + 14 = 17 words.
            if (sound && 1 + static_cast<uint32_t>(polygons) + points * 2 <= paramWords) AppendRecord(out, record, bytes);
            break;
        }
        }
        // Measures what was written, not what was read, so dropped records do not count and a
        // placeholder counts as its 7 words.
        if (out.size() > outStart) maxRecordWords = std::max<uint32_t>(maxRecordWords, static_cast<uint32_t>((out.size() - outStart) / 2));
    }
    AppendWords(out, {3, 0, 0});  // EOF
    // The header tells the new length and the largest record.
    const uint32_t totalWords = static_cast<uint32_t>(out.size() / 2);
    // Both fields are 32-bit counts of words, low byte first: the whole length at byte 6 and the
    // largest record at byte 12. This has to come after the EOF record, which is part of the
    // length.
    for (int i = 0; i < 4; ++i) out[6 + i] = static_cast<uint8_t>(totalWords >> (8 * i));
    for (int i = 0; i < 4; ++i) out[12 + i] = static_cast<uint8_t>(maxRecordWords >> (8 * i));
    return out;
}

// The window the picture shows, in libwmf's device units: the mapping in force at the first
// drawing record. libwmf maps an anisotropic or isotropic window onto its viewport (1024 units
// each way unless the records set one); in MM_TEXT a logical unit is a device unit, and the
// placeable header's frame is the window. Other mapping modes keep the extent of what is drawn.
std::optional<TWmfFrame> WmfWindow(const std::vector<uint8_t>& records, const TPlaceable& placeable) {
    const TBytes b{records.data(), records.size()};
    int32_t mapMode = 1;  // MM_TEXT
    double windowX = 0, windowY = 0, viewportX = 0, viewportY = 0;
    double windowWidth = 0, windowHeight = 0, viewportWidth = 1024, viewportHeight = 1024;
    // Walks the output of FilteredWmf, so the placeable header is gone and the records start right
    // after the 18 header bytes.
    for (size_t at = kWmfHeaderSize; b.Has(at, 6);) {
        const uint32_t words = b.U32(at);
        const uint16_t function = b.U16(at + 4);
        if (words < 3 || !b.Has(at, static_cast<size_t>(words) * 2)) break;
        const bool two = words >= 5;
        // These records store y before x. A record with fewer than two parameter words reads as 0,
        // 0.
        const double y = two ? b.I16(at + 6) : 0, x = two ? b.I16(at + 8) : 0;
        switch (function) {
        case 0x0103: mapMode = words >= 4 ? b.I16(at + 6) : mapMode; break;
        case 0x020B: windowX = x, windowY = y; break;
        case 0x020C: windowWidth = x, windowHeight = y; break;
        case 0x020D: viewportX = x, viewportY = y; break;
        case 0x020E: viewportWidth = x, viewportHeight = y; break;
        case 0x020F: windowX += x, windowY += y; break;
        case 0x0211: viewportX += x, viewportY += y; break;
        // State and object records are stepped over, as they may stand between mapping records
        // ahead of the first shape.
        case 0x001E: case 0x0102: case 0x0104: case 0x0106: case 0x0201: case 0x0209: case 0x0214: case 0x0127:
        case 0x012D: case 0x01F0: case 0x02FA: case 0x02FC: break;  // no drawing yet
        // Moving to the end makes the loop condition fail, as a break here would leave only the
        // switch. Mapping changes after the first shape therefore do not move the window. The EOF
        // record ends up here as well.
        default: at = b.size; continue;  // the first drawing record: the mapping is set
        }
        at += static_cast<size_t>(words) * 2;
    }
    TWmfFrame frame;
    if (mapMode == 7 || mapMode == 8) {
        // The window extent starts at 0, so a picture that never sets it in these modes gets no
        // window, as does one with a zero extent.
        if (windowWidth == 0 || windowHeight == 0 || viewportWidth == 0 || viewportHeight == 0) return std::nullopt;
        // The whole window lands on the viewport, so the viewport rectangle is the answer. A
        // negative extent is kept, giving a right below left or a bottom above top.
        frame = {viewportX, viewportY, viewportX + viewportWidth, viewportY + viewportHeight};
    } else if (mapMode == 1) {
        // A logical point moves by viewport origin minus window origin: with a window origin of 10
        // and a viewport origin of 0, a frame from 0 to 100 becomes -10 to 90.
        const double dx = viewportX - windowX, dy = viewportY - windowY;
        frame = {placeable.left + dx, placeable.top + dy, placeable.right + dx, placeable.bottom + dy};
    } else {
        return std::nullopt;
    }
    if (frame.Left == frame.Right || frame.Top == frame.Bottom) return std::nullopt;
    return frame;
}

// Plays the filtered records onto image through libwmf.
void PlayWmf(const TPlaceable& placeable, std::vector<uint8_t> records, QImage& image) {
    // The header and the 6-byte EOF record alone mean that no record was kept. An empty list from
    // an unsound header stops here too, before WmfWindow reads it.
    if (records.size() <= kWmfHeaderSize + 6) return;
    const std::optional<TWmfFrame> window = WmfWindow(records, placeable);
    // The image must have 32-bit pixels, as its memory is handed over as uint32_t. The row step is
    // given in pixels, not bytes, and a null window tells the callee that none was found.
    PlayWmfRecords(records, window ? &*window : nullptr, reinterpret_cast<uint32_t*>(image.bits()), image.width(),
                   image.height(), static_cast<size_t>(image.bytesPerLine()) / 4);
}

// ---------------------------------------------------------------------------------------
// EMF: our own player

constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
// Reaches just past the last field that ReadEmfHeader uses, the device height in millimetres at
// bytes 84 to 87.
constexpr size_t kEmfHeaderMin = 88;

// Only the record types that the player acts on or that mark the start and end; Record skips any
// other number.
enum : uint32_t {
    EMR_HEADER = 1, EMR_POLYGON = 3, EMR_POLYLINE = 4, EMR_SETWINDOWEXTEX = 9, EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11, EMR_SETVIEWPORTORGEX = 12, EMR_EOF = 14, EMR_SETMAPMODE = 17,
    EMR_SETPOLYFILLMODE = 19, EMR_MOVETOEX = 27, EMR_SAVEDC = 33, EMR_RESTOREDC = 34, EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38, EMR_CREATEBRUSHINDIRECT = 39, EMR_DELETEOBJECT = 40, EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43, EMR_LINETO = 54, EMR_POLYGON16 = 86, EMR_POLYLINE16 = 87,
};

struct TEmfHeader {
    int32_t frameLeft, frameTop, frameRight, frameBottom;  // hundredths of a millimetre
    uint32_t handles;
    int32_t devicePixelsX, devicePixelsY, deviceMmX, deviceMmY;
};

// The file must open with a header record that carries the signature, fits in the data and has a
// length divisible by 4. The device sizes have to be positive because the player divides pixels by
// millimetres.
std::optional<TEmfHeader> ReadEmfHeader(const TBytes& b) {
    if (!b.Has(0, kEmfHeaderMin) || b.U32(0) != EMR_HEADER || b.U32(40) != kEmfSignature) return std::nullopt;
    const uint32_t size = b.U32(4);
    if (size < kEmfHeaderMin || size > b.size || size % 4 != 0) return std::nullopt;
    // The values follow the field order of TEmfHeader: the frame at 24 to 36, the 16-bit handle
    // count at 56, then the device size in pixels and in millimetres.
    TEmfHeader h{b.I32(24), b.I32(28), b.I32(32), b.I32(36), b.U16(56), b.I32(72), b.I32(76), b.I32(80), b.I32(84)};
    if (h.devicePixelsX <= 0 || h.devicePixelsY <= 0 || h.deviceMmX <= 0 || h.deviceMmY <= 0) return std::nullopt;
    return h;
}

// A pen or brush kept by value. A slot of kind None was never filled or has been deleted, and
// selecting it changes nothing.
struct TEmfObject {
    enum Kind : uint8_t { None, Pen, Brush } kind = None;
    QColor color;
    // Set for an object that draws nothing; Prepare then leaves out the outline or the fill and
    // ignores the colour.
    bool null = false;
    int32_t width = 0;
};

// All that SAVEDC keeps and RESTOREDC brings back, copied as a whole. Pen and brush are copies of
// the table's objects, so deleting or replacing a slot leaves the selected one in force.
struct TEmfState {
    int32_t mapMode = 1;  // MM_TEXT
    QPointF windowOrg{0, 0}, viewportOrg{0, 0};
    QSizeF windowExt{1, 1}, viewportExt{1, 1};
    TEmfObject pen{TEmfObject::Pen, Qt::black, false, 0};
    TEmfObject brush{TEmfObject::Brush, Qt::white, false, 0};
    Qt::FillRule fillRule = Qt::OddEvenFill;
    QPointF position{0, 0};
};

// Stock objects, selected with the high bit set.
std::optional<TEmfObject> StockObject(uint32_t index) {
    // Drops the high bit that marks a stock object: 0x80000005 becomes 5, the null brush. Indexes
    // not listed give no object, and the current pen and brush stay.
    switch (index & 0x7FFFFFFF) {
    case 0: return TEmfObject{TEmfObject::Brush, QColor(255, 255, 255), false, 0};
    case 1: return TEmfObject{TEmfObject::Brush, QColor(192, 192, 192), false, 0};
    case 2: return TEmfObject{TEmfObject::Brush, QColor(128, 128, 128), false, 0};
    case 3: return TEmfObject{TEmfObject::Brush, QColor(64, 64, 64), false, 0};
    case 4: return TEmfObject{TEmfObject::Brush, QColor(0, 0, 0), false, 0};
    case 5: return TEmfObject{TEmfObject::Brush, QColor(), true, 0};
    case 6: return TEmfObject{TEmfObject::Pen, QColor(255, 255, 255), false, 0};
    case 7: return TEmfObject{TEmfObject::Pen, QColor(0, 0, 0), false, 0};
    case 8: return TEmfObject{TEmfObject::Pen, QColor(), true, 0};
    default: return std::nullopt;
    }
}

// Draws one EMF into one image. The object table, the saved states and the current state are
// changed by the records in file order, and each shape is drawn with the state as it stands at
// that moment. One player is meant for one Play.
class TEmfPlayer {
public:
    TEmfPlayer(const TBytes& bytes, const TEmfHeader& header, QImage& image)
        : fBytes(bytes), fPainter(&image), fImageWidth(image.width()), fImageHeight(image.height()),
          fObjects(std::min<uint32_t>(header.handles, 65535)) {
        fPainter.setRenderHint(QPainter::Antialiasing, false);
        // The frame, in the reference device's pixels, fills the picture.
        const double pxPerMmX = static_cast<double>(header.devicePixelsX) / header.deviceMmX;
        const double pxPerMmY = static_cast<double>(header.devicePixelsY) / header.deviceMmY;
        fPixelsPerMmX = pxPerMmX;
        fPixelsPerMmY = pxPerMmY;
        const double frameX = header.frameLeft / 100.0 * pxPerMmX, frameY = header.frameTop / 100.0 * pxPerMmY;
        double frameW = (static_cast<double>(header.frameRight) - header.frameLeft) / 100.0 * pxPerMmX;
        double frameH = (static_cast<double>(header.frameBottom) - header.frameTop) / 100.0 * pxPerMmY;
        // Written as a negated comparison so that a frame of no width falls back to 1 instead of
        // dividing by zero below. The sign is kept, so a reversed frame mirrors the picture.
        if (!(std::abs(frameW) > 1e-9)) frameW = 1;
        if (!(std::abs(frameH) > 1e-9)) frameH = 1;
        // Qt applies the left factor first: the frame's corner is moved to the origin, then
        // scaled. The other way round the offset would not be scaled.
        fDeviceToImage = QTransform::fromTranslate(-frameX, -frameY) *
                         QTransform::fromScale(fImageWidth / frameW, fImageHeight / frameH);
    }

    // Starts at the header record, which Record skips like any other type it does not know. What
    // was drawn before a bad record stays in the image.
    void Play() {
        size_t at = 0;
        while (fBytes.Has(at, 8)) {
            const uint32_t type = fBytes.U32(at), size = fBytes.U32(at + 4);
            // A record that is too short, misaligned or runs past the file ends playback.
            if (size < 8 || size % 4 != 0 || size > fBytes.size - at) return;
            if (type == EMR_EOF) return;
            // The view ends with the record, so the Has checks in Record keep a short record from
            // reading into the next one.
            const TBytes record{fBytes.data + at, size};
            Record(type, record);
            at += size;
        }
    }

private:
    // Offsets count from the start of the record, whose type and size take the first 8 bytes. A
    // record with too few parameter bytes is skipped and playback goes on.
    void Record(uint32_t type, const TBytes& r) {
        switch (type) {
        case EMR_SETMAPMODE:
            if (r.Has(8, 4)) fState.mapMode = r.I32(8);
            break;
        case EMR_SETWINDOWEXTEX:
            // A zero extent is ignored and the old one stays, because LogicalToDevice divides by
            // the window extent.
            if (r.Has(8, 8) && r.I32(8) != 0 && r.I32(12) != 0) fState.windowExt = QSizeF(r.I32(8), r.I32(12));
            break;
        case EMR_SETVIEWPORTEXTEX:
            if (r.Has(8, 8) && r.I32(8) != 0 && r.I32(12) != 0) fState.viewportExt = QSizeF(r.I32(8), r.I32(12));
            break;
        case EMR_SETWINDOWORGEX:
            if (r.Has(8, 8)) fState.windowOrg = QPointF(r.I32(8), r.I32(12));
            break;
        case EMR_SETVIEWPORTORGEX:
            if (r.Has(8, 8)) fState.viewportOrg = QPointF(r.I32(8), r.I32(12));
            break;
        case EMR_SETPOLYFILLMODE:
            if (r.Has(8, 4)) fState.fillRule = r.U32(8) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
            break;
        case EMR_SAVEDC:
            // The cap bounds the memory that a long run of these records can claim.
            if (fSaved.size() < kMaxSavedStates) fSaved.push_back(fState);
            break;
        case EMR_RESTOREDC:
            if (r.Has(8, 4)) {
                const int32_t back = r.I32(8);
                // Only relative restores are followed, counted back from the newest saved state:
                // -1 is the latest. One that reaches further back than the stack is ignored.
                // Widening before the negation keeps the lowest 32-bit value from overflowing.
                if (back < 0 && static_cast<uint64_t>(-static_cast<int64_t>(back)) <= fSaved.size()) {
                    // Drops the states above the wanted one, which is then taken and removed. With
                    // 3 saved and -2 the stack shrinks to 2, the second state is restored and 1
                    // remains.
                    fSaved.resize(fSaved.size() - static_cast<size_t>(-static_cast<int64_t>(back)) + 1);
                    fState = fSaved.back();
                    fSaved.pop_back();
                }
            }
            break;
        case EMR_CREATEPEN:
            if (r.Has(8, 20)) {
                const uint32_t ih = r.U32(8), style = r.U32(12);
                // Slot 0 is not for drawing objects, and an index beyond the header's handle count
                // has no slot; neither creates anything.
                if (ih == 0 || ih >= fObjects.size()) break;
                // The low four bits of the style tell the kind of line, and 5 is the null pen.
                // Other styles such as dashes are drawn solid, since only colour and width are
                // kept. A negative width becomes 0.
                fObjects[ih] = TEmfObject{TEmfObject::Pen, ColorOf(r.U32(24)), (style & 0xF) == 5,
                                          std::clamp(r.I32(16), 0, 32767)};
            }
            break;
        case EMR_CREATEBRUSHINDIRECT:
            if (r.Has(8, 16)) {
                const uint32_t ih = r.U32(8), style = r.U32(12);
                if (ih == 0 || ih >= fObjects.size()) break;
                // Style 1 is the null brush. Every other style, hatches included, becomes a solid
                // fill in the record's colour.
                fObjects[ih] = TEmfObject{TEmfObject::Brush, ColorOf(r.U32(16)), style == 1, 0};
            }
            break;
        case EMR_SELECTOBJECT:
            if (r.Has(8, 4)) {
                const uint32_t ih = r.U32(8);
                std::optional<TEmfObject> object;
                // The high bit tells stock objects from the table's, so it is tested before the
                // index is used on fObjects.
                if (ih & 0x80000000u) object = StockObject(ih);
                else if (ih < fObjects.size()) object = fObjects[ih];
                // The object's kind decides which of the two it replaces, as one record type
                // selects both.
                if (object && object->kind == TEmfObject::Pen) fState.pen = *object;
                if (object && object->kind == TEmfObject::Brush) fState.brush = *object;
            }
            break;
        case EMR_DELETEOBJECT:
            // An index with the high bit set is past the table, so stock objects cannot be
            // deleted.
            if (r.Has(8, 4) && r.U32(8) < fObjects.size()) fObjects[r.U32(8)] = TEmfObject{};
            break;
        case EMR_MOVETOEX:
            if (r.Has(8, 8)) fState.position = QPointF(r.I32(8), r.I32(12));
            break;
        case EMR_LINETO:
            if (r.Has(8, 8)) {
                const QPointF to(r.I32(8), r.I32(12));
                if (Prepare(false, true)) fPainter.drawLine(fState.position, to);
                // The position moves even when nothing was drawn, for instance with a null pen, so
                // that the next line starts at the right place.
                fState.position = to;
            }
            break;
        case EMR_RECTANGLE:
        case EMR_ELLIPSE:
            if (r.Has(8, 16)) {
                // The box excludes its right and bottom edges.
                const QRectF box(QPointF(r.I32(8), r.I32(12)), QPointF(r.I32(16), r.I32(20)));
                if (!Prepare(true, true)) break;
                // Corners may come in any order; normalizing gives the rectangle a positive width
                // and height.
                if (type == EMR_RECTANGLE) fPainter.drawRect(box.normalized());
                else fPainter.drawEllipse(box.normalized());
            }
            break;
        case EMR_POLYGON16:
        case EMR_POLYLINE16:
        case EMR_POLYGON:
        case EMR_POLYLINE: {
            // The bounding box at bytes 8 to 23 is not used. The point count stands at 24 and the
            // points start at 28.
            if (!r.Has(24, 4)) break;
            const bool small = type == EMR_POLYGON16 || type == EMR_POLYLINE16;
            const uint32_t count = r.U32(24);
            const size_t pointBytes = small ? 4 : 8;
            // Dividing the room left avoids an overflowing product and bounds the reserve below by
            // the record's size. Three 16-bit points need 28 + 12 = 40 bytes. The subtraction
            // cannot wrap, as the check above ensures 28 bytes.
            if (count == 0 || count > (r.size - 28) / pointBytes) break;
            QPolygonF points;
            points.reserve(static_cast<qsizetype>(count));
            for (uint32_t i = 0; i < count; ++i) {
                const size_t p = 28 + i * pointBytes;
                points << (small ? QPointF(r.I16(p), r.I16(p + 2)) : QPointF(r.I32(p), r.I32(p + 4)));
            }
            const bool closed = type == EMR_POLYGON16 || type == EMR_POLYGON;
            // Polylines ask for no fill, so with a null pen they are skipped altogether, while a
            // polygon may still be filled.
            if (!Prepare(closed, true)) break;
            if (closed) fPainter.drawPolygon(points, fState.fillRule);
            else fPainter.drawPolyline(points);
            break;
        }
        default: break;  // records this player does not draw are skipped
        }
    }

    // Logical units to the reference device's pixels, by the mapping mode.
    QTransform LogicalToDevice() const {
        const TEmfState& s = fState;
        double sx = 1, sy = 1;
        switch (s.mapMode) {
        // A logical unit is 0.1 mm here and y grows upwards, hence the minus sign. At 4 pixels per
        // mm, 100 units are 40 pixels.
        case 2: sx = fPixelsPerMmX / 10; sy = -fPixelsPerMmY / 10; break;     // MM_LOMETRIC
        case 3: sx = fPixelsPerMmX / 100; sy = -fPixelsPerMmY / 100; break;   // MM_HIMETRIC
        // A unit is 0.01 inch, or 0.254 mm; the next mode has a tenth of that, and the twips mode
        // 1/1440 inch.
        case 4: sx = fPixelsPerMmX * 0.254; sy = -fPixelsPerMmY * 0.254; break;   // MM_LOENGLISH
        case 5: sx = fPixelsPerMmX * 0.0254; sy = -fPixelsPerMmY * 0.0254; break; // MM_HIENGLISH
        case 6: sx = fPixelsPerMmX * 25.4 / 1440; sy = -fPixelsPerMmY * 25.4 / 1440; break;  // MM_TWIPS
        case 7:  // MM_ISOTROPIC: one scale for both, the smaller one
        case 8:  // MM_ANISOTROPIC
            sx = s.viewportExt.width() / s.windowExt.width();
            sy = s.viewportExt.height() / s.windowExt.height();
            // A window of 2000 x 1000 on a viewport of 200 x 200 gives scales 0.1 and 0.2, and
            // both become 0.1. copysign keeps the direction of each axis, so a flipped one stays
            // flipped.
            if (s.mapMode == 7) {
                const double m = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(m, sx);
                sy = std::copysign(m, sy);
            }
            break;
        default: break;  // MM_TEXT
        }
        // Takes off the window origin, scales, then adds the viewport origin, left to right. With
        // origin 100, scale 0.5 and viewport origin 20, x = 300 becomes 200, 100 and finally 120.
        return QTransform::fromTranslate(-s.windowOrg.x(), -s.windowOrg.y()) * QTransform::fromScale(sx, sy) *
               QTransform::fromTranslate(s.viewportOrg.x(), s.viewportOrg.y());
    }

    // Sets the painter up for a shape; false when the shape draws nothing.
    bool Prepare(bool filled, bool outlined) {
        // Built anew for each shape, because any record in between may have changed the mapping.
        const QTransform toImage = LogicalToDevice() * fDeviceToImage;
        if (!toImage.isInvertible()) return false;
        fPainter.setTransform(toImage);
        const bool pen = outlined && !fState.pen.null;
        const bool brush = filled && !fState.brush.null;
        if (!pen && !brush) return false;
        if (pen) {
            QPen p(fState.pen.color);
            // Width 0 (or a width that maps below one pixel) draws one pixel wide.
            const double scale = std::sqrt(std::abs(toImage.determinant()));
            // A pen 3 wide at scale 0.25 would be 0.75 pixels, so it becomes cosmetic: one pixel
            // wide whatever the transform. Wider pens keep their logical width and are scaled by
            // the painter.
            if (fState.pen.width <= 1 || fState.pen.width * scale < 1) {
                p.setCosmetic(true);
                p.setWidth(1);
            } else {
                p.setWidthF(fState.pen.width);
            }
            fPainter.setPen(p);
        } else {
            fPainter.setPen(Qt::NoPen);
        }
        fPainter.setBrush(brush ? QBrush(fState.brush.color) : QBrush(Qt::NoBrush));
        return true;
    }

    static constexpr size_t kMaxSavedStates = 4096;
    // Copies only the pointer and the size; the data stays with the caller and must live as long
    // as the player.
    const TBytes fBytes;
    QPainter fPainter;
    int fImageWidth, fImageHeight;
    double fPixelsPerMmX = 1, fPixelsPerMmY = 1;
    QTransform fDeviceToImage;
    std::vector<TEmfObject> fObjects;
    std::vector<TEmfState> fSaved;
    TEmfState fState;
};

}  // namespace

// True means that the header was sound and the image usable, not that every record was played: a
// bad record just ends the drawing early.
bool PlayEnhancedMetafile(const uint8_t* data, size_t size, QImage& image) {
    const TBytes bytes{data, size};
    const std::optional<TEmfHeader> header = ReadEmfHeader(bytes);
    if (!header || image.isNull()) return false;
    // The player is a temporary, so its painter has finished with the image before the function
    // returns.
    TEmfPlayer(bytes, *header, image).Play();
    return true;
}

// Tests the headers only. Bad or unknown records are filtered out without making the result empty,
// because a sound header always yields at least itself and an EOF record.
bool CheckWindowsMetafile(const uint8_t* data, size_t size) {
    return !FilteredWmf(TBytes{data, size}).empty();
}

bool TIEMetafile::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead);
    const int64_t size = file.Size();
    // A metafile larger than this is no picture anyone draws.
    constexpr int64_t kMaxMetafileBytes = int64_t{256} << 20;
    // Checked before the buffer is allocated, so that the file's size alone cannot ask for more
    // than 256 MiB.
    if (size <= 0 || size > kMaxMetafileBytes) {
        fBytes.clear();
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file.ReadBuffer(bytes.data(), size);
    return LoadFromBytes(std::move(bytes));
}

// Drops the previous picture first, so after a failure there are no bytes and Play does nothing.
bool TIEMetafile::LoadFromBytes(std::vector<uint8_t> bytes) {
    fBytes.clear();
    fWidth = fHeight = 0;
    const TBytes b{bytes.data(), bytes.size()};
    // The view points into bytes, which is moved into fBytes only after the last read through it.
    if (const std::optional<TEmfHeader> emf = ReadEmfHeader(b)) {
        fEnhanced = true;
        // The frame at 96 pixels per inch.
        fWidth = static_cast<int32_t>(std::clamp<int64_t>(
            MulDiv(static_cast<int64_t>(emf->frameRight) - emf->frameLeft, 96, 2540), 0, INT32_MAX));
        fHeight = static_cast<int32_t>(std::clamp<int64_t>(
            MulDiv(static_cast<int64_t>(emf->frameBottom) - emf->frameTop, 96, 2540), 0, INT32_MAX));
    } else if (const std::optional<TPlaceable> wmf = ReadPlaceable(b)) {
        fEnhanced = false;
        // The frame's sides may come in either order, so the distance is taken without its sign:
        // 720 units at 1440 per inch are 48 pixels. The largest case, 65535 * 96 at 1 unit per
        // inch, still fits 32 bits.
        fWidth = static_cast<int32_t>(MulDiv(std::abs(static_cast<int64_t>(wmf->right) - wmf->left), 96, wmf->inch));
        fHeight = static_cast<int32_t>(MulDiv(std::abs(static_cast<int64_t>(wmf->bottom) - wmf->top), 96, wmf->inch));
    } else {
        return false;
    }
    fBytes = std::move(bytes);
    return true;
}

void TIEMetafile::Play(QImage& image) const {
    // Without loaded bytes fEnhanced has no meaning, so this test comes before it is used.
    if (fBytes.empty() || image.isNull()) return;
    if (fEnhanced)
        PlayEnhancedMetafile(fBytes.data(), fBytes.size(), image);
    else
        if (const std::optional<TPlaceable> placeable = ReadPlaceable(TBytes{fBytes.data(), fBytes.size()}))
            PlayWmf(*placeable, FilteredWmf(TBytes{fBytes.data(), fBytes.size()}), image);
}

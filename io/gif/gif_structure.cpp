// The GIF stream block by block: header and logical screen, colour tables, frames with their
// image descriptors, extension blocks and the trailer. Numbers are little-endian.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "io/gif/gif_image.h"
#include "io/gif/gif_stream_util.h"
#include "io/picture_size.h"
#include "platform/streams.h"

// ---- utilities ----

void ReadExact(TStream& stream, void* buffer, int64_t count) {
    // A short read throws instead of returning a count, so callers can use the whole buffer
    // without checking a length.
    if (stream.Read(buffer, count) != count) throw GIFException(gif_text::kPrematureEnd);
}

void WriteByte(TStream& stream, uint8_t b) { stream.WriteBuffer(&b, 1); }

bool ReadByte(TStream& stream, uint8_t& b) { return stream.Read(&b, 1) == 1; }

// An empty string writes nothing, since a zero length byte would end the chain early. A line of
// 300 bytes goes out as sub-blocks of 255 and 45, so ReadSubBlockLines gives it back as two lines.
void WriteSubBlockLines(TStream& stream, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        for (size_t at = 0; at < line.size(); at += 255) {
            const size_t n = std::min<size_t>(255, line.size() - at);
            WriteByte(stream, static_cast<uint8_t>(n));
            stream.WriteBuffer(line.data() + at, static_cast<int64_t>(n));
        }
    WriteByte(stream, 0);
}

void ReadSubBlockLines(TStream& stream, std::vector<std::string>& lines) {
    lines.clear();
    uint8_t n = 0;
    // The end of the stream in place of the closing zero byte ends the list quietly, but a
    // sub-block cut short throws in ReadExact.
    while (ReadByte(stream, n) && n != 0) {
        char buffer[256];
        ReadExact(stream, buffer, n);
        // The line stops at the first zero byte inside the sub-block and the rest of that
        // sub-block is dropped, though the stream has already moved past all n bytes.
        lines.emplace_back(buffer, strnlen(buffer, n));
    }
}

namespace {

// Low byte first: the bytes 0x2C 0x01 give 44 + 256 = 300.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
// Undoes a one-byte look ahead, so it may only follow a ReadByte that succeeded, and the stream
// must be able to seek.
void StepBack(TStream& stream) { stream.Seek(-1, soCurrent); }

constexpr uint8_t kIntroducer = '!';
constexpr uint8_t kSeparator = ',';
constexpr uint8_t kTrailer = ';';

// The identifiers of the application extensions the reader knows, latest first.
struct TAppExtensionEntry {
    const char* identifier;
    TGIFExtensionKind kind;
};
constexpr TAppExtensionEntry kAppExtensionRegistry[] = {
    {"ANIMEXTS1.0", TGIFExtensionKind::NSLoop},
    {"NETSCAPE2.0", TGIFExtensionKind::NSLoop},
};

// Extension labels to kinds, latest first.
std::optional<TGIFExtensionKind> KindOfLabel(uint8_t label) {
    // NSLoop and UnknownApp do not come from here: both share label 0xFF, and FindExtensionClass
    // settles which one it is. An unlisted label gives no kind, which makes
    // TGIFExtensionList::LoadFromStream throw.
    switch (label) {
    case 0xFF: return TGIFExtensionKind::Application;
    case 0xFE: return TGIFExtensionKind::Comment;
    case 0xF9: return TGIFExtensionKind::GraphicControl;
    case 0x01: return TGIFExtensionKind::Text;
    default: return std::nullopt;
    }
}

// The kind of the extension whose label follows at the stream's position (just after "!").
// Application extensions are told apart by their identifier. The position is kept.
std::optional<TGIFExtensionKind> FindExtensionClass(TStream& stream) {
    const int64_t start = stream.Position();
    uint8_t label = 0;
    std::optional<TGIFExtensionKind> kind;
    if (ReadByte(stream, label)) kind = KindOfLabel(label);
    if (kind == TGIFExtensionKind::Application) {
        uint8_t size = 0;
        if (ReadByte(stream, size)) {
            uint8_t id[11] = {};
            if (size == 10) {
                // A 10-byte identifier is not compared with the registry, whose entries are 11
                // characters long. When the stream ends inside it there is no kind at all.
                kind = stream.Read(id, 10) == 10 ? std::optional(TGIFExtensionKind::UnknownApp) : std::nullopt;
            } else if (size == 11 && stream.Read(id, 11) == 11) {
                kind = TGIFExtensionKind::UnknownApp;
                for (const auto& entry : kAppExtensionRegistry)
                    if (std::memcmp(entry.identifier, id, 11) == 0) {
                        kind = entry.kind;
                        break;
                    }
            } else {
                // Other sizes are read (and refused or skipped) by the general reader.
                kind = TGIFExtensionKind::UnknownApp;
            }
        } else {
            kind = std::nullopt;
        }
    }
    // The caller relies on standing just after "!" again: one StepBack from here must land on the
    // introducer.
    stream.SetPosition(start);
    return kind;
}

}  // namespace

// ---- colour tables ----

int32_t TGIFColorMap::ColorTableBits(int32_t count) {
    // The smallest b from 1 to 8 with 2^b >= count, or 0 for an empty table: 1 and 2 colours give
    // 1, 5 give 3, 256 give 8.
    if (count <= 0) return 0;
    int32_t b = 1;
    while (b < 8 && (1 << b) < count) ++b;
    return b;
}

void TGIFColorMap::ReserveColors(int32_t n) {
    if (n < fCapacity) return;
    // Room grows in steps so that adding colours one by one does not resize each time: 5 colours
    // reserve 16, 17 reserve 32, 40 reserve 64. The resize keeps the colours already stored.
    int32_t capacity = n <= 16 ? 16 : (n + 31) / 32 * 32;
    capacity = std::min(capacity, 256);
    fColors.resize(static_cast<size_t>(capacity) * 3, 0);
    fCapacity = capacity;
}

// ColorsChanged is left to the caller, so a cached palette outlives the clearing until that is
// called; TGIFHeader calls it after both clearing and loading.
void TGIFColorMap::Clear() {
    fColors.clear();
    fCount = 0;
    fCapacity = 0;
    fSorted = false;
}

void TGIFColorMap::Assign(const TGIFColorMap& source) {
    // Without this test, assigning a table to itself would zero its colours before they are
    // copied.
    if (&source == this) return;
    fCount = source.fCount;
    fCapacity = source.fCapacity;
    fSorted = source.fSorted;
    // The buffer is sized by the capacity, not the count, because ReserveColors trusts fCapacity
    // to match it.
    fColors.assign(static_cast<size_t>(fCapacity) * 3, 0);
    std::copy_n(source.fColors.begin(), static_cast<size_t>(fCount) * 3, fColors.begin());
    ColorsChanged();
}

void TGIFColorMap::SaveToStream(TStream& stream) const {
    if (fCount == 0) return;
    stream.WriteBuffer(fColors.data(), static_cast<int64_t>(fCount) * 3);
    // The size field of the format can only express powers of two, so the table is filled up with
    // black: 5 colours need 3 bits, hence 8 entries, and 3 * 3 = 9 zero bytes follow.
    const int32_t padding = (1 << ColorTableBits(fCount)) - fCount;
    if (padding > 0) {
        const std::vector<uint8_t> zeros(static_cast<size_t>(padding) * 3, 0);
        stream.WriteBuffer(zeros.data(), static_cast<int64_t>(zeros.size()));
    }
}

void TGIFColorMap::LoadColors(TStream& stream, int32_t n) {
    Clear();
    ReserveColors(n);
    ReadExact(stream, fColors.data(), static_cast<int64_t>(n) * 3);
    // Set only after the read has succeeded, so a stream that ends inside the table throws and
    // leaves a count of 0.
    fCount = n;
}

TColor TGIFColorMap::ColorAt(int32_t index) const {
    // The index is not checked here; callers must keep it within 0 to fCount - 1, as GetColor does
    // before calling.
    const uint8_t* c = fColors.data() + static_cast<size_t>(index) * 3;
    return RGB(c[0], c[1], c[2]);
}

void TGIFColorMap::SetColor(int32_t index, TColor color) {
    if (index < 0 || index >= fCount) return;
    uint8_t* c = fColors.data() + static_cast<size_t>(index) * 3;
    c[0] = GetRValue(color);
    c[1] = GetGValue(color);
    c[2] = GetBValue(color);
    ColorsChanged();
}

int32_t TGIFColorMap::FindColorIndex(TColor color) const {
    // Drops the top byte, which ColorAt leaves at zero; a colour carrying flags there would
    // otherwise match nothing.
    color &= 0xFFFFFF;
    // A sorted table has its most used colours in front, so the search starts there, otherwise at
    // the end. The direction also decides between duplicates: the lowest index wins in a sorted
    // table, the highest in an unsorted one.
    if (fSorted) {
        for (int32_t i = 0; i < fCount; ++i)
            if (ColorAt(i) == color) return i;
    } else {
        for (int32_t i = fCount - 1; i >= 0; --i)
            if (ColorAt(i) == color) return i;
    }
    return -1;
}

int32_t TGIFColorMap::AddColor(TColor color) {
    const int32_t found = FindColorIndex(color);
    if (found >= 0) return found;
    // Tested after the search, so a full table still returns the index of a colour it has; only a
    // new 257th colour throws.
    if (fCount >= 256) throw GIFException(gif_text::kColorTableOverflow);
    ReserveColors(fCount + 1);
    // The address must be taken after ReserveColors, whose resize may move the buffer.
    uint8_t* c = fColors.data() + static_cast<size_t>(fCount) * 3;
    c[0] = GetRValue(color);
    c[1] = GetGValue(color);
    c[2] = GetBValue(color);
    ++fCount;
    // The new colour goes to the end whatever its use will be, so the order by usage no longer
    // holds.
    fSorted = false;
    ColorsChanged();
    return fCount - 1;
}

// An index outside the table is reported and answered with colour 0, so index 9 in a table of 4
// gives the first colour. An empty table has nothing to fall back on and throws after the warning.
TColor TGIFColorMap::GetColor(int32_t index) {
    if (index < 0 || index >= fCount) {
        ReportWarning(gif_text::kInvalidColorIndex);
        if (fCount == 0) throw GIFException(gif_text::kColorTableEmpty);
        index = 0;
    }
    return ColorAt(index);
}

void TGIFColorMap::ImportEntries(const TPaletteEntry* entries, int32_t count) {
    Clear();
    // Entries beyond the 256 that a byte index can reach are dropped.
    count = std::min(count, 256);
    if (count <= 0) return;
    ReserveColors(count);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* c = fColors.data() + static_cast<size_t>(i) * 3;
        c[0] = entries[i].peRed;
        c[1] = entries[i].peGreen;
        c[2] = entries[i].peBlue;
    }
    fCount = count;
    ColorsChanged();
}

void TGIFColorMap::ImportPalette(const HPALETTE& palette) {
    if (!palette || palette->empty()) {
        Clear();
        return;
    }
    ImportEntries(palette->data(), static_cast<int32_t>(palette->size()));
}

HPALETTE TGIFColorMap::ExportPalette() const {
    if (fCount == 0) return nullptr;
    TLogPalette entries(static_cast<size_t>(fCount));
    for (int32_t i = 0; i < fCount; ++i) {
        const uint8_t* c = fColors.data() + static_cast<size_t>(i) * 3;
        entries[static_cast<size_t>(i)] = {c[0], c[1], c[2], kPC_NOCOLLAPSE};
    }
    return MakePalette(std::move(entries));
}

// Counts how often the pixels use each colour, orders the table by that count and renumbers the
// pixels to match. With three colours used 2, 0 and 7 times the new order is 2, 0, 1, so pixel
// value 2 becomes 0, 0 becomes 1 and 1 becomes 2; cleanUp then cuts the table to two colours.
// Tables of at most one colour are left as they are.
void TGIFColorMap::SortPixelsByUsage(TGIFSubImage& frame, bool cleanUp) {
    if (fCount <= 1) return;
    std::vector<std::pair<int64_t, int32_t>> usage(static_cast<size_t>(fCount));
    for (int32_t i = 0; i < fCount; ++i) usage[static_cast<size_t>(i)] = {0, i};
    const uint8_t* p = frame.Data();
    // Pixel values beyond the table are not counted, which also keeps the index into usage in
    // range.
    for (int64_t i = 0; i < frame.DataSize(); ++i)
        if (p[i] < fCount) ++usage[p[i]].first;
    // Most used first; equal counts keep their order.
    std::stable_sort(usage.begin(), usage.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    int32_t used = fCount;
    // After the sort the unused colours stand together at the end, so lowering the count is enough
    // to drop them.
    if (cleanUp)
        while (used > 0 && usage[static_cast<size_t>(used - 1)].first == 0) --used;
    // When the order already holds, the pixels and the table need no rewriting.
    bool unchanged = true;
    for (int32_t k = 0; k < fCount; ++k) unchanged = unchanged && usage[static_cast<size_t>(k)].second == k;
    if (!unchanged) {
        // Maps old index to new. It has 256 entries, so the lookup below stays in range for each
        // byte value; values beyond the table map to 0.
        std::vector<uint8_t> newIndex(256, 0);
        std::vector<uint8_t> colors(fColors.size(), 0);
        for (int32_t k = 0; k < fCount; ++k) {
            const int32_t old = usage[static_cast<size_t>(k)].second;
            newIndex[static_cast<size_t>(old)] = static_cast<uint8_t>(k);
            std::copy_n(fColors.begin() + old * 3, 3, colors.begin() + k * 3);
        }
        fColors = std::move(colors);
        uint8_t* q = frame.Data();
        for (int64_t i = 0; i < frame.DataSize(); ++i) q[i] = newIndex[q[i]];
        // The transparent index must follow its colour, or a different colour would turn
        // transparent. This runs before the table is cut, so the setter checks against the full
        // count.
        if (auto* gce = frame.GraphicControlExtension())
            gce->SetTransparentColorIndex(newIndex[gce->TransparentColorIndex()]);
    }
    // A frame with no counted pixels has used == 0; the table then keeps its colours instead of
    // becoming empty.
    if (cleanUp && used > 0) fCount = used;
    fSorted = true;
    ColorsChanged();
}

void TGIFGlobalColorMap::ReportWarning(const std::string& message) { fImage->ReportWarning(fImage, 1, message); }

void TGIFGlobalColorMap::ColorsChanged() {
    // The cached palette was built from the old colours and is dropped. A table without an owner
    // has none to drop.
    if (fImage != nullptr) fImage->fGlobalPalette = nullptr;
}

void TGIFGlobalColorMap::SortByUsage() {
    if (fImage->Images().Count() == 0) return;
    SortPixelsByUsage(*fImage->Images().SubImage(0), fImage->Images().Count() == 1);
}

void TGIFLocalColorMap::ReportWarning(const std::string& message) { fFrame->ReportWarning(message); }

void TGIFLocalColorMap::ColorsChanged() {
    if (fFrame != nullptr) fFrame->SetPalette(nullptr);
}

// A local table serves this one frame, so its unused colours can go.
void TGIFLocalColorMap::SortByUsage() { SortPixelsByUsage(*fFrame, true); }

// ---- items ----

void TGIFItem::ReportWarning(const std::string& message) {
    // An item without an image has nowhere to report to, and the warning is dropped.
    if (fImage != nullptr) fImage->ReportWarning(this, 1, message);
}

// ---- header ----

TGIFHeader::TGIFHeader(TGIFImage* image) : TGIFItem(image), fColorMap(image) {}

int32_t TGIFHeader::RequiredVersion() const {
    // The sort flag and the pixel aspect ratio belong to GIF89a, which version 2 stands for; this
    // covers only what the header itself needs.
    return fColorMap.Optimized() || fDescriptor.AspectRatio != 0 ? 2 : 1;
}

void TGIFHeader::Clear() {
    fColorMap.Clear();
    fColorMap.ColorsChanged();
    fDescriptor.ScreenWidth = 0;
    fDescriptor.ScreenHeight = 0;
}

// Goes through GetColor, so an index outside the global table warns and gives colour 0, and an
// empty global table throws.
TColor TGIFHeader::BackgroundColor() { return fColorMap.GetColor(fDescriptor.BackgroundColorIndex); }

void TGIFHeader::AssignTo(TGIFHeader& dest) const {
    dest.fColorMap.Assign(fColorMap);
    dest.fDescriptor = fDescriptor;
}

// Rebuilds the packed byte from the current table: 0x80 for a table present, 0x08 for sorted, bits
// 4 to 6 for the colour resolution, bits 0 to 2 for the table size less one. 4 bits per pixel are
// stored as 3, which the reader turns back into 2 << 3 = 16 colours.
void TGIFHeader::PrepareHeaderFlags() {
    uint8_t flags = 0;
    if (fColorMap.Count() > 0) {
        flags |= 0x80;
        if (fColorMap.Optimized()) flags |= 0x08;
    }
    flags |= static_cast<uint8_t>((fImage->MaxColorResolution() & 7) << 4);
    if (fColorMap.Count() > 0)
        flags |= static_cast<uint8_t>((fColorMap.BitsPerPixel() - 1) & 7);
    else
        flags |= static_cast<uint8_t>((fImage->MaxBitsPerPixel() - 1) & 7);
    fDescriptor.PackedFields = flags;
}

void TGIFHeader::SaveToStream(TStream& stream) {
    // The version is that of the whole image, since a frame or extension may need GIF89a even when
    // the header does not.
    const int32_t version = fImage->RequiredVersion();
    if (version != 1 && version != 2) throw GIFException(gif_text::kUnsupportedVersion);
    PrepareHeaderFlags();
    stream.WriteBuffer(version == 1 ? "GIF87a" : "GIF89a", 6);
    uint8_t d[7];
    PutLe16(d, fDescriptor.ScreenWidth);
    PutLe16(d + 2, fDescriptor.ScreenHeight);
    d[4] = fDescriptor.PackedFields;
    d[5] = fDescriptor.BackgroundColorIndex;
    d[6] = fDescriptor.AspectRatio;
    stream.WriteBuffer(d, 7);
    // Tests the same bit the reader will test, so the table is written exactly when the header
    // announces it.
    if ((fDescriptor.PackedFields & 0x80) != 0) fColorMap.SaveToStream(stream);
}

void TGIFHeader::LoadFromStream(TStream& stream) {
    // Only the letters count, in either case; the three version characters are not checked.
    const auto isGif = [](const char* s) {
        return std::toupper(static_cast<unsigned char>(s[0])) == 'G' &&
               std::toupper(static_cast<unsigned char>(s[1])) == 'I' &&
               std::toupper(static_cast<unsigned char>(s[2])) == 'F';
    };
    const int64_t start = stream.Position();
    char signature[6];
    ReadExact(stream, signature, 6);
    if (!isGif(signature)) {
        // Some writers put a 4-byte length in front of the signature.
        stream.SetPosition(start + 4);
        ReadExact(stream, signature, 6);
        if (!isGif(signature)) throw GIFException(gif_text::kInvalidSignature);
    }
    uint8_t d[7];
    ReadExact(stream, d, 7);
    fDescriptor.ScreenWidth = Le16(d);
    fDescriptor.ScreenHeight = Le16(d + 2);
    fDescriptor.PackedFields = d[4];
    fDescriptor.BackgroundColorIndex = d[5];
    fDescriptor.AspectRatio = d[6];
    if ((d[4] & 0x80) != 0)
        fColorMap.LoadColors(stream, 2 << (d[4] & 7));
    else
        fColorMap.Clear();
    fColorMap.SetOptimized((d[4] & 0x08) != 0);
    fColorMap.ColorsChanged();
}

// ---- extensions ----

TGIFExtension::TGIFExtension(TGIFSubImage* frame)
    : TGIFItem(frame != nullptr ? frame->Image() : nullptr), fFrame(frame) {}

// Application and UnknownApp share the class that keeps its sub-blocks unread. Creating a graphic
// control extension already changes the frame, because its constructor registers it there.
std::unique_ptr<TGIFExtension> TGIFExtension::Create(TGIFExtensionKind kind, TGIFSubImage* frame) {
    switch (kind) {
    case TGIFExtensionKind::Text: return std::make_unique<TGIFTextExtension>(frame);
    case TGIFExtensionKind::GraphicControl: return std::make_unique<TGIFGraphicControlExtension>(frame);
    case TGIFExtensionKind::Comment: return std::make_unique<TGIFCommentExtension>(frame);
    case TGIFExtensionKind::NSLoop: return std::make_unique<TGIFAppExtNSLoop>(frame);
    case TGIFExtensionKind::Application:
    case TGIFExtensionKind::UnknownApp: return std::make_unique<TGIFUnknownAppExtension>(frame);
    }
    return nullptr;
}

void TGIFExtension::SaveToStream(TStream& stream) {
    WriteByte(stream, kIntroducer);
    WriteByte(stream, ExtensionLabel());
    WriteBodyOf(stream);
}

// Starts on the introducer, not after it: the two bytes FindExtensionClass only looked at are read
// again and checked against this object's own label.
void TGIFExtension::LoadFromStream(TStream& stream) {
    uint8_t b[2];
    ReadExact(stream, b, 2);
    if (b[0] != kIntroducer) throw GIFException(gif_text::kInvalidIntroducer);
    if (b[1] != ExtensionLabel()) throw GIFException(gif_text::kExtensionMismatch);
    ReadBodyOf(stream);
}

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* frame) : TGIFExtension(frame) {
    // The first graphic control extension becomes the frame's; later ones stay in the list without
    // replacing it.
    if (fFrame != nullptr && fFrame->fGCE == nullptr) fFrame->fGCE = this;
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
    if (fFrame == nullptr) return;
    if (Transparent()) fFrame->fTransparent = false;
    // Only the registered extension clears the pointer, so deleting a second one does not detach
    // the first. The frame must still exist when its extensions are destroyed.
    if (fFrame->fGCE == this) fFrame->fGCE = nullptr;
}

void TGIFGraphicControlExtension::SetTransparent(bool value) {
    // Bit 0 is the transparency flag and the other bits are kept. The frame holds a copy of the
    // flag, which has to change with it.
    fPackedFields = static_cast<uint8_t>(value ? fPackedFields | 1 : fPackedFields & ~1);
    if (fFrame != nullptr) fFrame->fTransparent = value;
}

void TGIFGraphicControlExtension::SetTransparentColorIndex(int32_t index) {
    if (fFrame != nullptr) {
        const TGIFColorMap& table = fFrame->ActiveColorTable();
        // An index beyond the active table warns and becomes 0. With an empty table or no frame
        // there is nothing to check against, and the value is just cut to a byte.
        if (table.Count() > 0 && index >= table.Count()) {
            ReportWarning(gif_text::kInvalidColorIndex);
            index = 0;
        }
    }
    fTransparentColorIndex = static_cast<uint8_t>(index);
}

void TGIFGraphicControlExtension::WriteBodyOf(TStream& stream) {
    uint8_t b[6] = {fBlockSize, fPackedFields, 0, 0, fTransparentColorIndex, fTerminator};
    PutLe16(b + 2, fDelayTime);
    stream.WriteBuffer(b, 6);
}

void TGIFGraphicControlExtension::LoadFromStream(TStream& stream) {
    TGIFExtension::LoadFromStream(stream);
    uint8_t b[6];
    // A body cut short only warns here and leaves the fields as they were, where ReadExact would
    // throw.
    if (stream.Read(b, 6) != 6) {
        ReportWarning(gif_text::kPrematureEnd);
        return;
    }
    fBlockSize = b[0];
    fPackedFields = b[1];
    fDelayTime = Le16(b + 2);
    // Stored without a range check, because extensions precede the frame's own colour table in the
    // stream and the table it refers to may not be read yet.
    fTransparentColorIndex = b[4];
    fTerminator = b[5];
    // The packed byte was set directly, not through SetTransparent, so the frame's copy is updated
    // here. It is only ever switched on, so a later extension without the flag does not undo an
    // earlier one.
    if (Transparent() && fFrame != nullptr) fFrame->fTransparent = true;
}

void TGIFTextExtension::WriteBodyOf(TStream& stream) {
    // The first byte is the block size, followed by 12 bytes of fields; the text itself comes
    // after them as sub-blocks.
    uint8_t b[13] = {BlockSize};
    PutLe16(b + 1, Left);
    PutLe16(b + 3, Top);
    PutLe16(b + 5, GridWidth);
    PutLe16(b + 7, GridHeight);
    b[9] = CellWidth;
    b[10] = CellHeight;
    b[11] = TextFGColorIndex;
    b[12] = TextBGColorIndex;
    stream.WriteBuffer(b, 13);
    WriteSubBlockLines(stream, Text);
}

void TGIFTextExtension::ReadBodyOf(TStream& stream) {
    uint8_t b[13];
    ReadExact(stream, b, 13);
    BlockSize = b[0];
    Left = Le16(b + 1);
    Top = Le16(b + 3);
    GridWidth = Le16(b + 5);
    GridHeight = Le16(b + 7);
    CellWidth = b[9];
    CellHeight = b[10];
    TextFGColorIndex = b[11];
    TextBGColorIndex = b[12];
    ReadSubBlockLines(stream, Text);
}

void TGIFCommentExtension::WriteBodyOf(TStream& stream) { WriteSubBlockLines(stream, Text); }
void TGIFCommentExtension::ReadBodyOf(TStream& stream) { ReadSubBlockLines(stream, Text); }

void TGIFApplicationExtension::WriteBodyOf(TStream& stream) {
    // The size byte covers the 11 identifier bytes too, so at most 244 extra bytes fit and the
    // rest is cut off.
    const size_t extra = std::min<size_t>(Extra.size(), 255 - 11);
    WriteByte(stream, static_cast<uint8_t>(11 + extra));
    stream.WriteBuffer(Identifier.data(), 11);
    if (extra > 0) stream.WriteBuffer(Extra.data(), static_cast<int64_t>(extra));
    WriteBody(stream);
}

void TGIFApplicationExtension::ReadBodyOf(TStream& stream) {
    uint8_t size = 0;
    ReadExact(stream, &size, 1);
    Identifier.fill(0);
    Extra.clear();
    // The 11th identifier byte stays zero from the fill above, and WriteBodyOf later writes the
    // block with 11 bytes.
    if (size == 10) {
        ReadExact(stream, Identifier.data(), 10);
    } else if (size < 10) {
        throw GIFException(gif_text::kAppExtBlockSize);
    } else {
        ReadExact(stream, Identifier.data(), 11);
        // Bytes beyond the identifier are kept for writing back: a size of 14 leaves 3 of them.
        Extra.resize(static_cast<size_t>(size - 11));
        ReadExact(stream, Extra.data(), static_cast<int64_t>(Extra.size()));
    }
    ReadBody(stream);
}

void TGIFUnknownAppExtension::WriteBody(TStream& stream) {
    // Each block must hold 1 to 255 bytes: its size goes out as one byte, and a zero would end the
    // chain. ReadBody makes only such blocks.
    for (const auto& block : Blocks) {
        WriteByte(stream, static_cast<uint8_t>(block.size()));
        stream.WriteBuffer(block.data(), static_cast<int64_t>(block.size()));
    }
    WriteByte(stream, 0);
}

void TGIFUnknownAppExtension::ReadBody(TStream& stream) {
    Blocks.clear();
    uint8_t n = 0;
    while (ReadByte(stream, n) && n != 0) {
        std::vector<uint8_t> block(n);
        ReadExact(stream, block.data(), n);
        Blocks.push_back(std::move(block));
    }
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* frame) : TGIFApplicationExtension(frame) {
    // Applies to a newly made extension. Loading overwrites it, so one read as ANIMEXTS1.0 is
    // written back under that name.
    std::memcpy(Identifier.data(), "NETSCAPE2.0", 11);
}

void TGIFAppExtNSLoop::WriteBody(TStream& stream) {
    // One sub-block of 3 bytes, beginning with 1 and holding the loop count low byte first, then
    // the terminator: 300 loops give 3, 1, 44, 1, 0.
    const uint8_t b[5] = {3, 1, static_cast<uint8_t>(Loops), static_cast<uint8_t>(Loops >> 8), 0};
    stream.WriteBuffer(b, 5);
}

void TGIFAppExtNSLoop::ReadBody(TStream& stream) {
    uint8_t b[2];
    ReadExact(stream, b, 2);
    // Only the single sub-block that WriteBody produces is accepted; another length or first byte
    // throws.
    if (b[0] != 3 || b[1] != 1) throw GIFException(gif_text::kInvalidData);
    uint8_t loops[2];
    ReadExact(stream, loops, 2);
    Loops = Le16(loops);
    uint8_t terminator = 0;
    ReadExact(stream, &terminator, 1);
    if (terminator != 0) throw GIFException(gif_text::kInvalidData);
}

void TGIFExtensionList::SaveToStream(TStream& stream) {
    for (auto& extension : fItems) extension->SaveToStream(stream);
}

// Reads extensions until a separator or trailer and leaves that byte unread for the frame reader.
// At the end of the stream it returns without stepping back, as no byte was taken.
void TGIFExtensionList::LoadFromStream(TStream& stream, TGIFSubImage* parent) {
    uint8_t b = 0;
    if (!ReadByte(stream, b)) return;
    while (b != kSeparator && b != kTrailer) {
        if (b != kIntroducer) {
            // The unexpected byte ends the list and stays in the stream. If it is zero,
            // TGIFSubImage::LoadFromStream stops at it as well, and the image list skips it.
            if (parent != nullptr) parent->ReportWarning(gif_text::kInvalidIntroducer);
            break;
        }
        const auto kind = FindExtensionClass(stream);
        if (!kind) throw GIFException(gif_text::kUnknownExtension);
        // Back onto "!", because the extension reads its introducer and label itself.
        StepBack(stream);
        auto extension = TGIFExtension::Create(*kind, parent);
        extension->LoadFromStream(stream);
        // Added only once fully read. If loading throws, the extension is destroyed, and a graphic
        // control extension takes itself off the frame.
        fItems.push_back(std::move(extension));
        if (!ReadByte(stream, b)) return;
    }
    StepBack(stream);
}

// ---- frames ----

void TGIFSubImage::PrepareDescriptor() {
    // Keeps the interlace bit 0x40 and the reserved bits 0x18; the bits that describe the colour
    // table are rebuilt from the table itself.
    uint8_t flags = fDescriptor.PackedFields & 0x58;
    if (fColorMap.Count() > 0) {
        flags |= 0x80;
        if (fColorMap.Optimized()) flags |= 0x20;
        flags |= static_cast<uint8_t>((fColorMap.BitsPerPixel() - 1) & 7);
    }
    fDescriptor.PackedFields = flags;
}

void TGIFSubImage::SaveToStream(TStream& stream) {
    fExtensions.SaveToStream(stream);
    // A frame without an image still writes its extensions, such as a comment before the trailer,
    // but no descriptor.
    if (IsEmptyFrame()) return;
    PrepareDescriptor();
    uint8_t d[10];
    d[0] = fDescriptor.Separator;
    PutLe16(d + 1, fDescriptor.Left);
    PutLe16(d + 3, fDescriptor.Top);
    PutLe16(d + 5, fDescriptor.Width);
    PutLe16(d + 7, fDescriptor.Height);
    d[9] = fDescriptor.PackedFields;
    stream.WriteBuffer(d, 10);
    // Writes nothing for an empty table, in step with the 0x80 bit left unset by
    // PrepareDescriptor.
    fColorMap.SaveToStream(stream);
    EncodePixels(stream);
}

void TGIFSubImage::LoadFromStream(TStream& stream) {
    ClearFrame();
    fExtensions.LoadFromStream(stream, this);
    uint8_t b = 0;
    if (!ReadByte(stream, b)) return;
    StepBack(stream);
    // Extensions followed by the trailer or a zero byte make a frame without an image. The byte
    // stays unread, so the image list sees it next.
    if (b == kTrailer || b == 0) return;
    uint8_t d[10];
    ReadExact(stream, d, 10);
    fDescriptor.Separator = d[0];
    fDescriptor.Left = Le16(d + 1);
    fDescriptor.Top = Le16(d + 3);
    fDescriptor.Width = Le16(d + 5);
    fDescriptor.Height = Le16(d + 7);
    fDescriptor.PackedFields = d[9];
    // A width or height of zero is replaced, both together, by the size of the whole image, and
    // loading goes on after a warning.
    if (fDescriptor.Width == 0 || fDescriptor.Height == 0) {
        fDescriptor.Width = static_cast<uint16_t>(fImage->Width());
        fDescriptor.Height = static_cast<uint16_t>(fImage->Height());
        ReportWarning(gif_text::kImageExceedsScreen);
    }
    if ((d[9] & 0x80) != 0) {
        fColorMap.LoadColors(stream, 2 << (d[9] & 7));
        fColorMap.SetOptimized((d[9] & 0x20) != 0);
    }
    DecodePixels(stream);
}

void TGIFSubImage::LoadFrameFile(const std::string& fileName) {
    // The file must begin with the frame's own blocks, an extension or an image descriptor, since
    // no GIF header is read here.
    TFileStream stream(fileName, fmOpenRead);
    LoadFromStream(stream);
}

// ---- frame list and trailer ----

void TGIFImageList::LoadFromStream(TStream& stream, TGIFImage& image) {
    // Skips stray zero bytes between blocks; false means the stream ended, which ends the list
    // without an error.
    const auto nextNonZero = [&](uint8_t& b) {
        while (ReadByte(stream, b))
            if (b != 0) return true;
        return false;
    };
    uint8_t b = 0;
    if (!nextNonZero(b)) return;
    // Every frame read so far counts against what the stream can describe.
    int64_t pixels = 0;
    const int64_t size = stream.Size();
    while (b != kTrailer) {
        // Each frame reads its first block from the start, so the byte looked at goes back. On an
        // unknown block the frames read so far are kept.
        StepBack(stream);
        if (b != kIntroducer && b != kSeparator) {
            image.ReportWarning(&image, 1, gif_text::kUnknownBlock);
            return;
        }
        auto frame = std::make_unique<TGIFSubImage>(&image);
        // Points at the local total shared by the frames of this load, so it must be cleared
        // before the frame outlives this function. If loading throws, the frame is destroyed while
        // the total still exists.
        frame->fPixelBudget = &pixels;
        frame->fStreamSize = size;
        frame->LoadFromStream(stream);
        frame->fPixelBudget = nullptr;
        image.DoProgress(&image, psRunning, size > 0 ? static_cast<int32_t>(stream.Position() * 100 / size) : 0, false,
                         gif_text::kLoading);
        fItems.push_back(std::move(frame));
        if (!nextNonZero(b)) return;
    }
    // The trailer is left for ReadGIFTrailer.
    StepBack(stream);
}

void TGIFImageList::SaveToStream(TStream& stream, TGIFImage& image) {
    const int32_t count = Count();
    for (int32_t i = 0; i < count; ++i) {
        fItems[static_cast<size_t>(i)]->SaveToStream(stream);
        // The division is reached only with at least one frame; three frames report 33, 66 and
        // 100.
        image.DoProgress(&image, psRunning, (i + 1) * 100 / count, false, gif_text::kSaving);
    }
}

void WriteGIFTrailer(TStream& stream) { WriteByte(stream, kTrailer); }

void ReadGIFTrailer(TStream& stream, TGIFImage& image) {
    uint8_t b = 0;
    // Another byte in the trailer's place only warns, and a stream that simply ends is accepted
    // without one.
    if (ReadByte(stream, b) && b != kTrailer) image.ReportWarning(&image, 1, gif_text::kInvalidTrailer);
}

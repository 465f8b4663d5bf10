#include "io/imaging_annot.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <span>

#include "imaging/dib_decode.h"
#include "imaging/ie_bitmap.h"
#include "imaging/packed_dib.h"
#include "io/picture_size.h"
#include "platform/arith.h"
#include "platform/screen_info.h"

namespace {

// Record types of an annotation block.
enum : int32_t {
    recDefaultNamedBlock = 2,
    recMarkAttributes = 5,
    recMarkNamedBlock = 6,
};

// The header's format flag of the 32-bit Intel layout; the older layout has 4 more bytes in
// every named block's header.
constexpr int32_t kIntel32Layout = 1;
constexpr int64_t kRecordHeaderSize = 8;
constexpr int64_t kNameSize = 8;
// The record size field of a named block as written: name and data size.
constexpr int32_t kNamedBlockRecordSize = 12;

// Embedded images are stored at this resolution.
constexpr int32_t kEmbeddedImageDpi = 200;
// Points per inch times 1000: the creation scale of a text mark is this over the screen's
// vertical pixels per inch.
constexpr long double kTextScaleBase = 72000;
// The rotation record of an embedded image.
constexpr int32_t kRotationRecordSize = 56;
constexpr int32_t kRotationNone = 1;
constexpr int32_t kScaleOneToOne = 1000;
// The text block's header: orientation, reserved, creation scale, text length.
constexpr int64_t kTextHeaderSize = 16;
constexpr int32_t kTextReserved = 1000;
// The point list's header: maximum count, count.
constexpr int64_t kPointsHeaderSize = 8;

const char kOiAnoDat[] = "OiAnoDat";
const char kOiAnText[] = "OiAnText";
const char kOiDIB[] = "OiDIB";
const char kOiGroup[] = "OiGroup";
const char kOiIndex[] = "OiIndex";

int32_t LoadI32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24));
}

void StoreI32(uint8_t* p, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Named blocks by name (compared up to the first zero); a block of a name replaces the
// earlier one of that name.
using TNamedBlocks = std::map<std::string, std::span<const uint8_t>>;

std::string BlockName(const uint8_t* p) {
    size_t n = 0;
    while (n < kNameSize && p[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

const std::span<const uint8_t>* FindBlock(const TNamedBlocks& blocks, const char* name) {
    const auto it = blocks.find(name);
    return it == blocks.end() ? nullptr : &it->second;
}

// The text of a text mark's block: the zero-terminated text behind the header, ending at the
// block's end at the latest. Its font height is rescaled from the creation scale to this
// screen; a creation scale of 0 says nothing about the screen it came from, and the height
// is kept.
void TakeText(TIEImagingObject& mark, std::span<const uint8_t> block) {
    if (static_cast<int64_t>(block.size()) < kTextHeaderSize) return;
    const int32_t creationScale = LoadI32(block.data() + 8);
    const auto* text = block.data() + kTextHeaderSize;
    const auto* end = block.data() + block.size();
    mark.Text.assign(reinterpret_cast<const char*>(text),
                     reinterpret_cast<const char*>(std::find(text, end, uint8_t{0})));
    if (creationScale == 0) return;
    const long double height = kTextScaleBase / creationScale * mark.FontHeight() / ScreenPixelsPerInch().Y;
    mark.SetFontHeight(ClampedRound(height, INT32_MIN, INT32_MAX));
}

// The points of a line mark's block: as many of its count as the block holds.
void TakePoints(TIEImagingObject& mark, std::span<const uint8_t> block) {
    if (static_cast<int64_t>(block.size()) < kPointsHeaderSize) return;
    const int64_t count = LoadI32(block.data() + 4);
    const int64_t held = (static_cast<int64_t>(block.size()) - kPointsHeaderSize) / 8;
    const int64_t n = std::clamp<int64_t>(count, 0, held);
    mark.Points.resize(static_cast<size_t>(n));
    const uint8_t* p = block.data() + kPointsHeaderSize;
    for (int64_t i = 0; i < n; ++i, p += 8) mark.Points[static_cast<size_t>(i)] = {LoadI32(p), LoadI32(p + 4)};
}

// The embedded images of one block, held at once: their pixels together must pass the
// picture size check against the block's bytes, or a few bytes of run-length DIB per mark,
// repeated, would claim gigabytes.
struct TImageBudget {
    int64_t BlockSize = 0;
    int64_t PixelsHeld = 0;
};

// The embedded image of a DIB block; none when it does not decode or would exceed the budget.
std::unique_ptr<TIEBitmap> DecodeEmbeddedImage(std::span<const uint8_t> dib, TImageBudget& budget) {
    if (dib.size() < 12) return nullptr;
    const int64_t width = LoadI32(dib.data() + 4);
    const int64_t height = std::abs(int64_t{LoadI32(dib.data() + 8)});
    if (width <= 0 || height <= 0) return nullptr;
    const int64_t pixels = budget.PixelsHeld + width * height;
    if (!IEPictureSizeAcceptable({pixels, 1, 24, 1}, budget.BlockSize, kPixelsPerByteRunLength)) return nullptr;
    auto image = std::make_unique<TIEBitmap>();
    if (PackedDIBToIEBitmap(dib, image.get()) == 0) return nullptr;
    budget.PixelsHeld = pixels;
    return image;
}

// A new mark of the attributes with the data its type carries; none for attributes of no type.
std::unique_ptr<TIEImagingObject> FinishMark(const uint8_t* attributes, const TNamedBlocks& blocks,
                                             TImageBudget& budget) {
    auto mark = std::make_unique<TIEImagingObject>();
    std::memcpy(mark->Attributes, attributes, TIEImagingObject::kAttributesSize);
    const int32_t type = mark->MarkType();
    if (type < 1) return nullptr;
    if (type == imtImageEmbedded) {
        if (const auto* dib = FindBlock(blocks, kOiDIB)) mark->Image = DecodeEmbeddedImage(*dib, budget);
    } else if (type == imtStraightLine || type == imtFreehandLine) {
        if (const auto* points = FindBlock(blocks, kOiAnoDat)) TakePoints(*mark, *points);
    } else if (type >= imtTypedText && type <= imtAttachANote) {
        if (const auto* text = FindBlock(blocks, kOiAnText)) TakeText(*mark, *text);
    }
    return mark;
}

// Writes the block sequentially; each size field is filled in once its data is there.
class TBlockWriter {
public:
    void I32(int32_t value) {
        uint8_t b[4];
        StoreI32(b, value);
        Bytes(b, 4);
    }
    void Bytes(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        fOut.insert(fOut.end(), p, p + n);
    }
    size_t Position() const { return fOut.size(); }
    void PatchI32(size_t at, int32_t value) { StoreI32(fOut.data() + at, value); }

    // A record of the attributes of a new mark.
    void MarkAttributes(const uint8_t* attributes) {
        I32(recMarkAttributes);
        const size_t sizeField = Position();
        I32(0);
        Bytes(attributes, TIEImagingObject::kAttributesSize);
        PatchI32(sizeField, static_cast<int32_t>(Position() - sizeField - 4));
    }
    // A named block record; fill writes the data.
    template <typename TFill>
    void NamedBlock(int32_t recordType, const char* name, TFill fill) {
        I32(recordType);
        I32(kNamedBlockRecordSize);
        uint8_t field[kNameSize] = {};
        std::memcpy(field, name, std::min(std::strlen(name), sizeof field));
        Bytes(field, sizeof field);
        const size_t sizeField = Position();
        I32(0);
        fill();
        PatchI32(sizeField, static_cast<int32_t>(Position() - sizeField - 4));
    }
    void TextBlock(int32_t recordType, const char* name, const std::string& text) {
        NamedBlock(recordType, name, [&] { Bytes(text.c_str(), text.size() + 1); });
    }
    std::vector<uint8_t>& Out() { return fOut; }

private:
    std::vector<uint8_t> fOut;
};

}  // namespace

void TIEImagingAnnot::LoadFromBuffer(const uint8_t* buffer, int64_t size) {
    if (buffer == nullptr || size <= 0) return;
    const bool intel32 = size >= kRecordHeaderSize && LoadI32(buffer + 4) == kIntel32Layout;
    const int64_t extraNameHeader = intel32 ? 0 : 4;
    TNamedBlocks defaultBlocks, markBlocks;
    uint8_t attributes[TIEImagingObject::kAttributesSize] = {};
    TImageBudget budget{size, 0};
    auto finish = [&] {
        if (auto mark = FinishMark(attributes, markBlocks, budget)) Objects.push_back(std::move(mark));
    };

    int64_t at = kRecordHeaderSize;
    while (at + kRecordHeaderSize <= size) {
        const int32_t type = LoadI32(buffer + at);
        const int64_t body = at + kRecordHeaderSize;
        if (type == recDefaultNamedBlock || type == recMarkNamedBlock) {
            const int64_t dataStart = body + kNameSize + 4 + extraNameHeader;
            if (dataStart > size) break;
            const int64_t dataSize = static_cast<uint32_t>(LoadI32(buffer + body + kNameSize));
            if (dataSize > size - dataStart) break;
            TNamedBlocks& blocks = type == recDefaultNamedBlock ? defaultBlocks : markBlocks;
            blocks[BlockName(buffer + body)] = {buffer + dataStart, static_cast<size_t>(dataSize)};
            at = dataStart + dataSize;
        } else if (type == recMarkAttributes) {
            if (TIEImagingObject::kAttributesSize > size - body) break;
            finish();
            markBlocks.clear();
            std::memcpy(attributes, buffer + body, TIEImagingObject::kAttributesSize);
            at = body + TIEImagingObject::kAttributesSize;
        } else {
            at = body;
        }
    }
    finish();
    fChanged = false;
}

void TIEImagingAnnot::SaveToBuffer(std::vector<uint8_t>& buffer) const {
    buffer.clear();
    if (Objects.empty()) return;
    const TPoint ppi = ScreenPixelsPerInch();
    TBlockWriter w;
    w.I32(0);
    w.I32(kIntel32Layout);
    w.TextBlock(recDefaultNamedBlock, kOiGroup, "0");
    w.TextBlock(recDefaultNamedBlock, kOiIndex, "1");
    for (size_t i = 0; i < Objects.size(); ++i) {
        const TIEImagingObject& mark = *Objects[i];
        w.MarkAttributes(mark.Attributes);
        const int32_t type = mark.MarkType();
        if (type == imtImageEmbedded) {
            w.NamedBlock(recMarkNamedBlock, kOiAnoDat, [&] {
                const int32_t rotation[] = {kRotationNone, kScaleOneToOne, ppi.X, ppi.Y, ppi.X, ppi.Y};
                for (int32_t v : rotation) w.I32(v);
                const uint8_t zeros[kRotationRecordSize - sizeof rotation] = {};
                w.Bytes(zeros, sizeof zeros);
            });
            // A mark whose image is missing keeps its place without one.
            TPackedDIB dib;
            if (mark.Image && !mark.Image->IsEmpty())
                dib = _CopyBitmaptoDIBEx(*mark.Image, 0, 0, 0, 0, kEmbeddedImageDpi, kEmbeddedImageDpi);
            if (!dib.empty()) w.NamedBlock(recMarkNamedBlock, kOiDIB, [&] { w.Bytes(dib.data(), dib.size()); });
        } else if (type == imtStraightLine || type == imtFreehandLine) {
            w.NamedBlock(recMarkNamedBlock, kOiAnoDat, [&] {
                w.I32(mark.PointCount());
                w.I32(mark.PointCount());
                for (const TPoint& p : mark.Points) {
                    w.I32(p.X);
                    w.I32(p.Y);
                }
            });
        } else if (type >= imtTypedText && type <= imtAttachANote) {
            w.NamedBlock(recMarkNamedBlock, kOiAnText, [&] {
                w.I32(0);
                w.I32(kTextReserved);
                w.I32(Trunc(kTextScaleBase / ppi.Y));
                w.I32(static_cast<int32_t>(mark.Text.size()));
                w.Bytes(mark.Text.c_str(), mark.Text.size() + 1);
            });
        }
        w.TextBlock(recMarkNamedBlock, kOiGroup, "0");
        w.TextBlock(recMarkNamedBlock, kOiIndex, std::to_string(i));
    }
    buffer = std::move(w.Out());
}

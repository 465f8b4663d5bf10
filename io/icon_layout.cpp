/*
 * Serialises the fixed-size icon and bitmap records by appending to the caller's vector field by
 * field, low byte first, so the bytes depend on neither struct padding nor the host's byte order.
 * Nothing is checked or patched afterwards: the caller appends the records in file order and works
 * out sizes and offsets beforehand.
 */
#include "io/icon_layout.h"

namespace {

void Append16(std::vector<uint8_t>& out, uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Append32(std::vector<uint8_t>& out, uint32_t v) {
    out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

}  // namespace

void AppendIconHeader(std::vector<uint8_t>& out, uint16_t type, uint16_t count) {
    Append16(out, 0);
    Append16(out, type);
    Append16(out, count);
}

void AppendIconDirEntry(std::vector<uint8_t>& out, const TIconDirEntry& entry) {
    out.insert(out.end(), {entry.Width, entry.Height, entry.ColorCount, entry.Reserved});
    Append16(out, entry.Planes);
    Append16(out, entry.BitCount);
    Append32(out, entry.BytesInRes);
    Append32(out, entry.ImageOffset);
}

void AppendDibInfoHeader(std::vector<uint8_t>& out, const TDibInfoHeader& header) {
    Append32(out, kDibInfoHeaderSize);
    Append32(out, static_cast<uint32_t>(header.Width));
    // The cast keeps the two's complement bits: a height of -16 would go out as F0 FF FF FF.
    Append32(out, static_cast<uint32_t>(header.Height));
    Append16(out, 1);
    Append16(out, header.BitCount);
    Append32(out, 0);  // no compression
    Append32(out, header.SizeImage);
    Append32(out, header.XPelsPerMeter);
    Append32(out, header.YPelsPerMeter);
    Append32(out, 0);  // colours used
    Append32(out, 0);  // colours important
}

void AppendDibColor(std::vector<uint8_t>& out, uint8_t red, uint8_t green, uint8_t blue) {
    out.insert(out.end(), {blue, green, red, 0});
}

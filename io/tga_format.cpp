/*
 * Converts between Targa bytes and rows of blue, green, red pixels. A reader parses the 18-byte
 * header, checks it with Valid, loads the colour map into the palette and then calls NextRow once
 * per stored row. Order matters, because the map and the rows come from the same forward-moving
 * reader. ReadStoredRow undoes the packet coding and NextRow turns the stored units into pixels,
 * so run-length coding and pixel depth are handled apart. EncodeTgaRleRow is the writing
 * counterpart and keeps no state between rows.
 */
#include "io/tga_format.h"

#include <algorithm>
#include <cstring>

#include "io/stream_byte_reader.h"
#include "platform/unaligned.h"

namespace {


}  // namespace

// Needs 18 readable bytes and checks nothing; that is left to Valid. Two-byte fields are
// little-endian, so bytes 0x80 0x02 at offset 12 give a width of 640.
TTgaHeader TTgaHeader::Parse(const uint8_t* b) {
    TTgaHeader h;
    h.IdLength = b[0];
    h.ColorMapType = b[1];
    h.ImageType = b[2];
    h.ColorMapFirst = GetLE16(b + 3);
    h.ColorMapLength = GetLE16(b + 5);
    h.ColorMapEntrySize = b[7];
    h.XOrigin = GetLE16(b + 8);
    h.YOrigin = GetLE16(b + 10);
    h.Width = GetLE16(b + 12);
    h.Height = GetLE16(b + 14);
    h.PixelDepth = b[16];
    h.Descriptor = b[17];
    return h;
}

// Fills all 18 bytes at the offsets Parse reads, so a parsed header is stored back unchanged.
void TTgaHeader::Store(uint8_t* b) const {
    b[0] = IdLength;
    b[1] = ColorMapType;
    b[2] = ImageType;
    PutLE16(b + 3, ColorMapFirst);
    PutLE16(b + 5, ColorMapLength);
    b[7] = ColorMapEntrySize;
    PutLE16(b + 8, XOrigin);
    PutLE16(b + 10, YOrigin);
    PutLE16(b + 12, Width);
    PutLE16(b + 14, Height);
    b[16] = PixelDepth;
    b[17] = Descriptor;
}

bool TTgaHeader::Valid() const {
    const bool type = ImageType == 1 || ImageType == 2 || ImageType == 3 || ImageType == 9 || ImageType == 10 ||
                      ImageType == 11;
    // These depths are the cases NextRow decodes, and they keep a unit within the four bytes of
    // fRun.
    const bool depth = PixelDepth == 1 || PixelDepth == 4 || PixelDepth == 8 || PixelDepth == 16 ||
                       PixelDepth == 24 || PixelDepth == 32;
    return type && depth && ColorMapType <= 1 && Width != 0 && Height != 0;
}

bool ReadTgaColorMap(TStreamByteReader& reader, const TTgaHeader& header, TTgaPalette& palette) {
    // Without a map nothing is read and the palette keeps what the caller put there.
    if (header.ColorMapType != 1) return true;
    const int32_t bits = header.ColorMapEntrySize;
    const bool known = bits == 15 || bits == 16 || bits == 24 || bits == 32;
    if (!known) {
        std::vector<uint8_t> skip(static_cast<size_t>(header.ColorMapBytes()));
        return reader.Read(skip.data(), static_cast<int64_t>(skip.size())) == static_cast<int64_t>(skip.size());
    }
    // Rounded up to whole bytes: 15 and 16 bits both take 2.
    const int32_t size = (bits + 7) / 8;
    uint8_t e[4] = {};
    for (int32_t i = 0; i < header.ColorMapLength; ++i) {
        if (reader.Read(e, size) != size) return false;
        const int32_t index = header.ColorMapFirst + i;
        // Goes on rather than stopping, so that the reader ends up behind the map, where the
        // pixels begin.
        if (index >= 256) continue;
        TTgaColor& c = palette[static_cast<size_t>(index)];
        if (size == 2)
            c = TgaColorOf16(GetLE16(e));
        else
            c = TTgaColor{e[0], e[1], e[2], size == 4 ? e[3] : uint8_t{255}};
    }
    return true;
}

// Header, palette and reader are held by reference and must outlive the decoder.
TTgaRowDecoder::TTgaRowDecoder(const TTgaHeader& header, const TTgaPalette& palette, TStreamByteReader& reader)
    : fHeader(header), fPalette(palette), fReader(reader) {
    // Packed pixels are counted in bytes: a row of 10 one-bit pixels is 2 units, one of 5 four-bit
    // pixels is 3.
    if (header.PixelDepth < 8) {
        fUnit = 1;
        fUnitsPerRow = (header.Width * header.PixelDepth + 7) / 8;
    } else {
        fUnit = header.PixelDepth / 8;
        fUnitsPerRow = header.Width;
    }
    fRow.resize(static_cast<size_t>(fUnitsPerRow) * static_cast<size_t>(fUnit));
}

bool TTgaRowDecoder::ReadStoredRow() {
    const int64_t rowBytes = static_cast<int64_t>(fRow.size());
    if (!fHeader.RunLength()) {
        const int64_t got = fReader.Read(fRow.data(), rowBytes);
        // Clears the missing tail, which would otherwise still hold the previous row's pixels.
        if (got < rowBytes) std::fill(fRow.begin() + got, fRow.end(), uint8_t{0});
        return got == rowBytes;
    }
    int32_t filled = 0;
    while (filled < fUnitsPerRow) {
        // A new packet header is read only once the last packet is used up, even if that one began
        // in an earlier row.
        if (fPending == 0) {
            const int32_t h = fReader.Get();
            if (h < 0) break;
            // The low seven bits hold the count less one: 0x83 is a run of 4 units.
            fPending = (h & 127) + 1;
            fPendingRun = (h & 128) != 0;
            if (fPendingRun && fReader.Read(fRun, fUnit) != fUnit) {
                fPending = 0;
                break;
            }
        }
        // With 10 units pending and 4 places left, 4 are taken now and 6 wait for the next row.
        const int32_t n = std::min(fPending, fUnitsPerRow - filled);
        uint8_t* dest = fRow.data() + static_cast<size_t>(filled) * static_cast<size_t>(fUnit);
        if (fPendingRun) {
            for (int32_t i = 0; i < n; ++i) std::memcpy(dest + static_cast<size_t>(i) * fUnit, fRun, static_cast<size_t>(fUnit));
        } else {
            const int64_t want = static_cast<int64_t>(n) * fUnit;
            if (fReader.Read(dest, want) != want) {
                // As filled has not moved, the fill below also clears whatever part of this packet
                // arrived.
                fPending = 0;
                break;
            }
        }
        fPending -= n;
        filled += n;
    }
    if (filled < fUnitsPerRow) {
        std::fill(fRow.begin() + static_cast<std::ptrdiff_t>(filled) * fUnit, fRow.end(), uint8_t{0});
        return false;
    }
    return true;
}

// An incomplete row is still decoded, its missing units as zeros. Out needs three bytes per pixel,
// except at depth 1.
bool TTgaRowDecoder::NextRow(uint8_t* out, uint8_t* alpha) {
    const bool complete = ReadStoredRow();
    const int32_t width = fHeader.Width;
    const uint8_t* s = fRow.data();
    auto put = [&](int32_t x, const TTgaColor& c) {
        uint8_t* d = out + 3 * static_cast<size_t>(x);
        d[0] = c.Blue;
        d[1] = c.Green;
        d[2] = c.Red;
        if (alpha != nullptr) alpha[x] = c.Alpha;
    };
    switch (fHeader.PixelDepth) {
    case 1:
        // One-bit rows stay packed and leave alpha unwritten.
        std::memcpy(out, s, static_cast<size_t>((width + 7) / 8));
        if (fHeader.RightToLeft()) {
            std::vector<uint8_t> bits(out, out + (width + 7) / 8);
            std::memset(out, 0, bits.size());
            for (int32_t x = 0; x < width; ++x) {
                // Mirrored bit by bit, since padding sits at the row's end: at width 10, pixel 0
                // comes from bit 9, in the second byte.
                const int32_t from = width - 1 - x;
                if ((bits[static_cast<size_t>(from >> 3)] >> (7 - (from & 7))) & 1)
                    out[x >> 3] = static_cast<uint8_t>(out[x >> 3] | (0x80 >> (x & 7)));
            }
        }
        return complete;
    case 4:
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t b = s[x >> 1];
            // The high half is the left pixel: 0x3A gives entries 3 and 10.
            put(x, fPalette[(x & 1) ? (b & 0x0F) : (b >> 4)]);
        }
        break;
    case 8:
        // Grey pixels take this path too, so their palette must hold the grey levels.
        for (int32_t x = 0; x < width; ++x) put(x, fPalette[s[x]]);
        break;
    case 16:
        if (fHeader.GreyWithAlpha())
            for (int32_t x = 0; x < width; ++x, s += 2) put(x, TTgaColor{s[0], s[0], s[0], s[1]});
        else
            for (int32_t x = 0; x < width; ++x) put(x, TgaColorOf16(static_cast<uint32_t>(s[2 * x] | (s[2 * x + 1] << 8))));
        break;
    case 24:
        std::memcpy(out, s, 3 * static_cast<size_t>(width));
        if (alpha != nullptr) std::memset(alpha, 255, static_cast<size_t>(width));
        break;
    case 32:
        for (int32_t x = 0; x < width; ++x, s += 4) put(x, TTgaColor{s[0], s[1], s[2], s[3]});
        break;
    default: break;
    }
    if (fHeader.RightToLeft()) {
        // Swaps from both ends inwards; the middle pixel of an odd width stays.
        for (int32_t x = 0, r = width - 1; x < r; ++x, --r) {
            std::swap_ranges(out + 3 * static_cast<size_t>(x), out + 3 * static_cast<size_t>(x) + 3,
                             out + 3 * static_cast<size_t>(r));
            if (alpha != nullptr) std::swap(alpha[x], alpha[r]);
        }
    }
    return complete;
}

// Appends to out without clearing it. No packet crosses into another row, as each call sees one
// row only.
void EncodeTgaRleRow(const uint8_t* units, int32_t count, int32_t unitBytes, std::vector<uint8_t>& out) {
    const size_t u = static_cast<size_t>(unitBytes);
    auto same = [&](int32_t a, int32_t b) { return std::memcmp(units + a * u, units + b * u, u) == 0; };
    int32_t i = 0;
    while (i < count) {
        if (i + 1 < count && same(i, i + 1)) {
            int32_t run = 2;
            while (i + run < count && run < 128 && same(i, i + run)) ++run;
            // The top bit marks a run: 2 units give 129, 128 give 255.
            out.push_back(static_cast<uint8_t>(128 + run - 1));
            out.insert(out.end(), units + i * u, units + (i + 1) * u);
            i += run;
            continue;
        }
        // Stops before an equal pair so that it can become a run: A B B B gives 0 A, then 130 B.
        int32_t n = 1;
        while (i + n < count && n < 127 && !(i + n + 1 < count && same(i + n, i + n + 1))) ++n;
        // The one unit left at the row's end joins the packet rather than standing alone.
        if (n == 127 && i + n + 1 == count) ++n;
        out.push_back(static_cast<uint8_t>(n - 1));
        out.insert(out.end(), units + i * u, units + (i + n) * u);
        i += n;
    }
}

// The pieces of the Targa file format that the TGA codec and the editor's Targa graphic
// class share: the 18-byte header, colour-map entries, the row decoder (plain and
// run-length coded rows, orientation) and the run-length coder of a row.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class TStreamByteReader;

constexpr int32_t kTgaHeaderSize = 18;

struct TTgaHeader {
    uint8_t IdLength = 0;
    uint8_t ColorMapType = 0;
    uint8_t ImageType = 0;
    uint16_t ColorMapFirst = 0;
    uint16_t ColorMapLength = 0;
    uint8_t ColorMapEntrySize = 0;
    uint16_t XOrigin = 0;
    uint16_t YOrigin = 0;
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint8_t PixelDepth = 0;
    uint8_t Descriptor = 0;

    static TTgaHeader Parse(const uint8_t* bytes);
    void Store(uint8_t* bytes) const;

    bool RunLength() const { return ImageType >= 9 && ImageType <= 11; }
    // Grey pixels of 16 bits: a grey byte, then an alpha byte.
    bool GreyWithAlpha() const { return (ImageType == 3 || ImageType == 11) && PixelDepth == 16; }
    bool TopToBottom() const { return (Descriptor & 0x20) != 0; }
    bool RightToLeft() const { return (Descriptor & 0x10) != 0; }
    // Image type 1, 2, 3, 9, 10 or 11 with 1, 4, 8, 16, 24 or 32 bits, a colour map type of
    // 0 or 1, and a size.
    bool Valid() const;
    // The bytes of the colour map that follows the identification field.
    int64_t ColorMapBytes() const { return ColorMapType == 1 ? (int64_t{ColorMapLength} * ColorMapEntrySize + 7) / 8 : 0; }
};

struct TTgaColor {
    uint8_t Blue = 0, Green = 0, Red = 0, Alpha = 255;
};
using TTgaPalette = std::array<TTgaColor, 256>;

// A 15- or 16-bit value as blue, green, red of five bits each from the low bits, each
// times 8; the top bit is ignored.
inline TTgaColor TgaColorOf16(uint32_t v) {
    return TTgaColor{static_cast<uint8_t>((v & 31) << 3), static_cast<uint8_t>(((v >> 5) & 31) << 3),
                     static_cast<uint8_t>(((v >> 10) & 31) << 3), 255};
}

// Reads the colour map (the stream standing at it) into the palette from entry
// ColorMapFirst on; entries at 256 and beyond are read past but not kept. 15-, 16-, 24- and
// 32-bit entries are understood (32 bits with alpha); entries of another size are skipped.
// False when the data ends inside the map.
bool ReadTgaColorMap(TStreamByteReader& reader, const TTgaHeader& header, TTgaPalette& palette);

// Decodes the stored rows of a picture one after another: 1-bit rows as packed bits (most
// significant first) into (width + 7) / 8 bytes, every other depth as blue, green, red
// triples, colour-mapped pixels through the palette; the alpha of each pixel (the fourth byte
// of 32-bit pixels, the palette's alpha of mapped ones, else 255) into an alpha row. A
// run-length packet that reaches past the row's end goes on in the next row. Rows stored
// right to left come out left to right.
class TTgaRowDecoder {
public:
    TTgaRowDecoder(const TTgaHeader& header, const TTgaPalette& palette, TStreamByteReader& reader);
    // The picture row of stored row k.
    int32_t TargetRow(int32_t k) const { return fHeader.TopToBottom() ? k : fHeader.Height - 1 - k; }
    // Decodes the next row into out (and alpha when not null). False when the data ended
    // before the row was complete; what was decoded is in out.
    bool NextRow(uint8_t* out, uint8_t* alpha);

private:
    bool ReadStoredRow();

    const TTgaHeader& fHeader;
    const TTgaPalette& fPalette;
    TStreamByteReader& fReader;
    int32_t fUnit = 1;          // bytes of a packet's unit: a pixel, or a byte of packed pixels
    int32_t fUnitsPerRow = 0;
    std::vector<uint8_t> fRow;  // the row as stored, before decoding
    // The packet that a row's end cut: units still due, and whether they repeat fRun.
    int32_t fPending = 0;
    bool fPendingRun = false;
    uint8_t fRun[4] = {};
};

// Appends the run-length packets of one row of count units of unitBytes bytes each: 2 to 128
// equal neighbours make a run packet; other units make raw packets of at most 127 units (128
// when the packet ends the row), a raw packet ending where two equal units follow.
void EncodeTgaRleRow(const uint8_t* units, int32_t count, int32_t unitBytes, std::vector<uint8_t>& out);

// Our stand-in for the VCL bitmap: rows of 1, 4, 8, 15/16, 24 or 32 bits, each row padded
// to 32 bits and reached through ScanLine, with a colour table for the indexed formats and
// an OnChange event and a canvas. Rows lie top-down in one block (ScanLine(0) is the lowest
// address), so that the canvas can draw on the same memory; the BMP file form stores them
// bottom-up as usual.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/big_block.h"
#include "platform/colors.h"
#include "platform/object.h"

class TCanvas;
class TStream;

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

// A colour-table entry as the VCL palette holds it.
struct TPaletteEntry {
    uint8_t peRed = 0;
    uint8_t peGreen = 0;
    uint8_t peBlue = 0;
    uint8_t peFlags = 0;
    bool operator==(const TPaletteEntry&) const = default;
};

class TBitmap : public TObject {
public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    TPixelFormat PixelFormat() const { return fPixelFormat; }
    // Size changes keep the overlapping top-left part of the picture and fill new pixels
    // with the canvas brush colour (white unless changed; the nearest palette entry in the
    // indexed formats; the 4th byte of 32-bit pixels 0). A format change converts nothing:
    // every pixel takes the brush colour, as callers always refill them.
    void SetWidth(int32_t value) { SetSize(value, fHeight); }
    void SetHeight(int32_t value) { SetSize(fWidth, value); }
    void SetSize(int32_t width, int32_t height);
    void SetPixelFormat(TPixelFormat value);
    // A new picture of this size in the current format for a caller that writes every row:
    // nothing is kept and the rows start zero instead of the brush colour, so that their
    // memory is first touched by that caller.
    void SetSizeForWriting(int32_t width, int32_t height);

    // Bytes per row (a multiple of 4).
    int32_t RowLength() const { return fRowLength; }
    // Bits per pixel of the format (pfDevice and pfCustom count as 24).
    static int32_t BitsOf(TPixelFormat format);

    // Row y (0 is the top row); nullptr outside the picture.
    uint8_t* ScanLine(int32_t y);
    const uint8_t* ScanLine(int32_t y) const;

    // Colour table of pf1bit, pf4bit and pf8bit (2, 16 and 256 entries), empty otherwise.
    int32_t PaletteLength() const { return static_cast<int32_t>(fPalette.size()); }
    TPaletteEntry PaletteEntry(int32_t index) const;
    void SetPaletteEntries(int32_t start, int32_t count, const TPaletteEntry* entries);

    bool Empty() const { return fWidth == 0 || fHeight == 0; }
    // Copies the picture (size, format, rows, palette); not the canvas settings or events.
    void Assign(const TBitmap& source);
    // Exchanges the pictures (size, format, pixels, palette) of the two bitmaps without
    // copying them; each keeps its own canvas and handlers, and both report the change.
    void Swap(TBitmap& other);

    // The drawing surface on this bitmap's memory.
    TCanvas& Canvas();

    // The BMP file form: a 14-byte file header, a 40-byte BITMAPINFOHEADER, the colour
    // table of the indexed formats and the rows bottom-up. 32-bit pixels keep their 4th
    // byte as it is. Loading reads 1-, 4-, 8-, 16-, 24- and 32-bit uncompressed files and
    // 16/32-bit bit-field files whose masks are the standard ones; anything else, or a
    // header whose sizes do not fit the bytes there are, throws EInvalidGraphic and leaves
    // the bitmap as it was. LoadFromStream reads from the stream's position.
    void SaveToStream(TStream& stream) const;
    // What SaveToStream writes before the rows: the two headers and the colour table. The
    // rows follow it bottom-up, RowLength() bytes each.
    void SaveHeaderToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);
    // LoadFromStream whose rows go into the memory `spare` holds when it is large enough:
    // pages touched before cost no clearing by the kernel, which for a large picture is most
    // of a load from memory. The spare gives up its rows (it is empty afterwards) and may be
    // this bitmap's own earlier picture's partner, never this bitmap.
    void LoadFromStreamReusing(TStream& stream, TBitmap& spare);
    // SaveToFile replaces a file only once the new one is complete.
    void SaveToFile(const std::string& fileName) const;
    void LoadFromFile(const std::string& fileName);

    // Tells listeners that the picture changed; size, format and palette changes call it.
    void Changed();
    std::function<void(TObject* sender)> OnChange;

    // The pixel value that shows color in this format (nearest palette entry for the
    // indexed formats); the 4th byte of a 32-bit value is 0.
    uint32_t PixelValueOf(TColor color) const;

private:
    void LoadFromStreamWith(TStream& stream, TBitmap* spare);
    void Rebuild(int32_t width, int32_t height, TPixelFormat format, bool fillNew = true);
    void ResetPalette();

    int32_t fWidth = 0;
    int32_t fHeight = 0;
    TPixelFormat fPixelFormat = pfDevice;
    int32_t fRowLength = 0;
    // Zeroed without being written: a large bitmap's pages are first touched by its user.
    std::vector<uint8_t, TZeroedAllocator<uint8_t>> fBits;
    std::vector<TPaletteEntry> fPalette;
    std::unique_ptr<TCanvas> fCanvas;
};

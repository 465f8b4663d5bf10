// Colour reduction of bitmaps for GIF frames: the nine reduction methods with their palettes
// and colour lookups, nearest-colour and Floyd-Steinberg mapping, the octree quantizer, and
// the switch of a bitmap to 24 or 8 bits per pixel.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "io/gif/gif_image.h"
#include "platform/graphic.h"

class TBitmap;

// A new bitmap of the source's size, 8 bits per pixel with the method's palette (method 0: a
// 24-bit copy). Methods 1 to 8 switch the source itself to 24 bits per pixel. palette, when
// given, receives the method's palette with its own entry count (the 8-bit bitmap always
// holds 256 entries). Method values above 8, and dither values above 1, give the sized
// result without its pixels, as the original library did.
std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap& source, uint8_t method, uint8_t ditherKind, int32_t bits,
                                            HPALETTE* palette = nullptr);

// The bitmap in pf8bit with its size kept and its content cleared (other formats: set).
void SafeSetPixelFormat(TBitmap& bitmap, TPixelFormat format);
// The bitmap in 24 bits per pixel with its colours kept.
void ConvertTo24Bit(TBitmap& bitmap);

HPALETTE CreateSystemPalette20();
HPALETTE CreateHalftone256Palette();
HPALETTE CreateSystemGray4Palette();
HPALETTE CreateBlackWhitePalette();
HPALETTE CreateGray256Palette();
HPALETTE CreateWebSafePalette();
// colors entries (256 with the 20 system colours around 236 picture colours) from an octree of
// colorBits levels over the bitmap's colours; entries the quantizer could not fill are black.
HPALETTE BuildOptimizedPalette(TBitmap& bitmap, int32_t colors, int32_t colorBits, bool withSystemColors);

// Palette index for a colour; the out-values receive the chosen entry's colour.
class TColorLookup {
public:
    virtual ~TColorLookup() = default;
    virtual int32_t MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g, uint8_t& b) = 0;
    int32_t Colors() const { return fColors; }

protected:
    int32_t fColors = 0;
};

// Nearest entry by the sum of channel differences, remembered per 5-bit colour cell.
class TFastColorLookup : public TColorLookup {
public:
    explicit TFastColorLookup(const TLogPalette& palette);
    int32_t MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g, uint8_t& b) override;

private:
    std::vector<TPaletteEntry> fEntries;
    std::vector<int16_t> fCells;
};

class TNetscapeColorLookup : public TColorLookup {
public:
    TNetscapeColorLookup() { fColors = 216; }
    int32_t MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g, uint8_t& b) override;
};

class TGrayScaleLookup : public TColorLookup {
public:
    TGrayScaleLookup() { fColors = 256; }
    int32_t MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g, uint8_t& b) override;
};

class TMonochromeLookup : public TColorLookup {
public:
    TMonochromeLookup() { fColors = 2; }
    int32_t MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g, uint8_t& b) override;
};

// Nearest mapping; rows alternate direction, starting left to right.
class TDitherEngine {
public:
    TDitherEngine(int32_t width, TColorLookup& lookup) : fLookup(lookup), fWidth(width) {}
    virtual ~TDitherEngine() = default;
    virtual int32_t MapPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g, uint8_t& b);
    virtual void NextRow();
    int32_t Column() const { return fColumn; }
    int32_t Direction() const { return fDirection; }

protected:
    TColorLookup& fLookup;
    int32_t fWidth;
    int32_t fDirection = 1;
    int32_t fColumn = 0;
};

// Floyd-Steinberg error diffusion (7, 3, 5, 1 sixteenths), serpentine.
class TFloydSteinbergEngine : public TDitherEngine {
public:
    TFloydSteinbergEngine(int32_t width, TColorLookup& lookup);
    int32_t MapPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g, uint8_t& b) override;
    void NextRow() override;

private:
    std::vector<int32_t> fErrors[3];
    int32_t fPosition = 0;
    int32_t fNextError[3] = {};
    int32_t fBelow[3] = {};
    int32_t fBelowPrevious[3] = {};
};

// Octree colour quantizer.
class TColorQuantizer {
public:
    TColorQuantizer(int32_t maxColors, int32_t colorBits);
    ~TColorQuantizer();
    TColorQuantizer(const TColorQuantizer&) = delete;
    TColorQuantizer& operator=(const TColorQuantizer&) = delete;
    // 24-bit rows (blue, green, red bytes).
    void ScanRow(const uint8_t* row, int32_t width);
    void AddColor(uint8_t red, uint8_t green, uint8_t blue);
    // The leaves' mean colours, depth first.
    std::vector<TPaletteEntry> FillColorTable() const;
    int32_t LeafCount() const { return fLeafCount; }

    struct TNode;

private:
    void InsertColor(std::unique_ptr<TNode>& node, uint8_t red, uint8_t green, uint8_t blue, int32_t level);
    void ReduceOnce();

    std::unique_ptr<TNode> fRoot;
    int32_t fLeafCount = 0;
    TNode* fReducible[8] = {};
    int32_t fMaxColors;
    int32_t fColorBits;
};

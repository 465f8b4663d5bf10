// Drawing of pictures of any pixel format: onto a Qt paint device (a QImage, a widget, a
// printer), scaled to the nearest pixel or through a resampling filter, with an optional
// gamma; and into other 24-bit or 32-bit pictures, clipped, with a transparency, the
// picture's alpha channel and a per-pixel combining operation. The per-format work is done
// by the twenty row renderers of TIEBitmap (RenderRows24 ... RenderRows48Alpha).
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/ie_types.h"
#include "imaging/packed_dib.h"

class QPainter;
class TIEBitmap;

// How a source pixel S is combined with the destination pixel D, per channel (values
// 0..255, integer arithmetic). The numbers are stored by callers and must not change; a
// value beyond the list leaves D unchanged.
enum TRenderOperation : uint8_t {
    roNormal = 0,             // S
    roAdd = 1,                // min(D + S, 255)
    roDifference = 2,         // |D - S|
    roDivide = 3,             // min(D div max(S, 1), 255)
    roMultiply = 4,           // S * D shr 8
    roOr = 5,
    roAnd = 6,
    roXor = 7,
    roLighten = 8,            // max(D, S)
    roDarken = 9,             // min(D, S)
    roAverage = 10,           // (D + S) shr 1
    roScreen = 11,            // 255 - ((255 - D) * (255 - S) shr 8)
    roNegation = 12,          // 255 - |255 - S - D|
    roExclusion = 13,         // (D + S - S * D div 128) mod 256
    roOverlay = 14,
    roHardLight = 15,
    roSoftLight = 16,
    roSoftLightScreen = 17,
    roColorDodge = 18,
    roColorBurn = 19,
    roInverseColorDodge = 20,
    roInverseColorBurn = 21,
    roSoftDodge = 22,
    roSoftBurn = 23,
    roReflect = 24,
    roGlow = 25,
    roFreeze = 26,
    roHeat = 27,
    roSubtractive = 28,       // max(D + S - 256, 0)
    roInterpolation = 29,     // min(T[S] + T[D], 255), T the cosine ramp
    roStamp = 30,             // D + 2S - 256 limited to 0..255
    roRedChannel = 31,        // only the red channel of S
    roGreenChannel = 32,
    roBlueChannel = 33,
    roHue = 34,               // HSL: hue of S, saturation and lightness of D
    roSaturation = 35,        // HSL: saturation of S, hue and lightness of D
    roColor = 36,             // HSL: hue and saturation of S, lightness of D
    roLuminosity = 37,        // HSL: hue and lightness of S, saturation of D
};

// Combines source colour s into the destination pixel d (blue, green, red bytes).
void CombineRenderPixel(TRenderOperation operation, const TBGRTriple& s, uint8_t* d);

// The index maps and destination row table of a render, which a caller that redraws the
// same geometry often can keep between calls (FreeMaps false). XMap and YMap hold, for
// each destination column and row (indexed by the destination's own coordinates), the
// source column and row; RowTable the address of each destination row. Maps that do not
// fit the next call are rebuilt.
struct TIERenderMaps {
    std::vector<uint8_t*> RowTable;
    std::vector<int32_t> XMap;
    std::vector<int32_t> YMap;
};

// What the row renderers write into: rows of 3-byte (blue, green, red) or 4-byte pixels.
// Rows come from the table when there is one, else from the picture (GetScanline, so
// file-backed destinations work a row at a time). Coordinates handed to the renderers are
// shifted by the origins before they address a row or a column.
struct TIERenderTarget {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t PixelBytes = 3;
    uint8_t* const* Rows = nullptr;
    TIEBitmap* Bitmap = nullptr;
    int32_t RowOrigin = 0;
    int32_t ColumnOrigin = 0;
    // 4-byte pixels get 255 in their fourth byte (an opaque Qt image); else it is kept.
    bool OpaqueFourthByte = false;
    uint8_t* Row(int32_t y) const;
};

// The arguments of a row renderer.
struct TIERenderRowsArgs {
    const TIERenderTarget* Target = nullptr;
    TRenderOperation Operation = roNormal;
    bool ReuseRows = false;
    int32_t YScale = 16384;  // 14-bit fixed point, 16384 = 1:1
    int32_t XScale = 16384;
    int32_t LastRow = -1, FirstRow = 0, LastColumn = -1, FirstColumn = 0;
    int32_t DstY = 0, DstX = 0;
    int32_t SrcX = 0, SrcY = 0;  // the clipped source origin
    const int32_t* YMap = nullptr;  // nullptr at 1:1: source row y + SrcY - DstY
    const int32_t* XMap = nullptr;
    // Alpha members: the constant alpha row (indexed by source column), whether the source's
    // alpha channel rows are used instead, and the transparency that caps both.
    const uint8_t* ConstAlphaRow = nullptr;
    bool UseAlphaChannel = false;
    int32_t Transparency = 255;
};

// Calls the row renderer of the source's format, the alpha member when alpha is true.
void DispatchRows(TIEBitmap& source, const TIERenderRowsArgs& a, bool alpha);

// Rows per strip of the filtered canvas path for a result of width x height:
// min(height, (fileThreshold div 4) div rowLength), then at most 40 MiB, and at least 1.
int32_t CanvasStripHeight(int32_t width, int32_t height, int64_t fileThreshold, int32_t rowAlignment);

// Draws a strip of bitmap (srcX, srcY, stripWidth x stripHeight) unscaled at x, y, through a
// packed DIB at 200 dots per inch as the printing path does.
void PrintPict(QPainter& canvas, int32_t x, int32_t y, TIEBitmap& bitmap, int32_t srcX, int32_t srcY,
               int32_t stripWidth, int32_t stripHeight);

// Draws the source rectangle of a packed DIB stretched to the destination rectangle, to the
// nearest pixel (smooth scaling off). A DIB that cannot be decoded draws nothing.
void _DIBDrawTo(QPainter& canvas, const TPackedDIB& dib, int32_t srcX, int32_t srcY, int32_t srcWidth,
                int32_t srcHeight, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight);

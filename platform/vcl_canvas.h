// The drawing surface of a TBitmap, as the VCL canvas offers it: a pen, a brush and a font,
// and the few drawing calls the program uses. It draws through QPainter straight on the
// bitmap's memory (24- and 32-bit pictures); 1-, 4- and 8-bit pictures are drawn on a
// temporary 32-bit copy that is mapped back to their colour table.
//
// As with GDI: rectangles and ellipses cover Left..Right-1 and Top..Bottom-1; LineTo draws
// up to but not including its end point; pen width 0 or 1 draws one-pixel lines without
// smoothing. Drawing on a 32-bit picture sets the 4th byte of every drawn pixel to 0 and
// keeps it elsewhere; CopyRect between 32-bit pictures copies all four bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/colors.h"
#include "platform/font_styles.h"
#include "platform/geometry.h"

class TBitmap;

// Pen modes: how the pen's (and the brush's) colour P combines with the picture's D, bit by
// bit in each channel: pmBlack 0, pmWhite all ones, pmNop D, pmNot not D, pmCopy P,
// pmNotCopy not P, pmMergePenNot P or not D, pmMaskPenNot P and not D, pmMergeNotPen
// not P or D, pmMaskNotPen not P and D, pmMerge P or D, pmNotMerge not (P or D), pmMask
// P and D, pmNotMask not (P and D), pmXor P xor D, pmNotXor not (P xor D).
enum TPenMode {
    pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
    pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};
// psInsideFrame draws solid lines; the outlines of rectangles and ellipses lie inside their
// box with every style.
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// The hatches repeat every 8 pixels from the picture's origin; their gaps and the gaps of
// dashed lines show the canvas's background colour in bkSolid mode and are left alone in
// bkClear mode.
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum TBkMode { bkClear, bkSolid };

struct TPen {
    TColor Color = clBlack;
    int32_t Width = 1;
    TPenStyle Style = psSolid;
    TPenMode Mode = pmCopy;
};

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

// A logical font as Windows describes one: what a font is asked to be, before the font
// engine picks the glyphs. Heights and widths are pixels; the escapement is in tenths of a
// degree counterclockwise (so a negative one turns the text clockwise on screen), about
// the text's top-left corner.
struct TLogFont {
    int32_t lfHeight = 0;     // < 0 character height, > 0 cell height, 0 the face's default
    int32_t lfWidth = 0;      // average character width; 0 the face's natural width
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;     // 0 the face's default, 700 bold
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;    // 3 never smoothed, 4 grey antialiasing
    uint8_t lfPitchAndFamily = 0;
    std::string lfFaceName;
    bool operator==(const TLogFont&) const = default;
};

inline constexpr uint8_t DEFAULT_CHARSET = 1;
inline constexpr uint8_t OUT_RASTER_PRECIS = 6;
inline constexpr uint8_t NONANTIALIASED_QUALITY = 3;
inline constexpr uint8_t ANTIALIASED_QUALITY = 4;
inline constexpr int32_t FW_BOLD = 700;
// The character height a logical font with height 0 gets: the program's default 8 points.
inline constexpr int32_t kDefaultFontHeight = -11;

// Size in points (at 96 pixels per inch) or Height in pixels; setting one sets the other,
// and a negative height is the character height without the internal leading, as in the VCL.
// A font may instead be drawn from a logical-font record (SetHandle, as a font handle made
// from one): the record then decides everything but the colour, until the size is set again.
class TFont {
public:
    std::string Name = "DejaVu Sans";
    TColor Color = clBlack;
    TFontStyles Style;
    uint8_t Charset = DEFAULT_CHARSET;
    int32_t Size() const;
    void SetSize(int32_t points);
    int32_t Height() const { return fHeight; }
    void SetHeight(int32_t pixels) {
        fHeight = pixels;
        fHandle.lfFaceName.clear();
        fHasHandle = false;
    }
    // Takes the record's face, height and style as the font's own, as a new handle does.
    void SetHandle(const TLogFont& record);
    // The record the font is drawn from, or nullptr when it is drawn from its properties.
    const TLogFont* Handle() const { return fHasHandle ? &fHandle : nullptr; }

private:
    int32_t fHeight = -11;  // 8 points
    bool fHasHandle = false;
    TLogFont fHandle;
};

class TCanvas {
public:
    explicit TCanvas(TBitmap& bitmap) : fBitmap(bitmap) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen Pen;
    TBrush Brush;
    TFont Font;
    TPoint PenPos;
    // What fills the gaps of hatched brushes and dashed pens (bkSolid), or that they are
    // left alone (bkClear).
    TColor BackgroundColor = clWhite;
    TBkMode BackgroundMode = bkClear;

    void MoveTo(int32_t x, int32_t y) { PenPos = {x, y}; }
    void LineTo(int32_t x, int32_t y);
    void Polyline(const std::vector<TPoint>& points);
    // Outlined with the pen, filled with the brush unless it is bsClear.
    void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void Polygon(const std::vector<TPoint>& points);
    // The brush over Left..Right-1, Top..Bottom-1; no outline.
    void FillRect(const TRect& rect);
    // Copies source's sourceRect to dest, scaled when the sizes differ; source may be this
    // canvas, and the two rectangles may overlap.
    void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);
    // The text at (x, y) (its top-left corner) in the font; the brush fills the text's box
    // unless it is bsClear. The pen position moves to the text's right end.
    void TextOut(int32_t x, int32_t y, const std::string& text);
    int32_t TextWidth(const std::string& text);
    int32_t TextHeight(const std::string& text);
    // One pixel as a TColor; 0xFFFFFFFF (no colour) outside the picture.
    TColor Pixels(int32_t x, int32_t y) const;
    void SetPixels(int32_t x, int32_t y, TColor color);

    TBitmap& Bitmap() { return fBitmap; }

private:
    TBitmap& fBitmap;
};

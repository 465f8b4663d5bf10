// The pixel library: drawing, blending, text and pixel-format routines on VCL bitmaps. A
// caller creates a short-lived instance (without the blend tables of the editor's shared
// one), calls a few methods and frees it.
//
// Only the methods that the picture saver and the project flattener call are declared so
// far; until the pixel library is built each throws ENotAvailable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/colors.h"
#include "platform/font_styles.h"
#include "platform/object.h"

class TBitmap;

// One channel-wise blend mode as a table of 256 x 256 bytes: entry base * 256 + blend.
using tblendarray = std::vector<uint8_t>;

class Tmypix : public TObject {
public:
    Tmypix() = default;

    // The editor's shared instance builds the tables of the tabled blend modes once at
    // start-up. Until the blend modes are built every blend is computed, and both leave the
    // tables empty.
    void BuildBlendTables();
    // Sets table to 256 by 256 entries and fills it for the mode.
    void BuildBlendTable(uint8_t mode, tblendarray& table);

    // The right half of a double-width picture becomes its transparency: bitmap keeps the
    // left half and turns 32-bit, each fourth byte taken from the red byte of the right half.
    void SplitRightHalfToAlpha(TBitmap& bitmap);
    // For bits 1, 4 or 8: bitmap becomes pf1bit, pf4bit or pf8bit with a palette of 2^bits
    // colours; other values keep the pixel format but still set that palette.
    void ReduceToPaletteBits(TBitmap& bitmap, int32_t bits);
    // mask turns 24-bit; bitmap becomes a 32-bit copy of itself whose fourth bytes are the
    // red bytes of the mask.
    void SetAlphaFromGray(TBitmap& bitmap, TBitmap& mask);
    // Draws the 32-bit layer onto the 24-bit dest with its top-left corner at (x, y).
    // reserved is ignored; blendMode is a blend-mode number used when useLayerMode.
    void CompositeLayer32(TBitmap& dest, const TBitmap& layer, int32_t transparency, int32_t x, int32_t y,
                          int32_t reserved, uint8_t blendMode, bool useLayerMode);
    // Draws a line of text into dest in the colour at the transparency (0 to 1).
    void RenderText(TBitmap& dest, int32_t antialiasMethod, bool antialias, const std::string& text,
                    const std::string& fontName, TFontStyles fontStyle, TColor color, int32_t x, int32_t y,
                    int32_t fontHeight, int32_t fontWidth, int32_t angle, int32_t waveAmplitude, int32_t wavePeriod,
                    double transparency);
};

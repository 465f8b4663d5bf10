// Row decoders shared by the conversions, the reductions to 1 bit and the measurements: one
// row of any pixel kind read as blue, green, red triples, by the same rules as
// TIEBitmap::GetPixelAsRGB.
#pragma once

#include <cstdint>

#include "imaging/ie_types.h"

// Pixels x0 .. x0 + count - 1 of row (a row of kind) into out[0 .. count - 1]: ie1g white or
// black; ie8p the palette colour (black past the palette); gray kinds their level in all
// three channels (ie16gray its high byte, ie32f Trunc(v * 255) limited to 0..255, NaN black);
// ieCMYK and ieCIELab converted; ieRGB48 the high bytes; ie24RGB and ie32bgrx their first
// three bytes. ieNoPixels gives black.
void DecodeRowToBGR(TIEPixelKind kind, const uint8_t* row, TBGRTriple* out, int32_t x0, int32_t count,
                    const TBGRTriple* palette, int32_t paletteLength);

// The 8-bit level of a 32-bit float gray value: Trunc(v * 255) limited to 0..255, NaN 0.
uint8_t FloatToByteLevel(float v);
// Trunc(v * scale) limited to 0..scale, NaN 0: the float gray value on a 16-bit or 8-bit scale.
int32_t FloatToLevel(float v, int32_t scale);

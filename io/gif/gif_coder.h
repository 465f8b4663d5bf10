// The GIF image data coders of the image class (see gif_coder.cpp).
#pragma once

#include <cstdint>

#include "io/gif/gif_image.h"

class TStream;

// Writes the image data block of width x height pixel indices: the minimum code size
// (bitsPerPixel, at least 2), data sub-blocks of up to 255 bytes and the terminator. An index
// at or above colorCount raises "Color not in color table".
void EncodeFrame(TStream& stream, int32_t bitsPerPixel, int32_t width, int32_t height, bool interlaced,
                 const uint8_t* pixels, int32_t colorCount, TGIFCompression method);

// The cost in codes of a run of count pixels sent as growing run codes with at most n codes
// between clears.
int32_t TriangularCost(int32_t count, int32_t n);
int64_t IntegerSqrt(int64_t x);

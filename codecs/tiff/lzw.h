// The LZW coding of TIFF strips (compression 5): codes most significant bit first, a Clear
// code (256) at the start of each strip and an End code (257) at its end, widths of 9 to 12
// bits that grow one code early. The TIFF reader and writer reach these routines only through
// the LZW hooks of the input/output component (see io/lzw_hooks.h for their shapes).
#pragma once

#include <cstdint>

#include "io/lzw_hooks.h"

class TStream;

// Decodes a strip one row at a time. With state nil a new state is made for the strip at data
// (dataLength bytes) and its first row decoded; with state set and data not nil the next row;
// with data nil the state is freed and the result is nil. The result holds rowLength bytes
// and stays valid until the next call; it is nil for a bad code stream. A strip that ends
// without an End code gives its rows while codes remain; after the End code or the strip's
// last code the rest of a row is 0. The strip is never read past dataLength. fillOrder 2:
// the bits of every byte are stored least significant first.
uint8_t* TiffLzwDecompress(const uint8_t* data, int64_t dataLength, int32_t rowLength, TTiffLzwDecoderState*& state,
                           int32_t fillOrder);

// Encodes a strip in pieces. With state nil a new state is made (the Clear code comes first)
// and data compressed; with state set data continues the same code stream; with data nil the
// last string's code and the End code are written, the last byte padded with zero bits,
// everything flushed to the stream and the state freed. A stream that takes fewer bytes
// raises EWriteError.
void TiffLzwCompress(const uint8_t* data, int32_t dataLength, TStream& stream, TTiffLzwEncoderState*& state);

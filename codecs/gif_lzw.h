// The LZW coding of GIF image data: the minimum code size byte, the data sub-blocks with
// their terminator, and the row order of interlaced images. The input/output component
// reaches these two routines only through its GIF LZW hooks.
#pragma once

#include <cstdint>

#include "io/gif/gif_lzw_core.h"

class TStream;

// Decodes the image data at the stream's position (the code size byte) into width x height
// palette indexes, rows in display order; the buffer must hold width x height bytes and
// keeps its bytes where the data ends early. On success the stream stands after the data's
// terminator. A bad code stream (code size outside 2..9, a code beyond the table, an end
// code right after a clear code with data left over) puts the stream back where the call
// began, which is how the caller learns of the failure.
void GifLzwDecode(TStream& stream, int32_t height, int32_t width, bool interlaced, uint8_t* indexBuffer);

// Encodes width x height palette indexes (display order) of bitsPerPixel bits as GIF image
// data at the stream's position: code size byte, sub-blocks of up to 254 bytes and the
// terminator. Interlaced images are coded in the four-pass row order.
void GifLzwEncode(TStream& stream, int32_t height, int32_t width, int32_t bitsPerPixel, const uint8_t* indexBuffer,
                  bool interlaced);

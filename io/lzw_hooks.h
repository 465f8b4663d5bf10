// The shapes of the GIF and TIFF LZW coders. The coders themselves belong to the format
// codecs; the input/output layer only holds them in hooks (GifLzwDecompressHook ...) and
// in every parameter record, so that a program without them simply cannot read or write
// LZW data. An empty hook means "no coder".
#pragma once

#include <cstdint>

class TStream;
struct TTiffLzwDecoderState;
struct TTiffLzwEncoderState;

// GIF decoder: the stream stands on the minimum-code-size byte; fills width x height palette
// indexes in display order and leaves the stream after the data's terminator. On failure the
// stream position is put back where the call began.
using TGifLzwDecompressProc = void (*)(TStream& stream, int32_t height, int32_t width, bool interlaced,
                                       uint8_t* indexBuffer);

// GIF encoder: writes the code size byte, the data sub-blocks and the terminator.
using TGifLzwCompressProc = void (*)(TStream& stream, int32_t height, int32_t width, int32_t bitsPerPixel,
                                     const uint8_t* indexBuffer, bool interlaced);

// TIFF decoder, one row per call: with state nil a new state is made for the strip that
// starts at data and holds dataLength bytes, and the first row is decoded; with state set
// and data not nil the next row; with data nil the state is freed and the result is nil.
// The result (rowLength bytes, valid until the next call) is nil when the strip is bad.
// The strip's length travels with it so that a corrupt code stream cannot read past it.
using TTiffLzwDecompressProc = uint8_t* (*)(const uint8_t* data, int64_t dataLength, int32_t rowLength,
                                            TTiffLzwDecoderState*& state, int32_t fillOrder);

// TIFF encoder: with state nil a new state is made (Clear code first) and data compressed;
// with state set data continues the code stream; data nil ends the strip, flushes to the
// stream and frees the state.
using TTiffLzwCompressProc = void (*)(const uint8_t* data, int32_t dataLength, TStream& stream,
                                      TTiffLzwEncoderState*& state);

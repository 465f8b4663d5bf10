// Windows bitmaps (BMP, DIB, RLE): the reader of every depth and compression that Windows
// and OS/2 write (1, 4, 8, 16, 24 and 32 bits; RLE4, RLE8 and bit fields; the 12-byte
// OS/2 header and the 40-, 64-, 108- and 124-byte Windows headers; bottom-up and top-down
// rows), also for bare device-independent bitmaps without a file header, and the writer.
//
// Both follow the codec routine contract: they start at the stream's position, a bad file
// sets the progress record's abort flag and never raises, and the reader stops after the
// current row when a progress handler sets the abort flag.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "io/codec_routines.h"

class TStream;
class TIEBitmap;
class TIEMask;
class TIOParamsVals;
struct TCodecProgress;

// Reads one BMP (or, with flags.NoFileHeader, a bare DIB starting at its information
// header) from the stream's position. blockSize is the number of bytes that belong to the
// picture (0 or less: unknown, the file header's size is taken). Fills params (size, depth,
// resolution, BMP_VERSION, BMP_COMPRESSION, the colour map) and, unless flags.ParamsOnly,
// allocates and fills bitmap: ie1g for 1 bit, ie8p for 4 and 8 bits with
// ISNATIVEPIXELFORMAT, ie24RGB otherwise. A 32-bit picture whose fourth bytes carry
// transparency yields an 8-bit mask unless flags.IgnoreAlpha.
void DecodeBmpStream(TStream& stream, TIEBitmap* bitmap, int64_t blockSize, TIOParamsVals& params,
                     TCodecProgress& progress, TBmpReadFlags flags, std::unique_ptr<TIEMask>& mask);

// Writes bitmap as a complete BMP file at the stream's position, with 1, 4, 8, 24 or 32
// bits chosen from BITSPERSAMPLE, SAMPLESPERPIXEL and the alpha channel; BMP_VERSION picks
// the header and BMP_COMPRESSION the RLE coding of 4- and 8-bit pictures. With writeAlpha
// the fourth byte of 32-bit pixels is the alpha channel, else 255. The palette written goes
// into the params' colour map. The bitmap itself is never changed.
void EncodeBmpStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                     bool writeAlpha);

// The RLE8 and RLE4 coding of one row of palette indices (0..255, resp. 0..15), each row
// ending with the end-of-line code; appended to out.
void EncodeRle8Row(const uint8_t* indices, int32_t count, std::vector<uint8_t>& out);
void EncodeRle4Row(const uint8_t* indices, int32_t count, std::vector<uint8_t>& out);

// Puts the BMP routines into the codec table that the input/output component calls. Run
// once at program start, before the image library starts.
void RegisterBmpCodec();

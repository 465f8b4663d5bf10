// The TIFF writer: one picture as a page of a little-endian TIFF, either a new file or a
// page linked into the chain of an existing one, with the compression, sample layout and
// metadata (resolution, texts, EXIF and GPS directories, IPTC, XMP, annotations, ICC
// profile) that the picture's parameters ask for. Without a picture it writes only the
// metadata directory, which is how the EXIF block of JPEG files is built.
//
// Every offset in what is written counts from the TIFF header, which is the stream's
// position at the call, so a TIFF written or extended inside a larger stream is valid.
#pragma once

#include <cstdint>

#include "io/codec_routines.h"

class TIEBitmap;
class TIOParamsVals;
class TStream;
struct TCodecProgress;

// Writes the picture (nil: only the metadata directory) at the stream's position and
// returns the number of pages of the TIFF afterwards (1 for a new one). Insert mode reads
// the TIFF at the stream's position: the new page takes place TIFF_IMAGEINDEX of its chain
// (an index at or beyond the page count appends) and its data goes to the stream's end. A
// TIFF that is not little-endian, or whose chain is damaged (a loop, an offset outside the
// stream), is refused: abort flag set, result 0, nothing written. The parameters are changed
// to what is actually written (compression, photometric, samples, bits).
int32_t EncodeTiffStream(TStream& stream, TTiffWriteMode mode, TIEBitmap* bitmap, TCodecProgress& progress,
                         TIOParamsVals& params);

// A real as numerator / denominator: denominator 1000000, divided by 10 while the numerator
// would exceed 2147483640 in size, numerator = x x denominator rounded half to even. A
// negative value keeps its sign in the numerator (for SRATIONAL tags).
void RealToRational(double x, int32_t& numerator, int32_t& denominator);

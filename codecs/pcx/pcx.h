// PaintBrush pictures (PCX) and the multi-page container that holds several of them (DCX).
//
// The PCX reader takes 1-, 2- and 4-bit palette pictures in one plane, 1-bit pictures in 2
// to 4 planes, 8-bit palette pictures and 24-bit pictures in three planes, plain or
// run-length coded; the writer stores 1, 4, 8 or 24 bits. The DCX routines read one page,
// count the pages and write the container again with a new page inserted.
//
// All follow the codec routine contract: they start at the stream's position, a bad file
// sets the progress record's abort flag without raising, and the row loops stop when a
// progress handler sets it.
#pragma once

#include <cstdint>

class TStream;
class TIEBitmap;
class TIOParamsVals;
struct TCodecProgress;

// Reads the PCX picture of blockSize bytes from the stream's position (fewer when the stream
// ends sooner). Fills the size, depth, resolution, PCX_VERSION and colour map and, unless
// paramsOnly, the picture: ie1g for 1-bit black and white, ie24RGB otherwise.
void DecodePcxStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, int64_t blockSize,
                     TCodecProgress& progress, bool paramsOnly);
// Writes bitmap as a PCX picture of 1, 4, 8 or 24 bits, chosen by BITSPERSAMPLE and
// SAMPLESPERPIXEL (any other pair by the bitmap's own format), run-length coded unless
// PCX_COMPRESSION is 0.
void EncodePcxStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress);

// True when the stream holds the DCX magic and a page table whose offsets all lie inside the
// stream. The position is restored.
bool IsDcxStream(TStream& stream);
// The number of entries of the page table; the position is restored.
int32_t GetDcxPageCount(TStream& stream);
// Reads page DCX_IMAGEINDEX (limited to the pages there are, and stored back into every
// page index of params).
void DecodeDcxStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                     bool paramsOnly);
// Writes the whole stream again as a DCX with bitmap inserted as page DCX_IMAGEINDEX (at the
// end when the index is beyond the last page); an empty stream becomes a one-page DCX. A
// stream that holds something else, or a failed write of the new page, leaves it unchanged.
void InsertDcxPage(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress);

// Puts the PCX and DCX routines into the codec table. Run once at program start.
void RegisterPcxCodec();

// Portable bitmaps, greymaps and pixmaps ("P1" to "P6", text and binary): the detector, the
// reader (comments into PXM_COMMENTS; maximum values up to 65535 scaled to 8 bits, 16-bit
// colour kept as ieRGB48 with ISNATIVEPIXELFORMAT) and the writer of the binary variants.
// They follow the codec routine contract: a bad file sets the abort flag, never raises.
#pragma once

class TStream;
class TIEBitmap;
class TIOParamsVals;
struct TCodecProgress;

// True when the first token that is no comment is "P1" to "P6" and a width and a height
// above 0 follow. The position is restored.
bool IsPxmStream(TStream& stream);
void DecodePxmStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                     bool paramsOnly);
// "P4" for 1 bit, "P5" for 8-bit grey, "P6" with 8 or 16 bits a sample, as BITSPERSAMPLE,
// SAMPLESPERPIXEL and the picture's format ask; the lines of PXM_COMMENTS as comments.
void EncodePxmStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress);

void RegisterPnmCodec();

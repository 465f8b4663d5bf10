// Targa files: the detector, the reader of every image type (colour-mapped, true colour and
// grey, plain or run-length coded; 1, 4, 8, 16, 24 and 32 bits; any orientation) with the
// version-2 extension area, and the writer of 1-, 8-, 24- and 32-bit files with the
// extension area and footer. They follow the codec routine contract: they start at the
// stream's position, and a bad file sets the progress record's abort flag, never raises.
#pragma once

#include <memory>

#include "io/codec_routines.h"

class TStream;
class TIEBitmap;
class TIEMask;
class TIOParamsVals;
struct TCodecProgress;

// Reads the 18-byte header: true for a type, depth, colour map type and size this reader
// knows. The stream's position is restored.
bool IsTgaStream(TStream& stream);

// Reads the picture at the stream's position into bitmap (ie1g for 1 bit, else ie24RGB) and
// fills the TGA fields of params, the size, depth and colour map. 32-bit pixels or a 32-bit
// colour map give an 8-bit mask unless flags.IgnoreAlpha; a mask that is 0 everywhere is
// dropped (such files store no transparency in their fourth byte). A file that ends early
// sets the abort flag and keeps the rows read.
void DecodeTgaStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                     TTgaReadFlags flags, std::unique_ptr<TIEMask>& mask);

// Writes an ie24RGB or ie1g picture (anything else sets the abort flag and writes nothing):
// 1 bit, 8-bit colour-mapped or grey, 24 bits, or 32 bits when alphaMask is not fully
// opaque; the extension area from the TGA fields and the version-2 footer follow. A request
// for 4 bits writes 8-bit indices into a 16-colour map, which every reader understands.
void EncodeTgaStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                     const TIEMask* alphaMask);

void RegisterTgaCodec();

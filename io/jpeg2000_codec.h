// JPEG 2000 reader and writer over OpenJPEG: JP2 files and bare code streams to and from
// ie24RGB and ie1g pictures, with the parameter fields BITSPERSAMPLE, SAMPLESPERPIXEL,
// J2000_COLORSPACE, J2000_RATE and J2000_SCALABLEBY. The library reads and writes the
// caller's stream directly, at the stream's position.
#pragma once

#include <cstdint>
#include <string>

class TStream;
class TIEBitmap;
class TIOParamsVals;
struct TCodecProgress;

// What the writer produces; the numbers are those the component passes.
enum class TJpeg2000Format : int32_t { JP2 = 0, CodeStream = 1 };

// Reads a JP2 file or a code stream at the stream's position into bitmap (ie24RGB, or ie1g
// for one component of one bit) and the parameters. A stream that is neither, cannot be
// decoded or has a colour space other than gray, RGB or YCbCr sets the abort flag. With
// paramsOnly the picture is left alone.
void DecodeJpeg2000Stream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                          bool paramsOnly);

// Writes an ie24RGB or ie1g picture by J2000_COLORSPACE (0 gray, 1 and 2 RGB), with the
// precision BITSPERSAMPLE, an opacity component for a partial alpha channel, and the rate
// and progression of the parameters. A picture or colour space that cannot be written, or
// a failure of the library, sets the abort flag.
void EncodeJpeg2000Stream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TJpeg2000Format format,
                          TCodecProgress& progress);

// Threads OpenJPEG decodes and encodes with: 0 (the default) as many as the machine has
// cores. The files and pictures are the same with any count.
extern int32_t Jpeg2000Threads;

// The encoder's option text: "rate=" and the rate in its shortest form with a full stop,
// then " prg=lrcp" (scalableBy 0) or " prg=rlcp" (1).
std::string Jpeg2000EncoderOptions(double rate, uint8_t scalableBy);

// The YCbCr to RGB offsets of the reader, indexed by the 8-bit chroma sample.
struct TJpeg2000YCbCrTables {
    int32_t CrToR[256];
    int32_t CbToB[256];
    int32_t CrToG[256];
    int32_t CbToG[256];
};
const TJpeg2000YCbCrTables& Jpeg2000YCbCrTables();

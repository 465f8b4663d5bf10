// The PNG reader and writer over libpng.
//
// libpng does the chunk parsing, the inflating and deflating and the row filters; this unit
// gives it a stream source and destination over TStream, asks for the transformations that
// turn every PNG colour type and depth into one of the program's pixel formats, and maps
// transparency, resolution, background colour and text chunks to and from the picture
// parameters.
//
// libpng reports errors by a long jump: every libpng call runs inside a small guard that
// holds no object with a destructor, so that the jump never skips one.
#pragma once

#include "platform/exception.h"

class TStream;
class TIEBitmap;
class TIEMask;
class TIOParamsVals;
struct TCodecProgress;

// Reads the PNG at the stream's position into bitmap and params (only params with
// paramsOnly; bitmap may then be nil). A bad or truncated file, a short read, or a picture
// whose size its data cannot fill sets the abort flag of progress; nothing is raised. The
// parameters read before a failure stay, and so do the rows decoded until then.
//
// Gray, RGB and palette files read as ie24RGB (16-bit samples keep their high byte),
// 1-bit gray files as ie1g. With ISNATIVEPIXELFORMAT, 8- and 16-bit gray files read as ie8g
// and ie16gray and palette files as ie8p. An alpha channel or a transparency chunk fills the
// bitmap's alpha channel.
void DecodePngStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                     bool paramsOnly);

// Writes bitmap as a PNG at the stream's position with the options of params: SAMPLESPERPIXEL
// 1 makes a gray or palette file of BITSPERSAMPLE bits (1, 8 or 16; other depths become 8),
// other sample counts an RGB file of 8 bits, RGB with alpha when alpha is given and not full.
// The caller's bitmap is not changed. libpng refusing the file (a 16-bit palette, for one)
// raises EInvalidGraphic "Error on creating PNG"; a short write sets the abort flag and the
// file is left without its end.
void EncodePngStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TIEMask* alpha,
                     TCodecProgress& progress);

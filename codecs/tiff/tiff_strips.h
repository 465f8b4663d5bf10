// The pixel data of one TIFF page: its strips or tiles read from the stream, their
// compression undone row by row (none, CCITT fax, LZW, PackBits, deflate, JPEG), the
// horizontal predictor undone, sub-byte samples unpacked and the page's sample layout
// converted into the buffer's pixel format, with the alpha mask filled on the way.
//
// The reader (tiff_reader.cpp) has filled the page's values and allocated the buffer in the
// format of TiffPagePixelFormat. Every routine reports a bad page through the abort flag of
// the progress record; strips and tiles are read only within the stream, and rows that
// their data cannot supply are left zero.
#pragma once

#include <cstdint>

#include "imaging/ie_types.h"

class TIEBitmap;
class TTIFFDirectory;
struct TTIFFVars;
struct TCodecProgress;

// The buffer format of a page (first match wins): bilevel pages ie1g; with native formats
// off ie24RGB; else 8-bit palette ie8p, 8-bit gray ie8g, 16-bit gray ie16gray, 8-bit and
// 16-bit CMYK ieCMYK, 16-bit RGB ieRGB48; anything else ie24RGB.
TIEPixelKind TiffPagePixelFormat(const TTIFFVars& vars, bool native);

// Whether the strip decoder knows the page's layout (photometric, samples, bits, planar
// configuration, subsampling); a page it does not know is refused rather than left blank.
bool TiffLayoutSupported(const TTIFFVars& vars);

// Every strip of the page into the buffer rows.
void DecodeTiffStrips(const TTIFFDirectory& directory, TTIFFVars& vars, TIEBitmap& bitmap, TCodecProgress& progress);

// Every tile, or only tile `singleTile` (0 or more) into the top left corner of a buffer
// of one tile's size. Edge tiles are clipped to the picture.
void DecodeTiffTiles(const TTIFFDirectory& directory, TTIFFVars& vars, TIEBitmap& bitmap, TCodecProgress& progress,
                     int32_t singleTile);

// An old-style JPEG page (compression 6, or a JPEGInterchangeFormat stream): allocates the
// buffer as ie24RGB itself. The page's parameters are not touched.
void DecodeOldJpegTiff(const TTIFFDirectory& directory, TTIFFVars& vars, TIEBitmap& bitmap, TCodecProgress& progress);

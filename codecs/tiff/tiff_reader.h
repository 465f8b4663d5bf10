// The TIFF reader: one page of a TIFF stream into a picture, with the page's parameters
// and metadata (TIFF fields, EXIF, GPS, Windows XP texts, IPTC, XMP, ICC profile). It also
// serves the EXIF block reader (page 0 parameters only, page 1 as a thumbnail) and the page
// counter (no parameters, no picture).
#pragma once

#include <cstdint>
#include <memory>

#include "io/codec_routines.h"

class TIEBitmap;
class TIEMask;
class TIOParamsVals;
class TStream;
struct TCodecProgress;

// Reads the page TIFF_IMAGEINDEX of params (TIFF_SUBINDEX picks a sub-image, TIFF_GETTILE a
// single tile). pageCount receives the number of pages. With params nil only the pages are
// counted; otherwise a missing page, a damaged page and a layout the reader does not know
// set the abort flag.
void DecodeTiffStream(TIEBitmap* bitmap, TStream& stream, int32_t& pageCount, TTiffReadFlags flags,
                      std::unique_ptr<TIEMask>& mask, TCodecProgress& progress, TIOParamsVals* params);

// How pictures live in VCL bitmaps (the ieTBitmap location and the exchange with TBitmap).
#pragma once

#include "imaging/ie_types.h"
#include "platform/vcl_bitmap.h"

// The VCL format that holds a pixel kind (16-bit gray is held as 8-bit gray); pfCustom for
// kinds a VCL bitmap cannot hold.
TPixelFormat VclFormatOf(TIEPixelKind kind);

// The 256-level gray colour table of 8-bit gray pictures.
void SetGrayColorTable(TBitmap& bitmap);

// Wireless bitmaps (WBMP type 0): one bit a pixel, 1 white. The writer brings pictures
// larger than 255 pixels down to 255 on their longer side, as the format's readers expect.
#pragma once

class TStream;
class TIEBitmap;
class TIOParamsVals;
struct TCodecProgress;

void DecodeWbmpStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                      bool paramsOnly);
// A picture in another format than ie1g is written from an ie1g copy; the caller's picture
// is never changed.
void EncodeWbmpStream(TStream& stream, TIEBitmap* bitmap, TCodecProgress& progress);

void RegisterWbmpCodec();

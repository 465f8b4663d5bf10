// Exchanging a picture with its BMP file form held in memory, without taking memory for
// either side.
#pragma once

class TBitmap;
class TMemoryStream;

// Exchanges the bitmap with the picture the stream holds in that form, when both have the
// same size and colour format (the same file header): the bitmap then holds what
// RestoreBitmapFromStream would give and the stream what StoreBitmapInStream would, with no
// memory taken for either. False, and neither touched, where the headers differ.
bool SwapBitmapWithStream(TBitmap& bitmap, TMemoryStream& stream);

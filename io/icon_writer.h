// The editor's icon file writer: one 256-colour image with its transparency mask, written as
// a one-image ".ico" file.
#pragma once

#include <string>

#include "platform/object.h"
#include "platform/vcl_bitmap.h"

class TStream;

// An icon as the editor builds it from a picture: the colour image (pf8bit, with its
// 256-entry palette) and the mask of the same size (pf1bit, a set bit for a transparent
// pixel).
struct TIcon {
    TBitmap Color;
    TBitmap Mask;
};

// The writer component; it keeps no state of its own.
class TjvIcon : public TObject {};

// Writes the icon file: header, one directory entry, the colour image's header (height
// doubled) with its colour table, the colour rows and the mask rows, bottom row first. With
// withSize the file's byte count comes first as 4 bytes. An icon whose bitmaps are not an
// 8-bit colour image and a 1-bit mask of one size from 1 to 256 pixels raises
// EInvalidGraphic "Bitmap image is not valid" before anything is written.
void WriteIconStream(TjvIcon& writer, TStream& stream, const TIcon& icon, bool withSize);
// Writes the icon file without the leading size; an existing file is replaced only when the
// new one is complete.
void SaveIconToFile(TjvIcon& writer, const TIcon& icon, const std::string& fileName);

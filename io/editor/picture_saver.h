// The editor's way out: bitmaps written to files chosen by extension, the source's EXIF put
// into a saved JPEG, and a colour-plus-mask layer saved with alpha. Every save goes to a new
// file beside the target that replaces it only when complete, and says how it went.
#pragma once

#include <cstdint>
#include <string>

class TBitmap;
class TImvoraIO;

enum class TSaveResult {
    Saved,
    UnknownExtension,  // no writer for that extension: nothing written
    NotAvailable,      // the writer is not part of the program yet
    Failed,            // the writer refused the picture or the file could not be written
};

struct TSaveStatus {
    TSaveResult Result = TSaveResult::Saved;
    std::string Message;  // for the user; empty when saved
    bool Ok() const { return Result == TSaveResult::Saved; }
};

// Writes bitmap by the extension of fileName (case ignored): ".bmp"; ".jpg", ".jpeg", ".jpe"
// with the quality and progressive mode; ".png" with bitDepth 8 (palette or grey), 24 or 32
// (RGBA, alpha 255 - fourth byte); ".gif" reduced to bitDepth bits, the top-left colour
// transparent when asked. ".tga", ".ico", ".tif" and ".tiff" report NotAvailable until their
// writers exist. A PNG of 24 or 32 bits sets bitmap's pixel format to match.
TSaveStatus SavePictureByExtension(TBitmap& bitmap, const std::string& fileName, int32_t jpegQuality,
                                   bool progressive, bool ditherGif, bool transparent, int32_t bitDepth,
                                   bool gifLzw);

// Puts sourceIO's EXIF (software tag := software, thumbnail remade from picture in the old
// thumbnail's size and picture's proportions) and IPTC into the JPEG fileName without
// recompressing it. A source without EXIF leaves the file as it is. Each rewrite replaces
// the file only when complete. False when a rewrite failed.
bool CopyExifToSavedJpeg(const std::string& fileName, const TImvoraIO& sourceIO, const TBitmap& picture,
                         const std::string& software);

// bitmap holds colour in its left half and a grey mask in its right half: it keeps the colour
// half (width div 2) as pf32bit with the mask in the fourth bytes and is written as ".png"
// (RGBA) or ".bmp" (32-bit). Other extensions write nothing (but bitmap is changed).
TSaveStatus SaveColorAndMaskAs32Bit(TBitmap& bitmap, const std::string& fileName);

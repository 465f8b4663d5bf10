// The editor's way out: bitmaps written to files chosen by extension, the source's EXIF put
// into a saved JPEG, and a colour-plus-mask layer saved with alpha. Every save goes to a new
// file beside the target that replaces it only when complete, and says how it went.
#pragma once

#include <cstdint>
#include <string>

class TBitmap;
class TImvoraIO;
struct TIcon;
class TStream;

// The icon size the editor makes icons in (the classic large system icon).
inline constexpr int32_t kSystemIconWidth = 32;
inline constexpr int32_t kSystemIconHeight = 32;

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
// transparent when asked: pictures 23 pixels or less on a side, and dithered ones, through
// the GIF library (3 to 8 bits, GIF87a unless transparent, LZW or run-length codes as gifLzw
// says), the others interlaced through the input/output component; ".tga" a 24-bit Targa
// file; ".ico" a 32 x 32 icon of the top-left corner; ".tif" and ".tiff" a TIFF of the
// input/output component's default parameters. A PNG of 24 or 32 bits sets bitmap's pixel format to match.
TSaveStatus SavePictureByExtension(TBitmap& bitmap, const std::string& fileName, int32_t jpegQuality,
                                   bool progressive, bool ditherGif, bool transparent, int32_t bitDepth,
                                   bool gifLzw);

// Saves bitmap with the parameters of the file it was loaded with (sourceIO; nothing happens
// when it is nullptr): its bits per pixel and GIF transparency for ".gif" (dithered through
// the GIF library when useGifLibrary), the bitmap itself for a ".bmp" of other than 24 bits,
// and every other format through a component holding sourceIO's parameters. Throws when
// the picture cannot be saved; the target then keeps its old content.
void SavePictureWithIOParams(const TBitmap& bitmap, const std::string& fileName, const TImvoraIO* sourceIO,
                             bool useGifLibrary, bool gifLzw);

// The picture as a system-size icon: reduced to 256 colours (optimised palette, Floyd-
// Steinberg), cut or extended to kSystemIconWidth x kSystemIconHeight at the right and
// bottom, every pixel opaque. bitmap itself becomes that reduced picture.
void BitmapToIcon(TIcon& icon, TBitmap& bitmap);

// Puts sourceIO's EXIF (software tag := software, thumbnail remade from picture in the old
// thumbnail's size and picture's proportions) and IPTC into the JPEG fileName without
// recompressing it. A source without EXIF leaves the file as it is. The file is replaced
// only when complete. False when the rewrite failed.
bool CopyExifToSavedJpeg(const std::string& fileName, const TImvoraIO& sourceIO, const TBitmap& picture,
                         const std::string& software);
// The same between streams, for a JPEG this program wrote: the segments before its first
// scan are rewritten and the compressed data after them is copied as it is. False (dest then
// holds nothing useful) when the rewrite failed.
bool CopyExifIntoJpegStream(TStream& source, TStream& dest, const TImvoraIO& sourceIO, const TBitmap& picture,
                            const std::string& software);

// bitmap holds colour in its left half and a grey mask in its right half: it keeps the colour
// half (width div 2) as pf32bit with the mask in the fourth bytes and is written as ".png"
// (RGBA) or ".bmp" (32-bit). Other extensions write nothing (but bitmap is changed).
TSaveStatus SaveColorAndMaskAs32Bit(TBitmap& bitmap, const std::string& fileName);

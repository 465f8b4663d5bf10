// Windows icons (ICO) and cursors (CUR): the readers of one image of the file at a time
// (1-, 4-, 8-, 24- and 32-bit images with their transparency rows, and PNG-compressed
// images), the detectors and the image count, and the writer of icons that hold one picture
// in several sizes and depths.
//
// All follow the codec routine contract: they start at the stream's position, offsets in
// the file count from there, and a bad file sets the progress record's abort flag without
// raising. The readers report no progress; they only look at the abort flag.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "io/codec_routines.h"

class TStream;
class TIEBitmap;
class TIEMask;
class TIOParamsVals;
struct TCodecProgress;

// True for an icon (type 1), resp. cursor (type 2) file: more than 22 bytes, a directory
// whose entries all have reserved byte 0, a byte count and an image offset behind the
// entry. The position is restored.
bool IsIcoStream(TStream& stream);
bool IsCurStream(TStream& stream);
// The image count of the file header; the position is restored.
int32_t GetIcoImageCount(TStream& stream);

// Reads image ICO_IMAGEINDEX of an icon file (a file that is a bitmap reads as one). Fills
// ICO_SIZES and ICO_BITCOUNT with the file's directory, the size, depth, resolution and
// colour map; unless flags.ParamsOnly, the picture: ie1g for black and white, ie24RGB otherwise, with
// transparent pixels of palette images in ICO_BACKGROUND. Unless flags.IgnoreAlpha, mask
// receives the transparency (nothing for an opaque image). An index outside the directory
// is a bad file.
void DecodeIcoStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                     TIcoReadFlags flags, std::unique_ptr<TIEMask>& mask);
// Reads image CUR_IMAGEINDEX of a cursor file, with CUR_XHOTSPOT, CUR_YHOTSPOT and
// CUR_BACKGROUND; the mask is returned also for an opaque cursor.
void DecodeCurStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                     TIcoReadFlags flags, std::unique_ptr<TIEMask>& mask);

// Writes an icon file with one image per entry of sizes (1 to 256 on both sides), each the
// picture resampled to that size at the depth of the matching bit count (1, 4, 8, 24 or 32;
// 0 takes BITSPERSAMPLE and SAMPLESPERPIXEL). Palette images get 15 or 255 colours of the
// picture after black, which marks transparent pixels. An empty list, or a size that does
// not fit, aborts before anything is written.
void EncodeIcoStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                     std::span<const TIOIcoSize> sizes, std::span<const int32_t> bitCounts);

// Puts the icon and cursor routines into the codec table. Run once at program start.
void RegisterIcoCodec();

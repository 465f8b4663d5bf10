// GIF files: the reader of one frame (with the file's frame count and the frame's
// placement, timing, transparency and disposal), the writer of a single-frame GIF, and the
// routine that counts the frames of a file or rewrites it without one frame. The LZW data
// is coded by the routines of gif_lzw.h, reached through the parameters' LZW hooks.
//
// Reader and writer follow the codec routine contract: they start at the stream's
// position, a bad file sets the progress record's abort flag and never raises.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "io/codec_routines.h"

class TStream;
class TIEBitmap;
class TIEMask;
class TIOParamsVals;
struct TCodecProgress;

// Reads frame GIF_IMAGEINDEX (0 the first) of the GIF at the stream's position; frameCount
// (and the params' image count) receives the number of image blocks in the file. Fills the
// GIF fields of params, the frame's size, BITSPERSAMPLE and the frame's colour map. Unless
// flags.ParamsOnly, bitmap becomes ie1g for a black-and-white frame, ie8p with
// ISNATIVEPIXELFORMAT, ie24RGB otherwise; a frame with transparent pixels also gives an
// 8-bit mask (0 transparent) unless flags.IgnoreTransparency. An index beyond the last frame
// decodes nothing and is no error.
void DecodeGifStream(TStream& stream, TIEBitmap* bitmap, int32_t& frameCount, TIOParamsVals& params,
                     TCodecProgress& progress, TGifReadFlags flags, std::unique_ptr<TIEMask>& mask);

// Writes bitmap as a one-frame GIF (header, global table, graphic control extension, image,
// comment extension, trailer) at the stream's position. The palette holds 2^BITSPERSAMPLE
// entries (1 for black and white, 2 to 8; anything else counts as 8); a picture with an
// alpha channel keeps the last entry for its transparent pixels and sets GIF_TRANSPARENT.
// The bitmap itself is never changed.
void EncodeGifStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress);

// Copies the file into memory as a GIF89a without frame frameIndex and its graphic control
// extension and, with save, writes the copy over the file. Returns the number of frames
// copied: with frameIndex -1 and save off, the frame count of the file. A file that does not
// start with "GIF" gives 0; a file that cannot be opened raises.
int32_t DeleteGifFrame(const std::string& fileName, int32_t frameIndex, bool save);

// Puts the GIF routines and the GIF LZW coders into the codec table. Run once at program
// start, before the image library starts.
void RegisterGifCodec();

// Decoding of packed device-independent bitmaps (a BITMAPINFOHEADER, an optional colour
// table or bit masks, then the pixels) and of the YUV video frame layouts named by a FourCC
// in biCompression, into 1-bit or 24-bit pictures; and the row bit-depth conversion of the
// Targa writer.
//
// A DIB comes from outside (a scanner driver, the clipboard, a file), so every size, count,
// offset and index in it is checked against the bytes that are really there before a single
// pixel is read: a block that fails a check is refused and the picture is left as it was.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/ie_types.h"

class TIEBaseBitmap;
class TIEBitmap;
class TIEQuantizer;

// The four characters of a FourCC as the little-endian 32-bit value of biCompression.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// biCompression values of the uncompressed and run-length layouts.
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

// One video sample as a colour: d = (Y - 16) * 1.164; blue = Round(d + 2.018 (U - 128)),
// green = Round(d - 0.813 (V - 128) - 0.391 (U - 128)), red = Round(d + 1.596 (V - 128)),
// each rounded half to even and limited to 0..255.
TBGRTriple YUVToRGB(int32_t y, int32_t u, int32_t v);

// Decodes a packed DIB into bitmap: ie1g for 1 bit per pixel, ie24RGB for everything else,
// at biWidth x |biHeight|. dib holds the header and the colour table (and the pixels when
// bits is empty); bits, when not empty, holds the pixels instead (the FourCC layouts need
// it). Bottom-up DIBs (positive biHeight) and top-down ones (negative) both come out with
// the picture's top row first.
//
// Layouts: 1, 4 and 8 bits through the colour table (1-bit pixels stay black and white, a
// table whose first entry is the brighter one inverting them), RLE8 and RLE4, 16 and 32
// bits plain or with bit masks, 24 bits plain, and the FourCC frames I420, IYUV, YV12, YVU9,
// YUY2, YUNV, UYVY, UYNV, cyuv, YVYU, IYU1, IYU2, Y41P, Y211 and CLJR.
//
// The result is biBitCount; 0 when the block is refused (too short for its header, table
// or pixels, an impossible size, an unknown layout, a broken run-length stream) or the
// picture cannot be allocated, and then bitmap is unchanged.
int32_t PackedDIBToIEBitmap(std::span<const uint8_t> dib, TIEBitmap* bitmap, std::span<const uint8_t> bits = {});

// The same decoder writing into any 1-bit or 24-bit picture surface (a TIEBitmap or a
// TIEDibbitmap): dest is allocated as ie1g or ie24RGB by the rule above only once the block
// has passed every check.
int32_t DecodePackedDIB(std::span<const uint8_t> dib, TIEBaseBitmap& dest, std::span<const uint8_t> bits);

// The frame decoders, on frames already allocated into dest (ie24RGB, width x height). frame
// must hold the whole frame (FourCCFrameSize); false, with nothing written, when it does
// not. With bottomUp the frame's first row becomes the picture's last row.
bool DecodeI420(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest);
bool DecodeYV12(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest);
bool DecodeYVU9(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest);
bool DecodeYUY2(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest);
bool DecodeUYVY(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest);
bool DecodeYVYU(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest);
bool DecodeIYU1(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest);
bool DecodeIYU2(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest);
bool DecodeY41P(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest);
bool DecodeY211(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest);
bool DecodeCLJR(std::span<const uint8_t> frame, int32_t width, int32_t height, bool bottomUp, TIEBaseBitmap& dest);

// Bytes a frame of the FourCC needs at that size; 0 for a FourCC this decoder does not know.
// Chroma planes of odd sizes are rounded up, so that every pixel has its chroma sample.
int64_t FourCCFrameSize(uint32_t fourCC, int32_t width, int32_t height);

// Converts count pixels of one row from sourceBits to destBits per pixel (bits most
// significant first, nibbles high first) and returns the length of the destination row:
// (count + 7) div 8 for 1 bit, (count + 1) div 2 for 4, count for 8, count * 3 for 24, 0
// for any other destBits.
//   1->1, 4->4, 8->8, 24->24: copied;  1->4: nibbles 0/1 ORed into dest (not cleared first);
//   1->8: bytes 0/1;  1->24, 4->24, 8->24: palette colours;  4->8: nibbles to bytes;
//   8->1: dest cleared, bit 0 of each byte ORed into its position;  24->4 (ORed, not
//   cleared) and 24->8: the quantizer's palette index;  32->24: the fourth byte dropped.
// Other pairs write nothing. An index beyond the palette gives black; 24->4 and 24->8
// without a quantizer write nothing.
int32_t ConvertRowBitDepth(const uint8_t* source, uint8_t* dest, int32_t sourceBits, TIEQuantizer* quantizer,
                           std::span<const TBGRTriple> palette, int32_t count, int32_t destBits);

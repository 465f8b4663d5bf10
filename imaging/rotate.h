// Rotation of pictures by any angle, and the bit helpers that 1-bit rows everywhere rely on.
//
// A positive angle (degrees) turns the picture counter-clockwise as seen on screen: +90 is a
// quarter turn to the left, -90 and 270 a quarter turn to the right. The picture grows to
// hold the whole turned image; the uncovered corners take a background colour.
//
// Four engines: exact quarter turns; a three-shear rotation with optional blending
// (RotateIEBitmap, RotateIEBitmap8); a nearest-neighbour rotation for every pixel format
// (RotateNearest, and RotateBitmap1 / RotateBitmap8Nearest for 1 and 8 bits); and an
// anti-aliased rotation with bilinear or bicubic sampling (RotateAntialias24, RotateAntialias8).
#pragma once

#include <cstdint>

#include "imaging/ie_progress.h"
#include "imaging/ie_types.h"
#include "platform/colors.h"

class TIEBitmap;
class TObject;

// Bit n of a 1-bit row, most significant bit first: the bit of value 128 >> (n mod 8) in
// byte n div 8.
inline bool GetBitAt(const uint8_t* row, int32_t n) { return (row[n >> 3] & (0x80 >> (n & 7))) != 0; }
// Sets that bit when value is true, else clears it.
inline void SetBitAt(uint8_t* row, int32_t n, bool value) {
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (n & 7));
    if (value)
        row[n >> 3] |= mask;
    else
        row[n >> 3] &= static_cast<uint8_t>(~mask);
}

// True when angle is a whole number of degrees and that number is a multiple of 90.
bool IsMultipleOf90(double angle);

// dest becomes source turned a quarter to the right (CW: dest (x, y) = source (y, H - 1 - x))
// or to the left (CCW: dest (x, y) = source (W - 1 - y, x)), allocated at H x W in source's
// pixel format with its palette. The 24 variants take ie24RGB, the 8 variants ie8g or ie8p
// sources; other formats leave dest alone.
void Rotate90CWCopy24(TIEBitmap& source, TIEBitmap& dest);
void Rotate90CWCopy8(TIEBitmap& source, TIEBitmap& dest);
void Rotate90CCWCopy24(TIEBitmap& source, TIEBitmap& dest);
void Rotate90CCWCopy8(TIEBitmap& source, TIEBitmap& dest);

// dest becomes source turned by quarterTurns quarters to the left (negative: to the right),
// in any pixel format, exactly. dest must not be source.
void RotateQuarterTurns(TIEBitmap& source, TIEBitmap& dest, int32_t quarterTurns);

// Rotates by the three-shear engine (blended with antiAlias) after the quarter turns that
// bring the rest within 45 degrees; multiples of 90 are exact. ie24RGB and ie32bgrx shear
// whole pixels, ie8g and ie8p go through RotateIEBitmap8 (gray level of background, or the
// nearest palette entry), ie1g through RotateBitmap1 with background as a bit (white when
// all three channels are above 0), and the other formats through RotateNearest. An alpha
// channel turns along with the picture, its uncovered corners transparent. Angle 0 does
// nothing.
void RotateIEBitmap(TIEBitmap& bitmap, bool antiAlias, TObject* sender, const TIEProgressEvent& onProgress,
                    const TBGRTriple& background, double angle);
// The three-shear engine on one byte per pixel for ie8g and ie8p (palette indexes are never
// blended); other formats and angle 0 do nothing. The alpha channel is left as it is.
void RotateIEBitmap8(TIEBitmap& bitmap, bool antiAlias, uint8_t background, TObject* sender,
                     const TIEProgressEvent& onProgress, double angle);

// Nearest-neighbour rotation of an ie1g picture (backgroundBit true: white corners) and of an
// ie8g or ie8p picture; other formats do nothing. Whole multiples of 90 are exact turns.
void RotateBitmap1(TIEBitmap& bitmap, bool backgroundBit, TObject* sender, const TIEProgressEvent& onProgress,
                   double angle);
void RotateBitmap8Nearest(TIEBitmap& bitmap, uint8_t background, double angle);

// Nearest-neighbour rotation in every pixel format; the corners take background (for ie1g
// white when all three channels are above 0, for ie8p the nearest palette entry). The
// picture keeps its own alpha channel.
void RotateNearest(TIEBitmap& bitmap, TColor background, TObject* sender, const TIEProgressEvent& onProgress,
                   double angle);

// Anti-aliased rotation of an ie24RGB (RotateAntialias24) or ie8g (RotateAntialias8) picture:
// quality 2 samples bicubically, any other value bilinearly. The picture keeps its own alpha
// channel.
void RotateAntialias24(TIEBitmap& bitmap, TColor background, uint8_t quality, TObject* sender,
                       const TIEProgressEvent& onProgress, double angle);
void RotateAntialias8(TIEBitmap& bitmap, uint8_t background, uint8_t quality, double angle);

// The colour stages of the camera-RAW decoder, between the sensor loader and the finished
// picture: channel scaling with white balance, the bilinear interpolation of the colour
// filter pattern, the colour conversion with its magnitude histogram, the output into a
// 24-bit or 48-bit picture and the un-rotation of diagonal-sensor pictures. They run in this
// order on the state's pixel array (work_height x work_width pixels; height and width hold
// the same sizes by then).
#pragma once

#include "codecs/raw/camera_state.h"

class TIEBitmap;

// Subtracts the black level, takes the white balance (automatic, from the camera's white
// block or stored multipliers) and scales every value, clipped to the white level.
void ScaleChannels(TRawDecoderState& st);

// Fills the missing colours of every pixel but the outermost rows and columns from the
// neighbours of each colour.
void InterpolateBilinear(TRawDecoderState& st);

// Turns the camera colours of every pixel inside the border into red, green and blue
// (entries 0 to 2) and their magnitude (entry 3), counting the magnitudes.
void ConvertColours(TRawDecoderState& st);

// The output conversion into an ie24RGB (write_ppm) or ieRGB48 (write_ppm16) picture of
// (width - 2 border) x repeat_x by (height - 2 border) x repeat_y pixels, through the curve
// of gamma and brightness whose white point is the 99th percentile of the magnitudes (99.5th
// for "FUJIFILM"). Raises ": Out of memory in write_ppm()" (write_ppm16()) when the picture
// cannot be had.
void write_ppm(TRawDecoderState& st, TIEBitmap& bitmap);
void write_ppm16(TRawDecoderState& st, TIEBitmap& bitmap);

// Turns the picture of a diagonal sensor (ie24RGB or ieRGB48), whose content stands on its
// corner, upright. A picture whose first row is all black gives no corner to start from
// and stays as it is.
void UnrotateDiagonal(TIEBitmap& bitmap);

// Turning a picture upright by the orientation value of its EXIF or TIFF data.
#pragma once

#include <cstdint>

class TIEBitmap;

// Orientation 2 mirrors horizontally, 3 turns half round, 4 mirrors vertically, 5 mirrors
// across the main diagonal (transpose), 6 turns a quarter clockwise, 7 mirrors across the
// other diagonal (transverse), 8 turns a quarter counter-clockwise; 1 and any other value
// change nothing.
void ApplyEXIFOrientation(TIEBitmap& bitmap, int32_t orientation);

// The orientation that turns an upright picture back into one stored with the given
// orientation: the quarter turns 6 and 8 swap, the others undo themselves.
int32_t InverseEXIFOrientation(int32_t orientation);

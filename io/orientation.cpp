#include "io/orientation.h"

#include "imaging/flip.h"
#include "imaging/ie_bitmap.h"
#include "imaging/rotate.h"

namespace {
// Quarter turns are exact in the rotation engine; positive angles turn counter-clockwise.
void Turn(TIEBitmap& bitmap, double angle) { RotateIEBitmap(bitmap, false, nullptr, {}, TBGRTriple{}, angle); }
}  // namespace

void ApplyEXIFOrientation(TIEBitmap& bitmap, int32_t orientation) {
    switch (orientation) {
    case 2: FlipIEBitmap(bitmap, fdHorizontal); break;
    case 3:
        FlipIEBitmap(bitmap, fdVertical);
        FlipIEBitmap(bitmap, fdHorizontal);
        break;
    case 4: FlipIEBitmap(bitmap, fdVertical); break;
    case 5:
        // The stored rows are the picture's columns: a clockwise quarter turn and a
        // horizontal mirror give the transpose.
        Turn(bitmap, -90);
        FlipIEBitmap(bitmap, fdHorizontal);
        break;
    case 6: Turn(bitmap, -90); break;
    case 7:
        // The transverse: a counter-clockwise quarter turn and a horizontal mirror.
        Turn(bitmap, 90);
        FlipIEBitmap(bitmap, fdHorizontal);
        break;
    case 8: Turn(bitmap, 90); break;
    default: break;
    }
}

int32_t InverseEXIFOrientation(int32_t orientation) {
    if (orientation == 6) return 8;
    if (orientation == 8) return 6;
    return orientation;
}

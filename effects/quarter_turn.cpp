// Rotate's exact quarter and half turns, handed to the image processor: lossless, and its
// own canvas growth instead of the pixel path's.
#include "effects/mypix.h"
#include "imaging/imvora_proc.h"

void Tmypix::RotateQuarterTurn(TBitmap& bitmap, int32_t degrees) const {
    TImvoraProc proc;
    proc.SetAttachedBitmap(&bitmap);
    proc.Rotate(degrees, false);
}

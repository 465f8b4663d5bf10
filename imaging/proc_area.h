// The common frame of the processing component's area operations: BeginProcessing, the work
// on the area, EndProcessing and DoFinishWork.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/imvora_proc.h"

class TIEBitmap;
class TIEMask;

// work(bitmap, x1, y1, x2, y2) changes the area [x1, x2) x [y1, y2) of bitmap: the picture
// itself or a copy of the selection's box. A failure on the way frees such a copy instead
// of writing it back, and passes on. Nothing happens when BeginProcessing refuses.
template <class F>
void ProcessArea(TImvoraProc& proc, TIEPixelFormatSet allowed, const std::string& caption, F work) {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    TIEBitmap* bitmap = nullptr;
    TIEMask* mask = nullptr;
    if (!proc.BeginProcessing(allowed, x1, y1, x2, y2, caption, bitmap, mask)) return;
    try {
        work(*bitmap, x1, y1, x2, y2);
    } catch (...) {
        proc.DiscardWorkCopy(bitmap);
        throw;
    }
    proc.EndProcessing(bitmap, mask);
    proc.DoFinishWork();
}

#include "io/ie_wia.h"

#include "imaging/ie_bitmap.h"
#include "io/acquire_source.h"
#include "io/codec_progress.h"
#include "io/imvora_io.h"

bool TIEWia::SelectDevice() {
    TIEAcquireSource* source = AcquireSource();
    return source != nullptr && source->SelectSource(1);
}

bool TIEWia::Transfer(void*, bool multiPage) {
    TIEAcquireSource* source = AcquireSource();
    if (source == nullptr || fOwner == nullptr || ReceivingBitmap == nullptr) return false;
    TImvoraIO& io = *fOwner;
    // Pages reach the component; one for another bitmap than its target is taken here.
    auto handler = io.OnAcquireBitmap;
    io.OnAcquireBitmap = [this, &io, handler](TObject* sender, TIEBitmap* page, bool& handled) {
        if (handler) handler(sender, page, handled);
        if (handled || ReceivingBitmap == io.IEBitmap()) return;
        ReceivingBitmap->Assign(page);
        handled = true;
    };
    TCodecProgress progress;
    progress.Sender = &io;
    progress.OnProgress = [this, &io](TObject*, int32_t percent) {
        if (OnProgress && !OnProgress(percent)) io.SetAborting(true);
    };
    const bool singlePage = source->SinglePage;
    source->SinglePage = !multiPage;
    bool result = false;
    try {
        result = source->Acquire(1, io, progress);
    } catch (...) {
        source->SinglePage = singlePage;
        io.OnAcquireBitmap = handler;
        throw;
    }
    source->SinglePage = singlePage;
    io.OnAcquireBitmap = handler;
    if (result) {
        fDpiX = io.Params().DPIX();
        fDpiY = io.Params().DPIY();
    }
    return result;
}

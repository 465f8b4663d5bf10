// The picture a writer reads its pixels from: the caller's picture when its format fits,
// else a converted copy that lives as long as the writer runs. Writers never change the
// caller's picture.
#pragma once

#include <memory>

#include "imaging/ie_bitmap.h"

class TWorkPicture {
public:
    TWorkPicture(TIEBitmap& source, TIEPixelKind kind) {
        if (source.PixelFormat() == kind) {
            fPicture = &source;
            return;
        }
        fCopy = std::make_unique<TIEBitmap>(source.Width(), source.Height(), kind);
        fCopy->CopyConvertFrom(&source);
        fPicture = fCopy.get();
    }
    explicit TWorkPicture(std::unique_ptr<TIEBitmap> copy) : fCopy(std::move(copy)), fPicture(fCopy.get()) {}
    TIEBitmap& operator*() const { return *fPicture; }
    TIEBitmap* operator->() const { return fPicture; }

private:
    std::unique_ptr<TIEBitmap> fCopy;
    TIEBitmap* fPicture = nullptr;
};

// Small helpers the resampling paths share: access scopes for file-backed rows, the
// progress reporter, and 1-bit row access.
#pragma once

#include <cstdint>

#include "imaging/ie_bitmap.h"
#include "imaging/ie_progress.h"

namespace resample_detail {

// Maps file-backed rows only in the direction they are used (source read, dest written)
// for the time of one resampling, and restores the caller's access sets afterwards.
class TAccessScope {
public:
    TAccessScope(TIEBitmap& bitmap, TIEDataAccess access) : fBitmap(bitmap), fSaved(bitmap.Access()) {
        bitmap.SetAccess(access);
    }
    ~TAccessScope() { fBitmap.SetAccess(fSaved); }
    TAccessScope(const TAccessScope&) = delete;
    TAccessScope& operator=(const TAccessScope&) = delete;

private:
    TIEBitmap& fBitmap;
    TIEDataAccess fSaved;
};

// Reports a percentage after each row; with onlyChanges a value equal to the last one
// reported is skipped. Values stay below 100 (see WorkProgress).
class TProgressReporter {
public:
    TProgressReporter(TObject* sender, const TIEProgressEvent& onProgress, bool onlyChanges)
        : fSender(sender), fOnProgress(onProgress), fOnlyChanges(onlyChanges) {}
    bool Active() const { return static_cast<bool>(fOnProgress); }
    void Report(int32_t percent) {
        if (!fOnProgress) return;
        percent = WorkProgress(percent);
        if (fOnlyChanges && percent == fLast) return;
        fLast = percent;
        fOnProgress(fSender, percent);
    }

private:
    TObject* fSender;
    const TIEProgressEvent& fOnProgress;
    bool fOnlyChanges;
    int32_t fLast = -1;
};

inline bool BitAt(const uint8_t* row, int32_t x) { return (row[x >> 3] & (0x80 >> (x & 7))) != 0; }

inline void PutBit(uint8_t* row, int32_t x, bool set) {
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
    if (set)
        row[x >> 3] |= mask;
    else
        row[x >> 3] &= static_cast<uint8_t>(~mask);
}

// dest in kind at its current size; re-laid (pixels undefined) when it has another format.
// False when dest has no pixels to write.
inline bool PrepareDest(TIEBitmap& dest, TIEPixelKind kind) {
    const int32_t w = dest.Width(), h = dest.Height();
    if (w <= 0 || h <= 0) return false;
    if (dest.PixelFormat() != kind && !dest.Allocate(w, h, kind)) return false;
    return true;
}

}  // namespace resample_detail

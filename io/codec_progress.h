// The progress-and-abort record that the input/output component builds for every codec call.
#pragma once

#include <cstdint>

#include "imaging/ie_progress.h"
#include "platform/arith.h"
#include "platform/object.h"

struct TCodecProgress {
    // Called as OnProgress(Sender, percent) when assigned; the component leaves it empty for
    // parameter reads.
    TIEProgressEvent OnProgress;
    TObject* Sender = nullptr;
    // Free for the codec (for example the row just finished).
    int32_t Counter = 0;
    int32_t Total = 0;
    // Free for the codec, typically 100 / rows.
    double PercentStep = 0;
    double PercentStep2 = 0;
    // The caller's abort flag. A codec that meets a bad file sets it and returns; it may
    // also poll it and stop early.
    bool* AbortFlag = nullptr;

    // Sets the abort flag when there is one.
    void Abort() const {
        if (AbortFlag != nullptr) *AbortFlag = true;
    }
    bool Aborting() const { return AbortFlag != nullptr && *AbortFlag; }
};

// Row progress of a codec: the percentage of rows done (rows x 100 / total, cut toward
// zero) goes to the handler when it changed since the last report, or after every row when
// everyRow is set; Next tells whether the abort flag lets the codec go on.
class TCodecRowProgress {
public:
    TCodecRowProgress(TCodecProgress& progress, int64_t totalRows, bool everyRow = false)
        : fProgress(progress), fEveryRow(everyRow) {
        progress.PercentStep = totalRows > 0 ? 100.0 / static_cast<double>(totalRows) : 0;
    }
    [[nodiscard]] bool Next(int64_t rowsDone) {
        if (fProgress.OnProgress) {
            const int32_t per = Trunc(static_cast<long double>(rowsDone) * fProgress.PercentStep);
            if (per != fLast || fEveryRow) {
                fLast = per;
                fProgress.OnProgress(fProgress.Sender, per);
            }
        }
        return !fProgress.Aborting();
    }

private:
    TCodecProgress& fProgress;
    bool fEveryRow;
    int32_t fLast = -1;
};

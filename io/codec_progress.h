// The progress-and-abort record that the input/output component builds for every codec call.
#pragma once

#include <cstdint>

#include "imaging/ie_progress.h"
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

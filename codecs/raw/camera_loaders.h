// The sensor loaders: each reads one camera family's sensor data from raw_data_position into
// the state's pixel array, one 16-bit value a site in the entry of the site's colour, scaled
// to about 14 bits, reporting progress from 0 to 50 %.
#pragma once

#include <string>

#include "codecs/raw/camera_state.h"

// Why the chosen loader cannot run (the constants of its format are not known to this
// decoder), or empty when it can.
std::string RawLoaderUnsupported(const TRawDecoderState& st);

// Runs the loader the identification chose, allocating the pixel array first when the caller
// has not (work size from height, width and half_size). false, with nothing loaded, when the
// camera cannot be loaded (no loader, or RawLoaderUnsupported). Raises ERawDecoderError for
// the decoder's own failures.
[[nodiscard]] bool RunRawLoader(TRawDecoderState& st);

// Each loader's own routine, for RunRawLoader.
void lossless_jpeg_load_raw(TRawDecoderState& st);
void LoadMakerRaw(TRawDecoderState& st);   // the loaders of the makers' plain packings
void LoadKodakRaw(TRawDecoderState& st);   // Kodak's curve, JPEG and entropy coders
void foveon_load_raw(TRawDecoderState& st);

// The Kodak tone curve (4,096 entries), read for make "KODAK"; other makes get the identity.
void ReadKodakCurve(TRawDecoderState& st, uint16_t (&curve)[4096]);

// Progress of a loader that reads rows: round(row x 100 / rows / 2) percent.
class TRawRowProgress {
public:
    TRawRowProgress(TRawDecoderState& st, int64_t rows) : fState(st), fStep(rows > 0 ? 100.0 / rows / 2 : 0) {}
    void Row(int64_t row) { ReportRawProgress(fState, static_cast<double>(row) * fStep); }

private:
    TRawDecoderState& fState;
    double fStep;
};

// Black level from masked columns: sum x scale / (masked columns x rows), when both are
// positive.
void SetBlackFromMasked(TRawDecoderState& st, int64_t sum, int64_t scale, int64_t maskedColumns, int64_t rows);

// True when the loader should stop: the data ran out well before the picture did.
inline bool RawDataExhausted(const TRawDecoderState& st) { return st.missing_bytes > 8; }

// Camera identification: recognises the container of a camera-RAW file, reads the maker's
// texts and values, and looks the camera up in the model table, which fixes the geometry,
// the colour filter pattern, the loader, the levels, the multipliers and the colour matrix.
#pragma once

#include <cstdint>

#include "codecs/raw/camera_state.h"

// Clears what a new identification starts from and hands the state its stream.
void ResetRawDecoderState(TRawDecoderState& st, TStream* stream);

// Reads the state's stream from position 0. false (success) leaves the state filled and the
// stream at raw_data_position; true: not a recognised RAW file. Headerless cameras known only
// by their file size are recognised only when st.by_extension is set.
[[nodiscard]] bool identify_camera(TRawDecoderState& st);

// The identification's steps after the container: the make and model clean-up, the
// defaults, the model table and the final settings, on the texts and values the state holds.
// ciff: the file is a CIFF file. Same result as identify_camera.
[[nodiscard]] bool IdentifyNamedCamera(TRawDecoderState& st, bool ciff);

// The model table's adjustments for the identified make and model (step 7 of the
// identification); false for a camera the table refuses (a Kodak file of unknown
// compression).
[[nodiscard]] bool ApplyModelTable(TRawDecoderState& st);

// Builds colour_matrix from the four-colour response table (cameras with four colours and
// no matrix of their own).
void BuildFourColourMatrix(TRawDecoderState& st);

// The picture and its loader's limits: 64-bit sizes, the shared size check, and the array
// of work_height x work_width pixels (zero-filled). Raises ": Out of memory in name()" when
// the declared size cannot be had.
void AllocateRawPixels(TRawDecoderState& st, const char* routine);

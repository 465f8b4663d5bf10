// The named 3 x 3 filter kernels, the 8-bit convolution that the soft shadow uses, and the
// start-up and shut-down of the processing unit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TIEBitmap;

// Nine weights, row by row from the top left, and a divisor: a pixel becomes the absolute
// value of the weighted sum of its neighbourhood divided by the divisor.
struct TFilterKernel {
    int32_t Weights[9] = {};
    int32_t Divisor = 1;
};

// Filled at start-up: "None", "Blur", "Edges", "Emboss", "High Pass 1", "High Pass 2",
// "High Pass 3", "Low Pass 1", "Low Pass 2", the kernels and their names at the same index.
extern std::vector<TFilterKernel> FilterPresets;
extern std::vector<std::string> FilterPresetNames;

// The name the processing unit's raw picture format has on the clipboard, and its id once
// registered at start-up (0 before).
inline constexpr const char* RawClipboardFormatName = "IMVORA RAW FORMAT";
extern uint32_t RawClipboardFormat;

// Convolves x1 <= x < x2, y1 <= y < y2 of an ie8g picture with kernel (a divisor of 0 counts
// as 1): Abs(sum) div divisor, limited to 0..255, with the neighbourhood limited to the
// picture. Other formats are left unchanged.
void Convolve3x3Gray(TIEBitmap& bitmap, const TFilterKernel& kernel, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Fills the presets and registers the clipboard format; the shut-down empties the lists.
void StartUpImvoraProc();
void ShutDownImvoraProc();

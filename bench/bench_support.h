// What the benchmark programs share: the photo-like test picture, a folder of the run, and
// timing of outside programs (ImageMagick, libvips) run for comparison.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TIEBitmap;

// An ie24RGB picture of smooth gradients with noise, as in a photograph: hundreds of
// thousands of colours and detail everywhere, so that no path can skip work. The same
// size always gives the same pixels.
std::unique_ptr<TIEBitmap> MakePhotoLikePicture(int32_t width, int32_t height);

// A folder for this run's files, in memory-backed storage where there is some, made on
// first use and removed with everything in it when the program ends.
const std::string& BenchFolder();

// True when the command (a version query, say) runs and succeeds.
bool HaveProgram(const std::string& command);

// What a shell command writes to its standard output, without the newlines it ends with.
std::string CommandOutput(const std::string& command);

// Wall-clock seconds a shell command takes, or -1 when it fails; peakMiB, when given, gets
// the peak memory (resident set) of its largest process.
double RunSeconds(const std::string& command, double* peakMiB = nullptr);

// A 24-bit picture written as a binary PPM (P6) file.
bool WritePpm(TIEBitmap& picture, const std::string& path);

// The picture as a file in vips' own ".v" format in the run's folder, written once per
// name; empty when vips is missing or fails.
std::string VipsFile(TIEBitmap& picture, const std::string& name);

// Feeds arbitrary "environment.dat" texts to the reader of a parked project's state. Every
// value read lies within the limits given, and what is read can be written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/environment_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TEnvironmentLimits limits;
    limits.PictureWidth = 640;
    limits.PictureHeight = 480;
    limits.LayerCount = 3;
    limits.TextLayerCount = 2;
    const TProjectEnvironment defaults;
    const TProjectEnvironment read = ParseEnvironment(text, defaults, limits);
    if (read.CurrentLayer < 0 || read.CurrentLayer > limits.LayerCount || read.CurrentTextLayer < 0 ||
        read.CurrentTextLayer > limits.TextLayerCount)
        std::abort();
    (void)EnvironmentText(read);
    return 0;
}

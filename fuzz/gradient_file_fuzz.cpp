// Feeds arbitrary ".gdt" texts to the gradient file parser. A text is refused with
// EConvertError or read; what is read keeps the limits and, written again, reads back the
// same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "editing/current_gradient.h"
#include "platform/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Tmultigradient gradient = DefaultGradient();
    int32_t blendMode = 0;
    try {
        ParseGradientFile(text, gradient, blendMode);
    } catch (const EConvertError&) {
        return 0;
    }
    if (blendMode < 0 || blendMode > 24) std::abort();
    const std::string again = GradientFileText(gradient, blendMode);
    Tmultigradient second = DefaultGradient();
    int32_t secondMode = -1;
    ParseGradientFile(again, second, secondMode);
    if (secondMode != blendMode || GradientFileText(second, secondMode) != again) std::abort();
    return 0;
}

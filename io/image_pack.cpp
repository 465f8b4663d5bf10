#include "io/image_pack.h"

#include <mutex>

#include "io/codec_routines.h"
#include "imaging/filter_presets.h"
#include "imaging/ie_types.h"
#include "imaging/ie_utils.h"
#include "io/io_helpers.h"
#include "io/io_startup.h"

uint8_t IEWindowsVersion = 0;

namespace {

void StartUpUtilities() {
    IEWindowsVersion = DetectWindowsVersion();
    InitCosineRampTable();
}

void InitCcitt() { CodecRoutines().InitCcittCodeTrees(); }
void FreeCcitt() { CodecRoutines().FreeCcittCodeTrees(); }

struct TImagePackStep {
    void (*StartUp)();
    void (*ShutDown)();
};

// In start-up order. The JPEG 2000 codec and WIA acquisition have no start-up of their own
// yet; their places are kept so that they run where they belong once they are built.
constexpr TImagePackStep kSteps[] = {
    {StartUpImvoradefs, ShutDownImvoradefs},
    {StartUpUtilities, nullptr},
    {nullptr, nullptr},  // JPEG 2000 codec
    {StartUpImvoraIO, ShutDownImvoraIO},
    {StartUpImvoraProc, ShutDownImvoraProc},
    {InitCcitt, FreeCcitt},
    {nullptr, nullptr},  // WIA acquisition
};

std::mutex gLock;
int32_t gCount = 0;

}  // namespace

void StartUpImagePack() {
    std::lock_guard<std::mutex> lock(gLock);
    if (gCount++ > 0) return;
    for (const TImagePackStep& step : kSteps)
        if (step.StartUp != nullptr) step.StartUp();
}

void ShutDownImagePack() {
    std::lock_guard<std::mutex> lock(gLock);
    if (gCount == 0 || --gCount > 0) return;
    for (auto it = std::rbegin(kSteps); it != std::rend(kSteps); ++it)
        if (it->ShutDown != nullptr) it->ShutDown();
}

bool ImagePackStarted() {
    std::lock_guard<std::mutex> lock(gLock);
    return gCount > 0;
}

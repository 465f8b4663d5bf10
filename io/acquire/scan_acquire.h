// Acquisition from the scanner layer's devices: the component's acquisition entry points
// served by a device backend (SANE in the program, a fake device in tests).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "io/acquire/scanner_params.h"
#include "io/acquire_source.h"

class TIEBitmap;

// Caps on what a device may announce or deliver for one frame.
constexpr int32_t kMaxScanLines = 1 << 17;         // rows of a frame whose length is not known
constexpr int64_t kMaxScanPixels = int64_t(1) << 28;
constexpr int32_t kMaxEmptyReads = 10000;          // reads in a row that bring nothing

enum class TScanPageResult { Done, NoMoreDocuments, Failed, Cancelled };

// Scans one page (all its frames) into page; runs on the scanning thread. aborted is asked
// between reads (the device is cancelled then); percent receives the progress.
TScanPageResult ScanPage(TScanDevice& device, bool nativePixelFormat, const std::function<bool()>& aborted,
                         std::atomic<int32_t>& percent, TIEBitmap& page);

class TScannerAcquire : public TIEAcquireSource {
public:
    explicit TScannerAcquire(TScanBackend* backend) : TWainParams(backend) {}

    bool SelectSource(uint8_t api) override;
    bool Acquire(uint8_t api, TImvoraIO& io, TCodecProgress& progress) override;

    TIETWainParams TWainParams;
    // Shows the list of sources and returns the chosen name (empty: cancelled). Without
    // one, no source can be chosen.
    std::function<std::string(const std::vector<std::string>& sources)> ChooseSource;
    // The device's settings dialog, shown before each acquisition while
    // TWainParams.ShowSourceUI holds (on the main thread): true to scan with what was set,
    // false when the user cancelled, the device then keeping the settings it had. Without
    // one nothing is shown.
    std::function<bool(TScanDevice& device, const std::string& name)> SourceDialog;
};

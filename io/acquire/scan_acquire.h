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
// between reads (the device is cancelled then); percent receives the progress; onData, when
// set, every block of data as the device sent it. A failed page's reason goes to why.
TScanPageResult ScanPage(TScanDevice& device, bool nativePixelFormat, const std::function<bool()>& aborted,
                         std::atomic<int32_t>& percent, TIEBitmap& page,
                         const std::function<void(const uint8_t* data, int32_t length)>& onData = {},
                         TIEAcquireError* why = nullptr);

class TScannerAcquire : public TIEAcquireSource {
public:
    explicit TScannerAcquire(TScanBackend* backend) : TWainParams(backend), fBackend(backend) {}

    bool SelectSource(uint8_t api) override;
    // Clears TWainParams.LastError first; sets it when a page fails (also a later page of a
    // feeder) or no page comes for another reason than a cancel.
    bool Acquire(uint8_t api, TImvoraIO& io, TCodecProgress& progress) override;

    // The second entry's view of the devices (wia_properties.cpp): the selected device is
    // the one both entries scan with.
    std::vector<TIEAcquireDevice> Devices() override;
    std::string SelectedDeviceName() override;
    bool ConnectDevice(const std::string& name) override;
    std::vector<std::string> DeviceSources() override;
    bool SelectDeviceSource(const std::string& place) override;
    bool WriteDeviceProperty(const std::string& place, uint32_t propId, const TIEPropertyValue& value) override;

    TIETWainParams TWainParams;
    // Shows the list of sources and returns the chosen name (empty: cancelled). Without
    // one, no source can be chosen.
    std::function<std::string(const std::vector<std::string>& sources)> ChooseSource;
    // The device's settings dialog, shown before each acquisition while
    // TWainParams.ShowSourceUI holds (on the main thread): true to scan with what was set,
    // false when the user cancelled, the device then keeping the settings it had. Without
    // one nothing is shown.
    std::function<bool(TScanDevice& device, const std::string& name)> SourceDialog;

private:
    TScanBackend* fBackend;
};

// SANE under the scanner layer's device interface.
#pragma once

#include "io/acquire/scan_device.h"

class TSaneBackend : public TScanBackend {
public:
    ~TSaneBackend() override;
    std::vector<std::string> DeviceNames() override;
    std::unique_ptr<TScanDevice> Open(const std::string& name) override;
    void Release() override;

private:
    bool EnsureInit();
    bool fInitialised = false;
};

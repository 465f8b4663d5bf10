// SANE under the scanner layer's device interface.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "io/acquire/scan_device.h"

class TSaneBackend : public TScanBackend {
public:
    ~TSaneBackend() override;
    std::vector<std::string> DeviceNames() override;
    std::vector<TIEAcquireDevice> Devices() override;
    std::unique_ptr<TScanDevice> Open(const std::string& name) override;
    void Release() override;

private:
    bool EnsureInit();
    bool fInitialised = false;
    std::string fVersion;  // of the SANE library, once it has started
};

// What a thread of this process is doing, as far as it matters before it is cancelled.
enum class TThreadState {
    Gone,     // ended
    Waiting,  // asleep in a plain wait (a read, a write, a poll, a sleep): no lock held
    Busy      // running, or in a lock or a call that may hold one
};

// The kernel ids of this process's threads; empty when they cannot be listed.
std::vector<int32_t> ProcessThreads();
TThreadState StateOfThread(int32_t id);
// Waits, at most bound, until none of threads is Busy; false when the bound ran out.
bool WaitThreadsSettled(const std::vector<int32_t>& threads, std::chrono::milliseconds bound);

// The small device interface the scanner layer talks to. The program puts SANE under it
// (sane_device.h); tests put a fake device under it to feed bad parameters and reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/acquire_source.h"

// What a device says about one of its options.
struct TScanOptionInfo {
    enum TUnit : uint8_t { None, Pixel, Millimetre, Dpi, Percent, Other };
    enum TKind : uint8_t { Integer, Fixed, Boolean, Text, Button, Group };
    std::string Name, Title, Description;  // Title and Description as the device words them
    TKind Kind = Fixed;
    int32_t Count = 1;      // values the option holds (a gamma table holds many)
    bool Active = true;
    bool Advanced = false;  // the device counts it among its expert settings
    bool IsString = false;  // else a number (integer, fixed-point or Boolean)
    bool Settable = true;
    TUnit Unit = None;
    std::vector<double> Numbers;       // a word list
    std::vector<std::string> Strings;  // a string list
    bool HasRange = false;
    double RangeMin = 0, RangeMax = 0, RangeStep = 0;
};

// One frame as the device announces it before its data.
struct TScanFrame {
    enum TFormat : int32_t { Gray = 0, RGB = 1, Red = 2, Green = 3, Blue = 4 };
    int32_t Format = Gray;
    bool LastFrame = true;
    int32_t BytesPerLine = 0;
    int32_t PixelsPerLine = 0;
    int32_t Lines = 0;  // -1: not known until the data ends
    int32_t Depth = 8;
};

// Failed: any failure without a status of its own.
enum class TScanStatus : int32_t {
    Good, Eof, NoDocs, Cancelled, Failed, Unknown,
    Jammed, CoverOpen, DeviceBusy, IoError, NoMemory, AccessDenied, Unsupported, Invalid
};

class TScanDevice {
public:
    virtual ~TScanDevice() = default;
    // false when the device has no option of that name (or it is inactive).
    virtual bool Describe(const std::string& option, TScanOptionInfo& info) = 0;
    // Every option in the device's order, group headings and inactive options included: what
    // the device's own settings dialog lists.
    virtual std::vector<TScanOptionInfo> Options() { return {}; }
    virtual bool GetNumber(const std::string& option, double& value) = 0;
    virtual bool GetString(const std::string& option, std::string& value) = 0;
    virtual bool SetNumber(const std::string& option, double value) = 0;
    virtual bool SetString(const std::string& option, const std::string& value) = 0;
    // Called on the scanning thread only.
    virtual TScanStatus Start() = 0;
    virtual bool GetFrame(TScanFrame& frame) = 0;
    // Up to maxLength bytes into buffer; length receives how many the device says it wrote.
    virtual TScanStatus Read(uint8_t* buffer, int32_t maxLength, int32_t& length) = 0;
    virtual void Cancel() = 0;
};

// The devices one scanner library offers.
class TScanBackend {
public:
    virtual ~TScanBackend() = default;
    virtual std::vector<std::string> DeviceNames() = 0;
    // The devices with what the library says of them (by default their names alone).
    virtual std::vector<TIEAcquireDevice> Devices() {
        std::vector<TIEAcquireDevice> devices;
        for (std::string& name : DeviceNames()) devices.push_back({std::move(name), {}, {}, {}, {}});
        return devices;
    }
    // nullptr when the device cannot be opened.
    virtual std::unique_ptr<TScanDevice> Open(const std::string& name) = 0;
    // Lets go of the library until the next call (the device list is read again then).
    virtual void Release() {}
};

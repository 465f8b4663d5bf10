// The scanner layer as the component's second entry sees it: the device list, the device
// both entries scan with, the places it scans from, and its properties by their WIA ids
// over the device's options.
#include <algorithm>
#include <optional>

#include "io/acquire/scan_acquire.h"
#include "io/ie_wia.h"

namespace {

constexpr double kMmPerInch = 25.4;

std::optional<double> NumberOf(const TIEPropertyValue& value) {
    if (const auto* i = std::get_if<int32_t>(&value)) return *i;
    if (const auto* d = std::get_if<double>(&value)) return *d;
    return std::nullopt;
}

// The resolution of one direction (x true: across).
double ResolutionOf(TScanDevice& device, bool x) {
    double dpi = 0;
    if (!device.GetNumber("resolution", dpi)) device.GetNumber(x ? "x-resolution" : "y-resolution", dpi);
    return dpi;
}

// Option units per pixel of a frame option; 0 when its unit is neither millimetres nor
// pixels or the resolution is not known.
double UnitsPerPixel(TScanDevice& device, const std::string& option, bool x) {
    TScanOptionInfo info;
    if (!device.Describe(option, info)) return 0;
    if (info.Unit == TScanOptionInfo::Pixel) return 1;
    const double dpi = ResolutionOf(device, x);
    return info.Unit == TScanOptionInfo::Millimetre && dpi > 0 ? kMmPerInch / dpi : 0;
}

// A position or an extent in pixels: the top-left corner moves with the extent kept, the
// extent moves the bottom-right corner.
bool WriteFrame(TScanDevice& device, bool x, bool extent, double pixels) {
    const std::string tl = x ? "tl-x" : "tl-y", br = x ? "br-x" : "br-y";
    const double scale = UnitsPerPixel(device, tl, x);
    double from = 0, to = 0;
    if (scale <= 0 || pixels < 0 || !device.GetNumber(tl, from) || !device.GetNumber(br, to)) return false;
    if (extent) return device.SetNumber(br, from + pixels * scale);
    const double size = to - from;
    return device.SetNumber(tl, pixels * scale) && device.GetNumber(tl, from) && device.SetNumber(br, from + size);
}

constexpr const char* kDataTypes[] = {"Lineart", "Halftone", "Gray", "Color"};

bool WriteOption(TScanDevice& device, uint32_t propId, const TIEPropertyValue& value) {
    const std::optional<double> number = NumberOf(value);
    if (!number) return false;
    const double v = *number;
    TScanOptionInfo info;
    switch (propId) {
    case WIA_IPS_XRES:
    case WIA_IPS_YRES:
        if (device.Describe("resolution", info)) return device.SetNumber("resolution", v);
        return device.SetNumber(propId == WIA_IPS_XRES ? "x-resolution" : "y-resolution", v);
    case WIA_IPS_XPOS: return WriteFrame(device, true, false, v);
    case WIA_IPS_YPOS: return WriteFrame(device, false, false, v);
    case WIA_IPS_XEXTENT: return WriteFrame(device, true, true, v);
    case WIA_IPS_YEXTENT: return WriteFrame(device, false, true, v);
    case WIA_IPS_BRIGHTNESS: return device.SetNumber("brightness", v);
    case WIA_IPS_CONTRAST: return device.SetNumber("contrast", v);
    case WIA_IPS_THRESHOLD: return device.SetNumber("threshold", v);
    case WIA_IPA_DATATYPE:
        if (!(v >= 0 && v <= 3) || v != static_cast<int32_t>(v)) return false;
        return device.SetString("mode", kDataTypes[static_cast<int32_t>(v)]);
    case WIA_IPA_DEPTH: {
        // Bits of a pixel; the device counts those of one colour.
        std::string mode;
        const bool colour = device.GetString("mode", mode) && mode == "Color";
        if (!(v >= 1 && v <= 96) || v != static_cast<int32_t>(v)) return false;
        const int32_t bits = static_cast<int32_t>(v);
        if (colour && bits % 3 != 0) return false;
        return device.SetNumber("depth", colour ? bits / 3 : bits);
    }
    default: return false;
    }
}

}  // namespace

std::vector<TIEAcquireDevice> TScannerAcquire::Devices() {
    return fBackend != nullptr ? fBackend->Devices() : std::vector<TIEAcquireDevice>{};
}

std::string TScannerAcquire::SelectedDeviceName() { return TWainParams.GetSourceName(TWainParams.SourceIndex); }

bool TScannerAcquire::ConnectDevice(const std::string& name) {
    auto find = [&] {
        TWainParams.FillSourceList();
        const auto it = std::find(TWainParams.SourceList.begin(), TWainParams.SourceList.end(), name);
        return it == TWainParams.SourceList.end() ? -1 : static_cast<int32_t>(it - TWainParams.SourceList.begin());
    };
    int32_t index = find();
    if (index < 0) {
        // A device that came after the list was read.
        TWainParams.SourceListValid = false;
        index = find();
    }
    if (index < 0) return false;
    TWainParams.SetSourceIndex(index);
    return TWainParams.SelectedDevice() != nullptr;
}

std::vector<std::string> TScannerAcquire::DeviceSources() {
    TScanDevice* device = TWainParams.SelectedDevice();
    TScanOptionInfo info;
    if (device == nullptr || !device->Describe("source", info) || !info.IsString) return {};
    return info.Strings;
}

bool TScannerAcquire::SelectDeviceSource(const std::string& place) { return TWainParams.SelectPlace(place); }

bool TScannerAcquire::WriteDeviceProperty(const std::string& place, uint32_t propId, const TIEPropertyValue& value) {
    TScanDevice* device = TWainParams.SelectedDevice();
    if (device == nullptr || (!place.empty() && !TWainParams.SelectPlace(place))) return false;
    if (propId == WIA_DPS_DOCUMENT_HANDLING_SELECT) {
        const std::optional<double> number = NumberOf(value);
        if (!number) return false;
        if (!(*number >= 0 && *number <= 0xFFFF)) return false;
        const int32_t flags = static_cast<int32_t>(*number);
        // The glass, or a feeder (both sides with DUPLEX); not both at once.
        if (((flags & FEEDER) != 0) == ((flags & FLATBED) != 0)) return false;
        return TWainParams.SelectPlaceOfKind((flags & FEEDER) != 0, (flags & DUPLEX) != 0);
    }
    return WriteOption(*device, propId, value);
}

// The scanner layer's entry points, as the input/output component calls them. The layer
// installs its implementation at start-up; without one nothing can be acquired.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

class TImvoraIO;
struct TCodecProgress;

// One device as the scanner library lists it.
struct TIEAcquireDevice {
    std::string Name;    // what opens it ("test:0", "net:host:epson2:libusb:001:004")
    std::string Vendor;  // as the library words them
    std::string Model;
    std::string Type;     // "flatbed scanner", "still camera", "video camera", ...
    std::string Version;  // of the library that drives it ("1.2.1"), empty when unknown
};

// A value written to a device property: a number or a text.
using TIEPropertyValue = std::variant<int32_t, double, std::string>;

class TIEAcquireSource {
public:
    virtual ~TIEAcquireSource() = default;
    // Lets the user choose the device for api (0 the TWAIN, 1 the WIA entry); true when one
    // was chosen.
    virtual bool SelectSource(uint8_t api) = 0;
    // Acquires with the chosen device: every page goes to io.HandleAcquiredBitmap. progress
    // reports to the component and carries its abort flag. True when a page was acquired.
    virtual bool Acquire(uint8_t api, TImvoraIO& io, TCodecProgress& progress) = 0;

    // The devices there are, in the library's order.
    virtual std::vector<TIEAcquireDevice> Devices() { return {}; }
    // The device acquisitions use (the chosen one), empty when there is none.
    virtual std::string SelectedDeviceName() { return {}; }
    // Makes the named device the one acquisitions use and opens it; false when there is no
    // such device or it cannot be opened.
    virtual bool ConnectDevice(const std::string&) { return false; }
    // The places the connected device scans from ("Flatbed", "Automatic Document Feeder"),
    // empty when it offers no choice.
    virtual std::vector<std::string> DeviceSources() { return {}; }
    // Switches the connected device to scan from place (one of DeviceSources); false when it
    // has no such place or refuses it.
    virtual bool SelectDeviceSource(const std::string&) { return false; }
    // Switches the connected device to source (unless empty) and sets one of its properties
    // (ids of the WIA property set, io/ie_wia.h); false when the device has no such setting
    // or refuses the value.
    virtual bool WriteDeviceProperty(const std::string&, uint32_t, const TIEPropertyValue&) { return false; }

    // Set: one page per acquisition, even from a document feeder.
    bool SinglePage = false;
    // Not empty: the data of each page, as the device sent it, is also written to this file
    // (each page replaces the one before).
    std::string RawDumpFileName;
};

// The installed layer (nullptr: none). The caller keeps it alive while it is installed.
TIEAcquireSource* AcquireSource();
void SetAcquireSource(TIEAcquireSource* source);

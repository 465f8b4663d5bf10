// The scanner parameters every acquisition reads and sends: the list of devices, the
// selected one and the device's capabilities as value lists.
//
// How the capabilities map onto a device's options (the option names SANE backends use):
//   XResolution, YResolution  "resolution" (both), or "x-resolution" / "y-resolution"
//   PixelType                 "mode": 0 "Lineart", 1 "Gray", 2 "Color"
//   BitDepth                  "depth"
//   Brightness, Contrast, Threshold   the options of those names, lower case
//   AcquireFrame (inches)     "tl-x", "tl-y", "br-x", "br-y" in the option's unit
//                             (millimetres, or pixels at the current resolution)
//   PhysicalWidth, PhysicalHeight     the largest "br-x", "br-y" (inches)
//   FeederEnabled             "source": an entry naming a feeder ("ADF", "Feeder")
//   DuplexSupported, DuplexEnabled    "source": an entry naming "Duplex"
// A word list or range of the option fills the list; a capability the device lacks keeps
// its default. Options the device does not have are left alone.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "io/acquire/scan_device.h"
#include "io/acquire/value_lists.h"

// Why the last acquisition failed or stopped early (TIETWainParams::LastError). A scan the
// user or the caller cancelled is no error.
enum TIEAcquireError : int32_t {
    ieaeNone = 0,
    ieaeNoDevice,      // there is no scanner at all
    ieaeOpenFailed,    // the chosen one cannot be opened
    ieaeNoDocuments,   // its document feeder is empty
    ieaeJammed,
    ieaeCoverOpen,
    ieaeDeviceBusy,
    ieaeIoError,
    ieaeDeviceOutOfMemory,
    ieaeAccessDenied,
    ieaeUnsupported,
    ieaeInvalid,       // it refused the settings
    ieaeBadData,       // what it sent is no picture this program can take
    ieaeOutOfMemory,   // this computer's memory cannot hold the picture
    ieaeDeviceError    // any other failure it reports
};

// The message that tells the user why, naming the device where that helps.
std::string AcquireErrorText(TIEAcquireError error, const std::string& device);

struct TIEScannerCaps {
    TIEDoubleList XResolution, YResolution, XScaling, YScaling;
    TIEIntegerList PixelType, BitDepth;
    double Gamma = 2.2;
    double PhysicalHeight = 0, PhysicalWidth = 0;
    bool FeederEnabled = false;
    TIEIntegerList Orientation;
    bool Indicators = true;
    double AcquireFrame[4] = {0, 0, 0, 0};  // left, top, right, bottom (inches)
    bool MemoryTransfer = true;
    bool PassMemoryHandle = true;
    bool UseFileTransfer = false;
    bool DuplexEnabled = false;
    bool UseAcquireFrame = false;
    bool FeederLoaded = false;
    bool DuplexSupported = false;
    bool PaperDetectable = false;
    TIEDoubleList Contrast, Brightness, Threshold, Rotation;
    bool UndefinedImageSize = false;
    TIEIntegerList SupportedSizes;
    bool AutoFeed = false;
    bool AutoDeskew = false, AutoBorderDetection = false, AutoBright = false, AutoRotate = false;
    uint8_t Filter = 0;
    double Highlight = -1, Shadow = -1;

    // The twelve lists, in the order of the record.
    std::vector<TIEList*> Lists();
};

class TIETWainParams {
public:
    // The backend stays the caller's and must outlive this object.
    explicit TIETWainParams(TScanBackend* backend);
    ~TIETWainParams();

    void ResetToDefaults();
    // Lets go of the scanner library until the next use.
    void FreeResources();
    void FillSourceList();
    // Empty when index is beyond the list.
    std::string GetSourceName(int32_t index);
    // The first source whose name begins with name, in any case. An empty name (what a
    // cancelled selection returns) selects nothing and keeps the current source.
    bool SelectSourceByName(const std::string& name);
    void SetSourceIndex(int32_t index);
    bool ReadCapabilities();
    void EnsureCapabilities();
    // Sends what the caller changed, reads everything back, keeps the caller's change bits.
    bool UpdateCapabilities();

    TIEDoubleList& GetXResolution() { return EnsureThen(Caps.XResolution); }
    TIEDoubleList& GetYResolution() { return EnsureThen(Caps.YResolution); }
    TIEIntegerList& GetPixelType() { return EnsureThen(Caps.PixelType); }
    TIEIntegerList& GetBitDepth() { return EnsureThen(Caps.BitDepth); }
    TIEDoubleList& GetBrightness() { return EnsureThen(Caps.Brightness); }
    TIEDoubleList& GetContrast() { return EnsureThen(Caps.Contrast); }
    TIEDoubleList& GetThreshold() { return EnsureThen(Caps.Threshold); }
    double GetAcquireFrameSide(int32_t i) {
        EnsureCapabilities();
        return i >= 0 && i < 4 ? Caps.AcquireFrame[i] : 0;
    }

    // The selected source, opened on first use and kept open, so that reading capabilities,
    // sending them and acquiring share one session with the device (opening one can take
    // longer than a small scan). nullptr when there is none or it cannot be opened. The
    // session ends with FreeResources, a change of source or this object.
    TScanDevice* SelectedDevice();
    void CloseDevice();
    // Sends the changed capabilities to an open device. The place it scans from changes only
    // when it is not of the kind FeederEnabled and DuplexEnabled ask for.
    void SetCapabilities(TScanDevice& device);
    // Switches the selected device to one of the places it scans from ("source" entries),
    // resp. to its first place of a kind; FeederEnabled and DuplexEnabled follow. False when
    // it has no such place or refuses it.
    bool SelectPlace(const std::string& place);
    bool SelectPlaceOfKind(bool feeder, bool duplex);
    // Records why the last acquisition failed, with its text.
    void SetLastError(TIEAcquireError error);

    bool ShowSourceUI = true;
    std::vector<std::string> SourceList;
    int32_t SourceIndex = 0;
    bool SourceListValid = false;
    bool CapsValid = false;
    TIEScannerCaps Caps;
    std::string IdentityInfo, IdentityManufacturer, IdentityProductFamily, IdentityProductName;
    bool LegacyMode = false;
    // Why the last acquisition failed or stopped early (ieaeNone: it did not, or it was
    // cancelled), and the message for the user; every acquisition starts by clearing both.
    TIEAcquireError LastError = ieaeNone;
    std::string LastErrorText;

private:
    template <typename L>
    L& EnsureThen(L& list) {
        EnsureCapabilities();
        return list;
    }
    bool ReadDeviceCapabilities(bool keepChanges);
    TScanBackend* fBackend;
    std::unique_ptr<TScanDevice> fDevice;
    std::string fDeviceName;
};

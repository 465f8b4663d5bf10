// The component's second scanner entry (api 1): the device list with the kind of each
// device, the connected device's item tree, its property writes and the transfer that
// TImvoraIO::SelectAcquireSource(1) and Acquire(1) run. The scanner layer that serves the
// first entry serves this one too, so every device it knows can be listed, chosen and
// scanned from here; a transfer with no device connected connects the first one.
//
// A connected device's tree: the device itself (a root folder), and under it one image item
// per place it scans from ("Flatbed", "Automatic Document Feeder"), or a single one when it
// offers no choice. Transferring an item scans from its place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io/acquire_source.h"

class TIEBitmap;
class TImvoraIO;

// The item-type flags of the WIA property set that the tree's items carry.
inline constexpr uint32_t WiaItemTypeFree = 0;
inline constexpr uint32_t WiaItemTypeImage = 0x00000001;
inline constexpr uint32_t WiaItemTypeFile = 0x00000002;
inline constexpr uint32_t WiaItemTypeFolder = 0x00000004;
inline constexpr uint32_t WiaItemTypeRoot = 0x00000008;
inline constexpr uint32_t WiaItemTypeDevice = 0x00000040;
inline constexpr uint32_t WiaItemTypeRemoved = 0x80000000;

// The item kinds: a set of these bits. WIA flag bit n (0 to 17) is kind bit n + 1, the
// removed flag (bit 31) is bit 19, and bit 20 says the item carries any flag at all.
enum TIEWiaItemKind : uint8_t {
    iewiFree, iewiImage, iewiFile, iewiFolder, iewiRoot, iewiAnalyze, iewiAudio, iewiDevice, iewiDeleted,
    iewiDisconnected, iewiHPanorama, iewiVPanorama, iewiBurst, iewiStorage, iewiTransfer, iewiGenerated,
    iewiHasAttachments, iewiVideo, iewiTwainCompatibility, iewiRemoved, iewiAnyType
};
using TIEWiaItemKinds = uint32_t;
constexpr TIEWiaItemKinds WiaKindBit(TIEWiaItemKind k) { return TIEWiaItemKinds{1} << k; }

// The kind set of an item with the given WIA item-type flags.
TIEWiaItemKinds MapWiaItemType(uint32_t flags);

// Device property ids of the WIA property set that WriteDeviceProperty understands, with the
// device setting each one changes.
inline constexpr uint32_t WIA_DPS_DOCUMENT_HANDLING_SELECT = 3088;  // "source": FEEDER, FLATBED, DUPLEX bits
inline constexpr uint32_t WIA_IPA_DATATYPE = 4103;  // "mode": 0 Lineart, 1 Halftone, 2 Gray, 3 Color
inline constexpr uint32_t WIA_IPA_DEPTH = 4104;     // "depth", in bits per pixel (24 is 8 a colour)
inline constexpr uint32_t WIA_IPS_XRES = 6147;      // "resolution" or "x-resolution"
inline constexpr uint32_t WIA_IPS_YRES = 6148;      // "resolution" or "y-resolution"
inline constexpr uint32_t WIA_IPS_XPOS = 6149;      // "tl-x", in pixels at the resolution
inline constexpr uint32_t WIA_IPS_YPOS = 6150;      // "tl-y"
inline constexpr uint32_t WIA_IPS_XEXTENT = 6151;   // "br-x" - "tl-x", in pixels
inline constexpr uint32_t WIA_IPS_YEXTENT = 6152;   // "br-y" - "tl-y"
inline constexpr uint32_t WIA_IPS_BRIGHTNESS = 6154;
inline constexpr uint32_t WIA_IPS_CONTRAST = 6155;
inline constexpr uint32_t WIA_IPS_THRESHOLD = 6159;
inline constexpr int32_t FEEDER = 0x001, FLATBED = 0x002, DUPLEX = 0x004;

// What the device list says of one device.
struct TIEWiaDeviceInfo {
    std::string DeviceId;    // the name that opens it
    std::string DeviceName;  // its vendor and model
    uint8_t DeviceKind = 0;  // 0 scanner, 1 digital camera, 2 streaming video
    std::string DriverVersion;
    std::string PortName;    // where the library reaches it (the name after the library's prefix)
    std::string ServerName;  // the host of a device shared over the network, "local" otherwise
    std::string VendDesc;    // its vendor
};

// One item of a connected device.
class TIEWiaItem {
public:
    TIEWiaItem(std::string name, uint32_t flags) : Name(std::move(name)), Flags(flags), Kind(MapWiaItemType(flags)) {}
    // The device's name for the root; the place it scans from for an image item (empty for
    // the only place of a device that offers no choice).
    std::string Name;
    uint32_t Flags;        // WIA item-type flags
    TIEWiaItemKinds Kind;  // MapWiaItemType(Flags)
    std::vector<std::unique_ptr<TIEWiaItem>> Children;
};

// The item itself when it is an image, else (for a folder) the first image among its
// children, depth first; nullptr when there is none.
TIEWiaItem* FirstWiaImageItem(TIEWiaItem* item);
// The same, walking the children from the last to the first.
TIEWiaItem* LastWiaImageItem(TIEWiaItem* item);

class TIEWia {
public:
    // owner: the component whose parameters receive each page's and whose abort flag stops
    // the transfer.
    explicit TIEWia(TImvoraIO* owner);
    ~TIEWia();

    // Reads the list of devices again (the old one is emptied first).
    void FillDeviceList();
    void ClearDeviceList() { fDevices.clear(); }
    int32_t DeviceCount() const { return static_cast<int32_t>(fDevices.size()); }
    // The entry at index (the list is filled when it is empty); nullptr beyond the list.
    const TIEWiaDeviceInfo* GetDeviceInfo(int32_t index);
    // Opens device index of the list for the transfers and builds its item tree; false (and
    // no tree) when there is no such device or it cannot be opened.
    bool ConnectDevice(int32_t index);
    // Connects device 0 when nothing is connected.
    void EnsureConnected();
    // Builds the item tree below the root again.
    void RefreshItemTree();
    // Lets the user choose the device and connects it; false on cancel or failure.
    bool SelectDevice();
    // The connected device's root item; nullptr when none is connected.
    TIEWiaItem* Root() const { return fRoot.get(); }
    int32_t CurrentIndex() const { return fCurrentIndex; }

    // Set one property (WIA_* ids above) of item (nullptr: the first image item) on the
    // device; the device is switched to the item's place first. False when there is no item,
    // the device has no such setting or refuses the value.
    bool SetItemPropertyInt(uint32_t propId, int32_t value, TIEWiaItem* item = nullptr);
    bool SetItemProperty(uint32_t propId, const TIEPropertyValue& value, TIEWiaItem* item = nullptr);

    // Scans into ReceivingBitmap from item's place (nullptr: from the place the device is
    // set to, provided it has an image item). Without multiPage one page is taken; with it
    // every page a document feeder holds, each in turn, so the last one remains. True when a
    // page arrived.
    bool Transfer(TIEWiaItem* item = nullptr, bool multiPage = false);

    // The bitmap that receives the picture.
    TIEBitmap* ReceivingBitmap = nullptr;
    // Progress in percent; false asks the transfer to stop.
    std::function<bool(int32_t percent)> OnProgress;
    // Not empty: each page's data, as the device sent it, is also written to this file.
    std::string RawDumpFileName;
    // The resolution of the last picture received.
    int32_t XResolution() const { return fDpiX; }
    int32_t YResolution() const { return fDpiY; }
    TImvoraIO* Owner() const { return fOwner; }

private:
    void BuildWiaItemTree(TIEWiaItem& item);
    bool WriteWiaItemProperty(uint32_t propId, const TIEPropertyValue& value, TIEWiaItem& item);

    TImvoraIO* fOwner;
    std::vector<TIEWiaDeviceInfo> fDevices;
    std::unique_ptr<TIEWiaItem> fRoot;
    int32_t fCurrentIndex = 0;
    int32_t fDpiX = 0, fDpiY = 0;
};

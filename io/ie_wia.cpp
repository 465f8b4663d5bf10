/*
 * Turns what the scanner layer reports into a device list, an item tree, property writes and page
 * transfers. FillDeviceList supplies the entries whose DeviceId ConnectDevice opens, and a
 * successful connection builds the tree under fRoot. Property writes and Transfer connect device 0
 * first when fRoot is empty. The methods that talk to the layer ask AcquireSource for it anew and
 * allow for null. Transfer borrows the owner's page event and two of the layer's settings for one
 * run, then puts them back.
 */
#include "io/ie_wia.h"

#include <algorithm>
#include <cctype>

#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/imvora_io.h"

namespace {

std::string Lower(std::string s) {
    // The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
    // which a plain char above 127 can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The scanner library words a device's kind as a text of its own.
uint8_t DeviceKindOf(const std::string& type) {
    const std::string t = Lower(type);
    // The video words are tested before "camera", so a type such as "Video Camera" gives 2, not 1.
    if (t.find("video") != std::string::npos || t.find("webcam") != std::string::npos ||
        t.find("grabber") != std::string::npos)
        return 2;
    return t.find("camera") != std::string::npos ? 1 : 0;
}

// A device shared over the network is named "net:host:library:device" (an IPv6 host in
// brackets); the others "library:device".
TIEWiaDeviceInfo InfoOf(const TIEAcquireDevice& d) {
    TIEWiaDeviceInfo info;
    info.DeviceId = d.Name;
    info.DeviceName = d.Vendor.empty() ? d.Model : d.Model.empty() ? d.Vendor : d.Vendor + " " + d.Model;
    info.DeviceKind = DeviceKindOf(d.Type);
    info.DriverVersion = d.Version;
    info.VendDesc = d.Vendor;
    info.ServerName = "local";
    std::string rest = d.Name;
    if (rest.rfind("net:", 0) == 0) {
        rest.erase(0, 4);
        // For "net:[::1]:lib:dev" the search stops at the bracket, since the host has colons of
        // its own; stepping past it gives ServerName "[::1]", rest "lib:dev" and PortName "dev". A
        // name that ends with the host leaves rest empty, and PortName with it.
        size_t end = rest[0] == '[' ? rest.find(']') : rest.find(':');
        if (rest[0] == '[' && end != std::string::npos) ++end;
        info.ServerName = rest.substr(0, end);
        rest = end == std::string::npos || end >= rest.size() ? std::string() : rest.substr(end + 1);
    }
    const size_t colon = rest.find(':');
    // Only the first colon separates the library, so "lib:usb:001" gives "usb:001".
    info.PortName = colon == std::string::npos ? rest : rest.substr(colon + 1);
    return info;
}

}  // namespace

// Moves each flag bit up by one, because kind bit 0 stands for an item without flags; that bit is
// not set here, and flags 0 give an empty set. A connected root has flags 0x4C (bits 2, 3 and 6),
// which become kind bits 3, 4 and 7 plus bit 20: 0x100098.
TIEWiaItemKinds MapWiaItemType(uint32_t flags) {
    TIEWiaItemKinds kinds = 0;
    for (uint32_t bit = 0; bit <= 17; ++bit)
        if ((flags & (uint32_t{1} << bit)) != 0) kinds |= TIEWiaItemKinds{1} << (bit + 1);
    if ((flags & WiaItemTypeRemoved) != 0) kinds |= WiaKindBit(iewiRemoved);
    if (kinds != 0) kinds |= WiaKindBit(iewiAnyType);
    return kinds;
}

namespace {

// Holds the test shared by the first and last searches; walk decides the direction and calls the
// search again for each child. An item that is both image and folder counts as an image, and one
// that is neither ends its branch.
template <typename Walk>
TIEWiaItem* FindImageItem(TIEWiaItem* item, Walk walk) {
    if (item == nullptr) return nullptr;
    if ((item->Kind & WiaKindBit(iewiImage)) != 0) return item;
    if ((item->Kind & WiaKindBit(iewiFolder)) == 0) return nullptr;
    return walk(item->Children);
}

}  // namespace

TIEWiaItem* FirstWiaImageItem(TIEWiaItem* item) {
    return FindImageItem(item, [](auto& children) -> TIEWiaItem* {
        for (auto& child : children)
            if (TIEWiaItem* hit = FirstWiaImageItem(child.get())) return hit;
        return nullptr;
    });
}

TIEWiaItem* LastWiaImageItem(TIEWiaItem* item) {
    return FindImageItem(item, [](auto& children) -> TIEWiaItem* {
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (TIEWiaItem* hit = LastWiaImageItem(it->get())) return hit;
        return nullptr;
    });
}

TIEWia::TIEWia(TImvoraIO* owner) : fOwner(owner) {}

TIEWia::~TIEWia() = default;

void TIEWia::FillDeviceList() {
    ClearDeviceList();
    TIEAcquireSource* source = AcquireSource();
    if (source == nullptr) return;
    for (const TIEAcquireDevice& d : source->Devices()) fDevices.push_back(InfoOf(d));
}

const TIEWiaDeviceInfo* TIEWia::GetDeviceInfo(int32_t index) {
    if (fDevices.empty()) FillDeviceList();
    // The pointer goes into fDevices, so it holds only until the list is cleared or filled again.
    return index >= 0 && index < DeviceCount() ? &fDevices[static_cast<size_t>(index)] : nullptr;
}

bool TIEWia::ConnectDevice(int32_t index) {
    // The old tree goes first, so every failure below leaves Root() null. CurrentIndex() reports
    // the index last asked for, even if connecting failed.
    fRoot.reset();
    fCurrentIndex = index;
    const TIEWiaDeviceInfo* info = GetDeviceInfo(index);
    TIEAcquireSource* source = AcquireSource();
    if (info == nullptr || source == nullptr || !source->ConnectDevice(info->DeviceId)) return false;
    fRoot = std::make_unique<TIEWiaItem>(info->DeviceId, WiaItemTypeFolder | WiaItemTypeRoot | WiaItemTypeDevice);
    BuildWiaItemTree(*fRoot);
    return true;
}

void TIEWia::EnsureConnected() {
    // The result is dropped: after a failure fRoot stays null, and the image search on it then
    // finds nothing.
    if (!fRoot) ConnectDevice(0);
}

// Destroys the previous children, so item pointers a caller kept from before a rebuild are no
// longer valid.
void TIEWia::BuildWiaItemTree(TIEWiaItem& item) {
    // Only the device has children: the places it scans from.
    item.Children.clear();
    if ((item.Flags & WiaItemTypeRoot) == 0) return;
    TIEAcquireSource* source = AcquireSource();
    std::vector<std::string> places = source != nullptr ? source->DeviceSources() : std::vector<std::string>{};
    // One nameless item stands for the only place, so the image search still finds something to
    // scan from.
    if (places.empty()) places.emplace_back();
    for (std::string& place : places)
        item.Children.push_back(std::make_unique<TIEWiaItem>(std::move(place), WiaItemTypeImage | WiaItemTypeFile));
}

void TIEWia::RefreshItemTree() {
    if (fRoot) BuildWiaItemTree(*fRoot);
}

bool TIEWia::SelectDevice() {
    // Cancelling the choice therefore leaves no device connected.
    fRoot.reset();
    TIEAcquireSource* source = AcquireSource();
    if (source == nullptr || !source->SelectSource(1)) return false;
    const std::string chosen = source->SelectedDeviceName();
    // Matches by DeviceId because the layer returns a name, while ConnectDevice takes an index
    // into fDevices.
    auto find = [&] {
        for (int32_t i = 0; i < DeviceCount(); ++i)
            if (fDevices[static_cast<size_t>(i)].DeviceId == chosen) return i;
        return -1;
    };
    if (fDevices.empty()) FillDeviceList();
    int32_t index = find();
    // A device that came after the list was read.
    if (index < 0) {
        FillDeviceList();
        index = find();
    }
    return index >= 0 && ConnectDevice(index);
}

bool TIEWia::SetItemPropertyInt(uint32_t propId, int32_t value, TIEWiaItem* item) {
    return SetItemProperty(propId, TIEPropertyValue(value), item);
}

bool TIEWia::SetItemProperty(uint32_t propId, const TIEPropertyValue& value, TIEWiaItem* item) {
    EnsureConnected();
    if (item == nullptr) item = FirstWiaImageItem(fRoot.get());
    return item != nullptr && WriteWiaItemProperty(propId, value, *item);
}

bool TIEWia::WriteWiaItemProperty(uint32_t propId, const TIEPropertyValue& value, TIEWiaItem& item) {
    TIEAcquireSource* source = AcquireSource();
    // The root's settings are the device's: no place to switch to.
    const std::string place = (item.Flags & WiaItemTypeRoot) != 0 ? std::string() : item.Name;
    return source != nullptr && source->WriteDeviceProperty(place, propId, value);
}

bool TIEWia::Transfer(TIEWiaItem* item, bool multiPage) {
    TIEAcquireSource* source = AcquireSource();
    if (source == nullptr || fOwner == nullptr || ReceivingBitmap == nullptr) return false;
    EnsureConnected();
    // Without an item the device keeps its current place; the tree is only checked for an image
    // item.
    if (item == nullptr && FirstWiaImageItem(fRoot.get()) == nullptr) return false;
    // Only a named place is selected: the root's name is the device's, and an empty name means
    // there is no choice.
    if (item != nullptr && !item->Name.empty() && (item->Flags & WiaItemTypeRoot) == 0 &&
        !source->SelectDeviceSource(item->Name))
        return false;
    TImvoraIO& io = *fOwner;
    // Pages reach the component; one for another bitmap than its target is taken here.
    auto handler = io.OnAcquireBitmap;
    // An earlier handler sees each page first and may claim it. A page meant for the component's
    // own bitmap stays unhandled, so the component takes it itself. Otherwise Assign replaces the
    // previous page, which is why the last one remains.
    io.OnAcquireBitmap = [this, &io, handler](TObject* sender, TIEBitmap* page, bool& handled) {
        if (handler) handler(sender, page, handled);
        if (handled || ReceivingBitmap == io.IEBitmap()) return;
        ReceivingBitmap->Assign(page);
        handled = true;
    };
    TCodecProgress progress;
    progress.Sender = &io;
    progress.OnProgress = [this, &io](TObject*, int32_t percent) {
        // A false answer only raises the component's abort flag; the scan stops when the running
        // transfer notices it.
        if (OnProgress && !OnProgress(percent)) io.SetAborting(true);
    };
    // What the layer is set to for the first entry comes back afterwards, whatever happens.
    struct TRestore {
        // The members are filled in declaration order, before SinglePage and RawDumpFileName are
        // changed below; the destructor then restores them on a normal return and on an exception
        // alike.
        TIEAcquireSource& source;
        TImvoraIO& io;
        decltype(handler) onAcquire;
        bool singlePage;
        std::string dump;
        ~TRestore() {
            source.SinglePage = singlePage;
            source.RawDumpFileName = dump;
            io.OnAcquireBitmap = onAcquire;
        }
    } restore{*source, io, handler, source->SinglePage, source->RawDumpFileName};
    source->SinglePage = !multiPage;
    source->RawDumpFileName = RawDumpFileName;
    const bool result = source->Acquire(1, io, progress);
    // A transfer that brings no page keeps the resolution of the last successful one.
    if (result) {
        fDpiX = io.Params().DPIX();
        fDpiY = io.Params().DPIY();
    }
    return result;
}

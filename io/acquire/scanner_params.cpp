/*
 * Keeps the choice of a scanner and a table of its capabilities in step with the device. The
 * selected index leads to a name in a cached source list, the name to a device that is opened on
 * demand and kept open, and the device's options to the lists in Caps. Edits travel the other way:
 * a list's current value is sent only if its changed flag is set, and an update sends first, then
 * reads back what the device holds. The two validity flags decide when names and capabilities are
 * read again.
 */
#include "io/acquire/scanner_params.h"

#include <algorithm>
#include <cctype>

namespace {

// The position is the PixelType value, both when sending and when reading, so the order must stay.
// The words are compared with the device's own exactly, case included.
constexpr const char* kModes[] = {"Lineart", "Gray", "Color"};
constexpr double kMmPerInch = 25.4;

std::string Upper(std::string s) {
    // toupper is undefined for negative values, which a plain char above 127 can be; hence the
    // cast to unsigned char.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "The scanner" as the object of a sentence.
std::string Lowered(const std::string& named) { return "the" + named.substr(3); }

bool NamesFeeder(const std::string& entry) {
    const std::string u = Upper(entry);
    return u.find("ADF") != std::string::npos || u.find("FEEDER") != std::string::npos;
}

bool NamesDuplex(const std::string& entry) { return Upper(entry).find("DUPLEX") != std::string::npos; }

// Whether a place a device scans from is of the kind asked for: a feeder, with or without
// both sides, or the glass.
bool PlaceFits(const std::string& place, bool feeder, bool duplex) {
    // For the glass the duplex wish is ignored: "Flatbed" fits whether duplex is true or false.
    // For a feeder it must match, so "ADF Duplex" does not fit a one-sided request.
    return feeder ? NamesFeeder(place) && NamesDuplex(place) == duplex : !NamesFeeder(place) && !NamesDuplex(place);
}

// Takes the device's own order; an empty result means that no place fits, and callers then leave
// the source alone.
std::string FirstPlaceOfKind(const TScanOptionInfo& source, bool feeder, bool duplex) {
    for (const std::string& s : source.Strings)
        if (PlaceFits(s, feeder, duplex)) return s;
    return {};
}

// Items from the option's word list, or its range; the current value from the device.
template <typename T>
void ReadList(TScanDevice& device, const std::string& option, TIEValueList<T>& list) {
    // Comes before the early return, so that a device lacking the option does not show the values
    // of the one read before it.
    list.Clear();
    TScanOptionInfo info;
    if (!device.Describe(option, info) || info.IsString) return;
    for (double v : info.Numbers) list.AddValue(static_cast<T>(v));
    if (info.HasRange) {
        list.RangeMin = static_cast<T>(info.RangeMin);
        list.RangeMax = static_cast<T>(info.RangeMax);
        list.RangeStep = static_cast<T>(info.RangeStep);
    }
    double current = 0;
    if (device.GetNumber(option, current)) list.CurrentValue = static_cast<T>(current);
}

template <typename T>
void SendList(TScanDevice& device, const std::string& option, const TIEValueList<T>& list) {
    // The device's answer is not looked at here; what it really accepted shows when
    // ReadDeviceCapabilities reads the option back.
    if ((list.Changed & TIEList::ChangedCurrent) != 0) device.SetNumber(option, static_cast<double>(list.CurrentValue));
}

// Inches of a frame option in the option's own unit, and back.
double FrameScale(TScanDevice& device, const TScanOptionInfo& info) {
    // The result is units per inch: 8.5 inches are 215.9 in millimetres, or 2550 pixels at 300
    // dpi. Zero means that no conversion is known, and callers skip the option then.
    if (info.Unit == TScanOptionInfo::Millimetre) return kMmPerInch;
    if (info.Unit == TScanOptionInfo::Pixel) {
        double dpi = 0;
        if (device.GetNumber("resolution", dpi) || device.GetNumber("x-resolution", dpi)) return dpi;
    }
    return 0;
}

// Same order as Caps.AcquireFrame: left, top, right, bottom. Entries 2 and 3, the far corner, also
// give the physical size.
constexpr const char* kFrame[] = {"tl-x", "tl-y", "br-x", "br-y"};

}  // namespace

std::vector<TIEList*> TIEScannerCaps::Lists() {
    // ReadDeviceCapabilities saves and restores the changed flags by position in this result, so
    // the order must be the same on each call. A list left out would have its flag neither kept
    // nor cleared there.
    return {&XResolution, &YResolution, &XScaling, &YScaling, &PixelType, &BitDepth,
            &Orientation, &Contrast,    &Brightness, &Threshold, &Rotation, &SupportedSizes};
}

TIETWainParams::TIETWainParams(TScanBackend* backend) : fBackend(backend) { ResetToDefaults(); }

TIETWainParams::~TIETWainParams() { CloseDevice(); }

// An open device is not closed here; SelectedDevice compares names on its next call and keeps or
// replaces it.
void TIETWainParams::ResetToDefaults() {
    SourceList.clear();
    ShowSourceUI = true;
    LegacyMode = false;
    SourceIndex = 0;
    SourceListValid = CapsValid = false;
    Caps = TIEScannerCaps{};
    IdentityInfo.clear();
    IdentityManufacturer.clear();
    IdentityProductFamily.clear();
    IdentityProductName.clear();
    LastError = ieaeNone;
    LastErrorText.clear();
}

void TIETWainParams::FreeResources() {
    // The device goes before the library that drives it.
    CloseDevice();
    // SourceList and Caps stay as they are; the next SelectedDevice opens the device again by its
    // cached name.
    if (fBackend != nullptr) fBackend->Release();
}

void TIETWainParams::FillSourceList() {
    // An empty list counts as valid too, so the backend is not asked again until the flag is
    // cleared, as ResetToDefaults does.
    if (SourceListValid) return;
    SourceList = fBackend != nullptr ? fBackend->DeviceNames() : std::vector<std::string>{};
    SourceListValid = true;
}

std::string TIETWainParams::GetSourceName(int32_t index) {
    FillSourceList();
    // An index out of range gives an empty name, which SelectedDevice takes as no device.
    return index >= 0 && index < static_cast<int32_t>(SourceList.size()) ? SourceList[static_cast<size_t>(index)] : std::string();
}

bool TIETWainParams::SelectSourceByName(const std::string& name) {
    FillSourceList();
    // An empty name would match the start of the first entry, whatever it is.
    if (name.empty()) return false;
    const std::string wanted = Upper(name);
    for (size_t i = 0; i < SourceList.size(); ++i) {
        // Compares only as many characters as were given, ignoring case: "fake" selects "Fake:0"
        // if that is the first entry starting so.
        if (Upper(SourceList[i].substr(0, name.size())) != wanted) continue;
        if (static_cast<int32_t>(i) != SourceIndex) SetSourceIndex(static_cast<int32_t>(i));
        return true;
    }
    return false;
}

void TIETWainParams::SetSourceIndex(int32_t index) {
    if (index == SourceIndex) return;
    SourceIndex = index;
    CapsValid = false;
    // Reads the new device at once. Edits not yet sent to the old one are not carried over,
    // because this reading refills the lists and clears their flags.
    EnsureCapabilities();
}

bool TIETWainParams::ReadCapabilities() {
    const bool result = ReadDeviceCapabilities(false);
    // Set after a failure as well, so that EnsureCapabilities does not try to open an unreachable
    // device on each call; an explicit ReadCapabilities still tries again.
    CapsValid = true;
    return result;
}

void TIETWainParams::EnsureCapabilities() {
    if (!CapsValid) ReadCapabilities();
}

bool TIETWainParams::UpdateCapabilities() {
    // The changed flags survive this, so the same edits are sent again by the next update.
    const bool result = ReadDeviceCapabilities(true);
    CapsValid = true;
    return result;
}

TScanDevice* TIETWainParams::SelectedDevice() {
    const std::string name = GetSourceName(SourceIndex);
    // Matched by name, not index. The pointer returned stays owned by this object and ends with
    // CloseDevice or a change of source.
    if (fDevice && name == fDeviceName) return fDevice.get();
    CloseDevice();
    if (name.empty() || fBackend == nullptr) return nullptr;
    fDevice = fBackend->Open(name);
    if (fDevice) fDeviceName = name;
    return fDevice.get();
}

void TIETWainParams::CloseDevice() {
    fDevice.reset();
    fDeviceName.clear();
}

void TIETWainParams::SetCapabilities(TScanDevice& device) {
    if (LegacyMode) return;
    // 2 is the last index of kModes; a negative value is stopped by the test that follows.
    if (Caps.PixelType.CurrentValue > 2) Caps.PixelType.CurrentValue = 2;
    if ((Caps.PixelType.Changed & TIEList::ChangedCurrent) != 0 && Caps.PixelType.CurrentValue >= 0)
        device.SetString("mode", kModes[Caps.PixelType.CurrentValue]);
    SendList(device, "depth", Caps.BitDepth);
    SendList(device, "brightness", Caps.Brightness);
    SendList(device, "contrast", Caps.Contrast);
    SendList(device, "threshold", Caps.Threshold);
    TScanOptionInfo info;
    if (device.Describe("resolution", info)) {
        // One option for both directions: the X value wins when both were changed.
        if ((Caps.XResolution.Changed & TIEList::ChangedCurrent) != 0) SendList(device, "resolution", Caps.XResolution);
        else SendList(device, "resolution", Caps.YResolution);
    } else {
        SendList(device, "x-resolution", Caps.XResolution);
        SendList(device, "y-resolution", Caps.YResolution);
    }
    std::string place;
    // A place that already fits is kept, even if it is not the first of its kind, so a choice made
    // through SelectPlace survives an update.
    if (device.Describe("source", info) && info.IsString &&
        (!device.GetString("source", place) || !PlaceFits(place, Caps.FeederEnabled, Caps.DuplexEnabled))) {
        const std::string pick = FirstPlaceOfKind(info, Caps.FeederEnabled, Caps.DuplexEnabled);
        if (!pick.empty()) device.SetString("source", pick);
    }
    // Sent last because the scale of a pixel option comes from the resolution the device now
    // holds: 2 inches are 600 pixels at 300 dpi but 1200 at 600. No changed flag is consulted, so
    // the frame goes out each time.
    if (Caps.UseAcquireFrame) {
        for (int i = 0; i < 4; ++i) {
            if (!device.Describe(kFrame[i], info)) continue;
            const double scale = FrameScale(device, info);
            if (scale > 0) device.SetNumber(kFrame[i], Caps.AcquireFrame[i] * scale);
        }
    }
}

bool TIETWainParams::ReadDeviceCapabilities(bool keepChanges) {
    TScanDevice* device = SelectedDevice();
    if (device == nullptr) return false;
    if (keepChanges) SetCapabilities(*device);
    std::vector<uint8_t> saved;
    // Taken before the lists are refilled and put back by position at the end.
    for (TIEList* l : Caps.Lists()) saved.push_back(l->Changed);

    TScanOptionInfo info;
    const bool single = device->Describe("resolution", info);
    ReadList(*device, single ? "resolution" : "x-resolution", Caps.XResolution);
    ReadList(*device, single ? "resolution" : "y-resolution", Caps.YResolution);
    if (!LegacyMode) {
        Caps.XScaling.Clear();
        Caps.XScaling.AddValue(1.0);
        Caps.YScaling.Clear();
        Caps.YScaling.AddValue(1.0);
        ReadList(*device, "contrast", Caps.Contrast);
        ReadList(*device, "brightness", Caps.Brightness);
        ReadList(*device, "threshold", Caps.Threshold);
        Caps.Rotation.Clear();
        Caps.PixelType.Clear();
        if (device->Describe("mode", info) && info.IsString) {
            // Only modes named in kModes are offered; a device's other modes are left out and do
            // not set the current value.
            for (int32_t m = 0; m < 3; ++m)
                if (std::find(info.Strings.begin(), info.Strings.end(), kModes[m]) != info.Strings.end()) Caps.PixelType.AddValue(m);
            std::string mode;
            if (device->GetString("mode", mode))
                for (int32_t m = 0; m < 3; ++m)
                    if (mode == kModes[m]) Caps.PixelType.CurrentValue = m;
        }
        ReadList(*device, "depth", Caps.BitDepth);
        Caps.Gamma = 2.2;
        Caps.PhysicalWidth = Caps.PhysicalHeight = 0;
        // The far corner's upper limit, turned into inches, serves as the size of the bed: 297 mm
        // gives about 11.69. Zero remains where the device gives no range or no usable unit.
        for (int i = 2; i < 4; ++i) {
            if (!device->Describe(kFrame[i], info) || !info.HasRange) continue;
            const double scale = FrameScale(*device, info);
            if (scale > 0) (i == 2 ? Caps.PhysicalWidth : Caps.PhysicalHeight) = info.RangeMax / scale;
        }
        // Reset first, so a device without a source option counts as having neither feeder nor
        // duplex.
        Caps.FeederEnabled = Caps.DuplexSupported = Caps.DuplexEnabled = false;
        if (device->Describe("source", info) && info.IsString) {
            for (const std::string& s : info.Strings) Caps.DuplexSupported |= NamesDuplex(s);
            std::string source;
            if (device->GetString("source", source)) {
                Caps.FeederEnabled = NamesFeeder(source);
                Caps.DuplexEnabled = NamesDuplex(source);
            }
        }
        Caps.AutoFeed = Caps.AutoDeskew = Caps.AutoBorderDetection = Caps.AutoBright = Caps.AutoRotate = false;
        Caps.Filter = 0;
        Caps.Highlight = Caps.Shadow = -1;
        Caps.FeederLoaded = Caps.PaperDetectable = false;
        Caps.Orientation.Clear();
        Caps.Orientation.AddValue(0);
        Caps.SupportedSizes.Clear();
        Caps.Indicators = true;
        // Replaces the requested frame with the one the device holds, back in inches; an edge that
        // cannot be read keeps its earlier value.
        if (Caps.UseAcquireFrame) {
            for (int i = 0; i < 4; ++i) {
                double v = 0;
                if (!device->Describe(kFrame[i], info) || !device->GetNumber(kFrame[i], v)) continue;
                const double scale = FrameScale(*device, info);
                if (scale > 0) Caps.AcquireFrame[i] = v / scale;
            }
        }
    }
    const std::vector<TIEList*> lists = Caps.Lists();
    // A plain reading clears the flags, since the lists now mirror the device and nothing is
    // waiting to be sent.
    for (size_t i = 0; i < lists.size(); ++i) lists[i]->Changed = keepChanges ? saved[i] : 0;
    return true;
}

bool TIETWainParams::SelectPlace(const std::string& place) {
    TScanDevice* device = SelectedDevice();
    TScanOptionInfo info;
    if (device == nullptr || !device->Describe("source", info) || !info.IsString ||
        std::find(info.Strings.begin(), info.Strings.end(), place) == info.Strings.end() ||
        !device->SetString("source", place))
        return false;
    // Keeps Caps in line with the device; otherwise the next SetCapabilities could find the place
    // unfit and move it to another.
    Caps.FeederEnabled = NamesFeeder(place);
    Caps.DuplexEnabled = NamesDuplex(place);
    return true;
}

bool TIETWainParams::SelectPlaceOfKind(bool feeder, bool duplex) {
    TScanDevice* device = SelectedDevice();
    TScanOptionInfo info;
    if (device == nullptr || !device->Describe("source", info) || !info.IsString) return false;
    const std::string pick = FirstPlaceOfKind(info, feeder, duplex);
    return !pick.empty() && SelectPlace(pick);
}

void TIETWainParams::SetLastError(TIEAcquireError error) {
    LastError = error;
    // The text is made now, with the name of the source selected at this moment; selecting another
    // later does not change it.
    LastErrorText = AcquireErrorText(error, GetSourceName(SourceIndex));
}

std::string AcquireErrorText(TIEAcquireError error, const std::string& device) {
    // Must begin with "The", because Lowered replaces the first three characters to use the phrase
    // mid-sentence: The scanner "A" becomes the scanner "A".
    const std::string named = device.empty() ? "The scanner" : "The scanner \"" + device + "\"";
    switch (error) {
    case ieaeNone: return {};
    case ieaeNoDevice: return "No scanner was found.";
    case ieaeOpenFailed: return named + " could not be opened.";
    case ieaeNoDocuments: return "There is no document in the feeder of " + Lowered(named) + ".";
    case ieaeJammed: return "The document feeder of " + Lowered(named) + " is jammed.";
    case ieaeCoverOpen: return "The cover of " + Lowered(named) + " is open.";
    case ieaeDeviceBusy: return named + " is busy.";
    case ieaeIoError: return named + " could not be reached: its connection failed.";
    case ieaeDeviceOutOfMemory: return named + " ran out of memory.";
    case ieaeAccessDenied: return "Access to " + Lowered(named) + " was denied.";
    case ieaeUnsupported: return named + " does not support this kind of scan.";
    case ieaeInvalid: return named + " refused the settings.";
    case ieaeBadData: return named + " sent a picture this program cannot read.";
    case ieaeOutOfMemory: return "There is not enough memory for the scanned picture.";
    case ieaeDeviceError: return named + " reported an error.";
    }
    // Reached only by a value without a case above; the switch has no default.
    return {};
}

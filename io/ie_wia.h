// The component's second scanner entry (api 1): the device chooser and the transfer that
// TImvoraIO::SelectAcquireSource(1) and Acquire(1) run. The scanner layer that serves the
// first entry serves this one too, so every device it knows can be chosen and scanned from
// here; a transfer with no device chosen uses the first one.
#pragma once

#include <cstdint>
#include <functional>

class TIEBitmap;
class TImvoraIO;

class TIEWia {
public:
    // owner: the component whose parameters receive each page's and whose abort flag stops
    // the transfer.
    explicit TIEWia(TImvoraIO* owner) : fOwner(owner) {}

    // Lets the user choose the device; true when one was chosen.
    bool SelectDevice();
    // Scans into ReceivingBitmap. Without multiPage one page is taken; with it every page a
    // document feeder holds, each in turn, so the last one remains. item names no part of a
    // scanner here and is not read. True when a page arrived.
    bool Transfer(void* item = nullptr, bool multiPage = false);

    // The bitmap that receives the picture.
    TIEBitmap* ReceivingBitmap = nullptr;
    // Progress in percent; false asks the transfer to stop.
    std::function<bool(int32_t percent)> OnProgress;
    // The resolution of the last picture received.
    int32_t XResolution() const { return fDpiX; }
    int32_t YResolution() const { return fDpiY; }
    TImvoraIO* Owner() const { return fOwner; }

private:
    TImvoraIO* fOwner;
    int32_t fDpiX = 0, fDpiY = 0;
};

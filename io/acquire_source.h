// The scanner layer's entry points, as the input/output component calls them. The layer
// installs its implementation at start-up; without one nothing can be acquired.
#pragma once

#include <cstdint>

class TImvoraIO;
struct TCodecProgress;

class TIEAcquireSource {
public:
    virtual ~TIEAcquireSource() = default;
    // Lets the user choose the device for api (0 the TWAIN, 1 the WIA entry); true when one
    // was chosen.
    virtual bool SelectSource(uint8_t api) = 0;
    // Acquires with the chosen device: every page goes to io.HandleAcquiredBitmap. progress
    // reports to the component and carries its abort flag. True when a page was acquired.
    virtual bool Acquire(uint8_t api, TImvoraIO& io, TCodecProgress& progress) = 0;
    // Set: one page per acquisition, even from a document feeder.
    bool SinglePage = false;
};

// The installed layer (nullptr: none). The caller keeps it alive while it is installed.
TIEAcquireSource* AcquireSource();
void SetAcquireSource(TIEAcquireSource* source);

// The host that runs one filter plug-in over a 32-bit picture: it loads the module an entry
// of the plug-in list names, fills the plug-in's filter record, calls its entry point with
// the selectors in order, serves the memory suites and callbacks, hands the plug-in the
// parts of the picture it asks for and writes its results back, weighted by an optional
// mask. Plug-in errors raise EPluginError with fixed texts; a cancel restores the picture.
//
// One run at a time, on the main thread: the plug-in's callbacks reach the running host
// through a pointer set for the run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/filter_plugin_abi.h"
#include "commands/plugin_list.h"
#include "platform/big_block.h"
#include "platform/exception.h"
#include "platform/geometry.h"
#include "platform/vcl_bitmap.h"

// A plug-in's error, with the host's text for its result code.
class EPluginError : public Exception {
public:
    using Exception::Exception;
};

// A cancelled run (the plug-in's own cancel, or the user's through OnTestAbort): silent.
class EPluginAbort : public Exception {
public:
    EPluginAbort() : Exception("Operation aborted") {}
};

// 8-bit weights, one per pixel, rows without gaps.
struct TByteMap {
    int32_t Width = 0;
    int32_t Height = 0;
    // Fresh weights are zero without a pass over them: whoever sets a size writes them next.
    std::vector<uint8_t, TZeroedAllocator<uint8_t>> Bits;
    void SetSize(int32_t width, int32_t height) {
        Width = width;
        Height = height;
        decltype(Bits)().swap(Bits);
        decltype(Bits)(static_cast<size_t>(width) * static_cast<size_t>(height)).swap(Bits);
    }
    uint8_t* ScanLine(int32_t y) { return Bits.data() + static_cast<size_t>(y) * static_cast<size_t>(Width); }
    uint8_t Value(int32_t x, int32_t y) const { return Bits[static_cast<size_t>(y) * static_cast<size_t>(Width) + x]; }
};

// The text for a plug-in's result code; nullptr for 0, a cancel (-128) and positive values.
const char* PluginResultText(int16_t code);
// Returns for 0; throws EPluginAbort for -128 and positive values, else EPluginError.
void CheckPluginResult(int16_t code);

// A 24-bit picture as the opaque 32-bit picture a plug-in filters, and the filtered picture
// back as 24 bits; both write every pixel, row bands on every core.
void PictureToPluginBitmap(const TBitmap& from, TBitmap& to);
void PluginBitmapToPicture(const TBitmap& from, TBitmap& to);

// The memory the plug-in's "maxSpace" and buffer space report: physical memory, at most
// 0x7FFFFFFF (the fields are 32 bits wide).
int32_t PluginMemorySpace();

// Blocks of the host's handle and buffer suites still allocated (for tests of their release).
int32_t LivePluginMemoryBlocks();

class TPSFilterHost {
public:
    TPSFilterHost();
    ~TPSFilterHost();
    TPSFilterHost(const TPSFilterHost&) = delete;
    TPSFilterHost& operator=(const TPSFilterHost&) = delete;

    // Shows the result while the plug-in works: after each write-back OnOutput is told the
    // changed rectangle of Bitmap, Bitmap announces its change and the paint requests already
    // queued are dispatched (nothing else of the queue).
    bool DisplayOutput = false;
    std::function<void(const TRect&)> OnOutput;
    std::function<void()> OnAdvanceState;
    std::function<void(int32_t done, int32_t total)> OnProgress;
    std::function<void(bool& abort)> OnTestAbort;
    std::function<void(FPColorServicesInfo& info)> OnColorServices;
    // Optional weights, the size of Bitmap; not owned.
    TByteMap* Mask = nullptr;
    // 32-bit colours (0xAARRGGBB), handed to the plug-in low byte first.
    uint32_t ForeColor = 0xFF000000u;
    uint32_t BackColor = 0xFFFFFFFFu;
    // Repeats the last run's settings: no parameters dialog, the previous parameters.
    bool ExecuteLastFilter = false;

    // The 32-bit picture to filter (blue, green, red, fourth byte); not owned.
    TBitmap* Bitmap = nullptr;
    // The caller fills it with the same picture before a run: the plug-in reads from it, the
    // mask weighting mixes with it and a cancel restores it.
    TBitmap& Unfiltered() { return fUnfiltered; }

    // Loads the module and finds the entry point of info; false (and nothing loaded) for a
    // module that does not load, a missing entry point or a Windows module.
    bool LoadPlugin(const TPSPluginInfo& info);
    void UnloadPlugin();
    bool Loaded() const { return fEntry != nullptr; }
    // One complete run: true when the plug-in finished, false when cancelled; errors raise.
    bool Execute();
    // Calls the entry point; 0 without a call when nothing is loaded.
    int16_t CallPlugin(int16_t selector);

    // The plug-in's callbacks, on the running host.
    bool TestAbort();
    void Progress(int32_t done, int32_t total);
    int16_t AdvanceState();
    int16_t ColorServices(FPColorServicesInfo& info);

private:
    struct TFill {
        struct TFree {
            void operator()(uint8_t* block) const;
        };
        // Zeroed memory in huge pages, first touched by the fill on every core; kept for the
        // next request of the run when it is large enough.
        std::unique_ptr<uint8_t, TFree> Buffer;
        size_t Capacity = 0;
        TRect Rect;  // of the last fill; empty when none
        int32_t Rate = 0, Lo = 0, Hi = 0, Pre = 0, Post = 0;
    };
    struct TPending {
        TRect Rect;
        int32_t Lo = 0, Hi = 0, Pre = 0, Post = 0;
        uint8_t* Data = nullptr;
        int32_t RowBytes = 0;
    };
    void FillRecord();
    // Fills buffer for the request; returns the code for a bad request (planes, dummies).
    int16_t FillBuffer(TFill& fill, const FPRect& request, int32_t lo, int32_t hi, int32_t pre, int32_t post,
                       FPFixed rate, void*& data, int32_t& rowBytes, int32_t& columnBytes, TRect& clipped);
    void WriteBack();
    void ReleaseHandles();

    TBitmap fUnfiltered;
    FPFilterRecord fRecord{};
    FPBufferProcs fBufferProcs{};
    FPHandleProcs fHandleProcs{};
    FPPlatformData fPlatform{};
    uint8_t fErrorString[256] = {};
    void* fModule = nullptr;
    FPEntryProc fEntry = nullptr;
    TPSPluginInfo fInfo;
    intptr_t fPluginData = 0;
    FPHandle fSavedParameters = nullptr;
    bool fAbortRequested = false;
    TFill fIn, fOut;
    std::vector<uint8_t> fMaskBuffer;
    TPending fPending;
};

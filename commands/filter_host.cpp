/*
 * Runs a loaded filter plug-in over a 32-bit picture by filling one shared record and calling the
 * plug-in's entry point with a series of selectors. Execute drives the run: before each continue
 * call AdvanceState copies the requested input, output and mask areas into buffers, and the area
 * the plug-in filled is held as pending until WriteBack moves it into Bitmap. Input and the cancel
 * path both draw on the unfiltered copy. The plug-in's callbacks are plain functions that find the
 * host through gRunning, while its memory requests go through suites that keep a registry of live
 * blocks. Two converters at the end change between 24-bit and 32-bit pictures.
 */
#include "commands/filter_host.h"

#include <dlfcn.h>
#include <fenv.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

// Before Qt, whose "emit" keyword clashes with oneTBB.
#include "platform/streams.h"
#include "imaging/parallel_rows.h"

#include <QCoreApplication>
#include <QEvent>

#include "platform/big_block.h"
#include "platform/row_kernel.h"
#include "platform/sysinfo.h"

// The memory blocks of the handle and buffer suites. A plug-in hands back whatever it likes;
// only blocks found here are touched.
struct FPHandleRec {
    // Non-null while the record is registered, even for a size of 0, because the allocation is at
    // least one byte.
    uint8_t* Data = nullptr;
    // The size asked for, which for 0 is one less than what was really allocated.
    int32_t Size = 0;
    int32_t Locks = 0;
};
// Wraps the same block record, so that buffers share AllocateBlock with handles and still have an
// id type of their own.
struct FPBufferRec {
    FPHandleRec Block;
};

namespace {

// Held as int16_t because FillBuffer returns it as a result code and Execute turns it into a
// message.
constexpr int16_t kBadParameters = fpErrBadParameters;
constexpr int32_t kMaxSide = 32767;  // the record's rectangles are 16-bit

// Holds the addresses of the records, of handles and buffers alike, not those of their data. The
// set is built on first use and has no lock, so the suites belong on one thread.
std::set<const void*>& LiveBlocks() {
    static std::set<const void*> blocks;
    return blocks;
}

// The memory is zeroed. A size of 0 still allocates one byte, so a null Data can only mean that
// the allocation failed. Callers refuse negative sizes beforehand.
bool AllocateBlock(FPHandleRec& block, int32_t size) {
    block.Data = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(std::max(size, 1)), 1));
    block.Size = size;
    return block.Data != nullptr;
}

FPHandle NewHandle(int32_t size) {
    if (size < 0) return nullptr;
    auto* h = new (std::nothrow) FPHandleRec;
    if (!h) return nullptr;
    if (!AllocateBlock(*h, size)) {
        delete h;
        return nullptr;
    }
    // Registered only once the data exists, so a block found in the set is complete.
    LiveBlocks().insert(h);
    return h;
}

// Compares the address alone and never reads through it, which lets a stale or foreign pointer be
// tested before use.
bool IsHandle(const void* h) { return h && LiveBlocks().count(h) == 1; }

void DisposeHandle(FPHandle h) {
    if (!IsHandle(h)) return;
    // Taken out of the registry before the memory goes, so a second dispose of the same handle
    // finds nothing and returns.
    LiveBlocks().erase(h);
    std::free(h->Data);
    delete h;
}

int32_t GetHandleSize(FPHandle h) { return IsHandle(h) ? h->Size : 0; }

// Resizes the data while the handle itself keeps its address. The data may move, so a pointer from
// an earlier LockHandle may no longer hold afterwards. On failure the old data and size stay as
// they were.
FPErr SetHandleSize(FPHandle h, int32_t size) {
    if (!IsHandle(h)) return fpErrNilHandle;
    if (size < 0) return fpErrMemFull;
    // At least one byte is asked for, since realloc with 0 may free the block and return null,
    // which would read here as out of memory.
    auto* data = static_cast<uint8_t*>(std::realloc(h->Data, static_cast<size_t>(std::max(size, 1))));
    if (!data) return fpErrMemFull;
    // realloc leaves the added part undefined, so it is cleared to match a new block: growing from
    // 10 to 16 clears bytes 10 to 15.
    if (size > h->Size) std::memset(data + h->Size, 0, static_cast<size_t>(size - h->Size));
    h->Data = data;
    h->Size = size;
    return fpNoErr;
}

void* LockHandle(FPHandle h, FPBoolean) {
    if (!IsHandle(h)) return nullptr;
    ++h->Locks;
    return h->Data;
}

void UnlockHandle(FPHandle h) {
    // Surplus unlocks are ignored, so the count does not fall below zero.
    if (IsHandle(h) && h->Locks > 0) --h->Locks;
}

void RecoverSpace(int32_t) {}

// The id is set to null before the size is looked at, so the later failures leave the caller with
// null and not an old id. Unlike NewHandle, a size of 0 is refused here.
FPErr AllocateBuffer(int32_t size, FPBufferID* id) {
    if (!id) return fpErrParameter;
    *id = nullptr;
    if (size <= 0) return fpErrNilHandle;
    auto* b = new (std::nothrow) FPBufferRec;
    if (!b) return fpErrMemFull;
    if (!AllocateBlock(b->Block, size)) {
        delete b;
        return fpErrMemFull;
    }
    LiveBlocks().insert(b);
    *id = b;
    return fpNoErr;
}

// No lock count is needed: no function of the buffer suite resizes a block, so its address holds
// until FreeBuffer.
void* LockBuffer(FPBufferID id, FPBoolean) { return id && LiveBlocks().count(id) ? id->Block.Data : nullptr; }
void UnlockBuffer(FPBufferID) {}
void FreeBuffer(FPBufferID id) {
    if (!id || !LiveBlocks().count(id)) return;
    LiveBlocks().erase(id);
    std::free(id->Block.Data);
    delete id;
}
int32_t BufferSpace() { return PluginMemorySpace(); }

// The host whose run is in progress; the plug-in's callbacks serve it.
TPSFilterHost* gRunning = nullptr;

// The callback signatures carry no host pointer, hence the detour through gRunning. Outside a run
// this answers that nothing was aborted.
FPBoolean TestAbortProc() { return gRunning && gRunning->TestAbort(); }
void ProgressProc(int32_t done, int32_t total) {
    if (gRunning) gRunning->Progress(done, total);
}
FPErr AdvanceStateProc() { return gRunning ? gRunning->AdvanceState() : fpErrParameter; }
FPErr ColorServicesProc(FPColorServicesInfo* info) {
    if (!info) return fpErrParameter;
    return gRunning ? gRunning->ColorServices(*info) : fpErrParameter;
}

// Draws the source's first three bytes per pixel as red, green and blue into the target the
// context describes, unscaled, at (dstCol, dstRow); what falls outside it is not drawn.
FPErr DisplayPixels(const FPPixelMap* source, const FPVRect* srcRect, int32_t dstRow, int32_t dstCol, void* context) {
    const auto* target = static_cast<const FPDisplayTarget*>(context);
    if (!source || !srcRect || !target || !target->bits || !source->baseAddr) return fpErrParameter;
    // Widened to 64 bits before subtracting, so extreme coordinates cannot overflow. A reversed
    // rectangle gives a negative count and the loops draw nothing.
    const int64_t rows = int64_t{srcRect->bottom} - srcRect->top;
    const int64_t columns = int64_t{srcRect->right} - srcRect->left;
    const auto* base = static_cast<const uint8_t*>(source->baseAddr);
    for (int64_t j = 0; j < rows; ++j) {
        const int64_t y = int64_t{dstRow} + j;
        if (y < 0 || y >= target->height) continue;
        for (int64_t i = 0; i < columns; ++i) {
            const int64_t x = int64_t{dstCol} + i;
            if (x < 0 || x >= target->width) continue;
            // srcRect uses the coordinates of the source's bounds, so the bounds' origin is taken
            // off first. With bounds.top 10, srcRect top 12 and j 3, the row read is 5.
            const uint8_t* s = base + (int64_t{srcRect->top} - source->bounds.top + j) * source->rowBytes +
                               (int64_t{srcRect->left} - source->bounds.left + i) * source->colBytes;
            uint8_t* d = target->bits + y * target->rowBytes + x * 4;
            // The target's pixels are stored blue first, so the source's bytes 0 and 2 change
            // places.
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = 255;
        }
    }
    return fpNoErr;
}

// Red, green, blue of a plug-in's row into the blue, green, red of 32-bit pixels; the
// fourth bytes stay (written back as read, so that every byte of a pixel is stored).
ZT_WIDE_ROW_KERNEL void WriteRgbRow(const uint8_t* in, uint8_t* pixel, int32_t width) {
    for (int32_t i = 0; i < width; ++i) {
        const uint8_t fourth = pixel[4 * i + 3];
        pixel[4 * i] = in[3 * i + 2];
        pixel[4 * i + 1] = in[3 * i + 1];
        pixel[4 * i + 2] = in[3 * i];
        pixel[4 * i + 3] = fourth;
    }
}

// Blue, green, red of 32-bit pixels as red, green, blue.
ZT_WIDE_ROW_KERNEL void ReadRgbRow(const uint8_t* pixel, uint8_t* out, int32_t width) {
    for (int32_t i = 0; i < width; ++i) {
        out[3 * i] = pixel[4 * i + 2];
        out[3 * i + 1] = pixel[4 * i + 1];
        out[3 * i + 2] = pixel[4 * i];
    }
}

// Each pixel's weight for each of its four bytes.
ZT_WIDE_ROW_KERNEL void SpreadWeights(const uint8_t* weights, uint8_t* spread, int32_t width) {
    for (int32_t i = 0; i < width; ++i)
        spread[4 * i] = spread[4 * i + 1] = spread[4 * i + 2] = spread[4 * i + 3] = weights[i];
}

// Every byte of a row mixed with the unfiltered one by its weight w (one per byte):
// (f × w + u × (255 − w) + 127) div 255. The sum stays below 65,535, where
// (s + 1 + (s >> 8)) >> 8 is s div 255, so it fits 16-bit lanes.
ZT_WIDE_ROW_KERNEL void MixRow(uint8_t* filtered, const uint8_t* unfiltered, const uint8_t* weights, int32_t bytes) {
    for (int32_t i = 0; i < bytes; ++i) {
        // With f 200, u 100 and w 51 the sum is 10200 + 20400 + 127 = 30727; then (30727 + 1 +
        // 120) >> 8 gives 120, the same as 30727 div 255. The largest sum is 255 × 255 + 127 =
        // 65152.
        const uint16_t w = weights[i];
        const uint16_t s = static_cast<uint16_t>(filtered[i] * w + unfiltered[i] * (255 - w) + 127);
        filtered[i] = static_cast<uint8_t>((s + 1 + (s >> 8)) >> 8);
    }
}

// Reversed rectangles count as empty too, so the width and height of a rectangle that passes are
// at least 1.
bool Empty(const FPRect& r) { return r.bottom <= r.top || r.right <= r.left; }
bool Empty(const TRect& r) { return r.Bottom <= r.Top || r.Right <= r.Left; }
bool Inside(const TRect& inner, const TRect& outer) {
    return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
           inner.Bottom <= outer.Bottom;
}
int32_t WidthOf(const TRect& r) { return r.Right - r.Left; }
int32_t HeightOf(const TRect& r) { return r.Bottom - r.Top; }

// The request clipped so that every sampled position lies inside a w × h picture.
TRect Clip(const FPRect& request, int32_t rate, int32_t w, int32_t h) {
    // The picture's size in samples, rounded up: 10 pixels at rate 3 give 4 samples, at 0, 3, 6
    // and 9. Request and result are both in these sampled units, so callers multiply by the rate
    // to reach a pixel.
    const int32_t sw = (w + rate - 1) / rate, sh = (h + rate - 1) / rate;
    TRect r{std::max<int32_t>(request.left, 0), std::max<int32_t>(request.top, 0), std::min<int32_t>(request.right, sw),
            std::min<int32_t>(request.bottom, sh)};
    // A request wholly outside the picture would leave negative sides; the default rectangle keeps
    // later size products, such as the mask buffer's, from being built on them.
    if (Empty(r)) r = TRect{};
    return r;
}

// Keeps the whole part of a 16.16 fixed-point rate: 0x28000 (2.5) becomes 2. Anything below 1,
// zero and negatives included, becomes 1, so Clip can divide by the result.
int32_t RateOf(FPFixed rate) {
    const int32_t r = rate >> 16;
    return r <= 0 ? 1 : r;
}

// The floating-point state a plug-in expects: x87 control word 0x133F (every exception
// masked, 64-bit precision, round to nearest), SSE likewise; the caller's state comes back
// however the run ends.
class TPluginFloatingPoint {
public:
    TPluginFloatingPoint() {
        // Saved before the control words below are loaded, or the destructor would bring back the
        // plug-in's state instead of the caller's.
        fegetenv(&fSaved);
#if defined(__x86_64__) || defined(__i386__)
        const uint16_t control = 0x133F;
        __asm__ volatile("fldcw %0" : : "m"(control));
        const uint32_t mxcsr = 0x1F80;
        __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
#else
        // Clears the exception flags and turns trapping off. The call demands a place to store the
        // old state, but fSaved is the copy that is restored.
        feholdexcept(&fHeld);
        fesetround(FE_TONEAREST);
#endif
    }
    // fesetenv installs the saved state without raising the exceptions the plug-in's arithmetic
    // left flagged.
    ~TPluginFloatingPoint() { fesetenv(&fSaved); }

private:
    fenv_t fSaved;
#if !(defined(__x86_64__) || defined(__i386__))
    fenv_t fHeld;
#endif
};

}  // namespace

const char* PluginResultText(int16_t code) {
    switch (code) {
    case fpErrPropertyNotFound: return "A requested property could not be found.";
    case fpErrHostServices: return "The plug-in requires services not provided by this host.";
    case fpErrBadMode: return "The plug-in does not support the current color mode.";
    case fpErrBadParameters: return "The plug-in received an erroneous parameter block.";
    case fpErrFreeBlock:
        return "Attempted to operate on a free block; GetHandleSize failson baseText or substitutionText [WhichZone "
               "failed (applied to free block)]";
    case fpErrNilHandle:
        return "GetHandleSize fails on baseText or substitutionText; NIL master pointer [handle was NIL in HandleZone "
               "or other]";
    case fpErrMemFull: return "Ran out of memory [not enough room in heap zone]";
    case fpErrParameter: return "Error in user parameter list";
    case fpErrVolumeLocked: return "Volume is locked through software";
    case fpErrFileLocked: return "File is locked";
    case fpErrFileNotFound: return "File not found; Folder not found; Edition container not found; Target not found";
    case fpErrEndOfFile: return "End of file; no additional data in the format";
    case fpErrIO: return "I/O error";
    case fpErrDiskFull: return "Disk full";
    case fpErrPermission:
        return "Requested read/write permission doesn't match driver's open permission, or Attempt to open RAM serial "
               "Driver failed";
    case fpErrWrite: return "Driver can't respond to Write call";
    case fpErrDirFull: return "Driver can't respond to Read call";
    // Negative codes without a text of their own share a general one. Null is left for 0, positive
    // codes and a cancel, and CheckPluginResult relies on that to tell a cancel from an error.
    default: return code < 0 && code != fpUserCanceled ? "Unknown plug-in error." : nullptr;
    }
}

void CheckPluginResult(int16_t code) {
    if (code == 0) return;
    if (const char* text = PluginResultText(code)) throw EPluginError(text);
    throw EPluginAbort();
}

int32_t PluginMemorySpace() {
    // Capped before the cast: 16 GB would not fit the signed 32-bit result, so 0x7FFFFFFF is
    // reported instead.
    return static_cast<int32_t>(std::min<uint64_t>(PhysicalMemory(false), 0x7FFFFFFF));
}

// Releases the blocks FillBuffer gets from AllocateZeroedBlock, so that allocator has to return
// memory that std::free accepts.
void TPSFilterHost::TFill::TFree::operator()(uint8_t* block) const { std::free(block); }

int32_t LivePluginMemoryBlocks() { return static_cast<int32_t>(LiveBlocks().size()); }

TPSFilterHost::TPSFilterHost() {
    fUnfiltered.SetPixelFormat(pf32bit);
    // Both tables are filled by position, so the functions must stay in the order in which the
    // suite structures declare them.
    fBufferProcs = {2, 5, AllocateBuffer, LockBuffer, UnlockBuffer, FreeBuffer, BufferSpace};
    fHandleProcs = {2, 7, NewHandle, DisposeHandle, GetHandleSize, SetHandleSize, LockHandle, UnlockHandle, RecoverSpace};
}

TPSFilterHost::~TPSFilterHost() {
    ReleaseHandles();
    UnloadPlugin();
}

void TPSFilterHost::ReleaseHandles() {
    // Only what the handle suite gave out is freed; anything else a plug-in kept is its own.
    if (IsHandle(fSavedParameters)) DisposeHandle(fSavedParameters);
    // fPluginData is a plain integer that the plug-in may use for anything, so it is taken for a
    // handle only if the registry knows it. Should it equal fSavedParameters, the dispose above
    // has already removed it and it is not freed twice.
    if (IsHandle(reinterpret_cast<void*>(fPluginData))) DisposeHandle(reinterpret_cast<FPHandle>(fPluginData));
    fSavedParameters = nullptr;
    fPluginData = 0;
}

bool TPSFilterHost::LoadPlugin(const TPSPluginInfo& info) {
    // Drops the former module first, so a load that fails on any path below leaves nothing loaded.
    UnloadPlugin();
    fInfo = info;
    if (info.Windows || info.EntryPoint.empty()) return false;
    // The list saw a regular file; whatever stands there now is checked again, as a FIFO would
    // hold the load for ever.
    if (!IsRegularFileToRead(info.FileName)) return false;
    // RTLD_NOW resolves the module's functions here, so a missing one fails the load and not a
    // call in mid-run. RTLD_LOCAL keeps its symbols from serving modules loaded later.
    fModule = ::dlopen(info.FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!fModule) return false;
    fEntry = reinterpret_cast<FPEntryProc>(::dlsym(fModule, info.EntryPoint.c_str()));
    if (!fEntry) UnloadPlugin();
    return fEntry != nullptr;
}

// Also runs when nothing is loaded, as LoadPlugin and the destructor call it without asking. The
// entry point is cleared along with the module because its address lies inside it.
void TPSFilterHost::UnloadPlugin() {
    fEntry = nullptr;
    if (fModule) ::dlclose(fModule);
    fModule = nullptr;
}

int16_t TPSFilterHost::CallPlugin(int16_t selector) {
    if (!fEntry) return 0;
    // The plug-in reports through this variable, so one that writes nothing counts as successful.
    // fPluginData goes by address because the plug-in keeps its own value there between calls.
    int16_t result = 0;
    fEntry(selector, &fRecord, &fPluginData, &result);
    return result;
}

// Builds the record afresh for each run. This also clears the parameters handle, which Execute
// puts back when it repeats the last filter.
void TPSFilterHost::FillRecord() {
    // The narrowing holds because Execute has already refused sides above kMaxSide.
    const int16_t w = static_cast<int16_t>(Bitmap->Width()), h = static_cast<int16_t>(Bitmap->Height());
    fRecord = FPFilterRecord{};
    std::memset(fErrorString, 0, sizeof fErrorString);
    FPFilterRecord& r = fRecord;
    r.abortProc = TestAbortProc;
    r.progressProc = ProgressProc;
    r.imageSize = r.wholeSize = {h, w};
    r.planes = 3;
    r.filterRect = {0, 0, h, w};
    r.maxSpace = PluginMemorySpace();
    r.isFloating = 0;
    r.haveMask = Mask != nullptr;
    // Tells whether the host applies the mask itself: it does when there is one and bit 0x08 of
    // the plug-in's flags is clear. WriteBack reads this field to decide on weighting.
    r.autoMask = Mask != nullptr && (fInfo.FlatWithSelectionFlags() & 0x08) == 0;
    for (int i = 0; i < 4; ++i) {
        // For 0xFF102030 the four bytes come out as 0x30, 0x20, 0x10 and 0xFF.
        r.backColor[i] = static_cast<uint8_t>(BackColor >> (8 * i));
        r.foreColor[i] = static_cast<uint8_t>(ForeColor >> (8 * i));
    }
    r.hostSig = FP_CODE('Z', 'T', 'R', 'V');
    r.imageMode = 3;
    r.imageHRes = r.imageVRes = 0x00480000;
    r.monitor = {0x0001CCCC, 0xA000, 0x5709, 0x47AE, 0x9851, 0x27AE, 0x11EB, 0x500D, 0x5439, 0x8000};
    // The record points at members of this host here and below, so a host must stay at its
    // address; copying is deleted in the class.
    r.platformData = &fPlatform;
    r.bufferProcs = &fBufferProcs;
    r.handleProcs = &fHandleProcs;
    r.displayPixels = DisplayPixels;
    r.filterCase = 2;
    r.dummyPlaneValue = -1;
    r.advanceState = AdvanceStateProc;
    r.cannotUndo = 1;
    r.colorServices = ColorServicesProc;
    r.inNonLayerPlanes = r.outNonLayerPlanes = r.absNonLayerPlanes = 3;
    // Each tile size is the whole picture, which leaves the plug-in free to ask for all of it at
    // once.
    r.inTileHeight = r.absTileHeight = r.outTileHeight = r.maskTileHeight = h;
    r.inTileWidth = r.absTileWidth = r.outTileWidth = r.maskTileWidth = w;
    r.errorString = fErrorString;
    r.depth = 8;
}

bool TPSFilterHost::Execute() {
    // Thrown before the guard below exists, so a nested call leaves the outer run's gRunning
    // alone.
    if (gRunning) throw EPluginError("A filter plug-in is already running.");
    if (!Bitmap || Bitmap->PixelFormat() != pf32bit || fUnfiltered.Width() != Bitmap->Width() ||
        fUnfiltered.Height() != Bitmap->Height() || fUnfiltered.PixelFormat() != pf32bit)
        throw EPluginError(PluginResultText(kBadParameters));
    if (Bitmap->Width() > kMaxSide || Bitmap->Height() > kMaxSide)
        throw EPluginError("Filter plug-ins work on pictures of at most 32767 pixels a side.");
    if (Mask && (Mask->Width != Bitmap->Width() || Mask->Height != Bitmap->Height()))
        throw EPluginError(PluginResultText(kBadParameters));

    // Declared before the guard and so destroyed after it: the caller's floating-point state
    // returns last, on normal and exceptional exits alike.
    TPluginFloatingPoint floatingPoint;
    // Marks the run as active and cleans up however it ends. It lives outside the try block, so
    // the callbacks still reach this host when the catch handler calls the plug-in to finish.
    struct TRunning {
        TPSFilterHost* Host;
        explicit TRunning(TPSFilterHost* host) : Host(host) { gRunning = host; }
        ~TRunning() {
            gRunning = nullptr;
            // The plug-in may have allocated or replaced its parameters during the run. Keeping
            // the handle here lets a later run repeat them and lets ReleaseHandles free them.
            Host->fSavedParameters = Host->fRecord.parameters;
            // The buffers are dead once the run is over: the memory is not held until the
            // next run (a whole picture's are two thirds of its size each).
            Host->fPending = TPending{};
            Host->fIn = TFill{};
            Host->fOut = TFill{};
            // Swapping with an empty vector gives the memory back, where clear() would keep the
            // capacity.
            std::vector<uint8_t>().swap(Host->fMaskBuffer);
            // These pointed into the buffers just released.
            Host->fRecord.inData = Host->fRecord.outData = Host->fRecord.maskData = nullptr;
        }
    };
    fIn = TFill{};
    fOut = TFill{};
    fMaskBuffer.clear();
    fPending = TPending{};
    fAbortRequested = false;
    FillRecord();
    TRunning running(this);
    // Used after each call that succeeded, because a plug-in may see the abort and still return 0.
    auto checkAbort = [this] {
        if (fAbortRequested) throw EPluginAbort();
    };
    try {
        if (ExecuteLastFilter) {
            // FillRecord has just cleared this field. Without the saved handle the plug-in would
            // have no settings, and the guard would store null over the only reference to them.
            fRecord.parameters = fSavedParameters;
        } else {
            // A run that asks for new parameters starts with neither the old settings nor the
            // plug-in's old private data.
            ReleaseHandles();
            CheckPluginResult(CallPlugin(fpSelectorParameters));
            checkAbort();
        }
        CheckPluginResult(CallPlugin(fpSelectorPrepare));
        checkAbort();
        CheckPluginResult(CallPlugin(fpSelectorStart));
        checkAbort();
        Progress(0, 1);
        // The plug-in sets its next rectangles during each call and ends the loop by leaving all
        // three empty. AdvanceState comes first because the continue call works on the buffers it
        // supplies.
        while (!Empty(fRecord.inRect) || !Empty(fRecord.outRect) || !Empty(fRecord.maskRect)) {
            CheckPluginResult(AdvanceState());
            CheckPluginResult(CallPlugin(fpSelectorContinue));
            checkAbort();
        }
        // AdvanceState writes an output area only when the next one is requested, so the last area
        // is still pending here and would otherwise be lost.
        WriteBack();
        Progress(1, 1);
        CheckPluginResult(CallPlugin(fpSelectorFinish));
        return true;
    } catch (const EPluginAbort&) {
        // The plug-in still finishes; its errors there raise, a second cancel does not.
        const int16_t code = CallPlugin(fpSelectorFinish);
        if (PluginResultText(code)) throw EPluginError(PluginResultText(code));
        // Earlier write-backs may have changed parts of the picture already, so the whole of it is
        // restored.
        Bitmap->Assign(fUnfiltered);
        return false;
    }
}

bool TPSFilterHost::TestAbort() {
    // The handler gets the flag itself, and the flag outlives the call, so checkAbort sees the
    // cancel once the plug-in returns.
    if (OnTestAbort) OnTestAbort(fAbortRequested);
    return fAbortRequested;
}

void TPSFilterHost::Progress(int32_t done, int32_t total) {
    if (OnProgress) OnProgress(done, total);
}

// The handler runs first and the fields below are set after it, so whatever it puts into them is
// overwritten.
int16_t TPSFilterHost::ColorServices(FPColorServicesInfo& info) {
    if (OnColorServices) OnColorServices(info);
    info.infoSize = static_cast<int32_t>(sizeof(FPColorServicesInfo));
    info.sourceSpace = info.resultSpace = 0;
    info.reservedSourceSpaceInfo = info.reservedResultSpaceInfo = nullptr;
    info.reserved = nullptr;
    return fpNoErr;
}

int16_t TPSFilterHost::FillBuffer(TFill& fill, const FPRect& request, int32_t lo, int32_t hi, int32_t pre,
                                  int32_t post, FPFixed rate, void*& data, int32_t& rowBytes, int32_t& columnBytes,
                                  TRect& clipped) {
    // The record announces three planes; dummy planes pad a pixel, they never go negative.
    if (lo < 0 || hi > 2 || lo > hi || pre < 0 || post < 0 || pre > 255 || post > 255) return kBadParameters;
    // Past the check above, an element has at most 255 + 3 + 255 = 513 bytes, which keeps the row
    // sizes below well within 32 bits.
    const int32_t r = RateOf(rate);
    const TRect R = Clip(request, r, fUnfiltered.Width(), fUnfiltered.Height());
    // Bytes per element: leading dummies, the planes lo to hi, trailing dummies. One leading dummy
    // with planes 0 to 2 makes 4.
    const int32_t s = pre + (hi - lo + 1) + post;
    clipped = R;
    columnBytes = s;
    // A request outside the picture is no error: it succeeds with a null pointer, and WriteBack
    // skips a pending area without data.
    if (Empty(R)) {
        data = nullptr;
        rowBytes = 0;
        return fpNoErr;
    }
    // A request inside the last fill with the same layout is served from that block without
    // refilling. It is handed out as it stands, including anything the plug-in has written there.
    if (!Empty(fill.Rect) && r == fill.Rate && lo == fill.Lo && hi == fill.Hi && pre == fill.Pre && post == fill.Post &&
        Inside(R, fill.Rect)) {
        // For a block at left 10, top 20 and 100 wide, a request at left 15, top 22 with 3-byte
        // elements starts at (2 × 100 + 5) × 3 = 615. The row step stays that of the wider block,
        // 300 bytes.
        const size_t offset = (static_cast<size_t>(R.Top - fill.Rect.Top) * WidthOf(fill.Rect) + (R.Left - fill.Rect.Left)) *
                              static_cast<size_t>(s);
        data = fill.Buffer.get() + offset;
        rowBytes = WidthOf(fill.Rect) * s;
        return fpNoErr;
    }
    // Multiplied in 64 bits, as a full-size request can exceed 32 bits; anything above 0x7FFFFFFF
    // is refused as out of memory.
    const uint64_t bytes = uint64_t(WidthOf(R)) * uint64_t(HeightOf(R)) * uint64_t(s);
    if (bytes > 0x7FFFFFFF) return fpErrMemFull;
    // Emptied before the block is touched, so if the allocation fails, the reuse test above cannot
    // match a description of data that is gone.
    fill.Rect = TRect{};
    const size_t need = static_cast<size_t>(std::max<uint64_t>(bytes, 1));
    if (need > fill.Capacity) {
        // Fresh pages cost a fault and the kernel's clearing each: a run's requests share
        // one block, grown only when a request needs more.
        fill.Buffer.reset();
        // The old block is freed before the new one is requested, so the two are not held
        // together. A capacity of 0 keeps a failed allocation from being taken for a usable block.
        fill.Capacity = 0;
        fill.Buffer.reset(static_cast<uint8_t*>(AllocateZeroedBlock(need)));
        if (!fill.Buffer) return fpErrMemFull;
        fill.Capacity = need;
    } else if (pre + post > 0) {
        // The dummy bytes are not filled: they read as in a fresh block.
        std::memset(fill.Buffer.get(), 0, need);
    }
    // Rows go to the cores in bands; each element is filled exactly as one loop fills it.
    const int32_t width = WidthOf(R);
    const bool plain = lo == 0 && hi == 2 && pre == 0 && post == 0;
    uint8_t* const buffer = fill.Buffer.get();
    parallel_rows::ForEachBand(0, HeightOf(R), int64_t{width} * (s + 4), true, [&](int64_t first, int64_t last) {
        // Each band writes only its own rows of the buffer, so the bands need no locking.
        for (int64_t j = first; j < last; ++j) {
            const uint8_t* row = fUnfiltered.ScanLine(static_cast<int32_t>((R.Top + j) * r)) + static_cast<size_t>(R.Left) * r * 4;
            uint8_t* out = buffer + static_cast<size_t>(j) * width * s;
            if (plain && r == 1) {
                ReadRgbRow(row, out, width);
                continue;
            }
            for (int32_t i = 0; i < width; ++i, out += s) {
                const uint8_t* pixel = row + static_cast<size_t>(i) * r * 4;
                // Planes count from red while pixels begin with blue, hence 2 - p. With lo 1, hi 2
                // and one leading dummy, green goes to out[1] and blue to out[2], and out[0] is
                // left alone.
                for (int32_t p = lo; p <= hi; ++p) out[pre + p - lo] = pixel[2 - p];
            }
        }
    });
    // The description is recorded once the block is filled, for the reuse test of the next
    // request.
    fill.Rect = R;
    fill.Rate = r;
    fill.Lo = lo, fill.Hi = hi, fill.Pre = pre, fill.Post = post;
    data = fill.Buffer.get();
    rowBytes = WidthOf(R) * s;
    return fpNoErr;
}

// Serves the rectangles now in the record. Execute calls it before each continue, and the plug-in
// may call it through its callback to get several areas within one call. An empty rectangle leaves
// its part of the record as it was.
int16_t TPSFilterHost::AdvanceState() {
    if (OnAdvanceState) OnAdvanceState();
    FPFilterRecord& rec = fRecord;
    TRect clipped;
    if (!Empty(rec.inRect)) {
        void* data = nullptr;
        int32_t rowBytes = 0, columnBytes = 0;
        if (const int16_t code = FillBuffer(fIn, rec.inRect, rec.inLoPlane, rec.inHiPlane, rec.inPreDummyPlanes,
                                            rec.inPostDummyPlanes, rec.inputRate, data, rowBytes, columnBytes, clipped))
            return code;
        rec.inData = data;
        rec.inRowBytes = rowBytes;
        rec.inColumnBytes = columnBytes;
        rec.inPlaneBytes = 1;
    }
    if (!Empty(rec.outRect)) {
        // Must come before FillBuffer: the pending output lies in fOut's block, which the new
        // request may overwrite or free.
        WriteBack();
        void* data = nullptr;
        int32_t rowBytes = 0, columnBytes = 0;
        // The rate 0x10000 is 1.0, so output is at full size. The block is filled from the
        // unfiltered picture, so pixels the plug-in leaves alone in a fresh fill carry their
        // original colours.
        if (const int16_t code = FillBuffer(fOut, rec.outRect, rec.outLoPlane, rec.outHiPlane, rec.outPreDummyPlanes,
                                            rec.outPostDummyPlanes, 0x10000, data, rowBytes, columnBytes, clipped))
            return code;
        // Copies the request as it is now, since the plug-in may change the record's rectangles
        // and planes before the area is written back.
        fPending = {clipped, rec.outLoPlane, rec.outHiPlane, rec.outPreDummyPlanes, rec.outPostDummyPlanes,
                    static_cast<uint8_t*>(data), rowBytes};
        rec.outData = data;
        rec.outRowBytes = rowBytes;
        rec.outColumnBytes = columnBytes;
        rec.outPlaneBytes = 1;
    }
    if (!Empty(rec.maskRect) && rec.haveMask && Mask) {
        const int32_t r = RateOf(rec.maskRate);
        const TRect R = Clip(rec.maskRect, r, Mask->Width, Mask->Height);
        // Clip returns the default rectangle for a request outside the mask, so the buffer becomes
        // empty and the plug-in is given a null pointer below.
        fMaskBuffer.resize(static_cast<size_t>(WidthOf(R)) * HeightOf(R));
        for (int32_t j = 0; j < HeightOf(R); ++j) {
            uint8_t* to = fMaskBuffer.data() + static_cast<size_t>(j) * WidthOf(R);
            const uint8_t* from = Mask->ScanLine((R.Top + j) * r) + static_cast<size_t>(R.Left) * r;
            if (r == 1) {
                std::memcpy(to, from, static_cast<size_t>(WidthOf(R)));
                continue;
            }
            for (int32_t i = 0; i < WidthOf(R); ++i) to[i] = from[static_cast<size_t>(i) * r];
        }
        rec.maskData = fMaskBuffer.empty() ? nullptr : fMaskBuffer.data();
        rec.maskRowBytes = WidthOf(R);
    }
    return fpNoErr;
}

void TPSFilterHost::WriteBack() {
    // Taken and cleared at the start, so one output area is not written twice, whether the next
    // call comes from AdvanceState or from the end of Execute.
    const TPending p = fPending;
    fPending = TPending{};
    if (Empty(p.Rect) || !p.Data) return;
    const TRect R{p.Rect.Left, p.Rect.Top, std::min(p.Rect.Right, Bitmap->Width()),
                  std::min(p.Rect.Bottom, Bitmap->Height())};
    const int32_t s = p.Pre + (p.Hi - p.Lo + 1) + p.Post;
    const bool weighted = fRecord.autoMask && Mask;
    // Chooses between the row kernels and the element loop at the end, which handles single planes
    // and dummy bytes.
    const bool threePlanes = p.Lo == 0 && p.Hi == 2 && p.Pre == 0 && p.Post == 0;
    const bool plain = threePlanes && !weighted;
    const int32_t width = WidthOf(R);
    parallel_rows::ForEachBand(R.Top, R.Bottom, int64_t{width} * (s + 8), true, [&](int64_t first, int64_t last) {
        for (int64_t yy = first; yy < last; ++yy) {
            const int32_t y = static_cast<int32_t>(yy);
            uint8_t* row = Bitmap->ScanLine(y);
            const uint8_t* before = fUnfiltered.ScanLine(y);
            const uint8_t* from = p.Data + static_cast<size_t>(y - p.Rect.Top) * p.RowBytes;
            // The factor 3 fits only the three-plane layout, where s is 3; the general loop works
            // out its own position from s.
            const uint8_t* in = from + static_cast<size_t>(R.Left - p.Rect.Left) * 3;
            uint8_t* pixel = row + static_cast<size_t>(R.Left) * 4;
            if (plain) {
                WriteRgbRow(in, pixel, width);
                continue;
            }
            // A mask is certain to exist here, since three planes without weighting have left
            // through the plain branch.
            if (threePlanes) {
                // Weights of a whole row at 0 or 255 (outside a selection, well inside it)
                // need no mixing; the result is the same as the mix gives.
                const uint8_t* m = Mask->ScanLine(y) + R.Left;
                const uint8_t* u = before + static_cast<size_t>(R.Left) * 4;
                if (std::all_of(m, m + width, [](uint8_t v) { return v == 255; })) {
                    WriteRgbRow(in, pixel, width);
                } else if (std::all_of(m, m + width, [](uint8_t v) { return v == 0; })) {
                    std::memcpy(pixel, u, static_cast<size_t>(width) * 4);
                } else {
                    // The filtered colours in place, then all four bytes mixed by the pixel's
                    // weight, repeated for each byte.
                    WriteRgbRow(in, pixel, width);
                    // One scratch row per thread: bands running side by side do not share it, and
                    // it is allocated again only when a wider row comes.
                    thread_local std::vector<uint8_t> weights;
                    weights.resize(static_cast<size_t>(width) * 4);
                    SpreadWeights(m, weights.data(), width);
                    MixRow(pixel, u, weights.data(), width * 4);
                }
                continue;
            }
            for (int32_t x = R.Left; x < R.Right; ++x) {
                uint8_t* pixel = row + static_cast<size_t>(x) * 4;
                const uint8_t* in = from + static_cast<size_t>(x - p.Rect.Left) * s + p.Pre;
                // The reverse of the fill. Planes outside lo to hi are not stored, so the bytes
                // already in Bitmap stay for them.
                for (int32_t plane = p.Lo; plane <= p.Hi; ++plane) pixel[2 - plane] = in[plane - p.Lo];
                if (weighted) {
                    const uint32_t m = Mask->Value(x, y);
                    const uint8_t* u = before + static_cast<size_t>(x) * 4;
                    for (int c = 0; c < 4; ++c)
                        pixel[c] = static_cast<uint8_t>((pixel[c] * m + u[c] * (255 - m) + 127) / 255);
                }
            }
        }
    });
    if (DisplayOutput) {
        // The listener learns the rectangle before Changed announces the picture, so it knows the
        // area by the time a repaint follows.
        if (OnOutput) OnOutput(R);
        Bitmap->Changed();
        // Only the paint requests waiting in the queue: input, timers and a quit stay queued
        // for the loop that owns them, so the run cannot be re-entered or its caller closed.
        if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
}

// The target is given its format and size before the source is read, so the two must be different
// bitmaps.
void PictureToPluginBitmap(const TBitmap& from, TBitmap& to) {
    to.SetPixelFormat(pf32bit);
    to.SetSizeForWriting(from.Width(), from.Height());
    const int32_t w = from.Width();
    parallel_rows::ForEachBand(0, from.Height(), int64_t{w} * 7, true, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            const uint8_t* s = from.ScanLine(static_cast<int32_t>(y));
            uint8_t* d = to.ScanLine(static_cast<int32_t>(y));
            for (int32_t x = 0; x < w; ++x) {
                // The colour bytes keep their order; only an opaque fourth byte is added.
                d[4 * x] = s[3 * x];
                d[4 * x + 1] = s[3 * x + 1];
                d[4 * x + 2] = s[3 * x + 2];
                d[4 * x + 3] = 255;
            }
        }
    });
}

// Drops the fourth byte of each pixel. As in the other direction, source and target must be
// different bitmaps.
void PluginBitmapToPicture(const TBitmap& from, TBitmap& to) {
    to.SetPixelFormat(pf24bit);
    to.SetSizeForWriting(from.Width(), from.Height());
    const int32_t w = from.Width();
    parallel_rows::ForEachBand(0, from.Height(), int64_t{w} * 7, true, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            const uint8_t* s = from.ScanLine(static_cast<int32_t>(y));
            uint8_t* d = to.ScanLine(static_cast<int32_t>(y));
            // Pixel 5 is read from byte 20 and written to byte 15. Exactly 3 bytes are copied, so
            // the last pixel does not write past its row.
            for (int32_t x = 0; x < w; ++x) std::memcpy(d + 3 * x, s + 4 * x, 3);
        }
    });
}

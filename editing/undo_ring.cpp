#include "editing/undo_ring.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "editing/image_layers.h"
#include "editing/layer_files.h"
#include "editing/layer_cache_streams.h"
#include "editing/text_layer_undo.h"
#include "editing/undo_places.h"
#include "effects/mypix.h"
#include "io/editor/picture_loader.h"
#include "io/editor/bitmap_stream_swap.h"
#include "platform/messages.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"
#include "shell/services/app_paths.h"

TUndoSlot UndoSlots[kUndoSlots + 1];
TStepRing UndoRing(kDefaultUndoBufferSize);
TUndoHooks UndoHooks;

namespace {

// The places kept with each slot (entry 0 unused).
std::vector<TLayerPlace> SlotPlaces[kUndoSlots + 1];

// Which file a name stands for and its state: equal identities mean the same bytes, as
// long as the file is only ever replaced whole (as the writers do), never written in place.
struct TFileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = -1;
    int64_t ModifiedNs = 0;
    bool Known() const { return Inode != 0; }
    bool operator==(const TFileIdentity&) const = default;
};

TFileIdentity IdentifyFile(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {st.st_dev, st.st_ino, st.st_size, int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
}

// A writer thread: its own copy of the source, one file, one completion call to the main
// thread, made whether or not the write succeeded so that nothing stays busy.
class TZarvoWriterThread : public TThread {
public:
    TZarvoWriterThread(std::string file, std::function<void(bool complete)> done)
        : fFile(std::move(file)), fDone(std::move(done)) {}
    ~TZarvoWriterThread() override {
        Terminate();
        WaitFor();
    }
    // The thread's own copy of its source; taken from the spare streams when one is there.
    std::unique_ptr<TMemoryStream> Own;
    // Set once its completion call has run on the main thread: the thread then only returns.
    bool Reported = false;
    // The undo slot whose file it writes (0 for other files).
    int32_t Slot = 0;
    // The file as written, when the write was complete (read once the thread has ended).
    TFileIdentity Written;
    // Called on the main thread before the plain completion call, with the bytes written.
    std::function<void(bool complete, TMemoryStream& bytes)> DoneWithBytes;

    // Fills Own on this thread before the file is written, instead of on the main thread;
    // Copied is kept then, whether or not the copy worked.
    std::function<void(TMemoryStream&)> Fill;
    std::promise<void> Copied;
    // Writes the file straight from its source instead, with no stream of its own; Copied is
    // kept once the file is written (the source is read until then).
    std::function<void(const std::string& file)> WriteFrom;
    // Called on the main thread before the plain completion call when the write failed, with
    // why.
    std::function<void(const std::string& why)> Failed;

protected:
    void Execute() override {
        bool complete = false;
        if (WriteFrom) {
            try {
                WriteFrom(fFile);
                complete = true;
                Written = IdentifyFile(fFile);
            } catch (const std::exception& error) {
                // reported below as an incomplete write; the new file was removed
                fFailure = error.what();
            }
            Copied.set_value();
            Report(complete);
            return;
        }
        bool filled = true;
        if (Fill) {
            try {
                Fill(*Own);
                Own->SetSize(Own->Position());
            } catch (const std::exception&) {
                filled = false;  // reported below as an incomplete write: no file at all
            }
            Copied.set_value();
        }
        try {
            // A new file beside the slot file, renamed over it once complete: a failed write
            // never leaves half a picture under the slot's name.
            if (filled) {
                WriteFileReplacing(fFile, Own->Memory(), Own->Size());
                complete = true;
                Written = IdentifyFile(fFile);
            }
        } catch (const std::exception& error) {
            fFailure = error.what();
        }
        Report(complete);
    }

private:
    void Report(bool complete) {
        SendCall(ApplicationHandle, [this, complete] {
            Reported = true;
            if (!complete && Failed) Failed(fFailure);
            if (DoneWithBytes) DoneWithBytes(complete, *Own);
            fDone(complete);
        });
    }

    std::string fFile;
    std::function<void(bool)> fDone;
    std::string fFailure;  // written by the thread before its report
};

std::vector<std::unique_ptr<TZarvoWriterThread>> Writers;
// A stream of an ended writer, kept with its memory: the next step's copy then goes into
// pages that are already there, which makes it as fast as a plain memory copy. While the
// slot file it wrote is still that file, it also serves Undo and Redo in place of reading
// the file back.
struct TSpareStream {
    std::unique_ptr<TMemoryStream> Stream;
    int32_t Slot = 0;  // 0: mirrors no slot file
    TFileIdentity File;
};
std::vector<TSpareStream> SpareStreams;  // the most recently ended last
constexpr size_t kSpareStreams = 2;

// Frees the threads that have ended or are about to (their completion call has run), so
// that their streams serve the next step.
void ReapWriters() {
    std::erase_if(Writers, [](std::unique_ptr<TZarvoWriterThread>& t) {
        if (!t->Finished() && !t->Reported) return false;
        t->WaitFor();
        if (t->Own) {
            if (SpareStreams.size() >= kSpareStreams) SpareStreams.erase(SpareStreams.begin());
            SpareStreams.push_back({std::move(t->Own), t->Written.Known() ? t->Slot : 0, t->Written});
        }
        return true;
    });
}

// A slot file is about to be written anew: no kept stream stands for it any more.
void ForgetSlotMirror(int32_t slot) {
    for (TSpareStream& spare : SpareStreams)
        if (spare.Slot == slot) spare.Slot = 0;
}

// Streams made ahead for a new large layer, still on their thread or ready to join the spares.
std::future<std::vector<std::unique_ptr<TMemoryStream>>> WarmedStreams;

// The streams made ahead join the spares: in free room first (the first taken), else in
// place of a smaller spare that serves no Undo; the rest are let go.
void AdoptWarmedStreams() {
    if (!WarmedStreams.valid()) return;
    std::vector<std::unique_ptr<TMemoryStream>> made;
    try {
        made = WarmedStreams.get();
    } catch (const std::exception&) {
        return;  // no memory for them: the copies take fresh memory when they come
    }
    for (std::unique_ptr<TMemoryStream>& stream : made) {
        if (SpareStreams.size() < kSpareStreams) {
            SpareStreams.insert(SpareStreams.begin(), TSpareStream{std::move(stream), 0, {}});
            continue;
        }
        const int64_t size = stream->Size();
        auto smaller = std::find_if(SpareStreams.begin(), SpareStreams.end(),
                                    [size](TSpareStream& s) { return s.Slot == 0 && s.Stream->Size() < size; });
        if (smaller != SpareStreams.end()) smaller->Stream = std::move(stream);
    }
}

std::unique_ptr<TMemoryStream> TakeStream() {
    AdoptWarmedStreams();
    if (SpareStreams.empty()) return std::make_unique<TMemoryStream>();
    // One that serves no Undo first, else the oldest: the newest is the likeliest to serve
    // the next Undo.
    auto taken = std::find_if(SpareStreams.begin(), SpareStreams.end(), [](const TSpareStream& s) { return s.Slot == 0; });
    if (taken == SpareStreams.end()) taken = SpareStreams.begin();
    std::unique_ptr<TMemoryStream> stream = std::move(taken->Stream);
    SpareStreams.erase(taken);
    stream->SetPosition(0);  // not emptied: the copy overwrites and then cuts the rest
    return stream;
}

// The bytes of slot file n from memory, when a kept stream holds exactly what the file now
// holds (the file written from it, not replaced, moved away or removed since); else nullptr.
TMemoryStream* SlotMirror(int32_t n, const std::string& file) {
    ReapWriters();  // a writer that has just reported keeps its stream until reaped
    for (TSpareStream& spare : SpareStreams)
        if (spare.Slot == n && spare.File == IdentifyFile(file)) return spare.Stream.get();
    return nullptr;
}

// Slot n's kept stream taken out of the spares, for a writer to write again; nullptr when
// none mirrors the file.
std::unique_ptr<TMemoryStream> TakeSlotMirror(int32_t n, const std::string& file) {
    ReapWriters();
    for (auto it = SpareStreams.begin(); it != SpareStreams.end(); ++it)
        if (it->Slot == n && it->File == IdentifyFile(file)) {
            std::unique_ptr<TMemoryStream> stream = std::move(it->Stream);
            SpareStreams.erase(it);
            return stream;
        }
    return nullptr;
}

bool Waiting = false;

// The background a step replaced: the next step restored goes into its rows, which are
// already in memory (fresh pages for a large picture cost more than reading it).
TBitmap SpareBackground;

// The layer whose bytes UndoLayerStream holds for the press under way; 0 for none.
int32_t UndoLayerStreamLayer = 0;

// The layer in the undo file's form, when the cache holds it so: its stream is what the
// layer's decoding and encoding again would give, byte for byte. Handed over when the cache
// is dropped anyway, copied when it stays; nullptr when the cache cannot serve.
std::unique_ptr<TMemoryStream> CachedLayerSnapshot(int32_t layer, bool cacheDropped) {
    if (!LayerCacheHasBitmap(layer)) return nullptr;
    TPixelRows rows;
    if (!LayerStreamRows(*LayerCache[layer].Bitmap, rows)) return nullptr;
    if (cacheDropped) return std::move(LayerCache[layer].Bitmap);
    auto copy = std::make_unique<TMemoryStream>();
    copy->LoadFromStream(*LayerCache[layer].Bitmap);
    return copy;
}

bool Wait(const std::function<bool()>& done, int32_t timeoutMs) {
    if (done()) return true;
    if (Waiting) return false;  // a wait never nests: the outer one goes on waiting
    Waiting = true;
    if (UndoHooks.SetEditingEnabled) UndoHooks.SetEditingEnabled(false);
    bool result = false;
    try {
        result = WaitOnMainThread(done, timeoutMs);
    } catch (...) {
        Waiting = false;
        if (UndoHooks.SetEditingEnabled) UndoHooks.SetEditingEnabled(true);
        throw;
    }
    Waiting = false;
    if (UndoHooks.SetEditingEnabled) UndoHooks.SetEditingEnabled(true);
    ReapWriters();
    return result;
}

// copy fills the writer's stream; a stream given instead is written as it is, whole (and
// stays with the caller when the writer cannot start).
bool StartWriter(const std::string& file, std::atomic<bool>& busy, const std::function<void(TMemoryStream&)>& copy,
                 std::function<void(bool)> done, int32_t slot = 0, std::unique_ptr<TMemoryStream>* given = nullptr,
                 std::function<void(bool, TMemoryStream&)> doneWithBytes = {},
                 std::function<void(const std::string&)> failed = {}) {
    ReapWriters();
    if (slot != 0) ForgetSlotMirror(slot);
    busy = true;
    std::unique_ptr<TZarvoWriterThread> thread;
    try {
        thread = std::make_unique<TZarvoWriterThread>(file, std::move(done));
        thread->Slot = slot;
        thread->DoneWithBytes = std::move(doneWithBytes);
        thread->Failed = std::move(failed);
        if (given != nullptr && *given) {
            thread->Own = std::move(*given);
        } else {
            thread->Own = TakeStream();
            copy(*thread->Own);  // on the main thread, before the caller goes on
            thread->Own->SetSize(thread->Own->Position());
        }
        thread->Start();
        Writers.push_back(std::move(thread));
        return true;
    } catch (const std::exception&) {
        if (given != nullptr && thread && thread->Own && !*given) *given = std::move(thread->Own);
        busy = false;
        return false;
    }
}

// The whole of source, written from own's position.
void CopyStream(TMemoryStream& source, TMemoryStream& own) {
    if (source.Size() > 0) own.WriteBuffer(source.Memory(), source.Size());
}

bool ValidSlot(int32_t slot) { return slot >= 1 && slot <= kUndoSlots; }

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

template <typename F, typename... A>
void Call(const F& hook, A... args) {
    if (hook) hook(args...);
}

void ShowRingState() {
    Call(UndoHooks.SetUndoEnabled, UndoRing.CanUndo());
    Call(UndoHooks.SetRedoEnabled, UndoRing.CanRedo());
    Call(UndoHooks.ShowGauge, UndoRing.Size(), UndoRing.Index());
}

// Slots the ring no longer reaches lose their valid flag, so no restore ever reads them.
void ForgetUnheldSlots() {
    for (int32_t n = 1; n <= kUndoSlots; ++n)
        if (!UndoRing.Holds(n)) UndoSlots[n].Valid = false;
}

void SaveUndoBitmap(const TBitmap& bitmap, int32_t slot) {
    if (!WaitForUndoSlot(slot)) return;  // the step is then missing, never written twice at once
    StartUndoSaveThread(UndoFileName(slot), slot, bitmap);
}

void CopyBitmapToStream(const TBitmap& bitmap, TMemoryStream& stream) { StoreBitmapInStream(bitmap, stream); }

}  // namespace

std::string UndoFileName(int32_t slot) { return WorkDir + "$undu" + std::to_string(slot) + ".bmp"; }

bool StartUndoSaveThread(const std::string& file, int32_t slot, const TBitmap& bitmap) {
    if (!ValidSlot(slot)) return false;
    UndoSlots[slot].Valid = false;
    return StartWriter(
        file, UndoSlots[slot].SaveBusy, [&](TMemoryStream& own) { CopyBitmapToStream(bitmap, own); },
        [slot](bool complete) { WMUndoSlotSaved(slot, complete); }, slot);
}

bool StartUndoStreamSaveThread(const std::string& file, int32_t slot, TMemoryStream& stream) {
    if (!ValidSlot(slot)) return false;
    UndoSlots[slot].Valid = false;
    return StartWriter(
        file, UndoSlots[slot].SaveBusy, [&](TMemoryStream& own) { CopyStream(stream, own); },
        [slot](bool complete) { WMUndoSlotSaved(slot, complete); }, slot);
}

bool StartUndoSwapThread(const std::string& file, int32_t slot, TMemoryStream& stream) {
    if (!ValidSlot(slot) || !WaitForUndoSlot(slot)) return false;
    UndoSlots[slot].Valid = false;
    return StartWriter(
        file, UndoSlots[slot].SwapBusy, [&](TMemoryStream& own) { CopyStream(stream, own); },
        [slot](bool complete) { WMUndoSwapSaved(slot, complete); }, slot);
}

namespace {

// The person learns when the copy of the picture as opened, which "Revert to Original" goes
// back to, could not be written for want of room: Revert would otherwise find nothing. A
// copy that fails because its project went meanwhile is nobody's concern.
bool SaysNoRoom(const std::string& why) {
    const std::string words = NoRoomText("");
    return why.find(words.substr(0, words.find('"'))) != std::string::npos;
}

std::function<void(const std::string&)> OriginalFailureReport(const std::atomic<bool>& busy) {
    if (&busy != &OriginalSaveBusy) return {};
    return [](const std::string& why) {
        if (SaysNoRoom(why)) Call(UndoHooks.OriginalNotKept, why);
    };
}

}  // namespace

bool StartOriginalSaveThread(std::atomic<bool>& busy, const std::string& file, const TBitmap& bitmap,
                             int32_t parameter) {
    if (!WaitForFileFree(busy, file)) return false;
    std::atomic<bool>* flag = &busy;
    return StartWriter(
        file, busy, [&](TMemoryStream& own) { CopyBitmapToStream(bitmap, own); },
        [flag, parameter](bool) {
            if (flag == &OriginalSaveBusy)
                WMOriginalSaved(parameter);
            else if (parameter == 1)
                *flag = false;
        },
        0, nullptr, {}, OriginalFailureReport(busy));
}

TPictureCopyWait::~TPictureCopyWait() { Wait(); }

void TPictureCopyWait::Wait() {
    if (!fCopied.valid()) return;
    try {
        fCopied.get();
    } catch (const std::future_error&) {
        // The writer never ran: it holds no reference to the picture either.
    }
}

TPictureCopyWait StartOriginalSaveBehind(std::atomic<bool>& busy, const std::string& file, const TBitmap& bitmap) {
    TPictureCopyWait wait;
    if (!WaitForFileFree(busy, file)) return wait;
    ReapWriters();
    busy = true;
    std::atomic<bool>* flag = &busy;
    try {
        auto thread = std::make_unique<TZarvoWriterThread>(file, [flag](bool) {
            if (flag == &OriginalSaveBusy)
                WMOriginalSaved(1);
            else
                *flag = false;
        });
        // Straight from the picture into the file: no third copy of the picture in memory
        // while it opens (the file's pages are the system's cache, not the editor's).
        thread->WriteFrom = [&bitmap](const std::string& to) { StoreBitmapInFile(bitmap, to); };
        thread->Failed = OriginalFailureReport(busy);
        wait.fCopied = thread->Copied.get_future();
        thread->Start();
        Writers.push_back(std::move(thread));
    } catch (const std::exception&) {
        busy = false;
    }
    return wait;
}

void WMUndoSlotSaved(int32_t slot, bool complete) {
    if (!ValidSlot(slot)) return;
    UndoSlots[slot].SaveBusy = false;
    UndoSlots[slot].Valid = complete && UndoRing.Holds(slot);
}

void WMUndoSwapSaved(int32_t slot, bool complete) {
    if (!ValidSlot(slot)) return;
    UndoSlots[slot].SwapBusy = false;
    UndoSlots[slot].Valid = complete && UndoRing.Holds(slot);
}

void WMOriginalSaved(int32_t parameter) {
    if (parameter == 1) OriginalSaveBusy = false;
}

bool UndoWaitRunning() { return Waiting; }

bool WaitForFileFree(const std::atomic<bool>& busy, const std::string&, int32_t timeoutMs) {
    return Wait([&busy] { return !busy; }, timeoutMs);
}

bool WaitForUndoSlot(int32_t slot, int32_t timeoutMs) {
    if (!ValidSlot(slot)) return true;
    TUndoSlot& s = UndoSlots[slot];
    return Wait([&s] { return !s.SaveBusy && !s.SwapBusy; }, timeoutMs);
}

bool AnyUndoSlotBusy() {
    for (const TUndoSlot& slot : UndoSlots)
        if (slot.SaveBusy || slot.SwapBusy) return true;
    return false;
}

bool WaitForUndoSaves(int32_t timeoutMs) {
    const bool done = Wait([] { return !AnyUndoSlotBusy(); }, timeoutMs);
    ReapWriters();
    return done;
}

void ResetUndoRing() {
    UndoRing.Set(kDefaultUndoBufferSize, 0, 0, 0);
    for (TUndoSlot& slot : UndoSlots) slot.Valid = false;
    ForgetLayerPlaces();
    UndoDeferred = 0;
    UndoBackgroundTaken = 0;
    if (!UndoBackgroundStream) UndoBackgroundStream = std::make_unique<TMemoryStream>();
    if (!UndoLayerStream) UndoLayerStream = std::make_unique<TMemoryStream>();
    UndoBackgroundStream->Clear();
    UndoLayerStream->Clear();
    UndoLayerStreamLayer = 0;
    SpareBackground.SetSize(0, 0);
    ShowRingState();
}

void ReleaseUndoMemory() {
    ReapWriters();
    if (WarmedStreams.valid()) WarmedStreams.wait();
    WarmedStreams = {};
    SpareStreams.clear();
    SpareBackground.SetSize(0, 0);
    for (const std::unique_ptr<TMemoryStream>* stream : {&UndoBackgroundStream, &UndoLayerStream})
        if (*stream) (*stream)->Clear();
    UndoLayerStreamLayer = 0;
    UndoBackgroundTaken = 0;
    for (TLayerCacheEntry& entry : LayerCache) entry.Drop();
}

int64_t UndoMemoryHeld() {
    int64_t held = 0;
    for (TSpareStream& spare : SpareStreams) held += spare.Stream->Size();
    held += int64_t{SpareBackground.Height()} * SpareBackground.RowLength();
    for (const std::unique_ptr<TMemoryStream>* stream : {&UndoBackgroundStream, &UndoLayerStream})
        if (*stream) held += (*stream)->Size();
    for (TLayerCacheEntry& entry : LayerCache)
        for (const std::unique_ptr<TMemoryStream>* stream : {&entry.Bitmap, &entry.Thumbnail})
            if (*stream) held += (*stream)->Size();
    return held;
}

void SetUndoBufferSize(int32_t size) {
    UndoRing.Resize(std::clamp(size, 1, kUndoSlots));
    ForgetUnheldSlots();
    ShowRingState();
}

void SaveUndoStep(int32_t layer) {
    if (!UndoBackgroundStream) UndoBackgroundStream = std::make_unique<TMemoryStream>();
    if (!UndoLayerStream) UndoLayerStream = std::make_unique<TMemoryStream>();
    const bool moveDrag = CanvasMouseDown && CurrentTool == 2;
    if (!moveDrag) Call(UndoHooks.ApplyPendingLayerResize);
    bool backgroundTakenNow = false;
    if (CanvasMouseDown) {
        // The canvas tools draw their live previews onto the background and put it back from
        // this snapshot at mouse-up.
        if (CurrentTool >= 4 && CurrentTool != 18) {
            StoreBitmapInStream(BackgroundBitmap, *UndoBackgroundStream);
            UndoBackgroundTaken = 1;
            backgroundTakenNow = true;
        }
        if (CurrentTool == 2 && (TextLayersPageShown || LayerResizePending)) return;
        if (CurrentTool <= 1 || (CurrentTool >= 4 && CurrentTool <= 18)) return;
    }
    UndoLayerStreamLayer = 0;
    const bool cacheDropped = !(moveDrag && !LayerResizePending);
    const bool background = LayerCount == 0 || layer <= 0;
    // Taken before the cache goes: a press on a layer then copies none of the layer's bytes.
    std::unique_ptr<TMemoryStream> cached =
        CanvasMouseDown && !background ? CachedLayerSnapshot(layer, cacheDropped) : nullptr;
    if (cacheDropped)
        SetLayerCacheState(false, layer, layer);
    else
        SetLayerCacheState(false, -2, -2);
    UndoDeferred = CanvasMouseDown ? 1 : 0;

    const int32_t slot = UndoRing.NewStep();
    ForgetUnheldSlots();
    UndoSlots[slot].Valid = false;
    ShowRingState();
    // The history slider's position p names slot p + 1: it points at the new step, and
    // reaches every slot once the ring has come round.
    const int32_t historyMax = FileExists(UndoFileName(UndoRing.Size())) ? UndoRing.Size() - 1 : slot - 1;

    if (background) {
        if (!UndoDeferred)
            SaveUndoBitmap(BackgroundBitmap, slot);
        else if (!backgroundTakenNow)
            StoreBitmapInStream(BackgroundBitmap, *UndoBackgroundStream);  // what mouse-up writes
    } else if (cached) {
        UndoLayerStream = std::move(cached);
        UndoLayerStreamLayer = layer;
    } else {
        TBitmap current;
        LoadLayerBitmap(false, layer, current);
        if (UndoDeferred) {
            StoreBitmapInStream(current, *UndoLayerStream);
            UndoLayerStreamLayer = layer;
        } else {
            SaveUndoBitmap(current, slot);
        }
    }
    TUndoSlot& record = UndoSlots[slot];
    SlotPlaces[slot].clear();
    record.Layer = background ? 0 : layer;
    record.Slot = slot;
    record.Left = background ? 0 : LayerX[layer];
    record.Top = background ? 0 : LayerY[layer];
    SetLayerCacheState(false, -2, -2);
    if (CurrentTool != 31) Call(UndoHooks.ShowHistorySlider, historyMax, slot - 1);
}

void KeepLayerPlacesWithStep(const std::vector<int32_t>& layers) {
    const int32_t slot = UndoRing.Index();
    if (!ValidSlot(slot) || !UndoRing.CanUndo()) return;
    for (int32_t layer : layers)
        if (layer >= 1 && layer <= std::min(LayerCount, kMaxImageLayers) && layer != UndoSlots[slot].Layer)
            SlotPlaces[slot].push_back({layer, LayerX[layer], LayerY[layer], LayerVisible[layer]});
}

const std::vector<TLayerPlace>& LayerPlacesOfStep(int32_t slot) {
    static const std::vector<TLayerPlace> none;
    return ValidSlot(slot) ? SlotPlaces[slot] : none;
}

void RenumberLayerPlaces(int32_t from, int32_t to) {
    for (std::vector<TLayerPlace>& places : SlotPlaces) {
        for (TLayerPlace& place : places)
            if (place.Layer == from) place.Layer = to;
        std::erase_if(places, [](const TLayerPlace& place) { return place.Layer == 0; });
    }
}

void ForgetLayerPlaces() {
    for (std::vector<TLayerPlace>& places : SlotPlaces) places.clear();
}

namespace {

// Slot n's file holds the text-layer tables `before`; written at once, as it is small.
bool WriteTextLayersSlot(int32_t n, const TTextLayersState& before) {
    if (!WaitForUndoSlot(n)) return false;
    ForgetSlotMirror(n);
    TUndoSlot& record = UndoSlots[n];
    record.Valid = false;
    record.Layer = kTextLayersStep;
    record.Slot = n;
    record.Left = record.Top = 0;
    SlotPlaces[n].clear();
    try {
        const std::string bytes = TextLayersStateBytes(before);
        WriteFileReplacing(UndoFileName(n), bytes.data(), static_cast<int64_t>(bytes.size()));
    } catch (const std::exception&) {
        return false;
    }
    record.Valid = UndoRing.Holds(n);
    return true;
}

}  // namespace

bool SaveTextLayersStep(const TTextLayersState& before) {
    if (TakeTextLayersState() == before) return false;
    const int32_t slot = UndoRing.NewStep();
    ForgetUnheldSlots();
    const int32_t historyMax = FileExists(UndoFileName(UndoRing.Size())) ? UndoRing.Size() - 1 : slot - 1;
    const bool written = WriteTextLayersSlot(slot, before);
    ShowRingState();
    if (CurrentTool != 31) Call(UndoHooks.ShowHistorySlider, historyMax, slot - 1);
    return written;
}

bool TurnNewestStepIntoTextLayersStep(const TTextLayersState& before) {
    const int32_t slot = UndoRing.Index();
    if (!ValidSlot(slot) || !UndoRing.CanUndo()) return false;
    return WriteTextLayersSlot(slot, before);
}

bool SwapTextLayersStep(int32_t n) {
    if (!ValidSlot(n) || UndoSlots[n].Layer != kTextLayersStep) return false;
    std::optional<TTextLayersState> kept;
    try {
        TMemoryStream bytes;
        bytes.LoadFromFile(UndoFileName(n));
        kept = ParseTextLayersState(
            std::string(reinterpret_cast<const char*>(bytes.Memory()), static_cast<size_t>(bytes.Size())));
    } catch (const std::exception&) {
    }
    if (!kept) return false;
    const TTextLayersState now = TakeTextLayersState();
    if (!WriteTextLayersSlot(n, now)) return false;
    PutTextLayersState(*kept);
    SetLayerCacheState(false, -2, -2);
    Call(LayerHooks.TextLayersChanged);
    return true;
}

void FlushDeferredUndo(int32_t layer) {
    if (!UndoDeferred) return;
    UndoDeferred = 0;
    const int32_t slot = UndoRing.Index();
    if (ValidSlot(slot) && WaitForUndoSlot(slot)) {
        if (LayerCount > 0 && layer > 0) {
            // The layer's step is not needed here once written: the writer takes the stream
            // itself rather than a copy of a layer that may be a hundred megabytes.
            UndoSlots[slot].Valid = false;
            StartWriter(
                UndoFileName(slot), UndoSlots[slot].SaveBusy, {},
                [slot](bool complete) { WMUndoSlotSaved(slot, complete); }, slot, &UndoLayerStream);
            UndoLayerStream = std::make_unique<TMemoryStream>();
        } else {
            UndoBackgroundStream->SetPosition(0);
            StartUndoStreamSaveThread(UndoFileName(slot), slot, *UndoBackgroundStream);
        }
    }
    UndoLayerStream->Clear();
    UndoLayerStreamLayer = 0;
}

std::unique_ptr<TMemoryStream> TakeSpareUndoStream() {
    ReapWriters();
    AdoptWarmedStreams();
    if (SpareStreams.empty()) return nullptr;
    return TakeStream();
}

std::unique_ptr<TMemoryStream> TakeLargeStream() {
    ReapWriters();
    return TakeStream();
}

void WarmSpareStreams(int64_t size) {
    if (size <= 0) return;
    ReapWriters();
    AdoptWarmedStreams();  // one batch at a time
    const auto ready = std::count_if(SpareStreams.begin(), SpareStreams.end(), [size](TSpareStream& s) {
        return s.Slot == 0 && s.Stream->Size() >= size;
    });
    const size_t wanted = kSpareStreams - std::min(static_cast<size_t>(ready), kSpareStreams);
    if (wanted == 0) return;
    try {
        WarmedStreams = std::async(std::launch::async, [size, wanted] {
            std::vector<std::unique_ptr<TMemoryStream>> made;
            for (size_t i = 0; i < wanted; ++i) {
                made.push_back(std::make_unique<TMemoryStream>());
                made.back()->SetSize(size);  // zeroes, and so touches, every page
            }
            return made;
        });
    } catch (const std::system_error&) {
        // No thread for it: the first copies take fresh memory, as they would have.
    }
}

bool StartFileWriter(const std::string& file, std::atomic<bool>& busy, std::unique_ptr<TMemoryStream>& bytes,
                     std::function<void(bool complete, TMemoryStream& bytes)> done) {
    if (!bytes) return false;
    return StartWriter(file, busy, {}, [&busy](bool) { busy = false; }, 0, &bytes, std::move(done));
}

bool WaitForFileWriter(const std::atomic<bool>& busy) {
    if (!busy) return true;
    if (!Waiting) return Wait([&busy] { return !busy; }, kUndoWaitTimeoutMs);
    // Inside another wait, which does not nest: the writer only needs its completion call
    // to run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kUndoWaitTimeoutMs);
    while (busy && std::chrono::steady_clock::now() < until) {
        ProcessPendingCalls();
        if (busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ReapWriters();
    return !busy;
}

bool UndoLayerStreamHolds(int32_t layer) {
    return layer > 0 && UndoLayerStreamLayer == layer && UndoDeferred && UndoLayerStream;
}

bool CopyFileReplacing(const std::string& source, const std::string& target) {
    try {
        TMemoryStream bytes;
        bytes.LoadFromFile(source);
        WriteFileReplacing(target, bytes.Memory(), bytes.Size());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void RestoreUndoStep(int32_t n) {
    if (!ValidSlot(n)) return;
    const int32_t layer = UndoSlots[n].Layer;
    if (layer >= 0 && layer <= kLayerSlots) SetLayerCacheState(false, layer, layer);
    Call(UndoHooks.ApplyPendingLayerResize);
    // Nothing reads or writes the slot file while its writer runs.
    const bool slotReady = WaitForUndoSlot(n) && UndoSlots[n].Valid && FileExists(UndoFileName(n));
    bool sizeChanged = false;
    bool swapped = false;
    if (slotReady && layer == 0) {
        // The step kept in memory and the background of the same size trade their rows in
        // place: the stream then holds the slot's new bytes for its writer, and no page of
        // a large picture is taken or copied twice.
        if (std::unique_ptr<TMemoryStream> kept = TakeSlotMirror(n, UndoFileName(n))) {
            if (SwapBitmapWithStream(BackgroundBitmap, *kept)) {
                UndoSlots[n].Valid = false;
                if (StartWriter(
                        UndoFileName(n), UndoSlots[n].SwapBusy, {},
                        [n](bool complete) { WMUndoSwapSaved(n, complete); }, n, &kept)) {
                    swapped = true;
                } else {
                    // The slot keeps its file: the background goes back to what it was.
                    SwapBitmapWithStream(BackgroundBitmap, *kept);
                    UndoSlots[n].Valid = true;
                }
            }
            if (kept) {
                // Not handed to a writer: kept again as the spare that mirrors the file.
                kept->SetPosition(0);
                if (SpareStreams.size() >= kSpareStreams) SpareStreams.erase(SpareStreams.begin());
                SpareStreams.push_back({std::move(kept), n, IdentifyFile(UndoFileName(n))});
            }
        }
    }
    if (slotReady && layer == 0 && !swapped) {
        // Loaded into a picture of its own: a slot that cannot be read leaves the background
        // and the slot as they were.
        TBitmap loaded;
        try {
            // The step's bytes from memory while a writer's stream still holds them: the
            // same bytes as the file, without reading 72 MB back from the disk.
            if (TMemoryStream* kept = SlotMirror(n, UndoFileName(n))) {
                kept->SetPosition(0);
                loaded.LoadFromStreamReusing(*kept, SpareBackground);
            } else {
                TFileStream file(UndoFileName(n), fmOpenRead);
                loaded.LoadFromStreamReusing(file, SpareBackground);
            }
            sizeChanged = loaded.Width() != BackgroundBitmap.Width() || loaded.Height() != BackgroundBitmap.Height();
            // The background as it is goes to the slot, copied straight into the writer's
            // stream; then the loaded picture takes its place without another copy.
            // A state the slot cannot take is not given up: the background then stays.
            if (StartWriter(
                    UndoFileName(n), UndoSlots[n].SwapBusy,
                    [](TMemoryStream& own) { CopyBitmapToStream(BackgroundBitmap, own); },
                    [n](bool complete) { WMUndoSwapSaved(n, complete); }, n)) {
                UndoSlots[n].Valid = false;
                BackgroundBitmap.Swap(loaded);
                SpareBackground.Swap(loaded);
            } else {
                sizeChanged = false;
            }
        } catch (const std::exception&) {
        }
    } else if (slotReady && layer == kTextLayersStep) {
        SwapTextLayersStep(n);
    } else if (slotReady && layer >= 1 && layer < kLayerSlots && FileExists(LayerFilePath(layer))) {
        try {
            TBitmap current;
            LoadLayerBitmap(false, layer, current);
            TMemoryStream previous;
            StoreBitmapInStream(current, previous);
            if (CopyFileReplacing(UndoFileName(n), LayerFilePath(layer))) {
                StartUndoSwapThread(UndoFileName(n), n, previous);
                std::swap(UndoSlots[n].Left, LayerX[layer]);
                std::swap(UndoSlots[n].Top, LayerY[layer]);
            }
        } catch (const std::exception&) {
        }
    }
    // The other layers the step's command moved or hid go back with its picture.
    if (slotReady)
        for (TLayerPlace& place : SlotPlaces[n]) {
            if (place.Layer < 1 || place.Layer > std::min(LayerCount, kMaxImageLayers)) continue;
            std::swap(place.Left, LayerX[place.Layer]);
            std::swap(place.Top, LayerY[place.Layer]);
            std::swap(place.Visible, LayerVisible[place.Layer]);
        }
    if (slotReady && !SlotPlaces[n].empty()) Call(LayerHooks.SyncLayerChecks);
    if (sizeChanged) Call(UndoHooks.InitPictureGeometry);
    WorkAreaRight = std::min(WorkAreaRight, BackgroundBitmap.Width());
    WorkAreaBottom = std::min(WorkAreaBottom, BackgroundBitmap.Height());
    Call(UndoHooks.RedrawCanvas);
    if (layer >= 1 && layer == CurrentLayer) Call(UndoHooks.SelectImageLayer, layer);
}

void Undo2Click() {
    if (Waiting) return;
    const int32_t slot = UndoRing.Undo();
    if (slot == 0) return;
    RestoreUndoStep(slot);
    ShowRingState();
}

void Redo2Click() {
    if (Waiting) return;
    const int32_t slot = UndoRing.Redo();
    if (slot == 0) return;
    Call(UndoHooks.SetHourglass, true);
    try {
        RestoreUndoStep(slot);
    } catch (...) {
        Call(UndoHooks.SetHourglass, false);
        throw;
    }
    Call(UndoHooks.SetHourglass, false);
    ShowRingState();
}

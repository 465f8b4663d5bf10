// The undo ring: before every edit a copy of the background or of one image layer goes
// into a numbered slot file of the work folder ("$undu" n ".bmp"), written by a short-lived
// background thread so the edit does not wait for the disk. Undo and Redo swap a slot with
// the current state; another thread writes the replaced state back into the slot.
//
// The writer threads copy their source on the main thread before they start (the picture as
// opened may be copied on the writer while the main thread only reads it), and report
// back through calls to the main thread; the busy markers are set and cleared on the main
// thread only. A slot counts as held only once its file was written completely.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <string>

#include "editing/document.h"
#include "editing/step_ring.h"

class TMemoryStream;

constexpr int kUndoSlots = 120;
constexpr int kDefaultUndoBufferSize = 60;
// How long a wait for a writer runs before it gives up.
constexpr int32_t kUndoWaitTimeoutMs = 60000;

struct TUndoSlot {
    int32_t Layer = 0;  // 0 = background; kDeletedLayer = never restored
    int32_t Slot = 0;
    int32_t Left = 0;
    int32_t Top = 0;
    std::atomic<bool> SaveBusy{false};
    std::atomic<bool> SwapBusy{false};
    // The slot file was written completely by the last writer.
    bool Valid = false;
};
// Slots 1..120 (entry 0 unused).
extern TUndoSlot UndoSlots[kUndoSlots + 1];
// Slot index arithmetic and history; its size is the "Undo Buffer" setting (1..120).
extern TStepRing UndoRing;

// What the ring asks of the main window and of the parts around it. Unset members do
// nothing.
struct TUndoHooks {
    std::function<void(bool enabled)> SetUndoEnabled;  // Undo item and button together
    std::function<void(bool enabled)> SetRedoEnabled;
    std::function<void(int32_t max, int32_t position)> ShowGauge;
    std::function<void(int32_t max, int32_t position)> ShowHistorySlider;
    // Canvas and undo actions off during a wait for a writer.
    std::function<void(bool enabled)> SetEditingEnabled;
    std::function<void()> ApplyPendingLayerResize;
    std::function<void()> InitPictureGeometry;  // after the background's size changed
    std::function<void()> RedrawCanvas;          // with recomposition
    std::function<void(int32_t layer)> SelectImageLayer;
    std::function<void(bool busy)> SetHourglass;
    // The copy of the picture as opened, which "Revert to Original" goes back to, could not
    // be written; why says what stood in the way.
    std::function<void(const std::string& why)> OriginalNotKept;
};
extern TUndoHooks UndoHooks;

std::string UndoFileName(int32_t slot);

// Records the state of image layer `layer` (0 = background) before an edit.
void SaveUndoStep(int32_t layer);
// At mouse-up: writes the step taken during the drag.
void FlushDeferredUndo(int32_t layer);
// True while UndoLayerStream holds image layer `layer` as it was when a canvas press took
// its step, until the step is written at mouse-up: the press may draw the layer from there
// instead of reading it once more.
bool UndoLayerStreamHolds(int32_t layer);
void Undo2Click();
void Redo2Click();
// Swaps slot UndoRing.Index() with the current state.
void RestoreUndoStep(int32_t slot);

// Thread starts: each copies its source before it returns. False when the thread could not
// be started; the slot (or flag) is then not busy.
bool StartUndoSaveThread(const std::string& file, int32_t slot, const TBitmap& bitmap);
bool StartUndoStreamSaveThread(const std::string& file, int32_t slot, TMemoryStream& stream);
bool StartUndoSwapThread(const std::string& file, int32_t slot, TMemoryStream& stream);
bool StartOriginalSaveThread(std::atomic<bool>& busy, const std::string& file, const TBitmap& bitmap,
                             int32_t parameter);

// Held by whoever started StartOriginalSaveBehind: Wait (or the end of its life) returns
// once the writer no longer reads the picture, which must not change before then.
class TPictureCopyWait {
public:
    TPictureCopyWait() = default;
    TPictureCopyWait(TPictureCopyWait&&) = default;
    TPictureCopyWait& operator=(TPictureCopyWait&&) = delete;
    ~TPictureCopyWait();
    void Wait();

private:
    friend TPictureCopyWait StartOriginalSaveBehind(std::atomic<bool>&, const std::string&, const TBitmap&);
    std::future<void> fCopied;
};
// StartOriginalSaveThread(busy, file, bitmap, 1) whose file is written straight from the
// picture on the writer thread while the caller goes on reading the picture (drawing it,
// composing it): the picture as opened reaches the screen without waiting for a copy, and
// no copy of it is held in memory.
[[nodiscard]] TPictureCopyWait StartOriginalSaveBehind(std::atomic<bool>& busy, const std::string& file,
                                                       const TBitmap& bitmap);

// The waits keep the user interface responsive (queued calls and Qt events run), refuse to
// nest, and give up after timeoutMs; true when what they waited for is done.
bool WaitForFileFree(const std::atomic<bool>& busy, const std::string& file,
                     int32_t timeoutMs = kUndoWaitTimeoutMs);
bool WaitForUndoSlot(int32_t slot, int32_t timeoutMs = kUndoWaitTimeoutMs);
bool AnyUndoSlotBusy();
bool WaitForUndoSaves(int32_t timeoutMs = kUndoWaitTimeoutMs);
// Inside one of the waits above.
bool UndoWaitRunning();

// A new project: empty ring of the default size, Undo and Redo off, gauge 0.
void ResetUndoRing();
// Changes the ring's size (1..120), keeping the steps that still fit.
void SetUndoBufferSize(int32_t size);

// No picture is open any more: the memory the ring keeps between steps (the streams of ended
// writers, kept to take the next step's copy, the streams made ahead for a large layer, the
// background a step replaced, a press's copies) and the layer cache are let go. Writers
// still at work keep theirs until they end.
void ReleaseUndoMemory();
// The bytes that memory takes now.
int64_t UndoMemoryHeld();

// The completion calls of the writer threads (the main window's message handlers).
void WMUndoSlotSaved(int32_t slot, bool complete);
void WMUndoSwapSaved(int32_t slot, bool complete);
void WMOriginalSaved(int32_t parameter);

// Copies a file to a new file beside the target and renames it over the target once it is
// complete; no prompt. False when the copy failed (the target is then unchanged).
bool CopyFileReplacing(const std::string& source, const std::string& target);

#include "browser/thumb_prefetch.h"

#include <cstring>
#include <string>
#include <system_error>

#include "imaging/ie_bitmap.h"
#include "platform/debug_log.h"

namespace {

bool SamePicture(TIEBitmap& a, TIEBitmap& b) {
    if (a.IsEmpty() && b.IsEmpty()) return true;
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat() ||
        a.RowLength() != b.RowLength())
        return false;
    const size_t row = static_cast<size_t>(a.RowLength());
    for (int32_t y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.GetScanline(y), b.GetScanline(y), row) != 0) return false;
    return true;
}

}  // namespace

TThumbPrefetch::TThumbPrefetch(size_t window, size_t workers)
    : fWindow(window), fWorkers(workers > 0 ? workers : 1) {}

TThumbPrefetch::~TThumbPrefetch() { Finish(); }

size_t TThumbPrefetch::Room() const {
    size_t open = 0;
    {
        std::lock_guard<std::mutex> lock(fLock);
        for (const auto& [serial, slot] : fSlots)
            if (slot->State == kWaiting || slot->State == kReading) ++open;
    }
    // Reads done but not taken count too, at a quarter, so that a browser whose order keeps
    // changing does not pile up results.
    const size_t held = fSlots.size() - open;
    const size_t used = open + held / 4;
    return used >= fWindow ? 0 : fWindow - used;
}

void TThumbPrefetch::Start(std::vector<TThumbAhead> thumbs) {
    std::vector<std::shared_ptr<TSlot>> slots;
    for (TThumbAhead& ahead : thumbs) {
        if (!ahead.Copy || ahead.Serial == 0 || Has(ahead.Serial)) continue;
        auto slot = std::make_shared<TSlot>();
        slot->Input.Assign(*ahead.Copy);
        slot->Input.Loaded = ahead.Copy->Loaded;
        fSlots.emplace(ahead.Serial, slot);
        slots.push_back(std::move(slot));
    }
    if (slots.empty()) return;
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (fEnding) return;  // never begun: Take drops them
        fQueue.insert(fQueue.end(), slots.begin(), slots.end());
    }
    fQueued.notify_all();
    // The threads start with the first reads, so that a folder served from the cache costs none.
    try {
        while (fThreads.size() < fWorkers) fThreads.emplace_back([this] { Work(); });
    } catch (const std::system_error& e) {
        // The reads go to the threads there are; with none, Take drops them and the loader
        // reads every file itself.
        WriteDebugLog(std::string("Reading ahead with ") + std::to_string(fThreads.size()) + " threads: " + e.what());
        fWorkers = fThreads.size();
    }
}

void TThumbPrefetch::Work() {
    for (;;) {
        std::shared_ptr<TSlot> slot;
        {
            std::unique_lock<std::mutex> lock(fLock);
            fQueued.wait(lock, [this] { return fEnding || !fQueue.empty(); });
            if (fEnding) return;  // what is left in the queue was dropped
            slot = std::move(fQueue.front());
            fQueue.pop_front();
            if (slot->State != kWaiting) continue;
            slot->State = kReading;
        }
        const bool failed = !Read(*slot);
        {
            std::lock_guard<std::mutex> lock(fLock);
            slot->Failed = failed;
            slot->State = kRead;
        }
        fDone.notify_all();
    }
}

bool TThumbPrefetch::Read(TSlot& slot) {
    try {
        slot.Result.Assign(slot.Input);
        slot.Result.Loaded = slot.Input.Loaded;
        slot.Result.LoadFromFile(slot.Input.FileName);
        return true;
    } catch (...) {
        // Whatever went wrong, the loader reads this file again itself in its turn and
        // reports the failure as it always has.
        return false;
    }
}

bool TThumbPrefetch::Take(uint64_t serial, TThumbEx& work) {
    const auto it = fSlots.find(serial);
    if (it == fSlots.end()) return false;
    const std::shared_ptr<TSlot> slot = it->second;
    fSlots.erase(it);
    {
        std::unique_lock<std::mutex> lock(fLock);
        if (slot->State == kWaiting) {
            // Not begun: the loader is as quick doing it itself as waiting for a free thread.
            slot->State = kDropped;
            return false;
        }
        fDone.wait(lock, [&] { return slot->State == kRead; });
        if (slot->Failed) return false;
    }
    if (!SameForLoad(slot->Input, work)) return false;
    const bool loaded = work.Loaded;
    work.Assign(slot->Result);
    work.Loaded = loaded;
    work.Tag = slot->Result.Tag;
    return true;
}

void TThumbPrefetch::DropWaiting() {
    std::lock_guard<std::mutex> lock(fLock);
    for (const auto& [serial, slot] : fSlots)
        if (slot->State == kWaiting) slot->State = kDropped;
    fQueue.clear();
}

void TThumbPrefetch::Finish() {
    DropWaiting();
    {
        std::lock_guard<std::mutex> lock(fLock);
        fEnding = true;
    }
    fQueued.notify_all();
    // A thread in the middle of a read finishes it first.
    for (std::thread& t : fThreads) t.join();
    fThreads.clear();
    fSlots.clear();
}

bool TThumbPrefetch::SameForLoad(const TThumbEx& a, const TThumbEx& b) {
    return a.FileName == b.FileName && a.FilePath == b.FilePath && a.FileExt == b.FileExt &&
           a.ShortName == b.ShortName && a.IDString == b.IDString && a.FileDate == b.FileDate &&
           a.FileSize == b.FileSize && a.ExifDate == b.ExifDate && a.XPTitle == b.XPTitle &&
           a.XPAuthor == b.XPAuthor && a.XPComment == b.XPComment && a.PictureWidth == b.PictureWidth &&
           a.PictureHeight == b.PictureHeight && a.PictureDpi == b.PictureDpi && a.ThumbSize == b.ThumbSize &&
           a.BufferSize == b.BufferSize && a.ResampleFilter == b.ResampleFilter &&
           a.DisplayFilter == b.DisplayFilter && a.BackColor == b.BackColor && a.FrameColor == b.FrameColor &&
           a.SelectedFrameColor == b.SelectedFrameColor && a.FrameSize == b.FrameSize &&
           a.BufferWidth == b.BufferWidth && a.BufferHeight == b.BufferHeight && a.Orientation == b.Orientation &&
           a.Selected == b.Selected && a.ClickPoint == b.ClickPoint && a.CheckedImage == b.CheckedImage &&
           a.UncheckedImage == b.UncheckedImage && a.InfoImage == b.InfoImage && a.RotateImage == b.RotateImage &&
           a.Checked == b.Checked && a.RotationMark == b.RotationMark && a.Options == b.Options &&
           a.CaptionLines == b.CaptionLines && a.CaptionFont == b.CaptionFont &&
           a.CaptionSettings == b.CaptionSettings && a.InFilter == b.InFilter &&
           SamePicture(*a.Buffer, *b.Buffer);
}

#include "browser/thumb_prefetch.h"

#include <oneapi/tbb/task_group.h>

#include <cstring>

#include "imaging/ie_bitmap.h"

struct TThumbPrefetch::TTasks {
    tbb::task_group Group;
};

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

TThumbPrefetch::TThumbPrefetch(size_t window) : fWindow(window), fTasks(std::make_unique<TTasks>()) {}

TThumbPrefetch::~TThumbPrefetch() { Finish(); }

size_t TThumbPrefetch::Room() const {
    size_t open = 0;
    for (const auto& [serial, slot] : fSlots) {
        std::lock_guard<std::mutex> lock(slot->Lock);
        if (slot->State == kWaiting || slot->State == kReading) ++open;
    }
    // Reads done but not taken count too, at a quarter, so that a browser whose order keeps
    // changing does not pile up results.
    const size_t held = fSlots.size() - open;
    const size_t used = open + held / 4;
    return used >= fWindow ? 0 : fWindow - used;
}

void TThumbPrefetch::Start(std::vector<TThumbAhead> thumbs) {
    for (TThumbAhead& ahead : thumbs) {
        if (!ahead.Copy || ahead.Serial == 0 || Has(ahead.Serial)) continue;
        auto slot = std::make_shared<TSlot>();
        slot->Input.Assign(*ahead.Copy);
        slot->Input.Loaded = ahead.Copy->Loaded;
        fSlots.emplace(ahead.Serial, slot);
        fTasks->Group.run([slot] { Read(*slot); });
    }
}

void TThumbPrefetch::Read(TSlot& slot) {
    {
        std::lock_guard<std::mutex> lock(slot.Lock);
        if (slot.State != kWaiting) return;
        slot.State = kReading;
    }
    bool failed = false;
    try {
        slot.Result.Assign(slot.Input);
        slot.Result.Loaded = slot.Input.Loaded;
        slot.Result.LoadFromFile(slot.Input.FileName);
    } catch (...) {
        // Whatever went wrong, the loader reads this file again itself in its turn and
        // reports the failure as it always has.
        failed = true;
    }
    {
        std::lock_guard<std::mutex> lock(slot.Lock);
        slot.Failed = failed;
        slot.State = kRead;
    }
    slot.Done.notify_all();
}

bool TThumbPrefetch::Take(uint64_t serial, TThumbEx& work) {
    const auto it = fSlots.find(serial);
    if (it == fSlots.end()) return false;
    const std::shared_ptr<TSlot> slot = it->second;
    fSlots.erase(it);
    {
        std::unique_lock<std::mutex> lock(slot->Lock);
        if (slot->State == kWaiting) {
            // Not begun: the loader is as quick doing it itself as waiting for a free core.
            slot->State = kDropped;
            return false;
        }
        slot->Done.wait(lock, [&] { return slot->State == kRead; });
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
    for (const auto& [serial, slot] : fSlots) {
        std::lock_guard<std::mutex> lock(slot->Lock);
        if (slot->State == kWaiting) slot->State = kDropped;
    }
}

void TThumbPrefetch::Finish() {
    DropWaiting();
    fTasks->Group.wait();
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

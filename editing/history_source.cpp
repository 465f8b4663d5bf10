#include "editing/history_source.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "editing/composition.h"
#include "editing/document.h"
#include "editing/layer_files.h"
#include "editing/undo_ring.h"
#include "effects/pixel_access.h"
#include "platform/debug_log.h"
#include "shell/services/app_paths.h"

namespace {

constexpr char kInitialFile[] = "$initial.bmp";

bool FileThere(const std::string& file) {
    std::error_code error;
    return std::filesystem::is_regular_file(file, error);
}

// picture drawn at (0, 0) over target, both 24-bit; what lies outside target is cut.
void DrawAtOrigin(const TBitmap& picture, TBitmap& target) {
    const int32_t w = std::min(picture.Width(), target.Width());
    const int32_t h = std::min(picture.Height(), target.Height());
    for (int32_t y = 0; y < h; ++y) std::memcpy(target.ScanLine(y), picture.ScanLine(y), static_cast<size_t>(w) * 3);
}

// The background, 24-bit, with picture over its top-left part.
void OverBackground(const TBitmap& picture, TBitmap& source) {
    TBitmap result;
    CopyBitmapInto(BackgroundBitmap, result);
    ConvertPixelFormat(result, pf24bit);
    TBitmap loaded;
    loaded.Assign(picture);
    ConvertPixelFormat(loaded, pf24bit);
    DrawAtOrigin(loaded, result);
    source.Assign(result);
}

}  // namespace

int32_t FindHistorySlot(int32_t start, int32_t sliderMaximum, int32_t layer,
                        const std::function<int32_t(int32_t slot)>& slotLayer) {
    // The slider's lowest position names the picture as opened: there is nothing to search.
    if (start < 1) return start;
    const auto matches = [&](int32_t slot) { return slot >= 1 && slot <= kUndoSlots && slotLayer(slot) == layer; };
    for (int32_t slot = start; slot >= 1; --slot)
        if (matches(slot)) return slot;
    // The slider's position p stands for slot p + 1, its maximum too.
    for (int32_t slot = std::min(sliderMaximum + 1, kUndoSlots); slot > start; --slot)
        if (matches(slot)) return slot;
    return start;
}

bool LoadHistorySource(TBitmap& source, int32_t slot) {
    if (slot >= 1 && slot <= kUndoSlots && !FileThere(UndoFileName(slot))) slot = -1;
    try {
        if (slot < 1 || slot > kUndoSlots) {
            const std::string file = WorkDir + kInitialFile;
            WaitForFileFree(OriginalSaveBusy, file);
            TBitmap opened;
            opened.LoadFromFile(file);
            OverBackground(opened, source);
        } else if (UndoSlots[slot].Layer == kTextLayersStep) {
            // A step of the text layers kept no picture: the picture then was the one now.
            CopyBitmapInto(BackgroundBitmap, source);
            ConvertPixelFormat(source, pf24bit);
        } else if (UndoSlots[slot].Layer == 0) {
            WaitForUndoSlot(slot);
            TBitmap stored;
            stored.LoadFromFile(UndoFileName(slot));
            // A step of a smaller picture (taken before the canvas grew) is widened with
            // the background as it is now, so the brush never paints undefined pixels.
            if (stored.Width() < BackgroundBitmap.Width() || stored.Height() < BackgroundBitmap.Height())
                OverBackground(stored, source);
            else {
                ConvertPixelFormat(stored, pf24bit);
                source.Assign(stored);
            }
        } else {
            WaitForUndoSlot(slot);
            BuildLayerPreviewOverBackground(source, UndoFileName(slot));
            ConvertPixelFormat(source, pf24bit);
        }
        return true;
    } catch (const std::exception& error) {
        WriteDebugLog(std::string("History brush: the earlier picture could not be read: ") + error.what());
        CopyBitmapInto(BackgroundBitmap, source);
        ConvertPixelFormat(source, pf24bit);
        return false;
    }
}

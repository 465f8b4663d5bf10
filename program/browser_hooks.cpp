#include <chrono>
#include <memory>

#include "browser/thumb.h"
#include "browser/thumb_cache.h"
#include "browser/thumb_image.h"
#include "editing/window/picture_files_popup.h"
#include "imaging/ie_bitmap.h"
#include "platform/debug_log.h"
#include "program/program_start.h"
#include "shell/services/app_paths.h"

namespace {

// The "Browse Pictures" pop-up's thumbnails come from the browser's thumbs, kept in the
// cache in the shared temporary folder. Each thread that makes thumbnails has its own
// connection; a cache that cannot be used now is tried again a little later.
QImage MakePictureThumbnail(const std::string& fileName, int size) {
    thread_local std::unique_ptr<TThumbCache> cache;
    thread_local std::chrono::steady_clock::time_point nextTry{};
    const auto now = std::chrono::steady_clock::now();
    if (!cache || cache->DBLocation != TempRootDir || (!cache->IsOpen() && now >= nextTry)) {
        cache = std::make_unique<TThumbCache>();
        cache->DBLocation = TempRootDir;
        if (!cache->Activate()) nextTry = now + std::chrono::seconds(10);
    }
    TThumbEx thumb;
    thumb.ResampleFilter = rfTriangle;
    thumb.BufferSize = size;
    thumb.ChangeThumbSize(size);
    try {
        cache->LoadThumb(thumb, fileName);
    } catch (const std::exception& e) {
        WriteDebugLog("No thumbnail for " + fileName + ": " + e.what());
        return {};
    }
    return ThumbBufferImage(*thumb.Buffer);
}

}  // namespace

void InstallBrowserHooks() {
    PictureFilesThumbMaker = MakePictureThumbnail;
}

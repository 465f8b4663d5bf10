#include "editing/layer_files.h"
#include "editing/layer_cache_streams.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <list>
#include <stdexcept>

#include "effects/mypix.h"
#include "io/editor/picture_loader.h"
#include "platform/arith.h"
#include "platform/big_block.h"
#include "platform/messages.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"
#include "platform/unaligned.h"
#include "shell/services/app_paths.h"
#include "shell/services/utility_routines.h"

TLayerCacheEntry LayerCache[kLayerSlots + 1];

namespace {

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

void DeleteIfThere(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);  // a file that cannot go is left behind
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A layer file being written on a writer thread. Kept by path, as the layers' names move
// with the layers while their files stay.
struct TPendingLayerFile {
    std::string Path;
    std::atomic<bool> Busy{false};
};
std::list<TPendingLayerFile> PendingLayerFiles;

// Whoever reads, replaces, renames or removes a layer file waits for its writer first.
void WaitForLayerFile(const std::string& path) {
    // A wait runs the event loop, which may come here again: entries go only at the outer level.
    static int32_t depth = 0;
    struct TDepth {
        TDepth() { ++depth; }
        ~TDepth() { --depth; }
    };
    {
        const TDepth inside;
        for (TPendingLayerFile& pending : PendingLayerFiles)
            if (pending.Path == path) WaitForFileWriter(pending.Busy);
    }
    if (depth == 0) std::erase_if(PendingLayerFiles, [](const TPendingLayerFile& p) { return !p.Busy; });
}

// The layer file from bytes, on a writer thread. A failed write is tried once more on the
// main thread; if that fails too, the user is told, and the cache keeps the bytes.
void WriteLayerFileBehind(const std::string& path, TMemoryStream& bytes) {
    WaitForLayerFile(path);
    std::unique_ptr<TMemoryStream> own = TakeLargeStream();
    own->SetPosition(0);
    CopyBigBlock(own->WriteSpace(bytes.Size()), bytes.Memory(), static_cast<size_t>(bytes.Size()));
    own->SetSize(own->Position());
    TPendingLayerFile& pending = PendingLayerFiles.emplace_back();
    pending.Path = path;
    const bool started = StartFileWriter(path, pending.Busy, own, [path](bool complete, TMemoryStream& written) {
        if (complete) return;
        try {
            WriteFileReplacing(path, written.Memory(), written.Size());
        } catch (const std::exception& e) {
            const std::string message = e.what();
            PostCall(ApplicationHandle, [message] { throw std::runtime_error(message); });
        }
    });
    if (!started) {
        PendingLayerFiles.pop_back();
        WriteFileReplacing(path, bytes.Memory(), bytes.Size());
    }
}

}  // namespace

void WaitForLayerFiles() {
    while (!PendingLayerFiles.empty()) {
        const std::string path = PendingLayerFiles.front().Path;
        WaitForLayerFile(path);
        if (!PendingLayerFiles.empty() && PendingLayerFiles.front().Path == path) return;  // timed out
    }
}

std::string LayerFilePath(int32_t layer) {
    if (layer < 1 || layer > kLayerSlots) return {};
    if (LayerFileNames[layer].empty()) AssignLayerFileName(layer);
    std::string path = WorkDir + LayerFileNames[layer] + ".bmp";
    if (!PendingLayerFiles.empty()) WaitForLayerFile(path);
    return path;
}

void AssignLayerFileName(int32_t layer) {
    if (layer < 1 || layer > kLayerSlots) return;
    // "zlayer" + n never meets the editor's own work files ("$undu", "maskobj", "layertemp",
    // "oggetto", ...); n is the first number no other layer uses, compared without case.
    for (int32_t n = 1;; ++n) {
        const std::string candidate = "zlayer" + std::to_string(n);
        bool taken = false;
        for (int32_t other = 1; other <= kLayerSlots && !taken; ++other)
            taken = other != layer && Lower(LayerFileNames[other]) == candidate;
        if (!taken) {
            LayerFileNames[layer] = candidate;
            return;
        }
    }
}

bool LayerFileExists(const std::string& fileName) { return FileExists(WorkDir + fileName + ".bmp"); }

void LoadLayerBitmap(bool split, int32_t layer, TBitmap& bitmap) {
    if (LayerCacheHasBitmap(layer))
        LoadLayerFromCache(layer, bitmap);
    else
        bitmap.LoadFromFile(LayerFilePath(layer));
    if (bitmap.PixelFormat() == pf32bit && split) PixelLibrary().AppendAlphaAsRightHalf(bitmap);
}

void TLayerCacheEntry::Drop() {
    Valid = 0;
    Bitmap.reset();
    Thumbnail.reset();
}

void SaveLayerBitmap(int32_t layer, TBitmap& bitmap) {
    if (bitmap.PixelFormat() != pf32bit) PixelLibrary().SplitRightHalfToAlpha(bitmap);
    // The cache never outlives the file it was read from: whoever reads the layer next,
    // the composition or a press's undo snapshot, reads what was written here.
    if (layer >= 0 && layer <= kLayerSlots) LayerCache[layer].Drop();
    bitmap.SaveToFile(LayerFilePath(layer));
}

void SaveLayerBitmapCached(int32_t layer, TBitmap& bitmap) {
    if (layer < 0 || layer > kLayerSlots) {
        SaveLayerBitmap(layer, bitmap);
        return;
    }
    if (bitmap.PixelFormat() != pf32bit) PixelLibrary().SplitRightHalfToAlpha(bitmap);
    TLayerCacheEntry& entry = LayerCache[layer];
    entry.Valid = 0;
    try {
        TBitmap thumbnail;
        int32_t w = 0, h = 0;
        ThumbnailSize(bitmap.Width(), bitmap.Height(), kThumbnailBoxWidth, kThumbnailBoxHeight, w, h);
        if (w != bitmap.Width() || h != bitmap.Height())
            PixelLibrary().ResizeBilinear32Into(bitmap, thumbnail, w, h);
        else
            CopyBitmapInto(bitmap, thumbnail);
        const std::string path = LayerFilePath(layer);  // the last write of the file is complete
        StoreLayerInCache(layer, &bitmap, &thumbnail);
        // The release of a stroke does not wait for the disk: the file is written behind,
        // from a copy of the cache's bytes.
        WriteLayerFileBehind(path, *entry.Bitmap);
    } catch (...) {
        entry.Drop();
        throw;
    }
}

void GetLayerBitmapSize(int32_t layer, int32_t& width, int32_t& height) {
    TPixelRows rows;
    if (LayerCacheHasBitmap(layer) && LayerStreamRows(*LayerCache[layer].Bitmap, rows)) {
        // The cache holds the file's bytes: no need to wait for the file being written.
        width = rows.Width;
        height = rows.Height;
        return;
    }
    const std::string path = LayerFilePath(layer);
    if (path.empty() || !FileExists(path)) return;
    std::string signature;
    int32_t w = 0, h = 0;
    uint16_t bits = 0;
    try {
        // The header's fields are signed 32-bit; a top-down file has a negative height,
        // which the reader gives as its absolute value.
        if (ReadBmpHeader(path, signature, w, h, bits) && signature == "BM") {
            width = w;
            height = h;
        }
    } catch (const std::exception&) {
    }
}

void SetLayerCacheState(bool valid, int32_t first, int32_t last) {
    ComposedValid = valid ? 1 : 0;
    if (!valid && PictureLoaded) ProjectSaved = false;
    if (first == -2 || first < -2 || first > kLayerSlots) return;
    if (first == -1) first = 0;
    if (last == -1) last = LayerCount;
    last = std::min(last, kLayerSlots);
    for (int32_t i = first; i <= last; ++i) {
        if (valid)
            LayerCache[i].Valid = 1;
        else
            LayerCache[i].Drop();
    }
}

bool LayerCacheHasBitmap(int32_t layer) {
    if (layer < 0 || layer > kLayerSlots) return false;
    const TLayerCacheEntry& entry = LayerCache[layer];
    return entry.Valid && entry.Bitmap && entry.Bitmap->Size() > 0;
}

void LoadLayerFromCache(int32_t layer, TBitmap& bitmap) {
    TMemoryStream& stream = *LayerCache[layer].Bitmap;
    stream.SetPosition(0);
    bitmap.LoadFromStream(stream);
}

bool LayerStreamRows(TMemoryStream& stream, TPixelRows& rows) {
    constexpr int64_t kRowsAt = 54;  // the 14-byte file header and the 40-byte info header
    const int64_t size = stream.Size();
    if (size < kRowsAt) return false;
    const uint8_t* p = stream.Memory();
    const int64_t width = static_cast<int32_t>(GetLE32(p + 18)), height = static_cast<int32_t>(GetLE32(p + 22));
    if (p[0] != 'B' || p[1] != 'M' || GetLE32(p + 10) != kRowsAt || GetLE32(p + 14) != 40 || GetLE16(p + 26) != 1 ||
        GetLE16(p + 28) != 32 || GetLE32(p + 30) != 0 || width <= 0 || height <= 0)
        return false;
    const int64_t rowLength = 4 * width;
    if ((size - kRowsAt) / height < rowLength) return false;
    rows.First = p + kRowsAt + (height - 1) * rowLength;
    rows.Stride = -rowLength;
    rows.Width = static_cast<int32_t>(width);
    rows.Height = static_cast<int32_t>(height);
    return true;
}

namespace {
void StoreInto(std::unique_ptr<TMemoryStream>& stream, const TBitmap& bitmap) {
    if (!stream) stream = std::make_unique<TMemoryStream>();
    // Sized once for the whole picture, so a smaller picture leaves no tail of the last one.
    StoreBitmapInStream(bitmap, *stream);
}
}  // namespace

void StoreLayerInCache(int32_t layer, const TBitmap* bitmap, const TBitmap* thumbnail) {
    if (!bitmap || layer < 0 || layer > kLayerSlots) return;
    StoreInto(LayerCache[layer].Bitmap, *bitmap);
    if (thumbnail) {
        StoreInto(LayerCache[layer].Thumbnail, *thumbnail);
        LayerCache[layer].Valid = 1;
    }
}

void StoreLayerThumbnailInCache(int32_t layer, const TBitmap& thumbnail) {
    if (layer < 0 || layer > kLayerSlots) return;
    StoreInto(LayerCache[layer].Thumbnail, thumbnail);
}

void ThumbnailSize(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight, int32_t& outWidth,
                   int32_t& outHeight) {
    outWidth = width;
    outHeight = height;
    if (width <= 0 || height <= 0 || (width <= boxWidth && height <= boxHeight)) return;
    const long double scale = std::min(static_cast<long double>(boxWidth) / width,
                                       static_cast<long double>(boxHeight) / height);
    outWidth = std::max(1, Round(width * scale));
    outHeight = std::max(1, Round(height * scale));
}

void LoadLayerThumbnail(bool split, int32_t layer, TBitmap& bitmap, int32_t boxHeight, int32_t boxWidth) {
    int32_t w = 0, h = 0;
    if (layer == 0) {
        CopyBitmapInto(BackgroundBitmap, bitmap);
        ThumbnailSize(bitmap.Width(), bitmap.Height(), boxWidth, boxHeight, w, h);
        if (w != bitmap.Width() || h != bitmap.Height()) PixelLibrary().ResizeBilinear24(bitmap, w, h);
    } else if (layer <= kLayerSlots && LayerCache[layer].Valid && LayerCache[layer].Thumbnail &&
               LayerCache[layer].Thumbnail->Size() > 0) {
        LayerCache[layer].Thumbnail->SetPosition(0);
        bitmap.LoadFromStream(*LayerCache[layer].Thumbnail);
    } else {
        LoadLayerBitmap(false, layer, bitmap);
        ThumbnailSize(bitmap.Width(), bitmap.Height(), boxWidth, boxHeight, w, h);
        if (w != bitmap.Width() || h != bitmap.Height()) PixelLibrary().ResizeBilinear32(bitmap, w, h);
    }
    if (bitmap.PixelFormat() == pf32bit && split) PixelLibrary().AppendAlphaAsRightHalf(bitmap);
}

void LoadLayerTransparencyAsGray(TBitmap& bitmap, int32_t layer) {
    TBitmap source;
    LoadLayerBitmap(false, layer, source);
    if (source.PixelFormat() != pf32bit) source.SetPixelFormat(pf32bit);
    bitmap.SetPixelFormat(pf8bit);
    bitmap.SetSize(source.Width(), source.Height());
    PixelLibrary().SetGrayPalette(bitmap);
    for (int32_t y = 0; y < source.Height(); ++y) {
        const uint8_t* from = source.ScanLine(y);
        uint8_t* to = bitmap.ScanLine(y);
        for (int32_t x = 0; x < source.Width(); ++x) to[x] = from[4 * x + 3];
    }
}

void CopyBitmapInto(const TBitmap& source, TBitmap& target) { target.Assign(source); }

void DeleteProjectWorkFiles(const TLayerWindowHooks& hooks) {
    if (hooks.ClearLayerControls) hooks.ClearLayerControls();
    for (int n = 0; n <= 120; ++n) {
        DeleteIfThere(WorkDir + "$undu" + std::to_string(n) + ".bmp");
        DeleteIfThere(WorkDir + "$undumask" + std::to_string(n) + ".bmp");
    }
    WaitForLayerFiles();  // a file written behind would come back after its removal
    for (int32_t i = 1; i <= std::min(LayerCount, kLayerSlots); ++i)
        if (!LayerFileNames[i].empty()) DeleteIfThere(LayerFilePath(i));
    if (hooks.WaitForOriginalSave) hooks.WaitForOriginalSave();
    for (const char* name : {"$initial.bmp", "layertemp.bmp", "maskobj.bmp"}) DeleteIfThere(WorkDir + name);
}

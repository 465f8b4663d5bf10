/*
 * Keeps objects as bitmap images in memory streams and works on that list. Import converts each
 * file to the 24-bit double-width layout and stores it; thumbnails and resizing restore a bitmap
 * from its stream, and resizing writes the result back to the same stream. Collections pass
 * through a TMultiPicsFormatHandler, whose blocks are copies, so the list and the handler share no
 * streams. ImportInProgress is global state that is set for the length of an import.
 */
#include "editing/objects_repository.h"

#include <numeric>

#include "editing/editor_helpers.h"
#include "editing/image_layers.h"
#include "editing/multi_pics_format.h"
#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "io/editor/picture_loader.h"
#include "platform/arith.h"
#include "platform/exception.h"
#include "platform/vcl_bitmap.h"

bool ImportInProgress = false;

namespace {

// Clears the flag on leaving the scope, also when an unreadable file throws. It does not count, so
// a nested import would clear it for the outer one.
struct TImportFlag {
    TImportFlag() { ImportInProgress = true; }
    ~TImportFlag() { ImportInProgress = false; }
};

// Saving and loading both start here, so description and check numbers agree. The handler cannot
// be copied; the braces build it directly in the caller's variable.
TMultiPicsFormatHandler RepositoryHandler() { return {TMultiPicsFormatHandler::kRepositoryDescription, 1, 0}; }

// Megabytes as fractions: objects smaller than one megabyte still count towards the budget.
double SizeInMB(int64_t bytes) { return static_cast<double>(bytes) / 1000000.0; }

}  // namespace

TObjectImportResult ImportFilesIntoRepository(TObjectStreams& streams, const std::vector<std::string>& fileList,
                                              bool clearFirst, int32_t kind) {
    TImportFlag importing;
    // Done before the sizes are summed, so that dropped objects do not use up the budget. An error
    // later on does not bring them back.
    if (clearFirst) streams.clear();
    TObjectImportResult result;
    int64_t existing = 0;
    for (auto& stream : streams) existing += stream->Size();
    double total = SizeInMB(existing);
    Tmypix pix;
    for (const std::string& name : fileList) {
        // Tested before a file is read, so the last object may pass the limit: at 29.5 MB a 4 MB
        // object is still added, and the files after it are skipped at 33.5 MB.
        if (total >= kRepositoryBudgetMB) {
            result.Skipped = true;
            continue;
        }
        TBitmap bitmap;
        switch (kind) {
        case oikObjectFile:
            bitmap.LoadFromFile(name);
            break;
        case oikPicture:
        case oikClipart:
            LoadPictureToBitmap(bitmap, name, "");
            break;
        case oikPng32:
        case oikBmp32:
            if (kind == oikPng32)
                LoadPngWithAlpha(bitmap, name);
            else
                LoadBitmapAs32Bit(bitmap, name);
            // A width of 0 marks a file without a 32-bit picture; it is noted and the import goes
            // on with the next one.
            if (bitmap.Width() == 0) {
                result.Not32Bit.push_back(name);
                continue;
            }
            // The alpha must move into the right half now, as the conversion to 24 bits below
            // drops the fourth byte.
            pix.AppendAlphaAsRightHalf(bitmap);
            break;
        default:
            throw EConvertError("Unknown import kind " + std::to_string(kind));
        }
        ConvertPixelFormat(bitmap, pf24bit);
        if (bitmap.Empty()) throw EInvalidGraphic("\"" + name + "\" holds no picture");
        const uint8_t* corner = bitmap.ScanLine(0);  // blue, green, red
        // Puts red in the lowest byte: blue 0x10, green 0x20, red 0x30 give 0x102030. It is taken
        // before the mask is added, while the bitmap is still the plain picture.
        const uint32_t key = corner[2] | (corner[1] << 8) | (corner[0] << 16);
        if (kind == oikPicture || kind == oikClipart) AppendColorKeyMask(bitmap, kind == oikClipart, key);
        auto stream = std::make_unique<TMemoryStream>();
        StoreBitmapInStream(bitmap, *stream);
        total += SizeInMB(stream->Size());
        streams.push_back(std::move(stream));
        ++result.Added;
    }
    return result;
}

// The indices must ascend without repeats for the subtraction to hold: with 1 and 3 selected, the
// second removal is at 3 - 1 = 2, where the old object 3 now stands. Indices outside the list are
// passed over and not counted.
void RemoveObjects(TObjectStreams& streams, const std::vector<int32_t>& selected) {
    int32_t removed = 0;
    for (const int32_t index : selected) {
        const int64_t at = int64_t{index} - removed;
        if (at < 0 || at >= static_cast<int64_t>(streams.size())) continue;
        streams.erase(streams.begin() + at);
        ++removed;
    }
}

void MakeObjectThumbnail(TMemoryStream& object, TBitmap& thumbnail) {
    RestoreBitmapFromStream(thumbnail, object);
    ConvertPixelFormat(thumbnail, pf24bit);
    const int32_t w = thumbnail.Width(), h = thumbnail.Height();
    const int32_t side = kObjectThumbnailSize;
    if (w > 0 && h > 0) {
        Tmypix pix;
        // The longer side becomes 80: 200 x 100 gives 80 x 40. For 400 x 2 the height rounds to 0
        // and is raised to 1.
        if (w > h)
            pix.ResizeNearest24(thumbnail, side, std::max<int32_t>(1, Round(static_cast<double>(h) * side / w)));
        else
            pix.ResizeNearest24(thumbnail, std::max<int32_t>(1, Round(static_cast<double>(w) * side / h)), side);
    }
    // Changes only the canvas, not the scale; the picture keeps its place at the top left.
    thumbnail.SetSize(side, side);
}

void ResizeObjects(TObjectStreams& streams, const std::vector<int32_t>& selected, int32_t percent) {
    // Checked before the loop, so a bad percentage leaves the objects untouched.
    if (percent < kMinObjectResizePercent || percent > kMaxObjectResizePercent)
        throw EConvertError(std::to_string(percent) + " is not a valid resize percentage");
    const double f = percent / 100.0;
    for (const int32_t index : selected) {
        if (index < 0 || index >= static_cast<int32_t>(streams.size())) continue;
        TMemoryStream& stream = *streams[static_cast<size_t>(index)];
        TBitmap object;
        RestoreBitmapFromStream(object, stream);
        // The width is that of one half, hence the division by 2: an object of 100 x 40 at 50
        // percent gets halves of 25 x 20.
        const int32_t newWidth = std::max<int32_t>(1, Round(object.Width() * f / 2));
        const int32_t newHeight = std::max<int32_t>(1, Round(object.Height() * f));
        ApplyEffectToObjectHalves(object, newWidth, newHeight, static_cast<int32_t>(TObjectResize::Lanczos3), 1);
        // Emptied first, or a smaller image would leave old bytes behind it.
        stream.Clear();
        StoreBitmapInStream(object, stream);
    }
}

void SaveObjectCollection(TObjectStreams& streams, const std::vector<int32_t>& selected, const std::string& fileName) {
    TMultiPicsFormatHandler handler = RepositoryHandler();
    TPicBlock block;
    for (const int32_t index : selected) {
        if (index < 0 || index >= static_cast<int32_t>(streams.size())) continue;
        // One block serves for each object because AddBlock copies it. Its prefix stays empty,
        // which matches the handler's PrefixSize of 0.
        block.Data.Clear();
        block.Data.CopyFrom(*streams[static_cast<size_t>(index)], 0);
        handler.AddBlock(block);
    }
    handler.SaveToFile(fileName);
}

void SaveObjectCollection(TObjectStreams& streams, const std::string& fileName) {
    std::vector<int32_t> all(streams.size());
    std::iota(all.begin(), all.end(), 0);
    SaveObjectCollection(streams, all, fileName);
}

// Works in two passes, checking the blocks first and appending after, so that a bad third object
// does not leave the first two in the list.
bool LoadObjectCollection(TObjectStreams& streams, const std::string& fileName, std::string& error) {
    TMultiPicsFormatHandler handler = RepositoryHandler();
    if (!handler.LoadFromFile(fileName)) {
        error = handler.LoadError();
        return false;
    }
    // Every block must be an object bitmap whose header fits its bytes before any is added.
    for (int32_t i = 0; i < handler.Count(); ++i) {
        TMemoryStream& data = handler.GetBlock(i)->Data;
        TBitmap object;
        try {
            object.LoadFromStream(data);
        } catch (const EInvalidGraphic& e) {
            error = "Object " + std::to_string(i + 1) + " of \"" + fileName + "\" is not a picture: " + e.Message();
            return false;
        }
        // An odd width cannot be split into equal colour and mask halves.
        if (object.Empty() || object.Width() % 2 != 0) {
            error = "Object " + std::to_string(i + 1) + " of \"" + fileName + "\" is not an object picture";
            return false;
        }
        data.SetPosition(0);
    }
    for (int32_t i = 0; i < handler.Count(); ++i) {
        auto stream = std::make_unique<TMemoryStream>();
        // Copied rather than moved, since the handler owns its blocks and frees them on return.
        stream->CopyFrom(handler.GetBlock(i)->Data, 0);
        streams.push_back(std::move(stream));
    }
    return true;
}

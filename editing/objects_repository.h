// The objects repository's work without its window: objects kept as BMP file images of the
// double-width object layout (colour left, mask right), imported within a memory budget,
// removed, resized, shown as thumbnails and saved to or loaded from collection files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/streams.h"

class TBitmap;

using TObjectStreams = std::vector<std::unique_ptr<TMemoryStream>>;

// Set while an import runs: making an object from a picture then leaves the current object.
extern bool ImportInProgress;

// No object is added once the objects take this many megabytes of 1,000,000 bytes.
constexpr int64_t kRepositoryBudgetMB = 30;
constexpr int32_t kObjectThumbnailSize = 80;
// The percent range of "Resize.."; 0 % would make objects of no pixels.
constexpr int32_t kMinObjectResizePercent = 1;
constexpr int32_t kMaxObjectResizePercent = 300;

inline constexpr const char* kRepositoryFullMessage =
    "Too many objects in memory or Objects are Too Large to be stored, some objects could not be imported into the Repository!";
inline constexpr const char* kNot32BitMessage =
    "This file is not a 32 bit pixel format PNG : Object could not be imported ";

// The import kinds.
enum TObjectImportKind : int32_t {
    oikObjectFile = 0,  // a BMP of the object layout
    oikPicture = 1,     // any picture, opaque
    oikClipart = 2,     // any picture, the colour of its top-left pixel transparent
    oikPng32 = 3,       // a PNG's alpha channel
    oikBmp32 = 4,       // a 32-bit BMP's fourth byte
};

struct TObjectImportResult {
    int32_t Added = 0;
    // Files the budget left out; the window shows kRepositoryFullMessage once when set.
    bool Skipped = false;
    // Files of kinds 3 and 4 without a 32-bit picture; the window shows kNot32BitMessage for each.
    std::vector<std::string> Not32Bit;
};

// Appends one object per file of fileList, in order. A file that cannot be read stops the
// import with its error; the objects added before it stay.
TObjectImportResult ImportFilesIntoRepository(TObjectStreams& streams, const std::vector<std::string>& fileList,
                                              bool clearFirst, int32_t kind);

// Removes the objects at the given indices (in list order, as selected): each index is
// taken after the removals before it have closed up the list.
void RemoveObjects(TObjectStreams& streams, const std::vector<int32_t>& selected);

// The 80 x 80 thumbnail of one object: the whole double-width picture scaled by nearest
// neighbour so that its longer side is 80, on a blank square.
void MakeObjectThumbnail(TMemoryStream& object, TBitmap& thumbnail);

// Scales both halves of the selected objects by percent (kMinObjectResizePercent ..
// kMaxObjectResizePercent) with the Lanczos3 resampler.
void ResizeObjects(TObjectStreams& streams, const std::vector<int32_t>& selected, int32_t percent);

// Writes the selected objects (in list order), or every object, to a collection file;
// an empty repository writes a collection of no objects.
void SaveObjectCollection(TObjectStreams& streams, const std::vector<int32_t>& selected, const std::string& fileName);
void SaveObjectCollection(TObjectStreams& streams, const std::string& fileName);
// Appends the objects of a collection file. A file of another kind, or one whose blocks are
// not objects, adds nothing and returns false with the reason in error.
[[nodiscard]] bool LoadObjectCollection(TObjectStreams& streams, const std::string& fileName, std::string& error);

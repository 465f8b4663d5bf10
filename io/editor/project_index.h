// The text index that describes a saved project (beside its ".zvp" file) and a parked one
// (in its folder): one value per line, CR LF line ends, layer tables after the picture's
// size, resolution and counts. Reading checks every count and length against what the
// files can hold; the bitmaps of a ".zvp" file are checked before they are loaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl_bitmap.h"

class TStream;

// The newest index version this editor reads and the one it writes.
inline constexpr int32_t kProjectIndexVersion = 3;
inline constexpr int32_t kMaxProjectImageLayers = 59;
inline constexpr int32_t kMaxProjectTextLayers = 29;
// The farthest a layer or a text may stand from the picture's corner, either way. Far beyond
// any picture, and small enough that positions, sizes and their differences add up in 32
// bits.
inline constexpr int32_t kMaxLayerPosition = 1 << 24;
// The largest font height or width, wave amplitude or period a text layer may have, either
// sign: ten times what the Layers window offers, and far below sizes whose text could not
// be drawn.
inline constexpr int32_t kMaxTextLayerMeasure = 30000;

extern const char kNewerProjectVersionMessage[];

struct TProjectImageLayer {
    std::string Name;
    int32_t Width = 0;
    int32_t Height = 0;
    int64_t ByteLength = 0;  // 0 in a parked index
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Transparency = 0;
    int32_t BlendMode = 0;
    std::string Visible = "true";  // as written: readers differ in how they take other spellings
};

struct TProjectTextLayer {
    std::string Text;
    std::string FontName;
    uint32_t Color = 0;
    int32_t FontHeight = 0;
    int32_t FontWidth = 0;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Transparency = 0;
    int32_t Angle = 0;
    int32_t WaveAmplitude = 0;
    int32_t WavePeriod = 0;
    std::string Visible = "true";
};

struct TProjectIndex {
    int32_t Version = kProjectIndexVersion;
    int32_t Width = 0;
    int32_t Height = 0;
    bool HasDpi = true;  // versions 1 and 2 have no resolution lines
    int32_t DpiX = 0;
    int32_t DpiY = 0;
    int64_t BackgroundLength = 0;
    std::vector<TProjectImageLayer> ImageLayers;
    std::vector<TProjectTextLayer> TextLayers;
};

enum class TIndexReadResult {
    Read,
    NotThere,  // the index cannot be opened, or its first line is no number
    Newer,     // written by a newer version; nothing else was read
};

// The index of a project file: its name with the extension replaced by ".dat".
std::string ProjectIndexName(const std::string& projectFile);

// Reads the index file; one that is not a regular file (a FIFO, a device, a folder) is
// NotThere. Throws EConvertError for a line that is no number, EReadError for an index that
// ends early, holds a line longer than any the editor writes (1 MiB) or a value out of its
// range (more than 59 image or 29 text layers, a negative length, a blend mode or
// transparency no layer can have, a position farther than kMaxLayerPosition, a text size or
// wave beyond kMaxTextLayerMeasure).
[[nodiscard]] TIndexReadResult ReadProjectIndex(const std::string& indexFile, TProjectIndex& index);
// The index in the version 3 layout, every line ended by CR LF.
std::string ProjectIndexText(const TProjectIndex& index);

// Appends one line and its CR LF end, as every line of the index and of a parked project's
// environment file ends.
void AppendCrLfLine(std::string& text, const std::string& line);
void AppendCrLfLine(std::string& text, int64_t value);

// Texts may hold line breaks, which would shift every later line of an index: a break is
// written as "\n" or "\r" and a backslash as "\\".
std::string EscapeLineBreaks(const std::string& text);
std::string UnescapeLineBreaks(const std::string& text);

// Loads the next length bytes of a project file as a BMP of bitsPerPixel (24 or 32) bits.
// Before anything is allocated the length is checked against the bytes that remain, and
// the BMP's header (signature, header size, dimensions, bit depth) against the length.
// Throws EReadError for a bitmap that fails, EInvalidGraphic for one the BMP reader refuses.
void LoadProjectBitmap(TStream& project, int64_t length, int32_t bitsPerPixel, TBitmap& into);

// A project file read into memory: its index, the background (pf24bit) and one 32-bit
// bitmap per image layer (version 1's double-width layers already joined with their mask).
struct TLoadedProject {
    TProjectIndex Index;
    TBitmap Background;
    std::vector<std::unique_ptr<TBitmap>> Layers;
};

// Reads the project file and its index completely, so that a caller can keep what it holds
// until the read has succeeded. NotThere and Newer read no bitmap; any fault of the files
// throws (see ReadProjectIndex and LoadProjectBitmap, and EFOpenError for a missing ".zvp").
[[nodiscard]] TIndexReadResult LoadProjectFile(const std::string& fileName, TLoadedProject& project);

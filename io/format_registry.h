// The one list of picture file formats that the input/output component knows: the built-in
// formats, the program's own extra readers, and the formats of input/output plug-ins.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TStream;
class TIEBitmap;
class TIOParamsVals;
struct TCodecProgress;

// Reads from the stream's position into the bitmap and parameters (the parameters only when
// paramsOnly); a bad file sets the progress record's abort flag.
using TIEReadRoutine = std::function<void(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params,
                                          TCodecProgress& progress, bool paramsOnly)>;
// Writes the bitmap at the stream's position.
using TIEWriteRoutine =
    std::function<void(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TCodecProgress& progress)>;
// True when the stream holds the format from its position on; fileType is the entry's own id.
using TIETryRoutine = std::function<bool(TStream& stream, int32_t fileType)>;

// The page of the image library's parameter dialog that serves a format (DialogPages).
enum TIEDialogPage : uint16_t {
    iedpJPEG = 4,
    iedpTIFF = 8,
    iedpGIF = 16,
    iedpBMP = 32,
    iedpPCX = 64,
    iedpPNG = 128,
    iedpTGA = 256,
    iedpJ2000 = 512,
};

// Format ids of the built-in formats.
enum : int32_t {
    ioUnknown = 0,
    ioTIFF = 1,
    ioGIF = 2,
    ioJPEG = 3,
    ioPCX = 4,
    ioBMP = 5,
    ioICO = 6,
    ioCUR = 7,
    ioPNG = 8,
    ioWMF = 9,
    ioEMF = 10,
    ioTGA = 11,
    ioPXM = 12,
    ioJP2 = 13,
    ioJ2K = 14,
    ioAVI = 15,
    ioWBMP = 16,
    ioPS = 17,
    ioPDF = 18,
    ioDCX = 19,
    ioRAW = 20,
    ioBMPRAW = 21,
    ioPSD = 24,
    ioIEV = 25,
    ioLYR = 26,
    ioALL = 27,
    ioDICOM = 28,
    ioPlugins = 4096,  // plug-in formats get ids from here on
};

class TIEFileFormatInfo {
public:
    int32_t FileType = 0;
    std::string FullName;
    // Extensions without dots, separated by ";" (upper case for the built-in entries).
    std::string Extensions;
    // The input/output component reads and writes the format with its own methods.
    bool Internal = false;
    uint16_t DialogPages = 0;
    TIEReadRoutine ReadRoutine;    // empty: cannot be read
    TIEWriteRoutine WriteRoutine;  // empty: cannot be written
    TIETryRoutine TryRoutine;
};

// The registry, in registration order; it owns its entries. Every lookup takes the first
// match, so the built-in entries are found before later ones with the same id or extension.
extern std::vector<std::unique_ptr<TIEFileFormatInfo>> FileFormatRegistry;

// The routines of the built-in entries: they only tell whether a direction exists; the
// component never reads, writes or detects a built-in format through them.
void PlaceholderRead(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TCodecProgress& progress,
                     bool paramsOnly);
void PlaceholderWrite(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TCodecProgress& progress);
bool PlaceholderTry(TStream& stream, int32_t fileType);

// Empties the registry and appends the 25 built-in entries in their order.
void BuildFileFormatRegistry();
// Frees every entry.
void FreeFileFormatRegistry();
// Appends the entry and returns its position; the registry takes ownership. No check of the
// id. A nil entry is refused (-1).
int32_t RegisterFileFormat(std::unique_ptr<TIEFileFormatInfo> info);
// Removes the first entry with that id; nothing happens when none has it.
void UnregisterFileFormat(int32_t fileType);
// The first entry with that id, else nil.
TIEFileFormatInfo* FindFileFormatInfo(int32_t fileType);
// The first entry that lists the extension (with or without its dot, any letter case), else nil.
TIEFileFormatInfo* FindFileFormatByExtension(const std::string& ext);
// The index-th (from 0) extension of the entry; empty for an absent id or an index past
// the last item.
std::string GetFileFormatExtension(int32_t fileType, int32_t index);
// The number of extensions of the entry, counted up to the first empty item.
int32_t GetFileFormatExtensionCount(int32_t fileType);
// The GIF entry can be read while the GIF LZW decoder hook is set and written while the
// encoder hook is set.
void UpdateGifFormatEntry();

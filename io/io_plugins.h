// Input/output plug-in libraries: shared libraries that bring file formats of their own
// (the interface they serve is io/io_plugin_abi.h). Each format of a loaded library is a
// registry entry from id 4096 on, read, written and detected through the routines below.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "io/io_plugin_abi.h"

class TStream;
class TIEBitmap;
class TIOParamsVals;
struct TCodecProgress;

// The program's own camera RAW library. The editor loads it at start-up in place of the
// built-in camera RAW format; thumbnails of its files fall back on its embedded-preview mode.
inline constexpr const char* kCameraRawPluginName = "camrawlib.so";

// The entry points of a plug-in library.
struct TIEIOPluginEntries {
    IEXExecuteReadProc ExecuteRead = nullptr;
    IEXExecuteWriteProc ExecuteWrite = nullptr;
    IEXExecuteTryProc ExecuteTry = nullptr;
    IEXAddParameterProc AddParameter = nullptr;
    IEXSetCallBacksProc SetCallBacks = nullptr;
    IEXInitializeProc Initialize = nullptr;
    IEXFinalizeProc Finalize = nullptr;
    IEXGetInfoProc GetInfo = nullptr;
    IEXSetInfoProc SetInfo = nullptr;
};

// One registered plug-in format (a library of three formats gives three records, each with
// its own reference to the library).
struct TIEIOPlugin {
    TIEIOPlugin() = default;
    ~TIEIOPlugin();
    TIEIOPlugin(const TIEIOPlugin&) = delete;
    TIEIOPlugin& operator=(const TIEIOPlugin&) = delete;

    void* LibraryHandle = nullptr;  // from dlopen; closed with the record
    TIEIOPluginEntries Entries;
    int32_t FileType = 0;           // the registry id: 4096 + the records before this one
    // Held around every context of the format; nil when the capabilities have IEX_CAP_NOLOCK.
    std::unique_ptr<std::mutex> Lock;
    int32_t Capabilities = 0;
    int32_t FormatIndex = 0;        // of this format inside its library
    std::string DLLName;            // as passed to LoadIOPlugin
    // The library exports IEX_UseCDECL. Recorded only: the platform has one calling convention.
    bool UseCDECL = false;
};

// What the callbacks of one open context work on; handed to the library as user data.
struct TIEIOPluginUserData {
    TCodecProgress* Progress = nullptr;  // its handler and Sender get the progress; nil: none
    TStream* Stream = nullptr;
    TIOParamsVals* Params = nullptr;     // nil: parameter requests are ignored
    // A callback met an error of the stream or of a handler: the operation has failed.
    bool Failed = false;
};

// The registered plug-in formats in registration order; created empty by the unit's
// start-up, freed by its shut-down.
extern std::unique_ptr<std::vector<std::unique_ptr<TIEIOPlugin>>> IOPluginList;

// Loads the library and registers each of its formats; the id of the last one registered,
// 0 when none was (a library of that file name is loaded already, it cannot be loaded, or
// it lacks an entry point). A bare name is looked for in the program's own folder first,
// then where the system looks for libraries. A library that reports fewer than one format
// registers its first only.
int32_t LoadIOPlugin(const std::string& dllName);
// Unregisters every plug-in format, closes the libraries and empties IOPluginList.
void FreeIOPlugins();
// True when a loaded library has the same file name (the folder aside; letter case counts).
bool IsIOPluginLoaded(const std::string& dllName);
// The record of that registry id, else nil.
TIEIOPlugin* FindIOPluginByFileType(int32_t fileType);

// The registry routines of a plug-in format; params' FILETYPE names the format. A failed
// read or write sets the progress record's abort flag.
void ReadIOPluginStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TCodecProgress& progress,
                        bool paramsOnly);
// A failed write (the library says so, or the stream refused bytes) sets the abort flag, so
// that a file save keeps the old file.
void WriteIOPluginStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TCodecProgress& progress);
bool TryIOPluginStream(TStream& stream, int32_t fileType);

// Exchanges the two bytes of each of the 3 x pixelCount 16-bit samples of the row.
void SwapRGB48Bytes(uint8_t* row, int64_t pixelCount);

// The get-parameter callback's copy: value into a buffer of IEX_PARAMETER_CAPACITY bytes,
// cut before a UTF-8 sequence that would not fit, always terminated.
void CopyPluginParameter(const std::string& value, char* buffer);

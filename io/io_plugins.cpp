/*
 * Opens plug-in libraries, registers a file format for each one they offer, and serves the reads,
 * writes and format tests of those formats. LoadIOPlugin must find IOPluginList already created;
 * it adds one entry per format, and the stream routines later find that entry by file type. Each
 * of them takes the format's lock, opens a context, lets the library pull or push bytes through
 * the callbacks, and closes the context again. The callbacks share one user data record, whose
 * Failed flag turns an error inside a callback into an abort. FreeIOPlugins unregisters the
 * formats before the libraries are closed.
 */
#include "io/io_plugins.h"

#include <dlfcn.h>

#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "platform/streams.h"
#include "imaging/color_ops.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/codec_routines.h"
#include "io/exif.h"
#include "io/format_registry.h"
#include "io/ie_streams.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/mem_stream.h"
#include "io/orientation.h"
#include "io/picture_size.h"
#include "platform/arith.h"
#include "platform/debug_log.h"
#include "platform/sysinfo.h"

// Null until some caller creates it, and the functions below accept that: lookups find nothing and
// LoadIOPlugin returns 0. Entries are held by pointer, so the address of a plug-in stays good
// while the list grows.
std::unique_ptr<std::vector<std::unique_ptr<TIEIOPlugin>>> IOPluginList;

// The entry points lie inside the library, so every context of this format must be finalized
// before its plug-in object goes. A library rejected by LookupEntries is closed here too.
TIEIOPlugin::~TIEIOPlugin() {
    if (LibraryHandle != nullptr) ::dlclose(LibraryHandle);
}

namespace {

// Decoders of RAW files issue many small reads; the plug-in reads through a buffer this big.
constexpr int32_t kPluginReadBuffer = 1048576;
// The longest format name or extension list taken from a library.
constexpr size_t kMaxPluginText = 4096;

// ---- callbacks ----

// No error may unwind through the library's frames: each callback turns one into the
// context's failure (and the debug log's line).
TIEIOPluginUserData& Data(void* userData) { return *static_cast<TIEIOPluginUserData*>(userData); }

// Runs body and returns its result; after an exception it returns the failed value instead. Failed
// is set here and not cleared again, so one bad call condemns the whole read or write even when
// the library ignores the short answer and carries on.
template <typename R, typename F>
R Guarded(void* userData, R failed, F&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& error) {
        WriteDebugLog(std::string("plug-in callback: ") + error.what());
    }
    Data(userData).Failed = true;
    return failed;
}

void IOPluginProgress(int32_t percent, void* userData) {
    TIEIOPluginUserData& data = Data(userData);
    if (data.Progress == nullptr || !data.Progress->OnProgress) return;
    // The bool is only there because Guarded needs a result type; the library gets nothing back
    // from this callback, and the other void callbacks do the same.
    Guarded(userData, false, [&] {
        data.Progress->OnProgress(data.Progress->Sender, percent);
        return true;
    });
}

// Stream is the buffered wrapper during a read, but the caller's own stream during a format test.
// A null buffer or a count of zero or less answers 0 without touching the stream and does not
// count as a failure.
int64_t IOPluginRead(void* buffer, int64_t count, void* userData) {
    if (buffer == nullptr || count <= 0) return 0;
    return Guarded(userData, int64_t{0}, [&] { return Data(userData).Stream->Read(buffer, count); });
}

int64_t IOPluginWrite(const void* buffer, int64_t count, void* userData) {
    if (buffer == nullptr || count <= 0) return 0;
    return Guarded(userData, int64_t{0}, [&] {
        const int64_t written = Data(userData).Stream->Write(buffer, count);
        // A medium that takes fewer bytes than asked is full or failing: the file is lost.
        if (written != count) Data(userData).Failed = true;
        return written;
    });
}

void IOPluginSetPosition(int64_t position, void* userData) {
    Guarded(userData, false, [&] {
        Data(userData).Stream->SetPosition(position);
        return true;
    });
}

int64_t IOPluginGetPosition(void* userData) {
    return Guarded(userData, int64_t{0}, [&] { return Data(userData).Stream->Position(); });
}

int64_t IOPluginGetSize(void* userData) {
    return Guarded(userData, int64_t{0}, [&] { return Data(userData).Stream->Size(); });
}

// Params is null during format detection, so the buffer keeps what the library put there and a
// default set before the call survives.
void IOPluginGetParameter(const char* name, char* valueBuffer, void* userData) {
    TIEIOPluginUserData& data = Data(userData);
    if (data.Params == nullptr || name == nullptr || valueBuffer == nullptr) return;
    Guarded(userData, false, [&] {
        CopyPluginParameter(data.Params->GetPropertyByName(name), valueBuffer);
        return true;
    });
}

void IOPluginSetParameter(const char* name, const char* value, void* userData) {
    TIEIOPluginUserData& data = Data(userData);
    if (data.Params == nullptr || name == nullptr || value == nullptr) return;
    Guarded(userData, false, [&] {
        data.Params->SetPropertyByName(name, value);
        return true;
    });
}

// ---- the library side ----

// An open context of one format: opened with its callbacks, closed on every way out.
class TPluginContext {
public:
    // With null userData no callbacks are set, which is enough for LoadIOPlugin, as it only asks
    // for information. Otherwise userData, and the stream and parameters it points to, must
    // outlive this object, because the library may call back until Finalize returns.
    TPluginContext(const TIEIOPlugin& plugin, TIEIOPluginUserData* userData) : fEntries(plugin.Entries) {
        fContext = fEntries.Initialize(plugin.FormatIndex);
        if (userData != nullptr)
            fEntries.SetCallBacks(fContext, IOPluginProgress, IOPluginRead, IOPluginWrite, IOPluginSetPosition,
                                  IOPluginGetPosition, IOPluginGetSize, IOPluginGetParameter, IOPluginSetParameter,
                                  userData);
    }
    ~TPluginContext() { fEntries.Finalize(fContext); }
    TPluginContext(const TPluginContext&) = delete;
    TPluginContext& operator=(const TPluginContext&) = delete;

    IEXContext Handle() const { return fContext; }
    void* Info(int32_t id) const { return fEntries.GetInfo(fContext, id); }
    // The integer at an info id; 0 when the library answers nil.
    int32_t Int(int32_t id) const {
        // Copied with memcpy because the library's address carries no promise of alignment for the
        // integer type.
        const void* p = Info(id);
        int32_t value = 0;
        if (p != nullptr) std::memcpy(&value, p, sizeof value);
        return value;
    }
    int64_t Int64(int32_t id) const {
        const void* p = Info(id);
        int64_t value = 0;
        if (p != nullptr) std::memcpy(&value, p, sizeof value);
        return value;
    }
    // Text at an info id, at most kMaxPluginText bytes; empty for nil.
    std::string Text(int32_t id) const {
        // strnlen stops at the limit, so a text without its terminating zero is cut at
        // kMaxPluginText bytes instead of being read on.
        const auto* p = static_cast<const char*>(Info(id));
        return p != nullptr ? std::string(p, ::strnlen(p, kMaxPluginText)) : std::string();
    }

private:
    // A reference into the plug-in object, not a copy: that object must stay alive until the
    // destructor has called Finalize.
    const TIEIOPluginEntries& fEntries;
    IEXContext fContext = 0;
};

// Holds the format's lock (when it has one) for the life of the object.
class TPluginLock {
public:
    explicit TPluginLock(const TIEIOPlugin& plugin) {
        // A format with IEX_CAP_NOLOCK has no mutex; fLock then stays empty and its destructor
        // does nothing. Declare this object before the TPluginContext, so that the context is
        // finalized while the lock is still held.
        if (plugin.Lock) fLock = std::unique_lock<std::mutex>(*plugin.Lock);
    }

private:
    std::unique_lock<std::mutex> fLock;
};

// A bare name is the program's own library first; dlopen's own search comes after.
void* OpenLibrary(const std::string& dllName) {
    // A named file must be a regular one: dlopen would wait on a FIFO for ever.
    if (dllName.find('/') == std::string::npos) {
        // RTLD_NOW makes a library with unresolved symbols fail here, not in the middle of a
        // decode, and RTLD_LOCAL keeps its symbols from satisfying those of libraries loaded
        // later. If the program's own copy exists but does not open, the search below still gets
        // its turn.
        const std::string own = ExecutableFolder() + dllName;
        if (IsRegularFileToRead(own))
            if (void* handle = ::dlopen(own.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
        return ::dlopen(dllName.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    return IsRegularFileToRead(dllName) ? ::dlopen(dllName.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
}

// T is deduced from the field, so the untyped address from dlsym is cast to exactly the type the
// entry is later called through.
template <typename T>
bool Lookup(void* handle, const char* name, T& entry) {
    entry = reinterpret_cast<T>(::dlsym(handle, name));
    return entry != nullptr;
}

bool LookupEntries(void* handle, TIEIOPluginEntries& e) {
    // Every lookup runs, so that a missing one is the only thing that fails.
    const bool all[] = {
        Lookup(handle, "IEX_ExecuteRead", e.ExecuteRead),   Lookup(handle, "IEX_ExecuteWrite", e.ExecuteWrite),
        Lookup(handle, "IEX_ExecuteTry", e.ExecuteTry),     Lookup(handle, "IEX_AddParameter", e.AddParameter),
        Lookup(handle, "IEX_SetCallBacks", e.SetCallBacks), Lookup(handle, "IEX_Initialize", e.Initialize),
        Lookup(handle, "IEX_Finalize", e.Finalize),         Lookup(handle, "IEX_GetInfo", e.GetInfo),
        Lookup(handle, "IEX_SetInfo", e.SetInfo),
    };
    for (bool found : all)
        if (!found) return false;
    return true;
}

// "/opt/x/a.so" gives "a.so"; a path without a slash comes back whole.
std::string FileNamePart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- reading ----

// The host's own metadata pass before the library decodes: the EXIF data of a TIFF-based
// file (with its resolution), else the embedded preview and maker fields, then the TIFF
// parameters' IPTC records.
void ReadHostMetadata(TStream& wrapper, TIOParamsVals& params) {
    wrapper.SetPosition(0);
    // The TIFF header may lie inside another container, so the result is an offset into the
    // stream; a negative one means there is none.
    const int64_t tiff = FindEmbeddedTIFFHeader(wrapper);
    if (tiff >= 0) {
        wrapper.SetPosition(tiff);
        ReadEXIFFromTIFFStream(wrapper, params);
        // EXIF resolution unit 3 is the centimetre, so the value is scaled to dots per inch: 118
        // per centimetre becomes 299.72 before Trunc.
        const double factor = params.EXIF_RESOLUTIONUNIT == 3 ? 2.54 : 1.0;
        params.SetDpiX(Trunc(static_cast<long double>(params.EXIF_XRESOLUTION() * factor)));
        params.SetDpiY(Trunc(static_cast<long double>(params.EXIF_YRESOLUTION() * factor)));
    } else {
        wrapper.SetPosition(0);
        CodecRoutines().ReadRawEmbeddedPreview(wrapper, params);
    }
    wrapper.SetPosition(0);
    {
        // A separate reader takes the TIFF parameters, so that only the IPTC records reach params
        // and the fields filled above are not overwritten.
        TImvoraIO tiffParams;
        tiffParams.ReadParamsFromStreamFormat(wrapper, ioTIFF);
        params.IPTC_INFO.Assign(&tiffParams.Params().IPTC_INFO);
    }
    // The library must find the stream at its start, as if no metadata pass had been made.
    wrapper.SetPosition(0);
}

void SetBitsFromKind(TIOParamsVals& params, int32_t kind) {
    struct Bits {
        int32_t BitsPerSample, SamplesPerPixel;
    };
    // Indexed by pixel kind, with a dummy entry for 0: kind 5 gives 8 bits in 3 samples, kind 8
    // gives 16 bits in 3. Kinds outside 1 to 8 leave both fields as they were.
    constexpr Bits kBits[] = {{0, 0}, {1, 1}, {8, 1}, {8, 1}, {16, 1}, {8, 3}, {32, 1}, {8, 4}, {16, 3}};
    if (kind < 1 || kind > 8) return;
    params.BITSPERSAMPLE = kBits[kind].BitsPerSample;
    params.SAMPLESPERPIXEL = kBits[kind].SamplesPerPixel;
}

// Copies the library's rows into the bitmap, in the bitmap's layout. False, with nothing
// copied, when what the library answered cannot be a picture of that size and kind.
bool CopyPluginRows(const uint8_t* data, int64_t dataSize, int32_t width, int32_t height, int32_t kind,
                    TIEBitmap& bitmap, const TIOParamsVals& params) {
    if (kind < 1 || kind >= IEPixelKindCount) return false;
    const auto pixelKind = static_cast<TIEPixelKind>(kind);
    const int64_t bits = IEBitsPerPixel[kind];
    // Rounded up to whole bytes in 64-bit arithmetic: 10 pixels of 1 bit take (10 + 7) / 8 = 2
    // bytes, 3 pixels of 24 bits take (72 + 7) / 8 = 9.
    const int64_t rowLen = (int64_t{width} * bits + 7) / 8;
    if (!IEPictureSizeAcceptable({width, height, bits, 1}, -1, 1)) return false;
    // The block must hold every row before any is read: 3 x 2 pixels of 24 bits need 9 * 2 = 18
    // bytes. A larger block is accepted and its tail ignored; a size the library did not report
    // reads as 0 and is refused.
    if (dataSize < rowLen * height) return false;

    std::unique_ptr<TIEBitmap> temporary;
    TIEBitmap* target = &bitmap;
    // Three ways to the bitmap: native mode keeps the library's kind, ie1g and ie24RGB are stored
    // directly, and the remaining kinds are collected in a temporary bitmap that is converted to
    // ie24RGB after the last row.
    if (params.ISNATIVEPIXELFORMAT) {
        if (!bitmap.Allocate(width, height, pixelKind)) return false;
    } else if (pixelKind == ie1g || pixelKind == ie24RGB) {
        if (!bitmap.Allocate(width, height, pixelKind)) return false;
    } else {
        if (!bitmap.Allocate(width, height, ie24RGB)) return false;
        temporary = std::make_unique<TIEBitmap>();
        if (!temporary->Allocate(width, height, pixelKind)) return false;
        target = temporary.get();
    }
    for (int32_t y = 0; y < height; ++y, data += rowLen) {
        uint8_t* row = target->GetScanline(y);
        // 24-bit rows come red first, 48-bit ones high byte first; the bitmap keeps blue
        // first and low bytes first, whichever way the picture reaches it.
        if (pixelKind == ie24RGB) {
            CopySwapRB(row, data, width);
            continue;
        }
        std::memcpy(row, data, static_cast<size_t>(rowLen));
        if (pixelKind == ieRGB48) SwapRGB48Bytes(row, width);
    }
    if (temporary) bitmap.CopyConvertFrom(temporary.get());
    return true;
}

// The library handed an encoded file: the component reads it by its content.
bool LoadEncodedResult(const std::vector<uint8_t>& file, TIEBitmap& bitmap, TIOParamsVals& params) {
    // The nested reader draws straight into the caller's bitmap, and its parameters are then
    // assigned to the caller's, since they describe the picture really decoded.
    TImvoraIO reader;
    reader.SetAttachedIEBitmap(&bitmap);
    TIEMemStream encoded(file.data(), static_cast<int64_t>(file.size()));
    reader.LoadFromStream(encoded);
    params.Assign(reader.Params());
    return !reader.Aborting();
}

// The read itself, inside the format's lock. An encoded file the library hands back is
// copied into encoded and read by the caller once the lock is left: detecting its format
// asks every plug-in format, this one too.
void ReadThroughPlugin(const TIEIOPlugin& plugin, TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params,
                       TCodecProgress& progress, bool paramsOnly, std::vector<uint8_t>& encoded) {
    // The order of these locals matters. They are destroyed in reverse, so the context is
    // finalized first, while the user data and the wrapper its callbacks use still exist and the
    // lock is still held.
    TPluginLock lock(plugin);
    TIEBufferedReadStream wrapper(stream, false, kPluginReadBuffer);
    TIEIOPluginUserData userData{&progress, &wrapper, &params};
    // Clears what an earlier attempt left, such as the failed preview read after which
    // ReadIOPluginStream goes on to another read with the same progress object.
    if (progress.AbortFlag != nullptr) *progress.AbortFlag = false;
    TPluginContext context(plugin, &userData);

    // Has to come before ExecuteRead, so that the library can already ask for these parameters
    // through the callback; the orientation step below relies on the EXIF fields too.
    if (context.Int(IEX_INFO_HOSTMETADATA) != 0) ReadHostMetadata(wrapper, params);
    plugin.Entries.ExecuteRead(context.Handle(), paramsOnly ? -1 : 0);

    const int32_t width = context.Int(IEX_INFO_WIDTH);
    const int32_t height = context.Int(IEX_INFO_HEIGHT);
    const int32_t kind = context.Int(IEX_INFO_PIXELKIND);
    const void* data = context.Info(IEX_INFO_DATA);
    params.WIDTH = width;
    params.HEIGHT = height;
    // The width alone decides whether an original size was given; the address is tested because
    // Int would answer 0 for nil.
    if (context.Info(IEX_INFO_ORIGINALWIDTH) != nullptr) {
        params.ORIGINALWIDTH = context.Int(IEX_INFO_ORIGINALWIDTH);
        params.ORIGINALHEIGHT = context.Int(IEX_INFO_ORIGINALHEIGHT);
    } else {
        params.ORIGINALWIDTH = width;
        params.ORIGINALHEIGHT = height;
    }
    SetBitsFromKind(params, kind);
    params.COLORMAP.clear();

    if (paramsOnly) return;
    bool loaded = false;
    if (data != nullptr && kind == 0) {
        const int64_t size = context.Int64(IEX_INFO_DATASIZE);
        if (size > 0) {
            const auto* bytes = static_cast<const uint8_t*>(data);
            // The block belongs to the library, and the context closes before the caller decodes
            // it, hence the copy.
            encoded.assign(bytes, bytes + size);
            loaded = true;
        }
    } else if (data != nullptr && width > 0 && height > 0) {
        loaded = CopyPluginRows(static_cast<const uint8_t*>(data), context.Int64(IEX_INFO_DATASIZE), width, height,
                                kind, bitmap, params);
        const int32_t orientation = params.EXIF_ORIENTATION();
        if (loaded && params.EXIF_HASEXIF && params.ENABLEADJUSTORIENTATION && orientation >= 2 && orientation <= 8) {
            ApplyEXIFOrientation(bitmap, orientation);
            // Upright now, and described so.
            params.WIDTH = bitmap.Width();
            params.HEIGHT = bitmap.Height();
            // EXIF orientations 5 to 8 exchange rows and columns, so a 6000 x 4000 picture becomes
            // 4000 x 6000 and the EXIF size must follow. Orientation is then set to 1, upright, so
            // that nobody turns the picture a second time.
            if (orientation >= 5) std::swap(params.EXIF_EXIFIMAGEWIDTH, params.EXIF_EXIFIMAGEHEIGHT);
            params.SetEXIF_Orientation(1);
        }
    }
    if (!loaded || userData.Failed) {
        progress.Abort();
        // An empty vector tells ReadIOPluginStream that there is nothing more to decode.
        encoded.clear();
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------

void CopyPluginParameter(const std::string& value, char* buffer) {
    // Keeps one byte for the terminating zero, so at most 4095 bytes are copied. If a three-byte
    // character starts at index 4094, value[4095] is a continuation byte, n steps back to 4094 and
    // the whole character is dropped. The caller's buffer must have IEX_PARAMETER_CAPACITY bytes.
    size_t n = value.size();
    if (n > IEX_PARAMETER_CAPACITY - 1) {
        n = IEX_PARAMETER_CAPACITY - 1;
        // Back to the start of the UTF-8 sequence that would be cut.
        while (n > 0 && (static_cast<uint8_t>(value[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
}

// Works in place on three samples per pixel, so the row must hold pixelCount * 6 bytes. The bytes
// 12 34 become 34 12; a second call restores them.
void SwapRGB48Bytes(uint8_t* row, int64_t pixelCount) {
    for (int64_t i = 0; i < pixelCount * 3; ++i, row += 2) std::swap(row[0], row[1]);
}

// Compares file names without their folders, so the same name under another path counts as loaded.
bool IsIOPluginLoaded(const std::string& dllName) {
    if (!IOPluginList) return false;
    const std::string name = FileNamePart(dllName);
    for (const auto& plugin : *IOPluginList)
        if (FileNamePart(plugin->DLLName) == name) return true;
    return false;
}

TIEIOPlugin* FindIOPluginByFileType(int32_t fileType) {
    if (!IOPluginList) return nullptr;
    for (const auto& plugin : *IOPluginList)
        if (plugin->FileType == fileType) return plugin.get();
    return nullptr;
}

// Returns the file type of the last format registered, or 0 when none was. If a later format fails
// to open, those registered before it stay and the last of them is the result.
int32_t LoadIOPlugin(const std::string& dllName) {
    if (!IOPluginList || IsIOPluginLoaded(dllName)) return 0;
    int32_t result = 0;
    int32_t formatIndex = 0;
    bool done = false;
    do {
        // Each format opens the library again. The system counts the opens, so each entry owns a
        // handle of its own and closes it independently.
        auto plugin = std::make_unique<TIEIOPlugin>();
        plugin->LibraryHandle = OpenLibrary(dllName);
        if (plugin->LibraryHandle == nullptr) {
            // A name that is no regular file never reaches dlopen, which then has no error to give.
            const char* why = ::dlerror();
            WriteDebugLog("LoadIOPlugin: " + (why ? std::string(why) : dllName + ": not a regular file"));
            break;
        }
        plugin->UseCDECL = ::dlsym(plugin->LibraryHandle, "IEX_UseCDECL") != nullptr;
        if (!LookupEntries(plugin->LibraryHandle, plugin->Entries)) break;
        plugin->DLLName = dllName;
        // Numbers follow the list's length: with two formats loaded, the next gets ioPlugins + 2.
        // They stay unique because entries are only appended, or all removed at once by
        // FreeIOPlugins.
        plugin->FileType = ioPlugins + static_cast<int32_t>(IOPluginList->size());
        plugin->FormatIndex = formatIndex;

        // Stays open to the end of this pass, after plugin has been moved into the list. The move
        // passes on the pointer only, so the entries this context refers to stay where they are.
        TPluginContext context(*plugin, nullptr);
        const int32_t count = context.Int(IEX_INFO_FORMATCOUNT);
        auto info = std::make_unique<TIEFileFormatInfo>();
        info->FileType = plugin->FileType;
        info->FullName = context.Text(IEX_INFO_FULLNAME);
        info->Extensions = context.Text(IEX_INFO_EXTENSIONS);
        info->Internal = false;
        info->DialogPages = 0;
        plugin->Capabilities = context.Int(IEX_INFO_CAPABILITIES);
        if (plugin->Capabilities & IEX_CAP_READ) {
            info->ReadRoutine = ReadIOPluginStream;
            info->TryRoutine = TryIOPluginStream;
        }
        if (plugin->Capabilities & IEX_CAP_WRITE) info->WriteRoutine = WriteIOPluginStream;
        // One mutex per format, not per library: contexts of two different formats from the same
        // library may be open together.
        if (!(plugin->Capabilities & IEX_CAP_NOLOCK)) plugin->Lock = std::make_unique<std::mutex>();
        result = plugin->FileType;
        IOPluginList->push_back(std::move(plugin));
        RegisterFileFormat(std::move(info));

        // With a count of 3 the passes use indexes 0, 1 and 2; with 0 the first pass gives 1 >= 0
        // and ends the loop.
        ++formatIndex;
        // A library that reports no format count still has the one just registered.
        done = formatIndex >= count;
    } while (!done);
    return result;
}

void FreeIOPlugins() {
    if (!IOPluginList) return;
    // Unregistering comes first, so that no registered format is left pointing at a plug-in that
    // clear has destroyed.
    for (const auto& plugin : *IOPluginList) UnregisterFileFormat(plugin->FileType);
    IOPluginList->clear();
}

void ReadIOPluginStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TCodecProgress& progress,
                        bool paramsOnly) {
    const TIEIOPlugin* plugin = FindIOPluginByFileType(params.FILETYPE);
    if (plugin == nullptr) return;
    if (params.GETTHUMBNAIL) {
        // The file's own preview first (EXIF or embedded), then the library's preview mode.
        if (params.EXIF_THUMBNAIL) params.EXIF_THUMBNAIL->FreeImage(true);
        // Switched off for the nested call, which would otherwise enter this branch again without
        // end. That call reads parameters only, yet its metadata pass can fill EXIF_THUMBNAIL; the
        // old thumbnail was freed above so that a stale one is not mistaken for this file's.
        params.SetGetThumbnail(false);
        ReadIOPluginStream(stream, bitmap, params, progress, true);
        params.SetGetThumbnail(true);
        if (params.EXIF_THUMBNAIL && !params.EXIF_THUMBNAIL->IsEmpty()) {
            bitmap.Assign(params.EXIF_THUMBNAIL.get());
            return;
        }
        if (plugin->DLLName == kCameraRawPluginName) {
            // A copy, since the next line overwrites the field. Restore puts it back, and the
            // thumbnail flag with it, even if the nested read throws.
            const std::string extra = params.RAW_EXTRAPARAMS;
            params.RAW_EXTRAPARAMS = "-e";
            params.SetGetThumbnail(false);
            {
                // The caller's options come back whatever happens.
                struct Restore {
                    TIOParamsVals& Params;
                    const std::string Extra;
                    ~Restore() {
                        Params.SetGetThumbnail(true);
                        Params.RAW_EXTRAPARAMS = Extra;
                    }
                } restore{params, extra};
                ReadIOPluginStream(stream, bitmap, params, progress, false);
            }
            // A preview that failed is not final: control goes on to an ordinary read from the
            // start of the stream.
            if (!progress.Aborting()) return;
        }
        stream.SetPosition(0);
    }
    // Filled under the format's lock but decoded after ReadThroughPlugin has returned and released
    // it. Decoding inside would ask for the same mutex again during format detection.
    std::vector<uint8_t> encoded;
    ReadThroughPlugin(*plugin, stream, bitmap, params, progress, paramsOnly, encoded);
    if (!encoded.empty() && !LoadEncodedResult(encoded, bitmap, params)) progress.Abort();
}

void WriteIOPluginStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TCodecProgress& progress) {
    const TIEIOPlugin* plugin = FindIOPluginByFileType(params.FILETYPE);
    if (plugin == nullptr) return;
    TIEIOPluginUserData userData{&progress, &stream, &params};
    if (progress.AbortFlag != nullptr) *progress.AbortFlag = false;

    int32_t width = bitmap.Width();
    int32_t height = bitmap.Height();
    const TIEPixelKind kind = bitmap.PixelFormat();
    int32_t kindCode = kind & 0x7F;
    // The packed row length the library expects, by the same rounding as in CopyPluginRows. 24-bit
    // rows are turned to red first below; 48-bit rows go out unchanged, low byte first.
    const int64_t rowLen = (int64_t{width} * IEBitsPerPixel[kind] + 7) / 8;
    std::vector<uint8_t> rows;
    try {
        rows.resize(static_cast<size_t>(rowLen * height));
    } catch (const std::bad_alloc&) {
        progress.Abort();
        return;
    }
    uint8_t* out = rows.data();
    for (int32_t y = 0; y < height; ++y, out += rowLen) {
        if (kind == ie24RGB)
            CopySwapRB(out, bitmap.GetScanline(y), width);
        else
            std::memcpy(out, bitmap.GetScanline(y), static_cast<size_t>(rowLen));
    }
    int64_t size = static_cast<int64_t>(rows.size());

    // Taken only after the rows are packed, so other threads wait for the library's work and not
    // for the copying.
    TPluginLock lock(*plugin);
    int32_t written = 0;
    {
        // SetInfo receives addresses, so the variables and rows behind them are declared outside
        // this block and outlive the context.
        TPluginContext context(*plugin, &userData);
        plugin->Entries.SetInfo(context.Handle(), IEX_INFO_WIDTH, &width);
        plugin->Entries.SetInfo(context.Handle(), IEX_INFO_HEIGHT, &height);
        plugin->Entries.SetInfo(context.Handle(), IEX_INFO_PIXELKIND, &kindCode);
        plugin->Entries.SetInfo(context.Handle(), IEX_INFO_DATASIZE, &size);
        plugin->Entries.SetInfo(context.Handle(), IEX_INFO_DATA, rows.data());
        written = plugin->Entries.ExecuteWrite(context.Handle());
    }
    // Judged after the block above has finalized the context, so a write that fails while the
    // library is finishing up still counts.
    if (written == 0 || userData.Failed) progress.Abort();
}

bool TryIOPluginStream(TStream& stream, int32_t fileType) {
    const TIEIOPlugin* plugin = FindIOPluginByFileType(fileType);
    if (plugin == nullptr) return false;
    // Detection has neither progress nor parameters; the callbacks test for these nulls and do
    // nothing.
    TIEIOPluginUserData userData{nullptr, &stream, nullptr};
    TPluginLock lock(*plugin);
    TPluginContext context(*plugin, &userData);
    // The answer is taken before the context is finalized and the lock released, in that order.
    return plugin->Entries.ExecuteTry(context.Handle()) != 0;
}

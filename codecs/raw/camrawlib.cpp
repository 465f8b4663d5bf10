// "camrawlib.so": the program's camera RAW decoder as an input/output plug-in library. The
// editor loads it at start-up in place of the built-in camera RAW format, so RAW files and
// their thumbnails open through the plug-in interface (io/io_plugin_abi.h).
//
// The library holds its own copy of the decoder and of the image library under it; it reads
// the file through the host's stream callbacks and its options through the parameter
// callback, by name. RAW_EXTRAPARAMS may hold "-e" (hand back the picture the camera
// embedded in the file instead of decoding the sensor data); the editor's "-H n", "-C r b"
// and "-n d" are accepted and ignored, as the decoder has no highlight recovery,
// chromatic aberration correction or denoising.
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/raw/camera_raw.h"
#include "codecs/register_codecs.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/image_pack.h"
#include "io/io_params.h"
#include "io/io_plugin_abi.h"
#include "platform/streams.h"

#define CAMRAW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char kFullName[] = "Camera RAW";
// The camera RAW extensions of the whole program.
const char kExtensions[] = "RAW;NEF;CRW;CR2;PEF;RAF;X3F;MRW;SRF;DCR;ARW;SR2;ORF;BAY;DNG";

// The options read from the host, by name.
constexpr const char* kOptionNames[] = {
    "RAW_HALFSIZE",    "RAW_GAMMA",         "RAW_BRIGHT",          "RAW_REDSCALE",
    "RAW_BLUESCALE",   "RAW_QUICKINTERPOLATE", "RAW_USEAUTOWB",    "RAW_USECAMERAWB",
    "RAW_FOURCOLORRGB", "RAW_AUTOADJUSTCOLORS", "RAW_GETEXIFTHUMBNAIL", "ISNATIVEPIXELFORMAT",
};

// What the decoder found that the host's record should hold too.
constexpr const char* kResultNames[] = {"RAW_CAMERA", "EXIF_MAKE", "EXIF_MODEL", "DPIX", "DPIY"};

// The host's stream, read-only, through the callbacks.
class TCallbackStream : public TStream {
public:
    explicit TCallbackStream(const IEXCallbacks& callbacks) : fCallbacks(callbacks) {}
    int64_t Read(void* buffer, int64_t count) override {
        return count > 0 ? fCallbacks.Read(buffer, count, fCallbacks.UserData) : 0;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        int64_t target = offset;
        if (origin == soCurrent) {
            if (offset == 0) return fCallbacks.GetPosition(fCallbacks.UserData);
            target += fCallbacks.GetPosition(fCallbacks.UserData);
        } else if (origin == soEnd) {
            target += Size();
        }
        fCallbacks.SetPosition(target, fCallbacks.UserData);
        return fCallbacks.GetPosition(fCallbacks.UserData);
    }
    int64_t Size() override { return fCallbacks.GetSize(fCallbacks.UserData); }

private:
    const IEXCallbacks& fCallbacks;
};

struct TContext {
    IEXCallbacks Callbacks;
    // Answers.
    int32_t Width = 0, Height = 0, Kind = 0;
    int32_t Capabilities = IEX_CAP_READ;
    int32_t HostMetadata = 1;
    int32_t FormatCount = 1;
    int64_t DataSize = 0;
    // The decoded picture, and its rows in the interface's layout (in its memory or in Rows).
    TIEBitmap Bitmap;
    std::unique_ptr<uint8_t[]> Rows;
    uint8_t* Data = nullptr;
};

// The library's own image library starts with the first context and shuts down when the
// library is unloaded (before the objects it uses, which were made before it).
struct TLibraryRun {
    TLibraryRun() {
        RegisterAllCodecs();
        StartUpImagePack();
    }
    ~TLibraryRun() { ShutDownImagePack(); }
};

void StartLibrary() { static TLibraryRun run; }

std::string Parameter(const IEXCallbacks& c, const char* name) {
    std::string value(IEX_PARAMETER_CAPACITY, '\0');
    c.GetParameter(name, value.data(), c.UserData);
    value.resize(std::strlen(value.c_str()));
    return value;
}

// "-e" asks for the embedded picture; every other option, with its numbers, is ignored.
bool WantsEmbeddedPreview(const std::string& extraParams) {
    std::istringstream words(extraParams);
    std::string word;
    while (words >> word)
        if (word == "-e") return true;
    return false;
}

void ReadOptions(const IEXCallbacks& c, TIOParamsVals& params) {
    for (const char* name : kOptionNames) {
        const std::string value = Parameter(c, name);
        if (!value.empty() && value != "INVALID PROPERTY") params.SetPropertyByName(name, value);
    }
    if (WantsEmbeddedPreview(Parameter(c, "RAW_EXTRAPARAMS"))) params.SetRAW_GetExifThumbnail(true);
}

// One row in the interface's layout, in place: 24-bit pixels red first, 48-bit samples
// high byte first.
void ToInterfaceOrder(uint8_t* row, int32_t width, TIEPixelKind kind) {
    if (kind == ie24RGB) {
        for (int32_t x = 0; x < width; ++x, row += 3) std::swap(row[0], row[2]);
    } else if (kind == ieRGB48) {
        for (int64_t i = 0; i < int64_t{width} * 3; ++i, row += 2) std::swap(row[0], row[1]);
    }
}

// The picture in the interface's layout: rows top to bottom without padding. The decoded
// picture is rearranged in its own memory when it is one block (a picture of 24 megapixels
// would otherwise take another 72 MB of fresh memory, whose first touch costs more than the
// rest of the hand-over); else the rows are copied into rows.
uint8_t* PackRows(TIEBitmap& bitmap, std::unique_ptr<uint8_t[]>& rows, int64_t& size) {
    const int32_t width = bitmap.Width();
    const int32_t height = bitmap.Height();
    const TIEPixelKind kind = bitmap.PixelFormat();
    const int64_t rowLen = (int64_t{width} * IEBitsPerPixel[kind] + 7) / 8;
    const int64_t stride = bitmap.RowLength();
    size = rowLen * height;
    // The rows of an in-memory block lie bottom-up, stride bytes apart.
    uint8_t* base = bitmap.Location() == ieInMemory ? bitmap.GetScanline(height - 1) : nullptr;
    if (base != nullptr && bitmap.GetScanline(0) == base + stride * (height - 1)) {
        std::vector<uint8_t> spare(static_cast<size_t>(stride));
        for (int64_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
            std::memcpy(spare.data(), base + top * stride, static_cast<size_t>(stride));
            std::memcpy(base + top * stride, base + bottom * stride, static_cast<size_t>(stride));
            std::memcpy(base + bottom * stride, spare.data(), static_cast<size_t>(stride));
        }
        // Each row moves down to its packed place, never over a row still to move.
        for (int64_t y = 0; y < height; ++y) {
            std::memmove(base + y * rowLen, base + y * stride, static_cast<size_t>(rowLen));
            ToInterfaceOrder(base + y * rowLen, width, kind);
        }
        return base;
    }
    rows.reset(new uint8_t[static_cast<size_t>(size)]);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = rows.get() + y * rowLen;
        std::memcpy(out, bitmap.GetScanline(y), static_cast<size_t>(rowLen));
        ToInterfaceOrder(out, width, kind);
    }
    return rows.get();
}

void Decode(TContext& context, bool paramsOnly) {
    const IEXCallbacks& c = context.Callbacks;
    TIOParamsVals params;
    ReadOptions(c, params);
    TCallbackStream stream(c);
    TIEBitmap& bitmap = context.Bitmap;
    bool aborting = false;
    TCodecProgress progress;
    progress.OnProgress = [&c](TObject*, int32_t percent) { c.Progress(percent, c.UserData); };
    progress.AbortFlag = &aborting;
    stream.SetPosition(0);
    DecodeCameraRawStream(stream, &bitmap, params, paramsOnly, progress);
    if (aborting) return;

    for (const char* name : kResultNames) {
        const std::string value = params.GetPropertyByName(name);
        if (!value.empty() && value != "0") c.SetParameter(name, value.c_str(), c.UserData);
    }
    context.Width = params.WIDTH;
    context.Height = params.HEIGHT;
    context.Kind = params.BITSPERSAMPLE == 16 ? ieRGB48 : ie24RGB;
    if (paramsOnly || bitmap.IsEmpty()) return;
    context.Width = bitmap.Width();
    context.Height = bitmap.Height();
    context.Kind = bitmap.PixelFormat();
    context.Data = PackRows(bitmap, context.Rows, context.DataSize);
}

}  // namespace

CAMRAW_EXPORT IEXContext IEX_Initialize(int32_t) {
    StartLibrary();
    return reinterpret_cast<IEXContext>(new TContext);
}

CAMRAW_EXPORT void IEX_Finalize(IEXContext context) { delete reinterpret_cast<TContext*>(context); }

CAMRAW_EXPORT void IEX_SetCallBacks(IEXContext context, IEXProgressCallback progress, IEXReadCallback read,
                                    IEXWriteCallback write, IEXSetPositionCallback setPosition,
                                    IEXGetPositionCallback getPosition, IEXGetSizeCallback getSize,
                                    IEXGetParameterCallback getParameter, IEXSetParameterCallback setParameter,
                                    void* userData) {
    auto& c = reinterpret_cast<TContext*>(context)->Callbacks;
    c = {progress, read, write, setPosition, getPosition, getSize, getParameter, setParameter, userData};
}

CAMRAW_EXPORT void* IEX_GetInfo(IEXContext handle, int32_t infoId) {
    TContext& context = *reinterpret_cast<TContext*>(handle);
    switch (infoId) {
    case IEX_INFO_WIDTH: return &context.Width;
    case IEX_INFO_HEIGHT: return &context.Height;
    case IEX_INFO_PIXELKIND: return &context.Kind;
    case IEX_INFO_DATA: return context.Data;
    case IEX_INFO_DATASIZE: return &context.DataSize;
    case IEX_INFO_CAPABILITIES: return &context.Capabilities;
    case IEX_INFO_FULLNAME: return const_cast<char*>(kFullName);
    case IEX_INFO_EXTENSIONS: return const_cast<char*>(kExtensions);
    case IEX_INFO_HOSTMETADATA: return &context.HostMetadata;
    case IEX_INFO_FORMATCOUNT: return &context.FormatCount;
    default: return nullptr;
    }
}

CAMRAW_EXPORT void IEX_SetInfo(IEXContext, int32_t, void*) {}

CAMRAW_EXPORT int32_t IEX_ExecuteRead(IEXContext handle, int32_t paramsOnly) {
    TContext& context = *reinterpret_cast<TContext*>(handle);
    try {
        Decode(context, paramsOnly != 0);
    } catch (...) {
        // A decoder failure is a failed read: no rows go back. Nothing may unwind into the
        // host's frames.
        context.Data = nullptr;
        return 0;
    }
    return context.Data != nullptr ? 1 : 0;
}

CAMRAW_EXPORT int32_t IEX_ExecuteWrite(IEXContext) { return 0; }

CAMRAW_EXPORT int32_t IEX_ExecuteTry(IEXContext handle) {
    TContext& context = *reinterpret_cast<TContext*>(handle);
    try {
        TCallbackStream stream(context.Callbacks);
        stream.SetPosition(0);
        return IsCameraRawStream(stream) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

CAMRAW_EXPORT void IEX_AddParameter() {}

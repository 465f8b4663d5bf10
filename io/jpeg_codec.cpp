#include "io/jpeg_codec.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "imaging/color_ops.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/exif.h"
#include "io/format_detect.h"
#include "io/icc.h"
#include "io/jpeg_coefficients.h"
#include "io/io_params.h"
#include "io/io_startup.h"
#include "io/picture_size.h"
#include "io/jpeg_markers.h"
#include "io/orientation.h"
#include "io/xmp.h"
#include "platform/arith.h"
#include "platform/geometry.h"
#include "platform/streams.h"

namespace {

constexpr int kJpegLibVersion = 62;
constexpr int32_t kStreamBufferSize = 65536;
// Progressive files may hold any number of scans, each a full pass over the coefficients;
// real files have a dozen, a forged one thousands that would take minutes.
constexpr int kMaxScans = 500;
// True when the header claims a picture far larger than the data from start could hold: a
// forged size must not allocate the picture (and libjpeg's coefficient buffers).
bool TooLargeForData(const jpeg_decompress_struct& cinfo, TStream& stream, int64_t start) {
    const int64_t dataBytes = std::max<int64_t>(stream.Size() - start, 0);
    const TDeclaredPicture picture{cinfo.image_width, cinfo.image_height, 8 * std::max(cinfo.num_components, 1), 1};
    return !IEPictureSizeAcceptable(picture, dataBytes, cinfo.arith_code ? kPixelsPerByteArithmetic : kPixelsPerByteJpeg);
}

// ---------------------------------------------------------------------------------------
// Error manager

struct TJpegErrorManager {
    jpeg_error_mgr pub;
    bool* AbortFlag;
    // The classic code of the last warning; the library's own msg_code also takes the codes
    // of trace messages, which are no warnings.
    int32_t LastWarning;
};

TJpegErrorManager* ErrorManager(j_common_ptr cinfo) { return reinterpret_cast<TJpegErrorManager*>(cinfo->err); }

void JpegErrorExit(j_common_ptr cinfo) {
    TJpegErrorManager* err = ErrorManager(cinfo);
    if (err->AbortFlag != nullptr) *err->AbortFlag = true;
    // Finishing a picture whose reader stopped early is no failure.
    if (err->pub.msg_code == JERR_TOO_LITTLE_DATA) return;
    throw EIEJpegException(JpegMessageText(ClassicJpegMessageCode(err->pub.msg_code)));
}

void JpegEmitMessage(j_common_ptr cinfo, int level) {
    if (level != -1) return;
    TJpegErrorManager* err = ErrorManager(cinfo);
    ++err->pub.num_warnings;
    err->LastWarning = ClassicJpegMessageCode(err->pub.msg_code);
}

void JpegOutputMessage(j_common_ptr) {}

void JpegFormatMessage(j_common_ptr, char* buffer) { buffer[0] = '\0'; }

void JpegResetErrorMgr(j_common_ptr cinfo) {
    cinfo->err->num_warnings = 0;
    cinfo->err->msg_code = 0;
    ErrorManager(cinfo)->LastWarning = 0;
}

TJpegErrorManager MakeErrorManager(bool* abortFlag) {
    TJpegErrorManager manager{};
    manager.pub.error_exit = JpegErrorExit;
    manager.pub.emit_message = JpegEmitMessage;
    manager.pub.output_message = JpegOutputMessage;
    manager.pub.format_message = JpegFormatMessage;
    manager.pub.reset_error_mgr = JpegResetErrorMgr;
    manager.AbortFlag = abortFlag;
    return manager;
}

// Stops progressive files with more scans than any real file has.
void LimitScans(j_common_ptr cinfo) {
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        ERREXIT1(cinfo, JERR_BAD_SCAN_SCRIPT, kMaxScans);
}

// ---------------------------------------------------------------------------------------
// Source manager over a TStream. It and its buffer come from the record's permanent pool,
// so that they go with the record whatever path ends the work.

struct TJpegStreamSource {
    jpeg_source_mgr pub;
    TStream* Stream;
    bool StartOfFile;
    bool* AbortFlag;
    // The stream ended and end-of-image markers stand in for the missing data.
    bool RanDry;
    JOCTET* Buffer;
};

TJpegStreamSource* StreamSource(j_decompress_ptr cinfo) { return reinterpret_cast<TJpegStreamSource*>(cinfo->src); }

void InitSource(j_decompress_ptr cinfo) { StreamSource(cinfo)->StartOfFile = true; }

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    TJpegStreamSource* src = StreamSource(cinfo);
    int64_t count = src->Stream->Read(src->Buffer, kStreamBufferSize);
    if (count <= 0) {
        if (src->StartOfFile && src->AbortFlag != nullptr) *src->AbortFlag = true;
        src->Buffer[0] = 0xFF;
        src->Buffer[1] = JPEG_EOI;
        count = 2;
        src->RanDry = true;
    }
    src->pub.next_input_byte = src->Buffer;
    src->pub.bytes_in_buffer = static_cast<size_t>(count);
    src->StartOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    while (count > static_cast<long>(src->bytes_in_buffer)) {
        count -= static_cast<long>(src->bytes_in_buffer);
        (*src->fill_input_buffer)(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

// Installs the source over stream, or points the record's source at stream when it has one.
TJpegStreamSource* SetStreamSource(j_decompress_ptr cinfo, TStream& stream, bool* abortFlag) {
    auto* src = StreamSource(cinfo);
    if (src == nullptr) {
        src = static_cast<TJpegStreamSource*>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(TJpegStreamSource)));
        src->Buffer = static_cast<JOCTET*>(
            (*cinfo->mem->alloc_large)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kStreamBufferSize));
        src->pub.init_source = InitSource;
        src->pub.fill_input_buffer = FillInputBuffer;
        src->pub.skip_input_data = SkipInputData;
        src->pub.resync_to_restart = jpeg_resync_to_restart;
        src->pub.term_source = TermSource;
        cinfo->src = &src->pub;
    }
    src->pub.next_input_byte = nullptr;
    src->pub.bytes_in_buffer = 0;
    src->Stream = &stream;
    src->StartOfFile = true;
    src->AbortFlag = abortFlag;
    src->RanDry = false;
    return src;
}

// ---------------------------------------------------------------------------------------
// Destination manager over a TStream

struct TJpegStreamDest {
    jpeg_destination_mgr pub;
    TStream* Stream;
    bool* AbortFlag;
    JOCTET* Buffer;
};

TJpegStreamDest* StreamDest(j_compress_ptr cinfo) { return reinterpret_cast<TJpegStreamDest*>(cinfo->dest); }

void WriteOut(TJpegStreamDest* dest, int64_t count) {
    if (count <= 0) return;
    if (dest->Stream->Write(dest->Buffer, count) < count && dest->AbortFlag != nullptr) *dest->AbortFlag = true;
}

void InitDestination(j_compress_ptr cinfo) {
    TJpegStreamDest* dest = StreamDest(cinfo);
    dest->Buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_large)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kStreamBufferSize));
    dest->pub.next_output_byte = dest->Buffer;
    dest->pub.free_in_buffer = kStreamBufferSize;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    TJpegStreamDest* dest = StreamDest(cinfo);
    WriteOut(dest, kStreamBufferSize);
    dest->pub.next_output_byte = dest->Buffer;
    dest->pub.free_in_buffer = kStreamBufferSize;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    TJpegStreamDest* dest = StreamDest(cinfo);
    WriteOut(dest, kStreamBufferSize - static_cast<int64_t>(dest->pub.free_in_buffer));
}

void SetStreamDest(j_compress_ptr cinfo, TStream& stream, bool* abortFlag) {
    auto* dest = static_cast<TJpegStreamDest*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(TJpegStreamDest)));
    dest->pub.init_destination = InitDestination;
    dest->pub.empty_output_buffer = EmptyOutputBuffer;
    dest->pub.term_destination = TermDestination;
    dest->Stream = &stream;
    dest->AbortFlag = abortFlag;
    dest->Buffer = nullptr;
    cinfo->dest = &dest->pub;
}

// ---------------------------------------------------------------------------------------
// The libjpeg records, destroyed with everything libjpeg allocated for them on every path
// out (an exception from the library included).

class TDecompressor {
public:
    explicit TDecompressor(bool* abortFlag) : fError(MakeErrorManager(abortFlag)) {
        fProgress.progress_monitor = LimitScans;
        info.err = &fError.pub;
    }
    ~TDecompressor() {
        if (fCreated) jpeg_destroy_decompress(&info);
    }
    TDecompressor(const TDecompressor&) = delete;
    TDecompressor& operator=(const TDecompressor&) = delete;

    void Create() {
        fCreated = true;
        jpeg_CreateDecompress(&info, kJpegLibVersion, sizeof info);
        info.progress = &fProgress;
    }
    TJpegErrorManager& Error() { return fError; }

    jpeg_decompress_struct info{};

private:
    TJpegErrorManager fError;
    jpeg_progress_mgr fProgress{};
    bool fCreated = false;
};

class TCompressor {
public:
    explicit TCompressor(bool* abortFlag) : fError(MakeErrorManager(abortFlag)) { info.err = &fError.pub; }
    ~TCompressor() {
        if (fCreated) jpeg_destroy_compress(&info);
    }
    TCompressor(const TCompressor&) = delete;
    TCompressor& operator=(const TCompressor&) = delete;

    void Create() {
        fCreated = true;
        jpeg_CreateCompress(&info, kJpegLibVersion, sizeof info);
    }

    jpeg_compress_struct info{};

private:
    TJpegErrorManager fError;
    bool fCreated = false;
};

J_DCT_METHOD DctMethod(uint8_t value) {
    switch (value) {
    case 1: return JDCT_IFAST;
    case 2: return JDCT_FLOAT;
    default: return JDCT_ISLOW;
    }
}

// Reports the rows done when the whole-number percentage changed.
class TRowProgress {
public:
    TRowProgress(TCodecProgress& progress, int32_t rows) : fProgress(progress) {
        progress.PercentStep = rows > 0 ? 100.0 / rows : 0;
        progress.Counter = 0;
    }
    void Advance(int32_t rows) {
        fProgress.Counter += rows;
        if (!fProgress.OnProgress) return;
        const int32_t per = Trunc(static_cast<long double>(fProgress.Counter) * fProgress.PercentStep);
        if (per != fLast) {
            fLast = per;
            fProgress.OnProgress(fProgress.Sender, per);
        }
    }

private:
    TCodecProgress& fProgress;
    int32_t fLast = -1;
};

void ConvertRow(const void* src, TIEColorLayout inLayout, void* dest, TIOParamsVals& params, int32_t n,
                TIEColorLayout outLayout) {
    TConvertColorRowProc convert = ConvertColorRowProc != nullptr ? ConvertColorRowProc : ConvertColorRow;
    convert(src, inLayout, dest, &params, n, outLayout);
}

void InvertBytes(uint8_t* p, int64_t n) {
    for (int64_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(255 - p[i]);
}

// How the decoded rows reach the picture.
enum class TRowRoute {
    Direct,       // libjpeg writes the picture's row (ie8g, ie24RGB from gray, RGB or YCbCr, ieCMYK)
    ColorManaged, // BGR into the work row, then through the input profile
    CmykToRgb,    // CMYK into the work row, then converted to BGR
};

// ---------------------------------------------------------------------------------------
// Buffered byte scans of the marker structure

class TByteScanner {
public:
    explicit TByteScanner(TStream& stream) : fStream(stream) {}

    bool Next(uint8_t& value) {
        if (fIndex == fFilled && !Refill()) return false;
        value = fBuffer[static_cast<size_t>(fIndex++)];
        ++fConsumed;
        return true;
    }
    bool ReadLength(int32_t& length) {
        uint8_t hi = 0, lo = 0;
        if (!Next(hi) || !Next(lo)) return false;
        length = (hi << 8) | lo;
        return true;
    }
    // False when the data ends first.
    bool Read(uint8_t* dest, int64_t count) {
        while (count > 0) {
            if (fIndex == fFilled && !Refill()) return false;
            const int64_t n = std::min(count, fFilled - fIndex);
            std::memcpy(dest, fBuffer.data() + fIndex, static_cast<size_t>(n));
            dest += n;
            fIndex += n;
            fConsumed += n;
            count -= n;
        }
        return true;
    }
    bool Skip(int64_t count) {
        while (count > 0) {
            if (fIndex == fFilled && !Refill()) return false;
            const int64_t n = std::min(count, fFilled - fIndex);
            fIndex += n;
            fConsumed += n;
            count -= n;
        }
        return true;
    }
    // Reads the code after an FF, passing over fill bytes (further FFs).
    bool MarkerCode(uint8_t& code) {
        do {
            if (!Next(code)) return false;
        } while (code == 0xFF);
        return true;
    }
    int64_t Consumed() const { return fConsumed; }

private:
    bool Refill() {
        fFilled = std::max<int64_t>(fStream.Read(fBuffer.data(), static_cast<int64_t>(fBuffer.size())), 0);
        fIndex = 0;
        return fFilled > 0;
    }

    TStream& fStream;
    std::array<uint8_t, 8192> fBuffer{};
    int64_t fFilled = 0;
    int64_t fIndex = 0;
    int64_t fConsumed = 0;
};

bool IsStartOfFrame(uint8_t code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

constexpr char kIccSignature[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', '\0'};
constexpr int32_t kIccChunkHeader = 14;

// Step 1 of a read that asks for the EXIF thumbnail: reads the metadata, and when it brings
// a thumbnail, that is the picture. False when the full picture is to be read.
bool ReadExifThumbnail(TStream& stream, TStream* tablesStream, TIEBitmap* bitmap, TIOParamsVals& params,
                       TCodecProgress& progress, TJpegReadFlags flags) {
    const int64_t start = stream.Position();
    if (params.EXIF_THUMBNAIL) params.EXIF_THUMBNAIL->FreeImage(true);
    params.SetJPEG_GetExifThumbnail(false);
    const int32_t width = params.WIDTH, height = params.HEIGHT;
    TJpegReadFlags metadata = flags;
    metadata.ParamsOnly = true;
    metadata.ReadMetadata = true;
    metadata.ReadICC = false;
    metadata.NativePixelFormat = params.ISNATIVEPIXELFORMAT;
    DecodeJpegStream(stream, tablesStream, bitmap, params, progress, metadata, -1);
    // Back to where this JPEG starts, which in a larger stream is not its beginning.
    stream.SetPosition(start);
    params.SetJPEG_GetExifThumbnail(true);
    if (params.EXIF_THUMBNAIL && !params.EXIF_THUMBNAIL->IsEmpty() && bitmap != nullptr) {
        bitmap->Assign(params.EXIF_THUMBNAIL.get());
        return true;
    }
    params.WIDTH = width;
    params.HEIGHT = height;
    return false;
}

// What the guarded part of a read leaves for the end step.
struct TDecodeState {
    int32_t Rows = 0;
    bool Started = false;  // decompression started
};

// Steps 6 to 14 of a read. Returns early where the read ends without decoding (parameters
// only, a refused picture); libjpeg's errors pass out as EIEJpegException.
void DecodeRows(TDecompressor& d, TStream& stream, TStream* tablesStream, int64_t start, TIEBitmap* bitmap,
                TIOParamsVals& params, TCodecProgress& progress, TJpegReadFlags flags, int32_t maxLines,
                bool colorManaged, TDecodeState& state) {
    jpeg_decompress_struct& cinfo = d.info;
    d.Create();
    if (progress.Aborting()) return;
    if (tablesStream != nullptr && tablesStream != &stream) {
        SetStreamSource(&cinfo, *tablesStream, progress.AbortFlag);
        jpeg_read_header(&cinfo, FALSE);
    }
    TJpegStreamSource* source = SetStreamSource(&cinfo, stream, progress.AbortFlag);
    if (progress.Aborting()) return;

    jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
    for (int m = 0; m < 16; ++m) jpeg_save_markers(&cinfo, JPEG_APP0 + m, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    if (progress.Aborting()) return;

    // A container that says what the samples are overrides libjpeg's guess from the markers,
    // which takes three components without an Adobe marker for YCbCr.
    const int components = cinfo.num_components;
    const bool marked = cinfo.saw_JFIF_marker || cinfo.saw_Adobe_marker;
    if (flags.MarkersDecide && marked) {
        flags.StoredColors = TJpegStoredColors::AsMarked;
        // An Adobe marker's CMYK is stored inverted, as every Adobe JPEG stores it.
        flags.InvertCMYK = false;
    }
    switch (flags.StoredColors) {
    case TJpegStoredColors::Rgb:
        if (components == 3) cinfo.jpeg_color_space = JCS_RGB;
        break;
    case TJpegStoredColors::YCbCr:
        if (components == 3) cinfo.jpeg_color_space = JCS_YCbCr;
        break;
    case TJpegStoredColors::Cmyk:
        if (components == 4) cinfo.jpeg_color_space = JCS_CMYK;
        break;
    case TJpegStoredColors::AsMarked: break;
    }

    // Colour space of the file and of the rows.
    params.BITSPERSAMPLE = 8;
    J_COLOR_SPACE output = cinfo.jpeg_color_space;
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
        params.JPEG_COLORSPACE = 1;
        params.SAMPLESPERPIXEL = 1;
        break;
    case JCS_RGB:
        params.JPEG_COLORSPACE = 0;
        params.SAMPLESPERPIXEL = 3;
        break;
    case JCS_YCbCr:
        params.JPEG_COLORSPACE = 2;
        params.SAMPLESPERPIXEL = 3;
        output = JCS_RGB;
        break;
    case JCS_CMYK:
        params.JPEG_COLORSPACE = 3;
        params.SAMPLESPERPIXEL = 4;
        break;
    case JCS_YCCK:
        params.JPEG_COLORSPACE = 4;
        params.SAMPLESPERPIXEL = 4;
        output = JCS_CMYK;
        break;
    default: break;
    }
    // YCbCr samples can only be kept where the file holds them; RGB files give RGB.
    if (flags.KeepYCbCr && cinfo.jpeg_color_space == JCS_YCbCr) output = JCS_YCbCr;

    cinfo.dct_method = DctMethod(params.JPEG_DCTMETHOD);
    switch (cinfo.density_unit) {
    case 0:
    case 1:
        params.SetDpiX(cinfo.X_density);
        params.SetDpiY(cinfo.Y_density);
        break;
    case 2:
        params.SetDpiX(Trunc(cinfo.X_density * 2.54));
        params.SetDpiY(Trunc(cinfo.Y_density * 2.54));
        break;
    default: break;
    }
    params.COLORMAP.clear();
    params.JPEG_PROGRESSIVE = cinfo.progressive_mode != FALSE;
    params.ORIGINALWIDTH = static_cast<int32_t>(cinfo.image_width);
    params.ORIGINALHEIGHT = static_cast<int32_t>(cinfo.image_height);

    uint32_t denominator = 1;
    switch (params.JPEG_SCALE) {
    case 2: denominator = 2; break;
    case 3: denominator = 4; break;
    case 4: denominator = 8; break;
    case 0:
        if (params.WIDTH > 0 && params.HEIGHT > 0) {
            for (int n = 3; n >= 0; --n) {
                if (static_cast<int64_t>(cinfo.image_width >> n) >= params.WIDTH &&
                    static_cast<int64_t>(cinfo.image_height >> n) >= params.HEIGHT) {
                    denominator = 1u << n;
                    break;
                }
            }
        }
        break;
    default: break;
    }
    cinfo.scale_num = 1;
    cinfo.scale_denom = denominator;
    params.JPEG_SCALE_USED = static_cast<int32_t>(denominator);

    if (flags.ParamsOnly) {
        params.WIDTH = static_cast<int32_t>(cinfo.image_width);
        params.HEIGHT = static_cast<int32_t>(cinfo.image_height);
        return;
    }

    // The picture's format and how the rows reach it.
    TIEPixelKind kind = ie24RGB;
    TRowRoute route = TRowRoute::Direct;
    switch (output) {
    case JCS_GRAYSCALE:
        if (flags.NativePixelFormat)
            kind = ie8g;
        else
            cinfo.out_color_space = JCS_EXT_BGR;
        break;
    case JCS_RGB:
        cinfo.out_color_space = JCS_EXT_BGR;
        if (colorManaged) route = TRowRoute::ColorManaged;
        break;
    case JCS_YCbCr: cinfo.out_color_space = JCS_YCbCr; break;
    case JCS_CMYK:
        cinfo.out_color_space = JCS_CMYK;
        if (flags.NativePixelFormat)
            kind = ieCMYK;
        else
            route = TRowRoute::CmykToRgb;
        break;
    default:
        // Two-component and other unknown colour spaces have no picture format.
        progress.Abort();
        return;
    }

    if (TooLargeForData(cinfo, stream, start)) {
        progress.Abort();
        return;
    }

    jpeg_start_decompress(&cinfo);
    state.Started = true;
    const int32_t width = static_cast<int32_t>(cinfo.output_width);
    const int32_t height = static_cast<int32_t>(cinfo.output_height);
    params.WIDTH = width;
    params.HEIGHT = height;
    std::vector<uint8_t> work(static_cast<size_t>(width) * 4);
    if (!bitmap->Allocate(width, height, kind)) {
        progress.Abort();
        return;
    }
    const int32_t limit = maxLines < 0 ? bitmap->Height() : maxLines;
    TRowProgress rowProgress(progress, height);
    while (cinfo.output_scanline < cinfo.output_height && state.Rows < limit) {
        uint8_t* row = bitmap->GetScanline(state.Rows);
        JSAMPROW target = route == TRowRoute::Direct ? row : work.data();
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1) {
            progress.Abort();
            break;
        }
        switch (route) {
        case TRowRoute::Direct:
            if (kind == ieCMYK && flags.InvertCMYK) InvertBytes(row, int64_t{width} * 4);
            break;
        case TRowRoute::ColorManaged: ConvertRow(work.data(), iclBGR, row, params, width, iclBGR); break;
        case TRowRoute::CmykToRgb:
            if (flags.InvertCMYK) InvertBytes(work.data(), int64_t{width} * 4);
            ConvertRow(work.data(), iclCMYKInverted, row, params, width, iclBGR);
            break;
        }
        ++state.Rows;
        rowProgress.Advance(1);
        if (progress.Aborting()) break;
    }
    if (state.Rows < limit) progress.Abort();
    // Data that ended before the last row was completed with end-of-image markers and
    // libjpeg warned of the gap: the picture is partly made up.
    if (source->RanDry && cinfo.err->num_warnings > 0) progress.Abort();
}

// Step 16: IPTC, EXIF and XMP from the saved markers, each from the first marker that holds
// it. decoded: the picture was decoded by this read (and may be turned upright).
void ReadMarkerMetadata(TIEBitmap* bitmap, bool decoded, TIOParamsVals& params) {
    bool iptc = false, exif = false, xmp = false;
    const TIEMarkerList& markers = params.JPEG_MARKERS;
    for (int32_t i = 0; i < markers.GetCount(); ++i) {
        const uint8_t type = markers.GetMarkerType(i);
        const uint8_t* data = markers.GetMarkerData(i);
        const int32_t length = markers.GetMarkerLength(i);
        if (type == JPEG_APP0 + 13 && !iptc) iptc = params.IPTC_INFO.LoadFromBuffer(data, length);
        if (type != JPEG_APP0 + 1) continue;
        // The resolution of the JFIF header; loading the EXIF block sets its own.
        const int32_t jfifX = params.DPIX(), jfifY = params.DPIY();
        if (!exif && LoadEXIFFromBuffer(data, length, params)) {
            exif = true;
            if (jfifX == 1 && jfifY == 1) {
                // Only an aspect ratio in the JFIF header: the EXIF resolution holds. The EXIF
                // reader gives it in dots per inch already, whatever unit the block used.
                const int32_t dpiX = ClampedTrunc(params.EXIF_XRESOLUTION(), 0, std::numeric_limits<int32_t>::max());
                const int32_t dpiY = ClampedTrunc(params.EXIF_YRESOLUTION(), 0, std::numeric_limits<int32_t>::max());
                params.SetDpiX(dpiX);
                params.SetDpiY(dpiY);
            } else {
                // The JFIF resolution holds, and the EXIF fields take it.
                params.SetDpiX(jfifX);
                params.SetDpiY(jfifY);
            }
            const int32_t orientation = params.EXIF_ORIENTATION();
            if (params.JPEG_ENABLEADJUSTORIENTATION && decoded && bitmap != nullptr && orientation >= 2 &&
                orientation <= 8) {
                ApplyEXIFOrientation(*bitmap, orientation);
                params.WIDTH = bitmap->Width();
                params.HEIGHT = bitmap->Height();
                // The picture is upright now, as the EXIF thumbnail always is in memory: the
                // EXIF data describes it so, or a saved copy would be turned a second time.
                if (orientation >= 5) std::swap(params.EXIF_EXIFIMAGEWIDTH, params.EXIF_EXIFIMAGEHEIGHT);
                params.SetEXIF_Orientation(1);
            }
        }
        if (!xmp) xmp = ReadXMPFromMarker(data, length, params);
    }
}

}  // namespace

TJpegReadFlags LoaderJpegReadFlags(const TIOParamsVals& params) {
    TJpegReadFlags flags;
    flags.ReadMetadata = true;
    flags.ApplyICC = true;
    flags.ReadICC = true;
    flags.NativePixelFormat = params.ISNATIVEPIXELFORMAT;
    return flags;
}

// ---------------------------------------------------------------------------------------
// Reading

int32_t DecodeJpegStream(TStream& stream, TStream* tablesStream, TIEBitmap* bitmap, TIOParamsVals& params,
                         TCodecProgress& progress, TJpegReadFlags flags, int32_t maxLines) {
    // A parameter read leaves the picture alone; the thumbnail still reaches EXIF_THUMBNAIL.
    if (params.JPEG_GETEXIFTHUMBNAIL && !flags.ParamsOnly &&
        ReadExifThumbnail(stream, tablesStream, bitmap, params, progress, flags))
        return 0;

    params.JPEG_WARNINGTOT = 0;
    params.JPEG_WARNINGCODE = 0;
    const int64_t start = FindJpegStart(stream);
    if (start < 0) {
        progress.Abort();
        return 0;
    }
    stream.SetPosition(start);
    if (flags.ReadICC) ReadJpegICCProfile(stream, params);
    const bool colorManaged = params.INPUTICCPROFILE() != nullptr && ApplyICCFor(&params);
    if (!flags.ParamsOnly && bitmap == nullptr) {
        progress.Abort();
        return 0;
    }

    TDecompressor d(progress.AbortFlag);
    TDecodeState state;
    try {
        DecodeRows(d, stream, tablesStream, start, bitmap, params, progress, flags, maxLines, colorManaged, state);
    } catch (const EIEJpegException&) {
        // The error manager has set the abort flag; the end step runs in every case.
    }
    jpeg_decompress_struct& cinfo = d.info;
    const int32_t rows = state.Rows;

    // End step: the markers, the applied profile, the finish, the warnings.
    params.JPEG_MARKERS.Clear();
    bool firstApp0 = true;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_APP0 && firstApp0) {
            firstApp0 = false;
            continue;
        }
        params.JPEG_MARKERS.AddMarker(static_cast<uint8_t>(m->marker), m->data,
                                      static_cast<uint16_t>(std::min<unsigned>(m->data_length, 0xFFFF)));
    }
    TIEICC* profile = params.INPUTICCPROFILE();
    if (flags.ApplyICC && colorManaged && profile != nullptr && profile->HasTransform()) {
        profile->FreeTransform();
        for (int32_t i = params.JPEG_MARKERS.GetCount() - 1; i >= 0; --i)
            if (params.JPEG_MARKERS.GetMarkerType(i) == JPEG_APP0 + 2) params.JPEG_MARKERS.DeleteMarker(i);
    }
    // A reader that stopped early does not read the rest of the data just to finish.
    if (!progress.Aborting() && state.Started && cinfo.output_scanline >= cinfo.output_height) {
        d.Error().AbortFlag = nullptr;
        try {
            jpeg_finish_decompress(&cinfo);
        } catch (const EIEJpegException&) {
            // The picture is complete; whatever follows it does not matter.
        }
    }
    if (d.Error().pub.num_warnings != 0) {
        params.JPEG_WARNINGTOT = static_cast<int32_t>(d.Error().pub.num_warnings);
        params.JPEG_WARNINGCODE = d.Error().LastWarning;
    }

    if (flags.ReadMetadata) ReadMarkerMetadata(bitmap, state.Started, params);
    return rows;
}

// ---------------------------------------------------------------------------------------
// Writing

void EncodeJpegStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress) {
    if (bitmap == nullptr || bitmap->Width() == 0 || bitmap->Height() == 0) {
        progress.Abort();
        return;
    }
    std::unique_ptr<TIEBitmap> copy;
    TIEBitmap* source = bitmap;
    if (bitmap->PixelFormat() != ie24RGB) {
        copy = std::make_unique<TIEBitmap>();
        copy->Assign(bitmap);
        copy->SetPixelFormat(ie24RGB);
        source = copy.get();
        if (source->PixelFormat() != ie24RGB || source->IsEmpty()) {
            progress.Abort();
            return;
        }
    }
    EncodeJpegRows(stream, source->Width(), source->Height(),
                   [source](int32_t y) -> const uint8_t* { return source->GetScanline(y); }, params, progress);
}

void EncodeJpegRows(TStream& stream, int32_t width, int32_t height, const TJpegRowSource& rowSource,
                    TIOParamsVals& params, TCodecProgress& progress, TJpegRowOrder order) {
    if (width <= 0 || height <= 0 || !rowSource) {
        progress.Abort();
        return;
    }
    TCompressor c(progress.AbortFlag);
    jpeg_compress_struct& cinfo = c.info;
    try {
        c.Create();
        SetStreamDest(&cinfo, stream, progress.AbortFlag);
        if (progress.Aborting()) return;

        cinfo.image_width = static_cast<JDIMENSION>(width);
        cinfo.image_height = static_cast<JDIMENSION>(height);
        cinfo.input_components = 3;
        const bool redFirst = order == TJpegRowOrder::RedFirst;
        cinfo.in_color_space = redFirst ? JCS_EXT_RGB : JCS_EXT_BGR;
        J_COLOR_SPACE output = JCS_RGB;
        switch (params.JPEG_COLORSPACE) {
        case 1: output = JCS_GRAYSCALE; break;
        case 2: output = JCS_YCbCr; break;
        case 3:
            cinfo.in_color_space = JCS_CMYK;
            cinfo.input_components = 4;
            output = JCS_CMYK;
            break;
        case 4:
            cinfo.in_color_space = JCS_CMYK;
            cinfo.input_components = 4;
            output = JCS_YCCK;
            break;
        default: break;
        }
        jpeg_set_defaults(&cinfo);
        jpeg_set_colorspace(&cinfo, output);

        cinfo.density_unit = 1;
        const int32_t dpiX = params.DPIX() != 0 ? params.DPIX() : DefaultDpiX;
        const int32_t dpiY = params.DPIY() != 0 ? params.DPIY() : DefaultDpiY;
        cinfo.X_density = static_cast<UINT16>(std::clamp(dpiX, 1, 65535));
        cinfo.Y_density = static_cast<UINT16>(std::clamp(dpiY, 1, 65535));

        cinfo.dct_method = DctMethod(params.JPEG_DCTMETHOD);
        cinfo.optimize_coding = params.JPEG_OPTIMALHUFFMAN ? TRUE : FALSE;
        cinfo.smoothing_factor = std::clamp(params.JPEG_SMOOTH, 0, 100);
        jpeg_set_quality(&cinfo, params.JPEG_QUALITY, TRUE);

        if (output == JCS_YCbCr) {
            int h = 2, v = 2;
            switch (params.JPEG_CROMASUBSAMPLING) {
            case 0: v = 1; break;
            case 2: h = v = 1; break;
            default: break;
            }
            cinfo.comp_info[0].h_samp_factor = h;
            cinfo.comp_info[0].v_samp_factor = v;
            for (int i = 1; i < 3; ++i) cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
        }
        // libjpeg's CMYK setting writes only the Adobe marker; these files carry both.
        if (output == JCS_CMYK) cinfo.write_JFIF_header = TRUE;
        if (params.JPEG_PROGRESSIVE) jpeg_simple_progression(&cinfo);

        jpeg_start_compress(&cinfo, TRUE);
        TIEMarkerList& markers = params.JPEG_MARKERS;
        markers.SortMarkers();
        for (int32_t i = 0; i < markers.GetCount(); ++i) {
            const uint8_t type = markers.GetMarkerType(i);
            const int32_t length = markers.GetMarkerLength(i);
            // libjpeg writes its own Adobe marker; a payload longer than one segment holds
            // cannot be written and is left out rather than failing the save.
            if (type == JPEG_APP0 + 14 || length > 65533) continue;
            jpeg_write_marker(&cinfo, type, markers.GetMarkerData(i), static_cast<unsigned>(length));
        }

        const bool cmyk = cinfo.in_color_space == JCS_CMYK;
        std::vector<uint8_t> work(cmyk ? static_cast<size_t>(width) * 4 : 0);
        // The CMYK conversion takes blue first.
        std::vector<uint8_t> blueFirst(cmyk && redFirst ? static_cast<size_t>(width) * 3 : 0);
        TRowProgress rowProgress(progress, height);
        while (cinfo.next_scanline < cinfo.image_height) {
            const uint8_t* row = rowSource(static_cast<int32_t>(cinfo.next_scanline));
            if (row == nullptr) {
                progress.Abort();
                break;
            }
            if (cmyk) {
                if (redFirst) {
                    CopySwapRB(blueFirst.data(), row, width);
                    row = blueFirst.data();
                }
                ConvertRow(row, iclBGR, work.data(), params, width, iclCMYKInverted);
                row = work.data();
            }
            // libjpeg reads the row and does not write to it.
            JSAMPROW rowPointer = const_cast<uint8_t*>(row);
            jpeg_write_scanlines(&cinfo, &rowPointer, 1);
            rowProgress.Advance(1);
            if (progress.Aborting()) break;
        }
        if (!progress.Aborting()) jpeg_finish_compress(&cinfo);
    } catch (const EIEJpegException&) {
        // The error manager has set the abort flag.
    }
}

// ---------------------------------------------------------------------------------------
// Lossless transformation

namespace {

bool StartsWith(const jpeg_saved_marker_ptr marker, const char* text, unsigned length) {
    return marker->data_length >= length && std::memcmp(marker->data, text, length) == 0;
}

}  // namespace

void TransformJpegData(TStream& source, TStream& dest, TCodecProgress& progress, int32_t transform, bool forceGray,
                       int32_t copyMarkers, const TRect& cropRect) {
    const int64_t start = FindJpegStart(source);
    if (start < 0) {
        progress.Abort();
        return;
    }
    source.SetPosition(start);
    TDecompressor d(progress.AbortFlag);
    TCompressor c(progress.AbortFlag);
    try {
        d.Create();
        TJpegStreamSource* input = SetStreamSource(&d.info, source, progress.AbortFlag);
        c.Create();
        SetStreamDest(&c.info, dest, progress.AbortFlag);
        if (progress.Aborting()) return;
        if (copyMarkers >= 1) jpeg_save_markers(&d.info, JPEG_COM, 0xFFFF);
        if (copyMarkers >= 2)
            for (int m = 0; m < 16; ++m) jpeg_save_markers(&d.info, JPEG_APP0 + m, 0xFFFF);
        jpeg_read_header(&d.info, TRUE);
        if (progress.Aborting() || TooLargeForData(d.info, source, start)) {
            progress.Abort();
            return;
        }
        const TJpegTransformPlan plan = PlanJpegTransform(d.info, transform, forceGray, cropRect);
        jvirt_barray_ptr* sourceCoefs = jpeg_read_coefficients(&d.info);
        // A file cut short reads as padding; writing that back would make the loss permanent.
        if (input->RanDry || progress.Aborting()) {
            progress.Abort();
            return;
        }
        jpeg_copy_critical_parameters(&d.info, &c.info);
        AdjustJpegTransformOutput(c.info, plan);
        c.info.optimize_coding = TRUE;
        jvirt_barray_ptr* destCoefs = TransformJpegCoefficients(d.info, sourceCoefs, c.info, plan);
        jpeg_write_coefficients(&c.info, destCoefs);
        for (jpeg_saved_marker_ptr m = d.info.marker_list; m != nullptr; m = m->next) {
            // The writer makes its own JFIF and Adobe markers.
            if (c.info.write_JFIF_header && m->marker == JPEG_APP0 && StartsWith(m, "JFIF", 5)) continue;
            if (c.info.write_Adobe_marker && m->marker == JPEG_APP0 + 14 && StartsWith(m, "Adobe", 5)) continue;
            jpeg_write_marker(&c.info, m->marker, m->data, m->data_length);
        }
        jpeg_finish_compress(&c.info);
        jpeg_finish_decompress(&d.info);
    } catch (const EIEJpegException&) {
        // The error manager has set the abort flag.
    }
}

// ---------------------------------------------------------------------------------------
// Marker scans

int32_t GetJpegStreamLength(TStream& stream) {
    const int64_t start = stream.Position();
    TByteScanner scanner(stream);
    uint8_t value = 0;
    while (scanner.Next(value)) {
        if (value != 0xFF) continue;
        uint8_t code = 0;
        if (!scanner.MarkerCode(code) || code == 0xD9) break;
        if ((code >= 0xC0 && code <= 0xCF) || (code >= 0xDA && code <= 0xFE)) {
            int32_t length = 0;
            if (!scanner.ReadLength(length)) break;
            if (length > 2 && !scanner.Skip(length - 2)) break;
        }
    }
    const int64_t length = scanner.Consumed();
    stream.SetPosition(start);
    return static_cast<int32_t>(std::min<int64_t>(length, std::numeric_limits<int32_t>::max()));
}

void ReadJpegICCProfile(TStream& stream, TIOParamsVals& params) {
    const int64_t start = stream.Position();
    std::array<std::vector<uint8_t>, 256> chunks;
    bool found = false;
    int32_t chunksRead = 0;
    TByteScanner scanner(stream);
    std::vector<uint8_t> segment;
    uint8_t value = 0;
    while (scanner.Next(value)) {
        if (value != 0xFF) continue;
        uint8_t code = 0;
        if (!scanner.MarkerCode(code)) break;
        if (code <= 0xBF || (code >= 0xD0 && code <= 0xD8)) continue;
        if (code == 0xD9 || IsStartOfFrame(code)) break;
        int32_t length = 0;
        if (!scanner.ReadLength(length) || length < 2) break;
        if (code != 0xE2) {
            if (!scanner.Skip(length - 2)) break;
            continue;
        }
        segment.resize(static_cast<size_t>(length - 2));
        if (!scanner.Read(segment.data(), length - 2)) break;
        if (length - 2 < kIccChunkHeader || std::memcmp(segment.data(), kIccSignature, sizeof kIccSignature) != 0)
            continue;
        const uint8_t sequence = segment[12];
        const uint8_t count = segment[13];
        chunks[sequence].assign(segment.begin() + kIccChunkHeader, segment.end());
        found = found || !chunks[sequence].empty();
        if (++chunksRead >= count) break;
    }
    stream.SetPosition(start);
    if (!found) return;
    std::vector<uint8_t> profile;
    for (const std::vector<uint8_t>& chunk : chunks) profile.insert(profile.end(), chunk.begin(), chunk.end());
    params.GetInputICCProfile()->LoadFromBuffer(profile.data(), static_cast<int64_t>(profile.size()));
}

// ---------------------------------------------------------------------------------------
// Step-by-step decompression

jpeg_decompress_struct* RawJpegAllocDecompress() { return new jpeg_decompress_struct{}; }

void RawJpegFreeDecompress(jpeg_decompress_struct* cinfo) { delete cinfo; }

jpeg_error_mgr* RawJpegCreateErrorMgr(jpeg_decompress_struct* cinfo) {
    auto* manager = new TJpegErrorManager(MakeErrorManager(nullptr));
    cinfo->err = &manager->pub;
    return &manager->pub;
}

void RawJpegFreeErrorMgr(jpeg_error_mgr* manager) { delete reinterpret_cast<TJpegErrorManager*>(manager); }

void RawJpegCreateDecompress(jpeg_decompress_struct* cinfo) {
    jpeg_CreateDecompress(cinfo, kJpegLibVersion, sizeof(jpeg_decompress_struct));
}

void RawJpegDestroyDecompress(jpeg_decompress_struct* cinfo) { jpeg_destroy_decompress(cinfo); }

void RawJpegSetStreamSource(jpeg_decompress_struct* cinfo, TStream& stream) {
    SetStreamSource(cinfo, stream, nullptr);
}

void RawJpegSetFillInputBuffer(jpeg_decompress_struct* cinfo, TJpegFillInputBuffer fill) {
    cinfo->src->fill_input_buffer = fill;
}

void RawJpegSetInput(jpeg_decompress_struct* cinfo, const uint8_t* data, int64_t size) {
    cinfo->src->next_input_byte = data;
    cinfo->src->bytes_in_buffer = static_cast<size_t>(std::max<int64_t>(size, 0));
}

int RawJpegReadHeader(jpeg_decompress_struct* cinfo, bool requireImage) {
    return jpeg_read_header(cinfo, requireImage ? TRUE : FALSE);
}

bool RawJpegStartDecompress(jpeg_decompress_struct* cinfo) { return jpeg_start_decompress(cinfo) != FALSE; }

uint32_t RawJpegGetOutputWidth(jpeg_decompress_struct* cinfo) { return cinfo->output_width; }
uint32_t RawJpegGetOutputHeight(jpeg_decompress_struct* cinfo) { return cinfo->output_height; }
int RawJpegGetOutputComponents(jpeg_decompress_struct* cinfo) { return cinfo->output_components; }
uint32_t RawJpegGetOutputScanline(jpeg_decompress_struct* cinfo) { return cinfo->output_scanline; }

uint8_t** RawJpegAllocSampleArray(jpeg_decompress_struct* cinfo, int poolId, uint32_t samplesPerRow, uint32_t rows) {
    return (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), poolId, samplesPerRow, rows);
}

uint32_t RawJpegReadScanlines(jpeg_decompress_struct* cinfo, uint8_t** rows, uint32_t maxLines) {
    return jpeg_read_scanlines(cinfo, rows, maxLines);
}

bool RawJpegFinishDecompress(jpeg_decompress_struct* cinfo) { return jpeg_finish_decompress(cinfo) != FALSE; }

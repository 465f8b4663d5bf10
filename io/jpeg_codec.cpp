#include "io/jpeg_codec.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <atomic>
#include <cstdlib>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include <sys/mman.h>

#include <jpeglib.h>
#include <jerror.h>

#include "imaging/color_ops.h"
#include "imaging/ie_bitmap.h"
#include "imaging/parallel_rows.h"
#include "io/codec_progress.h"
#include "io/exif.h"
#include "io/format_detect.h"
#include "io/icc.h"
#include "io/jpeg_coefficients.h"
#include "io/io_params.h"
#include "io/io_startup.h"
#include "io/jpeg_band.h"
#include "io/picture_size.h"
#include "io/jpeg_markers.h"
#include "io/jpeg_scan_coder.h"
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

namespace {

// Sets everything of a compression but its destination: size, colour spaces, density,
// DCT, Huffman coding, smoothing, quality, sampling and the progressive scan script.
void ConfigureCompressor(jpeg_compress_struct& cinfo, int32_t width, int32_t height, TIOParamsVals& params,
                         bool redFirst) {
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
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
}

// libjpeg computes the coefficients and codes them on one thread; a progressive file takes
// besides, scan after scan, a pass that counts the scan's symbols and one that codes them.
// Here the coefficients are computed by libjpeg over bands of rows on all cores (a band of
// whole MCU rows gives the same coefficients as the whole picture when no smoothing reaches
// across rows), and the scans are coded by the scan coder on all cores: the progressive
// scans at the same time, the sequential scan in bands. The file is the one libjpeg writes.
// A progressive file holds the coefficients of the whole picture, as libjpeg's does; a
// sequential one only a few bands of rows and the coded data.
// The rows of a band coded at a time, about.
constexpr int64_t kBandBytes = int64_t{1} << 21;

bool CodesScansApart(const jpeg_compress_struct& cinfo) {
    if (cinfo.smoothing_factor != 0 || cinfo.restart_interval != 0 || cinfo.restart_in_rows != 0 ||
        cinfo.arith_code || cinfo.data_precision != 8 || cinfo.in_color_space == JCS_CMYK ||
        !parallel_rows::ManyThreads())
        return false;
    if (cinfo.jpeg_color_space != JCS_YCbCr && cinfo.jpeg_color_space != JCS_RGB &&
        cinfo.jpeg_color_space != JCS_GRAYSCALE)
        return false;
    if (cinfo.num_scans > 0 ? cinfo.scan_info == nullptr : cinfo.optimize_coding != FALSE) return false;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& c = cinfo.comp_info[i];
        const JQUANT_TBL* table = cinfo.quant_tbl_ptrs[c.quant_tbl_no];
        if (table == nullptr || c.dc_tbl_no > 1 || c.ac_tbl_no > 1) return false;
        for (const UINT16 q : table->quantval)
            if (q > 255) return false;
        if (cinfo.num_scans == 0 && !cinfo.optimize_coding &&
            (cinfo.dc_huff_tbl_ptrs[c.dc_tbl_no] == nullptr || cinfo.ac_huff_tbl_ptrs[c.ac_tbl_no] == nullptr))
            return false;
    }
    return true;
}

void PutByte(std::vector<uint8_t>& out, int32_t value) { out.push_back(static_cast<uint8_t>(value)); }
void PutWord(std::vector<uint8_t>& out, int32_t value) {
    PutByte(out, value >> 8);
    PutByte(out, value & 0xFF);
}

// A large buffer from malloc (to be freed with free), in huge pages where the system gives
// them: it is filled from several threads at once, and small pages would each be faulted in
// on their own, one thread at a time.
void* AllocateLarge(size_t bytes) {
    constexpr size_t kHugePage = size_t{2} << 20;
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (p != nullptr) ::madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

// The frame's blocks as the scans need them, sized from the compression's settings.
TJpegFrameBlocks FrameBlocks(const jpeg_compress_struct& cinfo, bool withCoefficients) {
    int32_t maxH = 1, maxV = 1;
    for (int i = 0; i < cinfo.num_components; ++i) {
        maxH = std::max(maxH, cinfo.comp_info[i].h_samp_factor);
        maxV = std::max(maxV, cinfo.comp_info[i].v_samp_factor);
    }
    const auto up = [](int64_t a, int64_t b) { return static_cast<int32_t>((a + b - 1) / b); };
    TJpegFrameBlocks frame;
    frame.McusAcross = up(cinfo.image_width, 8 * maxH);
    frame.McusDown = up(cinfo.image_height, 8 * maxV);
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& info = cinfo.comp_info[i];
        TJpegComponentBlocks c;
        c.H = info.h_samp_factor;
        c.V = info.v_samp_factor;
        c.Id = info.component_id;
        c.DcTable = info.dc_tbl_no;
        c.AcTable = info.ac_tbl_no;
        c.WidthInBlocks = up(static_cast<int64_t>(cinfo.image_width) * c.H, 8 * maxH);
        c.HeightInBlocks = up(static_cast<int64_t>(cinfo.image_height) * c.V, 8 * maxV);
        c.Stride = frame.McusAcross * c.H;
        c.Rows = frame.McusDown * c.V;
        // Every block is written by the band that holds it: the memory is not cleared first.
        if (withCoefficients) {
            c.Coefficients.reset(static_cast<int16_t*>(AllocateLarge(static_cast<size_t>(c.Stride) * c.Rows * 64 * 2)));
            if (!c.Coefficients) throw std::bad_alloc();
        }
        frame.Components.push_back(std::move(c));
    }
    return frame;
}

// Everything before the first scan, as libjpeg writes it: SOI, the JFIF and Adobe markers
// it is set to write, the caller's markers, the quantization tables and the frame header
// (progressive, or baseline: CodesScansApart takes no other kind).
std::vector<uint8_t> FileHeader(const jpeg_compress_struct& cinfo, TIEMarkerList& markers) {
    std::vector<uint8_t> out = {0xFF, 0xD8};
    if (cinfo.write_JFIF_header) {
        const uint8_t jfif[] = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
        out.insert(out.end(), std::begin(jfif), std::end(jfif));
        PutByte(out, cinfo.JFIF_major_version);
        PutByte(out, cinfo.JFIF_minor_version);
        PutByte(out, cinfo.density_unit);
        PutWord(out, cinfo.X_density);
        PutWord(out, cinfo.Y_density);
        PutWord(out, 0);
    }
    if (cinfo.write_Adobe_marker) {
        const uint8_t adobe[] = {0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0};
        out.insert(out.end(), std::begin(adobe), std::end(adobe));
        PutByte(out, cinfo.jpeg_color_space == JCS_YCbCr ? 1 : 0);
    }
    for (int32_t i = 0; i < markers.GetCount(); ++i) {
        const uint8_t type = markers.GetMarkerType(i);
        const int32_t length = markers.GetMarkerLength(i);
        if (type == JPEG_APP0 + 14 || length > 65533) continue;
        PutByte(out, 0xFF);
        PutByte(out, type);
        PutWord(out, length + 2);
        const uint8_t* data = markers.GetMarkerData(i);
        out.insert(out.end(), data, data + length);
    }
    std::array<bool, NUM_QUANT_TBLS> sent{};
    for (int i = 0; i < cinfo.num_components; ++i) {
        const int table = cinfo.comp_info[i].quant_tbl_no;
        if (sent[table]) continue;
        sent[table] = true;
        PutByte(out, 0xFF);
        PutByte(out, 0xDB);
        PutWord(out, 64 + 1 + 2);
        PutByte(out, table);
        for (int k = 0; k < 64; ++k) PutByte(out, cinfo.quant_tbl_ptrs[table]->quantval[kJpegNaturalOrder[k]]);
    }
    PutByte(out, 0xFF);
    PutByte(out, cinfo.num_scans > 0 ? 0xC2 : 0xC0);
    PutWord(out, 3 * cinfo.num_components + 2 + 5 + 1);
    PutByte(out, 8);
    PutWord(out, static_cast<int32_t>(cinfo.image_height));
    PutWord(out, static_cast<int32_t>(cinfo.image_width));
    PutByte(out, cinfo.num_components);
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& c = cinfo.comp_info[i];
        PutByte(out, c.component_id);
        PutByte(out, (c.h_samp_factor << 4) + c.v_samp_factor);
        PutByte(out, c.quant_tbl_no);
    }
    return out;
}

}  // namespace

void HuffmanCodesOf(const jpeg_compress_struct& cinfo, std::array<TJpegHuffmanCodes, 4>& dc,
                    std::array<TJpegHuffmanCodes, 4>& ac) {
    const auto take = [](const JHUFF_TBL* table, TJpegHuffmanCodes& codes) {
        if (table == nullptr) return;
        std::copy(std::begin(table->bits), std::end(table->bits), codes.Bits.begin());
        std::copy(std::begin(table->huffval), std::end(table->huffval), codes.Values.begin());
    };
    for (int t = 0; t < 4; ++t) {
        take(cinfo.dc_huff_tbl_ptrs[t], dc[t]);
        take(cinfo.ac_huff_tbl_ptrs[t], ac[t]);
    }
}

namespace {

// A libjpeg destination into a buffer that grows as the data needs and is written over by
// the next band coded into it: its pages are had once, not for every band.
struct TBufferDest {
    jpeg_destination_mgr Manager;
    std::vector<uint8_t>* Buffer;
    size_t Initial;  // the size to start with, when the buffer is smaller
    size_t Used;
};

TBufferDest* BufferDest(j_compress_ptr cinfo) { return reinterpret_cast<TBufferDest*>(cinfo->dest); }

void InitBuffer(j_compress_ptr cinfo) {
    TBufferDest* dest = BufferDest(cinfo);
    if (dest->Buffer->size() < dest->Initial) dest->Buffer->resize(dest->Initial);
    dest->Manager.next_output_byte = dest->Buffer->data();
    dest->Manager.free_in_buffer = dest->Buffer->size();
}

boolean GrowBuffer(j_compress_ptr cinfo) {
    TBufferDest* dest = BufferDest(cinfo);
    const size_t full = dest->Buffer->size();
    try {
        dest->Buffer->resize(full * 2);
    } catch (const std::bad_alloc&) {
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    }
    dest->Manager.next_output_byte = dest->Buffer->data() + full;
    dest->Manager.free_in_buffer = dest->Buffer->size() - full;
    return TRUE;
}

void EndBuffer(j_compress_ptr cinfo) {
    TBufferDest* dest = BufferDest(cinfo);
    dest->Used = dest->Buffer->size() - dest->Manager.free_in_buffer;
}

// A band of rows that libjpeg coded on its own as a baseline JPEG in memory.
struct TCodedBand {
    std::vector<uint8_t> Data;  // from the coding's pool of buffers, given back once joined
    TJpegBandScan Scan;
    bool Done = false;  // coded, to be joined
};

// The scan of a picture that libjpeg coded as a baseline JPEG in memory.
struct TCodedScan {
    const uint8_t* Data = nullptr;  // after the SOS marker
    size_t Size = 0;                // up to the EOI marker
};

// Codes rows of pixels (stride bytes apart) as a baseline JPEG with the standard tables into
// buffer, with the scan's place in it, the tables and, when shape is given, the frame's
// blocks without their coefficients.
TCodedScan CodeRows(const uint8_t* pixels, size_t stride, int32_t width, int32_t rows, TIOParamsVals& params,
                    bool redFirst, std::vector<uint8_t>& buffer, std::array<TJpegHuffmanCodes, 4>& dcTables,
                    std::array<TJpegHuffmanCodes, 4>& acTables, TJpegFrameBlocks* shape) {
    bool failed = false;
    // Most pictures code to less than an eighth of their bytes.
    const size_t initial = std::max<size_t>(4096, static_cast<size_t>(width) * 3 * rows / 8);
    TBufferDest dest{{}, &buffer, initial, 0};
    dest.Manager.init_destination = InitBuffer;
    dest.Manager.empty_output_buffer = GrowBuffer;
    dest.Manager.term_destination = EndBuffer;
    {
        TCompressor c(&failed);
        c.Create();
        jpeg_compress_struct& cinfo = c.info;
        ConfigureCompressor(cinfo, width, rows, params, redFirst);
        cinfo.scan_info = nullptr;
        cinfo.num_scans = 0;
        cinfo.optimize_coding = FALSE;
        cinfo.write_JFIF_header = FALSE;
        cinfo.write_Adobe_marker = FALSE;
        HuffmanCodesOf(cinfo, dcTables, acTables);
        if (shape != nullptr) *shape = FrameBlocks(cinfo, false);
        cinfo.dest = &dest.Manager;
        try {
            jpeg_start_compress(&cinfo, TRUE);
            while (cinfo.next_scanline < cinfo.image_height) {
                JSAMPROW row = const_cast<uint8_t*>(pixels + cinfo.next_scanline * stride);
                jpeg_write_scanlines(&cinfo, &row, 1);
            }
            jpeg_finish_compress(&cinfo);
        } catch (const EIEJpegException&) {
            failed = true;
        }
    }
    if (failed) throw EIEJpegException("band failed");
    const uint8_t* data = buffer.data();
    const size_t size = dest.Used;
    // The scan follows the first SOS marker and ends with the file.
    size_t at = 2;
    while (at + 4 <= size && data[at] == 0xFF && data[at + 1] != 0xDA)
        at += 2 + ((static_cast<size_t>(data[at + 2]) << 8) | data[at + 3]);
    if (at + 4 > size || data[at] != 0xFF) throw EIEJpegException("band failed");
    at += 2 + ((static_cast<size_t>(data[at + 2]) << 8) | data[at + 3]);
    if (at + 2 > size || data[size - 2] != 0xFF || data[size - 1] != 0xD9) throw EIEJpegException("band failed");
    return {data + at, size - 2 - at};
}

}  // namespace

// Joining needs only the band's first MCU, its last DC values and where its data ends; these
// are had without reading it all when the frame keeps no blocks. A block's coefficients
// depend on its own pixels only, a dummy block's on the block before it in the MCU, and a DC
// code on the DC before it. So the last MCU and the one before it, cut out as a picture of
// their own from an MCU's edge, code as they do in the band: their last DC values are the
// band's, and the code of the last MCU is what the band's data ends with, before the one bits
// that pad its last byte.
bool CodeJpegBand(const uint8_t* pixels, int32_t width, int32_t rows, int32_t mcuRow, TIOParamsVals& params,
                  bool redFirst, TJpegFrameBlocks& frame, std::vector<uint8_t>& buffer, TJpegBandScan& scan) {
    std::array<TJpegHuffmanCodes, 4> dcTables, acTables;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    const TCodedScan coded =
        CodeRows(pixels, rowBytes, width, rows, params, redFirst, buffer, dcTables, acTables, nullptr);
    scan.Data = coded.Data;
    scan.Size = coded.Size;
    int32_t maxH = 1, maxV = 1;
    for (const TJpegComponentBlocks& c : frame.Components) {
        maxH = std::max(maxH, c.H);
        maxV = std::max(maxV, c.V);
    }
    const int32_t mcuRows = (rows + 8 * maxV - 1) / (8 * maxV);
    if (frame.Components.front().Coefficients == nullptr) {
        if (!DecodeSequentialScan(coded.Data, coded.Size, dcTables, acTables, frame, mcuRow, mcuRows, &scan, 1))
            throw EIEJpegException("band failed");
        if (static_cast<int64_t>(mcuRows) * frame.McusAcross == 1) return true;
        const int32_t left = frame.McusAcross >= 2 ? (frame.McusAcross - 2) * 8 * maxH : 0;
        const int32_t top = (frame.McusAcross >= 2 ? mcuRows - 1 : mcuRows - 2) * 8 * maxV;
        std::vector<uint8_t> lastBuffer;
        std::array<TJpegHuffmanCodes, 4> dc, ac;
        TJpegFrameBlocks shape;
        const TCodedScan last =
            CodeRows(pixels + static_cast<size_t>(top) * rowBytes + static_cast<size_t>(left) * 3, rowBytes,
                     width - left, rows - top, params, redFirst, lastBuffer, dc, ac, &shape);
        TJpegBandScan before, whole;
        if (DecodeSequentialScan(last.Data, last.Size, dc, ac, shape, 0, shape.McusDown, &before, 1) &&
            DecodeSequentialScan(last.Data, last.Size, dc, ac, shape, 0, shape.McusDown, &whole)) {
            const int64_t bits = SequentialScanBits(coded.Data, coded.Size, last.Data, last.Size, before.Bits, whole.Bits);
            if (bits >= 0) {
                scan.Bits = bits;
                scan.LastDc = whole.LastDc;
                return true;
            }
        }
    }
    // The whole band read, when it keeps its blocks or its end could not be told.
    if (!DecodeSequentialScan(coded.Data, coded.Size, dcTables, acTables, frame, mcuRow, mcuRows, &scan))
        throw EIEJpegException("band failed");
    return false;
}

namespace {

// False when the stream took fewer bytes than given.
bool WriteAll(TStream& stream, std::span<const uint8_t> bytes) {
    return stream.Write(bytes.data(), static_cast<int64_t>(bytes.size())) == static_cast<int64_t>(bytes.size());
}

// The bands of a picture coded by libjpeg as the rows come: the calling thread reads the
// rows of each band into a free slot and hands the band on, the workers code the bands and
// give their slots back, so that only a few bands of rows are held at a time. A sequential
// scan is joined band after band as they are done, by whichever worker finds the next one
// done and nobody joining, and written to the stream as it is joined.
class TBandCoding {
public:
    TBandCoding(const jpeg_compress_struct& cinfo, TJpegFrameBlocks& frame, TIOParamsVals& params, bool redFirst,
                std::unique_ptr<TJpegSequentialJoin> join, TStream* stream)
        : fFrame(frame), fParams(params), fRedFirst(redFirst), fJoin(std::move(join)), fStream(stream) {
        fWidth = static_cast<int32_t>(cinfo.image_width);
        fHeight = static_cast<int32_t>(cinfo.image_height);
        fRowBytes = static_cast<size_t>(fWidth) * 3;
        int32_t maxV = 1;
        for (const TJpegComponentBlocks& c : frame.Components) maxV = std::max(maxV, c.V);
        fMcuHeight = 8 * maxV;
        // Bands of about kBandBytes of rows, and at least two bands a thread.
        const int32_t threads = parallel_rows::ThreadCount();
        const int64_t mcuRowBytes = static_cast<int64_t>(fRowBytes) * fMcuHeight;
        fMcuRowsPerBand = static_cast<int32_t>(std::clamp<int64_t>(
            std::min<int64_t>(kBandBytes / mcuRowBytes, (frame.McusDown + 2 * threads - 1) / (2 * threads)), 1,
            frame.McusDown));
        fBandCount = (frame.McusDown + fMcuRowsPerBand - 1) / fMcuRowsPerBand;
        fBandRows = fMcuRowsPerBand * fMcuHeight;
        fSlotBytes = fRowBytes * static_cast<size_t>(fBandRows);
        // A picture of one band is coded on the calling thread, once read.
        fWorkers = fBandCount > 1 ? std::max(1, std::min(threads - 1, fBandCount)) : 0;
        fSlotCount = std::min(fBandCount, fWorkers + 2);
        fCoded.resize(static_cast<size_t>(fBandCount));
    }
    ~TBandCoding() { Stop(); }
    TBandCoding(const TBandCoding&) = delete;
    TBandCoding& operator=(const TBandCoding&) = delete;

    // Reads every row and codes every band; false when a row could not be had, the progress
    // aborted or a band failed.
    bool Run(const TJpegRowSource& rowSource, TCodecProgress& progress) {
        fSlots.reset(static_cast<uint8_t*>(AllocateLarge(fSlotBytes * fSlotCount)));
        if (!fSlots) return false;
        for (int32_t i = 0; i < fSlotCount; ++i) fFreeSlots.push_back(i);
        for (int32_t i = 0; i < fWorkers; ++i) fTeam.emplace_back([this] { Work(); });
        TRowProgress rowProgress(progress, fHeight);
        for (int32_t band = 0; band < fBandCount; ++band) {
            int32_t slot;
            {
                std::unique_lock<std::mutex> hold(fLock);
                fChanged.wait(hold, [&] { return !fFreeSlots.empty(); });
                if (fFailed) break;
                slot = fFreeSlots.back();
                fFreeSlots.pop_back();
            }
            uint8_t* into = fSlots.get() + fSlotBytes * slot;
            const int32_t last = std::min(fHeight, (band + 1) * fBandRows);
            bool read = true;
            for (int32_t y = band * fBandRows; y < last && read; ++y, into += fRowBytes) {
                const uint8_t* row = rowSource(y);
                if (row == nullptr) {
                    progress.Abort();
                    read = false;
                    break;
                }
                std::memcpy(into, row, fRowBytes);
                rowProgress.Advance(1);
                read = !progress.Aborting();
            }
            const std::lock_guard<std::mutex> hold(fLock);
            if (!read) {
                fFailed = true;
                break;
            }
            fReady.emplace_back(band, slot);
            fChanged.notify_all();
        }
        Stop();
        return !fFailed && (!fJoin || fJoined == fBandCount);
    }

    // Writes the sequential scan's last bytes, once Run succeeded; false when the stream
    // took fewer.
    bool FinishScan() { return WriteAll(*fStream, fJoin->Finish()); }

private:
    void Stop() {
        {
            const std::lock_guard<std::mutex> hold(fLock);
            fAllRead = true;
            fChanged.notify_all();
        }
        if (fWorkers == 0 && fSlots) Work();
        for (std::thread& t : fTeam) t.join();
        fTeam.clear();
        fSlots.reset();
    }

    void Work() {
        std::unique_lock<std::mutex> hold(fLock);
        for (;;) {
            fChanged.wait(hold, [&] { return !fReady.empty() || fAllRead; });
            if (fReady.empty()) return;
            const auto [band, slot] = fReady.front();
            fReady.pop_front();
            bool done = false;
            if (!fFailed) {
                if (fBuffers.empty()) {
                    fCoded[band].Data.clear();
                } else {
                    fCoded[band].Data = std::move(fBuffers.back());
                    fBuffers.pop_back();
                }
                hold.unlock();
                const int32_t first = band * fBandRows;
                try {
                    CodeJpegBand(fSlots.get() + fSlotBytes * slot, fWidth, std::min(fHeight, first + fBandRows) - first,
                                 band * fMcuRowsPerBand, fParams, fRedFirst, fFrame, fCoded[band].Data,
                                 fCoded[band].Scan);
                    done = true;
                } catch (const std::exception&) {
                    // libjpeg's error or no memory: the save fails.
                }
                hold.lock();
            }
            if (!done) fFailed = true;
            fFreeSlots.push_back(slot);
            fChanged.notify_all();
            if (!fJoin || !done) {
                fBuffers.push_back(std::move(fCoded[band].Data));
                continue;
            }
            fCoded[band].Done = true;
            if (fJoining) continue;
            fJoining = true;
            while (fJoined < fBandCount && fCoded[fJoined].Done && !fFailed) {
                TCodedBand& next = fCoded[fJoined];
                hold.unlock();
                bool appended = true;
                try {
                    fJoin->Append(next.Scan);
                    appended = WriteAll(*fStream, fJoin->TakeBytes());
                } catch (const std::exception&) {
                    appended = false;
                }
                hold.lock();
                fBuffers.push_back(std::move(next.Data));
                if (!appended) fFailed = true;
                ++fJoined;
            }
            fJoining = false;
        }
    }

    TJpegFrameBlocks& fFrame;
    TIOParamsVals& fParams;
    const bool fRedFirst;
    std::unique_ptr<TJpegSequentialJoin> fJoin;
    TStream* fStream;  // what the joined scan is written to
    int32_t fWidth = 0, fHeight = 0;
    size_t fRowBytes = 0;
    int32_t fMcuHeight = 8, fMcuRowsPerBand = 1, fBandCount = 0, fBandRows = 8;
    size_t fSlotBytes = 0;
    int32_t fWorkers = 1, fSlotCount = 1;
    std::unique_ptr<uint8_t[], void (*)(void*)> fSlots{nullptr, std::free};
    std::vector<TCodedBand> fCoded;
    std::vector<std::vector<uint8_t>> fBuffers;  // coded bands' buffers, free for the next
    std::vector<std::thread> fTeam;
    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<int32_t> fFreeSlots;
    std::deque<std::pair<int32_t, int32_t>> fReady;  // band, slot
    bool fAllRead = false, fFailed = false, fJoining = false;
    int32_t fJoined = 0;  // the bands joined so far
};

// Writes the file of CodesScansApart (cinfo set up, not started) from the rows.
void EncodeScansApart(TStream& stream, jpeg_compress_struct& cinfo, const TJpegRowSource& rowSource,
                      TIOParamsVals& params, TCodecProgress& progress, bool redFirst) {
    const bool progressive = cinfo.num_scans > 0;
    TIEMarkerList& markers = params.JPEG_MARKERS;
    markers.SortMarkers();
    const uint8_t end[] = {0xFF, 0xD9};
    // The progressive scans take the coefficients; the sequential one joins the bands' data
    // and is written as it is joined, after the header.
    TJpegFrameBlocks frame;
    std::unique_ptr<TJpegSequentialJoin> join;
    try {
        frame = FrameBlocks(cinfo, progressive);
        if (!progressive) {
            std::array<TJpegHuffmanCodes, 4> dc, ac;
            HuffmanCodesOf(cinfo, dc, ac);
            join = std::make_unique<TJpegSequentialJoin>(frame, dc, ac);
            const std::vector<uint8_t> header = FileHeader(cinfo, markers);
            if (!WriteAll(stream, header)) {
                progress.Abort();
                return;
            }
        }
    } catch (const std::bad_alloc&) {
        progress.Abort();
        return;
    }
    // A failure of the row source reaches the caller.
    TBandCoding bands(cinfo, frame, params, redFirst, std::move(join), &stream);
    if (!bands.Run(rowSource, progress)) {
        progress.Abort();
        return;
    }
    if (!progressive) {
        if (!bands.FinishScan() || !WriteAll(stream, end)) progress.Abort();
        return;
    }
    std::vector<std::vector<uint8_t>> scans(static_cast<size_t>(cinfo.num_scans));
    try {
        parallel_rows::ForEachBand(0, cinfo.num_scans, int64_t{1} << 30, true, [&](int64_t first, int64_t last) {
            for (int64_t i = first; i < last; ++i) scans[i] = EncodeProgressiveScan(frame, ScanPlanOf(cinfo.scan_info[i]));
        });
    } catch (const std::exception&) {
        // No memory, or a coefficient out of range.
        progress.Abort();
        return;
    }
    const std::vector<uint8_t> header = FileHeader(cinfo, markers);
    bool written = WriteAll(stream, header);
    for (const std::vector<uint8_t>& scan : scans) written = written && WriteAll(stream, scan);
    written = written && WriteAll(stream, end);
    if (!written) progress.Abort();
}

}  // namespace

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
        const bool redFirst = order == TJpegRowOrder::RedFirst;
        ConfigureCompressor(cinfo, width, height, params, redFirst);
        if (CodesScansApart(cinfo)) {
            EncodeScansApart(stream, cinfo, rowSource, params, progress, redFirst);
            return;
        }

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

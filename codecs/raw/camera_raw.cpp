#include "codecs/raw/camera_raw.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/raw/camera_bits.h"
#include "codecs/raw/camera_colour.h"
#include "codecs/raw/camera_identify.h"
#include "codecs/raw/camera_loaders.h"
#include "imaging/ie_bitmap.h"
#include "imaging/white_balance.h"
#include "io/codec_progress.h"
#include "io/codec_routines.h"
#include "io/exif.h"
#include "io/format_registry.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/io_startup.h"
#include "platform/debug_log.h"
#include "platform/streams.h"

// ---------------------------------------------------------------------------------------
// Embedded previews of CIFF files

namespace {

// A maker record of the heap: its tag in the maker-note directory and its 16-bit values.
struct TMakerRecord {
    uint16_t tag = 0;
    std::vector<uint16_t> values;
};

// Of a JPEG the walk found: where it starts and its size. The first candidate has to be
// smaller than any real picture in both directions.
struct TPreviewCandidate {
    int64_t position = -1;
    int32_t width = 2147483646, height = 2147483646;
};

class TCiffPreviewWalk {
public:
    TCiffPreviewWalk(TStream& stream, TIOParamsVals& params, bool bigEndian)
        : fStream(stream), fParams(params), fBigEndian(bigEndian) {
        fInput.Attach(&stream);
        // The values of all records together cannot be more than the file holds; a heap
        // whose records point at the same bytes again and again gets no more than that.
        fValuesLeft = fInput.Size() / 2;
    }

    void Walk(int64_t start, int64_t length, int32_t depth);
    const TPreviewCandidate& Best() const { return fBest; }
    // The maker-note directory: a count, 12-byte entries, then the values of each record.
    void StoreMakerRecords(TIETagsHandler& makerNote);

private:
    bool Inside(int64_t position) const { return position >= 0 && position < fInput.Size(); }
    uint16_t U16() {
        const int a = std::max(fInput.GetByte(), 0), b = std::max(fInput.GetByte(), 0);
        return static_cast<uint16_t>(fBigEndian ? (a << 8) | b : a | (b << 8));
    }
    uint32_t U32() {
        const uint32_t a = U16(), b = U16();
        return fBigEndian ? (a << 16) | b : a | (b << 16);
    }
    std::string Text(int64_t length);
    void JpegCandidate(int64_t position);
    void MakerRecord(uint16_t tag, int64_t position, int64_t length);

    TStream& fStream;
    TIOParamsVals& fParams;
    bool fBigEndian;
    TRawInput fInput;
    TWalkGuard fGuard;
    TPreviewCandidate fBest;
    std::vector<TMakerRecord> fRecords;
    int64_t fValuesLeft = 0;
    std::unique_ptr<TImvoraIO> fJpegReader;
};

// Read byte by byte up to a zero byte or until it holds length characters.
std::string TCiffPreviewWalk::Text(int64_t length) {
    std::string text;
    while (static_cast<int64_t>(text.size()) < length) {
        const int c = fInput.GetByte();
        if (c <= 0) break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

void TCiffPreviewWalk::JpegCandidate(int64_t position) {
    if (!fJpegReader) fJpegReader = std::make_unique<TImvoraIO>();
    fStream.SetPosition(position);
    fJpegReader->ReadParamsFromStreamFormat(fStream, ioJPEG);
    const TIOParamsVals& p = fJpegReader->Params();
    // Bytes that are no JPEG give no size to compare and cannot become the preview.
    if (p.FILETYPE != ioJPEG || p.WIDTH <= 0 || p.HEIGHT <= 0) return;
    if (p.WIDTH < fBest.width && p.HEIGHT < fBest.height) fBest = {position, p.WIDTH, p.HEIGHT};
}

void TCiffPreviewWalk::MakerRecord(uint16_t tag, int64_t position, int64_t length) {
    // length counts bytes: length / 2 values, as many as the file still holds.
    const int64_t available = Inside(position) ? (fInput.Size() - position) / 2 : 0;
    const int64_t count = std::clamp<int64_t>(std::min({length / 2, available, fValuesLeft}), 0, INT32_MAX);
    if (fRecords.size() >= 0xFFFF) return;  // the directory counts its entries in 16 bits
    fValuesLeft -= count;
    TMakerRecord& record = fRecords.emplace_back();
    record.tag = tag;
    record.values.resize(static_cast<size_t>(count));
    fInput.Seek(position);
    for (uint16_t& v : record.values) v = U16();
}

void TCiffPreviewWalk::Walk(int64_t start, int64_t length, int32_t depth) {
    if (depth > kMaxDirectoryDepth) return;
    const int64_t tail = start + length - 4;
    if (!Inside(tail)) return;
    fInput.Seek(tail);
    const int64_t directory = start + U32();
    if (!Inside(directory) || !fGuard.Enter(directory)) return;
    fInput.Seek(directory);
    const int32_t entries = std::min<int32_t>(U16(), 256);
    for (int32_t e = 0; e < entries && fGuard.NextEntry(); ++e) {
        const int64_t entry = directory + 2 + 10 * static_cast<int64_t>(e);
        fInput.Seek(entry);
        const uint16_t type = U16();
        const int64_t dataLength = U32();
        const int64_t dataOffset = U32();
        const int64_t after = entry + 10;
        // Small values are kept in the entry itself.
        const bool inEntry = type >= 0x4000;
        const int64_t data = inEntry ? after - 8 : start + dataOffset;
        const int64_t size = inEntry ? 8 : dataLength;
        fInput.Seek(data);
        switch (type & 0x3FFF) {
        case 0x0805: fParams.EXIF_IMAGEDESCRIPTION = Text(size); break;
        case 0x080A:
            fParams.EXIF_MAKE = Text(size);
            fParams.EXIF_MODEL = Text(size);
            break;
        case 0x080B: fParams.EXIF_SOFTWARE = Text(size); break;
        case 0x1810:
            fParams.EXIF_EXIFIMAGEWIDTH = static_cast<int32_t>(U32());
            fParams.EXIF_EXIFIMAGEHEIGHT = static_cast<int32_t>(U32());
            break;
        case 0x2007:
        case 0x2008: JpegCandidate(data); break;
        case 0x102A: MakerRecord(4, data, size); break;
        case 0x102D: MakerRecord(1, data, size); break;
        case 0x2800:
        case 0x2807:
        case 0x3000:
        case 0x3002:
        case 0x3003:
        case 0x3004:
        case 0x300A:
        case 0x300B: Walk(data, size, depth + 1); break;
        default: break;
        }
    }
}

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

void TCiffPreviewWalk::StoreMakerRecords(TIETagsHandler& makerNote) {
    std::vector<uint8_t> bytes;
    PutU16(bytes, static_cast<uint32_t>(fRecords.size()));
    uint32_t offset = static_cast<uint32_t>(2 + 12 * fRecords.size());
    for (const TMakerRecord& r : fRecords) {
        PutU16(bytes, r.tag);
        PutU16(bytes, 3);  // 16-bit unsigned values
        PutU32(bytes, static_cast<uint32_t>(r.values.size()));
        PutU32(bytes, offset);
        offset += static_cast<uint32_t>(2 * r.values.size());
    }
    for (TMakerRecord& r : fRecords) {
        for (uint16_t v : r.values) PutU16(bytes, v);
        std::vector<uint16_t>().swap(r.values);
    }
    makerNote.Clear();
    makerNote.Stream().WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    makerNote.Stream().SetPosition(0);
    makerNote.ReloadTags();
}

}  // namespace

bool ReadRawEmbeddedPreview(TStream& stream, TIOParamsVals& params) {
    const int64_t origin = stream.Position();
    uint8_t head[14] = {};
    stream.Read(head, sizeof head);
    const bool ii = head[0] == 'I' && head[1] == 'I', mm = head[0] == 'M' && head[1] == 'M';
    if (!ii && !mm && std::memcmp(head + 6, "HEAPCCDR", 8) != 0) return false;
    const int64_t headerLength = mm ? (int64_t{head[2]} << 24 | head[3] << 16 | head[4] << 8 | head[5])
                                    : (head[2] | head[3] << 8 | head[4] << 16 | int64_t{head[5]} << 24);
    TCiffPreviewWalk walk(stream, params, mm);
    const int64_t start = origin + headerLength;
    walk.Walk(start, stream.Size() - start, 0);

    TIEBitmap& thumbnail = EmptyEXIFThumbnail(params);
    if (walk.Best().position > 0) {
        TImvoraIO reader;
        reader.SetAttachedIEBitmap(&thumbnail);
        stream.SetPosition(walk.Best().position);
        try {
            reader.LoadJpegFromStream(stream);
        } catch (const std::exception&) {
            reader.SetAborting(true);  // a JPEG the reader cannot finish is no preview
        }
        reader.SetAttachedIEBitmap(nullptr);
        if (reader.Aborting()) thumbnail.FreeImage(true);
    }
    walk.StoreMakerRecords(params.EXIF_MAKERNOTE);
    return !thumbnail.IsEmpty();
}

// ---------------------------------------------------------------------------------------
// The reader

namespace {

// RAW_GETEXIFTHUMBNAIL is off while the reader looks for the embedded picture, and on again
// afterwards whatever happened.
class TThumbnailOptionOff {
public:
    explicit TThumbnailOptionOff(TIOParamsVals& params) : fParams(params) { params.SetRAW_GetExifThumbnail(false); }
    ~TThumbnailOptionOff() { fParams.SetRAW_GetExifThumbnail(true); }
    TThumbnailOptionOff(const TThumbnailOptionOff&) = delete;
    TThumbnailOptionOff& operator=(const TThumbnailOptionOff&) = delete;

private:
    TIOParamsVals& fParams;
};

bool HasThumbnail(const TIOParamsVals& params) { return params.EXIF_THUMBNAIL && !params.EXIF_THUMBNAIL->IsEmpty(); }

// The file's text, maker values and preview: from the TIFF structure the file embeds, or
// from its CIFF heap. Tells which resolutions the file gave.
void ReadRawMetadata(TStream& stream, TIOParamsVals& params, bool& fileDpiX, bool& fileDpiY) {
    fileDpiX = fileDpiY = false;
    stream.SetPosition(0);
    const int64_t tiff = FindEmbeddedTIFFHeader(stream);
    if (tiff < 0) {
        stream.SetPosition(0);
        ReadRawEmbeddedPreview(stream, params);
        return;
    }
    stream.SetPosition(tiff);
    if (!ReadEXIFFromTIFFStream(stream, params)) return;
    const double factor = params.EXIF_RESOLUTIONUNIT == 3 ? 2.54 : 1;
    const int32_t x = Round(params.EXIF_XRESOLUTION() * factor), y = Round(params.EXIF_YRESOLUTION() * factor);
    params.SetDpiX(x);
    params.SetDpiY(y);
    fileDpiX = x > 0;
    fileDpiY = y > 0;
}

void CopyOptions(const TIOParamsVals& params, TRawDecoderState& st) {
    st.gamma = static_cast<float>(params.RAW_GAMMA);
    st.brightness = static_cast<float>(params.RAW_BRIGHT);
    st.red_factor = static_cast<float>(params.RAW_REDSCALE);
    st.blue_factor = static_cast<float>(params.RAW_BLUESCALE);
    st.four_colour_mode = params.RAW_FOURCOLORRGB;
    st.quick_interpolation = params.RAW_QUICKINTERPOLATE;
    st.auto_balance = params.RAW_USEAUTOWB;
    st.camera_balance = params.RAW_USECAMERAWB;
}

// Loader, colour stages and output into bitmap; false when the camera's data cannot be
// processed by this decoder.
bool DecodePicture(TRawDecoderState& st, TIEBitmap& bitmap, TIOParamsVals& params) {
    // The Foveon colour processing needs the chroma and tone curves of the camera's format,
    // which this decoder does not have.
    if (st.foveon_sensor) return false;
    // A file that ends before its sensor data holds no picture: the loaders would read zeros
    // and make a black one.
    if (st.raw_data_position < 0 || st.raw_data_position >= st.input.Size()) return false;
    st.half_size = params.RAW_HALFSIZE && st.filter_pattern != 0 ? 1 : 0;
    if (!RunRawLoader(st)) return false;
    st.height = st.work_height;
    st.width = st.work_width;
    // Only the bilinear interpolation exists, whatever RAW_QUICKINTERPOLATE asked for.
    st.quick_interpolation = true;
    ScaleChannels(st);
    ReportRawProgress(st, 70);
    if (st.half_size != 0) st.filter_pattern = 0;  // each half-size pixel holds every colour
    st.border = 0;
    if (st.filter_pattern != 0) {
        st.border = 1;
        InterpolateBilinear(st);
    }
    ConvertColours(st);
    ReportRawProgress(st, 85);
    if (params.ISNATIVEPIXELFORMAT) {
        write_ppm16(st, bitmap);
        params.BITSPERSAMPLE = 16;
    } else {
        write_ppm(st, bitmap);
        params.BITSPERSAMPLE = 8;
    }
    params.SAMPLESPERPIXEL = 3;
    st.pixels.Clear();
    ReportRawProgress(st, 90);
    if (st.diagonal_layout) UnrotateDiagonal(bitmap);
    if (params.RAW_AUTOADJUSTCOLORS && HasThumbnail(params)) MatchHistogram(*params.EXIF_THUMBNAIL, bitmap);
    return true;
}

void DecodeCameraRaw(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, bool paramsOnly,
                     TCodecProgress& progress) {
    if (params.RAW_GETEXIFTHUMBNAIL) {
        if (params.EXIF_THUMBNAIL) params.EXIF_THUMBNAIL->FreeImage(true);
        {
            // The look for the embedded picture decides nothing about this read: a file the
            // decoder does not know may still carry a preview, and a known one may lack it.
            TThumbnailOptionOff off(params);
            bool ignored = false;
            TCodecProgress look;
            look.AbortFlag = &ignored;
            DecodeCameraRaw(stream, nullptr, params, true, look);
        }
        if (HasThumbnail(params)) {
            if (bitmap != nullptr) bitmap->Assign(params.EXIF_THUMBNAIL.get());
            return;
        }
        stream.SetPosition(0);
    }

    bool fileDpiX = false, fileDpiY = false;
    ReadRawMetadata(stream, params, fileDpiX, fileDpiY);

    // The state holds the Huffman pool and the histogram: too large for the stack.
    auto st = std::make_unique<TRawDecoderState>();
    stream.SetPosition(0);
    ResetRawDecoderState(*st, &stream);
    ClearNodePool(*st);
    CopyOptions(params, *st);
    if (params.RAW_AUTOADJUSTCOLORS && HasThumbnail(params)) st->brightness = 0.5f;
    st->diagonal_layout = false;
    st->progress = progress;
    // The caller chose the camera-RAW format for this file, so headerless cameras known by
    // their file size count too.
    st->by_extension = true;
    if (identify_camera(*st)) {
        progress.Abort();
        return;
    }

    params.RAW_CAMERA = std::string(st->make) + " " + st->model + " " + st->second_model;
    // A resolution the file gave is kept; the others take the library's default.
    if (!fileDpiX) params.SetDpiX(DefaultDpiX);
    if (!fileDpiY) params.SetDpiY(DefaultDpiY);
    params.COLORMAP.clear();
    params.WIDTH = st->width - 2;
    params.HEIGHT = st->height - 2;
    params.ORIGINALWIDTH = params.WIDTH;
    params.ORIGINALHEIGHT = params.HEIGHT;

    if (!paramsOnly) {
        if (bitmap == nullptr || !DecodePicture(*st, *bitmap, params)) {
            progress.Abort();
            return;
        }
    }
    ReportRawProgress(*st, 100);
}

}  // namespace

void DecodeCameraRawStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, bool paramsOnly,
                           TCodecProgress& progress) {
    try {
        DecodeCameraRaw(stream, bitmap, params, paramsOnly, progress);
    } catch (const ERawDecoderError& e) {
        // The decoder's own refusals (a size the data cannot hold, damaged tables) are a bad
        // file like any other to the reader's callers.
        WriteDebugLog(std::string("Camera RAW: ") + e.what());
        progress.Abort();
    }
}

bool IsCameraRawStream(TStream& stream) {
    const int64_t position = stream.Position();
    auto st = std::make_unique<TRawDecoderState>();
    ResetRawDecoderState(*st, &stream);
    bool known = false;
    try {
        known = !identify_camera(*st);
    } catch (const ERawDecoderError&) {
        // A file whose camera texts cannot even be read is no camera file for the detector.
    }
    stream.SetPosition(position);
    return known;
}

std::string UnsupportedRawCamera(TStream& stream) {
    const int64_t position = stream.Position();
    auto st = std::make_unique<TRawDecoderState>();
    stream.SetPosition(0);
    ResetRawDecoderState(*st, &stream);
    st->by_extension = true;
    std::string camera;
    try {
        if (!identify_camera(*st) && (st->foveon_sensor || !RawLoaderUnsupported(*st).empty()))
            camera = std::string(st->model[0] ? std::string(st->make) + " " + st->model : std::string(st->make));
    } catch (const ERawDecoderError&) {
        // Unreadable: a damaged file, not an unsupported camera.
    }
    stream.SetPosition(position);
    return camera;
}

void RegisterCameraRawCodec() {
    CodecRoutines().DecodeCameraRawStream = DecodeCameraRawStream;
    CodecRoutines().IsCameraRawStream = IsCameraRawStream;
    CodecRoutines().ReadRawEmbeddedPreview = ReadRawEmbeddedPreview;
}

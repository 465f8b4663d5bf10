#include "io/jpeg2000_codec.h"

#include <openjpeg.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "imaging/ie_types.h"
#include "io/codec_progress.h"
#include "io/format_detect.h"
#include "io/io_params.h"
#include "io/io_startup.h"
#include "io/picture_size.h"
#include "platform/arith.h"
#include "platform/streams.h"

namespace {

// ---------------------------------------------------------------------------------------
// The caller's stream as an OpenJPEG stream. OpenJPEG counts positions from where it
// started; the stream is read and written from its position at that time. Errors of the
// stream are recorded and reported to OpenJPEG as the end of the data, never thrown
// through the library.

struct TStreamLink {
    TStream* Stream = nullptr;
    int64_t Start = 0;
    bool Failed = false;
};

OPJ_SIZE_T ReadLink(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* link = static_cast<TStreamLink*>(user);
    try {
        const int64_t got = link->Stream->Read(buffer, static_cast<int64_t>(count));
        if (got > 0) return static_cast<OPJ_SIZE_T>(got);
    } catch (const std::exception&) {
        link->Failed = true;
    }
    return static_cast<OPJ_SIZE_T>(-1);
}

OPJ_SIZE_T WriteLink(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* link = static_cast<TStreamLink*>(user);
    try {
        link->Stream->WriteBuffer(buffer, static_cast<int64_t>(count));
        return count;
    } catch (const std::exception&) {
        link->Failed = true;
    }
    return static_cast<OPJ_SIZE_T>(-1);
}

OPJ_OFF_T SkipReadLink(OPJ_OFF_T count, void* user) {
    auto* link = static_cast<TStreamLink*>(user);
    try {
        const int64_t position = link->Stream->Position();
        if (position + count < link->Start) return -1;
        link->Stream->SetPosition(position + count);
        return count;
    } catch (const std::exception&) {
        link->Failed = true;
    }
    return -1;
}

// Skipping forward while writing leaves room that is filled later; past the end it is
// written as zeros so that every stream kind grows the same way.
OPJ_OFF_T SkipWriteLink(OPJ_OFF_T count, void* user) {
    auto* link = static_cast<TStreamLink*>(user);
    try {
        const int64_t position = link->Stream->Position();
        const int64_t target = position + count;
        if (target < link->Start) return -1;
        const int64_t size = link->Stream->Size();
        link->Stream->SetPosition(std::min(target, std::max(size, position)));
        static constexpr uint8_t kZeros[4096] = {};
        for (int64_t left = target - link->Stream->Position(); left > 0;) {
            const int64_t n = std::min<int64_t>(left, sizeof kZeros);
            link->Stream->WriteBuffer(kZeros, n);
            left -= n;
        }
        return count;
    } catch (const std::exception&) {
        link->Failed = true;
    }
    return -1;
}

OPJ_BOOL SeekLink(OPJ_OFF_T position, void* user) {
    auto* link = static_cast<TStreamLink*>(user);
    if (position < 0) return OPJ_FALSE;
    try {
        link->Stream->SetPosition(link->Start + position);
        return OPJ_TRUE;
    } catch (const std::exception&) {
        link->Failed = true;
    }
    return OPJ_FALSE;
}

struct TCodecDeleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct TStreamDeleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct TImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using TCodecPtr = std::unique_ptr<opj_codec_t, TCodecDeleter>;
using TOpjStreamPtr = std::unique_ptr<opj_stream_t, TStreamDeleter>;
using TImagePtr = std::unique_ptr<opj_image_t, TImageDeleter>;

TOpjStreamPtr MakeReadStream(TStreamLink& link, int64_t length) {
    TOpjStreamPtr s(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!s) return s;
    opj_stream_set_user_data(s.get(), &link, nullptr);
    opj_stream_set_user_data_length(s.get(), static_cast<OPJ_UINT64>(length));
    opj_stream_set_read_function(s.get(), ReadLink);
    opj_stream_set_skip_function(s.get(), SkipReadLink);
    opj_stream_set_seek_function(s.get(), SeekLink);
    return s;
}

TOpjStreamPtr MakeWriteStream(TStreamLink& link) {
    TOpjStreamPtr s(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    if (!s) return s;
    opj_stream_set_user_data(s.get(), &link, nullptr);
    opj_stream_set_write_function(s.get(), WriteLink);
    opj_stream_set_skip_function(s.get(), SkipWriteLink);
    opj_stream_set_seek_function(s.get(), SeekLink);
    return s;
}

// ---------------------------------------------------------------------------------------
// Reading

// ---------------------------------------------------------------------------------------
// The declared size, read before the library sees the header: the library sets up its
// tiles as soon as it reads the header, and a few bytes can declare any size. A picture is
// judged like every other reader's (the library holds every sample of every component as a
// 32-bit integer); every tile needs at least its SOT and SOD markers and a byte of packet
// data per component, which bounds the tile count by the data as well.

constexpr int64_t kTileMarkerBytes = 14;

uint32_t BigEndian(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

// Reads count bytes at offset (from the stream's start position) into buffer.
bool ReadAt(TStream& stream, int64_t origin, int64_t offset, void* buffer, int64_t count) {
    stream.SetPosition(origin + offset);
    return stream.Read(buffer, count) == count;
}

bool DeclaredPictureAcceptable(int64_t width, int64_t height, int64_t components, int64_t bytes) {
    return IEPictureSizeAcceptable({width, height, 32, components}, bytes, kPixelsPerByteWavelet);
}

// The SIZ segment of a code stream at offset: picture, components and tiles against the data.
bool CodeStreamSizeAcceptable(TStream& stream, int64_t origin, int64_t offset, int64_t bytes) {
    uint8_t siz[42];
    if (!ReadAt(stream, origin, offset, siz, sizeof siz) || BigEndian(siz, 4) != 0xFF4FFF51u) return false;
    const int64_t xsiz = BigEndian(siz + 8, 4), ysiz = BigEndian(siz + 12, 4);
    const int64_t xo = BigEndian(siz + 16, 4), yo = BigEndian(siz + 20, 4);
    const int64_t xt = BigEndian(siz + 24, 4), yt = BigEndian(siz + 28, 4);
    const int64_t xto = BigEndian(siz + 32, 4), yto = BigEndian(siz + 36, 4);
    const int64_t components = BigEndian(siz + 40, 2);
    if (xsiz <= xo || ysiz <= yo || xt == 0 || yt == 0 || xto > xo || yto > yo || components == 0) return false;
    if (!DeclaredPictureAcceptable(xsiz - xo, ysiz - yo, components, bytes)) return false;
    const int64_t tiles = ((xsiz - xto + xt - 1) / xt) * ((ysiz - yto + yt - 1) / yt);
    return tiles <= bytes / (kTileMarkerBytes + components);
}

// A JP2 file: the image header box and the code stream box, walked without recursion
// beyond the header superbox, every box length checked against the data.
bool Jp2SizeAcceptable(TStream& stream, int64_t origin, int64_t bytes) {
    constexpr int kMaxBoxes = 4096;
    int64_t at = 0;
    int64_t superEnd = -1;  // the end of the header superbox while inside it
    for (int n = 0; n < kMaxBoxes && at + 8 <= bytes; ++n) {
        uint8_t box[16];
        if (!ReadAt(stream, origin, at, box, 8)) return false;
        int64_t length = BigEndian(box, 4);
        int64_t header = 8;
        if (length == 1) {
            if (!ReadAt(stream, origin, at + 8, box + 8, 8)) return false;
            const uint64_t wide = (uint64_t{BigEndian(box + 8, 4)} << 32) | BigEndian(box + 12, 4);
            if (wide > static_cast<uint64_t>(bytes)) return false;
            length = static_cast<int64_t>(wide);
            header = 16;
        } else if (length == 0) {
            length = bytes - at;
        }
        if (length < header || length > bytes - at) return false;
        const uint32_t type = BigEndian(box + 4, 4);
        if (type == 0x6A703263u) return CodeStreamSizeAcceptable(stream, origin, at + header, bytes);  // "jp2c"
        if (type == 0x69686472u) {  // "ihdr"
            uint8_t ihdr[10];
            if (length < header + 14 || !ReadAt(stream, origin, at + header, ihdr, sizeof ihdr)) return false;
            if (!DeclaredPictureAcceptable(BigEndian(ihdr + 4, 4), BigEndian(ihdr, 4), BigEndian(ihdr + 8, 2), bytes))
                return false;
        }
        if (type == 0x6A703268u && superEnd < 0) {  // "jp2h": its boxes follow
            superEnd = at + length;
            at += header;
            continue;
        }
        at += length;
        if (superEnd >= 0 && at >= superEnd) superEnd = -1;
    }
    return false;  // no code stream
}

bool DeclaredSizeAcceptable(TStream& stream, bool jp2, int64_t origin, int64_t bytes) {
    const bool acceptable = jp2 ? Jp2SizeAcceptable(stream, origin, bytes) : CodeStreamSizeAcceptable(stream, origin, 0, bytes);
    stream.SetPosition(origin);
    return acceptable;
}

enum class TColorModel { Gray, RGB, YCbCr };

// The 8-bit level of a sample: its 8 most significant bits. Samples of fewer than 8 bits
// are stretched over 0..255 (their bits repeated), so that the largest value is white;
// signed samples are first moved to the unsigned range.
struct TSampleScale {
    int32_t Precision = 8;
    bool Signed = false;

    uint8_t operator()(int32_t sample) const {
        int64_t s = sample;
        if (Signed) s += int64_t{1} << (Precision - 1);
        const int64_t max = (int64_t{1} << Precision) - 1;
        s = ClampTo<int64_t>(s, 0, max);
        if (Precision >= 8) return static_cast<uint8_t>(s >> (Precision - 8));
        return static_cast<uint8_t>(s * 255 / max);
    }
};

// One component as the rows see it: for every picture column and row, the index of the
// sample that covers it.
struct TComponentMap {
    const opj_image_comp_t* Comp = nullptr;
    TSampleScale Scale;
    std::vector<int32_t> Columns;
    std::vector<int32_t> Rows;

    void Build(const opj_image_t& image, const opj_image_comp_t& comp, int32_t width, int32_t height) {
        Comp = &comp;
        Scale.Precision = static_cast<int32_t>(comp.prec);
        Scale.Signed = comp.sgnd != 0;
        Columns.resize(static_cast<size_t>(width));
        Rows.resize(static_cast<size_t>(height));
        // A sample i covers the reference grid from (comp.x0 + i) * dx up to the next one;
        // the picture starts at the image's offset on that grid.
        auto index = [](int64_t gridPosition, uint32_t step, uint32_t origin, uint32_t size) {
            const int64_t i = gridPosition / step - origin;
            return (i < 0 || i >= size) ? 0 : static_cast<int32_t>(i);
        };
        for (int32_t x = 0; x < width; ++x)
            Columns[static_cast<size_t>(x)] = index(int64_t{image.x0} + x, comp.dx, comp.x0, comp.w);
        for (int32_t y = 0; y < height; ++y)
            Rows[static_cast<size_t>(y)] = index(int64_t{image.y0} + y, comp.dy, comp.y0, comp.h);
    }
    const int32_t* Row(int32_t y) const {
        return Comp->data + static_cast<int64_t>(Rows[static_cast<size_t>(y)]) * Comp->w;
    }
    uint8_t At(const int32_t* row, int32_t x) const { return Scale(row[Columns[static_cast<size_t>(x)]]); }
};

// The colour model of the decoded image. Files without a stated colour space (bare code
// streams, JP2 files with an ICC colour box) are gray with fewer than three components and
// RGB otherwise, except that subsampled chroma means YCbCr.
bool ColorModelOf(const opj_image_t& image, TColorModel& model) {
    switch (image.color_space) {
    case OPJ_CLRSPC_GRAY: model = TColorModel::Gray; return true;
    case OPJ_CLRSPC_SRGB: model = TColorModel::RGB; break;
    case OPJ_CLRSPC_SYCC: model = TColorModel::YCbCr; break;
    case OPJ_CLRSPC_UNKNOWN:
    case OPJ_CLRSPC_UNSPECIFIED:
        if (image.numcomps < 3) {
            model = TColorModel::Gray;
            return true;
        }
        model = TColorModel::RGB;
        for (int c = 1; c < 3; ++c)
            if (image.comps[c].dx != image.comps[0].dx || image.comps[c].dy != image.comps[0].dy)
                model = TColorModel::YCbCr;
        return true;
    default: return false;
    }
    return image.numcomps >= 3;
}

// The geometry and size checks every image must pass before it is decoded and before its
// rows are read.
bool ImageIsUsable(const opj_image_t& image, int64_t bytes, int32_t& width, int32_t& height) {
    if (image.x1 <= image.x0 || image.y1 <= image.y0 || image.numcomps == 0 || image.comps == nullptr) return false;
    const int64_t w = int64_t{image.x1} - image.x0, h = int64_t{image.y1} - image.y0;
    if (!DeclaredPictureAcceptable(w, h, image.numcomps, bytes)) return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

// withData: the samples are decoded (not only the header read).
bool ComponentIsUsable(const opj_image_comp_t& comp, bool withData) {
    return comp.prec >= 1 && comp.prec <= 32 && comp.dx >= 1 && comp.dy >= 1 && comp.w >= 1 && comp.h >= 1 &&
           (comp.data != nullptr || !withData);
}

void ReadRows(const opj_image_t& image, TColorModel model, TIEBitmap& bitmap, int32_t width, int32_t height,
              TCodecProgress& progress) {
    const int used = model == TColorModel::Gray ? 1 : 3;
    TComponentMap maps[3];
    for (int c = 0; c < used; ++c) maps[c].Build(image, image.comps[c], width, height);
    const TJpeg2000YCbCrTables& t = Jpeg2000YCbCrTables();
    const bool oneBit = bitmap.PixelFormat() == ie1g;

    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = bitmap.GetScanline(y);
        if (model == TColorModel::Gray) {
            const int32_t* g = maps[0].Row(y);
            if (oneBit) {
                std::fill(out, out + (width + 7) / 8, uint8_t{0});
                for (int32_t x = 0; x < width; ++x)
                    if (maps[0].At(g, x) != 0) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            } else {
                for (int32_t x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = maps[0].At(g, x);
            }
        } else {
            const int32_t* c0 = maps[0].Row(y);
            const int32_t* c1 = maps[1].Row(y);
            const int32_t* c2 = maps[2].Row(y);
            for (int32_t x = 0; x < width; ++x, out += 3) {
                const uint8_t a = maps[0].At(c0, x), b = maps[1].At(c1, x), c = maps[2].At(c2, x);
                if (model == TColorModel::RGB) {
                    out[0] = c;
                    out[1] = b;
                    out[2] = a;
                } else {
                    // a is Y, b is Cb, c is Cr.
                    out[0] = static_cast<uint8_t>(ClampTo(a + t.CbToB[b], 0, 255));
                    out[1] = static_cast<uint8_t>(ClampTo(a + t.CbToG[b] + t.CrToG[c], 0, 255));
                    out[2] = static_cast<uint8_t>(ClampTo(a + t.CrToR[c], 0, 255));
                }
            }
        }
        if (progress.OnProgress) progress.OnProgress(progress.Sender, Trunc(static_cast<long double>(y) * 100 / height));
        if (progress.Aborting()) break;
    }
}

// ---------------------------------------------------------------------------------------
// Writing

struct TEncoderOptions {
    double Rate = 1.0;
    OPJ_PROG_ORDER Progression = OPJ_PROG_UNKNOWN;
};

// Reads the option text back: "rate=" and "prg=" with their values, separated by blanks.
TEncoderOptions ParseEncoderOptions(std::string_view text) {
    TEncoderOptions options;
    while (!text.empty()) {
        const size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
        if (word.starts_with("rate=")) {
            const std::string_view value = word.substr(5);
            double rate = 0;
            if (std::from_chars(value.data(), value.data() + value.size(), rate).ec == std::errc()) options.Rate = rate;
        } else if (word == "prg=lrcp") {
            options.Progression = OPJ_LRCP;
        } else if (word == "prg=rlcp") {
            options.Progression = OPJ_RLCP;
        }
    }
    return options;
}

// The rate is the share of the uncompressed size the file may take; OpenJPEG wants the
// compression ratio. A share of 1 or more (and a meaningless one) sets no limit, which
// with the reversible wavelet keeps every sample.
void SetupEncoder(opj_cparameters_t& cp, const TEncoderOptions& options, int32_t width, int32_t height) {
    opj_set_default_encoder_parameters(&cp);
    cp.tcp_numlayers = 1;
    cp.cp_disto_alloc = 1;
    const double rate = options.Rate;
    cp.tcp_rates[0] = (std::isfinite(rate) && rate > 0 && rate < 1) ? static_cast<float>(1.0 / rate) : 0.0F;
    if (options.Progression != OPJ_PROG_UNKNOWN) cp.prog_order = options.Progression;
    // Small pictures cannot carry the default number of wavelet levels.
    const int32_t smaller = std::min(width, height);
    while (cp.numresolution > 1 && (int64_t{1} << (cp.numresolution - 1)) > smaller) --cp.numresolution;
}

// Gives the codec its worker threads; OpenJPEG works alone when they cannot be had.
void SetCodecThreads(opj_codec_t* codec) {
    const int32_t threads =
        Jpeg2000Threads > 0 ? Jpeg2000Threads : static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    if (threads > 1 && opj_has_thread_support()) opj_codec_set_threads(codec, threads);
}

}  // namespace

int32_t Jpeg2000Threads = 0;

const TJpeg2000YCbCrTables& Jpeg2000YCbCrTables() {
    static const TJpeg2000YCbCrTables tables = [] {
        TJpeg2000YCbCrTables t{};
        const float kr = 0.299F, kg = 0.587F, kb = 0.114F;
        const float crToR = 2 - 2 * kr, cbToB = 2 - 2 * kb;
        const float crToG = kr * (2 - 2 * kr) / kg, cbToG = kb * (2 - 2 * kb) / kg;
        for (int i = 0; i < 256; ++i) {
            const int d = i - 128;
            t.CrToR[i] = Round(crToR * static_cast<float>(d));
            t.CbToB[i] = Round(cbToB * static_cast<float>(d));
            t.CrToG[i] = -Round(crToG * static_cast<float>(d));
            t.CbToG[i] = -Round(cbToG * static_cast<float>(d));
        }
        return t;
    }();
    return tables;
}

std::string Jpeg2000EncoderOptions(double rate, uint8_t scalableBy) {
    char number[64];
    const auto result = std::to_chars(number, number + sizeof number, rate);
    std::string text = "rate=" + std::string(number, result.ptr);
    if (scalableBy == 0) text += " prg=lrcp";
    else if (scalableBy == 1) text += " prg=rlcp";
    return text;
}

void DecodeJpeg2000Stream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                          bool paramsOnly) {
    const bool jp2 = IsJP2Stream(stream);
    if (!jp2 && !IsJ2KStream(stream)) {
        progress.Abort();
        return;
    }
    TStreamLink link{&stream, stream.Position(), false};
    const int64_t length = stream.Size() - link.Start;
    if (!DeclaredSizeAcceptable(stream, jp2, link.Start, length)) {
        progress.Abort();
        return;
    }
    TOpjStreamPtr input = MakeReadStream(link, length);
    TCodecPtr codec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!input || !codec) {
        progress.Abort();
        return;
    }
    opj_dparameters_t dp;
    opj_set_default_decoder_parameters(&dp);
    opj_image_t* rawImage = nullptr;
    bool ok = opj_setup_decoder(codec.get(), &dp);
    if (ok) SetCodecThreads(codec.get());
    ok = ok && opj_read_header(input.get(), codec.get(), &rawImage);
    TImagePtr image(rawImage);
    int32_t width = 0, height = 0;
    ok = ok && image && ImageIsUsable(*image, length, width, height);
    // The parameters come from the header alone; only a load decodes the samples.
    if (!paramsOnly)
        ok = ok && opj_decode(codec.get(), input.get(), image.get()) && opj_end_decompress(codec.get(), input.get());
    input.reset();
    codec.reset();
    TColorModel model = TColorModel::Gray;
    ok = ok && !link.Failed && ImageIsUsable(*image, length, width, height);
    if (ok && !ColorModelOf(*image, model)) {
        // In the header, a colour picture of palette indexes still has its one component.
        ok = paramsOnly && image->color_space == OPJ_CLRSPC_SRGB;
        model = TColorModel::RGB;
    }
    const int used = model == TColorModel::Gray ? 1 : 3;
    for (int c = 0; ok && c < std::min<int>(used, static_cast<int>(image->numcomps)); ++c)
        ok = ComponentIsUsable(image->comps[c], !paramsOnly);
    if (!ok) {
        progress.Abort();
        return;
    }

    params.BITSPERSAMPLE = static_cast<int32_t>(image->comps[0].prec);
    params.SAMPLESPERPIXEL = used;
    params.J2000_COLORSPACE = model == TColorModel::Gray ? 0 : (model == TColorModel::RGB ? 1 : 2);
    params.SetDpiX(DefaultDpiX);
    params.SetDpiY(DefaultDpiY);
    params.COLORMAP.clear();
    params.WIDTH = params.ORIGINALWIDTH = width;
    params.HEIGHT = params.ORIGINALHEIGHT = height;
    if (paramsOnly) return;

    if (bitmap == nullptr) {
        progress.Abort();
        return;
    }
    const TIEPixelKind kind = (params.BITSPERSAMPLE == 1 && params.SAMPLESPERPIXEL == 1) ? ie1g : ie24RGB;
    if (!bitmap->Allocate(width, height, kind)) {
        progress.Abort();
        return;
    }
    ReadRows(*image, model, *bitmap, width, height, progress);
}

void EncodeJpeg2000Stream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TJpeg2000Format format,
                          TCodecProgress& progress) {
    if (bitmap == nullptr) {
        progress.Abort();
        return;
    }
    const TIEPixelKind kind = bitmap->PixelFormat();
    const int32_t width = bitmap->Width(), height = bitmap->Height();
    if ((kind != ie24RGB && kind != ie1g) || width <= 0 || height <= 0) {
        progress.Abort();
        return;
    }
    if (kind == ie1g) {
        params.BITSPERSAMPLE = 1;
        params.J2000_COLORSPACE = 0;
    }
    if (params.J2000_COLORSPACE > 2) {
        progress.Abort();
        return;
    }
    const bool gray = params.J2000_COLORSPACE == 0;
    // Precisions the format's samples can take here; anything else is written with 8 bits.
    int32_t precision = params.BITSPERSAMPLE & 0xFFFF;
    if (precision < 1 || precision > 16) precision = 8;
    const int32_t max = (1 << precision) - 1;
    TIEBitmap* alpha = (!gray && bitmap->HasAlphaChannel()) ? bitmap->GetAlphaChannel() : nullptr;
    if (alpha != nullptr && (alpha->Full() || alpha->Width() != width || alpha->Height() != height)) alpha = nullptr;
    const uint32_t count = gray ? 1 : (alpha != nullptr ? 4 : 3);

    opj_image_cmptparm_t geometry[4] = {};
    for (uint32_t c = 0; c < count; ++c) {
        geometry[c].dx = geometry[c].dy = 1;
        geometry[c].w = static_cast<OPJ_UINT32>(width);
        geometry[c].h = static_cast<OPJ_UINT32>(height);
        geometry[c].prec = static_cast<OPJ_UINT32>(precision);
        geometry[c].sgnd = 0;
    }
    TImagePtr image(opj_image_create(count, geometry, gray ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
    if (!image) {
        progress.Abort();
        return;
    }
    image->x0 = image->y0 = 0;
    image->x1 = static_cast<OPJ_UINT32>(width);
    image->y1 = static_cast<OPJ_UINT32>(height);
    if (count == 4) image->comps[3].alpha = 1;

    // trunc(v / 255 x Max) for every byte value.
    int32_t level[256];
    for (int v = 0; v < 256; ++v) level[v] = Trunc(static_cast<long double>(v) / 255 * max);
    progress.PercentStep = 100.0 / height;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = bitmap->GetScanline(y);
        const int64_t at = static_cast<int64_t>(y) * width;
        if (kind == ie1g) {
            int32_t* g = image->comps[0].data + at;
            for (int32_t x = 0; x < width; ++x) g[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        } else if (gray) {
            int32_t* g = image->comps[0].data + at;
            for (int32_t x = 0; x < width; ++x, row += 3)
                g[x] = level[std::min((row[2] * GrayWeightRed + row[1] * GrayWeightGreen + row[0] * GrayWeightBlue) / 100, 255)];
        } else {
            int32_t* r = image->comps[0].data + at;
            int32_t* g = image->comps[1].data + at;
            int32_t* b = image->comps[2].data + at;
            for (int32_t x = 0; x < width; ++x, row += 3) {
                r[x] = level[row[2]];
                g[x] = level[row[1]];
                b[x] = level[row[0]];
            }
            if (alpha != nullptr) {
                const uint8_t* a = alpha->GetScanline(y);
                int32_t* o = image->comps[3].data + at;
                for (int32_t x = 0; x < width; ++x) o[x] = level[a[x]];
            }
        }
        if (progress.OnProgress) progress.OnProgress(progress.Sender, Trunc(static_cast<long double>(y) * 100 / height));
        // An abort stops the rows; the picture is still written as it stands.
        if (progress.Aborting()) break;
    }

    opj_cparameters_t cp;
    SetupEncoder(cp, ParseEncoderOptions(Jpeg2000EncoderOptions(params.J2000_RATE, params.J2000_SCALABLEBY)), width,
                 height);
    TStreamLink link{&stream, stream.Position(), false};
    TOpjStreamPtr output = MakeWriteStream(link);
    TCodecPtr codec(opj_create_compress(format == TJpeg2000Format::JP2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    bool ok = output && codec && opj_setup_encoder(codec.get(), &cp, image.get());
    if (ok) SetCodecThreads(codec.get());
    ok = ok && opj_start_compress(codec.get(), image.get(), output.get()) &&
         opj_encode(codec.get(), output.get()) && opj_end_compress(codec.get(), output.get());
    output.reset();
    if (!ok || link.Failed) progress.Abort();
}

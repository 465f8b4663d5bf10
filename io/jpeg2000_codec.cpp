#include "io/jpeg2000_codec.h"

#include <openjpeg.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "imaging/ie_types.h"
#include "io/codec_progress.h"
#include "io/format_detect.h"
#include "io/io_params.h"
#include "io/io_startup.h"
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

// Pictures larger than these are refused before the library decodes them. The library
// holds every sample of every component as a 32-bit integer, and a few bytes of code
// stream can declare any size: a flat picture of any size codes to almost nothing, so the
// data gives no bound, only these ceilings (a 100-megapixel RGB photo still passes).
constexpr int64_t kMaxPixels = int64_t{1} << 28;
constexpr int64_t kMaxSamples = int64_t{1} << 29;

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

// The geometry and sample checks every decoded image must pass before its rows are read.
bool ImageIsUsable(const opj_image_t& image, int32_t& width, int32_t& height) {
    if (image.x1 <= image.x0 || image.y1 <= image.y0 || image.numcomps == 0 || image.comps == nullptr) return false;
    const int64_t w = int64_t{image.x1} - image.x0, h = int64_t{image.y1} - image.y0;
    if (w > INT32_MAX || h > INT32_MAX || w * h > kMaxPixels) return false;
    int64_t samples = 0;
    for (uint32_t c = 0; c < image.numcomps; ++c) {
        const opj_image_comp_t& comp = image.comps[c];
        samples += int64_t{comp.w} * comp.h;
        if (samples > kMaxSamples) return false;
    }
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

bool ComponentIsUsable(const opj_image_comp_t& comp) {
    return comp.prec >= 1 && comp.prec <= 32 && comp.dx >= 1 && comp.dy >= 1 && comp.w >= 1 && comp.h >= 1 &&
           comp.data != nullptr;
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

}  // namespace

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
    TOpjStreamPtr input = MakeReadStream(link, length);
    TCodecPtr codec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!input || !codec) {
        progress.Abort();
        return;
    }
    opj_dparameters_t dp;
    opj_set_default_decoder_parameters(&dp);
    opj_image_t* rawImage = nullptr;
    bool ok = opj_setup_decoder(codec.get(), &dp) && opj_read_header(input.get(), codec.get(), &rawImage);
    TImagePtr image(rawImage);
    int32_t width = 0, height = 0;
    ok = ok && image && ImageIsUsable(*image, width, height);
    ok = ok && opj_decode(codec.get(), input.get(), image.get()) && opj_end_decompress(codec.get(), input.get());
    input.reset();
    codec.reset();
    TColorModel model = TColorModel::Gray;
    ok = ok && !link.Failed && ImageIsUsable(*image, width, height) && ColorModelOf(*image, model);
    const int used = model == TColorModel::Gray ? 1 : 3;
    for (int c = 0; ok && c < used; ++c) ok = ComponentIsUsable(image->comps[c]);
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
    const bool ok = output && codec && opj_setup_encoder(codec.get(), &cp, image.get()) &&
                    opj_start_compress(codec.get(), image.get(), output.get()) &&
                    opj_encode(codec.get(), output.get()) && opj_end_compress(codec.get(), output.get());
    output.reset();
    if (!ok || link.Failed) progress.Abort();
}

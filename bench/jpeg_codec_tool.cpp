// "zt_jpeg_codec in out [NAME=value ...]": the JPEG codec between binary PPM and JPEG as one whole process,
// for the comparisons with libjpeg's cjpeg and djpeg. A ".jpg" output encodes the PPM input
// with the default options, any other output decodes the JPEG input into PPM. It calls the
// same reader and writer routines as TImvoraIO's load and save, on the same picture class,
// but links only them: cjpeg and djpeg load nothing beside libjpeg either, so that the
// comparison times the codec and the files around it, not the start of a program that links
// every format and the window system. A binary 8-bit PPM is encoded as it is read, row by
// row, as cjpeg does: the picture is never held whole, which is what a writer fed by a
// converter does. Settings (JPEG_QUALITY=90, ...) are set by name on the
// parameters before writing, as zt_convert's are. Exit status 1 when reading or writing failed, 2 for a
// bad command line.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <exception>
#include <string>
#include <vector>

#include "codecs/pnm/pnm.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/ie_streams.h"
#include "io/io_params.h"
#include "io/jpeg_codec.h"
#include "io/jpeg_rewrite.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"

namespace {

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

void ApplySettings(TIOParamsVals& params, const std::vector<std::string>& settings) {
    for (const std::string& setting : settings) {
        const size_t eq = setting.find('=');
        params.SetPropertyByName(setting.substr(0, eq), setting.substr(eq + 1));
    }
}

// The next header number of a PPM, past white space and comments; -1 when there is none.
int64_t HeaderNumber(std::FILE* file) {
    int c = std::fgetc(file);
    for (;;) {
        if (c == '#')
            while (c != EOF && c != '\n' && c != '\r') c = std::fgetc(file);
        else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
            c = std::fgetc(file);
        else
            break;
    }
    if (c < '0' || c > '9') return -1;
    int64_t value = 0;
    while (c >= '0' && c <= '9' && value < (int64_t{1} << 40)) {
        value = value * 10 + (c - '0');
        c = std::fgetc(file);
    }
    return value;  // the one white space character after the number is consumed
}

// A binary PPM of 8-bit samples encoded row by row; false with nothing written when the
// file is of another kind (the caller then reads it whole), aborting for a file cut short.
bool EncodeBinaryPpm(const std::string& in, const std::string& out, const std::vector<std::string>& settings,
                     bool& failed) {
    std::FILE* file = std::fopen(in.c_str(), "rb");
    if (!file) return false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
    if (std::fgetc(file) != 'P' || std::fgetc(file) != '6') return false;
    const int64_t width = HeaderNumber(file), height = HeaderNumber(file), maximum = HeaderNumber(file);
    if (width <= 0 || height <= 0 || width > 65500 || height > 65500 || maximum != 255) return false;
    TIOParamsVals params;
    ApplySettings(params, settings);
    PrepareJpegMarkers(params);
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> row(rowBytes);
    bool aborting = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborting;
    TReplacingFileStream target(out);
    EncodeJpegRows(
        target, static_cast<int32_t>(width), static_cast<int32_t>(height),
        [&](int32_t) -> const uint8_t* {
            if (std::fread(row.data(), 1, rowBytes, file) != rowBytes) return nullptr;
            return row.data();
        },
        params, progress, TJpegRowOrder::RedFirst);
    failed = aborting;
    if (!aborting) target.Commit();
    return true;
}

bool Convert(const std::string& in, const std::string& out, const std::vector<std::string>& settings) {
    const bool encode = EndsWith(out, ".jpg");
    bool failed = false;
    if (encode && EncodeBinaryPpm(in, out, settings, failed)) return !failed;
    TIEBitmap picture;
    TIOParamsVals params;
    bool aborting = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborting;
    {
        TFileStream file(in, fmOpenRead);
        if (encode) {
            DecodePxmStream(file, &picture, params, progress, false);
        } else {
            TIEBufferedReadStream buffered(file, true, 8192);
            DecodeJpegStream(buffered, nullptr, &picture, params, progress, LoaderJpegReadFlags(params));
        }
    }
    if (aborting) return false;
    TReplacingFileStream file(out);
    ApplySettings(params, settings);
    if (encode) {
        PrepareJpegMarkers(params);
        EncodeJpegStream(file, &picture, params, progress);
    } else {
        EncodePxmStream(file, &picture, params, progress);
    }
    if (aborting) return false;
    file.Commit();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::vector<std::string> settings;
    for (int i = 3; i < argc; ++i) {
        settings.emplace_back(argv[i]);
        if (settings.back().find('=') == std::string::npos) return 2;
    }
    try {
        return Convert(argv[1], argv[2], settings) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zt_jpeg_codec: %s\n", e.what());
        return 1;
    }
}

// "zt_jpeg_codec in out [NAME=value ...]": the JPEG codec between binary PPM and JPEG as one whole process,
// for the comparisons with libjpeg's cjpeg and djpeg. A ".jpg" output encodes the PPM input
// with the default options, any other output decodes the JPEG input into PPM. It calls the
// same reader and writer routines as TImvoraIO's load and save, on the same picture class,
// but links only them: cjpeg and djpeg load nothing beside libjpeg either, so that the
// comparison times the codec and the files around it, not the start of a program that links
// every format and the window system. Settings (JPEG_QUALITY=90, ...) are set by name on the
// parameters before writing, as zt_convert's are. Exit status 1 when reading or writing failed, 2 for a
// bad command line.
#include <cstdio>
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

bool Convert(const std::string& in, const std::string& out, const std::vector<std::string>& settings) {
    const bool encode = EndsWith(out, ".jpg");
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
    for (const std::string& setting : settings) {
        const size_t eq = setting.find('=');
        params.SetPropertyByName(setting.substr(0, eq), setting.substr(eq + 1));
    }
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

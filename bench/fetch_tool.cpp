// The two transfers the download and video benchmarks time as whole processes:
//   zt_fetch_tool url URL          downloads URL into memory as LoadFromURL does
//   zt_fetch_tool avi FILE INDEX   decodes frame INDEX of an AVI file and writes its rows
//                                  (24-bit, top row first) to standard output
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imaging/ie_bitmap.h"
#include "io/imvora_io.h"
#include "io/url_download.h"
#include "platform/streams.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    if (mode == "url") {
        LoadWininet();
        TMemoryStream data;
        std::string hint;
        bool abort = false;
        const bool ok = DownloadURL(argv[2], data, "", hint, &abort, nullptr, {}, "", "");
        FreeWininet();
        return ok && data.Size() > 0 ? 0 : 1;
    }
    if (mode == "avi" && argc == 4) {
        TImvoraIO io;
        if (io.OpenAVIFile(argv[2]) == 0) return 1;
        io.LoadFrameFromAVI(std::atoi(argv[3]));
        if (io.Aborting()) return 1;
        TIEBitmap& frame = *io.IEBitmap();
        for (int32_t y = 0; y < frame.Height(); ++y)
            std::fwrite(frame.GetScanline(y), 3, static_cast<size_t>(frame.Width()), stdout);
        return 0;
    }
    return 2;
}

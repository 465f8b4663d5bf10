// The transfer the download benchmark times as a whole process: downloads URL into memory
// as LoadFromURL does.
//   zt_fetch_url URL
#include <string>

#include "io/download_stream.h"
#include "io/url_download.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    LoadWininet();
    TIEDownloadStream data;
    std::string hint;
    bool abort = false;
    const bool ok = DownloadURL(argv[1], data, "", hint, &abort, nullptr, {}, "", "");
    FreeWininet();
    return ok && data.Size() > 0 ? 0 : 1;
}

// "zt_browse_folder folder": the browser's loader over a folder as one whole process, cache
// off: the scan, then every thumbnail made (100 pixels) and handed back to the browser's
// lists in the loader's order. Exit status 0 when every file got its thumbnail, 1 when not,
// 2 for a bad command line. Prints the number of thumbnails made.
#include <cstdio>
#include <string>

#include "browser/thumbs_loader.h"
#include "imaging/ie_bitmap.h"
#include "io/image_pack.h"
#include "thumbs_loader_host.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    StartUpImagePack();
    TBenchLoaderHost host;
    int made = 0;
    {
        TThumbsLoader loader(host, TThumbsCacheSetup{});
        loader.Folder = argv[1];
        loader.OnThumbReady = [&](TThumbsLoader* l) {
            if (l->FinishedThumb() && !l->FinishedThumb()->Buffer->IsEmpty()) ++made;
        };
        loader.Start();
        loader.WaitFor();
    }
    std::printf("%d\n", made);
    const bool all = made > 0 && made == static_cast<int>(host.lists.AllThumbs.size());
    ShutDownImagePack();
    return all ? 0 : 1;
}

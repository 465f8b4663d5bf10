// "zt_browse_folder folder [cache-folder]": the browser's loader over a folder as one whole
// process: the scan, then every thumbnail made (100 pixels) and handed back to the browser's
// lists in the loader's order; with a cache folder through the thumbnail cache there (table
// "PVthumbs"), cache off without. Exit status 0 when every file got its thumbnail, 1 when
// not, 2 for a bad command line. Prints the number of thumbnails made and the largest side
// of any of them.
#include <algorithm>
#include <cstdio>
#include <string>

#include "browser/thumbs_loader.h"
#include "imaging/ie_bitmap.h"
#include "io/image_pack.h"
#include "thumbs_loader_host.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) return 2;
    StartUpImagePack();
    TBenchLoaderHost host;
    TThumbsCacheSetup cache;
    if (argc == 3) {
        cache.Active = true;
        cache.Location = argv[2];
    }
    int made = 0, largest = 0;
    {
        TThumbsLoader loader(host, cache);
        loader.Folder = argv[1];
        loader.OnThumbReady = [&](TThumbsLoader* l) {
            const TThumbEx* thumb = l->FinishedThumb();
            if (!thumb || thumb->Buffer->IsEmpty()) return;
            ++made;
            largest = std::max({largest, thumb->Buffer->Width(), thumb->Buffer->Height()});
        };
        loader.Start();
        loader.WaitFor();
    }
    std::printf("%d %d\n", made, largest);
    const bool all = made > 0 && made == static_cast<int>(host.lists.AllThumbs.size());
    ShutDownImagePack();
    return all ? 0 : 1;
}

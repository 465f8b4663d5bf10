// One one-click command on the background as a whole process, for the paired comparisons
// with libvips:
//   zt_commands_driver negative|rotate90|grayscale in.ppm out.ppm
//   zt_commands_driver merge result.ppm prior.ppm mask.pgm out.ppm
// Pictures are read from and written to binary PPM (the mask PGM), as the peer reads them.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "commands/quick_commands.h"
#include "editing/document.h"
#include "editing/selection.h"
#include "effects/mypix.h"
#include "bitmap_ppm.h"
#include "platform/vcl_bitmap.h"


int main(int argc, char** argv) {
    const std::string op = argc > 1 ? argv[1] : "";
    const bool merge = op == "merge";
    if (argc != (merge ? 6 : 4)) {
        std::fprintf(stderr, "usage: zt_commands_driver negative|rotate90|grayscale in.ppm out.ppm\n"
                             "       zt_commands_driver merge result.ppm prior.ppm mask.pgm out.ppm\n");
        return 2;
    }
    if (!ReadPpm(argv[2], BackgroundBitmap)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    WorkAreaLeft = WorkAreaTop = 0;
    WorkAreaRight = BackgroundBitmap.Width();
    WorkAreaBottom = BackgroundBitmap.Height();
    if (merge) {
        TBitmap prior, mask;
        if (!ReadPpm(argv[3], prior) || !ReadPpm(argv[4], mask)) return 1;
        if (!BlendIntoSelection(prior, BackgroundBitmap, mask)) return 1;
    } else {
        TQuickContext context;
        context.WorkArea = {0, 0, WorkAreaRight, WorkAreaBottom};
        const int32_t id = op == "negative" ? 14 : op == "rotate90" ? 17 : op == "grayscale" ? 15 : -1;
        if (id < 0) return 2;
        if (IsGeometryCommand(id))
            ApplyGeometryCommandTo(BackgroundBitmap, nullptr, id, false, context);
        else
            ApplyQuickCommandTo(BackgroundBitmap, false, id, context);
    }
    return WritePpm(BackgroundBitmap, argv[argc - 1]) ? 0 : 1;
}

// The work-area fills, the Alpha Channel Editor's "Apply" and the crop and resize to the work
// area, each on the background as a whole process, for the paired comparisons with libvips:
//   zt_area_fill_driver texture in.ppm tex.ppm out.ppm
//   zt_area_fill_driver color in.ppm mask.pgm out.ppm
//   zt_area_fill_driver feather split.ppm out.ppm
//   zt_area_fill_driver crop in.ppm left top right bottom out.ppm
//   zt_area_fill_driver resize in.ppm width height out.ppm
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bitmap_ppm.h"
#include "commands/alpha_render.h"
#include "commands/work_area_fill.h"
#include "editing/document.h"
#include "editing/selection.h"
#include "effects/mypix.h"
#include "imaging/imvora_proc.h"
#include "platform/vcl_bitmap.h"

int main(int argc, char** argv) {
    const std::string op = argc > 1 ? argv[1] : "";
    const auto fail = [] {
        std::fprintf(stderr, "usage: see the head of area_fill_driver.cpp\n");
        return 2;
    };
    if (argc < 4 || !ReadPpm(argv[2], BackgroundBitmap)) return fail();
    const int32_t w = BackgroundBitmap.Width(), h = BackgroundBitmap.Height();
    WorkAreaLeft = WorkAreaTop = 0;
    WorkAreaRight = w;
    WorkAreaBottom = h;
    if (op == "texture" && argc == 5) {
        TBitmap texture;
        if (!ReadPpm(argv[3], texture)) return 1;
        PixelLibrary().TilePattern(BackgroundBitmap, 0, 0, w, h, texture);
    } else if (op == "color" && argc == 5) {
        TBitmap mask, prior;
        if (!ReadPpm(argv[3], mask)) return 1;
        prior.Assign(BackgroundBitmap);
        TAreaFillSettings settings;
        settings.Color = 0x1E0AC8;
        FillArea(BackgroundBitmap, {0, 0, w, h}, TAreaFill::Color, settings);
        if (!BlendIntoSelection(prior, BackgroundBitmap, mask)) return 1;
    } else if (op == "feather" && argc == 4) {
        // The layer's split form as the editor's "Apply" takes it over.
        ApplyAlphaToSplit(BackgroundBitmap, TAlphaControls{});
    } else if (op == "crop" && argc == 8) {
        PixelLibrary().CropToRect(BackgroundBitmap, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                                  std::atoi(argv[6]));
    } else if (op == "resize" && argc == 6) {
        TImvoraProc proc;
        proc.SetAttachedBitmap(&BackgroundBitmap);
        proc.Resample(std::atoi(argv[3]), std::atoi(argv[4]), rfLanczos3);
        proc.SetAttachedBitmap(nullptr);
    } else {
        return fail();
    }
    return WritePpm(BackgroundBitmap, argv[argc - 1]) ? 0 : 1;
}

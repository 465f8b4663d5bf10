// The Save Picture dialog's final save and the Resize dialog's two pages on the background as
// whole processes, for the paired comparisons with libvips:
//   zt_picture_dialogs_driver save in.ppm out.jpg quality   progressive JPEG, as the dialog saves it
//   zt_picture_dialogs_driver rescale in.ppm width height out.ppm   Lanczos
//   zt_picture_dialogs_driver canvas in.ppm width height out.ppm    centred, new areas white
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "bitmap_ppm.h"
#include "codecs/register_codecs.h"
#include "commands/picture_save_options.h"
#include "commands/resize_project.h"
#include "io/image_pack.h"
#include "platform/vcl_bitmap.h"

int main(int argc, char** argv) {
    const std::string op = argc > 1 ? argv[1] : "";
    TBitmap picture;
    if (argc < 5 || !ReadPpm(argv[2], picture)) {
        std::fprintf(stderr, "usage: see the head of picture_dialogs_driver.cpp\n");
        return 2;
    }
    if (op == "save" && argc == 5) {
        RegisterAllCodecs();
        StartUpImagePack();
        TSaveOptions options;
        options.Format = sfJpg;
        options.JpegQuality = std::atoi(argv[4]);
        try {
            SavePictureAs(picture, argv[3], options, "", false);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (argc != 6) return 2;
    const int32_t w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    if (op == "rescale")
        RescalePicture(picture, w, h, rmLanczos);
    else if (op == "canvas")
        ResizeCanvas(picture, w, h, TResizeAnchor::Centre);
    else
        return 2;
    return WritePpm(picture, argv[5]) ? 0 : 1;
}

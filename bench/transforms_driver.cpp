// "Apply" of the Transformations dialog as a whole process: one transformation at full size
// on a picture read from and written to binary PPM.
//   zt_transforms_driver rotate TENTHS | flop | borders N | fitrotate TENTHS  in.ppm out.ppm
// "fitrotate" runs the fit-view preview of Rotate: the picture fitted into 395 x 375, then
// the transformation at that scale.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bitmap_ppm.h"
#include "commands/dialog_streams.h"
#include "commands/transformations.h"
#include "platform/vcl_bitmap.h"

int main(int argc, char** argv) {
    const std::string op = argc > 1 ? argv[1] : "";
    const bool withValue = op == "rotate" || op == "borders" || op == "fitrotate";
    const int first = withValue ? 3 : 2;
    if (argc != first + 2) {
        std::fprintf(stderr, "usage: zt_transforms_driver rotate TENTHS|flop|borders N|fitrotate TENTHS in.ppm out.ppm\n");
        return 2;
    }
    TBitmap picture;
    if (!ReadPpm(argv[first], picture)) {
        std::fprintf(stderr, "cannot read %s\n", argv[first]);
        return 1;
    }
    const int32_t value = withValue ? std::atoi(argv[2]) : 0;
    TTransformSettings settings;
    int32_t id = 0;
    double k = 1;
    if (op == "rotate" || op == "fitrotate") {
        id = kRotateId;
        settings.S[0] = value;
        if (op == "fitrotate") {
            const int32_t w = picture.Width();
            ResampleBitmapToFit(picture, 395, 375);
            k = static_cast<double>(picture.Width()) / w;
        }
    } else if (op == "borders") {
        id = kAddBordersId;
        settings.S = {value, value, value, value};
    } else if (op != "flop") {
        return 2;
    }
    RenderTransformation(id, settings, k, picture, nullptr);
    return WritePpm(picture, argv[first + 1]) ? 0 : 1;
}

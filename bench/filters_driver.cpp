// "Apply" of the Filters/Effects dialog as a whole process: the filter pipeline at full size
// with its post-processing, on a picture read from and written to binary PPM.
//   zt_filters_driver gauss S1 | unsharp | sharpen3x3 | gaussavg S1 | fit S1 | despeckle | erode |
//                     mosaic S1  in.ppm out.ppm
// "fit" runs the fit-view preview of Gaussian Blur: the picture fitted into 395 x 375, then
// the pipeline at that scale.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bitmap_ppm.h"
#include "commands/dialog_streams.h"
#include "commands/filter_catalogue.h"
#include "commands/filter_pipeline.h"
#include "platform/vcl_bitmap.h"

int main(int argc, char** argv) {
    const std::string op = argc > 1 ? argv[1] : "";
    const bool withValue = op == "gauss" || op == "gaussavg" || op == "fit" || op == "mosaic";
    const int first = withValue ? 3 : 2;
    if (argc != first + 2) {
        std::fprintf(stderr,
                     "usage: zt_filters_driver gauss S1|unsharp|sharpen3x3|gaussavg S1|fit S1|despeckle|erode|mosaic S1 "
                     "in.ppm out.ppm\n");
        return 2;
    }
    TBitmap picture;
    if (!ReadPpm(argv[first], picture)) {
        std::fprintf(stderr, "cannot read %s\n", argv[first]);
        return 1;
    }
    const int32_t w = picture.Width(), h = picture.Height();
    TFilterJob job;
    job.WorkArea = {0, 0, w, h};
    job.Settings.S1 = withValue ? std::atoi(argv[2]) : 0;
    TFilterView view = TFilterView::Apply;
    double scale = 1;
    if (op == "gauss" || op == "gaussavg" || op == "fit") {
        job.Id = 22;
        if (op == "gaussavg") job.Settings.ApplyingMethod = 1, job.Settings.Percent = 50;
        if (op == "fit") {
            ResampleBitmapToFit(picture, 395, 375);
            view = TFilterView::Fit;
            scale = static_cast<double>(picture.Width()) / w;
        }
    } else if (op == "unsharp") {
        job.Id = 61;
    } else if (op == "sharpen3x3") {
        job.Id = 6;
        job.Settings.Grid = ConvolutionPresets()[2].Weights;  // "Sharpen (3x3)"
        job.Settings.S1 = ConvolutionPresets()[2].Divisor;
    } else if (op == "despeckle" || op == "erode") {
        job.Id = op == "despeckle" ? 27 : 28;
        job.Settings.S1 = 1;
    } else if (op == "mosaic") {
        job.Id = 12;
    } else {
        return 2;
    }
    job.Area = FilterArea(view, picture.Width(), picture.Height(), scale, job.WorkArea, 0, 0, 0, 0, 0, 0);
    TBitmap result;
    RunFilter(picture, job, result);
    return WritePpm(result, argv[first + 1]) ? 0 : 1;
}

// The curves and the Hue / Saturation step on the background as whole processes, for the
// paired comparisons with libvips and ImageMagick:
//   zt_adjustments_driver table lut.ppm          the composed curve tables as a 256 x 1 picture
//   zt_adjustments_driver curves in.ppm out.ppm  the curves applied at luminosity 0
//   zt_adjustments_driver histogram in.ppm out.txt
//   zt_adjustments_driver huesat in.ppm out.ppm  hue +90, luminosity +20, saturation +20 (HLS)
#include <cstdio>
#include <fstream>
#include <string>

#include "bitmap_ppm.h"
#include "commands/adjustment_catalogue.h"
#include "commands/curves_model.h"
#include "effects/be_histogram.h"
#include "platform/vcl_bitmap.h"

namespace {

// An S-shaped master, a lifted red and a lowered blue.
bool LoadBenchCurves(TCurvesModel& model) {
    const TCurveLoadResult loaded = model.LoadCurvesFromList(
        {"Zarvo Trelvane curves", "v.1.0", "RGB Points", "4", "0", "0", "64", "40", "192", "220", "255", "255",
         "RED Points", "3", "0", "10", "128", "150", "255", "255", "GREEN Points", "2", "0", "0", "255", "255",
         "BLUE Points", "3", "0", "0", "128", "110", "255", "240"});
    model.SetLumAmount(0);
    return loaded == TCurveLoadResult::Loaded;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string op = argc > 1 ? argv[1] : "";
    TCurvesModel model;
    if (!LoadBenchCurves(model)) return 1;
    if (op == "table" && argc == 3) {
        TCurveTables t;
        model.GetChannelLUTs(t);
        std::ofstream out(argv[2], std::ios::binary);
        out << "P6\n256 1\n255\n";
        for (size_t v = 0; v < 256; ++v)
            out << static_cast<char>(t[0][t[1][v]]) << static_cast<char>(t[0][t[2][v]])
                << static_cast<char>(t[0][t[3][v]]);
        return out ? 0 : 1;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: see the head of adjustments_driver.cpp\n");
        return 2;
    }
    TBitmap picture;
    if (!ReadPpm(argv[2], picture)) return 1;
    if (op == "curves") {
        model.ApplyToBitmap(picture);
    } else if (op == "histogram") {
        model.BuildHistogram(picture);
        std::ofstream out(argv[3]);
        for (const auto& channel : model.HistogramCounts()) {
            for (int32_t count : channel) out << count << ' ';
            out << '\n';
        }
        return out ? 0 : 1;
    } else if (op == "huesat") {
        TAdjustmentValues v;
        v.S1 = 90;
        v.S2 = 20;
        v.S3 = 20;
        v.Hls = true;
        TAdjustmentStore store;
        TbeHistogram tone;
        TAdjustmentContext context;
        context.ToneAnalysis = &tone;
        RunAdjustmentStep(16, picture, TRect{0, 0, picture.Width(), picture.Height()}, v, store, context);
    } else {
        return 2;
    }
    return WritePpm(picture, argv[3]) ? 0 : 1;
}

// "Apply" of the Regulations dialog as a whole process: one adjustment at full size through
// the dialog's pipeline on a picture read from and written to binary PPM.
//   zt_regulations_driver curves | huesat | fitcurves  in.ppm out.ppm
//   zt_regulations_driver lut out.ppm
// "curves" lifts the master curve through (128, 160) on the RGB side; "huesat" raises the
// saturation by 50 in HVS; "fitcurves" runs the Curves preview on the picture fitted into
// 435 x 435. "lut" writes the curve's table as a 256 x 1 picture for a lookup peer.
#include <cstdio>
#include <string>

#include "bitmap_ppm.h"
#include "commands/adjustment_catalogue.h"
#include "commands/adjustment_render.h"
#include "commands/curves_model.h"
#include "commands/dialog_streams.h"
#include "platform/vcl_bitmap.h"

namespace {

TCurvesModel LiftedCurve() {
    TCurvesModel curves;
    curves.AddPoint(128, 160);
    curves.SetLumAmount(0);
    return curves;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string op = argc > 1 ? argv[1] : "";
    if (op == "lut" && argc == 3) {
        TCurveTables tables;
        LiftedCurve().GetChannelLUTs(tables);
        TBitmap lut;
        lut.SetPixelFormat(pf24bit);
        lut.SetSize(256, 1);
        for (int32_t i = 0; i < 256; ++i)
            for (int32_t c = 0; c < 3; ++c) lut.ScanLine(0)[3 * i + c] = tables[0][static_cast<size_t>(i)];
        return WritePpm(lut, argv[2]) ? 0 : 1;
    }
    if (argc != 4 || (op != "curves" && op != "huesat" && op != "fitcurves")) {
        std::fprintf(stderr, "usage: zt_regulations_driver curves|huesat|fitcurves in.ppm out.ppm | lut out.ppm\n");
        return 2;
    }
    TBitmap picture;
    if (!ReadPpm(argv[2], picture)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    if (op == "fitcurves") ResampleBitmapToFit(picture, 435, 435);
    TCurvesModel curves = LiftedCurve();
    TAdjustmentValues values;
    values.LumAmount = 0;
    const int32_t id = op == "huesat" ? 16 : 10;
    if (id == 16) values.S3 = 50;
    TAdjustmentStore store;
    TAdjustmentContext context;
    context.Curves = &curves;
    TAdjustmentRenderJob job;
    job.Area = {{0, 0, picture.Width(), picture.Height()}, 1};
    job.WorkArea = job.Area.Rect;
    job.Step = [&](TBitmap& p, const TRect& r) { RunAdjustmentStep(id, p, r, values, store, context); };
    RenderAdjustmentInPlace(picture, job);
    return WritePpm(picture, argv[3]) ? 0 : 1;
}

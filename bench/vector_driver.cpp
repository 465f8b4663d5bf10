// The pixel library's vector drawers as a whole process, for the paired comparisons with
// ImageMagick's own rasteriser:
//   zt_vector_driver lines|ellipses|smoothline in.ppm out.ppm
// lines: 1000 anti-aliased lines of pen width 2; ellipses: 100 filled anti-aliased ellipses
// with pen width 3; smoothline: one smooth line of pen width 5 across the picture. All in
// white on the picture read (a black mask).
#include <cstdio>
#include <string>

#include "bitmap_ppm.h"
#include "effects/mypix.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"
#include "vector_figures.h"

int main(int argc, char** argv) {
    const std::string op = argc > 1 ? argv[1] : "";
    if (argc != 4 || (op != "lines" && op != "ellipses" && op != "smoothline")) {
        std::fprintf(stderr, "usage: zt_vector_driver lines|ellipses|smoothline in.ppm out.ppm\n");
        return 2;
    }
    TBitmap bitmap;
    if (!ReadPpm(argv[2], bitmap)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    const Tmypix pix;
    TCanvas& canvas = bitmap.Canvas();
    canvas.Pen.Color = clWhite;
    canvas.Brush.Color = clWhite;
    if (op == "lines") {
        canvas.Pen.Width = kVectorLinePen;
        for (const auto& l : VectorLines()) pix.DrawAALine(bitmap, l[0], l[1], l[2], l[3]);
    } else if (op == "ellipses") {
        canvas.Pen.Width = kVectorEllipsePen;
        for (const auto& e : VectorEllipses()) {
            canvas.Pen.Width = kVectorEllipsePen;
            canvas.Brush.Style = bsSolid;
            pix.DrawAAEllipse(bitmap, e[0], e[1], e[2], e[3], bsSolid, clWhite, clBlack);
        }
    } else {
        canvas.Pen.Width = 5;
        pix.DrawSmoothLine(bitmap, 100, 200, kVectorWidth - 300, kVectorHeight - 100);
    }
    return WritePpm(bitmap, argv[3]) ? 0 : 1;
}

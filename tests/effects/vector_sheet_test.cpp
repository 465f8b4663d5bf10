// A sheet of the vector drawers for a person to look at, written as "zt-vector-sheet.png"
// into the temporary folder (or ZT_SHEET_DIR), with a 3× enlargement of its top-left
// corner beside it as "zt-vector-sheet-zoom.png":
//   rows 1-6: pen widths 1 to 6; in each, smooth lines in the five dash styles, then
//             anti-aliased lines solid and dashed, then a short steep smooth line
//   row 7: plain, anti-aliased and smooth arrows in four directions
//   row 8: polygons with thin and wide outlines, filled and clear; smooth regular polygons
//   row 9: ellipses: thin and wide outlines, solid fill and the six hatches
//   row 10: Bezier curves flattened with tolerance 3 and 7, with their control points
#include <cstdlib>

#include "effects/mypix.h"
#include "effects/smooth_ln.h"
#include "effects/vector_draw.h"
#include "effects_oracle.h"

namespace {

TEST(VectorSheet, RendersEveryDrawer) {
    const Tmypix pix;
    constexpr int32_t kW = 960, kH = 1000;
    TBitmap sheet;
    FillBitmap(sheet, pf24bit, kW, kH, [](int32_t, int32_t, int32_t c) { return c == 0 ? 60 : 25; });
    TCanvas& c = sheet.Canvas();
    const TPenStyle styles[] = {psSolid, psDash, psDot, psDashDot, psDashDotDot};
    for (int32_t w = 1; w <= 6; ++w) {
        const int32_t y = 20 + (w - 1) * 60;
        c.Pen.Width = w;
        for (int32_t s = 0; s < 5; ++s) {
            c.Pen.Style = styles[s];
            c.Pen.Color = clWhite;
            pix.DrawSmoothLine(sheet, 10 + s * 120, y, 120 + s * 120, y + 35);
        }
        c.Pen.Color = clYellow;
        c.Pen.Style = psSolid;
        pix.DrawAALine(sheet, 620, y, 730, y + 35);
        c.Pen.Style = psDash;
        pix.DrawAALine(sheet, 740, y + 35, 850, y);
        c.Pen.Style = psSolid;
        c.Pen.Color = clAqua;
        pix.DrawSmoothLine(sheet, 870, y, 890, y + 45);
        pix.DrawAALine(sheet, 910, y + 45, 930, y);
    }
    // Arrows.
    c.Pen.Style = psSolid;
    c.Brush.Style = bsSolid;
    const std::array<std::array<int32_t, 4>, 4> arrows{{{0, 0, 70, 20}, {70, 0, 0, 40}, {35, 45, 35, 0}, {0, 40, 60, 40}}};
    for (int32_t kind = 0; kind < 3; ++kind)
        for (size_t i = 0; i < arrows.size(); ++i) {
            const int32_t ox = 20 + kind * 320 + static_cast<int32_t>(i) * 78, oy = 390;
            const auto& a = arrows[i];
            c.Pen.Color = kind == 0 ? clWhite : kind == 1 ? clYellow : clLime;
            c.Brush.Color = c.Pen.Color;
            c.Pen.Width = kind == 2 ? 3 : 1;
            if (kind == 0) pix.DrawArrowLine(sheet, ox + a[0], oy + a[1], ox + a[2], oy + a[3]);
            if (kind == 1) pix.DrawAAArrowLine(sheet, ox + a[0], oy + a[1], ox + a[2], oy + a[3]);
            if (kind == 2) pix.DrawSmoothArrowLine(sheet, ox + a[0], oy + a[1], ox + a[2], oy + a[3]);
        }
    // Polygons.
    const std::vector<TPoint> star{{0, 30}, {60, 0}, {45, 60}, {20, 5}, {75, 45}};
    int32_t x = 20;
    for (int32_t width : {1, 4})
        for (TBrushStyle style : {bsSolid, bsClear}) {
            std::vector<TPoint> shifted;
            for (const TPoint& p : star) shifted.push_back({p.X + x, p.Y + 480});
            c.Pen.Width = width;
            c.Pen.Color = clWhite;
            c.Brush.Color = RGB(200, 60, 60);
            c.Brush.Style = style;
            pix.DrawAAPolygon(sheet, shifted);
            x += 110;
        }
    {
        TSmoothLn smooth;
        smooth.Pen.Color = clWhite;
        smooth.Pen.Width = 2;
        smooth.Brush.Color = RGB(60, 160, 60);
        smooth.SetPage(1);
        smooth.ImportBitmap(sheet);
        smooth.SmoothPolygon(500, 515, 32, 5, 0);
        smooth.SmoothFilledPolygon(590, 515, 32, 6, 15);
        smooth.SmoothBorderPolygon(680, 515, 32, 3, 0);
        smooth.SmoothRectangle(730, 485, 800, 545);
        smooth.SmoothEllipse(820, 480, 940, 550, 0);
        smooth.ExportDraw(c, 0, 0);
    }
    // Ellipses: they are drawn on a black mask, as the shape tools do, and copied over.
    const TBrushStyle fills[] = {bsClear, bsSolid, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross};
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t i = 0; i < 8; ++i) {
            TBitmap mask;
            FillBitmap(mask, pf24bit, 110, 90, [](int32_t, int32_t, int32_t) { return 0; });
            mask.Canvas().Pen.Width = row == 0 ? 1 : 4;
            mask.Canvas().Brush.Style = fills[i];
            pix.DrawAAEllipse(mask, 8, 10, 100, 80, fills[i], clWhite, clBlack);
            c.CopyRect({10 + i * 118, 575 + row * 95, 120 + i * 118, 665 + row * 95}, mask.Canvas(), {0, 0, 110, 90});
        }
    // Bezier curves.
    const std::array<std::array<TPoint, 4>, 3> curves{
        {{{{0, 100}, {40, 0}, {160, 0}, {200, 100}}}, {{{0, 0}, {200, 0}, {0, 100}, {200, 100}}},
         {{{0, 50}, {250, -60}, {-50, -60}, {200, 50}}}}};
    for (size_t i = 0; i < curves.size(); ++i)
        for (int32_t tolerance : {3, 7}) {
            std::array<TPoint, 4> control = curves[i];
            const int32_t ox = 20 + static_cast<int32_t>(i) * 310 + (tolerance == 7 ? 30 : 0), oy = 870;
            for (TPoint& p : control) p = {p.X + ox, p.Y + oy};
            TMyBezierPointArray points;
            FlattenBezier(points, control, tolerance);
            c.Pen.Width = 1;
            c.Pen.Color = tolerance == 3 ? clWhite : clYellow;
            for (size_t k = 1; k < points.size(); ++k)
                pix.DrawAALine(sheet, points[k - 1].X, points[k - 1].Y, points[k].X, points[k].Y);
            for (const TPoint& p : control) c.SetPixels(p.X, p.Y, clRed);
        }
    const char* dir = std::getenv("ZT_SHEET_DIR");
    const std::string folder = dir && *dir ? std::string(dir) + "/" : SystemTempFolder();
    TTestFolder work;
    WritePnmFile(PpmFromBitmap(sheet), work / "sheet.ppm");
    RunTool("convert", "imagemagick", "convert " + work / "sheet.ppm" + " '" + folder + "zt-vector-sheet.png'");
    RunTool("convert", "imagemagick",
            "convert " + work / "sheet.ppm" + " -crop 320x240+0+0 -scale 300% '" + folder + "zt-vector-sheet-zoom.png'");
}

}  // namespace

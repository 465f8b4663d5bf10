// Review sheets: pictures of a test laid out in a grid of tiles and written as a PNG into
// the temporary folder (or ZT_SHEET_DIR) for a person to look at.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effects/mypix.h"
#include "effects_test_util.h"
#include "imaging/resample.h"

// A picture made by ImageMagick from a command that ends in its output.
inline void LoadMagickPicture(TBitmap& bitmap, const std::string& command) {
    TTestFolder folder;
    RunTool("convert", "imagemagick", command + " -depth 8 ppm:" + folder / "p.ppm");
    BitmapFromPnm(ReadPnmFile(folder / "p.ppm"), bitmap);
}

// Fits every tile into its cell (they change) and writes the sheet as fileName.
inline void WriteReviewSheet(std::vector<std::unique_ptr<TBitmap>>& tiles, int32_t columns, int32_t tileW,
                             int32_t tileH, const std::string& fileName) {
    const Tmypix pix;
    const int32_t rows = (static_cast<int32_t>(tiles.size()) + columns - 1) / columns;
    TBitmap sheet;
    sheet.SetPixelFormat(pf24bit);
    sheet.SetSize(columns * tileW, rows * tileH);
    for (size_t i = 0; i < tiles.size(); ++i) {
        TBitmap& t = *tiles[i];
        pix.FitIntoBox(t, tileW - 4, tileH - 4, false, clWhite, rfTriangle);
        const int32_t x0 = static_cast<int32_t>(i % columns) * tileW + 2, y0 = static_cast<int32_t>(i / columns) * tileH + 2;
        for (int32_t y = 0; y < t.Height(); ++y)
            std::memcpy(sheet.ScanLine(y0 + y) + 3 * x0, t.ScanLine(y), static_cast<size_t>(t.Width()) * 3);
    }
    const char* dir = std::getenv("ZT_SHEET_DIR");
    const std::string folder = dir && *dir ? std::string(dir) + "/" : SystemTempFolder();
    TTestFolder work;
    WritePnmFile(PpmFromBitmap(sheet), work / "sheet.ppm");
    RunTool("convert", "imagemagick", "convert " + work / "sheet.ppm" + " '" + folder + fileName + "'");
}

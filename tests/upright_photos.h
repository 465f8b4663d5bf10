// Camera-style photos stored turned, and what a viewer that honours the EXIF orientation
// shows of a file, for the tests of pictures loaded and saved upright. The viewer is
// ImageMagick's -auto-orient; the tag is read by exiftool.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/codecs/codec_test_util.h"
#include "tests/test_tools.h"

namespace zt_test {

// The orientations a camera writes for a picture held upright, upside down and on either side.
inline constexpr int kCameraOrientations[] = {1, 3, 6, 8};

// What a person sees of the photos below: a portrait in four flat quarters, red top left,
// blue top right, lime bottom left, white bottom right.
struct TQuarterColour {
    double X, Y;  // the quarter's centre, as a part of the width and height
    uint8_t R, G, B;
};
inline constexpr TQuarterColour kUprightQuarters[] = {
    {0.25, 0.25, 255, 0, 0}, {0.75, 0.25, 0, 0, 255}, {0.25, 0.75, 0, 255, 0}, {0.75, 0.75, 255, 255, 255}};

// A JPEG (quality 95, Make "Test") of the upright portrait width x height, stored so that a
// viewer turns it upright by its EXIF orientation: convert draws the quarters and turns them
// the other way (orientation 6 is stored a quarter counter-clockwise, 8 a quarter clockwise,
// 3 half round), then exiftool -Orientation#=N -n tags it. A ".tif" name makes an
// uncompressed TIFF with the orientation in its own tag. At 300 dpi, or without a unit (a JFIF
// aspect ratio, and an EXIF resolution of 1 without unit).
inline void MakeCameraPhoto(const std::string& file, int orientation, int width = 48, int height = 64,
                            bool inches = true) {
    const int w = width, h = height, hw = w / 2, hh = h / 2;
    const char* turn = orientation == 6 ? " -rotate -90" : orientation == 8 ? " -rotate 90"
                       : orientation == 3 ? " -rotate 180" : "";
    const bool tiff = file.size() > 4 && file.compare(file.size() - 4, 4, ".tif") == 0;
    RunRequired("convert -size " + std::to_string(w) + "x" + std::to_string(h) + " xc:red -fill blue -draw 'rectangle " +
                std::to_string(hw) + ",0 " + std::to_string(w - 1) + "," + std::to_string(hh - 1) +
                "' -fill lime -draw 'rectangle 0," + std::to_string(hh) + " " + std::to_string(hw - 1) + "," +
                std::to_string(h - 1) + "' -fill white -draw 'rectangle " + std::to_string(hw) + "," +
                std::to_string(hh) + " " + std::to_string(w - 1) + "," + std::to_string(h - 1) + "'" + turn +
                (tiff ? " -compress none" : " -quality 95") + (inches ? " -density 300 -units PixelsPerInch" : "") + " '" +
                file + "'");
    RunRequired("exiftool -q -overwrite_original -Make=Test -Orientation#=" + std::to_string(orientation) + " -n '" +
                file + "'");
}

// A file as a viewer that honours the orientation shows it: 8-bit RGB rows.
struct TShownPicture {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;
    const uint8_t* At(int x, int y) const { return Rgb.data() + (static_cast<size_t>(y) * Width + x) * 3; }
};

// What a tool writes to its standard output, as text.
inline std::string ToolOutput(const std::string& command) {
    const std::vector<uint8_t> out = CommandOutput(command);
    return std::string(out.begin(), out.end());
}

// convert -auto-orient, then identify for the size and the rows as raw RGB.
inline TShownPicture ShownByViewer(const std::string& file) {
    TShownPicture p;
    const std::string size = ToolOutput("convert '" + file + "' -auto-orient -format '%w %h' info:");
    if (std::sscanf(size.c_str(), "%d %d", &p.Width, &p.Height) != 2) return {};
    const std::string rows = ToolOutput("convert '" + file + "' -auto-orient -depth 8 rgb:-");
    p.Rgb.assign(rows.begin(), rows.end());
    if (p.Rgb.size() != static_cast<size_t>(p.Width) * p.Height * 3) return {};
    return p;
}

// The mean difference per sample of two pictures of one size; -1 when the sizes differ.
inline double MeanDifference(const TShownPicture& a, const TShownPicture& b) {
    if (a.Width != b.Width || a.Height != b.Height || a.Rgb.size() != b.Rgb.size() || a.Rgb.empty()) return -1;
    double sum = 0;
    for (size_t i = 0; i < a.Rgb.size(); ++i) sum += std::abs(int{a.Rgb[i]} - int{b.Rgb[i]});
    return sum / static_cast<double>(a.Rgb.size());
}

// The largest distance, over the three samples, of each quarter's centre from its colour in
// the upright portrait: small when the picture stands as the person saw it, large when it
// is on its side or upside down.
inline int QuarterColourError(const TShownPicture& p) {
    if (p.Rgb.empty()) return 1000;
    int worst = 0;
    for (const TQuarterColour& q : kUprightQuarters) {
        const uint8_t* c = p.At(static_cast<int>(q.X * p.Width), static_cast<int>(q.Y * p.Height));
        worst = std::max({worst, std::abs(c[0] - q.R), std::abs(c[1] - q.G), std::abs(c[2] - q.B)});
    }
    return worst;
}

// exiftool's reading of the orientation tag as a number; empty when the file has none.
inline std::string OrientationTag(const std::string& file) {
    std::string out = ToolOutput("exiftool -s3 -n -Orientation '" + file + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace zt_test

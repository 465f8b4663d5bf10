/*
 * Checks that ApplyEXIFOrientation turns a bitmap upright in place: value 6 against hand-computed
 * pixels, values without effect against the untouched picture, and 1 to 8 against ImageMagick.
 * Numbered supplies the input, and ToPpm flattens a bitmap to bytes so that whole pictures, size
 * included, compare as strings. The last test runs convert and exiftool through Shell.
 */
#include "io/orientation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "imaging/ie_bitmap.h"
#include "platform/sysinfo.h"
#include "tests/test_tools.h"

namespace fs = std::filesystem;

namespace {

// A picture whose every pixel is different: red x * 40, green y * 60, blue 7.
std::unique_ptr<TIEBitmap> Numbered(int32_t w, int32_t h) {
    auto b = std::make_unique<TIEBitmap>(w, h, ie24RGB);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = b->GetScanline(y);
        for (int32_t x = 0; x < w; ++x) {
            // Scanlines store blue, green, red. The products fit a byte up to x = 6 and y = 4,
            // which covers the sizes used here.
            row[3 * x] = 7;
            row[3 * x + 1] = static_cast<uint8_t>(y * 60);
            row[3 * x + 2] = static_cast<uint8_t>(x * 40);
        }
    }
    return b;
}

// The picture as binary PPM text, rows top down, red green blue.
std::string ToPpm(TIEBitmap& b) {
    // The header must match convert's byte for byte, since files are compared whole. A 5 by 3
    // picture gives 11 header bytes and 45 pixel bytes.
    std::string out = "P6\n" + std::to_string(b.Width()) + " " + std::to_string(b.Height()) + "\n255\n";
    for (int32_t y = 0; y < b.Height(); ++y) {
        const uint8_t* row = b.GetScanline(y);
        for (int32_t x = 0; x < b.Width(); ++x) {
            out.push_back(static_cast<char>(row[3 * x + 2]));
            out.push_back(static_cast<char>(row[3 * x + 1]));
            out.push_back(static_cast<char>(row[3 * x]));
        }
    }
    return out;
}

// A file that cannot be opened reads as an empty string, which never equals a ToPpm result.
std::string ReadFile(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

int Shell(const std::string& command) {
    zt_test::RequireToolOf(command);
    return std::system((command + " >/dev/null 2>&1").c_str());
}

}  // namespace

TEST(Orientation, SixTurnsAQuarterClockwise) {
    auto b = Numbered(4, 3);
    ApplyEXIFOrientation(*b, 6);
    ASSERT_EQ(b->Width(), 3);
    ASSERT_EQ(b->Height(), 4);
    // The first row is the input's first column read from the bottom up.
    const uint8_t* row = b->GetScanline(0);
    // With three input rows, x = 0 comes from row 2 and has green 120, followed by 60 and 0.
    for (int32_t x = 0; x < 3; ++x) {
        EXPECT_EQ(row[3 * x + 2], 0) << x;                           // red: input column 0
        EXPECT_EQ(row[3 * x + 1], static_cast<uint8_t>((2 - x) * 60)) << x;  // green: rows 2, 1, 0
    }
}

TEST(Orientation, OneAndUnknownValuesChangeNothing) {
    // Exif defines 1 to 8; 1 means already upright, and the other three lie outside that range.
    for (int32_t orientation : {0, 1, 9, -3}) {
        auto b = Numbered(4, 3);
        const std::string before = ToPpm(*b);
        ApplyEXIFOrientation(*b, orientation);
        EXPECT_EQ(ToPpm(*b), before) << orientation;
    }
}

// The reference: a TIFF of the same pixels whose Orientation tag exiftool sets, turned
// upright by ImageMagick's -auto-orient.
TEST(Orientation, MatchesImageMagickAutoOrient) {
    const fs::path dir = fs::path(SystemTempFolder()) / ("zt-orient-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string ppm = (dir / "in.ppm").string();
    {
        auto b = Numbered(5, 3);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // convert opens it.
        std::ofstream(ppm, std::ios::binary) << ToPpm(*b);
    }
    for (int32_t orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::string tif = (dir / ("o" + std::to_string(orientation) + ".tif")).string();
        const std::string upright = (dir / ("o" + std::to_string(orientation) + ".ppm")).string();
        ASSERT_EQ(Shell("convert " + ppm + " -compress none " + tif), 0);
        // The # makes exiftool take the value as a raw number instead of a description. Only the
        // tag changes, leaving the turning to -auto-orient.
        ASSERT_EQ(Shell("exiftool -overwrite_original -Orientation#=" + std::to_string(orientation) + " " + tif), 0);
        ASSERT_EQ(Shell("convert " + tif + " -auto-orient " + upright), 0);
        // Each round needs a fresh picture because the call alters its argument. Unequal sides
        // make a missed swap of width and height visible.
        auto b = Numbered(5, 3);
        ApplyEXIFOrientation(*b, orientation);
        EXPECT_EQ(ToPpm(*b), ReadFile(upright));
    }
    fs::remove_all(dir);
}

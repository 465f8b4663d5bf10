// JPEG photos with an embedded ICC profile loaded through the input/output component, as the
// editor loads them: with colour management on the pixels are converted into sRGB, and
// ImageMagick's own conversion with the same profiles is the reference; with it off the
// pixels stay as stored and the profile still comes with the picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "imaging/ie_bitmap.h"
#include "io/icc.h"
#include "io/imvora_io.h"
#include "tests/io/icc_fixtures.h"

namespace {

using TBytes = std::vector<uint8_t>;

// A picture of saturated and mixed colours, where a wide-gamut profile moves them most.
std::string MakePpm(const TTestFolder& folder) {
    const int w = 48, h = 32;
    std::string text = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    TBytes bytes(text.begin(), text.end());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bytes.insert(bytes.end(), {uint8_t(x * 255 / (w - 1)), uint8_t(255 - y * 8), uint8_t((x * y) & 255)});
    const std::string file = folder.File("base.ppm");
    WriteFileBytes(file, bytes);
    return file;
}

TBytes MagickPixels(const std::string& file, const std::string& options) {
    return CommandOutput("MAGICK_THREAD_LIMIT=1 convert " + Quoted(file) + " " + options + " -depth 8 RGBA:-");
}

struct TLoaded {
    TRgbaPicture picture;
    bool carriesProfile = false;
    bool applied = false;
};

TLoaded LoadWithColourManagement(const std::string& file, bool apply) {
    TImvoraIO io;
    ApplyICCOnLoad = apply;
    io.LoadFromFile(file);
    ApplyICCOnLoad = false;
    TLoaded loaded;
    EXPECT_FALSE(io.Aborting());
    loaded.picture = PictureOf(*io.IEBitmap());
    const TIEICC* profile = io.Params().INPUTICCPROFILE();
    loaded.carriesProfile = profile != nullptr && profile->IsValid();
    loaded.applied = profile != nullptr && profile->Applied();
    return loaded;
}

// Largest difference of the colour bytes (alpha left out).
int LargestDifference(const TBytes& a, const TBytes& b) {
    int most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (i % 4 != 3) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

}  // namespace

TEST(JpegIcc, EmbeddedProfilesConvertIntoSRGBOnlyWhileColourManagementIsOn) {
    TTestFolder folder;
    const std::string ppm = MakePpm(folder);
    const std::string wide = folder.File("wide.icc"), cmyk = folder.File("cmyk.icc"), srgb = folder.File("srgb.icc");
    WriteFileBytes(wide, icc_fixtures::WideRGBProfile());
    WriteFileBytes(cmyk, icc_fixtures::CMYKProfile());
    TIEICC ours;
    ours.LoadSRGB();
    WriteFileBytes(srgb, ours.Raw());

    struct TCase {
        const char* name;
        std::string makeOptions;  // ImageMagick's options between the PPM and the JPEG
        const char* colorspace;
        int change;  // at least this much between the loads with and without the profile
    } cases[] = {
        // A profile given to a picture without one is embedded as it is.
        {"RGB with a wide-gamut profile", "-profile " + Quoted(wide), "sRGB", 50},
        // From sRGB into the printer profile: an Adobe-style CMYK JPEG carrying that profile.
        // Its tables follow the plain ink arithmetic of the load without it, so the two differ
        // only a little.
        {"CMYK with a printer profile", "-profile " + Quoted(srgb) + " -profile " + Quoted(cmyk), "CMYK", 5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string jpeg = folder.File("photo.jpg");
        ASSERT_TRUE(RunCommand("convert " + Quoted(ppm) + " " + c.makeOptions + " -quality 95 " + Quoted(jpeg)));
        const TBytes info = CommandOutput("identify -format '%[colorspace]' " + Quoted(jpeg));
        ASSERT_EQ(std::string(info.begin(), info.end()), c.colorspace);

        const TLoaded off = LoadWithColourManagement(jpeg, false);
        EXPECT_TRUE(off.carriesProfile);
        EXPECT_FALSE(off.applied);
        const TLoaded on = LoadWithColourManagement(jpeg, true);
        EXPECT_TRUE(on.carriesProfile);
        EXPECT_TRUE(on.applied);

        const TBytes converted = MagickPixels(jpeg, "-intent Perceptual -profile " + Quoted(srgb));
        ASSERT_EQ(converted.size(), on.picture.rgba.size());
        // The transform keeps 16-bit channels and takes their high byte; ImageMagick rounds
        // floating-point results.
        EXPECT_LE(LargestDifference(on.picture.rgba, converted), 3);
        EXPECT_GE(LargestDifference(on.picture.rgba, off.picture.rgba), c.change) << "the profile changed nothing";
        if (std::string(c.colorspace) == "sRGB") {
            // Off: the decoded values as stored.
            EXPECT_LE(LargestDifference(off.picture.rgba, MagickPixels(jpeg, "")), 1);
        }
    }
}

// The watermark tags: whole lines regardless of case, the file's name and date in the fixed
// pattern, and the EXIF summary of a JPEG whose EXIF block exiftool wrote.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "codecs/register_codecs.h"
#include "commands/watermark_tags.h"
#include "effects_test_util.h"
#include "io/image_pack.h"

namespace {

// Expands watermark tags for given file paths and compares the text with fixed strings. A global
// environment registers the codecs and starts the image pack before the first test and shuts the
// pack down after the last one. The date and EXIF tests make their own files in a temporary
// folder, with ImageMagick and exiftool supplying the pictures and their metadata.
class ImageLibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        RegisterAllCodecs();
        StartUpImagePack();
    }
    void TearDown() override { ShutDownImagePack(); }
};
// Registered during static initialisation, before the tests run. Googletest owns the object and
// deletes it.
[[maybe_unused]] ::testing::Environment* const gImageLibrary =
    ::testing::AddGlobalTestEnvironment(new ImageLibraryEnvironment);

TEST(WatermarkTags, WholeLinesExpandRegardlessOfCaseAndOtherLinesStay) {
    const std::string file = "/pictures/holiday/Beach 01.JPG";
    EXPECT_EQ(ExpandWatermarkTag("<<filename>>", file), "Beach 01.JPG");
    EXPECT_EQ(ExpandWatermarkTag("<<FileName>>", file), "Beach 01.JPG");
    // A tag with text or even a space before it is left as it stands.
    EXPECT_EQ(ExpandWatermarkTag("Photo: <<FILENAME>>", file), "Photo: <<FILENAME>>");
    EXPECT_EQ(ExpandWatermarkTag(" <<FILENAME>>", file), " <<FILENAME>>");
    EXPECT_EQ(ExpandWatermarkTag("plain text", file), "plain text");
}

TEST(WatermarkTags, FileDateUsesTheFixedPatternInLocalTime) {
    TTestFolder folder;
    const std::string file = folder / "a.png";
    std::ofstream(file) << "x";
    std::tm when{};
    // Years count from 1900 and months from 0, so 2 is March.
    when.tm_year = 2021 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 7;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 3;
    // Lets mktime work out whether daylight saving applies.
    when.tm_isdst = -1;
    // The file clock may have another epoch than the system clock, hence the conversion.
    const auto stamp = std::filesystem::file_time_type::clock::from_sys(
        std::chrono::system_clock::from_time_t(std::mktime(&when)));
    std::filesystem::last_write_time(file, stamp);
    EXPECT_EQ(ExpandWatermarkTag("<<FILEDATE>>", file), "2021-03-07 09:05:03");
    // A missing file gives the present time, in the same pattern.
    const std::string now = ExpandWatermarkTag("<<filedate>>", folder / "missing.png");
    // The present time cannot be predicted, so the length and two separators stand in for the
    // pattern.
    EXPECT_EQ(now.size(), 19u);
    EXPECT_EQ(now[4], '-');
    EXPECT_EQ(now[13], ':');
}

// Trailing zeros go, but those of a whole number such as 1250 stay.
TEST(WatermarkTags, DecimalPatternKeepsAtMostFourPlaces) {
    EXPECT_EQ(FormatDecimal4(0.004), "0.004");
    EXPECT_EQ(FormatDecimal4(1.0 / 3), "0.3333");
    EXPECT_EQ(FormatDecimal4(2), "2");
    EXPECT_EQ(FormatDecimal4(0.0125), "0.0125");
    EXPECT_EQ(FormatDecimal4(0), "0");
    EXPECT_EQ(FormatDecimal4(1250), "1250");
}

TEST(WatermarkTags, ExifSummaryOfAJpegAndNothingForOtherFiles) {
    TTestFolder folder;
    const std::string jpeg = folder / "shot.jpg";
    RunTool("convert", "imagemagick", "convert -size 16x16 xc:gray " + jpeg);
    RunTool("exiftool", "libimage-exiftool-perl",
            "exiftool -q -overwrite_original -ModifyDate='2020:05:06 07:08:09' -Copyright='Ann' "
            "-ImageDescription='Sea' -Make='Kestrel' -Model='K1' -FNumber=2.8 -ExposureTime=0.004 " +
                jpeg);
    // The aperture alone carries a label, and the exposure is a decimal, not 1/250.
    EXPECT_EQ(ExpandWatermarkTag("<<ExifSummary>>", jpeg), "2020:05:06 07:08:09 Ann Sea Kestrel K1 FNumber: 2.8 0.004");
    const std::string png = folder / "shot.png";
    RunTool("convert", "imagemagick", "convert -size 16x16 xc:gray " + png);
    EXPECT_EQ(ExpandWatermarkTag("<<EXIFSUMMARY>>", png), "");
    const std::string bare = folder / "bare.jpg";
    // Stripping leaves a JPEG without EXIF data, which must give an empty text.
    RunTool("convert", "imagemagick", "convert -size 16x16 xc:gray -strip " + bare);
    EXPECT_EQ(ExpandWatermarkTag("<<EXIFSUMMARY>>", bare), "");
}

}  // namespace

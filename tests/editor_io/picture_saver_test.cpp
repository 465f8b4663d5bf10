#include "io/editor/picture_saver.h"

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "imaging/ie_bitmap.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "tests/editor_io/editor_io_test_util.h"

namespace {

// A picture with some structure, so that every writer has work to do.
void Gradient(TBitmap& bitmap, int32_t width, int32_t height) {
    SolidBitmap(bitmap, width, height, 0, 0, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = bitmap.ScanLine(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<uint8_t>(y * 255 / std::max(1, height - 1));
            p[2] = 128;
        }
}

std::string Identify(const std::string& file, const std::string& format) {
    return CommandText("identify -format '" + format + "' " + Quoted(file) + "[0]");
}

struct SaveCase {
    const char* name;
    int32_t bitDepth;
    TSaveResult result;
    const char* identified;  // identify's "%m" of the written file
};

TEST(SavePictureByExtension, EachExtensionWritesItsFormatOrSaysWhyNot) {
    TTestFolder folder;
    const SaveCase cases[] = {
        {"a.bmp", 24, TSaveResult::Saved, "BMP3"},
        {"a.jpg", 24, TSaveResult::Saved, "JPEG"},
        {"a.JPEG", 24, TSaveResult::Saved, "JPEG"},
        {"a.jpe", 24, TSaveResult::Saved, "JPEG"},
        {"a.png", 24, TSaveResult::Saved, "PNG"},
        {"a.gif", 8, TSaveResult::Saved, "GIF"},
        {"a.tga", 24, TSaveResult::NotAvailable, nullptr},
        {"a.ico", 24, TSaveResult::NotAvailable, nullptr},
        {"a.tif", 24, TSaveResult::NotAvailable, nullptr},
        {"a.tiff", 24, TSaveResult::NotAvailable, nullptr},
        {"a.xyz", 24, TSaveResult::UnknownExtension, nullptr},
        {"b.png", 4, TSaveResult::Failed, nullptr},
        {"c.png", 16, TSaveResult::Failed, nullptr},
        {"d.gif", 24, TSaveResult::Failed, nullptr},
    };
    for (const SaveCase& c : cases) {
        TBitmap bitmap;
    Gradient(bitmap, 40, 30);
        const std::string file = folder.File(c.name);
        const TSaveStatus status = SavePictureByExtension(bitmap, file, 90, false, false, false, c.bitDepth, true);
        EXPECT_EQ(status.Result, c.result) << c.name << ": " << status.Message;
        EXPECT_EQ(status.Message.empty(), status.Ok()) << c.name;
        if (c.identified != nullptr)
            EXPECT_EQ(Identify(file, "%m %w %h"), std::string(c.identified) + " 40 30") << c.name;
        else
            EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
    }
    EXPECT_EQ(folder.Names().size(), 6u);  // no temporary file left beside the targets
}

TEST(SavePictureByExtension, JpegKeepsTheQualityAndProgressiveMode) {
    TTestFolder folder;
    TBitmap bitmap;
    Gradient(bitmap, 64, 48);
    const std::string file = folder.File("q.jpg");
    ASSERT_TRUE(SavePictureByExtension(bitmap, file, 95, true, false, false, 24, true).Ok());
    EXPECT_EQ(Identify(file, "%Q %[interlace]"), "95 JPEG");
    ASSERT_TRUE(SavePictureByExtension(bitmap, file, 80, false, false, false, 24, true).Ok());
    EXPECT_EQ(Identify(file, "%Q %[interlace]"), "80 None");
}

TEST(SavePictureByExtension, PngDepthsGivePaletteOrRgba) {
    TTestFolder folder;
    TBitmap bitmap;
    Gradient(bitmap, 20, 10);
    const std::string eight = folder.File("8.png");
    ASSERT_TRUE(SavePictureByExtension(bitmap, eight, 0, false, false, false, 8, true).Ok());
    const std::string check8 = CommandText("pngcheck -v " + Quoted(eight));
    EXPECT_TRUE(check8.find("palette") != std::string::npos || check8.find("grayscale") != std::string::npos)
        << check8;

    TBitmap layer;
    SolidBitmap(layer, 4, 3, 10, 20, 30, pf32bit);
    layer.ScanLine(0)[3] = 255;  // the top-left pixel fully transparent
    layer.ScanLine(1)[3] = 55;
    const std::string rgba = folder.File("32.png");
    ASSERT_TRUE(SavePictureByExtension(layer, rgba, 0, false, false, false, 32, true).Ok());
    EXPECT_NE(CommandText("pngcheck -v " + Quoted(rgba)).find("RGB+alpha"), std::string::npos);
    const TRgbaPicture back = ImageMagickDecode(rgba);
    ASSERT_EQ(back.rgba.size(), 4u * 4 * 3);
    EXPECT_EQ(back.rgba[3], 0);               // alpha 255 - 255
    EXPECT_EQ(back.rgba[4 * 4 + 3], 200);     // row 1: 255 - 55
    EXPECT_EQ(back.rgba[4 * 5 + 3], 255);
    EXPECT_EQ(back.rgba[4 * 5 + 0], 30);      // red
}

TEST(SavePictureByExtension, GifRulesForSizeDitherAndTransparency) {
    TTestFolder folder;
    struct Case {
        int32_t width, height;
        bool dither, transparent;
        bool interlaced;
    };
    const Case cases[] = {
        {100, 100, false, true, true},
        {100, 100, false, false, true},
        {20, 500, false, true, false},  // small side: the plain path, transparency kept
        {100, 100, true, false, false},
    };
    for (const Case& c : cases) {
        TBitmap bitmap;
    Gradient(bitmap, c.width, c.height);
        const std::string file = folder.File("g.gif");
        ASSERT_TRUE(SavePictureByExtension(bitmap, file, 0, false, c.dither, c.transparent, 8, true).Ok());
        const std::string info = CommandText("gifsicle --info " + Quoted(file));
        EXPECT_EQ(info.find("interlaced") != std::string::npos, c.interlaced) << info;
        EXPECT_EQ(info.find("transparent") != std::string::npos, c.transparent) << info;
        if (c.transparent) {
            // The transparent index is the top-left pixel's colour.
            const TRgbaPicture back = ImageMagickDecode(file);
            EXPECT_EQ(back.rgba[3], 0) << c.width;
            EXPECT_EQ(back.rgba[4 * (c.width - 1) + 3], 255) << c.width;
        }
    }
}

TEST(SavePictureByExtension, AFailedSaveLeavesTheOldFileAndSaysSo) {
    TTestFolder folder;
    const std::string file = folder.File("keep.png");
    WriteFileBytes(file, {1, 2, 3});
    TBitmap bitmap;
    Gradient(bitmap, 10, 10);
    TSaveStatus status = SavePictureByExtension(bitmap, file, 0, false, false, false, 4, true);
    EXPECT_EQ(status.Result, TSaveResult::Failed);
    EXPECT_NE(status.Message.find("keep.png"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(file), (std::vector<uint8_t>{1, 2, 3}));

    status = SavePictureByExtension(bitmap, folder.File("no/such/folder/a.jpg"), 90, false, false, false, 24, true);
    EXPECT_EQ(status.Result, TSaveResult::Failed);
    status = SavePictureByExtension(bitmap, folder.File("no/such/folder/a.bmp"), 90, false, false, false, 24, true);
    EXPECT_EQ(status.Result, TSaveResult::Failed);
    EXPECT_EQ(folder.Names().size(), 1u);
}

class CopyExif : public ::testing::Test {
protected:
    // A source as if loaded from a camera JPEG: EXIF with a 160 x 120 thumbnail.
    void SetUp() override {
        fSource.Params().EXIF_HASEXIF = true;
        fSource.Params().EXIF_MAKE = "Maker";
        fSource.Params().EXIF_THUMBNAIL = std::make_unique<TIEBitmap>(160, 120, ie24RGB);
    }
    TTestFolder fFolder;
    TImvoraIO fSource;
};

TEST_F(CopyExif, SoftwareAndThumbnailFollowTheSavedPicture) {
    struct Case {
        int32_t width, height;
        const char* thumbnail;
    };
    for (const Case c : {Case{1000, 500, "160 80"}, Case{500, 1000, "80 160"}, Case{300, 300, "160 160"}}) {
        TBitmap picture;
    Gradient(picture, c.width, c.height);
        const std::string file = fFolder.File("e.jpg");
        ASSERT_TRUE(SavePictureByExtension(picture, file, 90, false, false, false, 24, true).Ok());
        ASSERT_TRUE(CopyExifToSavedJpeg(file, fSource, picture, "Zarvo Trelvane 6.0 "));
        EXPECT_EQ(CommandText("exiftool -s3 -Software " + Quoted(file)), "Zarvo Trelvane 6.0");
        const std::string thumb = fFolder.File("t.jpg");
        WriteFileBytes(thumb, CommandOutput("exiftool -b -ThumbnailImage " + Quoted(file)));
        EXPECT_EQ(Identify(thumb, "%w %h"), c.thumbnail);
        EXPECT_EQ(Identify(file, "%w %h"), std::to_string(c.width) + " " + std::to_string(c.height));
    }
}

TEST_F(CopyExif, ASourceWithoutExifLeavesTheFileAlone) {
    TBitmap picture;
    Gradient(picture, 50, 40);
    const std::string file = fFolder.File("plain.jpg");
    ASSERT_TRUE(SavePictureByExtension(picture, file, 90, false, false, false, 24, true).Ok());
    const std::vector<uint8_t> before = ReadFileBytes(file);
    TImvoraIO plain;
    EXPECT_TRUE(CopyExifToSavedJpeg(file, plain, picture, "X"));
    EXPECT_EQ(ReadFileBytes(file), before);
}

TEST(SaveColorAndMask, KeepsTheColourHalfWithTheMaskAsAlpha) {
    TTestFolder folder;
    // 201 wide: colour in columns 0..99, the mask from column 100 on.
    TBitmap bitmap;
    SolidBitmap(bitmap, 201, 2, 10, 20, 30);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 100; x < 201; ++x) {
            uint8_t* p = bitmap.ScanLine(y) + 3 * x;
            p[0] = p[1] = p[2] = static_cast<uint8_t>(x == 100 ? 255 : 40);
        }
    const std::string file = folder.File("layer.png");
    ASSERT_TRUE(SaveColorAndMaskAs32Bit(bitmap, file).Ok());
    EXPECT_EQ(bitmap.Width(), 100);
    EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
    const TRgbaPicture back = ImageMagickDecode(file);
    ASSERT_EQ(back.width, 100);
    EXPECT_EQ(back.rgba[3], 0);          // mask 255: fully transparent
    EXPECT_EQ(back.rgba[4 + 3], 255 - 40);
    EXPECT_EQ(back.rgba[4 + 0], 30);

    TBitmap other;
    SolidBitmap(other, 10, 2, 1, 1, 1);
    EXPECT_EQ(SaveColorAndMaskAs32Bit(other, folder.File("layer.jpg")).Result, TSaveResult::UnknownExtension);
    EXPECT_EQ(other.Width(), 5);
}

}  // namespace

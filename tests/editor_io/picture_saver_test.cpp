/*
 * Saves generated pictures into a temporary test folder and checks the written files mostly with
 * outside tools (ImageMagick, pngcheck, gifsicle, exiftool), so the program's own readers are not
 * the judge. Saves by extension report a TSaveStatus, while the variant that takes its options
 * from a loaded source throws on failure. The EXIF tests work in two steps: the JPEG must be saved
 * first, and the metadata of a source is then copied into that file. Several tests also check that
 * a failed save leaves an existing file untouched.
 */
#include "io/editor/picture_saver.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "imaging/ie_bitmap.h"
#include "io/icon_writer.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "tests/editor_io/editor_io_test_util.h"

namespace {

// A picture with some structure, so that every writer has work to do.
void Gradient(TBitmap& bitmap, int32_t width, int32_t height) {
    // Called without a pixel format, SolidBitmap has to give three bytes per pixel, since the loop
    // below addresses column x at 3 * x.
    SolidBitmap(bitmap, width, height, 0, 0, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = bitmap.ScanLine(y) + 3 * x;
            // Blue climbs from 0 at the left edge to 255 at the right: with a width of 40, x = 1
            // gives 6 and x = 39 gives 255. The max keeps a picture one pixel wide from dividing
            // by zero.
            p[0] = static_cast<uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<uint8_t>(y * 255 / std::max(1, height - 1));
            p[2] = 128;
        }
}

std::string Identify(const std::string& file, const std::string& format) {
    // The single quotes keep the shell away from the format, so a format must not contain one
    // itself. The [0] selects the first image, which gives a single answer even for a file holding
    // several.
    return CommandText("identify -format '" + format + "' " + Quoted(file) + "[0]");
}

// One row of the table below. A null identified means that no file may exist after the call, so it
// goes with the rows whose result is not Saved.
struct SaveCase {
    const char* name;
    int32_t bitDepth;
    TSaveResult result;
    const char* identified;  // identify's "%m %w %h" of the written file
};

TEST(SavePictureByExtension, EachExtensionWritesItsFormatOrSaysWhyNot) {
    TTestFolder folder;
    // The last three rows have known extensions but depths that their format refuses: 4 and 16
    // bits for PNG, 24 for GIF. The mixed-case names show that the extension is matched regardless
    // of case, and the icon row expects 32 x 32 although the picture is 40 x 30.
    const SaveCase cases[] = {
        {"a.bmp", 24, TSaveResult::Saved, "BMP3 40 30"},
        {"a.jpg", 24, TSaveResult::Saved, "JPEG 40 30"},
        {"a.JPEG", 24, TSaveResult::Saved, "JPEG 40 30"},
        {"a.jpe", 24, TSaveResult::Saved, "JPEG 40 30"},
        {"a.png", 24, TSaveResult::Saved, "PNG 40 30"},
        {"a.gif", 8, TSaveResult::Saved, "GIF 40 30"},
        {"a.tga", 24, TSaveResult::Saved, "TGA 40 30"},
        {"a.ico", 24, TSaveResult::Saved, "ICO 32 32"},
        {"a.tif", 24, TSaveResult::Saved, "TIFF 40 30"},
        {"a.tiff", 24, TSaveResult::Saved, "TIFF 40 30"},
        {"a.xyz", 24, TSaveResult::UnknownExtension, nullptr},
        {"b.png", 4, TSaveResult::Failed, nullptr},
        {"c.png", 16, TSaveResult::Failed, nullptr},
        {"d.gif", 24, TSaveResult::Failed, nullptr},
    };
    for (const SaveCase& c : cases) {
        // Built anew for each row, so nothing that one save does to the bitmap can reach the next.
        TBitmap bitmap;
    Gradient(bitmap, 40, 30);
        const std::string file = folder.File(c.name);
        // After the file name come the JPEG quality, the progressive flag, GIF dithering, GIF
        // transparency, the bit depth and, last, whether a GIF uses LZW codes. The later tests
        // vary these one by one.
        const TSaveStatus status = SavePictureByExtension(bitmap, file, 90, false, false, false, c.bitDepth, true);
        EXPECT_EQ(status.Result, c.result) << c.name << ": " << status.Message;
        // A message is present exactly when the save did not succeed, so callers may show it
        // without looking at the result first.
        EXPECT_EQ(status.Message.empty(), status.Ok()) << c.name;
        if (c.identified != nullptr)
            EXPECT_EQ(Identify(file, "%m %w %h"), c.identified) << c.name;
        else
            EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
    }
    // Ten of the fourteen rows are saved, each under its own name, so a single leftover would make
    // eleven.
    EXPECT_EQ(folder.Names().size(), 10u);  // no temporary file left beside the targets
}

TEST(SavePictureByExtension, JpegKeepsTheQualityAndProgressiveMode) {
    TTestFolder folder;
    TBitmap bitmap;
    Gradient(bitmap, 64, 48);
    const std::string file = folder.File("q.jpg");
    ASSERT_TRUE(SavePictureByExtension(bitmap, file, 95, true, false, false, 24, true).Ok());
    EXPECT_EQ(Identify(file, "%Q %[interlace]"), "95 JPEG");
    // Goes to the same path as the first save, so reading back quality 80 without interlacing also
    // proves that the existing file was replaced.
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
    // Either word is accepted, because an 8-bit PNG may store its single channel as palette
    // indexes or as grey levels.
    EXPECT_TRUE(check8.find("palette") != std::string::npos || check8.find("grayscale") != std::string::npos)
        << check8;

    TBitmap layer;
    // In a 32-bit bitmap the fourth byte holds transparency, not alpha: 0 is opaque and 255
    // invisible. SolidBitmap leaves it at 0, which is why the untouched pixel further down must
    // come back with alpha 255.
    SolidBitmap(layer, 4, 3, 10, 20, 30, pf32bit);
    layer.ScanLine(0)[3] = 255;  // the top-left pixel fully transparent
    layer.ScanLine(1)[3] = 55;
    const std::string rgba = folder.File("32.png");
    ASSERT_TRUE(SavePictureByExtension(layer, rgba, 0, false, false, false, 32, true).Ok());
    EXPECT_NE(CommandText("pngcheck -v " + Quoted(rgba)).find("RGB+alpha"), std::string::npos);
    const TRgbaPicture back = ImageMagickDecode(rgba);
    ASSERT_EQ(back.rgba.size(), 4u * 4 * 3);
    EXPECT_EQ(back.rgba[3], 0);               // alpha 255 - 255
    // The decoded rows are 4 pixels wide with 4 bytes each, so pixel 4 is the first of row 1 and
    // its alpha is byte 19. Pixel 5, next to it, was never changed.
    EXPECT_EQ(back.rgba[4 * 4 + 3], 200);     // row 1: 255 - 55
    EXPECT_EQ(back.rgba[4 * 5 + 3], 255);
    // Bitmaps store blue, green, red while the decoded picture is red first, so the 30 passed as
    // the third colour value turns up at offset 0.
    EXPECT_EQ(back.rgba[4 * 5 + 0], 30);      // red
}

TEST(SavePictureByExtension, GifRulesForSizeDitherAndTransparency) {
    TTestFolder folder;
    struct Case {
        int32_t width, height;
        bool dither, transparent;
        // The two paths are told apart by their output: the component writes interlaced files and
        // the GIF library does not.
        bool interlaced;      // the input/output component's path
        const char* version;  // the library writes GIF87a unless it needs more
    };
    // The component is taken only when both sides exceed 23 and no dithering is asked for. The
    // rows with sides of 20 and 23 and the dithered row therefore land on the library, and the 23
    // sits exactly on the limit.
    const Case cases[] = {
        {100, 100, false, true, true, "GIF89a"},
        {100, 100, false, false, true, "GIF89a"},
        {20, 500, false, false, false, "GIF87a"},  // a side of 23 or less: the GIF library
        {500, 23, false, true, false, "GIF89a"},   // transparency holds on the library path too
        {100, 100, true, false, false, "GIF87a"},
    };
    for (const Case& c : cases) {
        TBitmap bitmap;
        Gradient(bitmap, c.width, c.height);
        const std::string file = folder.File("g.gif");
        ASSERT_TRUE(SavePictureByExtension(bitmap, file, 0, false, c.dither, c.transparent, 8, true).Ok());
        const std::vector<uint8_t> bytes = ReadFileBytes(file);
        // Guards the slice below, which would run past the end of a shorter file.
        ASSERT_GE(bytes.size(), 6u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), c.version) << c.width << "x" << c.height;
        const std::string info = CommandText("gifsicle --info " + Quoted(file));
        EXPECT_EQ(info.find("interlaced") != std::string::npos, c.interlaced) << info;
        EXPECT_EQ(info.find("transparent") != std::string::npos, c.transparent) << info;
        if (c.transparent) {
            // The transparent index is the top-left pixel's colour.
            const TRgbaPicture back = ImageMagickDecode(file);
            EXPECT_EQ(back.rgba[3], 0) << c.width;
            // The top-right pixel has blue 255 where the top-left has 0, so it must stay opaque.
            // Without this check a picture made transparent everywhere would pass.
            EXPECT_EQ(back.rgba[4 * (c.width - 1) + 3], 255) << c.width;
        }
    }
}

TEST(SavePictureByExtension, GifLibraryDepthsAndCodes) {
    TTestFolder folder;
    TBitmap bitmap;
    // A width of 20 is below the limit of 23, so each save in this test goes through the GIF
    // library.
    Gradient(bitmap, 20, 60);
    // 3 to 8 bits: the palette has 2^bits entries at most.
    for (int32_t bits : {3, 8}) {
        const std::string file = folder.File("d" + std::to_string(bits) + ".gif");
        ASSERT_TRUE(SavePictureByExtension(bitmap, file, 0, false, false, false, bits, true).Ok());
        // Identify's %k counts the distinct colours: at most 8 for 3 bits and 256 for 8 bits.
        EXPECT_LE(std::stoi(Identify(file, "%k")), 1 << bits) << bits;
    }
    // 2 and 9 lie just outside the accepted range of 3 to 8, and 24 is the depth of an ordinary
    // colour picture.
    for (int32_t bits : {2, 9, 24}) {
        const std::string file = folder.File("bad.gif");
        const TSaveStatus status = SavePictureByExtension(bitmap, file, 0, false, false, false, bits, true);
        EXPECT_EQ(status.Result, TSaveResult::Failed) << bits;
        EXPECT_NE(status.Message.find("Invalid Bits Per Pixel value"), std::string::npos) << bits;
        EXPECT_FALSE(std::filesystem::exists(file)) << bits;
    }
    // Run-length codes instead of LZW: another file, the same picture.
    const std::string lzw = folder.File("lzw.gif"), rle = folder.File("rle.gif");
    ASSERT_TRUE(SavePictureByExtension(bitmap, lzw, 0, false, false, false, 8, true).Ok());
    ASSERT_TRUE(SavePictureByExtension(bitmap, rle, 0, false, false, false, 8, false).Ok());
    EXPECT_NE(ReadFileBytes(lzw), ReadFileBytes(rle));
    EXPECT_EQ(ImageMagickDecode(lzw).rgba, ImageMagickDecode(rle).rgba);
}

TEST(SavePictureByExtension, TargaAndIconHoldThePicture) {
    TTestFolder folder;
    // Four flat quarters of 150 x 100: few enough colours that the icon's reduction keeps them.
    TBitmap bitmap;
    SolidBitmap(bitmap, 300, 200, 0, 0, 0);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 300; ++x) {
            // Blue changes at column 150 and green at row 100, so each quarter has its own colour
            // and a flip along either axis becomes visible.
            uint8_t* p = bitmap.ScanLine(y) + 3 * x;
            p[0] = x < 150 ? 200 : 10;
            p[1] = y < 100 ? 50 : 220;
            p[2] = 90;
        }
    const std::string tga = folder.File("p.tga");
    ASSERT_TRUE(SavePictureByExtension(bitmap, tga, 0, false, false, false, 24, true).Ok());
    // ImageMagick keeps a Targa file's stored row order unless told to orient it.
    const std::string oriented = folder.File("oriented.png");
    // Convert prints nothing on success, so the echo turns its exit status into text that can be
    // compared.
    ASSERT_EQ(CommandText("convert " + Quoted(tga) + " -auto-orient " + Quoted(oriented) + " && echo ok"), "ok");
    const TRgbaPicture fromTga = ImageMagickDecode(oriented);
    ASSERT_EQ(fromTga.width, 300);
    // One corner from each quarter, enough to catch rows or columns stored the wrong way round.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{299, 0}, std::pair{0, 199}, std::pair{299, 199}}) {
        const uint8_t* want = PixelOf(bitmap, x, y);
        const uint8_t* got = &fromTga.rgba[4 * (static_cast<size_t>(y) * 300 + x)];
        // The expected bytes are taken in reverse, from blue-green-red to red-green-blue, with an
        // opaque alpha added.
        EXPECT_EQ((std::vector<int>{got[0], got[1], got[2], got[3]}), (std::vector<int>{want[2], want[1], want[0], 255}))
            << x << "," << y;
    }

    // The icon is the top-left 32 x 32 corner, opaque, not a scaled picture.
    const std::string ico = folder.File("p.ico");
    ASSERT_TRUE(SavePictureByExtension(bitmap, ico, 0, false, false, false, 24, true).Ok());
    const TRgbaPicture fromIco = ImageMagickDecode(ico);
    ASSERT_EQ(fromIco.width, 32);
    ASSERT_EQ(fromIco.height, 32);
    // The whole icon must show the colour of the top-left quarter: red 90, green 50, blue 200. A
    // scaled-down picture would contain the other three quarters too.
    for (size_t i = 0; i < 32 * 32; ++i)
        ASSERT_EQ((std::vector<int>{fromIco.rgba[4 * i], fromIco.rgba[4 * i + 1], fromIco.rgba[4 * i + 2],
                                    fromIco.rgba[4 * i + 3]}),
                  (std::vector<int>{90, 50, 200, 255}))
            << i;
    EXPECT_EQ(bitmap.Width(), 300);  // the caller's picture is not the one cut

    TIcon icon;
    TBitmap small;
    SolidBitmap(small, 10, 5, 1, 2, 3);
    // Unlike the save above, this call reworks the bitmap it is given: the 10 x 5 picture is
    // enlarged to 32 x 32 and reduced to 8 bits. Callers that still need their picture must pass a
    // copy.
    BitmapToIcon(icon, small);
    EXPECT_EQ(small.Width(), 32);
    EXPECT_EQ(small.PixelFormat(), pf8bit);
    EXPECT_EQ(icon.Mask.Width(), 32);
    EXPECT_EQ(icon.Color.Height(), 32);
}

TEST(SavePictureWithIOParams, KeepsTheOptionsOfTheLoadedFile) {
    TTestFolder folder;
    TBitmap bitmap;
    Gradient(bitmap, 64, 48);

    // No source: nothing is written.
    SavePictureWithIOParams(bitmap, folder.File("none.jpg"), nullptr, false, true);
    EXPECT_FALSE(std::filesystem::exists(folder.File("none.jpg")));

    TImvoraIO jpegSource;
    jpegSource.Params().JPEG_QUALITY = 70;
    // 8 bits in each of 3 samples make 24 bits per pixel. The last part of this test relies on
    // that when it sends the same source to the GIF library.
    jpegSource.Params().BITSPERSAMPLE = 8;
    jpegSource.Params().SAMPLESPERPIXEL = 3;
    const std::string jpg = folder.File("k.jpg");
    SavePictureWithIOParams(bitmap, jpg, &jpegSource, false, true);
    EXPECT_EQ(Identify(jpg, "%Q"), "70");

    // A 4-bit GIF with transparency stays one, on both GIF paths.
    TImvoraIO gifSource;
    // 4 bits in one sample allow 16 colours, the limit checked in the loop below.
    gifSource.Params().BITSPERSAMPLE = 4;
    gifSource.Params().SAMPLESPERPIXEL = 1;
    gifSource.Params().GIF_TRANSPARENT = true;
    for (bool library : {false, true}) {
        const std::string gif = folder.File(library ? "lib.gif" : "io.gif");
        SavePictureWithIOParams(bitmap, gif, &gifSource, library, true);
        EXPECT_LE(std::stoi(Identify(gif, "%k")), 16) << library;
        EXPECT_NE(CommandText("gifsicle --info " + Quoted(gif)).find("transparent"), std::string::npos) << library;
    }

    // 24 bits cannot go through the GIF library: an error, and the old file stays.
    const std::string keep = folder.File("keep.gif");
    WriteFileBytes(keep, {7, 7});
    // This function has no status to return, so the refusal arrives as an exception, and the two
    // placeholder bytes must survive it.
    EXPECT_THROW(SavePictureWithIOParams(bitmap, keep, &jpegSource, true, true), std::exception);
    EXPECT_EQ(ReadFileBytes(keep), (std::vector<uint8_t>{7, 7}));
}

TEST(SavePictureByExtension, AFailedSaveLeavesTheOldFileAndSaysSo) {
    TTestFolder folder;
    const std::string file = folder.File("keep.png");
    WriteFileBytes(file, {1, 2, 3});
    TBitmap bitmap;
    Gradient(bitmap, 10, 10);
    TSaveStatus status = SavePictureByExtension(bitmap, file, 0, false, false, false, 4, true);
    EXPECT_EQ(status.Result, TSaveResult::Failed);
    // The message names the target file, so the user can see which save went wrong.
    EXPECT_NE(status.Message.find("keep.png"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(file), (std::vector<uint8_t>{1, 2, 3}));

    // A folder that does not exist must also end in a Failed status rather than an exception,
    // tried with two formats.
    status = SavePictureByExtension(bitmap, folder.File("no/such/folder/a.jpg"), 90, false, false, false, 24, true);
    EXPECT_EQ(status.Result, TSaveResult::Failed);
    status = SavePictureByExtension(bitmap, folder.File("no/such/folder/a.bmp"), 90, false, false, false, 24, true);
    EXPECT_EQ(status.Result, TSaveResult::Failed);
    EXPECT_EQ(folder.Names().size(), 1u);
}

// The fixture gives each test a fresh folder and source. The source supplies the camera data,
// while the saved picture itself determines the new thumbnail.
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
    // The longer side of the thumbnail becomes 160 and the other follows the picture's
    // proportions: 1000 x 500 gives 160 x 80. The square case gives 160 x 160, which shows that
    // the source's own 160 x 120 thumbnail is not reused.
    for (const Case c : {Case{1000, 500, "160 80"}, Case{500, 1000, "80 160"}, Case{300, 300, "160 160"}}) {
        TBitmap picture;
    Gradient(picture, c.width, c.height);
        const std::string file = fFolder.File("e.jpg");
        ASSERT_TRUE(SavePictureByExtension(picture, file, 90, false, false, false, 24, true).Ok());
        ASSERT_TRUE(CopyExifToSavedJpeg(file, fSource, picture, "Zarvo Trelvane 6.0 "));
        EXPECT_EQ(CommandText("exiftool -s3 -Software " + Quoted(file)), "Zarvo Trelvane 6.0");
        const std::string thumb = fFolder.File("t.jpg");
        // The thumbnail is a JPEG of its own, so it is fetched as bytes rather than text and
        // written out for identify to measure.
        WriteFileBytes(thumb, CommandOutput("exiftool -b -ThumbnailImage " + Quoted(file)));
        EXPECT_EQ(Identify(thumb, "%w %h"), c.thumbnail);
        EXPECT_EQ(Identify(file, "%w %h"), std::to_string(c.width) + " " + std::to_string(c.height));
    }
}

TEST_F(CopyExif, TheCompressedDataIsCopiedAsItIs) {
    TBitmap picture;
    Gradient(picture, 640, 480);
    const std::string file = fFolder.File("scan.jpg");
    ASSERT_TRUE(SavePictureByExtension(picture, file, 90, false, false, false, 24, true).Ok());
    const std::vector<uint8_t> before = ReadFileBytes(file);
    ASSERT_TRUE(CopyExifToSavedJpeg(file, fSource, picture, "X"));
    const std::vector<uint8_t> after = ReadFileBytes(file);
    // The picture's own scan is the last one: the EXIF thumbnail's comes before it.
    const auto lastScan = [](const std::vector<uint8_t>& bytes) {
        // FF DA is the JPEG start-of-scan marker. If it were missing, find_end would return the
        // end and the lambda an empty vector.
        const uint8_t marker[2] = {0xFF, 0xDA};
        const auto at = std::find_end(bytes.begin(), bytes.end(), std::begin(marker), std::end(marker));
        return std::vector<uint8_t>(at, bytes.end());
    };
    // Rules out that the next comparison succeeds merely because two empty vectors are equal.
    ASSERT_GT(lastScan(before).size(), 1000u);
    // Identical scan bytes prove that the picture was not decoded and compressed a second time,
    // which would cost quality.
    EXPECT_EQ(lastScan(after), lastScan(before));
    EXPECT_GT(after.size(), before.size() + 1000);
    EXPECT_EQ(CommandText("exiftool -s3 -Make " + Quoted(file)), "Maker");
}

TEST_F(CopyExif, ASourceWithoutExifLeavesTheFileAlone) {
    TBitmap picture;
    Gradient(picture, 50, 40);
    const std::string file = fFolder.File("plain.jpg");
    ASSERT_TRUE(SavePictureByExtension(picture, file, 90, false, false, false, 24, true).Ok());
    const std::vector<uint8_t> before = ReadFileBytes(file);
    TImvoraIO plain;
    // Having nothing to copy counts as success, and the file must stay the same byte for byte.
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
            // The mask begins at 201 / 2 = 100, rounded down. Only column 100 holds 255, so a
            // start one column off would give the first output pixel an alpha of 215 instead of 0.
            p[0] = p[1] = p[2] = static_cast<uint8_t>(x == 100 ? 255 : 40);
        }
    const std::string file = folder.File("layer.png");
    ASSERT_TRUE(SaveColorAndMaskAs32Bit(bitmap, file).Ok());
    // The caller's bitmap is converted in place: it loses its mask half and becomes 32-bit.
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
    // The bitmap has been halved even though the extension was refused, so a caller cannot retry
    // with the same bitmap after this result.
    EXPECT_EQ(other.Width(), 5);
}

}  // namespace

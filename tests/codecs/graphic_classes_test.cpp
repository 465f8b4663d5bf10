// The editor's PNG and Targa graphic classes against pngcheck, ImageMagick, tgatoppm and
// Pillow, and their bitmap exchange with the transparency byte convention.
#include <cstring>

#include <gtest/gtest.h>

#include "format_fixtures.h"
#include "io/png_image.h"
#include "io/targa_image.h"
#include "platform/exception.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"

namespace {

// The pixels of a 24- or 32-bit bitmap as RGBA; the alpha of a 32-bit one is 255 minus its
// transparency byte, or 255 throughout when opaque is set.
TRgbaPicture PictureOfBitmap(TBitmap& b, bool opaque = false) {
    // Pixels come out row by row from ScanLine(0), so the result lines up byte for byte with the
    // pictures ImageMagickDecode returns. An 8-bit bitmap must not be passed in, because every
    // format but pf32bit is stepped through at three bytes a pixel.
    TRgbaPicture p;
    p.width = b.Width();
    p.height = b.Height();
    const int32_t n = b.PixelFormat() == pf32bit ? 4 : 3;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            const uint8_t* s = b.ScanLine(y) + static_cast<size_t>(x) * n;
            // Scan lines store blue first, so the bytes are swapped into red, green, blue. The
            // test of n comes first so that s[3] is read only where a fourth byte belongs to the
            // pixel. A transparency byte of 200 gives alpha 55.
            p.rgba.insert(p.rgba.end(), {s[2], s[1], s[0], uint8_t(n == 4 && !opaque ? 255 - s[3] : 255)});
        }
    return p;
}

// Returns pngcheck's verbose report as one string, which the tests search for chunk names, colour
// types and the verdict.
std::string Pngcheck(const std::string& file) {
    const std::vector<uint8_t> out = CommandOutput("pngcheck -v " + Quoted(file));
    return std::string(out.begin(), out.end());
}

// GoogleTest builds a new fixture object for each test and runs SetUp before the body, so the
// tools are checked first and no two tests share an fFolder object.
class PngImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TOOL("pngcheck", "pngcheck");
        ASSERT_TOOL("convert", "imagemagick");
        ASSERT_PILLOW();
    }
    TTestFolder fFolder;
};

TEST_F(PngImageTest, PalettePictureWithTransparencyLoadsAsFourChannelsWithTheTransparencyByte) {
    const std::string file = fFolder.File("pal.png");
    ASSERT_TRUE(RunCommand(kFixtureScript + " png-pal-trns " + file));
    // Proves that the fixture really carries a transparency chunk; without one the alpha checks
    // below would test nothing.
    ASSERT_NE(Pngcheck(file).find("tRNS"), std::string::npos);
    TPngImage image;
    image.LoadFromFile(file);
    EXPECT_EQ(image.Channels, 4);
    EXPECT_TRUE(image.Transparent);
    TBitmap bitmap;
    image.CopyToBitmap(bitmap, 0, 0);
    // This has to stop the test on failure, since the offsets below assume four bytes a pixel.
    ASSERT_EQ(bitmap.PixelFormat(), pf32bit);
    EXPECT_EQ(bitmap.ScanLine(0)[3], 255);      // alpha 0
    EXPECT_EQ(bitmap.ScanLine(0)[4 + 3], 127);  // alpha 128
    EXPECT_EQ(bitmap.ScanLine(0)[8 + 3], 0);    // opaque
    EXPECT_TRUE(SamePixels(PictureOfBitmap(bitmap), ImageMagickDecode(file)));
}

TEST_F(PngImageTest, BitmapsAreWrittenAsTheirFormatsSayAndReadByPngcheckAndImageMagick) {
    // 32 bits with transparency bytes 0: an opaque RGBA file.
    TBitmap rgba;
    rgba.SetPixelFormat(pf32bit);
    rgba.SetSize(5, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            uint8_t* p = rgba.ScanLine(y) + 4 * x;
            // The products stay within a byte: blue reaches 160 at x = 4 and green 160 at y = 2.
            p[0] = uint8_t(40 * x), p[1] = uint8_t(80 * y), p[2] = 200, p[3] = 0;
        }
    // This is the last pixel, x = 4 and y = 2, whose fourth byte is at offset 19. It should reach
    // the file as alpha 55, which shows that the byte is inverted on writing.
    rgba.ScanLine(2)[4 * 4 + 3] = 200;  // one pixel mostly transparent
    // 8 bits with the grey ramp, and with another palette.
    TBitmap gray, indexed;
    // Both bitmaps get the same index bytes and differ only in their palettes, so the palette
    // alone decides whether the file is written as grayscale or as palette colour.
    for (TBitmap* b : {&gray, &indexed}) {
        b->SetPixelFormat(pf8bit);
        b->SetSize(4, 2);
        std::vector<TPaletteEntry> entries(256);
        for (int i = 0; i < 256; ++i)
            entries[size_t(i)] = b == &gray ? TPaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0}
                                            : TPaletteEntry{uint8_t(i), 0, uint8_t(255 - i), 0};
        b->SetPaletteEntries(0, 256, entries.data());
        // The indices are 0, 60, 120, 180 in the first row and 1, 61, 121, 181 in the second, so a
        // swapped row or column changes the result.
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 4; ++x) b->ScanLine(y)[x] = uint8_t(60 * x + y);
    }
    struct TCase {
        const char* name;
        TBitmap* bitmap;
        const char* kind;  // as pngcheck -v names the colour type
    };
    const TCase cases[] = {{"rgba", &rgba, "RGB+alpha"}, {"gray", &gray, "grayscale"}, {"indexed", &indexed, "palette"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPngImage image;
        image.Title = "  ";  // blank texts are not written
        image.Author = "A. Painter";
        // The texts are set before the bitmap is assigned, so the check for Author below also
        // shows that AssignBitmap keeps them.
        image.AssignBitmap(*c.bitmap);
        const std::string file = fFolder.File(std::string(c.name) + ".png");
        image.SaveToFile(file);
        const std::string check = Pngcheck(file);
        EXPECT_NE(check.find("No errors detected"), std::string::npos) << check;
        EXPECT_NE(check.find(c.kind), std::string::npos) << check;
        EXPECT_NE(check.find("Author"), std::string::npos);
        EXPECT_EQ(check.find("Title"), std::string::npos);
        const TRgbaPicture decoded = ImageMagickDecode(file);
        if (c.bitmap == &rgba) {
            EXPECT_TRUE(SamePixels(decoded, PictureOfBitmap(rgba)));
        } else {
            ASSERT_EQ(decoded.rgba.size(), 4u * 8u);
            // The last pixel of the 4 by 2 picture is number 7 in reading order and holds index
            // 181. The grey ramp turns that into red 181 and blue 181, the other palette into red
            // 181 and blue 74.
            const TPaletteEntry e = c.bitmap->PaletteEntry(c.bitmap->ScanLine(1)[3]);
            EXPECT_EQ(decoded.rgba[4 * 7], e.peRed);
            EXPECT_EQ(decoded.rgba[4 * 7 + 2], e.peBlue);
        }
        // Read back, the bitmap is the same again.
        TPngImage back;
        // Set before loading, because it governs how the file is unpacked. The 8-bit cases leave
        // it off so that they come back as pf8bit with their indices intact.
        back.ExpandToRGB = c.bitmap == &rgba;
        back.LoadFromFile(file);
        TBitmap again;
        back.CopyToBitmap(again, 0, 0);
        ASSERT_EQ(again.PixelFormat(), c.bitmap->PixelFormat());
        // Only the bytes that hold pixels are compared, 20 a row for the 32-bit bitmap and 4 for
        // the 8-bit ones.
        for (int32_t y = 0; y < again.Height(); ++y)
            EXPECT_EQ(0, std::memcmp(again.ScanLine(y), c.bitmap->ScanLine(y), size_t(c.bitmap->Width()) *
                                                                                  (c.bitmap == &rgba ? 4 : 1)));
        EXPECT_EQ(back.Author, "A. Painter");
    }
}

TEST_F(PngImageTest, SixteenBitFilesBecomeEightBitsAndLargeFilesRead) {
    WriteFileBytes(fFolder.File("src.ppm"), BandsPpm(230, 130));
    const std::string file = fFolder.File("deep.png");
    // Noise makes the file far larger than one library read of 8,193 bytes.
    ASSERT_TRUE(RunCommand("convert " + fFolder.File("src.ppm") + " -attenuate 0.3 +noise Uniform -depth 16 png48:" + file));
    ASSERT_NE(Pngcheck(file).find("48-bit RGB"), std::string::npos);
    TPngImage image;
    image.LoadFromFile(file);
    EXPECT_EQ(image.BitDepth, 8);
    // Three bytes a pixel give 690 a row; rows still at 16 bits would take 1380.
    EXPECT_EQ(image.RowBytes, 230 * 3);
    TBitmap bitmap;
    image.CopyToBitmap(bitmap, 0, 0);
    // ImageMagick's 8-bit values are the rounded 16-bit ones; ours their high bytes.
    const TRgbaPicture ours = PictureOfBitmap(bitmap), magick = ImageMagickDecode(file);
    ASSERT_EQ(ours.rgba.size(), magick.rgba.size());
    // The two ways of reducing a sample differ by at most one: 0x12FF has the high byte 18 but
    // rounds to 19.
    for (size_t i = 0; i < ours.rgba.size(); ++i) ASSERT_LE(std::abs(ours.rgba[i] - magick.rgba[i]), 1) << i;
}

TEST_F(PngImageTest, TextKeywordsAreMatchedWithoutRegardToCase) {
    const std::string file = fFolder.File("text.png");
    ASSERT_TRUE(RunCommand(kFixtureScript + " png-text " + file + " title 'Evening light'"));
    TPngImage image;
    image.LoadFromFile(file);
    EXPECT_EQ(image.Title, "Evening light");
    // The list keeps the keyword as the file spells it, in lower case, although Title was matched.
    EXPECT_EQ(image.TextList, std::vector<std::string>{"title=Evening light"});
}

TEST(PngImage, RefusalsAndErrorTexts) {
    TPngImage empty;
    TMemoryStream out;
    EXPECT_THROW(empty.SaveToStream(out), EInvalidGraphic);
    // The refusal comes before anything is written, so the stream stays empty.
    EXPECT_EQ(out.Size(), 0);
    const uint8_t notPng[8] = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
    TMemoryStream in;
    in.WriteBuffer(notPng, 8);
    // Writing leaves the position at the end of the stream, so it must go back to the start before
    // the load.
    in.SetPosition(0);
    // A try block is used instead of EXPECT_THROW because the message is checked too. FAIL is
    // reached only if the call returns normally.
    try {
        empty.LoadFromStream(in);
        FAIL();
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Is not a valid PNG !");
    }
    TBitmap oneBit;
    oneBit.SetPixelFormat(pf1bit);
    oneBit.SetSize(2, 2);
    try {
        empty.AssignBitmap(oneBit);
        FAIL();
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_STREQ(e.what(), "Unsupported bitmap format");
    }
    TPngGraphic graphic;
    try {
        graphic.SetWidth(3);
        FAIL();
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_STREQ(e.what(), "Cannot set width on a TPngGraphic");
    }
    EXPECT_THROW(graphic.SetHeight(3), EInvalidGraphicOperation);
    std::vector<uint8_t> data;
    uint16_t format = 0;
    EXPECT_THROW(graphic.SaveToClipboardFormat(format, data), EInvalidGraphicOperation);
}

TEST(PngGraphic, SharesItsImageAndDrawsAtTheOrigin) {
    TBitmap source;
    source.SetPixelFormat(pf24bit);
    source.SetSize(3, 2);
    // Nine bytes are the three pixels of a row. With all channels equal, the byte order cannot
    // affect the colour check.
    for (int32_t y = 0; y < 2; ++y) std::memset(source.ScanLine(y), 0x40, 9);
    TPngGraphic a, b;
    a.Image()->AssignBitmap(source);
    b.Assign(&a);
    EXPECT_EQ(b.Image(), a.Image());
    // Assign shares the image instead of copying it, so a and b each hold one reference.
    EXPECT_EQ(a.Image()->RefCount(), 2);
    EXPECT_EQ(b.Width(), 3);
    TBitmap canvas;
    canvas.SetPixelFormat(pf24bit);
    canvas.SetSize(10, 10);
    canvas.Canvas().Brush.Color = clWhite;
    // The white ground makes it visible which pixels the drawing touched.
    canvas.Canvas().FillRect(TRect{0, 0, 10, 10});
    b.Draw(canvas.Canvas(), TRect{5, 5, 8, 7});
    // The rectangle passed in starts at 5, 5, yet the picture lands at 0, 0. Pixel 6, 6 lies
    // inside that rectangle and stays white.
    EXPECT_EQ(canvas.Canvas().Pixels(0, 0), RGB(0x40, 0x40, 0x40));
    EXPECT_EQ(canvas.Canvas().Pixels(6, 6), clWhite);
}

class TargaImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TOOL("tgatoppm", "netpbm");
        ASSERT_TOOL("convert", "imagemagick");
    }
    TTestFolder fFolder;
};

TEST_F(TargaImageTest, ANewTargaWritesUncompressedBottomUpTwentyFourBits) {
    WriteFileBytes(fFolder.File("src.ppm"), BandsPpm(100, 50));
    TBitmap source;
    source.SetPixelFormat(pf24bit);
    source.SetSize(100, 50);
    const std::vector<uint8_t> ppm = BandsPpm(100, 50);
    // The samples are the last 15000 bytes, so counting back from the end skips the text header
    // without parsing it.
    const size_t start = ppm.size() - 100 * 50 * 3;
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            const uint8_t* s = &ppm[start + 3 * size_t(100 * y + x)];
            uint8_t* d = source.ScanLine(y) + 3 * x;
            // PPM samples are red first and scan lines blue first, hence the swap.
            d[0] = s[2], d[1] = s[1], d[2] = s[0];
        }
    TTarga targa;
    targa.Bitmap().Assign(source);  // becomes 32-bit, pixels kept
    EXPECT_EQ(targa.Bitmap().PixelFormat(), pf32bit);
    // Filling the bitmap directly leaves Width() at 0, yet the saved file below holds all 100 by
    // 50 pixels.
    EXPECT_EQ(targa.Width(), 0);
    const std::string file = fFolder.File("out.tga");
    targa.SaveToFile(file);
    const std::vector<uint8_t> bytes = ReadFileBytes(file);
    ASSERT_EQ(bytes.size(), 18u + 15000u);
    // Byte 2 is the image type, 2 for uncompressed true colour; byte 16 is the bits per pixel.
    // Byte 17 is the descriptor, where 0 means no alpha bits and the bottom row first.
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(bytes[16], 24);
    EXPECT_EQ(bytes[17], 0);
    // The first pixel after the 18-byte header must therefore come from row 49, the bottom one.
    EXPECT_EQ(0, std::memcmp(&bytes[18], source.ScanLine(49), 3));
    const TRgbaPicture expected = ImageMagickDecode(fFolder.File("src.ppm"));
    ASSERT_TRUE(RunPipeline("tgatoppm " + file + " > " + fFolder.File("back.ppm")));
    EXPECT_TRUE(SamePixels(ImageMagickDecode(fFolder.File("back.ppm")), expected));
    // ImageMagick shows a Targa file's rows in stored order unless told to orient it.
    ASSERT_TRUE(RunCommand("convert " + file + " -auto-orient " + fFolder.File("oriented.png")));
    EXPECT_TRUE(SamePixels(ImageMagickDecode(fFolder.File("oriented.png")), expected));
}

TEST_F(TargaImageTest, ThirtyTwoBitFilesWithAlphaAndRunLengthFiles) {
    // Top row first with alpha: two pixels, the second half transparent.
    std::vector<uint8_t> file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0x28,
                                 1, 2, 3, 255, 4, 5, 6, 128, 7, 8, 9, 255, 10, 11, 12, 0};
    // In the header above, width and height are both 2, low byte first. Descriptor 0x28 combines 8
    // alpha bits with 0x20, which puts the top row first.
    TMemoryStream in;
    in.WriteBuffer(file.data(), int64_t(file.size()));
    in.SetPosition(0);
    TTarga targa;
    int changes = 0;
    targa.OnChange = [&](TObject*) { ++changes; };
    targa.LoadFromStream(in);
    // A whole load reports one change, however many properties it sets.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(targa.HasAlpha);
    EXPECT_EQ(targa.PixelMode, 3);
    EXPECT_EQ(targa.Bitmap().ScanLine(0)[4], 4);
    // The mask holds the file's alpha as it is, not inverted, and also takes four bytes a pixel,
    // so offset 4 is the second pixel.
    EXPECT_EQ(targa.AlphaMask().ScanLine(0)[4], 128);
    EXPECT_EQ(targa.AlphaMask().ScanLine(1)[4 + 1], 0);
    // Written again: 32 bits with the alpha bits declared, bottom row first.
    TMemoryStream out;
    targa.SaveToStream(out);
    EXPECT_EQ(out.Memory()[16], 32);
    // The 0x20 of the source descriptor is gone because the rows are now stored from the bottom,
    // so the first stored blue is 7, from the second row.
    EXPECT_EQ(out.Memory()[17], 8);
    EXPECT_EQ(out.Memory()[18], 7);
    EXPECT_EQ(out.Memory()[18 + 3], 255);
    EXPECT_EQ(out.Memory()[18 + 7], 0);

    // ImageMagick's run-length file: SaveFormat 5, written again with type 10.
    WriteFileBytes(fFolder.File("src.ppm"), BandsPpm());
    ASSERT_TRUE(RunCommand("convert " + fFolder.File("src.ppm") + " -compress RLE " + fFolder.File("rle.tga")));
    TTarga rle;
    rle.LoadFromFile(fFolder.File("rle.tga"));
    EXPECT_EQ(rle.SaveFormat, 5);
    EXPECT_EQ(rle.Width(), 23);
    rle.SaveToFile(fFolder.File("again.tga"));
    const std::vector<uint8_t> again = ReadFileBytes(fFolder.File("again.tga"));
    EXPECT_EQ(again[2], 10);
    ASSERT_TRUE(RunPipeline("tgatoppm " + fFolder.File("again.tga") + " > " + fFolder.File("again.ppm")));
    ASSERT_TRUE(RunPipeline("tgatoppm " + fFolder.File("rle.tga") + " > " + fFolder.File("rle.ppm")));
    // Both files go through tgatoppm, so the comparison does not depend on how ImageMagick orients
    // Targa rows.
    EXPECT_TRUE(SamePixels(ImageMagickDecode(fFolder.File("again.ppm")), ImageMagickDecode(fFolder.File("rle.ppm"))));
}

// The graphic class reads 16-bit grey pixels as the reader does: a grey byte and an alpha
// byte.
TEST(TargaImage, SixteenBitGreyCarriesItsAlpha) {
    const std::vector<uint8_t> file = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 16, 0x28, 90, 255, 200, 40};
    // Type 3 is uncompressed grey. The two pixels are the pairs 90, 255 and 200, 40, each a grey
    // value followed by its alpha.
    TMemoryStream in;
    in.WriteBuffer(file.data(), int64_t(file.size()));
    in.SetPosition(0);
    TTarga targa;
    targa.LoadFromStream(in);
    EXPECT_TRUE(targa.HasAlpha);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(targa.Bitmap().ScanLine(0)[c], 90);
        EXPECT_EQ(targa.Bitmap().ScanLine(0)[4 + c], 200);
    }
    EXPECT_EQ(targa.AlphaMask().ScanLine(0)[0], 255);
    EXPECT_EQ(targa.AlphaMask().ScanLine(0)[4], 40);
}

TEST(TargaImage, RightToLeftRowsClipboardAndShortFiles) {
    // 16-bit, right to left: stored blue then red shows red then blue.
    std::vector<uint8_t> file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 16, 0x30, 0x1F, 0x00, 0x00, 0x7C};
    // Descriptor 0x30 adds 0x10, right to left, to 0x20, top row first. The stored words are
    // 0x001F, full blue, and 0x7C00, full red.
    TMemoryStream in;
    in.WriteBuffer(file.data(), int64_t(file.size()));
    in.SetPosition(0);
    TTarga targa;
    targa.LoadFromStream(in);
    // A full five-bit channel becomes 31 * 8 = 248, not 255.
    EXPECT_EQ(targa.Bitmap().ScanLine(0)[2], 248);  // red first
    EXPECT_EQ(targa.Bitmap().ScanLine(0)[4], 248);  // then blue
    EXPECT_EQ(targa.PixelMode, 1);

    uint16_t format = 0;
    std::vector<uint8_t> data;
    targa.SaveToClipboardFormat(format, data);
    EXPECT_EQ(format, 20);
    ASSERT_GE(data.size(), 4u);
    // The data opens with a four-byte prefix whose low bytes give the number of bytes after it.
    // Two of them are enough for a picture this small.
    EXPECT_EQ(data[0] | (data[1] << 8), int(data.size()) - 4);
    TTarga pasted;
    pasted.LoadFromClipboardFormat(format, data);
    EXPECT_EQ(pasted.Width(), 2);
    EXPECT_EQ(pasted.Bitmap().ScanLine(0)[2], 248);

    // Image type 0 holds no picture, whatever size it claims.
    const std::vector<uint8_t> none = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 24, 0};
    // The header claims 65535 by 65535 pixels with no data behind it. The load must succeed with
    // an empty picture instead of failing on the size or the absent pixels.
    TMemoryStream noPicture;
    noPicture.WriteBuffer(none.data(), int64_t(none.size()));
    noPicture.SetPosition(0);
    TTarga empty;
    empty.LoadFromStream(noPicture);
    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(empty.SaveFormat, 0);

    // One byte less leaves three of the four pixel bytes the header calls for, so the load must
    // throw rather than accept a partial row.
    file.resize(file.size() - 1);
    TMemoryStream cut;
    cut.WriteBuffer(file.data(), int64_t(file.size()));
    cut.SetPosition(0);
    EXPECT_THROW(TTarga().LoadFromStream(cut), EInvalidGraphic);
}

}  // namespace

// The editor's one-image icon writer: the bytes of its layout, and icotool, ImageMagick and
// our own icon reader showing the file with the colours and transparency it was given.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>

#include "codecs/ico/ico.h"
#include "codec_test_util.h"
#include "io/codec_progress.h"
#include "io/icon_writer.h"
#include "io/io_params.h"
#include "platform/exception.h"
#include "platform/streams.h"
#include "platform/unaligned.h"

namespace {

// A size x size icon: palette entry i is (i, 255 - i, i / 2); pixel (x, y) takes entry
// (x + 8 y) mod 256; the mask makes the left quarter transparent.
void MakeIcon(TIcon& icon, int32_t size) {
    // The colour index must stay 8 bits wide with a full 256-entry palette: the layout test's
    // sizes and offsets count on 1024 bytes of colour table.
    icon.Color.SetPixelFormat(pf8bit);
    icon.Color.SetSize(size, size);
    std::vector<TPaletteEntry> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[static_cast<size_t>(i)] = TPaletteEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    icon.Color.SetPaletteEntries(0, 256, palette.data());
    // Each row starts 8 entries further on, so rows stored in the wrong order show up. The cast
    // wraps: at size 48 the last pixel is 47 + 8 * 47 = 423, entry 167.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) icon.Color.ScanLine(y)[x] = static_cast<uint8_t>(x + 8 * y);
    icon.Mask.SetPixelFormat(pf1bit);
    icon.Mask.SetSize(size, size);
    // A new bitmap shows its brush colour (white, all bits set): start from an opaque mask.
    for (int y = 0; y < size; ++y) std::fill_n(icon.Mask.ScanLine(y), (size + 7) / 8, uint8_t{0});
    // A set bit means transparent, and the leftmost pixel is the highest bit. Size 48 gives 12
    // such columns: bytes 0xFF, 0xF0, then zeros.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size / 4; ++x) icon.Mask.ScanLine(y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

// The picture the icon stands for, as RGBA.
TRgbaPicture Expected(int32_t size) {
    TRgbaPicture p;
    p.width = p.height = size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // This repeats the formulas of MakeIcon, so the two must change together.
            const uint8_t i = static_cast<uint8_t>(x + 8 * y);
            p.rgba.insert(p.rgba.end(), {i, uint8_t(255 - i), uint8_t(i / 2), uint8_t(x < size / 4 ? 0 : 255)});
        }
    return p;
}

// With withSize the icon is preceded by its length in four bytes. The bytes are copied out because
// the stream ends with this call.
std::vector<uint8_t> Write(const TIcon& icon, bool withSize) {
    TjvIcon writer;
    TMemoryStream stream;
    WriteIconStream(writer, stream, icon, withSize);
    return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
}

TEST(IconFileWriter, LayoutOfA32By32Icon) {
    TIcon icon;
    MakeIcon(icon, 32);
    const auto bytes = Write(icon, false);
    // 22 bytes of directory, 40 of header, 1024 of colour table, 32 * 32 of pixels and 32 * 4 of
    // mask make 2238. The check is fatal because the fixed offsets below would otherwise read past
    // the end.
    ASSERT_EQ(bytes.size(), 2238u);
    EXPECT_EQ(LoadAt<uint16_t>(&bytes[0]), 0);
    EXPECT_EQ(LoadAt<uint16_t>(&bytes[2]), 1);
    EXPECT_EQ(LoadAt<uint16_t>(&bytes[4]), 1);
    EXPECT_EQ(bytes[6], 32);
    EXPECT_EQ(bytes[7], 32);
    EXPECT_EQ(bytes[8], 8);  // planes x bits of the colour image
    EXPECT_EQ(bytes[9], 0);
    EXPECT_EQ(LoadAt<uint16_t>(&bytes[10]), 0);
    EXPECT_EQ(LoadAt<uint16_t>(&bytes[12]), 0);
    // The image's length leaves out the 22 directory bytes: 2238 - 22 = 2216. The next field is
    // its offset, 6 + 16 = 22.
    EXPECT_EQ(LoadAt<uint32_t>(&bytes[14]), 2216u);
    EXPECT_EQ(LoadAt<uint32_t>(&bytes[18]), 22u);
    const uint8_t* info = &bytes[22];
    EXPECT_EQ(LoadAt<uint32_t>(info), 40u);
    EXPECT_EQ(LoadAt<int32_t>(info + 4), 32);
    // The height counts the colour rows and the mask rows together, 32 + 32.
    EXPECT_EQ(LoadAt<int32_t>(info + 8), 64);
    EXPECT_EQ(LoadAt<uint16_t>(info + 12), 1);
    EXPECT_EQ(LoadAt<uint16_t>(info + 14), 8);
    // Colour table entry 3: blue, green, red, 0.
    EXPECT_EQ(LoadAt<uint32_t>(info + 40 + 12), 0x0003FC01u);
    // The first stored colour row is the bottom row; the mask rows follow.
    const uint8_t* pixels = info + 40 + 1024;
    EXPECT_EQ(pixels[1], static_cast<uint8_t>(1 + 8 * 31));
    // The transparent quarter is 8 columns wide, exactly the first byte of a mask row.
    EXPECT_EQ(pixels[1024], 0xFF);
    EXPECT_EQ(pixels[1024 + 1], 0x00);

    const auto sized = Write(icon, true);
    ASSERT_EQ(sized.size(), 2242u);
    // The length prefix doesn't count its own four bytes.
    EXPECT_EQ(LoadAt<uint32_t>(&sized[0]), 2238u);
    EXPECT_EQ(std::vector<uint8_t>(sized.begin() + 4, sized.end()), bytes);
}

TEST(IconFileWriter, IcotoolImageMagickAndOurReaderShowItsColours) {
    // A fatal failure inside a helper only leaves the helper; this wrapper ends the test too.
    ASSERT_NO_FATAL_FAILURE(RequireTool("icotool", "icoutils"));
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    TTestFolder dir;
    TIcon icon;
    // Unlike 32, size 48 needs padded mask rows (6 bytes filled up to 8) and ends the transparent
    // part inside a byte.
    MakeIcon(icon, 48);
    TjvIcon writer;
    const std::string file = dir.File("icon.ico");
    SaveIconToFile(writer, icon, file);
    const auto list = CommandOutput("icotool -l " + Quoted(file));
    EXPECT_EQ(std::string(list.begin(), list.end()),
              "--icon --index=1 --width=48 --height=48 --bit-depth=8 --palette-size=256\n");
    ASSERT_TRUE(RunCommand("mkdir " + Quoted(dir.File("x")) + " && icotool -x -o " + Quoted(dir.File("x")) + " " +
                           Quoted(file)));
    const TRgbaPicture expected = Expected(48);
    EXPECT_TRUE(SamePixels(ImageMagickDecode(dir.File("x/icon_1_48x48x8.png")), expected));
    EXPECT_TRUE(SamePixels(ImageMagickDecode(file), expected));

    TIEBitmap bitmap;
    TIOParamsVals params;
    std::unique_ptr<TIEMask> mask;
    bool aborted = false;
    TCodecProgress progress;
    // The decoder reports failure through this flag, not only by exception, so it is checked
    // before the pixels are compared.
    progress.AbortFlag = &aborted;
    TMemoryStream stream;
    stream.LoadFromFile(file);
    DecodeIcoStream(stream, &bitmap, params, progress, {}, mask);
    ASSERT_FALSE(aborted);
    EXPECT_TRUE(SameOpaquePixels(PictureOf(bitmap, mask.get()), expected, true));
}

TEST(IconFileWriter, BitmapsItCannotDescribeAreRefused) {
    struct TCase {
        const char* name;
        std::function<void(TIcon&)> spoil;
    };
    const TCase cases[] = {
        {"24-bit colour image", [](TIcon& i) { i.Color.SetPixelFormat(pf24bit); }},
        {"8-bit mask", [](TIcon& i) { i.Mask.SetPixelFormat(pf8bit); }},
        {"mask of another size", [](TIcon& i) { i.Mask.SetWidth(8); }},
        {"empty", [](TIcon& i) {
             // Both images shrink together, so the sizes still agree and only the emptiness can be
             // the reason for refusal.
             i.Color.SetSize(0, 0);
             i.Mask.SetSize(0, 0);
         }},
        {"wider than a directory byte", [](TIcon& i) {
             // 300 doesn't fit in one byte and would be cut to 44. The mask is widened too, to
             // keep the sizes equal.
             i.Color.SetWidth(300);
             i.Mask.SetWidth(300);
         }},
    };
    TTestFolder dir;
    for (const TCase& c : cases) {
        // A fresh valid icon for each case keeps one case's damage out of the next.
        TIcon icon;
        MakeIcon(icon, 16);
        c.spoil(icon);
        TMemoryStream stream;
        TjvIcon writer;
        try {
            WriteIconStream(writer, stream, icon, false);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), "Bitmap image is not valid") << c.name;
        }
        // The refusal has to come before the first byte is written.
        EXPECT_EQ(stream.Size(), 0) << c.name;
        const std::string file = dir.File("keep.ico");
        // The old contents show that a refused save doesn't truncate or replace an existing file.
        WriteFileBytes(file, {1, 2, 3});
        EXPECT_THROW(SaveIconToFile(writer, icon, file), EInvalidGraphic) << c.name;
        // The extra parentheses keep the macro from splitting its argument at the commas in the
        // braces.
        EXPECT_EQ(ReadFileBytes(file), (std::vector<uint8_t>{1, 2, 3})) << c.name;
    }
}

}  // namespace

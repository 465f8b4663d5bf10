#include "imaging/packed_dib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/dib_bitmap.h"
#include "imaging/dib_decode.h"
#include "imaging/ie_bitmap.h"
#include "platform/vcl_bitmap.h"
#include "temp_folder.h"
#include "tests/test_tools.h"

namespace {

uint32_t U32At(const TPackedDIB& d, size_t at) {
    uint32_t v;
    std::memcpy(&v, d.data() + at, 4);
    return v;
}
uint16_t U16At(const TPackedDIB& d, size_t at) {
    uint16_t v;
    std::memcpy(&v, d.data() + at, 2);
    return v;
}

void FillPattern(TIEBitmap& b) {
    for (int32_t y = 0; y < b.Height(); ++y) {
        uint8_t* row = b.GetScanline(y);
        for (int32_t i = 0; i < b.RowLength(); ++i) row[i] = static_cast<uint8_t>(y * 37 + i * 11 + 5);
    }
}

// Runs a shell command and returns what it wrote to its standard output.
std::string Capture(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
    return out;
}

// A BMP file: the 14-byte file header in front of a packed DIB.
void WriteBmpFile(const std::string& path, const TPackedDIB& dib) {
    const uint32_t table = U16At(dib, 14) <= 8 ? (4u << U16At(dib, 14)) : 0;
    const uint32_t offset = 14 + 40 + table;
    const uint32_t size = 14 + static_cast<uint32_t>(dib.size());
    std::ofstream f(path, std::ios::binary);
    f.write("BM", 2);
    f.write(reinterpret_cast<const char*>(&size), 4);
    const uint32_t reserved = 0;
    f.write(reinterpret_cast<const char*>(&reserved), 4);
    f.write(reinterpret_cast<const char*>(&offset), 4);
    f.write(reinterpret_cast<const char*>(dib.data()), static_cast<std::streamsize>(dib.size()));
}

}  // namespace

TEST(PackedDIBExport, HeaderRowsAndResolutionOfATwentyFourBitPicture) {
    TIEBitmap b(3, 2, ie24RGB);
    FillPattern(b);
    const TPackedDIB dib = _CopyBitmaptoDIBEx(b, 0, 0, 0, 0, 72, 200);
    ASSERT_EQ(dib.size(), 40u + 24u + 4u);
    EXPECT_EQ(U32At(dib, 0), 40u);
    EXPECT_EQ(U32At(dib, 4), 3u);
    EXPECT_EQ(U32At(dib, 8), 2u);
    EXPECT_EQ(U16At(dib, 12), 1);
    EXPECT_EQ(U16At(dib, 14), 24);
    EXPECT_EQ(U32At(dib, 16), 0u);
    EXPECT_EQ(U32At(dib, 20), 0u);
    EXPECT_EQ(U32At(dib, 24), 2834u);  // 72 dpi
    EXPECT_EQ(U32At(dib, 28), 7874u);  // 200 dpi
    EXPECT_EQ(U32At(dib, 32), 0u);
    EXPECT_EQ(U32At(dib, 36), 0u);
    // Bottom-up: picture row 1 first; 9 pixel bytes and 3 zero bytes per row.
    EXPECT_EQ(std::memcmp(dib.data() + 40, b.GetScanline(1), 9), 0);
    EXPECT_EQ(std::memcmp(dib.data() + 52, b.GetScanline(0), 9), 0);
    for (size_t i : {49u, 50u, 51u, 61u, 62u, 63u}) EXPECT_EQ(dib[i], 0) << i;
}

TEST(PackedDIBExport, RectanglesTakeOnlyTheirOwnPixels) {
    {
        // A 1-bit picture from x1 = 3: every row shifted left by 3 bits.
        TIEBitmap b(16, 2, ie1g);
        b.GetScanline(0)[0] = 0x1F, b.GetScanline(0)[1] = 0x80;
        b.GetScanline(1)[0] = 0xF0, b.GetScanline(1)[1] = 0x0F;
        const TPackedDIB dib = _CopyBitmaptoDIBEx(b, 3, 0, 0, 0, 96, 96);
        ASSERT_EQ(U32At(dib, 4), 13u);
        ASSERT_EQ(dib.size(), 40u + 8 + 2 * 4 + 4);
        EXPECT_EQ(U32At(dib, 44), 0xFFFFFFFFu);  // entry 1 white, entry 0 black
        EXPECT_EQ(U32At(dib, 40), 0u);
        EXPECT_EQ(dib[48], 0x80);  // picture row 1: F0 0F << 3 = 80 78
        EXPECT_EQ(dib[49], 0x78);
        EXPECT_EQ(dib[52], 0xFC);  // picture row 0: 1F 80 << 3 = FC 00
        EXPECT_EQ(dib[53], 0x00);
    }
    {
        // An 8-bit rectangle at the right edge: the padding stays zero instead of taking the
        // bytes that follow the picture's row.
        TIEBitmap b(6, 3, ie8g);
        FillPattern(b);
        const TPackedDIB dib = _CopyBitmaptoDIBEx(b, 4, 1, 0, 3, 96, 96);
        ASSERT_EQ(U32At(dib, 4), 2u);
        ASSERT_EQ(U32At(dib, 8), 2u);
        ASSERT_EQ(dib.size(), 40u + 1024 + 8 + 4);
        EXPECT_EQ(U32At(dib, 40 + 4 * 200), 0x00C8C8C8u);  // the gray ramp
        const uint8_t* rows = dib.data() + 1064;
        EXPECT_EQ(rows[0], b.GetScanline(2)[4]);
        EXPECT_EQ(rows[1], b.GetScanline(2)[5]);
        EXPECT_EQ(rows[2], 0);
        EXPECT_EQ(rows[3], 0);
        EXPECT_EQ(rows[4], b.GetScanline(1)[4]);
    }
    {
        // A rectangle reaching outside the picture is cut to it; an empty one gives nothing.
        TIEBitmap b(4, 4, ie24RGB);
        EXPECT_EQ(U32At(_CopyBitmaptoDIBEx(b, -2, 2, 10, 10, 96, 96), 4), 4u);
        EXPECT_EQ(U32At(_CopyBitmaptoDIBEx(b, -2, 2, 10, 10, 96, 96), 8), 2u);
        EXPECT_TRUE(_CopyBitmaptoDIBEx(b, 3, 0, 2, 4, 96, 96).empty());
        TIEBitmap empty;
        EXPECT_TRUE(_CopyBitmaptoDIBEx(empty, 0, 0, 0, 0, 96, 96).empty());
    }
}

TEST(PackedDIBExport, EveryPixelFormatRoundTripsThroughTheDecoder) {
    struct Case { TIEPixelKind kind; TIEPixelKind back; };
    for (const Case c : {Case{ie1g, ie1g}, Case{ie8p, ie24RGB}, Case{ie8g, ie24RGB}, Case{ie24RGB, ie24RGB},
                         Case{ie16gray, ie24RGB}, Case{ieRGB48, ie24RGB}, Case{ie32bgrx, ie24RGB}}) {
        TIEBitmap b(9, 5, c.kind);
        FillPattern(b);
        if (c.kind == ie8p)
            for (int i = 0; i < 256; ++i) b.SetPaletteColor(i, TBGRTriple{uint8_t(i), uint8_t(i * 3), uint8_t(255 - i)});
        const TPackedDIB dib = _CopyBitmaptoDIBEx(b, 0, 0, 0, 0, 300, 300);
        ASSERT_FALSE(dib.empty()) << int(c.kind);
        TIEBitmap back;
        ASSERT_GT(PackedDIBToIEBitmap(dib, &back), 0) << int(c.kind);
        ASSERT_EQ(back.PixelFormat(), c.back);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 9; ++x)
                ASSERT_EQ(back.GetPixelAsRGB(x, y), b.GetPixelAsRGB(x, y)) << int(c.kind) << " " << x << "," << y;
    }
}

TEST(PackedDIBExport, ImageMagickReadsTheSamePixels) {
    TPrivateTempFolder folder;
    TIEBitmap b(7, 5, ie24RGB);
    FillPattern(b);
    const std::string path = folder.Path() + "picture.bmp";
    WriteBmpFile(path, _CopyBitmaptoDIBEx(b, 0, 0, 0, 0, 96, 96));
    // ImageMagick's "convert picture.bmp rgb:-" gives the pixels top row first, red first.
    const std::string rgb = Capture("MAGICK_THREAD_LIMIT=1 convert '" + path + "' -depth 8 rgb:- 2>/dev/null");
    ASSERT_EQ(rgb.size(), 7u * 5 * 3) << "convert (ImageMagick) must be installed";
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x) {
            const TBGRTriple p = b.GetPixel24(x, y);
            const size_t at = (static_cast<size_t>(y) * 7 + x) * 3;
            ASSERT_EQ(static_cast<uint8_t>(rgb[at]), p.rgbtRed) << x << "," << y;
            ASSERT_EQ(static_cast<uint8_t>(rgb[at + 1]), p.rgbtGreen);
            ASSERT_EQ(static_cast<uint8_t>(rgb[at + 2]), p.rgbtBlue);
        }
}

TEST(PackedDIBExport, PicturesImageMagickWritesDecodeToTheSamePixels) {
    TPrivateTempFolder folder;
    // BMP files ImageMagick makes from one small picture in several layouts (8-bit
    // run-length, 4 and 8-bit palettes, 1 bit, 16-bit 5-6-5 and 32-bit bit fields in a
    // version 5 header), each decoded and compared with ImageMagick's own reading of it
    // ("convert file -depth 8 rgb:-"), to 5 bits where the layout keeps no more.
    struct Case { const char* args; const char* name; };
    const Case cases[] = {
        {"-type Palette -colors 12 -compress RLE bmp3:", "rle8.bmp"},
        {"-type Palette -colors 12 -compress None bmp3:", "pal4.bmp"},
        {"-type Palette -colors 200 -compress None bmp3:", "pal8.bmp"},
        {"-monochrome bmp3:", "mono.bmp"},
        {"-define bmp:subtype=RGB565 bmp:", "rgb565.bmp"},
        {"-type TrueColorAlpha -channel A -evaluate set 100% +channel bmp:", "argb.bmp"},
    };
    const std::string source = folder.Path() + "source.ppm";
    zt_test::RunRequired("MAGICK_THREAD_LIMIT=1 convert -size 13x7 gradient:red-blue \\( -size 13x7 gradient:yellow-black -rotate 90 "
                         "-resize 13x7! \\) -compose multiply -composite '" + source + "'");
    for (const Case& c : cases) {
        const std::string path = folder.Path() + c.name;
        zt_test::RunRequired("MAGICK_THREAD_LIMIT=1 convert '" + source + "' +dither " + c.args + "'" + path + "'");
        std::ifstream f(path, std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        ASSERT_GT(file.size(), 54u) << c.name;
        uint32_t offset;
        std::memcpy(&offset, file.data() + 10, 4);
        // The packed DIB is the file without its header; the pixels are at the file's offset.
        std::span<const uint8_t> dib(file.data() + 14, file.size() - 14);
        std::span<const uint8_t> bits(file.data() + offset, file.size() - offset);
        TIEBitmap b;
        ASSERT_GT(PackedDIBToIEBitmap(dib, &b, bits), 0) << c.name;
        const std::string rgb = Capture("MAGICK_THREAD_LIMIT=1 convert '" + path + "' -depth 8 rgb:- 2>/dev/null");
        ASSERT_EQ(rgb.size(), 13u * 7 * 3) << c.name;
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 13; ++x) {
                const TBGRTriple p = b.GetPixelAsRGB(x, y);
                const size_t at = (static_cast<size_t>(y) * 13 + x) * 3;
                ASSERT_EQ(static_cast<uint8_t>(rgb[at]) >> 3, p.rgbtRed >> 3) << c.name << " " << x << "," << y;
                ASSERT_EQ(static_cast<uint8_t>(rgb[at + 1]) >> 3, p.rgbtGreen >> 3) << c.name;
                ASSERT_EQ(static_cast<uint8_t>(rgb[at + 2]) >> 3, p.rgbtBlue >> 3) << c.name;
            }
    }
}

TEST(PackedDIBExport, DibBitmapTakesOneBitAsOneBitAndTheRestAsTwentyFour) {
    TIEBitmap b(10, 3, ie8p);
    FillPattern(b);
    TPackedDIB dib = _CopyBitmaptoDIBEx(b, 0, 0, 0, 0, 96, 96);
    TIEDibbitmap target;
    EXPECT_EQ(PackedDIBToDibbitmap(dib, target), 8);
    EXPECT_EQ(target.GetBitCount(), 24);
    EXPECT_EQ(target.GetWidth(), 10);

    TIEBitmap mono(10, 3, ie1g);
    FillPattern(mono);
    EXPECT_EQ(PackedDIBToDibbitmap(_CopyBitmaptoDIBEx(mono, 0, 0, 0, 0, 96, 96), target), 1);
    EXPECT_EQ(target.GetBitCount(), 1);
    EXPECT_EQ(target.GetScanline(2)[0], mono.GetScanline(2)[0]);

    // A refused block leaves the target as it was.
    dib.resize(60);
    EXPECT_EQ(PackedDIBToDibbitmap(dib, target), 0);
    EXPECT_EQ(target.GetBitCount(), 1);
}

TEST(PackedDIBExport, GammaTouchesOnlyTwentyFourBitRows) {
    TIEBitmap b(2, 2, ie24RGB);
    b.Fill(0x404040);
    TPackedDIB dib = _CopyBitmaptoDIBEx(b, 0, 0, 0, 0, 96, 96);
    const TPackedDIB original = dib;
    GammaCorrectPackedDIB(dib, 1.0);
    EXPECT_EQ(dib, original);
    GammaCorrectPackedDIB(dib, 2.0);
    EXPECT_EQ(dib[40], 128);  // Round(sqrt(64 / 255) * 255) = Round(127.75)
    EXPECT_EQ(dib[46], 0);    // padding 0 stays 0
    EXPECT_EQ(std::memcmp(dib.data(), original.data(), 40), 0);
    GammaCorrectPackedDIB(dib, 0.0);  // no gamma at all: unchanged
    EXPECT_EQ(dib[40], 128);

    TIEBitmap gray(2, 2, ie8g);
    gray.Fill(64);
    TPackedDIB eight = _CopyBitmaptoDIBEx(gray, 0, 0, 0, 0, 96, 96);
    const TPackedDIB eightBefore = eight;
    GammaCorrectPackedDIB(eight, 2.0);
    EXPECT_EQ(eight, eightBefore);

    // A header claiming more rows than the block holds: only the rows that are there change.
    TPackedDIB lying = original;
    const uint32_t manyRows = 1000000;
    std::memcpy(lying.data() + 8, &manyRows, 4);
    GammaCorrectPackedDIB(lying, 2.0);
    EXPECT_EQ(lying[40], 128);
}

TEST(PackedDIBExport, CloneTBitmapCopiesPixelsAndFormat) {
    TBitmap source;
    source.SetPixelFormat(pf8bit);
    source.SetSize(3, 2);
    source.ScanLine(1)[2] = 77;
    TPaletteEntry entry{1, 2, 3, 0};
    source.SetPaletteEntries(5, 1, &entry);
    auto copy = CloneTBitmap(source);
    EXPECT_EQ(copy->PixelFormat(), pf8bit);
    EXPECT_EQ(copy->Width(), 3);
    EXPECT_EQ(copy->ScanLine(1)[2], 77);
    EXPECT_EQ(copy->PaletteEntry(5), entry);
}

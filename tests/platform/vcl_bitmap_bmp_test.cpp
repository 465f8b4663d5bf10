// The BMP file form of TBitmap, against hand-computed header bytes and ImageMagick's and
// netpbm's readings of the same files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/exception.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"
#include "tests/platform/platform_test_util.h"

namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
void SetU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> Saved(const TBitmap& b) {
    TMemoryStream s;
    b.SaveToStream(s);
    return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

void Load(TBitmap& b, const std::vector<uint8_t>& bytes) {
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
    b.LoadFromStream(s);
}

// Every byte of the rows set from a counter, padding excepted (x, y and a salt).
void Scribble(TBitmap& b, TPixelFormat format, int32_t w, int32_t h, uint8_t salt = 0) {
    b.SetPixelFormat(format);
    b.SetSize(w, h);
    const int32_t used = (w * TBitmap::BitsOf(format) + 7) / 8;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t i = 0; i < used; ++i) b.ScanLine(y)[i] = static_cast<uint8_t>(i * 37 + y * 101 + salt);
    if (format == pf8bit) {
        TPaletteEntry e{1, 2, 3, 0};
        b.SetPaletteEntries(7, 1, &e);
    }
}

std::vector<uint8_t> Rows(const TBitmap& b) {
    std::vector<uint8_t> all;
    for (int32_t y = 0; y < b.Height(); ++y) all.insert(all.end(), b.ScanLine(y), b.ScanLine(y) + b.RowLength());
    return all;
}

// The RGB bytes of a 24-bit or indexed bitmap, top row first, as ImageMagick prints them.
std::vector<uint8_t> RgbOf(TBitmap& b) {
    std::vector<uint8_t> rgb;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            uint8_t r, g, bl;
            if (b.PixelFormat() == pf8bit) {
                const TPaletteEntry e = b.PaletteEntry(b.ScanLine(y)[x]);
                r = e.peRed, g = e.peGreen, bl = e.peBlue;
            } else {
                const uint8_t* p = b.ScanLine(y) + 3 * x;
                bl = p[0], g = p[1], r = p[2];
            }
            rgb.insert(rgb.end(), {r, g, bl});
        }
    return rgb;
}

}  // namespace

struct HeaderCase {
    TPixelFormat format;
    uint16_t bits;
    uint32_t compression;
    uint32_t colours;  // entries of the table after the header
    uint32_t masks;    // bytes of bit fields after the header
};

class BmpHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(BmpHeader, IsTheFileHeaderAndBitmapInfoHeaderWithRowsBottomUp) {
    const HeaderCase k = GetParam();
    TBitmap b;
    Scribble(b, k.format, 5, 3);
    const std::vector<uint8_t> f = Saved(b);
    const uint32_t off = 14 + 40 + k.masks + 4 * k.colours;
    const uint32_t image = static_cast<uint32_t>(b.RowLength()) * 3;
    ASSERT_EQ(f.size(), off + image);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(U32(f, 2), off + image);  // bfSize
    EXPECT_EQ(U32(f, 6), 0u);           // reserved
    EXPECT_EQ(U32(f, 10), off);         // bfOffBits
    EXPECT_EQ(U32(f, 14), 40u);
    EXPECT_EQ(U32(f, 18), 5u);
    EXPECT_EQ(U32(f, 22), 3u);          // positive: bottom-up
    EXPECT_EQ(U16(f, 26), 1);
    EXPECT_EQ(U16(f, 28), k.bits);
    EXPECT_EQ(U32(f, 30), k.compression);
    EXPECT_EQ(U32(f, 34), image);
    EXPECT_EQ(U32(f, 38), 0u);
    EXPECT_EQ(U32(f, 42), 0u);
    EXPECT_EQ(U32(f, 46), k.colours);
    EXPECT_EQ(U32(f, 50), 0u);
    if (k.masks) {
        EXPECT_EQ(U32(f, 54), 0xF800u);
    }
    for (uint32_t i = 0; i < k.colours; ++i) {
        const TPaletteEntry e = b.PaletteEntry(static_cast<int32_t>(i));
        const size_t at = 54 + 4 * i;
        ASSERT_EQ(std::vector<uint8_t>(f.begin() + at, f.begin() + at + 4),
                  (std::vector<uint8_t>{e.peBlue, e.peGreen, e.peRed, 0}));
    }
    // The last row of the picture comes first.
    EXPECT_EQ(std::memcmp(f.data() + off, b.ScanLine(2), b.RowLength()), 0);
    EXPECT_EQ(std::memcmp(f.data() + off + 2 * b.RowLength(), b.ScanLine(0), b.RowLength()), 0);
    // And it reads back to the same bitmap.
    TBitmap back;
    Load(back, f);
    EXPECT_EQ(back.PixelFormat(), k.format);
    EXPECT_EQ(back.Width(), 5);
    EXPECT_EQ(back.Height(), 3);
    EXPECT_EQ(Rows(back), Rows(b));
    for (int32_t i = 0; i < b.PaletteLength(); ++i) EXPECT_EQ(back.PaletteEntry(i), b.PaletteEntry(i));
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, BmpHeader,
                         ::testing::Values(HeaderCase{pf1bit, 1, 0, 2, 0}, HeaderCase{pf4bit, 4, 0, 16, 0},
                                           HeaderCase{pf8bit, 8, 0, 256, 0}, HeaderCase{pf15bit, 16, 0, 0, 0},
                                           HeaderCase{pf16bit, 16, 3, 0, 12}, HeaderCase{pf24bit, 24, 0, 0, 0},
                                           HeaderCase{pf32bit, 32, 0, 0, 0}));

// Pictures of several megabytes go out in pieces of many rows, or a row at a time where
// one row is larger than a piece; the file is still every row bottom-up, in full.
TEST(BmpForm, LargePicturesKeepEveryRowBottomUp) {
    struct Size {
        TPixelFormat format;
        int32_t w, h;
    } sizes[] = {{pf24bit, 701, 1203}, {pf8bit, 1023, 2050}, {pf32bit, 300001, 3}};
    for (const Size& size : sizes) {
        TBitmap b;
        Scribble(b, size.format, size.w, size.h);
        const std::vector<uint8_t> f = Saved(b);
        const size_t off = U32(f, 10), row = static_cast<size_t>(b.RowLength());
        ASSERT_EQ(f.size(), off + row * static_cast<size_t>(size.h)) << size.w;
        for (int32_t y = 0; y < size.h; ++y)
            ASSERT_EQ(std::memcmp(f.data() + off + row * static_cast<size_t>(size.h - 1 - y), b.ScanLine(y), row), 0)
                << size.w << " row " << y;
    }
}

TEST(BmpForm, ThirtyTwoBitPixelsKeepTheirFourthByteExactly) {
    TBitmap b;
    b.SetPixelFormat(pf32bit);
    b.SetSize(256, 1);
    for (int32_t x = 0; x < 256; ++x) {
        uint8_t* p = b.ScanLine(0) + 4 * x;
        p[0] = 10, p[1] = 20, p[2] = 30, p[3] = static_cast<uint8_t>(x);
    }
    TTestFolder folder;
    b.SaveToFile(folder / "a.bmp");
    TBitmap back;
    back.LoadFromFile(folder / "a.bmp");
    EXPECT_EQ(Rows(back), Rows(b));
}

TEST(BmpForm, ImageMagickAndNetpbmReadOurFilesAsWeHoldThem) {
    TTestFolder folder;
    TBitmap rgb, indexed;
    Scribble(rgb, pf24bit, 7, 5);
    Scribble(indexed, pf8bit, 7, 5, 99);
    rgb.SaveToFile(folder / "rgb.bmp");
    indexed.SaveToFile(folder / "indexed.bmp");
    EXPECT_EQ(ToolOutput("convert", "imagemagick", Quoted(folder / "rgb.bmp") + " -depth 8 RGB:-"), RgbOf(rgb));
    EXPECT_EQ(ToolOutput("convert", "imagemagick", Quoted(folder / "indexed.bmp") + " -depth 8 RGB:-"), RgbOf(indexed));
    // bmptopnm prints a binary PPM: its header, then the same bytes.
    std::vector<uint8_t> ppm = ToolOutput("bmptopnm", "netpbm", Quoted(folder / "rgb.bmp"));
    const std::vector<uint8_t> expected = RgbOf(rgb);
    ASSERT_GE(ppm.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(ppm.end() - static_cast<std::ptrdiff_t>(expected.size()), ppm.end()), expected);
}

TEST(BmpForm, ReadsWhatImageMagickWrites) {
    TTestFolder folder;
    // convert -size 9x6 plasma:fractal -seed 1 (a picture with many colours), written as
    // 24-bit and as an uncompressed palette BMP; compared with ImageMagick's own decode.
    const std::string source = "-seed 1 -size 9x6 plasma:fractal ";
    zt_test::RequireToolOf("convert");
    ASSERT_EQ(std::system(("convert " + source + "-type TrueColor BMP3:" + Quoted(folder / "t.bmp")).c_str()), 0);
    ASSERT_EQ(std::system(("convert " + source + "-colors 20 -type Palette -compress none BMP3:" + Quoted(folder / "p.bmp")).c_str()), 0);
    for (const char* name : {"t.bmp", "p.bmp"}) {
        SCOPED_TRACE(name);
        TBitmap b;
        b.LoadFromFile(folder / name);
        EXPECT_EQ(b.PixelFormat(), name[0] == 't' ? pf24bit : pf8bit);
        EXPECT_EQ(RgbOf(b), ToolOutput("convert", "imagemagick", Quoted(folder / name) + " -depth 8 RGB:-"));
    }
}

TEST(BmpForm, ReadsTopDownRows) {
    TBitmap b;
    Scribble(b, pf24bit, 3, 4);
    std::vector<uint8_t> f = Saved(b);
    // The same file with a negative height and its rows in picture order.
    SetU32(f, 22, static_cast<uint32_t>(-4));
    const std::vector<uint8_t> rows = Rows(b);
    std::copy(rows.begin(), rows.end(), f.begin() + 54);
    TBitmap back;
    Load(back, f);
    EXPECT_EQ(back.Height(), 4);
    EXPECT_EQ(Rows(back), rows);
}

// A large picture in a memory stream (an undo step kept by its writer) loads as from a file:
// the same rows in either row order, behind data before the picture, and the stream left at
// the end of the rows.
TEST(BmpForm, LargePicturesInMemoryLoadAsFromAFile) {
    TBitmap b;
    Scribble(b, pf24bit, 1700, 1701);
    const std::vector<uint8_t> rows = Rows(b);
    for (const bool topDown : {false, true}) {
        std::vector<uint8_t> f = Saved(b);
        if (topDown) {
            SetU32(f, 22, static_cast<uint32_t>(-1701));
            std::copy(rows.begin(), rows.end(), f.begin() + 54);
        }
        TMemoryStream stream;
        const uint8_t lead[3] = {7, 8, 9};
        stream.WriteBuffer(lead, 3);
        stream.WriteBuffer(f.data(), static_cast<int64_t>(f.size()));
        stream.SetPosition(3);
        TBitmap back;
        back.LoadFromStream(stream);
        EXPECT_EQ(stream.Position(), stream.Size()) << topDown;
        ASSERT_EQ(back.Width(), 1700);
        ASSERT_EQ(back.Height(), 1701);
        EXPECT_TRUE(Rows(back) == rows) << topDown;
    }
}

// Loading into a spare's rows gives what a fresh load gives, whatever the spare held
// (larger, smaller, another format, nothing; in memory above the size copied on all cores,
// or from a file); the spare ends empty, and a refused stream leaves the bitmap as it was.
TEST(BmpForm, LoadingIntoASparesRowsGivesWhatAFreshLoadGives) {
    struct Case {
        const char* name;
        TPixelFormat format;
        int32_t width, height;
        TPixelFormat spareFormat;
        int32_t spareWidth, spareHeight;
        bool fromFile;
    };
    const Case cases[] = {
        {"spare_larger", pf24bit, 30, 20, pf24bit, 40, 30, false},
        {"spare_smaller", pf24bit, 30, 20, pf24bit, 10, 10, false},
        {"spare_empty", pf24bit, 30, 20, pf24bit, 0, 0, false},
        {"paletted_into_true_colour_rows", pf8bit, 33, 21, pf24bit, 40, 30, false},
        {"true_colour_into_paletted_rows", pf32bit, 9, 7, pf8bit, 64, 64, false},
        {"large_in_memory", pf24bit, 1700, 1701, pf32bit, 1700, 1701, false},
        {"from_a_file", pf24bit, 30, 20, pf24bit, 40, 30, true},
    };
    for (const Case& c : cases) {
        TBitmap source;
        Scribble(source, c.format, c.width, c.height, 3);
        const std::vector<uint8_t> bytes = Saved(source);
        TBitmap spare;
        Scribble(spare, c.spareFormat, c.spareWidth, c.spareHeight, 99);
        TBitmap loaded;
        if (c.fromFile) {
            const std::string file = ::testing::TempDir() + "reusing.bmp";
            source.SaveToFile(file);
            TFileStream stream(file, fmOpenRead);
            loaded.LoadFromStreamReusing(stream, spare);
        } else {
            TMemoryStream stream;
            stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
            stream.SetPosition(0);
            loaded.LoadFromStreamReusing(stream, spare);
            EXPECT_EQ(stream.Position(), stream.Size()) << c.name;
        }
        EXPECT_EQ(loaded.Width(), c.width) << c.name;
        EXPECT_EQ(loaded.PixelFormat(), c.format) << c.name;
        EXPECT_TRUE(Saved(loaded) == bytes) << c.name;  // rows, padding and palette
        EXPECT_TRUE(spare.Empty() || c.spareWidth * c.spareHeight < c.width * c.height) << c.name;
    }

    TBitmap b, spare;
    Scribble(b, pf24bit, 2, 2, 5);
    Scribble(spare, pf24bit, 50, 50);
    const std::vector<uint8_t> before = Saved(b);
    std::vector<uint8_t> cut = Saved(spare);
    cut.pop_back();
    TMemoryStream stream;
    stream.WriteBuffer(cut.data(), static_cast<int64_t>(cut.size()));
    stream.SetPosition(0);
    EXPECT_THROW(b.LoadFromStreamReusing(stream, spare), EInvalidGraphic);
    EXPECT_EQ(Saved(b), before);
}

struct BadCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
};

class BmpRefused : public ::testing::TestWithParam<BadCase> {};

TEST_P(BmpRefused, WithAClearErrorAndTheBitmapAsItWas) {
    TBitmap good;
    Scribble(good, pf8bit, 6, 4);
    std::vector<uint8_t> f = Saved(good);
    GetParam().spoil(f);
    TBitmap b;
    Scribble(b, pf24bit, 2, 2, 5);
    const std::vector<uint8_t> before = Rows(b);
    try {
        Load(b, f);
        FAIL() << "accepted";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Bitmap image is not valid");
    }
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    EXPECT_EQ(Rows(b), before);
}

INSTANTIATE_TEST_SUITE_P(
    BadHeaders, BmpRefused,
    ::testing::Values(
        BadCase{"not_BM", [](auto& f) { f[1] = 'X'; }},
        BadCase{"cut_in_the_file_header", [](auto& f) { f.resize(10); }},
        BadCase{"cut_in_the_info_header", [](auto& f) { f.resize(30); }},
        BadCase{"cut_in_the_colour_table", [](auto& f) { f.resize(300); }},
        BadCase{"last_row_short_by_a_byte", [](auto& f) { f.pop_back(); }},
        BadCase{"planes_2", [](auto& f) { f[26] = 2; }},
        BadCase{"bit_count_7", [](auto& f) { f[28] = 7; }},
        BadCase{"run_length_data", [](auto& f) { SetU32(f, 30, 1); }},
        BadCase{"more_colours_than_indices", [](auto& f) { SetU32(f, 46, 257); }},
        BadCase{"height_far_beyond_the_data", [](auto& f) { SetU32(f, 22, 0x7FFFFFFF); }},
        BadCase{"width_far_beyond_the_data", [](auto& f) { SetU32(f, 18, 0x40000000); }},
        BadCase{"negative_width", [](auto& f) { SetU32(f, 18, static_cast<uint32_t>(-6)); }},
        BadCase{"most_negative_height", [](auto& f) { SetU32(f, 22, 0x80000000u); }},
        BadCase{"rows_start_beyond_the_end", [](auto& f) { SetU32(f, 10, 0x7FFFFFF0); }},
        BadCase{"rows_start_inside_the_header", [](auto& f) { SetU32(f, 10, 20); }},
        BadCase{"unknown_header_size", [](auto& f) { SetU32(f, 14, 20); }},
        BadCase{"odd_bit_fields", [](auto& f) { f[28] = 16; SetU32(f, 30, 3); SetU32(f, 54, 0x1234); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BmpForm, LoadsFromTheStreamPositionTakesNoPixelsAsEmptyAndRefusesFolders) {
    TBitmap b;
    Scribble(b, pf24bit, 2, 2);
    TMemoryStream s;
    s.WriteBuffer("xyz", 3);
    b.SaveToStream(s);
    s.SetPosition(3);
    TBitmap back;
    back.LoadFromStream(s);
    EXPECT_EQ(Rows(back), Rows(b));
    // No pixels at all, however many rows of nothing the header claims: an empty bitmap.
    std::vector<uint8_t> f = Saved(b);
    SetU32(f, 18, 0);
    SetU32(f, 22, 0x7FFFFFFF);
    Load(back, f);
    EXPECT_TRUE(back.Empty());
    EXPECT_EQ(back.Height(), 0);
    TTestFolder folder;
    EXPECT_THROW(back.LoadFromFile(folder.Path()), EInOutError);
    EXPECT_THROW(back.LoadFromFile(folder / "missing.bmp"), EInOutError);
}

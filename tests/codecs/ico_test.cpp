// Icons and cursors: every image of files that icotool and ImageMagick write reads with the
// pixels "icotool -x" extracts; the transparency rules of hand-made files; broken and forged
// files; icons we write as icotool lists and extracts them; the component's icon members.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "codecs/ico/ico.h"
#include "codec_test_util.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "io/codec_progress.h"
#include "io/format_registry.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/io_startup.h"
#include "platform/exception.h"
#include "platform/streams.h"
#include "platform/unaligned.h"

namespace {

// Collects what one decoding hands back. It starts with no mask and not aborted, so a null mask
// after a read means that the decoder made none.
struct TIconRead {
    TIEBitmap bitmap;
    std::unique_ptr<TIEMask> mask;
    TIOParamsVals params;
    bool aborted = false;
};

// Copies the bytes into a memory stream and decodes one image, with the cursor decoder if asked.
// The image index is set before setup runs, so setup has the last word on the parameters. A failed
// read shows in the aborted member of the result, which is why callers check it before they look
// at pixels.
std::unique_ptr<TIconRead> ReadIcon(const std::vector<uint8_t>& bytes, int32_t index, bool cursor = false,
                                    const std::function<void(TIOParamsVals&)>& setup = {}) {
    auto r = std::make_unique<TIconRead>();
    r->params.SetImageIndex(index);
    if (setup) setup(r->params);
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    // The write leaves the position behind the last byte, so the stream has to be rewound before a
    // decoder reads it.
    stream.SetPosition(0);
    TCodecProgress progress;
    progress.AbortFlag = &r->aborted;
    if (cursor)
        DecodeCurStream(stream, &r->bitmap, r->params, progress, {}, r->mask);
    else
        DecodeIcoStream(stream, &r->bitmap, r->params, progress, {}, r->mask);
    return r;
}

// Source pictures for the tools: a 16 x 16 one with a transparent stripe (16 colours), a
// 32 x 32 gradient (256 colours after reduction), a 24 x 24 photo-like one, an 8 x 8 black
// and white checkerboard and a 48 x 48 one with soft alpha.
void MakeSources(const TTestFolder& dir) {
    // The parts are joined with && so that the first failing tool makes the whole command fail.
    // The alpha expressions work on the column i: in a16.png columns 0 to 2 become transparent,
    // and in s48.png column 24 of 48 gets alpha 0.5.
    const std::string cmd =
        "cd " + Quoted(dir.File("")) +
        " && convert -size 16x16 xc:red -fill blue -draw 'rectangle 0,0 7,7' -alpha set -channel A -fx 'i<3?0:1' "
        "+channel -depth 8 a16.png"
        " && convert -size 32x32 gradient:red-blue -depth 8 a32.png"
        " && convert -size 24x24 plasma:fractal -seed 7 -depth 8 b24.png"
        " && convert -size 8x8 pattern:checkerboard -monochrome m8.png"
        " && convert -size 48x48 radial-gradient:white-green -alpha set -channel A -fx 'i/w' +channel -depth 8 s48.png";
    // A fatal assertion leaves just this helper, not the test that called it. Callers therefore
    // wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on without the pictures.
    ASSERT_TRUE(RunCommand(cmd)) << cmd;
}

// The picture "icotool -x -o <dir>/x <file>" extracted for image i of f.ico (icotool names
// them f_<i + 1>_<size>.png; its -i selection stumbles over PNG-compressed images).
std::string ExtractedImage(const TTestFolder& dir, int32_t i) {
    // The underscore after the number keeps image 1 apart from image 10: "f_1_" does not match
    // "f_10_32x32x8.png". The size part is left open because the caller does not know it. If
    // nothing matches, the result is an empty string, which callers must test.
    const std::string prefix = "f_" + std::to_string(i + 1) + "_";
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("x")))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) return entry.path().string();
    return {};
}

// One run of the parameterised test. The name becomes part of the test's name, so it must be
// unique and made of letters and digits. The cursor flag picks the decoder and turns on the hot
// spot checks.
struct TToolIconCase {
    const char* name;
    const char* command;  // run in the folder of the sources, writes f.ico
    bool cursor;
};

// Each command has to leave its result in f.ico, the name that the test reads and that gives the
// extracted pictures their "f_" prefix. The hot spot 3, 5 of the cursor entry is repeated as plain
// numbers in the test, so change both together.
const TToolIconCase kToolIcons[] = {
    {"IcotoolMixedDepths", "icotool -c -o f.ico a16.png a32.png b24.png m8.png", false},
    {"Icotool4Bit", "icotool -c -b 4 -o f.ico a16.png", false},
    {"Icotool8Bit", "icotool -c -b 8 -o f.ico a32.png a16.png", false},
    {"Icotool24Bit", "icotool -c -b 24 -o f.ico a16.png b24.png", false},
    {"Icotool32Bit", "icotool -c -b 32 -o f.ico s48.png a16.png", false},
    {"IcotoolPngEntry", "icotool -c -o f.ico -r s48.png a16.png", false},
    {"ImageMagickAutoResize", "convert s48.png -define icon:auto-resize=256,48,32,16 f.ico", false},
    {"IcotoolCursor", "icotool -c --cursor -X 3 -Y 5 -o f.ico a16.png m8.png a32.png", true},
};

class IconToolFiles : public ::testing::TestWithParam<TToolIconCase> {};

// Builds the file with an outside tool, lets icotool extract its images as the reference, then
// decodes the same images here and compares them one by one. The order matters: the sources must
// exist before the case's command runs, and f.ico before the extraction.
TEST_P(IconToolFiles, EveryImageReadsWithIcotoolsPixels) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("icotool", "icoutils"));
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    TTestFolder dir;
    ASSERT_NO_FATAL_FAILURE(MakeSources(dir));
    const std::string command = "cd " + Quoted(dir.File("")) + " && " + GetParam().command;
    ASSERT_TRUE(RunCommand(command)) << command;
    const std::vector<uint8_t> bytes = ReadFileBytes(dir.File("f.ico"));
    // The folder x is made first because icotool writes into it. Keeping the extracted pictures
    // apart from the sources lets ExtractedImage search by prefix alone.
    ASSERT_TRUE(RunCommand("mkdir " + Quoted(dir.File("x")) + " && icotool -x -o " + Quoted(dir.File("x")) + " " +
                           Quoted(dir.File("f.ico"))));
    // The image count is a 16-bit little-endian number at offset 4. Its low byte is enough for
    // these cases, which hold a handful of images; 256 or more would need both bytes.
    const int32_t count = bytes[4];
    ASSERT_GT(count, 0);
    for (int32_t i = 0; i < count; ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        auto r = ReadIcon(bytes, i, GetParam().cursor);
        ASSERT_FALSE(r->aborted);
        const std::string ref = ExtractedImage(dir, i);
        ASSERT_FALSE(ref.empty());
        // 24-bit icon images keep no transparency.
        const bool withAlpha = !(r->params.BITSPERSAMPLE == 8 && r->params.SAMPLESPERPIXEL == 3);
        // The mask is passed along because transparency comes back apart from the bitmap. It may
        // be null for an opaque icon.
        EXPECT_TRUE(SameOpaquePixels(PictureOf(r->bitmap, r->mask.get()), ImageMagickDecode(ref), withAlpha));
        if (GetParam().cursor) {
            EXPECT_EQ(r->params.CUR_XHOTSPOT, 3);
            EXPECT_EQ(r->params.CUR_YHOTSPOT, 5);
            EXPECT_NE(r->mask, nullptr) << "a cursor always returns its mask";
        }
    }
}

// Turns the name field into the last part of the test name, so a failure shows the tool and depth
// instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Tools, IconToolFiles, ::testing::ValuesIn(kToolIcons),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- hand-made icons ----

struct TIconImageSpec {
    // These are the directory's own claims, kept apart from the bitmap header in dib so that a
    // test can make the two disagree. A width or height of 0 stands for 256 in this format.
    uint8_t entryWidth = 0, entryHeight = 0, colorCount = 0;
    uint16_t planes = 1, bitCount = 0;  // hot spot in a cursor
    TBmpSpec dib;                       // without file header; height doubled by the caller
};

// Lays out a 6-byte header, one 16-byte entry per image and then the bitmaps. Type 1 makes an
// icon, 2 a cursor. Nothing is checked for consistency, which is what lets the tests below build
// contradictory files.
std::vector<uint8_t> MakeIconFile(uint16_t type, const std::vector<TIconImageSpec>& images) {
    std::vector<uint8_t> out;
    Append16(out, 0);
    Append16(out, type);
    Append16(out, static_cast<uint32_t>(images.size()));
    std::vector<std::vector<uint8_t>> dibs;
    // The first bitmap follows the whole directory: with one image it starts at 6 + 16 = 22, with
    // four at 6 + 64 = 70. Each entry then moves the offset on by the size of its bitmap.
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (const TIconImageSpec& s : images) {
        // Works on a copy, since the spec is const and bitmaps inside an icon are stored without
        // the file header.
        TBmpSpec dib = s.dib;
        dib.fileHeader = false;
        dibs.push_back(MakeBmp(dib));
        // Width, height, colour count and the reserved zero byte. With the two 16-bit and two
        // 32-bit fields after them they make up the 16 bytes on which the offsets rely.
        out.insert(out.end(), {s.entryWidth, s.entryHeight, s.colorCount, 0});
        Append16(out, s.planes);
        Append16(out, s.bitCount);
        Append32(out, static_cast<uint32_t>(dibs.back().size()));
        Append32(out, offset);
        offset += static_cast<uint32_t>(dibs.back().size());
    }
    // The bitmaps must follow in the order of the entries and without gaps, or the offsets written
    // above would point at the wrong image.
    for (const auto& d : dibs) out.insert(out.end(), d.begin(), d.end());
    return out;
}

// A 4 x 2 icon at the given depth: colour rows then AND rows (both 4-byte rows, bottom first).
TIconImageSpec SmallImage(uint16_t bits, std::vector<uint8_t> xorRows, std::vector<uint8_t> andRows,
                          std::vector<uint8_t> table = {}) {
    // The entry and the bitmap header agree here; tests that want a conflict change the returned
    // spec afterwards.
    TIconImageSpec s;
    s.entryWidth = 4;
    s.entryHeight = 2;
    s.bitCount = bits;
    s.dib.width = 4;
    // The header height counts colour rows and AND rows together, so a picture 2 rows high is
    // stored as 4.
    s.dib.height = 4;
    s.dib.bits = bits;
    // Has to be computed before the table is moved away in the next line, after which its size
    // could no longer be relied on. Entries take 4 bytes, so a table of 8 bytes gives 2 colours
    // and no table gives 0.
    s.dib.colorsUsed = static_cast<uint32_t>(table.size() / 4);
    s.dib.table = std::move(table);
    s.dib.pixels = std::move(xorRows);
    s.dib.pixels.insert(s.dib.pixels.end(), andRows.begin(), andRows.end());
    return s;
}

// Bottom row: pixels 0, 1 transparent (AND set); top row opaque.
const std::vector<uint8_t> kAndRows = {0xC0, 0, 0, 0, 0x00, 0, 0, 0};

TEST(IconRead, OneBitTransparentPixelsShowTheBackgroundRule) {
    // XOR bits: bottom row 0101, top row 1010.
    const auto file = MakeIconFile(1, {SmallImage(1, {0x50, 0, 0, 0, 0xA0, 0, 0, 0}, kAndRows,
                                                  Table4({{0, 0, 0}, {255, 255, 255}}))});
    // The background comes in blue, green, red order, so {0, 0, 255} is red. For the bottom row
    // 0101 with pixels 0 and 1 transparent, white flips those two bits and gives 1, 0, 0, 1, while
    // red leaves them and gives 0, 1, 0, 1.
    struct TCase {
        TBGRTriple background;
        std::array<int, 4> bottomRow;  // 1 white
    };
    // Transparent pixels: XOR bit XOR (1 on a white background).
    for (const TCase& c : {TCase{ieWhiteTriple, {1, 0, 0, 1}}, TCase{TBGRTriple{0, 0, 255}, {0, 1, 0, 1}}}) {
        auto r = ReadIcon(file, 0, false, [&](TIOParamsVals& p) { p.ICO_BACKGROUND = c.background; });
        ASSERT_FALSE(r->aborted);
        ASSERT_EQ(r->bitmap.PixelFormat(), ie1g);
        // Row 1 is the bottom row of the picture, the one stored first in the file. The top row
        // has no AND bits and keeps its colours whatever the background.
        for (int x = 0; x < 4; ++x) EXPECT_EQ(r->bitmap.GetPixelAsRGB(x, 1).rgbtRed == 255, c.bottomRow[x] == 1) << x;
        EXPECT_EQ(r->bitmap.GetPixelAsRGB(0, 0).rgbtRed, 255);
        ASSERT_NE(r->mask, nullptr);
        EXPECT_EQ(r->mask->GetPixel(0, 1), 0);
        EXPECT_EQ(r->mask->GetPixel(1, 1), 0);
        EXPECT_EQ(r->mask->GetPixel(2, 1), 255);
    }
}

TEST(IconRead, PaletteImagesPutTheBackgroundOnTransparentPixels) {
    const auto table = Table4({{10, 20, 30}, {40, 50, 60}});
    // Both files hold the same indices, once as two pixels per byte and once as one: bottom row 1,
    // 1, 1, 1 and top row 1, 0, 0, 1. One set of expectations therefore serves both depths.
    const auto file4 = MakeIconFile(1, {SmallImage(4, {0x11, 0x11, 0, 0, 0x10, 0x01, 0, 0}, kAndRows, table)});
    const auto file8 = MakeIconFile(1, {SmallImage(8, {1, 1, 1, 1, 1, 0, 0, 1}, kAndRows, table)});
    for (const auto* file : {&file4, &file8}) {
        auto r = ReadIcon(*file, 0, false, [](TIOParamsVals& p) { p.ICO_BACKGROUND = TBGRTriple{1, 2, 3}; });
        ASSERT_FALSE(r->aborted);
        // Pixel (0, 1) has its AND bit set and shows the background instead of palette entry 1.
        // Its neighbour (2, 1) has the same index but is opaque. Table4 takes red, green, blue and
        // TBGRTriple the reverse, hence 60, 50, 40 for the entry {40, 50, 60}.
        EXPECT_EQ(r->bitmap.GetPixel24(0, 1), (TBGRTriple{1, 2, 3}));
        EXPECT_EQ(r->bitmap.GetPixel24(2, 1), (TBGRTriple{60, 50, 40}));
        EXPECT_EQ(r->bitmap.GetPixel24(1, 0), (TBGRTriple{30, 20, 10}));
        ASSERT_NE(r->mask, nullptr);
        EXPECT_EQ(r->mask->GetPixel(1, 1), 0);
        EXPECT_EQ(r->mask->GetPixel(1, 0), 255);
    }
}

TEST(IconRead, ThirtyTwoBitAlphaAndTheAndRowsWhenAlphaIsEmpty) {
    // The first set has alpha 0, 30, 60 up to 210 in stored order, the second has 0 throughout.
    // Both share the same AND rows, so pixel (1, 1) shows which source won: its AND bit is set,
    // yet with real alpha the mask holds 30.
    std::vector<uint8_t> withAlpha, noAlpha;
    for (int i = 0; i < 8; ++i) {
        withAlpha.insert(withAlpha.end(), {1, 2, 3, static_cast<uint8_t>(i * 30)});
        noAlpha.insert(noAlpha.end(), {1, 2, 3, 0});
    }
    auto a = ReadIcon(MakeIconFile(1, {SmallImage(32, withAlpha, kAndRows)}), 0);
    ASSERT_NE(a->mask, nullptr);
    EXPECT_EQ(a->mask->GetPixel(1, 1), 30);   // stored rows are bottom first
    EXPECT_EQ(a->mask->GetPixel(3, 0), 210);
    auto b = ReadIcon(MakeIconFile(1, {SmallImage(32, noAlpha, kAndRows)}), 0);
    ASSERT_NE(b->mask, nullptr);
    EXPECT_EQ(b->mask->GetPixel(0, 1), 0);
    EXPECT_EQ(b->mask->GetPixel(2, 1), 255);
    EXPECT_EQ(b->mask->GetPixel(0, 0), 255);
    EXPECT_EQ(b->bitmap.GetPixel24(0, 0), (TBGRTriple{1, 2, 3}));
}

TEST(IconRead, OpaqueIconHasNoMaskButACursorAlwaysHasOne) {
    // 32 bytes of 255 are the 4 x 2 pixels of 4 bytes with full alpha, and the AND rows are clear,
    // so nothing in the image is transparent.
    const auto image = SmallImage(32, std::vector<uint8_t>(32, 255), std::vector<uint8_t>(8, 0));
    auto icon = ReadIcon(MakeIconFile(1, {image}), 0);
    ASSERT_FALSE(icon->aborted);
    EXPECT_EQ(icon->mask, nullptr);
    auto cursor = ReadIcon(MakeIconFile(2, {image}), 0, true);
    ASSERT_FALSE(cursor->aborted);
    ASSERT_NE(cursor->mask, nullptr);
    EXPECT_TRUE(cursor->mask->Full());
}

TEST(IconRead, AnIndexOutsideTheDirectoryIsAFailedRead) {
    const auto file = MakeIconFile(1, {SmallImage(24, std::vector<uint8_t>(24, 7), kAndRows)});
    // The directory has a single entry, so 1 is the first index past its end and -1 lies before
    // its start. Neither may fall back to another image, and both decoders have to agree.
    for (int32_t index : {1, -1}) {
        for (bool cursor : {false, true}) {
            auto r = ReadIcon(cursor ? MakeIconFile(2, {SmallImage(24, std::vector<uint8_t>(24, 7), kAndRows)}) : file,
                              index, cursor);
            EXPECT_TRUE(r->aborted) << index << " " << cursor;
            EXPECT_TRUE(r->bitmap.IsEmpty());
        }
    }
}

TEST(IconRead, CursorWithTwoColoursButAFourBitHeaderReadsItsColours) {
    // The entry says 2 colours; the header says 4 bits: the table holds 2 entries.
    TIconImageSpec s = SmallImage(4, {0x01, 0x10, 0, 0, 0x10, 0x01, 0, 0}, std::vector<uint8_t>(8, 0),
                                  Table4({{200, 0, 0}, {0, 0, 200}}));
    // In a cursor the bitCount field holds the hot spot's y, so it says nothing about depth. The
    // decoder must combine the entry's 2 colours with the header's 4 bits: pixels are nibbles, the
    // table is 2 entries long.
    s.colorCount = 2;
    s.bitCount = 0;
    auto r = ReadIcon(MakeIconFile(2, {s}), 0, true);
    ASSERT_FALSE(r->aborted);
    ASSERT_EQ(r->bitmap.PixelFormat(), ie24RGB);
    // The bottom row bytes 0x01, 0x10 are the indices 0, 1, 1, 0, so pixel (1, 1) takes entry 1,
    // blue, and pixel (0, 1) entry 0, red.
    EXPECT_EQ(r->bitmap.GetPixel24(1, 1), (TBGRTriple{200, 0, 0}));
    EXPECT_EQ(r->bitmap.GetPixel24(0, 1), (TBGRTriple{0, 0, 200}));
    // The reported colour map size follows the 4-bit depth, 2 to the 4th, and not the 2 entries
    // stored.
    EXPECT_EQ(r->params.COLORMAPCOUNT(), 16);
    // A cursor entry's 255 colours mean 256: the table's last entry is read too.
    std::vector<uint8_t> table(256 * 4, 0);
    // Table entries are stored as blue, green, red and a spare byte. Just this last entry is not
    // black, so a decoder that read 255 entries could not produce the colour expected below.
    table[255 * 4] = 7;
    table[255 * 4 + 1] = 77;
    table[255 * 4 + 2] = 177;
    TIconImageSpec full = SmallImage(8, {255, 0, 0, 0, 0, 0, 0, 0}, std::vector<uint8_t>(8, 0), table);
    full.colorCount = 255;
    full.bitCount = 0;  // the hot spot's y
    auto f = ReadIcon(MakeIconFile(2, {full}), 0, true);
    ASSERT_FALSE(f->aborted);
    EXPECT_EQ(f->bitmap.GetPixel24(0, 1), (TBGRTriple{7, 77, 177}));
}

// The bytes go to the icon decoder with no directory around them. The single row is 6 bytes of
// pixels padded to 8, as bitmap rows fill whole groups of 4 bytes.
TEST(IconRead, ABitmapInAnIconFileReadsAsABitmap) {
    TBmpSpec bmp;
    bmp.width = 2;
    bmp.height = 1;
    bmp.pixels = {1, 2, 3, 4, 5, 6, 0, 0};
    auto r = ReadIcon(MakeBmp(bmp), 0);
    ASSERT_FALSE(r->aborted);
    EXPECT_EQ(r->bitmap.GetPixel24(1, 0), (TBGRTriple{4, 5, 6}));
}

TEST(IconRead, DirectoryFillsSizesAndBitCounts) {
    // The four entries cover the sources of a bit count: given outright, left out, derived from 16
    // colours (4 bits), and neither given. Reading image 0 must fill the lists for the whole
    // directory, not just for that image.
    TIconImageSpec wide = SmallImage(8, std::vector<uint8_t>(8, 0), std::vector<uint8_t>(8, 0));
    wide.entryWidth = 0;  // 256 in the directory: not listed
    wide.bitCount = 0;
    TIconImageSpec counted = SmallImage(4, std::vector<uint8_t>(8, 0), std::vector<uint8_t>(8, 0));
    counted.bitCount = 0;
    counted.colorCount = 16;
    TIconImageSpec unsaid = SmallImage(24, std::vector<uint8_t>(24, 0), std::vector<uint8_t>(8, 0));
    unsaid.bitCount = 0;  // neither bits nor a colour count: 24
    auto r = ReadIcon(MakeIconFile(1, {SmallImage(32, std::vector<uint8_t>(32, 0), kAndRows), wide, counted, unsaid}), 0);
    ASSERT_FALSE(r->aborted);
    EXPECT_EQ(r->params.ICO_SIZES[0], (TIOIcoSize{4, 2}));
    // An entry that is not listed still keeps its place as {0, 0}, so the positions in the lists
    // go on matching the image indices after it.
    EXPECT_EQ(r->params.ICO_SIZES[1], (TIOIcoSize{0, 0}));
    EXPECT_EQ(r->params.ICO_SIZES[2], (TIOIcoSize{4, 2}));
    EXPECT_EQ(r->params.ICO_BITCOUNT[0], 32);
    EXPECT_EQ(r->params.ICO_BITCOUNT[2], 4);
    EXPECT_EQ(r->params.ICO_SIZES[3], (TIOIcoSize{4, 2}));
    EXPECT_EQ(r->params.ICO_BITCOUNT[3], 24);
    // The place after the last image is empty, which marks the end of the list.
    EXPECT_EQ(r->params.ICO_SIZES[4], (TIOIcoSize{0, 0}));
}

TEST(IconRead, TruncatedAndForgedFilesAbort) {
    const auto file = MakeIconFile(1, {SmallImage(24, std::vector<uint8_t>(24, 7), kAndRows)});
    // Cut inside the header, the directory, the bitmap header and the colour rows.
    for (size_t cut : {3u, 10u, 30u, 60u, 22u + 40u + 20u}) {
        auto r = ReadIcon(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(cut)), 0);
        EXPECT_TRUE(r->aborted) << cut;
        EXPECT_EQ(r->mask, nullptr) << cut;
    }
    // A header claiming a huge picture behind a directory that says 0.
    TIconImageSpec forged = SmallImage(24, std::vector<uint8_t>(24, 7), kAndRows);
    // Zeros claim 256 x 256 while the header claims 1,048,576 pixels each way once its height is
    // halved. The read has to abort with the bitmap still empty, although only 24 colour bytes
    // follow.
    forged.entryWidth = forged.entryHeight = 0;
    forged.dib.width = 1 << 20;
    forged.dib.height = 1 << 21;
    auto r = ReadIcon(MakeIconFile(1, {forged}), 0);
    EXPECT_TRUE(r->aborted);
    EXPECT_TRUE(r->bitmap.IsEmpty());
}

TEST(IconDetect, DetectorsAndCount) {
    const auto icon = MakeIconFile(1, {SmallImage(24, std::vector<uint8_t>(24, 7), kAndRows)});
    const auto cursor = MakeIconFile(2, {SmallImage(24, std::vector<uint8_t>(24, 7), kAndRows)});
    auto check = [](const std::vector<uint8_t>& bytes, bool ico, bool cur) {
        TMemoryStream s;
        s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        s.SetPosition(0);
        // Both detectors run on the same stream without a rewind between them, so the second
        // result depends on the first detector putting the position back.
        EXPECT_EQ(IsIcoStream(s), ico);
        EXPECT_EQ(IsCurStream(s), cur);
        EXPECT_EQ(s.Position(), 0);
    };
    check(icon, true, false);
    check(cursor, false, true);
    auto badOffset = icon;
    // Byte 18 is the low byte of the first entry's offset, 12 bytes into the entry that starts at
    // 6. It changes the offset from 22 to 5, which lies inside the file header, and both detectors
    // must then refuse the file.
    badOffset[18] = 5;  // image offset inside the directory
    check(badOffset, false, false);
    TMemoryStream s;
    s.WriteBuffer(icon.data(), static_cast<int64_t>(icon.size()));
    s.SetPosition(0);
    EXPECT_EQ(GetIcoImageCount(s), 1);
}

// ---- writing ----

std::vector<uint8_t> WriteIcon(TIEBitmap& bitmap, TIOParamsVals& params, std::vector<TIOIcoSize> sizes,
                               std::vector<int32_t> bits, bool* aborted = nullptr) {
    // The stream starts empty, so the returned bytes are exactly what the encoder wrote, and an
    // empty vector means that it wrote nothing. Sizes and bits are parallel lists: entry i of both
    // describes image i.
    TMemoryStream stream;
    bool abort = false;
    TCodecProgress progress;
    progress.AbortFlag = &abort;
    EncodeIcoStream(stream, &bitmap, params, progress, sizes, bits);
    if (aborted != nullptr) *aborted = abort;
    return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
}

// A 16 x 16 picture of six colours whose left three columns are transparent.
void MakeSixColourPicture(TIEBitmap& bitmap) {
    bitmap.Allocate(16, 16, ie24RGB);
    // Six colours plus black for the transparent pixels fit a 16-colour palette, so that even a
    // 4-bit image can hold the picture without loss. Widening this list past 15 would break the
    // exact comparison at that depth.
    const TBGRTriple colours[6] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}, {255, 0, 255}, {40, 80, 120}};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) bitmap.SetPixel24(x, y, colours[(x / 3 + y / 4) % 6]);
    // Alpha goes in a separate channel, one byte per pixel. The transparent pixels keep their
    // colours in the bitmap itself.
    TIEBitmap* alpha = bitmap.GetAlphaChannel();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) alpha->GetScanline(y)[x] = x < 3 ? 0 : 255;
}

TEST(IconWrite, IcotoolListsAndExtractsOurImages) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("icotool", "icoutils"));
    TTestFolder dir;
    TIEBitmap picture;
    MakeSixColourPicture(picture);
    TIOParamsVals params;
    // Starts as true so that the check below passes only if WriteIcon really stored a result.
    bool aborted = true;
    const auto bytes = WriteIcon(picture, params, {{16, 16}, {16, 16}, {16, 16}, {32, 32}, {48, 48}},
                                 {8, 32, 4, 8, 24}, &aborted);
    ASSERT_FALSE(aborted);
    const std::string file = dir.File("ours.ico");
    WriteFileBytes(file, bytes);
    const auto list = CommandOutput("icotool -l " + Quoted(file));
    const std::string text(list.begin(), list.end());
    for (const char* line :
         {"--index=1 --width=16 --height=16 --bit-depth=8", "--index=2 --width=16 --height=16 --bit-depth=32",
          "--index=3 --width=16 --height=16 --bit-depth=4", "--index=4 --width=32 --height=32 --bit-depth=8",
          "--index=5 --width=48 --height=48 --bit-depth=24"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // At the picture's own size the 8-, 32- and 4-bit images give back its pixels.
    const TRgbaPicture source = PictureOf(picture, nullptr);
    // The copy is named f.ico because icotool derives the names of its pictures from the file, and
    // ExtractedImage looks for the prefix "f_".
    ASSERT_TRUE(RunCommand("mkdir " + Quoted(dir.File("x")) + " && cp " + Quoted(file) + " " +
                           Quoted(dir.File("f.ico")) + " && icotool -x -o " + Quoted(dir.File("x")) + " " +
                           Quoted(dir.File("f.ico"))));
    // The 32 x 32 and 48 x 48 images are scaled, so their pixels have no exact counterpart in the
    // source and are left out.
    for (int i : {0, 1, 2}) {
        const std::string ref = ExtractedImage(dir, i);
        TRgbaPicture expected = source;
        // Sets the expected alpha from the column: p steps over 4 bytes per pixel and a row has 16
        // pixels. At p = 72 the pixel is 18, column 2, transparent; at p = 76 it is column 3,
        // opaque.
        for (size_t p = 0; p < expected.rgba.size(); p += 4)
            expected.rgba[p + 3] = (p / 4) % 16 < 3 ? 0 : 255;
        EXPECT_TRUE(SameOpaquePixels(ImageMagickDecode(ref), expected, true)) << "image " << i;
    }
    // Directory: colour counts 255, 255 (8 bits), 0 (32 bits); palette depths keep planes and bits 0.
    EXPECT_EQ(bytes[6 + 2], 255);
    EXPECT_EQ(bytes[6 + 16 + 2], 0);
    // Entries start at 6 and take 16 bytes, with the colour count at 2, the planes at 4 and the
    // bits at 6. This is the third entry, the 4-bit image, with its 16 colours.
    EXPECT_EQ(bytes[6 + 32 + 2], 16);
    EXPECT_EQ(bytes[6 + 4], 0);
    EXPECT_EQ(bytes[6 + 6], 0);
    EXPECT_EQ(bytes[6 + 16 + 4], 1);
    EXPECT_EQ(bytes[6 + 16 + 6], 32);
}

TEST(IconWrite, DirectoryAndImageHeaderFields) {
    TIEBitmap picture;
    MakeSixColourPicture(picture);
    TIOParamsVals params;
    // Two different resolutions, so that swapped axes would show in the header.
    params.SetDpiX(96);
    params.SetDpiY(72);
    const auto bytes = WriteIcon(picture, params, {{16, 16}, {32, 32}, {48, 48}}, {8, 8, 32});
    ASSERT_EQ(bytes[4], 3);
    const uint8_t* e = &bytes[6];
    EXPECT_EQ(e[2], 255);
    EXPECT_EQ(e[16 + 2], 255);
    EXPECT_EQ(e[32 + 2], 0);
    // Planes and bits: 0 for palette images, 1 and the depth for the others.
    EXPECT_EQ(LoadAt<uint16_t>(e + 4), 0);
    EXPECT_EQ(LoadAt<uint16_t>(e + 6), 0);
    EXPECT_EQ(LoadAt<uint16_t>(e + 32 + 4), 1);
    EXPECT_EQ(LoadAt<uint16_t>(e + 32 + 6), 32);
    const uint32_t offset = LoadAt<uint32_t>(e + 12);
    const uint32_t size = LoadAt<uint32_t>(e + 8);
    EXPECT_EQ(offset, 6u + 48u);
    // The second image begins right where the first one ends, without a gap.
    EXPECT_EQ(LoadAt<uint32_t>(e + 16 + 12), offset + size);
    const uint8_t* info = &bytes[offset];
    EXPECT_EQ(LoadAt<int32_t>(info + 8), 32);  // height doubled
    // Image size: colour rows plus height times the padded AND row.
    EXPECT_EQ(LoadAt<uint32_t>(info + 20), 16u * 16u + 16u * 4u);
    EXPECT_EQ(LoadAt<uint32_t>(info + 24), 3780u);  // 96 DPI in pixels per metre
    // 72 DPI is 72 / 0.0254 = 2834.6 pixels per metre, rounded to the nearest whole number.
    EXPECT_EQ(LoadAt<uint32_t>(info + 28), 2835u);
    // The palette starts with black for transparent pixels, which take index 0 and an AND bit.
    EXPECT_EQ(LoadAt<uint32_t>(info + 40), 0u);
    // The palette takes 256 entries of 4 bytes, 1024 in all, even though the picture has six
    // colours. The pixels follow it and the 40-byte header.
    const uint8_t* pixels = info + 40 + 1024;
    const uint8_t* andRows = pixels + 16 * 16;
    EXPECT_EQ(pixels[0], 0);
    // Column 3 is the first opaque one. It must not use index 0, which belongs to the transparent
    // pixels.
    EXPECT_NE(pixels[3], 0);
    // 0xE0 is 1110 0000: the highest bit is the leftmost pixel, so the three transparent columns
    // are set.
    EXPECT_EQ(andRows[0], 0xE0);
    // An AND row of 48 bits is 6 bytes, padded to 8. The total is 40 + 9216 + 384 = 9640 bytes,
    // with no palette.
    EXPECT_EQ(LoadAt<uint32_t>(e + 16 * 2 + 8), 40u + 48u * 48u * 4u + 48u * 8u);
}

TEST(IconWrite, SizesThatDoNotFitAndEmptyListsAbortWithoutWriting) {
    TIEBitmap picture(4, 4, ie24RGB);
    TIOParamsVals params;
    for (const std::vector<TIOIcoSize>& sizes :
         {std::vector<TIOIcoSize>{{257, 16}}, std::vector<TIOIcoSize>{{16, 0}}, std::vector<TIOIcoSize>{}}) {
        bool aborted = false;
        // The bit list has the same length as the size list, so the sizes are the sole reason to
        // abort.
        const auto bytes = WriteIcon(picture, params, sizes, std::vector<int32_t>(sizes.size(), 24), &aborted);
        EXPECT_TRUE(aborted);
        EXPECT_TRUE(bytes.empty());
    }
    bool aborted = true;
    // The largest size that fits, as the counterpart to 257 above. Reading the result back shows
    // that the stored 0 is understood as 256.
    const auto bytes = WriteIcon(picture, params, {{256, 256}}, {24}, &aborted);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(bytes[6], 0);  // 256 is stored as 0
    auto r = ReadIcon(bytes, 0);
    EXPECT_EQ(r->bitmap.Width(), 256);
}

// ---- the component ----

TEST(IconComponent, SavesTheLeadingSizesAndLoadsWithAlpha) {
    TTestFolder dir;
    TImvoraIO io;
    MakeSixColourPicture(*io.IEBitmap());
    // Clears the whole list first, so that sizes already present in the parameters cannot add
    // images to the file.
    for (auto& s : io.Params().ICO_SIZES) s = {};
    io.Params().ICO_SIZES[0] = {16, 16};
    io.Params().ICO_SIZES[1] = {24, 24};
    io.Params().ICO_SIZES[2] = {0, 0};
    io.Params().ICO_SIZES[3] = {32, 32};  // after the first empty entry: not written
    io.Params().ICO_BITCOUNT[0] = 32;
    io.Params().ICO_BITCOUNT[1] = 8;
    const std::string file = dir.File("c.ico");
    io.SaveIcoToFile(file);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(CountIcoImages(file), 2);
    EXPECT_EQ(io.Params().FILETYPE, ioICO);

    // A second component does the loading, so nothing set while saving can make the checks pass.
    TImvoraIO in;
    in.Params().SetImageIndex(1);
    in.LoadIcoFromFile(file);
    ASSERT_FALSE(in.Aborting());
    EXPECT_EQ(in.IEBitmap()->Width(), 24);
    EXPECT_EQ(in.Params().FILETYPE, ioICO);
    ASSERT_TRUE(in.IEBitmap()->HasAlphaChannel());
    // The three transparent columns of 16 become about four and a half of 24, so the edge of the
    // transparency is blended. Columns 0 and 23 lie well away from it and have definite values.
    EXPECT_EQ(in.IEBitmap()->GetAlphaChannel()->GetScanline(0)[0], 0);
    EXPECT_EQ(in.IEBitmap()->GetAlphaChannel()->GetScanline(0)[23], 255);

    // The file has images 0 and 1. An index past them sets the aborting state on a component whose
    // last load succeeded, whereas a missing file is reported by an exception.
    in.Params().SetImageIndex(2);
    in.LoadIcoFromFile(file);
    EXPECT_TRUE(in.Aborting());
    EXPECT_THROW(CountIcoImages(dir.File("missing.ico")), EInOutError);
}

TEST(IconComponent, SavingConvertsAPalettePictureAndLoadsCursorsByContent) {
    TTestFolder dir;
    TImvoraIO io;
    io.IEBitmap()->Allocate(8, 8, ie8p);
    TMemoryStream stream;
    io.SaveIcoToStream(stream);
    ASSERT_FALSE(io.Aborting());
    // Saving converts the component's own picture, not a copy: after the call the palette bitmap
    // is a 24-bit one.
    EXPECT_EQ(io.IEBitmap()->PixelFormat(), ie24RGB);

    // The tools are asked for at this point and not at the start, so the palette check above runs
    // even where they are missing.
    ASSERT_NO_FATAL_FAILURE(RequireTool("icotool", "icoutils"));
    ASSERT_NO_FATAL_FAILURE(MakeSources(dir));
    const std::string cur = dir.File("c.cur");
    ASSERT_TRUE(RunCommand("icotool -c --cursor -X 2 -Y 1 -o " + Quoted(cur) + " " + Quoted(dir.File("a16.png"))));
    TImvoraIO in;
    in.LoadFromFile(cur);
    ASSERT_FALSE(in.Aborting());
    EXPECT_EQ(in.Params().FILETYPE, ioCUR);
    EXPECT_EQ(in.Params().CUR_XHOTSPOT, 2);
    EXPECT_EQ(in.IEBitmap()->Width(), 16);
}

}  // namespace

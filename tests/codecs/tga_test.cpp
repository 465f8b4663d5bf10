// The Targa reader and writer against netpbm (pamtotga, tgatoppm), ImageMagick and Pillow,
// and hand-made files for the orientation, packet and extension-area rules.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "codecs/tga/tga.h"
#include "format_fixtures.h"
#include "io/format_registry.h"
#include "io/imvora_io.h"
#include "io/tga_format.h"

namespace {

// Drives the Targa codec through memory. Raw bytes go in through ReadTga and come out as a
// TTgaRead bundle, and bitmaps go out through WriteTga and are usually read back for comparison.
// MakeTga builds exact files by hand where a single header bit, packet or map entry matters, while
// the TgaOracle fixture makes source pictures on disk and compares with outside tools in both
// directions. Later tests patch or truncate such bytes to pin down defaults and failures, and the
// last one runs the whole path through TImvoraIO. A failed read still hands back its bitmap, so ok
// has to be checked separately from the pixels.
struct TTgaRead {
    bool ok = false;
    std::unique_ptr<TIEBitmap> bitmap = std::make_unique<TIEBitmap>();
    std::unique_ptr<TIOParamsVals> params = std::make_unique<TIOParamsVals>();
    std::unique_ptr<TIEMask> mask;
};

// The decoder fills the members of r in place through the reference capture. The mask starts null
// and stays null unless the decoder makes one, and the tests rely on this to tell an opaque
// picture from one with transparency.
TTgaRead ReadTga(const std::vector<uint8_t>& bytes, TTgaReadFlags flags = {}) {
    TTgaRead r;
    r.ok = ReadBytes(bytes, [&](TStream& s, TCodecProgress& p) {
        DecodeTgaStream(s, r.bitmap.get(), *r.params, p, flags, r.mask);
    });
    return r;
}

// The caller's params are passed on without a copy, so a test can look at them after the write;
// the alpha test does this with TGA_COMPRESSED.
std::vector<uint8_t> WriteTga(TIEBitmap& bitmap, TIOParamsVals& params, const TIEMask* mask = nullptr,
                              bool* aborted = nullptr) {
    return WriteBytes([&](TStream& s, TCodecProgress& p) { EncodeTgaStream(s, &bitmap, params, p, mask); }, aborted);
}

// A hand-made file: header fields, then id, colour map and pixel bytes as given.
std::vector<uint8_t> MakeTga(uint8_t type, uint8_t depth, uint16_t width, uint16_t height, uint8_t descriptor,
                             const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& map = {},
                             uint16_t mapFirst = 0, uint16_t mapLength = 0, uint8_t mapBits = 24) {
    TTgaHeader h;
    // An empty map means an unmapped file, with both the map type and the entry size 0. The entry
    // count is not worked out from the bytes: a caller that passes a map must also pass a
    // mapLength that fits it, such as 2 for eight bytes at 32 bits.
    h.ColorMapType = map.empty() ? 0 : 1;
    h.ImageType = type;
    h.ColorMapFirst = mapFirst;
    h.ColorMapLength = mapLength;
    h.ColorMapEntrySize = map.empty() ? 0 : mapBits;
    h.Width = width;
    h.Height = height;
    h.PixelDepth = depth;
    h.Descriptor = descriptor;
    std::vector<uint8_t> out(kTgaHeaderSize);
    h.Store(out.data());
    out.insert(out.end(), map.begin(), map.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// The (red, green, blue) of every pixel, row by row.
std::vector<uint8_t> Rgb(TIEBitmap& b) {
    // Three bytes per pixel, so pixel (x, y) starts at 3 * (y * width + x). Callers index and
    // compare the result on that basis.
    std::vector<uint8_t> v;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            const TBGRTriple c = b.GetPixelAsRGB(x, y);
            v.insert(v.end(), {c.rgbtRed, c.rgbtGreen, c.rgbtBlue});
        }
    return v;
}

class TgaOracle : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TOOL("pamtotga", "netpbm");
        ASSERT_TOOL("convert", "imagemagick");
        ASSERT_PILLOW();
        WriteFileBytes(fFolder.File("src.ppm"), BandsPpm());
        ASSERT_TRUE(RunPipeline("ppmtopgm " + fFolder.File("src.ppm") + " > " + fFolder.File("src.pgm")));
        // An alpha channel of four levels over the bands.
        ASSERT_TRUE(RunCommand("convert " + fFolder.File("src.ppm") + " \\( -size 23x13 pattern:checkerboard -colorspace gray "
                               "-fx 'u>0.5?0.5:(i%3==0?0:1)' \\) -alpha off -compose CopyOpacity -composite " +
                               fFolder.File("alpha.png")));
    }
    TTestFolder fFolder;
};

struct TOracleCase {
    const char* name;
    // A command that starts with "PIL " is not run as it stands: the test swaps that word for the
    // fixture script and its pil-write subcommand.
    const char* command;  // %s: the source, %o: the output
    const char* source;   // src.ppm, src.pgm or alpha.png
};

// Fills in the source first and the output second. Each search starts again at the beginning of
// the string, so a value must not contain its own key, or the loop would not end; nor may the
// source path contain %o, which the second pass would replace.
std::string Expand(std::string command, const std::string& source, const std::string& out) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"%s", source}, {"%o", out}})
        for (size_t at; (at = command.find(key)) != std::string::npos;) command.replace(at, 2, value);
    return command;
}

// The name is more than a label: it becomes the output file's name, and a name starting with
// "magick" selects a different expected picture in the test below. Renaming a case can therefore
// change what it is compared with.
const TOracleCase kOracleCases[] = {
    {"pamtotga_cmap", "pamtotga -cmap %s > %o", "src.ppm"},
    {"pamtotga_cmap_norle", "pamtotga -cmap -norle %s > %o", "src.ppm"},
    {"pamtotga_rgb", "pamtotga -rgb %s > %o", "src.ppm"},
    {"pamtotga_rgb_norle", "pamtotga -rgb -norle %s > %o", "src.ppm"},
    {"pamtotga_mono", "pamtotga -mono %s > %o", "src.pgm"},
    {"pamtotga_mono_norle", "pamtotga -mono -norle %s > %o", "src.pgm"},
    {"magick_rle", "convert %s -compress RLE %o", "src.ppm"},
    {"magick_plain", "convert %s -compress None %o", "src.ppm"},
    {"magick_rle_alpha", "convert %s -compress RLE %o", "alpha.png"},
    {"pillow_rle_top_first", "PIL %s %o RGB 1 1", "src.ppm"},
    {"pillow_rle_bottom_first", "PIL %s %o RGB 1 -1", "src.ppm"},
    {"pillow_palette_rle", "PIL %s %o P 1 1", "src.ppm"},
    {"pillow_gray", "PIL %s %o L 0 -1", "src.pgm"},
    {"pillow_rgba_rle", "PIL %s %o RGBA 1 1", "alpha.png"},
};

TEST_F(TgaOracle, ReadsEveryOracleFileWithTheSourcePixels) {
    for (const TOracleCase& c : kOracleCases) {
        SCOPED_TRACE(c.name);
        const std::string out = fFolder.File(std::string(c.name) + ".tga");
        std::string command = c.command;
        // Cutting only three characters keeps the space after PIL, so "PIL %s %o L 0 -1" becomes
        // the script followed by " pil-write %s %o L 0 -1". The placeholders are still there for
        // Expand.
        if (command.rfind("PIL ", 0) == 0) command = kFixtureScript + " pil-write" + command.substr(3);
        ASSERT_TRUE(RunPipeline(Expand(command, fFolder.File(c.source), out)));
        TTgaRead r = ReadTga(ReadFileBytes(out));
        ASSERT_TRUE(r.ok);
        // ImageMagick writes its rows in the opposite order of what its descriptor says and
        // reads them back the same way; netpbm and Pillow read the file as stored, as we do.
        const TRgbaPicture expected = std::string(c.name).rfind("magick", 0) == 0
                                          ? PillowDecode(out)
                                          : ImageMagickDecode(fFolder.File(c.source));
        EXPECT_TRUE(SamePixels(PictureOf(*r.bitmap, r.mask.get()), expected));
    }
}

// Each of our depths written and read by tgatoppm (colour, no alpha) and Pillow.
TEST_F(TgaOracle, OracleToolsReadWhatWeWrite) {
    ASSERT_TOOL("tgatoppm", "netpbm");
    struct TWriteCase {
        const char* name;
        int32_t bits, samples;
        bool compressed, gray, alpha;
    };
    const TWriteCase cases[] = {
        {"rle24", 8, 3, true, false, false},   {"plain24", 8, 3, false, false, false},
        {"rle8map", 8, 1, true, false, false}, {"plain8map", 8, 1, false, false, false},
        {"rle8gray", 8, 1, true, true, false}, {"alpha32", 8, 3, true, false, true},
    };
    for (const TWriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        TImvoraIO io;
        // Alpha takes precedence over grey in choosing the source. A new TImvoraIO per case keeps
        // the settings of one case from reaching the next.
        io.LoadFromFile(fFolder.File(c.alpha ? "alpha.png" : c.gray ? "src.pgm" : "src.ppm"));
        ASSERT_FALSE(io.Aborting());
        // Set between loading and saving, so that the writer works from these values and not from
        // whatever the load left in Params.
        io.Params().BITSPERSAMPLE = c.bits;
        io.Params().SAMPLESPERPIXEL = c.samples;
        io.Params().TGA_COMPRESSED = c.compressed;
        io.Params().TGA_GRAYLEVEL = c.gray;
        const std::string out = fFolder.File(std::string(c.name) + ".tga");
        io.SaveTgaToFile(out);
        ASSERT_FALSE(io.Aborting());
        const std::vector<uint8_t> bytes = ReadFileBytes(out);
        // An 18-byte header plus a 26-byte footer is the least that can be there, and the check
        // also keeps the subtraction of 18 below from going under zero. Those last 18 bytes are
        // the 17 characters of the signature and its terminating zero.
        ASSERT_GT(bytes.size(), 26u + 18u);
        EXPECT_EQ(0, std::memcmp(bytes.data() + bytes.size() - 18, "TRUEVISION-XFILE.\0", 18));
        // Run-length coding adds 8 to the base type, which is 1 for mapped, 2 for colour and 3 for
        // grey. So rle8map gives 8 + 1 = 9 and rle8gray 8 + 3 = 11. The alpha case asks for
        // compression too, yet must come out as plain type 2.
        EXPECT_EQ(bytes[2], c.alpha ? 2 : (c.compressed ? 8 : 0) + (c.gray ? 3 : c.samples == 1 ? 1 : 2));

        // The pointer stays null for an opaque picture. Otherwise it refers to alphaMask, which
        // therefore has to live until PictureOf has used it.
        TIEMask* mask = nullptr;
        TIEMask alphaMask;
        if (io.IEBitmap()->HasAlphaChannel()) {
            io.IEBitmap()->GetAlphaChannel()->CopyToMask(&alphaMask);
            mask = &alphaMask;
        }
        const TRgbaPicture ours = PictureOf(*io.IEBitmap(), mask);
        EXPECT_TRUE(SamePixels(PillowDecode(out), ours));
        const std::string ppm = fFolder.File(std::string(c.name) + ".ppm");
        ASSERT_TRUE(RunPipeline("tgatoppm " + out + " > " + ppm));
        // A PPM has no alpha, so this comparison passes false where the Pillow one above keeps the
        // default.
        EXPECT_TRUE(SamePixels(ImageMagickDecode(ppm), ours, false));
    }
}

TEST(TgaRead, DescriptorBitsChooseRowOrderAndMirroringAtEveryDepth) {
    // 2 x 2 pixels stored as A B / C D; the picture shows them by the descriptor.
    struct TCase {
        uint8_t descriptor;
        std::vector<int> order;  // stored pixel index of picture pixels (0,0), (1,0), (0,1), (1,1)
    };
    // Bit 0x20 means the top row is stored first and bit 0x10 means each row runs from right to
    // left. With 0x10 alone the rows are bottom first and mirrored, so the picture's top left
    // pixel is stored pixel 3 and the order is 3, 2, 1, 0.
    const TCase cases[] = {{0x20, {0, 1, 2, 3}}, {0x00, {2, 3, 0, 1}}, {0x10, {3, 2, 1, 0}}, {0x30, {1, 0, 3, 2}}};
    // Red, green, blue and white, using 248 and not 255 because a five-bit channel at its full 31
    // reads back as 31 * 8 = 248. The 16-bit words below, 0x7C00, 0x03E0, 0x001F and 0x7FFF, then
    // give exactly the same colours and the two pictures can be compared directly.
    const std::vector<uint8_t> colours24 = {0, 0, 248, 0, 248, 0, 248, 0, 0, 248, 248, 248};  // B G R
    const std::vector<uint8_t> colours16 = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F};
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.descriptor));
        TTgaRead r24 = ReadTga(MakeTga(2, 24, 2, 2, c.descriptor, colours24));
        TTgaRead r16 = ReadTga(MakeTga(2, 16, 2, 2, c.descriptor, colours16));
        ASSERT_TRUE(r24.ok && r16.ok);
        EXPECT_EQ(Rgb(*r24.bitmap), Rgb(*r16.bitmap));
        // With descriptor 0x20 the stored order is the picture order, so this read serves as the
        // list of stored pixels that c.order indexes.
        const std::vector<uint8_t> stored = Rgb(*ReadTga(MakeTga(2, 24, 2, 2, 0x20, colours24)).bitmap);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(0, std::memcmp(&Rgb(*r24.bitmap)[3 * i], &stored[3 * static_cast<size_t>(c.order[i])], 3));
        // 1 bit: stored rows 10 and 01 (1 white).
        TTgaRead r1 = ReadTga(MakeTga(3, 1, 2, 2, c.descriptor, {0x80, 0x40}));
        ASSERT_TRUE(r1.ok);
        ASSERT_EQ(r1.bitmap->PixelFormat(), ie1g);
        // Each row starts a new byte and uses its top two bits: 0x80 is white, black and 0x40 is
        // black, white. Under descriptor 0x00 the order 2, 3, 0, 1 therefore shows black, white,
        // white, black.
        const bool storedWhite[4] = {true, false, false, true};
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(r1.bitmap->GetPixelAsRGB(int(i % 2), int(i / 2)).rgbtRed, storedWhite[c.order[i]] ? 255 : 0);
    }
}

TEST(TgaRead, RunLengthPacketsCarryOverRowEndsAndMatchThePlainFile) {
    // 3 x 2 grey: a run of 4 crosses the first row's end, then a raw packet of 2.
    const std::vector<uint8_t> plain = MakeTga(3, 8, 3, 2, 0x20, {9, 9, 9, 9, 5, 6});
    // The top bit of a packet header marks a run and the low seven bits hold the count less one.
    // 0x83 is a run of 3 + 1 = 4 and 0x01 a raw packet of 2, together the 6 pixels of a 3 x 2
    // picture. In the file below, 0x04 is a raw packet of 5 and 0x80 a run of 1.
    const std::vector<uint8_t> rle = MakeTga(11, 8, 3, 2, 0x20, {0x83, 9, 0x01, 5, 6});
    // A raw packet crossing the row end: 5 values, then a run of 1.
    const std::vector<uint8_t> raw = MakeTga(11, 8, 3, 2, 0x20, {0x04, 9, 9, 9, 9, 5, 0x80, 6});
    TTgaRead a = ReadTga(plain), b = ReadTga(rle), c = ReadTga(raw);
    ASSERT_TRUE(a.ok && b.ok && c.ok);
    EXPECT_EQ(Rgb(*a.bitmap), Rgb(*b.bitmap));
    EXPECT_EQ(Rgb(*a.bitmap), Rgb(*c.bitmap));
    EXPECT_TRUE(b.params->TGA_COMPRESSED);
    EXPECT_TRUE(b.params->TGA_GRAYLEVEL);
}

TEST(TgaRead, AlphaOfThirtyTwoBitPixelsAndMaps) {
    // Fourth bytes all 0: no transparency at all.
    TTgaRead zero = ReadTga(MakeTga(2, 32, 2, 1, 0x28, {1, 2, 3, 0, 4, 5, 6, 0}));
    ASSERT_TRUE(zero.ok);
    EXPECT_EQ(zero.mask, nullptr);
    // One fourth byte other than 0 is enough to make all of them count as alpha, so the 0 of the
    // first pixel now means fully transparent and no longer "no alpha".
    TTgaRead some = ReadTga(MakeTga(2, 32, 2, 1, 0x28, {1, 2, 3, 0, 4, 5, 6, 200}));
    ASSERT_TRUE(some.ok && some.mask);
    EXPECT_EQ(some.mask->GetPixel(0, 0), 0);
    EXPECT_EQ(some.mask->GetPixel(1, 0), 200);
    // A 32-bit colour map carries the alpha of its entries.
    TTgaRead mapped = ReadTga(MakeTga(1, 8, 2, 1, 0x20, {1, 0}, {10, 20, 30, 255, 40, 50, 60, 77}, 0, 2, 32));
    ASSERT_TRUE(mapped.ok && mapped.mask);
    // The first pixel has index 1, so it takes the second map entry: blue 40, green 50, red 60,
    // alpha 77.
    EXPECT_EQ(mapped.mask->GetPixel(0, 0), 77);
    EXPECT_EQ(mapped.bitmap->GetPixelAsRGB(0, 0).rgbtRed, 60);
    // Ignoring alpha makes no mask.
    TTgaRead ignored = ReadTga(MakeTga(2, 32, 2, 1, 0x28, {1, 2, 3, 0, 4, 5, 6, 200}), {false, true});
    // The same bytes gave a mask above, so it is the flag that accounts for the null here.
    EXPECT_EQ(ignored.mask, nullptr);
}

// Grey pixels of 16 bits are a grey byte and an alpha byte, plain and run-length coded;
// Pillow (mode LA) reads the same pixels.
TEST(TgaRead, SixteenBitGreyIsGreyWithAlpha) {
    ASSERT_PILLOW();
    // Pixels 2 and 3 are both grey 90 with alpha 0. They are the last of the first row and the
    // first of the second, so the two-pixel run in the coded version also crosses a row end, with
    // a two-byte unit.
    const std::vector<uint8_t> pairs = {10, 255, 200, 64, 90, 0, 90, 0, 255, 128, 0, 30};
    const std::vector<uint8_t> plain = MakeTga(3, 16, 3, 2, 0x28, pairs);
    // A raw packet of 2, a run of 2 and a raw packet of 2.
    const std::vector<uint8_t> rle = MakeTga(11, 16, 3, 2, 0x28, {0x01, 10, 255, 200, 64, 0x81, 90, 0, 0x01, 255, 128, 0, 30});
    TTestFolder dir;
    const std::string file = dir.File("la.tga");
    WriteFileBytes(file, plain);
    const TRgbaPicture pillow = PillowDecode(file);
    // Pillow decoded only the plain file; its picture is the reference for both codings, which
    // must yield the same pixels.
    for (const std::vector<uint8_t>* bytes : {&plain, &rle}) {
        TTgaRead r = ReadTga(*bytes);
        ASSERT_TRUE(r.ok);
        ASSERT_TRUE(r.mask);
        for (size_t i = 0; i < 6; ++i) {
            const int32_t x = static_cast<int32_t>(i % 3), y = static_cast<int32_t>(i / 3);
            const TBGRTriple c = r.bitmap->GetPixelAsRGB(x, y);
            EXPECT_EQ(c.rgbtRed, pairs[2 * i]) << i;
            EXPECT_EQ(c.rgbtGreen, pairs[2 * i]) << i;
            EXPECT_EQ(c.rgbtBlue, pairs[2 * i]) << i;
            EXPECT_EQ(r.mask->GetPixel(x, y), pairs[2 * i + 1]) << i;
        }
        EXPECT_TRUE(SamePixels(pillow, PictureOf(*r.bitmap, r.mask.get())));
        // A 16-bit grey pixel is reported as two samples of 8 bits, grey and alpha, and not as one
        // sample of 16.
        EXPECT_EQ(r.params->BITSPERSAMPLE, 8);
        EXPECT_EQ(r.params->SAMPLESPERPIXEL, 2);
        EXPECT_TRUE(r.params->TGA_GRAYLEVEL);
    }
    // 16-bit colour stays 5-5-5.
    TTgaRead colour = ReadTga(MakeTga(2, 16, 1, 1, 0x20, {0x00, 0x7C}));
    ASSERT_TRUE(colour.ok);
    // Bytes 00 7C form 0x7C00, whose five red bits are 31. They come out as 31 * 8 = 248 and are
    // not stretched to 255.
    EXPECT_EQ(colour.bitmap->GetPixelAsRGB(0, 0).rgbtRed, 248);
    EXPECT_EQ(colour.bitmap->GetPixelAsRGB(0, 0).rgbtBlue, 0);
}

TEST(TgaRead, ColourMapBeyondTwoHundredFiftySixEntriesKeepsOnlyTheFirst256) {
    // Entries 250 to 269: only 250 to 255 are kept; index 255 shows entry 5 of the map.
    std::vector<uint8_t> map;
    // Entry i has the grey value i and stands for index 250 + i, so a pixel's value shows which
    // entry it was given: index 255 gives 5 and index 250 gives 0.
    for (int i = 0; i < 20; ++i) map.insert(map.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    TTgaRead r = ReadTga(MakeTga(1, 8, 2, 1, 0x20, {255, 250}, map, 250, 20, 24));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.bitmap->GetPixelAsRGB(0, 0).rgbtRed, 5);
    EXPECT_EQ(r.bitmap->GetPixelAsRGB(1, 0).rgbtRed, 0);
    // The parameters still list all 20 entries of the file's map, including those no 8-bit index
    // can reach.
    EXPECT_EQ(r.params->COLORMAP.size(), 20u);
}

TEST(TgaRead, BadFilesAbortAndShortDataKeepsTheRowsRead) {
    // Twelve bytes are exactly 2 x 2 pixels of 3 bytes, so the files with type 5, depth 12 and
    // width 0 are refused for their headers and not for want of data. The fourth bad file ends
    // after three bytes of header.
    const std::vector<uint8_t> pixels(12, 7);
    for (const auto& bad : {MakeTga(5, 24, 2, 2, 0, pixels), MakeTga(2, 12, 2, 2, 0, pixels),
                            MakeTga(2, 24, 0, 2, 0, pixels), std::vector<uint8_t>{0, 0, 2}}) {
        EXPECT_FALSE(ReadTga(bad).ok);
    }
    // Row 0 needs six bytes and is complete; the seventh byte is all there is of row 1. The read
    // must report failure and still leave row 0 in the bitmap, where pixel 1 is bytes 4, 5, 6 and
    // so has blue 4.
    std::vector<uint8_t> shortFile = MakeTga(2, 24, 2, 2, 0x20, {1, 2, 3, 4, 5, 6, 7});
    TTgaRead r = ReadTga(shortFile);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.bitmap->Width(), 2);
    EXPECT_EQ(r.bitmap->GetPixelAsRGB(1, 0).rgbtBlue, 4);
    // A header of absurd size with no data behind it allocates nothing.
    EXPECT_FALSE(ReadTga(MakeTga(2, 24, 65535, 65535, 0, {})).ok);
}

TEST(TgaRead, ExtensionAreaOfAScriptMadeFile) {
    TTestFolder folder;
    ASSERT_PILLOW();
    ASSERT_TRUE(RunCommand(kFixtureScript + " tga-ext " + folder.File("ext.tga")));
    TTgaRead r = ReadTga(ReadFileBytes(folder.File("ext.tga")));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.params->TGA_AUTHOR, "Ada Author");
    EXPECT_EQ(r.params->TGA_IMAGENAME, "Job Name");
    EXPECT_DOUBLE_EQ(r.params->TGA_ASPECTRATIO, 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(r.params->TGA_GAMMA, 1.8);
    // The triple lists blue, green, red, so this is red 10, green 20, blue 30.
    EXPECT_EQ(r.params->TGA_BACKGROUND, (TBGRTriple{30, 20, 10}));
    // 14 July 2021 13:45:30 is day 44391 after 30 December 1899.
    EXPECT_NEAR(r.params->TGA_DATE, 44391 + (13 * 3600 + 45 * 60 + 30) / 86400.0, 1e-9);
}

TEST(TgaRead, FooterOrExtensionOutsideTheStreamMeansVersionOne) {
    TIOParamsVals defaults;
    // Builds the 26-byte footer: the extension offset in little-endian order, four zero bytes for
    // the second offset, and 18 bytes of signature. Copying up to sig + 18 takes in the string's
    // terminating zero, which belongs to the signature.
    auto footer = [](uint32_t offset) {
        std::vector<uint8_t> f = {uint8_t(offset), uint8_t(offset >> 8), uint8_t(offset >> 16), uint8_t(offset >> 24),
                                  0, 0, 0, 0};
        const char* sig = "TRUEVISION-XFILE.";
        f.insert(f.end(), sig, sig + 18);
        return f;
    };
    // 18 + 3 is the end of the pixels, where the footer itself begins, so the offset is inside the
    // file but only 26 bytes follow it, too few for an extension area. The other offset lies far
    // past the end, and would be negative if held in a signed 32-bit value.
    for (uint32_t offset : {18u + 3u, 0xFFFFFFF0u}) {
        std::vector<uint8_t> file = MakeTga(3, 8, 3, 1, 0x20, {1, 2, 3});
        const std::vector<uint8_t> f = footer(offset);
        file.insert(file.end(), f.begin(), f.end());
        TTgaRead r = ReadTga(file);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.params->TGA_AUTHOR, "");
        // 2.2 is the default gamma; finding it here shows that nothing was taken from the bytes at
        // the bad offset, while the picture itself still loaded.
        EXPECT_DOUBLE_EQ(r.params->TGA_GAMMA, 2.2);
    }
    // A stream shorter than a footer is simply read.
    EXPECT_TRUE(ReadTga(MakeTga(3, 8, 1, 1, 0x20, {1})).ok);
}

TEST(TgaWrite, AlphaGivesThirtyTwoUncompressedBitsWithDescriptor0x28) {
    TIEBitmap pic(4, 3, ie24RGB);
    FillColour(pic, TBGRTriple{1, 2, 3});
    TIEMask mask;
    mask.AllocateBits(4, 3, 8);
    mask.Fill(255);
    mask.SetPixel(2, 1, 100);
    TIOParamsVals params;
    // Starts as true so that the assertion below passes only if the write really reports that it
    // was not aborted.
    bool aborted = true;
    const std::vector<uint8_t> bytes = WriteTga(pic, params, &mask, &aborted);
    ASSERT_FALSE(aborted);
    const TTgaHeader h = TTgaHeader::Parse(bytes.data());
    EXPECT_EQ(h.ImageType, 2);
    EXPECT_EQ(h.PixelDepth, 32);
    // 0x20 for the top row first, plus 8 in the low bits for the number of alpha bits.
    EXPECT_EQ(h.Descriptor, 0x28);
    // The writer puts the choice it made back into the params: alpha forces an uncompressed file.
    EXPECT_FALSE(params.TGA_COMPRESSED);
    TTgaRead r = ReadTga(bytes);
    ASSERT_TRUE(r.ok && r.mask);
    EXPECT_EQ(r.mask->GetPixel(2, 1), 100);
    EXPECT_EQ(r.mask->GetPixel(0, 0), 255);
}

TEST(TgaWrite, ExtensionFieldsComeBack) {
    TIEBitmap pic(3, 2, ie24RGB);
    FillColour(pic, TBGRTriple{9, 8, 7});
    TIOParamsVals params;
    // Ten characters more than the field keeps: 40 come back. The descriptor below is cut in the
    // same way, from 300 to 254.
    params.TGA_AUTHOR = std::string(50, 'a');
    params.TGA_IMAGENAME = "night sky";
    params.TGA_DATE = 45000.25 + 17.0 / 86400;  // 15 March 2023, 06:00:17
    params.TGA_BACKGROUND = TBGRTriple{1, 2, 3};
    // Ratios are kept as two 16-bit numbers. Here the fraction is cut and not rounded: 12345 /
    // 10000 comes back as 1.2345, where rounding would give 1.2346. The gamma of 7.5 would need
    // 75000 / 10000, and 75000 is above 65535, so it must be stored over a smaller denominator.
    params.TGA_ASPECTRATIO = 1.23456;
    params.TGA_GAMMA = 7.5;  // too large for four decimals in 16 bits
    params.TGA_DESCRIPTOR = std::string(300, 'd');
    params.TGA_XPOS = 12;
    params.TGA_YPOS = 0x1234;
    const std::vector<uint8_t> bytes = WriteTga(pic, params);
    // The origins stand at header offsets 8 and 10, little-endian.
    ASSERT_GE(bytes.size(), 18u);
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 12)), (std::vector<uint8_t>{12, 0, 0x34, 0x12}));
    TTgaRead r = ReadTga(bytes);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.params->TGA_AUTHOR, std::string(40, 'a'));
    EXPECT_EQ(r.params->TGA_IMAGENAME, "night sky");
    // The file stores whole seconds, so the time can only be expected to agree to within half a
    // second.
    EXPECT_NEAR(r.params->TGA_DATE, params.TGA_DATE, 0.5 / 86400);
    EXPECT_EQ(r.params->TGA_BACKGROUND, (TBGRTriple{1, 2, 3}));
    EXPECT_DOUBLE_EQ(r.params->TGA_ASPECTRATIO, 1.2345);
    EXPECT_DOUBLE_EQ(r.params->TGA_GAMMA, 7.5);
    EXPECT_EQ(r.params->TGA_DESCRIPTOR, std::string(254, 'd'));
    EXPECT_EQ(r.params->TGA_XPOS, 12);
    EXPECT_EQ(r.params->TGA_YPOS, 0x1234);
}

TEST(TgaRead, MappedIndicesBeyondTheMapTakeTheColourCube) {
    // A two-entry map: index 5 is cube entry r 0, g 1, b 1 and index 255 is r 7, g 7, b 3.
    TTgaRead r = ReadTga(MakeTga(1, 8, 3, 1, 0x20, {1, 5, 255}, {10, 20, 30, 40, 50, 60}, 0, 2));
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.params->TGA_GRAYLEVEL);
    EXPECT_EQ(r.bitmap->GetPixelAsRGB(0, 0), (TBGRTriple{40, 50, 60}));
    // Index 5 is 000 001 01 in binary: three bits of red, three of green, two of blue. Each level
    // lands near the middle of its step, giving blue 64 + 60 = 124, green 32 + 28 = 60 and red 28.
    // Index 255 gives 252 in all three channels and so is not quite white.
    EXPECT_EQ(r.bitmap->GetPixelAsRGB(1, 0), (TBGRTriple{1 * 64 + 60, 1 * 32 + 28, 0 * 32 + 28}));
    EXPECT_EQ(r.bitmap->GetPixelAsRGB(2, 0), (TBGRTriple{3 * 64 + 60, 7 * 32 + 28, 7 * 32 + 28}));
}

TEST(TgaRead, ExtensionFieldsOutsideTheirLimitsKeepTheDefaults) {
    TIEBitmap pic(2, 1, ie24RGB);
    TIOParamsVals params;
    params.TGA_DATE = 45000.5;  // 15 March 2023, noon
    params.TGA_ASPECTRATIO = 2;
    params.TGA_GAMMA = 1.5;
    const std::vector<uint8_t> good = WriteTga(pic, params);
    // The footer is the last 26 bytes and begins with this offset in little-endian order. The low
    // two of its four bytes are enough for a file this small.
    const size_t at = good[good.size() - 26] | good[good.size() - 25] << 8;  // the footer's extension offset
    ASSERT_LT(at + 495, good.size());
    EXPECT_EQ(good[at] | good[at + 1] << 8, 495);  // the size field
    // Changes one 16-bit field in a fresh copy of the good file, so the patches never add up.
    // Offsets count from the start of the extension area: 371 is the year, 474 and 476 the two
    // halves of the aspect ratio, 478 and 480 those of gamma.
    auto patched = [&](size_t offset, uint16_t value) {
        std::vector<uint8_t> file = good;
        file[at + offset] = static_cast<uint8_t>(value);
        file[at + offset + 1] = static_cast<uint8_t>(value >> 8);
        return ReadTga(file);
    };
    // Years from 2500 on are no date: today stays (a whole day, after 2023).
    TTgaRead late = patched(371, 2500);
    ASSERT_TRUE(late.ok);
    EXPECT_EQ(late.params->TGA_DATE, std::floor(late.params->TGA_DATE));
    // The file was written with day 45000.5, so a value above 45001 cannot be a leftover of the
    // stored date.
    EXPECT_GT(late.params->TGA_DATE, 45001);
    EXPECT_LT(late.params->TGA_DATE, 100000);
    // 2499 still is: 15 March 2499 is day 218856 after 30 December 1899.
    EXPECT_DOUBLE_EQ(patched(371, 2499).params->TGA_DATE, 218856.5);
    // A ratio with a zero numerator or denominator reads as the default.
    EXPECT_DOUBLE_EQ(patched(474, 0).params->TGA_ASPECTRATIO, 1.0);
    EXPECT_DOUBLE_EQ(patched(476, 0).params->TGA_ASPECTRATIO, 1.0);
    EXPECT_DOUBLE_EQ(patched(478, 0).params->TGA_GAMMA, 2.2);
    EXPECT_DOUBLE_EQ(patched(480, 0).params->TGA_GAMMA, 2.2);
    // The unpatched file still gives 1.5, which shows that the 2.2 in the two lines above comes
    // from the zeroed halves.
    EXPECT_DOUBLE_EQ(ReadTga(good).params->TGA_GAMMA, 1.5);
}

TEST(TgaWrite, PacketsFollowTheRunAndRawRules) {
    // 130 equal pixels then 130 different ones, the last two equal.
    std::vector<uint8_t> units(130, 5);
    for (int i = 0; i < 128; ++i) units.push_back(uint8_t(i));
    units.insert(units.end(), {200, 200});
    std::vector<uint8_t> out;
    EncodeTgaRleRow(units.data(), int32_t(units.size()), 1, out);
    // A run header is 0x80 plus the count less one, so 128 gives 0xFF and the 2 left of the 130
    // give 0x81. A raw header is just the count less one, so 127 units give 126.
    const std::vector<uint8_t> head = {0xFF, 5, 0x81, 5, 126};  // run 128, run 2, raw of 127
    ASSERT_GT(out.size(), 5u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 5), head);
    // A raw packet that does not end the row stops at 127 units, so the last of the 128 different
    // values, 127, needs a packet of its own before the closing run of two 200s.
    const std::vector<uint8_t> tail = {0x00, 127, 0x81, 200};  // raw of 1, run of 2
    EXPECT_EQ(std::vector<uint8_t>(out.end() - 4, out.end()), tail);
    // A raw packet that ends the row holds 128 units.
    std::vector<uint8_t> distinct(128);
    for (int i = 0; i < 128; ++i) distinct[size_t(i)] = uint8_t(i);
    // Cleared so that out[0] and the size describe this row alone: one header byte and 128 units
    // make 129.
    out.clear();
    EncodeTgaRleRow(distinct.data(), 128, 1, out);
    EXPECT_EQ(out[0], 127);
    EXPECT_EQ(out.size(), 129u);
}

TEST(TgaWrite, GreyAndMappedAndOneBitAndFourBitOutput) {
    TIEBitmap pic(5, 2, ie24RGB);
    FillColour(pic, TBGRTriple{0, 0, 0});
    pic.SetPixel24(1, 0, TBGRTriple{255, 255, 255});
    pic.SetPixel24(2, 1, TBGRTriple{0, 0, 255});
    struct TCase {
        int32_t bits;
        bool gray, compressed;
        uint8_t type, depth, mapType;
        uint16_t mapLength;
    };
    // The last two cases ask for compression and must still give the plain types 1 and 3. Four-bit
    // output cuts the map to 16 entries but keeps each index in a whole byte, hence depth 8;
    // one-bit output is grey of depth 1 with no map.
    const TCase cases[] = {{8, true, true, 11, 8, 0, 0},   {8, true, false, 3, 8, 0, 0},
                           {8, false, true, 9, 8, 1, 256}, {4, false, true, 1, 8, 1, 16},
                           {1, false, true, 3, 1, 0, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.bits * 10 + c.gray);
        TIOParamsVals params;
        params.SAMPLESPERPIXEL = 1;
        params.BITSPERSAMPLE = c.bits;
        params.TGA_GRAYLEVEL = c.gray;
        params.TGA_COMPRESSED = c.compressed;
        const std::vector<uint8_t> bytes = WriteTga(pic, params);
        const TTgaHeader h = TTgaHeader::Parse(bytes.data());
        EXPECT_EQ(h.ImageType, c.type);
        EXPECT_EQ(h.PixelDepth, c.depth);
        EXPECT_EQ(h.ColorMapType, c.mapType);
        EXPECT_EQ(h.ColorMapLength, c.mapLength);
        TTgaRead r = ReadTga(bytes);
        ASSERT_TRUE(r.ok);
        const TBGRTriple red = r.bitmap->GetPixelAsRGB(2, 1);
        // Red may turn either black or white at one bit, so only the black corner is checked here,
        // and the white pixel after the branches. In grey, red must have equal channels and must
        // not vanish into black.
        if (c.bits == 1) {
            EXPECT_EQ(r.bitmap->GetPixelAsRGB(0, 0).rgbtRed, 0);
        } else if (c.gray) {
            EXPECT_EQ(red.rgbtRed, red.rgbtBlue);
            EXPECT_GT(red.rgbtRed, 0);
        } else {
            EXPECT_EQ(red, (TBGRTriple{0, 0, 255}));
        }
        EXPECT_EQ(r.bitmap->GetPixelAsRGB(1, 0).rgbtGreen, 255);
    }
}

TEST(TgaWrite, UnsupportedPictureAbortsAndWritesNothing) {
    // The encoder itself refuses an ie8g picture. Conversion to a format it takes happens a level
    // higher, as the component test shows for ie8p.
    TIEBitmap pic(2, 2, ie8g);
    TIOParamsVals params;
    bool aborted = false;
    EXPECT_TRUE(WriteTga(pic, params, nullptr, &aborted).empty());
    EXPECT_TRUE(aborted);
}

TEST(TgaDetect, TestsTheHeaderAndKeepsThePosition) {
    const std::vector<uint8_t> good = MakeTga(10, 24, 1, 1, 0, {0x80, 1, 2, 3});
    // The false cases are an unknown type 4, a height of 0, and a good file cut to 17 bytes, one
    // short of a header. The position must be 0 again after each test, so that the stream can be
    // read from its start whatever the answer was.
    for (const auto& [bytes, expected] : {std::pair{good, true}, std::pair{MakeTga(4, 24, 1, 1, 0, {}), false},
                                          std::pair{MakeTga(2, 24, 1, 0, 0, {}), false},
                                          std::pair{std::vector<uint8_t>(good.begin(), good.begin() + 17), false}}) {
        TIEMemStream stream(bytes.data(), int64_t(bytes.size()));
        EXPECT_EQ(IsTgaStream(stream), expected);
        EXPECT_EQ(stream.Position(), 0);
    }
}

TEST(TgaComponent, SavingConvertsPalettePicturesAndLoadsWithAlpha) {
    TTestFolder folder;
    TImvoraIO io;
    io.IEBitmap()->Allocate(3, 2, ie8p);
    io.IEBitmap()->SetPaletteColor(0, TBGRTriple{10, 20, 30});
    std::memset(io.IEBitmap()->GetScanline(0), 0, 3);
    std::memset(io.IEBitmap()->GetScanline(1), 0, 3);
    // A single transparent pixel at x 2, y 1. It makes the saved file carry alpha, which is why
    // four samples per pixel are reported at the end.
    io.IEBitmap()->GetAlphaChannel()->GetScanline(1)[2] = 0;
    io.SaveToFile(folder.File("p.tga"));
    ASSERT_FALSE(io.Aborting());
    // Saving converts the picture in memory too, and not only the data written: the palette bitmap
    // is 24-bit from here on.
    EXPECT_EQ(io.IEBitmap()->PixelFormat(), ie24RGB);
    EXPECT_EQ(io.Params().FILETYPE, ioTGA);
    TImvoraIO back;
    back.LoadFromFile(folder.File("p.tga"));
    ASSERT_FALSE(back.Aborting());
    EXPECT_EQ(back.Params().FILETYPE, ioTGA);
    ASSERT_TRUE(back.IEBitmap()->HasAlphaChannel());
    EXPECT_EQ(back.IEBitmap()->GetAlphaChannel()->GetScanline(1)[2], 0);
    EXPECT_EQ(back.IEBitmap()->GetPixelAsRGB(0, 0), (TBGRTriple{10, 20, 30}));
    back.ReadParamsFromFile(folder.File("p.tga"));
    EXPECT_EQ(back.Params().BITSPERSAMPLE, 8);
    EXPECT_EQ(back.Params().SAMPLESPERPIXEL, 4);
}

}  // namespace

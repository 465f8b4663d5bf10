// The own save dialog's engine: names, labels, the writer's parameters, each format written
// and read back by an independent tool, the trial save and the EXIF of a JPEG source.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commands/picture_save_options.h"
#include "imaging/ie_bitmap.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "platform/vcl_bitmap.h"
#include "tests/test_tools.h"

namespace fs = std::filesystem;

namespace {

// Drops the line ends at the close of the tool's text so that a one-line answer compares with a
// plain literal. Line ends inside it stay, so two tags asked for at once come back as "6\n72".
std::string Tool(const std::string& command) {
    std::string out = zt_test::ToolText(command);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// A file that cannot be opened gives an empty vector, not an error. Two missing files therefore
// compare equal, so a comparison of two outputs also needs a check that one of them is not empty.
std::vector<uint8_t> ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A picture with a gradient and a few flat areas.
void FillPicture(TBitmap& b, int32_t w, int32_t h) {
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = b.ScanLine(y) + 3 * x;
            // At 64 x 48 nothing wraps: 63 * 4 = 252 and 47 * 5 = 235. In wider or taller pictures
            // the cast starts again from the low byte, so x = 64 gives 0.
            p[0] = static_cast<uint8_t>(x * 4);
            p[1] = static_cast<uint8_t>(y * 5);
            p[2] = x < w / 2 ? 200 : 30;
        }
}

// The usual 64 x 48 test picture.
const TBitmap& Picture() {
    // Built at the first call and then shared by the tests of this process. It is handed out const
    // because a test that changed it would alter the input of those that run later; a test that
    // needs to change it assigns it to a bitmap of its own.
    static TBitmap b;
    if (b.Empty()) FillPicture(b, 64, 48);
    return b;
}

// Gives each test an empty folder named after the process id, so that two test programs running at
// once do not meet. Tests within one process reuse the name, which works because TearDown removes
// the folder with all it holds.
class SaveOptionsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("zt-save-options-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string File(const std::string& name) const { return (folder / name).string(); }
    // Writes straight to the named file and returns its path, ready for a tool's command line. No
    // source picture is involved here; the tests that need one call SavePictureAs instead.
    std::string Save(const std::string& name, const TSaveOptions& o, const TBitmap& picture = Picture()) {
        const std::string file = File(name);
        WritePictureWithOptions(picture, file, o, true);
        return file;
    }
    fs::path folder;
};

// Leaves the other options at their defaults, so a test sets just the field it is about. The
// resolution of 150 is what the checks on DPIX and on the JPEG expect.
TSaveOptions With(int32_t format) {
    TSaveOptions o;
    o.Format = format;
    o.DpiX = 150;
    o.DpiY = 150;
    return o;
}

}  // namespace

TEST(SavePictureNames, ExtensionsAndNameRules) {
    const char* expected[] = {".bmp", ".jpg", ".gif", ".png", ".tif", ".pcx", ".ico"};
    // The format number is the index into the list, so expected needs an entry for each format, in
    // the order of the numbers. Numbers outside the list, such as -1 and 7, fall back to ".bmp".
    for (int32_t i = 0; i < kSaveFormatCount; ++i) EXPECT_EQ(ChosenExtension(i), expected[i]);
    EXPECT_EQ(ChosenExtension(-1), ".bmp");
    EXPECT_EQ(ChosenExtension(7), ".bmp");
    EXPECT_EQ(SaveFormatOfFile("/a/b/cat.JPG"), sfJpg);
    EXPECT_EQ(SaveFormatOfFile("/a/b/cat.ico"), sfIco);
    EXPECT_EQ(SaveFormatOfFile("/a/b/cat.jpeg"), -1);  // not in the list: the box keeps its choice
    EXPECT_EQ(SaveFormatOfFile("newimage"), -1);

    // The stem is taken from the shown name, not from the typed one: "scan.tiff" first becomes
    // "scan.tif" and then "scan".
    struct Case { const char* typed; const char* ext; const char* shown; const char* stem; };
    const Case cases[] = {
        {"cat.PNG", ".jpg", "cat.jpg", "cat"},
        {"cat.jpg", ".jpg", "cat.jpg", "cat"},
        {"cat.JPG", ".jpg", "cat.jpg", "cat"},  // the comparison is exact
        {"cat", ".png", "cat", "cat"},
        {"holiday.2020", ".jpg", "holiday.2020", "holiday.2020"},
        {"v1.5.final", ".png", "v1.5.final", "v1.5.final"},
        {"scan.tiff", ".tif", "scan.tif", "scan"},
        {"raw.nef", ".png", "raw.png", "raw"},
        {".hidden", ".png", ".hidden", ".hidden"},
    };
    // Only an ending known as a picture's is exchanged or cut off. "holiday.2020" and "v1.5.final"
    // keep their last part as a piece of the name, and a name without a picture ending gets none
    // added here.
    for (const Case& c : cases) {
        EXPECT_EQ(NameForExtension(c.typed, c.ext), c.shown) << c.typed;
        EXPECT_EQ(NameWithoutPictureExtension(c.shown), c.stem) << c.typed;
    }
}

TEST(SavePictureNames, ATypedAbsolutePathNamesItsOwnFolder) {
    struct Case { const char* typed; const char* path; };
    const Case cases[] = {
        {"cat", "/home/u/Pictures/cat.jpg"},
        {"cat.png", "/home/u/Pictures/cat.jpg"},
        {"trip/cat", "/home/u/Pictures/trip/cat.jpg"},
        {"/tmp/out/cat", "/tmp/out/cat.jpg"},
        {"/tmp/out/cat.JPG", "/tmp/out/cat.jpg"},
        {"/tmp/out/v1.5", "/tmp/out/v1.5.jpg"},
    };
    // Unlike NameForExtension, the target path ends in the chosen extension even when none was
    // typed: "cat" gives "cat.jpg" and "v1.5" gives "v1.5.jpg". A relative name, with or without a
    // sub-folder, is joined to the given folder; one that starts with '/' replaces it.
    for (const Case& c : cases) EXPECT_EQ(SaveTargetPath("/home/u/Pictures/", c.typed, ".jpg"), c.path) << c.typed;
}

TEST(SavePictureNames, LabelsRoundHalvesToEven) {
    EXPECT_EQ(TrialSizeLabel(0), " Kbytes: 0");
    // The exact halves tell the rounding rules apart: rounding halves up would give 1 for 512
    // bytes and 3 for 2560. One byte more, 2561 / 1024 = 2.501, is no longer a tie and goes up to
    // 3.
    EXPECT_EQ(TrialSizeLabel(512), " Kbytes: 0");   // 0.5 -> 0
    EXPECT_EQ(TrialSizeLabel(1536), " Kbytes: 2");  // 1.5 -> 2
    EXPECT_EQ(TrialSizeLabel(2560), " Kbytes: 2");  // 2.5 -> 2
    EXPECT_EQ(TrialSizeLabel(2561), " Kbytes: 3");
    // The ratio is width * height * 3 over the file size: 3000000 / 100000 = 30. In the two small
    // cases below the divisor is one more than the size, 2 for 1 byte and 6 for 5; at 100000 bytes
    // that makes no difference to the rounded figure.
    EXPECT_EQ(CompressionLabel(1000, 1000, 100000), "Compression:  30:1");
    EXPECT_EQ(CompressionLabel(1, 1, 1), "Compression:  2:1");  // 3 / 2 = 1.5 -> 2
    EXPECT_EQ(CompressionLabel(5, 1, 5), "Compression:  2:1");  // 15 / 6 = 2.5 -> 2
}

TEST(SavePictureNames, OutputParamsFollowTheOptions) {
    // One parameter object goes through all the formats, so a value that a call failed to set
    // would show up as a leftover of the format before it.
    TIOParamsVals p;
    TSaveOptions o = With(sfBmp);
    // For a BMP the samples follow the pixel format of the bitmap passed in, one for each byte of
    // a pixel: 8 bits give 1, 16 give 2 and 32 give 4.
    SetOutputParams(p, o, pf8bit);
    EXPECT_EQ(p.SAMPLESPERPIXEL, 1);
    SetOutputParams(p, o, pf16bit);
    EXPECT_EQ(p.SAMPLESPERPIXEL, 2);
    SetOutputParams(p, o, pf32bit);
    EXPECT_EQ(p.SAMPLESPERPIXEL, 4);
    EXPECT_EQ(p.DPIX(), 150);
    // The options still ask for a BMP here, so the settings of the JPEG, PCX and TIFF writers hold
    // whatever format is chosen.
    EXPECT_TRUE(p.JPEG_PROGRESSIVE);
    EXPECT_EQ(p.PCX_COMPRESSION, 1);
    EXPECT_EQ(p.TIFF_COMPRESSION, 5);
    o = With(sfGif);
    o.GifBits = 4;
    o.GifTransparent = true;
    // The bitmap has 24 bits, yet one sample per pixel is expected: a GIF stores palette indices,
    // and GifBits sets how wide they are.
    SetOutputParams(p, o, pf24bit);
    EXPECT_EQ(p.BITSPERSAMPLE, 4);
    EXPECT_EQ(p.SAMPLESPERPIXEL, 1);
    EXPECT_TRUE(p.GIF_TRANSPARENT);
    o = With(sfIco);
    // The size index counts in steps of 16 from 16, so 0 to 3 give 16, 32, 48 and 64. Alternating
    // Ico256 with it covers both bit counts, 8 for odd indices and 24 for even ones.
    for (int32_t idx = 0; idx < 4; ++idx) {
        o.IcoSizeIndex = idx;
        o.Ico256 = idx % 2 == 1;
        SetOutputParams(p, o, pf24bit);
        EXPECT_EQ(p.ICO_SIZES[0].Width, idx * 16 + 16);
        EXPECT_EQ(p.ICO_SIZES[0].Height, idx * 16 + 16);
        EXPECT_EQ(p.ICO_BITCOUNT[0], idx % 2 == 1 ? 8 : 24);
    }
    o = With(sfPng);
    o.Png256 = true;
    SetOutputParams(p, o, pf24bit);
    EXPECT_EQ(p.SAMPLESPERPIXEL, 1);
    EXPECT_EQ(p.BITSPERSAMPLE, 8);
}

TEST_F(SaveOptionsFiles, BmpDepthsAreWrittenAsChosen) {
    // The header's bit count (offset 28) and, for 8 bits, a 256-entry colour table.
    const struct { int32_t depth; int bits; } cases[] = {{bd32, 32}, {bd24, 24}, {bd16, 16}, {bd8, 8}};
    for (const auto& c : cases) {
        TSaveOptions o = With(sfBmp);
        o.BmpDepth = c.depth;
        const std::string file = Save("depth" + std::to_string(c.bits) + ".bmp", o);
        const std::vector<uint8_t> bytes = ReadBytes(file);
        // The fixed part of the file is 14 + 40 = 54 bytes. The test must stop here on a shorter
        // file, as the lines below index into the header without checking.
        ASSERT_GT(bytes.size(), 54u);
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[28] | (bytes[29] << 8), c.bits) << c.bits;
        const std::string id = Tool("identify -format '%w %h' " + file);
        EXPECT_EQ(id, "64 48") << c.bits;
        if (c.bits == 8) {
            // Bytes 10 to 13 hold where the pixels start, low byte first. With a full table of 256
            // four-byte entries that is 54 + 1024 = 1078; a shortened table would give less.
            const uint32_t offset = bytes[10] | (bytes[11] << 8) | (bytes[12] << 16) | (bytes[13] << 24);
            EXPECT_EQ(offset, 54u + 256u * 4u);
        }
    }
    // The 8-bit picture keeps its colours closely: the palette is made for it.
    TSaveOptions o = With(sfBmp);
    o.BmpDepth = bd8;
    // ApplyBmpDepth converts the bitmap it is given, so it works on a copy; the shared picture has
    // to stay at 24 bits for the other tests.
    TBitmap reduced;
    reduced.Assign(Picture());
    ApplyBmpDepth(reduced, o);
    ASSERT_EQ(reduced.PixelFormat(), pf8bit);
    EXPECT_EQ(reduced.PaletteLength(), 256);
}

TEST_F(SaveOptionsFiles, EachFormatIsReadByItsOracle) {
    {
        TSaveOptions o = With(sfJpg);
        o.JpegQuality = 80;
        const std::string file = Save("a.jpg", o);
        EXPECT_EQ(Tool("exiftool -s3 -EncodingProcess " + file), "Progressive DCT, Huffman coding");
        // A JPEG asked for at 150 must state its unit as well, since the number alone could also
        // be read as dots per centimetre.
        EXPECT_EQ(Tool("identify -format '%w %h %x %U' " + file), "64 48 150 PixelsPerInch");
    }
    {
        const std::string file = Save("a.png", With(sfPng));
        EXPECT_NE(Tool("pngcheck -v " + file).find("24-bit RGB"), std::string::npos);
        TSaveOptions o = With(sfPng);
        o.Png256 = true;
        const std::string small = Save("b.png", o);
        const std::string check = Tool("pngcheck -v " + small);
        EXPECT_NE(check.find("8-bit palette"), std::string::npos) << check;
        EXPECT_NE(check.find("No errors"), std::string::npos) << check;
    }
    {
        TSaveOptions o = With(sfGif);
        o.GifBits = 4;
        const std::string file = Save("a.gif", o);
        const std::string info = Tool("gifsicle --info " + file);
        EXPECT_NE(info.find("64x48"), std::string::npos) << info;
        // gifsicle prints the size of a colour table in brackets. Four bits allow at most 16
        // colours, so a table of 256 would mean that GifBits was ignored.
        EXPECT_EQ(info.find("[256]"), std::string::npos) << info;
        o.GifDither = true;
        const std::string dithered = Save("b.gif", o);
        EXPECT_NE(Tool("gifsicle --info " + dithered).find("64x48"), std::string::npos);
    }
    {
        const std::string file = Save("a.tif", With(sfTif));
        const std::string info = Tool("tiffinfo " + file);
        EXPECT_NE(info.find("Compression Scheme: LZW"), std::string::npos) << info;
        EXPECT_NE(info.find("Image Width: 64 Image Length: 48"), std::string::npos) << info;
    }
    {
        // PCX is lossless: its pixels are the picture's, as pcxtoppm reads them.
        const std::string file = Save("a.pcx", With(sfPcx));
        const std::string bmp = Save("ref.bmp", With(sfBmp));
        // Both files are turned into the same plain pixel format, so equal pixels give equal bytes
        // although the PCX and the BMP differ in headers and row order.
        Tool("pcxtoppm " + file + " 2>/dev/null > " + File("pcx.ppm"));
        Tool("bmptopnm " + bmp + " 2>/dev/null > " + File("bmp.ppm"));
        EXPECT_EQ(ReadBytes(File("pcx.ppm")), ReadBytes(File("bmp.ppm")));
        // If both converters failed, both outputs would be empty and the comparison above would
        // pass, so one of them must hold something.
        EXPECT_FALSE(ReadBytes(File("pcx.ppm")).empty());
    }
    {
        TSaveOptions o = With(sfIco);
        // Index 2 is 2 * 16 + 16 = 48 pixels; index 0 below is 16. The picture itself is 64 x 48,
        // so the writer has to scale it to the square.
        o.IcoSizeIndex = 2;
        const std::string file = Save("a.ico", o);
        EXPECT_NE(Tool("icotool -l " + file).find("--width=48 --height=48 --bit-depth=24"), std::string::npos)
            << Tool("icotool -l " + file);
        o.IcoSizeIndex = 0;
        o.Ico256 = true;
        const std::string small = Save("b.ico", o);
        EXPECT_NE(Tool("icotool -l " + small).find("--width=16 --height=16 --bit-depth=8"), std::string::npos)
            << Tool("icotool -l " + small);
    }
}

// The save reads the caller's picture in place: whatever the format, the picture is as it
// was afterwards, and the file holds the bytes the component writes from its own copy.
TEST_F(SaveOptionsFiles, SavingWritesThePictureWithoutChangingIt) {
    TBitmap withAlpha;
    withAlpha.SetPixelFormat(pf32bit);
    withAlpha.SetSize(30, 20);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 30; ++x) {
            uint8_t* p = withAlpha.ScanLine(y) + 4 * x;
            // None of the values wraps: 29 * 8 = 232, 19 * 12 = 228 and, for the fourth byte, 48 *
            // 5 = 240. The fourth byte varies from pixel to pixel, so a writer that cleared it or
            // filled it in place would be noticed.
            p[0] = static_cast<uint8_t>(x * 8), p[1] = static_cast<uint8_t>(y * 12), p[2] = 90;
            p[3] = static_cast<uint8_t>((x + y) * 5);
        }
    // Goes through ScanLine row by row, so the snapshot does not depend on the order in which the
    // bitmap keeps its rows in memory.
    const auto rows = [](const TBitmap& b) {
        std::vector<uint8_t> all;
        for (int32_t y = 0; y < b.Height(); ++y) all.insert(all.end(), b.ScanLine(y), b.ScanLine(y) + b.RowLength());
        return all;
    };
    // The order matters: the second half of the test picks the JPEG, PNG and TIFF entries by their
    // indices 0, 1 and 3.
    const struct {
        int32_t format, bmpDepth;
        bool png256;
        const char* name;
    } cases[] = {{sfJpg, bd24, false, "a.jpg"}, {sfPng, bd24, false, "a.png"}, {sfPng, bd24, true, "b.png"},
                 {sfTif, bd24, false, "a.tif"}, {sfGif, bd24, false, "a.gif"}, {sfBmp, bd8, false, "a.bmp"},
                 {sfPcx, bd24, false, "a.pcx"}, {sfIco, bd24, false, "a.ico"}};
    // The cast gives both pointers the same type, which the braced list needs to deduce its own.
    for (const TBitmap* picture : {&Picture(), static_cast<const TBitmap*>(&withAlpha)}) {
        const std::vector<uint8_t> before = rows(*picture);
        for (const auto& c : cases) {
            TSaveOptions o = With(c.format);
            o.BmpDepth = c.bmpDepth;
            o.Png256 = c.png256;
            Save(c.name, o, *picture);
            EXPECT_EQ(rows(*picture), before) << c.name;
        }
    }
    // Rows of 93 bytes carry padding, which no writer may take for pixels.
    TBitmap odd;
    // 31 pixels of 3 bytes make 93, which is no multiple of 4. The 64-pixel picture has rows of
    // 192 bytes and could not show a mistake with padding.
    FillPicture(odd, 31, 17);
    for (const auto& c : {cases[0], cases[1], cases[3]}) {
        TBitmap copy;
        copy.Assign(odd);
        // The reference takes the longer way, through a copy and a TIEBitmap attached to the
        // component. The bitmap is declared before io so that it outlives the component it is
        // attached to.
        TIEBitmap converted;
        converted.CopyFromTBitmap(&copy);
        TImvoraIO io;
        // The same options and pixel format as in Save below; byte-for-byte equality can be
        // expected only while both ways share their parameters.
        SetOutputParams(io.Params(), With(c.format), pf24bit);
        io.SetAttachedIEBitmap(&converted);
        const std::string reference = File(std::string("ref-") + c.name);
        io.SaveToFile(reference);
        // SaveToFile can report a failure through this flag, and a reference cut short would make
        // the comparison below meaningless.
        ASSERT_FALSE(io.Aborting()) << c.name;
        const std::string saved = Save(c.name, With(c.format), odd);
        EXPECT_EQ(ReadBytes(saved), ReadBytes(reference)) << c.name;
    }
}

TEST_F(SaveOptionsFiles, TrialSizeIsTheFileSizeAndTheTrialFileGoes) {
    TSaveOptions o = With(sfJpg);
    o.JpegQuality = 75;
    TBitmap picture;
    FillPicture(picture, 200, 100);
    const TTrialResult r = TrialSave(picture, o, folder.string(), true, true);
    ASSERT_TRUE(r.Done) << r.Error;
    // Written with the same picture and options as the trial, so its size on disk is an
    // independent measure of the one reported.
    const std::string reference = Save("ref.jpg", o, picture);
    EXPECT_EQ(r.Size, static_cast<int64_t>(fs::file_size(reference)));
    EXPECT_EQ(r.SizeLabel, TrialSizeLabel(r.Size));
    EXPECT_EQ(r.CompressionText, CompressionLabel(200, 100, r.Size));
    ASSERT_TRUE(r.Preview);
    EXPECT_EQ(r.Preview->Width(), 200);
    // The trial works in the given folder under this name, and it must be gone once the result is
    // returned.
    EXPECT_FALSE(fs::exists(folder / "%temp.jpg"));
    // A cancelled trial reports nothing.
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(TrialSave(picture, o, folder.string(), false, true, &cancel).Done);
}

TEST_F(SaveOptionsFiles, AFailedWriteKeepsTheUsersFile) {
    // The braces close the stream at once, so the eight bytes are on disk before any save is
    // tried.
    const std::string file = File("keep.png");
    { std::ofstream(file, std::ios::binary) << "precious"; }
    // A folder already bears the target's name, and a file cannot take its place, so this save
    // must fail. The empty picture below fails for another reason, with a user's file at the
    // target.
    fs::create_directories(folder / "taken.png");
    EXPECT_THROW(SavePictureAs(Picture(), File("taken.png"), With(sfPng), {}, true), std::exception);
    TBitmap empty;
    EXPECT_THROW(SavePictureAs(empty, file, With(sfPng), {}, true), std::exception);
    EXPECT_EQ(ReadBytes(file), std::vector<uint8_t>({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    // No temporary file is left beside it.
    int32_t files = 0;
    // Each regular file adds 1. The folder "taken.png" adds 0, so the total of 1 is keep.png
    // alone.
    for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

// The picture saved is the one the editor holds, upright: a JPEG from a camera photo stored
// turned says orientation 1, and its EXIF block states the resolution chosen in the dialog,
// the one its JFIF header states, not the source's (exiftool reads both).
TEST_F(SaveOptionsFiles, AJpegFromACameraPhotoSaysOrientationOneAndOneResolution) {
    const std::string source = File("camera.jpg");
    Tool("convert -size 40x30 xc:red -density 72 -units PixelsPerInch " + source +
         " && exiftool -q -overwrite_original -n -Orientation=6 -Make=Kestrova " + source);
    // Makes sure that the source really says 6 and 72; otherwise the checks on the saved file
    // could pass without anything having been changed.
    ASSERT_EQ(Tool("exiftool -s3 -n -Orientation -XResolution " + source), "6\n72");
    TSaveOptions o = With(sfJpg);
    // The two values differ from each other and from the source's 72, so swapped axes show up as
    // well as a resolution carried over.
    o.DpiX = 150;
    o.DpiY = 200;
    const std::string saved = File("saved.jpg");
    SavePictureAs(Picture(), saved, o, source, true);
    // The maker's name shows that the source's block was carried over, and the 1 that its
    // orientation was rewritten on the way.
    EXPECT_EQ(Tool("exiftool -s3 -n -Orientation -Make " + saved), "1\nKestrova");
    EXPECT_EQ(Tool("exiftool -s3 -JFIF:XResolution -JFIF:YResolution -EXIF:XResolution -EXIF:YResolution " + saved),
              "150\n200\n150\n200");
}

TEST_F(SaveOptionsFiles, AJpegFromAJpegSourceKeepsItsExifWithOurSoftwareText) {
    const std::string source = File("source.jpg");
    Tool("convert -size 40x30 xc:red " + source + " && exiftool -q -overwrite_original -Make=Kestrova -Model=Z1 " + source);
    ASSERT_EQ(Tool("exiftool -s3 -Make " + source), "Kestrova");
    const std::string saved = File("saved.jpg");
    SavePictureAs(Picture(), saved, With(sfJpg), source, true);
    // exiftool drops the text's closing blank.
    EXPECT_EQ(Tool("exiftool -b -Software " + saved), "Zarvo Trelvane v. 6.0.11");
    EXPECT_EQ(Tool("exiftool -s3 -Make " + saved), "Kestrova");
    EXPECT_EQ(Tool("exiftool -s3 -EncodingProcess " + saved), "Progressive DCT, Huffman coding");
    // A PNG from the same source gets no EXIF; a JPEG from a PNG source neither.
    const std::string png = File("saved.png");
    SavePictureAs(Picture(), png, With(sfPng), source, true);
    // exiftool prints nothing for a tag that is absent, so an empty answer means that no maker's
    // name reached the PNG.
    EXPECT_EQ(Tool("exiftool -s3 -Make " + png), "");
}

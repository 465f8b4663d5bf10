// The built-in batch commands: the table of 39 slots and the batch list, the arithmetic of
// Resize, Crop and Add Drop Shadow, the save with its colour depth and EXIF software text, and
// every slot run on a real 24-bit picture.
#include "batch/batch_commands.h"
#include "batch/batch_watermark_setup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "coordinates_picture.h"
#include "batch/watermark.h"
#include "platform/exception.h"
#include "platform/vcl_bitmap.h"

namespace fs = std::filesystem;

namespace {

// Called first by the tests that save files, draw text or run every slot. An application that
// already exists is kept, and the statics live as long as the QApplication that refers to them.
void EnsureApp() {
    static int argc = 1;
    static char name[] = "zt_batch_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp) static QApplication app(argc, argv);
}

// Compares three bytes per pixel and does not look at the pixel format, so both pictures must be
// 24-bit. Different sizes count as different before any row is read.
bool SamePixels(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int32_t y = 0; y < a.Height(); ++y)
        if (std::memcmp(const_cast<TBitmap&>(a).ScanLine(y), const_cast<TBitmap&>(b).ScanLine(y),
                        static_cast<size_t>(a.Width()) * 3) != 0)
            return false;
    return true;
}

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// string, which is why the PCX test checks for emptiness before it looks at the first byte.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A folder for one test, removed with its contents when the test leaves its scope, also after a
// failed ASSERT. The process number separates parallel runs, and each call of rand() separates the
// folders within one run.
struct TTempFolder {
    fs::path Path;
    TTempFolder() {
        Path = fs::temp_directory_path() / ("zt_batch_" + std::to_string(::getpid()) + "_" + std::to_string(rand()));
        fs::create_directories(Path);
    }
    ~TTempFolder() {
        std::error_code ec;
        // The overload with an error code does not throw when removal fails, which matters in a
        // destructor.
        fs::remove_all(Path, ec);
    }
};

// Runs a command straight from the table with default statistics, which only the first two slots
// ask for. Exceptions pass through to the caller, as the tests of refused values need.
void RunSlot(int32_t slot, TBitmap& b, const TBatchParamsBGRA& params = {}) {
    TBatchSampleStats sample;
    BatchCommandProcs(slot)(sample, b, params);
}

TEST(BatchCommands, TheTableHoldsThirtyNineSlotsWithTheirFlags) {
    const char* names[kBatchCommandCount] = {
        "Auto Contrast", "Auto Stretch", "Auto Colors", "Auto Enhance", "Smart Flash Strong", "Smart Flash Normal",
        "Smart Flash Faint", "Reduce Hilights Strong", "Reduce Hilights Normal", "Reduce Hilights Faint",
        "Rotate 90 Right", "Rotate 90 Left", "SAVE TO FILE", "Quick Fix", "Auto Sharpen", "Remove JPG Noise",
        "Remove RGB Noise", "Clarify", "Resize", "Crop", "Add Watermark", "Quick Enhance", "Natural Skin Tones",
        "Natural Green Tones", "Auto White Balance", "Improve by Equalization", "Convert to Mac Screen",
        "Convert to Pc Screen", "Natural Sky Tones", "Add Drop Shadow", "Smart Contrast", "Smart Decontrast",
        "Smart Exposure Compensation", "Compress Midtones", "Remove Luminance Noise", "Remove Chroma Noise",
        "Auto Rotate", "Auto Dynamic Range", "Auto Decontrast"};
    for (int32_t i = 0; i < kBatchCommandCount; ++i) {
        EXPECT_STREQ(BatchCommandNames(i), names[i]) << i;
        EXPECT_NE(BatchCommandProcs(i), nullptr);
        // Only slots 0 and 1, "Auto Contrast" and "Auto Stretch", work from statistics sampled
        // beforehand.
        EXPECT_EQ(BatchCommandRequireSample(i), i <= 1) << i;
        // The flag changes between slots 13 and 14, so the order of the table carries meaning: a
        // command inserted before that point shifts the boundary.
        EXPECT_EQ(BatchCommandSynchronized(i), i >= 14) << i;
    }
    EXPECT_EQ(BatchCommandProcs(21), BatchCommandProcs(13)) << "Quick Enhance runs Quick Fix";
    TBatchScriptLibrary library;
    FillBatchLibrary(library);
    // The library is filled in slot order with the slot number as Id, so index, Id and command
    // stay interchangeable.
    ASSERT_EQ(library.Scripts.size(), 39u);
    EXPECT_EQ(library.Scripts[18]->Name, "Resize");
    EXPECT_EQ(library.Scripts[18]->Id, 18);
    EXPECT_TRUE(library.Scripts[14]->Synchronized);
    EXPECT_FALSE(library.Scripts[13]->Synchronized);
    EXPECT_TRUE(library.Scripts[1]->RequireSample);
}

// The count follows from the table: 39 commands less the 3 hidden ones, plus the PHP plugin entry,
// make 37.
TEST(BatchCommands, TheBatchListOffersThirtySevenEntriesByName) {
    EXPECT_STREQ(kBatchListEntries.front(), "Auto Rotate");
    EXPECT_STREQ(kBatchListEntries[29], "Apply Last PHP Plugin");
    EXPECT_STREQ(kBatchListEntries.back(), "SAVE TO FILE");
    std::set<std::string> seen;
    for (const char* entry : kBatchListEntries) {
        // insert reports false in second for a name already in the set, so a doubled entry fails
        // here.
        EXPECT_TRUE(seen.insert(entry).second) << entry;
        // This entry stands in the list without being a built-in command, and its lookup gives -1,
        // so it is left out of the check.
        if (std::string(entry) != "Apply Last PHP Plugin") {
            EXPECT_GE(IndexOfBatchCommand(entry), 0) << entry;
        }
    }
    for (const char* hidden : {"Auto Enhance", "Remove JPG Noise", "Quick Enhance"}) EXPECT_FALSE(seen.count(hidden));
    // Names are found without regard to case, and an unknown or empty name gives -1 rather than a
    // slot.
    EXPECT_EQ(IndexOfBatchCommand("auto decontrast"), 38);
    EXPECT_EQ(IndexOfBatchCommand("Auto Dynamic Range"), 37);
    EXPECT_EQ(IndexOfBatchCommand("AUTO CONTRAST"), 0);
    EXPECT_EQ(IndexOfBatchCommand("Apply Last PHP Plugin"), -1);
    EXPECT_EQ(IndexOfBatchCommand(""), -1);
}

TEST(BatchCommands, ResizeSizesByPercentFixedSizeAndFit) {
    struct TCase {
        int32_t width, height, w, h;
        double percent;
        int32_t mode, expectW, expectH;
    };
    // Mode 0 scales by percent: 50 % of 101 x 51 is 50.5 x 25.5, which rounds to the even 50 and
    // 26. Modes 2 and 3 take the smaller of the two scales: for 2000 x 1000 in 640 x 480 that is
    // 0.32 rather than 0.48, giving 640 x 320, and for 1000 x 2000 it is 0.24, giving 240 x 480.
    // Mode 1 takes the box as it is.
    const TCase cases[] = {
        {101, 51, 0, 0, 50, 0, 50, 26},          // halves to even
        {2000, 1000, 640, 480, 0, 2, 640, 320},  // the box's width limits
        {1000, 2000, 640, 480, 0, 2, 240, 480},  // its height limits
        {2000, 1000, 640, 480, 0, 3, 640, 320},
        {2000, 1000, 640, 480, 0, 1, 640, 480},
        {2000, 1000, 640, 480, 0, 7, 640, 480},  // unknown modes size like mode 1
    };
    for (const TCase& c : cases) {
        const TBatchResizeSize s = BatchResizeSize(c.width, c.height, c.w, c.h, c.percent, c.mode);
        EXPECT_EQ(s.Width, c.expectW) << c.width << "x" << c.height << " mode " << c.mode;
        EXPECT_EQ(s.Height, c.expectH) << c.width << "x" << c.height << " mode " << c.mode;
    }
}

TEST(BatchCommands, ResizeToFitAndFillCentresThePictureBetweenWhiteBands) {
    auto b = Coordinates(200, 100);
    // The first array is width, height and percent, the second the mode. The scale is 64 / 200 =
    // 0.32, so the picture becomes 64 x 32 and the remaining 16 rows are shared out as two bands
    // of 8.
    RunSlot(18, *b, {TBatchparamArray{int32_t{64}, int32_t{48}, 100.0}, TBatchparamArray{int32_t{3}}});
    ASSERT_EQ(b->Width(), 64);
    ASSERT_EQ(b->Height(), 48);
    // 64 × 32 in the middle: bands of 8 white rows above and below.
    for (const int32_t y : {0, 7, 40, 47}) EXPECT_EQ(b->ScanLine(y)[0 + 3 * 30], 255) << y;
    // Rows 8 and 39 are the first and last of the scaled picture. Green holds the source's row
    // number, at most 99, so a value of 255 here would mean that a white band reached too far.
    EXPECT_NE(b->ScanLine(8)[3 * 30 + 1], 255);
    EXPECT_NE(b->ScanLine(39)[3 * 30 + 1], 255);
    auto half = Coordinates(101, 51);
    RunSlot(18, *half, {TBatchparamArray{int32_t{0}, int32_t{0}, 50.0}, TBatchparamArray{int32_t{0}}});
    EXPECT_EQ(half->Width(), 50);
    EXPECT_EQ(half->Height(), 26);
}

// The arguments are the picture's size, the crop's size, the percent, the left, top, right and
// bottom margins, and the mode. Mode 0 centres a percentage, mode 1 centres a fixed size and mode
// 2 cuts off the margins; the unknown mode 5 acts like mode 1.
TEST(BatchCommands, CropKeepsACentredRectangleOrTheMargins) {
    // Half of 1000 x 800 is 500 x 400, which leaves 250 on the left and 200 at the top.
    EXPECT_EQ(BatchCropRect(1000, 800, 0, 0, 50, 0, 0, 0, 0, 0), (TRect{250, 200, 750, 600}));
    EXPECT_EQ(BatchCropRect(1000, 800, 300, 100, 0, 0, 0, 0, 0, 1), (TRect{350, 350, 650, 450}));
    EXPECT_EQ(BatchCropRect(1000, 800, 300, 100, 0, 0, 0, 0, 0, 5), (TRect{350, 350, 650, 450}));
    // The right and bottom edges are counted back from the far sides: 1000 - 30 = 970 and 800 - 40
    // = 760.
    EXPECT_EQ(BatchCropRect(1000, 800, 0, 0, 0, 10, 20, 30, 40, 2), (TRect{10, 20, 970, 760}));
    // A size above the picture's keeps the whole side instead of reaching left of it.
    EXPECT_EQ(BatchCropRect(100, 80, 150, 60, 0, 0, 0, 0, 0, 1), (TRect{0, 10, 100, 70}));
    EXPECT_EQ(BatchCropRect(100, 80, 0, 0, 150, 0, 0, 0, 0, 0), (TRect{0, 0, 100, 80}));

    auto b = Coordinates(40, 30);
    // Half of 40 x 30 is 20 x 15. The corner lies at 20 / 2 = 10 and 15 / 2 = 7.5, cut to 7.
    // Coordinates stores x in blue and y in green, so the first kept pixel tells where the crop
    // began.
    RunSlot(19, *b, {TBatchparamArray{int32_t{0}, int32_t{0}, 50.0, int32_t{0}, int32_t{0}, int32_t{0}, int32_t{0}},
                 TBatchparamArray{int32_t{0}}});
    ASSERT_EQ(b->Width(), 20);
    ASSERT_EQ(b->Height(), 15);
    // The kept corner is the picture's (10, 7), as convert -crop 20x15+10+7 keeps it.
    EXPECT_EQ(b->ScanLine(0)[0], 10);
    EXPECT_EQ(b->ScanLine(0)[1], 7);
    auto whole = Coordinates(40, 30);
    auto same = Coordinates(40, 30);
    // Mode 2 with all margins at zero must keep every pixel.
    RunSlot(19, *whole, {TBatchparamArray{int32_t{0}, int32_t{0}, 0.0, int32_t{0}, int32_t{0}, int32_t{0}, int32_t{0}},
                     TBatchparamArray{int32_t{2}}});
    EXPECT_TRUE(SamePixels(*whole, *same));
}

// Values no dialog offers, as a settings file or a script may bring them: a crop stays on the
// picture, and a picture too large for the memory is refused before it is made.
TEST(BatchCommands, OptionValuesBeyondTheDialogsAreKeptOnThePictureOrRefused) {
    // Taking INT32_MIN off the width goes beyond 32 bits, so a plain subtraction would overflow;
    // the edge must stop at 40 instead.
    EXPECT_EQ(BatchCropRect(40, 30, 0, 0, 0, 0, 0, INT32_MIN, 0, 2), (TRect{0, 0, 40, 30}));
    // Each margin is held to the picture separately: left goes to 0, top to 30 and bottom to 30.
    // The result is a rectangle without height, still on the picture.
    EXPECT_EQ(BatchCropRect(40, 30, 0, 0, 0, INT32_MIN, INT32_MAX, 0, INT32_MIN, 2), (TRect{0, 30, 40, 30}));
    // Each row asks for more pixels than memory can hold. Ten million percent is a factor of
    // 100000, so 40 x 30 would become 4,000,000 x 3,000,000 pixels, about 36 terabytes at 3 bytes
    // each.
    const struct {
        const char* What;
        int32_t Slot;
        TBatchParamsBGRA Params;
    } refused[] = {
        {"resize by ten million percent", IndexOfBatchCommand("Resize"),
         {TBatchparamArray{int32_t{1}, int32_t{1}, 1e7}, TBatchparamArray{int32_t{0}}}},
        {"resize to fit and fill a huge box", IndexOfBatchCommand("Resize"),
         {TBatchparamArray{INT32_MAX, INT32_MAX, 100.0}, TBatchparamArray{int32_t{3}}}},
        {"a picture beyond the memory, 2^30 pixels a side", IndexOfBatchCommand("Resize"),
         {TBatchparamArray{int32_t{1} << 30, int32_t{1} << 30, 100.0}, TBatchparamArray{int32_t{1}}}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.What);
        auto b = Coordinates(40, 30);
        // The refusal has to come as the program's own Exception and before the picture is
        // touched, so the width is still 40 afterwards.
        EXPECT_THROW(RunSlot(c.Slot, *b, c.Params), Exception);
        EXPECT_EQ(b->Width(), 40);
    }
    // A drop shadow's size is kept to what its dialog offers, 1 to 10 %.
    const auto shadow = [](double size) {
        auto b = Coordinates(40, 30);
        RunSlot(IndexOfBatchCommand("Add Drop Shadow"), *b,
                {TBatchparamArray{int32_t{0xFFFFFF}}, TBatchparamArray{size, int32_t{3}}});
        return b;
    };
    // The limits apply before the distance is worked out: for 40 x 30 the mean side is 35, so 10 %
    // gives 3.5, rounded to 4, and a million percent must give the same pixels.
    EXPECT_TRUE(SamePixels(*shadow(1e6), *shadow(10)));
    EXPECT_TRUE(SamePixels(*shadow(50000), *shadow(10)));
    EXPECT_TRUE(SamePixels(*shadow(-1e12), *shadow(1)));
    // Shows that the size does matter on this picture; otherwise the three equalities above would
    // hold even without limits.
    EXPECT_FALSE(SamePixels(*shadow(10), *shadow(1)));
}

TEST(BatchCommands, DropShadowDistanceAndDirections) {
    // The distance is the percentage of the mean side: (800 + 600) / 2 = 700, and 3 % of that is
    // 21. The halves further down, 2.5 and 3.5, go to the even neighbour.
    EXPECT_EQ(BatchShadowDistance(800, 600, 3), 21);
    EXPECT_DOUBLE_EQ(BatchShadowDistance(800, 600, 3) * 1.6, 33.6);
    EXPECT_EQ(BatchShadowDistance(4, 6, 50), 2) << "2.5 rounds to even";
    EXPECT_EQ(BatchShadowDistance(4, 10, 50), 4) << "3.5 rounds to even";
    // Directions 0 to 3 are top left, top right, bottom left and bottom right. A number outside
    // them falls to the bottom right, like 3.
    EXPECT_EQ(BatchShadowOffsets(5, 0), (TPoint{-5, -5}));
    EXPECT_EQ(BatchShadowOffsets(5, 1), (TPoint{5, -5}));
    EXPECT_EQ(BatchShadowOffsets(5, 2), (TPoint{-5, 5}));
    EXPECT_EQ(BatchShadowOffsets(5, 3), (TPoint{5, 5}));
    EXPECT_EQ(BatchShadowOffsets(5, 9), (TPoint{5, 5}));

    auto b = Coordinates(80, 60);
    // A flat grey of 200 over all 80 * 3 = 240 bytes of a row means that a pixel below 190 can
    // only come from the shadow.
    for (int32_t y = 0; y < 60; ++y) std::fill_n(b->ScanLine(y), 240, uint8_t{200});
    RunSlot(29, *b, {TBatchparamArray{int32_t{0xFFFFFF}}, TBatchparamArray{10.0, int32_t{3}}});
    EXPECT_EQ(b->Width(), 80);
    EXPECT_EQ(b->Height(), 60);
    // The shadow falls to the bottom right: dark pixels there, none in the top-left corner.
    int32_t darkBottomRight = 0, darkTopLeft = 0;
    // Only the blue byte is read, and dark pixels count only in two corners of 20 x 15 pixels. At
    // 10 % the shadow is moved by 7 pixels right and down, so the opposite corner has to stay free
    // of it.
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 80; ++x) {
            const bool dark = b->ScanLine(y)[3 * x] < 190;
            if (dark && x >= 60 && y >= 45) ++darkBottomRight;
            if (dark && x < 20 && y < 15) ++darkTopLeft;
        }
    EXPECT_GT(darkBottomRight, 10);
    EXPECT_EQ(darkTopLeft, 0);
    EXPECT_EQ(b->ScanLine(0)[0], 255) << "the background colour";
}

TEST(BatchCommands, RotateNinetyRightTurnsClockwiseLikeImageMagick) {
    auto b = Coordinates(5, 3);
    RunSlot(10, *b);
    ASSERT_EQ(b->Width(), 3);
    ASSERT_EQ(b->Height(), 5);
    // convert -rotate 90 (clockwise): the new pixel (x, y) is the old (y, height − 1 − x).
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            // Blue and green hold the source's x and y, so each new pixel names where it came
            // from. The new top left pixel must read (0, 2), the old bottom left one.
            const uint8_t* p = b->ScanLine(y) + 3 * x;
            EXPECT_EQ(p[0], y) << x << "," << y;
            EXPECT_EQ(p[1], 2 - x) << x << "," << y;
        }
    // Runs on the picture already turned right, so the pair also proves that no row or column is
    // lost at odd sizes.
    RunSlot(11, *b);
    EXPECT_TRUE(SamePixels(*b, *Coordinates(5, 3))) << "left undoes right";
}

// A PNG starts with an 8-byte signature, then the IHDR chunk's length and type, 4 bytes each, and
// the width and height, 4 bytes each. That puts the bit depth at byte 24 and the colour type at
// byte 25, so 26 bytes are needed; a shorter or absent file gives "short".
std::string PngDepthAndType(const fs::path& file) {
    const std::string bytes = ReadFile(file);
    if (bytes.size() < 26) return "short";
    return std::to_string(static_cast<uint8_t>(bytes[24])) + "/" + std::to_string(static_cast<uint8_t>(bytes[25]));
}

TEST(BatchCommands, SaveWritesPalettePngsUpTo256ColoursAndRgbAbove) {
    EnsureApp();
    TTempFolder folder;
    // An 8-bit palette index can name 256 colours, so 256 and 257 stand on either side of the
    // limit.
    for (const auto& [colours, header] : {std::pair{256, "8/3"}, std::pair{257, "8/2"}, std::pair{300, "8/2"}}) {
        auto b = Coordinates(colours, 1);
        for (int32_t x = 0; x < colours; ++x) {
            uint8_t* p = b->ScanLine(0) + 3 * x;
            // One byte cannot count past 255, so the column's high byte goes into green: column
            // 255 is (255, 0, 7) and column 256 is (0, 1, 7). Every column thus has a colour of
            // its own.
            p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(x >> 8), p[2] = 7;
        }
        // The upper-case extension also checks that the format is chosen without regard to case.
        const fs::path out = folder.Path / ("c" + std::to_string(colours) + ".PNG");
        RunSlot(12, *b, {TBatchparamArray{out.string()}, TBatchparamArray{}, TBatchparamArray{int32_t{90}}});
        // IHDR: bit depth 8 with colour type 3 (palette) or 2 (RGB).
        EXPECT_EQ(PngDepthAndType(out), header) << colours << " colours";
    }
}

TEST(BatchCommands, SaveCopiesTheSourceExifWithTheSoftwareTextIntoJpegs) {
    EnsureApp();
    if (std::system("which convert exiftool >/dev/null 2>&1") != 0) GTEST_SKIP() << "convert or exiftool missing";
    TTempFolder folder;
    const fs::path source = folder.Path / "source.jpg";
    // Builds a JPEG with known camera tags to serve as the EXIF source. The exiftool option stops
    // it from leaving a backup copy beside the file.
    const std::string make = "convert -size 16x16 xc:red '" + source.string() + "' && exiftool -q -overwrite_original "
                             "-Make=Kestrel -Model=K1 '" + source.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    auto b = Coordinates(16, 16);
    const fs::path jpeg = folder.Path / "out.jpg", png = folder.Path / "out.png";
    // One run writes a JPEG and a PNG from the same source, so the difference in their EXIF data
    // comes from the format alone.
    RunSlot(12, *b,
        {TBatchparamArray{jpeg.string(), png.string()}, TBatchparamArray{source.string()}, TBatchparamArray{int32_t{85}}});
    const std::string written = ReadFile(jpeg);
    // EXIF text ends with a zero byte. It is added to a std::string, so it is part of the search,
    // and the test pins down the blank just before it too.
    EXPECT_NE(written.find(std::string("Zarvo Trelvane v. 6.0.11 ") + '\0'), std::string::npos);
    EXPECT_NE(written.find("Kestrel"), std::string::npos);
    EXPECT_EQ(ReadFile(png).find("Zarvo Trelvane"), std::string::npos) << "only JPEG files take the EXIF data";
    const std::string software = "exiftool -s3 -Software '" + jpeg.string() + "' > '" + (folder.Path / "sw").string() + "'";
    ASSERT_EQ(std::system(software.c_str()), 0);
    // The version text is 24 characters long; the cut drops the trailing blank and the line end
    // that exiftool prints.
    EXPECT_EQ(ReadFile(folder.Path / "sw").substr(0, 24), "Zarvo Trelvane v. 6.0.11");
}

TEST(BatchCommands, SaveReportsANameItCannotWriteAndWritesPcx) {
    EnsureApp();
    TTempFolder folder;
    auto b = Coordinates(8, 8);
    const fs::path odd = folder.Path / "picture.xyz";
    // The format comes from the extension, so an unknown one must raise an Exception, and no empty
    // file may stay behind under that name.
    EXPECT_THROW(RunSlot(12, *b, {TBatchparamArray{odd.string()}, {}, TBatchparamArray{int32_t{80}}}), Exception);
    EXPECT_FALSE(fs::exists(odd));
    const fs::path pcx = folder.Path / "picture.pcx";
    RunSlot(12, *b, {TBatchparamArray{pcx.string()}, {}, TBatchparamArray{int32_t{80}}});
    const std::string bytes = ReadFile(pcx);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x0A) << "the PCX signature";
    // No file with the ending .part may remain beside the finished picture.
    EXPECT_FALSE(fs::exists(folder.Path / "picture.pcx.part"));
}

TEST(BatchCommands, AddWatermarkTakesItsFourteenSettings) {
    EnsureApp();
    auto b = Coordinates(320, 200);
    // A flat grey makes every changed byte a trace of the mark. A row is 320 * 3 = 960 bytes.
    for (int32_t y = 0; y < 200; ++y) std::fill_n(b->ScanLine(y), 960, uint8_t{60});
    auto before = Coordinates(1, 1);
    before->Assign(*b);
    // The order is fixed: two text lines, colour, font name, transparence, size, four style flags,
    // two switches, anchor and margin. The set-up goes by position, so two exchanged values of the
    // same type would not be noticed by the compiler.
    TBatchparamArray p = {std::string("Zarvo"), std::string(""), int32_t{0xFFFFFF}, std::string("DejaVu Sans"),
                          int32_t{0}, int32_t{20}, int32_t{1}, int32_t{0}, int32_t{0}, int32_t{0}, int32_t{0},
                          int32_t{1}, int32_t{waTopLeft}, 2.0};
    RunSlot(20, *b, {p});
    // Top left inside the 2 % margins: the top rows change, the bottom ones stay.
    int32_t topChanged = 0, bottomChanged = 0;
    for (int32_t y = 0; y < 200; ++y) {
        const bool changed = std::memcmp(b->ScanLine(y), before->ScanLine(y), 960) != 0;
        (y < 100 ? topChanged : bottomChanged) += changed;
    }
    EXPECT_GT(topChanged, 5);
    EXPECT_EQ(bottomChanged, 0);
    // 2 % of the height of 200 is 4 rows, so row 2 lies inside the margin and must be untouched.
    EXPECT_EQ(std::memcmp(b->ScanLine(2), before->ScanLine(2), 960), 0) << "4-pixel margin above the text";
}

// A stand-in of the watermark component that writes down each step of its set-up.
struct TRecordingMark {
    std::vector<std::string> steps;
    TFont font;
    struct TLines {
        TRecordingMark* mark;
        void clear() { mark->steps.push_back("lines cleared"); }
        void push_back(const std::string& line) { mark->steps.push_back("line " + line); }
    } lines{this};
    struct TBitmapSlot {
        TRecordingMark* mark;
        // Turns the plain assignment of the picture into a recorded step. Only the fact is noted,
        // not which bitmap was given.
        TBitmapSlot& operator=(TBitmap*) {
            mark->steps.push_back("bitmap");
            return *this;
        }
    } Bitmap{this};
    // Enumerations and switches arrive here as numbers too, so true is recorded as 1 and the
    // expected list spells it "Autoscale 1".
    void Step(const std::string& name, int64_t value) { steps.push_back(name + " " + std::to_string(value)); }
    void SetXMargin(int32_t v) { Step("XMargin", v); }
    void SetYMargin(int32_t v) { Step("YMargin", v); }
    void SetAlignedto(TWatermarkAlign v) { Step("Alignedto", v); }
    void SetBlendMode(TWatermarkBlendMode v) { Step("BlendMode", v); }
    void SetShadowPercent(uint32_t v) { Step("ShadowPercent", v); }
    TLines& WatermarkLines() { return lines; }
    // Records each request for the font, not what is set on it. The expected list holds "font"
    // once, so the set-up must fetch it once, and the test reads the values from the font
    // afterwards.
    TFont& WatermarkFont() {
        steps.push_back("font");
        return font;
    }
    void SetTransparence(uint32_t v) { Step("Transparence", v); }
    void SetAutoscale(bool v) { Step("Autoscale", v); }
    void SetShadowmode(TWatermarkShadowMode v) { Step("Shadowmode", v); }
    void SetYMarginPercent(int32_t v) { Step("YMarginPercent", v); }
    void SetXMarginPercent(int32_t v) { Step("XMarginPercent", v); }
    void SetNumberofPasses(uint32_t v) { Step("NumberofPasses", v); }
    void Render() { steps.push_back("render"); }
};

TEST(BatchCommands, AddWatermarkSetsUpItsComponentStepByStepThenDraws) {
    TBitmap picture;
    TBatchparamArray p = {std::string("one"), std::string("two"), int32_t{0x123456}, std::string("DejaVu Serif"),
                          int32_t{30}, int32_t{14}, int32_t{1}, int32_t{0}, int32_t{1}, int32_t{0}, int32_t{1},
                          int32_t{1}, int32_t{waTopLeft}, 2.5};
    TRecordingMark mark;
    SetUpAndRenderBatchWatermark(mark, p, picture);
    // Fixed defaults come first and the settings from p after them, which is why Alignedto appears
    // twice: bottom centre, then the anchor asked for. The margin of 2.5 % rounds to the even 2.
    // The picture is handed over late, and render has to be last because it draws with everything
    // set before it.
    const std::vector<std::string> expected = {
        "XMargin 4", "YMargin 4", "Alignedto " + std::to_string(waBottomCenter), "BlendMode " + std::to_string(wbwatercolor),
        "ShadowPercent 7", "lines cleared", "line one", "line two", "font", "Transparence 30", "Autoscale 1",
        "Shadowmode " + std::to_string(wsbottomright), "Alignedto " + std::to_string(waTopLeft),
        "YMarginPercent 2", "XMarginPercent 2", "bitmap", "NumberofPasses 1", "render"};
    EXPECT_EQ(mark.steps, expected);
    EXPECT_EQ(mark.font.Color, TColor{0x123456});
    EXPECT_EQ(mark.font.Name, "DejaVu Serif");
    EXPECT_EQ(mark.font.Size(), 14);
    // The four style flags are 1, 0, 1, 0, and only the first and third are set, giving bold and
    // underline.
    EXPECT_EQ(mark.font.Style, (TFontStyles{fsBold, fsUnderline}));

    // No shadow, no autosize; an anchor past the nine keeps the bottom centre; 3.5 % rounds to 4.
    p[10] = int32_t{0};
    p[11] = int32_t{0};
    p[12] = int32_t{waTopRight + 1};
    p[13] = 3.5;
    TRecordingMark plain;
    SetUpAndRenderBatchWatermark(plain, p, picture);
    // With an invalid anchor the second Alignedto step is missing, so the list is one shorter and
    // YMarginPercent moves from index 13 to 12.
    ASSERT_EQ(plain.steps.size(), expected.size() - 1);
    EXPECT_EQ(plain.steps[10], "Autoscale 0");
    EXPECT_EQ(plain.steps[11], "Shadowmode " + std::to_string(wsnone));
    EXPECT_EQ(plain.steps[12], "YMarginPercent 4");
}

TEST(BatchCommands, EverySlotRunsOnA24BitPicture) {
    EnsureApp();
    for (int32_t slot = 0; slot < kBatchCommandCount; ++slot) {
        if (slot == 12) continue;  // the save has its own tests
        auto b = Coordinates(48, 32);
        // Goes through TBatchScript instead of calling the command directly, so the way from
        // script to command is covered too. The script gets a bare pointer to the picture, which b
        // owns and which must live until ExecuteScript returns.
        TBatchScript script;
        script.Id = slot;
        script.RequireSample = BatchCommandRequireSample(slot);
        script.AddImageProc(BatchCommandProcs(slot));
        script.Bitmap = b.get();
        // Only Resize, Crop and Add Drop Shadow are given settings. All other slots, Add Watermark
        // among them, run with empty Params and must cope with that without throwing.
        if (slot == 18) script.Params = {TBatchparamArray{int32_t{24}, int32_t{16}, 50.0}, TBatchparamArray{int32_t{0}}};
        if (slot == 19)
            script.Params = {TBatchparamArray{int32_t{20}, int32_t{10}, 50.0, int32_t{0}, int32_t{0}, int32_t{0}, int32_t{0}},
                             TBatchparamArray{int32_t{1}}};
        if (slot == 29) script.Params = {TBatchparamArray{int32_t{0xFFFFFF}}, TBatchparamArray{5.0, int32_t{3}}};
        EXPECT_NO_THROW(script.ExecuteScript()) << BatchCommandNames(slot);
        EXPECT_GT(b->Width(), 0) << BatchCommandNames(slot);
        // Later commands in a batch work on the same bitmap, so each one has to hand it on as
        // 24-bit.
        EXPECT_EQ(b->PixelFormat(), pf24bit) << BatchCommandNames(slot);
        if (slot == 3) EXPECT_TRUE(SamePixels(*b, *Coordinates(48, 32))) << "Auto Enhance changes nothing";
    }
}

}  // namespace

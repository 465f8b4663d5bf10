// The browser's helper routines: the filter and extension tables, natural order, the range
// percentage, inclusive hits, fitting sizes in single precision, the EXIF orientation table
// against ImageMagick's -auto-orient, the cache key, the loader's colour switch, the
// printer page helpers, drawing a bitmap stretched onto a page and freeing owned lists.
#include "browser/browser_utils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <QImage>
#include <QPainter>

#include "imaging/ie_bitmap.h"
#include "io/icc.h"
#include "io/imvora_io.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"
#include "tests/scoped_value.h"
#include "tests/test_tools.h"
#include "tests/upright_photos.h"

namespace fs = std::filesystem;

namespace {

struct FilterCase {
    const char* ext;
    const char* filter;
    bool matches;
};

// A filter is compared as one whole: "*.jpg;*.png" is not split and so does not match even .jpg.
// Letter case is ignored in extensions but not in the group name, so "[raw files]" finds nothing.
// "*.*" takes everything, an empty extension included, while a bare "*" is no wildcard.
TEST(BrowserUtils, ExtensionFiltersNameOneExtensionIgnoringCase) {
    const FilterCase cases[] = {
        {".JPG", "*.jpg", true},          {".jpg", "*.jpg;*.png", false}, {".NEF", "[RAW FILES]", true},
        {".nef", "[raw files]", false},   {".png", "*.*", true},          {"", "*.*", true},
        {".jpeg", "*.jpg", false},        {".DNG", "[RAW FILES]", true},  {".jpg", "[RAW FILES]", false},
        {".Tif", "*.TIF", true},          {".tif", "*", false},
    };
    for (const FilterCase& c : cases) EXPECT_EQ(ExtMatchesFilter(c.ext, c.filter), c.matches) << c.ext << " " << c.filter;
    EXPECT_TRUE(FileMatchesFilter("/a/b.c/photo.JPG", "*.jpg"));
    // The dot belongs to the folder b.c, so this file has no extension; a search for the last dot
    // in the whole path would wrongly find ".c/photo".
    EXPECT_FALSE(FileMatchesFilter("/a/b.c/photo", "*.c/photo"));
}

TEST(BrowserUtils, ExtensionTablesTrimAndIgnoreCase) {
    EXPECT_TRUE(IsJpegFileExt(" .jpe "));
    EXPECT_TRUE(IsTiffFileExt(".tiff"));
    // The whole extension must agree; a known one as a mere beginning is not enough.
    EXPECT_FALSE(IsTiffFileExt(".tifff"));
    EXPECT_TRUE(IsGifFileExt(".Gif"));
    EXPECT_EQ(RawFileExts.size(), 15u);
    for (auto ext : RawFileExts) EXPECT_TRUE(IsRawFileExt(std::string(ext)));
    EXPECT_FALSE(IsRawFileExt(".jpg"));
    // The high index bounds the entries searched.
    EXPECT_FALSE(IsExtInTable(".TIFF", TiffFileExts, 0));
    // The bound is inclusive: with 0 the first entry alone is looked at, with 1 the second is
    // reached too, and that is where .TIFF is found.
    EXPECT_TRUE(IsExtInTable(".TIFF", TiffFileExts, 1));
}

struct NaturalCase {
    const char* a;
    const char* b;
    bool splitExtension;
    int sign;
};

// Runs of equal value are told apart by their zeros, so x7 comes before x007. The twenty-digit
// numbers are beyond a signed 64-bit integer and must still differ by their last digit. Without
// the extension split IMG2 and img2 tie, while with it a.jpg sorts after a.JPG.
TEST(BrowserUtils, NaturalOrderComparesDigitRunsByValue) {
    const NaturalCase cases[] = {
        {"img2.jpg", "img10.jpg", true, -1}, {"a.jpg", "a.JPG", true, 1},  {"IMG2", "img2", false, 0},
        {"x7", "x007", false, -1},           {"a10b", "a10c", false, -1},  {"010", "9", false, 1},
        {"", "", false, 0},                  {"", "a", false, -1},         {"", "", true, 0},
        {".b", ".a", true, 1},               {"file99", "file100", false, -1},
        {"n12345678901234567890", "n12345678901234567891", false, -1}, {"B", "a", false, 1},
    };
    for (const NaturalCase& c : cases) {
        const int result = NaturalCompare(c.a, c.b, c.splitExtension);
        EXPECT_EQ(SignOf(result), c.sign) << c.a << " vs " << c.b;
        // Swapping the arguments must turn the sign round, or a sort using this comparison would
        // have no consistent order. Just the sign is compared, as the size of the result carries
        // no promise.
        EXPECT_EQ(SignOf(NaturalCompare(c.b, c.a, c.splitExtension)), -c.sign) << c.b << " vs " << c.a;
    }
}

// The position itself counts as reached, so the share is (position - first + 1) / (last - first +
// 1): 5 in 1..10 gives 5/10, or 50, and 3 in 3..3 gives 100. A range whose last lies before its
// first gives 0 rather than a division by zero.
TEST(BrowserUtils, PercentOfRangeRoundsHalvesToEven) {
    struct Case {
        int position, first, last, percent;
    } const cases[] = {
        {5, 1, 10, 50}, {3, 3, 3, 100}, {7, 5, 4, 0}, {0, 5, 4, 0}, {1, 1, 8, 12},  // 12.5 -> 12
        {3, 1, 8, 38},                                                              // 37.5 -> 38
        {1, 1, 200, 0},                                                             // 0.5 -> 0
        {3, 1, 200, 2},                                                             // 1.5 -> 2
        {10, 1, 10, 100},
    };
    for (const Case& c : cases) EXPECT_EQ(PercentOfRange(c.position, c.first, c.last), c.percent) << c.position << " in " << c.first << ".." << c.last;
}

// The edge points (30,40) count as inside and hits end one pixel further on, at 31 or 41. The
// stretched drawing tested below treats its rectangle differently: there the right and bottom
// edges stay outside.
TEST(BrowserUtils, PointInRectIncludesTheRightAndBottomEdges) {
    const TRect r{10, 20, 30, 40};
    struct Case {
        TPoint p;
        bool inside;
    } const cases[] = {{{10, 20}, true}, {{30, 40}, true}, {{31, 40}, false}, {{30, 41}, false},
                       {{9, 25}, false}, {{20, 19}, false}, {{20, 30}, true}};
    for (const Case& c : cases) EXPECT_EQ(PointInRectInclusive(c.p, r), c.inside) << c.p.X << "," << c.p.Y;
}

// The side that reaches its limit first sets the scale. For 3 x 1 into 100 x 10 the full width
// would need a height of 33, so the height of 10 decides and the width becomes 30.
TEST(BrowserUtils, FitSizeIntoKeepsTheAspectInSinglePrecision) {
    struct Case {
        int w, h, maxW, maxH, outW, outH;
    } const cases[] = {
        {4000, 3000, 100, 100, 100, 75},
        {3000, 4000, 100, 100, 75, 100},
        {80, 60, 100, 100, 100, 75},   // fitting enlarges: the item keeps small pictures itself
        {200, 100, 101, 101, 101, 50}, // 50.5 -> 50, ties to even
        {200, 100, 103, 103, 103, 52}, // 51.5 -> 52
        {100, 200, 101, 101, 50, 101},
        {3, 1, 100, 10, 30, 10},
        // 1/3 in single precision is 0.333333343, so 10 / ratio is 29.9999991 -> 30 and
        // 100 x 0.333333343 = 33.33 -> 33.
        {1, 3, 100, 100, 33, 100},
    };
    for (const Case& c : cases) {
        // The size is changed in place, so copies are passed and the case keeps its numbers for
        // the failure message.
        int w = c.w, h = c.h;
        FitSizeInto(w, h, c.maxW, c.maxH);
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h << " into " << c.maxW << "x" << c.maxH;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h << " into " << c.maxW << "x" << c.maxH;
    }
}

TEST(BrowserUtils, SmallHelpers) {
    // Each channel becomes 255 minus itself: 0 to 255, 128 to 127, 255 to 0.
    EXPECT_EQ(InvertColor(RGB(0, 128, 255)), RGB(255, 127, 0));
    std::vector<std::string> list = {"One"};
    // Found in spite of its capitals, so nothing is added and the first spelling stays.
    AddUniqueText("ONE", list);
    AddUniqueText("two", list);
    EXPECT_EQ(list, (std::vector<std::string>{"One", "two"}));
    // Starts with an entry of its own, so that a copy which appended instead of replacing would
    // show as three entries.
    std::vector<std::string> target = {"x"};
    CopyStringsInto(list, target);
    EXPECT_EQ(target, list);
    EXPECT_EQ(SignOf(-5), -1);
    EXPECT_EQ(SignOf(0), 0);
    EXPECT_EQ(SignOf(7), 1);
    std::vector<int> v = {1, 2};
    EXPECT_TRUE(IsValidListIndex(&v, 1));
    EXPECT_FALSE(IsValidListIndex(&v, 2));
    EXPECT_FALSE(IsValidListIndex(&v, -1));
    // The type has to be written out here, because it cannot be deduced from nullptr.
    EXPECT_FALSE(IsValidListIndex<std::vector<int>>(nullptr, 0));
}

// A picture whose every pixel differs, as a PPM file; the eight orientations of it turned by
// ImageMagick's -auto-orient (which follows the EXIF definition) are the reference.
TEST(BrowserUtils, ExifOrientationTurnsAsTheExifDefinitionSays) {
    const fs::path dir = fs::temp_directory_path() / ("zt_browser_orient_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string source = (dir / "source.png").string();
    // Red grows with the column and green with the row, so a mirrored or turned picture differs
    // from the source. The unequal sides make a missing swap of width and height show at once.
    zt_test::RunRequired("convert -size 5x3 xc: -fx 'r=i/4;g=j/2;b=0.5' -depth 8 '" + source + "'");
    // In the order of the EXIF values 1 to 8, so orientation 6 takes names[5], RightTop.
    const char* const names[] = {"TopLeft", "TopRight", "BottomRight", "BottomLeft",
                                 "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string tagged = (dir / ("o" + std::to_string(orientation) + ".png")).string();
        const std::string upright = (dir / ("u" + std::to_string(orientation) + ".png")).string();
        // The -orient option just sets the tag; -auto-orient then turns the pixels by it. The
        // source itself is left as it is for the next round.
        zt_test::RunRequired("convert '" + source + "' -orient " + names[orientation - 1] + " -auto-orient '" + upright + "'");
        TIEBitmap picture, expected;
        TImvoraIO io;
        io.SetAttachedIEBitmap(&picture);
        io.LoadFromFile(source);
        pixovane::ApplyExifOrientation(picture, orientation);
        TImvoraIO reference;
        reference.SetAttachedIEBitmap(&expected);
        reference.LoadFromFile(upright);
        // The sizes must agree before the rows are compared: these checks end the test at a
        // mismatch, so no row is read beyond its end.
        ASSERT_EQ(picture.Width(), expected.Width()) << orientation;
        ASSERT_EQ(picture.Height(), expected.Height()) << orientation;
        // Compares three bytes per pixel and leaves out any padding at the end of a row, whose
        // content means nothing.
        for (int y = 0; y < picture.Height(); ++y)
            ASSERT_EQ(0, std::memcmp(picture.GetScanline(y), expected.GetScanline(y), 3 * picture.Width()))
                << "orientation " << orientation << " row " << y;
    }
    fs::remove_all(dir);
}

TEST(BrowserUtils, FileKeyChangesWithTheTimeToTheNanosecondAndNotWithTheLocale) {
    // The moment is built on the system clock, which counts in UTC, and then converted to the file
    // clock, so the expected text is the same in every time zone.
    const auto time = fs::file_time_type::clock::from_sys(std::chrono::sys_days{std::chrono::year{2006} / 5 / 14} +
                                                         std::chrono::hours{17} + std::chrono::minutes{3} +
                                                         std::chrono::seconds{59} + std::chrono::nanoseconds{123456789});
    // Path, time and size follow each other with no separator: the last four digits, 1234, are the
    // size, and the nine before them are the nanoseconds.
    EXPECT_EQ(MakeFileIDString("/p/a.jpg", 1234, time), "/p/a.jpg2006-05-14 17:03:59.1234567891234");
    EXPECT_NE(MakeFileIDString("/p/a.jpg", 1234, time), MakeFileIDString("/p/a.jpg", 1234, time + std::chrono::nanoseconds{1}));
    EXPECT_NE(MakeFileIDString("/p/a.jpg", 1234, time), MakeFileIDString("/p/A.jpg", 1234, time));
    // Holds until the end of the test. A decimal comma in the key would give an unchanged file
    // another key as soon as the locale changed.
    zt_test::TDecimalCommaLocale german;
    EXPECT_EQ(MakeFileIDString("/p/a.jpg", 1234, time), "/p/a.jpg2006-05-14 17:03:59.1234567891234");
}

TEST(BrowserUtils, TheBrowserLoaderLeavesTheColourSwitchOffOnEveryWayOut) {
    const fs::path dir = fs::temp_directory_path() / ("zt_browser_load_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string good = (dir / "good.png").string(), bad = (dir / "bad.png").string();
    zt_test::RunRequired("convert -size 7x5 xc:red '" + good + "'");
    std::ofstream(bad) << "not a picture at all";
    TIEBitmap picture;
    LoadPictureInto(picture, good);
    EXPECT_EQ(picture.Width(), 7);
    EXPECT_FALSE(ApplyICCOnLoad);
    // A loader of the test's own, so that its settings can still be read after the failed load.
    TImvoraIO io;
    io.SetAttachedIEBitmap(&picture);
    try {
        // Whether this throws is left open; what counts is the state of the switch afterwards, on
        // either way out.
        LoadPictureForBrowser(io, bad);
    } catch (const std::exception&) {
    }
    EXPECT_FALSE(ApplyICCOnLoad);
    // The loader's own setting is checked as well as the program-wide one, since a later load with
    // the same object would meet it.
    EXPECT_EQ(io.Params().ApplyICC, -1);
    fs::remove_all(dir);
}

// The EXIF thumbnail as exiftool extracts it, measured by ImageMagick's identify.
std::string ThumbnailSize(const std::string& file) {
    // The thumbnail's bytes go straight through the pipe, and the answer is a text such as
    // 170x100.
    return zt_test::ToolOutput("exiftool -b -ThumbnailImage '" + file + "' | identify -format '%wx%h' - 2>/dev/null");
}

TEST(BrowserUtils, ExifThumbnailsAreRebuiltWhenTheirAspectIsOffByMoreThanAThird) {
    const fs::path dir = fs::temp_directory_path() / ("zt_browser_exif_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string d = dir.string() + "/";
    zt_test::RunRequired("convert -size 170x100 xc:blue '" + d + "t170.jpg' && convert -size 160x100 xc:blue '" + d + "t160.jpg'");
    // Picture 2.0, thumbnail 1.7: a gap of exactly 0.3 keeps it.
    zt_test::RunRequired("convert -size 400x200 xc:red '" + d + "keep.jpg' && exiftool -q -overwrite_original '-ThumbnailImage<=" + d + "t170.jpg' '" + d + "keep.jpg'");
    // Picture 2.0, thumbnail 1.6: the gap of 0.4 is over the limit, so this one is rebuilt even
    // without being forced.
    zt_test::RunRequired("convert -size 400x200 xc:red '" + d + "redo.jpg' && exiftool -q -overwrite_original '-ThumbnailImage<=" + d + "t160.jpg' '" + d + "redo.jpg'");
    // Read after exiftool has finished with the file. An unchanged time then shows that a
    // thumbnail worth keeping causes no rewriting at all.
    const auto before = fs::last_write_time(d + "keep.jpg");
    RebuildExifThumbnail(d + "keep.jpg", false);
    EXPECT_EQ(ThumbnailSize(d + "keep.jpg"), "170x100");
    EXPECT_EQ(fs::last_write_time(d + "keep.jpg"), before);
    RebuildExifThumbnail(d + "redo.jpg", false);
    EXPECT_EQ(ThumbnailSize(d + "redo.jpg"), "160x80");  // the longer side kept, the picture's aspect
    // With true the rebuild happens whatever the gap: the width of 170 stays and the picture's
    // aspect of 2.0 gives a height of 85.
    RebuildExifThumbnail(d + "keep.jpg", true);
    EXPECT_EQ(ThumbnailSize(d + "keep.jpg"), "170x85");
    // After a lossless quarter turn the thumbnail turns with the picture.
    RotateExifThumbnail(d + "redo.jpg", 90);
    EXPECT_EQ(ThumbnailSize(d + "redo.jpg"), "80x160");
    EXPECT_EQ(zt_test::ToolOutput("identify -format '%wx%h' '" + d + "redo.jpg'"), "400x200");  // the picture itself untouched
    fs::remove_all(dir);
}

// Its page sizes depend on the orientation set before, so the page setup gets the landscape
// figures just when it turns the page first and reads the sizes afterwards. With fail set, the
// physical size throws as a missing printer might.
struct FakePrinter : TPrinterMetrics {
    bool landscape = false;
    bool fail = false;
    void SetLandscape(bool value) override { landscape = value; }
    TPoint PhysicalPageSize() override {
        if (fail) throw std::runtime_error("no printer");
        return landscape ? TPoint{3300, 2550} : TPoint{2550, 3300};
    }
    TPoint PrintingOffset() override { return {50, 60}; }
    // 256 is a power of two, so sizes such as 0.5 / 256 inch come back as exact halves of a pixel
    // and the rounding tests below do not hang on floating-point error.
    TPoint Resolution() override { return {256, 300}; }
    TPoint PageSize() override { return landscape ? TPoint{3200, 2430} : TPoint{2450, 3180}; }
};

TEST(BrowserUtils, PrinterPageAndCentredRectangle) {
    // These are the values at program start. They hold here because tests that change the page put
    // it back.
    EXPECT_EQ(PrinterDpiX, 200);
    EXPECT_EQ(PrinterPageWidth, 2000);
    TRect rect;
    CenteredPrintRect(rect, 2.5, 1.0);  // 500 x 200 on a 2000 x 2000 page
    // Centred both ways: (2000 - 500) / 2 = 750 on the left and (2000 - 200) / 2 = 900 at the top.
    EXPECT_EQ(rect, (TRect{750, 900, 1250, 1100}));
    // The page read below is the whole program's: the values before it come back at the end.
    using zt_test::TScopedValue;
    TScopedValue dpiX(PrinterDpiX), dpiY(PrinterDpiY), physW(PrinterPhysWidth), physH(PrinterPhysHeight),
        pageW(PrinterPageWidth), pageH(PrinterPageHeight);
    TScopedValue offX(PrinterOffsetX), offY(PrinterOffsetY), restW(PrinterRestWidth), restH(PrinterRestHeight);
    FakePrinter printer;
    // 6 by 4 is wider than tall, so the page must be turned; the sizes checked next are the
    // landscape ones.
    SetupPrinterPage(printer, 6, 4);
    EXPECT_TRUE(printer.landscape);
    EXPECT_EQ(PrinterPhysWidth, 3300);
    EXPECT_EQ(PrinterPageWidth, 3200);
    EXPECT_EQ(PrinterPageHeight, 2430);
    EXPECT_EQ(PrinterRestWidth, 2550 - 50);
    // The height is 3 x 300 = 900 pixels on a page of 2430, so the top is (2430 - 900) / 2 = 765;
    // the empty width sits in the middle, at 1600.
    CenteredPrintRect(rect, 0.5 / 256, 3);  // half a pixel rounds to 0, to even
    EXPECT_EQ(rect, (TRect{1600, 765, 1600, 1665}));
    CenteredPrintRect(rect, 1.5 / 256, 3);  // one and a half to 2
    EXPECT_EQ(rect, (TRect{1599, 765, 1601, 1665}));
    printer.fail = true;
    // The printer's exception must not come out of the setup; the physical size falls back to 1000
    // x 1000 and no landscape figure from the call before is left in it.
    SetupPrinterPage(printer, 4, 6);
    EXPECT_EQ(PrinterPhysWidth, 1000);
    EXPECT_EQ(PrinterPhysHeight, 1000);
}

// A 3 x 2 bitmap (odd width: its rows are padded) of six colours every format holds
// exactly, stretched tenfold into a page: each pixel must land on its own 10 x 10 block,
// and nothing outside the rectangle changes.
TEST(BrowserUtils, StretchBitmapToCanvasFillsTheRectangleFromTheWholeBitmapInEveryFormat) {
    const TColor colours[2][3] = {{clRed, clLime, clBlue}, {clYellow, clBlack, clWhite}};
    for (TPixelFormat format : {pf24bit, pf32bit, pf16bit, pf8bit, pf4bit}) {
        SCOPED_TRACE(TBitmap::BitsOf(format));
        TBitmap bitmap;
        bitmap.SetPixelFormat(format);
        // The formats with a palette get the six colours as entries, so that each pixel can be
        // stored exactly. A colour value keeps red in its lowest byte, then green, then blue.
        if (bitmap.PaletteLength() > 0) {
            std::vector<TPaletteEntry> palette;
            for (const auto& row : colours)
                for (TColor c : row)
                    palette.push_back({static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8 & 0xFF),
                                       static_cast<uint8_t>(c >> 16 & 0xFF), 0});
            bitmap.SetPaletteEntries(0, static_cast<int32_t>(palette.size()), palette.data());
        }
        bitmap.SetSize(3, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) bitmap.Canvas().SetPixels(x, y, colours[y][x]);
        QImage page(60, 50, QImage::Format_RGB32);
        page.fill(qRgb(128, 128, 128));
        {
            // The painter lives in a block of its own, so that it has finished with the page
            // before the pixels are read.
            QPainter painter(&page);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);  // the copy ignores it
            StretchBitmapToCanvas(painter, TRect{10, 20, 40, 40}, bitmap);
            StretchBitmapToCanvas(painter, TRect{50, 0, 50, 10}, bitmap);  // empty: nothing
        }
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const TColor c = colours[y][x];
                const QRgb want = qRgb(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF);
                // Two opposite corners and the middle of each block: a shift by one pixel or a
                // blend with the neighbour would show at the corners. The mask leaves the alpha
                // byte out of the comparison.
                for (auto [dx, dy] : {std::pair{0, 0}, {9, 9}, {5, 5}})
                    EXPECT_EQ(page.pixel(10 + 10 * x + dx, 20 + 10 * y + dy) & 0xFFFFFF, want & 0xFFFFFF)
                        << x << "," << y << " +" << dx;
            }
        // One point just beyond each side of the rectangle. Column 40 and row 40 stay grey, so
        // right and bottom are exclusive; the last point lies where the rectangle without width
        // was drawn.
        for (auto [x, y] : {std::pair{9, 25}, {40, 25}, {20, 19}, {20, 40}, {50, 5}})
            EXPECT_EQ(page.pixel(x, y), qRgb(128, 128, 128)) << x << "," << y;
    }
    TBitmap empty;
    QImage page(4, 4, QImage::Format_RGB32);
    page.fill(Qt::gray);
    // A bitmap that was never given a size must leave the page as it was.
    QPainter painter(&page);
    StretchBitmapToCanvas(painter, TRect{0, 0, 4, 4}, empty);
    painter.end();
    EXPECT_EQ(page.pixel(1, 1), QColor(Qt::gray).rgb());
}

TEST(BrowserUtils, FreeThumbListFreesEachObjectOnceAndEmptiesTheList) {
    // Counts its own destruction in the test's variable, so an object left alive or freed twice
    // would change the total.
    struct TCounted {
        int* freed;
        ~TCounted() { ++*freed; }
    };
    int freed = 0;
    std::vector<std::unique_ptr<TCounted>> list;
    for (int i = 0; i < 3; ++i) list.push_back(std::unique_ptr<TCounted>(new TCounted{&freed}));
    list.push_back(nullptr);  // an empty slot is passed over
    FreeThumbList(list);
    EXPECT_EQ(freed, 3);
    EXPECT_TRUE(list.empty());
    // A second call finds the list empty and must free nothing more.
    FreeThumbList(list);
    EXPECT_EQ(freed, 3);
}

}  // namespace

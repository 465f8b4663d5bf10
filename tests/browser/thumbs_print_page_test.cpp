// Contact sheets: pages per selection, the natural print size, the grid's geometry on a
// fixed page, a picture drawn into its box, a grid with no room refused, and Abort ending
// the page before its next picture with no further page.
#include "browser/thumbs_print_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "browser/shell_processor.h"
#include "browser/thumb_lists.h"
#include "platform/vcl_bitmap.h"
#include "tests/services/user_folders.h"
#include "tests/test_tools.h"

namespace {

class TListBrowser : public TShellProcessorBrowser {
public:
    TThumbLists Lists;
    TThumbLists& ThumbLists() override { return Lists; }
    TThumbEx* AddThumb(const std::string& fileName) override {
        TThumbEx* t = Lists.NewThumb(-1);
        t->SetFileName(fileName);
        t->SetInFilter(true);
        Lists.ApplyFilter("*.*");
        return t;
    }
};

TEST(ContactSheet, PagesHoldRowsTimesColumnsPicturesAndAnEmptySelectionStillOnePage) {
    struct Case { int32_t files, rows, columns, pages; };
    const Case cases[] = {{5, 2, 2, 2}, {10, 2, 2, 3}, {0, 2, 2, 1}, {4, 2, 2, 1}, {3, 0, -1, 3}};
    for (const Case& c : cases) {
        TListBrowser browser;
        for (int32_t i = 0; i < c.files; ++i) browser.AddThumb("/p/" + std::to_string(i) + ".jpg");
        TPixovaneShellProcessor shell(&browser);
        TPixovanePrintProcessor printer(&shell);
        printer.PreparePages(c.rows, c.columns, 0, 2);
        EXPECT_EQ(printer.PageCount(), c.pages) << c.files << " files";
        EXPECT_EQ(printer.FileCount(), c.files);
    }
}

TEST(ContactSheet, NaturalSizeUsesThePicturesResolutionOfAtLeast92Dpi) {
    EXPECT_EQ(NaturalPrintSize(3000, 2000, 300, 200), 2000);
    EXPECT_EQ(NaturalPrintSize(200, 150, 72, 200), 435);
    EXPECT_EQ(NaturalPrintSize(150, 200, 92, 0), 435);  // 0 dpi counts as 200
    EXPECT_EQ(NaturalPrintSize(100, 50, 93, 200), 215);
}

TEST(ContactSheet, GridGeometryOnAnEightByTenInchPage) {
    TThumbsPrintPage page;
    page.Columns = 2;
    page.Rows = 3;
    TPrintPageLayout l = page.Layout(200, 8, 10, 20, 0);
    EXPECT_EQ(l.Width, 1600);
    EXPECT_EQ(l.Height, 2000);
    EXPECT_EQ(l.MarginX, 48);
    EXPECT_EQ(l.GapX, 48);
    EXPECT_EQ(l.MarginY, 60);
    EXPECT_EQ(l.GapY, 60);
    EXPECT_EQ(l.CellSize, 566);  // min(1504 / 2 - 48, 1880 / 3 - 60)
    EXPECT_EQ(l.X0, 48 + (1600 - 2 * 614) / 2 - 48);
    EXPECT_EQ(l.Y0, 60 + (2000 - 3 * 626) / 2 - 60);
    // Three caption lines widen the row gap and shrink the boxes.
    l = page.Layout(200, 8, 10, 20, 3);
    EXPECT_EQ(l.GapY, 120);
    EXPECT_EQ(l.CellSize, 506);
    // Page sizes round half to even: 5 * 0.5 = 2.5 -> 2, 5 * 1.5 = 7.5 -> 8.
    EXPECT_EQ(page.Layout(5, 0.5, 1.5, 20, 0).Width, 2);
    EXPECT_EQ(page.Layout(5, 0.5, 1.5, 20, 0).Height, 8);
}

class ContactSheetFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = folders.Root() + "pics/";
        std::filesystem::create_directories(dir);
    }
    TThumbEx* Picture(const std::string& name, int w, int h, int dpi) {
        const std::string command = "convert -size " + std::to_string(w) + "x" + std::to_string(h) + " xc:red '" +
                                    dir + name + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        TThumbEx* t = browser.AddThumb(dir + name);
        t->PictureWidth = w;
        t->PictureHeight = h;
        t->PictureDpi = dpi;
        return t;
    }
    TTestUserFolders folders;
    std::string dir;
    TListBrowser browser;
    TPixovaneShellProcessor shell{&browser};
    TPixovanePrintProcessor printer{&shell};
};

TEST_F(ContactSheetFiles, APictureIsFittedIntoItsBoxAndCentred) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs ImageMagick";
    Picture("wide.png", 200, 100, 100);
    printer.PreparePages(1, 1, 0, 2);
    TBitmap page;
    ASSERT_TRUE(printer.RenderPage(0, page, 100, 2, 2));
    ASSERT_EQ(page.Width(), 200);
    ASSERT_EQ(page.Height(), 200);
    // S = 182: the 200 by 100 picture becomes 182 by 91 at (6, 6 + 45).
    const auto pixel = [&page](int x, int y) {
        const uint8_t* p = page.ScanLine(y) + 3 * x;
        return std::to_string(p[2]) + "," + std::to_string(p[1]) + "," + std::to_string(p[0]);
    };
    EXPECT_EQ(pixel(97, 97), "255,0,0");
    EXPECT_EQ(pixel(7, 52), "255,0,0");
    EXPECT_EQ(pixel(97, 49), "255,255,255");
    EXPECT_EQ(pixel(97, 143), "255,255,255");
    EXPECT_EQ(pixel(3, 97), "255,255,255");
    EXPECT_FALSE(printer.RenderPage(1, page, 100, 2, 2)) << "no such page";

    // Forty rows on a ten-inch page leave no room: refused, the bitmap kept.
    printer.PreparePages(40, 1, 0, 2);
    TBitmap untouched;
    EXPECT_FALSE(printer.RenderPage(0, untouched, 200, 8, 10));
    EXPECT_EQ(untouched.Width(), 0);
    EXPECT_FALSE(printer.PrintPages(8, 10, [](TBitmap&, bool) { ADD_FAILURE() << "no page"; }));
}

// A photo taken with the camera on its side is printed upright, as its thumbnail shows it: a
// 200 x 100 JPEG, red on the left, blue on the right, tagged with orientation 6 (exiftool),
// stands 91 x 182 in its box, red at the top.
TEST_F(ContactSheetFiles, APhotoIsPrintedUprightByItsExifOrientation) {
    for (const char* tool : {"convert", "exiftool"})
        if (!zt_test::ToolPresent(tool)) GTEST_SKIP() << tool << " is needed";
    const std::string file = dir + "sideways.jpg";
    zt_test::RunRequired("convert -size 100x100 xc:red -size 100x100 xc:blue +append -quality 95 '" + file + "'");
    zt_test::RunRequired("exiftool -q -n -Orientation=6 -overwrite_original '" + file + "'");
    TThumbEx* t = browser.AddThumb(file);
    t->LoadFromFile(file);  // as the browser's loader makes it: its buffer upright
    ASSERT_EQ(std::max(t->PictureWidth, t->PictureHeight), 200);
    t->PictureDpi = 100;
    printer.PreparePages(1, 1, 0, 2);
    TBitmap page;
    ASSERT_TRUE(printer.RenderPage(0, page, 100, 2, 2));
    const auto colour = [&page](int x, int y) {
        const uint8_t* p = page.ScanLine(y) + 3 * x;
        if (p[2] > 200 && p[1] > 200 && p[0] > 200) return 'w';
        if (p[2] > 180 && p[0] < 80) return 'r';
        if (p[0] > 180 && p[2] < 80) return 'b';
        return '?';
    };
    EXPECT_EQ(colour(97, 20), 'r');
    EXPECT_EQ(colour(97, 170), 'b');
    EXPECT_EQ(colour(30, 97), 'w') << "a standing picture leaves the box's sides empty";
    EXPECT_EQ(colour(165, 97), 'w');
}

TEST_F(ContactSheetFiles, AbortEndsThePageBeforeItsNextPictureAndPrintsNoOtherPage) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs ImageMagick";
    for (int i = 0; i < 6; ++i) Picture("p" + std::to_string(i) + ".png", 8, 6, 72);
    printer.PreparePages(1, 2, 0, 2);
    ASSERT_EQ(printer.PageCount(), 3);
    std::vector<int32_t> progress;
    printer.OnProgress = [&](int32_t p) {
        progress.push_back(p);
        printer.Abort();
    };
    std::vector<bool> sent;
    EXPECT_TRUE(printer.PrintPages(2, 1, [&](TBitmap&, bool last) { sent.push_back(last); }));
    EXPECT_EQ(progress, (std::vector<int32_t>{50, 100}));
    EXPECT_EQ(sent, (std::vector<bool>{true})) << "the first page only, as far as it was drawn";
    EXPECT_TRUE(printer.Stopped());
}

}  // namespace

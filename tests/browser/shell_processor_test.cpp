// The browser's file operations: which files a scope and mode pick; turning the marked
// pictures (JPEG without loss against jpegtran, others decoded and written again, copies to
// BMP where the file cannot take the turn); converting with unique names and per-picture
// parameters; target names; the Trash; progress and stopping.
#include "browser/shell_processor.h"

#include <gtest/gtest.h>

#include <chrono>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/jpeg_turn_edges.h"
#include "browser/thumb_lists.h"
#include "platform/number_text.h"
#include "tests/services/user_folders.h"
#include "tests/upright_photos.h"

namespace fs = std::filesystem;

namespace {

using zt_test::ToolText;

using V = std::vector<std::string>;

class TFakeBrowser : public TShellProcessorBrowser {
public:
    TThumbLists Lists;
    V Added;
    int32_t Updates = 0;
    TThumbLists& ThumbLists() override { return Lists; }
    void BeginUpdate() override { ++Updates; }
    TThumbEx* AddThumb(const std::string& fileName) override {
        Added.push_back(fileName);
        TThumbEx* t = Lists.NewThumb(-1);
        t->SetFileName(fileName);
        t->SetInFilter(true);
        return t;
    }
    TThumbEx* Add(const std::string& fileName) {
        TThumbEx* t = Lists.NewThumb(-1);
        t->SetFileName(fileName);
        t->SetInFilter(true);
        return t;
    }
};

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

bool HaveTools(std::initializer_list<const char*> tools) {
    for (const char* tool : tools)
        if (!Shell(std::string("command -v ") + tool + " >/dev/null 2>&1")) return false;
    return true;
}

std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TDateTime Date(int y, int m, int d, int h = 12) {
    TDateTime value = 0;
    TryEncodeDateTime(y, m, d, h, 0, 0, value);
    return value;
}

// Thumbs named a..h with the dates, states and visibility each scope tests.
TEST(ShellProcessor, ScopesAndModesPickTheirFilesInListOrder) {
    TFakeBrowser browser;
    struct Made { const char* name; TDateTime file, exif; bool selected, checked; uint8_t mark; bool visible; };
    const Made made[] = {
        {"/p/a.jpg", Date(2020, 5, 17), -1, true, true, 2, true},
        {"/p/b.jpg", Date(2020, 6, 17), Date(1969, 5, 17), false, true, 1, true},  // EXIF before 1970: file date
        {"/p/c.jpg", Date(2021, 5, 3), Date(2020, 5, 17, 8), true, false, 0, true},
        {"/p/d.jpg", Date(2019, 1, 17), Date(2020, 5, 18), false, false, 1, true},
        {"/p/e.jpg", Date(2020, 5, 17), -1, false, false, 2, false},  // filtered out of view
    };
    for (const Made& m : made) {
        TThumbEx* t = browser.Add(m.name);
        t->FileDate = m.file;
        t->ExifDate = m.exif;
        t->SetChecked(m.checked);
        t->SetRotationMark(m.mark);
    }
    browser.Lists.ApplyFilter("*.*");
    for (size_t i = 0; i < std::size(made); ++i)
        if (made[i].selected) browser.Lists.SelectThumb(static_cast<int32_t>(i));
    browser.Lists.AllThumbs[4]->SetInFilter(false);
    TPixovaneShellProcessor processor(&browser);
    processor.ReferenceDate = Date(2020, 5, 17, 12);
    processor.RangeFrom = Date(2020, 5, 10);
    processor.RangeTo = Date(2021, 6, 17);

    struct Case { int32_t scope, mode; V files; };
    const Case cases[] = {
        {0, 2, {"a", "b", "c", "d"}},
        {0, 0, {"a", "c"}},
        {0, 1, {"a", "b"}},
        {1, 2, {"a", "c"}},
        {1, 1, {"a"}},  // selected and also checked
        {2, 2, {"a", "b"}},
        {3, 2, {"a", "c", "e"}},  // the marked list holds thumbs out of view too
        {4, 2, {"a", "b"}},
        {5, 2, {"a", "c"}},
        {6, 2, {"a", "b", "d"}},
        {7, 2, {"a"}},
        {8, 2, {"a"}},
        {9, 2, {"a", "b"}},  // each of year, month and day on its own: c's day 3 is out
        {10, 2, {"a"}},
        {11, 2, {"a", "b", "c", "d"}},
        {12, 2, {"a", "c", "d"}},  // b's picture date is its file date, in June
        {15, 2, {"a", "c"}},
        {16, 2, {"a", "b", "c"}},  // d's day 18 is past the 17th
        {17, 2, {}},
        {-1, 2, {}},
        {0, 3, {}},
    };
    for (const Case& c : cases) {
        V files;
        processor.CollectFiles(files, c.scope, c.mode);
        V expected;
        for (const std::string& name : c.files) expected.push_back("/p/" + name + ".jpg");
        EXPECT_EQ(files, expected) << "scope " << c.scope << " mode " << c.mode;
    }
}

// A date range holds its first and last days whole, whatever the time of day; each of year,
// month and day is compared on its own.
TEST(ShellProcessor, ARangeHoldsItsFirstAndLastDays) {
    TFakeBrowser browser;
    struct Dated { const char* name; TDateTime date; bool in; };
    const Dated dated[] = {
        {"/p/first_dawn.jpg", Date(2020, 5, 10, 0), true},
        {"/p/first_night.jpg", Date(2020, 5, 10, 23), true},
        {"/p/before.jpg", Date(2020, 5, 9, 23), false},
        {"/p/last.jpg", Date(2020, 7, 20, 23), true},
        {"/p/after.jpg", Date(2020, 7, 21, 0), false},
        {"/p/month_before.jpg", Date(2020, 4, 15), false},
        {"/p/month_after.jpg", Date(2020, 8, 15), false},
        {"/p/year_before.jpg", Date(2019, 6, 15), false},
        {"/p/year_after.jpg", Date(2021, 6, 15), false},
    };
    for (const Dated& d : dated) {
        TThumbEx* t = browser.Add(d.name);
        t->FileDate = d.date;
        t->ExifDate = d.date;
    }
    browser.Lists.ApplyFilter("*.*");
    TPixovaneShellProcessor processor(&browser);
    processor.RangeFrom = Date(2020, 5, 10, 18);
    processor.RangeTo = Date(2020, 7, 20, 6);
    V expected;
    for (const Dated& d : dated)
        if (d.in) expected.push_back(d.name);
    for (const int32_t scope : {scFileRange, scPictureRange}) {
        V files;
        processor.CollectFiles(files, scope, 2);
        EXPECT_EQ(files, expected) << "scope " << scope;
    }
}

class ShellProcessorFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = folders.Root() + "pics/";
        fs::create_directories(dir);
    }
    TThumbEx* Add(const std::string& name, uint8_t mark = 1) {
        TThumbEx* t = browser.Add(dir + name);
        t->SetRotationMark(mark);
        browser.Lists.ApplyFilter("*.*");
        return t;
    }
    TTestUserFolders folders;
    std::string dir;
    TFakeBrowser browser;
    TPixovaneShellProcessor processor{&browser};
};

TEST_F(ShellProcessorFiles, TurnsJpegLosslesslyAndOtherFilesByRewritingOrIntoANewBmp) {
    if (!HaveTools({"convert", "jpegtran", "djpeg", "exiftool", "compare", "gifsicle"}))
        GTEST_SKIP() << "needs ImageMagick, jpegtran, djpeg, exiftool and gifsicle";
    // Whole MCUs (16 by 16 at 4:2:0), so jpegtran turns without trimming an edge.
    ASSERT_TRUE(Shell("cd '" + dir + "' && convert -size 48x32 gradient:red-blue -sampling-factor 2x2 -quality 90 a.jpg"
                    " && exiftool -q -overwrite_original -Artist=Kim a.jpg && cp a.jpg expected.jpg"
                    " && jpegtran -copy all -rotate 270 a.jpg > left.jpg && cp a.jpg b.jpg"
                    " && jpegtran -copy all -rotate 90 b.jpg > right.jpg"
                    " && convert -size 30x20 gradient:yellow-green -depth 8 c.png && convert c.png -rotate 90 c_right.png"
                    " && convert -size 10x6 xc:red -size 10x6 xc:blue -loop 0 anim.gif && convert -size 2x2 xc:white anim.bmp"
                    " && convert -size 9x7 gradient:white-black d.png"));
    std::ofstream(dir + "broken.png") << "not a picture";
    const std::string gif = ReadAll(dir + "anim.gif");
    ::chmod((dir + "c.png").c_str(), 0444);
    Add("a.jpg", 2);
    Add("b.jpg", 0);
    Add("broken.png", 2);
    Add("c.png", 0);
    Add("anim.gif", 2);
    TThumbEx* outOfView = Add("d.png", 2);
    Add("untouched.png", 1);
    outOfView->SetInFilter(false);  // filtered out since it was marked: skipped, reported
    std::vector<int32_t> progress;
    processor.OnProgress = [&](int32_t p) { progress.push_back(p); };

    const V failed = processor.RotateMarkedFiles(3, 2);

    EXPECT_EQ(failed, (V{dir + "broken.png", dir + "d.png"}));
    // Six marked files: 1/6 = 16.67 -> 17, 3/6 = 50 stays, ties go to the even neighbour.
    EXPECT_EQ(progress, (std::vector<int32_t>{17, 33, 50, 67, 83, 100}));
    EXPECT_TRUE(processor.Stopped());
    EXPECT_EQ(ToolText("djpeg '" + dir + "a.jpg' | md5sum"), ToolText("djpeg '" + dir + "left.jpg' | md5sum"));
    EXPECT_EQ(ToolText("djpeg '" + dir + "b.jpg' | md5sum"), ToolText("djpeg '" + dir + "right.jpg' | md5sum"));
    EXPECT_EQ(ToolText("exiftool -s3 -Artist '" + dir + "a.jpg'"), "Kim\n");
    // The EXIF thumbnail follows the picture: upright, now taller than wide.
    EXPECT_EQ(ToolText("exiftool -b -ThumbnailImage '" + dir + "a.jpg' | identify -format '%[fx:h>w]' -"), "1");
    // c.png was read-only: made writable and rewritten in place, turned clockwise.
    EXPECT_EQ(ToolText("compare -metric AE '" + dir + "c.png' '" + dir + "c_right.png' null: 2>&1"), "0");
    // The two-frame GIF stays; its turn goes to a new BMP beside it (anim.bmp was taken).
    EXPECT_EQ(ReadAll(dir + "anim.gif"), gif);
    EXPECT_EQ(ToolText("identify -format '%w %h' '" + dir + "anim_1.bmp'"), "6 10");
    EXPECT_EQ(browser.Added, (V{dir + "anim_1.bmp"}));
    // Every turned or failed mark is cleared; the one out of view keeps its mark.
    for (const auto& t : browser.Lists.AllThumbs)
        EXPECT_EQ(t->RotationMark, t->ShortName == "d.png" ? 2 : 1) << t->ShortName;
}

// A turned file stands as stored: EXIF orientation 1 (read with exiftool), with an EXIF
// thumbnail or without; and a turn keeps the file's date, for a JPEG and for a rewritten PNG.
TEST_F(ShellProcessorFiles, ATurnedFileGetsOrientationOneAndKeepsItsDate) {
    if (!HaveTools({"convert", "exiftool", "identify"})) GTEST_SKIP() << "needs ImageMagick and exiftool";
    ASSERT_TRUE(Shell("cd '" + dir + "' && convert -size 48x32 gradient:red-blue -sampling-factor 2x2 plain.jpg"
                    " && cp plain.jpg thumbed.jpg && convert -size 24x16 xc:red small.jpg"
                    " && exiftool -q -n -overwrite_original -Orientation=6 plain.jpg"
                    " && exiftool -q -n -overwrite_original -Orientation=6 '-ThumbnailImage<=small.jpg' thumbed.jpg"
                    " && convert -size 30x20 gradient:yellow-green picture.png"));
    for (const char* name : {"plain.jpg", "thumbed.jpg"})
        ASSERT_EQ(ToolText("exiftool -n -s3 -Orientation '" + dir + name + "'"), "6\n");
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (const char* name : {"plain.jpg", "thumbed.jpg", "picture.png"}) {
        fs::last_write_time(dir + name, old);
        Add(name, 0);
    }
    EXPECT_TRUE(processor.RotateMarkedFiles(3, 2).empty());
    for (const char* name : {"plain.jpg", "thumbed.jpg"})
        EXPECT_EQ(ToolText("exiftool -n -s3 -Orientation '" + dir + name + "'"), "1\n") << name;
    EXPECT_EQ(ToolText("identify -format '%w %h' '" + dir + "plain.jpg'"), "32 48");
    EXPECT_EQ(ToolText("identify -format '%w %h' '" + dir + "picture.png'"), "20 30");
    for (const char* name : {"plain.jpg", "thumbed.jpg", "picture.png"})
        EXPECT_EQ(fs::last_write_time(dir + name), old) << name;
}

// What a turn without loss cuts off: the rows (turned clockwise) or columns (the other way)
// past the last whole block, by the block of the file's sampling; checked against the size
// jpegtran -trim gives.
TEST_F(ShellProcessorFiles, ATurnWithoutLossCutsThePartialBlocksOfOneEdge) {
    if (!HaveTools({"convert", "jpegtran", "identify"})) GTEST_SKIP() << "needs ImageMagick and jpegtran";
    struct TCase {
        const char* name;
        const char* make;
        int32_t unitW, unitH, columns, rows;
    };
    const TCase cases[] = {
        {"s420.jpg", "-size 60x76 gradient:red-blue -sampling-factor 2x2", 16, 16, 12, 12},
        {"s422.jpg", "-size 60x76 gradient:red-blue -sampling-factor 2x1", 16, 8, 12, 4},
        {"s444.jpg", "-size 60x76 gradient:red-blue -sampling-factor 1x1", 8, 8, 4, 4},
        {"gray.jpg", "-size 60x76 gradient:white-black -colorspace Gray", 8, 8, 4, 4},
        {"whole.jpg", "-size 48x32 gradient:red-blue -sampling-factor 2x2", 16, 16, 0, 0},
        {"tiny.jpg", "-size 10x6 gradient:red-blue -sampling-factor 2x2", 16, 16, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir + c.name;
        ASSERT_TRUE(Shell("convert " + std::string(c.make) + " '" + file + "'"));
        const TJpegFrame frame = ReadJpegFrame(file);
        EXPECT_EQ(frame.UnitWidth, c.unitW);
        EXPECT_EQ(frame.UnitHeight, c.unitH);
        const TJpegEdgeLoss clockwise = JpegTurnEdgeLoss(frame, 90), other = JpegTurnEdgeLoss(frame, 270);
        EXPECT_EQ(clockwise.Rows, c.rows);
        EXPECT_EQ(clockwise.Columns, 0);
        EXPECT_EQ(other.Columns, c.columns);
        EXPECT_EQ(other.Rows, 0);
        // jpegtran's trimmed turn: the turned width is the height left, and the other way round.
        const std::string size = ToolText("identify -format '%w %h' '" + file + "'");
        int w = 0, h = 0;
        ASSERT_EQ(std::sscanf(size.c_str(), "%d %d", &w, &h), 2);
        EXPECT_EQ(ToolText("jpegtran -rotate 90 -trim '" + file + "' | identify -format '%w' -"),
                  std::to_string(h - c.rows));
        EXPECT_EQ(ToolText("jpegtran -rotate 270 -trim '" + file + "' | identify -format '%h' -"),
                  std::to_string(w - c.columns));
    }
    std::ofstream(dir + "not.jpg") << "not a picture";
    EXPECT_FALSE(JpegTurnEdgeLoss(ReadJpegFrame(dir + "not.jpg"), 90).Any());
    EXPECT_FALSE(JpegTurnEdgeLoss(ReadJpegFrame(dir + "missing.jpg"), 270).Any());
}

TEST_F(ShellProcessorFiles, AbortFiresOneLastProgressAndStopsBeforeTheNextFile) {
    if (!HaveTools({"convert"})) GTEST_SKIP() << "needs ImageMagick";
    for (const char* name : {"a.png", "b.png", "c.png"})
        ASSERT_TRUE(Shell("convert -size 4x2 xc:red '" + dir + name + "'"));
    Add("a.png", 2);
    Add("b.png", 2);
    Add("c.png", 2);
    std::vector<int32_t> progress;
    processor.OnProgress = [&](int32_t p) {
        progress.push_back(p);
        processor.Abort();
    };
    EXPECT_TRUE(processor.RotateMarkedFiles(3, 2).empty());
    EXPECT_EQ(progress, (std::vector<int32_t>{33, 100}));
    EXPECT_EQ(ToolText("identify -format '%w' '" + dir + "b.png'"), "4") << "not turned";

    progress.clear();
    EXPECT_TRUE(processor.ConvertFiles("", ".bmp", 0, 2).empty());
    EXPECT_EQ(progress, (std::vector<int32_t>{33, 100}));
    EXPECT_TRUE(fs::exists(dir + "a.bmp"));
    EXPECT_FALSE(fs::exists(dir + "b.bmp"));
}

// An icon file tells its number of pictures in the little-endian word at bytes 4 and 5: one
// picture is turned in place; 257 (bytes 1, 1) stay as they are and the turn goes to a new BMP.
TEST_F(ShellProcessorFiles, AnIconOfManyPicturesIsTurnedIntoANewBmp) {
    if (!HaveTools({"convert", "identify"})) GTEST_SKIP() << "needs ImageMagick";
    ASSERT_TRUE(Shell("cd '" + dir + "' && convert -size 16x8 xc:red -type TrueColor single.ico"
                    " && convert -size 16x8 xc:red -duplicate 256 -type TrueColor many.ico"));
    const std::string many = ReadAll(dir + "many.ico");
    ASSERT_EQ(many.substr(4, 2), std::string("\x01\x01", 2));
    Add("single.ico", 2);
    Add("many.ico", 2);
    EXPECT_TRUE(processor.RotateMarkedFiles(3, 2).empty());
    EXPECT_EQ(ToolText("identify -format '%w %h' '" + dir + "single.ico'"), "8 16");
    EXPECT_FALSE(fs::exists(dir + "single.bmp"));
    EXPECT_EQ(ReadAll(dir + "many.ico"), many);
    EXPECT_EQ(ToolText("identify -format '%w %h' '" + dir + "many.bmp'"), "8 16");
}

// The files ahead of the current one are decoded on other cores, but written only at their
// turn: a mark changed meanwhile is the one carried out, and a stop leaves later files as
// they were.
TEST_F(ShellProcessorFiles, FilesWorkedOnAheadAreWrittenInTurnAsTheirThumbsThenSay) {
    if (!HaveTools({"convert", "jpegtran", "djpeg"})) GTEST_SKIP() << "needs ImageMagick, jpegtran and djpeg";
    ASSERT_TRUE(Shell("cd '" + dir + "' && convert -size 48x32 gradient:red-blue -sampling-factor 2x2 -quality 90 a.jpg"
                    " && jpegtran -copy all -rotate 90 a.jpg > right.jpg && jpegtran -copy all -rotate 270 a.jpg > left.jpg"
                    " && for n in 1 2 4 5 6; do cp a.jpg j$n.jpg; done"));
    std::ofstream(dir + "j3.jpg") << "not a picture";
    const std::string original = ReadAll(dir + "a.jpg");
    for (const char* name : {"j1.jpg", "j2.jpg", "j3.jpg", "j4.jpg", "j5.jpg", "j6.jpg"}) Add(name, 0);
    std::vector<int32_t> progress;
    processor.OnProgress = [&](int32_t p) {
        progress.push_back(p);
        if (progress.size() == 1) browser.Lists.FindThumb(dir + "j4.jpg")->SetRotationMark(2);
        if (progress.size() == 4) processor.Abort();
    };

    EXPECT_EQ(processor.RotateMarkedFiles(3, 2), (V{dir + "j3.jpg"}));
    EXPECT_EQ(progress, (std::vector<int32_t>{17, 33, 50, 67, 100}));
    const std::string right = ToolText("djpeg '" + dir + "right.jpg' | md5sum");
    EXPECT_EQ(ToolText("djpeg '" + dir + "j1.jpg' | md5sum"), right);
    EXPECT_EQ(ToolText("djpeg '" + dir + "j2.jpg' | md5sum"), right);
    EXPECT_EQ(ToolText("djpeg '" + dir + "j4.jpg' | md5sum"), ToolText("djpeg '" + dir + "left.jpg' | md5sum"));
    EXPECT_EQ(ReadAll(dir + "j5.jpg"), original);
    EXPECT_EQ(ReadAll(dir + "j6.jpg"), original);
    for (const auto& t : browser.Lists.AllThumbs)
        EXPECT_EQ(t->RotationMark, t->ShortName == "j5.jpg" || t->ShortName == "j6.jpg" ? 0 : 1) << t->ShortName;

    // Conversions take their names at their turn: the unreadable a.png of one folder leaves
    // "a.jpg" free for the a.png of the next; after the stop nothing more is written.
    const std::string other = folders.Root() + "other/", out = folders.Root() + "converted/";
    fs::create_directories(other);
    fs::create_directories(out);
    ASSERT_TRUE(Shell("convert -size 8x8 xc:red '" + other + "a.png' && convert -size 8x8 xc:blue '" + dir +
                      "b.png' && cp '" + dir + "b.png' '" + dir + "c.png' && cp '" + dir + "b.png' '" + dir + "d.png'"));
    std::ofstream(dir + "a.png") << "not a picture";
    browser.Lists.Clear(true);
    for (const std::string& file : {dir + "a.png", other + "a.png", dir + "b.png", dir + "c.png", dir + "d.png"})
        browser.Add(file);
    browser.Lists.ApplyFilter("*.*");
    progress.clear();
    processor.OnProgress = [&](int32_t p) {
        progress.push_back(p);
        if (progress.size() == 3) processor.Abort();
    };
    EXPECT_EQ(processor.ConvertFiles(out, ".jpg", 0, 2), (V{dir + "a.png"}));
    EXPECT_EQ(progress, (std::vector<int32_t>{20, 40, 60, 100}));
    EXPECT_EQ(ToolText("identify -format '%[fx:p{0,0}.r>0.9]' '" + out + "a.jpg'"), "1")
        << "the red one, under the name left free";
    EXPECT_TRUE(fs::exists(out + "b.jpg"));
    EXPECT_FALSE(fs::exists(out + "a1.jpg"));
    EXPECT_FALSE(fs::exists(out + "c.jpg"));
    EXPECT_FALSE(fs::exists(out + "d.jpg"));
}

TEST_F(ShellProcessorFiles, ConvertNumbersTakenNamesSkipsUnreadableFilesAndKeepsEachPicturesOwnValues) {
    if (!HaveTools({"convert", "identify"})) GTEST_SKIP() << "needs ImageMagick";
    ASSERT_TRUE(Shell("cd '" + dir + "' && convert -size 8x8 xc:red -units PixelsPerInch -density 72 a.png"
                    " && convert -size 8x8 xc:blue -units PixelsPerInch -density 300 c.png"
                    " && cp a.png a.jpg && cp a.png a1.jpg"));
    std::ofstream(dir + "b.png") << "not a picture";
    Add("a.png");
    Add("b.png");
    Add("c.png");
    const std::string out = folders.Root() + "out/";
    fs::create_directories(out);
    std::ofstream(out + "c.jpg") << "taken";

    const V failed = processor.ConvertFiles(out, ".jpg", 0, 2);
    EXPECT_EQ(failed, (V{dir + "b.png"}));
    EXPECT_EQ(ReadAll(out + "a.jpg").substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(ReadAll(out + "c1.jpg").substr(0, 2), "\xFF\xD8");
    // The first picture's resolution does not stick to the next one.
    EXPECT_EQ(ToolText("identify -units PixelsPerInch -format '%[fx:int(resolution.x+0.5)]' '" + out + "a.jpg'"), "72");
    EXPECT_EQ(ToolText("identify -units PixelsPerInch -format '%[fx:int(resolution.x+0.5)]' '" + out + "c1.jpg'"), "300");
    EXPECT_EQ(processor.SaveParams.DpiX, processor.DefaultSaveParams.DpiX);

    // Without an existing destination, beside the source: a.jpg and a1.jpg are taken.
    processor.ConvertFiles(folders.Root() + "missing/", ".jpg", 1, 2);  // nothing selected
    EXPECT_FALSE(fs::exists(dir + "a2.jpg"));
    browser.Lists.SelectThumb(0);
    EXPECT_TRUE(processor.ConvertFiles(folders.Root() + "missing/", ".jpg", 1, 2).empty());
    EXPECT_EQ(ReadAll(dir + "a2.jpg").substr(0, 2), "\xFF\xD8");
}

// "Convert (Make Copy) Selected Files to": a camera photo stored turned (EXIF orientation 3,
// 6 or 8, or a TIFF's own orientation tag) is copied as the browser shows it, upright: each
// copy looks the same as its source in a viewer that honours the tag (ImageMagick's
// -auto-orient), and says orientation 1 where it says one at all (exiftool).
TEST_F(ShellProcessorFiles, ConvertedCopiesOfCameraPhotosStandAsTheirSourcesAreShown) {
    using namespace zt_test;
    V sources;
    for (const int orientation : kCameraOrientations) {
        const std::string name = "portrait" + std::to_string(orientation) + ".jpg";
        MakeCameraPhoto(dir + name, orientation);
        Add(name);
        sources.push_back(name);
    }
    MakeCameraPhoto(dir + "scan6.tif", 6);
    Add("scan6.tif");
    sources.push_back("scan6.tif");
    for (const char* extension : {".png", ".jpg", ".tif"}) {
        SCOPED_TRACE(extension);
        const std::string out = folders.Root() + "out" + extension + "/";
        fs::create_directories(out);
        EXPECT_TRUE(processor.ConvertFiles(out, extension, 0, 2).empty());
        for (const std::string& name : sources) {
            const std::string copy = out + fs::path(name).stem().string() + extension;
            ASSERT_TRUE(fs::exists(copy)) << copy;
            const TShownPicture seen = ShownByViewer(dir + name), shown = ShownByViewer(copy);
            EXPECT_EQ(shown.Width, 48) << copy;
            EXPECT_EQ(shown.Height, 64) << copy;
            EXPECT_LT(MeanDifference(shown, seen), 3.0) << copy;
            const std::string tag = OrientationTag(copy);
            EXPECT_TRUE(tag.empty() || tag == "1") << copy << ": " << tag;
        }
    }
}

TEST_F(ShellProcessorFiles, TargetNamesFromDateNumberOrNameAreMadeUnique) {
    TThumbEx* t = Add("photo.jpg");
    TryEncodeDateTime(2021, 3, 4, 5, 6, 7, t->ExifDate);
    t->ExifDate += 0.008 / 86400;
    t->FileDate = Date(2022, 1, 1);
    std::ofstream(dir + "photo.bmp") << "x";
    std::ofstream(dir + "photo_1.bmp") << "x";
    const std::string out = folders.Root() + "out";
    struct Case { TPVTargetKind kind; std::string folder; bool unique; int32_t index; std::string prefix, expected; };
    const Case cases[] = {
        {tkDate, "", false, 0, "", dir + "2021-03-04 05-06-07-008.jpg"},
        {tkDate, out, false, 0, "trip", out + "/trip_2021-03-04 05-06-07-008.jpg"},
        {tkDateThenPrefix, "", false, 0, "trip", dir + "2021-03-04 05-06-07-008_trip.jpg"},
        {tkNumber, "", false, 41, "", dir + "42.jpg"},
        {tkNumber, out + "/", false, 0, "img", out + "/img_1.jpg"},
        {tkSameName, out, false, 0, "ignored", out + "/photo.jpg"},
        {tkSameName, "", true, 0, "", dir + "photo.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(processor.BuildTargetName(dir + "photo.jpg", c.folder, c.unique, c.kind, c.index, c.prefix),
                  c.expected);
    EXPECT_EQ(TPixovaneShellProcessor::MakeUniqueFileName(dir + "photo.bmp"), dir + "photo_2.bmp");
    EXPECT_EQ(TPixovaneShellProcessor::MakeUniqueFileName(dir + "free.bmp"), dir + "free.bmp");
    // An EXIF date before 1970 is not trusted: the file date names it.
    t->ExifDate = Date(1969, 12, 31, 0);
    EXPECT_EQ(processor.BuildTargetName(dir + "photo.jpg", "", false, tkDate, 0, ""), dir + "2022-01-01 12-00-00-000.jpg");
}

TEST_F(ShellProcessorFiles, TrashTakesTheExistingFilesAndReportsNoneThatVanished) {
    fs::create_directories(folders.Root() + "data");
    std::ofstream(dir + "a.jpg") << "a";
    std::ofstream(dir + "b.jpg") << "b";
    Add("a.jpg");
    Add("b.jpg");
    Add("gone.jpg");
    browser.Lists.SelectThumb(0);
    browser.Lists.SelectThumb(2);
    EXPECT_TRUE(processor.DeleteToRecycleBin(1, 2).empty());
    EXPECT_EQ(browser.Updates, 1);
    EXPECT_FALSE(fs::exists(dir + "a.jpg"));
    EXPECT_TRUE(fs::exists(dir + "b.jpg"));
    EXPECT_EQ(ReadAll(folders.Root() + "data/Trash/files/a.jpg"), "a") << "in the Trash, not deleted";
}

}  // namespace

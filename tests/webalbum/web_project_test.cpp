// The project file: its layout, reading every version, bad files, and the bookkeeping that
// tells which pictures changed.
#include "webalbum/web_project.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <sstream>

#include "platform/exception.h"
#include "shell/services/app_paths.h"
#include "shell/services/utility_routines.h"
#include "webalbum_fixture.h"

using namespace zt_webalbum_test;

namespace {

TWebPicItem Item(int k) {
    TWebPicItem p;
    p.Published = 1;
    p.FileDate = 45000.123456789012 + k;
    p.FileSize = k == 1 ? -5 : 123456 + k;
    p.SourceName = "pic " + std::to_string(k) + ".jpg";
    p.SourcePath = "/photos/pic " + std::to_string(k) + ".jpg";
    p.SourceFolder = "/photos/";
    p.ThumbSourceName = p.SourceName;
    p.ThumbSourcePath = p.SourcePath;
    p.PictureName = "pic_" + std::to_string(k) + ".jpg";
    p.PicturePath = "/albums/a/pictures/" + p.PictureName;
    p.ThumbName = p.PictureName;
    p.ThumbPath = "/albums/a/thumbnails/" + p.ThumbName;
    p.MemoPath = "/albums/a/memos/pic_" + std::to_string(k) + ".txt";
    p.Title = k == 0 ? "Café 漢字 <b>&\"" : "Title " + std::to_string(k);
    p.PictureQuality = 86;
    p.ThumbQuality = 96;
    p.MaxWidth = 814;
    p.MaxHeight = 508;
    p.ThumbBoxWidth = 150;
    p.ThumbBoxHeight = 142;
    p.TrueColor = 1;
    p.Dither = 1;
    p.PictureWidth = 3000 + k;
    p.PictureHeight = 2000 + k;
    p.Rotation = static_cast<uint8_t>(k % 4);
    p.QuickFix = static_cast<uint8_t>(k % 2);
    return p;
}

TWebProject Sample() {
    TWebProject p;
    p.Pictures = {Item(0), Item(1)};
    p.Audio = {{"a b.mp3", "/music/a b.mp3", "a_b.mp3", "/albums/a/audio/a_b.mp3"},
               {"c.mp3", "/music/c.mp3", "c.mp3", "/albums/a/audio/c.mp3"}};
    TWebAlbumSettings& s = p.Settings;
    s.OutputFolder = "/";  // a folder on every system, as a loaded project's must be
    s.AlbumTitle = "Été";
    s.AlbumFolder = "/Été/";
    s.Copyright = "(c) me";
    s.ScreenSize = 3;
    s.FileFormat = 5;
    s.Orientation = 1;
    s.ThumbSize = 120;
    s.FontName = "Verdana";
    s.FontSize = 11;
    s.FontColor = 0x123456;
    s.BackColor = 0xABCDEF;
    s.TextureFile = "/tex/paper.jpg";
    s.PresentationPicture = "/photos/pic 0.jpg";
    s.PresentationText1 = "one";
    s.PresentationText2 = "two";
    s.TextureMode = 255;
    s.UseMemo = 1;
    s.FitToScreen = 1;
    s.TextureColored = 0;
    s.ThumbTitles = 0;
    s.ShowExif = 1;
    s.ThumbShadow = 1;
    s.ThumbBorders = 1;
    s.ThumbFrame = 1;
    s.ThumbFrameMode = 2;
    s.PictureShadow = 1;
    s.PictureFrame = 1;
    s.PictureFrameMode = 3;
    s.LinkOriginals = 1;
    s.CleanUnusedFiles = 0;
    s.SlideShow = 0;
    return p;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

// The saved sample turned into an older version: line 1 and 3, picture blocks of 24 lines
// and the settings that version did not hold cut off.
std::string OldVersion(const std::string& major, const std::string& minor, bool shortBlocks, size_t tailLinesCut) {
    TTempFolder dir;
    Sample().SaveProject(dir.Folder() + "p.wpf");
    std::vector<std::string> l = Lines(ReadFile(dir.Path / "p.wpf"));
    l[1] = "v. " + major + "." + minor;
    l[2] = major;
    l[3] = minor;
    if (shortBlocks) {
        // blocks start at 6 and are 26 lines long; drop the last two of each, from the end
        for (int b = 1; b >= 0; --b) l.erase(l.begin() + 6 + 26 * b + 24, l.begin() + 6 + 26 * b + 26);
    }
    l.resize(l.size() - tailLinesCut);
    return Join(l);
}

}  // namespace

TEST(WebProject, NewProjectsHaveTheDefaultSettings) {
    const TWebProject p;
    const TWebAlbumSettings& s = p.Settings;
    EXPECT_EQ(s.AlbumTitle, "My Album");
    EXPECT_EQ(s.AlbumFolder, s.OutputFolder + "My_Album/");
    EXPECT_EQ(s.ScreenSize, 2);
    EXPECT_EQ(s.FileFormat, 0);
    EXPECT_EQ(s.Orientation, 0);
    EXPECT_EQ(s.ThumbSize, 150);
    EXPECT_EQ(s.FontName, "Arial");
    EXPECT_EQ(s.FontSize, 9);
    EXPECT_EQ(s.FontColor, 0u);
    EXPECT_EQ(s.BackColor, 16777215u);
    EXPECT_EQ(s.TextureMode, 4);
    EXPECT_EQ(s.TextureColored, 1);
    EXPECT_EQ(s.ThumbTitles, 1);
    EXPECT_EQ(s.CleanUnusedFiles, 1);
    EXPECT_EQ(s.SlideShow, 1);
    EXPECT_EQ(s.UseMemo + s.FitToScreen + s.ShowExif + s.ThumbShadow + s.ThumbBorders + s.ThumbFrame +
                  s.ThumbFrameMode + s.PictureShadow + s.PictureFrame + s.PictureFrameMode + s.LinkOriginals,
              0);
    EXPECT_TRUE(s.Copyright.empty() && s.TextureFile.empty() && s.PresentationPicture.empty());
    EXPECT_TRUE(p.Pictures.empty() && p.Audio.empty());
}

TEST(WebProject, SavesTheLayoutLineByLineWithCrLf) {
    TTempFolder dir;
    Sample().SaveProject(dir.Folder() + "p.wpf");
    const std::string text = ReadFile(dir.Path / "p.wpf");
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    const std::vector<std::string> l = Lines(text);
    ASSERT_EQ(l.size(), 6u + 2 * 26 + 5 + 3 + 3 + 2 + 8 + 2 + 13 + 7 + 1 + 1 + 2);
    const std::vector<std::string> head = {"Web Project Format", "v. 1.5", "1", "5", "Published Pictures", "2"};
    EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 6), head);
    // first block: flag, the date with "." and 15 digits, the size, names ...
    EXPECT_EQ(l[6], "1");
    EXPECT_EQ(l[7], "45000.123456789");
    EXPECT_EQ(l[8], "123456");
    EXPECT_EQ(l[19], "Café 漢字 <b>&\"");
    EXPECT_EQ(l[31], "0");  // Rotation
    EXPECT_EQ(l[6 + 26 + 2], "-5");
    const size_t s = 6 + 52;
    const std::vector<std::string> settings = {
        "Album Settings", "/", "Été", "/Été/", "(c) me", "Picture Settings", "3", "5",
        "Thumbnail Settings", "1", "120", "Audio Settings", "2", "a b.mp3", "/music/a b.mp3", "a_b.mp3",
        "/albums/a/audio/a_b.mp3", "c.mp3", "/music/c.mp3", "c.mp3", "/albums/a/audio/c.mp3",
        "Appearence Settings", "Page settings", "Verdana", "11", std::to_string(0x123456), std::to_string(0xABCDEF),
        "/tex/paper.jpg", "/photos/pic 0.jpg", "one", "two", "255", "1", "1", "0", "0",
        "1", "1", "1", "2", "1", "3", "1", "0", "0", "1", "1"};
    EXPECT_EQ(std::vector<std::string>(l.begin() + s, l.end()), settings);
}

TEST(WebProject, SaveAndLoadGiveTheSameProject) {
    TTempFolder dir;
    const TWebProject saved = Sample();
    saved.SaveProject(dir.Folder() + "p.wpf");
    TWebProject loaded;
    ASSERT_TRUE(loaded.LoadProject(dir.Folder() + "p.wpf"));
    // dates keep the 15 digits of their text, which is how they are compared
    TWebPicList expected = saved.Pictures;
    for (TWebPicItem& p : expected) p.FileDate = std::stod(WebFileDateText(p.FileDate));
    EXPECT_EQ(loaded.Pictures, expected);
    EXPECT_EQ(loaded.Audio, saved.Audio);
    EXPECT_EQ(loaded.Settings, saved.Settings);
}

TEST(WebProject, DatesWithACommaAreRead) {
    TTempFolder dir;
    Sample().SaveProject(dir.Folder() + "p.wpf");
    std::vector<std::string> l = Lines(ReadFile(dir.Path / "p.wpf"));
    l[7] = "45000,25";
    WriteFile(dir.Path / "p.wpf", Join(l));
    TWebProject p;
    ASSERT_TRUE(p.LoadProject(dir.Folder() + "p.wpf"));
    EXPECT_EQ(p.Pictures[0].FileDate, 45000.25);
}

// Each older version reads its own block size and keeps the settings it did not hold.
struct VersionCase {
    const char* Major;
    const char* Minor;
    bool ShortBlocks;
    size_t TailCut;  // settings lines the version lacks
    bool HasStep14, HasStep15, HasStep16, HasStep17;
};
class WebProjectVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(WebProjectVersions, ReadsWhatTheVersionHoldsAndUnpublishes) {
    const VersionCase c = GetParam();
    TTempFolder dir;
    WriteFile(dir.Path / "old.wpf", OldVersion(c.Major, c.Minor, c.ShortBlocks, c.TailCut));
    TWebProject p;  // defaults differ from the sample in every later setting
    ASSERT_TRUE(p.LoadProject(dir.Folder() + "old.wpf"));
    const TWebProject sample = Sample();
    ASSERT_EQ(p.Pictures.size(), 2u);
    EXPECT_EQ(p.Pictures[1].Title, "Title 1");
    EXPECT_EQ(p.Pictures[1].PictureHeight, 2001);
    EXPECT_EQ(p.Pictures[1].Rotation, c.ShortBlocks ? 0 : 1);
    EXPECT_EQ(p.Pictures[1].QuickFix, c.ShortBlocks ? 0 : 1);
    EXPECT_EQ(p.Pictures[0].Published + p.Pictures[1].Published, 0);
    EXPECT_EQ(p.Settings.ThumbTitles, 0);  // always held
    EXPECT_EQ(p.Settings.LinkOriginals, c.HasStep14 ? 1 : 0);
    EXPECT_EQ(p.Settings.ThumbFrameMode, c.HasStep14 ? 2 : 0);
    EXPECT_EQ(p.Settings.CleanUnusedFiles, c.HasStep15 ? 0 : 1);
    EXPECT_EQ(p.Settings.SlideShow, c.HasStep16 ? 0 : 1);
    EXPECT_EQ(p.Settings.PictureShadow, c.HasStep17 ? 1 : 0);
    EXPECT_EQ(p.Audio, sample.Audio);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, WebProjectVersions,
    ::testing::Values(VersionCase{"1", "0", true, 11, false, false, false, false},
                      VersionCase{"", "", true, 11, false, false, false, false},  // empty lines: 1.0
                      VersionCase{"1", "1", true, 4, true, false, false, false},
                      VersionCase{"1", "2", false, 4, true, false, false, false},
                      VersionCase{"1", "3", false, 3, true, true, false, false},
                      VersionCase{"1", "4", false, 2, true, true, true, false},
                      VersionCase{"2", "0", true, 0, true, true, true, true},    // 24 lines, all settings
                      VersionCase{"1", "12", false, 0, true, true, true, true}));  // 1 + 12/10 = 2.2

TEST(WebProject, AFileOfAnotherKindChangesNothing) {
    TTempFolder dir;
    WriteFile(dir.Path / "x.wpf", "Something else\r\nv. 1.5\r\n");
    TWebProject p = Sample();
    EXPECT_FALSE(p.LoadProject(dir.Folder() + "x.wpf"));
    EXPECT_EQ(p.Settings, Sample().Settings);
    EXPECT_EQ(p.Pictures, Sample().Pictures);
    EXPECT_THROW(p.LoadProject(dir.Folder() + "missing.wpf"), EInOutError);
}

// Nothing but a regular file of a project's size is read, and nothing waits: a FIFO without a
// writer, a link to a device named as a project, a folder and a file beyond the largest a project
// can be are refused with a message at once, and the project stays as it was.
TEST(WebProject, SpecialFilesAndHugeFilesAreRefusedAtOnce) {
    TTempFolder dir;
    const std::string fifo = dir.Folder() + "fifo.wpf", zero = dir.Folder() + "zero.wpf", big = dir.Folder() + "big.wpf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", zero);
    fs::create_directories(dir.Path / "folder.wpf");
    Sample().SaveProject(big);
    fs::resize_file(big, kLargestWebProjectFile + 1);
    const std::string notRegular = "\". Not a regular file";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {fifo, "Cannot open file \"" + fifo + notRegular},
        {zero, "Cannot open file \"" + zero + notRegular},
        {dir.Folder() + "folder.wpf", "Cannot open file \"" + dir.Folder() + "folder.wpf\". Is a directory"},
        {big, "\"" + big + "\" is too large for a web project file."},
    };
    for (const auto& [file, message] : cases) {
        SCOPED_TRACE(file);
        TWatchdog watchdog(3, {fifo});
        TWebProject p;
        p.Settings.AlbumTitle = "Kept";
        try {
            p.LoadProject(file);
            ADD_FAILURE() << "read";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message(), message);
        }
        EXPECT_FALSE(watchdog.Fired());
        EXPECT_EQ(p.Settings.AlbumTitle, "Kept");
    }
    // A project of exactly the largest size is read (what follows its last value is not).
    fs::resize_file(big, kLargestWebProjectFile);
    TWebProject p;
    ASSERT_TRUE(p.LoadProject(big));
    EXPECT_EQ(p.Pictures.size(), 2u);
    EXPECT_EQ(p.Settings.Copyright, Sample().Settings.Copyright);
}

// A broken file is refused as a whole: nothing read before the fault is kept.
TEST(WebProject, ABrokenFileIsRefusedAndLeavesTheProjectAsItWas) {
    TTempFolder dir;
    Sample().SaveProject(dir.Folder() + "p.wpf");
    const std::vector<std::string> good = Lines(ReadFile(dir.Path / "p.wpf"));
    struct Fault {
        const char* What;
        size_t Line;
        std::string Value;
        size_t Keep;  // lines kept (0 = all)
    };
    const std::vector<Fault> faults = {
        {"picture count beyond the file", 5, "1000", 0},
        {"negative picture count", 5, "-1", 0},
        {"size that is not a number", 8, "12x", 0},
        {"empty quality", 20, "", 0},
        {"music count beyond the file", 6 + 52 + 12, "99", 0},
        {"file cut in the settings", 0, "", good.size() - 3},
        {"file cut in a picture block", 0, "", 20},
        // values that do not fit: names that would lead out of the album, kinds of file the
        // wizard does not offer, indexes and sizes beyond their ranges
        {"picture name with a folder", 9, "../../../home/u/public_html/index.jpg", 0},
        {"thumbnail source named ..", 12, "..", 0},
        {"album picture name with a folder", 14, "x/y.jpg", 0},
        {"description named ..", 18, "/tmp/..", 0},
        {"file format beyond its list", 65, "7", 0},
        {"thumbnail size 0", 68, "0", 0},
        {"music that is no music", 71, "secret.txt", 0},
        {"music taken from another file", 72, "/home/u/secret.txt", 0},
        {"font size beyond any font", 82, "100000", 0},
        {"texture that is no picture", 85, "/home/u/secret.txt", 0},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.What);
        std::vector<std::string> l = good;
        if (f.Keep) l.resize(f.Keep);
        else l[f.Line] = f.Value;
        WriteFile(dir.Path / "bad.wpf", Join(l));
        TWebProject p;
        p.Settings.AlbumTitle = "Kept";
        EXPECT_THROW(p.LoadProject(dir.Folder() + "bad.wpf"), EConvertError);
        EXPECT_EQ(p.Settings.AlbumTitle, "Kept");
        EXPECT_TRUE(p.Pictures.empty());
    }
}

// The album folder is derived, never read: a project naming a folder of the user's as its
// album writes into the title's folder in the output folder.
TEST(WebProject, TheAlbumFolderIsTheTitlesFolderInTheOutputFolder) {
    TTempFolder dir;
    TWebProject saved = Sample();
    saved.Settings.AlbumFolder = "/home/u/Documents/";
    saved.SaveProject(dir.Folder() + "p.wpf");
    TWebProject p;
    ASSERT_TRUE(p.LoadProject(dir.Folder() + "p.wpf"));
    EXPECT_EQ(p.Settings.AlbumFolder, "/Été/");
}

// A project written elsewhere (on another system, or naming a folder this one lacks) loads
// with the albums folder as its output folder, and says what its file named; a folder that
// is here is kept without a word.
TEST(WebProject, AProjectFromElsewhereLoadsIntoTheAlbumsFolder) {
    TTempFolder dir;
    const std::string albums = dir.Folder() + "ZV_albums/";
    for (const std::string& folder : {std::string(), std::string("out/"), std::string("./"), std::string("C:\\Users\\me\\Albums\\"),
                                      std::string("/no/such/folder/"), dir.Folder() + "a file/", dir.Folder()}) {
        SCOPED_TRACE(folder);
        WriteFile(dir.Path / "a file", "x");
        TWebProject saved = Sample();
        saved.Settings.OutputFolder = folder;
        saved.SaveProject(dir.Folder() + "p.wpf");
        TWebProject p;
        TWebLoadNotes notes;
        ASSERT_TRUE(p.LoadProject(dir.Folder() + "p.wpf", albums, &notes));
        const bool here = folder == dir.Folder();
        EXPECT_EQ(notes.OutputFolderReplaced, !here);
        EXPECT_EQ(notes.FileOutputFolder, here ? "" : folder);
        EXPECT_EQ(p.Settings.OutputFolder, here ? folder : albums);
        EXPECT_EQ(p.Settings.AlbumFolder, p.Settings.OutputFolder + "Été/");
        EXPECT_EQ(p.Pictures.size(), 2u);
    }
    // The albums folder is taken as it is, before an album made it.
    TWebProject saved = Sample();
    saved.Settings.OutputFolder = albums;
    saved.SaveProject(dir.Folder() + "p.wpf");
    TWebProject p;
    TWebLoadNotes notes;
    ASSERT_TRUE(p.LoadProject(dir.Folder() + "p.wpf", albums, &notes));
    EXPECT_FALSE(notes.OutputFolderReplaced);
    EXPECT_EQ(WebAlbumsFolder(), AddTrailingBackslash(DocumentsDir) + "ZV_albums/");
}

TEST(WebProject, AnyTitleGivesOneFileName) {
    const std::string longTitle = "a" + [] {
        std::string s;
        for (int i = 0; i < 150; ++i) s += "é";
        return s;
    }();
    const struct {
        std::string Title, Name;
    } cases[] = {
        {"My Album", "My_Album"},
        {"..", "__"},
        {".", "_"},
        {"", "_"},
        {"../../etc/cron.d/x", ".._.._etc_cron.d_x"},
        {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
        {std::string("nul\0and\nnewline", 15), "nul_and_newline"},
        {"Été 漢字", "Été_漢字"},
        // cut to 200 bytes, never inside a character: "a" then 99 two-byte characters
        {longTitle, longTitle.substr(0, 199)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Title);
        EXPECT_EQ(WebSafeFileName(c.Title), c.Name);
    }
    EXPECT_EQ(WebAlbumFolderOf("/out", "a/b"), "/out/a_b/");
}

TEST(WebProject, CompareVersionAllowsAThousandth) {
    EXPECT_EQ(CompareVersion(1.5, 1.5), 0);
    EXPECT_EQ(CompareVersion(1.5, 1.5009), 0);
    EXPECT_EQ(CompareVersion(1.5, 1.502), 1);
    EXPECT_EQ(CompareVersion(1.5, 1.4), -1);
}

TEST(WebProject, FindPictureTellsHowTheFileChanged) {
    TTempFolder dir;
    const std::string path = dir.Folder() + "a.jpg";
    WriteFile(path, "12345");
    TWebProject p;
    TWebPicItem item;
    item.SourcePath = path;
    item.FileDate = GetFileDateTime(path);
    item.FileSize = 5;
    p.Pictures = {TWebPicItem{}, item, item};
    p.Pictures[0].SourcePath = dir.Folder() + "other.jpg";

    TWebFindResult r = p.FindPicture(path);
    EXPECT_EQ(r.Status, TWebPictureStatus::Unchanged);
    EXPECT_EQ(r.Index, 1);  // the first match
    EXPECT_TRUE(p.IsPictureUnchanged(p.Pictures[1], path));
    EXPECT_EQ(p.FindPicture(dir.Folder() + "A.jpg").Status, TWebPictureStatus::NotInList);

    // same size, other date
    struct utimbuf t{1000000000, 1000000000};
    ASSERT_EQ(::utime(path.c_str(), &t), 0);
    EXPECT_EQ(p.FindPicture(path).Status, TWebPictureStatus::SameSize);
    EXPECT_FALSE(p.IsPictureUnchanged(p.Pictures[1], path));
    // other size and date
    WriteFile(path, "123456");
    struct utimbuf later{1100000000, 1100000000};
    ASSERT_EQ(::utime(path.c_str(), &later), 0);
    EXPECT_EQ(p.FindPicture(path).Status, TWebPictureStatus::Changed);
    // the date alone decides "unchanged", whatever the size
    p.Pictures[1].FileDate = GetFileDateTime(path);
    EXPECT_EQ(p.FindPicture(path).Status, TWebPictureStatus::Unchanged);
}

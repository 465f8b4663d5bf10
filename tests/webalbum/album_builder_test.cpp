// Whole generations on pictures made by ImageMagick: the folder, the sizes (read back with
// identify), updates, the title question, abort, missing and unsaveable pictures, names that
// collide and the descriptions' move from the temporary folder.
#include "webalbum/album_builder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "effects/bitmap_editor.h"
#include "platform/exception.h"
#include "platform/vcl_bitmap.h"
#include "shell/services/utility_routines.h"
#include "webalbum/album_folder.h"
#include "webalbum/album_render.h"
#include "webalbum/album_text.h"
#include "webalbum_fixture.h"

using namespace zt_webalbum_test;

namespace {

// What the generator asked and said.
struct TRecorder {
    std::vector<std::string> Questions, Infos, Errors, Opened;
    bool Answer = true;
    int AbortAfterPumps = -1;  // the abort request is set after this many message pumps
    int Pumps = 0;
    bool AbortFlag = false;
    std::vector<bool> Building;
    std::vector<std::string> Events;  // building on and off, messages and the start page, in order
    TWebAlbumCallbacks Callbacks() {
        TWebAlbumCallbacks c;
        c.Confirm = [this](const std::string& q) {
            Questions.push_back(q);
            return Answer;
        };
        c.Inform = [this](const std::string& t) {
            Infos.push_back(t);
            Events.push_back("inform");
        };
        c.ShowError = [this](const std::string& t) { Errors.push_back(t); };
        c.ProcessMessages = [this] {
            if (++Pumps == AbortAfterPumps) AbortFlag = true;
        };
        c.AbortRequested = [this] { return AbortFlag; };
        c.ClearAbort = [this] { AbortFlag = false; };
        c.SetBuilding = [this](bool b) {
            Building.push_back(b);
            Events.push_back(b ? "building" : "built");
        };
        c.OpenStartPage = [this](const std::string& f) {
            Opened.push_back(f);
            Events.push_back("open");
        };
        return c;
    }
};

std::string WithoutSlash(const std::string& folder) { return folder.substr(0, folder.size() - 1); }

std::string Size(const std::string& file) { return Output("identify -format '%wx%h' '" + file + "' 2>/dev/null"); }

class AlbumBuilder : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        if (!HaveTool("convert") || !HaveTool("identify")) GTEST_SKIP() << "ImageMagick is missing";
        fs::create_directories(dir.Path / "src");
        fs::create_directories(dir.Path / "temp");
        fs::create_directories(dir.Path / "out");
        Make("land.jpg", "3000x2000", "gradient:red-blue");
        Make("tall picture.png", "400x600", "gradient:yellow-green");
        Make("small.gif", "100x80", "xc:orange");
        project.Settings.OutputFolder = dir.Folder() + "out/";
        project.Settings.AlbumTitle = "My Trip";
        project.Settings.AlbumFolder = project.Settings.OutputFolder + "My_Trip/";
        Add("land.jpg");
        Add("tall picture.png");
        Add("small.gif");
        project.Pictures[1].Rotation = 1;
    }
    void Make(const std::string& name, const std::string& size, const std::string& what) {
        ASSERT_EQ(zt_webalbum_test::Run("convert -size " + size + " " + what + " '" + Src(name) + "'"), 0);
    }
    std::string Src(const std::string& name) const { return dir.Folder() + "src/" + name; }
    void Add(const std::string& name) {
        TWebPicItem p;
        p.SourceName = p.ThumbSourceName = name;
        p.SourcePath = p.ThumbSourcePath = Src(name);
        p.SourceFolder = dir.Folder() + "src/";
        p.Title = WithoutExtension(name);
        p.FileDate = GetFileDateTime(p.SourcePath);
        p.FileSize = GetFileSizeByName(p.SourcePath);
        p.MemoPath = dir.Folder() + "temp/" + SpacesToUnderscores(WithExtension(name, ".txt"));
        project.Pictures.push_back(p);
    }
    void Build() {
        TWebAlbumGenerator g(project, recorder.Callbacks());
        g.RepositoryFolder = ZT_WEB_REPOSITORY;
        g.TempFolder = dir.Folder() + "temp/";
        g.WizardDescriptions = &written;
        g.BuildAlbum();
        rendered = g.RenderedPictures;
        aborted = g.Aborted;
    }
    std::string Album() const { return project.Settings.AlbumFolder; }
    int Published() const {
        int n = 0;
        for (const TWebPicItem& p : project.Pictures) n += p.Published;
        return n;
    }

    TTempFolder dir;
    TWebProject project;
    TRecorder recorder;
    std::set<std::string> written;  // the descriptions the wizard wrote into temp/
    int rendered = 0;
    bool aborted = false;
};

}  // namespace

// A camera photo stored on its side stands upright in the album, picture and thumbnail, as
// its EXIF orientation says; the album's own quarter turn comes on top of that.
TEST_F(AlbumBuilder, PicturesStandUprightByTheirExifOrientation) {
    if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool is missing";
    project.Pictures.clear();
    // Stored 300 x 200, red on the left and blue on the right: upright, red is on top for
    // orientation 6 (a quarter turn clockwise) and at the bottom for 8.
    for (const char* name : {"six.jpg", "eight.jpg", "turned.jpg"}) {
        Make(name, "300x200", "xc:red -size 150x200 xc:blue -geometry +150+0 -composite");
        Add(name);
    }
    ASSERT_EQ(zt_webalbum_test::Run("exiftool -q -overwrite_original -Orientation#=6 '" + Src("six.jpg") + "' '" +
                                    Src("turned.jpg") + "' && exiftool -q -overwrite_original -Orientation#=8 '" +
                                    Src("eight.jpg") + "'"),
              0);
    project.Pictures[2].Rotation = 3;  // half round on top of the quarter turn
    Build();
    ASSERT_TRUE(recorder.Errors.empty()) << recorder.Errors.front();
    // "1 0" when the top middle is red, "0 1" when it is blue.
    auto top = [](const std::string& file) {
        return Output("convert '" + file + "' -format '%[fx:p{w/2,3}.r>0.5] %[fx:p{w/2,3}.b>0.5]' info:");
    };
    for (const char* sub : {"pictures/", "thumbnails/"}) {
        const std::string folder = Album() + sub;
        EXPECT_EQ(Output("identify -format '%[fx:h>w]' '" + folder + "six.jpg'"), "1") << sub;
        EXPECT_EQ(top(folder + "six.jpg"), "1 0") << sub;
        EXPECT_EQ(top(folder + "eight.jpg"), "0 1") << sub;
        EXPECT_EQ(top(folder + "turned.jpg"), "0 1") << sub;
    }
    EXPECT_EQ(project.Pictures[0].PictureWidth, 200);
}

TEST_F(AlbumBuilder, AFirstGenerationWritesTheWholeAlbum) {
    WriteFile(dir.Path / "temp/land.txt", "By the lake\r\nAt noon\r\n");
    written.insert("land.txt");
    Build();
    EXPECT_FALSE(aborted);
    EXPECT_EQ(rendered, 3);
    EXPECT_TRUE(recorder.Errors.empty()) << recorder.Errors.front();
    EXPECT_EQ(recorder.Infos, std::vector<std::string>{kWebAlbumCreated});
    EXPECT_EQ(recorder.Opened, std::vector<std::string>{Album() + "index.htm"});
    EXPECT_EQ(recorder.Building, (std::vector<bool>{true, false}));
    // The wizard's button reads as usual again before the album is said to be done.
    EXPECT_EQ(recorder.Events, (std::vector<std::string>{"building", "built", "inform", "open"}));
    EXPECT_EQ(Published(), 3);
    for (const char* f : {"index.htm", "menu.htm", "presentation.htm", "memoframe.htm", "My_Trip.wpf",
                          "script/picdata.js", "script/audio.js", "script/video.js", "script/stile.css",
                          "pictures/land.jpg", "pictures/land.htm", "pictures/tall_picture.jpg",
                          "pictures/small.jpg", "thumbnails/land.jpg", "thumbnails/tall_picture.jpg",
                          "thumbnails/small.jpg", "memos/land.txt", "memos/land.htm", "memos/small.htm",
                          "other/back.gif", "other/forward.gif", "other/gotoend.gif", "other/gotofirst.gif",
                          "other/stop.gif", "other/start.gif", "other/gohome.gif", "other/bar.gif",
                          "other/play1.gif", "other/play2.gif", "other/colorbkground.gif",
                          "other/colorforeground.gif"})
        EXPECT_TRUE(fs::is_regular_file(Album() + f)) << f;
    // 3000 x 2000 into 1024 - 210 by 768 - 260: the height limits
    EXPECT_EQ(Size(Album() + "pictures/land.jpg"), "762x508");
    EXPECT_EQ(Size(Album() + "thumbnails/land.jpg"), "150x100");
    // turned right: 600 x 400, recorded unfitted
    EXPECT_EQ(Size(Album() + "pictures/tall_picture.jpg"), "600x400");
    EXPECT_EQ(project.Pictures[1].PictureWidth, 600);
    EXPECT_EQ(project.Pictures[0].PictureWidth, 3000);
    // a picture smaller than the thumbnail box is not enlarged
    EXPECT_EQ(Size(Album() + "thumbnails/small.jpg"), "100x80");
    // the description moved out of the temporary folder into the album
    EXPECT_FALSE(fs::exists(dir.Path / "temp/land.txt"));
    EXPECT_NE(ReadFile(Album() + "memos/land.htm").find("By the lake</p>"), std::string::npos);
    EXPECT_NE(ReadFile(Album() + "memos/small.htm").find("(No Information)"), std::string::npos);
    EXPECT_EQ(project.Pictures[0].MemoPath, Album() + "memos/land.txt");
    // the support images are GIFs of their own size
    EXPECT_EQ(Size(Album() + "other/colorbkground.gif"), "100x5");
    // the saved project reads back
    TWebProject again;
    ASSERT_TRUE(again.LoadProject(Album() + "My_Trip.wpf"));
    ASSERT_EQ(again.Pictures.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(WebFileDateText(again.Pictures[i].FileDate), WebFileDateText(project.Pictures[i].FileDate));
        again.Pictures[i].FileDate = project.Pictures[i].FileDate;
    }
    EXPECT_EQ(again.Pictures, project.Pictures);
}

TEST_F(AlbumBuilder, ASecondRunRendersNothingAndSaysItWasUpdated) {
    Build();
    const auto stamp = fs::last_write_time(Album() + "pictures/land.jpg");
    recorder = TRecorder{};
    Build();
    EXPECT_EQ(rendered, 0);
    EXPECT_EQ(recorder.Infos, std::vector<std::string>{kWebAlbumUpdated});
    EXPECT_EQ(fs::last_write_time(Album() + "pictures/land.jpg"), stamp);
    EXPECT_EQ(Published(), 3);
}

TEST_F(AlbumBuilder, AnAbortWritesNoThumbnailOrPageAndKeepsEveryFlag) {
    project.Pictures[2].Published = 1;  // one flag that must stay as it is
    recorder.AbortAfterPumps = 3;       // during the second picture
    Build();
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(fs::exists(Album() + "pictures/land.jpg"));
    EXPECT_TRUE(fs::is_empty(Album() + "thumbnails"));
    EXPECT_FALSE(fs::exists(Album() + "index.htm"));
    EXPECT_FALSE(fs::exists(Album() + "My_Trip.wpf"));
    EXPECT_EQ(project.Pictures[0].Published + project.Pictures[1].Published, 0);
    EXPECT_EQ(project.Pictures[2].Published, 1);
    EXPECT_TRUE(recorder.Infos.empty() && recorder.Opened.empty());
    EXPECT_FALSE(recorder.AbortFlag);  // the request is cleared
    EXPECT_EQ(recorder.Building.back(), false);
}

TEST_F(AlbumBuilder, ANewTitleRenamesTheFolderOrWritesANewOne) {
    Build();
    const std::string old = Album();
    // Yes: the folder is renamed and nothing is rendered again
    project.Settings.AlbumTitle = "Lake Days";
    recorder = TRecorder{};
    Build();
    // the question names the folder and its new name
    EXPECT_EQ(recorder.Questions, std::vector<std::string>{std::string(kWebAlbumRenameQuestion) + "\n\n\"" +
                                                           WithoutSlash(old) + "\"\n-> \"" +
                                                           project.Settings.OutputFolder + "Lake_Days\""});
    EXPECT_EQ(Album(), project.Settings.OutputFolder + "Lake_Days/");
    EXPECT_FALSE(fs::exists(old));
    EXPECT_EQ(rendered, 0);
    EXPECT_TRUE(fs::exists(Album() + "Lake_Days.wpf"));
    EXPECT_EQ(project.Pictures[0].PicturePath, Album() + "pictures/land.jpg");
    // No: everything is written afresh into the new folder and the old one stays
    const std::string kept = Album();
    project.Settings.AlbumTitle = "Other";
    recorder = TRecorder{};
    recorder.Answer = false;
    Build();
    EXPECT_EQ(rendered, 3);
    EXPECT_TRUE(fs::exists(kept + "index.htm"));
    EXPECT_TRUE(fs::exists(Album() + "pictures/land.jpg"));
    // a title that differs only in case names another folder here, and is asked about
    project.Settings.AlbumTitle = "OTHER";
    recorder = TRecorder{};
    Build();
    EXPECT_EQ(recorder.Questions.size(), 1u);
}

TEST_F(AlbumBuilder, ARenameThatFailsWritesEverythingIntoTheNewFolder) {
    Build();
    // the new name is taken by a folder of the user's: the rename cannot happen
    fs::create_directories(project.Settings.OutputFolder + "Taken");
    WriteFile(project.Settings.OutputFolder + "Taken/mine.txt", "mine");
    project.Settings.AlbumTitle = "Taken";
    recorder = TRecorder{};
    Build();
    // the rename, then writing into the person's folder (answered Yes)
    EXPECT_EQ(recorder.Questions.size(), 2u);
    ASSERT_EQ(recorder.Errors.size(), 1u);
    EXPECT_NE(recorder.Errors[0].find("could not be renamed"), std::string::npos);
    EXPECT_EQ(rendered, 3);
    EXPECT_EQ(Size(Album() + "pictures/land.jpg"), "762x508");
    EXPECT_EQ(ReadFile(Album() + "mine.txt"), "mine");
    EXPECT_TRUE(fs::exists(project.Settings.OutputFolder + "My_Trip/index.htm"));
    EXPECT_EQ(Published(), 3);
}

TEST_F(AlbumBuilder, AMissingOrUnsaveablePictureStaysUnpublishedAndIsNamed) {
    fs::remove(Src("small.gif"));
    fs::create_directories(Album() + "pictures/land.jpg");  // a folder where the picture goes
    Build();
    EXPECT_TRUE(recorder.Infos.empty());  // no success message
    ASSERT_EQ(recorder.Errors.size(), 1u);
    EXPECT_NE(recorder.Errors[0].find(Src("small.gif")), std::string::npos) << recorder.Errors[0];
    EXPECT_NE(recorder.Errors[0].find("land.jpg"), std::string::npos) << recorder.Errors[0];
    EXPECT_EQ(project.Pictures[0].Published, 0);
    EXPECT_EQ(project.Pictures[1].Published, 1);
    EXPECT_EQ(project.Pictures[2].Published, 0);
    EXPECT_TRUE(fs::exists(Album() + "index.htm"));
}

TEST_F(AlbumBuilder, PicturesWhoseNamesCollideGetNamesOfTheirOwn) {
    Make("land.png", "300x200", "xc:blue");
    Make("land b.jpg", "300x200", "xc:green");
    Make("land_b.jpg", "300x200", "xc:white");
    Add("land.png");
    Add("land b.jpg");
    Add("land_b.jpg");
    Build();
    std::set<std::string> names;
    for (const TWebPicItem& p : project.Pictures) names.insert(p.PictureName);
    EXPECT_EQ(names.size(), project.Pictures.size());
    EXPECT_EQ(project.Pictures[3].PictureName, "land_1.jpg");
    EXPECT_EQ(project.Pictures[5].PictureName, "land_b_1.jpg");
    EXPECT_EQ(Size(Album() + "pictures/land_1.jpg"), "300x200");
}

// Titles and names that are no plain file names still make an album, all of it inside the
// output folder, and a picture's description follows it whatever its name holds.
TEST_F(AlbumBuilder, AnyTitleOrPictureNameStaysInsideTheAlbum) {
    WriteFile(dir.Path / "out/index.htm", "the user's page");
    Make("a\\b.jpg", "300x200", "xc:blue");
    Add("a\\b.jpg");
    WriteFile(dir.Path / "temp/a\\b.txt", "Behind the back slash");
    written.insert("a\\b.txt");
    project.Settings.UseMemo = 1;
    for (const char* title : {"..", "Trip/2024: \"best\""}) {
        SCOPED_TRACE(title);
        project.Settings.AlbumTitle = title;
        project.Settings.AlbumFolder = WebAlbumFolderOf(project.Settings.OutputFolder, title);
        project.UnpublishAll();
        recorder = TRecorder{};
        Build();
        const std::string name = WebSafeFileName(title);
        EXPECT_EQ(Album(), dir.Folder() + "out/" + name + "/");
        EXPECT_TRUE(fs::exists(Album() + name + ".wpf"));
        EXPECT_EQ(Published(), 4);
        EXPECT_EQ(ReadFile(dir.Path / "out/index.htm"), "the user's page");
        // the description of "a\b.jpg" is published beside its picture (the first album takes
        // it from the work folder), and linked by that name
        EXPECT_EQ(project.Pictures[3].PictureName, "a_b.jpg");
        EXPECT_EQ(Size(Album() + "pictures/a_b.jpg"), "300x200");
        if (std::string(title) == "..")
            EXPECT_NE(ReadFile(Album() + "memos/a_b.htm").find("Behind the back slash"), std::string::npos);
        EXPECT_NE(ReadFile(Album() + "script/picdata.js").find("memoDir+\"a_b.htm\""), std::string::npos);
    }
}

// A project that names a folder of the user's as its album, with its title unchanged, asks
// nothing and leaves that folder alone: the album goes into the title's folder.
TEST_F(AlbumBuilder, ALoadedProjectNeverMovesAFolderItDidNotMake) {
    fs::create_directories(dir.Path / "Documents");
    WriteFile(dir.Path / "Documents/report.htm", "the user's report");
    project.Settings.AlbumFolder = dir.Folder() + "Documents/";
    project.SaveProject(dir.Folder() + "p.wpf");
    TWebProject loaded;
    ASSERT_TRUE(loaded.LoadProject(dir.Folder() + "p.wpf"));
    project = loaded;
    Build();
    EXPECT_TRUE(recorder.Questions.empty());
    EXPECT_EQ(ReadFile(dir.Path / "Documents/report.htm"), "the user's report");
    EXPECT_EQ(Album(), dir.Folder() + "out/My_Trip/");
    EXPECT_TRUE(fs::exists(Album() + "index.htm"));
}

// A generation that was killed left half-written pictures beside the album's: the next one
// removes them.
TEST_F(AlbumBuilder, HalfWrittenPicturesOfAKilledGenerationGo) {
    Build();
    const std::string stale = Album() + "pictures/.land.jpg.0123abcd.part";
    const std::string staleThumb = Album() + "thumbnails/.small.jpg.89abcdef.part";
    WriteFile(stale, "half a picture");
    WriteFile(staleThumb, "half a thumbnail");
    recorder = TRecorder{};
    Build();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(staleThumb));
    EXPECT_EQ(rendered, 0);
}

TEST_F(AlbumBuilder, FramesAndShadowsKeepTheirSizes) {
    project.Settings.PictureFrame = 1;
    project.Settings.ThumbFrame = 1;
    project.Settings.ThumbShadow = 1;
    project.Settings.PictureShadow = 1;
    Build();
    // fitted into 781 x 488 (96 %), then 15 pixels of frame each way
    EXPECT_EQ(Size(Album() + "pictures/land.jpg"), "747x503");
    // a framed thumbnail fills its whole box: 150 by round(150 * 0.95)
    EXPECT_EQ(Size(Album() + "thumbnails/land.jpg"), "150x142");
    EXPECT_EQ(recorder.Infos.size(), 1u);
}

// A long title takes room from the thumbnail's box: up to 100 characters (not bytes) the box is
// round(150 * 0.95) high, from 101 on round(150 * 0.925).
TEST_F(AlbumBuilder, AThumbnailUnderATitleOfMoreThanAHundredCharactersIsLower) {
    project.Settings.ThumbFrame = 1;
    std::string accented;
    for (int i = 0; i < 100; ++i) accented += "\xC3\xA9";  // 100 characters, 200 bytes
    project.Pictures[0].Title = std::string(100, 'a');
    project.Pictures[1].Title = std::string(101, 'b');
    Make("wide.jpg", "600x400", "xc:teal");
    Add("wide.jpg");
    project.Pictures[3].Title = accented;
    Build();
    EXPECT_EQ(Size(Album() + "thumbnails/land.jpg"), "150x142");
    EXPECT_EQ(Size(Album() + "thumbnails/tall_picture.jpg"), "150x139");
    EXPECT_EQ(Size(Album() + "thumbnails/wide.jpg"), "150x142");
}

TEST_F(AlbumBuilder, OriginalsAreLinkedAndPngTrueColourIsWrittenInTrueColour) {
    project.Settings.FileFormat = 4;
    project.Settings.LinkOriginals = 1;
    Build();
    EXPECT_EQ(Size(Album() + "pictures/land_or.png"), "3000x2000");
    // the colour type byte of the PNG header: 2 true colour, 3 palette
    const std::string png = ReadFile(Album() + "pictures/land.png");
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(static_cast<int>(png[25]), 2);
    project.Settings.FileFormat = 5;
    project.UnpublishAll();
    Build();
    EXPECT_EQ(static_cast<int>(ReadFile(Album() + "pictures/land.png")[25]), 3);
}

TEST_F(AlbumBuilder, AnAlbumFolderThatCannotBeMadeEndsTheGenerationWithAnError) {
    WriteFile(dir.Path / "out/My_Trip", "a file in the way");
    EXPECT_THROW(Build(), EInOutError);
    EXPECT_EQ(Published(), 0);
    EXPECT_EQ(recorder.Building, (std::vector<bool>{true, false}));
}

// An album unpacked from an archive holds links to the person's files where the generator
// writes: its start page leads to ~/.bashrc, its pictures folder to ~/Pictures, and pages,
// scripts, images and thumbnails to other files. A generation replaces each link by a file or
// folder of the album's own, renders the pictures into the new folder, and changes nothing a
// link led to.
TEST_F(AlbumBuilder, AnAlbumHoldingLinksWritesOnlyIntoItself) {
    project.Settings.UseMemo = 1;
    Build();
    const fs::path home = dir.Path / "home";
    fs::create_directories(home / "Pictures");
    ASSERT_EQ(zt_webalbum_test::Run("convert -size 300x200 xc:green '" + (home / "Pictures/land.jpg").string() + "'"), 0);
    const std::string photo = ReadFile(home / "Pictures/land.jpg");
    fs::remove_all(Album() + "pictures");
    fs::create_symlink(home / "Pictures", Album() + "pictures");
    const std::vector<std::string> linked = {"index.htm",        "memoframe.htm",     "script/picdata.js",
                                             "script/video.js",  "script/stile.css",  "other/back.gif",
                                             "other/play1.gif",  "thumbnails/small.jpg", "memos/land.htm"};
    for (size_t i = 0; i < linked.size(); ++i) {
        const fs::path victim = home / ("file" + std::to_string(i));
        WriteFile(victim, "the person's file " + std::to_string(i));
        fs::remove(Album() + linked[i]);
        fs::create_symlink(victim, Album() + linked[i]);
    }
    recorder = TRecorder{};
    Build();
    EXPECT_TRUE(recorder.Questions.empty());
    EXPECT_TRUE(recorder.Errors.empty()) << recorder.Errors.front();
    EXPECT_EQ(recorder.Infos, std::vector<std::string>{kWebAlbumUpdated});
    EXPECT_EQ(ReadFile(home / "Pictures/land.jpg"), photo);
    EXPECT_EQ(std::distance(fs::directory_iterator(home / "Pictures"), fs::directory_iterator()), 1);
    for (size_t i = 0; i < linked.size(); ++i) {
        EXPECT_EQ(ReadFile(home / ("file" + std::to_string(i))), "the person's file " + std::to_string(i)) << linked[i];
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Album() + linked[i]))) << linked[i];
    }
    // The pictures the link showed are not the album's: all are rendered into its own folder.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(Album() + "pictures")));
    EXPECT_EQ(rendered, 3);
    EXPECT_EQ(Size(Album() + "pictures/land.jpg"), "582x388");
    EXPECT_NE(ReadFile(Album() + "index.htm").find("<html"), std::string::npos);
}

// The album's guard on each name it writes: inside the album by text and by every folder on
// the way; a link, a FIFO or a socket there is removed (never what a link leads to), a plain
// file or a folder stays.
TEST(AlbumFolder, ANameIsClaimedOnlyInsideTheAlbumAndOnlyFromLinksAndSpecialFiles) {
    TTempFolder dir;
    const std::string album = dir.Folder() + "album/";
    fs::create_directories(album + "pictures/sub");
    fs::create_directories(dir.Path / "outside");
    WriteFile(dir.Path / "outside/file", "kept");
    fs::create_symlink(dir.Path / "outside", album + "linked");
    for (const std::string& path : {album + "linked/file", album + "../outside/file", album + "pictures/../../x",
                                    dir.Folder() + "album", album + "linked/new/file"}) {
        SCOPED_TRACE(path);
        try {
            ClaimAlbumFile(path, album);
            ADD_FAILURE() << "claimed";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message(), "The file \"" + path + "\" would be written outside the album folder \"" + album + "\".");
        }
    }
    EXPECT_EQ(ReadFile(dir.Path / "outside/file"), "kept");
    fs::create_symlink(dir.Path / "outside/file", album + "pictures/link.jpg");
    ASSERT_EQ(::mkfifo((album + "pictures/fifo.jpg").c_str(), 0600), 0);
    WriteFile(album + "pictures/plain.jpg", "plain");
    for (const char* name : {"link.jpg", "fifo.jpg", "plain.jpg", "sub", "missing.jpg"}) ClaimAlbumFile(album + "pictures/" + name, album);
    EXPECT_FALSE(fs::exists(fs::symlink_status(album + "pictures/link.jpg")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(album + "pictures/fifo.jpg")));
    EXPECT_EQ(ReadFile(album + "pictures/plain.jpg"), "plain");
    EXPECT_TRUE(fs::is_directory(album + "pictures/sub"));
    EXPECT_EQ(ReadFile(dir.Path / "outside/file"), "kept");
    // A sub-folder that is a link becomes a folder of the album's own; a real one stays.
    EXPECT_TRUE(MakeAlbumFolder(album + "linked/", album));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(album + "linked")));
    EXPECT_FALSE(MakeAlbumFolder(album + "linked/", album));
    EXPECT_EQ(ReadFile(dir.Path / "outside/file"), "kept");
}

// The album in a real browser: a click on the first thumbnail opens the slide show, whose
// layer shows the picture, and no script error is logged.
TEST_F(AlbumBuilder, ABrowserShowsTheSlideShowAfterAThumbnailClick) {
    const std::string browser = HaveTool("chromium") ? "chromium" : HaveTool("chromium-browser") ? "chromium-browser" : "";
    if (browser.empty()) GTEST_SKIP() << "chromium is missing";
    project.Settings.UseMemo = 1;
    project.Pictures[0].Title = "Lake \"north\" <b> & é漢";
    Build();
    std::string harness = ReadFile(std::string(ZT_WEBALBUM_TEST_DIR) + "/click_harness.htm");
    harness.replace(harness.find("ALBUM"), 5, "out/My_Trip");
    WriteFile(dir.Path / "harness.htm", harness);
    const std::string flags = " --headless --no-sandbox --disable-gpu --allow-file-access-from-files "
                              "--disable-web-security --user-data-dir='" + dir.Folder() + "profile' "
                              "--enable-logging=stderr --virtual-time-budget=15000 ";
    const std::string out = Output("cd '" + dir.Folder() + "' && timeout 120 " + browser + flags + "--dump-dom 'file://" +
                                   dir.Folder() + "harness.htm' 2>" + dir.Folder() + "log.txt");
    const std::string log = ReadFile(dir.Path / "log.txt");
    EXPECT_NE(out.find("RESULT:filled"), std::string::npos) << out.substr(0, 2000) << log;
    EXPECT_EQ(log.find("Uncaught"), std::string::npos) << log;
    // ZT_KEEP_ALBUM names a folder that receives the album, to look at it in a browser
    if (const char* keep = std::getenv("ZT_KEEP_ALBUM"))
        fs::copy(Album(), keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // a picture of the start page for a person to look at
    zt_webalbum_test::Run("cd '" + dir.Folder() + "' && timeout 120 " + browser + flags +
                          "--window-size=1024,768 --screenshot=" +
                          (fs::temp_directory_path() / "zt_web_album_start.png").string() + " 'file://" + Album() +
                          "index.htm' >/dev/null 2>&1");
}

TEST(AlbumOutput, EachFileFormatHasItsExtensionQualitiesAndColourSwitches) {
    const struct {
        uint8_t Format;
        bool Frame;
        const char* Ext;
        int32_t Picture, Thumb;
        uint8_t TrueColor, Dither;
    } cases[] = {
        {0, false, ".jpg", 86, 90, 1, 1}, {0, true, ".jpg", 86, 96, 1, 1}, {1, true, ".jpg", 90, 96, 1, 1},
        {2, true, ".gif", 90, 90, 1, 1},  {3, false, ".gif", 90, 90, 1, 0},  // not dithered
        {4, false, ".png", 90, 90, 1, 1}, {5, false, ".png", 90, 90, 0, 1}, {6, false, ".bmp", 90, 90, 1, 1},
        {7, true, ".jpg", 90, 90, 1, 1},  {255, false, ".jpg", 90, 90, 1, 1},
    };
    for (const auto& c : cases) {
        const TWebOutputFormat f = WebOutputFormat(c.Format, c.Frame);
        EXPECT_EQ(std::string(f.Extension), c.Ext) << int(c.Format);
        EXPECT_EQ(f.PictureQuality, c.Picture) << int(c.Format);
        EXPECT_EQ(f.ThumbQuality, c.Thumb) << int(c.Format);
        EXPECT_EQ(f.TrueColor, c.TrueColor) << int(c.Format);
        EXPECT_EQ(f.Dither, c.Dither) << int(c.Format);
    }
}

TEST_F(AlbumBuilder, ProgressIsReportedPerPictureAndTheSupportPicturesAreMade) {
    std::vector<int32_t> positions;
    int32_t range = -1;
    ASSERT_EQ(zt_webalbum_test::Run("convert -size 64x64 pattern:checkerboard '" + Src("paper.png") + "'"), 0);
    project.Settings.TextureFile = Src("paper.png");
    project.Settings.PresentationPicture = Src("land.jpg");
    TWebAlbumCallbacks c = recorder.Callbacks();
    c.ProgressRange = [&](int32_t max) { range = max; };
    c.ProgressPosition = [&](int32_t p) { positions.push_back(p); };
    TWebAlbumGenerator g(project, c);
    g.RepositoryFolder = ZT_WEB_REPOSITORY;
    g.TempFolder = dir.Folder() + "temp/";
    g.BuildAlbum();
    EXPECT_EQ(range, 2);
    // pictures then thumbnails: 1, 2, 3 and back to 0 each time
    EXPECT_EQ(positions, (std::vector<int32_t>{1, 2, 3, 0, 1, 2, 3, 0}));
    // the texture's coloured copy, and the presentation picture in 814 by 508 - round(11 * 3.2) + 50
    EXPECT_EQ(Size(Album() + "other/paper.png"), "64x64");
    EXPECT_EQ(Size(Album() + "other/land.jpg"), "784x523");
    EXPECT_NE(ReadFile(Album() + "presentation.htm").find("src=\"other/land.jpg\""), std::string::npos);
    EXPECT_NE(ReadFile(Album() + "menu.htm").find("<body background=\"other/paper.png\""), std::string::npos);
}

// "Use Background Color on Texture": the album's copy of the texture is tinted toward the page
// colour and then soft-light blended with it; without the switch it is the file as it was.
TEST_F(AlbumBuilder, TheTextureCopyTakesTheBackgroundColour) {
    ASSERT_EQ(zt_webalbum_test::Run("convert -size 8x8 'xc:rgb(40,160,220)' '" + Src("paper.png") + "'"), 0);
    project.Settings.TextureFile = Src("paper.png");
    project.Settings.BackColor = 0x00306090;
    // the oracle: the same flat colour through the editor's tint and soft-light blend
    TBitmap one;
    one.SetPixelFormat(pf24bit);
    one.SetSize(1, 1);
    uint8_t* px = one.ScanLine(0);
    px[0] = 220, px[1] = 160, px[2] = 40;
    Tbitmapeditor editor;
    editor.TintWithColor(&one, TRect{0, 0, 1, 1}, project.Settings.BackColor, 255);
    editor.BlendColor(&one, TRect{0, 0, 1, 1}, project.Settings.BackColor, 255, TBeBlendMode::SoftLight);
    const std::string expected =
        std::to_string(px[2]) + "," + std::to_string(px[1]) + "," + std::to_string(px[0]);
    const auto colourOf = [](const std::string& file) {
        return Output("convert '" + file + "' -format '%[fx:int(255*p{3,3}.r+0.5)],%[fx:int(255*p{3,3}.g+0.5)],"
                      "%[fx:int(255*p{3,3}.b+0.5)]' info: 2>/dev/null");
    };
    for (const uint8_t coloured : {uint8_t{1}, uint8_t{0}}) {
        SCOPED_TRACE(int(coloured));
        project.Settings.TextureColored = coloured;
        project.UnpublishAll();
        Build();
        EXPECT_EQ(colourOf(Album() + "other/paper.png"), coloured ? expected : "40,160,220");
    }
}

TEST_F(AlbumBuilder, MemoPagesShowTheExifDataOfJpegPictures) {
    if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool is missing";
    ASSERT_EQ(zt_webalbum_test::Run("exiftool -q -overwrite_original -Make=Kestrel -Model='K <1>' -FNumber=2.8 "
                                    "-ExposureTime=0.004 -EXIF:Flash#=1 '" + Src("land.jpg") + "'"),
              0);
    project.Settings.ShowExif = 1;
    Build();
    const std::string withExif = ReadFile(Album() + "memos/land.htm");
    EXPECT_NE(withExif.find("Camera: Kestrel K &lt;1&gt;<br>"), std::string::npos) << withExif;
    EXPECT_NE(withExif.find("FNumber: 2.8<br>"), std::string::npos) << withExif;
    EXPECT_NE(withExif.find("Exposure Time: 0.004<br>"), std::string::npos) << withExif;
    EXPECT_NE(withExif.find("Flash: Yes<br>"), std::string::npos) << withExif;
    // a PNG picture gets an empty cell, no EXIF block
    const std::string png = ReadFile(Album() + "memos/tall_picture.htm");
    EXPECT_EQ(png.find("Exif Data"), std::string::npos);
    EXPECT_NE(png.find("<tr>\r\n<td>\r\n</td>\r\n</tr>"), std::string::npos) << png;
}

TEST_F(AlbumBuilder, GifAlbumsAreWrittenWithOrWithoutDithering) {
    if (!HaveTool("gifsicle")) GTEST_SKIP() << "gifsicle is missing";
    for (const uint8_t format : {uint8_t{2}, uint8_t{3}}) {
        SCOPED_TRACE(int(format));
        project.Settings.FileFormat = format;
        project.UnpublishAll();
        recorder = TRecorder{};
        Build();
        EXPECT_TRUE(recorder.Errors.empty());
        EXPECT_EQ(Size(Album() + "pictures/land.gif"), "762x508");
        EXPECT_EQ(Size(Album() + "thumbnails/tall_picture.gif"), "150x100");
        const std::string info = Output("gifsicle --info '" + Album() + "pictures/land.gif' 2>&1");
        EXPECT_NE(info.find("762x508"), std::string::npos) << info;
        EXPECT_EQ(project.Pictures[0].Dither, format == 2 ? 1 : 0);
    }
}

// A description is taken from the work folder only under a name the wizard wrote there: what a
// loaded project names of the editor's own files there (the picture being edited, the lock)
// is neither read, published nor removed, and the wizard's own description is moved into the
// album as the generation said beforehand.
TEST_F(AlbumBuilder, DescriptionsComeFromTheWizardNeverFromWhatTheProjectNames) {
    const std::string temp = dir.Folder() + "temp/";
    WriteFile(temp + "$initial.bmp", "the picture being edited");
    WriteFile(temp + "instance.lock", "12345");
    WriteFile(temp + "land.txt", "Written in the wizard");
    written.insert("land.txt");
    project.Pictures[1].MemoPath = temp + "$initial.bmp";
    project.Pictures[2].MemoPath = "/somewhere/else/instance.lock";
    project.Settings.UseMemo = 1;
    // The account of what a generation would touch names the music, texture and first-page
    // picture too.
    TWebProject withFiles = project;
    withFiles.Audio = {{"tune.mp3", dir.Folder() + "tune.mp3", "", ""}};
    withFiles.Settings.TextureFile = dir.Folder() + "paper.jpg";
    withFiles.Settings.PresentationPicture = Src("small.gif");
    TWebAlbumGenerator before(withFiles, {});
    before.TempFolder = temp;
    before.WizardDescriptions = &written;
    EXPECT_EQ(before.FilesUsed(), (std::vector<TWebFileAccess>{
                        {TWebFileUse::Read, Src("land.jpg")}, {TWebFileUse::Read, Src("land.jpg")},
                        {TWebFileUse::Copy, temp + "land.txt"}, {TWebFileUse::Remove, temp + "land.txt"},
                        {TWebFileUse::Read, Src("tall picture.png")}, {TWebFileUse::Read, Src("tall picture.png")},
                        {TWebFileUse::Read, Src("small.gif")}, {TWebFileUse::Read, Src("small.gif")},
                        {TWebFileUse::Copy, dir.Folder() + "tune.mp3"}, {TWebFileUse::Copy, dir.Folder() + "paper.jpg"},
                        {TWebFileUse::Read, Src("small.gif")}}));
    Build();
    EXPECT_EQ(ReadFile(temp + "$initial.bmp"), "the picture being edited");
    EXPECT_EQ(ReadFile(temp + "instance.lock"), "12345");
    EXPECT_FALSE(fs::exists(temp + "land.txt"));
    EXPECT_TRUE(written.empty());
    EXPECT_NE(ReadFile(Album() + "memos/land.htm").find("Written in the wizard"), std::string::npos);
    for (const auto& entry : fs::directory_iterator(Album() + "memos")) {
        const std::string text = ReadFile(entry.path());
        EXPECT_EQ(text.find("the picture being edited"), std::string::npos) << entry.path();
        EXPECT_EQ(text.find("12345"), std::string::npos) << entry.path();
    }
    EXPECT_EQ(project.Pictures[1].MemoPath, Album() + "memos/tall_picture.txt");
}

// A generation after the first writes each memo page from the description already in the
// album's "memos" folder; a link standing there is not followed.
TEST_F(AlbumBuilder, ARegenerationWritesMemoPagesFromTheDescriptionsInMemos) {
    project.Settings.UseMemo = 1;
    Build();
    EXPECT_EQ(ReadFile(Album() + "memos/land.htm").find("Put into the album"), std::string::npos);
    WriteFile(Album() + "memos/land.txt", "Put into the album");
    WriteFile(dir.Path / "secret.txt", "not for the album");
    fs::create_symlink(dir.Path / "secret.txt", Album() + "memos/small.txt");
    recorder = TRecorder{};
    Build();
    EXPECT_EQ(rendered, 0);
    EXPECT_NE(ReadFile(Album() + "memos/land.htm").find("Put into the album"), std::string::npos);
    EXPECT_EQ(ReadFile(Album() + "memos/small.htm").find("not for the album"), std::string::npos);
}

// A folder of the person's that has the album's name (it holds no project of this title) is
// written into only after a question that names it; No leaves it as it was.
TEST_F(AlbumBuilder, AFolderThatIsNotThisAlbumIsWrittenIntoOnlyWhenThePersonSaysSo) {
    project.Settings.AlbumTitle = "public_html";
    project.Settings.AlbumFolder = project.Settings.OutputFolder + "public_html/";
    fs::create_directories(Album());
    WriteFile(Album() + "index.htm", "the person's home page");
    recorder.Answer = false;
    Build();
    EXPECT_EQ(recorder.Questions, std::vector<std::string>{std::string(kWebAlbumForeignFolderQuestion) + "\n\n\"" +
                                                           WithoutSlash(Album()) + "\""});
    EXPECT_EQ(ReadFile(Album() + "index.htm"), "the person's home page");
    EXPECT_EQ(std::distance(fs::directory_iterator(Album()), fs::directory_iterator()), 1);
    EXPECT_EQ(Published(), 0);
    EXPECT_TRUE(recorder.Infos.empty() && recorder.Opened.empty() && recorder.Errors.empty());
    EXPECT_EQ(recorder.Building.back(), false);
    // Yes: the album goes in, and from then on the folder is the album's and nothing is asked.
    recorder = TRecorder{};
    Build();
    EXPECT_EQ(recorder.Questions.size(), 1u);
    EXPECT_EQ(Published(), 3);
    recorder = TRecorder{};
    project.UnpublishAll();
    Build();
    EXPECT_TRUE(recorder.Questions.empty());
    // An empty folder holds nothing to lose: nothing is asked.
    project.Settings.AlbumTitle = "Empty";
    project.Settings.AlbumFolder = project.Settings.OutputFolder + "Empty/";
    fs::create_directories(Album());
    recorder = TRecorder{};
    Build();
    EXPECT_TRUE(recorder.Questions.empty());
    EXPECT_TRUE(fs::exists(Album() + "Empty.wpf"));
}

// A new title renames the album's folder only when that folder is an album (it holds the
// project of the old title); a folder of the person's keeps its name and its files.
TEST_F(AlbumBuilder, ATitleChangeRenamesOnlyAFolderThatIsAnAlbum) {
    fs::create_directories(dir.Path / "out/Documents");
    WriteFile(dir.Path / "out/Documents/report.htm", "the person's report");
    project.Settings.AlbumTitle = "Trip";
    project.Settings.AlbumFolder = project.Settings.OutputFolder + "Documents/";
    Build();
    EXPECT_TRUE(recorder.Questions.empty());
    EXPECT_EQ(ReadFile(dir.Path / "out/Documents/report.htm"), "the person's report");
    EXPECT_FALSE(fs::exists(dir.Path / "out/Documents/pictures"));
    EXPECT_EQ(Album(), project.Settings.OutputFolder + "Trip/");
    EXPECT_EQ(Published(), 3);
}

// Music and texture are copied as the regular files they are: a link is followed neither
// where the copy comes from nor where it goes, and the generation says what it left out.
TEST_F(AlbumBuilder, MusicAndTextureAreCopiedOnlyAsRegularFiles) {
    const std::string secret = dir.Folder() + "secret.txt", victim = dir.Folder() + "victim.txt";
    WriteFile(secret, "private key");
    WriteFile(victim, "the person's file");
    fs::create_symlink(secret, Src("song.mp3"));
    fs::create_symlink(secret, Src("paper.jpg"));
    project.Audio = {{"song.mp3", Src("song.mp3"), "", ""}};
    project.Settings.TextureFile = Src("paper.jpg");
    project.Settings.TextureColored = 0;
    Build();
    for (const char* copy : {"audio/song.mp3", "other/paper.jpg"})
        EXPECT_EQ(ReadFile(Album() + copy).find("private key"), std::string::npos) << copy;
    ASSERT_EQ(recorder.Errors.size(), 1u);
    EXPECT_NE(recorder.Errors[0].find("song.mp3: it is a link"), std::string::npos) << recorder.Errors[0];
    EXPECT_NE(recorder.Errors[0].find("paper.jpg: it is a link"), std::string::npos) << recorder.Errors[0];
    // Every picture was written: nothing is promised for the next update.
    EXPECT_EQ(recorder.Errors[0].find("rendered again"), std::string::npos) << recorder.Errors[0];
    // Regular files are copied byte for byte; a link where a copy goes is replaced itself.
    fs::remove(Src("song.mp3"));
    fs::remove(Src("paper.jpg"));
    WriteFile(Src("song.mp3"), "ID3 music");
    ASSERT_EQ(zt_webalbum_test::Run("convert -size 8x8 xc:gray '" + Src("paper.jpg") + "'"), 0);
    fs::create_symlink(victim, Album() + "audio/song.mp3");
    recorder = TRecorder{};
    Build();
    EXPECT_TRUE(recorder.Errors.empty());
    EXPECT_EQ(ReadFile(Album() + "audio/song.mp3"), "ID3 music");
    EXPECT_FALSE(fs::is_symlink(Album() + "audio/song.mp3"));
    EXPECT_EQ(ReadFile(victim), "the person's file");
    EXPECT_EQ(ReadFile(Album() + "other/paper.jpg"), ReadFile(Src("paper.jpg")));
}

// Nothing is read from the editor's work folder but the wizard's descriptions: a picture, the
// music or the texture a project names there is left out and named.
TEST_F(AlbumBuilder, NothingElseIsReadFromTheEditorsWorkFolder) {
    const std::string temp = dir.Folder() + "temp/";
    ASSERT_EQ(zt_webalbum_test::Run("convert -size 40x30 xc:red '" + temp + "$initial.bmp'"), 0);
    WriteFile(temp + "tune.mp3", "the editor's file");
    project.Pictures[2].SourcePath = project.Pictures[2].ThumbSourcePath = temp + "$initial.bmp";
    project.Audio = {{"tune.mp3", temp + "tune.mp3", "", ""}};
    project.Settings.TextureFile = temp + "$initial.bmp";
    project.Settings.PresentationPicture = dir.Folder() + "src/../temp/$initial.bmp";
    TWebAlbumGenerator before(project, {});
    before.TempFolder = temp;
    for (const TWebFileAccess& use : before.FilesUsed())
        EXPECT_FALSE(WebPathLiesIn(use.Path, temp)) << use.Path;
    Build();
    EXPECT_FALSE(fs::exists(Album() + "pictures/small.jpg"));
    EXPECT_FALSE(fs::exists(Album() + "thumbnails/small.jpg"));
    EXPECT_FALSE(fs::exists(Album() + "audio/tune.mp3"));
    EXPECT_FALSE(fs::exists(Album() + "other/$initial.bmp"));
    EXPECT_FALSE(fs::exists(Album() + "other/$initial.jpg"));
    EXPECT_EQ(project.Pictures[2].Published, 0);
    ASSERT_EQ(recorder.Errors.size(), 1u);
    EXPECT_NE(recorder.Errors[0].find(temp + "$initial.bmp: it lies in the editor's work folder"), std::string::npos)
        << recorder.Errors[0];
    EXPECT_NE(recorder.Errors[0].find(temp + "tune.mp3: it lies in the editor's work folder"), std::string::npos);
    EXPECT_EQ(recorder.Errors[0].find("the file is missing"), std::string::npos) << recorder.Errors[0];
    EXPECT_NE(recorder.Errors[0].find("The pictures concerned are rendered again at the next update."), std::string::npos);
}

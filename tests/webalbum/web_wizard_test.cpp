#include <gtest/gtest.h>

#include <functional>

#include "webalbum/web_wizard.h"
#include "webalbum_fixture.h"

using namespace zt_webalbum_test;

namespace {

void Touch(const fs::path& path, const std::string& text = "x") { WriteFile(path, text); }

std::vector<uint8_t> PublishedFlags(const TWebWizard& w) {
    std::vector<uint8_t> flags;
    for (const TWebPicItem& p : w.Project.Pictures) flags.push_back(p.Published);
    return flags;
}

void PublishAll(TWebWizard& w) {
    for (TWebPicItem& p : w.Project.Pictures) p.Published = 1;
}

TEST(WebWizard, SettingChangesMarkPicturesUnpublishedByTheirRules) {
    struct Case {
        const char* Name;
        std::function<void(TWebAlbumSettings&)> Before;
        std::function<void(TWebWizard&)> Change;
        bool Loading;
        bool Unpublishes;
    };
    auto none = [](TWebAlbumSettings&) {};
    const Case cases[] = {
        {"same folder with a slash", [](TWebAlbumSettings& s) { s.OutputFolder = "/tmp/albums/"; },
         [](TWebWizard& w) { w.SetOutputFolder("/tmp/albums/"); }, false, false},
        {"same folder without the slash", [](TWebAlbumSettings& s) { s.OutputFolder = "/tmp/albums/"; },
         [](TWebWizard& w) { w.SetOutputFolder("/tmp/albums"); }, false, false},
        {"another folder", none, [](TWebWizard& w) { w.SetOutputFolder("/tmp/other"); }, false, true},
        {"empty folder text", none, [](TWebWizard& w) { w.SetOutputFolder(""); }, false, false},
        {"title", none, [](TWebWizard& w) { w.SetAlbumTitle("New"); }, false, false},
        {"screen size", none, [](TWebWizard& w) { w.SetLayout(3, 0); }, false, true},
        {"same layout", none, [](TWebWizard& w) { w.SetLayout(2, 0); }, false, false},
        {"screen size while loading", none, [](TWebWizard& w) { w.SetLayout(3, 0); }, true, false},
        {"thumb size", none, [](TWebWizard& w) { w.SetThumbLayout(0, 152); }, false, true},
        {"orientation while loading", none, [](TWebWizard& w) { w.SetThumbLayout(1, 150); }, true, false},
        {"fit to screen on", none, [](TWebWizard& w) { w.SetFitToScreen(true); }, false, true},
        {"fit to screen as it was", none, [](TWebWizard& w) { w.SetFitToScreen(false); }, false, false},
        {"fit to screen while loading", none, [](TWebWizard& w) { w.SetFitToScreen(true); }, true, true},
        {"link on", none, [](TWebWizard& w) { w.SetLinkOriginals(true); }, false, true},
        {"link off", [](TWebAlbumSettings& s) { s.LinkOriginals = 1; }, [](TWebWizard& w) { w.SetLinkOriginals(false); },
         false, false},
        {"link on while loading", none, [](TWebWizard& w) { w.SetLinkOriginals(true); }, true, false},
        {"a frame", none, [](TWebWizard& w) { w.SetFrames({true, 0, false, false, 0, false}); }, false, true},
        {"a frame while loading", none, [](TWebWizard& w) { w.SetFrames({true, 0, false, false, 0, false}); }, true,
         false},
        {"exif ticks the memo", none, [](TWebWizard& w) { EXPECT_TRUE(w.SetMemo(false, true)); }, false, true},
        {"memo as it was", none, [](TWebWizard& w) { w.SetMemo(false, false); }, false, false},
        {"back colour without frames, with shadows",
         [](TWebAlbumSettings& s) { s.ThumbShadow = s.PictureShadow = 1; },
         [](TWebWizard& w) { w.SetBackColor(0x123456); }, false, false},
        {"back colour with a thumb frame of mode 2",
         [](TWebAlbumSettings& s) { s.ThumbFrame = 1, s.ThumbFrameMode = 2; },
         [](TWebWizard& w) { w.SetBackColor(0x123456); }, false, true},
        {"back colour with a picture frame of mode 1",
         [](TWebAlbumSettings& s) { s.PictureFrame = 1, s.PictureFrameMode = 1; },
         [](TWebWizard& w) { w.SetBackColor(0x123456); }, false, false},
        {"the same back colour with a frame", [](TWebAlbumSettings& s) { s.ThumbFrame = 1, s.ThumbFrameMode = 0; },
         [](TWebWizard& w) { w.SetBackColor(0xFFFFFF); }, false, false},
        {"font colour with a picture frame of mode 1",
         [](TWebAlbumSettings& s) { s.PictureFrame = 1, s.PictureFrameMode = 1; },
         [](TWebWizard& w) { w.SetFontColor(0x123456); }, false, true},
        {"font colour with a thumb frame of mode 0",
         [](TWebAlbumSettings& s) { s.ThumbFrame = 1, s.ThumbFrameMode = 0; },
         [](TWebWizard& w) { w.SetFontColor(0x123456); }, false, false},
        {"music", none, [](TWebWizard& w) { w.SetMusic("/nonexistent.mp3"); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TWebWizard w;
        w.Project.Settings.OutputFolder = "/tmp/albums/";
        w.Project.Pictures.resize(2);
        c.Before(w.Project.Settings);
        PublishAll(w);
        w.LoadingControls = c.Loading;
        c.Change(w);
        const uint8_t expected = c.Unpublishes ? 0 : 1;
        EXPECT_EQ(PublishedFlags(w), (std::vector<uint8_t>{expected, expected}));
    }
}

TEST(WebWizard, TheFolderEditGetsATrailingSlashAndTheAlbumFolderFollows) {
    TWebWizard w;
    w.Project.Settings.AlbumTitle = "My Album";
    EXPECT_EQ(w.SetOutputFolder("/home/u/ZV_albums"), "/home/u/ZV_albums/");
    EXPECT_EQ(w.Project.Settings.AlbumFolder, "/home/u/ZV_albums/My_Album/");
    EXPECT_EQ(w.SetOutputFolder(""), "");
    EXPECT_EQ(w.Project.Settings.OutputFolder, "/home/u/ZV_albums/");
}

TEST(WebWizard, ImportingTwiceAddsOnlyNewFilesAndUnpublishesChangedOnes) {
    TTempFolder dir;
    const std::string a = dir.Folder() + "a b.jpg", b = dir.Folder() + "b.jpg", c = dir.Folder() + "c.png";
    for (const std::string& f : {a, b, c}) Touch(f);
    TWebWizard w;
    w.TempFolder = dir.Folder() + "tmp dir/";
    EXPECT_EQ(w.ChecksAfterListing({a, b, c}), (std::vector<bool>{true, true, true}));

    EXPECT_EQ(w.ImportFiles({a, b}), (std::vector<size_t>{0, 1}));
    ASSERT_EQ(w.Project.Pictures.size(), 2u);
    const TWebPicItem& first = w.Project.Pictures[0];
    EXPECT_EQ(first.SourceName, "a b.jpg");
    EXPECT_EQ(first.SourcePath, a);
    EXPECT_EQ(first.SourceFolder, dir.Folder());
    EXPECT_EQ(first.ThumbSourcePath, a);
    EXPECT_EQ(first.Title, "a b");
    EXPECT_EQ(first.FileSize, 1);
    EXPECT_EQ(first.MemoPath, dir.Folder() + "tmp_dir/a_b.txt");
    PublishAll(w);

    // The same folder again: the imported files are left unticked and not added twice.
    EXPECT_EQ(w.ChecksAfterListing({a, b, c}), (std::vector<bool>{false, false, true}));
    fs::last_write_time(b, fs::last_write_time(b) - std::chrono::hours(1));
    EXPECT_EQ(w.ChecksAfterListing({a, b, c}), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(w.ImportFiles({a, b, c}), (std::vector<size_t>{2}));
    EXPECT_EQ(PublishedFlags(w), (std::vector<uint8_t>{1, 0, 0}));
    EXPECT_TRUE(w.ImportFiles({}).empty());
}

TEST(WebWizard, PicturesOfTheSameNameKeepTheirOwnDescriptions) {
    TTempFolder dir;
    fs::create_directories(dir.Path / "one");
    fs::create_directories(dir.Path / "two");
    const std::string first = dir.Folder() + "one/photo.jpg", second = dir.Folder() + "two/photo.jpg";
    Touch(first);
    Touch(second);
    TWebWizard w;
    w.TempFolder = dir.Folder();
    w.ImportFiles({first, second});
    ASSERT_EQ(w.Project.Pictures.size(), 2u);
    EXPECT_NE(w.MemoFileOf(0), w.MemoFileOf(1));
    w.WriteMemo(0, "first text");
    w.WriteMemo(1, "second text\nline 2");
    EXPECT_EQ(w.ReadMemo(0), "first text");
    EXPECT_EQ(w.ReadMemo(1), "second text\nline 2");
    // A description already moved into the album is read from there.
    Touch(dir.Path / "album.txt", "from the album");
    w.Project.Pictures[0].MemoPath = dir.Folder() + "album.txt";
    EXPECT_EQ(w.ReadMemo(0), "from the album");
    w.Project.Pictures[1].MemoPath = dir.Folder() + "never.txt";
    EXPECT_EQ(w.ReadMemo(1), "");
}

TEST(WebWizard, TitleEditsUnpublishOnlyBeyondAHundredCharactersAndSortUsesThem) {
    TWebWizard w;
    w.Project.Pictures.resize(3);
    w.Project.Pictures[0].Title = "b";
    w.Project.Pictures[1].Title = "a";
    w.Project.Pictures[2].Title = "c";
    PublishAll(w);
    w.SyncTitles({std::string(150, 'z'), std::string(101, 'y'), "C"});
    EXPECT_EQ(PublishedFlags(w), (std::vector<uint8_t>{0, 1, 1}));
    w.SyncTitles({"zz", "yy", std::string(102, 'x')});
    EXPECT_EQ(PublishedFlags(w), (std::vector<uint8_t>{0, 1, 0}));
    w.SortPictures();
    EXPECT_EQ(w.Project.Pictures[0].Title, std::string(102, 'x'));
    EXPECT_EQ(w.Project.Pictures[1].Title, "yy");
    EXPECT_EQ(w.Project.Pictures[2].Title, "zz");
}

TEST(WebWizard, RotationAndQuickFixUnpublishWhatTheyChange) {
    TWebWizard w;
    w.Project.Pictures.resize(2);
    PublishAll(w);
    w.SetRotation(0, 0);
    EXPECT_EQ(PublishedFlags(w), (std::vector<uint8_t>{1, 1}));
    w.SetRotation(0, 2);
    EXPECT_EQ(PublishedFlags(w), (std::vector<uint8_t>{0, 1}));
    w.SetQuickFix(1, true);
    EXPECT_EQ(w.Project.Pictures[1].QuickFix, 1);
    PublishAll(w);
    w.SetRotationForAll(3);
    EXPECT_EQ(PublishedFlags(w), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(w.Project.Pictures[1].Rotation, 3);
}

TEST(WebWizard, ALoadedProjectUnpublishesChangedAndMissingPictures) {
    TTempFolder dir;
    const std::string same = dir.Folder() + "same.jpg", changed = dir.Folder() + "changed.jpg";
    Touch(same);
    Touch(changed);
    TWebWizard w;
    w.TempFolder = dir.Folder();
    w.ImportFiles({same, changed});
    w.Project.Pictures.push_back(w.Project.Pictures[0]);
    w.Project.Pictures[2].SourcePath = dir.Folder() + "missing.jpg";
    PublishAll(w);
    Touch(changed, "longer now");
    fs::last_write_time(changed, fs::last_write_time(changed) + std::chrono::hours(1));
    w.CheckPicturesAfterLoad();
    EXPECT_EQ(PublishedFlags(w), (std::vector<uint8_t>{1, 0, 0}));
    EXPECT_EQ(w.Project.Pictures[1].FileSize, 10);
}

TEST(WebWizard, MusicIsOneEntryOnlyForAFileThatExists) {
    TTempFolder dir;
    Touch(dir.Path / "song.mp3");
    TWebWizard w;
    w.SetMusic(dir.Folder() + "song.mp3");
    ASSERT_EQ(w.Project.Audio.size(), 1u);
    EXPECT_EQ(w.Project.Audio[0].FileName, "song.mp3");
    EXPECT_EQ(w.Project.Audio[0].SourcePath, dir.Folder() + "song.mp3");
    w.SetMusic(dir.Folder() + "gone.mp3");
    EXPECT_TRUE(w.Project.Audio.empty());
}

}  // namespace

/*
 * Drives TWebWizard with no window open and checks what each edit does to the project it holds.
 * Most tests set every picture's Published flag to 1, make one edit and look at which flags fell
 * to 0, the mark of a picture that has to be made again. Others follow files on disk through
 * import, descriptions, saving and loading, using a temporary folder per test. The order matters
 * there: TempFolder is set before files are imported or a project is loaded, and pictures are
 * published only once they are in the list.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "webalbum/web_wizard.h"
#include "webalbum_fixture.h"

using namespace zt_webalbum_test;

namespace {

// The default text is one byte long, which is where the FileSize of 1 in the import test comes
// from.
void Touch(const fs::path& path, const std::string& text = "x") { WriteFile(path, text); }

// The flags come in list order, so {1, 0, 0} reads as: picture 0 still published, pictures 1 and 2
// not.
std::vector<uint8_t> PublishedFlags(const TWebWizard& w) {
    std::vector<uint8_t> flags;
    for (const TWebPicItem& p : w.Project.Pictures) flags.push_back(p.Published);
    return flags;
}

// Gives a test its starting point: a fall to 0 can be seen only on a flag that was 1 before the
// edit.
void PublishAll(TWebWizard& w) {
    for (TWebPicItem& p : w.Project.Pictures) p.Published = 1;
}

// Each row sets up the settings, publishes two pictures, makes one change through the wizard and
// says whether both flags must fall. The rows come in near pairs, such as the same value and a new
// one, or the same edit with and without LoadingControls, so that a rule is pinned from both
// sides.
TEST(WebWizard, SettingChangesMarkPicturesUnpublishedByTheirRules) {
    struct Case {
        const char* Name;
        // Writes to the settings directly, past the wizard's setters, so that preparing a case
        // cannot trigger the rule under test.
        std::function<void(TWebAlbumSettings&)> Before;
        std::function<void(TWebWizard&)> Change;
        // Goes into LoadingControls before the change. Layout, link and frame edits then leave the
        // flags alone, but turning on fit to screen clears them even while loading.
        bool Loading;
        bool Unpublishes;
    };
    // Leaves a new project's defaults in place. The rows lean on these: SetLayout(2, 0) and
    // SetFitToScreen(false) are no change because they repeat the defaults, and so does the back
    // colour 0xFFFFFF in its row.
    auto none = [](TWebAlbumSettings&) {};
    // Colours count only where a frame is drawn with them. The back colour clears the flags with a
    // thumb frame of mode 2 but not with a picture frame of mode 1, and the font colour does the
    // reverse: it clears them with a picture frame of mode 1 but not with a thumb frame of mode 0.
    // Shadows alone do not make the back colour count.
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
        // A new wizard for each row keeps one row's settings and flags from leaking into the next.
        TWebWizard w;
        // Fixes the folder that the folder rows compare with, whatever a new project would start
        // with. It comes before Before, so a row can still replace it.
        w.Project.Settings.OutputFolder = "/tmp/albums/";
        w.Project.Pictures.resize(2);
        c.Before(w.Project.Settings);
        PublishAll(w);
        w.LoadingControls = c.Loading;
        c.Change(w);
        // Two pictures share one expected value: an edit that cleared just the first would give
        // {0, 1} and fail.
        const uint8_t expected = c.Unpublishes ? 0 : 1;
        EXPECT_EQ(PublishedFlags(w), (std::vector<uint8_t>{expected, expected}));
    }
}

// SetOutputFolder returns the text the edit should show, which may differ from what is stored. An
// empty text comes back empty, while the project keeps its last folder, so clearing the edit never
// leaves the album without one.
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
    // The blank in "a b.jpg" is there for the description's file name, which must come out as
    // a_b.txt while SourceName and Title keep the blank.
    const std::string a = dir.Folder() + "a b.jpg", b = dir.Folder() + "b.jpg", c = dir.Folder() + "c.png";
    for (const std::string& f : {a, b, c}) Touch(f);
    TWebWizard w;
    w.TempFolder = dir.Folder() + "tmp dir/";
    EXPECT_EQ(w.ChecksAfterListing({a, b, c}), (std::vector<bool>{true, true, true}));

    // The result holds the list indexes of the pictures that were added, not those of the files
    // passed in.
    EXPECT_EQ(w.ImportFiles({a, b}), (std::vector<size_t>{0, 1}));
    ASSERT_EQ(w.Project.Pictures.size(), 2u);
    const TWebPicItem& first = w.Project.Pictures[0];
    EXPECT_EQ(first.SourceName, "a b.jpg");
    EXPECT_EQ(first.SourcePath, a);
    EXPECT_EQ(first.SourceFolder, dir.Folder());
    EXPECT_EQ(first.ThumbSourcePath, a);
    EXPECT_EQ(first.Title, "a b");
    EXPECT_EQ(first.FileSize, 1);
    // The blank in the work folder's own name becomes an underscore too: "tmp dir/" turns into
    // "tmp_dir/".
    EXPECT_EQ(first.MemoPath, dir.Folder() + "tmp_dir/a_b.txt");
    PublishAll(w);

    // The same folder again: the imported files are left unticked and not added twice.
    EXPECT_EQ(w.ChecksAfterListing({a, b, c}), (std::vector<bool>{false, false, true}));
    // Only the date moves, and it moves back: the size stays 1 and the file gets older, yet it
    // must count as changed.
    fs::last_write_time(b, fs::last_write_time(b) - std::chrono::hours(1));
    EXPECT_EQ(w.ChecksAfterListing({a, b, c}), (std::vector<bool>{false, true, true}));
    // b is in the list already, so it is not added again and its index is not returned; c alone is
    // new and lands at 2.
    EXPECT_EQ(w.ImportFiles({a, b, c}), (std::vector<size_t>{2}));
    // a was untouched and stays published, b lost its flag because its file changed, and c starts
    // out unpublished.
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
    // Both pictures would give the name photo.txt in the one work folder, so the second text would
    // overwrite the first if the paths were equal.
    EXPECT_NE(w.MemoFileOf(0), w.MemoFileOf(1));
    w.WriteMemo(0, "first text");
    w.WriteMemo(1, "second text\nline 2");
    EXPECT_EQ(w.ReadMemo(0), "first text");
    EXPECT_EQ(w.ReadMemo(1), "second text\nline 2");
    // A description already moved into the album is read from there.
    w.Project.Settings.AlbumFolder = dir.Folder() + "album/";
    fs::create_directories(dir.Path / "album/memos");
    Touch(dir.Path / "album/memos/album.txt", "from the album");
    w.Project.Pictures[0].MemoPath = dir.Folder() + "album/memos/album.txt";
    EXPECT_EQ(w.ReadMemo(0), "from the album");
    // A path inside the album whose file does not exist reads as an empty description, not as an
    // error. The text written for this picture above is not used in its place.
    w.Project.Pictures[1].MemoPath = dir.Folder() + "album/memos/never.txt";
    EXPECT_EQ(w.ReadMemo(1), "");
}

// The description editor reads and writes only descriptions of its own or of the album: the
// editor's files in the work folder, or a file elsewhere that a project names, are never read,
// and writing a description leaves them as they were.
TEST(WebWizard, TheDescriptionEditorTouchesOnlyItsOwnAndTheAlbumsDescriptions) {
    TTempFolder dir;
    TWebWizard w;
    w.TempFolder = dir.Folder() + "work/";
    fs::create_directories(w.TempFolder);
    // Three files that must survive: two of the editor's in the work folder and one outside it.
    // Their texts are compared again after the writes.
    Touch(w.TempFolder + "$initial.bmp", "the picture being edited");
    Touch(w.TempFolder + "memo_object.txt", "the editor's memo");
    Touch(dir.Path / "secret.txt", "private");
    for (const char* name : {"memo_object.jpg", "a.jpg", "b.jpg"}) Touch(dir.Path / name);
    w.ImportFiles({dir.Folder() + "memo_object.jpg", dir.Folder() + "a.jpg", dir.Folder() + "b.jpg"});
    // the editor's memo keeps its name: the picture's description gets another
    EXPECT_EQ(w.MemoFileOf(0), w.TempFolder + "memo_object_2.txt");
    // The paths are replaced after the import, as a project file could carry them: one names a
    // file in the work folder that is no description, the other a file outside it.
    w.Project.Pictures[1].MemoPath = w.TempFolder + "$initial.bmp";
    w.Project.Pictures[2].MemoPath = dir.Folder() + "secret.txt";
    // Reading comes before any writing, so an empty result shows that the named files' contents
    // did not get through.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(w.ReadMemo(i), "") << i;
    for (size_t i = 0; i < 3; ++i) w.WriteMemo(i, "text " + std::to_string(i));
    EXPECT_EQ(ReadFile(w.TempFolder + "$initial.bmp"), "the picture being edited");
    EXPECT_EQ(ReadFile(w.TempFolder + "memo_object.txt"), "the editor's memo");
    EXPECT_EQ(ReadFile(dir.Path / "secret.txt"), "private");
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(w.ReadMemo(i), "text " + std::to_string(i)) << i;
    EXPECT_EQ(w.MemoFileOf(1), w.TempFolder + "a.txt");
    // Names without folders. The second picture could not keep $initial.bmp and took a name from
    // a.jpg. The third kept the name secret.txt, but the file of that name outside still says
    // "private", so its text went to another folder.
    EXPECT_EQ(w.WrittenDescriptions(), (std::set<std::string>{"memo_object_2.txt", "a.txt", "secret.txt"}));
}

// A loaded project keeps the descriptions of its album and leaves out any other it names,
// keeps one music file, and says what it left out or copies from outside its own folder.
TEST(WebWizard, ALoadedProjectKeepsTheAlbumsDescriptionsAndSaysWhatComesFromOutside) {
    TTempFolder dir;
    for (const char* sub : {"work", "out/Trip/memos", "project/tex", "music"}) fs::create_directories(dir.Path / sub);
    // The memos folder has to match the settings below: output folder "out/" plus title "Trip"
    // makes the album folder "out/Trip/".
    const std::string work = dir.Folder() + "work/", memos = dir.Folder() + "out/Trip/memos/";
    Touch(work + "$initial.bmp", "the picture being edited");
    Touch(memos + "kept.txt", "from the album");
    Touch(dir.Path / "music/song.mp3");
    Touch(dir.Path / "project/other.mp3");
    Touch(dir.Path / "project/tex/paper.jpg");
    TWebProject p;
    p.Settings.OutputFolder = dir.Folder() + "out/";
    p.Settings.AlbumTitle = "Trip";
    p.Pictures.resize(3);
    const char* const names[] = {"kept.jpg", "edited.jpg", "old.jpg"};
    for (int i = 0; i < 3; ++i) {
        p.Pictures[i].SourceName = p.Pictures[i].ThumbSourceName = names[i];
        p.Pictures[i].Title = std::string("Title ") + names[i];
    }
    // Three kinds of path: a description in the album, a file in the work folder that is none, and
    // a .txt in a work folder that is gone. The first is kept. The other two get new files in the
    // work folder, named after their pictures, and just the second is reported.
    p.Pictures[0].MemoPath = memos + "kept.txt";
    p.Pictures[1].MemoPath = work + "$initial.bmp";
    p.Pictures[2].MemoPath = "/tmp/an old work folder/old.txt";
    // Two entries, of which loading keeps the first. That one lies outside the project's folder
    // and is reported; the dropped one gets no note.
    p.Audio = {{"song.mp3", dir.Folder() + "music/song.mp3", "", ""},
               {"other.mp3", dir.Folder() + "project/other.mp3", "", ""}};
    // A subfolder of the project's folder counts as inside, so the first load says nothing about
    // this texture.
    p.Settings.TextureFile = dir.Folder() + "project/tex/paper.jpg";
    p.SaveProject(dir.Folder() + "project/p.wpf");

    TWebWizard w;
    w.TempFolder = work;
    std::vector<std::string> notes;
    ASSERT_TRUE(w.LoadProject(dir.Folder() + "project/p.wpf", notes));
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "The description \"" + work + "$initial.bmp\" of \"Title edited.jpg\" is not in the album: "
                         "it is left out.",
                         "The album copies the music \"" + dir.Folder() + "music/song.mp3\" from outside the "
                         "project's folder."}));
    EXPECT_EQ(w.ReadMemo(0), "from the album");
    EXPECT_EQ(w.ReadMemo(1), "");
    EXPECT_EQ(w.MemoFileOf(1), work + "edited.txt");
    EXPECT_EQ(w.MemoFileOf(2), work + "old.txt");
    ASSERT_EQ(w.Project.Audio.size(), 1u);
    EXPECT_EQ(ReadFile(work + "$initial.bmp"), "the picture being edited");

    // A texture from elsewhere and an output folder that is no folder here are said too.
    Touch(dir.Path / "music/cover.jpg");
    p.Settings.TextureFile = dir.Folder() + "music/cover.jpg";
    p.Settings.OutputFolder = "D:\\Albums\\";
    p.Audio.clear();
    p.SaveProject(dir.Folder() + "project/p.wpf");
    // Stands in for the output folder that cannot be used here. Nothing in the test creates it, so
    // loading must accept it before it exists.
    w.AlbumsFolder = dir.Folder() + "albums/";
    // The same notes vector is passed again. notes[0] is now the folder's message, so the two
    // notes of the first load were replaced, not added to.
    ASSERT_TRUE(w.LoadProject(dir.Folder() + "project/p.wpf", notes));
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0], "The folder of this album, \"D:\\Albums\\\", is no folder here: the album goes into \"" +
                            dir.Folder() + "albums/\".");
    EXPECT_EQ(notes[3], "The album copies the texture \"" + dir.Folder() +
                            "music/cover.jpg\" from outside the project's folder.");
    // The title's folder follows the replaced output folder. The album is thus no longer in
    // "out/Trip/", where kept.txt lies.
    EXPECT_EQ(w.Project.Settings.AlbumFolder, dir.Folder() + "albums/Trip/");
}

// Where a file really is counts: music, a texture or a presentation picture reached through a
// folder of the project's that is a link to the person's own folder is named with where it
// leads; one through a link that stays in the project's folder is not.
TEST(WebWizard, FilesThroughFolderLinksAreNamedWhenTheProjectLoads) {
    TTempFolder dir;
    for (const char* sub : {"project/own", "private"}) fs::create_directories(dir.Path / sub);
    for (const char* file : {"private/song.mp3", "private/paper.jpg", "private/me.jpg", "project/own/paper.jpg"})
        Touch(dir.Path / file);
    // Two links inside the project's folder: pics leads out to private, also_own leads back to
    // project/own. By their paths alone both would look as if they were inside.
    fs::create_symlink(dir.Path / "private", dir.Path / "project/pics");
    fs::create_symlink(dir.Path / "project/own", dir.Path / "project/also_own");
    // The notes give the resolved path, so the expected one is resolved too; the temp folder may
    // itself be reached through a link.
    const std::string pics = dir.Folder() + "project/pics/", priv = fs::canonical(dir.Path / "private").string() + "/";
    TWebProject p;
    // An output folder that exists here keeps the note about a replaced folder out of the lists
    // compared below.
    p.Settings.OutputFolder = dir.Folder();
    p.Settings.AlbumTitle = "Trip";
    p.Audio = {{"song.mp3", pics + "song.mp3", "", ""}};
    p.Settings.TextureFile = pics + "paper.jpg";
    p.Settings.PresentationPicture = pics + "me.jpg";
    p.SaveProject(dir.Folder() + "project/p.wpf");
    TWebWizard w;
    w.TempFolder = dir.Folder();
    std::vector<std::string> notes;
    ASSERT_TRUE(w.LoadProject(dir.Folder() + "project/p.wpf", notes));
    const auto note = [&](const char* what, const char* name) {
        return std::string("The album copies the ") + what + " \"" + pics + name + "\", which is \"" + priv + name +
               "\", from outside the project's folder.";
    };
    // The whole list is compared, so the order counts as well: music, texture, presentation
    // picture.
    EXPECT_EQ(notes, (std::vector<std::string>{note("music", "song.mp3"), note("texture", "paper.jpg"),
                                               note("presentation picture", "me.jpg")}));
    p.Audio.clear();
    p.Settings.TextureFile = dir.Folder() + "project/also_own/paper.jpg";
    p.Settings.PresentationPicture.clear();
    p.SaveProject(dir.Folder() + "project/p.wpf");
    ASSERT_TRUE(w.LoadProject(dir.Folder() + "project/p.wpf", notes));
    // notes.front() is evaluated only when the check fails, and then the list has an element; on
    // an empty vector the call would be undefined.
    EXPECT_TRUE(notes.empty()) << notes.front();
}

TEST(WebWizard, TitleEditsUnpublishOnlyBeyondAHundredCharactersAndSortUsesThem) {
    TWebWizard w;
    w.Project.Pictures.resize(3);
    w.Project.Pictures[0].Title = "b";
    w.Project.Pictures[1].Title = "a";
    w.Project.Pictures[2].Title = "c";
    PublishAll(w);
    // The limit lies just above the round number: 101 characters leave the flag at 1, while 150
    // here and 102 below clear it. "C" differs from "c" in case alone and clears nothing.
    w.SyncTitles({std::string(150, 'z'), std::string(101, 'y'), "C"});
    EXPECT_EQ(PublishedFlags(w), (std::vector<uint8_t>{0, 1, 1}));
    w.SyncTitles({"zz", "yy", std::string(102, 'x')});
    EXPECT_EQ(PublishedFlags(w), (std::vector<uint8_t>{0, 1, 0}));
    // The synced titles are zz, yy and the long x, which sort to x, yy, zz. With the first titles
    // b, a, c the x picture would have come last.
    w.SortPictures();
    EXPECT_EQ(w.Project.Pictures[0].Title, std::string(102, 'x'));
    EXPECT_EQ(w.Project.Pictures[1].Title, "yy");
    EXPECT_EQ(w.Project.Pictures[2].Title, "zz");
}

TEST(WebWizard, RotationAndQuickFixUnpublishWhatTheyChange) {
    TWebWizard w;
    w.Project.Pictures.resize(2);
    PublishAll(w);
    // 0 is the rotation the picture already has, so this is no change and the flag stays.
    w.SetRotation(0, 0);
    EXPECT_EQ(PublishedFlags(w), (std::vector<uint8_t>{1, 1}));
    w.SetRotation(0, 2);
    EXPECT_EQ(PublishedFlags(w), (std::vector<uint8_t>{0, 1}));
    w.SetQuickFix(1, true);
    EXPECT_EQ(w.Project.Pictures[1].QuickFix, 1);
    PublishAll(w);
    // The pictures stand at 2 and 0 by now, so 3 is a change for both and both flags must fall.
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
    // The import records each file's date and size; the check after loading compares the files
    // with these.
    w.ImportFiles({same, changed});
    // The copy carries the right date and size of same.jpg, so the path to a missing file is the
    // one thing that can unpublish it.
    w.Project.Pictures.push_back(w.Project.Pictures[0]);
    w.Project.Pictures[2].SourcePath = dir.Folder() + "missing.jpg";
    PublishAll(w);
    Touch(changed, "longer now");
    // The date is pushed on by an hour because a rewrite right after the import might not give a
    // date that differs enough.
    fs::last_write_time(changed, fs::last_write_time(changed) + std::chrono::hours(1));
    w.CheckPicturesAfterLoad();
    EXPECT_EQ(PublishedFlags(w), (std::vector<uint8_t>{1, 0, 0}));
    // The check also stores the new size: "longer now" is 10 bytes, where the import had recorded
    // 1.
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
    // A file that does not exist removes the song set before instead of leaving it in place.
    w.SetMusic(dir.Folder() + "gone.mp3");
    EXPECT_TRUE(w.Project.Audio.empty());
}

}  // namespace

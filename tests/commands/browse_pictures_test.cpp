// The Browse Pictures window's settings with their ranges, its sort list and its paste rule.
#include <gtest/gtest.h>

#include "commands/browse_pictures.h"
#include "shell/services/settings_store.h"
#include "user_folders.h"

#include <filesystem>
#include <fstream>

namespace {

// The questions before files are rewritten or trashed name what happens to which files.
TEST(BrowsePictures, TheTurnQuestionCountsTheFilesAndNamesTheProgramsMarksAndTheCutEdges) {
    // A lone file with neither a true flag nor a cut edge gets just the sentence, in the singular:
    // "file", "it" and "original". Neither of the two lists below is added, not even as an empty
    // heading.
    EXPECT_EQ(MarkedTurnsQuestion(std::vector<TMarkedTurn>{TMarkedTurn{"/p/a.jpg"}}), "Turn 1 marked file and save it over the original?");
    // The flag and the two numbers are independent. a.jpg and d.jpg have the flag set, so the
    // first list counts 2. b.jpg loses 12 columns and d.jpg 4 rows, so the second list also counts
    // 2, and d.jpg appears in both. c.png adds to the total of 4 and is listed nowhere.
    EXPECT_EQ(MarkedTurnsQuestion(std::vector<TMarkedTurn>{
                  {"/p/a.jpg", true}, {"/p/b.jpg", false, 12, 0}, {"/p/c.png"}, {"/p/d.jpg", true, 0, 4}}),
              "Turn 4 marked files and save them over the originals?\n\n"
              "Marked from their EXIF orientation, not by you (2):\na.jpg\nd.jpg\n\n"
              "A JPEG turned without loss keeps whole blocks only: these lose the pixels past their last block at "
              "one edge (2):\nb.jpg (12 columns)\nd.jpg (4 rows)");
    // A long list is cut after ten names while its heading keeps the full count: of files 0 to 11
    // the names 0.jpg to 9.jpg appear, and 12 - 10 gives "... and 2 more".
    std::vector<TMarkedTurn> many;
    for (int i = 0; i < 12; ++i) many.push_back({"/p/" + std::to_string(i) + ".jpg", true});
    const std::string text = MarkedTurnsQuestion(many);
    EXPECT_NE(text.find("not by you (12):"), std::string::npos);
    EXPECT_NE(text.find("\n9.jpg\n... and 2 more"), std::string::npos) << text;
    EXPECT_EQ(text.find("10.jpg"), std::string::npos);

    // Names are shown without their folders, so files from /p and /q stand side by side in one
    // list.
    EXPECT_EQ(TrashQuestion({"/p/x y.bmp"}), "Send 1 files to the Trash?\n\nx y.bmp");
    EXPECT_EQ(TrashQuestion({"/p/a.bmp", "/q/b.bmp"}), "Send 2 files to the Trash?\n\na.bmp\nb.bmp");
}

// The position in the sort list is the stored setting, so the order of kSortByEntries and the
// result of SortTypeOfIndex must change together. The entry's text is printed on failure to show
// which pair has drifted apart.
TEST(BrowsePictures, EachSortEntryStandsForItsOrder) {
    const TPixovaneSortType expected[] = {TPixovaneSortType::stNameNaturalA, TPixovaneSortType::stNameNaturalD, TPixovaneSortType::stDateA,     TPixovaneSortType::stDateD,
                                          TPixovaneSortType::stSizeA,        TPixovaneSortType::stSizeD,        TPixovaneSortType::stFileTypeA, TPixovaneSortType::stFileTypeD};
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(SortTypeOfIndex(i), expected[i]) << kSortByEntries[i];
    // The entries fill indexes 0 to 7. An index on either side of them gives plain name order,
    // which differs from entry 0, the natural name order.
    EXPECT_EQ(SortTypeOfIndex(-1), TPixovaneSortType::stNameA);
    EXPECT_EQ(SortTypeOfIndex(8), TPixovaneSortType::stNameA);
}

TEST(BrowsePictures, StoredSettingsAreBroughtIntoRange) {
    TTestUserFolders folders;
    struct TCase {
        int32_t sortby, expectedSort, width, expectedWidth;
    };
    // The window is 800 wide: the panel stays between 140 and 700.
    for (const TCase& c : {TCase{12, 7, 50, 140}, TCase{-3, 0, 139, 140}, TCase{8, 7, 701, 700},
                           TCase{7, 7, 700, 700}, TCase{0, 0, 140, 140}}) {
        // The values are written straight to the store and not through Save, so Load meets numbers
        // outside the range, as it would in a settings file edited by hand.
        RegWriteInteger(kBrowseSection, "Sortby", c.sortby);
        RegWriteInteger(kBrowseSection, "PanelThumbs_Width", c.width);
        TBrowseSettings settings;
        // Load moves a bad value to the nearest end of its range instead of restoring the default:
        // Sortby 12 becomes 7 and -3 becomes 0. 139 and 701 lie one step outside the panel's
        // limits and 140 and 700 right on them, so a limit that is off by one shows.
        settings.Load(800);
        EXPECT_EQ(settings.Sortby, c.expectedSort) << c.sortby;
        EXPECT_EQ(settings.PanelThumbsWidth, c.expectedWidth) << c.width;
    }
}

TEST(BrowsePictures, SettingsRoundTripWithCheckBoxesAsZeroOrOne) {
    TTestUserFolders folders;
    TBrowseSettings fresh;
    // This test has stored nothing yet, so Load has to supply the defaults checked below.
    fresh.Load(800);
    EXPECT_EQ(fresh.BrowseFolder, DefaultBrowseFolder()) << "home stands for the first drive";
    EXPECT_EQ(fresh.ThumbSize, 80);
    EXPECT_TRUE(fresh.ShowFilenames);
    EXPECT_TRUE(fresh.ShowDates);
    EXPECT_FALSE(fresh.ShowSizes);
    // ThumbSize 150 and ShowDates false differ from the defaults 80 and true, so a setting that
    // Save or Load leaves out would come back as its default and fail.
    TBrowseSettings s;
    s.BrowseFolder = "/srv/pictures/";
    s.ThumbSize = 150;
    s.ShowRotate = true;
    s.ShowDates = false;
    s.Sortby = 5;
    s.PanelThumbsWidth = 500;
    s.Save();
    // The fallback 7 is neither 0 nor 1: a key that was not written at all reads as 7 and cannot
    // pass for an unchecked box.
    EXPECT_EQ(RegReadInteger(kBrowseSection, "ShowRotate", 7), 1);
    EXPECT_EQ(RegReadInteger(kBrowseSection, "ShowDates", 7), 0);
    TBrowseSettings back;
    back.Load(800);
    EXPECT_EQ(back.BrowseFolder, "/srv/pictures/");
    EXPECT_EQ(back.ThumbSize, 150);
    EXPECT_TRUE(back.ShowRotate);
    EXPECT_FALSE(back.ShowDates);
    EXPECT_EQ(back.Sortby, 5);
    EXPECT_EQ(back.PanelThumbsWidth, 500);
}

// A paste moves files when three things hold: the clipboard marks them as cut, its list equals the
// list this window cut, and that list is not empty. Otherwise the originals stay where they are.
TEST(BrowsePictures, APasteMovesOnlyWhatThisWindowCut) {
    const std::vector<std::string> cut{"/a/1.jpg", "/a/2.jpg"};
    EXPECT_TRUE(PasteMovesFiles(true, cut, cut));
    EXPECT_FALSE(PasteMovesFiles(false, cut, cut)) << "a copy";
    EXPECT_FALSE(PasteMovesFiles(true, cut, {"/a/1.jpg"})) << "the clipboard changed since";
    EXPECT_FALSE(PasteMovesFiles(true, cut, {"/b/other.png"}));
    // Two empty lists are equal, so comparing them is not enough and the empty case must be
    // refused separately.
    EXPECT_FALSE(PasteMovesFiles(true, {}, {}));
}

TEST(BrowsePictures, TheTrashKeepsEachFileWithItsRecord) {
    TTestUserFolders folders;
    namespace fs = std::filesystem;
    const std::string dir = folders.Root() + "pics dir/";
    fs::create_directories(dir);
    for (int i = 0; i < 2; ++i) {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the move. The second pass creates the same path again to force a name clash
        // in the trash.
        std::ofstream(dir + "a b.jpg") << "picture " << i;
        ASSERT_TRUE(MoveFileToTrash(dir + "a b.jpg")) << i;
        EXPECT_FALSE(fs::exists(dir + "a b.jpg"));
    }
    const std::string trash = folders.Root() + "data/Trash/";
    EXPECT_EQ(HomeTrashFolder() + "/", trash);
    EXPECT_EQ(TTestUserFolders::ReadAll(trash + "files/a b.jpg"), "picture 0");
    // The number that keeps names apart goes before the extension, and the record takes the new
    // name plus ".trashinfo". File and record therefore still match by name after a clash.
    EXPECT_EQ(TTestUserFolders::ReadAll(trash + "files/a b.1.jpg"), "picture 1") << "a second of the same name";
    const std::string info = TTestUserFolders::ReadAll(trash + "info/a b.jpg.trashinfo");
    // Searching backwards from position 0 tests for a prefix, which leaves the varying deletion
    // time unchecked. In the recorded path a space becomes %20 while the slashes stay.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + folders.Root() + "pics%20dir/a%20b.jpg\nDeletionDate=", 0), 0u)
        << info;
    EXPECT_TRUE(fs::exists(trash + "info/a b.1.jpg.trashinfo"));
    // Nothing there, or not a file: refused, nothing touched.
    EXPECT_FALSE(MoveFileToTrash(dir + "missing.jpg"));
    EXPECT_FALSE(MoveFileToTrash(dir));
    EXPECT_TRUE(fs::exists(dir));
}

}  // namespace

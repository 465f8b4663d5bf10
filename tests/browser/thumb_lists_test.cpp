// The browser's lists: kept in step through the thumbs' notifications, deletion and
// clearing; the click rules of selection; sorting (stable, sixteen orders); the filter; and
// moving or duplicating the selection to a drop position.
#include "browser/thumb_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives each test fresh, empty lists and turns lists of thumbs into lists of short names, so one
// comparison checks both the members and their order. Tests fill the lists through Make, change
// them through the thumbs' setters or the lists' own calls, then compare the visible, selected,
// checked and marked lists with what is expected.
class ThumbLists : public ::testing::Test {
protected:
    // Thumbs named as given, with sizes and dates in the order given, all visible.
    void Make(const std::vector<std::string>& names) {
        // Sizes and dates rise with the index, so thumb 1 has 101 bytes and date 40001. Other
        // tests depend on this: FindExisting is asked for size 101, and an ascending date sort
        // brings back the order of creation.
        for (size_t i = 0; i < names.size(); ++i) {
            TThumbEx* t = lists.NewThumb(-1);
            t->SetFileName(names[i]);
            t->FileSize = 100 + static_cast<int64_t>(i);
            t->FileDate = 40000 + static_cast<double>(i);
        }
        // Runs last because the filter goes by the extension, which is known only once the names
        // are set.
        lists.ApplyFilter("*.*");
    }
    std::vector<std::string> Names(const std::vector<TThumbEx*>& list) const {
        std::vector<std::string> out;
        for (const TThumbEx* t : list) out.push_back(t->ShortName);
        return out;
    }
    std::vector<std::string> AllNames() const {
        std::vector<std::string> out;
        for (const auto& t : lists.AllThumbs) out.push_back(t->ShortName);
        return out;
    }
    using V = std::vector<std::string>;
    TThumbLists lists;
};

TEST_F(ThumbLists, NotificationsKeepTheListsInStep) {
    Make({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg", "/p/d.jpg"});
    EXPECT_EQ(Names(lists.CheckedThumbs), (V{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
    // GetThumb counts visible positions. Hiding b closes the gap, so the same index reaches
    // another thumb on the next line.
    lists.GetThumb(1)->SetInFilter(false);
    lists.GetThumb(1)->SetInFilter(false);  // c.jpg now
    EXPECT_EQ(Names(lists.VisibleThumbs), (V{"a.jpg", "d.jpg"}));
    lists.AllThumbs[2]->SetInFilter(true);  // back between a and d, the order of AllThumbs
    EXPECT_EQ(Names(lists.VisibleThumbs), (V{"a.jpg", "c.jpg", "d.jpg"}));
    // With a, c and d visible, index 2 is d.jpg. Selecting it before a.jpg shows that
    // SelectedThumbs keeps the order of selection, not the order of the list.
    lists.SelectThumb(2);
    lists.SelectThumb(0);
    EXPECT_EQ(Names(lists.SelectedThumbs), (V{"d.jpg", "a.jpg"}));
    EXPECT_EQ(lists.CurrentIndex, 0);
    lists.UnselectThumb(0);
    EXPECT_EQ(lists.CurrentIndex, 2);  // the last selected one left
    lists.AllThumbs[0]->SetChecked(false);
    // Marks 0 and 2 put a thumb in MarkedThumbs, and mark 1 takes it out again. Setting mark 0
    // twice on d.jpg must not list it twice.
    lists.AllThumbs[0]->SetRotationMark(2);
    lists.AllThumbs[3]->SetRotationMark(0);
    lists.AllThumbs[3]->SetRotationMark(0);
    EXPECT_EQ(Names(lists.CheckedThumbs), (V{"b.jpg", "c.jpg", "d.jpg"}));
    EXPECT_EQ(Names(lists.MarkedThumbs), (V{"a.jpg", "d.jpg"}));
    lists.AllThumbs[0]->SetRotationMark(1);
    EXPECT_EQ(Names(lists.MarkedThumbs), (V{"d.jpg"}));
    // A thumb outside the lists changes nothing.
    TThumbEx stranger;
    // Bind connects the thumb's notifications without adding it to AllThumbs, so the handlers do
    // run for a thumb they cannot find.
    lists.Bind(stranger);
    stranger.SetSelected(true);
    stranger.SetChecked(true);
    EXPECT_EQ(lists.SelectedThumbs.size(), 1u);
    EXPECT_EQ(lists.CheckedThumbs.size(), 3u);
}

TEST_F(ThumbLists, IndexConversions) {
    Make({"/p/a.jpg", "/p/b.png", "/p/c.jpg"});
    // Leaves a.jpg and c.jpg visible, so all-index 2 becomes visible index 1 while b.png has no
    // visible index.
    lists.ApplyFilter("*.jpg");
    lists.SelectThumb(1);  // c.jpg
    EXPECT_EQ(lists.VisibleIndexOfAll(2), 1);
    EXPECT_EQ(lists.VisibleIndexOfAll(1), -1);  // filtered out
    EXPECT_EQ(lists.AllIndexOfVisible(1), 2);
    EXPECT_EQ(lists.AllIndexOfVisible(-1), -1);
    EXPECT_EQ(lists.SelectedIndexOfAll(2), 0);
    EXPECT_EQ(lists.SelectedIndexOfAll(0), -1);
    EXPECT_EQ(lists.SelectedIndexOfVisible(1), 0);
    EXPECT_EQ(lists.VisibleIndexOfSelected(0), 1);
    // Filtering hides b.png but does not uncheck it, so it keeps its place in CheckedThumbs.
    EXPECT_EQ(lists.CheckedIndexOfAll(1), 1);
    EXPECT_EQ(lists.MarkedIndexOfAll(0), -1);
    // One past the end of each list gives no thumb and no index.
    const int32_t visible = lists.GetThumbCount(), all = 3;
    // These two sizes are asserted because the checks below use 2 and 1 as the first index past
    // the end; with other sizes they would test something else.
    ASSERT_EQ(visible, 2);
    ASSERT_EQ(lists.SelectedThumbs.size(), 1u);
    EXPECT_EQ(lists.GetThumb(visible), nullptr);
    EXPECT_EQ(lists.AllIndexOfVisible(visible), -1);
    EXPECT_EQ(lists.SelectedIndexOfVisible(visible), -1);
    EXPECT_EQ(lists.VisibleIndexOfSelected(1), -1);
    EXPECT_EQ(lists.VisibleIndexOfAll(all), -1);
    EXPECT_EQ(lists.SelectedIndexOfAll(all), -1);
    EXPECT_EQ(lists.CheckedIndexOfAll(all), -1);
    EXPECT_EQ(lists.MarkedIndexOfAll(all), -1);
}

TEST_F(ThumbLists, DeleteRemovesTheThumbFromEveryList) {
    Make({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"});
    lists.AllThumbs[1]->SetRotationMark(0);
    lists.SelectThumb(0);
    lists.SelectThumb(2);
    // Removes a.jpg, which is selected but not current. The current thumb stays c.jpg, so its
    // index has to drop from 2 to 1.
    lists.DeleteThumbAt(0);
    EXPECT_EQ(Names(lists.VisibleThumbs), (V{"b.jpg", "c.jpg"}));
    EXPECT_EQ(Names(lists.SelectedThumbs), (V{"c.jpg"}));
    EXPECT_EQ(lists.CurrentIndex, 1);  // c.jpg moved up by one
    // Deletes c.jpg, the last selected thumb, which leaves no current one.
    lists.DeleteThumbAt(1);
    EXPECT_EQ(lists.CurrentIndex, -1);
    lists.DeleteThumbAt(5);  // nothing outside the list
    EXPECT_EQ(Names(lists.CheckedThumbs), (V{"b.jpg"}));
    EXPECT_EQ(Names(lists.MarkedThumbs), (V{"b.jpg"}));
    lists.AddBrowsedFolder("/p/");
    // The flag decides whether the browsed folders go too: false empties only the thumb lists,
    // true forgets the folders as well.
    lists.Clear(false);
    EXPECT_TRUE(lists.VisibleThumbs.empty() && lists.CheckedThumbs.empty() && lists.MarkedThumbs.empty());
    EXPECT_EQ(lists.BrowsedFolders.size(), 1u);
    lists.Clear(true);
    EXPECT_TRUE(lists.BrowsedFolders.empty());
}

TEST_F(ThumbLists, FileNamesCompareExactly) {
    Make({"/p/Photo.jpg", "/p/photo.jpg"});
    EXPECT_EQ(lists.IndexOfFileName("/p/photo.jpg"), 1);
    EXPECT_EQ(lists.IndexOfFileName("/p/PHOTO.jpg"), -1);
    EXPECT_EQ(lists.FindThumb("/p/Photo.jpg"), lists.GetThumb(0));
    lists.AddBrowsedFolder("/p/");
    lists.AddBrowsedFolder("/P/");
    lists.AddBrowsedFolder("/p/");
    // The repeated "/p/" is dropped, while "/P/" counts as another folder because case matters.
    EXPECT_EQ(lists.BrowsedFolders, (V{"/p/", "/P/"}));
    const double date = lists.AllThumbs[1]->FileDate;
    // Kind 3 needs name, size and date to agree. Dates count in days, so adding 1.0 / 86400 is one
    // second, and that is enough to give Kind 1.
    EXPECT_EQ(lists.FindExisting("/p/photo.jpg", 101, date).Kind, 3);
    EXPECT_EQ(lists.FindExisting("/p/photo.jpg", 101, date + 1.0 / 86400).Kind, 1);
    // Another size with the same time is the same file changed, not a second file.
    EXPECT_EQ(lists.FindExisting("/p/photo.jpg", 999, date).Kind, 1);
    EXPECT_EQ(lists.FindExisting("/p/PHOTO.jpg", 101, date).Index, -1);
}

// One click with the keys held during it. With release set, KeyReleased follows the click;
// selected holds the visible indices expected afterwards, in ascending order.
struct ClickStep { int32_t index; bool shift, ctrl; bool release; std::vector<int32_t> selected; };
struct SelectionCase { const char* name; bool multi; std::vector<ClickStep> steps; };

// Without multi-selection Ctrl is ignored, so a Ctrl click on 2 leaves only 2. A shift range
// replaces the one before and keeps its anchor: from 2, clicking 5 gives 2 to 5, then clicking 0
// gives 0 to 2. Once the key is released the anchor is gone, so a shift click on 5 selects 5 alone
// and anchors the next range there.
const SelectionCase kSelections[] = {
    {"SingleClickReplacesAndKeeps", false,
     {{1, false, false, false, {1}}, {3, false, false, false, {3}}, {3, false, false, false, {3}},
      {2, false, true, false, {2}}}},
    {"CtrlTogglesOne", true,
     {{1, false, false, false, {1}}, {3, false, true, false, {1, 3}}, {1, false, true, false, {3}},
      {3, false, false, false, {3}}}},
    {"ShiftSelectsFromTheLastPlainClick", true,
     {{2, false, false, false, {2}}, {5, true, false, false, {2, 3, 4, 5}}, {0, true, false, false, {0, 1, 2}}}},
    {"ReleasedShiftStartsANewRange", true,
     {{2, false, false, false, {2}}, {4, true, false, true, {2, 3, 4}}, {5, true, false, false, {5}},
      {3, true, false, false, {3, 4, 5}}}},
};

class SelectionTable : public ThumbLists, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionTable, FollowsTheClickRules) {
    Make({"/p/0.jpg", "/p/1.jpg", "/p/2.jpg", "/p/3.jpg", "/p/4.jpg", "/p/5.jpg"});
    lists.MultiSelect = GetParam().multi;
    int step = 0;
    for (const ClickStep& s : GetParam().steps) {
        // The key states must be set before SelectionClick, which works from them.
        lists.ShiftHeld = s.shift;
        lists.CtrlHeld = s.ctrl;
        lists.SelectionClick(s.index);
        if (s.release) lists.KeyReleased();
        std::vector<int32_t> got;
        for (int32_t i = 0; i < lists.GetThumbCount(); ++i)
            if (lists.GetThumb(i)->Selected) got.push_back(i);
        EXPECT_EQ(got, s.selected) << "step " << step;
        // The loop above reads each thumb's Selected flag; this checks that the list agrees with
        // the flags in number.
        EXPECT_EQ(got.size(), lists.SelectedThumbs.size());
        ++step;
    }
}

// The case names become part of the test names, so they must be unique and purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(Clicks, SelectionTable, ::testing::ValuesIn(kSelections),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThumbLists, SortsAreStableInAllSixteenOrders) {
    // Keys chosen so every order differs; ties on sizes and folders show the stability.
    Make({"/y/img10.JPG", "/x/img2.png", "/x/B.jpg", "/y/b.tif"});
    // img10.JPG and B.jpg tie at 300 bytes. A stable sort keeps img10.JPG first both ascending and
    // descending, so the descending order is not simply the ascending one reversed.
    lists.AllThumbs[0]->FileSize = 300, lists.AllThumbs[1]->FileSize = 100;
    lists.AllThumbs[2]->FileSize = 300, lists.AllThumbs[3]->FileSize = 200;
    // An ExifDate of -1 sorts below every real date, so img2.png comes first ascending and last
    // descending.
    lists.AllThumbs[0]->ExifDate = 5, lists.AllThumbs[1]->ExifDate = -1;
    lists.AllThumbs[2]->ExifDate = 7, lists.AllThumbs[3]->ExifDate = 6;
    const V start = AllNames();
    // Plain name order puts img10 before img2, character by character; natural order compares 10
    // with 2 and swaps them. File types ignore case, so .JPG and .jpg tie.
    struct { TPVSortType type; V order; } cases[] = {
        {stNameA, {"B.jpg", "b.tif", "img10.JPG", "img2.png"}},
        {stNameD, {"img2.png", "img10.JPG", "b.tif", "B.jpg"}},
        {stDateA, {"img10.JPG", "img2.png", "B.jpg", "b.tif"}},
        {stDateD, {"b.tif", "B.jpg", "img2.png", "img10.JPG"}},
        {stEXIFDateA, {"img2.png", "img10.JPG", "b.tif", "B.jpg"}},
        {stEXIFDateD, {"B.jpg", "b.tif", "img10.JPG", "img2.png"}},
        {stSizeA, {"img2.png", "b.tif", "img10.JPG", "B.jpg"}},
        {stSizeD, {"img10.JPG", "B.jpg", "b.tif", "img2.png"}},
        {stFolderA, {"img2.png", "B.jpg", "img10.JPG", "b.tif"}},
        {stFolderD, {"img10.JPG", "b.tif", "img2.png", "B.jpg"}},
        {stFileTypeA, {"img10.JPG", "B.jpg", "img2.png", "b.tif"}},
        {stFileTypeD, {"b.tif", "img2.png", "img10.JPG", "B.jpg"}},
        {stNameNaturalA, {"B.jpg", "b.tif", "img2.png", "img10.JPG"}},
        {stNameNaturalD, {"img10.JPG", "img2.png", "b.tif", "B.jpg"}},
        {stFolderNaturalA, {"img2.png", "B.jpg", "img10.JPG", "b.tif"}},
        {stFolderNaturalD, {"img10.JPG", "b.tif", "img2.png", "B.jpg"}},
    };
    for (const auto& c : cases) {
        // Each sort starts from the same order, so ties show the sort's stability.
        lists.SortThumbs(stDateA);
        ASSERT_EQ(AllNames(), start);
        lists.SortThumbs(c.type);
        // The visible order is compared only after the filter is applied again, so these cases say
        // nothing about it straight after a sort.
        lists.ApplyFilter("*.*");
        EXPECT_EQ(AllNames(), c.order) << int(c.type);
        EXPECT_EQ(Names(lists.VisibleThumbs), c.order) << int(c.type);
    }
}

TEST_F(ThumbLists, FilterShowsOneExtensionAndDropsHiddenSelections) {
    Make({"/p/a.tif", "/p/b.tiff", "/p/c.NEF", "/p/d.dng", "/p/e.jpg"});
    lists.SelectThumb(4);
    lists.SelectThumb(1);
    EXPECT_EQ(lists.CurrentIndex, 1);
    // The extension must match whole: b.tiff is hidden by "*.tif", and its selection goes with it.
    lists.ApplyFilter("*.tif");
    EXPECT_EQ(Names(lists.VisibleThumbs), (V{"a.tif"}));
    EXPECT_TRUE(lists.SelectedThumbs.empty());
    EXPECT_EQ(lists.CurrentIndex, -1);
    // A group entry shows several extensions at once, and c.NEF shows that case does not matter.
    lists.ApplyFilter("[RAW FILES]");
    EXPECT_EQ(Names(lists.VisibleThumbs), (V{"c.NEF", "d.dng"}));
    lists.SelectThumb(1);
    lists.ApplyFilter("*.*");
    EXPECT_EQ(lists.GetThumbCount(), 5);
    EXPECT_EQ(lists.CurrentIndex, 3);  // d.dng, followed to its new place
    EXPECT_EQ(lists.IndexOfFileName("/p/b.tiff"), 1);
    lists.ApplyFilter("*.jpg");
    EXPECT_EQ(lists.IndexOfFileName("/p/b.tiff"), -1);  // only the visible thumbs count
}

TEST_F(ThumbLists, DraggedSelectionMovesOrDuplicates) {
    Make({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg", "/p/d.jpg"});
    // Marks d.jpg so that the move can show the mark travelling with the thumb.
    lists.AllThumbs[3]->SetRotationMark(2);
    lists.SelectThumb(3);
    lists.SelectThumb(1);
    // Moved before a: in selection order, the sources gone, the copies selected and marked.
    ASSERT_TRUE(lists.MoveSelectedThumbs(0, false));
    EXPECT_EQ(AllNames(), (V{"d.jpg", "b.jpg", "a.jpg", "c.jpg"}));
    EXPECT_EQ(Names(lists.VisibleThumbs), AllNames());
    EXPECT_EQ(Names(lists.SelectedThumbs), (V{"d.jpg", "b.jpg"}));
    EXPECT_EQ(Names(lists.MarkedThumbs), (V{"d.jpg"}));
    // Two copies came in and two sources went out, so the count stays at 4 and no removed thumb
    // lingers in the list.
    EXPECT_EQ(lists.CheckedThumbs.size(), 4u);
    // Duplicated to the end with Ctrl: the sources stay, unselected.
    ASSERT_TRUE(lists.MoveSelectedThumbs(lists.GetThumbCount(), true));
    EXPECT_EQ(AllNames(), (V{"d.jpg", "b.jpg", "a.jpg", "c.jpg", "d.jpg", "b.jpg"}));
    // Compares pointers because each name now occurs twice, and names could not tell the copies
    // from their sources.
    EXPECT_EQ(lists.SelectedThumbs, (std::vector<TThumbEx*>{lists.GetThumb(4), lists.GetThumb(5)}));
    // The source d.jpg keeps its mark and its duplicate has the same one.
    EXPECT_EQ(lists.MarkedThumbs.size(), 2u);
    lists.ClearSelection();
    EXPECT_FALSE(lists.MoveSelectedThumbs(0, false));  // nothing selected
}

}  // namespace

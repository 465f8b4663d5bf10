// The browser control on the offscreen platform, driven by QTest: browsing a folder to a full
// grid, the bar, scrolling by keys and wheel, clicks and their selection rules and events,
// dragging to move or duplicate, the properties and what setting each one does, and drawing
// (suspended drawing, a single thumb's repaint, custom-draw hooks). PNGs of the grid, a
// selection with marks, a horizontal strip and an empty folder are written for a person.
#include "browser/window/pixovane.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QPainter>
#include <QScreen>
#include <QTest>
#include <map>
#include <set>
#include <filesystem>
#include <fstream>

#include "imaging/ie_bitmap.h"
#include "platform/messages.h"
#include "tests/shell/window_snapshot.h"
#include "tests/test_tools.h"

namespace fs = std::filesystem;

namespace {

// Named with the process id, so two runs at the same time do not share a folder. It is filled in
// SetUpTestSuite. The default argument of Browse reads it at each call, so it sees the filled
// value and not the empty path of static initialisation.
fs::path gPictures;

// The picture folder is made once for the suite and shared, while each test gets a new view. Tests
// that need other files put them in sub-folders beside "grid" and remove them at their end,
// because the counts of 20 and the name order below rely on "grid" staying as it was made.
class Pixovane : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gPictures = fs::temp_directory_path() / ("zt_pixovane_" + std::to_string(::getpid()));
        // Leftovers of an earlier process with the same id would add to the counts, so the folder
        // starts anew. The pictures made below are 70 to 127 pixels wide (40 + 3 * i for i from 10
        // to 29) and 40 high, so their names and widths rise together.
        fs::remove_all(gPictures);
        fs::create_directories(gPictures / "grid");
        fs::create_directories(gPictures / "empty");
        // Twenty pictures of different widths, named so the name order is the number order.
        zt_test::RunRequired("cd '" + (gPictures / "grid").string() +
                             "' && for i in $(seq 10 29); do convert -size $((40 + 3 * i))x40 "
                             "gradient:red-blue p$i.jpg; done");
    }
    static void TearDownTestSuite() { fs::remove_all(gPictures); }

    void SetUp() override {
        view = std::make_unique<TPixovane>();
        view->resize(400, 300);
        // The cell size that later tests divide by comes from here: 60 plus a frame of 4 on both
        // sides gives an item of 68, and the default spacing of 6 on both sides gives 80. Changing
        // one of these values changes the expected columns, rows and bar heights.
        view->SetThumbSize(60);
        view->SetThumbsFrameSize(4);  // items of 68, cells of 80
        view->show();
    }
    void TearDown() override { view.reset(); }

    // Browses the grid folder and waits until every thumbnail is made.
    void Browse(const std::string& folder = (gPictures / "grid").string()) {
        // The flag is a local that the handler writes by reference. The handler is set before the
        // browse starts, so the end of loading cannot be missed, and is taken off after the wait,
        // so a later load in the same test does not write to a variable that is gone.
        bool done = false;
        view->OnfinishedLoading = [&](TPixovane*) { done = true; };
        view->BrowseFolder(folder);
        ASSERT_TRUE(WaitOnMainThread([&] { return done; }, 60000));
        view->OnfinishedLoading = nullptr;
    }
    // In the view's own coordinates at the current scroll offset, so a point taken before
    // scrolling does not hit the same thumb afterwards.
    QPoint Centre(int32_t index) const { return view->ItemScreenRect(index).center(); }
    std::string Png(const std::string& name) const {
        return (fs::path(::testing::TempDir()) / ("pixovane_" + name + ".png")).string();
    }
    std::unique_ptr<TPixovane> view;
};

TEST_F(Pixovane, StartsWithItsDefaults) {
    // A view of its own, because SetUp has already changed the size, thumb size and frame of the
    // fixture's one.
    TPixovane fresh;
    EXPECT_EQ(fresh.width(), 100);
    EXPECT_EQ(fresh.height(), 100);
    EXPECT_EQ(fresh.BrowsingOrientation(), pvo_vert);
    EXPECT_EQ(fresh.ThumbSize(), 100);
    EXPECT_EQ(fresh.Buffer_ThumbSize(), 100);
    EXPECT_EQ(fresh.BackgroundColor(), clWhite);
    EXPECT_EQ(fresh.ThumbsFrameColor(), RGB(0, 128, 255));
    EXPECT_EQ(fresh.ThumbsFrameSelectedColor(), RGB(255, 127, 0));
    EXPECT_EQ(fresh.ThumbsFrameSize(), 10);
    EXPECT_EQ(fresh.ThumbsSpacing(), 6);
    EXPECT_EQ(fresh.ResampleMethod(), rfLanczos3);
    EXPECT_EQ(fresh.DisplayMethod(), rfLanczos3);
    EXPECT_EQ(fresh.ThumbCaption_Settings(), cap_ShowFileName | cap_ShowDateTime);
    EXPECT_EQ(fresh.Filter(), "*.*");
    EXPECT_FALSE(fresh.ShowCaptions() || fresh.ShowCheckBoxes() || fresh.ShowRotateButtons() ||
                 fresh.ShowInfoButton() || fresh.MultiSelect() || fresh.Enable_MoveThumbs() || fresh.DBActive());
    EXPECT_EQ(fresh.SortType(), stNameA);
    EXPECT_EQ(fresh.DBTableName(), "PVthumbs");
    EXPECT_EQ(fresh.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(fresh.ScrollBar()->isHidden());
    ASSERT_NE(fresh.Loader(), nullptr);
    const TPixovaneImages& im = PixovaneImages();
    EXPECT_EQ(im.CheckYes.size(), QSize(13, 13));
    EXPECT_EQ(im.CheckNo.size(), QSize(13, 13));
    EXPECT_EQ(im.InfoBox.size(), QSize(12, 15));
    // Six pictures of 20 by 20 side by side: 0 to 2 unlit and 3 to 5 lit, each triple in the order
    // of the rotation marks. The next test finds a picture at x = 20 * button.
    EXPECT_EQ(im.RotateButtons.size(), QSize(120, 20));
}

// The turn buttons show the turn their marks carry out: the left one (mark 0, a clockwise
// turn) an arrow whose head ends its arc at the right, the right one (mark 2, a turn the
// other way) its mirror image; lit or not.
TEST_F(Pixovane, TheLeftTurnButtonIsDrawnTurningClockwise) {
    const QImage& buttons = PixovaneImages().RotateButtons;
    // Counts the pixels in rows 1 to 8 that differ from the button's face, whose colour is taken
    // at (2, 18) of the same picture. The two column ranges used below mirror each other in a 20
    // pixel picture (1 to 8 becomes 18 to 11), so the side with clearly more ink is the one with
    // the arrow head.
    const auto inked = [&](int button, int left, int right) {
        const QColor face = buttons.pixelColor(20 * button + 2, 18);
        int n = 0;
        for (int y = 1; y <= 8; ++y)
            for (int x = left; x <= right; ++x) n += buttons.pixelColor(20 * button + x, y) != face;
        return n;
    };
    for (int button : {0, 3}) {
        SCOPED_TRACE(button);
        EXPECT_GT(inked(button, 11, 18), inked(button, 1, 8) + 5) << "the head at the right: clockwise";
    }
    for (int button : {2, 5}) {
        SCOPED_TRACE(button);
        EXPECT_GT(inked(button, 1, 8), inked(button, 11, 18) + 5) << "the head at the left";
    }
    // The lit pictures on a face of their own.
    EXPECT_NE(buttons.pixelColor(62, 18), buttons.pixelColor(2, 18));
}

TEST_F(Pixovane, BrowsedFolderFillsTheGridWithABar) {
    Browse();
    ASSERT_EQ(view->GetThumbCount(), 20);
    EXPECT_EQ(view->GetThumb(0)->ShortName, "p10.jpg");
    for (int32_t i = 0; i < 20; ++i) EXPECT_FALSE(view->GetThumb(i)->Buffer->IsEmpty()) << i;
    // The bar's width depends on the widget style, so it is read and not assumed. With a bar of
    // 16, 384 / 80 gives 4 columns and (20 + 3) / 4 gives 5 rows; these need 406 pixels of height,
    // more than the view's 300, so the bar must show.
    const int32_t bar = view->ScrollBar()->width();
    EXPECT_FALSE(view->ScrollBar()->isHidden());
    EXPECT_EQ(view->ScrollBar()->geometry(), QRect(400 - bar, 0, bar, 300));
    const TPixovaneLayout& l = view->Layout();
    EXPECT_EQ(l.CellWidth, 80);
    EXPECT_EQ(l.Cols, (400 - bar) / 80);
    EXPECT_EQ(l.Rows, (20 + l.Cols - 1) / l.Cols);
    EXPECT_EQ(view->BackBuffer().width(), 400 - bar);
    SaveWindowPng(*view, Png("grid"));
}

TEST_F(Pixovane, EmptyFolderShowsTheBackgroundOnly) {
    view->SetBackgroundColor(RGB(10, 20, 30));
    bool initialized = false;
    view->OnInitialized = [&](TPixovane*) { initialized = true; };
    view->BrowseFolder((gPictures / "empty").string());
    ASSERT_TRUE(WaitOnMainThread([&] { return initialized; }, 10000));
    view->RedrawThumbs();
    EXPECT_TRUE(view->ScrollBar()->isHidden());
    const QImage shot = SaveWindowPng(*view, Png("empty"));
    // One point in the middle and one near the corner where a first thumb would stand, so a stray
    // frame or picture in either place changes the colour.
    EXPECT_EQ(shot.pixelColor(200, 150), QColor(10, 20, 30));
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(10, 20, 30));
    view->BrowseFolder((gPictures / "missing").string());  // nothing happens
    EXPECT_EQ(view->GetThumbCount(), 0);
}

TEST_F(Pixovane, BarHidesWhenTheRowsFitExactly) {
    Browse();
    // Rows of 80 plus the spacing of 6 below: the first height shows all without the bar.
    // The fit is judged with the bar shown, as the view is laid out before it is hidden.
    const int32_t cols = (400 - view->ScrollBar()->width()) / 80, rows = (20 + cols - 1) / cols;
    // With 4 columns there are 5 rows, so 5 * 80 + 6 = 406 is the first height that fits and 405
    // is one pixel short. Counting columns without the bar would give 5 columns and 4 rows, and so
    // a wrong limit of 326.
    view->resize(400, rows * 80 + 6);
    view->RedrawThumbs();
    EXPECT_TRUE(view->ScrollBar()->isHidden());
    view->resize(400, rows * 80 + 5);
    view->RedrawThumbs();
    EXPECT_FALSE(view->ScrollBar()->isHidden());
}

TEST_F(Pixovane, KeysAndWheelScrollByCells) {
    // The rows are 400 pixels high in 4 columns, so a view of 300 could scroll only 100 pixels,
    // little more than one cell. At 150 the offset can reach 250, which leaves room for the three
    // cells that Down and PageDown take together before the end limits them.
    view->resize(400, 150);
    Browse();
    QScrollBar* bar = view->ScrollBar();
    // Steps and ScrollPos are in the bar's units, not in pixels; PixelOffset gives the pixels.
    // With a bar 16 wide there are 118 units for 400 pixels, so a cell of 80 is 23.6 units,
    // rounded to 24.
    const int32_t small = bar->singleStep();
    ASSERT_GT(small, 0);
    view->setFocus();
    const int32_t start = view->ScrollPos();
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(view->ScrollPos(), start + small);
    QTest::keyClick(view.get(), Qt::Key_PageDown);
    EXPECT_EQ(view->ScrollPos(), start + 3 * small);  // a page is two cells
    QTest::keyClick(view.get(), Qt::Key_Up);
    EXPECT_EQ(view->ScrollPos(), start + 2 * small);
    QTest::keyClick(view.get(), Qt::Key_Home);
    EXPECT_EQ(view->ScrollPos(), bar->minimum());
    QTest::keyClick(view.get(), Qt::Key_End);
    // The end may be missed by a few pixels but not passed: one bar unit stands for more than 3
    // pixels here, so the last allowed position seldom falls exactly on MaxOffset.
    EXPECT_LE(view->PixelOffset(), view->Layout().MaxOffset);
    EXPECT_GT(view->PixelOffset(), view->Layout().MaxOffset - 5);
    // Back to the start, since the wheel check below counts from the bar's minimum.
    QTest::keyClick(view.get(), Qt::Key_Home);
    // One notch of the wheel towards the user scrolls one cell forward.
    QWheelEvent down(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent and not posted: the event lives on the stack, and the handler has run by the time the
    // position is read on the next line.
    QCoreApplication::sendEvent(view.get(), &down);
    EXPECT_EQ(view->ScrollPos(), bar->minimum() + small);
    // The first row shown is the row the offset is in.
    EXPECT_EQ(view->Layout().FirstRow, view->PixelOffset() / 80);
}

TEST_F(Pixovane, ClicksSelectByTheRulesAndReportTheThumb) {
    Browse();
    std::vector<std::string> clicked;
    view->OnThumbClicked = [&](TThumbEx* t) { clicked.push_back(t->ShortName); };
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(1));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(2));
    EXPECT_EQ(clicked, (std::vector<std::string>{"p11.jpg", "p12.jpg"}));
    EXPECT_EQ(view->GetSelectedCount(), 1);
    EXPECT_EQ(view->CurrentIndex(), 2);
    view->SetMultiSelect(true);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ControlModifier, Centre(4));
    EXPECT_EQ(view->GetSelectedCount(), 2);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ShiftModifier, Centre(6));
    EXPECT_EQ(view->GetSelectedCount(), 5);  // 2..6: from the last plain click, the Ctrl-click dropped
    // A click in the left margin hits nothing.
    if (view->Layout().Margin > 2) {
        // Four clicks have been reported so far, so a size still at 4 shows that this one reported
        // no thumb. The test for the margin is needed because x = 1 lies inside the first column
        // when the margin is too narrow.
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(1, Centre(0).y()));
        EXPECT_EQ(clicked.size(), 4u);
    }
    view->SetMultiSelect(false);
    EXPECT_EQ(view->GetSelectedCount(), 0);  // more than one was selected
}

TEST_F(Pixovane, ButtonsChangeMarksButNotTheSelection) {
    view->SetShowCheckBoxes(true);
    view->SetShowRotateButtons(true);
    view->SetMultiSelect(true);
    Browse();
    // Two thumbs are selected, and the buttons clicked belong to a third. A plain click on the
    // picture of thumb 1 would leave one selected and make 1 the current index, so the count of 2
    // and index 3 checked at the end show that buttons bypass the selection.
    view->SelectThumb(0);
    view->SelectThumb(3);
    TThumbEx* t = view->GetThumb(1);
    TThumbEx* checked = nullptr;
    view->OnThumbCheckClicked = [&](TThumbEx* x) { checked = x; };
    // The button rectangles of a thumb count from its item's corner, so the item's place on screen
    // is added, and 3 more pixels to land inside the button and not on its edge.
    const QRect item = view->ItemScreenRect(1);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                      item.topLeft() + QPoint(t->CheckRect.Left + 3, t->CheckRect.Top + 3));
    EXPECT_FALSE(t->Checked);
    EXPECT_EQ(checked, t);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                      item.topLeft() + QPoint(t->RightRotateRect.Left + 3, t->RightRotateRect.Top + 3));
    // Mark 1 means no turn, 0 a clockwise turn and 2 a turn the other way, so the right button
    // takes the mark from 1 to 2 and the marked count to 1.
    EXPECT_EQ(t->RotationMark, 2);
    EXPECT_EQ(view->GetRotateMarkedCount(), 1);
    EXPECT_EQ(view->GetSelectedCount(), 2);
    EXPECT_EQ(view->CurrentIndex(), 3);
    view->RedrawThumbs();
    SaveWindowPng(*view, Png("selection_marks"));
}

// Every file of the grid folder with its time and size.
std::map<std::string, std::pair<fs::file_time_type, uintmax_t>> FolderState() {
    std::map<std::string, std::pair<fs::file_time_type, uintmax_t>> state;
    for (const auto& e : fs::directory_iterator(gPictures / "grid"))
        state[e.path().filename().string()] = {e.last_write_time(), e.file_size()};
    return state;
}

TEST_F(Pixovane, DraggingMovesAndCtrlDuplicates) {
    // Compared again after all the drags and sorts: the map holds name, time and size, so a file
    // added, removed, renamed or rewritten makes the two differ.
    const auto before = FolderState();
    view->SetEnable_MoveThumbs(true);
    Browse();
    view->SelectThumb(3);
    // Onto the left half of the first thumb: moved before it.
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(3));
    QMouseEvent move(QEvent::MouseMove, QPointF(Centre(3) + QPoint(20, 0)), view->mapToGlobal(QPointF(Centre(3))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // A move event has no button of its own; the held left button is told in its set of buttons.
    // The pointer has gone 20 pixels since the press, which is enough for the view to begin
    // dragging.
    QCoreApplication::sendEvent(view.get(), &move);
    EXPECT_TRUE(view->Dragging());
    // 5 pixels into an item of 68 is the left half, so the drop position is 0 and p13 goes before
    // p10.
    const QPoint left = view->ItemScreenRect(0).topLeft() + QPoint(5, 20);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, left);
    EXPECT_FALSE(view->Dragging());
    EXPECT_EQ(view->GetThumb(0)->ShortName, "p13.jpg");
    EXPECT_EQ(view->GetThumbCount(), 20);
    // With Ctrl, onto the right half of the last thumb: a copy at the end.
    view->Lists().ShiftHeld = false;
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::ControlModifier, Centre(0));
    QMouseEvent move2(QEvent::MouseMove, QPointF(Centre(0) + QPoint(0, 10)), view->mapToGlobal(QPointF(Centre(0))),
                      Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(view.get(), &move2);
    // Scrolls the last thumb into view before its rectangle is taken, as the rectangle depends on
    // the offset. The false leaves the selection alone, which matters because the selected thumb
    // is the one being dragged.
    view->GotoThumbIndex(19, false);
    const QRect last = view->ItemScreenRect(19);
    // Five pixels from the right edge is the right half of thumb 19, so the drop position is 20,
    // the end of the list. The copy lands there and takes the selection over, while the source
    // keeps its place at 0.
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::ControlModifier, last.topLeft() + QPoint(last.width() - 5, 20));
    ASSERT_EQ(view->GetThumbCount(), 21);
    EXPECT_EQ(view->GetThumb(0)->ShortName, "p13.jpg");
    EXPECT_EQ(view->GetThumb(20)->ShortName, "p13.jpg");
    EXPECT_TRUE(view->GetThumb(20)->Selected);
    EXPECT_FALSE(view->GetThumb(0)->Selected);
    view->SetSortType(stSizeD);
    EXPECT_EQ(FolderState(), before);  // browsing, sorting and dragging touch no file
}

TEST_F(Pixovane, RecursiveBrowseTakesSubFoldersFirstAndFileListsKeepOnlyFiles) {
    const fs::path root = gPictures / "tree";
    fs::create_directories(root / "b" / "c");
    fs::create_directories(root / "d");
    for (const fs::path& f : {root / "r.jpg", root / "b" / "b.jpg", root / "b" / "c" / "c.jpg", root / "d" / "d.jpg"})
        fs::copy_file(gPictures / "grid" / "p10.jpg", f, fs::copy_options::overwrite_existing);
    bool done = false;
    view->OnfinishedLoading = [&](TPixovane*) { done = true; };
    view->BrowseFolderRecursive(root.string());
    ASSERT_TRUE(WaitOnMainThread([&] { return done; }, 30000));
    // Each folder before its own sub-folders, the folder itself last.
    const std::string r = root.string() + "/";
    EXPECT_EQ(view->Lists().BrowsedFolders, (std::vector<std::string>{r + "b/", r + "b/c/", r + "d/", r}));
    EXPECT_EQ(view->GetThumbCount(), 4);
    view->ClearThumbs(true);
    // The same handler serves the second load. Without this reset the wait below would return at
    // once, on the end of the first one.
    done = false;
    const std::vector<std::string> list{(root / "d").string(), (root / "r.jpg").string(),
                                        (root / "missing.jpg").string()};
    view->BrowseFileList(&list);
    ASSERT_TRUE(WaitOnMainThread([&] { return done; }, 30000));
    ASSERT_EQ(view->GetThumbCount(), 2);  // the folder's picture and the file; the missing one dropped
    EXPECT_EQ(view->GetThumb(0)->ShortName, "d.jpg");
    EXPECT_EQ(view->GetThumb(1)->ShortName, "r.jpg");
    view->BrowseFileList(nullptr);  // nothing
    fs::remove_all(root);
}

TEST_F(Pixovane, SettersDoWhatTheyPromise) {
    Browse();
    // The same sort order again still sorts.
    view->GetAllThumb(0)->SetFileName((gPictures / "grid" / "z.jpg").string());
    view->SetSortType(stNameA);
    EXPECT_EQ(view->GetThumb(19)->ShortName, "z.jpg");
    view->SetSortType(stNameD);
    EXPECT_EQ(view->GetThumb(0)->ShortName, "z.jpg");
    view->SetThumbSize(40);
    EXPECT_EQ(view->GetThumb(5)->ThumbSize, 40);
    // Spacing on both sides, the thumb, and the frame of 4 on both sides: 12 + 40 + 8 = 60. The
    // thumbs stay in the list here, unlike after a change of the buffer size or the resample
    // method below.
    EXPECT_EQ(view->Layout().CellWidth, 2 * 6 + 40 + 8);
    view->SetFilter("*.png");
    EXPECT_EQ(view->GetThumbCount(), 0);
    // The filter hides thumbs without dropping them: the count is of those that pass, and all 20
    // return with no new browse.
    view->SetFilter("*.*");
    EXPECT_EQ(view->GetThumbCount(), 20);
    view->SetShowCaptions(true);
    EXPECT_TRUE(view->GetThumb(0)->Options & thoCaptions);
    view->SetThumbsFrameColor(RGB(1, 2, 3));
    EXPECT_EQ(view->GetThumb(3)->FrameColor, RGB(1, 2, 3));
    view->SetResampleMethod(rfTriangle);
    EXPECT_EQ(view->GetThumbCount(), 0);  // every buffer must be made anew
    Browse();
    view->SetBuffer_ThumbSize(150);
    EXPECT_EQ(view->GetThumbCount(), 0);
    EXPECT_TRUE(view->Lists().BrowsedFolders.empty());
    view->SetDBLocation((gPictures / "missing").string());
    EXPECT_EQ(view->DBLocation(), "");  // only an existing folder is taken
}

TEST_F(Pixovane, GotoClampsAndScrollsTheThumbIntoView) {
    Browse();
    // Past the end goes to the last index, 20 - 1 = 19. The visible range is checked as well,
    // because being current and selected does not show that the view has scrolled there.
    view->GotoThumbIndex(500, true);
    EXPECT_EQ(view->CurrentIndex(), 19);
    EXPECT_TRUE(view->GetThumb(19)->Selected);
    EXPECT_LE(view->Layout().FirstVisible, 19);
    EXPECT_GE(view->Layout().LastVisible, 19);
    view->GotoThumbFile((gPictures / "grid" / "p10.jpg").string(), true);
    EXPECT_EQ(view->CurrentIndex(), 0);
    EXPECT_EQ(view->GetSelectedCount(), 1);
    view->GotoThumbFile((gPictures / "grid" / "P10.jpg").string(), true);  // names compare exactly
    EXPECT_EQ(view->CurrentIndex(), 0);
}

TEST_F(Pixovane, SuspendedDrawingAndSingleThumbRepaints) {
    Browse();
    const int32_t draws = view->GridDrawCount();
    // Each of the three calls up to EndUpdate would otherwise draw. EndUpdate draws nothing
    // itself, so a caller has to ask for the redraw, and that one draw covers all the changes.
    view->BeginUpdate();
    view->SelectAll();
    view->SetThumbsFrameColor(RGB(9, 9, 9));
    view->RedrawThumb(0, true);
    view->EndUpdate();
    EXPECT_EQ(view->GridDrawCount(), draws);
    view->RedrawThumbs();
    EXPECT_EQ(view->GridDrawCount(), draws + 1);
    // A single thumb is painted into its own rectangle and is not counted as a grid draw, so the
    // counter stays where the full redraw left it.
    view->RedrawThumb(2, true);
    EXPECT_EQ(view->LastPaintedRect(), view->ItemScreenRect(2));
    EXPECT_EQ(view->GridDrawCount(), draws + 1);
}

TEST_F(Pixovane, CustomDrawHooksGetTheVisibleIndex) {
    std::set<int32_t> pictures, frames;
    view->OnItemCustomDrawPicture = [&](int32_t i, QPainter&, const TRect&) { pictures.insert(i); };
    view->OnItemCustomDrawFrame = [&](int32_t i, QPainter& p, const TRect& r) {
        frames.insert(i);
        p.fillRect(r.Left, r.Top, 3, 3, Qt::green);
    };
    Browse();
    view->RedrawThumbs();
    EXPECT_TRUE(pictures.count(0) && pictures.count(4));
    EXPECT_EQ(frames, pictures);
    const QPoint corner = view->ItemScreenRect(0).topLeft();
    // The frame hook filled 3 by 3 pixels at its rectangle's corner, so pixel (1, 1) is green only
    // if the rectangle is in buffer coordinates and nothing is painted over that spot after the
    // hook.
    EXPECT_EQ(view->BackBuffer().pixelColor(corner + QPoint(1, 1)), QColor(Qt::green));
}

TEST_F(Pixovane, InfoWindowOpensBelowTheClickedThumb) {
    view->SetShowInfoButton(true);
    Browse();
    TThumbEx* t = view->GetThumb(1);
    TThumbEx* reported = nullptr;
    view->OnThumbInfoClicked = [&](TThumbEx* x) { reported = x; };
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                      view->ItemScreenRect(1).topLeft() + QPoint(t->InfoRect.Left + 3, t->InfoRect.Top + 3));
    EXPECT_EQ(reported, t);
    view->ShowThumbInfo(t);
    ASSERT_NE(view->InfoForm(), nullptr);
    const QPoint below = view->mapToGlobal(QPoint(0, 0)) + QPoint(0, view->ItemScreenRect(1).top() + t->ItemHeight);
    // The window opens at the lower edge of the thumb but moves up where it would come closer than
    // 10 pixels to the bottom of the screen. On a screen 600 high, a window of 300 opens at 290 at
    // the lowest.
    EXPECT_EQ(view->InfoForm()->pos().y(), std::min(below.y(), view->screen()->geometry().height() -
                                                                   view->InfoForm()->height() - 10));
    EXPECT_EQ(view->InfoForm()->Index, 1);
}

TEST_F(Pixovane, RenamedFileRenamesEveryThumbOfIt) {
    const fs::path root = gPictures / "rename";
    fs::create_directories(root);
    fs::copy_file(gPictures / "grid" / "p10.jpg", root / "a.jpg", fs::copy_options::overwrite_existing);
    fs::copy_file(gPictures / "grid" / "p11.jpg", root / "b.jpg", fs::copy_options::overwrite_existing);
    view->SetEnable_MoveThumbs(true);
    Browse(root.string());
    view->SelectThumb(0);
    // Copies thumb 0 to position 2, the end of a list of two, so the order is a, b, a and the same
    // file stands at 0 and 2.
    view->Lists().MoveSelectedThumbs(2, true);  // a second thumb of a.jpg
    ASSERT_EQ(view->GetThumbCount(), 3);
    // The file is renamed first and the view is told afterwards. It gets only index 0 and the new
    // path, so it has to find the thumb at 2 by the old name it shares.
    fs::rename(root / "a.jpg", root / "c.jpg");
    view->InfoRenamed(0, (root / "c.jpg").string());
    EXPECT_EQ(view->GetThumb(0)->ShortName, "c.jpg");
    EXPECT_EQ(view->GetThumb(2)->ShortName, "c.jpg");
    EXPECT_EQ(view->GetThumb(1)->ShortName, "b.jpg");
    EXPECT_EQ(view->GetThumb(0)->CaptionLines.front(), "c.jpg");
    fs::remove_all(root);
}

TEST_F(Pixovane, HorizontalStripScrollsSideways) {
    view->SetBrowsingOrientation(pvo_horz);
    Browse();
    EXPECT_EQ(view->ScrollBar()->orientation(), Qt::Horizontal);
    EXPECT_FALSE(view->ScrollBar()->isHidden());
    EXPECT_EQ(view->Layout().Rows, 1);
    EXPECT_EQ(view->Layout().Cols, 20);
    // One cell high, 12 + 68 = 80, and not the view's 300: a strip draws only its single row.
    EXPECT_EQ(view->BackBuffer().height(), 2 * 6 + 68);
    SaveWindowPng(*view, Png("strip"));
}

TEST_F(Pixovane, BrowsingAgainOrClosingWhileLoadingIsSafe) {
    view->BrowseFolder((gPictures / "grid").string());
    // No wait after the browse, so this and the next calls come while the loader may still be
    // working on the first one.
    view->GotoThumbIndex(5, true);
    view->BrowseFolder((gPictures / "grid").string());
    view->StopLoading();
    EXPECT_FALSE(view->Loading());
    view->BrowseFolder((gPictures / "grid").string());
    // TearDown resets the pointer once more, which does nothing on an empty one. There is no value
    // left to check: the test passes when the destructor returns without a crash or a hang.
    view.reset();  // destroyed with a loader at work
    SUCCEED();
}

}  // namespace

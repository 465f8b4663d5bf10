// Choosing tools in the running editor: the tool bar's buttons and the geometric-selection
// shapes, the cursors and Tools-window pages they show, the paint modes of the edit-mode
// panel, and the canvas menu's view commands and switches.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <map>

#include "editing/document.h"
#include "editing/tools.h"
#include "editing/editor_helpers.h"
#include "editing/window/canvas_pointer.h"
#include "editing/window/objects_repository_form.h"
#include "editing/window/clone_source_form.h"
#include "editing/window/picture_zoom_view.h"
#include "platform/arith.h"
#include "scripted_dialogs.h"
#include "shell/canvas_image.h"
#include "shell/color_panel_widget.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "editing/window/objects_area.h"
#include "editing/window/tools_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/floating_area.h"
#include "shell/projects_area.h"
#include "shell/work_area_menus.h"
#include "shell/services/settings_store.h"
#include "shell/view_mapping.h"
#include "started_window.h"
#include "user_folders.h"
#include "window_snapshot.h"
#include "tests/scoped_value.h"

namespace {

// Every test gets a started main window of its own, but much of what the tests read and set is
// program-wide: CurrentTool, CurrentPaintMode, PreciseCursor, ZoomFactor, MouseDownX and the view
// flags do not belong to the fixture. SetUp does not reset them, so a test that depends on one
// sets it first, and several put the value back at their end. Tests that need a picture call Open;
// those that click or look at real widgets also show the window and let the events run.
class ToolSelection : public ::testing::Test {
protected:
    void SetUp() override {
        window = StartTestWindow();
        window->resize(900, 700);
    }
    void TearDown() override {
        StopTestWindow(window);
    }
    // Opens a project on a picture whose bytes can be worked out from the position, so a test can
    // predict a colour without reading the picture back. The default size of 60 x 40 is relied on
    // by the clone source test, which expects a source 60 pixels wide.
    void Open(int32_t w = 60, int32_t h = 40) {
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(w, h);
        // Byte c of a pixel is x * 3 + y * 5 + c * 60, cut to 8 bits, with blue first and red
        // last. The pixel at (7, 3) holds 36, 96, 156, which is RGB(156, 96, 36). The colour
        // picking test repeats this formula, so the two must change together.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int32_t c = 0; c < 3; ++c) picture.ScanLine(y)[3 * x + c] = static_cast<uint8_t>(x * 3 + y * 5 + c * 60);
        window->ProjectsArea().NewProjectFromBitmap(picture);
    }
    TFormMain_Zarvo& W() { return *window; }

    // Members are destroyed in reverse order, so the window goes before the scripted dialogs and
    // the user folders that were set up ahead of it. Keep window last.
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
};

// The button that shows a tool id: its own, or for 10..17 the shared geometric one.
QToolButton* ButtonOf(TFormMain_Zarvo& w, int32_t id) {
    // The lookup goes by the object name in the tool's table entry. Ids that carry the same Item
    // therefore give the same button, and an id whose button is missing gives null, which callers
    // check before use.
    return w.ToolsArea().toolbar1->findChild<QToolButton*>(ToolInfo(id)->Item);
}

// Walks every tool id in order and compares the button, the page and the cursor with the tool
// table, then uses the state the walk leaves behind for the geometric button and the canvas menu.
// The steps after the loop depend on that order.
TEST_F(ToolSelection, ClickingEveryToolButtonChoosesItsToolCursorAndPage) {
    Open();
    W().show();
    QApplication::processEvents();
    EXPECT_TRUE(W().ToolsArea().ToolButtonGroup->exclusive());
    PreciseCursor = false;  // each tool's own cursor
    for (int32_t id = 0; id < kToolCount; ++id) {
        QToolButton* button = ButtonOf(W(), id);
        ASSERT_NE(button, nullptr) << id;
        if (id == kToolEraseLayer) {
            // Without an image layer the erase tool is not offered.
            EXPECT_FALSE(button->isEnabled());
            continue;
        }
        // The geometric shapes share a button, so a click could not tell them apart. They are
        // chosen through the popup menu, whose actions stand in id order: id 14 is action 14 - 10
        // = 4.
        if (id >= kToolGeometricSelectionFirst && id <= kToolGeometricSelectionLast)
            W().ToolsArea().PopupMenu7->actions()[id - kToolGeometricSelectionFirst]->trigger();
        else
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, 6));
        // Everything below compares against this id, so a wrong tool ends the test here instead of
        // giving a row of misleading failures.
        ASSERT_EQ(CurrentTool, id);
        EXPECT_TRUE(button->isChecked()) << id;
        EXPECT_EQ(W().ToolsArea().ToolButtonGroup->checkedButton(), button) << id;
        EXPECT_EQ(W().ToolsArea().ShownToolPage, ToolInfo(id)->Page) << id;
        // The expected cursor is worked out by ToolCursor from the same inputs the window has at
        // this moment: the text layers page, the paint mode and the retouch slider. Fixed numbers
        // would break as soon as a default changed.
        TCursorState state;
        state.PreciseCursor = false;
        state.TextLayersPage = TextLayersPageShown;
        state.PaintMode = CurrentPaintMode;
        state.RetouchAmount = W().ToolsArea().Slider_RetouchIntensity->value();
        EXPECT_EQ(W().ToolsArea().CanvasCursor, ToolCursor(id, state)) << id;
        // Only cursors from the first slot upwards carry a picture. Lower values, such as crCross,
        // have no pixmap to check.
        if (W().ToolsArea().CanvasCursor >= kFirstCursorSlot) {
            // The slot holds the program's own picture, with its hot spot inside it.
            const QCursor shown = W().CanvasView().Image1->cursor();
            EXPECT_EQ(shown.shape(), Qt::BitmapCursor) << id;
            EXPECT_FALSE(shown.pixmap().isNull()) << id;
            EXPECT_TRUE(shown.pixmap().rect().contains(shown.hotSpot())) << id;
        }
    }
    PreciseCursor = true;
    // The geometric button's shapes: the checked one chooses the tool.
    QTest::mouseClick(ButtonOf(W(), 10), Qt::LeftButton, {}, QPoint(6, 6));
    // The last geometric id the loop chose was 17, and its shape is still the checked one, so a
    // plain click on the shared button brings back 17 and not the first shape.
    EXPECT_EQ(CurrentTool, 17);
    W().ToolsArea().PopupMenu7->actions()[4]->trigger();
    EXPECT_EQ(CurrentTool, 14);

    // Then a right click on the canvas opens its menu, and Zoom In works on the clicked point.
    // The offscreen platform activates each window it shows (the Clone Source window came
    // and went): the user's click goes to the main window, which is active again.
    QApplication::processEvents();
    W().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W()));
    W().CanvasView().SetZoom(1.0);
    // The point is given in picture pixels and mapped to the screen. The press has to map it back
    // to exactly 20 and 12, which is what the two checks on MouseDownX and MouseDownY prove.
    const QPoint at(ImageToScreenXRound(20), ImageToScreenYRound(12));
    QTest::mousePress(W().CanvasView().Image1, Qt::RightButton, {}, at);
    QApplication::processEvents();
    EXPECT_EQ(MouseDownX, 20);
    EXPECT_EQ(MouseDownY, 12);
    EXPECT_TRUE(W().WorkAreaMenus().PopupMenu6->isVisible());
    W().WorkAreaMenus().PopupMenu6->close();
    // The button comes up again, as a person's does: a later press must not carry it.
    QTest::mouseRelease(W().CanvasView().Image1, Qt::RightButton, {}, at);
    // The command works on the point stored by the press, not on the pointer's present place, so
    // it can be triggered after the menu is closed. One step doubles the zoom from 1.0 to 2.0.
    W().ToolsArea().ZoomIn1->trigger();
    EXPECT_DOUBLE_EQ(ZoomFactor, 2.0);
}

// Each button shows a drawn picture of its own; the geometric shapes share one button.
TEST_F(ToolSelection, EveryToolButtonShowsItsOwnPicture) {
    // Maps the raw pixels of each icon to the first tool id that showed them, so a repeated
    // picture can be reported with both ids.
    std::map<QByteArray, int32_t> seen;
    for (int32_t id = 0; id < kToolCount; ++id) {
        // Ids 11 to 17 would find the button of id 10 again and fail as duplicates of it, so id 10
        // stands for the whole group.
        if (id > kToolGeometricSelectionFirst && id <= kToolGeometricSelectionLast) continue;
        QToolButton* button = ButtonOf(W(), id);
        ASSERT_NE(button, nullptr) << id;
        const QImage picture = button->icon().pixmap(W().ToolsArea().toolbar1->iconSize()).toImage();
        ASSERT_FALSE(picture.isNull()) << id;
        // Counts pixels that are more than half opaque. An icon that loaded but is blank, or
        // nearly so, has a valid size and would pass the null check above; at least 13 such pixels
        // are asked for.
        int32_t inked = 0;
        for (int32_t y = 0; y < picture.height(); ++y)
            for (int32_t x = 0; x < picture.width(); ++x) inked += qAlpha(picture.pixel(x, y)) > 128;
        EXPECT_GT(inked, 12) << id;
        // This QByteArray constructor copies the data, so the key stays valid in the map after the
        // picture is destroyed at the end of the round.
        const QByteArray bytes(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes());
        // emplace leaves an existing entry alone, so on a clash it->second is the earlier tool's
        // id.
        const auto [it, fresh] = seen.emplace(bytes, id);
        EXPECT_TRUE(fresh) << id << " looks like " << it->second;
    }
}

// The slots are filled at the start of the program, so no project is opened here. The range
// includes kLastCursorSlot, and the name table is indexed from zero, hence the subtraction in the
// message.
TEST_F(ToolSelection, AllCursorSlotsAreLoadedWithTheirHotSpots) {
    for (int32_t slot = kFirstCursorSlot; slot <= kLastCursorSlot; ++slot) {
        // The slot is an optional, and the next line dereferences it, so an empty one must end the
        // test here.
        ASSERT_TRUE(W().ToolsArea().Cursors[slot].has_value()) << kCursorSlotNames[slot - kFirstCursorSlot];
        const QCursor& c = *W().ToolsArea().Cursors[slot];
        EXPECT_EQ(c.pixmap().size(), QSize(32, 32));
        EXPECT_TRUE(c.pixmap().rect().contains(c.hotSpot()));
    }
    EXPECT_EQ(W().ToolsArea().Cursors[CursorSlot("MYCOLOR")]->hotSpot(), QPoint(7, 7));
    EXPECT_EQ(W().ToolsArea().Cursors[CursorSlot("HORZRESIZE")]->hotSpot(), QPoint(15, 15));
}

// Follows one slider through several paint modes. The order matters: the kept range is only
// visible because mode 6 comes before the gradient, and the kept mode 13 only because the Object
// page is opened before the colour page.
TEST_F(ToolSelection, PaintModesShowTheirPageRangeAndCursor) {
    Open();
    PreciseCursor = false;
    W().ToolsArea().SetPaintMode(5);
    EXPECT_EQ(W().ToolsArea().PageControl_EditMode->currentIndex(), 2);
    EXPECT_EQ(W().ToolsArea().ComboBox_Retouch->currentText().toStdString(), "+/- Contrast");
    EXPECT_EQ(W().ToolsArea().Slider_RetouchIntensity->minimum(), -50);
    EXPECT_EQ(W().ToolsArea().Slider_RetouchIntensity->maximum(), 50);
    QTest::mouseClick(ButtonOf(W(), kToolPaintBrush), Qt::LeftButton, {}, QPoint(6, 6));
    // In the contrast mode the sign of the slider picks the cursor: -10 gives the MENO picture and
    // 10 the PIU one. The paint brush has to be the current tool by now, as the canvas cursor is
    // that of the chosen tool.
    W().ToolsArea().Slider_RetouchIntensity->setValue(-10);
    EXPECT_EQ(W().ToolsArea().CanvasCursor, CursorSlot("MYCONTRASTMENO"));
    W().ToolsArea().Slider_RetouchIntensity->setValue(10);
    EXPECT_EQ(W().ToolsArea().CanvasCursor, CursorSlot("MYCONTRASTPIU"));
    EXPECT_FALSE(W().ToolsArea().GroupBox_EyeColor->isVisible());

    // "Local Gradient" after "+/- Red" keeps the slider's range and shows the Gradients window.
    W().ToolsArea().SetPaintMode(6);
    // The place in the list is not the mode number: entry 11 stands for mode 13. QComboBox does
    // not emit activated for a change made by code, so the handler is called directly afterwards.
    W().ToolsArea().ComboBox_Retouch->setCurrentIndex(11);
    W().ToolsArea().ComboBox_RetouchClick();
    EXPECT_EQ(CurrentPaintMode, 13);
    EXPECT_EQ(W().ToolsArea().Slider_RetouchIntensity->minimum(), -50);
    ASSERT_TRUE(W().FloatingArea().FloatingWindow(TFloatingWindowKind::Gradients));
    EXPECT_TRUE(W().FloatingArea().FloatingWindow(TFloatingWindowKind::Gradients)->isVisible());
    // The Object page leaves the mode as it was; the colour page is mode 0.
    W().ToolsArea().PageControl_EditMode->setCurrentIndex(3);
    EXPECT_EQ(CurrentPaintMode, 13);
    W().ToolsArea().PageControl_EditMode->setCurrentIndex(0);
    EXPECT_EQ(CurrentPaintMode, 0);
    EXPECT_EQ(W().ToolsArea().CanvasCursor, crCross);
    // The flag is program-wide and was turned off at the top of this test, so it is set again for
    // whatever runs next.
    PreciseCursor = true;
    EXPECT_EQ(W().ToolsArea().PaletteGrid_eyecolor->Colors.size(), 6u);
    EXPECT_EQ(W().ColorsArea().EyeColor, RGB(128, 128, 128));
}

// The clone item shows the "Clone Source :" window; any other tool closes and frees it, so
// the next clone item gives a new window on the current picture with the blend "Normal".
TEST_F(ToolSelection, TheCloneItemOpensTheCloneSourceWindowAndAnotherToolClosesIt) {
    Open();
    W().show();
    QApplication::processEvents();
    QTest::mouseClick(ButtonOf(W(), kToolClone), Qt::LeftButton, {}, QPoint(6, 6));
    // Form8 is the program's own pointer to the window and is null while none is open. The test
    // reads it again after each step, since a step may have closed or replaced the window.
    ASSERT_NE(Form8, nullptr);
    EXPECT_EQ(CurrentTool, kToolClone);
    EXPECT_TRUE(Form8->isVisible());
    EXPECT_EQ(Form8->windowTitle().toStdString(), "Clone Source :");
    EXPECT_EQ(Form8->parentWidget(), window.get());
    EXPECT_EQ(Form8->Engine().CloneSourcePicture().Width(), 60);
    // Moves the blend away from its default. Without this the later check for "Normal" and mode 0
    // would also pass if the old window had simply been kept.
    Form8->ComboBox1->setCurrentIndex(4);
    EXPECT_EQ(CloneBlendMode, 4);
    SaveWindowPng(*Form8, std::string(ZT_REVIEW_DIR) + "/clone_source_from_tool.png");

    // Choosing the clone item again keeps the window; a minimised one comes back.
    const QPointer<TForm8> first = Form8;
    // The QPointer made above turns null once its window is deleted, so it can be asked later
    // whether the first window is really gone, where a plain pointer would dangle.
    first->showMinimized();
    QTest::mouseClick(ButtonOf(W(), kToolClone), Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(Form8, first.data());
    EXPECT_FALSE(first->isMinimized());

    QTest::mouseClick(ButtonOf(W(), kToolPaintBrush), Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(Form8, nullptr);
    // An object released with deleteLater lives until its DeferredDelete event is delivered, and
    // no event loop takes over inside a test body. Sending those events by hand lets the check
    // below see the deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());  // closing frees it
    QTest::mouseClick(ButtonOf(W(), kToolClone), Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_NE(Form8, nullptr);
    EXPECT_EQ(Form8->ComboBox1->currentText().toStdString(), "Normal");
    EXPECT_EQ(CloneBlendMode, 0);
    // The window's view follows the canvas's zoom.
    W().CanvasView().SetZoom(2.0);
    // The canvas counts zoom as a factor and this view in percent, so 2.0 becomes 200.
    EXPECT_EQ(Form8->Image1->Zoom(), 200);
    // Closing the project: the window goes with its work files.
    EXPECT_TRUE(W().ProjectsArea().CloseCurrentProject());
    EXPECT_EQ(Form8, nullptr);
}

TEST_F(ToolSelection, ClickingAnEyeColourSwatchMakesItTheEyeColour) {
    Open();
    W().ToolsArea().SetPaintMode(2);
    W().show();
    QApplication::processEvents();
    TPaletteGrid* grid = W().ToolsArea().PaletteGrid_eyecolor;
    ASSERT_EQ(grid->Colors.size(), 6u);
    // Swatches are 14 pixels apart, so x = 3 * 14 + 5 = 47 lies in swatch 3 and x = 16 in swatch
    // 1. A click far to the right or below the row is not ignored: it gives the last swatch, 5.
    // The final click at (1, 1) shows that the selection can return to 0.
    const struct {
        QPoint At;
        int32_t Index;
    } clicks[] = {{{3 * 14 + 5, 5}, 3}, {{1 * 14 + 2, 3}, 1}, {{500, 3}, 5}, {{2, 40}, 5}, {{1, 1}, 0}};
    for (const auto& click : clicks) {
        QTest::mouseClick(grid, Qt::LeftButton, {}, click.At);
        EXPECT_EQ(grid->SelectedIndex, click.Index) << click.At.x() << "," << click.At.y();
        EXPECT_EQ(W().ColorsArea().EyeColor, grid->Colors[static_cast<size_t>(click.Index)]);
        // The sample is coloured through its palette, so the colour is read from there and rebuilt
        // as a TColor for the comparison.
        const QColor shown = W().ToolsArea().Shape_EyeColor->palette().color(QPalette::Window);
        EXPECT_EQ(RGB(shown.red(), shown.green(), shown.blue()), W().ColorsArea().EyeColor);
    }
    // x = 31 lies in the third swatch. The colour is written out here, because the loop compares
    // only with the grid's own list and would not notice a changed list.
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(2 * 14 + 3, 3));
    EXPECT_EQ(W().ColorsArea().EyeColor, RGB(110, 170, 60));
}

// A new current object shows on the Object page: its colours fitted into the frame, its mask
// at the same size under them.
TEST_F(ToolSelection, ANewCurrentObjectShowsOnTheObjectPageOverItsMask) {
    Open();
    W().show();
    QApplication::processEvents();
    EXPECT_EQ(W().ToolsArea().PageControl_EditMode->tabText(3).toStdString(), " Object");
    EXPECT_EQ(W().ObjectsArea().Label3->text().toStdString(), "Current");
    EXPECT_EQ(W().ObjectsArea().Image2->toolTip().toStdString(), "Current Object");
    // The page's button shows the objects repository.
    ASSERT_TRUE(W().ObjectsArea().SpeedButton31->isEnabled());
    W().ObjectsArea().SpeedButton31->click();
    ASSERT_TRUE(Objectsform);
    EXPECT_TRUE(Objectsform->isVisible());
    // The repository window is removed before an object is stored, so the rest of the test runs
    // without it.
    delete Objectsform;
    TBitmap object;
    object.SetPixelFormat(pf24bit);
    // An object bitmap holds two pictures side by side: the colours in the left half and the mask
    // in the right. This one is an object of 400 x 100 in a bitmap of 800 x 100.
    object.SetSize(2 * 400, 100);
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 800; ++x) {
            uint8_t* p = object.ScanLine(y) + 3 * x;
            // In the mask 0 is opaque and 255 is transparent. The two halves of the mask differ so
            // that the checks below can tell its top from its bottom.
            const uint8_t v = x < 400 ? 200 : (y < 50 ? 0 : 255);  // colour; mask opaque on top
            p[0] = p[1] = p[2] = v;
        }
    // Storing the object is what makes it current, and that alone turns the panel to the Object
    // page; the test does not change the page itself.
    SaveObjectBitmap(object);
    EXPECT_EQ(W().ToolsArea().PageControl_EditMode->currentIndex(), 3);
    ASSERT_TRUE(W().ObjectsArea().Image2->isVisible());
    const QImage shown = W().ObjectsArea().Image2->pixmap().toImage();
    const int32_t fitted = W().ObjectsArea().TabSheet_Object->width() - 4 - 4;  // the frame less its margins
    EXPECT_EQ(shown.width(), fitted);
    // The shown picture stacks the colours, a gap of 4 rows and the mask, so its height is 2 * h +
    // 4. The object is four times as wide as high: a fitted width of 200 gives h = 50 and a height
    // of 104, with the mask in rows 54 to 103.
    const int32_t h = (shown.height() - 4) / 2;
    EXPECT_EQ(h, Round(fitted / 4.0));
    EXPECT_EQ(QColor(shown.pixel(fitted / 2, h / 2)).red(), 200);
    // Row h + 5 is just inside the top of the mask, where it is black, and row 2 * h + 3 is its
    // last row, where it is white. Together they show that the mask was scaled to the full height
    // h.
    EXPECT_EQ(QColor(shown.pixel(fitted / 2, h + 4 + 1)).red(), 0);
    EXPECT_EQ(QColor(shown.pixel(fitted / 2, 2 * h + 4 - 1)).red(), 255);
    EXPECT_EQ(W().ObjectsArea().Bevel5->height(), shown.height() + 4);
    EXPECT_TRUE(W().ObjectsArea().Pasteasnewlayer1->isEnabled());
    SaveWindowPng(W(), std::string(ZT_REVIEW_DIR) + "/object_page.png");
}

TEST_F(ToolSelection, RendersTheToolBarWithThePaintBrushOnTheRetouchPageToPng) {
    Open(300, 200);
    W().show();
    QApplication::processEvents();
    // (150, 100) is the middle of the 300 x 200 picture, so the review picture shows it centred at
    // its real size.
    W().CanvasView().ZoomCenteredOn(150, 100, 1.0, 0);
    W().ToolsArea().SetPaintMode(3);
    QTest::mouseClick(ButtonOf(W(), kToolPaintBrush), Qt::LeftButton, {}, QPoint(6, 6));
    QApplication::processEvents();
    const QImage image = SaveWindowPng(W(), std::string(ZT_REVIEW_DIR) + "/tool_bar_paint_brush.png");
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(W().ToolsArea().PageControl_EditMode->currentIndex(), 2);
}

TEST_F(ToolSelection, RendersTheCanvasMenuOpenOverAPictureToPng) {
    Open(300, 200);
    W().show();
    QApplication::processEvents();
    W().CanvasView().ZoomCenteredOn(150, 100, 1.0, 0);
    const QPoint at(120, 90);
    QTest::mousePress(W().CanvasView().Image1, Qt::RightButton, {}, at);
    QApplication::processEvents();
    ASSERT_TRUE(W().WorkAreaMenus().PopupMenu6->isVisible());
    // The menu is a window of its own: it is drawn over the main window where it opened.
    QImage image = W().grab().toImage();
    QPainter painter(&image);
    // The popup's position is in screen coordinates, while the grabbed image starts at the main
    // window's corner, so it is mapped before drawing.
    painter.drawPixmap(W().mapFromGlobal(W().WorkAreaMenus().PopupMenu6->pos()),
                       W().WorkAreaMenus().PopupMenu6->grab());
    // The painter has to let go of the image before the image is saved.
    painter.end();
    image.save(QString(ZT_REVIEW_DIR) + "/canvas_menu.png", "PNG");
    EXPECT_EQ(W().WorkAreaMenus().PopupMenu6->actions().first(), W().ToolsArea().PickColor1);
    W().WorkAreaMenus().PopupMenu6->close();
    // The press above was left without a release because the menu opens on the press. The release
    // is sent once the menu is closed, so that the button does not stay down.
    QTest::mouseRelease(W().CanvasView().Image1, Qt::RightButton, {}, at);
}

TEST_F(ToolSelection, ChoosingAToolSavesTheOptionsOfTheToolLeft) {
    Open();
    // A Tools window whose drawing controls show one group's options at a time.
    TDrawingOptions shown{true, false, false, true, 9, 5, 2};
    // The first hook hands over what the controls show, the second receives what they should show
    // next. Both work on the same local value, which takes the place of the Tools window's
    // controls.
    W().ToolsArea().ToolsDrawingOptions = [&]() -> std::optional<TDrawingOptions> { return shown; };
    W().ToolsArea().ShowToolsDrawingOptions = [&](const TDrawingOptions& o) { shown = o; };
    // Tool 14 belongs to the selections and tool 24 to the drawing tools, so going from one to the
    // other crosses the two option groups.
    W().ToolsArea().PressToolButton(14);
    EXPECT_EQ(CurrentTool, 14);
    shown.PenSize = 30;  // the user changes the selection's pen
    W().ToolsArea().PressToolButton(24);
    EXPECT_EQ(CurrentTool, 24);
    EXPECT_TRUE(ButtonOf(W(), 24)->isChecked());
    EXPECT_EQ(RegReadInteger("Drawing_Selections_Options", "Pen_Size", 0), 30);
    // The drawing group kept its own options from the start.
    EXPECT_EQ(RegReadInteger("Drawing_Tools_Options", "Pen_Size", 0), 1);
    // Leaving tool 14 stored its 30 under the selections, and choosing tool 24 then loaded the
    // drawing group's own 1 into the controls. The 9 that the controls held at first reached
    // neither section.
    EXPECT_EQ(shown.PenSize, 1);
}

TEST_F(ToolSelection, BothDrawingOptionSectionsHoldTheirDefaultsAfterAStart) {
    // Read by an independent ini reader: crudini --get <settings file> <section> <key>.
    const auto read = [](const char* section, const char* key) {
        // Gives the trimmed output, which is empty both when the key is missing and when the
        // program could not be run. The wait ends after ten seconds at the latest.
        QProcess crudini;
        crudini.start("crudini", {"--get", QString::fromStdString(SettingsFileName()), section, key});
        crudini.waitForFinished(10000);
        return crudini.readAllStandardOutput().trimmed().toStdString();
    };
    // Skips only when nothing was read and the reader is not installed. With the reader present,
    // an empty answer goes on to the checks below and fails them, so a missing setting is not
    // hidden by the skip.
    if (read("Drawing_Tools_Options", "Pen_Size").empty() && QStandardPaths::findExecutable("crudini").isEmpty())
        GTEST_SKIP() << "crudini is not installed (scripts/install-deps)";
    for (const char* section : {"Drawing_Selections_Options", "Drawing_Tools_Options"}) {
        // Numbers stand in the file as text with a dword: prefix, and switches are kept as 0 or 1.
        EXPECT_EQ(read(section, "Use_pattern"), "dword:0") << section;
        EXPECT_EQ(read(section, "Use_Brush"), "dword:0") << section;
        EXPECT_EQ(read(section, "Use_Antialias"), "dword:1") << section;
        EXPECT_EQ(read(section, "Filled"), "dword:1") << section;
        EXPECT_EQ(read(section, "Pen_Size"), "dword:1") << section;
        EXPECT_EQ(read(section, "Polygon_Sides"), "dword:3") << section;
        EXPECT_EQ(read(section, "Fill_Mode"), "dword:0") << section;
    }
}

TEST_F(ToolSelection, ConfiningThePointerClampsItToTheCanvasPanel) {
    W().show();
    QApplication::processEvents();
    QWidget* panel = W().CanvasView().Panel_PicBackground;
    const QPoint origin = panel->mapToGlobal(QPoint(0, 0));
    // Replaces the real pointer with one 50 pixels left of the panel and 5 below its top, so just
    // one axis needs clamping. The origin is captured by value.
    SetPointerSource([origin] { return TPoint{origin.x() - 50, origin.y() + 5}; });
    // Puts the real pointer back when the test leaves this scope, also when it leaves early.
    const zt_test::TOnExit realPointer([] { SetPointerSource({}); });
    W().ToolsArea().ClipCursorToCanvas();
    EXPECT_EQ(CursorClipRect(), (TRect{origin.x(), origin.y(), origin.x() + panel->width(), origin.y() + panel->height()}));
    // X is pulled to the panel's left edge while Y, already inside, stays as it was.
    EXPECT_EQ(GetCursorPos(), (TPoint{origin.x(), origin.y() + 5}));
    W().ToolsArea().ReleaseCursorClip();
    EXPECT_EQ(CursorClipRect(), std::nullopt);
    // The source never moved: once the clip is gone the same position is reported unclamped, so
    // the clip changes what is reported and not what is stored.
    EXPECT_EQ(GetCursorPos().X, origin.x() - 50);
}

TEST_F(ToolSelection, CanvasMenuPicksTheColourAndZoomsAboutTheClickedPointWithinTheLimits) {
    Open(60, 40);
    W().show();
    QApplication::processEvents();
    // The menu commands read the point of the last press from these two values. Setting them
    // directly spares the test a real right click.
    MouseDownX = 7;
    MouseDownY = 3;
    W().ToolsArea().PickColor1->trigger();
    // For (7, 3) the sum 7 * 3 + 3 * 5 is 36, so the picked colour must be RGB(156, 96, 36). It
    // also goes to the front of the colour panel's palette.
    const TColor expected = RGB(7 * 3 + 3 * 5 + 120, 7 * 3 + 3 * 5 + 60, 7 * 3 + 3 * 5);
    EXPECT_EQ(W().ColorsArea().CurrentColor, expected);
    EXPECT_EQ(W().ColorsArea().ColorPanel->PaletteGrid2->Colors.front(), expected);

    // A step beyond either limit leaves the zoom at that limit. In between, one step out halves
    // it, from 2.0 to 1.0.
    W().CanvasView().SetZoom(MaxZoom);
    W().ToolsArea().ZoomIn1->trigger();
    EXPECT_FLOAT_EQ(ZoomFactor, MaxZoom);
    W().CanvasView().SetZoom(MinZoom);
    W().ToolsArea().ZoomOut1->trigger();
    EXPECT_FLOAT_EQ(ZoomFactor, MinZoom);
    W().CanvasView().SetZoom(2.0);
    W().ToolsArea().ZoomOut1->trigger();
    EXPECT_DOUBLE_EQ(ZoomFactor, 1.0);
    W().CanvasView().SetZoom(4.0);
    MouseDownX = 50;
    MouseDownY = 30;
    W().ToolsArea().MoveTo1->trigger();
    EXPECT_DOUBLE_EQ(ZoomFactor, 4.0);
}

TEST_F(ToolSelection, ViewSwitchesChangeTheirFlagsAlsoWithoutAProject) {
    // The flags are program-wide and could be left over from an earlier test, so each starts from
    // a known value. No project is open in this test.
    ShowGrid = ShowGuides = SnapToGrid = false;
    // Each switch has a tool button and a menu item. One is triggered and the other is checked,
    // which shows that both follow the same flag.
    W().ToolsArea().ToolButton_ShowGrid->trigger();
    EXPECT_TRUE(ShowGrid);
    EXPECT_TRUE(W().ToolsArea().ShowGrid1->isChecked());
    W().ToolsArea().ShowGrid1->trigger();
    EXPECT_FALSE(ShowGrid);
    EXPECT_FALSE(W().ToolsArea().ToolButton_ShowGrid->isChecked());
    W().ToolsArea().ShowGuides1->trigger();
    EXPECT_TRUE(ShowGuides);
    EXPECT_TRUE(W().ToolsArea().ToolButton_ShowGuides->isChecked());
    W().ToolsArea().ToolButton_Snap->trigger();
    EXPECT_TRUE(SnapToGrid);
    EXPECT_TRUE(W().ToolsArea().SnaptoGrid1->isChecked());
    // This flag has no fixed starting value here, so the test compares with what it found and
    // triggers the item a second time to restore it.
    const bool centred = PictureCentered;
    W().ToolsArea().CenterPicture1->trigger();
    EXPECT_EQ(PictureCentered, !centred);
    W().ToolsArea().CenterPicture1->trigger();
    ShowGrid = ShowGuides = SnapToGrid = false;
}

TEST_F(ToolSelection, ClosingTheLastProjectGreysTheMiddleOfTheMainMenu) {
    Open();
    // The actions are collected while a project is open and checked again after the close and the
    // reopening, so the menu bar has to keep the same actions throughout.
    const QList<QAction*> items = W().menuBar()->actions();
    ASSERT_GE(items.size(), 4);
    W().ProjectsArea().CloseCurrentProject();
    // The first menu and the last two stay usable without a project. With four menus, the fewest
    // accepted above, only the one at index 1 would be grey.
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i]->isEnabled(), i == 0 || i >= items.size() - 2) << items[i]->text().toStdString();
    EXPECT_FALSE(W().ToolsArea().toolbar1->isEnabled());
    Open();
    for (QAction* a : items) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    EXPECT_TRUE(W().ToolsArea().toolbar1->isEnabled());
    EXPECT_EQ(W().ProjectsArea().NumberofUndo1->text().toStdString(), "Undo Buffer (60)..");
}

TEST_F(ToolSelection, DesktopPickTakesTheColourUnderTheClickAndBringsTheWindowBack) {
    ASSERT_TRUE(W().ToolsArea().DesktopPickUnavailableReason().empty());
    // A desktop of one known colour: a window over the whole screen.
    QWidget desktop;
    desktop.setAutoFillBackground(true);
    QPalette palette = desktop.palette();
    palette.setColor(QPalette::Window, QColor(12, 200, 99));
    desktop.setPalette(palette);
    // The coloured window covers the whole primary screen, so the point that is clicked has the
    // known colour wherever the picking form puts it.
    desktop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    desktop.show();
    W().show();
    QApplication::processEvents();
    // Without the delay the picking form is already there when the click handler returns, and the
    // test can look for it at once.
    W().ToolsArea().DesktopPickDelayMs = 0;
    W().ToolsArea().SpeedButton_PickColorFromDesktopClick();
    EXPECT_FALSE(W().isVisible());
    auto* form = QApplication::topLevelWidgets().isEmpty() ? nullptr : [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "Form6" && w->isVisible()) return w;
        return static_cast<QWidget*>(nullptr);
    }();
    // The form is found by its object name among the visible top-level windows; null means the
    // pick did not start.
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form->findChild<QWidget*>("Image1"), Qt::LeftButton, {}, QPoint(40, 30));
    QApplication::processEvents();
    // One click has to do three things: take the colour, bring the hidden main window back, and
    // turn the side panel to the colour page.
    EXPECT_EQ(W().ColorsArea().CurrentColor, RGB(12, 200, 99));
    EXPECT_TRUE(W().isVisible());
    EXPECT_EQ(W().ColorsArea().PageControl_Side->currentWidget(), W().ColorsArea().TabSheet_Color);
}

}  // namespace

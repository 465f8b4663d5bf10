// The colour page of the started program: the wheel sets the current colour that the fills
// then use, the colour box opens the desktop's colour dialog, the wheel's menu adds a colour
// to the gradient, a fresh install starts with the program's palette, and the edit-mode tabs
// open the side panel's menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <fstream>
#include <set>

#include "editing/current_gradient.h"
#include "editing/document.h"
#include "editing/selection.h"
#include "editing/window/gradient_form.h"
#include "platform/widgets/hsv_box.h"
#include "scripted_dialogs.h"
#include "shell/color_panel.h"
#include "shell/color_panel_commands.h"
#include "shell/color_panel_widget.h"
#include "started_window.h"
#include "user_folders.h"
#include "window_snapshot.h"
#include "editing/window/tools_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/floating_area.h"
#include "shell/projects_area.h"
#include "shell/rulers_area.h"
#include "shell/work_area_menus.h"

namespace {

// Drives the colour page of a started program with mouse events and menu actions, then reads the
// outcome from the colours area, the picture and the gradient. Each test gets its own program
// window, test folders and scripted dialogs. A pick on the wheel goes first to the swatch and, on
// release, to the current colour, which fills, selections and gradient commands then use. Picture,
// selection and gradient are globals shared with the editor, so tests compare them with a value
// noted earlier or with a picture they open themselves.
class ColorWheelWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window = StartProgramTestWindow();
        // Size, show and event processing come before any test body, so the widgets are laid out
        // when points on the wheel or the tab bar are worked out.
        window->resize(1000, 700);
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // Pending undo saves are waited for while the window still exists. The selection flag is a
        // global that outlives the window, and one test leaves it set, so it is cleared for
        // whichever test runs next.
        window->WaitForUndoSaves();
        SelectionActive = false;
        StopTestWindow(window);
    }
    THSVColorWheel& Wheel() { return *window->ColorsArea().ColorPanel->HSVBox1; }
    // Real mouse events at exact points of the wheel (whole pixels would miss its edges).
    void OnWheel(QEvent::Type type, Qt::MouseButton button, const QPointF& at) {
        // Follows Qt's convention: a release reports no buttons still held, while a move names no
        // button of its own and reports the dragging one only among the held buttons.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, Wheel().mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                          Qt::NoModifier);
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack and the effect can be checked on the next line.
        QApplication::sendEvent(&Wheel(), &event);
    }
    void ClickWheel(Qt::MouseButton button, const QPointF& at) {
        OnWheel(QEvent::MouseButtonPress, button, at);
        OnWheel(QEvent::MouseButtonRelease, button, at);
    }
    // Reads the colour the box displays, not CurrentColor: the two differ during a drag, and the
    // drag test depends on telling them apart.
    TColor Swatch() {
        const QColor q = window->ColorsArea().ColorPanel->Shape_Color->palette().color(QPalette::Window);
        return RGB(q.red(), q.green(), q.blue());
    }
    void OpenPicture(int32_t w, int32_t h) {
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(w, h);
        // Every row is the same ramp with blue lowest: pixel x holds B=60+x, G=100+x, R=140+x. In
        // the 30 pixel wide picture red ends at 169, so nothing wraps and no pixel is already pure
        // green.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int32_t c = 0; c < 3; ++c) picture.ScanLine(y)[3 * x + c] = static_cast<uint8_t>(60 + x + c * 40);
        window->ProjectsArea().NewProjectFromBitmap(picture);
        window->CanvasView().RedrawCanvas(false, false);
        QApplication::processEvents();
        // ASSERT_TRUE returns from the function it is in, which is why this helper returns void.
        ASSERT_TRUE(PictureLoaded);
    }
    TColor BackgroundPixel(int32_t x, int32_t y) {
        // Three bytes a pixel in the order blue, green, red, so p[2] is the red that RGB takes
        // first.
        const uint8_t* p = BackgroundBitmap.ScanLine(y) + 3 * x;
        return RGB(p[2], p[1], p[0]);
    }
    // Folders and dialogs are declared before the window, so they exist when SetUp starts the
    // program and are destroyed after the window.
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
};

TEST_F(ColorWheelWindow, AWheelDragShowsInTheSwatchAndTheReleaseMakesItCurrent) {
    // A copy, not a reference, so the later comparison would notice a change to the recent
    // colours.
    const std::vector<TColor> recent = window->ColorsArea().ColorPanel->PaletteGrid2->Colors;
    // Chooses a recent colour beforehand, so that the -1 checked after the release is a real
    // change.
    window->ColorsArea().ColorPanel->PaletteGrid2->SetSelectedIndex(2);
    ASSERT_EQ(window->ColorsArea().CurrentColor, 0u);
    ASSERT_EQ(window->ColorsArea().ColorPanel->PageControl2->currentWidget()->findChild<THSVColorWheel*>(), &Wheel())
        << "the wheel is on the first page";
    // Press on red, drag round to blue: the swatch follows, the current colour waits.
    OnWheel(QEvent::MouseButtonPress, Qt::LeftButton, Wheel().RingPoint(0));
    // Ring points are given by hue in degrees: 0 is red, 120 green, 240 blue. The ring gives the
    // full, bright hue even though the current colour is still black.
    EXPECT_EQ(Swatch(), RGB(255, 0, 0));
    EXPECT_EQ(window->ColorsArea().CurrentColor, 0u);
    OnWheel(QEvent::MouseMove, Qt::LeftButton, Wheel().RingPoint(240));
    EXPECT_EQ(Swatch(), RGB(0, 0, 255));
    EXPECT_EQ(window->ColorsArea().CurrentColor, 0u) << "the current colour changes only on release";
    OnWheel(QEvent::MouseButtonRelease, Qt::LeftButton, Wheel().RingPoint(240));
    EXPECT_EQ(window->ColorsArea().CurrentColor, RGB(0, 0, 255));
    EXPECT_EQ(window->ColorsArea().ColorPanel->Shape_Color->toolTip().toStdString(), "R: 0 G: 0 B: 255");
    EXPECT_EQ(window->ColorsArea().ColorPanel->PaletteGrid2->SelectedIndex, -1)
        << "the recent colours lose their choice";
    EXPECT_EQ(window->ColorsArea().ColorPanel->PaletteGrid2->Colors, recent)
        << "choosing is not using: no recent colour yet";

    // The middle button picks too: the bottom of the square is black.
    ClickWheel(Qt::MiddleButton, Wheel().SquarePoint(1, 0));
    EXPECT_EQ(window->ColorsArea().CurrentColor, RGB(0, 0, 0));
    EXPECT_EQ(Swatch(), RGB(0, 0, 0));

    // A colour from any other tool moves the wheel to it.
    window->ColorsArea().SetCurrentColor(RGB(10, 200, 30));
    // The wheel must give back exactly the colour it was set to, with no rounding on the way
    // through its own position.
    EXPECT_EQ(Wheel().SelectedColor(), RGB(10, 200, 30));
    EXPECT_EQ(Swatch(), RGB(10, 200, 30));
    window->ColorsArea().ColorPanel->adjustSize();
    SaveWindowPng(*window->ColorsArea().ColorPanel, std::string(ZT_REVIEW_DIR) + "/color_wheel_panel.png");
}

TEST_F(ColorWheelWindow, TheWheelsColourFillsAndJoinsTheRecentColoursWhenReplaced) {
    OpenPicture(30, 20);
    ClickWheel(Qt::LeftButton, Wheel().RingPoint(120));
    ASSERT_EQ(window->ColorsArea().CurrentColor, RGB(0, 255, 0));
    // The right and bottom edges lie outside the area: {2, 3, 12, 9} covers x 2 to 11 and y 3 to
    // 8. Hence (11, 8) is the last pixel filled and (12, 9), which holds R=152 G=112 B=72, keeps
    // its colour.
    ASSERT_TRUE(window->WorkAreaMenus().SetWorkArea({2, 3, 12, 9}));
    QAction* fill = window->findChild<QAction*>("FillwithColor1");
    // Triggering a disabled action does nothing in Qt, so the enabled state is checked first to
    // make a failure point at its cause.
    ASSERT_TRUE(fill && fill->isEnabled());
    fill->trigger();
    EXPECT_EQ(BackgroundPixel(2, 3), RGB(0, 255, 0));
    EXPECT_EQ(BackgroundPixel(11, 8), RGB(0, 255, 0));
    EXPECT_NE(BackgroundPixel(12, 9), RGB(0, 255, 0));
    window->WaitForUndoSaves();

    // Color > "Make Selection by Color" takes the colour last under the pointer; the wheel's
    // colour goes to the front of the recent colours.
    QMenu* colorMenu = nullptr;
    for (QAction* a : window->menuBar()->actions())
        if (a->menu() && a->text() == "&Color") colorMenu = a->menu();
    ASSERT_NE(colorMenu, nullptr);
    QAction* byColor = nullptr;
    for (QAction* a : colorMenu->actions())
        if (a->objectName() == "MakeSelectionbyColor1") byColor = a;
    ASSERT_NE(byColor, nullptr);
    EXPECT_EQ(byColor->text().toStdString(), "Make Selection by Color");
    // Sets by hand the colour that pointer movement over the picture would leave, so the command
    // looks for the green just filled.
    window->RulersArea().PixelColor = RGB(0, 255, 0);
    byColor->trigger();
    EXPECT_EQ(window->ColorsArea().ColorPanel->PaletteGrid2->Colors[0], RGB(0, 255, 0));
    EXPECT_TRUE(SelectionActive);
    // Column 5 and row 5 both lie inside the filled area, so the check holds whichever index of
    // the mask is the row.
    EXPECT_EQ(SelectionMask[5][5], 1) << "the filled area is selected";
}

TEST_F(ColorWheelWindow, TheWheelsMenuAddsTheCurrentColourToTheGradient) {
    OpenPicture(20, 20);
    window->ColorsArea().SetCurrentColor(RGB(12, 34, 56));
    // The gradient is a global whose length at this point is not assumed, so the test counts from
    // what it finds.
    const size_t stops = CurrentGradient.Colors.size();
    QTest::mousePress(&Wheel(), Qt::RightButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&Wheel(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(window->ColorsArea().CurrentColor, RGB(12, 34, 56)) << "the right button picks nothing";
    EXPECT_TRUE(window->ColorsArea().PopupMenu3->isVisible());
    // The menu remembers what it was opened from. Opened from the wheel, its source is the colour
    // box, so the command adds the current colour.
    EXPECT_EQ(window->ColorsArea().PalettePopupSource, window->ColorsArea().ColorPanel->Shape_Color);
    window->ColorsArea().PopupMenu3->hide();
    auto* commands = window->findChild<TColorPanelCommands*>();
    ASSERT_NE(commands, nullptr);
    QAction* add = commands->AddCurrentcolortoGradient1;
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->text().toStdString(), "Add to Gradient");
    add->trigger();
    ASSERT_EQ(CurrentGradient.Colors.size(), stops + 1);
    // Gradient stops are stored blue first, so RGB(12, 34, 56) appears as {56, 34, 12}.
    EXPECT_EQ(CurrentGradient.Colors.back(), (TBGRTriple{56, 34, 12}));
    auto* form =
        qobject_cast<Tgradientform*>(window->FloatingArea().FloatingWindow(TFloatingWindowKind::Gradients).data());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());

    // From the recent colours, the swatch right-clicked is the one added.
    window->ColorsArea().AddRecentColor(RGB(1, 2, 3));
    // The second colour pushes the first to index 1. Choosing index 1 therefore picks (1, 2, 3),
    // which is neither the newest recent colour nor the current one, so the added stop shows which
    // source was used.
    window->ColorsArea().AddRecentColor(RGB(200, 100, 0));
    TPaletteGrid* recent = window->ColorsArea().ColorPanel->PaletteGrid2;
    recent->SetSelectedIndex(1);
    window->ColorsArea().PaletteGrid2MouseUp(Qt::RightButton, 1, 1);
    window->ColorsArea().PopupMenu3->hide();
    add->trigger();
    EXPECT_EQ(CurrentGradient.Colors.back(), (TBGRTriple{3, 2, 1}));
}

TEST_F(ColorWheelWindow, ADoubleClickOnTheColourBoxOpensTheColourDialogOnTheCurrentColour) {
    window->ColorsArea().SetCurrentColor(RGB(40, 50, 60));
    // The reply is scripted before the double click, because the dialog is opened and answered
    // while that click is handled.
    dialogs->ChooseColor(RGB(250, 128, 7));
    QTest::mouseDClick(window->ColorsArea().ColorPanel->Shape_Color, Qt::LeftButton);
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].Color, RGB(40, 50, 60));
    EXPECT_EQ(window->ColorsArea().CurrentColor, RGB(250, 128, 7));
    EXPECT_EQ(Wheel().SelectedColor(), RGB(250, 128, 7));
    dialogs->CancelColorDialog();
    QTest::mouseDClick(window->ColorsArea().ColorPanel->Shape_Color, Qt::LeftButton);
    // The list of shown dialogs grows over the whole test and counts cancelled ones too, so 2
    // proves that the second double click did open a dialog.
    EXPECT_EQ(dialogs->Shown().size(), 2u);
    EXPECT_EQ(window->ColorsArea().CurrentColor, RGB(250, 128, 7)) << "cancel keeps the colour";
}

// The palette a fresh install starts with, as the program defines it.
TEST_F(ColorWheelWindow, AFreshInstallStartsWithTheProgramsPalette) {
    const struct {
        const char* name;
        TColor color;
    } expected[] = {
        {"black", RGB(0, 0, 0)},           {"dark grey", RGB(64, 64, 64)},    {"grey", RGB(128, 128, 128)},
        {"silver", RGB(192, 192, 192)},    {"white", RGB(255, 255, 255)},     {"red", RGB(255, 0, 0)},
        {"green", RGB(0, 255, 0)},         {"blue", RGB(0, 0, 255)},          {"yellow", RGB(255, 255, 0)},
        {"cyan", RGB(0, 255, 255)},        {"magenta", RGB(255, 0, 255)},     {"orange", RGB(255, 128, 0)},
        {"maroon", RGB(128, 0, 0)},        {"dark green", RGB(0, 128, 0)},    {"navy", RGB(0, 0, 128)},
        {"olive", RGB(128, 128, 0)},       {"teal", RGB(0, 128, 128)},        {"purple", RGB(128, 0, 128)},
        {"brown", RGB(139, 69, 19)},       {"pink", RGB(255, 192, 203)},      {"light skin", RGB(255, 224, 196)},
        {"fair skin", RGB(241, 194, 125)}, {"tan skin", RGB(224, 172, 105)},  {"brown skin", RGB(198, 134, 66)},
        {"dark skin", RGB(141, 85, 36)},   {"sky blue", RGB(135, 206, 235)},  {"pale sky", RGB(198, 226, 255)},
        {"azure", RGB(0, 128, 255)},       {"steel blue", RGB(70, 130, 180)}, {"leaf green", RGB(86, 130, 3)},
        {"forest green", RGB(34, 139, 34)}, {"gold", RGB(255, 215, 0)},
    };
    const std::vector<TColor>& grid = window->ColorsArea().ColorPanel->PaletteGrid1->Colors;
    // The loop below indexes the expected table by grid position, so the sizes must match before
    // it runs.
    ASSERT_EQ(grid.size(), std::size(expected));
    for (size_t i = 0; i < grid.size(); ++i) EXPECT_EQ(grid[i], expected[i].color) << i << " " << expected[i].name;
    EXPECT_EQ(std::set<TColor>(grid.begin(), grid.end()).size(), grid.size()) << "every swatch differs";

    // A palette kept from the last run wins over it.
    window->ColorsArea().ColorPanel->PaletteGrid1->SetColors(std::vector<TColor>(16, RGB(9, 8, 7)));
    // Shutting down stores the palette, and the test folders stay in place between the two runs.
    // The new window is built before the assignment destroys the old one, and TearDown then stops
    // the new one.
    window->ShutDownEditor();
    window = StartProgramTestWindow();
    EXPECT_EQ(window->ColorsArea().ColorPanel->PaletteGrid1->Colors, std::vector<TColor>(16, RGB(9, 8, 7)));
}

TEST_F(ColorWheelWindow, PaletteCommandsTurnToThePalettePageAndTheEditModeTabsOpenTheSideMenu) {
    QTabWidget* pages = window->ColorsArea().ColorPanel->PageControl2;
    ASSERT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->widget(1), window->ColorsArea().ColorPanel->PaletteGrid1);
    // Goes back to the first page before each command, so that landing on page 1 is the command's
    // own doing.
    pages->setCurrentIndex(0);
    window->ColorsArea().ReplacecolorinPalette1Click();
    EXPECT_EQ(pages->currentIndex(), 1);
    pages->setCurrentIndex(0);
    const std::string file = std::string(ZT_REVIEW_DIR) + "/wheel_test_palette.zvl";
    {
        // The inner block closes the stream, so all sixteen lines are on disk before the palette
        // is loaded. Sixteen entries is also the smallest palette the parser returns, so no blanks
        // are added.
        std::ofstream out(file);
        for (int i = 0; i < 16; ++i) out << "255\n";
    }
    dialogs->ChooseFiles(TDialogKind::OpenFile, {file});
    window->ColorsArea().LoadPalette1Click();
    EXPECT_EQ(pages->currentIndex(), 1);

    QTabBar* tabs = window->ToolsArea().PageControl_EditMode->tabBar();
    // Both clicks land on the same tab, so only the button differs between the menu staying shut
    // and opening.
    const QPoint onTab = tabs->tabRect(1).center();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, onTab);
    EXPECT_FALSE(window->ColorsArea().PopupMenu2->isVisible()) << "the left button only turns the page";
    QTest::mouseClick(tabs, Qt::RightButton, {}, onTab);
    EXPECT_TRUE(window->ColorsArea().PopupMenu2->isVisible());
    const QList<QAction*> items = window->ColorsArea().PopupMenu2->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text().toStdString(), "Align Left");
    EXPECT_EQ(items[1]->text().toStdString(), "Align Right");
    window->ColorsArea().PopupMenu2->hide();
}

}  // namespace

// The colour panel's pop-up menus in the running editor: the palette extracted from the work
// area, the current colour stored into the palette in turn, and the side panel's edge.
#include <gtest/gtest.h>

#include <QApplication>

#include <QAction>
#include <QMenu>

#include "editing/document.h"
#include "scripted_dialogs.h"
#include "shell/color_panel_widget.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "shell/colors_area.h"
#include "shell/canvas_view.h"
#include "shell/rulers_area.h"
#include <QScrollBar>
#include <QToolButton>
#include "shell/ruler_box.h"
#include "shell/projects_area.h"
#include "shell/work_area_menus.h"
#include "shell/palette_extraction.h"
#include "user_folders.h"
#include "started_window.h"
#include "window_snapshot.h"

namespace {

class PaletteWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window = StartTestWindow();
        window->resize(900, 700);
    }
    void TearDown() override {
        StopTestWindow(window);
    }
    // Rows of red going from dark to light above a blue half.
    void OpenPicture() {
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(120, 200);
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 120; ++x) {
                uint8_t* p = picture.ScanLine(y) + 3 * x;
                p[0] = y < 100 ? 0 : 200;
                p[1] = 0;
                p[2] = y < 100 ? static_cast<uint8_t>(40 + 2 * y) : 0;
            }
        window->show();  // the picture is fitted to the shown canvas
        QApplication::processEvents();
        window->ProjectsArea().NewProjectFromBitmap(picture);
    }
    TPaletteGrid& Grid() { return *window->ColorsArea().ColorPanel->PaletteGrid1; }

    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
};

TEST_F(PaletteWindow, ExtractingFillsThePaletteFromTheWorkAreaDarkestFirst) {
    emit window->ColorsArea().PopupMenu3->aboutToShow();
    EXPECT_FALSE(window->ColorsArea().createpalettefromcurrentpicture1->isEnabled());  // no picture yet
    OpenPicture();
    emit window->ColorsArea().PopupMenu3->aboutToShow();
    ASSERT_TRUE(window->ColorsArea().createpalettefromcurrentpicture1->isEnabled());
    ASSERT_TRUE(window->WorkAreaMenus().SetWorkArea({0, 0, 120, 90}));  // the red rows only
    window->ColorsArea().createpalettefromcurrentpicture1->trigger();
    ASSERT_EQ(Grid().Colors.size(), 32u);
    for (size_t i = 0; i < Grid().Colors.size(); ++i) {
        EXPECT_EQ(GetBValue(Grid().Colors[i]), 0);
        if (i > 0) EXPECT_LE(ColorLightness(Grid().Colors[i - 1]), ColorLightness(Grid().Colors[i]));
    }
    // A strip too thin to analyse gives the twelve fallback colours, whatever the grid's size.
    ASSERT_TRUE(window->WorkAreaMenus().SetWorkArea({0, 0, 20, 200}));
    window->ColorsArea().createpalettefromcurrentpicture1->trigger();
    ASSERT_EQ(Grid().Colors.size(), 12u);
    EXPECT_EQ(Grid().Colors.front(), RGB(0, 0, 0));
    EXPECT_EQ(Grid().Colors.back(), RGB(255, 255, 255));
    ASSERT_TRUE(window->WorkAreaMenus().SetWorkArea({0, 0, 120, 200}));
    window->ColorsArea().createpalettefromcurrentpicture1->trigger();
    window->show();
    SaveWindowPng(*window, std::string(ZT_REVIEW_DIR) + "/palette_extracted.png");
}

TEST_F(PaletteWindow, ReplaceIntoPaletteFillsTheSwatchesInTurn) {
    Grid().SetNumberOfColors(16);
    Grid().SelectedIndex = -1;
    window->ColorsArea().SetCurrentColor(RGB(1, 2, 3));
    window->ColorsArea().ReplacecolorinPalette1->trigger();  // no selection: the first swatch
    EXPECT_EQ(Grid().Colors[0], RGB(1, 2, 3));
    EXPECT_EQ(Grid().SelectedIndex, 1);
    Grid().SelectedIndex = 15;
    window->ColorsArea().SetCurrentColor(RGB(4, 5, 6));
    // Setting the colour drops a selection of another colour; select the last swatch again.
    Grid().SelectedIndex = 15;
    window->ColorsArea().ReplacecolorinPalette1->trigger();
    EXPECT_EQ(Grid().Colors[15], RGB(4, 5, 6));
    EXPECT_EQ(Grid().SelectedIndex, 0);
}

// The vertical scroll bar and ruler go with the side panel: at the canvas's left with the ruler
// on their right, next to the picture, or at its right with the ruler on their left.
TEST_F(PaletteWindow, AlignLeftAndRightMoveTheSidePanelAndTheVerticalFrameWithIt) {
    window->show();
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(600, 3000);  // taller than the view: the vertical scroll bar shows
    window->ProjectsArea().NewProjectFromBitmap(picture);
    window->RulersArea().Rulers1->trigger();
    window->CanvasView().SpeedButton34->click();  // actual size
    QApplication::processEvents();
    TCanvasView& view = window->CanvasView();
    ASSERT_TRUE(view.ScrollBar2->isVisible());
    ASSERT_TRUE(view.RulerBox2->isVisible());
    const auto left = [](const QWidget* w) { return w->mapToGlobal(QPoint(0, 0)).x(); };
    const auto right = [&](const QWidget* w) { return left(w) + w->width(); };
    for (bool atLeft : {true, false, true}) {
        SCOPED_TRACE(atLeft ? "left" : "right");
        (atLeft ? window->ColorsArea().AlignLeft3 : window->ColorsArea().AlignRight2)->trigger();
        QApplication::processEvents();
        EXPECT_EQ(window->ColorsArea().SidePanelAtLeft(), atLeft);
        const QWidget* side = window->ColorsArea().Panel_Side;
        const QWidget* canvas = view.Panel_PicBackground;
        if (atLeft) {
            EXPECT_EQ(left(view.Panel3), right(side));
            EXPECT_EQ(left(canvas), right(view.Panel3));
            EXPECT_EQ(right(view.ScrollBar2), left(view.RulerBox2));
            EXPECT_EQ(right(view.RulerBox2), left(canvas));
        } else {
            EXPECT_EQ(left(view.Panel3), right(canvas));
            EXPECT_EQ(left(view.RulerBox2), right(canvas));
            EXPECT_EQ(right(view.RulerBox2), left(view.ScrollBar2));
            EXPECT_LE(right(view.Panel3), left(side));
        }
        EXPECT_EQ(canvas->width() + view.Panel3->width(), canvas->parentWidget()->width());
    }
    SaveWindowPng(*window, std::string(ZT_REVIEW_DIR) + "/side_panel_left.png");
}

}  // namespace

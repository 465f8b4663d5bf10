// The rulers and the cursor information in the running editor: F7 shows the rulers and
// gives them room, the unit menu rescales them, the mouse moving over the canvas moves the
// markers and the labels, a held button freezes the swatch, and the rulers' state survives
// a restart. The brush circle is drawn on the screen image only.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <cmath>
#include <cstring>

#include "editing/document.h"
#include "scripted_dialogs.h"
#include "shell/canvas_image.h"
#include "shell/editor_state.h"
#include "editing/window/canvas_tool_state.h"
#include "shell/main_window.h"
#include "editing/window/tools_area.h"
#include "shell/canvas_view.h"
#include "shell/import_area.h"
#include "shell/rulers_area.h"
#include "shell/ruler_box.h"
#include "shell/rulers.h"
#include "shell/services/settings_store.h"
#include "shell/view_mapping.h"
#include "test_bitmaps.h"
#include "user_folders.h"
#include "started_window.h"
#include "window_snapshot.h"

namespace {

// Runs the rulers, cursor labels, grid commands and brush circle in a real editor window. Keys,
// menu actions and mouse moves go in, and the ruler boxes, labels and globals are read back. Start
// and Stop are separate from SetUp and TearDown so that a test can restart the editor halfway,
// with the same user folders behind both windows.
class RulersWindow : public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    // The globals outlive the window, so they are put back after the editor is shut down;
    // otherwise the next test would start with this one's picture and tool. Stop needs a running
    // window, so a test that calls it must call Start again.
    void TearDown() override {
        Stop();
        PictureLoaded = false;
        ProjectCount = CurrentProject = 0;
        CanvasMouseDown = false;
        CurrentTool = 0;
    }
    void Start() {
        window = StartTestWindow();
        window->resize(900, 700);
        window->show();
        // Lets the layout settle, as the tests read view sizes right afterwards.
        QApplication::processEvents();
    }
    void Stop() {
        window->ShutDownEditor();
        window.reset();
    }
    // A 300 DPI picture at 100 %.
    void Open() {
        TBitmap picture;
        Pattern(picture, 500, 400);
        ASSERT_TRUE(window->ImportArea().ImportPicture(picture, "", 300));
        // The mouse tests count on a zoom of 1, which this sets.
        window->CanvasView().SpeedButton34Click();
        QApplication::processEvents();
    }
    // Moves the mouse over the canvas to picture pixel (x, y).
    void MoveTo(int32_t x, int32_t y) {
        // The mapping uses the current zoom and picture offset, so a picture must be open and laid
        // out first.
        const QPoint at(ImageToScreenXRound(static_cast<float>(x)), ImageToScreenYRound(static_cast<float>(y)));
        QTest::mouseMove(window->CanvasView().Image1, at);
        QApplication::processEvents();
    }
    std::string Text(QLabel* label) { return label->text().toStdString(); }

    // Declared before the window, so the folders and the dialogs are still there while the window
    // is destroyed.
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
};

TEST_F(RulersWindow, RulersInMillimetresFollowTheCursor) {
    Open();
    ASSERT_EQ(ZoomFactor, 1.0);
    // Measured before the rulers appear, to compare with them shown and again with them hidden.
    const int32_t viewHeight = window->CanvasView().CanvasViewHeight();
    EXPECT_FALSE(window->CanvasView().RulerBox1->isVisible());
    QTest::keyClick(window.get(), Qt::Key_F7);
    ASSERT_TRUE(window->RulersArea().Rulers1->isChecked());
    EXPECT_TRUE(window->CanvasView().RulerBox1->isVisible());
    EXPECT_TRUE(window->CanvasView().RulerBox2->isVisible());
    // The ruler takes its room from the view.
    EXPECT_EQ(window->CanvasView().CanvasViewHeight(), viewHeight - window->CanvasView().RulerHeight);
    EXPECT_EQ(window->CanvasView().RulerBox1->Scale().LabelSpacing, 50);

    window->RulersArea().mm1->trigger();
    EXPECT_DOUBLE_EQ(window->RulersArea().RulerUnitsPerPixelX, 25.4 / 300);
    // 50 pixels of 25.4 / 300 mm are 4.23 mm, rounded to 4; the ticks stand at half of it.
    EXPECT_EQ(window->CanvasView().RulerBox1->Scale().LabelSpacing, 4);
    EXPECT_EQ(window->CanvasView().RulerBox2->Scale().TickSpacing, 2);
    // Unit 0 sits at the picture's left edge.
    EXPECT_NEAR(window->CanvasView().RulerBox1->PixelOf(0), PictureOffsetX, 1e-9);

    MoveTo(300, 150);
    // 300 pixels at 300 DPI are one inch, 25.4 mm, and 150 are half an inch.
    EXPECT_EQ(Text(window->RulersArea().Label_X), " X: 25.4");
    EXPECT_EQ(Text(window->RulersArea().Label_Y), " Y: 12.7");
    EXPECT_DOUBLE_EQ(window->CanvasView().RulerBox1->Marker(), 300 * 25.4 / 300);
    EXPECT_DOUBLE_EQ(window->CanvasView().RulerBox2->Marker(), 150 * 25.4 / 300);
    const uint8_t* p = BackgroundBitmap.ScanLine(150) + 3 * 300;
    // The bitmap stores blue, green, red, so the bytes are taken in reverse order for RGB.
    EXPECT_EQ(window->RulersArea().PixelColor, RGB(p[2], p[1], p[0]));
    EXPECT_EQ(Text(window->RulersArea().Label_Red), " R: " + std::to_string(p[2]));
    EXPECT_EQ(Text(window->RulersArea().Label_Blue), " B: " + std::to_string(p[0]));
    SaveWindowPng(*window, std::string(ZT_REVIEW_DIR) + "/rulers_mm.png");

    // A held button keeps the swatch but not the position.
    CanvasMouseDown = true;
    MoveTo(10, 20);
    // 10 x 25.4 / 300 is 0.84666.., which the label cuts to 0.8466.
    EXPECT_EQ(Text(window->RulersArea().Label_X), CursorPositionLabel(" X: ", 10 * 25.4 / 300));
    // p still points at pixel (300, 150), so the swatch shows the colour from before the button
    // went down.
    EXPECT_EQ(window->RulersArea().PixelColor, RGB(p[2], p[1], p[0]));
    CanvasMouseDown = false;
    // Outside the picture the swatch shows the canvas colour.
    window->RulersArea().UpdateCursorInfo(-5, 20);
    EXPECT_EQ(window->RulersArea().PixelColor, window->CanvasView().CanvasColor);
    EXPECT_EQ(Text(window->RulersArea().Label_Green),
              " G: " + std::to_string(GetGValue(window->CanvasView().CanvasColor)));

    QTest::keyClick(window.get(), Qt::Key_F7);
    EXPECT_FALSE(window->CanvasView().RulerBox1->isVisible());
    EXPECT_EQ(window->CanvasView().CanvasViewHeight(), viewHeight);
}

TEST_F(RulersWindow, TheRulersAndTheTextMethodSurviveARestart) {
    EXPECT_TRUE(window->RulersArea().antialias0->isChecked());  // the default method is 0
    window->RulersArea().Rulers1->trigger();
    window->RulersArea().antialias1->trigger();
    EXPECT_EQ(TextAntialias, 1);
    Stop();
    // The defaults given here, false and 0, differ from the expected values, so a key that was not
    // written would fail the test.
    EXPECT_TRUE(RegReadBool("Options_Layout", "HasRulers", false));
    EXPECT_EQ(RegReadInteger("Text_antialias", "value", 0), 1);
    Start();
    EXPECT_TRUE(window->RulersArea().Rulers1->isChecked());
    EXPECT_TRUE(window->CanvasView().RulerBox1->isVisible());
    EXPECT_TRUE(window->RulersArea().antialias1->isChecked());
    EXPECT_EQ(TextAntialias, 1);
}

TEST_F(RulersWindow, GridSizeIsAskedAndSnappingToggles) {
    // The answers are queued before the trigger, since the command asks at once. 1200 lies above
    // the maximum on purpose.
    dialogs->AnswerValues({7, 1200});
    window->RulersArea().GridSizeX1->trigger();
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    const TValueQuery& q = dialogs->Shown()[0].Query;
    EXPECT_EQ(q.Caption, "Grid Size X, Y:");
    ASSERT_EQ(q.Values.size(), 2u);
    EXPECT_EQ(q.Values[0].Prompt, "X: (pixels)");
    EXPECT_EQ(q.Values[1].Prompt, "Y: (pixels)");
    EXPECT_EQ(q.Values[0].Value, 20);
    EXPECT_EQ(q.Values[1].MaxValue, 1000);
    EXPECT_EQ(GridStepX, 7);
    // 1200 is held to the maximum of 1000, while 7 is taken as typed.
    EXPECT_EQ(GridStepY, 1000);
    // Compared with its starting value, so the test does not depend on the default, and toggled
    // back at the end.
    const bool snap = SnapToGrid;
    window->ToolsArea().SnaptoGrid1->trigger();
    EXPECT_EQ(SnapToGrid, !snap);
    EXPECT_EQ(window->ToolsArea().SnaptoGrid1->isChecked(), SnapToGrid);
    window->ToolsArea().SnaptoGrid1->trigger();
    EXPECT_EQ(SnapToGrid, snap);
}

TEST_F(RulersWindow, TheBrushCircleIsDrawnOnTheScreenImageOnly) {
    Open();
    ToolSettings.BrushSize = 10;
    CurrentTool = 1;  // the work-area tool shows no circle
    window->RulersArea().DrawBrushOutline(100, 100);
    // With no circle, the screen image is byte for byte the view buffer, the clean copy that later
    // comparisons rely on.
    EXPECT_EQ(Bytes(window->CanvasView().Image1->Picture), Bytes(ViewBuffer));
    CurrentTool = 30;  // the paint brush
    window->RulersArea().DrawBrushOutline(100, 100);
    EXPECT_EQ(window->RulersArea().BrushOutlineRadius, 10);
    EXPECT_NE(Bytes(window->CanvasView().Image1->Picture), Bytes(ViewBuffer));
    // The circle inverts what it crosses, at its radius.
    const uint8_t* screen = window->CanvasView().Image1->Picture.ScanLine(100) + 3 * 90;
    const uint8_t* view = ViewBuffer.ScanLine(100) + 3 * 90;
    // Inverting flips every bit: a view byte of 40 shows as 215.
    EXPECT_EQ(screen[0], static_cast<uint8_t>(~view[0]));
    // Moving on restores the old place.
    window->RulersArea().DrawBrushOutline(300, 200);
    // 14 pixels to each side of (100, 100) cover the radius of 10 with some to spare. Right and
    // bottom are exclusive in the loops below.
    const TRect old{86, 86, 114, 114};
    for (int32_t y = old.Top; y < old.Bottom; ++y)
        for (int32_t x = old.Left; x < old.Right; ++x)
            ASSERT_EQ(0, std::memcmp(window->CanvasView().Image1->Picture.ScanLine(y) + 3 * x,
                                     ViewBuffer.ScanLine(y) + 3 * x, 3))
                << x << ", " << y;
}

}  // namespace

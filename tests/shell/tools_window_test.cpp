// The "Tools" window in the started editor: one page per tool group with the brush panel
// where it belongs, values set by the program emit no change, the margin queries, the brush
// arrows, the settings written when the window goes, and pictures of four pages for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <functional>

#include "editing/brush_masks.h"
#include "editing/document.h"
#include "editing/tools_settings.h"
#include "editing/undo_ring.h"
#include "editing/window/canvas_tool_state.h"
#include "editing/window/tools_window.h"
#include "scripted_dialogs.h"
#include "shell/floating_windows.h"
#include "shell/main_window.h"
#include "editing/window/tools_area.h"
#include "shell/floating_area.h"
#include "shell/projects_area.h"
#include "shell/services/settings_store.h"
#include "started_window.h"
#include "user_folders.h"

namespace {

// Each test starts the editor and opens its Tools window, then drives that window through its
// controls. The settings, the brush list and the current tool are program-wide and outlive a test,
// so SetUp resets them before the window starts, and tests that change other switches put them
// back themselves.
class ToolsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ToolsSettings = {};
        BrushList.clear();
        CurrentBrushIndex = -1;
        CurrentTool = 1;
        window = StartTestWindow();
        window->FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Tools, TShowWindow::Show,
                                                  TRestorePosition::Restore);
        // The main window owns this one; the fixture only borrows it, so tools must not be used
        // once window is reset. The cast gives null if the floating window is of another class,
        // and the check then ends SetUp.
        tools = dynamic_cast<TRollUp*>(window->FloatingArea().FloatingWindow(TFloatingWindowKind::Tools).data());
        ASSERT_NE(tools, nullptr);
        QApplication::processEvents();
    }
    void TearDown() override {
        ProjectCount = 0;
        // The last test shuts the editor down and resets the window itself, so there may be
        // nothing left to close here.
        if (window) window->ShutDownEditor();
        window.reset();
    }
    // Sets the tool directly and asks the window for its page, without the main window's tool
    // button. Tests that need the whole path from the button call PressToolButton instead.
    void Select(int32_t tool) {
        CurrentTool = static_cast<uint8_t>(tool);
        tools->ShowToolPage();
        QApplication::processEvents();
    }
    QFrame* Page(TToolPage page) const { return tools->Pages[static_cast<size_t>(page)]; }
    // A page counts as shown only when it is visible and also sits in the tab container, so one
    // that is visible under another parent does not pass.
    bool Shown(TToolPage page) const { return Page(page)->isVisible() && Page(page)->parent() == tools->Panel_TabsContainer; }
    void Review(const std::string& name) const {
        tools->grab().save(QString(ZT_REVIEW_DIR) + "/tools_window_" + QString::fromStdString(name) + ".png");
    }

    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
    TRollUp* tools = nullptr;
};

TEST_F(ToolsWindow, AToolChosenOnTheMainWindowShowsItsPage) {
    // Nothing calls ShowToolPage here: the button press alone has to bring the Tools window to the
    // right page.
    window->ToolsArea().PressToolButton(30);  // the paint brush, as its tool button does
    QApplication::processEvents();
    EXPECT_TRUE(Shown(TToolPage::PaintBrush));
    window->ToolsArea().PressToolButton(28);  // the paint bucket
    QApplication::processEvents();
    EXPECT_TRUE(Shown(TToolPage::FillReplace));
    EXPECT_FALSE(Shown(TToolPage::PaintBrush));
}

TEST_F(ToolsWindow, APressPaintsWithTheValuesOfTheToolsWindow) {
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(60, 40);
    window->ProjectsArea().NewProjectFromBitmap(picture);
    window->ToolsArea().PressToolButton(30);
    // Two names differ by one letter: ToolsSettings is what the Tools window holds, ToolSettings
    // what the painting uses. The values are set after the tool is chosen and must arrive through
    // the press on the canvas.
    ToolsSettings.BrushSize.SetPosition(77);
    ToolsSettings.BrushDensity.SetPosition(40);
    ToolsSettings.EraseMode = 1;
    window->ToolsArea().Image1MouseDown(TMouseButton::mbLeft, ssLeft, 5, 5);
    window->ToolsArea().Image1MouseUp(TMouseButton::mbLeft, 0, 5, 5);
    WaitForUndoSaves();
    EXPECT_EQ(ToolSettings.BrushSize, 77);
    EXPECT_EQ(ToolSettings.Density, 40);
    EXPECT_EQ(ToolSettings.EraseRestoreIndex, 1);
}

TEST_F(ToolsWindow, PagesAndBrushPanelFollowTheTool) {
    EXPECT_EQ(tools->windowTitle(), "Tools");
    EXPECT_TRUE(tools->RedrawHook) << "the main window redraws after a margin query";
    Select(30);
    EXPECT_TRUE(Shown(TToolPage::PaintBrush));
    EXPECT_TRUE(tools->Panel_Brush->isVisible());
    Review("brush");
    Select(33);
    EXPECT_TRUE(Shown(TToolPage::ObjectStamp));
    EXPECT_FALSE(Shown(TToolPage::PaintBrush));
    EXPECT_FALSE(tools->Panel_Brush->isVisible());

    // Tool 21 has nothing to fill, so Filled is disabled, while tool 26 further down offers both
    // Filled and the number of sides.
    Select(21);
    EXPECT_TRUE(Shown(TToolPage::GeometricDrawing));
    EXPECT_FALSE(tools->Panel_Brush->isVisible());
    EXPECT_FALSE(tools->CheckBox_TabDrawing_Filled->isEnabled());
    QTest::mouseClick(tools->CheckBox_TabDrawing_UseBrush, Qt::LeftButton);
    EXPECT_TRUE(ToolsSettings.UseBrush);
    EXPECT_TRUE(tools->Panel_Brush->isVisible());
    EXPECT_FALSE(tools->Edit_Pensize->isEnabled()) << "the brush draws the outline, not the pen";
    Review("drawing");
    // The second click takes the brush off again, so the pen size comes back and tool 26 starts
    // from the plain state.
    QTest::mouseClick(tools->CheckBox_TabDrawing_UseBrush, Qt::LeftButton);
    EXPECT_TRUE(tools->Edit_Pensize->isEnabled());
    EXPECT_FALSE(tools->Panel_Brush->isVisible());

    Select(26);
    EXPECT_TRUE(tools->CheckBox_TabDrawing_Filled->isEnabled());
    EXPECT_TRUE(tools->Edit_Sides->isEnabled());
    Select(28);
    EXPECT_TRUE(Shown(TToolPage::FillReplace));
    Review("fill");
    Select(4);
    EXPECT_TRUE(Shown(TToolPage::Info));
    Review("crop");
}

TEST_F(ToolsWindow, ProgramSetValuesEmitNoChangeAndTheSizeMaximumComesBack) {
    // The spy counts changes from here on. The count must still be 0 after the page is shown,
    // though the slider has moved from 400 to 180 by then.
    QSignalSpy size(tools->Slider_BrushSize, &QSlider::valueChanged);
    tools->Slider_BrushSize->setMaximum(500);
    {
        // The blocker keeps this preparation out of the spy's count and away from the settings,
        // which are therefore given the same 500 and 400 by hand below.
        const QSignalBlocker block(tools->Slider_BrushSize);
        tools->Slider_BrushSize->setValue(400);
    }
    ToolsSettings.BrushSize.Max = 500;
    ToolsSettings.BrushSize.Position = 400;
    // Showing the page brings the maximum back from 500 to 180, and the position of 400 is cut to
    // that. The hint has to follow although no change is emitted.
    Select(9);
    EXPECT_EQ(tools->Slider_BrushSize->maximum(), 180);
    EXPECT_EQ(tools->Slider_BrushSize->value(), 180);
    EXPECT_EQ(size.count(), 0);
    EXPECT_EQ(tools->Slider_BrushSize->toolTip(), "180");
    // The user's change reaches the settings and the hint.
    tools->Slider_BrushSize->setValue(40);
    EXPECT_EQ(ToolsSettings.BrushSize.Position, 40);
    EXPECT_EQ(tools->Slider_BrushSize->toolTip(), "40");
    // One press of the button adds one to the radius value: 40 becomes 41.
    tools->Panel_ButtonMoreRadiusClick();
    EXPECT_EQ(ToolsSettings.BrushSize.Position, 41);
}

TEST_F(ToolsWindow, MarginQueriesSetTheWorkArea) {
    // The queries work on these program-wide values, so a background of 200 x 120 with the full
    // work area is enough and no project is opened.
    BackgroundBitmap.SetPixelFormat(pf24bit);
    BackgroundBitmap.SetSize(200, 120);
    WorkAreaLeft = WorkAreaTop = 0;
    WorkAreaRight = 200;
    WorkAreaBottom = 120;
    int32_t redraws = 0;
    // Replaces the main window's redraw with a counter.
    tools->RedrawHook = [&](QObject*) { ++redraws; };
    Select(4);
    dialogs->AnswerValues({99});
    QTest::mouseClick(tools->Label_Right, Qt::LeftButton);
    // The user names the last column inside the area, while WorkAreaRight is the first one outside
    // it, so an answer of 99 is stored as 100.
    EXPECT_EQ(WorkAreaRight, 100);
    ASSERT_FALSE(dialogs->Shown().empty());
    EXPECT_EQ(dialogs->Shown().back().Query.Caption, "Right:");
    EXPECT_EQ(redraws, 1);
    dialogs->AnswerValues({150});
    tools->Label_LeftClick(tools->Label_Left);
    // The answer of 150 lies beyond the right edge at 100, so the left edge stops at 99.
    EXPECT_EQ(WorkAreaLeft, 99) << "one pixel of work area stays";
    const size_t asked = dialogs->Shown().size();
    tools->Label_LeftClick(tools->Label4);  // "FX:" asks nothing
    EXPECT_EQ(dialogs->Shown().size(), asked);
    // One redraw for each of the three labels: the hook also runs for the label that asks nothing.
    EXPECT_EQ(redraws, 3);
}

TEST_F(ToolsWindow, TheInfoPageShowsTheWorkAreaTextsOfEveryRedraw) {
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(200, 120);
    window->ProjectsArea().NewProjectFromBitmap(picture);
    QApplication::processEvents();
    Select(4);
    const auto texts = [this] {
        return std::vector<std::string>{tools->Label25->text().toStdString(),  tools->Label_Left->text().toStdString(),
                                        tools->Label_Right->text().toStdString(), tools->Label_Top->text().toStdString(),
                                        tools->Label_Bottom->text().toStdString(), tools->Label2->text().toStdString()};
    };
    // R and B name the last column and row inside the area, 200 - 1 and 120 - 1, while the margins
    // count the pixels cut off at each side.
    EXPECT_EQ(texts(), (std::vector<std::string>{" Margins: L=0 R=0 T=0 B=0", "L: 0", "R: 199", "T: 0", "B: 119",
                                                 "Work Area = 200 x 120"}));
    dialogs->AnswerValues({10});
    QTest::mouseClick(tools->Label_Left, Qt::LeftButton);
    dialogs->AnswerValues({99});
    QTest::mouseClick(tools->Label_Bottom, Qt::LeftButton);
    // With the left at 10 the width is 200 - 10 = 190. A last row of 99 leaves 100 rows and so a
    // bottom margin of 120 - 100 = 20.
    EXPECT_EQ(texts(), (std::vector<std::string>{" Margins: L=10 R=0 T=0 B=20", "L: 10", "R: 199", "T: 0", "B: 99",
                                                 "Work Area = 190 x 100"}));
    EXPECT_EQ(tools->Label25->toolTip().toStdString(), " Margins: L=10 R=0 T=0 B=20");
    Review("info");
}

// The paint brush's page shows the brush's painting options, the same switches as the
// painting menu: a box sets its switch and checks the menu item, the menu item checks the
// box, and settings read from the file show in both.
TEST_F(ToolsWindow, ThePaintBrushPageShowsThePaintingOptionsOfTheMenu) {
    Select(30);
    ASSERT_TRUE(Shown(TToolPage::PaintBrush));
    // Ties a box and its menu item to the variable behind them. Switch is a function, so each call
    // reads the present value; for the first option it is the opposite of PaintOnlyWhenMoving.
    struct Option {
        QCheckBox* Box;
        QAction* Item;
        std::function<bool()> Switch;  // the switch as the brush reads it
    };
    const Option options[] = {
        {tools->CheckBox_KeepPainting, tools->ContinuePainting1, [] { return !PaintOnlyWhenMoving; }},
        {tools->CheckBox_LargeSteps, tools->LargeSteps1, [] { return LargeSteps; }},
        {tools->CheckBox_RotateBrushes, tools->RotateBrushes1, [] { return RotateBrushStrokes; }},
        {tools->CheckBox_PrecisePaint, tools->PrecisePaintControl1, [] { return PrecisePaintControl; }},
        {tools->CheckBox_PreciseCursor, tools->PreciseCursor1, [] { return PreciseCursor; }},
    };
    for (const Option& o : options) {
        SCOPED_TRACE(o.Box->objectName().toStdString());
        EXPECT_TRUE(o.Box->isVisible());
        ASSERT_EQ(o.Box->isChecked(), o.Item->isChecked());
        const bool was = o.Switch();
        // The click flips the switch and the menu item flips it back, so both directions are
        // covered and each option ends as it began.
        QTest::mouseClick(o.Box, Qt::LeftButton);
        EXPECT_EQ(o.Switch(), !was);
        EXPECT_EQ(o.Item->isChecked(), !was);
        o.Item->trigger();  // from the menu
        EXPECT_EQ(o.Switch(), was);
        EXPECT_EQ(o.Box->isChecked(), was);
    }
    // Emits the signal a user's choice would send. Setting the index by code would not emit it.
    tools->ComboBox_PaintStyle->activated(1);
    EXPECT_EQ(PaintStyle, 1);
    EXPECT_TRUE(tools->paintstyle1->isChecked());
    tools->paintstyle0->trigger();
    EXPECT_EQ(tools->ComboBox_PaintStyle->currentIndex(), 0);

    // Writes to the stored settings behind the window's back, so the controls can only show these
    // values if LoadBrushSettings reads them again.
    RegWriteBool("Painting_Options", "Large_Steps", true);
    RegWriteInteger("Painting_Options", "Painting_Style", 1);
    tools->LoadBrushSettings();
    EXPECT_TRUE(tools->CheckBox_LargeSteps->isChecked());
    EXPECT_EQ(tools->ComboBox_PaintStyle->currentIndex(), 1);
    Review("brush_options");
    LargeSteps = false;
    PaintStyle = 0;
}

TEST_F(ToolsWindow, BrushArrowsAndSettingsWrittenWhenTheWindowGoes) {
    // Index -1 stands for the round brush and 0 and 1 for the listed files. Going down from 0
    // gives -1 and stays there; going up three times gives 0, 1 and again 1.
    BrushList = {"/nonexistent/a.bmp", "/nonexistent/b.bmp"};
    CurrentBrushIndex = 0;
    tools->UpDown1Click(false);
    EXPECT_EQ(CurrentBrushIndex, -1);
    EXPECT_FALSE(tools->Image_brush->pixmap().isNull()) << "the round brush";
    tools->UpDown1Click(false);
    EXPECT_EQ(CurrentBrushIndex, -1);
    tools->UpDown1Click(true);
    tools->UpDown1Click(true);
    tools->UpDown1Click(true);
    EXPECT_EQ(CurrentBrushIndex, 1);
    EXPECT_TRUE(tools->Image_brush->pixmap().isNull()) << "a brush file that is gone shows nothing";

    tools->Slider_BrushAmount->setValue(37);
    tools->LargeSteps1->trigger();
    EXPECT_TRUE(LargeSteps);
    // The settings are written as the window goes, so the stored values are read only after the
    // shutdown and the reset.
    window->ShutDownEditor();
    window.reset();
    EXPECT_EQ(RegReadInteger("TRollUp", "BrushAmount", 0), 37);
    EXPECT_TRUE(RegReadBool("Painting_Options", "Large_Steps", false));
    LargeSteps = false;
    BrushList.clear();
}

}  // namespace

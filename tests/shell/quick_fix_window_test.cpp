// The Quick Fix panel in the running editor: its docking and controls, the preview kept
// pristine between runs, "Suggest!" without per-slider previews, and "Apply" as one undo step.
#include "editor_wizards_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolBar>

#include "commands/window/quick_fix_frame.h"
#include "effects/bitmap_editor.h"
#include "imaging/resample.h"
#include "shell/editor_state.h"
#include "shell/view_mapping.h"
#include "commands/window/commands_area.h"
#include "editing/window/editing_area.h"
#include "shell/canvas_view.h"

namespace {

class QuickFixWindow : public EditorWizards {
protected:
    TQuickFix_Frame& Frame() { return *window->CommandsArea().QuickFix_Frame; }
};

TEST(QuickFixLook, BarColourAndPreviewHeightFollowTheRules) {
    EXPECT_EQ(QuickFixBarColor(RGB(100, 200, 255)), RGB(70, 140, 178));  // 178.5 rounds to even
    EXPECT_EQ(QuickFixBarColor(RGB(5, 15, 1)), RGB(4, 10, 1));              // 3.5 to 4, 10.5 to 10
    const std::pair<int32_t, int32_t> heights[] = {{600, 180}, {700, 180}, {701, 280}, {749, 280}, {750, 315}, {1080, 315}};
    for (const auto& [screen, preview] : heights) EXPECT_EQ(QuickFixPreviewHeight(screen), preview) << screen;
}

TEST_F(QuickFixWindow, OpensDockedRightOfThePictureWithItsSevenSliders) {
    EXPECT_FALSE(Item("QuickFixWizard1")->isEnabled());
    Open(*Pattern(120, 80));
    ASSERT_EQ(Item("QuickFixWizard1")->text().toStdString(), "Quick Fix Wizard..");
    EXPECT_TRUE(window->ToolBar_MenuEdit->actions().contains(Item("QuickFixWizard1")));
    Trigger("QuickFixWizard1");
    ASSERT_NE(window->CommandsArea().QuickFix_Frame, nullptr);
    TQuickFix_Frame* made = window->CommandsArea().QuickFix_Frame;
    EXPECT_EQ(made->parentWidget(), window->CanvasView().Panel_Window);
    EXPECT_EQ(made->width(), 250);
    const struct {
        QSlider* Slider;
        int Min, Max;
    } ranges[] = {{Frame().TrackBar_HistoStretch, 0, 255},  {Frame().TrackBar_Gamma, -255, 255},
                  {Frame().TrackBar_Contrast, -255, 255},   {Frame().TrackBar_Saturation, -255, 255},
                  {Frame().TrackBar_ColorCast, 0, 255},     {Frame().TrackBar_SmartFlash, 0, 255},
                  {Frame().TrackBar_ReduceHilights, 0, 255}};
    for (const auto& r : ranges) {
        EXPECT_EQ(r.Slider->minimum(), r.Min) << r.Slider->objectName().toStdString();
        EXPECT_EQ(r.Slider->maximum(), r.Max);
        EXPECT_EQ(r.Slider->value(), 0);
    }
    EXPECT_EQ(Frame().ButtonSuggest->text().toStdString(), "Suggest!");
    EXPECT_EQ(Frame().Button_Test->text().toStdString(), "Apply");
    EXPECT_EQ(Frame().ButtonDone->text().toStdString(), "Close");
    // The preview is the picture fitted into the view.
    EXPECT_EQ(Frame().PreviewPicture.Width(), Frame().ImvoraView1->width());
    window->show();
    QApplication::processEvents();
    // The frame sits right of the canvas.
    EXPECT_GT(made->mapTo(window.get(), QPoint(0, 0)).x(),
              window->CanvasView().Panel_PicBackground->mapTo(window.get(), QPoint(0, 0)).x());
    SaveWindowPng(*window, std::string(ZT_REVIEW_DIR) + "/quick_fix_docked.png");
    // Closed and opened again: the same frame, the sliders back at 0.
    Frame().TrackBar_Gamma->setValue(40);
    Frame().ButtonDone->click();
    EXPECT_TRUE(made->isHidden());
    Trigger("QuickFixWizard1");
    EXPECT_EQ(window->CommandsArea().QuickFix_Frame, made);
    EXPECT_EQ(Frame().TrackBar_Gamma->value(), 0);
}

// A picture shown whole is fitted again into the canvas the docked panel leaves: no part of
// it goes under the panel or behind scroll bars. A picture the user zoomed into keeps its zoom.
TEST_F(QuickFixWindow, DockingRefitsAPictureShownWholeIntoTheNarrowerCanvas) {
    window->show();
    QApplication::processEvents();
    Open(*Pattern(2000, 700));
    QApplication::processEvents();
    const double before = ZoomFactor;
    const int32_t wide = window->CanvasView().CanvasWidth();
    ASSERT_EQ(ViewModeX, 0);
    Trigger("QuickFixWizard1");
    EXPECT_LT(window->CanvasView().CanvasWidth(), wide - 200);
    EXPECT_LT(ZoomFactor, before);
    EXPECT_EQ(ViewModeX, 0) << "no scrolling: the picture is shown whole";
    EXPECT_LE(VisibleRectWidth, window->CanvasView().CanvasWidth());
    Frame().ButtonDone->click();

    window->CanvasView().ZoomKeepingCentre(2.0);
    Trigger("QuickFixWizard1");
    EXPECT_DOUBLE_EQ(ZoomFactor, 2.0);
}

TEST_F(QuickFixWindow, SliderPreviewsStartFromThePristinePictureEveryTime) {
    Open(*Pattern(80, 60));
    Trigger("QuickFixWizard1");
    TBitmap pristine;
    Frame().RestorePristine();
    pristine.Assign(Frame().PreviewPicture);
    Frame().TrackBar_Contrast->setValue(120);
    const std::vector<uint8_t> once = Bytes(Frame().PreviewPicture);
    Frame().TrackBar_Contrast->setValue(0);
    Frame().TrackBar_Contrast->setValue(120);
    EXPECT_EQ(Bytes(Frame().PreviewPicture), once);
    // The same amounts on the pristine picture give the same preview.
    TbeAutoFixStrengths s;
    s.Contrast = 120;
    Tbitmapeditor().AutoFixWithResults(&pristine, TRect{0, 0, pristine.Width() - 1, pristine.Height() - 1},
                                       TbeAutoFixValues::UseGiven, false, s);
    EXPECT_EQ(Bytes(Frame().PreviewPicture), Bytes(pristine));
    EXPECT_EQ(Frame().TrackBar_Contrast->toolTip().toStdString(), "120");
}

TEST_F(QuickFixWindow, SuggestFillsTheSlidersWithoutAPreviewPerSlider) {
    Open(*Pattern(80, 60));
    Trigger("QuickFixWizard1");
    int previews = 0;
    const auto live = Frame().OnSliderChange;
    Frame().OnSliderChange = [&] {
        ++previews;
        live();
    };
    Frame().ButtonSuggest->click();
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(Frame().TrackBar_HistoStretch->value(), 255);  // the suggestion always stretches
    // What the suggestion chose is what the engine computes on the pristine preview.
    TBitmap pristine;
    Frame().RestorePristine();
    pristine.Assign(Frame().PreviewPicture);
    TbeAutoFixStrengths s;
    Tbitmapeditor().AutoFixWithResults(&pristine, TRect{0, 0, pristine.Width() - 1, pristine.Height() - 1},
                                       TbeAutoFixValues::Compute, false, s);
    EXPECT_EQ(Frame().Strengths(), s);
}

TEST_F(QuickFixWindow, ApplyCorrectsTheWholePictureAsOneStepAndZeroesTheSliders) {
    const auto picturePtr = Pattern(60, 40);
    const TBitmap& picture = *picturePtr;
    Open(picture);
    Trigger("QuickFixWizard1");
    // Even at zero amounts Apply is a step.
    int32_t steps = UndoRing.UndoSteps();
    Frame().Button_Test->click();
    EXPECT_EQ(UndoRing.UndoSteps(), steps + 1);

    Frame().ButtonSuggest->click();
    const TbeAutoFixStrengths chosen = Frame().Strengths();
    TBitmap expected;
    expected.Assign(BackgroundBitmap);
    TbeAutoFixStrengths s = chosen;
    Tbitmapeditor().AutoFixWithResults(&expected, TRect{0, 0, 59, 39}, TbeAutoFixValues::UseGiven, false, s);
    steps = UndoRing.UndoSteps();
    Frame().Button_Test->click();
    EXPECT_EQ(UndoRing.UndoSteps(), steps + 1);
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(expected));
    EXPECT_EQ(Frame().Strengths(), TbeAutoFixStrengths{});
    // The preview was reloaded from the corrected picture.
    TBitmap fitted;
    fitted.Assign(BackgroundBitmap);
    PixelLibrary().FitIntoBox(fitted, Frame().ImvoraView1->width(), Frame().ImvoraView1->height(), false, 0,
                              rfBilinear);
    Frame().RestorePristine();
    EXPECT_EQ(Bytes(Frame().PreviewPicture), Bytes(fitted));
    window->WaitForUndoSaves();
    window->EditingArea().Undo2Click();
    window->WaitForUndoSaves();
    window->EditingArea().Undo2Click();
    window->WaitForUndoSaves();
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
}

TEST_F(QuickFixWindow, OnALayerThePreviewShowsItsColoursWithoutTransparency) {
    Open(*Pattern(60, 40));
    AddLayer(30, 20, 5, 5, 255);  // fully transparent
    Trigger("QuickFixWizard1");
    // The expected preview: the layer's colour bytes (blue c * 7, green r * 5, red 90), fitted.
    TBitmap layer;
    layer.SetPixelFormat(pf24bit);
    layer.SetSize(30, 20);
    for (int32_t r = 0; r < 20; ++r)
        for (int32_t c = 0; c < 30; ++c) {
            uint8_t* p = layer.ScanLine(r) + 3 * c;
            p[0] = static_cast<uint8_t>(c * 7), p[1] = static_cast<uint8_t>(r * 5), p[2] = 90;
        }
    PixelLibrary().FitIntoBox(layer, Frame().ImvoraView1->width(), Frame().ImvoraView1->height(), false, 0,
                              rfBilinear);
    Frame().RestorePristine();
    EXPECT_EQ(Bytes(Frame().PreviewPicture), Bytes(layer));
    // Apply keeps the layer's transparency.
    Frame().TrackBar_Gamma->setValue(100);
    Frame().Button_Test->click();
    TBitmap after;
    LoadLayerBitmap(false, 1, after);
    EXPECT_EQ(after.ScanLine(3)[4 * 7 + 3], 255);
}

}  // namespace

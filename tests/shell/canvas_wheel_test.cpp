// The mouse wheel over the canvas of the started window: real wheel events sent to the
// canvas image zoom in the slider's steps, Ctrl+wheel keeps the picture point under the
// pointer, Shift+wheel scrolls sideways.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QWheelEvent>

#include "editing/document.h"
#include "scripted_dialogs.h"
#include "shell/canvas_image.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "shell/canvas_view.h"
#include "shell/projects_area.h"
#include "shell/view_mapping.h"
#include "shell/zoom.h"
#include "started_window.h"
#include "user_folders.h"

namespace {

class CanvasWheel : public ::testing::Test {
protected:
    void SetUp() override {
        window = StartTestWindow();
        window->resize(1000, 760);
        window->show();
        QApplication::processEvents();
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(2400, 1600);
        window->ProjectsArea().NewProjectFromBitmap(picture);
        QApplication::processEvents();
        ASSERT_TRUE(PictureLoaded);
    }
    void TearDown() override { StopTestWindow(window); }
    // One turn of the wheel over the canvas image at view point p, as the window system sends it.
    void Turn(QPoint p, int delta, Qt::KeyboardModifiers keys = {}) {
        QWidget* image = window->CanvasView().Image1;
        QWheelEvent event(p, image->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, keys,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(image, &event);
        QApplication::processEvents();
    }
    QPoint Centre() const {
        return {window->CanvasView().Image1->width() / 2, window->CanvasView().Image1->height() / 2};
    }

    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
};

TEST_F(CanvasWheel, PlainTurnsZoomByTheSlidersSteps) {
    window->CanvasView().SpeedButton34->click();  // 100 %
    ASSERT_DOUBLE_EQ(ZoomFactor, 1.0);
    struct Step {
        int delta, slider;
        double zoom;
    };
    // Above 100 % a step of the slider is 100 %, below it 10 %; half notches add up.
    const Step steps[] = {{120, 110, 2.0}, {120, 120, 3.0}, {-240, 100, 1.0}, {-120, 90, 0.9},
                          {60, 90, 0.9},   {60, 100, 1.0},  {-120, 90, 0.9}};
    for (const Step& s : steps) {
        Turn(Centre(), s.delta);
        EXPECT_EQ(window->CanvasView().Slider_zoom->value(), s.slider) << s.delta;
        EXPECT_NEAR(ZoomFactor, s.zoom, 1e-6) << s.delta;
    }
    // The picture's centre stays where it was.
    EXPECT_NEAR(ScreenToImageXRound(static_cast<float>(OffsetViewX(VisibleRectWidth / 2))), 1200, 2);
    // At the top of the slider's range the wheel goes no further: 2400 + 1600 gives 1200 %.
    for (int i = 0; i < 30; ++i) Turn(Centre(), 120);
    EXPECT_EQ(window->CanvasView().Slider_zoom->value(), window->CanvasView().Slider_zoom->maximum());
    EXPECT_NEAR(ZoomFactor, 12.0, 1e-6);
}

TEST_F(CanvasWheel, CtrlTurnKeepsThePicturePointUnderThePointer) {
    window->CanvasView().SpeedButton34->click();
    const QPoint pointer(150, 120);  // well left of and above the centre
    const int32_t x = ScreenToImageXRound(150), y = ScreenToImageYRound(120);
    Turn(pointer, 120, Qt::ControlModifier);
    EXPECT_NEAR(ZoomFactor, 2.0, 1e-6);
    EXPECT_EQ(window->CanvasView().Slider_zoom->value(), 110);
    EXPECT_NEAR(ScreenToImageXRound(150), x, 1);
    EXPECT_NEAR(ScreenToImageYRound(120), y, 1);
    Turn(pointer, -120, Qt::ControlModifier);
    EXPECT_NEAR(ZoomFactor, 1.0, 1e-6);
    EXPECT_NEAR(ScreenToImageXRound(150), x, 1);
}

TEST_F(CanvasWheel, ShiftTurnScrollsSidewaysAndKeepsTheZoom) {
    window->CanvasView().SpeedButton34->click();
    ASSERT_TRUE(window->CanvasView().ScrollBar1->isVisible());
    const int32_t x = ScrollX, y = ScrollY;
    const int32_t step = window->CanvasView().ScrollBar1->singleStep() * QApplication::wheelScrollLines();
    Turn(Centre(), -120, Qt::ShiftModifier);
    EXPECT_EQ(ScrollX, x + step);
    EXPECT_EQ(ScrollY, y);
    EXPECT_DOUBLE_EQ(ZoomFactor, 1.0);
    Turn(Centre(), 120, Qt::ShiftModifier);
    EXPECT_EQ(ScrollX, x);
    EXPECT_EQ(window->CanvasView().ScrollBar1->value(), ScrollX);
}

TEST_F(CanvasWheel, WheelDuringAToolsDragChangesNothing) {
    window->CanvasView().SpeedButton34->click();
    CanvasMouseDown = true;
    Turn(Centre(), 120);
    CanvasMouseDown = false;
    EXPECT_DOUBLE_EQ(ZoomFactor, 1.0);
}

}  // namespace

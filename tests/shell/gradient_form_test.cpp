// The "Gradients:" window in the running editor: picking and dragging stops on the strip,
// the stop commands with their messages and queries, the preview's geometry, and the window
// going when hidden.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QSpinBox>
#include <QTest>
#include <numbers>

#include "editing/current_gradient.h"
#include "editing/retouch_mixers.h"
#include "editing/window/gradient_form.h"
#include "scripted_dialogs.h"
#include "shell/main_window.h"
#include "editing/window/tools_area.h"
#include "shell/floating_area.h"
#include "started_window.h"
#include "user_folders.h"
#include "window_snapshot.h"

namespace {

// The tests act on the gradient form with mouse events and triggered actions, then check two
// sides: the shared gradient globals and the widgets that mirror them. SetUp writes those globals
// before the window starts, so the form opens on a two-stop linear gradient whatever an earlier
// test left behind. The fixture keeps only a plain pointer to the form, which is no longer usable
// once the form has been hidden and deleted. Values written straight into the globals are
// announced to the form with GradientChanged.
class GradientsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        CurrentGradient = DefaultGradient();
        GradientStopCount = 2;
        SelectedGradientStop = 0;
        GradientType = Tgradienttype::gtlinear;
        GradientAngle = 0;
        GradientCenter = {0, 0};
        GradientBlendMode = TBlendMode::Normal;
        window = StartTestWindow();
        window->ToolsArea().ShowGradientsWindow();
        // The cast is unchecked and relies on the Gradients kind being this form. A missing window
        // gives null, which is why tests assert the pointer before using it.
        form =
            static_cast<Tgradientform*>(window->FloatingArea().FloatingWindow(TFloatingWindowKind::Gradients).data());
    }
    void TearDown() override {
        window->ShutDownEditor();
        window.reset();
    }

    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
    Tgradientform* form = nullptr;
};

TEST_F(GradientsWindow, ClickingTheStripSelectsAStopAndDraggingMovesItsEdge) {
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->isVisible());
    // Edges are the running width total scaled to the strip and cut to whole pixels: on a strip
    // 139 wide, 50 percent is 69.5, so 69, and 100 percent is 139.
    EXPECT_EQ(form->StopEdges, (std::vector<int32_t>{69, 139}));
    // Pixel 69 is the first edge itself and already counts as the second band.
    QTest::mouseClick(form->Image1, Qt::LeftButton, {}, QPoint(69, 10));
    EXPECT_EQ(SelectedGradientStop, 1);
    EXPECT_EQ(form->Edit5->value(), 50);
    QTest::mouseClick(form->Image1, Qt::LeftButton, {}, QPoint(0, 10));
    EXPECT_EQ(SelectedGradientStop, 0);
    // 14 pixels to the right: 60/40; then too far: the last valid widths stay.
    QTest::mousePress(form->Image1, Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseMove(form->Image1, QPoint(34, 10));
    // The drag counts from the press point, not from the edge: 34 - 20 = 14 pixels, and 14 * 100 /
    // 139 is about 10 percent, which moves from the second stop to the first.
    EXPECT_EQ(CurrentGradient.Widths, (std::vector<int32_t>{60, 40}));
    // From the press at 20 this is 118 pixels, about 85 percent, far more than the neighbour's
    // width, so the move is refused as a whole instead of being cut to fit.
    QTest::mouseMove(form->Image1, QPoint(138, 10));
    QTest::mouseRelease(form->Image1, Qt::LeftButton, {}, QPoint(138, 10));
    EXPECT_EQ(CurrentGradient.Widths, (std::vector<int32_t>{60, 40}));
    EXPECT_EQ(form->Edit5->value(), 60);
    // Typing a width the neighbour cannot give is pulled back.
    form->Edit5->setValue(99);
    // The two widths share 100 percent, so the neighbour falls from 40 to 1.
    EXPECT_EQ(CurrentGradient.Widths, (std::vector<int32_t>{99, 1}));
}

// A strip made wider (as the screen fitting does on a large screen) is drawn over its whole
// width, and its band edges follow.
TEST_F(GradientsWindow, TheStripIsRedrawnAtItsNewSize) {
    ASSERT_NE(form, nullptr);
    form->Image1->setFixedSize(200, 36);
    // No events are processed after the resize, so the redraw and the new edges have to come from
    // within the size change itself.
    EXPECT_EQ(form->Image1->Picture.Width(), 200);
    EXPECT_EQ(form->StopEdges, (std::vector<int32_t>{100, 200}));
    QTest::mouseClick(form->Image1, Qt::LeftButton, {}, QPoint(150, 10));
    EXPECT_EQ(SelectedGradientStop, 1);
}

TEST_F(GradientsWindow, StopCommandsAddDeleteAndKeepTwoStops) {
    form->InsertColor(0, RGB(255, 0, 0));
    // Three stops share 100 percent as evenly as whole numbers allow, with the spare percent in
    // the middle. The new stop lands after stop 0 and becomes the selected one.
    EXPECT_EQ(CurrentGradient.Widths, (std::vector<int32_t>{33, 34, 33}));
    EXPECT_EQ(GradientStopCount, 3);
    EXPECT_EQ(SelectedGradientStop, 1);
    EXPECT_EQ(form->Edit4->value(), 100);
    form->DeleteColor1->trigger();
    // The deleted stop's 34 goes to the stop before it, 33 + 34 = 67, and the selection moves
    // there too.
    EXPECT_EQ(CurrentGradient.Widths, (std::vector<int32_t>{67, 33}));
    EXPECT_EQ(SelectedGradientStop, 0);
    // The answer is queued first because the next delete is refused with a message that waits for
    // it.
    dialogs->Answer(mrOk);
    form->DeleteColor1->trigger();
    EXPECT_EQ(dialogs->MessageTexts(), (std::vector<std::string>{"Gradients must have at least 2 colors"}));
    EXPECT_EQ(dialogs->Shown().back().Type, mtInformation);
    EXPECT_EQ(GradientStopCount, 2);
    // "Set Nr of Colors" asks for 2..50 and makes that many stops.
    dialogs->AnswerValues({5});
    form->SetNumbersofColors1->trigger();
    const TValueQuery& asked = dialogs->Shown().back().Query;
    EXPECT_EQ(asked.Caption, "Set Nr of Colors");
    ASSERT_EQ(asked.Values.size(), 1u);
    EXPECT_EQ(asked.Values[0].MinValue, 2);
    EXPECT_EQ(asked.Values[0].MaxValue, 50);
    EXPECT_EQ(CurrentGradient.Widths.size(), 5u);
}

TEST_F(GradientsWindow, ExactAngleAsksInDegreesAndThePreviewClickSetsTheGeometry) {
    GradientAngle = std::numbers::pi / 2;
    dialogs->AnswerValues({-45});
    form->act_ExactAngle->trigger();
    const TValueQuery& asked = dialogs->Shown().back().Query;
    EXPECT_EQ(asked.Caption, "Exact Gradient Angle");
    ASSERT_EQ(asked.Values.size(), 1u);
    EXPECT_EQ(asked.Values[0].MinValue, -180);
    EXPECT_EQ(asked.Values[0].MaxValue, 180);
    EXPECT_DOUBLE_EQ(asked.Values[0].Increment, 0.2);
    EXPECT_DOUBLE_EQ(asked.Values[0].Value, 90);
    // The query works in degrees and the global in radians: pi / 2 was offered as 90, and the
    // answer -45 is stored as -pi / 4.
    EXPECT_DOUBLE_EQ(GradientAngle, -std::numbers::pi / 4);

    QTest::mouseClick(form->GradientPreview1, Qt::LeftButton, {}, QPoint(18, 30));  // below the centre
    // The angle grows clockwise from the right because y runs downwards: straight below the centre
    // is +pi / 2, not -pi / 2.
    EXPECT_DOUBLE_EQ(GradientAngle, std::numbers::pi / 2);
    form->Circular1->trigger();
    EXPECT_EQ(GradientType, Tgradienttype::gtcircular);
    QTest::mouseClick(form->GradientPreview1, Qt::LeftButton, {}, QPoint(9, 27));
    // The centre is kept in percent of the preview, which is 36 pixels each way: 9 / 36 is 25 and
    // 27 / 36 is 75.
    EXPECT_EQ(GradientCenter, (TPoint{25, 75}));
    // Calling the popup handler directly refreshes the item states without opening a menu. A
    // circular gradient has a centre but no angle, so only the centre item stays enabled.
    form->PopupMenu3Popup();
    EXPECT_FALSE(form->act_ExactAngle->isEnabled());
    EXPECT_TRUE(form->act_ExactX->isEnabled());
}

TEST_F(GradientsWindow, HidingFreesTheWindowAndTheNextShowIsNew) {
    form->hide();
    // Hiding only schedules the deletion. Deferred deletes have to be asked for by type here,
    // since no event loop runs to carry them out, and from this point the form pointer dangles.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window->FloatingArea().FloatingWindow(TFloatingWindowKind::Gradients));
    EXPECT_FALSE(GradientChangedHook);
    GradientChanged(nullptr);  // reaches no freed window
    window->ToolsArea().ShowGradientsWindow();
    EXPECT_TRUE(window->FloatingArea().FloatingWindow(TFloatingWindowKind::Gradients));
    EXPECT_TRUE(GradientChangedHook);
}

TEST_F(GradientsWindow, RendersFiveStopsAndARadialPreviewToPng) {
    SetGradientStopCount(5);
    const TColor colours[] = {RGB(200, 30, 30), RGB(240, 200, 0), RGB(30, 160, 60), RGB(20, 90, 220), RGB(120, 0, 140)};
    for (int i = 0; i < 5; ++i) form->SetStopColor(i, colours[i]);
    CurrentGradient.Amounts[4] = 40;  // the checkerboard shows through
    GradientType = Tgradienttype::gtcircular;
    GradientCenter = {50, 50};
    SelectedGradientStop = 2;
    // The type, centre, amount and selection above were written straight into the globals, so the
    // form has to be told before it is drawn.
    GradientChanged(nullptr);
    QApplication::processEvents();
    const QImage image = SaveWindowPng(*form, std::string(ZT_REVIEW_DIR) + "/gradients_window.png");
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(form->StopEdges.size(), 5u);
    EXPECT_TRUE(form->Circular1->isChecked());
    EXPECT_EQ(form->GradientPreview1->Gradienttype, Tgradienttype::gtcircular);
}

}  // namespace

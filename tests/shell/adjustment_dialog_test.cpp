// The Regulations dialog in the editor, offscreen: opened from the Exposure and Color menus
// and from the canvas menu, the list and its pages, the live preview with its timer, the
// colour mask, Apply chains and Ok as one undo step on the background and on a layer, the
// pending-changes question, a failing engine, the target check, and pictures for a person.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QPalette>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <cstring>
#include <set>

#include "commands/adjustment_catalogue.h"
#include "commands/window/adjustment_dialog.h"
#include "commands/window/adjustment_panel.h"
#include "commands/window/rgb_curves.h"
#include "editing/document.h"
#include "editing/tools.h"
#include "editing/layer_files.h"
#include "editing/undo_ring.h"
#include "effects/be_histogram.h"
#include "effects/mypix.h"
#include "platform/widgets/dialog_controls.h"
#include "preview_dialog_fixture.h"
#include "scripted_dialogs.h"
#include "shell/main_window.h"
#include "shell/services/settings_store.h"
#include "started_window.h"
#include "test_bitmaps.h"
#include "user_folders.h"
#include "window_snapshot.h"
#include "commands/window/commands_area.h"
#include "editing/window/editing_area.h"
#include "editing/window/tools_area.h"
#include "shell/colors_area.h"
#include "shell/rulers_area.h"
#include "shell/work_area_menus.h"

namespace {

// Drives the Regulations dialog on generated pictures and compares pixels, stored values and undo
// steps. Open makes a picture the background; OpenOn then opens the dialog for an adjustment id,
// or reuses the one already open, and hands back Form20. Expected pixels come from Step, which
// runs the same adjustment outside the dialog, or from 255 - p for id 21, which inverts. Undo
// ring, selection and current layer are globals, so tests that count undo steps reset the ring
// first. Answers to message boxes are queued before the click that brings them up.
class AdjustmentDialog : public TPreviewDialogTest<TForm20> {
protected:
    AdjustmentDialog() : TPreviewDialogTest(Form20) {}
    // Drops the count of Applies, so that a form left with chained steps has none pending when the
    // fixture closes it.
    void BeforeClose(TForm20& form) override { form.ApplyCounter = 0; }
    TForm20& OpenOn(int32_t id) {
        window->CommandsArea().OpenAdjustmentDialog(id);
        EXPECT_TRUE(Form20);
        return *Form20;
    }
    // The step of an id with the page's start values, as Apply runs it on the whole picture.
    static void Step(int32_t id, TBitmap& picture, TAdjustmentValues values = {}) {
        // A fresh store keeps levels and balance of an earlier step out of the result. The picture
        // is changed in place, so callers pass a copy.
        TAdjustmentStore store;
        RunAdjustmentStep(id, picture, {0, 0, picture.Width(), picture.Height()}, values, store, {});
    }
};

TEST_F(AdjustmentDialog, MenuItemsOpenTheDialogOnTheFirstItemOfTheirId) {
    TBitmap picture;
    Pattern(picture, 80, 60);
    Open(picture);
    struct TCase {
        const char* menu;
        const char* caption;
        const char* name;
        int32_t id;
        int32_t item;
        const char* shown;
    };
    // The id names the adjustment and the item is its row in the list; they are not the same
    // number. Curves is id 10 in row 6, Negative is id 21 in row 22.
    const TCase cases[] = {
        {"&Exposure", "Curves..", "Curves1", 10, 6, "Curves "},
        {"&Exposure", "Dynamic Range..", "DynamicRange1", 1, 3, "Dynamic Range"},
        {"&Color", "Hue / Saturation..", "HueSaturation1", 16, 11, "Hue / Saturation "},
        {"&Color", "Negative..", "Negative1", 21, 22, "Invert Colors"},
        {"&Color", "Remove Cast / Calibrate Color..", "RemoveCastCalibrateColor1", 18, 18, "Calibrate Colors"},
    };
    QPointer<TForm20> first;
    for (const TCase& k : cases) {
        QAction* a = MenuItem(k.menu, k.caption);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->isEnabled());
        EXPECT_EQ(a->objectName().toStdString(), k.name);
        a->trigger();
        ASSERT_TRUE(Form20) << k.caption;
        if (!first) first = Form20.data();
        EXPECT_EQ(Form20.data(), first.data()) << "a further pick reuses the open dialog";
        EXPECT_EQ(Form20->windowTitle().toStdString(), "Regulations");
        EXPECT_FALSE(Form20->isModal());
        EXPECT_TRUE(Form20->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(Form20->AdjustmentId, k.id);
        EXPECT_EQ(Form20->ComboBox1->ItemIndex(), k.item);
        EXPECT_EQ(Form20->Panel->Panel1->text().toStdString(), k.shown);
    }
    // 11 adjusts nothing: the first separator, no sliders, the picture as it is.
    TForm20& form = OpenOn(11);
    // The 100 % view shows the pixels unscaled, which the byte comparison below depends on.
    form.SpeedButton1->click();
    EXPECT_EQ(form.ComboBox1->ItemIndex(), 10);
    EXPECT_FALSE(form.Panel->GroupBox_Sliders->isVisible());
    EXPECT_EQ(Bytes(form.Shown()), Bytes(picture)) << "the 100 % view of a small picture";
}

TEST_F(AdjustmentDialog, AListChangeResetsTheStoredLevelsAndBalance) {
    TBitmap picture;
    Pattern(picture, 40, 30);
    Open(picture);
    TForm20& form = OpenOn(13);
    form.Panel->Slider1->setValue(40);  // red of "All"
    // Entry 3 of the balance is the one for "All", and the slider has to reach the store without
    // an Apply.
    EXPECT_EQ(form.Panel->Store.Balance[3].Red, 40) << "the step stores the page's values";
    // Set directly, so that both the levels and the balance differ from their start values before
    // the list changes.
    form.Panel->Store.Levels[1] = {10, 200};
    form.ComboBox1->setCurrentIndex(6);
    EXPECT_EQ(form.AdjustmentId, 10);
    EXPECT_EQ(form.Panel->Store.Balance[3], TAdjustmentTriple{});
    EXPECT_EQ(form.Panel->Store.Levels[1], TAdjustmentLevel{});
    EXPECT_TRUE(form.Panel->RGBcurvesBox->isVisible());
    EXPECT_EQ(form.Timer_Aggiorna->interval(), 150);
}

TEST_F(AdjustmentDialog, ADraggedSliderPreviewsAtOnceThenAtEachTickAndOnceOnRelease) {
    TBitmap picture;
    Pattern(picture, 60, 40);
    Open(picture);
    struct TCase {
        int32_t id;
        int32_t interval;
    };
    // The pause between previews depends on the adjustment: 450 ms for id 1 and 200 ms for id 5.
    for (const TCase k : {TCase{1, 450}, TCase{5, 200}}) {
        TForm20& form = OpenOn(k.id);
        EXPECT_EQ(form.Timer_Aggiorna->interval(), k.interval);
        TZvSlider* slider = form.Panel->Slider1;
        // Marks the slider as held by the mouse; the value changes that follow then count as a
        // drag.
        slider->setSliderDown(true);
        // Opening the dialog has already rendered, so the checks count from here and not from 0.
        const int32_t runs = form.PreviewRuns;
        slider->setValue(20);
        EXPECT_EQ(form.PreviewRuns, runs + 1) << "the first move renders at once";
        EXPECT_TRUE(form.Timer_Aggiorna->isActive());
        EXPECT_EQ(form.Panel->Label16->text().toStdString(), "20");
        slider->setValue(30);
        EXPECT_EQ(form.PreviewRuns, runs + 1) << "while the timer runs, moves wait for its tick";
        // The tick is called by hand, so the test neither waits for the timer nor depends on the
        // speed of the machine.
        form.Timer_AggiornaTimer();
        EXPECT_EQ(form.PreviewRuns, runs + 2);
        slider->setSliderDown(false);
        EXPECT_FALSE(form.Timer_Aggiorna->isActive());
        EXPECT_EQ(form.PreviewRuns, runs + 3) << "the release renders once";
        slider->setValue(0);
    }
    // "Linked" on Saturation moves the other two.
    TForm20& form = OpenOn(15);
    // Only the middle slider is moved; the other two must arrive at the same value.
    form.Panel->Slider2->setValue(70);
    EXPECT_EQ(form.Panel->Slider1->Position(), 70);
    EXPECT_EQ(form.Panel->Slider3->Position(), 70);
}

TEST_F(AdjustmentDialog, TheActualViewProcessesWhatIsVisibleAndPanningTheNewlyVisiblePart) {
    TBitmap picture;
    Pattern(picture, 1200, 900);
    Open(picture);
    TForm20& form = OpenOn(21);
    form.SpeedButton1->click();
    const int32_t bw = form.ScrollBox1->width(), bh = form.ScrollBox1->height();
    // The picture has to be larger than the view in both directions, or there would be nothing
    // outside it to test.
    ASSERT_LT(bw, 1200);
    ASSERT_LT(bh, 900);
    EXPECT_EQ(form.View.ScrollX, (1200 - bw) / 2) << "the 100 % view opens centred";
    EXPECT_EQ(form.View.ScrollY, (900 - bh) / 2);
    const auto inverted = [&](int32_t x, int32_t y) {
        // Looks at the blue byte of a pixel. No byte equals its own inverse, since 255 is odd, so
        // an unprocessed pixel can never pass for an inverted one.
        return form.Shown().ScanLine(y)[3 * x] == 255 - picture.ScanLine(y)[3 * x];
    };
    // Copies, because the drag below changes the scroll position.
    const int32_t x0 = form.View.ScrollX, y0 = form.View.ScrollY;
    EXPECT_TRUE(inverted(x0, y0));
    // The last visible pixel on the right and at the bottom; the two checks after it look just
    // outside the view.
    EXPECT_TRUE(inverted(x0 + bw - 1, y0 + bh - 1));
    EXPECT_FALSE(inverted(x0 - 1, y0)) << "left of the visible part";
    EXPECT_FALSE(inverted(x0, y0 + bh)) << "below it";
    // Dragging right by 100 shows 100 more columns on the left; the release processes them.
    Mouse(form.Image1, QEvent::MouseButtonPress, {200, 200});
    // The picture follows the mouse: 100 to the right lowers ScrollX by 100. Moving only shifts
    // the view, and the adjustment waits for the release.
    Mouse(form.Image1, QEvent::MouseMove, {300, 200});
    EXPECT_EQ(form.View.ScrollX, x0 - 100);
    EXPECT_FALSE(inverted(x0 - 50, y0)) << "not yet processed while dragging";
    Mouse(form.Image1, QEvent::MouseButtonRelease, {300, 200});
    EXPECT_TRUE(inverted(x0 - 100, y0));
    // The view now ends at column x0 + bw - 101, so this is the first column to its right. It was
    // inverted before the drag, which shows that each run starts again from the unadjusted
    // picture.
    EXPECT_FALSE(inverted(x0 + bw - 100, y0)) << "what went out of view is not processed again";
}

// Under a desktop theme that draws disabled button text like enabled text, the Ok that does
// nothing yet still reads as unavailable: its text is clearly lighter than Apply's.
TEST_F(AdjustmentDialog, OkLooksDisabledUnderAThemeThatDoesNotGreyDisabledText) {
    const TUngreyedDisabledText ungreyed;
    TBitmap picture;
    Pattern(picture, 30, 20);
    Open(picture);
    TForm20& form = OpenOn(21);
    ASSERT_FALSE(form.BitBtn2->isEnabled());
    // A higher level is lighter. The darkest spot of a button is taken as its text, and 60 levels
    // are the least difference accepted.
    EXPECT_GT(DarkestLevel(*form.BitBtn2), DarkestLevel(*form.btnApply) + 60);
}

TEST_F(AdjustmentDialog, TwoAppliesThenOkWriteTheLastResultAsOneUndoStep) {
    TBitmap picture;
    Pattern(picture, 50, 30);
    Open(picture);
    ResetUndoRing();
    TForm20& form = OpenOn(21);
    EXPECT_FALSE(form.BitBtn2->isEnabled());
    // Until an Apply, Ok is drawn greyed: its text is clearly lighter than Apply's.
    EXPECT_GT(DarkestLevel(*form.BitBtn2), DarkestLevel(*form.btnApply) + 60);
    form.btnApply->click();
    EXPECT_TRUE(form.BitBtn2->isEnabled());
    EXPECT_LE(DarkestLevel(*form.BitBtn2), DarkestLevel(*form.btnApply) + 10);
    // Row 21 of the list is id 20, so the chain is id 21 followed by id 20.
    form.ComboBox1->setCurrentIndex(21);  // Grayscale, weights 30, 60, 10
    form.btnApply->click();
    EXPECT_EQ(form.Panel->Slider1->Position(), 30) << "Apply puts the page's start values back";
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture)) << "Apply changes only the dialog's pictures";
    // An Apply is no undo step of its own; only Ok writes one.
    EXPECT_FALSE(UndoRing.CanUndo());
    // Switches to the other view and back to 100 %, which must not lose the chained result.
    form.SpeedButton2->click();
    form.SpeedButton1->click();
    form.Panel->Slider1->setValue(90);  // moved after the last Apply: Ok asks before dropping it
    dialogs->Answer(mrNo);
    form.BitBtn2->click();
    // Lets a close that was asked for take place; otherwise the dialog would still exist here
    // whatever the answer was.
    QApplication::processEvents();
    ASSERT_TRUE(Form20) << "No keeps the dialog and the change on screen";
    EXPECT_EQ(form.Panel->Slider1->Position(), 90);
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
    dialogs->Answer(mrYes);
    form.BitBtn2->click();
    QApplication::processEvents();
    // The undo step is saved in the background, so the ring is looked at only after the save has
    // ended.
    WaitForUndoSaves();
    EXPECT_FALSE(Form20) << "Ok closes the dialog";
    EXPECT_EQ(dialogs->MessageTexts(),
              std::vector<std::string>(
                  2, "You have some changes pending: Are you sure you want to exit without applying?"));
    EXPECT_EQ(UndoRing.UndoSteps(), 1);
    TBitmap expected;
    expected.Assign(picture);
    Step(21, expected);
    // The weights are the page's start values, as they were at the second Apply. The 90 set
    // afterwards must not show in the result, because Yes drops it.
    TAdjustmentValues weights;
    weights.S1 = 30, weights.S2 = 60, weights.S3 = 10;
    Step(20, expected, weights);
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(expected));
    // One undo takes back both Applies together.
    window->EditingArea().Undo2Click();
    WaitForUndoSaves();
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
}

TEST_F(AdjustmentDialog, WithASelectionOnlyTheSelectedPixelsChange) {
    TBitmap picture;
    Pattern(picture, 40, 30);
    Open(picture);
    ResetUndoRing();
    SelectionMask.SetSize(40, 30);
    // The mask has the size of the picture and is indexed column first, [x][y], unlike
    // ScanLine(y). The loops select 10 x 10 pixels, columns 10 to 19 and rows 5 to 14.
    SelectionMask.Fill(0);
    for (int32_t x = 10; x < 20; ++x)
        for (int32_t y = 5; y < 15; ++y) SelectionMask[x][y] = 1;
    SelectionActive = true;
    // A failed ASSERT leaves the function early. The destructor still switches the selection off,
    // so that the clean-up and later tests in the process do not run with it.
    struct TRestore {
        ~TRestore() { SelectionActive = false; }
    } restore;
    TForm20& form = OpenOn(21);
    form.SpeedButton1->click();
    // Serves for the preview and for the written background, since both must keep to the same
    // mask. Pixels outside it must equal the original exactly.
    const auto check = [&](const TBitmap& got, const char* what) {
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const uint8_t p = picture.ScanLine(y)[3 * x];
                ASSERT_EQ(got.ScanLine(y)[3 * x], SelectionMask[x][y] ? 255 - p : p) << what << " " << x << "," << y;
            }
    };
    check(form.Shown(), "preview");
    form.btnApply->click();
    form.BitBtn2->click();
    WaitForUndoSaves();
    check(BackgroundBitmap, "written");
    EXPECT_EQ(UndoRing.UndoSteps(), 1);
}

TEST_F(AdjustmentDialog, CancelAfterAnApplyAsksAndNoKeepsTheDialog) {
    TBitmap picture;
    Pattern(picture, 30, 20);
    Open(picture);
    TForm20& form = OpenOn(21);
    form.BitBtn1->click();
    QApplication::processEvents();
    EXPECT_FALSE(Form20) << "nothing pending: Cancel closes without a question";
    // The first form has been destroyed and its reference must not be used again, so the new
    // dialog gets a name of its own.
    TForm20& again = OpenOn(21);
    again.btnApply->click();
    dialogs->Answer(mrNo);
    again.BitBtn1->click();
    QApplication::processEvents();
    ASSERT_TRUE(Form20);
    EXPECT_EQ(dialogs->MessageTexts(),
              std::vector<std::string>{"You have some changes pending: Are you sure you want to exit without applying?"});
    dialogs->Answer(mrYes);
    again.BitBtn1->click();
    QApplication::processEvents();
    EXPECT_FALSE(Form20);
    // Yes throws the applied step away, and the background was never touched.
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
}

TEST_F(AdjustmentDialog, AFailingEngineLeavesThePictureTheChainAndOkAsTheyWere) {
    TBitmap picture;
    Pattern(picture, 40, 30);
    Open(picture);
    ResetUndoRing();
    TForm20& form = OpenOn(21);
    form.SpeedButton1->click();
    form.btnApply->click();
    // Every run from here on throws. The Apply before it used the real engine, so there is a good
    // result that a careless failure could damage.
    form.Engine = [](TBitmap&, const TRect&, double) { throw std::runtime_error("out of memory"); };
    // Each failure shows a message of its own, one for the refresh and one for the Apply, so each
    // gets an answer.
    dialogs->Answer(mrOk);
    form.Panel->BitBtn6->click();  // a refresh of the preview
    dialogs->Answer(mrOk);
    form.btnApply->click();
    ASSERT_EQ(dialogs->MessageTexts().size(), 2u);
    for (const std::string& text : dialogs->MessageTexts())
        EXPECT_EQ(text, "The adjustment could not be made: out of memory");
    // The wait cursor has to be taken off on the error path as well, or it would stay over the
    // whole program.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor is gone";
    ASSERT_TRUE(Form20) << "the dialog stays open";
    EXPECT_EQ(form.ApplyCounter, 1) << "nothing was chained";
    EXPECT_TRUE(form.BitBtn2->isEnabled());
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
    EXPECT_FALSE(UndoRing.CanUndo());
    TBitmap inverted, full;
    inverted.Assign(picture);
    Step(21, inverted);
    // The dialog holds the full-size result of its chain as a stream. Reading it back shows what
    // the next step would start from.
    TDialogPreview::ReadStream(form.View.Full(), full);
    EXPECT_EQ(Bytes(full), Bytes(inverted)) << "the next step still starts from the first Apply";
    // The first Apply's result is what Ok writes, once the user lets the change shown go.
    dialogs->Answer(mrYes);
    // The failing engine is still in place, so Ok can succeed only by writing the result it kept,
    // not by working it out again.
    form.BitBtn2->click();
    WaitForUndoSaves();
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(inverted));
    EXPECT_EQ(UndoRing.UndoSteps(), 1);
}

TEST_F(AdjustmentDialog, OnALayerTheMaskStaysAndTheTargetIsChecked) {
    TBitmap picture, layer;
    Pattern(picture, 60, 40);
    Open(picture);
    Pattern(layer, 20, 10, pf32bit);
    // The fourth byte is transparency and not opacity: 0 is opaque, 255 is clear. Columns 0 to 9
    // are therefore opaque and 10 to 19 transparent.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x) layer.ScanLine(y)[4 * x + 3] = x < 10 ? 0 : 255;
    AddLayer(5, 6, layer);
    ResetUndoRing();
    TForm20& form = OpenOn(21);
    form.SpeedButton1->click();
    // The preview: the transparent half shows the checkerboard, light and dark squares.
    const TBitmap& shown = form.Shown();
    // 20 is the width of the layer; the background's 60 would mean that the wrong picture is
    // shown.
    ASSERT_EQ(shown.Width(), 20);
    std::set<int32_t> greys;
    // A set keeps each grey once, so exactly two are left if only the squares of the checkerboard
    // show through.
    for (int32_t x = 10; x < 20; ++x) greys.insert(shown.ScanLine(0)[3 * x]);
    EXPECT_EQ(greys.size(), 2u);
    EXPECT_EQ(shown.ScanLine(0)[0], 255 - layer.ScanLine(0)[0]) << "the opaque half shows the inverted colour";
    form.btnApply->click();
    CurrentLayer = 0;  // the user moves to the background meanwhile: nothing is written
    dialogs->Answer(mrOk);
    form.BitBtn2->click();
    EXPECT_EQ(dialogs->MessageTexts(), std::vector<std::string>{kTargetChangedMessage});
    EXPECT_FALSE(UndoRing.CanUndo());
    ASSERT_TRUE(Form20);
    // Back on the layer, the same dialog must still be able to write: the refused Ok may not have
    // dropped the applied result.
    CurrentLayer = 1;
    form.BitBtn2->click();
    WaitForUndoSaves();
    EXPECT_EQ(UndoRing.UndoSteps(), 1);
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
    TBitmap stored;
    // Reads layer 1 back from where layers are stored, so the check covers what was saved and not
    // the dialog's own copy.
    LoadLayerBitmap(false, 1, stored);
    ASSERT_EQ(stored.PixelFormat(), pf32bit);
    ASSERT_EQ(stored.Width(), 20);
    // One column from each half. The transparent pixel's colour is inverted as well, although it
    // cannot be seen; the fourth byte is left as it was in both.
    for (int32_t x : {2, 15}) {
        EXPECT_EQ(stored.ScanLine(3)[4 * x], 255 - layer.ScanLine(3)[4 * x]) << x;
        EXPECT_EQ(stored.ScanLine(3)[4 * x + 3], layer.ScanLine(3)[4 * x + 3]) << "the transparency stays";
    }
}

TEST_F(AdjustmentDialog, TheColourMaskPresetsPickerAndCustomColour) {
    TBitmap picture;
    Pattern(picture, 40, 30);
    Open(picture);
    TForm20& form = OpenOn(16);
    form.SpeedButton1->click();
    // Without a mask colour there is nothing for the slider to set, so it appears only once a
    // colour has been chosen.
    EXPECT_FALSE(form.Slider_ColorMask->isVisible());
    form.ComboBox4->setCurrentIndex(3);  // "Blue"
    EXPECT_TRUE(form.Slider_ColorMask->isVisible());
    EXPECT_EQ(ColorBoxColor(*form.Shape_SelectivityColor), RGB(0, 0, 255));
    form.Slider_ColorMask->setValue(40);
    EXPECT_EQ(form.Label7->text().toStdString(), "40 %");
    // Picking from the preview: the unadjusted picture shows, the pixel goes into the box
    // and the list shows "CUSTOM".
    form.button_pickerSelectivity->click();
    EXPECT_TRUE(form.Picking);
    // The program's picker cursor while it picks.
    const QCursor picker = window->ToolsArea().CursorOf(CursorSlot("MYCOLOR"));
    ASSERT_EQ(picker.shape(), Qt::BitmapCursor);
    EXPECT_EQ(form.Image1->cursor().shape(), Qt::BitmapCursor);
    // The cursor of the widget is a separate object, so the two are compared by image and hot
    // spot.
    EXPECT_EQ(form.Image1->cursor().pixmap().toImage(), picker.pixmap().toImage());
    EXPECT_EQ(form.Image1->cursor().hotSpot(), picker.hotSpot());
    Mouse(form.Image1, QEvent::MouseButtonPress, {3, 4});
    Mouse(form.Image1, QEvent::MouseButtonRelease, {3, 4});
    // One pick ends the mode, and the button comes up again by itself.
    EXPECT_FALSE(form.Picking);
    EXPECT_FALSE(form.button_pickerSelectivity->isChecked());
    // Pixel (3, 4): row 4, and 3 pixels of 3 bytes make 9. The bytes are stored blue, green, red,
    // so RGB takes them from the last to the first.
    const uint8_t* p = picture.ScanLine(4) + 9;
    EXPECT_EQ(ColorBoxColor(*form.Shape_SelectivityColor), RGB(p[2], p[1], p[0]));
    EXPECT_EQ(form.ComboBox4->currentText().toStdString(), "CUSTOM");
    // The replace group's two pickers take turns.
    form.ComboBox1->setCurrentIndex(19);
    form.Panel->button_pickerSource->click();
    form.Panel->button_pickerTarget->click();
    EXPECT_FALSE(form.Panel->button_pickerSource->isChecked());
    // A release alone is enough to pick. The colour goes to the target, whose button was pressed
    // last.
    Mouse(form.Image1, QEvent::MouseButtonRelease, {0, 0});
    EXPECT_EQ(form.Panel->DestColor(), RGB(picture.ScanLine(0)[2], picture.ScanLine(0)[1], picture.ScanLine(0)[0]));
}

TEST_F(AdjustmentDialog, TheCanvasColourCommandsFillTheColourBoxes) {
    TBitmap picture;
    Pattern(picture, 40, 30);
    Open(picture);
    const TColor pixel = RGB(200, 120, 40), current = RGB(10, 20, 250);
    struct TCase {
        const char* name;
        int32_t id;
        TColor source, dest, currentAfter;
    };
    // Removing a cast maps the pixel's colour to its average grey and makes the pixel's colour
    // current. Calibrating maps it to the current colour and leaves that alone. Replacing maps it
    // in the same way but then makes the pixel's colour current.
    const TCase cases[] = {
        {"RemoveColorCast1", 18, pixel, ColorToAverageGray(pixel), pixel},
        {"CalibrateColor1", 18, pixel, current, current},
        {"Canvas_ReplaceColor1", 19, pixel, current, pixel},
    };
    for (const TCase& k : cases) {
        // Set again in each round, because the command before may have changed it: the first row
        // leaves the pixel's colour as the current one.
        window->ColorsArea().SetCurrentColor(current);
        // Sets the colour that the canvas commands read, in place of pointing at a pixel.
        window->RulersArea().PixelColor = pixel;
        QAction* a = window->WorkAreaMenus().PopupMenu6->findChild<QAction*>(k.name);
        ASSERT_NE(a, nullptr) << k.name;
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        ASSERT_TRUE(Form20);
        EXPECT_EQ(Form20->AdjustmentId, k.id) << k.name;
        EXPECT_EQ(Form20->Panel->SourceColor(), k.source) << k.name;
        EXPECT_EQ(Form20->Panel->DestColor(), k.dest) << k.name;
        EXPECT_EQ(window->ColorsArea().CurrentColor, k.currentAfter) << k.name;
    }
}

TEST_F(AdjustmentDialog, TheViewAndTheColourBoxesAreKept) {
    TBitmap picture;
    Pattern(picture, 40, 30);
    Open(picture);
    TForm20& form = OpenOn(19);
    form.SpeedButton1->click();
    form.Panel->SetSourceColor(RGB(1, 2, 3));
    form.Panel->SetDestColor(RGB(4, 5, 6));
    form.close();
    QApplication::processEvents();
    // The default of -1 shows a value that was never stored, which the expected 0 for the 100 %
    // view would otherwise hide.
    EXPECT_EQ(RegReadInteger("TForm20", "zoomed", -1), 0);
    EXPECT_EQ(RegReadInteger("TForm20", "color2", -1), static_cast<int32_t>(RGB(1, 2, 3)));
    EXPECT_EQ(RegReadInteger("TForm20", "color3", -1), static_cast<int32_t>(RGB(4, 5, 6)));
    // A new form on the same id has to read the view and both colours back from the settings.
    TForm20& again = OpenOn(19);
    EXPECT_TRUE(again.SpeedButton1->isChecked());
    EXPECT_EQ(again.Panel->SourceColor(), RGB(1, 2, 3));
    EXPECT_EQ(again.Panel->DestColor(), RGB(4, 5, 6));
}

// Pictures for a person: Curves, Hue / Saturation with a colour mask, a layer.
TEST_F(AdjustmentDialog, PicturesOfTheDialog) {
    const std::string photo = folders.Root() + "rose.bmp";
    // The photo is ImageMagick's built-in picture "rose:", so no image file has to be kept with
    // the tests. The "!" forces exactly 640 x 420 without keeping the proportions.
    if (std::system(("convert rose: -resize 640x420! BMP3:" + photo).c_str()) != 0)
        GTEST_SKIP() << "ImageMagick (Debian package imagemagick) is needed for the photo";
    TBitmap picture;
    picture.LoadFromFile(photo);
    Open(picture);
    const std::string review = ZT_REVIEW_DIR;
    TForm20& form = OpenOn(10);
    form.SpeedButton2->click();
    // Bends the curve upwards in the middle, so that the saved picture shows an adjustment and not
    // a straight line.
    form.Panel->RGBCurves1->AddPoint(0.4, 0.6);
    EXPECT_FALSE(SaveWindowPng(form, review + "/regulations_curves.png").isNull());
    form.ComboBox1->setCurrentIndex(11);
    form.Panel->Slider3->setValue(-100);
    form.ComboBox4->setCurrentIndex(1);
    form.Slider_ColorMask->setValue(30);
    EXPECT_FALSE(SaveWindowPng(form, review + "/regulations_hue_mask.png").isNull());
    form.close();
    QApplication::processEvents();
    TBitmap layer;
    Pattern(layer, 200, 120, pf32bit);
    // Makes an ellipse opaque and the rest clear. The left end of the middle row gives 100 * 100 /
    // 4 + 0 = 2500, not above 3000, so it is opaque; the top left corner gives 2500 + 3600 = 6100
    // and is transparent.
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 200; ++x) layer.ScanLine(y)[4 * x + 3] = (x - 100) * (x - 100) / 4 + (y - 60) * (y - 60) > 3000 ? 255 : 0;
    AddLayer(100, 100, layer);
    TForm20& onLayer = OpenOn(21);
    onLayer.SpeedButton1->click();
    EXPECT_FALSE(SaveWindowPng(onLayer, review + "/regulations_layer.png").isNull());
}

}  // namespace

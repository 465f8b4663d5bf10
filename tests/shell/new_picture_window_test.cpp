// File > "New Picture.." in the started editor: the dialog, its unit changes, its settings
// across openings, and the new project it starts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

#include "commands/window/filter_dialog.h"
#include "commands/window/new_picture_form.h"
#include "editing/document.h"
#include "io/picture_size.h"
#include "shell/editor_state.h"
#include "shell/services/settings_store.h"
#include "started_window_test.h"
#include "window_snapshot.h"
#include "commands/window/commands_area.h"

namespace {

// Drives the new-picture dialog through the menu action and its own widgets. Open triggers the
// action, lets pending events run and returns the dialog held in the global Form19. The tests then
// fill in the boxes, click BitBtn1 and read the outcome from editor globals such as ProjectCount,
// BackgroundBitmap and PictureDpiX. Form19 turning false shows that the dialog has gone.
class NewPictureWindow : public TStartedWindowTest {
protected:
    TForm19& Open() {
        window->CommandsArea().NewPicture1->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(Form19);
        return *Form19;
    }
    // Index 0 is pixels, 1 is cm and 2 is inches. Setting the index from code does not raise Qt's
    // activated signal, which is kept for a user's choice, so the handler is called by hand after
    // the index has changed.
    static void ChooseUnit(TForm19& form, int32_t unit) {
        form.Units_ComboBox->setCurrentIndex(unit);
        form.Units_ComboBoxClick();
    }
};

TEST_F(NewPictureWindow, IsFirstInFileAndOpensNonModalOnTop) {
    ASSERT_TRUE(window->CommandsArea().NewPicture1);
    EXPECT_EQ(window->File1->actions().front(), window->CommandsArea().NewPicture1);
    EXPECT_EQ(window->CommandsArea().NewPicture1->text(), "New Picture..");
    EXPECT_TRUE(window->CommandsArea().NewPicture1->isEnabled());
    TForm19& form = Open();
    EXPECT_EQ(form.windowTitle(), "New Picture");
    EXPECT_FALSE(form.isModal());
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form.isVisible());
    // Opening again shows the same dialog.
    TForm19* first = &form;
    EXPECT_EQ(&Open(), first);
    SaveWindowPng(form, std::string(ZT_REVIEW_DIR) + "/new_picture_custom.png");
    form.Preference_RadioGroup->SetItemIndex(1);
    form.Preference_RadioGroupClick();
    SaveWindowPng(form, std::string(ZT_REVIEW_DIR) + "/new_picture_formats.png");
    form.close();
    QApplication::processEvents();
    EXPECT_FALSE(Form19);
}

TEST_F(NewPictureWindow, UnitChangesShowTheSamePixelSize) {
    TForm19& form = Open();
    form.Width_SpinEdit->setValue(800);
    form.Height_Spinedit->setValue(600);
    form.DPISpinEdit->setValue(100);
    // 800 pixels at 100 dpi are 8 inches and 600 are 6. The resolution has to be in its box before
    // the unit changes, because the conversion uses it.
    ChooseUnit(form, 2);
    EXPECT_EQ(form.Width_SpinEdit->value(), 8);
    EXPECT_EQ(form.Height_Spinedit->value(), 6);
    EXPECT_EQ(form.Label1->text(), "inch");
    // isVisibleTo asks about the box's own hidden state relative to the form, so the answer does
    // not depend on the form being on screen.
    EXPECT_TRUE(form.DPISpinEdit->isVisibleTo(&form));
    ChooseUnit(form, 0);
    EXPECT_EQ(form.Width_SpinEdit->value(), 800);
    EXPECT_EQ(form.Height_Spinedit->value(), 600);
    EXPECT_FALSE(form.DPISpinEdit->isVisibleTo(&form));
    form.DPISpinEdit->setValue(72);
    // The resolution box is hidden for pixels, yet its value still counts: 800 / 72 * 2.54 =
    // 28.222, shown with two decimals as 28.22.
    ChooseUnit(form, 1);
    EXPECT_DOUBLE_EQ(form.Width_SpinEdit->value(), 28.22);
    EXPECT_EQ(form.Label2->text(), "cm");
    // The boxes keep to the unit's limits: cm go to 100, pixels to 9000.
    form.Width_SpinEdit->setValue(100.01);
    EXPECT_DOUBLE_EQ(form.Width_SpinEdit->value(), 100);
    ChooseUnit(form, 0);
    form.Width_SpinEdit->setValue(9001);
    EXPECT_EQ(form.Width_SpinEdit->value(), 9000);
    form.close();
}

TEST_F(NewPictureWindow, OkStartsAWhiteProjectAtTheResolution) {
    TForm19& form = Open();
    form.Preference_RadioGroup->SetItemIndex(0);
    form.Preference_RadioGroupClick();
    form.DPISpinEdit->setValue(300);
    ChooseUnit(form, 1);
    // The sizes follow the unit change, since that change converts whatever the boxes hold.
    form.Width_SpinEdit->setValue(10);
    form.Height_Spinedit->setValue(15);
    // Counted from here, so the test does not rely on how many projects start-up leaves open.
    const int32_t before = ProjectCount;
    form.BitBtn1->click();
    QApplication::processEvents();
    EXPECT_FALSE(Form19);
    EXPECT_EQ(ProjectCount, before + 1);
    // 10 cm at 300 dpi is 10 / 2.54 * 300 = 1181.1 and 15 cm is 1771.65, so the sizes round to the
    // nearest pixel: 1181 and 1772.
    EXPECT_EQ(BackgroundBitmap.Width(), 1181);
    EXPECT_EQ(BackgroundBitmap.Height(), 1772);
    EXPECT_EQ(PictureDpiX, 300);
    EXPECT_EQ(PictureDpiY, 300);
    EXPECT_EQ(CurrentFileName, "newimage");
    EXPECT_EQ(SourceFileName, "newimage");
    EXPECT_EQ(BackgroundBitmap.ScanLine(500)[3 * 600], 255);

    // A second picture parks the first: two projects. A pixel format is at the screen's
    // resolution and hides the resolution box.
    TForm19& again = Open();
    EXPECT_EQ(again.Units_ComboBox->currentIndex(), 1);  // kept from the last dialog
    EXPECT_DOUBLE_EQ(again.Width_SpinEdit->value(), 10);
    EXPECT_EQ(again.DPISpinEdit->value(), 300);
    again.Preference_RadioGroup->SetItemIndex(1);
    again.Preference_RadioGroupClick();
    again.Formats_ComboBox->setCurrentIndex(16);
    again.Formats_ComboBoxChange();
    EXPECT_FALSE(again.DPISpinEdit->isVisibleTo(&again));
    again.BitBtn1->click();
    QApplication::processEvents();
    EXPECT_EQ(ProjectCount, before + 2);
    EXPECT_EQ(BackgroundBitmap.Width(), 88);
    EXPECT_EQ(BackgroundBitmap.Height(), 31);
    // The fallback -1 is no valid index, so a missing entry cannot pass for a stored one.
    EXPECT_EQ(RegReadInteger("NewPicture_form", "custom_fmt_idx", -1), 16);
    EXPECT_EQ(RegReadInteger("NewPicture_form", "Format", -1), 1);
}

TEST_F(NewPictureWindow, TooLargeAPictureIsRefusedAndTheProjectStays) {
    TForm19& form = Open();
    form.DPISpinEdit->setValue(600);
    ChooseUnit(form, 2);
    form.Width_SpinEdit->setValue(50);
    form.Height_Spinedit->setValue(50);
    // 50 inches at 600 dpi are 30000 pixels a side. At three bytes a pixel that is 2.7 billion
    // bytes, above this limit of 1073741824.
    IESetPictureMemoryLimit(int64_t{1} << 30);
    dialogs->Answer(mrOk);
    const int32_t before = ProjectCount;
    form.BitBtn1->click();
    // Reset before the ASSERT below, which leaves the test when it fails and would skip a later
    // reset.
    IESetPictureMemoryLimit(0);
    ASSERT_EQ(dialogs->MessageTexts().size(), 1u);
    EXPECT_EQ(dialogs->MessageTexts()[0], "A picture of 30000 X 30000 pixels is too large for the memory of this computer.");
    EXPECT_EQ(ProjectCount, before);
    EXPECT_TRUE(Form19);
    form.close();
}

}  // namespace

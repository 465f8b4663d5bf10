// The Light studio in the editor, offscreen: "Light Studio.." last in the Filters menu, the
// opening state, the pages, placing the light by a click in both views, picking its colour,
// Apply as one undo step on the background and on a layer, the target check, the recent
// colour on closing, and pictures of each effect for a person.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QFrame>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <cstring>

#include "commands/light_studio.h"
#include "commands/window/light_dialog.h"
#include "editing/document.h"
#include "editing/layer_files.h"
#include "editing/undo_ring.h"
#include "platform/widgets/dialog_controls.h"
#include "preview_dialog_fixture.h"
#include "scripted_dialogs.h"
#include "shell/color_panel_widget.h"
#include "shell/main_window.h"
#include "started_window.h"
#include "test_bitmaps.h"
#include "user_folders.h"
#include "window_snapshot.h"
#include "commands/window/commands_area.h"
#include "editing/window/editing_area.h"
#include "shell/colors_area.h"

namespace {

// The tests reach the dialog through the global Form33, which is set while the studio is open and
// null once it has closed. That is how they tell an Apply that closed the studio from one that was
// refused.
class LightDialog : public TPreviewDialogTest<TForm33> {
protected:
    LightDialog() : TPreviewDialogTest(Form33) {}
    TForm33& OpenStudio() {
        // Runs the menu item's handler directly. The check after it is an EXPECT because gtest's
        // ASSERT macros cannot be used in a function that returns a value.
        window->CommandsArea().MenuStudioLuci1Click();
        EXPECT_TRUE(Form33);
        return *Form33;
    }
};

TEST_F(LightDialog, TheMenuItemIsLastInFiltersAndOpensOnDoubleRayInTheCurrentColour) {
    TBitmap picture;
    Pattern(picture, 640, 480);
    Open(picture);
    // Set before the studio opens, because its colour box is expected to start with the window's
    // current colour.
    window->ColorsArea().SetCurrentColor(RGB(10, 200, 30));
    QMenu* filters = nullptr;
    for (QMenu* menu : window->findChildren<QMenu*>())
        if (menu->title() == "Filters") filters = menu;
    ASSERT_NE(filters, nullptr);
    QAction* last = filters->actions().back();
    EXPECT_EQ(last->text().toStdString(), "Light Studio..");
    EXPECT_EQ(last->objectName().toStdString(), "MenuStudioLuci1");
    EXPECT_TRUE(last->isEnabled());
    last->trigger();
    ASSERT_TRUE(Form33);
    TForm33& form = *Form33;
    EXPECT_EQ(form.windowTitle().toStdString(), "Light studio");
    EXPECT_FALSE(form.isModal());
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.ComboBox1->currentText().toStdString(), "Double Ray");
    EXPECT_EQ(ColorBoxColor(*form.Shape_Color), RGB(10, 200, 30));
    // 640 × 480: d = 800.
    EXPECT_EQ(form.Sliders[0]->Min(), -192);
    // The position may lie outside the picture by three tenths of its width on either side: 640 *
    // 0.3 = 192, so the slider runs from -192 to 640 + 192 = 832.
    EXPECT_EQ(form.Sliders[0]->Max(), 832);
    // A quarter of the diagonal d, 800 / 4. The limit belongs to the effect: the same slider ends
    // at 133 for the nova, which is 800 / 6 rounded down.
    EXPECT_EQ(form.Sliders[3]->Max(), 200);
    EXPECT_EQ(form.Sliders[2]->Position(), 45);
    // Filling the box and setting all the sliders during opening must not render the preview once
    // per change.
    EXPECT_EQ(form.PreviewRuns, 1);
    // The spot: the major axis never below the minor, at set-up and on every release.
    form.ComboBox1->setCurrentIndex(1);
    EXPECT_EQ(form.Captions[3]->text().toStdString(), "Minor Axis");
    EXPECT_EQ(form.Captions[4]->text().toStdString(), "Major Axis");
    EXPECT_EQ(form.Sliders[3]->Position(), 10);
    EXPECT_EQ(form.Sliders[4]->Position(), 10) << "the major axis (5) is raised to the minor at set-up";
    // Raising the minor axis above the major one pulls the major along: 10 becomes 400. Lowering
    // the major to 100 afterwards is undone, since the minor still stands at 400.
    form.Sliders[3]->setValue(400);
    EXPECT_EQ(form.Sliders[4]->Position(), 400);
    form.Sliders[4]->setValue(100);
    EXPECT_EQ(form.Sliders[4]->Position(), 400);
    EXPECT_EQ(form.Sliders[4]->Max(), 800);
    // The nova hides angle, colour and luminosity.
    form.ComboBox1->setCurrentIndex(2);
    // A hidden row keeps its index in Sliders and SliderRows, so the numbers mean the same slider
    // for every effect.
    for (int32_t i : {2, 5, 6}) EXPECT_FALSE(form.SliderRows[i]->isVisible()) << i;
    for (int32_t i : {0, 1, 3, 4, 7}) EXPECT_TRUE(form.SliderRows[i]->isVisible()) << i;
    EXPECT_EQ(form.Sliders[3]->Max(), 133);
}

TEST_F(LightDialog, AClickPlacesTheLightInBothViewsAndThePickerTakesAColour) {
    TBitmap picture;
    Pattern(picture, 800, 600);
    Open(picture);
    TForm33& form = OpenStudio();
    form.SpeedButton4->click();
    form.SpeedButton1->click();
    form.Image1MouseUp({123, 77});
    EXPECT_EQ(form.Sliders[0]->Position(), 123) << "the 100 % view shows the picture's own pixels";
    EXPECT_EQ(form.Sliders[1]->Position(), 77);
    form.SpeedButton2->click();
    // The scale of the shown picture against the real one, which is 800 pixels wide. The assertion
    // below makes sure the picture is really shrunk, or the conversion of the click would go
    // untested.
    const double k = static_cast<double>(form.Shown().Width()) / 800;
    ASSERT_LT(k, 1);
    Click(form.Image1, {100, 50});
    // A click is divided by the scale and rounded to the nearest pixel. With k = 0.5, for
    // instance, the click at (100, 50) would place the light at (200, 100).
    EXPECT_EQ(form.Sliders[0]->Position(), static_cast<int32_t>(std::nearbyint(100 / k)));
    EXPECT_EQ(form.Sliders[1]->Position(), static_cast<int32_t>(std::nearbyint(50 / k)));
    // The picker: the pixel under the mouse of the unlit picture.
    form.button_picker->click();
    EXPECT_TRUE(form.Picking);
    const TBitmap& shown = form.Shown();
    // Three bytes per pixel, so the pixel at x = 30 starts at byte 90 of row 20. The bytes lie
    // blue, green, red, which is why p[2] goes in as red.
    const uint8_t* p = shown.ScanLine(20) + 3 * 30;
    const TColor expected = RGB(p[2], p[1], p[0]);
    Click(form.Image1, {30, 20});
    // Picking lasts for a single click. The flag and the button must go back together, or the next
    // click would not place the light again.
    EXPECT_FALSE(form.Picking);
    EXPECT_FALSE(form.button_picker->isChecked());
    EXPECT_EQ(ColorBoxColor(*form.Shape_Color), expected);
}

TEST_F(LightDialog, ApplyWritesOneUndoStepClosesAndAddsTheColourToTheRecentOnes) {
    TBitmap picture;
    Pattern(picture, 120, 90);
    Open(picture);
    // Forgets the steps made by opening the picture, so that the count of 1 below comes from Apply
    // alone.
    ResetUndoRing();
    TForm33& form = OpenStudio();
    form.SetLightColor(RGB(250, 240, 10));
    form.ComboBox1->setCurrentIndex(1);
    form.Sliders[0]->setValue(60);
    form.Sliders[1]->setValue(45);
    form.Sliders[3]->setValue(10);
    form.Sliders[4]->setValue(40);
    form.Sliders[6]->setValue(60);
    // Copied while the studio is open, because Apply closes it and the form cannot be asked
    // afterwards.
    const TLightSettings settings = form.Settings();
    form.BitBtn2->click();
    QApplication::processEvents();
    // The undo files are written in the background, so the ring is looked at only when those
    // writes are done.
    WaitForUndoSaves();
    EXPECT_FALSE(Form33) << "Apply closes the studio";
    EXPECT_EQ(UndoRing.UndoSteps(), 1);
    TBitmap expected;
    expected.Assign(picture);
    // Renders the same settings over the whole untouched picture. Apply must give exactly these
    // bytes at full size, whatever the preview was showing.
    RenderLight(expected, {0, 0, 120, 90}, 1, settings);
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(expected));
    // Guards the comparison above: settings that change nothing would make it pass without any
    // light.
    EXPECT_NE(Bytes(BackgroundBitmap), Bytes(picture));
    EXPECT_EQ(window->ColorsArea().ColorPanel->PaletteGrid2->Colors[0], RGB(250, 240, 10));
    window->EditingArea().Undo2Click();
    WaitForUndoSaves();
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
}

TEST_F(LightDialog, OnALayerTheLightKeepsTheTransparencyAndAGoneTargetIsNotWritten) {
    TBitmap picture, layer;
    Pattern(picture, 60, 40);
    Open(picture);
    Pattern(layer, 30, 20, pf32bit);
    AddLayer(10, 5, layer);
    const int32_t i = CurrentLayer;
    ResetUndoRing();
    TForm33& form = OpenStudio();
    // The same three tenths as for a background, taken from the layer's width of 30 and not from
    // the picture's 60.
    EXPECT_EQ(form.Sliders[0]->Max(), 30 + 9) << "the ranges are the layer's";
    form.Sliders[0]->setValue(15);
    form.Sliders[1]->setValue(10);
    // The studio was opened on the layer. Making the background current before Apply must lead to
    // the message, no undo step and a studio that stays open.
    CurrentLayer = 0;
    dialogs->Answer(mrOk);
    form.BitBtn2->click();
    EXPECT_EQ(dialogs->MessageTexts(), std::vector<std::string>{kTargetChangedMessage});
    EXPECT_FALSE(UndoRing.CanUndo());
    ASSERT_TRUE(Form33);
    // Back on the layer it was opened for, the same studio can apply after all.
    CurrentLayer = 1;
    form.BitBtn2->click();
    QApplication::processEvents();
    WaitForUndoSaves();
    EXPECT_EQ(UndoRing.UndoSteps(), 1);
    TBitmap stored;
    // Reads the layer back from where it is stored, after the background writes have ended.
    LoadLayerBitmap(false, 1, stored);
    ASSERT_EQ(stored.PixelFormat(), pf32bit);
    bool changed = false;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 30; ++x) {
            // Four bytes per pixel with the transparency last: for x = 2 the pixel starts at byte
            // 8 and its alpha is byte 11. The comparison below takes just the three colour bytes.
            EXPECT_EQ(stored.ScanLine(y)[4 * x + 3], layer.ScanLine(y)[4 * x + 3]);
            changed |= std::memcmp(stored.ScanLine(y) + 4 * x, layer.ScanLine(y) + 4 * x, 3) != 0;
        }
    EXPECT_TRUE(changed);
}

// Pictures for a person: each effect on a photo, and a layer.
TEST_F(LightDialog, PicturesOfEachEffect) {
    const std::string photo = folders.Root() + "rose.bmp";
    // "rose:" is a picture built into ImageMagick, and the "!" forces 640 x 420 without keeping
    // its proportions. Where the command fails, the test is skipped and not failed.
    if (std::system(("convert rose: -resize 640x420! BMP3:" + photo).c_str()) != 0)
        GTEST_SKIP() << "ImageMagick (Debian package imagemagick) is needed for the photo";
    TBitmap picture;
    picture.LoadFromFile(photo);
    Open(picture);
    const std::string review = ZT_REVIEW_DIR;
    TForm33& form = OpenStudio();
    form.SpeedButton2->click();
    form.SetLightColor(RGB(255, 220, 120));
    form.Sliders[0]->setValue(320);
    form.Sliders[1]->setValue(210);
    form.Sliders[6]->setValue(40);
    const char* names[] = {"light_ray.png", "light_spot.png", "light_nova.png"};
    for (int32_t effect = 0; effect < 3; ++effect) {
        form.ComboBox1->setCurrentIndex(effect);
        if (effect == 1) {
            // The minor axis goes first. The major one is never left below it, so 200 is accepted
            // over 80.
            form.Sliders[3]->setValue(80);
            form.Sliders[4]->setValue(200);
        }
        if (effect == 2) {
            form.Sliders[3]->setValue(40);
            form.Sliders[4]->setValue(30);
        }
        // Fails only if no picture comes back; how the effect looks is left to the person.
        EXPECT_FALSE(SaveWindowPng(form, review + "/" + names[effect]).isNull());
    }
}

}  // namespace

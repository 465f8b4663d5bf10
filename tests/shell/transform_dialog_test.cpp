// The Transformations dialog in the editor, offscreen: opened from the Transform menu, its
// tree and pages, the slider rules, levelling a drawn line, Apply chains and Ok as one undo
// step on the background and on a layer, the target check, and pictures for a person.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <cstring>

#include "commands/transformations.h"
#include "commands/window/transform_dialog.h"
#include "editing/document.h"
#include "editing/layer_files.h"
#include "editing/undo_ring.h"
#include "effects/mypix.h"
#include "platform/widgets/dialog_controls.h"
#include "preview_dialog_fixture.h"
#include "scripted_dialogs.h"
#include "shell/main_window.h"
#include "started_window.h"
#include "test_bitmaps.h"
#include "user_folders.h"
#include "window_snapshot.h"
#include "commands/window/commands_area.h"
#include "editing/window/editing_area.h"

namespace {

// Drives the transform dialog through its real widgets, from opening it to the bytes it writes.
// Each test opens a pattern or photo, reaches the dialog by menu item or by id, moves sliders or
// sends mouse events, and then reads the global Form35, the background or the stored layer, and
// the UndoRing. Apply gathers steps in the dialog's own pictures; Ok writes the gathered result as
// one step. Tests that count undo steps call ResetUndoRing before opening the dialog and
// WaitForUndoSaves before counting. Scripted answers are queued before the action that shows a
// message.
class TransformDialog : public TPreviewDialogTest<TForm35> {
protected:
    TransformDialog() : TPreviewDialogTest(Form35) {}
    QAction* Item(const QString& caption) { return MenuItem("Transform", caption); }
    // Opens by transform id without going through the menu. The reference holds only while the
    // dialog is open: once Ok has closed it, Form35 is empty and the reference must not be used.
    TForm35& OpenOn(int32_t id) {
        window->CommandsArea().OpenTransformDialog(id);
        EXPECT_TRUE(Form35);
        return *Form35;
    }
};

TEST_F(TransformDialog, TransformItemsOpenTheDialogOnTheirNode) {
    TBitmap picture;
    Pattern(picture, 80, 60);
    Open(picture);
    struct TCase {
        const char* caption;
        const char* name;
        int32_t id;
        const char* node;
        // Kept apart from the tree node's text because the two differ for id 3: the node reads
        // "Whirlpool" while the panel reads "Wirlpool".
        const char* shown;
    };
    // The flip stays last: the check after the loop looks at the page the last pick left showing,
    // and needs one without sliders.
    const TCase cases[] = {
        {"Rotate Custom..", "RotateCustom1", 6, "Rotate", "Rotate"},
        {"Whirlpool..", "Whirlpool1", 3, "Whirlpool", "Wirlpool"},
        {"Add Borders..", "AddBorders1", 5, "Add Borders", "Add Borders"},
        {"Drop Shadow..", "DropShadow1", 9, "Drop Shadow", "Drop Shadow"},
        {"Flip Horizontal..", "FlipHorizontal1", 0, "Flip Horizontal", "Flip Horizontal"},
    };
    QPointer<TForm35> first;
    for (const TCase& k : cases) {
        QAction* a = Item(k.caption);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->isEnabled());
        EXPECT_EQ(a->objectName().toStdString(), k.name);
        a->trigger();
        // An ASSERT, because the checks that follow read through Form35.
        ASSERT_TRUE(Form35) << k.caption;
        if (!first) first = Form35.data();
        EXPECT_EQ(Form35.data(), first.data()) << "a further pick reuses the open dialog";
        EXPECT_EQ(Form35->windowTitle().toStdString(), "Transformations");
        // Not modal, so the user can pick another layer while the dialog is open. That is why Ok
        // has to check its target.
        EXPECT_FALSE(Form35->isModal());
        EXPECT_TRUE(Form35->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(Form35->TransformId, k.id);
        ASSERT_NE(Form35->TreeView1->currentItem(), nullptr);
        EXPECT_EQ(Form35->TreeView1->currentItem()->text(0).toStdString(), k.node);
        EXPECT_EQ(Form35->Panel1->text().toStdString(), k.shown);
    }
    EXPECT_FALSE(Form35->Panel_Sliders->isVisible()) << "a flip has no sliders";
}

TEST_F(TransformDialog, SlidersKeepTheirPositionsWithinTheNewRangesAndTheRotateLabelShowsTenths) {
    TBitmap picture;
    Pattern(picture, 40, 30);
    Open(picture);
    TForm35& form = OpenOn(6);
    // The Rotate slider counts tenths of a degree, so position 455 reads as 45.5.
    form.Sliders[0]->setValue(455);
    EXPECT_EQ(form.ValueLabels[0]->text().toStdString(), "45.5");
    EXPECT_EQ(form.Sliders[0]->toolTip().toStdString(), "45.5");
    // While the slider is dragged the angle shows as it moves; the picture waits for the release.
    const int32_t runs = form.PreviewRuns;
    form.Sliders[0]->setSliderDown(true);
    form.Sliders[0]->setValue(-1234);
    EXPECT_EQ(form.ValueLabels[0]->text().toStdString(), "-123.4");
    EXPECT_EQ(form.PreviewRuns, runs);
    form.Sliders[0]->setSliderDown(false);
    // 450 lies far outside the range of the next page, which must clamp it to its upper end, 45,
    // and not start from 0. The same position then reads "45", since Skew counts whole degrees.
    form.Sliders[0]->setValue(450);
    form.TreeView1Click(form.TreeView1->topLevelItem(1));  // Skew: -45..45
    EXPECT_EQ(form.TransformId, 4);
    EXPECT_EQ(form.Sliders[0]->Position(), 45);
    EXPECT_EQ(form.ValueLabels[0]->text().toStdString(), "45");
    // Add Borders: "Linked" moves all four.
    form.TreeView1Click(form.TreeView1->topLevelItem(2));
    EXPECT_TRUE(form.CheckBox1->isVisible());
    form.Sliders[2]->setValue(7);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(form.Sliders[i]->Position(), 7) << i;
    // Unlinked before the next move, or slider 0 would carry the other three along to 3.
    form.CheckBox1->setChecked(false);
    form.Sliders[0]->setValue(3);
    EXPECT_EQ(form.Sliders[1]->Position(), 7);
    // Sliders 0 and 1 both add to the width: 40 + 3 + 7 = 50. Had the four still been linked, the
    // result would be 46.
    EXPECT_EQ(form.Shown().Width(), 40 + 3 + 7) << "the 100 % view shows the bordered picture";
}

TEST_F(TransformDialog, ADrawnLineIsLevelledAndTheRubberBandInverts) {
    TBitmap picture;
    Pattern(picture, 200, 150);
    Open(picture);
    TForm35& form = OpenOn(6);
    // A position other than 0, so that the reset done by the straighten button can be seen.
    form.Sliders[0]->setValue(300);
    form.SpeedButton_Rotate_ToHorz->click();
    EXPECT_TRUE(form.Straighten);
    EXPECT_EQ(form.Sliders[0]->Position(), 0) << "the straighten mode starts from 0";
    const QImage before = form.Image1->pixmap().toImage();
    // The line runs 100 pixels right and 100 up, which is 45 degrees, or position 450. Its middle
    // is (70, 70), the pixel compared below.
    Mouse(form.Image1, QEvent::MouseButtonPress, {20, 120});
    Mouse(form.Image1, QEvent::MouseMove, {120, 20});
    const QImage band = form.Image1->pixmap().toImage();
    EXPECT_NE(band, before) << "the rubber band shows";
    const QRgb under = before.pixel(70, 70), drawn = band.pixel(70, 70);
    // With an inverting pen each channel becomes 255 minus what lay under it; the red channel
    // stands for all three here.
    EXPECT_EQ(qRed(drawn), 255 - qRed(under)) << "drawn inverting";
    Mouse(form.Image1, QEvent::MouseButtonRelease, {120, 20});
    EXPECT_EQ(form.Sliders[0]->Position(), 450);
    EXPECT_EQ(form.ValueLabels[0]->text().toStdString(), "45.0");
    // One line ends the mode and releases the button, so the vertical case has to click its own
    // button first.
    EXPECT_FALSE(form.Straighten);
    EXPECT_FALSE(form.SpeedButton_Rotate_ToHorz->isChecked());
    // The same line made vertical.
    form.SpeedButton_Rotate_ToVert->click();
    Mouse(form.Image1, QEvent::MouseButtonPress, {20, 120});
    Mouse(form.Image1, QEvent::MouseButtonRelease, {120, 20});
    // Standing a 45 degree line upright takes the same turn in the other direction, hence the
    // opposite sign.
    EXPECT_EQ(form.Sliders[0]->Position(), -450);
}

TEST_F(TransformDialog, AFlipAppliedTwiceThenOkLeavesThePictureAndOneUndoStep) {
    TBitmap picture;
    Pattern(picture, 50, 30);
    Open(picture);
    // Empties the ring, so that the single step counted at the end can only come from Ok.
    ResetUndoRing();
    TForm35& form = OpenOn(0);
    // Ok stays disabled until something has been applied, as there is nothing to write before
    // that.
    EXPECT_FALSE(form.BitBtn2->isEnabled());
    form.btnApply->click();
    EXPECT_TRUE(form.BitBtn2->isEnabled());
    form.btnApply->click();
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture)) << "Apply changes only the dialog's pictures";
    EXPECT_FALSE(UndoRing.CanUndo());
    form.BitBtn2->click();
    // Lets the events left by the close run before Form35 is tested for being empty.
    QApplication::processEvents();
    WaitForUndoSaves();
    EXPECT_FALSE(Form35) << "Ok closes the dialog";
    EXPECT_EQ(UndoRing.UndoSteps(), 1);
    // Two horizontal flips cancel out, so the bytes match the original although Ok still stored a
    // step.
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
    EXPECT_TRUE(dialogs->MessageTexts().empty());
}

TEST_F(TransformDialog, ChainedBordersAndRotationWriteTheNewSizeAndUndoRestoresIt) {
    TBitmap picture;
    Pattern(picture, 50, 30);
    Open(picture);
    ResetUndoRing();
    TForm35& form = OpenOn(5);
    form.Sliders[0]->setValue(4);  // linked: 4 on every side
    form.btnApply->click();
    EXPECT_EQ(form.Sliders[0]->Position(), 0) << "the sliders start again from 0";
    // 50 + 4 + 4 = 58; in the same way the height grows from 30 to 38.
    EXPECT_EQ(form.ResultWidth(), 58);
    form.TreeView1Click(form.TreeView1->topLevelItem(0));
    // 900 is 90.0 degrees. The quarter turn swaps the sides of the bordered picture, so 58 x 38
    // becomes 38 x 58. It works on the result of the first Apply, not on the picture as opened.
    form.Sliders[0]->setValue(900);
    form.btnApply->click();
    form.Sliders[0]->setValue(100);  // moved after the last Apply: not written
    form.BitBtn2->click();
    WaitForUndoSaves();
    EXPECT_EQ(UndoRing.UndoSteps(), 1);
    EXPECT_EQ(BackgroundBitmap.Width(), 38);
    EXPECT_EQ(BackgroundBitmap.Height(), 58);
    EXPECT_EQ(PictureWidth, 38) << "the picture's geometry follows its new size";
    EXPECT_EQ(PictureHeight, 58);
    // One undo has to take back the border and the rotation together.
    window->EditingArea().Undo2Click();
    WaitForUndoSaves();
    EXPECT_EQ(Bytes(BackgroundBitmap), Bytes(picture));
}

TEST_F(TransformDialog, OnALayerBordersAreOpaqueWhiteAndTheTargetIsChecked) {
    TBitmap picture, layer;
    Pattern(picture, 60, 40);
    Open(picture);
    Pattern(layer, 20, 10, pf32bit);
    // The fourth byte of a layer pixel is transparency, not opacity: 0 is opaque and 255 is
    // transparent. Columns 0 to 9 become opaque and 10 to 19 transparent.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x) layer.ScanLine(y)[4 * x + 3] = x < 10 ? 0 : 255;
    AddLayer(5, 6, layer);
    ResetUndoRing();
    TForm35& form = OpenOn(5);
    form.Sliders[0]->setValue(2);
    form.btnApply->click();
    // The user moves to the background meanwhile: nothing is written.
    CurrentLayer = 0;
    // Queued before the click, because the message box opens and waits for its answer inside it.
    dialogs->Answer(mrOk);
    form.BitBtn2->click();
    EXPECT_EQ(dialogs->MessageTexts(), std::vector<std::string>{kTargetChangedMessage});
    EXPECT_FALSE(UndoRing.CanUndo());
    ASSERT_TRUE(Form35);
    // Back on the layer the dialog was opened for, the same Ok goes through. The refusal kept both
    // the dialog and its applied border.
    CurrentLayer = 1;
    form.BitBtn2->click();
    WaitForUndoSaves();
    EXPECT_EQ(UndoRing.UndoSteps(), 1);
    // A border of 2 on each side: 20 + 4 = 24 wide and 10 + 4 = 14 high.
    EXPECT_EQ(LayerWidth[1], 24);
    EXPECT_EQ(LayerHeight[1], 14);
    TBitmap stored;
    LoadLayerBitmap(false, 1, stored);
    ASSERT_EQ(stored.PixelFormat(), pf32bit);
    ASSERT_EQ(stored.Width(), 24);
    const uint8_t* corner = stored.ScanLine(0);
    EXPECT_EQ(corner[0], 255);
    EXPECT_EQ(corner[2], 255);
    EXPECT_EQ(corner[3], 0) << "a new border is opaque";
    // The border shifts the layer by 2 in both directions, so row 2, column 2 holds its first
    // pixel. Column 15 holds its column 13, which lies in the transparent half.
    EXPECT_EQ(stored.ScanLine(2)[4 * 2 + 3], 0) << "the layer's opaque half";
    EXPECT_EQ(stored.ScanLine(2)[4 * 15 + 3], 255) << "the layer's transparent half";
    EXPECT_EQ(stored.ScanLine(2)[4 * 2], layer.ScanLine(0)[0]);
}

TEST_F(TransformDialog, AnUnreadableLayerKeepsTheDialogShut) {
    TBitmap picture, layer;
    Pattern(picture, 30, 20);
    Open(picture);
    Pattern(layer, 10, 10, pf32bit);
    AddLayer(0, 0, layer);
    LayerVisible[1] = false;  // the canvas does not read it; the dialog does
    SetLayerCacheState(false, 1, 1);
    // With its file gone the layer cannot be loaded, so the attempt has to end in one message and
    // no dialog.
    std::filesystem::remove(LayerFilePath(1));
    dialogs->Answer(mrOk);
    // Called directly, since OpenOn expects a dialog to appear.
    window->CommandsArea().OpenTransformDialog(6);
    QApplication::processEvents();
    EXPECT_FALSE(Form35);
    ASSERT_EQ(dialogs->MessageTexts().size(), 1u);
    EXPECT_EQ(dialogs->MessageTexts()[0], "Error reading stream: layer number: 1");
}

// Pictures for a person: a drawn line on a photo, a drop shadow on a layer.
TEST_F(TransformDialog, PicturesOfTheDialog) {
    const std::string photo = folders.Root() + "rose.bmp";
    // "rose:" is a picture built into ImageMagick, and the "!" forces 640 x 420 whatever its
    // proportions. A failing command skips the test.
    if (std::system(("convert rose: -resize 640x420! BMP3:" + photo).c_str()) != 0)
        GTEST_SKIP() << "ImageMagick (Debian package imagemagick) is needed for the photo";
    TBitmap picture;
    picture.LoadFromFile(photo);
    Open(picture);
    const std::string review = ZT_REVIEW_DIR;
    TForm35& form = OpenOn(6);
    form.SpeedButton2->click();
    form.SpeedButton_Rotate_ToHorz->click();
    Mouse(form.Image1, QEvent::MouseButtonPress, {30, 160});
    Mouse(form.Image1, QEvent::MouseMove, {250, 110});
    // Saved while the button is still down, so the rubber band is in the picture. The check covers
    // only that an image was made; how it looks is for a person to judge.
    EXPECT_FALSE(SaveWindowPng(form, review + "/transform_line.png").isNull());
    Mouse(form.Image1, QEvent::MouseButtonRelease, {250, 110});
    EXPECT_FALSE(SaveWindowPng(form, review + "/transform_levelled.png").isNull());
    // The first dialog is closed before the layer is added, so that the next one opens with the
    // layer in place.
    form.close();
    QApplication::processEvents();
    TBitmap layer;
    Pattern(layer, 200, 120, pf32bit);
    // Makes an ellipse around (100, 60) opaque. At the middle of the left edge the sum is 2500,
    // which is opaque; in the top left corner it is 2500 + 3600 = 6100, which is transparent. The
    // shadow therefore has a curved outline to follow.
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 200; ++x) layer.ScanLine(y)[4 * x + 3] = (x - 100) * (x - 100) / 4 + (y - 60) * (y - 60) > 3000 ? 255 : 0;
    AddLayer(100, 100, layer);
    TForm35& shadow = OpenOn(9);
    shadow.Sliders[0]->setValue(8);
    shadow.Sliders[1]->setValue(8);
    shadow.Sliders[2]->setValue(40);
    shadow.Sliders[3]->setValue(30);
    EXPECT_FALSE(SaveWindowPng(shadow, review + "/transform_shadow_layer.png").isNull());
}

}  // namespace

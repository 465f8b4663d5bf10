// The Alpha Channel Editor in the running editor: opened from the Layer menu and the Layers
// window on the current layer, its controls per mode, "Apply" as one undo step into the
// layer it was opened on, and "Cancel" leaving everything as it was.
#include "editor_wizards_fixture.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "commands/window/alpha_editor_form.h"
#include "commands/window/dialog_target.h"
#include "editing/window/layers_window.h"
#include "commands/alpha_render.h"
#include "platform/colors.h"
#include "shell/services/screen_adjust.h"
#include "editing/window/editing_area.h"
#include "editing/window/layers_area.h"
#include "shell/floating_area.h"

namespace fs = std::filesystem;

namespace {

// Drives Form31 through menu actions, its mode list, sliders and buttons, then judges the outcome
// by widget state, the stored layer bytes, the undo step count and the messages recorded by
// dialogs. Form31, Form22, CurrentLayer and UndoRing are shared with the running editor, so an
// editor left open by one test has to be gone before the base fixture is torn down. Answers and
// file choices are queued in dialogs before the click that uses them. The fourth byte of a layer
// pixel is 0 for opaque and 255 for transparent.
class AlphaEditorWindow : public EditorWizards {
protected:
    void TearDown() override {
        if (Form31) delete Form31.data();
        EditorWizards::TearDown();
    }
    // Opens the editor through the menu path, so the item's enabled state takes part in the test.
    // The check is EXPECT because ASSERT can only be used in functions returning void.
    TForm31& OpenEditor() {
        window->LayersArea().ImageLayer1Click();  // the menu's opening enables the item
        Trigger("OpenEditor1");
        EXPECT_TRUE(Form31);
        return *Form31;
    }
    // Raw bytes of the file behind layer 1, so an unwanted write shows up even where the decoded
    // picture would look the same. Binary mode keeps line-end translation from altering them.
    std::vector<uint8_t> LayerFile() const {
        std::ifstream in(WorkDir + LayerNames[1] + ".bmp", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(AlphaEditorWindow, RefusesTheBackgroundAndOpensOnTheCurrentLayer) {
    Open(*Pattern(120, 90));
    window->LayersArea().ImageLayer1Click();
    EXPECT_FALSE(Item("OpenEditor1")->isEnabled());  // no layer
    AddLayer(80, 60, 10, 10, 0);
    window->LayersArea().ImageLayer1Click();
    TForm31& editor = OpenEditor();
    EXPECT_EQ(editor.windowTitle().toStdString(), "Alpha Channel Editor");
    EXPECT_FALSE(editor.isModal());
    // Fitted to the screen (the offscreen one is 800 x 600) in the interface colour.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(editor.width(), screen.width());
    EXPECT_LE(editor.height(), screen.height());
    // The interface colour is taken apart channel by channel because the platform's colour value
    // keeps red in its lowest byte, while QColor takes red first.
    EXPECT_EQ(editor.palette().color(QPalette::Window),
              QColor(GetRValue(InterfaceColor), GetGValue(InterfaceColor), GetBValue(InterfaceColor)));
    EXPECT_EQ(editor.ScrollBox1->width(), kAlphaPreviewBox.Width);
    EXPECT_EQ(editor.ComboBox1->currentIndex(), -1);
    // The maxima follow the colour half.
    EXPECT_EQ(editor.Slider2->maximum(), 40);
    // For the 80 x 60 layer, sliders 2 and 3 stop at half the size (40 and 30), and sliders 4 and
    // 5 at the full size (80 and 60).
    EXPECT_EQ(editor.Slider3->maximum(), 30);
    EXPECT_EQ(editor.Slider4->maximum(), 80);
    EXPECT_EQ(editor.Slider5->maximum(), 60);
    EXPECT_EQ(editor.Slider2->minimum(), -100);
    EXPECT_EQ(editor.Slider6->minimum(), -180);
    // No mode counts as feather: only its slider.
    EXPECT_FALSE(editor.SliderPanels[0]->isHidden());
    for (size_t i = 1; i < 6; ++i) EXPECT_TRUE(editor.SliderPanels[i]->isHidden()) << i;
    EXPECT_EQ(editor.Label1->text().toStdString(), "- Feather +");
    EXPECT_EQ(editor.PreviewPicture().Width(), 80);  // fits the box: scale 1

    editor.ComboBox1->setCurrentIndex(1);
    // isHidden() reports the widget's own hidden flag, so these checks do not depend on whether
    // its parents are on screen.
    EXPECT_FALSE(editor.Panel_GeomShape->isHidden());
    for (size_t i = 0; i < 5; ++i) EXPECT_FALSE(editor.SliderPanels[i]->isHidden()) << i;
    EXPECT_TRUE(editor.SliderPanels[5]->isHidden());
    EXPECT_EQ(editor.Label1->text().toStdString(), "- Fade +");
    SaveWindowPng(editor, std::string(ZT_REVIEW_DIR) + "/alpha_editor_mode1.png");
    editor.ComboBox1->setCurrentIndex(3);
    EXPECT_FALSE(editor.GroupBox_FastGradient->isHidden());
    EXPECT_FALSE(editor.SliderPanels[5]->isHidden());
    EXPECT_TRUE(editor.SliderPanels[1]->isHidden());
    SaveWindowPng(editor, std::string(ZT_REVIEW_DIR) + "/alpha_editor_mode3.png");
    editor.ComboBox1->setCurrentIndex(4);
    // Inverting takes no settings, so the panel holding the sliders goes as a whole and the single
    // slider panels need no check.
    EXPECT_TRUE(editor.Panel_Sliders->isHidden());

    // The background is refused from the Layers window.
    editor.BitBtn1->click();
    QApplication::processEvents();
    CurrentLayer = 0;
    dialogs->Answer(mrOk);
    ASSERT_TRUE(Form22);
    Form22->AlphaChannelEditor1Click();
    // The layer number was set to 0 directly, so the refusal comes from the handler itself and not
    // from a disabled menu item.
    EXPECT_EQ(dialogs->MessageTexts().back(), "You cannot Edit the Background's Alpha Channel");
}

TEST_F(AlphaEditorWindow, ApplyWritesTheLayerAsOneStepAndCancelLeavesItAlone) {
    Open(*Pattern(120, 90));
    AddLayer(80, 60, 10, 10, 0);
    // Pending undo saves finish first, so that the file bytes and the step count taken next are a
    // settled baseline.
    window->WaitForUndoSaves();
    const std::vector<uint8_t> file = LayerFile();
    const int32_t steps = UndoRing.UndoSteps();
    {
        TForm31& editor = OpenEditor();
        editor.ComboBox1->setCurrentIndex(4);
        // A mode and a slider value are changed before cancelling; otherwise an unchanged file
        // would prove nothing.
        editor.Slider1->setValue(30);
        editor.BitBtn1->click();
        QApplication::processEvents();
    }
    // Form31 is looked at only after pending events have run, and the inner scope keeps the old
    // reference from being used once the form is gone.
    EXPECT_FALSE(Form31);
    EXPECT_EQ(LayerFile(), file);
    EXPECT_EQ(UndoRing.UndoSteps(), steps);

    TForm31& editor = OpenEditor();
    editor.ComboBox1->setCurrentIndex(4);  // invert: the opaque layer becomes transparent
    editor.BitBtn2->click();
    QApplication::processEvents();
    EXPECT_FALSE(Form31);
    EXPECT_EQ(UndoRing.UndoSteps(), steps + 1);
    TBitmap layer;
    LoadLayerBitmap(false, 1, layer);
    // Pixel (5, 5) starts at byte 4 * 5 = 20 of its row, so its transparency is byte 23. It was
    // created as 0, and inversion gives 255 - 0 = 255.
    EXPECT_EQ(layer.ScanLine(5)[4 * 5 + 3], 255);
    // The test layer's blue is 7 times x, so x = 5 gives 35 both before and after the inversion.
    EXPECT_EQ(layer.ScanLine(5)[4 * 5 + 0], 35);  // the colours stay
    window->WaitForUndoSaves();
    window->EditingArea().Undo2Click();
    // The layer is read back only after the undo's own saves are done. Loading into the same
    // bitmap replaces the inverted pixels, so the 0 below comes from the restored layer.
    window->WaitForUndoSaves();
    LoadLayerBitmap(false, 1, layer);
    EXPECT_EQ(layer.ScanLine(5)[4 * 5 + 3], 0);
}

TEST_F(AlphaEditorWindow, ApplyAfterTheLayerChangedWritesNothing) {
    Open(*Pattern(120, 90));
    AddLayer(80, 60, 10, 10, 0);
    AddLayer(40, 30, 0, 0, 0);
    // The editor has to open on layer 1 while layer 2 exists, so that the later switch leaves its
    // target and the current layer different.
    CurrentLayer = 1;
    window->WaitForUndoSaves();
    const std::vector<uint8_t> first = LayerFile();
    TForm31& editor = OpenEditor();
    editor.ComboBox1->setCurrentIndex(4);
    // Counted before the switch, so the comparison below covers both selecting layer 2 and the
    // refused apply: neither may add a step.
    const int32_t steps = UndoRing.UndoSteps();
    window->EditingArea().SelectImageLayer(2);
    dialogs->Answer(mrOk);
    editor.BitBtn2->click();
    EXPECT_EQ(dialogs->MessageTexts().back(), kTargetChangedMessage);
    EXPECT_EQ(UndoRing.UndoSteps(), steps);
    EXPECT_EQ(LayerFile(), first);
    TBitmap second;
    LoadLayerBitmap(false, 2, second);
    // Layer 2 is checked as well, since applying to whichever layer is current would have turned
    // this 0 into 255.
    EXPECT_EQ(second.ScanLine(0)[3], 0);
}

TEST_F(AlphaEditorWindow, AnUnreadableShapeFileIsToldOnceAndChangesNothing) {
    Open(*Pattern(120, 90));
    AddLayer(80, 60, 10, 10, 0);
    window->WaitForUndoSaves();
    const std::vector<uint8_t> file = LayerFile();
    // The name ends in .png but the content is plain text, so choosing it works and decoding it
    // fails. The temporary stream closes at the end of its statement, before the editor reads the
    // file.
    const std::string bad = folders.Root() + "broken.png";
    { std::ofstream(bad) << "not a picture"; }
    TForm31& editor = OpenEditor();
    editor.ComboBox1->setCurrentIndex(1);
    // Taken after the mode is set and before the file is chosen, so it is the picture the preview
    // must keep through the failure.
    const std::vector<uint8_t> before = Bytes(editor.PreviewPicture());
    dialogs->ChooseFiles(TDialogKind::OpenFile, {bad});
    dialogs->Answer(mrOk);
    editor.BitBtn3->click();
    // A new mode and two slider moves come after the failed load. Each is a chance to report the
    // same file again, yet the message count must stay at one.
    editor.ComboBox1->setCurrentIndex(2);
    editor.Slider1->setValue(10);
    editor.Slider2->setValue(20);
    EXPECT_EQ(dialogs->MessageTexts().size(), 1u);
    EXPECT_EQ(Bytes(editor.PreviewPicture()), before);
    editor.BitBtn2->click();
    EXPECT_EQ(LayerFile(), file);
    // The chosen file name is held outside the form and would outlive this test, so it is cleared
    // to keep the broken path from reaching later ones.
    AlphaShapeDialog().FileName.clear();
}

TEST_F(AlphaEditorWindow, TheLayersWindowMenuOpensTheEditor) {
    Open(*Pattern(120, 90));
    AddLayer(30, 20, 0, 0, 0);
    window->FloatingArea().ShowLayerWindow1Click();
    ASSERT_TRUE(Form22);
    // The popup handler is called directly, because the menu is never opened on screen and the
    // item's state is read straight afterwards.
    Form22->PopupMenu1Popup();
    QAction* item = Form22->PopupMenu1->findChild<QAction*>("AlphaChannelEditor1");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().toStdString(), "Alpha Channel Editor..");
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    ASSERT_TRUE(Form31);
    // The target is recorded in the form when it opens; this is the layer number that a later
    // apply is held to.
    EXPECT_EQ(Form31->Target.Layer, 1);
}

}  // namespace

// "Watermark Options", offscreen: its controls and texts, the values between the controls and
// its watermark, the settings it keeps, the placeholder menu, the font dialog with its size,
// and Ok through the dialog seam calling back while the dialog still exists.
#include "batch/window/watermark_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>

#include "platform/widgets/frame_buttons.h"
#include "shell/services/settings_store.h"
#include "scripted_dialogs.h"
#include "window_snapshot.h"
#include "tests/scoped_value.h"

namespace fs = std::filesystem;

namespace {

// A private settings folder for each test.
class WatermarkDialog : public ::testing::Test {
protected:
    // Qt needs one application object for the life of the process, while the settings folder is
    // made anew for each test. The folder has to be in place before a test builds its dialog,
    // because the dialog loads its settings as it is constructed.
    void SetUp() override {
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so these
        // are static like the application itself.
        static int argc = 1;
        static char name[] = "zt_batch_window_tests";
        static char* argv[] = {name, nullptr};
        if (!qApp) static QApplication app(argc, argv);
        // The process id keeps test processes running side by side apart, and the test's name
        // keeps the tests of one process apart.
        fHome = fs::temp_directory_path() / ("zt_wmdlg_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier run that had the same process id would bring its stored
        // values into this test.
        fs::remove_all(fHome);
        fs::create_directories(fHome);
        setenv("XDG_CONFIG_HOME", fHome.c_str(), 1);
    }
    // The error_code overload reports a failed removal without throwing, so cleaning up cannot
    // fail a test. This runs before fConfigHome is destroyed, so the variable still names this
    // folder here.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(fHome, ec);
    }
    zt_test::TScopedEnv fConfigHome{"XDG_CONFIG_HOME"};  // back as it was after each test
    fs::path fHome;
};

// The settings folder is empty here, so the values below are the ones the dialog has when nothing
// is stored.
TEST_F(WatermarkDialog, ShowsItsControlsWithTheirTextsAndTheDesignedWatermark) {
    TBatchWatermarkDLG d;
    EXPECT_EQ(d.windowTitle(), "Batch Watermark Options");
    EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(d.Line1->toolTip(), "Enter here the first line of text (can be empty)");
    EXPECT_EQ(d.Line2->toolTip(), "Enter here the second line of text (can be empty)");
    EXPECT_EQ(d.Image1->toolTip(), "Presets");
    EXPECT_EQ(d.Image2->toolTip(), "Presets");
    EXPECT_EQ(d.SpeedButton1->text(), "..");
    EXPECT_EQ(d.SpeedButton1->toolTip(), "Choose font size");
    EXPECT_EQ(d.SpinEdit_Amount->minimum(), 0);
    EXPECT_EQ(d.SpinEdit_Amount->maximum(), 100);
    EXPECT_EQ(d.SpinEdit_Amount->singleStep(), 5);
    EXPECT_EQ(d.SpinEdit_Amount->toolTip(), "Additional Transparence");
    EXPECT_EQ(d.CheckBox_Autosize->text(), "Autosize");
    EXPECT_EQ(d.CheckBox_Autosize->toolTip(), "The Text size will be kept proportional to the picture size");
    EXPECT_EQ(d.CheckBox_Shadow->text(), "Drop Shadow");
    EXPECT_EQ(d.CheckBox_Shadow->toolTip(), "The Watermark will have a shadow");
    EXPECT_EQ(d.Framebuttons1->toolTip(), "Choose the location of the Watermark");
    QStringList items;
    // The order counts as well as the texts: the placeholder menu test triggers these actions by
    // index, 1 for the date and 2 for the Exif summary.
    for (QAction* a : d.PopupMenu_AutoCaptions->actions()) items << a->text();
    EXPECT_EQ(items, (QStringList{"<<FileName>>", "<<FileDate>>", "<<ExifSummary>>"}));
    // The frame's centre column stands in its middle.
    const QToolButton* centre = d.Framebuttons1->SpeedButton_Center;
    EXPECT_EQ(centre->x(), (d.Framebuttons1->width() - centre->width()) / 2);
    EXPECT_EQ(d.Framebuttons1->SpeedButton_T->x(), centre->x());
    EXPECT_EQ(d.Framebuttons1->SpeedButton_B->x(), centre->x());

    const TWatermark& w = d.Watermark1;
    EXPECT_EQ(w.Alignedto(), waBottomCenter);
    EXPECT_EQ(w.BlendMode(), wbwatercolor);
    EXPECT_EQ(w.Defaultscalewidth(), 640u);
    EXPECT_EQ(w.Defaultscaleheight(), 480u);
    EXPECT_EQ(w.XMarginPercent(), 1);
    EXPECT_EQ(w.YMarginPercent(), 1);
    EXPECT_EQ(w.ShadowPercent(), 7u);
    EXPECT_EQ(w.WatermarkFont().Name, "times New Roman");
    // A negative height is the height of the characters in pixels. At 96 dpi 21 pixels are 21 × 72
    // / 96 = 15.75 points, which is the size 16 the font dialog test expects.
    EXPECT_EQ(w.WatermarkFont().Height(), -21);
    // The second line is present though empty, so the list has an entry for both edit fields.
    EXPECT_EQ(w.WatermarkLines(), (std::vector<std::string>{"<<FileName>>", ""}));
    // Shown in the controls.
    EXPECT_EQ(d.Line1->text(), "<<FileName>>");
    // The spin box shows opacity, the reverse of what the watermark holds: 100 − Transparence, so
    // 100 here means a Transparence of 0.
    EXPECT_EQ(d.SpinEdit_Amount->value(), 100);
    EXPECT_EQ(d.Framebuttons1->Anchor, 6) << "bottom centre";
    EXPECT_EQ(d.sFontComboBox1->currentText(), "times New Roman");
    EXPECT_FALSE(d.CheckBox_Shadow->isChecked());
    // The picture goes beside the test's private folder and not into it, so it is still there to
    // look at after TearDown.
    SaveWindowPng(d, (fs::temp_directory_path() / "zt_watermark_options.png").string());
}

// ReadControls carries the anchor from the frame to the watermark and ShowValues carries it back;
// the table pairs the frame's numbers with the watermark's alignments, which follow no common
// order.
TEST_F(WatermarkDialog, TheNineAnchorsGoBothWaysBetweenFrameAndWatermark) {
    const std::pair<int32_t, TWatermarkAlign> anchors[] = {
        {0, waTopLeft},     {1, waTopRight},     {2, waCenter},      {3, waBottomLeft},  {4, waBottomRight},
        {5, waTopCenter},   {6, waBottomCenter}, {7, waCenterRight}, {8, waCenterLeft}};
    TBatchWatermarkDLG d;
    for (const auto& [anchor, align] : anchors) {
        d.Framebuttons1->SetAnchor(anchor);
        d.ReadControls();
        EXPECT_EQ(d.Watermark1.Alignedto(), align) << anchor;
        // The frame is first moved to another anchor, 1 when testing 0 and 0 otherwise. Without
        // this the check below would pass even if ShowValues did nothing.
        d.Framebuttons1->SetAnchor(anchor == 0 ? 1 : 0);
        d.ShowValues();
        EXPECT_EQ(d.Framebuttons1->Anchor, anchor);
    }
    // No anchor leaves the frame as it is.
    d.Framebuttons1->SetAnchor(7);
    // The frame has no button for wanone. The 7 set just before differs from the 8 the loop ended
    // on, so it shows that ShowValues left the frame untouched.
    d.Watermark1.SetAlignedto(wanone);
    d.ShowValues();
    EXPECT_EQ(d.Framebuttons1->Anchor, 7);
}

TEST_F(WatermarkDialog, ReadControlsTakesLinesColourOpacityFontAndShadow) {
    TBatchWatermarkDLG d;
    d.Line1->setText("Beach");
    d.Line2->setText("<<FileDate>>");
    // A TColor holds blue, green and red from the high byte down: 0x1020F0 is blue 0x10, green
    // 0x20 and red 0xF0.
    d.SetShapeColor(0x1020F0);
    d.Shape_ColorChange();
    d.SpinEdit_Amount->setValue(65);
    d.CheckBox_Autosize->setChecked(true);
    d.CheckBox_Shadow->setChecked(true);
    // Style and size are given through the font dialog's own font, the face through the combo box;
    // ReadControls brings them together in the watermark's font.
    d.FontDialog1.Style = TFontStyles{fsItalic};
    d.FontDialog1.SetSize(30);
    d.sFontComboBox1->setEditText("DejaVu Serif");
    d.ReadControls();
    const TWatermark& w = d.Watermark1;
    EXPECT_EQ(w.WatermarkLines(), (std::vector<std::string>{"Beach", "<<FileDate>>"}));
    EXPECT_EQ(w.WatermarkFont().Color, 0x1020F0u);
    // Opacity 65 becomes a Transparence of 100 − 65 = 35.
    EXPECT_EQ(w.Transparence(), 35u) << "opacity 65";
    EXPECT_TRUE(w.Autoscale());
    EXPECT_EQ(w.Shadowmode(), wsbottomright);
    EXPECT_EQ(w.WatermarkFont().Name, "DejaVu Serif");
    EXPECT_EQ(w.WatermarkFont().Size(), 30);
    EXPECT_TRUE(w.WatermarkFont().Style.Contains(fsItalic));
    d.CheckBox_Shadow->setChecked(false);
    d.ReadControls();
    // w refers to the dialog's own watermark, so it shows the second reading without being fetched
    // again.
    EXPECT_EQ(w.Shadowmode(), wsnone);
}

TEST_F(WatermarkDialog, SettingsAreStoredUnderTheirNamesAndComeBackInANewDialog) {
    {
        // This dialog is destroyed at the end of the block, before the second one is built, so the
        // values can reach the new dialog through the stored settings alone.
        TBatchWatermarkDLG d;
        d.Watermark1.SetWatermarkLines({"One", "Two"});
        d.Watermark1.WatermarkFont().Color = 0x00FF00;
        d.Watermark1.SetTransparence(40);
        d.Watermark1.WatermarkFont().Name = "DejaVu Sans";
        d.Watermark1.WatermarkFont().SetSize(24);
        d.Watermark1.WatermarkFont().Style = TFontStyles{fsBold, fsStrikeOut};
        d.Watermark1.SetAutoscale(true);
        // A direction other than bottom right is chosen on purpose: the settings keep a yes or no
        // for the shadow, so the direction is lost on the way.
        d.Watermark1.SetShadowmode(wsleft);
        d.Watermark1.SetAlignedto(waTopRight);
        // The vertical margin keeps its designed 1. One Margin_Percent is stored for both, so the
        // new dialog has 3 in each direction.
        d.Watermark1.SetXMarginPercent(3);
        // The controls were not refreshed after the changes above, so what is stored comes from
        // Watermark1 and not from the controls.
        d.SaveSettings();
    }
    const std::string s = kBatchWatermarkSection;
    // The literal pins the section's name: under another name, settings already stored would no
    // longer be found.
    EXPECT_EQ(s, "Batch\\TBatchWatermarkDLG");
    std::string text;
    RegReadString(s, "Line1", "", text);
    EXPECT_EQ(text, "One");
    RegReadString(s, "Font_name", "", text);
    EXPECT_EQ(text, "DejaVu Sans");
    // The fallback of −1 is none of the expected values, so a value that was not written fails the
    // check.
    EXPECT_EQ(RegReadInteger(s, "Color", -1), 0x00FF00);
    EXPECT_EQ(RegReadInteger(s, "Transparence", -1), 40);
    EXPECT_EQ(RegReadInteger(s, "Font_size", -1), 24);
    EXPECT_EQ(RegReadInteger(s, "Font_options_bold", -1), 1);
    EXPECT_EQ(RegReadInteger(s, "Font_options_italic", -1), 0);
    EXPECT_EQ(RegReadInteger(s, "Font_options_underline", -1), 0);
    EXPECT_EQ(RegReadInteger(s, "Font_options_strikeout", -1), 1);
    EXPECT_EQ(RegReadInteger(s, "Autosize", -1), 1);
    EXPECT_EQ(RegReadInteger(s, "HasShadow", -1), 1);
    // The alignment is stored as its enumerator's number, so reordering TWatermarkAlign would
    // change the meaning of settings already stored.
    EXPECT_EQ(RegReadInteger(s, "AlignedTo", -1), static_cast<int32_t>(waTopRight));
    EXPECT_EQ(RegReadFloat(s, "Margin_Percent", -1), 3.0);

    TBatchWatermarkDLG again;
    const TWatermark& w = again.Watermark1;
    EXPECT_EQ(w.WatermarkLines(), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(w.WatermarkFont().Color, 0x00FF00u);
    EXPECT_EQ(w.Transparence(), 40u);
    EXPECT_EQ(w.WatermarkFont().Name, "DejaVu Sans");
    EXPECT_EQ(w.WatermarkFont().Size(), 24);
    EXPECT_TRUE(w.WatermarkFont().Style.Contains(fsBold));
    EXPECT_TRUE(w.WatermarkFont().Style.Contains(fsStrikeOut));
    EXPECT_FALSE(w.WatermarkFont().Style.Contains(fsItalic));
    EXPECT_TRUE(w.Autoscale());
    EXPECT_EQ(w.Shadowmode(), wsbottomright) << "a stored shadow comes back bottom right";
    EXPECT_EQ(w.Alignedto(), waTopRight);
    EXPECT_EQ(w.XMarginPercent(), 3);
    EXPECT_EQ(w.YMarginPercent(), 3);
    EXPECT_EQ(again.Line2->text(), "Two");
    // The stored Transparence of 40 is shown as opacity, 100 − 40 = 60.
    EXPECT_EQ(again.SpinEdit_Amount->value(), 60);
    EXPECT_EQ(again.Framebuttons1->Anchor, 1);
    EXPECT_TRUE(again.CheckBox_Shadow->isChecked());
}

TEST_F(WatermarkDialog, MissingValuesLoadTheirDefaults) {
    // Two values are written by hand before the dialog exists; the rest are missing and have to
    // come from the defaults.
    RegWriteString(kBatchWatermarkSection, "Line1", "Only");
    RegWriteFloat(kBatchWatermarkSection, "Margin_Percent", 2.5);
    TBatchWatermarkDLG d;
    EXPECT_EQ(d.Watermark1.WatermarkLines(), (std::vector<std::string>{"Only", ""}));
    EXPECT_EQ(d.Watermark1.XMarginPercent(), 2) << "2.5 rounds to even";
    EXPECT_EQ(d.Watermark1.YMarginPercent(), 2);
    EXPECT_EQ(d.Watermark1.Shadowmode(), wsnone);
    EXPECT_EQ(d.Watermark1.Alignedto(), waBottomCenter);
    EXPECT_EQ(d.Watermark1.WatermarkFont().Name, "times New Roman");
}

TEST_F(WatermarkDialog, ThePlaceholderMenuWritesIntoTheLineItWasOpenedFor) {
    TBatchWatermarkDLG d;
    // Both image buttons open the same menu, so the dialog has to remember which line the menu was
    // opened for.
    d.show();
    d.Line1->setText("old one");
    d.Line2->setText("old two");
    d.Image2->click();
    EXPECT_EQ(d.PlaceholderTarget(), d.Line2);
    // Triggering an action replaces the whole text of the target line; "old two" is not kept in
    // front of the placeholder.
    d.PopupMenu_AutoCaptions->actions()[1]->trigger();
    EXPECT_EQ(d.Line2->text(), "<<FileDate>>");
    EXPECT_EQ(d.Line1->text(), "old one");
    // trigger() runs the action without closing the menu as a mouse click would, so the test
    // closes it before opening it for the other line.
    d.PopupMenu_AutoCaptions->close();
    d.Image1->click();
    d.PopupMenu_AutoCaptions->actions()[2]->trigger();
    EXPECT_EQ(d.Line1->text(), "<<ExifSummary>>");
    d.PopupMenu_AutoCaptions->close();
}

TEST_F(WatermarkDialog, TheFontButtonChoosesFaceStyleAndSize) {
    TScriptedDialogs dialogs;
    // The answers are laid down before the clicks, since a click opens its dialog and has the
    // answer by the time it returns.
    dialogs->ChooseFont("DejaVu Serif", TFontStyles{fsBold}, 36);
    dialogs->ChooseColor(0x0000FF);
    TBatchWatermarkDLG d;
    d.SpeedButton1->click();
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].FontName, "times New Roman");
    EXPECT_EQ(dialogs->Shown()[0].FontSize, 16) << "21 pixels high";
    EXPECT_EQ(d.FontDialog1.Name, "DejaVu Serif");
    EXPECT_EQ(d.FontDialog1.Size(), 36);
    EXPECT_EQ(d.sFontComboBox1->currentText(), "DejaVu Serif");
    d.Shape_Color->click();
    EXPECT_EQ(d.ShapeColor(), 0x0000FFu);
    EXPECT_EQ(d.FontDialog1.Color, 0x0000FFu);
    // The chosen font has so far reached FontDialog1 and the combo box; ReadControls takes it on
    // into the watermark.
    d.ReadControls();
    EXPECT_EQ(d.Watermark1.WatermarkFont().Size(), 36);
    EXPECT_TRUE(d.Watermark1.WatermarkFont().Style.Contains(fsBold));
}

TEST_F(WatermarkDialog, OkStoresTheValuesAndCallsBackBeforeTheDialogGoes) {
    TScriptedDialogs dialogs;
    TScriptedAnswer answer;
    answer.Kind = TDialogKind::Values;
    // The checks below trace these: opacity 80 gives a Transparence of 20, 1 turns the shadow on,
    // 4 is the bottom right anchor, then come the colour and the font size 18.
    answer.Values = {80, 0, 1, 4, 0x00FFFF, 18};
    // The line break separates the two watermark lines.
    answer.Text = "Sunset\n<<FileName>>";
    answer.SetText = true;
    dialogs->Script(answer);
    // Copies taken inside the callback, because the dialog and its watermark are gone once the
    // call returns.
    std::vector<std::string> seenLines;
    TWatermarkShadowMode seenShadow = wsnone;
    const bool ok = ShowWatermarkOptionsDialog(nullptr, "Watermark Options", [&](QObject* sender) {
        // A failed ASSERT leaves just this lambda, and the test goes on; seenLines would then stay
        // empty and fail its own check.
        ASSERT_NE(BatchWatermarkDLG, nullptr);
        EXPECT_EQ(sender, BatchWatermarkDLG);
        seenLines = BatchWatermarkDLG->Watermark1.WatermarkLines();
        seenShadow = BatchWatermarkDLG->Watermark1.Shadowmode();
        EXPECT_EQ(BatchWatermarkDLG->Watermark1.Alignedto(), waBottomRight);
        EXPECT_EQ(BatchWatermarkDLG->Watermark1.Transparence(), 20u);
        EXPECT_EQ(BatchWatermarkDLG->Watermark1.WatermarkFont().Size(), 18);
        EXPECT_EQ(BatchWatermarkDLG->Watermark1.WatermarkFont().Color, 0x00FFFFu);
        EXPECT_EQ(BatchWatermarkDLG->windowTitle(), "Watermark Options");
    });
    EXPECT_TRUE(ok);
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].Text, "TBatchWatermarkDLG");
    EXPECT_EQ(dialogs->Shown()[0].Caption, "Watermark Options");
    EXPECT_EQ(seenLines, (std::vector<std::string>{"Sunset", "<<FileName>>"}));
    EXPECT_EQ(seenShadow, wsbottomright);
    EXPECT_EQ(BatchWatermarkDLG, nullptr) << "released on close";
    EXPECT_EQ(RegReadInteger(kBatchWatermarkSection, "Transparence", -1), 20);

    // Cancel calls nothing back and stores nothing new.
    dialogs->CancelQuery();
    bool called = false;
    EXPECT_FALSE(ShowWatermarkOptionsDialog(nullptr, "Watermark Options", [&](QObject*) { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_EQ(RegReadInteger(kBatchWatermarkSection, "Transparence", -1), 20);
}

// No scripted answers here: the form itself is shown and its button clicked, which covers the
// order of applying and closing.
TEST_F(WatermarkDialog, TheRealFormsOkButtonCallsBackAndCloses) {
    TBatchWatermarkDLG d;
    d.show();
    int32_t calls = 0;
    d.OnApply = [&](QObject*) {
        ++calls;
        EXPECT_TRUE(d.isVisible()) << "called back before the dialog closes";
    };
    d.Line1->setText("Clicked");
    // click() runs its handlers before it returns, so the callback and the closing can be checked
    // at once.
    d.BitBtn1->click();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());
    // The test does not call ReadControls itself, so the Ok button must have moved the typed text
    // into the watermark.
    EXPECT_EQ(d.Watermark1.WatermarkLines()[0], "Clicked");
}

}  // namespace

// The side panel's palette grids in the started editor: a click makes a swatch's colour
// current, and the palette menu loads, saves, resizes, clears, copies and pastes, and turns
// the palette into the gradient.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "editing/current_gradient.h"
#include "shell/color_panel.h"
#include "shell/color_panel_widget.h"
#include "started_window_test.h"
#include "window_snapshot.h"
#include "shell/colors_area.h"

namespace {

// Drives the side panel's two palette grids through real mouse clicks and menu actions, then
// checks the grids, the shared current colour and the global gradient. File dialogs, value prompts
// and messages are scripted: each answer is queued on the dialogs object before the action that
// asks for it is triggered. Colours are integers with red in the lowest byte, so 0x000000FF is red
// and 0x00FF0000 is blue.
class PaletteGridWindow : public TStartedWindowTest {
protected:
    TPaletteGrid& Grid1() { return *window->ColorsArea().ColorPanel->PaletteGrid1; }
    TPaletteGrid& Grid2() { return *window->ColorsArea().ColorPanel->PaletteGrid2; }
    // The centre of entry i's swatch in the control.
    QPoint SwatchCentre(TPaletteGrid& grid, int32_t i) {
        const TPaletteGridLayout l = grid.Layout();
        // Cells are relative to the layout's offset, so it is added back below: a cell from 10 to
        // 30 with offset 5 has its centre at 25. An index past the last cell throws from at().
        const TRect& r = l.Cells.at(static_cast<size_t>(i));
        return {l.OffsetX + (r.Left + r.Right) / 2, l.OffsetY + (r.Top + r.Bottom) / 2};
    }
};

TEST_F(PaletteGridWindow, ALoadedPalettesSwatchBecomesTheCurrentColour) {
    EXPECT_EQ(Grid2().NumberOfColors(), kRecentColorCount);
    const std::string file = pictures + "warm.zvl";
    {
        // The inner block closes the stream, so the text is flushed to disk before the palette is
        // loaded. Each line is one colour in decimal: 65280 is 0x0000FF00, the green clicked below
        // as entry 1.
        std::ofstream out(file, std::ios::binary);
        out << "255\r\n65280\r\n16711680\r\n8421504\r\n";
    }
    dialogs->ChooseFiles(TDialogKind::OpenFile, {file});
    window->ColorsArea().LoadPalette1->trigger();
    ASSERT_EQ(Grid1().NumberOfColors(), 4);
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].File.Title, "Load a Color Palette");
    EXPECT_EQ(dialogs->Shown()[0].File.Filter, "Zarvo Palette Files|*.zvl");
    window->show();
    Grid1().resize(113, 57);
    QApplication::processEvents();
    QTest::mouseClick(&Grid1(), Qt::LeftButton, {}, SwatchCentre(Grid1(), 1));
    EXPECT_EQ(Grid1().SelectedIndex, 1);
    EXPECT_EQ(Grid1().SelectedColorText, "#00FF00");
    EXPECT_EQ(window->ColorsArea().CurrentColor, 0x0000FF00u);
    // A recent colour clicked takes over and the palette loses its selection.
    window->ColorsArea().AddRecentColor(0x00123456);
    QTest::mouseClick(&Grid2(), Qt::LeftButton, {}, SwatchCentre(Grid2(), 0));
    EXPECT_EQ(window->ColorsArea().CurrentColor, 0x00123456u);
    EXPECT_EQ(Grid1().SelectedIndex, -1);
    // Any other button on the palette opens the menu for it.
    QTest::mouseClick(&Grid1(), Qt::RightButton, {}, SwatchCentre(Grid1(), 2));
    EXPECT_EQ(window->ColorsArea().PalettePopupSource, &Grid1());
    window->ColorsArea().PopupMenu3->close();
    SaveWindowPng(*window->ColorsArea().ColorPanel, std::string(ZT_REVIEW_DIR) + "/palette_grids.png");
}

TEST_F(PaletteGridWindow, MenuSavesResizesClearsAndPastes) {
    Grid1().SetColors({0x000000FF, 0x00FFFFFF, clBtnFace});
    const std::string file = pictures + "out.zvl";
    dialogs->ChooseFiles(TDialogKind::SaveFile, {file});
    window->ColorsArea().SavePalette1->trigger();
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].File.Title, "Save a Color Palette");
    EXPECT_TRUE(dialogs->Shown()[0].File.OverwritePrompt);
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // Entries are written as signed decimals: the system colour clBtnFace, 0x8000000F, has its top
    // bit set and comes out as -2147483633.
    EXPECT_EQ(text, "255\r\n16777215\r\n-2147483633\r\n");

    dialogs->AnswerValues({40});
    window->ColorsArea().ChangenumberofColors1->trigger();
    ASSERT_EQ(Grid1().NumberOfColors(), 40);
    // Only entries 0 to 2 had colours, so the last of the 40 is one that the resize added.
    EXPECT_EQ(Grid1().Colors[39], Grid1().Blankcolor());

    window->ColorsArea().SetCurrentColor(0x00112233);
    window->ColorsArea().Copy1->trigger();
    // The menu is never opened here, so its signal is emitted by hand to refresh which items are
    // enabled.
    emit window->ColorsArea().PopupMenu3->aboutToShow();
    EXPECT_TRUE(window->ColorsArea().Paste1->isEnabled());
    // A different current colour makes the check after the paste meaningful. It is set before the
    // entry is selected because a colour change can drop the selection.
    window->ColorsArea().SetCurrentColor(0);
    Grid1().SetSelectedIndex(5);
    // Normally a right click records which grid the menu acts on; here it is set directly.
    window->ColorsArea().PalettePopupSource = &Grid1();
    window->ColorsArea().Paste1->trigger();
    EXPECT_EQ(Grid1().Colors[5], 0x00112233u);
    EXPECT_EQ(window->ColorsArea().CurrentColor, 0x00112233u);

    window->ColorsArea().Clear1->trigger();
    for (TColor c : Grid1().Colors) EXPECT_EQ(c, Grid1().Blankcolor());
}

TEST_F(PaletteGridWindow, PaletteBecomesTheGradient) {
    Grid1().SetColors({0x000000FF, 0x0000FF00, 0x00FF0000, 0x00808080});
    window->ColorsArea().MakeGradientfrompalettecolors1->trigger();
    ASSERT_EQ(GradientStopCount, 4);
    ASSERT_EQ(CurrentGradient.Colors.size(), 4u);
    EXPECT_EQ(CurrentGradient.Colors[0].rgbtRed, 255);
    EXPECT_EQ(CurrentGradient.Colors[2].rgbtBlue, 255);
    int32_t sum = 0;
    for (int32_t w : CurrentGradient.Widths) sum += w;
    // The stop widths are shares of 100, so they must add up to exactly that however they are
    // divided.
    EXPECT_EQ(sum, 100);
    // More entries than a gradient holds: told, nothing changed.
    Grid1().SetNumberOfColors(51);
    // The refusal shows a message, which needs its answer ready beforehand.
    dialogs->Answer(mrOk);
    window->ColorsArea().MakeGradientfrompalettecolors1->trigger();
    EXPECT_EQ(GradientStopCount, 4);
    EXPECT_EQ(dialogs->MessageTexts().size(), 1u);
}

}  // namespace

// The colour panel on the main window: the current and recent colours and the palette kept
// over a restart, the blend mode within the tables, and the panel rendered for review.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFrame>
#include <QTabWidget>
#include <fstream>

#include "scripted_dialogs.h"
#include "platform/widgets/dialog_controls.h"
#include "editing/tools.h"
#include "editing/window/tools_area.h"
#include "shell/color_panel.h"
#include "shell/color_panel_widget.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "shell/colors_area.h"
#include "shell/program_start.h"
#include "shell/services/app_paths.h"
#include "shell/services/settings_store.h"
#include "shell/single_instance.h"
#include "user_folders.h"
#include "started_window.h"
#include "window_snapshot.h"

namespace {

class ColorPanelWindow : public ::testing::Test {
protected:
    std::unique_ptr<TFormMain_Zarvo> Start() {
        auto window = StartTestWindow();
        return window;
    }
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
};

TEST_F(ColorPanelWindow, ColoursAndPaletteSurviveARestart) {
    {
        auto window = Start();
        EXPECT_EQ(window->ColorsArea().CurrentColor, 0u);  // black by default
        window->ColorsArea().SetCurrentColor(RGB(10, 20, 30));
        EXPECT_EQ(window->ColorsArea().ColorPanel->Shape_Color->toolTip().toStdString(), "R: 10 G: 20 B: 30");
        for (TColor c : {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 0, 0)})
            window->ColorsArea().AddRecentColor(c);
        window->ColorsArea().ColorPanel->PaletteGrid1->SetNumberOfColors(48);
        window->ColorsArea().ColorPanel->PaletteGrid1->Colors[3] = RGB(1, 2, 3);
        const std::vector<TColor> recent(window->ColorsArea().ColorPanel->PaletteGrid2->Colors.begin(),
                                         window->ColorsArea().ColorPanel->PaletteGrid2->Colors.begin() + 3);
        EXPECT_EQ(recent, (std::vector<TColor>{RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 255, 0)}));
        window->ColorsArea().ColorPanel->adjustSize();
        window->ColorsArea().ColorPanel->show();
        SaveWindowPng(*window->ColorsArea().ColorPanel, std::string(ZT_REVIEW_DIR) + "/color_panel.png");
        window->ShutDownEditor();
    }
    EXPECT_EQ(RegReadInteger("Options_Layout", "Work_Color", 0), static_cast<int32_t>(RGB(10, 20, 30)));
    EXPECT_EQ(RegReadInteger("Options_Layout", "custom_palette_colors", 0), 48);
    auto window = Start();
    EXPECT_EQ(window->ColorsArea().CurrentColor, RGB(10, 20, 30));
    EXPECT_EQ(window->ColorsArea().ColorPanel->PaletteGrid1->Colors.size(), 48u);
    EXPECT_EQ(window->ColorsArea().ColorPanel->PaletteGrid1->Colors[3], RGB(1, 2, 3));
    EXPECT_EQ(window->ColorsArea().ColorPanel->PaletteGrid2->Colors[0], RGB(255, 0, 0));
    window->ShutDownEditor();
}

TEST_F(ColorPanelWindow, ADamagedPaletteFileLeavesTheGridAsItWas) {
    InitAppPaths();
    std::ofstream(LastPalette1File) << "255\nnot a colour\n";
    auto window = Start();
    EXPECT_EQ(window->ColorsArea().ColorPanel->PaletteGrid1->Colors,
              std::vector<TColor>(kDefaultPalette.begin(), kDefaultPalette.end()));
    window->ShutDownEditor();
}

TEST_F(ColorPanelWindow, TheBlendModeStaysWithinTheTables) {
    auto window = Start();
    window->ColorsArea().SetColorBlendMode(6);
    const tblendarray six = window->ColorsArea().ColorBlendTable;
    window->ColorsArea().SetColorBlendMode(-3);
    EXPECT_EQ(window->ColorsArea().ColorBlendMode, 0);
    EXPECT_NE(window->ColorsArea().ColorBlendTable, six);
    window->ColorsArea().SetColorBlendMode(40);
    EXPECT_EQ(window->ColorsArea().ColorBlendMode, 21);
    EXPECT_EQ(window->ColorsArea().ColorPanel->ComboBox_ColorBlendMode->currentIndex(), 21);
    window->ColorsArea().SetColorBlendMode(6);
    window->ColorsArea().SetColorBlendMode(7);  // computed per pixel: the table stays
    EXPECT_EQ(window->ColorsArea().ColorBlendTable, six);
    window->ShutDownEditor();
}

TEST_F(ColorPanelWindow, TheSidePanelKeepsItsSideOverARestart) {
    {
        auto window = Start();
        EXPECT_TRUE(window->ColorsArea().SidePanelAtLeft());
        EXPECT_EQ(window->ColorsArea().ColorPanel->ComboBox_ColorBlendMode->itemText(8).toStdString(), "Hue&Sat.");
        window->ColorsArea().AlignSidePanel(false);
        window->ShutDownEditor();
    }
    EXPECT_EQ(RegReadInteger("Options_Layout", "ColorPanel_Align", 1), 0);
    auto window = Start();
    EXPECT_FALSE(window->ColorsArea().SidePanelAtLeft());
    window->ShutDownEditor();
}

struct TPickCase {
    int32_t Mode;   // the paint mode a colour is picked in
    int32_t After;  // the paint mode after the pick
};

// A colour picked while painting with a texture or a retouch kind other than the eye colour
// is painted with: the editor goes back to colour painting and shows its page. While painting
// eyes, the colour made light enough becomes the eye colour, its box shows it and the eye
// palette's swatch is no longer chosen.
TEST_F(ColorPanelWindow, PickingAColourReturnsToColourPaintingOrSetsTheEyeColour) {
    auto window = Start();
    TToolsArea& tools = window->ToolsArea();
    const TPickCase cases[] = {{kPaintModeColor, kPaintModeColor},
                               {kPaintModeTexture, kPaintModeColor},
                               {kPaintModeRetouch, kPaintModeRetouch},
                               {kPaintModeRetouch + 1, kPaintModeColor},
                               {12, kPaintModeColor}};
    TColor pick = RGB(20, 40, 10);
    for (const TPickCase& k : cases) {
        SCOPED_TRACE(k.Mode);
        tools.SetPaintMode(k.Mode);
        ASSERT_EQ(CurrentPaintMode, k.Mode);
        tools.PaletteGrid_eyecolor->SetSelectedIndex(1);
        tools.PaletteGrid_eyecolorMouseUp();
        const TColor eye = window->ColorsArea().EyeColor;
        ASSERT_EQ(eye, tools.PaletteGrid_eyecolor->SelectedColor);
        EXPECT_EQ(tools.Shape_EyeColor->palette().color(QPalette::Window),
                  QColor(GetRValue(eye), GetGValue(eye), GetBValue(eye)))
            << "the box shows the swatch clicked";
        // Picked from the palette, as a click on a swatch does.
        window->ColorsArea().ColorPanel->PaletteGrid1->Colors[0] = pick;
        window->ColorsArea().ColorPanel->PaletteGrid1->SetSelectedIndex(0);
        window->ColorsArea().PaletteGrid1MouseUp(Qt::LeftButton, 0, 0);
        EXPECT_EQ(window->ColorsArea().CurrentColor, pick);
        EXPECT_EQ(CurrentPaintMode, k.After);
        EXPECT_EQ(tools.PageControl_EditMode->currentIndex(), k.After == kPaintModeColor ? 0 : 2);
        if (k.Mode == kPaintModeRetouch) {
            EXPECT_EQ(window->ColorsArea().EyeColor, LightenForEyeColor(pick));
            EXPECT_NE(window->ColorsArea().EyeColor, pick) << "a dark colour is lightened";
            EXPECT_EQ(tools.Shape_EyeColor->palette().color(QPalette::Window),
                      QColor(GetRValue(LightenForEyeColor(pick)), GetGValue(LightenForEyeColor(pick)),
                             GetBValue(LightenForEyeColor(pick))));
            EXPECT_EQ(tools.PaletteGrid_eyecolor->SelectedIndex, -1);
        } else {
            EXPECT_EQ(window->ColorsArea().EyeColor, eye);
            EXPECT_EQ(tools.PaletteGrid_eyecolor->SelectedIndex, 1);
        }
        pick += 0x000101;
    }
    window->ShutDownEditor();
}

// The work colour comes back at start before the paint mode does: a texture painter starts
// painting with the texture.
TEST_F(ColorPanelWindow, TheLastPaintModeSurvivesARestartWithItsWorkColour) {
    RegWriteInteger("general_settings", "Last_EditMode", kPaintModeTexture);
    RegWriteInteger("Options_Layout", "Work_Color", static_cast<int32_t>(RGB(200, 10, 10)));
    auto window = Start();
    EXPECT_EQ(window->ColorsArea().CurrentColor, RGB(200, 10, 10));
    EXPECT_EQ(CurrentPaintMode, kPaintModeTexture);
    window->ShutDownEditor();
    CurrentPaintMode = kPaintModeColor;
}

}  // namespace

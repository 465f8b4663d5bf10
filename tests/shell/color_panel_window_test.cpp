// The colour panel on the main window: the current and recent colours and the palette kept
// over a restart, the blend mode within the tables, and the panel rendered for review.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFrame>
#include <fstream>

#include "scripted_dialogs.h"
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

}  // namespace

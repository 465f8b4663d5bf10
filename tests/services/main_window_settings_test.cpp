// The main window's settings: defaults when nothing is stored, a full round trip, and the
// rules that keep stored values sane.
#include "shell/services/main_window_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "shell/services/app_paths.h"
#include "shell/services/settings_store.h"
#include "user_folders.h"

namespace {

// Each test fills a settings struct or writes single registry-style values, then lets
// LoadMainWindowSettings fill a struct and checks the outcome. The fixture gives every test its
// own settings folder, so nothing stored by one test reaches the next. SaveMainWindowSettings and
// the direct RegWrite calls feed the same store, which lets the tests plant values that a normal
// save would not produce. The plug-in colours are also tested without a store, through the
// conversion from a stored real to an unsigned 32-bit number.
class MainWindowSettings : public ::testing::Test {
protected:
    TTestUserFolders folders;
};

// Two kinds of fallback are checked here: some fields keep what the caller put in the struct
// before the load, the others end up at fixed defaults.
TEST_F(MainWindowSettings, NothingStoredGivesTheDefaultsAndTheCurrentValues) {
    TMainWindowSettings s;
    s.AutoCropTolerance = 12;   // "current" values stay
    s.SmoothZoom = false;
    s.CustomPaletteColors = 48;
    // These three folders are globals that serve as the fallback for the last used selection,
    // frame and layer folders. They keep these values after the test ends.
    SelectionFramesDir = "/sel/";
    PictureFramesDir = "/frames/";
    ObjectsDir = "/objects/";
    LoadMainWindowSettings(s);
    EXPECT_EQ(s.AutoCropTolerance, 12);
    EXPECT_FALSE(s.SmoothZoom);
    EXPECT_EQ(s.CustomPaletteColors, 48);
    // From here on the fields were not set before the load, so the expected values are the
    // built-in defaults.
    EXPECT_TRUE(s.FloatingWindowsAnchor);
    EXPECT_FALSE(s.ToolsWindowVisible);
    EXPECT_EQ(s.GridStepX, 20);
    EXPECT_TRUE(s.SidePanelLeft);
    EXPECT_EQ(s.PluginForeColor, 0xFF000000u);
    EXPECT_EQ(s.PluginBackColor, 0xFFFFFFFFu);
    EXPECT_EQ(s.LastSelectionsFolder, "/sel/");
    EXPECT_EQ(s.LastFramesFolder, "/frames/");
    EXPECT_EQ(s.LastPNGLayersFolder, "/objects/");
    // No folder global stands behind the texture folder, so it stays empty.
    EXPECT_EQ(s.LastTextureFolder, "");
}

// The numbers within a group differ from one another, so two settings stored under each other's
// name would show up as swapped values.
TEST_F(MainWindowSettings, EverySettingSurvivesARestart) {
    TMainWindowSettings s;
    // The plug-in folder must exist on disk, since a stored folder that is missing loads as an
    // empty string; the test's own root folder serves for that.
    s.PluginFolder = folders.Root();
    s.AutoCropTolerance = 7;
    s.PanelContainerW = 215;
    s.ToolBarFileLeft = 3, s.ToolBarFileTop = 4, s.ToolBarEditLeft = 5, s.ToolBarEditTop = 6;
    s.ToolBarBatchLeft = 8, s.ToolBarBatchTop = 9;
    s.ShowToolbarFile = false, s.ShowToolbarCorrection = false, s.ShowToolbarBatch = true;
    s.FloatingWindowsAnchor = false;
    s.ToolsWindowVisible = s.LayersWindowVisible = s.HistogramWindowVisible = true;
    s.GradientsWindowVisible = s.TexturesWindowVisible = true;
    s.WorkColor = 0x00123456;
    // Both plug-in colours lie above 0x7FFFFFFF. Read as a signed 32-bit number, 0xFE010203 would
    // be -33488381 instead of 4261478915.
    s.PluginForeColor = 0xFE010203u;
    s.PluginBackColor = 0x80000001u;
    s.LastTextureFolder = "/t", s.LastGradientsFolder = "/g", s.LastBrushesFolder = "/b";
    s.LastProjectsFolder = "/p", s.LastFilesFolder = "/f", s.LastObjectsFolder = "/o";
    s.LastSelectionsFolder = "/s", s.LastFramesFolder = "/fr", s.LastPNGLayersFolder = "/png";
    s.LastEditMode = 2, s.TextAntialias = 1, s.SmoothZoom = false, s.GridStepX = 7, s.GridStepY = 9;
    s.PictureCentered = false, s.ShowProjectPreviews = false, s.SidePanelLeft = false;
    s.SaveDialogStyle = 1, s.CustomPaletteColors = 64, s.HasRulers = true, s.SkinEnabled = false;
    SaveMainWindowSettings(s);
    // Loading into a fresh struct matters: a field that was never stored would show its default
    // here and not the value set above.
    TMainWindowSettings back;
    LoadMainWindowSettings(back);
    EXPECT_EQ(back.PluginFolder, s.PluginFolder);
    EXPECT_EQ(std::tie(back.AutoCropTolerance, back.PanelContainerW, back.ToolBarFileLeft, back.ToolBarFileTop,
                       back.ToolBarEditLeft, back.ToolBarEditTop, back.ToolBarBatchLeft, back.ToolBarBatchTop),
              std::make_tuple(7, 215, 3, 4, 5, 6, 8, 9));
    EXPECT_EQ(std::tie(back.ShowToolbarFile, back.ShowToolbarCorrection, back.ShowToolbarBatch,
                       back.FloatingWindowsAnchor, back.ToolsWindowVisible, back.LayersWindowVisible,
                       back.HistogramWindowVisible, back.GradientsWindowVisible, back.TexturesWindowVisible),
              std::make_tuple(false, false, true, false, true, true, true, true, true));
    EXPECT_EQ(back.WorkColor, 0x00123456u);
    EXPECT_EQ(back.PluginForeColor, 0xFE010203u);
    EXPECT_EQ(back.PluginBackColor, 0x80000001u);
    EXPECT_EQ(std::tie(back.LastTextureFolder, back.LastGradientsFolder, back.LastBrushesFolder,
                       back.LastProjectsFolder, back.LastFilesFolder, back.LastObjectsFolder,
                       back.LastSelectionsFolder, back.LastFramesFolder, back.LastPNGLayersFolder),
              std::make_tuple("/t", "/g", "/b", "/p", "/f", "/o", "/s", "/fr", "/png"));
    EXPECT_EQ(std::tie(back.LastEditMode, back.TextAntialias, back.GridStepX, back.GridStepY, back.CustomPaletteColors),
              std::make_tuple(2, 1, 7, 9, 64));
    EXPECT_EQ(std::tie(back.SmoothZoom, back.PictureCentered, back.ShowProjectPreviews, back.SidePanelLeft,
                       back.HasRulers, back.SkinEnabled),
              std::make_tuple(false, false, false, false, true, false));
    EXPECT_EQ(back.SaveDialogStyle, 1);
    // The plug-in colours are stored as the exact unsigned numbers, not their signed reading.
    EXPECT_EQ(RegReadFloat("Options_Layout", "Plugin_forecolor", 0), 4261478915.0);
    // A panel that is not on the left is stored as 0. The fallback 9 is a value the save does not
    // write here, so a missing entry cannot pass.
    EXPECT_EQ(RegReadInteger("Options_Layout", "ColorPanel_Align", 9), 0);
}

TEST_F(MainWindowSettings, StoredValuesAreKeptSane) {
    struct Case {
        int32_t stored;
        int32_t gridStep;
    };
    // Grid steps below 1 are raised to 1, so both 0 and -5 load as 1, while 33 passes unchanged.
    for (const Case c : {Case{0, 1}, Case{-5, 1}, Case{1, 1}, Case{33, 33}}) {
        RegWriteInteger("painting", "gridstepx", c.stored);
        RegWriteInteger("painting", "gridstepy", c.stored);
        TMainWindowSettings s;
        LoadMainWindowSettings(s);
        EXPECT_EQ(s.GridStepX, c.gridStep) << c.stored;
        EXPECT_EQ(s.GridStepY, c.gridStep) << c.stored;
    }
    // Only the stored value 1 puts the panel on the left; 0 and 2 both load as not left, although
    // a missing value means left.
    for (const auto& [stored, left] : {std::pair{1, true}, std::pair{2, false}, std::pair{0, false}}) {
        RegWriteInteger("Options_Layout", "ColorPanel_Align", stored);
        TMainWindowSettings s;
        LoadMainWindowSettings(s);
        EXPECT_EQ(s.SidePanelLeft, left) << stored;
    }
    // Only the low 8 bits of the dialog style count.
    RegWriteInteger("Options_Layout", "SaveDialog_Style", 258);
    RegWriteString("PHP_Plugins", "Folder", folders.Root() + "no such folder");
    TMainWindowSettings s;
    LoadMainWindowSettings(s);
    // 258 is 256 + 2, so its low 8 bits leave 2.
    EXPECT_EQ(s.SaveDialogStyle, 2);
    // The folder named above does not exist, so its path is dropped rather than handed on.
    EXPECT_EQ(s.PluginFolder, "");
}

// The real is first rounded to a 64-bit integer and then cut to its low 32 bits. So 4294967301
// leaves 5, -1 has all bits set and gives 0xFFFFFFFF, and the 64-bit maximum reached by 1e300 also
// ends in 32 set bits. A value that is not a number gives 0.
TEST(PluginColors, StoredRealsComeBackRoundedToTheirLow32Bits) {
    EXPECT_EQ(PluginColorFromStored(4278190080.0), 0xFF000000u);
    EXPECT_EQ(PluginColorFromStored(4294967295.0), 0xFFFFFFFFu);
    EXPECT_EQ(PluginColorFromStored(4294967296.0 + 5), 5u);
    EXPECT_EQ(PluginColorFromStored(2.5), 2u);   // halves to even
    EXPECT_EQ(PluginColorFromStored(3.5), 4u);
    EXPECT_EQ(PluginColorFromStored(-1.0), 0xFFFFFFFFu);
    EXPECT_EQ(PluginColorFromStored(std::nan("")), 0u);
    EXPECT_EQ(PluginColorFromStored(1e300), 0xFFFFFFFFu);  // saturated at the 64-bit maximum
}

}  // namespace

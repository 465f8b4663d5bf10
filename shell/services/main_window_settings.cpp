/*
 * Moves the main window's settings between a plain struct and the settings store, one stored value
 * per field. Loading overwrites the struct in place, and many fields pass their present value as
 * the default, so the caller should fill in the struct before the call. Some stored values are
 * checked or narrowed on the way in; saving writes the fields as they stand. The two functions
 * share no table of names, so a section or key changed in one must be changed in the other too.
 */
#include "shell/services/main_window_settings.h"

#include <cmath>
#include <filesystem>

#include "platform/arith.h"
#include "shell/services/app_paths.h"
#include "shell/services/settings_store.h"

namespace {

// Both functions use these section names; a different text here would no longer find the values
// already stored.
constexpr char kLayout[] = "Options_Layout";
constexpr char kGeneral[] = "general_settings";

// Turns the store's output parameter into a return value, so that strings can be assigned in one
// line like the numbers and flags below.
std::string ReadString(const char* section, const char* name, const std::string& defaultValue) {
    std::string value;
    RegReadString(section, name, defaultValue, value);
    return value;
}

}  // namespace

uint32_t PluginColorFromStored(double stored) {
    // Round64 gives 0 for NaN and saturates beyond the 64-bit range.
    return static_cast<uint32_t>(static_cast<uint64_t>(Round64(stored)));
}

void LoadMainWindowSettings(TMainWindowSettings& s) {
    s.PluginFolder = ReadString("PHP_Plugins", "Folder", "");
    // The overload with an error code does not throw: a path that cannot be examined counts as no
    // folder. The name is then cleared, and the next save stores the empty name in place of the
    // old one.
    std::error_code error;
    if (!s.PluginFolder.empty() && !std::filesystem::is_directory(s.PluginFolder, error)) s.PluginFolder.clear();
    // Passing the field itself as the default is what keeps the caller's value when nothing is
    // stored.
    s.AutoCropTolerance = RegReadInteger("Options_General", "Tolerance_AutoCrop", s.AutoCropTolerance);
    s.PanelContainerW = RegReadInteger(kLayout, "Panel_Container_W", s.PanelContainerW);
    s.ToolBarFileLeft = RegReadInteger(kLayout, "ToolBar_MenuFile.Left", s.ToolBarFileLeft);
    s.ToolBarFileTop = RegReadInteger(kLayout, "ToolBar_MenuFile.top", s.ToolBarFileTop);
    s.ToolBarEditLeft = RegReadInteger(kLayout, "ToolBar_MenuEdit.Left", s.ToolBarEditLeft);
    s.ToolBarEditTop = RegReadInteger(kLayout, "ToolBar_MenuEdit.top", s.ToolBarEditTop);
    s.ToolBarBatchLeft = RegReadInteger(kLayout, "ToolBar_MenuBatch.Left", s.ToolBarBatchLeft);
    s.ToolBarBatchTop = RegReadInteger(kLayout, "ToolBar_MenuBatch.top", s.ToolBarBatchTop);
    s.ShowToolbarFile = RegReadBool(kLayout, "ShowToolbar_File", s.ShowToolbarFile);
    s.ShowToolbarCorrection = RegReadBool(kLayout, "ShowToolbar_Correction", s.ShowToolbarCorrection);
    s.ShowToolbarBatch = RegReadBool(kLayout, "ShowToolbar_Batch", s.ShowToolbarBatch);
    // From here to the plug-in colours the defaults are fixed: a missing value gives the anchor
    // on, the floating windows hidden and a work colour of 0, whatever the struct held before the
    // call.
    s.FloatingWindowsAnchor = RegReadBool(kLayout, "FloatingWindows_Anchor", true);
    s.ToolsWindowVisible = RegReadBool(kLayout, "FloatingWindows_Visible_Tools", false);
    s.LayersWindowVisible = RegReadBool(kLayout, "FloatingWindows_Visible_Layers", false);
    s.HistogramWindowVisible = RegReadBool(kLayout, "FloatingWindows_Visible_Histogram", false);
    s.GradientsWindowVisible = RegReadBool(kLayout, "FloatingWindows_Visible_Gradients", false);
    s.TexturesWindowVisible = RegReadBool(kLayout, "FloatingWindows_Visible_Textures", false);
    s.WorkColor = static_cast<TColor>(RegReadInteger(kLayout, "Work_Color", 0));
    // The defaults are the unsigned values of 0xFF000000 and 0xFFFFFFFF, written as reals because
    // the colours are stored that way.
    s.PluginForeColor = PluginColorFromStored(RegReadFloat(kLayout, "Plugin_forecolor", 4278190080.0));
    s.PluginBackColor = PluginColorFromStored(RegReadFloat(kLayout, "Plugin_backcolor", 4294967295.0));
    s.LastTextureFolder = ReadString(kGeneral, "LastFolder_Texture", "");
    s.LastGradientsFolder = ReadString(kGeneral, "LastFolder_Gradients", "");
    s.LastBrushesFolder = ReadString(kGeneral, "LastFolder_Brushes", "");
    s.LastProjectsFolder = ReadString(kGeneral, "LastFolder_Projects", "");
    s.LastFilesFolder = ReadString(kGeneral, "LastFolder_Files", "");
    s.LastObjectsFolder = ReadString(kGeneral, "LastFolder_Objects", "");
    // These three defaults are read when the function runs, so the program folders must be set
    // before the settings are loaded.
    s.LastSelectionsFolder = ReadString(kGeneral, "LastFolder_Selections", SelectionFramesDir);
    s.LastFramesFolder = ReadString(kGeneral, "LastFolder_Frames", PictureFramesDir);
    s.LastPNGLayersFolder = ReadString(kGeneral, "LastFolder_PNGLayers", ObjectsDir);
    s.LastEditMode = RegReadInteger(kGeneral, "Last_EditMode", s.LastEditMode);
    s.TextAntialias = RegReadInteger("Text_antialias", "value", 0);
    s.SmoothZoom = RegReadBool(kLayout, "Smoothed_Zoom", s.SmoothZoom);
    // A stored step of 0 or below becomes 1, so code that divides by the step or advances by it
    // gets a positive number.
    s.GridStepX = std::max(1, RegReadInteger("painting", "gridstepx", 20));
    s.GridStepY = std::max(1, RegReadInteger("painting", "gridstepy", 20));
    s.PictureCentered = RegReadBool(kLayout, "Picture_Centered", s.PictureCentered);
    s.ShowProjectPreviews = RegReadBool(kLayout, "Show_ProjectsPreviews", true);
    // Only 1 means left: a stored 0, 2 or -1 puts the panel at the right, and a missing value puts
    // it at the left.
    s.SidePanelLeft = RegReadInteger(kLayout, "ColorPanel_Align", 1) == 1;
    // The mask keeps the low byte, so a stored 259 becomes 3 and -1 becomes 255; what the save
    // writes is already within 0..255 and comes back unchanged.
    s.SaveDialogStyle = static_cast<uint8_t>(RegReadInteger(kLayout, "SaveDialog_Style", s.SaveDialogStyle) & 0xFF);
    s.CustomPaletteColors = RegReadInteger(kLayout, "custom_palette_colors", s.CustomPaletteColors);
    s.HasRulers = RegReadBool(kLayout, "HasRulers", false);
    s.SkinEnabled = RegReadBool(kLayout, "Skin_Enabled", s.SkinEnabled);
}

// Writes every field of the struct, including those whose values came from defaults, so after one
// save the load's defaults no longer apply to these keys. A new field needs a line both here and
// in the load, with the same section, key and kind of value.
void SaveMainWindowSettings(const TMainWindowSettings& s) {
    RegWriteString("PHP_Plugins", "Folder", s.PluginFolder);
    RegWriteInteger(kLayout, "ToolBar_MenuFile.Left", s.ToolBarFileLeft);
    RegWriteInteger(kLayout, "ToolBar_MenuFile.top", s.ToolBarFileTop);
    RegWriteInteger(kLayout, "ToolBar_MenuEdit.Left", s.ToolBarEditLeft);
    RegWriteInteger(kLayout, "ToolBar_MenuEdit.top", s.ToolBarEditTop);
    RegWriteInteger(kLayout, "ToolBar_MenuBatch.Left", s.ToolBarBatchLeft);
    RegWriteInteger(kLayout, "ToolBar_MenuBatch.top", s.ToolBarBatchTop);
    RegWriteBool(kLayout, "ShowToolbar_File", s.ShowToolbarFile);
    RegWriteBool(kLayout, "ShowToolbar_Correction", s.ShowToolbarCorrection);
    RegWriteBool(kLayout, "ShowToolbar_Batch", s.ShowToolbarBatch);
    RegWriteString(kGeneral, "LastFolder_Texture", s.LastTextureFolder);
    RegWriteString(kGeneral, "LastFolder_Gradients", s.LastGradientsFolder);
    RegWriteString(kGeneral, "LastFolder_Brushes", s.LastBrushesFolder);
    RegWriteString(kGeneral, "LastFolder_Projects", s.LastProjectsFolder);
    RegWriteString(kGeneral, "LastFolder_Files", s.LastFilesFolder);
    RegWriteString(kGeneral, "LastFolder_Objects", s.LastObjectsFolder);
    RegWriteString(kGeneral, "LastFolder_Selections", s.LastSelectionsFolder);
    RegWriteString(kGeneral, "LastFolder_Frames", s.LastFramesFolder);
    RegWriteString(kGeneral, "LastFolder_PNGLayers", s.LastPNGLayersFolder);
    RegWriteInteger(kGeneral, "Last_EditMode", s.LastEditMode);
    RegWriteInteger("Text_antialias", "value", s.TextAntialias);
    // The steps are written without a lower limit; the limit of 1 is applied when they are read
    // back.
    RegWriteInteger("painting", "gridstepx", s.GridStepX);
    RegWriteInteger("painting", "gridstepy", s.GridStepY);
    RegWriteInteger("Options_General", "Tolerance_AutoCrop", s.AutoCropTolerance);
    RegWriteInteger(kLayout, "Panel_Container_W", s.PanelContainerW);
    RegWriteInteger(kLayout, "Work_Color", static_cast<int32_t>(s.WorkColor));
    // Exact unsigned numbers, not the signed reading of the same bits.
    RegWriteFloat(kLayout, "Plugin_forecolor", static_cast<double>(s.PluginForeColor));
    // A double holds every 32-bit unsigned number exactly, so PluginColorFromStored recovers the
    // same bits.
    RegWriteFloat(kLayout, "Plugin_backcolor", static_cast<double>(s.PluginBackColor));
    RegWriteBool(kLayout, "Skin_Enabled", s.SkinEnabled);
    RegWriteBool(kLayout, "Picture_Centered", s.PictureCentered);
    RegWriteBool(kLayout, "FloatingWindows_Anchor", s.FloatingWindowsAnchor);
    RegWriteBool(kLayout, "FloatingWindows_Visible_Tools", s.ToolsWindowVisible);
    RegWriteBool(kLayout, "FloatingWindows_Visible_Layers", s.LayersWindowVisible);
    RegWriteBool(kLayout, "FloatingWindows_Visible_Histogram", s.HistogramWindowVisible);
    RegWriteBool(kLayout, "FloatingWindows_Visible_Gradients", s.GradientsWindowVisible);
    RegWriteBool(kLayout, "FloatingWindows_Visible_Textures", s.TexturesWindowVisible);
    RegWriteBool(kLayout, "Smoothed_Zoom", s.SmoothZoom);
    RegWriteBool(kLayout, "Show_ProjectsPreviews", s.ShowProjectPreviews);
    // Must stay 1 for left, the one value the load recognises as that side.
    RegWriteInteger(kLayout, "ColorPanel_Align", s.SidePanelLeft ? 1 : 0);
    RegWriteInteger(kLayout, "SaveDialog_Style", s.SaveDialogStyle);
    RegWriteInteger(kLayout, "custom_palette_colors", s.CustomPaletteColors);
    RegWriteBool(kLayout, "HasRulers", s.HasRulers);
}

// The menus, tool bars and pop-ups of the started window against the program's table of
// items: caption, object name, shortcut, whether shown and whether usable, without a picture
// and with one. A missing item, a wrong shortcut or a hidden item that shows fails here.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidgetAction>
#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

#include "commands/window/adjustment_dialog.h"
#include "commands/window/filter_dialog.h"
#include "commands/window/transform_dialog.h"
#include "editing/document.h"
#include "editing/picture_selections.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "commands/window/commands_area.h"
#include "commands/window/plugins_area.h"
#include "editing/window/editing_area.h"
#include "editing/window/layers_area.h"
#include "editing/window/objects_area.h"
#include "editing/window/selection_area.h"
#include "editing/window/tools_area.h"
#include "shell/batch_menu_area.h"
#include "shell/canvas_view.h"
#include "shell/floating_area.h"
#include "shell/import_area.h"
#include "shell/options_area.h"
#include "shell/output_area.h"
#include "shell/projects_area.h"
#include "shell/rulers_area.h"
#include "shell/work_area_menus.h"
#include "shell/picture_info_window.h"
#include "started_window_test.h"

namespace {

// One item as a person meets it.
struct TShownItem {
    // Taken from the action's objectName. Names are not unique in the window: "Negative1" stands
    // for both "Color/Negative.." and "Process/Negative". So an item is looked up by its path, and
    // the name is merely compared once the item is found.
    std::string Name;
    // The text QKeySequence::toString gives by default, which is the portable form, so
    // "Ctrl+Shift+A" reads the same whatever the platform or language. An item without a shortcut
    // gives an empty string.
    std::string Shortcut;
    // For a menu item this is its own flag combined with the flags of the menus above it. For a
    // bar's button it is the action's flag alone, so hiding a whole bar does not change it.
    bool Visible = true;
    bool Enabled = true;  // the item and every menu or bar it sits in
};

using TItemMap = std::map<std::string, TShownItem>;

// Drops the '&' that marks an accelerator, so a table path can be written as the caption is read:
// "&Copy" becomes "Copy". The text is copied first because QString::remove changes the string it
// is called on. An escaped "&&" loses both signs too, so a path in the table must hold no '&'.
std::string Plain(const QString& text) { return QString(text).remove('&').toStdString(); }

// A second item of one caption in one menu is told apart by its number.
template <typename TMap>
std::string UniqueKey(const TMap& items, const std::string& path) {
    // The numbers follow the order in which a menu lists its items. ShownItems and Actions must
    // therefore walk a menu in the same order and skip the same entries, or one key would mean two
    // different items. It is a template because the two maps hold different values, a TShownItem
    // in one and a QAction pointer in the other.
    std::string key = path;
    // The first item keeps the bare path and the count starts at 2. In "Filters/Sharpen , Blur"
    // the first "Soft.." is stored as it is and the next one becomes "Filters/Sharpen ,
    // Blur/Soft.. #2". The map is not changed here, so the caller has to insert the key before
    // asking for another.
    for (int n = 2; items.count(key); ++n) key = path + " #" + std::to_string(n);
    return key;
}

// Goes down through the submenus and records the leaves. The two flags come in as the combined
// state of everything above this menu and are passed on by value, so a disabled submenu affects
// its own branch and not its neighbours. A submenu gets no entry of its own: its caption shows up
// as a part of its items' paths.
void WalkMenu(QMenu* menu, const std::string& path, bool enabled, bool visible, TItemMap& items) {
    for (QAction* a : menu->actions()) {
        // Separators and actions that host a widget are not commands with a caption to compare.
        // Actions() leaves out the same two sorts, which keeps the keys of both maps in step.
        if (a->isSeparator() || qobject_cast<QWidgetAction*>(a)) continue;
        const std::string here = path + "/" + Plain(a->text());
        // QAction::isEnabled speaks for the action alone, and a disabled parent menu does not
        // clear it. Combining it with the parents' state gives what a person meets: an enabled
        // item in a menu that cannot be opened counts as off.
        const bool on = enabled && a->isEnabled();
        const bool shown = visible && a->isVisible();
        // An action that opens a submenu is followed and not recorded, so the table needs no row
        // for "Exposure/Quick Adjustments" itself. A submenu without items leaves no trace in the
        // map.
        if (a->menu()) {
            WalkMenu(a->menu(), here, on, shown, items);
            continue;
        }
        // Emplace does not overwrite an existing entry, so without UniqueKey a second item of the
        // same caption would silently vanish from the map and its table row would be reported as
        // missing.
        items.emplace(UniqueKey(items, here), TShownItem{a->objectName().toStdString(), a->shortcut().toString().toStdString(), shown, on});
    }
}

// Gathers the state of the window at this moment from three sources under one kind of key: the
// menu bar, the three pop-ups and the tool bars. The result is a copy of plain values, so it has
// to be taken again after anything that may change an item, such as opening a picture.
TItemMap ShownItems(TFormMain_Zarvo& w) {
    TItemMap items;
    // The first part of the path is the caption of the menu on the bar, and that menu's own flags
    // start the chain. When a whole menu is switched off, its items all come out as off.
    for (QAction* a : w.menuBar()->actions())
        if (a->menu()) WalkMenu(a->menu(), Plain(a->text()), a->isEnabled(), a->isVisible(), items);
    // The pop-ups do not hang on the menu bar, so they are fetched from the areas that own them
    // and keyed by object name, as in "PopupMenu6/Zoom In". No action stands above them, so the
    // walk starts with both flags true. That lets a pop-up row be On without a picture where the
    // same item under "Object" is Off.
    for (QMenu* popup : {w.WorkAreaMenus().PopupMenu6, w.CommandsArea().PopupMenu1, w.CommandsArea().PopupMenu_Object})
        if (popup) WalkMenu(popup, popup->objectName().toStdString(), true, true, items);
    // findChildren searches the whole tree below the window, so a bar is found wherever it is
    // docked or nested. Its object name becomes the first part of the path, as in
    // "ToolBar_MenuFile/Undo", and renaming a bar breaks its rows.
    for (QToolBar* bar : w.findChildren<QToolBar*>())
        for (QAction* a : bar->actions()) {
            // Bars are read flat. A button with a menu, such as "ToolBar_MenuEdit/Smart Flash", is
            // recorded as an item of its own and its menu is not walked, unlike a submenu in
            // WalkMenu.
            if (a->isSeparator() || qobject_cast<QWidgetAction*>(a)) continue;
            const std::string here = bar->objectName().toStdString() + "/" + Plain(a->text());
            // The bar's enabled state is combined with the action's, but its visibility is left
            // out: whether a person has switched a bar off does not count as a hidden item.
            items.emplace(UniqueKey(items, here), TShownItem{a->objectName().toStdString(), a->shortcut().toString().toStdString(),
                                           a->isVisible(), bar->isEnabled() && a->isEnabled()});
        }
    return items;
}

// Prints the whole map in key order, one item a line, for the message of a missing row, so that a
// changed caption can be spotted beside the expected one. A line looks like "  Auto/Quick Fix |
// QuickFix1 | Shift+Q | shown | on".
std::string Listing(const TItemMap& items) {
    std::ostringstream out;
    for (const auto& [path, item] : items)
        out << "  " << path << " | " << item.Name << " | " << item.Shortcut << " | " << (item.Visible ? "shown" : "hidden")
            << " | " << (item.Enabled ? "on" : "off") << "\n";
    return out.str();
}

// Unscoped on purpose of use: the rows can say Off and On without a prefix, which keeps the two
// columns short and apart from the true or false of the shown column.
enum TState : uint8_t { Off, On };

// What an item runs: a handler of the window (one that several items share may tell them
// apart by the item's "Tag"), a command or dialog by its number, the item it copies (a pop-up
// copy of a menu), something else it is connected to, or nothing yet because the issue named
// builds it.
enum class TRunKind : uint8_t { Slot, Tagged, Twin, Quick, Adjust, Transform, Filter, Wired, Opens, Pending };
// A handler: the area that owns it and its member.
using THandler = THandlerId;
// What a row promises about its item. Kind decides which of the other members count; the rest keep
// their defaults. The small functions below build it, so a row cannot easily give a value that
// does not belong to its kind.
struct TRuns {
    TRunKind Kind;
    // Filled in for Slot and Tagged rows. In the other kinds it stays a default THandler.
    THandler Handler = {};
    // Its meaning depends on Kind: the expected "Tag" for Tagged, and the command or dialog number
    // for Quick, Adjust, Transform and Filter. The same number means different things there:
    // Quick(2), Adjust(2), Transform(2) and Filter(2) all occur in the table and are four separate
    // checks.
    int32_t Id = 0;
    // The table path of the item that is copied, set for Twin rows and null otherwise. The rows
    // pass string literals, so the pointer stays valid for the whole run.
    const char* Twin = nullptr;
};
// The area's class is deduced from the member pointer, and HandlerId turns the pointer into a
// THandler that no longer depends on that class. That is how handlers of different areas fit into
// one array and can be compared with what the window keeps for an action.
template <class A>
TRuns Slot(void (A::*handler)()) {
    return {TRunKind::Slot, HandlerId(handler)};
}
// For a handler that several items share. The handler alone would not tell the items apart, so the
// tag is kept as well: the thirteen "Grouped Position" items name the same member and differ by
// the tags 0 to 12.
template <class A>
TRuns Tagged(void (A::*handler)(), int32_t tag) {
    return {TRunKind::Tagged, HandlerId(handler), tag};
}
// The path must be one that Actions() finds in the window, because the second test looks it up
// with at(), which throws for an unknown key.
inline TRuns Twin(const char* path) { return {TRunKind::Twin, {}, 0, path}; }
// The number is handed to RunQuickCommand, and its result is compared with the item's. A menu item
// and its button carry the same number: "Auto/Auto Colors" and "ToolBar_MenuEdit/Auto Colors" are
// both 2.
inline TRuns Quick(int32_t id) { return {TRunKind::Quick, {}, id}; }
// The number expected in Form20->AdjustmentId once the item has opened the dialog. The dialog is
// not applied, so the check covers which adjustment comes up and not what it does to the picture.
inline TRuns Adjust(int32_t id) { return {TRunKind::Adjust, {}, id}; }
// The number expected in Form35->TransformId after the item has opened that dialog.
inline TRuns Transform(int32_t id) { return {TRunKind::Transform, {}, id}; }
// The number expected in Form23->FilterId after the item has opened that dialog. Two menus may
// lead to one filter: "Unsharp Mask.." under "Filters" and under "Noise/Sharpness" both give 61.
inline TRuns Filter(int32_t id) { return {TRunKind::Filter, {}, id}; }
// Names no handler, so the second test can prove just that something listens to the item, not what
// it does.
inline TRuns Wired() { return {TRunKind::Wired}; }
inline TRuns Opens() { return {TRunKind::Opens}; }  // a bar's button that opens its menu
inline TRuns Pending(int32_t issue) { return {TRunKind::Pending, {}, issue}; }

// One row: the item's path from its menu, bar or pop-up, its object name (empty: not
// checked), shortcut, whether it shows, whether it can be used without and with a picture
// (items that need a layer, a selection, an object or a second project are off with just a
// picture), and what it runs.
struct TMenuRow {
    // The key under which ShownItems and Actions file the item: captions without '&', joined by
    // '/', with " #2" added for a second item of one caption. It must match to the letter, dots
    // and spaces included, as in "Filters/Sharpen , Blur/Soft.. #2".
    const char* Path;
    const char* Name;
    // Unlike the name, an empty text here is checked too: it says that the item must have no
    // shortcut.
    const char* Shortcut;
    bool Visible;
    // The two states are those of the item together with the menus or the bar it sits in. A row
    // can therefore be Off because its whole menu is off, even if the action itself is enabled.
    TState Without;
    TState With;
    TRuns Runs;
};

// The table is compared both ways: a row without an item fails, and so does an item without a row,
// so a new menu item needs a row here. An action that sits on a menu and on a bar has a row for
// each place. The order of the rows does not matter to the first test, while the second runs the
// commands and dialogs in this order and puts the starting picture back between them.
const TMenuRow kRows[] = {
    {"Auto/Auto Colors", "AutoColors1", "Shift+F4", true, Off, On, Quick(2)},
    {"Auto/Auto Contrast", "AutoContrast1", "Shift+F1", true, Off, On, Quick(1)},
    {"Auto/Auto Crop", "AutoCrop1", "Shift+F12", true, Off, On, Quick(48)},
    {"Auto/Auto Decontrast", "AutoDecontrast1", "", true, Off, On, Quick(49)},
    {"Auto/Auto Dynamic Range", "AutoDynamicRange1", "Shift+F5", true, Off, On, Quick(47)},
    {"Auto/Auto Rotate Scanned Document", "AutoRotateScannedDocument1", "", true, Off, On, Slot(&TCommandsArea::AutoRotateScannedDocument1Click)},
    {"Auto/Auto Stretch", "AutoStretch1", "Shift+F2", true, Off, On, Quick(20)},
    {"Auto/Auto White Balance", "AutoWhiteBalance1", "Shift+F3", true, Off, On, Quick(37)},
    {"Auto/Quick Enhance", "QuickEnhance1", "", false, Off, Off, Quick(34)},
    {"Auto/Quick Fix", "QuickFix1", "Shift+Q", true, Off, On, Quick(30)},
    {"Auto/Quick Fix Wizard..", "QuickFixWizard1", "", true, Off, On, Slot(&TCommandsArea::QuickFixWizard1Click)},
    {"Auto/Remove Red Eye", "RemoveRedEye1", "", false, Off, Off, Quick(12)},
    {"Batch/Clear Script", "ClearScript1", "", true, Off, On, Slot(&TBatchMenuArea::ClearScript1Click)},
    {"Batch/Load Script from File..", "LoadScriptfromFile1", "", true, Off, On, Slot(&TBatchMenuArea::LoadScriptfromFile1Click)},
    {"Batch/Save Script to File..", "SaveScripttoFile1", "", true, Off, On, Slot(&TBatchMenuArea::SaveScripttoFile1Click)},
    {"Batch/Start", "Start1", "", true, Off, On, Slot(&TBatchMenuArea::Start1Click)},
    {"Batch/Start [from..to]", "Startfromto1", "", true, Off, On, Slot(&TBatchMenuArea::Startfromto1Click)},
    {"Batch/Stop", "Stop1", "", true, Off, On, Slot(&TBatchMenuArea::Stop1Click)},
    {"Color/Color Balance - CMY..", "ColorBalanceCMY1", "", true, Off, On, Adjust(14)},
    {"Color/Color Balance - RGB..", "ColorBalanceRGB1", "", true, Off, On, Adjust(13)},
    {"Color/Color Channels..", "ColorChannels1", "", true, Off, On, Adjust(12)},
    {"Color/Color Temperature..", "ColorTemperature1", "", true, Off, On, Adjust(17)},
    {"Color/Grayscale..", "Grayscale1", "", true, Off, On, Adjust(20)},
    {"Color/Hue / Saturation..", "HueSaturation1", "", true, Off, On, Adjust(16)},
    {"Color/Improve Tones/Green Tones", "GreenTones1", "", true, Off, On, Quick(36)},
    {"Color/Improve Tones/Skin Tones", "SkinTones1", "", true, Off, On, Quick(35)},
    {"Color/Improve Tones/Sky Tones", "SkyTones1", "", true, Off, On, Quick(38)},
    {"Color/Make Selection by Color", "MakeSelectionbyColor1", "", true, Off, On, Slot(&TCommandsArea::MakeSelectionbyColor1Click)},
    {"Color/Negative..", "Negative1", "", true, Off, On, Adjust(21)},
    {"Color/Optimized Palette..", "OptimizedPalette1", "", true, Off, On, Adjust(22)},
    {"Color/Remove Cast / Calibrate Color..", "RemoveCastCalibrateColor1", "", true, Off, On, Adjust(18)},
    {"Color/Replace Color..", "ReplaceColor1", "", true, Off, On, Adjust(19)},
    {"Color/Saturation - RGB..", "SaturationRGB1", "", true, Off, On, Adjust(15)},
    {"Edit/Change Canvas Size..", "ResizeCanvas1", "", true, Off, On, Slot(&TCommandsArea::ResizeCanvas1Click)},
    {"Edit/Copy", "Copia1", "Ctrl+C", true, Off, On, Slot(&TObjectsArea::Copia1Click)},
    {"Edit/Crop to Work Area", "CropBackground1", "Ctrl+A", true, Off, On, Slot(&TWorkAreaMenus::CropBackground1Click)},
    {"Edit/Cut", "Taglia1", "Ctrl+X", true, Off, On, Slot(&TObjectsArea::Taglia1Click)},
    {"Edit/Paste Object as new layer", "Pasteasnewlayer1", "", true, Off, Off, Slot(&TObjectsArea::Pasteasnewlayer1Click)},
    {"Edit/Rescale Project..", "Modifica1", "", true, Off, On, Slot(&TCommandsArea::Modifica1Click)},
    {"Edit/Resize to Work Area", "ResizetoWorkArea1", "Ctrl+Shift+A", true, Off, On, Slot(&TWorkAreaMenus::ResizetoWorkArea1Click)},
    {"Exposure/Curves..", "Curves1", "", true, Off, On, Adjust(10)},
    {"Exposure/Decontrast (Negative Overlay)", "DecontrastNegativeOverlay1", "", true, Off, On, Adjust(0)},
    {"Exposure/Dynamic Range..", "DynamicRange1", "", true, Off, On, Adjust(1)},
    {"Exposure/Exposure / Contrast..", "ExposureContrast1", "", true, Off, On, Adjust(8)},
    {"Exposure/Fill Light / Back Light / Contrast..", "FillLightBackLightContrast1", "", true, Off, On, Adjust(4)},
    {"Exposure/Gamma / Levels..", "GammaLevels1", "", true, Off, On, Adjust(5)},
    {"Exposure/Histogram Stretch..", "HistogramStretch1", "", true, Off, On, Adjust(6)},
    {"Exposure/Midtones Compression..", "MidtonesCompression1", "", true, Off, On, Adjust(3)},
    {"Exposure/Quick Adjustments/+ Increase Gamma by 10 percent", "IncreaseGamma10", "", true, Off, On, Quick(8)},
    {"Exposure/Quick Adjustments/++ Increase Gamma by 20 percent", "IncreaseGamma20", "", true, Off, On, Quick(9)},
    {"Exposure/Quick Adjustments/- Decrease Gamma by 10 percent", "DecreaseGamma10", "", true, Off, On, Quick(6)},
    {"Exposure/Quick Adjustments/-- Decrease Gamma by 20 percent", "DecreaseGamma20", "", true, Off, On, Quick(7)},
    {"Exposure/Quick Adjustments/Reduce Hilights/Faint", "ReduceHilightsFaint1", "", true, Off, On, Quick(28)},
    {"Exposure/Quick Adjustments/Reduce Hilights/Normal", "ReduceHilightsNormal1", "", true, Off, On, Quick(27)},
    {"Exposure/Quick Adjustments/Reduce Hilights/Strong", "ReduceHilightsStrong1", "", true, Off, On, Quick(26)},
    {"Exposure/Quick Adjustments/Smart Flash/Faint", "SmartFlashFaint1", "", true, Off, On, Quick(25)},
    {"Exposure/Quick Adjustments/Smart Flash/Normal", "SmartFlashNormal1", "", true, Off, On, Quick(24)},
    {"Exposure/Quick Adjustments/Smart Flash/Strong", "SmartFlashStrong1", "", true, Off, On, Quick(23)},
    {"Exposure/Shadows - Midlights - Hilights..", "ShadowsMidlightsHilights1", "", true, Off, On, Adjust(7)},
    {"Exposure/Smart Flash / Reduce Hilights..", "SmartFlashReduceHilights1", "", true, Off, On, Adjust(2)},
    {"File/Acquire from Scanner..", "AcquirefromScanner1", "", true, On, On, Slot(&TImportArea::AcquirefromScanner1Click)},
    {"File/Browse Pictures..", "BrowsePictures1", "", true, On, On, Slot(&TImportArea::BrowsePictures1Click)},
    {"File/Close All", "", "", true, Off, On, Slot(&TProjectsArea::CloseAll1Click)},
    {"File/Close File", "", "", true, Off, On, Slot(&TProjectsArea::CloseFile1Click)},
    {"File/Create Web Album..", "CreateWebAlbum1", "", true, On, On, Slot(&TOutputArea::CreateWebAlbum1Click)},
    {"File/Exit", "", "", true, On, On, Slot(&TFormMain_Zarvo::Exit1Click)},
    {"File/File Associations..", "FileAssociations1", "", true, On, On, Slot(&TOptionsArea::FileAssociations1Click)},
    {"File/File Information", "FileInformation1", "Ctrl+I", true, Off, On, Slot(&TImportArea::FileInformation1Click)},
    {"File/New Picture..", "NewPicture1", "", true, On, On, Slot(&TCommandsArea::NewPicture1Click)},
    {"File/New from Clipboard", "NewfromClipboard1", "Ctrl+Alt+W", true, Off, Off, Slot(&TImportArea::NewfromClipboard1Click)},
    {"File/New from Desktop Screenshot", "NewfromScreenshot1", "Ctrl+Alt+D", true, On, On, Slot(&TImportArea::NewfromScreenshot1Click)},
    {"File/Open Picture from File..", "OpenFile1", "Ctrl+O", true, On, On, Slot(&TImportArea::OpenFile1Click)},
    {"File/Open Zarvo Project..", "", "", true, On, On, Slot(&TProjectsArea::OpenZarvoProject1Click)},
    {"File/Print Picture..", "PrintFile1", "Ctrl+P", true, Off, On, Slot(&TOutputArea::PrintFile1Click)},
    {"File/Revert to Original", "", "", true, Off, On, Slot(&TProjectsArea::Revert1Click)},
    {"File/Save Picture to file..", "Salvasufile1", "Ctrl+S", true, Off, On, Slot(&TOutputArea::SaveFileBtnClick)},
    {"File/Save Zarvo Project..", "", "", true, Off, On, Slot(&TProjectsArea::SaveZarvoProject1Click)},
    {"File/Send Picture by Email", "SendPicturebyEmail1", "Ctrl+M", true, Off, On, Slot(&TOutputArea::SendPicturebyEmail1Click)},
    {"File/Set Picture as Desktop Wallpaper", "SetasWindowsWallpaper1", "", true, Off, On, Slot(&TOutputArea::SetasWindowsWallpaper1Click)},
    {"File/Undo Buffer (60)..", "", "", true, Off, On, Slot(&TProjectsArea::NumberofUndo1Click)},
    {"Filters/Artistic/Add Noise..", "", "", true, Off, On, Filter(8)},
    {"Filters/Artistic/Glass..", "", "", true, Off, On, Filter(13)},
    {"Filters/Artistic/Mosaic..", "", "", true, Off, On, Filter(12)},
    {"Filters/Artistic/Negative Variations..", "", "", true, Off, On, Filter(63)},
    {"Filters/Artistic/Oil Paint 1..", "", "", true, Off, On, Filter(40)},
    {"Filters/Artistic/Oil Paint 2..", "", "", true, Off, On, Filter(41)},
    {"Filters/Artistic/Pixel Shifting..", "", "", true, Off, On, Filter(32)},
    {"Filters/Artistic/Plasma..", "", "", true, Off, On, Filter(34)},
    {"Filters/Artistic/Ripple..", "", "", true, Off, On, Filter(19)},
    {"Filters/Artistic/Splitlight..", "", "", false, Off, Off, Filter(20)},
    {"Filters/Artistic/Spray..", "", "", true, Off, On, Filter(7)},
    {"Filters/Artistic/Trace..", "", "", true, Off, On, Filter(35)},
    {"Filters/Color Gradient/Apply Gradient..", "", "", true, Off, On, Filter(5)},
    {"Filters/Color Gradient/Colorize by Gradient..", "", "", true, Off, On, Filter(43)},
    {"Filters/Color/Boost Colors..", "", "", true, Off, On, Filter(42)},
    {"Filters/Color/Color Channels..", "", "", true, Off, On, Filter(48)},
    {"Filters/Color/Color Filter..", "", "", true, Off, On, Filter(4)},
    {"Filters/Color/Color Twisting..", "", "", true, Off, On, Filter(36)},
    {"Filters/Color/Colored Print..", "", "", true, Off, On, Filter(26)},
    {"Filters/Color/Colorize..", "", "", true, Off, On, Filter(37)},
    {"Filters/Color/Dissolvence..", "", "", true, Off, On, Filter(10)},
    {"Filters/Color/Filter SIM..", "", "", true, Off, On, Filter(45)},
    {"Filters/Color/Sepia Studio..", "", "", true, Off, On, Filter(47)},
    {"Filters/Color/Sepia..", "", "", true, Off, On, Filter(54)},
    {"Filters/Embossing/Bumping..", "", "", true, Off, On, Filter(33)},
    {"Filters/Embossing/Convolution..", "", "", true, Off, On, Filter(6)},
    {"Filters/Embossing/Emboss Gray..", "", "", true, Off, On, Filter(11)},
    {"Filters/Embossing/Erosion..", "", "", true, Off, On, Filter(2)},
    {"Filters/Image Enhancement..", "", "Ctrl+F8", true, Off, On, Filter(55)},
    {"Filters/Layout/Buttonize..", "", "", true, Off, On, Filter(18)},
    {"Filters/Layout/Frame 3D..", "", "", true, Off, On, Filter(44)},
    {"Filters/Layout/Frame..", "", "", true, Off, On, Filter(9)},
    {"Filters/Layout/Mirror..", "", "", true, Off, On, Filter(21)},
    {"Filters/Layout/Tiles..", "", "", true, Off, On, Filter(14)},
    {"Filters/LastPlugin", "LastPlugin1", "", false, Off, Off, Slot(&TPluginsArea::LastPlugin1Click)},
    {"Filters/PHP Plugins/Locate Plugins Folder..", "PluginsFolder1", "", true, Off, On, Slot(&TPluginsArea::PluginsFolder1Click)},
    {"Filters/Light Studio..", "MenuStudioLuci1", "", true, Off, On, Slot(&TCommandsArea::MenuStudioLuci1Click)},
    {"Filters/Morphological/Close..", "", "", true, Off, On, Filter(30)},
    {"Filters/Morphological/Despeckle..", "", "", true, Off, On, Filter(27)},
    {"Filters/Morphological/Dilate..", "", "", true, Off, On, Filter(29)},
    {"Filters/Morphological/Erode..", "", "", true, Off, On, Filter(28)},
    {"Filters/Morphological/Open..", "", "", true, Off, On, Filter(31)},
    {"Filters/Sharpen , Blur/Gaussian Blur..", "", "", true, Off, On, Filter(22)},
    {"Filters/Sharpen , Blur/Sharpen..", "", "", true, Off, On, Filter(0)},
    {"Filters/Sharpen , Blur/Soft..", "", "", true, Off, On, Filter(2)},
    {"Filters/Sharpen , Blur/Soft.. #2", "", "", true, Off, On, Filter(3)},
    {"Filters/Sharpen , Blur/Unsharp Mask..", "", "", true, Off, On, Filter(61)},
    {"Filters/Texture/Apply Texture..", "", "", true, Off, On, Filter(24)},
    {"Filters/Texture/Paper Canvas..", "", "", true, Off, On, Filter(25)},
    {"Filters/Threshold/Threshold Blue..", "", "", true, Off, On, Filter(17)},
    {"Filters/Threshold/Threshold Green..", "", "", true, Off, On, Filter(16)},
    {"Filters/Threshold/Threshold Red..", "", "", true, Off, On, Filter(15)},
    {"Help/About..", "About1", "", true, On, On, Slot(&TImportArea::About1Click)},
    {"Help/Contents", "Contents1", "F1", true, On, On, Slot(&TOutputArea::Contents1Click)},
    {"Help/Go to Zarvo Trelvane Home Page", "GotoZarvoTrelvaneHomePage1", "", true, On, On, Slot(&TCommandsArea::GotoZarvoTrelvaneHomePage1Click)},
    {"Help/Send Us a Report..", "", "", true, On, On, Slot(&TFormMain_Zarvo::JointheNewsLetter1Click)},
    {"Help/Take the Poll", "TakethePoll1", "", true, On, On, Wired()},
    {"Help/Version", "", "", true, On, On, Slot(&TProjectsArea::Version1Click)},
    {"Layer/Delete All !", "DeleteAll1", "", true, Off, Off, Slot(&TLayersArea::DeleteAll1Click)},
    {"Layer/Groups/Define a Group..", "grouplayers1", "", true, Off, Off, Slot(&TLayersArea::grouplayers1Click)},
    {"Layer/Groups/Flatten Group", "FlattenGroup1", "", true, Off, Off, Slot(&TLayersArea::FlattenGroup1Click)},
    {"Layer/Groups/Grouped Position/Align Edges to Bottommost", "GroupArrange13", "", true, Off, Off, Tagged(&TLayersArea::Group_AligntotheLeft1Click, 12)},
    {"Layer/Groups/Grouped Position/Align Edges to Leftmost", "GroupArrange10", "", true, Off, Off, Tagged(&TLayersArea::Group_AligntotheLeft1Click, 9)},
    {"Layer/Groups/Grouped Position/Align Edges to Rightmost", "GroupArrange11", "", true, Off, Off, Tagged(&TLayersArea::Group_AligntotheLeft1Click, 10)},
    {"Layer/Groups/Grouped Position/Align Edges to Topmost", "GroupArrange12", "", true, Off, Off, Tagged(&TLayersArea::Group_AligntotheLeft1Click, 11)},
    {"Layer/Groups/Grouped Position/Align to the Bottom", "GroupArrange4", "", true, Off, Off, Tagged(&TLayersArea::Group_AligntotheLeft1Click, 3)},
    {"Layer/Groups/Grouped Position/Align to the Left", "GroupArrange1", "", true, Off, Off, Tagged(&TLayersArea::Group_AligntotheLeft1Click, 0)},
    {"Layer/Groups/Grouped Position/Align to the Right", "GroupArrange2", "", true, Off, Off, Tagged(&TLayersArea::Group_AligntotheLeft1Click, 1)},
    {"Layer/Groups/Grouped Position/Align to the top", "GroupArrange3", "", true, Off, Off, Tagged(&TLayersArea::Group_AligntotheLeft1Click, 2)},
    {"Layer/Groups/Grouped Position/Center", "GroupArrange7", "", true, Off, Off, Tagged(&TLayersArea::Group_AligntotheLeft1Click, 6)},
    {"Layer/Groups/Grouped Position/Center Horizontally", "GroupArrange5", "", true, Off, Off, Tagged(&TLayersArea::Group_AligntotheLeft1Click, 4)},
    {"Layer/Groups/Grouped Position/Center Vertically", "GroupArrange6", "", true, Off, Off, Tagged(&TLayersArea::Group_AligntotheLeft1Click, 5)},
    {"Layer/Groups/Grouped Position/Space Equally Horizontally", "GroupArrange8", "", true, Off, Off, Tagged(&TLayersArea::Group_AligntotheLeft1Click, 7)},
    {"Layer/Groups/Grouped Position/Space Equally Vertically", "GroupArrange9", "", true, Off, Off, Tagged(&TLayersArea::Group_AligntotheLeft1Click, 8)},
    {"Layer/Hide All", "HideAll1", "", true, Off, Off, Slot(&TLayersArea::HideAll1Click)},
    {"Layer/Image Layer/Alpha Channel Editor..", "OpenEditor1", "", true, Off, Off, Slot(&TCommandsArea::OpenEditor1Click)},
    {"Layer/Image Layer/Bring to Front", "BringtoFront1", "", true, Off, Off, Slot(&TLayersArea::BringtoFront1Click)},
    {"Layer/Image Layer/Copy to Object", "CopytoObject1", "", true, Off, Off, Slot(&TLayersArea::CopytoObject1Click)},
    {"Layer/Image Layer/Create New/Blank Layer..", "BlankLayer1", "", true, Off, On, Slot(&TLayersArea::BlankLayer1Click)},
    {"Layer/Image Layer/Create New/From 32 bit PNG with alpha channel..", "From32bitPNGwithalphachannel1", "", true, Off, On, Slot(&TLayersArea::From32bitPNGwithalphachannel1Click)},
    {"Layer/Image Layer/Create New/From Background", "FromBackground1", "", true, Off, On, Slot(&TLayersArea::FromBackground1Click)},
    {"Layer/Image Layer/Create New/From Current Object", "FromCurrentObject1", "", true, Off, Off, Slot(&TLayersArea::FromCurrentObject1Click)},
    {"Layer/Image Layer/Create New/From Current Text Layer", "FromCurrentTextLayer1", "", true, Off, Off, Slot(&TLayersArea::FromCurrentTextLayer1Click)},
    {"Layer/Image Layer/Create New/From Picture Frame PNG..", "FromZarvoFramefile1", "", true, Off, On, Slot(&TLayersArea::FromZarvoFramefile1Click)},
    {"Layer/Image Layer/Create New/From any File..", "FromFile1", "", true, Off, On, Slot(&TLayersArea::FromFile1Click)},
    {"Layer/Image Layer/Create New/Paste from Clipboard as new Layer", "PastefromClipboard1", "", true, Off, On, Slot(&TLayersArea::PastefromClipboard1Click)},
    {"Layer/Image Layer/Delete", "Delete1", "", true, Off, Off, Slot(&TLayersArea::Delete1Click)},
    {"Layer/Image Layer/Duplicate", "Duplicate1", "", true, Off, Off, Slot(&TLayersArea::Duplicate1Click)},
    {"Layer/Image Layer/Merge with Background", "MergewithBackground1", "", true, Off, Off, Slot(&TLayersArea::MergewithBackground1Click)},
    {"Layer/Image Layer/Position/Align to Bottom", "AligntoBottom1", "", true, Off, Off, Slot(&TLayersArea::AlignBottom1Click)},
    {"Layer/Image Layer/Position/Align to Left", "AligntoLeft1", "", true, Off, Off, Slot(&TLayersArea::AlignLeft1Click)},
    {"Layer/Image Layer/Position/Align to Right", "AligntoRight1", "", true, Off, Off, Slot(&TLayersArea::AlignRight1Click)},
    {"Layer/Image Layer/Position/Align to Top", "AligntoTop1", "", true, Off, Off, Slot(&TLayersArea::AlignTop1Click)},
    {"Layer/Image Layer/Position/Center", "AlignCenter1", "", true, Off, Off, Slot(&TLayersArea::AlignCenter1Click)},
    {"Layer/Image Layer/Position/Center Horizontally", "CenterHorizontally1", "", true, Off, Off, Slot(&TLayersArea::CenterHorizontally1Click)},
    {"Layer/Image Layer/Position/Center Vertically", "CenterVertically1", "", true, Off, Off, Slot(&TLayersArea::CenterVertically1Click)},
    {"Layer/Image Layer/Rename..", "Rename1", "", true, Off, Off, Slot(&TFloatingArea::Rename1Click)},
    {"Layer/Image Layer/Select Current Layer's Alpha channel", "SelectCurrentLayerMask1", "", true, Off, Off, Slot(&TLayersArea::SelectCurrentLayerMask1Click)},
    {"Layer/Image Layer/Send to Back", "SendtoBack1", "", true, Off, Off, Slot(&TLayersArea::SendtoBack1Click)},
    {"Layer/Merge All with Background", "MergeAllwithBackground1", "", true, Off, Off, Slot(&TLayersArea::MergeAllwithBackground1Click)},
    {"Layer/Show All", "ShowAll1", "", true, Off, Off, Slot(&TLayersArea::ShowAll1Click)},
    {"Layer/Show Layers Window", "ShowLayerWindow1", "", true, Off, On, Slot(&TFloatingArea::ShowLayerWindow1Click)},
    {"Layer/Text Layer/Bring to Front", "BringtoFront2", "", true, Off, Off, Slot(&TLayersArea::BringtoFront2Click)},
    {"Layer/Text Layer/Convert to Image Layer", "ConverttoImageLayer1", "", true, Off, Off, Slot(&TLayersArea::ConverttoImageLayer1Click)},
    {"Layer/Text Layer/Delete", "Delete2", "", true, Off, Off, Slot(&TLayersArea::Delete2Click)},
    {"Layer/Text Layer/Duplicate", "Duplicate2", "", true, Off, Off, Slot(&TLayersArea::Duplicate2Click)},
    {"Layer/Text Layer/Insert Text..", "InsertText1", "", true, Off, On, Slot(&TLayersArea::InsertText1Click)},
    {"Layer/Text Layer/Merge with Current Image Layer", "MergewithcurrentImageLayer1", "", true, Off, Off, Slot(&TLayersArea::MergewithcurrentImageLayer1Click)},
    {"Layer/Text Layer/Send to Back", "SendtoBack2", "", true, Off, Off, Slot(&TLayersArea::SendtoBack2Click)},
    {"Noise/Sharpness/Auto Sharpen", "AutoSharpen1", "Shift+F11", true, Off, On, Quick(5)},
    {"Noise/Sharpness/Clarify", "Clarify1", "Shift+F10", true, Off, On, Quick(29)},
    {"Noise/Sharpness/Remove Chroma Noise", "RemoveChromaNoise1", "Shift+F7", true, Off, On, Quick(46)},
    {"Noise/Sharpness/Remove Luminance Noise", "RemoveLuminanceNoise1", "Shift+F6", true, Off, On, Quick(22)},
    {"Noise/Sharpness/Remove Pixel Noise", "RemovePixelNoise1", "Shift+F9", true, Off, On, Quick(11)},
    {"Noise/Sharpness/Remove RGB Noise", "RemoveRGBNoise1", "Shift+F8", true, Off, On, Quick(10)},
    {"Noise/Sharpness/Unsharp Mask..", "", "", true, Off, On, Filter(61)},
    {"Object/Add Object to Repository", "AddCurrentObjecttoObjectsRepository1", "", true, Off, Off, Slot(&TObjectsArea::AddCurrentObjecttoObjectsRepository1Click)},
    {"Object/Export Object to/32 Bit BMP file", "N32BitBMPfile", "", true, Off, Off, Slot(&TObjectsArea::N32BitBMPfileClick)},
    {"Object/Export Object to/32 Bit PNG file", "N32BitPNGfile1", "", true, Off, Off, Slot(&TObjectsArea::N32BitPNGfile1Click)},
    {"Object/Export Object to/Zarvo object file", "Salvaoggetto2", "", true, Off, Off, Slot(&TObjectsArea::Salvaoggetto2Click)},
    {"Object/Import Object(s) from/32 bit BMP file(s) with Alpha Channel", "N32bitBMPfileswithAlphaChannel", "", true, Off, On, Slot(&TObjectsArea::N32bitBMPfileswithAlphaChannelClick)},
    {"Object/Import Object(s) from/32 bit PNG file(s) with Alpha Channel", "N32bitPNGwithAlphaChannel1", "", true, Off, On, Slot(&TObjectsArea::N32bitPNGwithAlphaChannel1Click)},
    {"Object/Import Object(s) from/Any Image file(s)", "importaimmagine1", "", true, Off, On, Slot(&TObjectsArea::importaimmagine1Click)},
    {"Object/Import Object(s) from/Clipboard", "Importimagefromclipboardasobject1", "", true, Off, Off, Slot(&TObjectsArea::Importimagefromclipboardasobject1Click)},
    {"Object/Import Object(s) from/Transparent Clipart-file(s)", "importaclipart2", "", true, Off, On, Slot(&TObjectsArea::importaclipart2Click)},
    {"Object/Import Object(s) from/Zarvo object file(s)", "importaoggetto3", "", true, Off, On, Slot(&TObjectsArea::importaoggetto3Click)},
    {"Object/Objects Factory...", "Creaoggettocalendario2", "", true, Off, On, Slot(&TObjectsArea::Creaoggettocalendario2Click)},
    {"Object/Promote to Layer", "Creanuovolivello1", "", true, Off, Off, Slot(&TObjectsArea::Pasteasnewlayer1Click)},
    {"Object/Redefine Object..", "Ridefiniscioggetto1", "", true, Off, Off, Slot(&TObjectsArea::Ridefiniscioggetto1Click)},
    {"Object/Show Objects Repository", "ShowObjectsRepository1", "", true, Off, On, Slot(&TObjectsArea::ShowObjectsRepository1Click)},
    {"Options/Canvas Background/Bright", "Bright1", "", true, On, On, Slot(&TOptionsArea::Bright1Click)},
    {"Options/Canvas Background/Dark", "Dark1", "", true, On, On, Slot(&TOptionsArea::Dark1Click)},
    {"Options/Canvas Background/Medium Bright", "MediumBright1", "", true, On, On, Slot(&TOptionsArea::MediumBright1Click)},
    {"Options/RAW - Keep Last Settings", "menu_RAWKeepLastSettings1", "", true, On, On, Slot(&TOptionsArea::menu_RAWKeepLastSettings1Click)},
    {"Options/Save Dialog Style/Desktop Style", "WindowsStyle1", "", true, On, On, Slot(&TOptionsArea::WindowsStyle1Click)},
    {"Options/Save Dialog Style/Zarvo Style", "ZarvoStyle1", "", true, On, On, Slot(&TOptionsArea::WindowsStyle1Click)},
    {"PopupMenu1/Show Previews", "ShowPreviews1", "", true, On, On, Slot(&TCommandsArea::ShowPreviews1Click)},
    {"PopupMenu6/Calibrate Color", "CalibrateColor1", "", true, On, On, Slot(&TCommandsArea::CalibrateColor1Click)},
    {"PopupMenu6/Crop to Work Area", "CroptoWorkArea1", "", true, On, On, Slot(&TWorkAreaMenus::CropBackground1Click)},
    {"PopupMenu6/Make Selection by Color", "MakeSelectionbyColor1", "", true, On, On, Slot(&TCommandsArea::MakeSelectionbyColor1Click)},
    {"PopupMenu6/Move To", "MoveTo1", "", true, On, On, Slot(&TToolsArea::MoveTo1Click)},
    {"PopupMenu6/Pick Color", "PickColor1", "", true, On, On, Slot(&TToolsArea::PickColor1Click)},
    {"PopupMenu6/Remove Color Cast", "RemoveColorCast1", "", true, On, On, Slot(&TCommandsArea::RemoveColorCast1Click)},
    {"PopupMenu6/Replace Color", "Canvas_ReplaceColor1", "", true, On, On, Slot(&TCommandsArea::ReplaceColor1Click)},
    {"PopupMenu6/Resize to Work Area", "ResizetoWorkArea2", "", true, On, On, Slot(&TWorkAreaMenus::ResizetoWorkArea1Click)},
    {"PopupMenu6/Set as White Point", "SetasWhitePoint1", "", true, On, On, Slot(&TCommandsArea::SetasWhitePoint1Click)},
    {"PopupMenu6/Work Area - Modify/16:9 Aspect Ratio (panorama fmt)", "N169AspectRatiopanoramafmt1", "", true, On, On, Slot(&TWorkAreaMenus::N169AspectRatiopanoramafmt1Click)},
    {"PopupMenu6/Work Area - Modify/1:1 Aspect Ratio (square)", "SquareRatio1", "", true, On, On, Slot(&TWorkAreaMenus::SquareRatio1Click)},
    {"PopupMenu6/Work Area - Modify/3:2 Aspect Ratio (photo fmt)", "N32aspectratiophotofmt1", "", true, On, On, Slot(&TWorkAreaMenus::N32aspectratiophotofmt1Click)},
    {"PopupMenu6/Work Area - Modify/4:3 Aspect Ratio (digital fmt)", "N43AspectRatiophotofmt1", "", true, On, On, Slot(&TWorkAreaMenus::N43AspectRatiophotofmt1Click)},
    {"PopupMenu6/Work Area - Modify/Auto Crop Tolerance (0)..", "Menu_AutoCropTolerance", "", true, On, On, Slot(&TWorkAreaMenus::Menu_AutoCropToleranceClick)},
    {"PopupMenu6/Work Area - Modify/Automatic Crop Area", "AutomaticCropArea1", "", true, On, On, Slot(&TWorkAreaMenus::AutomaticCropArea1Click)},
    {"PopupMenu6/Work Area - Modify/Decrease by..", "Decreaseby1", "", true, On, On, Slot(&TWorkAreaMenus::Decreaseby1Click)},
    {"PopupMenu6/Work Area - Modify/Frame Around Current Layer", "AdapttoCurrentLayer1", "", true, On, On, Slot(&TWorkAreaMenus::AdapttoCurrentLayer1Click)},
    {"PopupMenu6/Work Area - Modify/Frame Around Current Selection", "FrameAroundCurrentSelection1", "", true, On, On, Slot(&TWorkAreaMenus::FrameAroundCurrentSelection1Click)},
    {"PopupMenu6/Work Area - Modify/Increase by..", "Increaseby1", "", true, On, On, Slot(&TWorkAreaMenus::Increaseby1Click)},
    {"PopupMenu6/Work Area - Modify/Same Ratio as current layer", "ProjectRatio1", "", true, On, On, Slot(&TWorkAreaMenus::ProjectRatio1Click)},
    {"PopupMenu6/Work Area - Modify/Set Exact Size ..", "SetSize1", "", true, On, On, Slot(&TWorkAreaMenus::SetSize1Click)},
    {"PopupMenu6/Work Area - Position/Align to Bottom", "WorkArea_AligntoBottom1", "", true, On, On, Slot(&TWorkAreaMenus::AligntoBottom1Click)},
    {"PopupMenu6/Work Area - Position/Align to Left", "WorkArea_AligntoLeft1", "", true, On, On, Slot(&TWorkAreaMenus::AligntoLeft1Click)},
    {"PopupMenu6/Work Area - Position/Align to Right", "WorkArea_AligntoRight1", "", true, On, On, Slot(&TWorkAreaMenus::AligntoRight1Click)},
    {"PopupMenu6/Work Area - Position/Align to Top", "WorkArea_AligntoTop1", "", true, On, On, Slot(&TWorkAreaMenus::AligntoTop1Click)},
    {"PopupMenu6/Work Area - Position/Center", "WorkArea_Center1", "", true, On, On, Slot(&TWorkAreaMenus::Center1Click)},
    {"PopupMenu6/Work Area - Position/Center Horizontally", "CenterHorizontally2", "", true, On, On, Slot(&TWorkAreaMenus::CenterHorizontally2Click)},
    {"PopupMenu6/Work Area - Position/Center Vertically", "CenterVertically2", "", true, On, On, Slot(&TWorkAreaMenus::CenterVertically2Click)},
    {"PopupMenu6/Zoom In", "ZoomIn1", "", true, On, On, Slot(&TToolsArea::ZoomIn1Click)},
    {"PopupMenu6/Zoom Out", "ZoomOut1", "", true, On, On, Slot(&TToolsArea::ZoomOut1Click)},
    {"PopupMenu_Object/Add Object to Repository", "", "", true, Off, Off, Twin("Object/Add Object to Repository")},
    {"PopupMenu_Object/Export Object to/32 Bit BMP file", "", "", true, Off, Off, Twin("Object/Export Object to/32 Bit BMP file")},
    {"PopupMenu_Object/Export Object to/32 Bit PNG file", "", "", true, Off, Off, Twin("Object/Export Object to/32 Bit PNG file")},
    {"PopupMenu_Object/Export Object to/Zarvo object file", "", "", true, Off, Off, Twin("Object/Export Object to/Zarvo object file")},
    {"PopupMenu_Object/Import Object(s) from/32 bit BMP file(s) with Alpha Channel", "", "", true, On, On, Twin("Object/Import Object(s) from/32 bit BMP file(s) with Alpha Channel")},
    {"PopupMenu_Object/Import Object(s) from/32 bit PNG file(s) with Alpha Channel", "", "", true, On, On, Twin("Object/Import Object(s) from/32 bit PNG file(s) with Alpha Channel")},
    {"PopupMenu_Object/Import Object(s) from/Any Image file(s)", "", "", true, On, On, Twin("Object/Import Object(s) from/Any Image file(s)")},
    {"PopupMenu_Object/Import Object(s) from/Clipboard", "", "", true, Off, Off, Twin("Object/Import Object(s) from/Clipboard")},
    {"PopupMenu_Object/Import Object(s) from/Transparent Clipart-file(s)", "", "", true, On, On, Twin("Object/Import Object(s) from/Transparent Clipart-file(s)")},
    {"PopupMenu_Object/Import Object(s) from/Zarvo object file(s)", "", "", true, On, On, Twin("Object/Import Object(s) from/Zarvo object file(s)")},
    {"PopupMenu_Object/Objects Factory...", "", "", true, On, On, Twin("Object/Objects Factory...")},
    {"PopupMenu_Object/Promote to Layer", "", "", true, Off, Off, Twin("Object/Promote to Layer")},
    {"PopupMenu_Object/Redefine Object..", "", "", true, Off, Off, Twin("Object/Redefine Object..")},
    {"PopupMenu_Object/Show Objects Repository", "", "", true, On, On, Twin("Object/Show Objects Repository")},
    {"Process/Add Watermark", "AddWatermark1", "", true, Off, On, Slot(&TCommandsArea::AddWatermark1Click)},
    {"Process/Convert Gamma/for Macintosh Screen", "MacintoshScreen1", "", true, Off, On, Slot(&TCommandsArea::MacintoshScreen1Click)},
    {"Process/Convert Gamma/for PC Screen", "ConverttoPCScreen1", "", true, Off, On, Slot(&TCommandsArea::ConverttoPCScreen1Click)},
    {"Process/Convert Gamma/for Printer", "Print1", "", true, Off, On, Slot(&TCommandsArea::Print1Click)},
    {"Process/Equalize", "Equalize1", "Ctrl+F6", true, Off, On, Quick(31)},
    {"Process/Fill with Color", "FillwithColor1", "Ctrl+F", true, Off, On, Slot(&TWorkAreaMenus::FillClick)},
    {"Process/Fill with Gradient", "FillwithGradient1", "Ctrl+G", true, Off, On, Slot(&TWorkAreaMenus::FillClick)},
    {"Process/Fill with Texture", "FillwithTexture1", "Ctrl+T", true, Off, On, Slot(&TWorkAreaMenus::FillClick)},
    {"Process/Negative", "Negative1", "Ctrl+F5", true, Off, On, Quick(14)},
    {"Process/Quick Grayscale", "QuickGrayscale1", "Ctrl+F4", true, Off, On, Quick(15)},
    {"Selection/Apply Feather ..", "Applicasfumatura1", "Alt+F", true, Off, Off, Slot(&TSelectionArea::Applicasfumatura1Click)},
    {"Selection/Disable Selection", "Disattiva1", "Alt+D", true, Off, Off, Slot(&TSelectionArea::Disattiva1Click)},
    {"Selection/Fill Holes", "FillHoles1", "", true, Off, Off, Slot(&TSelectionArea::FillHoles1Click)},
    {"Selection/Fit to Work Area", "FittoWorkArea1", "", true, Off, Off, Slot(&TSelectionArea::FittoWorkArea1Click)},
    {"Selection/Import from file../As BlackWhite Selection", "AsBlackWhiteSelection1", "", true, Off, On, Slot(&TSelectionArea::AsBlackWhiteSelection1Click)},
    {"Selection/Import from file../As GrayScale Selection", "AsGrayScaleSelection1", "", true, Off, On, Slot(&TSelectionArea::AsGrayScaleSelection1Click)},
    {"Selection/Invert Selection", "Inverti1", "Alt+I", true, Off, Off, Slot(&TSelectionArea::SpeedButton_InvertSelectionClick)},
    {"Selection/Load Selection from Memory", "ReadfromMemory1", "", true, Off, Off, Slot(&TSelectionArea::ReadfromMemory1Click)},
    {"Selection/Project to/Selection", "Makeaselectionfromcurrentproject1", "", true, Off, On, Slot(&TCommandsArea::Makeaselectionfromcurrentproject1Click)},
    {"Selection/Redo Selection", "RedoSelection", "Alt+R", true, Off, Off, Slot(&TSelectionArea::SpeedButton_RedoSelectionClick)},
    {"Selection/Save Selection to Memory", "SavetoMemory1", "", true, Off, Off, Slot(&TSelectionArea::SavetoMemory1Click)},
    {"Selection/Save to file..", "Salva1", "", true, Off, Off, Slot(&TSelectionArea::Salva1Click)},
    {"Selection/Select All (within Work Area)", "SelectAll1", "Alt+A", true, Off, On, Slot(&TSelectionArea::SelectAll1Click)},
    {"Selection/Select Channel Threshold..", "SelectChannelThreshold1", "", true, Off, On, Tagged(&TSelectionArea::SelectPictureArea1Click, kSelectChannelThreshold)},
    {"Selection/Select Current Layer's Alpha channel", "SelectCurrentLayerMask1", "Alt+L", true, Off, Off, Slot(&TLayersArea::SelectCurrentLayerMask1Click)},
    {"Selection/Select Picture Contours", "SelectPictureContours1", "", true, Off, On, Tagged(&TSelectionArea::SelectPictureArea1Click, kSelectContours)},
    {"Selection/Select Picture Flat Areas", "SelectPictureFlatAreas1", "", true, Off, On, Tagged(&TSelectionArea::SelectPictureArea1Click, kSelectFlatAreas)},
    {"Selection/Select Picture Hilights", "SelectPictureHilights1", "", true, Off, On, Tagged(&TSelectionArea::SelectPictureArea1Click, kSelectHilights)},
    {"Selection/Select Picture Midtones", "SelectPictureMidtones1", "", true, Off, On, Tagged(&TSelectionArea::SelectPictureArea1Click, kSelectMidtones)},
    {"Selection/Select Picture Saturation", "SelectPictureSaturation1", "", true, Off, On, Tagged(&TSelectionArea::SelectPictureArea1Click, kSelectSaturation)},
    {"Selection/Select Picture Shades of Gray", "SelectPictureShadesofGray1", "", true, Off, On, Tagged(&TSelectionArea::SelectPictureArea1Click, kSelectShadesOfGray)},
    {"Selection/Select Picture Shadows", "SelectPictureShadows1", "", true, Off, On, Tagged(&TSelectionArea::SelectPictureArea1Click, kSelectShadows)},
    {"Selection/Select Range..", "SelectRange1", "", true, Off, On, Tagged(&TSelectionArea::SelectPictureArea1Click, kSelectRange)},
    {"Selection/Select by Color/Blue", "Blue1", "", true, Off, On, Tagged(&TSelectionArea::SelectPictureArea1Click, kSelectBlue)},
    {"Selection/Select by Color/Current Color", "CurrentColor1", "", true, Off, On, Tagged(&TSelectionArea::SelectPictureArea1Click, kSelectCurrentColor)},
    {"Selection/Select by Color/Cyan", "Cyan1", "", true, Off, On, Tagged(&TSelectionArea::SelectPictureArea1Click, kSelectCyan)},
    {"Selection/Select by Color/Green", "Green1", "", true, Off, On, Tagged(&TSelectionArea::SelectPictureArea1Click, kSelectGreen)},
    {"Selection/Select by Color/Magenta", "Magenta1", "", true, Off, On, Tagged(&TSelectionArea::SelectPictureArea1Click, kSelectMagenta)},
    {"Selection/Select by Color/Red", "Red1", "", true, Off, On, Tagged(&TSelectionArea::SelectPictureArea1Click, kSelectRed)},
    {"Selection/Select by Color/Yellow", "Yellow1", "", true, Off, On, Tagged(&TSelectionArea::SelectPictureArea1Click, kSelectYellow)},
    {"Selection/Selection to/New Project", "EditSelectioninaNewProject1", "", true, Off, Off, Slot(&TSelectionArea::EditSelectioninaNewProject1Click)},
    {"Selection/Transform..", "Ridefinisci1", "Alt+T", true, Off, Off, Slot(&TSelectionArea::Ridefinisci1Click)},
    {"Selection/Undo Selection", "UndoSelection", "Alt+U", true, Off, Off, Slot(&TSelectionArea::SpeedButton_UndoSelectionClick)},
    {"Tasks/Clone a Picture", "Clone1", "", true, Off, On, Slot(&TCommandsArea::Clone1Click)},
    {"Tasks/Improve Focus / Sharpness", "ImproveFocussharpness1", "", true, Off, On, Slot(&TCommandsArea::ImproveFocussharpness1Click)},
    {"Tasks/Quick Fix a Photo", "QuickFixaPhoto1", "", true, Off, On, Slot(&TCommandsArea::QuickFixaPhoto1Click)},
    {"Tasks/Recolor a Photo", "Recolorapicture1", "", true, Off, On, Slot(&TCommandsArea::Recolorapicture1Click)},
    {"Tasks/Remove Red Eye", "RemoveRedEye2", "", true, Off, On, Slot(&TCommandsArea::RemoveRedEye2Click)},
    {"ToolBar_MenuBatch/Start", "BtnBatchProcess", "", true, Off, On, Slot(&TBatchMenuArea::BtnBatchProcessClick)},
    {"ToolBar_MenuBatch/Start [from..to]", "BtnBatchFromTo", "", true, Off, On, Slot(&TBatchMenuArea::Startfromto1Click)},
    {"ToolBar_MenuBatch/Stop", "btnStopBatch", "", true, Off, On, Slot(&TBatchMenuArea::btnStopBatchClick)},
    {"ToolBar_MenuEdit/Auto Colors", "AutoColors1", "Shift+F4", true, Off, On, Quick(2)},
    {"ToolBar_MenuEdit/Auto Contrast", "", "", false, Off, Off, Quick(1)},
    {"ToolBar_MenuEdit/Auto Dynamic Range", "AutoDynamicRange1", "Shift+F5", true, Off, On, Quick(47)},
    {"ToolBar_MenuEdit/Auto White Balance", "", "", false, Off, Off, Quick(37)},
    {"ToolBar_MenuEdit/Copy", "Copia1", "Ctrl+C", true, Off, On, Slot(&TObjectsArea::Copia1Click)},
    {"ToolBar_MenuEdit/Crop to Work Area", "CropBackground1", "Ctrl+A", true, Off, On, Slot(&TWorkAreaMenus::CropBackground1Click)},
    {"ToolBar_MenuEdit/Curves..", "Curves1", "", true, Off, On, Adjust(10)},
    {"ToolBar_MenuEdit/Cut", "Taglia1", "Ctrl+X", true, Off, On, Slot(&TObjectsArea::Taglia1Click)},
    {"ToolBar_MenuEdit/Histogram Stretch..", "HistogramStretch1", "", true, Off, On, Adjust(6)},
    {"ToolBar_MenuEdit/Hue / Saturation..", "HueSaturation1", "", true, Off, On, Adjust(16)},
    {"ToolBar_MenuEdit/Paste Object as new layer", "Pasteasnewlayer1", "", true, Off, Off, Slot(&TObjectsArea::Pasteasnewlayer1Click)},
    {"ToolBar_MenuEdit/Quick Fix", "QuickFix1", "Shift+Q", true, Off, On, Quick(30)},
    {"ToolBar_MenuEdit/Quick Fix Wizard..", "QuickFixWizard1", "", true, Off, On, Slot(&TCommandsArea::QuickFixWizard1Click)},
    {"ToolBar_MenuEdit/Reduce Hilights", "", "", true, Off, On, Opens()},
    {"ToolBar_MenuEdit/Rotate 90° Left", "Rotate90Left1", "Ctrl+F1", true, Off, On, Quick(16)},
    {"ToolBar_MenuEdit/Rotate 90° Right", "Rotate90Right1", "Ctrl+F2", true, Off, On, Quick(17)},
    {"ToolBar_MenuEdit/Smart Flash", "", "", true, Off, On, Opens()},
    {"ToolBar_MenuFile/Open Picture from File..", "OpenFile1", "Ctrl+O", true, On, On, Slot(&TImportArea::OpenFile1Click)},
    {"ToolBar_MenuFile/Paste Object as new layer", "Pasteasnewlayer1", "", true, Off, Off, Slot(&TObjectsArea::Pasteasnewlayer1Click)},
    {"ToolBar_MenuFile/Redo", "Redo2", "Ctrl+Y", true, Off, Off, Slot(&TEditingArea::Redo2Click)},
    {"ToolBar_MenuFile/Save Picture to file..", "Salvasufile1", "Ctrl+S", true, Off, On, Slot(&TOutputArea::SaveFileBtnClick)},
    {"ToolBar_MenuFile/Show Grid", "ToolButton_ShowGrid", "", true, On, On, Slot(&TToolsArea::ToolButton_ShowGridClick)},
    {"ToolBar_MenuFile/Show Guides", "ToolButton_ShowGuides", "", true, On, On, Slot(&TToolsArea::ToolButton_ShowGuidesClick)},
    {"ToolBar_MenuFile/Snap to Grid", "ToolButton_Snap", "", true, On, On, Slot(&TToolsArea::ToolButton_SnapClick)},
    {"ToolBar_MenuFile/Undo", "Undo2", "Ctrl+Z", true, Off, Off, Slot(&TEditingArea::Undo2Click)},
    {"Transform/3D Bevel..", "3DBevel1", "", true, Off, On, Transform(7)},
    {"Transform/Add Borders..", "AddBorders1", "", true, Off, On, Transform(5)},
    {"Transform/Drop Shadow..", "DropShadow1", "", true, Off, On, Transform(9)},
    {"Transform/Flip Horizontal..", "FlipHorizontal1", "", true, Off, On, Transform(0)},
    {"Transform/Flip Vertical..", "FlipVertical1", "", true, Off, On, Transform(1)},
    {"Transform/Make Seamless..", "MakeSeamless1", "", true, Off, On, Transform(8)},
    {"Transform/Rotate 180°", "Rotate1801", "Ctrl+F3", true, Off, On, Quick(18)},
    {"Transform/Rotate 90° Left", "Rotate90Left1", "Ctrl+F1", true, Off, On, Quick(16)},
    {"Transform/Rotate 90° Right", "Rotate90Right1", "Ctrl+F2", true, Off, On, Quick(17)},
    {"Transform/Rotate Custom..", "RotateCustom1", "", true, Off, On, Transform(6)},
    {"Transform/Skew..", "Skew1", "", true, Off, On, Transform(4)},
    {"Transform/Wave..", "Wave1", "", true, Off, On, Transform(2)},
    {"Transform/Whirlpool..", "Whirlpool1", "", true, Off, On, Transform(3)},
    {"View/Actual Pixels (1:1)", "", "", true, Off, On, Slot(&TCanvasView::ActualPixels111Click)},
    {"View/Anchor Floating Windows", "Menu_AnchorFloatingWindows1", "", true, Off, On, Slot(&TFloatingArea::Menu_AnchorFloatingWindows1Click)},
    {"View/Center Picture", "CenterPicture1", "", true, Off, On, Slot(&TToolsArea::CenterPicture1Click)},
    {"View/Fit to Screen", "", "", true, Off, On, Slot(&TCanvasView::FittoScreen1Click)},
    {"View/Gradients", "MenuGradienti1", "F4", true, Off, On, Slot(&TFloatingArea::MenuGradienti1Click)},
    {"View/Grid Size..", "GridSizeX1", "Alt+X", true, Off, On, Slot(&TRulersArea::GridSizeX1Click)},
    {"View/Histogram", "Histogram1", "F5", true, Off, On, Slot(&TFloatingArea::Histogram1Click)},
    {"View/Layers", "LayersWindow1", "F6", true, Off, On, Slot(&TFloatingArea::LayersWindow1Click)},
    {"View/Normal Zoom", "", "", true, Off, On, Slot(&TCanvasView::NormalZoom1Click)},
    {"View/Objects Repository", "ObjectsWindow1", "", true, Off, On, Slot(&TFloatingArea::ObjectsWindow1Click)},
    {"View/Rulers", "Rulers1", "F7", true, Off, On, Slot(&TRulersArea::Rulers1Click)},
    {"View/Show Grid", "ShowGrid1", "", true, Off, On, Slot(&TToolsArea::ShowGrid1Click)},
    {"View/Show Guides", "ShowGuides1", "", true, Off, On, Slot(&TToolsArea::ShowGuides1Click)},
    {"View/Skin Enabled", "SkinEnabled1", "", true, Off, On, Slot(&TFloatingArea::SkinEnabled1Click)},
    {"View/Smooth Zoom", "", "", true, Off, On, Slot(&TCanvasView::SmoothZoom1Click)},
    {"View/Snap to Grid", "SnaptoGrid1", "", true, Off, On, Slot(&TToolsArea::SnaptoGrid1Click)},
    {"View/Text antialias/Edge Smoothing", "antialias1", "", true, Off, On, Slot(&TRulersArea::antialias1Click)},
    {"View/Text antialias/Oversampling", "antialias0", "", true, Off, On, Slot(&TRulersArea::antialias0Click)},
    {"View/Textures", "Textures1", "F8", true, Off, On, Slot(&TFloatingArea::Textures1Click)},
    {"View/Toolbars/Batch Process", "", "", true, Off, On, Slot(&TFormMain_Zarvo::ShowToolbar_Batch1Click)},
    {"View/Toolbars/Correction", "", "", true, Off, On, Slot(&TFormMain_Zarvo::ShowToolbar_Corr1Click)},
    {"View/Toolbars/File", "", "", true, Off, On, Slot(&TFormMain_Zarvo::ShowToolbar_File1Click)},
    {"View/Tools Options", "ToolsWindow1", "F9", true, Off, On, Slot(&TFloatingArea::ToolsWindow1Click)},
};

// Runs the tests on a window started as the whole program starts it, and adds two helpers: one
// opens a small known picture, the other finds the actions by their table path. GoogleTest makes a
// new fixture for each test, so neither test sees what the other did to its window.
class MenuTable : public TStartedWindowTest {
protected:
    // The clipboard goes first because it belongs to the application and not to the window, and it
    // must be empty before a window looks at it. The rows "File/New from Clipboard" and
    // "Object/Import Object(s) from/Clipboard" expect Off even with a picture open, which holds
    // just while there is nothing to paste.
    void SetUp() override {
        // The clipboard's items follow what it holds: an earlier test may have left a picture.
        QApplication::clipboard()->clear();
        // The base fixture starts a window of its own here. It is stopped and replaced straight
        // after, while the rest of what the base prepares stays in use.
        TStartedWindowTest::SetUp();
        // The whole program: the browser's and the batch's items are wired by its start-up.
        StopTestWindow(window);
        // The new window is built before the assignment lets go of what the pointer held, so the
        // earlier window has to be stopped by the line above and not left to its destructor.
        window = StartProgramTestWindow();
    }
    // GoogleTest calls this after a failed ASSERT as well, so the process-wide PictureInfoShower
    // is reset however the test ended.
    void TearDown() override {
        TStartedWindowTest::TearDown();
        // The program's browser shows File Information in a window of its own; the editor's
        // tests that follow in this process expect the editor's own.
        PictureInfoShower = nullptr;
    }
    // Makes a picture file and opens it by the window's own way of opening files, so the items are
    // switched on as they are for a person and not by setting flags. It returns nothing because
    // ASSERT_TRUE can be used just in a function that returns void.
    void OpenPicture() {
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(40, 30);
        // Tones and colours that every correction changes.
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                // A row is addressed by ScanLine and a pixel by 3 bytes, which holds because the
                // format was set to 24 bits above. The formulas stay within a byte for 40 by 30
                // pixels: 6 * 39 = 234, 8 * 29 + 20 = 252 and at most 199 + 30 = 229. A larger
                // picture would make the casts wrap around.
                uint8_t* p = picture.ScanLine(y) + 3 * x;
                // This byte grows from left to right, the next one from top to bottom, and the
                // third mixes both directions. At x = 10, y = 5 the pixel is 60, 60, 80. With no
                // two sides alike, a turn or a change of tones shows in the bytes.
                p[0] = static_cast<uint8_t>(6 * x);
                p[1] = static_cast<uint8_t>(8 * y + 20);
                p[2] = static_cast<uint8_t>((x * y) % 200 + 30);
            }
        // The file name is simply appended, so the text in pictures has to end with its separator.
        picture.SaveToFile(pictures + "a.bmp");
        std::vector<std::string> list{pictures + "a.bmp"};
        window->OpenFileList(list);
        // Both tests build on a loaded picture: the With column and the commands mean nothing
        // without one. Stating it here names the cause at once, before a long list of items that
        // are unexpectedly off.
        ASSERT_TRUE(PictureLoaded);
    }
    // Builds the same keys as ShownItems but gives the live actions, so that a row can be
    // triggered or its connections examined. The pointers belong to the window and its menus: the
    // map must not be used once the window has been replaced.
    std::map<std::string, QAction*> Actions() {
        std::map<std::string, QAction*> out;
        // A std::function because the walk calls itself, which a lambda held in an auto variable
        // cannot do by its own name. It captures out and itself by reference, which is fine as it
        // does not outlive this function.
        std::function<void(QMenu*, const std::string&)> walk = [&](QMenu* menu, const std::string& path) {
            for (QAction* a : menu->actions()) {
                // Must stay the same test as in WalkMenu. If one of the two skipped more than the
                // other, a path of the table could be found in one map and not in the other.
                if (a->isSeparator() || qobject_cast<QWidgetAction*>(a)) continue;
                const std::string here = path + "/" + Plain(a->text());
                // Both sides of the conditional need one type. The walk returns void, so the
                // result of emplace is cast to void as well. A submenu is followed and a leaf is
                // stored.
                a->menu() ? walk(a->menu(), here) : void(out.emplace(UniqueKey(out, here), a));
            }
        };
        for (QAction* a : window->menuBar()->actions())
            if (a->menu()) walk(a->menu(), Plain(a->text()));
        for (QMenu* popup : {window->WorkAreaMenus().PopupMenu6, window->CommandsArea().PopupMenu1, window->CommandsArea().PopupMenu_Object})
            walk(popup, popup->objectName().toStdString());
        // Buttons are stored without UniqueKey, so the first of two equal captions on one bar
        // would be kept. The table has no such pair, and the first test fails if one appears.
        for (QToolBar* bar : window->findChildren<QToolBar*>())
            for (QAction* a : bar->actions())
                if (!a->isSeparator() && !qobject_cast<QWidgetAction*>(a))
                    out.emplace(bar->objectName().toStdString() + "/" + Plain(a->text()), a);
        // Keys of one action can occur more than once: an action shown on a menu and on a bar is
        // returned under both paths, with the same pointer. The second test has to allow for that
        // when it takes connections away.
        return out;
    }
};

// Compares what a person would see, without running a command. The checks inside a row are
// EXPECTs, so one run reports the differences of the whole table, each with the row's path and the
// state in which it was found.
TEST_F(MenuTable, EveryItemOfTheMenusBarsAndPopUpsIsAsTheTableSays) {
    // The order matters: the window has no picture when the test begins, and opening one is not
    // undone, so the state without a picture has to be read first.
    for (bool withPicture : {false, true}) {
        SCOPED_TRACE(withPicture ? "with a picture" : "without a picture");
        if (withPicture) OpenPicture();
        // The menus refresh their items as they open.
        for (QAction* a : window->menuBar()->actions())
            if (a->menu()) emit a->menu()->aboutToShow();
        // Read after the signals above. Taken earlier, the map would hold the flags from before
        // the menus brought their items up to date.
        const TItemMap items = ShownItems(*window);
        for (const TMenuRow& row : kRows) {
            SCOPED_TRACE(row.Path);
            const auto found = items.find(row.Path);
            // An ASSERT and not an EXPECT, because the line after it follows the iterator, which
            // must not be done at the end of the map. The listing is built just when the check
            // fails.
            ASSERT_NE(found, items.end()) << "missing; the window has:\n" << Listing(items);
            const TShownItem& item = found->second;
            // Looks at the first character: an empty name in the row means that the object name is
            // left open, which is not the same as expecting it to be empty.
            if (*row.Name) {
                EXPECT_EQ(item.Name, row.Name) << "object name";
            }
            EXPECT_EQ(item.Shortcut, row.Shortcut) << "shortcut";
            EXPECT_EQ(item.Visible, row.Visible) << "shown";
            // Picks the column for the present pass and turns it into a bool by comparing it with
            // On. For "Auto/Auto Colors" (Off, On) the item must be disabled in the first pass and
            // enabled in the second. For the hidden "Auto/Quick Enhance" (Off, Off) it must be
            // disabled in both.
            EXPECT_EQ(item.Enabled, (withPicture ? row.With : row.Without) == On) << "usable";
        }
        // Nothing shows that the table does not know.
        for (const auto& [path, item] : items)
            EXPECT_TRUE(std::any_of(std::begin(kRows), std::end(kRows), [&](const TMenuRow& r) { return path == r.Path; }))
                << path << " is not in the table";
    }
}

// Works in two stages. First the commands and dialogs known by number are really triggered. Then
// the handlers are proved by taking their connections apart, without running them. The second
// stage leaves the window unusable, so it has to come last, and a new window is started at the
// end.
TEST_F(MenuTable, EveryItemRunsTheCommandTheTableNames) {
    OpenPicture();
    // Taken once after the picture is open and used through both stages. The lookups below use
    // at(), so a path that the window lacks ends the test with an exception and not with a null
    // pointer.
    const std::map<std::string, QAction*> actions = Actions();
    TBitmap start;
    // A copy of the opened picture, kept aside so that the commands of the loop can start from the
    // same pixels, however the previous ones changed them.
    start.Assign(BackgroundBitmap);
    // Puts the starting picture back. The geometry has to follow because a command can change the
    // size: a quarter turn makes 30 by 40 out of 40 by 30, and the window would otherwise go on
    // with the measures of the turned picture.
    const auto restart = [&] {
        BackgroundBitmap.Assign(start);
        window->ProjectsArea().InitPictureGeometry();
    };
    // A snapshot of the picture that can be compared with ==. The rows are copied one by one, 3
    // bytes a pixel, so nothing is assumed about how they lie to each other in memory and no
    // padding gets into the comparison.
    const auto bytes = [] {
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < BackgroundBitmap.Height(); ++y)
            out.insert(out.end(), BackgroundBitmap.ScanLine(y), BackgroundBitmap.ScanLine(y) + 3 * BackgroundBitmap.Width());
        // The size belongs to the result: 40 by 30 and 30 by 40 both give 3600 bytes, so the bytes
        // alone would not tell in which shape they are meant.
        return std::pair{std::pair{BackgroundBitmap.Width(), BackgroundBitmap.Height()}, out};
    };
    // Commands and dialogs by number: the item does what the command does from the same picture.
    for (const TMenuRow& row : kRows) {
        SCOPED_TRACE(row.Path);
        QAction* a = actions.at(row.Path);
        // Handles the kinds that can be checked by what the item does. Each case first puts the
        // picture back where the picture matters, so the result does not depend on the rows before
        // it.
        switch (row.Runs.Kind) {
            // Runs the command twice from the same pixels, once through the item and once by its
            // number, and expects the same picture. Nothing is said about whether the command's
            // result is right: the check is that the item leads to this command and not to
            // another.
            case TRunKind::Quick: {
                // A disabled action does nothing when triggered, so there would be no result to
                // compare. This passes over rows that stay off with a picture, such as the hidden
                // "Auto/Quick Enhance". Their state is the first test's concern.
                if (!a->isEnabled()) break;
                restart();
                a->trigger();
                const auto byItem = bytes();
                // Without this the second run would start from the result of the first. For
                // "Transform/Rotate 90° Left" it would compare a quarter turn with a half turn.
                restart();
                window->CommandsArea().RunQuickCommand(row.Runs.Id);
                EXPECT_EQ(byItem, bytes()) << "command " << row.Runs.Id;
                break;
            }
            // No test for a disabled item here or under Transform: the rows of both kinds are On
            // with a picture. One that is off would fail at the ASSERT below, since its dialog
            // would not open.
            case TRunKind::Adjust:
                restart();
                a->trigger();
                // The pointer is tested before it is used, as the dialog may not exist until an
                // item asks for it. The check runs straight after trigger(), so it relies on the
                // dialog being shown without waiting for an answer.
                ASSERT_TRUE(Form20 && Form20->isVisible());
                EXPECT_EQ(Form20->AdjustmentId, row.Runs.Id);
                // Hidden again so that the next row proves something: if the dialog stayed open,
                // isVisible would be true for an item that opened nothing.
                Form20->hide();
                break;
            case TRunKind::Transform:
                restart();
                a->trigger();
                ASSERT_TRUE(Form35 && Form35->isVisible());
                // The number tells the items apart, since they share one dialog:
                // "Transform/Skew.." has to leave 4 here and "Transform/Wave.." 2.
                EXPECT_EQ(Form35->TransformId, row.Runs.Id);
                Form35->hide();
                break;
            case TRunKind::Filter:
                // Needed here because the table has a filter that stays off with a picture: the
                // hidden "Filters/Artistic/Splitlight..".
                if (!a->isEnabled()) break;
                restart();
                // Without a texture chosen the texture filters say where to choose one first.
                if (std::string(row.Path).starts_with("Filters/Texture/")) dialogs->Answer(mrOk);
                // The answer for the texture filters has to be given before this call, because
                // their message comes up while the action is still running.
                a->trigger();
                ASSERT_TRUE(Form23 && Form23->isVisible());
                EXPECT_EQ(Form23->FilterId, row.Runs.Id);
                Form23->hide();
                break;
            // The button has no command of its own. What counts is that it has a menu and that the
            // menu is not empty; the commands in question have their own rows under
            // "Exposure/Quick Adjustments".
            case TRunKind::Opens:
                ASSERT_TRUE(a->menu());
                EXPECT_FALSE(a->menu()->actions().isEmpty());
                break;
            // Slot, Tagged, Twin and Wired rows are not triggered. The loops below check what they
            // are connected to.
            default:
                break;
        }
    }
    // The commands above have changed the picture many times over. Their undo saves are waited for
    // here, before the connections are taken away and the window is finally shut down.
    WaitForUndoSaves();
    // Handlers: only a connection that exists can be taken away, so taking it proves it. The
    // window is not used after this.
    std::vector<std::pair<QAction*, THandler>> taken;
    // Tells whether this action with this handler comes up for the first time. A second disconnect
    // of the same connection would find nothing and be reported as a failure, though the item is
    // fine. The handler is part of the key, so a second row that names a different handler for the
    // same action is still examined, and fails.
    const auto take = [&taken](QAction* a, THandler handler) {
        if (std::find(taken.begin(), taken.end(), std::pair{a, handler}) != taken.end()) return false;
        taken.emplace_back(a, handler);
        return true;
    };
    for (const TMenuRow& row : kRows) {
        SCOPED_TRACE(row.Path);
        QAction* a = actions.at(row.Path);
        // A pop-up copy has its own action whose triggered signal runs the trigger slot of the
        // original. Disconnecting with both ends and both members given returns true just if that
        // very connection was there, so a copy tied to a wrong original fails.
        if (row.Runs.Kind == TRunKind::Twin) {
            EXPECT_TRUE(QObject::disconnect(a, &QAction::triggered, actions.at(row.Runs.Twin), &QAction::trigger))
                << "does not run " << row.Runs.Twin;
            continue;
        }
        // Quick, Adjust, Transform, Filter and Opens were dealt with above, and Wired has a loop
        // of its own.
        if (row.Runs.Kind != TRunKind::Slot && row.Runs.Kind != TRunKind::Tagged) continue;
        if (row.Runs.Kind == TRunKind::Tagged) {
            // Checked before the take below, so it is done for each Tagged row. The shared handler
            // alone would not reveal two items that are swapped: "Align Edges to Bottommost" must
            // carry 12 and "Align Edges to Topmost" 11.
            EXPECT_EQ(a->property("Tag").toInt(), row.Runs.Id) << "tag";
        }
        if (!take(a, row.Runs.Handler)) continue;  // one action on a menu and a bar
        // Every item reaches its area's handler through the window, which keeps the handler
        // it calls.
        EXPECT_TRUE(window->ItemHandler(a) == row.Runs.Handler) << "does not run its handler";
        // Both members are left open, so this takes away whatever signal of the action goes to the
        // window, triggered or toggled alike, and returns true if there was at least one. The
        // handler had to be asked for first, while the connection still stood. From here on the
        // item no longer reaches the window.
        EXPECT_TRUE(QObject::disconnect(a, nullptr, window.get(), nullptr)) << "is not connected";
    }
    // For items whose receiver the table does not name. The idea is to strip the listeners that Qt
    // adds by itself and see whether one remains.
    for (const TMenuRow& row : kRows) {
        SCOPED_TRACE(row.Path);
        QAction* a = actions.at(row.Path);
        // The kind is tested first, so take is called for Wired rows alone and no other action is
        // marked as seen. The empty handler stands for "whoever listens" in the list.
        if (row.Runs.Kind != TRunKind::Wired || !take(a, {})) continue;  // looked at once
        // The menus and buttons that show an item listen to it themselves: those go first.
        for (QObject* shown : a->associatedObjects()) {
            // Without this, the menu's own connection to the action's signals would be found below
            // and an item that does nothing would pass. On a bar it is the button made for the
            // action that listens, so that button is asked for and taken off as well.
            a->disconnect(shown);
            if (auto* bar = qobject_cast<QToolBar*>(shown)) a->disconnect(bar->widgetForAction(a));
        }
        // A group also listens to the triggered signal of its members, to keep one of them
        // checked, and that is no command either.
        if (a->actionGroup()) a->disconnect(a->actionGroup());
        // The open receiver matches whoever is left. Either signal is enough: a checkable item may
        // be handled through toggled and a plain one through triggered. The two results are stored
        // first so that both signals are cleared before they are judged.
        const bool triggers = QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
        const bool toggles = QObject::disconnect(a, &QAction::toggled, nullptr, nullptr);
        EXPECT_TRUE(triggers || toggles) << "does nothing";
    }
    // The old window has lost its connections, so the fixture cannot go on with it. The editor is
    // shut down before the next line, because the new window is constructed before the old one is
    // destroyed.
    window->ShutDownEditor();
    // After this the pointers in actions and taken may no longer be followed. The new window is
    // started so that TearDown finds a complete, running one, as it does after the other test.
    window = std::make_unique<TFormMain_Zarvo>();
    StartMainWindow(*window);
}

}  // namespace

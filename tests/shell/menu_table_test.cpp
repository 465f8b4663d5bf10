// The menus, tool bars and pop-ups of the started window against the program's table of
// items: caption, object name, shortcut, whether shown and whether usable, without a picture
// and with one. A missing item, a wrong shortcut or a hidden item that shows fails here.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidgetAction>
#include <map>
#include <sstream>

#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "started_window_test.h"

namespace {

// One item as a person meets it.
struct TShownItem {
    std::string Name;
    std::string Shortcut;
    bool Visible = true;
    bool Enabled = true;  // the item and every menu or bar it sits in
};

using TItemMap = std::map<std::string, TShownItem>;

std::string Plain(const QString& text) { return QString(text).remove('&').toStdString(); }

void WalkMenu(QMenu* menu, const std::string& path, bool enabled, bool visible, TItemMap& items) {
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || qobject_cast<QWidgetAction*>(a)) continue;
        const std::string here = path + "/" + Plain(a->text());
        const bool on = enabled && a->isEnabled();
        const bool shown = visible && a->isVisible();
        if (a->menu()) {
            WalkMenu(a->menu(), here, on, shown, items);
            continue;
        }
        items.emplace(here, TShownItem{a->objectName().toStdString(), a->shortcut().toString().toStdString(), shown, on});
    }
}

TItemMap ShownItems(TFormMain_Zarvo& w) {
    TItemMap items;
    for (QAction* a : w.menuBar()->actions())
        if (a->menu()) WalkMenu(a->menu(), Plain(a->text()), a->isEnabled(), a->isVisible(), items);
    for (QMenu* popup : {w.PopupMenu6, w.PopupMenu1, w.PopupMenu_Object})
        if (popup) WalkMenu(popup, popup->objectName().toStdString(), true, true, items);
    for (QToolBar* bar : w.findChildren<QToolBar*>())
        for (QAction* a : bar->actions()) {
            if (a->isSeparator() || qobject_cast<QWidgetAction*>(a)) continue;
            const std::string here = bar->objectName().toStdString() + "/" + Plain(a->text());
            items.emplace(here, TShownItem{a->objectName().toStdString(), a->shortcut().toString().toStdString(),
                                           a->isVisible(), bar->isEnabled() && a->isEnabled()});
        }
    return items;
}

std::string Listing(const TItemMap& items) {
    std::ostringstream out;
    for (const auto& [path, item] : items)
        out << "  " << path << " | " << item.Name << " | " << item.Shortcut << " | " << (item.Visible ? "shown" : "hidden")
            << " | " << (item.Enabled ? "on" : "off") << "\n";
    return out.str();
}

enum TState : uint8_t { Off, On };

// One row: the item's path from its menu, bar or pop-up, its object name (empty: not
// checked), shortcut, whether it shows, and whether it can be used without and with a picture.
struct TMenuRow {
    const char* Path;
    const char* Name;
    const char* Shortcut;
    bool Visible;
    TState Without;
    TState With;
};

constexpr TMenuRow kRows[] = {
    // View: the floating windows and their switches; like every editing menu, usable with a picture.
    {"View/Histogram", "Histogram1", "F5", true, Off, On},
    {"View/Tools Options", "ToolsWindow1", "F9", true, Off, On},
    {"View/Layers", "LayersWindow1", "F6", true, Off, On},
    {"View/Textures", "Textures1", "F8", true, Off, On},
    {"View/Gradients", "MenuGradienti1", "F4", true, Off, On},
    {"View/Objects Repository", "ObjectsWindow1", "", true, Off, On},
    {"View/Skin Enabled", "SkinEnabled1", "", true, Off, On},
    {"View/Anchor Floating Windows", "Menu_AnchorFloatingWindows1", "", true, Off, On},
    {"View/Toolbars/File", "", "", true, Off, On},
    {"View/Toolbars/Correction", "", "", true, Off, On},
    {"View/Toolbars/Batch Process", "", "", true, Off, On},
    // Selection, usable only with a picture.
    {"Selection/Undo Selection", "UndoSelection", "Alt+U", true, Off, Off},
    {"Selection/Redo Selection", "RedoSelection", "Alt+R", true, Off, Off},
    {"Selection/Select All (within Work Area)", "SelectAll1", "Alt+A", true, Off, On},
    {"Selection/Disable Selection", "Disattiva1", "Alt+D", true, Off, Off},
    {"Selection/Invert Selection", "Inverti1", "Alt+I", true, Off, Off},
    {"Selection/Transform..", "Ridefinisci1", "Alt+T", true, Off, Off},
    {"Selection/Apply Feather ..", "Applicasfumatura1", "Alt+F", true, Off, Off},
    {"Selection/Fill Holes", "FillHoles1", "", true, Off, Off},
    {"Selection/Fit to Work Area", "FittoWorkArea1", "", true, Off, Off},
    {"Selection/Select Current Layer's Alpha channel", "SelectCurrentLayerMask1", "Alt+L", true, Off, Off},
    {"Selection/Select by Color/Current Color", "CurrentColor1", "", true, Off, On},
    {"Selection/Project to/Selection", "Makeaselectionfromcurrentproject1", "", true, Off, On},
    {"Selection/Selection to/New Project", "EditSelectioninaNewProject1", "", true, Off, Off},
    {"Selection/Load Selection from Memory", "ReadfromMemory1", "", true, Off, Off},
    // Filters: the enhancement with its shortcut, the split light hidden.
    {"Filters/Image Enhancement..", "", "Ctrl+F8", true, Off, On},
    {"Filters/Artistic/Splitlight..", "", "", false, Off, Off},  // hidden, so never usable
    // Help.
    {"Help/Go to Zarvo Trelvane Home Page", "GotoZarvoTrelvaneHomePage1", "", true, On, On},
    {"Help/Send Us a Report..", "", "", true, On, On},
    // The canvas menu.
    {"PopupMenu6/Pick Color", "PickColor1", "", true, On, On},
    {"PopupMenu6/Set as White Point", "SetasWhitePoint1", "", true, On, On},
    {"PopupMenu6/Make Selection by Color", "MakeSelectionbyColor1", "", true, On, On},
    {"PopupMenu6/Zoom In", "ZoomIn1", "", true, On, On},
    {"PopupMenu6/Crop to Work Area", "CroptoWorkArea1", "", true, On, On},
    // The project tabs' menu.
    {"PopupMenu1/Show Previews", "ShowPreviews1", "", true, On, On},
    // The correction bar: its buttons run the menus' commands, only with a picture.
    {"ToolBar_MenuEdit/Quick Fix", "QuickFix1", "Shift+Q", true, Off, On},
    {"ToolBar_MenuEdit/Auto Colors", "AutoColors1", "Shift+F4", true, Off, On},
    {"ToolBar_MenuEdit/Auto Dynamic Range", "AutoDynamicRange1", "Shift+F5", true, Off, On},
    {"ToolBar_MenuEdit/Copy", "Copia1", "Ctrl+C", true, Off, On},
    {"ToolBar_MenuEdit/Cut", "Taglia1", "Ctrl+X", true, Off, On},
    {"ToolBar_MenuEdit/Paste Object as new layer", "Pasteasnewlayer1", "", true, Off, Off},
    {"ToolBar_MenuEdit/Rotate 90° Left", "Rotate90Left1", "Ctrl+F1", true, Off, On},
    {"ToolBar_MenuEdit/Rotate 90° Right", "Rotate90Right1", "Ctrl+F2", true, Off, On},
    {"ToolBar_MenuEdit/Crop to Work Area", "CropBackground1", "Ctrl+A", true, Off, On},
    // The adjustment items open the "Regulations" dialog, only with a picture.
    {"Exposure/Curves..", "", "", true, Off, On},
    {"Exposure/Smart Flash / Reduce Hilights..", "", "", true, Off, On},
    {"Color/Color Channels..", "", "", true, Off, On},
};

class MenuTable : public TStartedWindowTest {};

TEST_F(MenuTable, EveryItemOfTheMenusBarsAndPopUpsIsAsTheTableSays) {
    for (bool withPicture : {false, true}) {
        SCOPED_TRACE(withPicture ? "with a picture" : "without a picture");
        if (withPicture) {
            TBitmap picture;
            picture.SetPixelFormat(pf24bit);
            picture.SetSize(40, 30);
            window->NewProjectFromBitmap(picture);
        }
        // The menus refresh their items as they open.
        for (QAction* a : window->menuBar()->actions())
            if (a->menu()) emit a->menu()->aboutToShow();
        const TItemMap items = ShownItems(*window);
        for (const TMenuRow& row : kRows) {
            SCOPED_TRACE(row.Path);
            const auto found = items.find(row.Path);
            ASSERT_NE(found, items.end()) << "missing; the window has:\n" << Listing(items);
            const TShownItem& item = found->second;
            if (*row.Name) EXPECT_EQ(item.Name, row.Name) << "object name";
            EXPECT_EQ(item.Shortcut, row.Shortcut) << "shortcut";
            EXPECT_EQ(item.Visible, row.Visible) << "shown";
            EXPECT_EQ(item.Enabled, (withPicture ? row.With : row.Without) == On) << "usable";
        }
    }
}

}  // namespace

// The main window's settings: read once at start-up into the window and the editor state,
// written back once at shut-down as the window left them.
#include <QAction>
#include <QToolBar>
#include <algorithm>
#include <climits>
#include <vector>
#include <QRect>

#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "commands/window/plugins_area.h"
#include "editing/window/layers_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/floating_area.h"
#include "shell/options_area.h"
#include "shell/output_area.h"
#include "shell/projects_area.h"
#include "shell/rulers_area.h"
#include "shell/work_area_menus.h"
#include "shell/services/screen_adjust.h"
#include "shell/services/settings_store.h"
#include "shell/view_mapping.h"

namespace {

// Marks a position that was never stored: the bars keep their first-run places.
constexpr int32_t kNotStored = INT_MIN;

struct TBarPlace {
    QToolBar* Bar;
    int32_t Left, Top;
};

// The stored positions as lines of the top tool bar area: bars stored on one height share a
// line, ordered by their left edges; a bar stored lower starts the next line.
void PlaceToolBars(QMainWindow& window, std::vector<TBarPlace> bars) {
    for (const TBarPlace& b : bars)
        if (b.Left == kNotStored || b.Top == kNotStored) return;
    std::stable_sort(bars.begin(), bars.end(), [](const TBarPlace& a, const TBarPlace& b) {
        return a.Top != b.Top ? a.Top < b.Top : a.Left < b.Left;
    });
    for (const TBarPlace& b : bars) window.removeToolBarBreak(b.Bar);
    for (size_t i = 0; i < bars.size(); ++i) {
        window.addToolBar(Qt::TopToolBarArea, bars[i].Bar);
        if (i > 0 && bars[i].Top != bars[i - 1].Top) window.insertToolBarBreak(bars[i].Bar);
    }
}

}  // namespace

void TFormMain_Zarvo::LoadSettings() {
    // The canvas shade is the interface's own setting; it is read before anything shows it.
    LoadSkinColorMode();
    TMainWindowSettings& s = Settings;
    // Values whose default is what the window holds now.
    s.ShowToolbarFile = ShowToolbarFile;
    s.ShowToolbarCorrection = ShowToolbarCorrection;
    s.ShowToolbarBatch = ShowToolbarBatch;
    s.LastEditMode = CurrentPaintMode;
    s.SmoothZoom = SmoothZoom;
    s.PictureCentered = PictureCentered;
    s.SaveDialogStyle = OutputArea().SaveDialogStyle;
    s.ToolBarFileLeft = s.ToolBarFileTop = s.ToolBarEditLeft = s.ToolBarEditTop = s.ToolBarBatchLeft =
        s.ToolBarBatchTop = kNotStored;
    LoadMainWindowSettings(s);
    PlaceToolBars(*this, {{ToolBar_MenuFile, s.ToolBarFileLeft, s.ToolBarFileTop},
                          {ToolBar_MenuEdit, s.ToolBarEditLeft, s.ToolBarEditTop},
                          {ToolBar_MenuBatch, s.ToolBarBatchLeft, s.ToolBarBatchTop}});

    ShowToolbarFile = s.ShowToolbarFile;
    ShowToolbarCorrection = s.ShowToolbarCorrection;
    ShowToolbarBatch = s.ShowToolbarBatch;
    ApplyToolbarVisibility();
    ProjectsArea().LastProjectsFolder = s.LastProjectsFolder;
    LayersArea().LastObjectsFolder = s.LastObjectsFolder;
    LayersArea().LastPNGLayersFolder = s.LastPNGLayersFolder;
    // The work colour first: a colour set while painting with a texture would go back to
    // painting with colours.
    ColorsArea().LoadColorPanelSettings();
    CurrentPaintMode = s.LastEditMode;
    SmoothZoom = s.SmoothZoom;
    (SmoothZoom ? CanvasView().SmoothZoom1 : CanvasView().NormalZoom1)->setChecked(true);
    GridStepX = s.GridStepX;
    GridStepY = s.GridStepY;
    PictureCentered = s.PictureCentered;
    ShowProjectPreviews = s.ShowProjectPreviews;
    OutputArea().SaveDialogStyle = s.SaveDialogStyle;
    ColorsArea().AlignSidePanel(s.SidePanelLeft);
    FloatingArea().ApplyFloatingWindowsAnchor();
    WorkAreaMenus().UpdateAutoCropToleranceCaption();
    RulersArea().ApplyRulerSettings();
    OptionsArea().ShowOptionChecks();
    // Scanning the plug-in folder shows nothing and stops at nothing.
    try {
        PluginsArea().LoadPluginSettings();
    } catch (const std::exception&) {
    }
}

void TFormMain_Zarvo::SaveSettings() {
    ColorsArea().SaveColorPanelSettings();
    TMainWindowSettings& s = Settings;
    s.ShowToolbarFile = ShowToolbarFile;
    s.ShowToolbarCorrection = ShowToolbarCorrection;
    s.ShowToolbarBatch = ShowToolbarBatch;
    s.LastProjectsFolder = ProjectsArea().LastProjectsFolder;
    s.LastObjectsFolder = LayersArea().LastObjectsFolder;
    s.LastPNGLayersFolder = LayersArea().LastPNGLayersFolder;
    s.LastEditMode = CurrentPaintMode;
    s.SmoothZoom = SmoothZoom;
    s.GridStepX = GridStepX;
    s.GridStepY = GridStepY;
    s.PictureCentered = PictureCentered;
    s.ShowProjectPreviews = ShowProjectPreviews;
    s.SaveDialogStyle = OutputArea().SaveDialogStyle;
    s.SidePanelLeft = ColorsArea().SidePanelAtLeft();
    // A hidden bar keeps the place it was given at start; one never placed goes last on
    // the first line.
    const auto keep = [this](const QToolBar* bar, int32_t& left, int32_t& top) {
        if (bar->isVisible()) {
            left = bar->x();
            top = bar->y();
        } else if (left == kNotStored || top == kNotStored) {
            left = width();
            top = ToolBar_MenuFile->y();
        }
    };
    keep(ToolBar_MenuFile, s.ToolBarFileLeft, s.ToolBarFileTop);
    keep(ToolBar_MenuEdit, s.ToolBarEditLeft, s.ToolBarEditTop);
    keep(ToolBar_MenuBatch, s.ToolBarBatchLeft, s.ToolBarBatchTop);
    RulersArea().StoreRulerSettings();
    PluginsArea().SavePluginSettings();
    SaveMainWindowSettings(s);
    SaveSkinColorMode();

    RegWriteBool("Options_Layout", "MainForm_maximized", isMaximized());
    const QRect frame(pos(), size());
    RegWriteInteger("Options_Layout", "MainForm_x", frame.x());
    RegWriteInteger("Options_Layout", "MainForm_y", frame.y());
    RegWriteInteger("Options_Layout", "MainForm_w", frame.width());
    RegWriteInteger("Options_Layout", "MainForm_h", frame.height());
}

// The current colour, the recent colours and the colour blend mode of the main window, and
// the two palettes kept between runs.
#include <QComboBox>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QSignalBlocker>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "editing/document.h"
#include "editing/tools.h"
#include "editing/window/tools_area.h"
#include "effects/blend_modes.h"
#include "effects/mypix.h"
#include "platform/streams.h"
#include "platform/debug_log.h"
#include "shell/color_panel.h"
#include "shell/color_panel_widget.h"
#include "platform/widgets/hsv_box.h"
#include "shell/editor_state.h"
#include "shell/window_hub.h"
#include "shell/colors_area.h"
#include "editing/window/selection_area.h"
#include "platform/widgets/dialog_controls.h"
#include "shell/canvas_view.h"
#include "shell/floating_area.h"
#include "shell/services/app_paths.h"

namespace {

// A palette of the last run; a file that is missing or damaged leaves the grid as it is.
void LoadPalette(TPaletteGrid& grid, const std::string& file) {
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error)) return;
    try {
        grid.SetColors(ParsePaletteFile(ReadRegularFile(file, kLargestTextFile)));
    } catch (const std::exception& e) {
        WriteDebugLog("Palette not loaded: " + file + ": " + e.what());
    }
}

void SavePalette(const TPaletteGrid& grid, const std::string& file) {
    if (file.empty()) return;
    try {
        grid.SaveToFile(file);
    } catch (const std::exception& e) {
        WriteDebugLog("Palette not kept: " + file + ": " + e.what());
    }
}

}  // namespace

void TColorsArea::InitColorPanel() {
    // The canvas area and the side panel share the window's middle.
    auto* middle = new QWidget(Hub().Form());
    middle->setObjectName("Panel_Middle");
    auto* row = new QHBoxLayout(middle);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QWidget* canvas = Hub().Form()->takeCentralWidget();
    Panel_Side = new QWidget(middle);
    Panel_Side->setObjectName("Panel_Side");
    auto* side = new QVBoxLayout(Panel_Side);
    side->setContentsMargins(2, 2, 2, 2);
    PageControl_Side = new QTabWidget(Panel_Side);
    PageControl_Side->setObjectName("PageControl_Side");
    side->addWidget(PageControl_Side);
    TabSheet_Color = new QWidget;
    TabSheet_Color->setObjectName("TabSheet_Color");
    auto* page = new QVBoxLayout(TabSheet_Color);
    page->setContentsMargins(4, 4, 4, 4);
    ColorPanel = new TColorPanel(TabSheet_Color);
    page->addWidget(ColorPanel);
    page->addStretch(1);
    PageControl_Side->addTab(TabSheet_Color, "Color");
    Panel_Side->setFixedWidth(Panel_Side->sizeHint().width());
    row->addWidget(Panel_Side);
    if (canvas) row->addWidget(canvas, 1);
    Hub().Form()->setCentralWidget(middle);
    // Shown while a project is open.
    Panel_Side->hide();
    // The blend mode's box has the selection mode box's guard: only a choice from its list counts.
    SelectionArea().GuardListChoice(ColorPanel->ComboBox_ColorBlendMode);
    QObject::connect(ColorPanel->ComboBox_ColorBlendMode, &QComboBox::activated, Hub().Form(), [this] {
        ComboBox_ColorBlendModeClick();
        SelectionArea().ComboBox_SelModeChange(ColorPanel->ComboBox_ColorBlendMode);
    });
}

void TColorsArea::ComboBox_ColorBlendModeClick() {
    if (ColorPanel->ComboBox_ColorBlendMode->property("tag").toInt() == -1)
        SetColorBlendMode(ColorPanel->ComboBox_ColorBlendMode->currentIndex());
}

void TColorsArea::AlignSidePanel(bool left) {
    auto* row = static_cast<QHBoxLayout*>(Panel_Side->parentWidget()->layout());
    row->removeWidget(Panel_Side);
    row->insertWidget(left ? 0 : 1, Panel_Side);
    // The vertical scroll bar and ruler go to the side panel's side of the canvas.
    CanvasView().FrameAtLeft = left;
    row->activate();
    CanvasView().UpdateViewLayout(ZoomFactor);
    // At the right it stands beside the anchor strip.
    FloatingArea().ArrangeFloatingWindows();
}

bool TColorsArea::SidePanelAtLeft() const { return Panel_Side->parentWidget()->layout()->indexOf(Panel_Side) == 0; }

void TColorsArea::SetCurrentColor(TColor c) {
    CurrentColor = c;
    ColorPanel->ShowCurrentColor(c);
    for (TPaletteGrid* grid : {ColorPanel->PaletteGrid1, ColorPanel->PaletteGrid2})
        if (grid->SelectedIndex >= 0 && grid->SelectedColor != c) grid->SetSelectedIndex(-1);
    // Painting eyes: the colour, made light enough, is the eye colour, and no longer the
    // eye palette's swatch.
    if (CurrentPaintMode == kPaintModeRetouch) {
        EyeColor = LightenForEyeColor(c);
        ToolsArea().ShowEyeColor();
        ToolsArea().PaletteGrid_eyecolor->SetSelectedIndex(-1);
    }
    // Quietly: the wheel follows the colour without setting it again.
    if (const TColor rgb = ColorToRGB(c); ColorPanel->HSVBox1->SelectedColor() != rgb) ColorPanel->HSVBox1->SetSelectedColor(rgb);
    // A colour picked while painting with a texture or another retouch kind is meant to be
    // painted with.
    if (CurrentPaintMode != kPaintModeColor && CurrentPaintMode != kPaintModeRetouch)
        ToolsArea().SetPaintMode(kPaintModeColor);
}

void TColorsArea::AddRecentColor(TColor c) {
    ::AddRecentColor(ColorPanel->PaletteGrid2->Colors, c);
    ColorPanel->PaletteGrid2->update();
}

void TColorsArea::SetColorBlendMode(int32_t mode) {
    ColorBlendMode = ClampColorBlendMode(mode);
    {
        const QSignalBlocker quiet(ColorPanel->ComboBox_ColorBlendMode);
        ColorPanel->ComboBox_ColorBlendMode->setCurrentIndex(ColorBlendMode);
    }
    if (BlendModeHasTable(ColorBlendMode) && PixEngine)
        PixEngine->BuildBlendTable(static_cast<TBlendMode>(ColorBlendMode), ColorBlendTable);
}

void TColorsArea::LoadColorPanelSettings() {
    LoadPalette(*ColorPanel->PaletteGrid1, LastPalette1File);
    // The recent colours keep their own count, whatever the file held.
    try {
        ColorPanel->PaletteGrid2->LoadFromFile(LastPalette2File);
    } catch (const std::exception& e) {
        WriteDebugLog("Palette not loaded: " + LastPalette2File + ": " + e.what());
    }
    ColorPanel->PaletteGrid2->SetNumberOfColors(kRecentColorCount);
    ColorPanel->PaletteGrid1->SetNumberOfColors(
        std::clamp(Hub().Settings.CustomPaletteColors, kMinPaletteEntries, kMaxPaletteEntries));
    SetCurrentColor(Hub().Settings.WorkColor);
}

void TColorsArea::SaveColorPanelSettings() {
    SavePalette(*ColorPanel->PaletteGrid1, LastPalette1File);
    SavePalette(*ColorPanel->PaletteGrid2, LastPalette2File);
    Hub().Settings.WorkColor = CurrentColor;
    Hub().Settings.CustomPaletteColors = static_cast<int32_t>(ColorPanel->PaletteGrid1->Colors.size());
}

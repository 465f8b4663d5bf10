// The colour panel's pop-up menu: the palette taken from the work area, the current colour
// stored into the palette in turn, and the side panel moved to either edge.
#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QTabWidget>

#include "editing/composition.h"
#include "editing/document.h"
#include "shell/color_panel_widget.h"
#include "shell/editor_state.h"
#include "shell/window_hub.h"
#include "shell/colors_area.h"
#include "shell/palette_extraction.h"

void TColorsArea::InitPaletteCommands() {
    PopupMenu3 = new QMenu(Hub().Form());
    PopupMenu3->setObjectName("PopupMenu3");
    QMenu* current = PopupMenu3->addMenu("Current Color");
    ReplacecolorinPalette1 = current->addAction("Replace into Palette");
    ReplacecolorinPalette1->setObjectName("ReplacecolorinPalette1");
    Hub().ConnectHandler(ReplacecolorinPalette1, &TColorsArea::ReplacecolorinPalette1Click);
    QMenu* palette = PopupMenu3->addMenu("Palette");
    createpalettefromcurrentpicture1 = palette->addAction("Extract from project work area");
    createpalettefromcurrentpicture1->setObjectName("createpalettefromcurrentpicture1");
    Hub().ConnectHandler(createpalettefromcurrentpicture1, &TColorsArea::createpalettefromcurrentpicture1Click);
    PopupMenu2 = new QMenu(Hub().Form());
    PopupMenu2->setObjectName("PopupMenu2");
    AlignLeft3 = PopupMenu2->addAction("Align Left");
    AlignLeft3->setObjectName("AlignLeft3");
    Hub().ConnectHandler(AlignLeft3, &TColorsArea::AlignLeft3Click);
    AlignRight2 = PopupMenu2->addAction("Align Right");
    AlignRight2->setObjectName("AlignRight2");
    Hub().ConnectHandler(AlignRight2, &TColorsArea::AlignRight2Click);

    // The current colour opens the colour menu on a right click (the edit-mode tabs open
    // the side panel's menu: TColorPanelCommands).
    ColorPanel->Shape_Color->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(ColorPanel->Shape_Color, &QWidget::customContextMenuRequested, Hub().Form(),
                     [this](const QPoint& at) { PopupMenu3->popup(ColorPanel->Shape_Color->mapToGlobal(at)); });
    // Extracting needs a picture.
    createpalettefromcurrentpicture1->setEnabled(false);
    QObject::connect(PopupMenu3, &QMenu::aboutToShow, Hub().Form(), [this] {
        createpalettefromcurrentpicture1->setEnabled(PictureLoaded && !ComposedPicture().Empty());
    });
}

void TColorsArea::createpalettefromcurrentpicture1Click() {
    TPaletteGrid& grid = *ColorPanel->PaletteGrid1;
    if (!PictureLoaded || !PixEngine || !EditorProc) return;
    // The palette page shows what comes of it, also when nothing does.
    ColorPanel->PageControl2->setCurrentIndex(1);
    const std::vector<TColor> colours =
        ExtractPaletteFromWorkArea(ComposedPicture(), {WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom},
                                   static_cast<int32_t>(grid.Colors.size()), *PixEngine, *EditorProc);
    if (colours.empty()) return;
    grid.SetColors(colours);
    if (grid.SelectedIndex >= grid.NumberOfColors()) grid.SetSelectedIndex(-1);
}

void TColorsArea::ReplacecolorinPalette1Click() {
    TPaletteGrid& grid = *ColorPanel->PaletteGrid1;
    const auto count = static_cast<int32_t>(grid.Colors.size());
    ColorPanel->PageControl2->setCurrentIndex(1);
    if (count == 0) return;
    if (grid.SelectedIndex < 0 || grid.SelectedIndex >= count) grid.SelectedIndex = 0;
    grid.Colors[static_cast<size_t>(grid.SelectedIndex)] = CurrentColor;
    // The next use fills the next swatch, from the first again after the last.
    grid.SelectedIndex = (grid.SelectedIndex + 1) % count;
    grid.update();
}

void TColorsArea::AlignLeft3Click() { AlignSidePanel(true); }
void TColorsArea::AlignRight2Click() { AlignSidePanel(false); }

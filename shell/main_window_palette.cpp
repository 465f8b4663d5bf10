// The colour panel's pop-up menu: the palette taken from the work area, the current colour
// stored into the palette in turn, and the side panel moved to either edge.
#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QTabWidget>

#include "editing/document.h"
#include "shell/color_panel_widget.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "shell/palette_extraction.h"

void TFormMain_Zarvo::InitPaletteCommands() {
    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName("PopupMenu3");
    QMenu* current = PopupMenu3->addMenu("Current Color");
    ReplacecolorinPalette1 = current->addAction("Replace into Palette");
    ReplacecolorinPalette1->setObjectName("ReplacecolorinPalette1");
    connect(ReplacecolorinPalette1, &QAction::triggered, this, &TFormMain_Zarvo::ReplacecolorinPalette1Click);
    QMenu* palette = PopupMenu3->addMenu("Palette");
    createpalettefromcurrentpicture1 = palette->addAction("Extract from project work area");
    createpalettefromcurrentpicture1->setObjectName("createpalettefromcurrentpicture1");
    connect(createpalettefromcurrentpicture1, &QAction::triggered, this,
            &TFormMain_Zarvo::createpalettefromcurrentpicture1Click);
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName("PopupMenu2");
    AlignLeft3 = PopupMenu2->addAction("Align Left");
    AlignLeft3->setObjectName("AlignLeft3");
    connect(AlignLeft3, &QAction::triggered, this, &TFormMain_Zarvo::AlignLeft3Click);
    AlignRight2 = PopupMenu2->addAction("Align Right");
    AlignRight2->setObjectName("AlignRight2");
    connect(AlignRight2, &QAction::triggered, this, &TFormMain_Zarvo::AlignRight2Click);

    // The current colour opens the colour menu on a right click (the edit-mode tabs open
    // the side panel's menu: TColorPanelCommands).
    ColorPanel->Shape_Color->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ColorPanel->Shape_Color, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu3->popup(ColorPanel->Shape_Color->mapToGlobal(at)); });
    // Extracting needs a picture.
    createpalettefromcurrentpicture1->setEnabled(false);
    connect(PopupMenu3, &QMenu::aboutToShow, this,
            [this] { createpalettefromcurrentpicture1->setEnabled(PictureLoaded && !ComposedBitmap.Empty()); });
}

void TFormMain_Zarvo::createpalettefromcurrentpicture1Click() {
    TPaletteGrid& grid = *ColorPanel->PaletteGrid1;
    if (!PictureLoaded || !PixEngine || !EditorProc) return;
    // The palette page shows what comes of it, also when nothing does.
    ColorPanel->PageControl2->setCurrentIndex(1);
    const std::vector<TColor> colours =
        ExtractPaletteFromWorkArea(ComposedBitmap, {WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom},
                                   static_cast<int32_t>(grid.Colors.size()), *PixEngine, *EditorProc);
    if (colours.empty()) return;
    grid.SetColors(colours);
    if (grid.SelectedIndex >= grid.NumberOfColors()) grid.SetSelectedIndex(-1);
}

void TFormMain_Zarvo::ReplacecolorinPalette1Click() {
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

void TFormMain_Zarvo::AlignLeft3Click() { AlignSidePanel(true); }
void TFormMain_Zarvo::AlignRight2Click() { AlignSidePanel(false); }

// The palette grids of the side panel: a click makes a swatch's colour the current one, and
// the palette menu copies, pastes and replaces colours, loads, saves, clears and resizes the
// palette and turns it into the current gradient.
#include <QAction>
#include <QCursor>
#include <QFrame>
#include <QMenu>
#include <QTabWidget>
#include <algorithm>

#include "editing/current_gradient.h"
#include "editing/window/gradient_form.h"
#include "platform/arith.h"
#include "platform/ui.h"
#include "shell/color_panel.h"
#include "shell/color_panel_commands.h"
#include "shell/color_panel_widget.h"
#include "shell/window_hub.h"
#include "editing/window/tools_area.h"
#include "shell/colors_area.h"
#include "shell/floating_area.h"
#include "shell/services/app_paths.h"
#include "shell/value_queries.h"

namespace {

// Blue sits in bits 16 to 23 of a TColor and red in the lowest byte, so 0xFF8040 becomes {255,
// 128, 64}. ColorToRGB comes first because a system colour holds an index instead of these three
// bytes.
TBGRTriple TripleOfColor(TColor c) {
    const TColor rgb = ColorToRGB(c);
    return {static_cast<uint8_t>((rgb >> 16) & 0xFF), static_cast<uint8_t>((rgb >> 8) & 0xFF),
            static_cast<uint8_t>(rgb & 0xFF)};
}

}  // namespace

// Needs InitPaletteCommands to have run: PopupMenu3 is used without a null check, and its submenus
// are extended here.
void TColorsArea::InitPaletteGridCommands() {
    TPaletteGrid* grid1 = ColorPanel->PaletteGrid1;
    TPaletteGrid* grid2 = ColorPanel->PaletteGrid2;
    // The grid's own click opens the menu for it, with the grid as the source; the side
    // panel's menu must not take the click first.
    grid1->setContextMenuPolicy(Qt::PreventContextMenu);
    grid2->setContextMenuPolicy(Qt::PreventContextMenu);
    grid1->OnMouseUp = [this](Qt::MouseButton b, int32_t x, int32_t y) { PaletteGrid1MouseUp(b, x, y); };
    grid2->OnMouseUp = [this](Qt::MouseButton b, int32_t x, int32_t y) { PaletteGrid2MouseUp(b, x, y); };
    // This is a second handler on the signal for which InitPaletteCommands already opens the menu.
    // popup() returns without waiting for a choice, so the source is set before an item can be
    // clicked.
    QObject::connect(ColorPanel->Shape_Color, &QWidget::customContextMenuRequested, Hub().Form(),
                     [this] { PalettePopupSource = ColorPanel->Shape_Color; });

    // The submenus are found by position, Current Color first and Palette second, so the order in
    // which InitPaletteCommands adds them matters.
    const QList<QAction*> top = PopupMenu3->actions();
    QMenu* current = top.size() > 0 ? top[0]->menu() : PopupMenu3->addMenu("Current Color");
    QMenu* palette = top.size() > 1 ? top[1]->menu() : PopupMenu3->addMenu("Palette");
    const auto item = [this](QMenu* menu, QAction* before, const char* caption, const char* name) {
        auto* a = new QAction(caption, Hub().Form());
        a->setObjectName(name);
        menu->insertAction(before, a);
        return a;
    };
    // The old first item is fetched before anything is inserted and serves as a fixed anchor.
    // Inserting Copy and then Paste before it keeps that order, and a null anchor appends: Copy,
    // Paste, Replace into Palette, Replace into Gradient.
    const QList<QAction*> currentItems = current->actions();
    QAction* firstCurrent = currentItems.isEmpty() ? nullptr : currentItems.front();
    Copy1 = item(current, firstCurrent, "Copy", "Copy1");
    Paste1 = item(current, firstCurrent, "Paste", "Paste1");
    ReplaceCurrentColorinGradient1 = item(current, nullptr, "Replace into Gradient", "ReplaceCurrentColorinGradient1");
    // Same scheme: the four new items go in call order before Extract from project work area, and
    // Convert to a Gradient ends up last.
    const QList<QAction*> paletteItems = palette->actions();
    QAction* extract = paletteItems.isEmpty() ? nullptr : paletteItems.front();
    ChangenumberofColors1 = item(palette, extract, "Set Number of Entries..", "ChangenumberofColors1");
    LoadPalette1 = item(palette, extract, "Load from File..", "LoadPalette1");
    SavePalette1 = item(palette, extract, "Save to File..", "SavePalette1");
    Clear1 = item(palette, extract, "Clear", "Clear1");
    MakeGradientfrompalettecolors1 = item(palette, nullptr, "Convert to a Gradient", "MakeGradientfrompalettecolors1");

    Hub().ConnectHandler(Copy1, &TColorsArea::Copy1Click);
    Hub().ConnectHandler(Paste1, &TColorsArea::Paste1Click);
    Hub().ConnectHandler(ReplaceCurrentColorinGradient1, &TColorsArea::ReplaceCurrentColorinGradient1Click);
    Hub().ConnectHandler(ChangenumberofColors1, &TColorsArea::ChangenumberofColors1Click);
    Hub().ConnectHandler(LoadPalette1, &TColorsArea::LoadPalette1Click);
    Hub().ConnectHandler(SavePalette1, &TColorsArea::SavePalette1Click);
    Hub().ConnectHandler(Clear1, &TColorsArea::Clear1Click);
    Hub().ConnectHandler(MakeGradientfrompalettecolors1, &TColorsArea::MakeGradientfrompalettecolors1Click);
    QObject::connect(PopupMenu3, &QMenu::aboutToShow, Hub().Form(),
                     std::bind_front(&TColorsArea::PopupMenu3Popup, &ColorsArea()));
    // Sets Paste at once, so its state is right even before the menu is first opened.
    PopupMenu3Popup();

    for (TFileDialog* d : {&PaletteOpenDialog, &PaletteSaveDialog}) {
        d->Filter = "Zarvo Palette Files|*.zvl";
        d->DefaultExt = "zvl";
    }
    PaletteOpenDialog.Title = "Load a Color Palette";
    PaletteSaveDialog.Title = "Save a Color Palette";
    PaletteSaveDialog.OverwritePrompt = true;
    new TColorPanelCommands(Hub());
}

// The left button picks the colour, and any other button opens the menu. Picking clears the
// selection of the other grid, so the two never both mark the source of the current colour.
void TColorsArea::PaletteGrid1MouseUp(Qt::MouseButton button, int32_t x, int32_t y) {
    TPaletteGrid* grid = ColorPanel->PaletteGrid1;
    if (button == Qt::LeftButton) {
        SetCurrentColor(grid->SelectedColor);
        ColorPanel->PaletteGrid2->SetSelectedIndex(-1);
        return;
    }
    PalettePopupSource = grid;
    PopupMenu3->popup(grid->mapToGlobal(QPoint(x, y)));
}

void TColorsArea::PaletteGrid2MouseUp(Qt::MouseButton button, int32_t x, int32_t y) {
    TPaletteGrid* grid = ColorPanel->PaletteGrid2;
    // The menu opens only for a right click while a swatch is selected. Every other click goes on
    // to pick the colour, unlike in the first grid, where only the left button does.
    if (button == Qt::RightButton && grid->SelectedIndex >= 0) {
        PalettePopupSource = grid;
        PopupMenu3->popup(grid->mapToGlobal(QPoint(x, y)));
        return;
    }
    SetCurrentColor(grid->SelectedColor);
    ColorPanel->PaletteGrid1->SetSelectedIndex(-1);
}

void TColorsArea::PopupMenu3Popup() { Paste1->setEnabled(ColorClipboardFilled); }

// Copies the current colour, whichever widget the menu was opened over. The copy is held in a
// member and not on the system clipboard, and the flag is needed because no colour value is set
// aside to mean empty.
void TColorsArea::Copy1Click() {
    ColorClipboard = CurrentColor;
    ColorClipboardFilled = true;
    Paste1->setEnabled(true);
}

void TColorsArea::Paste1Click() {
    if (!ColorClipboardFilled) return;
    const TColor c = ColorClipboard;
    // Only the grid that opened the menu has its swatch replaced. When the menu came from
    // Shape_Color neither matches, and the paste just sets the current colour.
    for (TPaletteGrid* grid : {ColorPanel->PaletteGrid1, ColorPanel->PaletteGrid2})
        if (PalettePopupSource == grid) grid->ReplaceSelectedColor(c);
    SetCurrentColor(c);
}

void TColorsArea::Clear1Click() { ColorPanel->PaletteGrid1->ClearColors(); }

void TColorsArea::LoadPalette1Click() {
    // Both palette dialogs start among the palettes installed with the program.
    PaletteOpenDialog.InitialDir = PalettesDir;
    if (!UserInterface().OpenFileDialog(PaletteOpenDialog)) return;
    // A failed load is reported and ends the handler, so the side panel turns to the palette page
    // only after a load that worked.
    try {
        ColorPanel->PaletteGrid1->LoadFromFile(PaletteOpenDialog.FileName);
    } catch (const std::exception& e) {
        MessageDlg("Cannot load the palette \"" + PaletteOpenDialog.FileName + "\".\n" + e.what(), mtError, {mbOK});
        return;
    }
    PageControl_Side->setCurrentWidget(TabSheet_Color);
    ColorPanel->PageControl2->setCurrentIndex(1);
}

void TColorsArea::SavePalette1Click() {
    PaletteSaveDialog.InitialDir = PalettesDir;
    if (!UserInterface().SaveFileDialog(PaletteSaveDialog)) return;
    try {
        ColorPanel->PaletteGrid1->SaveToFile(PaletteSaveDialog.FileName);
    } catch (const std::exception& e) {
        MessageDlg("Cannot save the palette \"" + PaletteSaveDialog.FileName + "\".\n" + e.what(), mtError, {mbOK});
    }
}

void TColorsArea::ChangenumberofColors1Click() {
    TPaletteGrid* grid = ColorPanel->PaletteGrid1;
    TInputQueryOptions options;
    options.Caption = "Palette Colors";
    options.MinValue = kMinPaletteEntries;
    options.MaxValue = kMaxPaletteEntries;
    options.Increment = 1;
    options.Value = grid->NumberOfColors();
    // Cancelling leaves the palette as it is.
    if (!InputValueQuery(options)) return;
    // The answer is rounded to a whole number and then clamped, so the grid gets a count within
    // the limits even if the query returns something outside them.
    grid->SetNumberOfColors(std::clamp(static_cast<int32_t>(Round(options.Value)), kMinPaletteEntries, kMaxPaletteEntries));
}

void TColorsArea::ReplaceCurrentColorinGradient1Click() {
    // Shown first, so that the lookup below can find the gradients window.
    ToolsArea().ShowGradientsWindow();
    const TColor c = PalettePopupSource == ColorPanel->Shape_Color ? CurrentColor : ColorPanel->PaletteGrid1->SelectedColor;
    // The cast gives null if there is no such window or it is of another type. With a form, the
    // form sets the stop; otherwise CurrentGradient is changed directly below.
    if (auto* form =
            qobject_cast<Tgradientform*>(FloatingArea().FloatingWindow(TFloatingWindowKind::Gradients).data())) {
        form->SetStopColor(SelectedGradientStop, c);
        return;
    }
    // The selected stop may not exist in the current gradient: with three colours only 0 to 2
    // pass, and anything else changes nothing.
    if (SelectedGradientStop < 0 || SelectedGradientStop >= static_cast<int32_t>(CurrentGradient.Colors.size())) return;
    CurrentGradient.Colors[static_cast<size_t>(SelectedGradientStop)] = TripleOfColor(c);
    GradientChanged(nullptr);
}

// Both size checks come before the window is shown or the gradient touched, so a palette with too
// many or too few colours leaves everything as it was.
void TColorsArea::MakeGradientfrompalettecolors1Click() {
    const std::vector<TColor>& entries = ColorPanel->PaletteGrid1->Colors;
    // A gradient holds no more stops than it can draw bands for.
    if (static_cast<int32_t>(entries.size()) > kMaxGradientStops) {
        MessageDlg("A gradient holds at most " + std::to_string(kMaxGradientStops) +
                       " colors: set the palette to that many entries or fewer first.",
                   mtInformation, {mbOK});
        return;
    }
    const std::vector<TPaletteGradientStop> stops = PaletteToGradient(entries);
    if (stops.size() < static_cast<size_t>(kMinGradientStops)) return;
    ToolsArea().ShowGradientsWindow();
    // Built aside and assigned whole. The three lists run in parallel, one entry per stop at the
    // same index, so they must grow together.
    Tmultigradient g;
    for (const TPaletteGradientStop& s : stops) {
        g.Colors.push_back(TripleOfColor(s.Color));
        g.Widths.push_back(s.Width);
        g.Amounts.push_back(s.Second);
    }
    CurrentGradient = g;
    GradientStopCount = static_cast<int32_t>(stops.size());
    // The old selection may lie past the new end: stop 5 with three stops becomes 2. clamp needs
    // an upper bound of at least 0, hence at least one stop, so the minimum check above has to
    // come first.
    SelectedGradientStop = std::clamp(SelectedGradientStop, 0, GradientStopCount - 1);
    GradientChanged(nullptr);
    // The form is refreshed last, when the gradient, the stop count and the selection agree.
    if (auto* form = qobject_cast<Tgradientform*>(FloatingArea().FloatingWindow(TFloatingWindowKind::Gradients).data()))
        form->UpdateControls(false);
}

// The main window's area of the colour panel, its palette grids and their pop-up menus: its state and handlers. The
// window owns one; the other areas reach it through ColorsArea().
#pragma once

#include "shell/window_hub.h"

class TColorsArea {
public:
    // ---- the colour panel (shell/main_window_colors.cpp) ----
    void InitColorPanel();
    // The current colour everywhere: the colour box, the grids' selections, the eye colour.
    void SetCurrentColor(TColor c);
    void AddRecentColor(TColor c);
    // The mode within 0..21, with its table where the mode has one.
    void SetColorBlendMode(int32_t mode);
    // A choice in the blend mode's box: applied only when made from its open list.
    void ComboBox_ColorBlendModeClick();
    void LoadColorPanelSettings();
    void SaveColorPanelSettings();
    TColorPanel* ColorPanel = nullptr;
    // The side panel beside the canvas, shown while a project is open; its colour page holds
    // the colour panel.
    QWidget* Panel_Side = nullptr;
    QTabWidget* PageControl_Side = nullptr;
    QWidget* TabSheet_Color = nullptr;
    // Puts the side panel at the left or the right edge of the window.
    void AlignSidePanel(bool left);
    bool SidePanelAtLeft() const;
    TColor CurrentColor = 0;
    TColor EyeColor = 0;
    int32_t ColorBlendMode = 0;

    // ---- the colour panel's pop-up menus (shell/main_window_palette.cpp) ----
    void InitPaletteCommands();
    // Palette > "Extract from project work area": the palette from the work area, darkest first.
    void createpalettefromcurrentpicture1Click();
    // Current Color > "Replace into Palette": the selected swatch (the first when none) takes
    // the current colour and the selection moves on to the next swatch.
    void ReplacecolorinPalette1Click();
    void AlignLeft3Click();
    void AlignRight2Click();
    QMenu* PopupMenu3 = nullptr;
    QAction* ReplacecolorinPalette1 = nullptr;
    QAction* createpalettefromcurrentpicture1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* AlignLeft3 = nullptr;
    QAction* AlignRight2 = nullptr;

    // ---- the palette grids' clicks and the palette menu (shell/main_window_palette_grids.cpp) ----
    void InitPaletteGridCommands();
    void PaletteGrid1MouseUp(Qt::MouseButton button, int32_t x, int32_t y);
    void PaletteGrid2MouseUp(Qt::MouseButton button, int32_t x, int32_t y);
    void PopupMenu3Popup();
    void Copy1Click();
    void Paste1Click();
    void Clear1Click();
    void LoadPalette1Click();
    void SavePalette1Click();
    void ChangenumberofColors1Click();
    void ReplaceCurrentColorinGradient1Click();
    void MakeGradientfrompalettecolors1Click();
    // The widget the palette menu was opened from (a grid or the current colour's box).
    QWidget* PalettePopupSource = nullptr;
    // The colour "Copy" keeps for "Paste", while the program runs.
    bool ColorClipboardFilled = false;
    TColor ColorClipboard = 0;
    QAction* Copy1 = nullptr;
    QAction* Paste1 = nullptr;
    QAction* ReplaceCurrentColorinGradient1 = nullptr;
    QAction* ChangenumberofColors1 = nullptr;
    QAction* LoadPalette1 = nullptr;
    QAction* SavePalette1 = nullptr;
    QAction* Clear1 = nullptr;
    QAction* MakeGradientfrompalettecolors1 = nullptr;
    TFileDialog PaletteOpenDialog, PaletteSaveDialog;

    tblendarray ColorBlendTable;
};

// The main window's object of this area.
TColorsArea& ColorsArea();
template <>
inline TColorsArea& AreaOf<TColorsArea>() {
    return ColorsArea();
}

// The main window's area of the rulers, the cursor information and the View menu's grid options: its state and
// handlers. The window owns one; the other areas reach it through RulersArea().
#pragma once

#include "shell/window_hub.h"

class TRulersArea {
public:
    // ---- rulers, cursor information and the View menu's grid options (shell/main_window_rulers.cpp) ----
    void InitRulerControls();
    // The rulers, the text antialias method and snapping as the settings read at start say.
    void ApplyRulerSettings();
    void StoreRulerSettings();
    TRulerUnit RulerUnit() const;
    // Called on every move over the canvas with the picture pixel under the cursor: the
    // rulers' markers, the position labels and, unless a button is held, the colour swatch.
    void UpdateCursorInfo(int32_t x, int32_t y);
    // The brush circle at the view point for the round-brush tools, drawn on the screen
    // image only.
    void DrawBrushOutline(int32_t x, int32_t y);
    void Rulers1Click();
    // Bound to all four unit items.
    void Pixels1Click(QAction* item);
    void GridSizeX1Click();
    void antialias0Click();
    void antialias1Click();
    QAction* Rulers1 = nullptr;
    QAction* GridSizeX1 = nullptr;
    QAction* antialias0 = nullptr;
    QAction* antialias1 = nullptr;
    QMenu* PopupMenu_Rulers = nullptr;
    QAction* Pixels1 = nullptr;
    QAction* Inch1 = nullptr;
    QAction* Cm1 = nullptr;
    QAction* mm1 = nullptr;
    QLabel* Label_X = nullptr;
    QLabel* Label_Y = nullptr;
    QLabel* Label_Red = nullptr;
    QLabel* Label_Green = nullptr;
    QLabel* Label_Blue = nullptr;
    QWidget* Shape_PixelColor = nullptr;
    // The colour the swatch shows.
    TColor PixelColor = 0;
    double RulerUnitsPerPixelX = 1, RulerUnitsPerPixelY = 1;
    // The view position and radius of the brush circle drawn last.
    int32_t BrushOutlineX = 0, BrushOutlineY = 0, BrushOutlineRadius = 0;
};

// The main window's object of this area.
TRulersArea& RulersArea();
template <>
inline TRulersArea& AreaOf<TRulersArea>() {
    return RulersArea();
}

// Fitting forms laid out for 800 x 600 to the real screen, and the interface colour with the
// three canvas colours derived from it: the arithmetic, without a window.
#pragma once

#include <cstdint>

#include "platform/colors.h"

enum class TFormKind { MainWindow, ToolWindow, Other };

struct TFormScale {
    double E = 1;    // the reduction factor
    double Sx = 1;   // screen / design x E, per axis
    double Sy = 1;
    int32_t FontSize = 8;
};

// The scale of a form of kind on a screen of width x height pixels at ppi (capped at 150),
// designed for designWidth x designHeight.
TFormScale ComputeFormScale(int32_t width, int32_t height, int32_t designWidth, int32_t designHeight, bool keepSize,
                            bool reduce, TFormKind kind, int32_t ppi);
// A control's left or top, and its width or height, on the scaled form.
int32_t ScaledPosition(double scale, int32_t value);
int32_t ScaledExtent(double scale, int32_t value);

// The interface colour and the canvas colours.
extern TColor InterfaceColor;
extern TColor CanvasColorBright;
extern TColor CanvasColorMedium;
extern TColor CanvasColorDark;
extern int32_t SkinColorMode;  // 0 bright, 1 medium, 2 dark

// The colour of the editor's own look, used while "Skin Enabled" is on; off, the interface
// takes the desktop's button face.
constexpr TColor kSkinInterfaceColor = RGB(200, 212, 228);

// An RGB colour as the interface shows it: a dark one (luma below 180) lightened.
TColor LightenedInterfaceColor(TColor rgb);
// The colour (a system colour too) becomes the interface colour, stored under "Interface" /
// "skin_color", and the canvas colours follow.
void SetInterfaceColor(TColor colour);
void DeriveInterfaceShades();
// Every channel times factor, rounded half to even.
TColor ScaledColor(TColor rgb, double factor);
// The canvas colour of a mode; the bright one for modes outside 0..2.
TColor CanvasColorOfMode(int32_t mode);
// "Interface" / "Skin_ColorMode" read (the current value the default) and written back.
void LoadSkinColorMode();
void SaveSkinColorMode();

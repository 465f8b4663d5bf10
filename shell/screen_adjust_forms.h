// Forms fitted to the screen and painted in the interface colour: the arithmetic of
// shell/services/screen_adjust.h applied to Qt widgets, with the colour mapped once onto the
// widgets' palettes.
#pragma once

#include <cstdint>

#include "shell/services/screen_adjust.h"

class QSlider;
class QWidget;

// Every form calls it when made (800 x 600, keepSize false, reduce true; toolWindow for the
// five floating windows).
void AdjustFormToScreen(QWidget* form, int32_t designWidth, int32_t designHeight, bool keepSize, bool reduce,
                        bool toolWindow);
void ScaleFormControls(QWidget* form, int32_t designWidth, int32_t designHeight, bool keepSize, bool reduce,
                       bool toolWindow);
// Paints the interface colour into container and its widgets: backgrounds and edit fields
// take the colour, texts the button text colour, sliders a darker shade.
void ApplyInterfaceColor(QWidget* container);
void SetSliderHintToPosition(QSlider* slider);

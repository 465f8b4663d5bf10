// What the program asks of the screen it shows on.
#pragma once

#include "platform/geometry.h"

// The screen's logical pixels per inch, horizontally (X) and vertically (Y): the scale at
// which the desktop lays out text. 96 both ways when the program has no screen (no GUI
// application, as in tests and command-line runs).
TPoint ScreenPixelsPerInch();

// Which floating palette stands in front.
#pragma once

#include "shell/floating_windows.h"

class TMainWindowHub;

// A palette, when it shows, comes to the front and out from under the other palettes (below,
// or else left of, one it would cover while the screen, or the anchor strip, has room).
void KeepFloatingWindowClear(TMainWindowHub& main, TFloatingWindowKind kind);

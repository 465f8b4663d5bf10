// The floating tool windows (Tools, Layers, Histogram, Gradients, Texture): which reopen
// with the first project and where they stood.
#include "shell/main_window.h"

void TFormMain_Zarvo::ShowStartupFloatingWindows() {}

void TFormMain_Zarvo::SaveFloatingWindowPositions() {}

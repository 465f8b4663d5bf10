// Which floating palette stands in front.
#pragma once

class TFormMain_Zarvo;

// The Tools window, when it shows, comes to the front and out from under the other palettes
// (below, or else left of, one it would cover while the screen has room).
void KeepToolsWindowClear(TFormMain_Zarvo& main);

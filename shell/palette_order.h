// Which floating palette stands in front.
#pragma once

class TMainWindowHub;

// The Tools window, when it shows, comes to the front and out from under the other palettes
// (below, or else left of, one it would cover while the screen has room).
void KeepToolsWindowClear(TMainWindowHub& main);

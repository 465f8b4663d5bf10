// The clone brush's window and the history brush's source, as the canvas and the tool bar
// reach them. The window is made through the main window's dialog factory, shown when the
// clone brush is chosen and closed (and freed) when another tool is.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/colors.h"

class TMainWindowHub;

// Registers the "Clone Source :" window with the dialog factory and lets choosing another
// tool close it. Called once at start-up.
void InstallCloneSourceWindow(TMainWindowHub& window);
// The clone item: the window is made when there is none, brought back when minimised, else
// shown.
void ShowCloneSourceWindow();
// Hides the window after a source point was picked on the canvas.
void HideCloneSourceWindow();
// The colour the window tints the source with, when it is open and its mode is not
// "No Color": a clone stroke adds it to the recent colours.
std::optional<TColor> CloneSourceTint();

// The undo ring moved the "History Undo:" slider: the Tools window's value (and its slider,
// when the window exists) follow. Its lowest position, -1, stays: it names the picture as
// opened.
void ShowHistorySliderInToolsWindow(int32_t maximum, int32_t position);
// A smaller undo buffer lowers the slider's maximum; it is never raised here.
void LowerHistorySliderMaximum(int32_t undoBufferSize);

// The first instance's start: the checks before anything is built, and the main window's
// start-up as the program runs it.
#pragma once

class TFormMain_Zarvo;

// True when a screen of this size can show the editor (at least 800 by 600). Otherwise the
// user is told so and the result is false: the program then ends without a window.
bool CheckScreenSize(int width, int height);

// Starts the main window as the program does: its start-up with every hook of the editing
// model wired, and the services it hands work to (mail goes to the desktop's mail client).
// The program and every test of the window build it through this one routine.
void StartMainWindow(TFormMain_Zarvo& window);

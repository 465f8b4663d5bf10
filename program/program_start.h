// The whole program's start-up above the editor: the main window is started first, then the
// hooks between the editor and the subsystems that sit above it (the thumbnail browser, and
// later the batch processor and the web album) are installed. The program and every window
// test that needs those subsystems go through this one routine.
#pragma once

class TFormMain_Zarvo;

// StartMainWindow, then InstallSubsystemHooks.
void StartProgram(TFormMain_Zarvo& window);

// Installs every hook of the subsystems above the editor, one line per subsystem.
void InstallSubsystemHooks();

// The thumbnail browser's hooks into the editor (program/browser_hooks.cpp).
void InstallBrowserHooks();

// The batch processor's hooks into the editor (program/batch_hooks.cpp).
void InstallBatchHooks();

// The web album builder's hooks into the editor (program/webalbum_hooks.cpp).
void InstallWebAlbumHooks();

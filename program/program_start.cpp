/*
 * Starts the main window and, only when MainWindowReady holds, installs the three subsystems'
 * hooks before updating the Browse Pictures item.
 */
#include "program/program_start.h"

#include "commands/window/browse_pictures_form.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "shell/program_start.h"

void InstallSubsystemHooks() {
    InstallBrowserHooks();
    InstallBatchHooks();
    InstallWebAlbumHooks();
}

void StartProgram(TFormMain_Zarvo& window) {
    StartMainWindow(window);
    if (!MainWindowReady) return;
    InstallSubsystemHooks();
    UpdateBrowsePicturesItem(window);
}

// The main window as the program starts it, for window tests: the editor's globals that an
// earlier test may have left behind are reset, then the window is built and started through
// the program's own start-up routine, with the hooks the program installs.
#pragma once

#include <memory>

#include "commands/window/picture_browser.h"
#include "editing/document.h"
#include "editing/text_layers.h"
#include "editing/window/picture_files_popup.h"
#include "program/program_start.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "shell/picture_info_window.h"
#include "shell/program_start.h"
#include "shell/services/app_paths.h"
#include "shell/services/screen_adjust.h"
#include "shell/single_instance.h"

// The editor's globals as a fresh process has them, and the paths for the test's private home.
inline void ResetEditorGlobals() {
    OtherInstanceRunning = false;
    MainWindowReady = false;
    AppShutDown = false;
    ProjectCount = CurrentProject = 0;
    ProjectSaved = false;
    PictureLoaded = false;
    // The paint mode, the Layers window's page and the tool of an earlier window: a new window
    // starts in colour mode on the image layers with the first tool.
    CurrentPaintMode = 0;
    TextLayersPageShown = false;
    CurrentTool = 1;
    // The text layers an earlier test made: a new window has none, and every slot is empty.
    TextLayerCount = CurrentTextLayer = 0;
    for (int32_t t = 0; t <= kTextLayerSlots; ++t) ClearTextLayerSlot(t);
    // Nor image layers, nor a composed picture of an earlier test's layers.
    LayerCount = CurrentLayer = 0;
    ClearLayerTables();
    ComposedBitmap.SetSize(0, 0);
    // The picture's brush, which fills what a resize adds, is white in a fresh process.
    BackgroundBitmap.Canvas().Brush.Color = clWhite;
    StartupFiles.clear();
    QueuedFiles.clear();
    // The browser an earlier whole-program start installed: the editor alone has none.
    PictureBrowserMaker = nullptr;
    PictureFilesBrowserMaker = nullptr;
    PictureInfoShower = nullptr;
    SkinColorMode = 0;
    InitAppPaths();
}

inline std::unique_ptr<TFormMain_Zarvo> StartTestWindow() {
    ResetEditorGlobals();
    auto window = std::make_unique<TFormMain_Zarvo>();
    StartMainWindow(*window);
    return window;
}

// The main window as the whole program starts it: the editor's start-up and then the hooks
// of the subsystems above the editor (thumbnail browser, ...). Tests of windows that reach
// those subsystems start through this one; their program links zt_program.
inline std::unique_ptr<TFormMain_Zarvo> StartProgramTestWindow() {
    ResetEditorGlobals();
    auto window = std::make_unique<TFormMain_Zarvo>();
    StartProgram(*window);
    return window;
}

// Shuts the started window down as the program does at exit and leaves no project behind.
inline void StopTestWindow(std::unique_ptr<TFormMain_Zarvo>& window) {
    window->ShutDownEditor();
    window.reset();
    PictureLoaded = false;
    ProjectCount = CurrentProject = 0;
}

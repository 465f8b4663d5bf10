// The editor's state that the main window's start-up, its shut-down and the hand-over of
// files share with the rest of the editor.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "editing/document.h"
#include "editing/undo_ring.h"

class Tmypix;
class TImvoraProc;

// Start-up and shut-down.
extern bool MainWindowReady;  // set first by the main window's initialisation
extern bool AppShutDown;      // set once the shut-down has run

// The program's command-line arguments after the program name.
extern std::vector<std::string> ProgramArguments;

// Files to open: the command line, and names handed over by later starts.
extern std::vector<std::string> StartupFiles;
extern std::vector<std::string> QueuedFiles;
extern bool OpeningFiles;

// Projects and the current picture.
extern int32_t ProjectCount;
extern int32_t CurrentProject;  // 1-based; 0 = none
extern bool NewProjectTabPending;
extern std::string CurrentFileName;
extern std::string SourceFileName;
extern int64_t PictureByteSize;
extern int32_t PictureDpiX;
extern int32_t PictureDpiY;

// The view: the picture coordinate at the view's left and top edge while an axis is
// scrolled, and no redraw while a parked project is being restored.
extern int32_t ScrollX;
extern int32_t ScrollY;
extern bool RedrawSuppressed;

// Grid, guides and the paint mode of the side panel, kept per project.
extern bool ShowGrid;
extern bool ShowGuides;
extern bool SnapToGrid;
extern int32_t GridStepX;
extern int32_t GridStepY;
extern int32_t CurrentPaintMode;

// The interface's font size in points, and whether the project tabs show previews.
extern int32_t InterfaceFontSize;
extern bool ShowProjectPreviews;

// The shared engine, created by the main window's initialisation and freed at shut-down
// (the pixel library's PixEngine is part of the document state).
extern TImvoraProc* EditorProc;

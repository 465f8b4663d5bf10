// The editor's state that the main window's start-up, its shut-down and the hand-over of
// files share with the rest of the editor.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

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
extern bool ProjectSaved;
extern bool NewProjectTabPending;
extern std::string CurrentFileName;
extern std::string SourceFileName;
extern int64_t PictureByteSize;
extern int32_t PictureWidth;
extern int32_t PictureHeight;
extern int32_t PictureDpiX;
extern int32_t PictureDpiY;

// The shared engines, created by the main window's initialisation and freed at shut-down.
extern Tmypix* PixEngine;
extern TImvoraProc* EditorProc;

// The image-layer tables.
constexpr int kLayerSlots = 60;
extern int32_t LayerX[kLayerSlots];
extern int32_t LayerY[kLayerSlots];
extern int32_t LayerWidth[kLayerSlots];
extern int32_t LayerHeight[kLayerSlots];
extern int32_t LayerTransparency[kLayerSlots];
extern int32_t LayerBlendMode[kLayerSlots];
extern bool LayerVisible[kLayerSlots];
extern std::string LayerNames[kLayerSlots];

// The undo ring: each slot's layer, number and position, and the flags its writer thread
// holds while it saves or swaps the slot's file.
struct TUndoSlot {
    int32_t Layer = 0;
    int32_t Slot = 0;
    int32_t Left = 0;
    int32_t Top = 0;
    std::atomic<bool> SaveBusy{false};
    std::atomic<bool> SwapBusy{false};
};
constexpr int kUndoSlots = 120;
extern TUndoSlot UndoSlots[kUndoSlots];
// Set while the picture as loaded is being written to WorkDir + "$initial.bmp".
extern std::atomic<bool> OriginalSaveBusy;

/*
 * Defines the editor's shared globals with the values they hold before start-up fills them in: no
 * project open, no files waiting, a grid step of 20 both ways, and EditorProc null until the
 * engine is created.
 */
#include "shell/editor_state.h"

bool MainWindowReady = false;
bool AppShutDown = false;
std::vector<std::string> ProgramArguments;
std::vector<std::string> StartupFiles;
std::vector<std::string> QueuedFiles;
bool OpeningFiles = false;
int32_t ProjectCount = 0;
int32_t CurrentProject = 0;
bool NewProjectTabPending = false;
std::string CurrentFileName;
std::string SourceFileName;
int64_t PictureByteSize = 0;
int32_t PictureDpiX = 0;
int32_t PictureDpiY = 0;
int32_t ScrollX = 0;
int32_t ScrollY = 0;
bool RedrawSuppressed = false;
bool ShowGrid = false;
bool ShowGuides = false;
bool SnapToGrid = false;
int32_t GridStepX = 20;
int32_t GridStepY = 20;
int32_t CurrentPaintMode = 0;
int32_t InterfaceFontSize = 8;
bool ShowProjectPreviews = true;
TImvoraProc* EditorProc = nullptr;

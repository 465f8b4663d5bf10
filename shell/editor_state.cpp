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
TImvoraProc* EditorProc = nullptr;

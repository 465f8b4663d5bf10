// The application's folders, its numbered work folder, its ini file and its error log.
// InitAppPaths and OpenIniFile run once at start-up, before any window exists and after
// the single-instance test (a second instance makes no folder).
//
// Folders keep their trailing '/' unless stated.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

class TIniFile;
class TObject;

extern std::string WindowsDir;          // the per-user data folder that stands for the Windows folder; no trailing '/'
extern std::string TempRootDir;         // $TMPDIR (or /tmp) + "zarvotempdir/", shared by the user's instances
extern int32_t InstanceNumber;          // N of this instance's work folder
extern std::string WorkDir;             // TempRootDir + "zarvo6trelvane" + N + "/"
extern std::string ProgramDir;          // folder of the executable
extern std::string BrushesDir;
extern std::string TexturesDir;
extern std::string PatternsDir;
extern std::string ActualTextureFile;   // WorkDir + "actualtexture.bmp"
extern std::string FirstPatternFile;    // first picture file of PatternsDir; empty when none
extern std::string ShapesDir;
extern std::string SkinsDir;
extern std::string PictureFramesDir;
extern std::string SelectionFramesDir;
extern std::string ObjectsDir;
extern std::string GradientPresetsDir;
extern std::string PalettesDir;         // no trailing '/'
extern std::string WizardsDir;
extern std::string IniFolder;           // settings "Ini_File" / "Location", default the config folder
extern std::string IniFileName;         // IniFolder + "zv.ini"
extern std::string DocumentsDir;        // the user's documents folder; ProgramDir when there is none
extern std::string LastGradientFile;    // WindowsDir + "/LastGradient.gdt"
extern std::string LastPalette1File;    // WindowsDir + "/LastPalette1.zvl"
extern std::string LastPalette2File;    // WindowsDir + "/LastPalette2.zvl"
extern bool GifEnabled;
// The open dialog's mask of every extension the program can read.
extern std::string OpenPictureFilter;

// The ini file on IniFileName, open for the whole run once OpenIniFile ran; nil before.
extern TIniFile* IniFile;

// The picture extensions (with their dots) of the texture, brush and pattern files.
extern const std::vector<std::string> PictureFileExtensions;

// Computes every folder and creates the shared temporary folder and this instance's work
// folder. Throws EInOutError when the work folder cannot be made: the program cannot run
// without it.
void InitAppPaths();
// ProgramDir and the folders of the presets installed beside the program (brushes, textures
// and the first pattern, shapes, skins, frames, objects, gradient presets, palettes, the
// wizard's pictures), from the given program folder. InitAppPaths calls it with the
// executable's folder.
void SetProgramFolders(const std::string& programDir);
// IniFileName and IniFile from IniFolder; then GifEnabled and OpenPictureFilter.
void OpenIniFile();
// Frees IniFile.
void CloseIniFile();

// Creates tempRoot (mode 0700) when missing and refuses one that is not a folder of this
// user, then creates tempRoot + "zarvo6trelvane" + N for the first N from 1 on whose folder
// does not exist yet; creation is atomic, so two instances starting together get two
// folders. The folder's lock file is locked for as long as the process lives. The folders
// of editors that ended without removing theirs go first (RemoveAbandonedWorkFolders).
// Returns N and sets workDir (with its '/'). Throws EInOutError on failure.
int32_t CreateNumberedWorkFolder(const std::string& tempRoot, std::string& workDir);
// The lock file in every work folder.
inline constexpr char kWorkFolderLockName[] = "instance.lock";
// Removes the work folders in tempRoot whose lock file no living process holds: those of
// editors that were killed or crashed, with the copies of their pictures.
void RemoveAbandonedWorkFolders(const std::string& tempRoot);

// The error log TempRootDir + "errors.txt" (the default temporary root while the paths are
// not computed yet).
std::string ErrorLogFileName();
// Appends an entry to the error log: the version line with the date and time, then message.
// Throws EInOutError when the log cannot be written.
void WriteErrorLog(const std::string& message);
// The application's exception handler: logs the error and shows it; the program goes on.
void LogUnexpectedError(TObject* sender, const std::exception& error);

// Opens a file or address with the desktop's handler, without a window of ours.
void ShellOpenHidden(const std::string& fileOrAddress);
// Shows a folder in the desktop's file manager.
void ShellExploreFolder(const std::string& folder);

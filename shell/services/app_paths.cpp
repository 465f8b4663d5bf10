#include "shell/services/app_paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <iostream>
#include <memory>

#include "platform/exception.h"
#include "platform/ini_file.h"
#include "platform/sysinfo.h"
#include "platform/ui.h"
#include "shell/services/private_folder.h"
#include "shell/services/program_arguments.h"
#include "shell/services/settings_store.h"
#include "shell/services/utility_routines.h"

std::string WindowsDir;
std::string TempRootDir;
int32_t InstanceNumber = 0;
std::string WorkDir;
std::string ProgramDir;
std::string BrushesDir;
std::string TexturesDir;
std::string PatternsDir;
std::string ActualTextureFile;
std::string FirstPatternFile;
std::string ShapesDir;
std::string SkinsDir;
std::string PictureFramesDir;
std::string SelectionFramesDir;
std::string ObjectsDir;
std::string GradientPresetsDir;
std::string PalettesDir;
std::string WizardsDir;
std::string IniFolder;
std::string IniFileName;
std::string DocumentsDir;
std::string LastGradientFile;
std::string LastPalette1File;
std::string LastPalette2File;
bool GifEnabled = false;
std::string OpenPictureFilter;
TIniFile* IniFile = nullptr;

const std::vector<std::string> PictureFileExtensions = {
    ".bmp", ".dib", ".rle", ".wmf", ".emf", ".jpg", ".jpeg", ".jpe", ".gif", ".tif", ".tiff", ".fax", ".g3n",
    ".g3f", ".ico", ".cur", ".pcx", ".png", ".tga", ".targa", ".vda", ".icb", ".vst", ".pix", ".pxm", ".pbm",
    ".pgm", ".ppm", ".jp2", ".j2k", ".jpc", ".wbmp", ".nef", ".crw", ".cr2", ".pef", ".raf", ".x3f", ".raw",
    ".bay", ".orf", ".mrw", ".srf", ".dcr", ".avi", ".mpg", ".pcd", ".cut", ".psd", ".pdd", ".arw", ".sr2"};

namespace {

const char kVersionLine[] = "Zarvo Trelvane v. 6.0.11  6.0.11           ";
const char kUnexpectedError[] =
    "An Unexpected Error occurred: Please Send us a Report to help to improve the program; Error: ";

std::unique_ptr<TIniFile>& OwnedIniFile() {
    static std::unique_ptr<TIniFile> file;
    return file;
}

[[noreturn]] void CannotCreateFolder(const std::string& folder, int error) {
    throw EInOutError("Cannot create the folder \"" + folder + "\". " + std::strerror(error));
}

std::string DataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return IncludeTrailingPathDelimiter(xdg);
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "") + "/.local/share/";
}

std::string StampNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[64], time[64];
    if (std::strftime(date, sizeof date, "%x", &local) == 0) date[0] = '\0';
    if (std::strftime(time, sizeof time, "%X", &local) == 0) time[0] = '\0';
    return std::string(date) + " " + time;
}

}  // namespace

std::string DefaultTempRoot() {
    const std::string temp = SystemTempFolder();
    // In a temporary folder that only this user can write to, nobody else can take the name
    // first; in a shared one (/tmp) the user's id makes the name the user's own.
    struct stat st {};
    if (::stat(temp.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0)
        return temp + "zarvotempdir/";
    return temp + "zarvotempdir-" + std::to_string(::geteuid()) + "/";
}

void EnsurePrivateFolder(const std::string& folder) {
    const std::string path = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) CannotCreateFolder(path, errno);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) CannotCreateFolder(path, errno);
    // The folder may lie where every user can write: one that another user made first (or a
    // link to elsewhere) must not receive this user's pictures or sockets.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw EInOutError("The folder \"" + path + "\" is not a folder of this user; the editor cannot keep its files there.");
    if ((st.st_mode & 077) != 0)
        throw EInOutError("The folder \"" + path +
                          "\" is open to other users; the editor cannot keep its files there. Allow only its owner in "
                          "(mode 0700) or remove it.");
}

namespace {

// The locks on this process's work folders, held until the process ends (however it ends:
// the system lets go of them then).
std::vector<int>& HeldWorkLocks() {
    static std::vector<int> locks;
    return locks;
}

void LockWorkFolder(const std::string& folder) {
    const int fd = ::open((folder + "/" + kWorkFolderLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        CannotCreateFolder(folder, error);
    }
    HeldWorkLocks().push_back(fd);
}

}  // namespace

void RemoveAbandonedWorkFolders(const std::string& tempRoot) {
    const std::string root = IncludeTrailingPathDelimiter(tempRoot);
    std::error_code ec;
    std::vector<std::string> abandoned;
    for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code statError;
        if (!name.starts_with("zarvo6trelvane") || it->is_symlink(statError) || !it->is_directory(statError)) continue;
        // A folder without a lock is being made, or was made by a version that kept none: left alone.
        const int fd = ::open((root + name + "/" + kWorkFolderLockName).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code removeError;
            std::filesystem::remove_all(root + name, removeError);
        }
        ::close(fd);
    }
}

int32_t CreateNumberedWorkFolder(const std::string& tempRoot, std::string& workDir) {
    EnsurePrivateFolder(tempRoot);
    const std::string root = IncludeTrailingPathDelimiter(tempRoot);
    RemoveAbandonedWorkFolders(root);
    for (int32_t n = 1; n > 0; ++n) {
        const std::string folder = root + "zarvo6trelvane" + std::to_string(n);
        if (::mkdir(folder.c_str(), 0700) == 0) {
            LockWorkFolder(folder);
            workDir = folder + "/";
            return n;
        }
        if (errno != EEXIST) CannotCreateFolder(folder, errno);
    }
    throw EInOutError("No free work folder number in \"" + root + "\"");
}

void InitAppPaths() {
    WindowsDir = DataHome() + "Kestrova/Zarvo_6_0";
    TempRootDir = DefaultTempRoot();
    InstanceNumber = CreateNumberedWorkFolder(TempRootDir, WorkDir);

    SetProgramFolders(ExecutableFolder());

    // The ini file lives with the settings: the program's own folder is not the user's to write.
    RegReadString("Ini_File", "Location", ConfigFolder(), IniFolder);
    DocumentsDir = GetSpecialFolderPath(CSIDL_PERSONAL);
    DocumentsDir = DocumentsDir.empty() ? ProgramDir : AddTrailingBackslash(DocumentsDir);
    // The last gradient and palettes are the user's work for the next run: the system clears
    // the temporary folder, so they live in the user's data folder.
    const std::string keep = IncludeTrailingPathDelimiter(WindowsDir);
    std::error_code ignored;  // a folder that cannot be made shows when the files are written
    std::filesystem::create_directories(keep, ignored);
    LastGradientFile = keep + "LastGradient.gdt";
    LastPalette1File = keep + "LastPalette1.zvl";
    LastPalette2File = keep + "LastPalette2.zvl";
}

void SetProgramFolders(const std::string& programDir) {
    ProgramDir = IncludeTrailingPathDelimiter(programDir);
    BrushesDir = ProgramDir + "brushes/";
    TexturesDir = ProgramDir + "textures/";
    PatternsDir = TexturesDir + "patterns/";
    ActualTextureFile = WorkDir + "actualtexture.bmp";
    FirstPatternFile = FindFirstFileWithExt(PatternsDir, "*.*", PictureFileExtensions);
    ShapesDir = ProgramDir + "shapes/";
    SkinsDir = ProgramDir + "skins/";
    PictureFramesDir = ProgramDir + "picture frames/";
    SelectionFramesDir = ProgramDir + "selection frames/";
    ObjectsDir = ProgramDir + "objects/";
    GradientPresetsDir = ProgramDir + "gradients/Presets/";
    PalettesDir = ProgramDir + "Palettes";
    WizardsDir = ProgramDir + "Wizards/";
}

void OpenIniFile() {
    // A stored location without its separator still names the folder, not a file prefix.
    IniFileName = AddTrailingBackslash(IniFolder) + "zv.ini";
    OwnedIniFile() = std::make_unique<TIniFile>(IniFileName);
    IniFile = OwnedIniFile().get();
    GifEnabled = true;
    // Only formats that can be read are offered (no Photo-CD or Dr. Halo reader).
    OpenPictureFilter =
        "*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.gif;*.jpg;*.jpeg;*.jpe;*.pcx;*.bmp;*.dib;*.rle;*.ico;*.cur;*.png;*.wmf;"
        "*.emf;*.tga;*.targa;*.vda;*.icb;*.vst;*.pix;*.pxm;*.ppm;*.pgm;*.pbm;*.wbmp;*.jp2;*.j2k;*.jpc;*.j2c;*.nef;"
        "*.crw;*.cr2;*.pef;*.raf;*.x3f;*.raw;*.bay;*.orf;*.mrw;*.srf;*.dcr;*.avi;*.mpg;*.psd;*.pdd";
}

void CloseIniFile() {
    IniFile = nullptr;
    OwnedIniFile().reset();
}

std::string ErrorLogFileName() { return (TempRootDir.empty() ? DefaultTempRoot() : TempRootDir) + "errors.txt"; }

void WriteErrorLog(const std::string& message) {
    const std::string fileName = ErrorLogFileName();
    EnsurePrivateFolder(fileName.substr(0, fileName.rfind('/') + 1));
    TextFile log;
    AppendTextFile(log, fileName);
    log.WriteLn(kVersionLine + StampNow());
    log.WriteLn(message);
    CloseTextFile(log);
}

void LogUnexpectedError(TObject*, const std::exception& error) {
    const std::string message = error.what();
    try {
        WriteErrorLog(message);
    } catch (const Exception& e) {
        std::cerr << "zarvo: the error log cannot be written: " << e.Message() << "\n";
    }
    try {
        ShowMessage(kUnexpectedError + message);
    } catch (const ENotAvailable&) {
        std::cerr << "zarvo: " << kUnexpectedError << message << "\n";
    }
}

void ShellOpenHidden(const std::string& fileOrAddress) {
    QProcess::startDetached("xdg-open", {QString::fromStdString(ProgramFileArgument(fileOrAddress))});
}

void ShellExploreFolder(const std::string& folder) {
    QProcess::startDetached("xdg-open", {QString::fromStdString(ProgramFileArgument(folder))});
}

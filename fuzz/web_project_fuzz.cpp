// Feeds arbitrary web album project files to the builder's project reader: a file is read or
// refused with an EConvertError; for a project that was read, every path the generator would
// write lies inside its album folder, and every path it would read, copy from or remove is
// allowed: nothing in the editor's work folder but the descriptions the wizard wrote there
// (the only files removed), descriptions only from the album or the wizard, and music or a
// texture from outside the project's folder only when the load said so.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/exception.h"
#include "platform/sysinfo.h"
#include "webalbum/album_builder.h"
#include "webalbum/album_render.h"
#include "webalbum/web_project.h"
#include "webalbum/web_wizard.h"

namespace {

// The project file and the albums folder, in a folder of the process's own, and the work folder
// (with one description the wizard wrote and the editor's picture), at a fixed place so that
// project files can name what is in it (the corpus does: "/tmp/zt-web-project-fuzz-work/").
struct TFolders {
    std::string Root, Project, Work, Albums;
};

const TFolders& Folders() {
    static const TFolders folders = [] {
        std::string pattern = SystemTempFolder() + "zt-web-project-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        TFolders f{pattern + "/", pattern + "/project/p.wpf", SystemTempFolder() + "zt-web-project-fuzz-work/",
                   pattern + "/albums/"};
        for (const std::string& folder : {f.Root + "project", f.Work, f.Albums}) std::filesystem::create_directories(folder);
        std::ofstream(f.Work + "written.txt") << "a description";
        std::ofstream(f.Work + "$initial.bmp") << "the picture being edited";
        return f;
    }();
    return folders;
}

bool Inside(const std::string& path, const std::string& folder) {
    const std::string p = std::filesystem::path(path).lexically_normal().string();
    const std::string f = std::filesystem::path(folder).lexically_normal().string();
    return p.size() > f.size() && p.compare(0, f.size(), f) == 0;
}

bool Mentioned(const std::vector<std::string>& notes, const std::string& path) {
    return std::any_of(notes.begin(), notes.end(),
                       [&](const std::string& n) { return n.find("\"" + path + "\"") != std::string::npos; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TFolders& folders = Folders();
    {
        std::ofstream out(folders.Project, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TWebWizard wizard;
    wizard.TempFolder = folders.Work;
    wizard.AlbumsFolder = folders.Albums;
    wizard.WrittenDescriptions() = {"written.txt"};
    std::vector<std::string> notes;
    try {
        if (!wizard.LoadProject(folders.Project, notes)) return 0;
    } catch (const EConvertError&) {
        return 0;
    }
    TWebProject& project = wizard.Project;
    const std::string album = project.Settings.AlbumFolder;
    if (album.empty() || album[0] != '/') std::abort();
    if (album != WebAlbumFolderOf(project.Settings.OutputFolder, project.Settings.AlbumTitle)) std::abort();
    if (!Inside(project.ProjectFileInAlbum(), album)) std::abort();
    TWebAlbumGenerator generator(project, {});
    generator.TempFolder = folders.Work;
    generator.WizardDescriptions = &wizard.WrittenDescriptions();
    TWebPicList work;
    TWebAudioList audio;
    generator.BuildWorkList(work);
    generator.BuildAudioList(audio);
    for (const TWebPicItem& p : work)
        if (!Inside(p.PicturePath, album) || !Inside(p.ThumbPath, album) || !Inside(p.MemoPath, album)) std::abort();
    for (const TWebAudioItem& a : audio)
        if (!Inside(a.AlbumPath, album)) std::abort();
    // What would be read, copied or removed.
    const std::string projectFolder = folders.Root + "project/";
    const std::string wizardFile = folders.Work + "written.txt";
    std::set<std::string> pictures = {project.Settings.PresentationPicture};
    for (const TWebPicItem& p : work) pictures.insert({p.SourcePath, p.ThumbSourcePath});
    for (const TWebFileAccess& use : generator.FilesUsed()) {
        // Only the wizard's description is taken from the work folder, and only it is removed.
        if (use.Use == TWebFileUse::Remove && use.Path != wizardFile) std::abort();
        if (WebPathLiesIn(use.Path, folders.Work) && use.Path != wizardFile) std::abort();
        // Reads are the pictures shown in the grid and the steps, or the album's descriptions.
        if (use.Use == TWebFileUse::Read && pictures.count(use.Path) == 0 && !Inside(use.Path, album + "memos/"))
            std::abort();
    }
    for (const TWebFileAccess& use : generator.FilesUsed()) {
        if (use.Use != TWebFileUse::Copy || use.Path == wizardFile) continue;
        const bool music = std::any_of(audio.begin(), audio.end(), [&](const TWebAudioItem& a) { return a.SourcePath == use.Path; });
        const bool texture = use.Path == project.Settings.TextureFile;
        if (!music && !texture) std::abort();
        // A file that exists and lies outside the project's folder was named when it loaded.
        std::error_code ec;
        if (std::filesystem::is_regular_file(use.Path, ec) && !WebPathLiesIn(use.Path, projectFolder) &&
            !Mentioned(notes, use.Path))
            std::abort();
    }
    if (audio.size() > 1) std::abort();
    return 0;
}

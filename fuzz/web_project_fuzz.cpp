// Feeds arbitrary web album project files to the builder's project reader: a file is read or
// refused with an EConvertError; for a project that was read, every path the generator would
// write lies inside its album folder, and every path it would read, copy from or remove is
// allowed: nothing in the editor's work folder but the descriptions the wizard wrote there
// (the only files removed), descriptions only from the album or the wizard, and music or a
// texture from outside the project's folder only when the load said so. Then the album is
// generated into a folder that holds links to files and a folder outside it, as an album
// unpacked from an archive may: no file outside the album may change.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <map>
#include <string>

#include "fuzz_support.h"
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
    std::string Root, Project, Work, Albums, Outside;
};

const TFolders& Folders() {
    static const TFolders folders = [] {
        std::string pattern = SystemTempFolder() + "zt-web-project-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        TFolders f{pattern + "/", pattern + "/project/p.wpf", SystemTempFolder() + "zt-web-project-fuzz-work/",
                   pattern + "/albums/", pattern + "/outside/"};
        for (const std::string& folder : {f.Root + "project", f.Work, f.Albums, f.Outside + "Pictures"})
            std::filesystem::create_directories(folder);
        std::ofstream(f.Outside + ".bashrc") << "the person's shell settings";
        std::ofstream(f.Outside + "Pictures/IMG_0001.jpg") << "the person's photo";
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

// Every file under folder with its bytes, links as where they lead.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::filesystem::path path = it->path();
        if (std::filesystem::is_symlink(it->symlink_status())) {
            files[path.string()] = "-> " + std::filesystem::read_symlink(path, ec).string();
        } else if (it->is_regular_file(ec)) {
            std::ifstream in(path, std::ios::binary);
            files[path.string()] = std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            files[path.string()] = "folder";
        }
    }
    return files;
}

// The album folder as an archive may bring it: the project's own file, and links where the
// generator writes, to a file and a folder of the person's.
void PlantLinks(const TWebProject& project, const TWebPicList& work, const TFolders& folders) {
    namespace fs = std::filesystem;
    const std::string album = project.Settings.AlbumFolder;
    std::error_code ec;
    fs::remove_all(album, ec);
    fs::create_directories(album + "thumbnails", ec);
    fs::create_directories(album + "other", ec);
    project.SaveProject(project.ProjectFileInAlbum());
    fs::create_symlink(folders.Outside + ".bashrc", album + "index.htm", ec);
    fs::create_symlink(folders.Outside + "Pictures", album + "pictures", ec);
    fs::create_symlink(folders.Outside, album + "script", ec);
    fs::create_symlink(folders.Outside + ".bashrc", album + "other/back.gif", ec);
    if (!work.empty()) fs::create_symlink(folders.Outside + "Pictures/IMG_0001.jpg", work.front().ThumbPath, ec);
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

    // The generation itself, into an album folder holding links.
    StartUpCodecsOnce();
    PlantLinks(project, work, folders);
    const std::map<std::string, std::string> before = Snapshot(folders.Outside);
    TWebAlbumCallbacks answers;
    answers.Confirm = [](const std::string&) { return true; };
    TWebAlbumGenerator writer(project, answers);
    writer.RepositoryFolder = ZT_WEB_REPOSITORY;
    writer.TempFolder = folders.Work;
    writer.WizardDescriptions = &wizard.WrittenDescriptions();
    try {
        writer.BuildAlbum();
    } catch (const Exception&) {
        // a generation may stop with a message; it still must not have written outside
    }
    if (Snapshot(folders.Outside) != before) std::abort();
    std::ofstream(wizardFile) << "a description";
    return 0;
}

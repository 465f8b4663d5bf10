// Feeds arbitrary web album project files to the project reader: a file is read or refused
// with an EConvertError, and every path the generator would write for a project that was read
// lies inside its album folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/exception.h"
#include "platform/sysinfo.h"
#include "webalbum/album_builder.h"
#include "webalbum/web_project.h"

namespace {

const std::string& ProjectFile() {
    static const std::string file = [] {
        std::string pattern = SystemTempFolder() + "zt-web-project-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern + "/p.wpf";
    }();
    return file;
}

bool Inside(const std::string& path, const std::string& folder) {
    const std::string p = std::filesystem::path(path).lexically_normal().string();
    const std::string f = std::filesystem::path(folder).lexically_normal().string();
    return p.size() > f.size() && p.compare(0, f.size(), f) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(ProjectFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TWebProject project;
    try {
        if (!project.LoadProject(ProjectFile())) return 0;
    } catch (const EConvertError&) {
        return 0;
    }
    const std::string album = project.Settings.AlbumFolder;
    if (album != WebAlbumFolderOf(project.Settings.OutputFolder, project.Settings.AlbumTitle)) std::abort();
    if (!Inside(project.ProjectFileInAlbum(), album)) std::abort();
    TWebAlbumGenerator generator(project, {});
    TWebPicList work;
    TWebAudioList audio;
    generator.BuildWorkList(work);
    generator.BuildAudioList(audio);
    for (const TWebPicItem& p : work)
        if (!Inside(p.PicturePath, album) || !Inside(p.ThumbPath, album) || !Inside(p.MemoPath, album)) std::abort();
    for (const TWebAudioItem& a : audio)
        if (!Inside(a.AlbumPath, album)) std::abort();
    return 0;
}

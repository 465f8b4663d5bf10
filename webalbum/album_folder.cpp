#include "webalbum/album_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/exception.h"

namespace fs = std::filesystem;

namespace {

fs::path WithoutSlash(const std::string& folder) {
    fs::path p = fs::path(folder).lexically_normal();
    return p.has_filename() ? p : p.parent_path();
}

// What path adds to folder, one name a step; empty when path does not lie in folder.
fs::path Below(const std::string& path, const std::string& folder) {
    const std::string f = fs::path(folder).lexically_normal().string();
    const fs::path p = fs::path(path).lexically_normal();
    if (f.empty() || f.back() != '/' || p.string().size() <= f.size() || p.string().compare(0, f.size(), f) != 0)
        return {};
    return p.lexically_relative(WithoutSlash(folder));
}

[[noreturn]] void Outside(const std::string& path, const std::string& albumFolder) {
    throw EInOutError("The file \"" + path + "\" would be written outside the album folder \"" + albumFolder + "\".");
}

}  // namespace

void RequireInAlbum(const std::string& path, const std::string& albumFolder) {
    const fs::path below = Below(path, albumFolder);
    if (below.empty() || *below.begin() == "..") Outside(path, albumFolder);
    // Each folder on the way is looked at as it stands: a link there would lead anywhere.
    fs::path at = WithoutSlash(albumFolder);
    auto last = below.end();
    --last;
    for (auto name = below.begin(); name != last; ++name) {
        at /= *name;
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            if (errno == ENOENT) return;  // nothing there to lead elsewhere; the write says it is missing
            Outside(path, albumFolder);
        }
        if (!S_ISDIR(st.st_mode)) Outside(path, albumFolder);
    }
}

void ClaimAlbumFile(const std::string& path, const std::string& albumFolder) {
    RequireInAlbum(path, albumFolder);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return;
    // Removing a link removes the link alone, never what it leads to.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw EInOutError("Cannot replace \"" + path + "\" in the album. " + std::strerror(errno));
}

bool MakeAlbumFolder(const std::string& folder, const std::string& albumFolder) {
    const fs::path name = WithoutSlash(folder);
    bool replaced = false;
    std::error_code ec;
    if (name != WithoutSlash(albumFolder)) {
        RequireInAlbum(name.string(), albumFolder);
        if (fs::is_symlink(name, ec)) {
            if (::unlink(name.c_str()) != 0)
                throw EInOutError("Cannot create the folder \"" + folder + "\". " + std::strerror(errno));
            replaced = true;
        }
    }
    fs::create_directories(name, ec);
    std::error_code statusError;
    const bool isFolder = name == WithoutSlash(albumFolder) ? fs::is_directory(name, statusError)
                                                            : fs::is_directory(fs::symlink_status(name, statusError));
    if (!isFolder) throw EInOutError("Cannot create the folder \"" + folder + "\". " + ec.message());
    return replaced;
}

#include "platform/replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <vector>

#include "platform/exception.h"

namespace {

std::string FullName(const std::string& name) {
    std::error_code ec;
    const auto full = std::filesystem::absolute(name, ec);
    return ec ? name : full.lexically_normal().string();
}

[[noreturn]] void CannotCreate(const std::string& name, int error) {
    throw EInOutError("Cannot create file \"" + FullName(name) + "\". " +
                      (IsNoRoomError(error) ? NoRoomText(FolderOfFile(name)) : std::strerror(error)));
}

// The file a name stands for: a symbolic link is followed to its end.
std::string ResolvedTarget(const std::string& name) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(name, ec)) return name;
    const auto resolved = std::filesystem::weakly_canonical(name, ec);
    return ec ? name : resolved.string();
}

// Whether the user may write the existing file, by its permission bits as they apply to
// the user (owner, group, others): a file without the write bit is read-only for the
// program even where the system would let the administrator write it, and the system's
// own answer (access lists) is asked as well.
bool UserMayWrite(const std::string& name, const struct stat& st) {
    if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) return false;
    const uid_t user = ::geteuid();
    if (st.st_uid == user) return (st.st_mode & S_IWUSR) != 0;
    bool inGroup = st.st_gid == ::getegid();
    if (!inGroup) {
        const int count = ::getgroups(0, nullptr);
        std::vector<gid_t> groups(count > 0 ? static_cast<size_t>(count) : 0);
        const int got = count > 0 ? ::getgroups(count, groups.data()) : 0;
        for (int i = 0; i < got && !inGroup; ++i) inGroup = groups[static_cast<size_t>(i)] == st.st_gid;
    }
    return (st.st_mode & (inGroup ? S_IWGRP : S_IWOTH)) != 0;
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// New files are named "<folder>/.<name>.<8 hex digits>.part".
constexpr std::string_view kPartSuffix = ".part";
constexpr size_t kRandomDigits = 8;

bool IsPartFileOf(std::string_view entry, const std::string& targetName) {
    const size_t prefix = 1 + targetName.size() + 1;
    if (entry.size() != prefix + kRandomDigits + kPartSuffix.size() || entry[0] != '.' ||
        entry.substr(1, targetName.size()) != targetName || entry[prefix - 1] != '.' ||
        !entry.ends_with(kPartSuffix))
        return false;
    for (const char c : entry.substr(prefix, kRandomDigits))
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// A new file of any target: "." + a name + "." + the digits + ".part".
bool IsPartFile(std::string_view entry) {
    const size_t size = entry.size(), tail = 1 + kRandomDigits + kPartSuffix.size();
    return size > 1 + tail && entry[0] == '.' && IsPartFileOf(entry, std::string(entry.substr(1, size - 1 - tail)));
}

// Removes the new files of folder that match and that saves left behind when they were
// killed. A save holds a lock on its new file for as long as it writes it, so a file whose
// lock can be taken belongs to no live save.
template <class Match>
void RemoveLeftoversIn(const std::filesystem::path& folder, Match matches) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir))
        if (matches(std::string_view(entry->d_name))) found.emplace_back(entry->d_name);
    ::closedir(dir);
    for (const std::string& entry : found) {
        const std::string leftover = (folder / entry).string();
        const int handle = ::open(leftover.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (handle < 0) continue;
        struct stat st {};
        if (::fstat(handle, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(handle, LOCK_EX | LOCK_NB) == 0)
            ::unlink(leftover.c_str());
        ::close(handle);
    }
}

void RemoveLeftovers(const std::string& target) {
    const std::filesystem::path path(target);
    const std::string name = path.filename().string();
    RemoveLeftoversIn(FolderOf(path), [&name](std::string_view entry) { return IsPartFileOf(entry, name); });
}

// Tries the names "<folder>/.<name>.<random>.part" beside the target until `take` takes one:
// true then; false with errno when taking fails for another reason than a name already taken.
template <class Take>
bool TakePartName(const std::string& target, std::string& tempName, Take take) {
    const std::filesystem::path path(target);
    static std::atomic<uint32_t> counter{0};
    std::random_device seed;
    std::mt19937 random(seed() ^ static_cast<uint32_t>(::getpid()) ^ counter.fetch_add(1));
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        tempName = (FolderOf(path) / ("." + path.filename().string() + "." + suffix + std::string(kPartSuffix))).string();
        if (take(tempName)) return true;
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

// Creates "<folder>/.<name>.<random>.part" exclusively and locks it; -1 with errno when
// that fails for another reason than a name already taken.
int CreateBeside(const std::string& target, std::string& tempName) {
    int handle = -1;
    if (!TakePartName(target, tempName, [&handle](const std::string& name) {
            handle = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            return handle >= 0;
        }))
        return -1;
    (void)::flock(handle, LOCK_EX | LOCK_NB);
    return handle;
}

// A new file without a name in the target's folder, locked; -1 when the folder's file system
// makes none (or the process cannot name it later through /proc), and the caller makes a named
// one instead. A save killed before its file is named leaves nothing behind.
int CreateUnnamedBeside(const std::string& target) {
#if defined(O_TMPFILE)
    static const bool canName = ::access("/proc/self/fd", X_OK) == 0;
    if (!canName) return -1;
    const int handle = ::open(FolderOf(std::filesystem::path(target)).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (handle >= 0) (void)::flock(handle, LOCK_EX | LOCK_NB);
    return handle;
#else
    (void)target;
    return -1;
#endif
}

// Names an unnamed file "<folder>/.<name>.<random>.part" in the target's folder, the name a
// named new file has; false with errno when that fails.
bool NameBeside(int handle, const std::string& target, std::string& tempName) {
    const std::string proc = "/proc/self/fd/" + std::to_string(handle);
    return TakePartName(target, tempName, [&proc](const std::string& name) {
        return ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
}

}  // namespace

bool UserMayWrite(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && UserMayWrite(name, st);
}

TReplacingFileStream::TReplacingFileStream(const std::string& fileName)
    : THandleStream(-1, true), fFileName(ResolvedTarget(fileName)) {
    struct stat old {};
    const bool exists = ::stat(fFileName.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) CannotCreate(fileName, EISDIR);
    // Renaming over a read-only file would replace what the user may not change.
    if (exists && !UserMayWrite(fFileName, old)) CannotCreate(fileName, EACCES);
    RemoveLeftovers(fFileName);
    fHandle = CreateUnnamedBeside(fFileName);
    fUnnamed = fHandle >= 0;
    if (!fUnnamed) {
        fHandle = CreateBeside(fFileName, fTempName);
        if (fHandle < 0) CannotCreate(fileName, errno);
    }
    // The replacement keeps the permissions the user gave the old file.
    if (exists) (void)::fchmod(fHandle, old.st_mode & 07777);
}

TReplacingFileStream::~TReplacingFileStream() {
    if (fFinished) return;
    CloseHandle();
    if (!fUnnamed) ::unlink(fTempName.c_str());
}

void TReplacingFileStream::Commit() {
    if (fFinished) return;
    fFinished = true;
    // The file is named and renamed while its handle (and lock) is still held, so that no
    // other save takes it for a leftover in between.
    int error = fUnnamed && !NameBeside(fHandle, fFileName, fTempName) ? errno : 0;
    if (error != 0) {
        ::close(fHandle);
        fHandle = -1;
        throw EInOutError("Cannot replace file \"" + FullName(fFileName) + "\". " + std::strerror(error));
    }
    error = ::rename(fTempName.c_str(), fFileName.c_str()) != 0 ? errno : 0;
    const int closed = ::close(fHandle);
    if (error == 0 && closed != 0) error = errno;
    fHandle = -1;
    if (error != 0) {
        ::unlink(fTempName.c_str());
        throw EInOutError("Cannot replace file \"" + FullName(fFileName) + "\". " + std::strerror(error));
    }
    fCommitted = true;
}

std::string TReplacingFileStream::WriteFailureText() const {
    return IsNoRoomError(fWriteError) ? NoRoomText(FolderOfFile(fFileName)) : THandleStream::WriteFailureText();
}

void WriteFileReplacing(const std::string& fileName, const void* bytes, int64_t count) {
    TReplacingFileStream file(fileName);
    if (count > 0) file.WriteBuffer(bytes, count);
    file.Commit();
}

void RemoveAbandonedNewFiles(const std::string& folder) {
    RemoveLeftoversIn(std::filesystem::path(folder), [](std::string_view entry) { return IsPartFile(entry); });
}

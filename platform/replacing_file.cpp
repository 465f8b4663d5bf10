#include "platform/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/exception.h"

namespace {

std::string FullName(const std::string& name) {
    std::error_code ec;
    const auto full = std::filesystem::absolute(name, ec);
    return ec ? name : full.lexically_normal().string();
}

[[noreturn]] void CannotCreate(const std::string& name, int error) {
    throw EInOutError("Cannot create file \"" + FullName(name) + "\". " + std::strerror(error));
}

// The file a name stands for: a symbolic link is followed to its end.
std::string ResolvedTarget(const std::string& name) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(name, ec)) return name;
    const auto resolved = std::filesystem::weakly_canonical(name, ec);
    return ec ? name : resolved.string();
}

// Creates "<folder>/.<name>.<random>.part" exclusively; -1 with errno when that fails for
// another reason than a name already taken.
int CreateBeside(const std::string& target, std::string& tempName) {
    const std::filesystem::path path(target);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    static std::atomic<uint32_t> counter{0};
    std::random_device seed;
    std::mt19937 random(seed() ^ static_cast<uint32_t>(::getpid()) ^ counter.fetch_add(1));
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        tempName = (folder / ("." + path.filename().string() + "." + suffix + ".part")).string();
        const int handle = ::open(tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (handle >= 0 || errno != EEXIST) return handle;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

TReplacingFileStream::TReplacingFileStream(const std::string& fileName)
    : THandleStream(-1, true), fFileName(ResolvedTarget(fileName)) {
    struct stat old {};
    const bool exists = ::stat(fFileName.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) CannotCreate(fileName, EISDIR);
    fHandle = CreateBeside(fFileName, fTempName);
    if (fHandle < 0) CannotCreate(fileName, errno);
    // The replacement keeps the permissions the user gave the old file.
    if (exists) (void)::fchmod(fHandle, old.st_mode & 07777);
}

TReplacingFileStream::~TReplacingFileStream() {
    if (fFinished) return;
    CloseHandle();
    ::unlink(fTempName.c_str());
}

void TReplacingFileStream::Commit() {
    if (fFinished) return;
    fFinished = true;
    const int closed = ::close(fHandle);
    const int closeError = errno;
    fHandle = -1;
    if (closed != 0 || ::rename(fTempName.c_str(), fFileName.c_str()) != 0) {
        const int error = closed != 0 ? closeError : errno;
        ::unlink(fTempName.c_str());
        CannotCreate(fFileName, error);
    }
    fCommitted = true;
}

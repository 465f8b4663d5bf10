// A small tmpfs of the test's own, to fill up: writes there fail as on a full disk, with
// ENOSPC. Mounting needs the right to (root, or a user namespace that allows it); where the
// test machine refuses, Mounted() is false and the test skips with the reason.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

class TSmallDisk {
public:
    // A tmpfs of the given size mounted on folder (made when missing; what it holds is out of
    // sight until the end).
    TSmallDisk(const std::string& folder, size_t bytes)
        : fFolder(std::filesystem::path(folder).lexically_normal().string()) {
        while (fFolder.size() > 1 && fFolder.back() == '/') fFolder.pop_back();
        std::error_code ignored;
        std::filesystem::create_directories(fFolder, ignored);
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", fFolder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
            fMounted = true;
        else
            fWhyNot = "a tmpfs cannot be mounted here: " + std::string(std::strerror(errno));
    }
    ~TSmallDisk() {
        if (fMounted) ::umount2(fFolder.c_str(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Mounted() const { return fMounted; }
    const std::string& WhyNot() const { return fWhyNot; }
    const std::string& Folder() const { return fFolder; }

    // Writes a file until the disk has no room left.
    void Fill() {
        const std::string name = fFolder + "/filler";
        const int handle = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (handle < 0) return;
        const std::vector<char> block(1 << 16, 'x');
        for (;;) {
            const ssize_t n = ::write(handle, block.data(), block.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
        }
        // What a block no longer takes, a byte still may: the tail goes too.
        while (::write(handle, "x", 1) == 1) {
        }
        ::close(handle);
    }

private:
    std::string fFolder;
    bool fMounted = false;
    std::string fWhyNot;
};

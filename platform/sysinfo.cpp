/*
 * Answers each question with a direct system query and reports failure through a fallback value
 * instead of an exception.
 */
#include "platform/sysinfo.h"

#include <cstdlib>
#include <sys/statvfs.h>
#include <unistd.h>

uint64_t PhysicalMemory(bool available) {
    const long pages = sysconf(available ? _SC_AVPHYS_PAGES : _SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

int64_t FreeDiskSpace(const std::string& folder) {
    struct statvfs st {};
    if (statvfs(folder.empty() ? "." : folder.c_str(), &st) != 0) return -1;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize.
    return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

std::string IncludeTrailingPathDelimiter(const std::string& folder) {
    if (folder.empty() || folder.back() == '/') return folder;
    return folder + '/';
}

std::string SystemTempFolder() {
    const char* t = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return IncludeTrailingPathDelimiter(t && *t ? t : "/tmp");
}

std::string ExecutableFolder() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "./";
    // readlink adds no terminating zero, so the length comes from n.
    std::string exe(buffer, static_cast<size_t>(n));
    // Keeps the slash: "/opt/app/run" gives "/opt/app/".
    return exe.substr(0, exe.rfind('/') + 1);
}

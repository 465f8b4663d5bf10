// Fixtures that take seconds to make, made once for every test process of a build. CTest
// runs each case in a process of its own, so a suite's fixtures made in SetUpTestSuite would
// otherwise be made again for every case.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

namespace zt_test {

// A key for fixtures made by a script: its name and a hash of its text, so that a changed
// script makes its fixtures again.
inline std::string ScriptKey(const std::string& script) {
    std::ifstream in(script, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + script);
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
        hash ^= static_cast<unsigned char>(*it);
        hash *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::filesystem::path(script).stem().string() + "-" + hex;
}

// The folder (ending in "/") of the fixtures named key, beside the test program. The first
// process makes them with make(folder) under a lock while the others wait; a folder left
// half made by a failed or killed process is made again. Tests only read from it.
inline std::string SharedFixtureFolder(const std::string& key, const std::function<void(const std::string&)>& make) {
    namespace fs = std::filesystem;
    const fs::path base = fs::read_symlink("/proc/self/exe").parent_path() / "fixtures";
    fs::create_directories(base);
    const fs::path folder = base / key;
    const int lock = ::open((base / (key + ".lock")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        if (lock >= 0) ::close(lock);
        throw std::runtime_error("cannot lock the fixtures in " + base.string());
    }
    try {
        if (!fs::exists(folder / ".complete")) {
            fs::remove_all(folder);
            fs::create_directories(folder);
            make(folder.string() + "/");
            std::ofstream(folder / ".complete") << key << "\n";
        }
    } catch (...) {
        ::close(lock);
        throw;
    }
    ::close(lock);
    return folder.string() + "/";
}

}  // namespace zt_test

// A private SANE configuration for tests: SANE reads it from SANE_CONFIG_DIR, set before
// sane_init, so that only the test backend is tried (no network or hardware backends).
#pragma once

#include <dlfcn.h>
#include <sane/sane.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

// Keeps SANE's test backend loaded after sane_exit. The backend can lose its reader buffer
// when a page is cancelled just as its reader thread ends; with the library still mapped the
// leak checker can name it and tests/lsan.supp sets it aside, where an unloaded library's
// frames could not be told from ours.
inline void PinSaneTestBackend() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&sane_init), &info) == 0 || info.dli_fname == nullptr) return;
    const auto backend = std::filesystem::path(info.dli_fname).parent_path() / "sane" / "libsane-test.so.1";
    dlopen(backend.c_str(), RTLD_NOW | RTLD_NODELETE);
}

// Writes the configuration into dir and points SANE at it; testConf goes into test.conf.
// The backend stays loaded and keeps a setting until a configuration names it again, so
// those that tests change are set back to the backend's defaults first.
inline void UseSaneTestBackendOnly(const std::filesystem::path& dir, const std::string& testConf = "") {
    PinSaneTestBackend();
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "dll.conf") << "test\n";
    std::ofstream(dir / "test.conf") << "three-pass false\nread-status-code \"Default\"\n" << testConf;
    setenv("SANE_CONFIG_DIR", dir.c_str(), 1);
}

// SANE reads the name of its configuration folder once per process: every test of a program
// uses this one (made at the first call, so a test that moves TMPDIR does not move it).
inline const std::filesystem::path& SaneTestConfigDir() {
    static const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zt_sane_" + std::to_string(::getpid()));
    return dir;
}

inline void ForgetSaneTestConfig(const std::filesystem::path& dir) {
    unsetenv("SANE_CONFIG_DIR");
    std::filesystem::remove_all(dir);
}

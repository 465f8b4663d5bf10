// A private SANE configuration for tests: SANE reads it from SANE_CONFIG_DIR, set before
// sane_init, so that only the test backend is tried (no network or hardware backends).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Writes the configuration into dir and points SANE at it; testConf goes into test.conf.
inline void UseSaneTestBackendOnly(const std::filesystem::path& dir, const std::string& testConf = "") {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "dll.conf") << "test\n";
    std::ofstream(dir / "test.conf") << testConf;
    setenv("SANE_CONFIG_DIR", dir.c_str(), 1);
}

inline void ForgetSaneTestConfig(const std::filesystem::path& dir) {
    unsetenv("SANE_CONFIG_DIR");
    std::filesystem::remove_all(dir);
}
